/*
 * Builds the line entry shared by the store's selling screens and wraps the steps around a
 * posting. Each picker entry carries its item's id and sale price, from which the price box fills
 * and take_entry() makes a line. The caller keeps the lines in a vector, which render_lines()
 * draws and sale_lines() converts for the back end. Permission, posting and refresh are separate
 * steps that report trouble through CounterSeams, which uses the real clock, dialog and box where
 * no replacement is set.
 */
#include "ui/store/counter_parts.h"

#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/store/list_page_parts.h"
#include "ui/store/store_widgets.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace store {

namespace {

// The sale price held by the picker's current entry, 0 without one.
double counter_picker_price(const QComboBox* picker)
{
    // With no current entry the data is an empty list, so the size test also covers an empty
    // picker.
    const QVariantList data = picker->currentData().toList();
    return data.size() == 2 ? data[1].toDouble() : 0.0;
}

} // namespace

QVector<SaleLine> sale_lines(const QVector<LineEntry>& lines)
{
    QVector<SaleLine> out;
    out.reserve(lines.size());
    for (const LineEntry& l : lines)
        out.append({l.item_id, l.qty, l.price});
    return out;
}

QString qty_text(double qty) { return QString::number(qty, 'g', 6); }

// round2 settles the cents before formatting, so the text agrees with amounts rounded by it
// elsewhere.
QString cell_money(double amount) { return QString::number(round2(amount), 'f', 2); }

EntryRow make_entry_row(QHBoxLayout* row, bool with_price, const QString& add_label, const QString& add_tip,
                        const std::function<void()>& on_add)
{
    EntryRow e;
    e.item = new QComboBox;
    // Room for a code and most of a name, also in the narrow dialogs.
    e.item->setMinimumWidth(220);
    row->addWidget(e.item, 2);
    row->addWidget(widgets::make_label(QStringLiteral("Qty")));
    e.qty = new QDoubleSpinBox;
    // Zero can be typed, but take_entry() refuses it. The box keeps Qt's default of two decimals,
    // so 0.125 cannot be entered.
    e.qty->setRange(0, 1000000);
    e.qty->setValue(1);
    row->addWidget(e.qty);
    if (with_price) {
        row->addWidget(widgets::make_label(QStringLiteral("Price")));
        e.price = number_box(10000000);
        row->addWidget(e.price);
        // The lambda copies `e` before its add button is set; that is enough, since fill_price()
        // uses only the picker and the price box. With the price box as context, the connection
        // ends when that box is deleted.
        QObject::connect(e.item, &QComboBox::currentIndexChanged, e.price, [e] { fill_price(e); });
    }
    e.add = chip_btn(add_label, add_tip, on_add);
    row->addWidget(e.add);
    return e;
}

void fill_price(const EntryRow& entry)
{
    // Clearing the picker sets its index to -1 and lands here too; the old price then stays until
    // an item is chosen.
    if (entry.price && entry.item->currentIndex() >= 0)
        entry.price->setValue(counter_picker_price(entry.item));
}

void fill_picker(const EntryRow& entry, const QVector<PickerItem>& items)
{
    entry.item->clear();
    // The order id, then price is read back by position in counter_picker_price() and
    // take_entry(), so all three must change together.
    for (const PickerItem& it : items)
        entry.item->addItem(it.label(), QVariantList{it.id, it.sale_price});
}

std::optional<LineEntry> take_entry(const EntryRow& entry)
{
    // An entry of quantity 0 or without an item yields nothing. Without a price box the line gets
    // price 0, so an amount column would show 0.00 for it.
    const QVariantList data = entry.item->currentData().toList();
    if (data.isEmpty() || entry.qty->value() <= 0)
        return std::nullopt;
    return LineEntry{data[0].toLongLong(), entry.qty->value(), entry.price ? entry.price->value() : 0.0,
                     entry.item->currentText()};
}

