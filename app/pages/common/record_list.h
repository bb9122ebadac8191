#pragma once
// The add / edit / delete shape of the society's record lists (notice board,
// complaints, polls): the three buttons, their enabling by permission, the
// Edit that needs a row and the plain-text question before a delete.

#include "app/pages/common/page_frame.h"

#include <QObject>
#include <QPushButton>
#include <QString>

#include <optional>

class QTableWidget;
class QWidget;

namespace record_list {

struct Actions {
    QPushButton* add = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* remove = nullptr;
};

// "+ New …" (the primary button), "Edit" and "Delete" at the end of the bar.
Actions add_buttons(page_frame::Bar& bar, const QString& add_text);

// The same buttons wired to the page's on_add, on_edit and on_delete.
template <class Page>
Actions add_actions(page_frame::Bar& bar, const QString& add_text, Page* page)
{
    const Actions a = add_buttons(bar, add_text);
    QObject::connect(a.add, &QPushButton::clicked, page, [page] { page->on_add(); });
    QObject::connect(a.edit, &QPushButton::clicked, page, [page] { page->on_edit(); });
    QObject::connect(a.remove, &QPushButton::clicked, page, [page] { page->on_delete(); });
    return a;
}

// Add and Delete only for a user who holds the permission; Edit stays, since
// it also opens a record to read.
void enable_writes(const QWidget* page, const QString& permission, const Actions& a);

// The record of the table's current row for Edit; without one, says "Pick a
// row first, then click Edit." in a box titled nothing_title and gives none.
std::optional<qint64> row_to_edit(QWidget* page, const QTableWidget* table, const QString& nothing_title);

// The record of the table's current row for Delete: none, silently, without
// a row; none after the refusal box for a user without the permission.
std::optional<qint64> row_to_delete(QWidget* page, const QTableWidget* table, const QString& permission);

// The audit entry of an editor's save: "add_<what>", "update_<what>_status"
// when the save changed the record's status, else "update_<what>"; nothing
// without the saved record's id.
void audit_save(const QWidget* page, const QString& what, std::optional<qint64> id, bool added, bool status_changed,
                const QString& title);

// The Yes/No question before a delete; its text is shown as plain text, so a
// record's title can never be read as markup. True on Yes.
bool confirm_delete(QWidget* page, const QString& title, const QString& text);

} // namespace record_list
