#include "ui/help/feedback_page.h"

#include "ai/ai_client.h"
#include "core/platform/app_release.h"
#include "core/platform/installation_identity.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/theme.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString fb_colour(const char* key) { return theme::at(QString::fromLatin1(key)); }

QFrame* fb_card()
{
    auto* card = new QFrame;
    // The rule reaches every frame inside too: labels there clear their own.
    card->setStyleSheet(QStringLiteral("QFrame { background:%1; border:1px solid %2; border-radius:10px; }")
                            .arg(fb_colour("bg_card"), fb_colour("border")));
    return card;
}

QLabel* fb_label(const QString& text, const char* colour, int px, bool bold, bool wrap = false)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setStyleSheet(QStringLiteral("color:%1; font-size:%2px;%3 background:transparent; border:none;")
                         .arg(fb_colour(colour))
                         .arg(px)
                         .arg(bold ? QStringLiteral(" font-weight:bold;") : QString()));
    return l;
}

QLabel* field_label(const QString& text) { return fb_label(text, "text_secondary", 11, true); }

} // namespace

FeedbackPage::FeedbackPage(QWidget* parent, Seams seams) : QWidget(parent), seams_(std::move(seams))
{
    if (!seams_.server_base)
        seams_.server_base = [] { return server_url(); };
    if (!seams_.form_base_url)
        seams_.form_base_url = [] { return form_base_url(); };
    if (!seams_.open_url)
        seams_.open_url = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!seams_.os_info)
        seams_.os_info = [] { return feedback::os_info(); };
    if (!seams_.inform)
        seams_.inform = [this](const QString& title, const QString& text) {
            QMessageBox::information(this, title, text);
        };
    os_ = seams_.os_info();
    build_ui();
}

QString FeedbackPage::form_base_url()
{
    return ai::resolve_service_address(qEnvironmentVariable(feedback::FORM_BASE_URL_ENV),
                                       QString::fromLatin1(feedback::FORM_BASE_URL), feedback::FORM_BASE_URL_ENV);
}

