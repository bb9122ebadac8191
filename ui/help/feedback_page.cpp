#include "ui/help/feedback_page.h"

#include "ai/ai_client.h"
#include "core/platform/app_release.h"
#include "core/platform/installation_identity.h"
#include "ui/kit/job_runner.h"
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
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(32, 24, 32, 24);
    page->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Feedback"));
    title->setObjectName(QStringLiteral("page_title"));
    page->addWidget(title);
    auto* subtitle =
        new QLabel(QStringLiteral("Report a bug or request a feature \u2014 your feedback shapes the product"));
    subtitle->setObjectName(QStringLiteral("page_subtitle"));
    page->addWidget(subtitle);

    // Type toggle
    QFrame* type_card = fb_card();
    auto* type_row = new QHBoxLayout(type_card);
    type_row->setContentsMargins(16, 14, 16, 14);
    type_row->setSpacing(10);
    type_row->addWidget(fb_label(QStringLiteral("I want to:"), "text_secondary", 12, true));
    feat_btn_ = new QPushButton(QStringLiteral("  \u2728  Request a Feature"));
    bug_btn_ = new QPushButton(QStringLiteral("  \U0001F41B  Report a Bug"));
    for (QPushButton* b : {feat_btn_, bug_btn_}) {
        b->setCheckable(true);
        b->setFixedHeight(36);
        b->setCursor(Qt::PointingHandCursor);
        type_row->addWidget(b);
    }
    feat_btn_->setChecked(true);
    type_row->addStretch(1);
    connect(feat_btn_, &QPushButton::clicked, this, [this] { set_type(QStringLiteral("feature")); });
    connect(bug_btn_, &QPushButton::clicked, this, [this] { set_type(QStringLiteral("bug")); });
    page->addWidget(type_card);

    // The form
    QFrame* form_card = fb_card();
    auto* form = new QVBoxLayout(form_card);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(12);
    form->addWidget(field_label(QStringLiteral("Subject *")));
    subject_ = new QLineEdit;
    subject_->setFixedHeight(36);
    form->addWidget(subject_);
    form->addWidget(field_label(QStringLiteral("Description *")));
    description_ = new QTextEdit;
    description_->setAcceptRichText(false);
    description_->setFixedHeight(100);
    form->addWidget(description_);
    steps_lbl_ = field_label(QStringLiteral("Steps to reproduce"));
    form->addWidget(steps_lbl_);
    steps_ = new QTextEdit;
    steps_->setAcceptRichText(false);
    steps_->setFixedHeight(80);
    steps_->setPlaceholderText(QStringLiteral("1. Go to voucher entry\n2. Click Post\n3. Error appears..."));
    form->addWidget(steps_);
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
    clear_btn_ = new QPushButton(QStringLiteral("Clear"));
    clear_btn_->setFixedSize(90, 38);
    connect(clear_btn_, &QPushButton::clicked, this, &FeedbackPage::clear);
    buttons->addWidget(clear_btn_);
    submit_btn_ = new QPushButton(QStringLiteral("Send feedback"));
    submit_btn_->setFixedHeight(38);
    submit_btn_->setMinimumWidth(180);
    submit_btn_->setCursor(Qt::PointingHandCursor);
    submit_btn_->setStyleSheet(
        QStringLiteral("QPushButton { background:%1; color:white; border:none; border-radius:7px; font-size:12px;"
                       " font-weight:bold; padding:6px 20px; } QPushButton:hover { background:%2; }"
                       " QPushButton:disabled { background:%3; }")
            .arg(fb_colour("accent"), fb_colour("accent_hover"), fb_colour("text_dim")));
    connect(submit_btn_, &QPushButton::clicked, this, &FeedbackPage::submit);
    buttons->addWidget(submit_btn_);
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
    steps_lbl_->setVisible(bug);
    steps_->setVisible(bug);
    if (bug) {
        description_->setPlaceholderText(
            QStringLiteral("Describe what went wrong \u2014 what did you expect vs what happened?"));
        subject_->setPlaceholderText(QStringLiteral("e.g. App crashes when posting a receipt voucher"));
    } else {
        description_->setPlaceholderText(
            QStringLiteral("Describe the feature you need and why it would help your workflow..."));
        subject_->setPlaceholderText(QStringLiteral("e.g. Add WhatsApp notification when voucher is posted"));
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
    feat_btn_->setStyleSheet(feature ? active : inactive);
    bug_btn_->setStyleSheet(bug ? active : inactive);
    feat_btn_->setChecked(feature);
    bug_btn_->setChecked(bug);
}

QString FeedbackPage::error_style(const char* widget) const
{
    return QStringLiteral("%1 { background:%2; border:1px solid %3; border-radius:7px; padding:6px 12px; color:%4;"
                          " font-size:12px; }")
        .arg(QLatin1String(widget), fb_colour("bg_input"), fb_colour("danger"), fb_colour("text_primary"));
}

void FeedbackPage::clear()
{
    subject_->clear();
    description_->clear();
    steps_->clear();
    subject_->setStyleSheet(QString());
    description_->setStyleSheet(QString());
    set_type(QStringLiteral("feature"));
}

void FeedbackPage::submit()
{
    if (sending_)
        return;
    const QString subject = subject_->text().trimmed();
    const QString description = description_->toPlainText().trimmed();
    if (subject.isEmpty()) {
        subject_->setStyleSheet(error_style("QLineEdit"));
        subject_->setFocus();
        return;
    }
    if (description.isEmpty()) {
        description_->setStyleSheet(error_style("QTextEdit"));
        description_->setFocus();
        return;
    }
    subject_->setStyleSheet(QString());
    description_->setStyleSheet(QString());

    feedback::Feedback f;
    f.bug = current_type_ != QLatin1String("feature");
    f.subject = subject;
    f.description = description;
    // Sent whatever the type, also when the box is hidden.
    f.steps = steps_->toPlainText().trimmed();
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
    submit_btn_->setEnabled(false);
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
    submit_btn_->setEnabled(true);
    if (delivered) {
        seams_.inform(QStringLiteral("Thank you!"),
                      QStringLiteral("Your feedback was sent \u2014 thank you. It helps shape the product."));
        clear();
    } else {
        seams_.open_url(QUrl(feedback::form_url(seams_.form_base_url(), f), QUrl::StrictMode));
    }
    Q_EMIT sent(delivered);
}
