// Speed of the GST and TDS report pages, offscreen, over the reports benchmark's
// company (100,000 vouchers over two years) with one more quarter, April to
// June 2026, holding 20,000 GST sales invoices (a third of the flats carry a
// GSTIN), 10,000 purchase invoices with the suppliers' numbers and 3,000
// contractors' payments with TDS deducted (30 deductees, sections 194C and
// 194J), and a
// GSTR-2B file of 20,000 rows for that quarter (the 10,000 purchases, every
// tenth with another tax, and 10,000 invoices the books do not hold).
//
//   bench_tax_screens [N [DIR]]   (N vouchers before the quarter, default
//                                  100000; the file and the 2B in DIR)
//
// Each page is shown and refreshed for the quarter: the engine call, the
// table fill, the strip, the status line and the paint that follows.
// Targets: GST Returns, GSTR-3B, HSN Summary and TDS Reports < 100 ms each; GSTR-1 with
// its 20,000 rows and the 2B page (read the file, reconcile, fill) < 1 s
// each; sorting the GSTR-1 table by an amount column < 200 ms.

#include "bench/bench_reports_books.h"
#include "bench/bench_timing.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/reports/reports_engine.h"
#include "core/reports/reports_tds.h"
#include "ui/kit/new_built.h"
#include "ui/kit/record_table.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/reports/reports_page_gst_returns.h"
#include "ui/reports/reports_page_gstr1.h"
#include "ui/reports/reports_page_gstr2b_recon.h"
#include "ui/reports/reports_page_gstr3b.h"
#include "ui/reports/reports_page_hsn_summary.h"
#include "ui/reports/reports_page_tds_report.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QDate QUARTER_FROM(2026, 4, 1);
const QDate QUARTER_TO(2026, 6, 30);
constexpr int QUARTER_SALES = 20000;
constexpr int QUARTER_PURCHASES = 10000;
constexpr int PORTAL_ROWS = 20000;
constexpr int QUARTER_TDS_PAYMENTS = 3000;

QString supplier_gstin(int i) { return QStringLiteral("%1AABCS%2A1Z5").arg(i % 2 ? "07" : "27").arg(i, 4, 10, QChar('0')); }
double purchase_amount(int i) { return 400.0 + (i % 53) * 17.5; }
QString purchase_ref(int i) { return QStringLiteral("P-%1").arg(i, 5, 10, QChar('0')); }

