#pragma once
// A society list page whose buttons follow the acting user's permissions:
// they are set again when the page is attached or shown, when its acting
// user changes, and on every refresh, before the rows are read again (a
// failing read is shown in a box over the page). It holds what every such
// page shows: the text filter, Add and Edit, the table (a RecordTable over
// the page's records) and its summary line.

#include "app/pages/common/widgets_fwd.h"
#include "ui/kit/page.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace page_frame {
class Bar;
}
namespace record_table {
class RecordTable;
}

class PermissionedPage : public ScreenPage, public ActsForUser {
    Q_OBJECT
public:
    PermissionedPage(const Actor& actor, QWidget* parent) : ScreenPage(parent), actor_(actor) {}

    void refresh() override;
    // The society's registers: only what the file holds.
    bool reloads_on_change_only() const override { return true; }
    void act_for(const Actor& actor) override;
    void apply_permissions() override { update_permissions(); }

    QLineEdit* filter_edit() const { return filter_edit_; }
    QPushButton* add_button() const { return add_btn_; }
    QPushButton* edit_button() const { return edit_btn_; }
    record_table::RecordTable* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }

public Q_SLOTS:
    // Shows only the rows holding the text.
    void apply_filter(const QString& text);
    virtual void on_add() = 0;
    virtual void on_edit() = 0;

protected:
    virtual void update_permissions() = 0;
    virtual void reload() = 0;

    // The text filter at the start of the bar.
    void add_filter(page_frame::Bar& bar, const QString& placeholder);
    // The primary add button and Edit, each wired to its handler.
    void add_add_edit(page_frame::Bar& bar, const QString& add_text);
    // The table under the bar with its headers, the columns that share the
    // spare width and starting widths, then the summary line; a double-click
    // edits the row.
    void add_table(QVBoxLayout* root, const QStringList& headers, std::initializer_list<int> stretch,
                   std::initializer_list<std::pair<int, int>> widths);

    // Who the page acts for.
    Actor actor_;
    QLineEdit* filter_edit_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    record_table::RecordTable* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
