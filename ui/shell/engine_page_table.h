#pragma once
// The engine's own pages, in the order of the flat sidebar and of the
// Ctrl+1..Ctrl+9 keys.
//
// The table lists every engine page with its slot, label, icon, section,
// for tax screens the country's tax key, and the factory that builds it from
// the window's company session: one row each in engine_page_table.cpp, and
// the report pages' rows from ui/reports/report_pages.h. A row
// is registered only when it has a factory (a window may clear one), so no
// page stands in for one not built. The section heading ("REPORTS",
// "BANKING", ...) goes above the first registered row of each section,
// whichever rows exist.

#include "ui/kit/page_labels.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class MainWindow;
class QWidget;

namespace engine_pages {

// Sections; the first is the heading the frame places above the container.
inline constexpr const char* SECTION_TRANSACTIONS = "TRANSACTIONS";

// Positions in the table. Gaps leave room; rows register in slot order.
enum Slot : int {
    HOME_SLOT = 0,
    POST_VOUCHER_SLOT = 10,
    DAY_BOOK_SLOT = 20,
    LEDGER_BALANCES_SLOT = 30,
    // 40..140: the report pages (ui/reports/report_pages.cpp).
    BANK_RECONCILIATION_SLOT = 150,
    LEDGER_RECONCILIATION_SLOT = 160,
    // Tax groups in their fixed order: gst, tds, 1099, schedule_c; 170..178
    // are the tax report pages (ui/reports/report_pages.cpp).
    MILEAGE_LOG_SLOT = 179,
    DOCUMENTS_INBOX_SLOT = 180,
    BACKUP_SLOT = 190,
    MIGRATION_SLOT = 200,
    FEEDBACK_SLOT = 210,
    PERIOD_LOCKS_SLOT = 220,
    USER_MANUAL_SLOT = 230,
    SETTINGS_SLOT = 240,
};

struct Entry {
    int slot = 0;
    QString label;
    QString icon;
    // The section the row belongs to; TRANSACTIONS rows get no heading of
    // their own (the frame's heading stands above them).
    QString section;
    // Registered only when the active country lists this tax screen key.
    QString tax_key;
    // Builds the page for the window (and wires it to the window, for
    // example as its voucher form); may throw, which fails the window build.
    std::function<QWidget*(MainWindow&)> make;
};

// The whole table, every row with its factory.
std::vector<Entry> rows();

// A row chosen for registration and the heading to place above it (empty
// for none).
struct Planned {
    Entry row;
    QString section_above;
};

// The rows to register, in slot order: rows with a factory, tax rows only
// for keys in tax_screens, the home row only when include_home. A heading
// is placed above the first planned row of each section other than
// TRANSACTIONS.
std::vector<Planned> plan(std::vector<Entry> table, const QStringList& tax_screens, bool include_home);

} // namespace engine_pages
