/*
 * Builds the notice form and leaves the writing to the base class, which is told the service's add
 * and update through saves_through. The constructor prepares the pin box and the date field
 * itself; the text fields are filled from the record by their descriptions. current_values and
 * edit_of supply the two shapes the service takes, and each adds the pin by hand because it isn't
 * bound to a member.
 */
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
    : ServiceFormDialog(service, &NoticesService::get, rules, notice_id, QStringLiteral("Notice"), parent)
{
    const NoticeRecord r = shown();
    auto* pinned = new QCheckBox(QStringLiteral("Pin to top \u2014 keeps the notice prominent"), this);
    pinned->setChecked(r.pinned);
    auto* expires = new OptionalDateEdit(this);
    expires->setFixedHeight(INPUT_HEIGHT);
    // The expiry row names no stored member, so the date is put into the widget here; reading it
    // back is still left to the form.
    expires->set_iso(r.expires_on);

    summarise_by(QStringLiteral("title"));
    saves_through(&NoticesService::add, &NoticesService::update);
    build_form(
        {{.key = QStringLiteral("title"), .label = QStringLiteral("Title *"), .stored = &NoticeRecord::title,
          .value = &NoticeFields::title, .edit = &NoticeEdit::title,
          .placeholder = QStringLiteral("Short, scannable headline")},
         {.key = QStringLiteral("body"), .label = QStringLiteral("Message"), .stored = &NoticeRecord::body,
          .value = &NoticeFields::body, .edit = &NoticeEdit::body, .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("Full message \u2014 multiple lines OK."), .height = 140},
         {.key = QStringLiteral("posted_by"), .label = QStringLiteral("Posted by"), .stored = &NoticeRecord::posted_by,
          .value = &NoticeFields::posted_by, .edit = &NoticeEdit::posted_by,
          .placeholder = QStringLiteral("Society Office / Secretary / your name")},
         {.key = QStringLiteral("pinned"), .own = pinned},
         {.key = QStringLiteral("expires_on"), .label = QStringLiteral("Auto-hide after"),
          .value = &NoticeFields::expires_on, .edit = &NoticeEdit::expires_on, .own = expires}});
}

NoticeDialog::Values NoticeDialog::current_values() const
{
    Values v;
    form_.read(v);
    // The "pinned" row has only a key and a widget, so form_.read passes it by. Without this line
    // each notice would be read with the default pin.
    v.pinned = field<QCheckBox>(QStringLiteral("pinned"))->isChecked();
    return v;
}

NoticeEdit NoticeDialog::edit_of(const Values& now) const
{
    // A notice is sent whole, changed or not.
    NoticeEdit e;
    form_.all(e, now);
    // form_.all covers the bound fields only; left out here, a changed pin would never reach the
    // service.
    e.pinned = now.pinned;
    return e;
}

