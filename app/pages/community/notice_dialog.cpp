#include "app/pages/community/notice_dialog.h"

#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using register_ui::INPUT_HEIGHT;

namespace {

const QString PERMISSION = QString::fromLatin1(auth::EDIT_NOTICES);
const QString GONE = QStringLiteral("This notice no longer exists.");

} // namespace

NoticeDialog::NoticeDialog(const NoticesService& service, std::optional<qint64> notice_id, QWidget* parent)
    : QDialog(parent), svc_(service), id_(notice_id && *notice_id != 0 ? notice_id : std::nullopt)
{
    std::optional<NoticeRecord> existing;
    if (id_)
        existing = svc_.get(*id_);
    setWindowTitle(id_ ? QStringLiteral("Edit Notice") : QStringLiteral("New Notice"));
    setMinimumWidth(520);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(20, 20, 20, 20);
    header_ = register_ui::dialog_heading(this, existing ? QStringLiteral("\u270E Edit Notice")
                                                         : QStringLiteral("+ New Notice"));
    root->addWidget(header_);

    const NoticeRecord r = existing.value_or(NoticeRecord{});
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

    auto* form = new QFormLayout;
    form->setSpacing(8);
    form->addRow(QStringLiteral("Title *"), title_);
    form->addRow(QStringLiteral("Message"), body_);
    form->addRow(QStringLiteral("Posted by"), posted_by_);
    form->addRow(QString(), pinned_);
    form->addRow(QStringLiteral("Auto-hide after"), expires_);
    register_ui::centre_labels(form);
    root->addLayout(form);

    save_btn_ = new QPushButton(QStringLiteral("Save"), this);
    connect(save_btn_, &QPushButton::clicked, this, &NoticeDialog::save);
    register_ui::add_dialog_buttons(this, root, save_btn_, PERMISSION);
}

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

void NoticeDialog::save()
{
    const NoticeFields v = current_values();
    const bool ok = register_ui::save_form(this, PERMISSION, QStringLiteral("Cannot save"), [&] {
        if (!id_) {
            id_ = acting(this, svc_).add(v);
            added_ = true;
            return;
        }
        added_ = false;
        NoticeEdit e;
        e.title = v.title;
        e.body = v.body;
        e.posted_by = v.posted_by;
        e.pinned = v.pinned;
        e.expires_on = v.expires_on;
        register_ui::edit_existing([this] { return svc_.get(*id_).has_value(); }, GONE,
                                   [&] { acting(this, svc_).update(*id_, e); });
    });
    if (!ok)
        return;
    Q_EMIT saved();
    accept();
}
