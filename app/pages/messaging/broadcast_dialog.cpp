#include "app/pages/messaging/broadcast_dialog.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString PERMISSION = QString::fromLatin1(auth::EDIT_BROADCASTS);

QString broadcast_colour(const char* key, const QString& fallback = QStringLiteral("#888888"))
{
    return rwa_theme::THEME().value(QString::fromLatin1(key), fallback);
}

QComboBox* code_combo(QWidget* parent, const QStringList& codes)
{
    auto* combo = new QComboBox(parent);
    for (const QString& code : codes)
        combo->addItem(BroadcastsService::code_label(code), code);
    combo->setFixedHeight(register_ui::INPUT_HEIGHT);
    return combo;
}

} // namespace

BroadcastDialog::BroadcastDialog(const BroadcastsService& service, std::optional<qint64> bid, const Actor& actor, QWidget* parent)
    : QDialog(parent), svc_(service), bid_(bid && *bid ? bid : std::nullopt), actor_(actor)
{
    if (bid_)
        existing_ = svc_.get(*bid_);

    setWindowTitle(bid_ ? QStringLiteral("Edit Broadcast") : QStringLiteral("New Broadcast"));
    setMinimumWidth(540);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(20, 20, 20, 20);
    heading_ = new QLabel(existing_ ? QStringLiteral("\u270E Edit Broadcast") : QStringLiteral("+ New Broadcast"), this);
    heading_->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:%1;").arg(broadcast_colour("accent")));
    root->addWidget(heading_);

    const BroadcastRecord record = existing_.value_or(BroadcastRecord{});
    auto* form = new QFormLayout;
    form->setSpacing(8);

    subject_ = new QLineEdit(record.subject, this);
    subject_->setFixedHeight(register_ui::INPUT_HEIGHT);
    subject_->setPlaceholderText(QStringLiteral("e.g. Water tank cleaning on Sunday"));
    form->addRow(new QLabel(QStringLiteral("Subject *"), this), subject_);

    body_ = new QPlainTextEdit(this);
    body_->setPlainText(record.body);
    body_->setFixedHeight(140);
    body_->setPlaceholderText(QStringLiteral("Message body."));
    form->addRow(new QLabel(QStringLiteral("Message"), this), body_);

    channel_ = code_combo(this, BroadcastsService::VALID_CHANNELS);
    select_combo_data(channel_, record.channel.isEmpty() ? QStringLiteral("NONE") : record.channel);
    form->addRow(new QLabel(QStringLiteral("Channel"), this), channel_);

    audience_ = code_combo(this, BroadcastsService::VALID_AUDIENCES);
    select_combo_data(audience_, record.audience.isEmpty() ? QStringLiteral("ALL") : record.audience);
    // Connected after the preselection, so filling the list computes nothing.
    connect(audience_, &QComboBox::currentIndexChanged, this, [this] { update_audience_count(); });
    form->addRow(new QLabel(QStringLiteral("Audience"), this), audience_);

    selected_flats_ = new QLineEdit(record.selected_flats, this);
    selected_flats_->setFixedHeight(register_ui::INPUT_HEIGHT);
    selected_flats_->setPlaceholderText(QStringLiteral("Comma-separated flat IDs (only when audience = Selected)"));
    form->addRow(new QLabel(QStringLiteral("Selected flats"), this), selected_flats_);

    audience_count_ = new QLabel(this);
    audience_count_->setTextFormat(Qt::PlainText);
    audience_count_->setStyleSheet(QStringLiteral("font-size:11px; color:%1;").arg(broadcast_colour("text_secondary")));
    form->addRow(audience_count_);
    register_ui::centre_labels(form);
    root->addLayout(form);

    auto* note = new QLabel(QStringLiteral("\U0001F4A1 Channel = None means the broadcast is saved but not delivered. "
                                           "Pick Email or SMS, then use <b>Send Now</b> on the list to dispatch. "
                                           "WhatsApp is not implemented yet."),
                            this);
    note->setTextFormat(Qt::RichText);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size:10px; color:%1; background:%2; padding:8px; border-radius:6px;")
                            .arg(broadcast_colour("text_secondary"), broadcast_colour("bg_hover", QStringLiteral("#334155"))));
    root->addWidget(note);

    save_btn_ = new QPushButton(QStringLiteral("Save"), this);
    connect(save_btn_, &QPushButton::clicked, this, &BroadcastDialog::save);
    register_ui::add_dialog_buttons(this, root, save_btn_, actor_, PERMISSION);

    update_audience_count();
}

void BroadcastDialog::update_audience_count()
{
    try {
        const int n = svc_.resolve_audience_count(audience_->currentData().toString(),
                                                  selected_flats_->text().trimmed());
        audience_count_->setText(n ? QStringLiteral("Estimated recipients: %1").arg(n)
                                   : QStringLiteral("No recipients matched yet."));
    } catch (const std::exception&) {
        // The estimate is a hint; the dialog stays usable without it.
        audience_count_->clear();
    }
}

BroadcastFields BroadcastDialog::collect() const
{
    BroadcastFields f;
    f.subject = subject_->text().trimmed();
    f.body = body_->toPlainText().trimmed();
    f.channel = channel_->currentData().toString();
    f.audience = audience_->currentData().toString();
    f.selected_flats = selected_flats_->text().trimmed();
    return f;
}

void BroadcastDialog::add_new(const BroadcastFields& f)
{
    const qint64 id = acting(actor_, svc_).add(f);
    // From here a second Save edits this broadcast instead of adding another.
    bid_ = id;
    existing_ = svc_.get(id);
    page_audit(this, actor_, QStringLiteral("add_broadcast"), QStringLiteral("broadcast"), id, f.subject);
}

void BroadcastDialog::save()
{
    if (!require_permission(this, actor_, PERMISSION))
        return;
    subject_->clearFocus();
    selected_flats_->clearFocus();
    const BroadcastFields f = collect();

    bool done = false;
    run_reported(this, QStringLiteral("Cannot save"), [&] {
        if (!bid_) {
            add_new(f);
            done = true;
            return;
        }
        BroadcastEdit e;
        e.subject = f.subject;
        e.body = f.body;
        e.channel = f.channel;
        e.audience = f.audience;
        e.selected_flats = f.selected_flats;
        if (acting(actor_, svc_).update(*bid_, e) == 0) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Cannot save"),
                            QStringLiteral("This broadcast no longer exists."), QMessageBox::NoButton, this);
            box.setTextFormat(Qt::PlainText);
            box.setInformativeText(QStringLiteral("It was deleted while you were editing it. Save what you wrote "
                                                  "as a new broadcast?"));
            QPushButton* as_new = box.addButton(QStringLiteral("Save as new"), QMessageBox::AcceptRole);
            box.addButton(QMessageBox::Cancel);
            box.exec();
            if (box.clickedButton() == as_new) {
                add_new(f);
                done = true;
            }
            return;
        }
        page_audit(this, actor_, QStringLiteral("update_broadcast"), QStringLiteral("broadcast"), *bid_, f.subject);
        done = true;
    });
    if (!done)
        return;
    emit saved();
    accept();
}
