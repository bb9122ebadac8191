#pragma once
// What the counter, invoice and return screens share: the line entry, the
// item picker with its price fill, the entry row, the lines table and the
// message boxes that carry the back end's sentences.

#include "core/store/counter_reads.h"
#include "core/store/sales.h"
#include "ui/store/store_widgets.h"

#include <QDate>
#include <QMessageBox>
#include <QString>
#include <QVector>

#include <functional>

class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace store {

// One line as picked: item, quantity, unit price and the picker's text.
struct LineEntry {
    qint64 item_id = 0;
    double qty = 0.0;
    double price = 0.0;
    QString label;
};

// The lines as the back end takes them, the label dropped.
QVector<SaleLine> sale_lines(const QVector<LineEntry>& lines);

// A quantity in the shortest form of at most six significant digits (2.5, 1e+06).
QString qty_text(double qty);
// Two decimals, no grouping (1234.50): money in a table cell.
QString cell_money(double amount);

// The picker, the quantity and (priced) the price box, and the add chip, laid
// into `row`. The price box follows the picker's current item, also the one
// selected when the items are first filled in.
struct EntryRow {
    QComboBox* item = nullptr;
    QDoubleSpinBox* qty = nullptr;
    QDoubleSpinBox* price = nullptr; // null when unpriced
    QPushButton* add = nullptr;
};
EntryRow make_entry_row(QHBoxLayout* row, bool with_price, const QString& add_label, const QString& add_tip,
                        const std::function<void()>& on_add);
// The price box takes the current item's sale price (0 when it has none);
// with no item chosen, or no price box, nothing changes.
void fill_price(const EntryRow& entry);
// Refills the picker; the price box (if any) then holds the first item's price.
void fill_picker(const EntryRow& entry, const QVector<PickerItem>& items);
// The entry as it stands, when an item is chosen and the quantity is above 0.
std::optional<LineEntry> take_entry(const EntryRow& entry);

// Rewrites every row: item, quantity and, as asked, price and amount.
void render_lines(QTableWidget* table, const QVector<LineEntry>& lines, bool with_price, bool with_amount);
// A lines table with these headings: the first stretches, no row numbers.
QTableWidget* make_lines_table(const QStringList& headers);

// The foot of a lines dialog on `root`: the entry row ("+ line" runs
// `on_add`) with its picker filled, the lines table (`headers`; it takes
// the room) and "Cancel" beside `confirm` (runs `on_ok`), which is returned.
QPushButton* add_lines_editor(QDialog* dialog, QVBoxLayout* root, EntryRow& entry, QTableWidget*& table,
                              bool with_price, const QVector<PickerItem>& items, const QStringList& headers,
                              const QString& confirm, const std::function<void()>& on_add,
                              const std::function<void()>& on_ok);
// Takes the entry row's line into `lines`; false when it gave none.
bool take_line(const EntryRow& entry, QVector<LineEntry>& lines);


// Where the counter pages read the clock, run their dialogs and show their
// boxes: tests and benchmarks script them.
struct CounterSeams {
    std::function<QDate()> today;
    std::function<int(QDialog& dialog)> run_dialog;
    std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)> box;

    QDate now() const;
    QString today_text() const;
    int run(QDialog& dialog) const;
    void tell(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) const;
};

// Whether the user may post to the store: the window's check and the back
// end's acting user must both allow it.
bool can_post(const StorePage& page, const StoreEngine& se);
// can_post, saying so in a warning box titled after the action when not.
bool may_post(StorePage& page, const StoreEngine& se, const CounterSeams& seams, const QString& title);

// Runs the posting `post`; a failure is told in a critical box titled
// `title`. True when it ran through.
bool post_or_tell(QWidget* page, const CounterSeams& seams, const QString& title, const std::function<void()>& post);

// A refresh after a stored posting: its failure is told as a refresh failure
// (status line and a warning box), never as a failed posting.
void refresh_after_posting(QWidget* page, QLabel* status, const CounterSeams& seams,
                           const std::function<void()>& refresh);

// "Cancel" and the primary button at the foot of a dialog.
QPushButton* add_dialog_buttons(QDialog* dialog, QHBoxLayout* row, const QString& primary,
                                const std::function<void()>& on_primary);

} // namespace store