void FeedbackPage::build_ui()
{
    QVBoxLayout* page = page_parts::titled_column(
        this, QStringLiteral("Feedback"),
        QStringLiteral("Report a bug or request a feature \u2014 your feedback shapes the product"),
        QMargins(32, 24, 32, 24), 12);

    // Type toggle
    QFrame* type_card = fb_card();
    auto* type_row = new QHBoxLayout(type_card);
    type_row->setContentsMargins(16, 14, 16, 14);
    type_row->setSpacing(10);
    type_row->addWidget(fb_label(QStringLiteral("I want to:"), "text_secondary", 12, true));
    ui_.feature_button = new QPushButton(QStringLiteral("  \u2728  Request a Feature"));
    ui_.bug_button = new QPushButton(QStringLiteral("  \U0001F41B  Report a Bug"));
    for (QPushButton* b : {ui_.feature_button, ui_.bug_button}) {
        b->setCheckable(true);
        b->setFixedHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        type_row->addWidget(b);
    }
    ui_.feature_button->setChecked(true);
    type_row->addStretch(1);
    connect(ui_.feature_button, &QPushButton::clicked, this, [this] { set_type(QStringLiteral("feature")); });
    connect(ui_.bug_button, &QPushButton::clicked, this, [this] { set_type(QStringLiteral("bug")); });
    page->addWidget(type_card);

    // The form
    QFrame* form_card = fb_card();
    auto* form = new QVBoxLayout(form_card);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(12);
    form->addWidget(field_label(QStringLiteral("Subject *")));
    ui_.subject_edit = new QLineEdit;
    ui_.subject_edit->setFixedHeight(36);
    form->addWidget(ui_.subject_edit);
    form->addWidget(field_label(QStringLiteral("Description *")));
    ui_.description_edit = new QTextEdit;
    ui_.description_edit->setAcceptRichText(false);
    ui_.description_edit->setFixedHeight(100);
    form->addWidget(ui_.description_edit);
    ui_.steps_label = field_label(QStringLiteral("Steps to reproduce"));
    form->addWidget(ui_.steps_label);
    ui_.steps_edit = new QTextEdit;
    ui_.steps_edit->setAcceptRichText(false);
    ui_.steps_edit->setFixedHeight(80);
    ui_.steps_edit->setPlaceholderText(QStringLiteral("1. Go to voucher entry\n2. Click Post\n3. Error appears..."));
    form->addWidget(ui_.steps_edit);
    page->addWidget(form_card);

    // System information
    QFrame* sys_card = fb_card();
    auto* sys = new QVBoxLayout(sys_card);
    sys->setContentsMargins(20, 14, 20, 14);
    sys->setSpacing(6);
    sys->addWidget(fb_label(QStringLiteral("System information (auto-filled)"), "text_secondary", 11, true));
    const std::pair<QString, QString> rows[] = {{QStringLiteral("App version"), feedback::app_version()},
                                                {QStringLiteral("OS"), os_}};
    for (const auto& [name, value] : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* key = fb_label(name + QLatin1Char(':'), "text_dim", 11, false);
        key->setFixedWidth(90);
        row->addWidget(key);
        row->addWidget(fb_label(value, "text_secondary", 11, false, true), 1);
        sys->addLayout(row);
    }
    sys->addWidget(fb_label(QStringLiteral("This information helps us reproduce issues faster. It is sent only when "
                                           "you click Send."),
                            "text_dim", 10, false, true));
    page->addWidget(sys_card);

    // Buttons
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ui_.clear_button = new QPushButton(QStringLiteral("Clear"));
    ui_.clear_button->setFixedSize(90, 38);
    connect(ui_.clear_button, &QPushButton::clicked, this, &FeedbackPage::clear);
    buttons->addWidget(ui_.clear_button);
    ui_.submit_button = new QPushButton(QStringLiteral("Send feedback"));
    ui_.submit_button->setFixedHeight(38);
    ui_.submit_button->setMinimumWidth(180);
    ui_.submit_button->setCursor(Qt::PointingHandCursor);
    ui_.submit_button->setStyleSheet(
        QStringLiteral("QPushButton { background:%1; color:white; border:none; border-radius:7px; font-size:12px;"
                       " font-weight:bold; padding:6px 20px; } QPushButton:hover { background:%2; }"
                       " QPushButton:disabled { background:%3; }")
            .arg(fb_colour("accent"), fb_colour("accent_hover"), fb_colour("text_dim")));
    connect(ui_.submit_button, &QPushButton::clicked, this, &FeedbackPage::submit);
    buttons->addWidget(ui_.submit_button);
    page->addLayout(buttons);

    // Sent from here; the web form is only the way round when that fails.
    auto* hint = new QLabel(QStringLiteral("Clicking Send delivers your feedback to us from this program. If it cannot "
                                           "be delivered, a web form opens in your browser with your details filled "
                                           "in, for you to send from there."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1; font-size:10px;").arg(fb_colour("text_dim")));
    page->addWidget(hint);
    page->addStretch(1);

    set_type(QStringLiteral("feature"));
}

void FeedbackPage::set_type(const QString& type)
{
    current_type_ = type;
    const bool bug = type == QLatin1String("bug");
    ui_.steps_label->setVisible(bug);
    ui_.steps_edit->setVisible(bug);
    if (bug) {
        ui_.description_edit->setPlaceholderText(
            QStringLiteral("Describe what went wrong \u2014 what did you expect vs what happened?"));
        ui_.subject_edit->setPlaceholderText(QStringLiteral("e.g. App crashes when posting a receipt voucher"));
    } else {
        ui_.description_edit->setPlaceholderText(
            QStringLiteral("Describe the feature you need and why it would help your workflow..."));
        ui_.subject_edit->setPlaceholderText(QStringLiteral("e.g. Add WhatsApp notification when voucher is posted"));
    }
    update_toggle_style(type);
}

void FeedbackPage::update_toggle_style(const QString& type)
{
    const QString active = QStringLiteral("QPushButton { background:%1; color:white; border:none; border-radius:7px;"
                                          " font-size:12px; font-weight:bold; padding:6px 16px; }")
                               .arg(fb_colour("accent"));
    const QString inactive =
        QStringLiteral("QPushButton { background:%1; color:%2; border:1px solid %3; border-radius:7px;"
                       " font-size:12px; padding:6px 16px; } QPushButton:hover { border-color:%4; color:%4; }")
            .arg(fb_colour("bg_input"), fb_colour("text_secondary"), fb_colour("border"), fb_colour("accent"));
    const bool feature = type == QLatin1String("feature");
    const bool bug = type == QLatin1String("bug");
    ui_.feature_button->setStyleSheet(feature ? active : inactive);
    ui_.bug_button->setStyleSheet(bug ? active : inactive);
    ui_.feature_button->setChecked(feature);
    ui_.bug_button->setChecked(bug);
}

QString FeedbackPage::error_style(const char* widget) const
{
    return QStringLiteral("%1 { background:%2; border:1px solid %3; border-radius:7px; padding:6px 12px; color:%4;"
                          " font-size:12px; }")
        .arg(QLatin1String(widget), fb_colour("bg_input"), fb_colour("danger"), fb_colour("text_primary"));
}

void FeedbackPage::clear()
{
    ui_.subject_edit->clear();
    ui_.description_edit->clear();
    ui_.steps_edit->clear();
    ui_.subject_edit->setStyleSheet(QString());
    ui_.description_edit->setStyleSheet(QString());
    set_type(QStringLiteral("feature"));
}

void FeedbackPage::submit()
{
    if (sending_)
        return;
    const QString subject = ui_.subject_edit->text().trimmed();
    const QString description = ui_.description_edit->toPlainText().trimmed();
    if (subject.isEmpty()) {
        ui_.subject_edit->setStyleSheet(error_style("QLineEdit"));
        ui_.subject_edit->setFocus();
        return;
    }
    if (description.isEmpty()) {
        ui_.description_edit->setStyleSheet(error_style("QTextEdit"));
        ui_.description_edit->setFocus();
        return;
    }
    ui_.subject_edit->setStyleSheet(QString());
    ui_.description_edit->setStyleSheet(QString());

    feedback::Feedback f;
    f.bug = current_type_ != QLatin1String("feature");
    f.subject = subject;
    f.description = description;
    // Sent whatever the type, also when the box is hidden.
    f.steps = ui_.steps_edit->toPlainText().trimmed();
    f.app_version = feedback::app_version();
    f.os = os_;
    const QString product = app_release::current_product();

    QString base;
    try {
        base = seams_.server_base();
    } catch (const std::exception& e) {
        qInfo().noquote() << "feedback server address not read:" << e.what();
    }
    sending_ = true;
    ui_.submit_button->setEnabled(false);
    JobRunner::of(this)->run(
        this, QStringLiteral("the feedback"),
        [f, product, base](const CancelToken& token) {
            return !base.isEmpty() && feedback::send(f, product, base, &token);
        },
        [this, f](JobOutcome<bool> outcome) { finish(outcome.value.value_or(false), f); });
}

void FeedbackPage::finish(bool delivered, const feedback::Feedback& f)
{
    sending_ = false;
    ui_.submit_button->setEnabled(true);
    if (delivered) {
        seams_.inform(QStringLiteral("Thank you!"),
                      QStringLiteral("Your feedback was sent \u2014 thank you. It helps shape the product."));
        clear();
    } else {
        seams_.open_url(QUrl(feedback::form_url(seams_.form_base_url(), f), QUrl::StrictMode));
    }
    Q_EMIT sent(delivered);
}
