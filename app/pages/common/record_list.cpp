#include "app/pages/common/record_list.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"

#include <QMessageBox>
#include <QTableWidget>

namespace record_list {

Actions add_buttons(page_frame::Bar& bar, const QString& add_text)
{
    Actions a;
    a.add = bar.add_button(add_text);
    a.add->setObjectName(QStringLiteral("btn_primary"));
    a.edit = bar.add_button(QStringLiteral("Edit"));
    a.remove = bar.add_button(QStringLiteral("Delete"));
    return a;
}

void enable_writes(const QWidget* page, const QString& permission, const Actions& a)
{
    const bool can = page_can(page, permission);
    a.add->setEnabled(can);
    a.remove->setEnabled(can);
}

std::optional<qint64> row_to_edit(QWidget* page, const QTableWidget* table, const QString& nothing_title)
{
    const std::optional<qint64> id = register_ui::current_row_id(table);
    if (!id)
        QMessageBox::information(page, nothing_title, QStringLiteral("Pick a row first, then click Edit."));
    return id;
}

std::optional<qint64> row_to_delete(QWidget* page, const QTableWidget* table, const QString& permission)
{
    const std::optional<qint64> id = register_ui::current_row_id(table);
    if (!id || !require_permission(page, permission))
        return std::nullopt;
    return id;
}

void audit_save(const QWidget* page, const QString& what, std::optional<qint64> id, bool added, bool status_changed,
                const QString& title)
{
    if (!id)
        return;
    QString action = (added ? QStringLiteral("add_") : QStringLiteral("update_")) + what;
    if (!added && status_changed)
        action += QStringLiteral("_status");
    page_audit(page, action, what, *id, title);
}

bool confirm_delete(QWidget* page, const QString& title, const QString& text)
{
    QMessageBox ask(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, page);
    ask.setTextFormat(Qt::PlainText);
    return ask.exec() == QMessageBox::Yes;
}

} // namespace record_list
