/*
 * Runs the save sequence shared by the dialogs derived from SaveDialog. A subclass gets its layout
 * from add_root, puts its fields in and then calls add_save_buttons; a press of the button goes
 * through the permission check, before_write and write, and stops at the first that fails.
 */
#include "app/pages/common/save_dialog.h"

#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "ui/kit/error_box.h"

#include <QPushButton>
#include <QVBoxLayout>

SaveDialog::SaveDialog(const Actor& actor, const char* permission, QWidget* parent, const QString& save_text,
                       const QString& warn_title)
    : QDialog(parent), actor_(actor), permission_(QString::fromLatin1(permission)), save_text_(save_text),
      warn_title_(warn_title)
{
}

void SaveDialog::add_save_buttons(QVBoxLayout* root)
{
    // save_button() returns null until this has run.
    save_btn_ = new QPushButton(save_text_, this);
    connect(save_btn_, &QPushButton::clicked, this, &SaveDialog::save);
    // Read-only roles may look but not save.
    register_ui::add_dialog_buttons(this, root, save_btn_, actor_, permission_);
}

QVBoxLayout* SaveDialog::add_root(const QString& title, int min_width)
{
    setWindowTitle(title);
    setMinimumWidth(min_width);
    setModal(true);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(10);
    return root;
}

void SaveDialog::save()
{
    if (!require_permission(this, actor_, permission_))
        return;
    if (!before_write())
        return;
    if (!run_reported(this, warn_title_, [this] { write(); }))
        return;
    // Emitted before accept(), so listeners run while the dialog is still open.
    Q_EMIT saved();
    accept();
}
