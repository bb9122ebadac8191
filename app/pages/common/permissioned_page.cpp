/*
 * Builds the widgets a list page shares and keeps its buttons in step with the acting user.
 * Subclasses build through the add functions and supply on_add, on_edit, update_permissions and
 * reload, which the code here calls back. The filter and the table meet only through table_, which
 * add_table sets and apply_filter works on.
 */
#include "app/pages/common/permissioned_page.h"

#include "app/pages/common/page_frame.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QLineEdit>
#include <QPushButton>

void PermissionedPage::refresh()
{
    update_permissions();
    // A failed read can leave the rows stale, so the next visit is asked to read them again.
    if (!run_or_report(this, [this] { reload(); }))
        reload_on_next_visit();
}

void PermissionedPage::act_for(const Actor& actor)
{
    // Stored first, so that update_permissions finds the new user; the rows are not read again
    // here.
    actor_ = actor;
    update_permissions();
}

void PermissionedPage::apply_filter(const QString& text) { table_utils::apply_text_filter(table_, text); }

void PermissionedPage::add_filter(page_frame::Bar& bar, const QString& placeholder)
{
    filter_edit_ = bar.add_filter(placeholder);
    connect(filter_edit_, &QLineEdit::textChanged, this, &PermissionedPage::apply_filter);
}

void PermissionedPage::add_add_edit(page_frame::Bar& bar, const QString& add_text)
{
    add_btn_ = bar.add_button(add_text);
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(add_btn_, &QPushButton::clicked, this, &PermissionedPage::on_add);
    edit_btn_ = bar.add_button(QStringLiteral("Edit"));
    connect(edit_btn_, &QPushButton::clicked, this, &PermissionedPage::on_edit);
}

void PermissionedPage::add_table(QVBoxLayout* root, const QStringList& headers, std::initializer_list<int> stretch,
                                 std::initializer_list<std::pair<int, int>> widths)
{
    table_ = new record_table::RecordTable(headers, this);
    table_utils::style_table(table_, QList<int>(stretch));
    page_frame::set_widths(table_, widths);
    summary_ = page_frame::add_table(this, root, table_, [this] { on_edit(); });
}