// The quarter's sales and purchases; returns nothing, throws on failure.
void post_quarter(const Database& db, qint64 company)
{
    AccountTree tree(db, company);
    LedgerFields parking_codes;
    parking_codes.hsn_code = QStringLiteral("9966");
    const qint64 parking = tree.add_ledger(QStringLiteral("Parking Charges"), QStringLiteral("Sales Accounts"),
                                           parking_codes);
    const qint64 maintenance = ledger_id(db, company, "Maintenance Charges");
    const qint64 purchase = ledger_id(db, company, "Repairs & Upkeep");
    QVector<qint64> flats, suppliers;
    for (int i = 0; i < 2000; ++i)
        flats << ledger_id(db, company, QStringLiteral("Flat %1").arg(i + 1, 4, 10, QChar('0')).toUtf8().constData());
    for (int i = 0; i < 20; ++i)
        suppliers << ledger_id(db, company, QStringLiteral("Supplier %1").arg(i + 1).toUtf8().constData());
    {
        Transaction tx(db);
        tx.execute(QStringLiteral("UPDATE ledgers SET hsn_code = '9995' WHERE id = ?"), {maintenance});
        for (int i = 0; i < flats.size(); i += 3)
            tx.execute(QStringLiteral("UPDATE ledgers SET gstin = ? WHERE id = ?"),
                       {QStringLiteral("07AABCF%1A1Z5").arg(i, 4, 10, QChar('0')), flats[i]});
        for (int i = 0; i < suppliers.size(); ++i)
            tx.execute(QStringLiteral("UPDATE ledgers SET gstin = ? WHERE id = ?"), {supplier_gstin(i), suppliers[i]});
        tx.commit();
    }
    VoucherEngine e(db, company, Actor::books_owner());
    const int days = int(QUARTER_FROM.daysTo(QUARTER_TO)) + 1;
    Transaction tx(db);
    for (int i = 0; i < QUARTER_SALES; ++i) {
        const QString date = QUARTER_FROM.addDays(i % days).toString(Qt::ISODate);
        e.post(e.build_sales(date, flats[i % flats.size()], i % 4 ? maintenance : parking, 300.0 + (i % 89) * 23.0,
                             18.0, {}, QStringLiteral("Q-%1").arg(i)));
    }
    for (int i = 0; i < QUARTER_PURCHASES; ++i) {
        const QString date = QUARTER_FROM.addDays(i % days).toString(Qt::ISODate);
        e.post(e.build_purchase(date, suppliers[i % suppliers.size()], purchase, purchase_amount(i), 12.0, {},
                                purchase_ref(i)));
    }
    tx.commit();
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The quarter's payments to contractors and professionals, TDS deducted by
// the posting core from each deductee's section.
void post_quarter_tds(const Database& db, qint64 company)
{
    AccountTree tree(db, company);
    QVector<qint64> deductees;
    for (int i = 0; i < 30; ++i) {
        LedgerFields f;
        f.is_tds_applicable = true;
        f.tds_section = i % 3 ? QStringLiteral("194C") : QStringLiteral("194J");
        f.pan = QStringLiteral("AABCT%1K").arg(i, 4, 10, QChar('0'));
        deductees << tree.add_ledger(QStringLiteral("Contractor %1").arg(i + 1), QStringLiteral("Sundry Creditors"), f);
    }
    const qint64 bank = ledger_id(db, company, "Bank OD Account");
    VoucherEngine e(db, company, Actor::books_owner());
    const int days = int(QUARTER_FROM.daysTo(QUARTER_TO)) + 1;
    Transaction tx(db);
    for (int i = 0; i < QUARTER_TDS_PAYMENTS; ++i)
        e.post(e.build_payment(QUARTER_FROM.addDays(i % days).toString(Qt::ISODate), deductees[i % deductees.size()],
                               bank, 5000.0 + (i % 37) * 250.0));
    tx.commit();
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The portal's B2B rows for the quarter as CSV.
void write_portal_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the GSTR-2B file");
    QByteArray text = "GSTIN of supplier,Invoice number,Invoice Date,Taxable Value,Integrated Tax,Central Tax,"
                      "State/UT Tax\n";
    for (int i = 0; i < PORTAL_ROWS; ++i) {
        const bool booked = i < QUARTER_PURCHASES;
        const int supplier = i % 20;
        const double taxable = booked ? purchase_amount(i) : 250.0 + (i % 41) * 9.0;
        // Every tenth booked invoice reported with a tax that differs.
        const double tax = taxable * 0.12 + (booked && i % 10 == 0 ? 5.0 : 0.0);
        const bool inter = supplier % 2 == 0; // state 27
        text += QStringLiteral("%1,%2,15-05-2026,%3,%4,%5,%6\n")
                    .arg(booked ? supplier_gstin(supplier) : QStringLiteral("29AABCX%1A1Z5").arg(i % 9000, 4, 10, QChar('0')),
                         booked ? purchase_ref(i) : QStringLiteral("X-%1").arg(i))
                    .arg(taxable, 0, 'f', 2)
                    .arg(inter ? tax : 0.0, 0, 'f', 2)
                    .arg(inter ? 0.0 : tax / 2, 0, 'f', 2)
                    .arg(inter ? 0.0 : tax / 2, 0, 'f', 2)
                    .toUtf8();
    }
    f.write(text);
}

bool failed = false;

// A page on the quarter, shown as in the window; its message boxes are printed.
template <class P>
std::unique_ptr<P> quarter_page(const ReportsEngine& rpt, const QString& portal_file = {})
{
    std::unique_ptr<P> p(new_built<P>(rpt.session()));
    report_ui::Dialogs d;
    d.message = [](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        failed = true;
    };
    d.open_path = [portal_file](QWidget*, const QString&, const QString&, const QString&) { return portal_file; };
    p->set_dialogs(d);
    p->from_edit()->setDate(QUARTER_FROM);
    p->to_edit()->setDate(QUARTER_TO);
    p->resize(1366, 768);
    p->show();
    QApplication::processEvents();
    return p;
}

// The page's refresh, and beside it the engine's share: the report alone.
template <class P, class Reports = GstReports, class Engine>
void time_refresh(const char* name, const ReportsEngine& rpt, double target, Engine engine_call)
{
    auto p = quarter_page<P>(rpt);
    report(name, best_ms(3, [&] {
               p->refresh();
               QApplication::processEvents();
           }),
           target);
    const Timing engine = best_ms(3, [&] { engine_call(Reports(rpt)); });
    std::printf("%-34s %d rows; engine alone %.1f ms; %s\n", "", p->table()->row_count(), engine.wall,
                qPrintable(p->status_label()->text()));
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir tmp;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    const QString path = dir + QStringLiteral("/bench_tax_screens.db");
    const QString portal = dir + QStringLiteral("/gstr2b_quarter.csv");

    const auto t0 = BenchClock::now();
    if (!QFile::exists(path) && !build_in_child([&] {
            country::set_active(QStringLiteral("IN"));
            const Database db = Database::at_path(path);
            const qint64 books = build_reports_books(db, n);
            post_quarter(db, books);
            post_quarter_tds(db, books);
            write_portal_file(portal);
        }))
        return 1;
    const double build_s = std::chrono::duration<double>(BenchClock::now() - t0).count();

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    theme::set_theme_mode(QStringLiteral("light"));
    const Database db = Database::at_path(path);
    const qint64 company = bench_company_id(db);
    const qint64 vouchers = voucher_count(db);
    std::printf("vouchers: %lld, posted in %.1f s; quarter %s to %s\n", static_cast<long long>(vouchers), build_s,
                qPrintable(QUARTER_FROM.toString(Qt::ISODate)), qPrintable(QUARTER_TO.toString(Qt::ISODate)));
    const ReportsEngine rpt{CompanySession(db, company)};

    const QString from = QUARTER_FROM.toString(Qt::ISODate), to = QUARTER_TO.toString(Qt::ISODate);
    time_refresh<GSTSummaryPage>("GST Returns refresh", rpt, 100,
                                 [&](const GstReports& g) { g.gst_summary(from, to); });
    time_refresh<GSTR3BPage>("GSTR-3B refresh", rpt, 100, [&](const GstReports& g) { g.gstr3b(from, to); });
    time_refresh<HSNSummaryPage>("HSN Summary refresh", rpt, 100,
                                 [&](const GstReports& g) { g.hsn_summary(from, to); });
    time_refresh<GSTR1Page>("GSTR-1 refresh", rpt, 1000, [&](const GstReports& g) { g.gstr1(from, to); });
    time_refresh<TDSReportPage, TdsReports>("TDS Reports refresh", rpt, 100,
                                            [&](const TdsReports& t) { t.tds_report(from, to); });
    {
        auto p = quarter_page<GSTR1Page>(rpt);
        p->refresh();
        QApplication::processEvents();
        bool descending = false;
        report("GSTR-1 sort by Taxable", best_ms(3, [&] {
                   descending = !descending;
                   p->table()->sortByColumn(GSTR1Page::TAXABLE_COL,
                                            descending ? Qt::DescendingOrder : Qt::AscendingOrder);
                   QApplication::processEvents();
               }),
               200);
    }
    {
        auto p = quarter_page<GSTR2BReconPage>(rpt, portal);
        report("GSTR-2B load, reconcile and fill", best_ms(3, [&] {
                   p->load_2b();
                   QApplication::processEvents();
               }),
               1000);
        std::printf("%-34s %d rows; %s\n", "", p->table()->row_count(), qPrintable(p->status_label()->text()));
    }
    return failed ? 1 : 0;
}
