// The bank reconciliation page taking a big statement: a bank ledger with
// 100,000 book lines and a 10,000-line CSV statement dropped on the page
// (offscreen). Prints the time from the drop to the review shown and the
// longest stall of the GUI thread meanwhile (the largest gap of a 10 ms
// timer).
//
//   bench_bank_import_page [DIR]   (files in DIR)
//
// Targets: drop to review < 10 s; no stall over 200 ms.

#include "bench/bench_books.h"
#include "core/country/country.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/reconciliation/bank_reconciliation_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Fills a fresh company with balanced two-line vouchers, derives a CSV statement from every tenth
// of them, and drives one import through the real page while main pumps the event loop itself.
// Both writers take amounts and dates from page_amount and page_date, which is what makes a
// statement line agree with its book line. The bank and the period are set on the page before the
// drop is queued, and a timer on the same thread records how long events were held up.
constexpr int PAGE_BANK_LINES = 100000;
constexpr int PAGE_STATEMENT_LINES = 10000;
const QDate PAGE_YEAR_START(2024, 4, 1);

double page_amount(int i) { return 500.0 + i / 365; }
QDate page_date(int i) { return PAGE_YEAR_START.addDays(i % 365); }

void page_write_books(const Database& db, qint64 company, qint64 bank, qint64 party)
{
    Transaction tx(db);
    QVector<QVariantList> vouchers;
    QVector<QVariantList> lines;
    for (int i = 0; i < PAGE_BANK_LINES; ++i) {
        // Ids are assigned here, so the voucher lines can refer to them before anything is
        // inserted. This needs a vouchers table with none of these ids in it.
        const qint64 id = i + 1;
        const bool in = i % 2 == 0;
        const double amount = page_amount(i);
        vouchers.append({id, company, in ? QStringLiteral("RECEIPT") : QStringLiteral("PAYMENT"),
                         QStringLiteral("B/%1").arg(id, 7, 10, QLatin1Char('0')), page_date(i).toString(Qt::ISODate),
                         amount});
        // Money in debits the bank and credits the party, money out the reverse, so each voucher
        // adds exactly one line to the bank ledger.
        lines.append({id, in ? bank : party, amount, 0.0});
        lines.append({id, in ? party : bank, 0.0, amount});
    }
    tx.conn().executemany(QStringLiteral("INSERT INTO vouchers (id, company_id, voucher_type, voucher_number, "
                                         "voucher_date, narration, reference, total_amount, source) "
                                         "VALUES (?, ?, ?, ?, ?, '', '', ?, 'MANUAL')"),
                          vouchers);
    tx.conn().executemany(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                         "VALUES (?, ?, ?, ?)"),
                          lines);
    tx.commit();
}

// Statement line n faces book line n * 10, in date order.
void page_write_statement(const QString& path)
{
    std::vector<int> order(PAGE_STATEMENT_LINES);
    for (int n = 0; n < PAGE_STATEMENT_LINES; ++n)
        order[size_t(n)] = n;
    std::stable_sort(order.begin(), order.end(), [](int a, int b) { return page_date(a * 10) < page_date(b * 10); });
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    f.write("Date,Narration,Ref No,Withdrawal,Deposit\n");
    for (int n : order) {
        const int i = n * 10;
        const QString amount = QString::number(page_amount(i), 'f', 2);
        const bool in = i % 2 == 0;
        // A plain join is enough because no field contains a comma; QString::number writes no
        // thousands separators. For n = 73 the line is 01/04/2024,NEFT 73,REF73,,502.00.
        f.write(QStringList({page_date(i).toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("NEFT %1").arg(n),
                             QStringLiteral("REF%1").arg(n), in ? QString() : amount, in ? amount : QString()})
                    .join(u',')
                    .toUtf8()
                + '\n');
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, since the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX") : QString());
    Database db = Database::at_path(tmp.path() + QStringLiteral("/bank_page.db"));
    const qint64 company = new_company(db);
    AccountTree tree(db, company);
    const qint64 bank = ledger_id(db, company, "Bank OD Account");
    const qint64 party = tree.add_ledger(QStringLiteral("Members"), QStringLiteral("Sundry Debtors"));
    page_write_books(db, company, bank, party);
    const QString csv = tmp.path() + QStringLiteral("/statement.csv");
    page_write_statement(csv);

    BankReconciliationPage::Seams seams;
    // A fixed date keeps the run independent of the day it is made; it is also the last date in
    // the books.
    seams.today = [] { return QDate(2025, 3, 31); };
    // The file names no bank: its one question is answered yes.
    seams.ask = [](QMessageBox& box) -> QAbstractButton* {
        // Stands in for the user's click by returning the first button with the accept role, or
        // null when the box has none.
        for (QAbstractButton* b : box.buttons())
            if (box.buttonRole(b) == QMessageBox::AcceptRole)
                return b;
        return nullptr;
    };
    BankReconciliationPage page(CompanySession(db, company, std::make_shared<AccountTree>(tree)), nullptr, nullptr,
                                seams);
    page.resize(1200, 800);
    page.show();
    page.on_bank_picked(bank, QStringLiteral("Bank OD Account"));
    // The period spans the 365 days page_date can produce, so no book line falls outside it.
    page.period_from_edit->setDate(QDate(2024, 4, 1));
    page.period_to_edit->setDate(QDate(2025, 3, 31));

    QElapsedTimer since_tick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // A slot that blocks the GUI thread for 300 ms delays the next tick, and the gap is then
        // read as about 300. The timer's own 10 ms are part of each reading.
        longest = std::max(longest, since_tick.elapsed());
        since_tick.restart();
    });
    QElapsedTimer total;
    total.start();
    since_tick.start();
    ticker.start();
    // Queued rather than called, so the drop runs inside the event loop with both clocks already
    // started.
    QTimer::singleShot(0, &page, [&] { page.on_file_dropped(csv); });
    // The 5 ms limit only stops further events from being taken up; it does not cut short a slot
    // that is running. After 120 seconds the wait is given up.
    while (page.stack_pages->currentWidget() != page.review_page && total.elapsed() < 120000)
        app.processEvents(QEventLoop::AllEvents, 5);
    const double seconds = total.elapsed() / 1000.0;
    // Counts the gap still open when the loop ends: the step that shows the review may itself be
    // the longest, with no tick after it.
    longest = std::max(longest, since_tick.elapsed());
    ticker.stop();

    // Checked again because the loop also ends on the time limit. The exit status depends on this
    // alone; a missed target is only printed.
    const bool shown = page.stack_pages->currentWidget() == page.review_page;
    std::printf("books: %d bank lines; statement %d lines\n", PAGE_BANK_LINES, PAGE_STATEMENT_LINES);
    std::printf("drop to review shown  %8.2f s   (target < 10 s)%s\n", seconds, shown && seconds < 10 ? "" : "  OVER");
    std::printf("longest GUI stall     %8lld ms  (target < 200 ms)%s\n", static_cast<long long>(longest),
                longest <= 200 ? "" : "  OVER");
    std::printf("status: %s\n", qPrintable(page.status_lbl->text()));
    return shown ? 0 : 1;
}
