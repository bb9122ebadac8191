/*
 * Builds the frame of the store's list pages and keeps its chips and keys in step with the user's
 * permission. A page derived from StoreListPage fills actions_ and then calls build_list, which
 * leaves the work to build_list_page and copies the returned widgets into the page's members.
 * Later apply_permissions walks the same actions_ against the stored chips and keys, so the three
 * lists must keep the same order and length.
 */
#include "ui/store/list_page_parts.h"

#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace store {

// The widget members stay null until the derived page calls build_list, so nothing may read the
// table or filter box before then.
StoreListPage::StoreListPage(StoreEngine& store_engine, QWidget* parent) : StorePage(parent), se(store_engine) {}

std::optional<qint64> StoreListPage::selected_id() const { return current_id(table_view); }

// Asks for the same permission as apply_permissions. A double-click still fires when the chips are
// disabled, so handlers need this check as well.
std::optional<qint64> StoreListPage::id_for_change(const QString& title, const QString& pick_hint)
{
    return allowed_selection(this, QStringLiteral("edit_accounts"), title, selected_id(), pick_hint);
}

void StoreListPage::say_gone(const QString& title, const QString& gone) { store_info(this, title, gone); }

void StoreListPage::apply_permissions() { enable_changes(parts_, actions_, can(QStringLiteral("edit_accounts"))); }

void StoreListPage::build_list(const QString& title, const QString& placeholder, const QStringList& headers,
                               int stretch_column, const std::function<void()>& on_double_click)
{
    parts_ = build_list_page(this, title, actions_, placeholder, headers, stretch_column, on_double_click);
    search_edit = parts_.search;
    table_view = parts_.table;
    status_ = parts_.status;
    status_line = status_;
}

QString general_number(double value) { return QString::number(value, 'g', 6); }

ListPageParts build_list_page(StorePage* page, const QString& title, const QVector<KeyAction>& actions,
                              const QString& placeholder, const QStringList& headers, int stretch_column,
                              const std::function<void()>& on_double_click)
{
    ListPageParts parts;
    parts.root = page_root(page, 8, title);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(6);
    // Chip and shortcut run the same slot and are appended in the same pass, so index i means one
    // action in actions, chips and keys.
    for (const KeyAction& a : actions) {
        QPushButton* chip = chip_btn(a.label, a.tooltip);
        guarded_connect(chip, &QPushButton::clicked, page, a.slot);
        toolbar->addWidget(chip);
        parts.chips << chip;
        auto* key = new QShortcut(QKeySequence(a.key), page);
        guarded_connect(key, &QShortcut::activated, page, a.slot);
        parts.keys << key;
    }
    parts.search = new QLineEdit;
    parts.search->setPlaceholderText(placeholder);
    parts.search->setClearButtonEnabled(true);
    toolbar->addWidget(parts.search, 1);
    toolbar->addWidget(chip_btn(QStringLiteral("↻"), QStringLiteral("Refresh"), [page] { page->first_refresh(); }));
    parts.root->addLayout(toolbar);

    parts.table = new record_table::RecordTable(headers);
    parts.table->setAlternatingRowColors(true);
    parts.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    parts.table->setSelectionMode(QAbstractItemView::SingleSelection);
    parts.table->verticalHeader()->setVisible(false);
    parts.table->horizontalHeader()->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
    parts.root->addWidget(parts.table, 1);
    // The lambda outlives this function, so it captures the table pointer by value, not the local
    // parts. With the table as context object, the connection ends when the table is destroyed.
    record_table::RecordTable* table = parts.table;
    QObject::connect(parts.search, &QLineEdit::textChanged, table,
                     [table](const QString& text) { table_utils::apply_text_filter(table, text); });
    guarded_connect(parts.table, &QTableView::doubleClicked, page, on_double_click);
    table_utils::make_sortable(parts.table);

    parts.status = new_status_line();
    parts.root->addWidget(parts.status);
    return parts;
}

void enable_changes(const ListPageParts& parts, const QVector<KeyAction>& actions, bool allowed)
{
    // For actions F2, F3, F6 and F9 where F6 has changes_data false, allowed = false disables
    // indexes 0, 1 and 3 and leaves 2 untouched.
    for (int i = 0; i < actions.size(); ++i) {
        if (!actions[i].changes_data)
            continue;
        parts.chips[i]->setEnabled(allowed);
        parts.keys[i]->setEnabled(allowed);
    }
}

QDoubleSpinBox* number_box(double max, double min)
{
    // Decimals come before the range because the box rounds its limits to the decimals in force.
    // The box has no parent until a layout adopts it.
    auto* box = new QDoubleSpinBox;
    box->setDecimals(2);
    box->setRange(min, max);
    return box;
}

} // namespace store