void render_lines(QTableWidget* table, const QVector<LineEntry>& lines, bool with_price, bool with_amount)
{
    // Shrinking the count drops surplus rows, and setItem() replaces the cells of those that
    // remain, so no clearing is needed first.
    table->setRowCount(int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const LineEntry& l = lines[i];
        // Columns are counted as they are filled: with both flags price is column 2 and amount
        // column 3, but without the price the amount moves to 2. The table's headings must be
        // chosen to match the flags.
        int col = 0;
        table->setItem(i, col++, read_only_cell(l.label));
        table->setItem(i, col++, read_only_cell(qty_text(l.qty), true));
        if (with_price)
            table->setItem(i, col++, read_only_cell(cell_money(l.price), true));
        // The amount comes from the unrounded price and is rounded once, for display only.
        if (with_amount)
            table->setItem(i, col++, read_only_cell(cell_money(l.qty * l.price), true));
    }
}

QTableWidget* make_lines_table(const QStringList& headers)
{
    auto* t = new QTableWidget(0, int(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->verticalHeader()->hide();
    return t;
}

namespace {
const QString COUNTER_POST_PERMISSION = QStringLiteral("edit_accounts");
}

bool can_post(const StorePage& page, const StoreEngine& se)
{
    // Both must agree because the page and the engine's actor each hold their own permissions.
    return page.can(COUNTER_POST_PERMISSION) && se.actor.can(COUNTER_POST_PERMISSION);
}

bool may_post(StorePage& page, const StoreEngine& se, const CounterSeams& seams, const QString& title)
{
    if (can_post(page, se))
        return true;
    seams.tell(&page, QMessageBox::Warning, title, QStringLiteral("You do not have permission to change the store."));
    return false;
}

QDate CounterSeams::now() const { return today ? today() : date_format::local_today(); }

QString CounterSeams::today_text() const { return now().toString(QStringLiteral("yyyy-MM-dd")); }

int CounterSeams::run(QDialog& dialog) const { return run_dialog ? run_dialog(dialog) : dialog.exec(); }

void CounterSeams::tell(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) const
{
    if (box)
        box(icon, title, text);
    else
        store_message(parent, icon, title, text);
}

bool post_or_tell(QWidget* page, const CounterSeams& seams, const QString& title, const std::function<void()>& post)
{
    // Only standard exceptions are told and turned into false; anything else passes on to the
    // caller.
    try {
        post();
        return true;
    } catch (const std::exception& e) {
        seams.tell(page, QMessageBox::Critical, title, error_text(e));
        return false;
    }
}

void refresh_after_posting(QWidget* page, QLabel* status, const CounterSeams& seams,
                           const std::function<void()>& refresh)
{
    try {
        refresh();
    } catch (const std::exception& e) {
        const QString text = error_text(e);
        status->setText(text);
        seams.tell(page, QMessageBox::Warning, QStringLiteral("Refresh"), text);
    }
}

QPushButton* add_dialog_buttons(QDialog* dialog, QHBoxLayout* row, const QString& primary,
                                const std::function<void()>& on_primary)
{
    QPushButton* ok = page_parts::add_dialog_buttons(dialog, row, primary);
    QObject::connect(ok, &QPushButton::clicked, dialog, on_primary);
    return ok;
}

QPushButton* add_lines_editor(QDialog* dialog, QVBoxLayout* root, EntryRow& entry, QTableWidget*& table,
                              bool with_price, const QVector<PickerItem>& items, const QStringList& headers,
                              const QString& confirm, const std::function<void()>& on_add,
                              const std::function<void()>& on_ok)
{
    auto* row = new QHBoxLayout;
    // `entry` and `table` are filled in here, while the callbacks run on later clicks. Callbacks
    // that use those variables must therefore refer to them, not copy them beforehand.
    entry = make_entry_row(row, with_price, QStringLiteral("+ line"), QStringLiteral("Add line"), on_add);
    // Filled after the row is made, so the price connection already exists and the first item's
    // price appears.
    fill_picker(entry, items);
    root->addLayout(row);
    table = make_lines_table(headers);
    root->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = add_dialog_buttons(dialog, buttons, confirm, on_ok);
    root->addLayout(buttons);
    return ok;
}

bool take_line(const EntryRow& entry, QVector<LineEntry>& lines)
{
    const auto line = take_entry(entry);
    if (!line)
        return false;
    // Lines are not merged: adding the same item twice gives two lines.
    lines.append(*line);
    return true;
}

} // namespace store
