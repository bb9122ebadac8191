#include "app/pages/community/notice_dialog.h"

#include "app/pages/common/register_common.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using register_ui::INPUT_HEIGHT;

NoticeDialog::NoticeDialog(const NoticesService& service, const RecordRules& rules, std::optional<qint64> notice_id,
                           QWidget* parent)
    : RecordDialog(rules, notice_id, QStringLiteral("Notice"), parent), svc_(service)
{
    const NoticeRecord r = (record_id() ? svc_.get(*record_id()) : std::nullopt).value_or(NoticeRecord{});
    title_ = register_ui::line_edit(this, r.title, QStringLiteral("Short, scannable headline"));
    body_ = new QPlainTextEdit(this);
    body_->setPlainText(r.body);
    body_->setPlaceholderText(QStringLiteral("Full message \u2014 multiple lines OK."));
    body_->setFixedHeight(140);
    posted_by_ = register_ui::line_edit(this, r.posted_by, QStringLiteral("Society Office / Secretary / your name"));
    pinned_ = new QCheckBox(QStringLiteral("Pin to top \u2014 keeps the notice prominent"), this);
    pinned_->setChecked(r.pinned);
    expires_ = new OptionalDateEdit(this);
    expires_->setFixedHeight(INPUT_HEIGHT);
    expires_->set_iso(r.expires_on);

    add_form({{QStringLiteral("Title *"), title_},
              {QStringLiteral("Message"), body_},
              {QStringLiteral("Posted by"), posted_by_},
              {QString(), pinned_},
              {QStringLiteral("Auto-hide after"), expires_}});
    add_buttons();
}

QString NoticeDialog::record_summary() const { return title_->text().trimmed(); }

NoticeFields NoticeDialog::current_values() const
{
    NoticeFields v;
    v.title = title_->text().trimmed();
    v.body = body_->toPlainText().trimmed();
    v.posted_by = posted_by_->text().trimmed();
    v.pinned = pinned_->isChecked();
    v.expires_on = expires_->iso();
    return v;
}

qint64 NoticeDialog::write_new() { return acting(svc_).add(current_values()); }

void NoticeDialog::write_edit(qint64 id)
{
    const NoticeFields v = current_values();
    NoticeEdit e;
    e.title = v.title;
    e.body = v.body;
    e.posted_by = v.posted_by;
    e.pinned = v.pinned;
    e.expires_on = v.expires_on;
    acting(svc_).update(id, e);
}

bool NoticeDialog::exists(qint64 id) const { return svc_.get(id).has_value(); }
