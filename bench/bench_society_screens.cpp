// Speed of the society's window on a society billed for years, built as a
// treasurer's books grow: N flats (default 2,000) with their owners, billed
// monthly (default 24 months) through the billing service (GST 18 % on an
// area rate), the receipts of about 95 % of the flats each month through the
// posting core into one bank account, about 500 expense payments a month at
// 2,000 flats (in proportion for another size), the last two months proforma,
// their demands paid in full or in part.
//
// Times the sign-in (the window built and shown, after the password check)
// and every page of the window offscreen: its first visit (built and
// loaded), a later visit after every other page was seen, and a press of
// its refresh; then every tab of the Billing page (the Dues tab in each of
// its views): its first build and a refresh; then a month's billing run
// through the service, accrual (a voucher per flat) and proforma. Each line
// shows the rows the page's tables hold beside the times (targets: a first
// visit under 150 ms, every later visit and refresh under 100 ms, sign-in
// under 1 s, a billing run under 10 s).
//
// Then the longest hold of the window (the time its event loop did not
// turn) while a user's step runs to its end: the PDF of Bill-wise
// Outstanding, the Bank Book and GSTR-1 and the workbook of the first two,
// the sorts and searches of Bill-wise Outstanding and GSTR-1 (and the
// former's print-out), the sign-in box's check, a user added, a trial
// balance drill-down to the bank ledger, one payment recorded and one demand
// cancelled in the Dues register, the late fees assessed, a bill and a
// receipt cancelled and another of each edited, a bank line cleared by hand
// and a receipt moved to another flat (target: no hold over 100 ms). Before
// all of it, the picker's Open of the society, the first thing the process
// does with its file (its check and first set-up).
//
// Building the books takes minutes (a township of 10,000 flats over 36
// months, most of an hour), so the company file is kept in a cache folder
// between runs, named by the builder's version, the size, the months and the
// month it ends in; a run with the file there starts at once. Each run
// first brings the cached file itself up to date (what this version makes on
// a first open), then copies it, one process at a time under a lock file in
// the cache folder, and times only its copy.
//
//   bench_society_screens [FLATS [DIR]]
//
//   BENCH_SOCIETY_FLATS   flats when no argument says (a quick run: 200)
//   BENCH_SOCIETY_MONTHS  months billed (default 24; at least 3)
//   BENCH_SOCIETY_CACHE   the cache folder (default acctarsk-bench in the
//                         temporary folder, outside the source tree)
//   BENCH_SOCIETY_PAGES   only the pages and tabs whose label holds one of
//                         these comma-separated texts (for a profile of a few)
//   BENCH_SOCIETY_RUNS    0 leaves the billing runs out
//   BENCH_SOCIETY_HOLDS   "only": the holds alone, no page visits
//   BENCH_SOCIETY_STEPS   only the holds whose name holds one of these
//                         comma-separated texts ("open", "pdf", "excel",
//                         "sign-in", "drill", "bill-wise", "gstr-1",
//                         "payment", "cancel", "edit", "late",
//                         "print": the print-outs of the big books;
//                         "print-out": Bill-wise Outstanding's print-out
//                         made whole, then one cancelled to its stop)
//   BENCH_SOCIETY_PRINT_FOR  seconds a print-out is made for before it is
//                         cancelled from its strip (default 120)
//   BENCH_SOCIETY_QT_PREVIEW 1: each print-out made into pages on a worker
//                         is also laid out and drawn on the GUI thread, as
//                         Qt's preview of the document did (minutes)
//   BENCH_SOCIETY_OLDER   1: the copy opened is first made as an earlier
//                         version left its files (no kept sums, none of the
//                         society's newer indexes), so the picker's Open
//                         brings it up to date

#include "app/models/rwa_schema.h"
#include "app/services/society/society_books.h"
#include "app/services/dues/auto_billing_service.h"
#include "app/services/dues/dues_settlement.h"
#include "app/services/portal/cloud_sync.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/services/users/auth.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/billing/bill_members_tab.h"
#include "app/pages/billing/billing_schedule_tab.h"
#include "app/pages/billing/catch_up_dialog.h"
#include "app/pages/billing/invoice_templates_tab.h"
#include "app/pages/billing/per_flat_rates_tab.h"
#include "app/pages/billing/run_history_tab.h"
#include "app/pages/dues/late_fees_tab.h"
#include "app/pages/dues/dues_register_page.h"
#include "app/pages/dues/dues_payment_dialog.h"
#include "app/pages/dues/payment_reminders_tab.h"
#include "app/pages/users/login_dialog.h"
#include "app/pages/users/users_page.h"
#include "app/shell/company_dialog.h"
#include "app/shell/main_window.h"
#include "bench/bench_hold.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/print_preview.h"
#include "ui/kit/work_progress.h"
#include "tests/app/acting_users.h"
#include "bench/bench_timing.h"
#include "core/books/account_tree.h"
#include "core/books/companies.h"
#include "core/books/gstin.h"
#include "core/books/voucher_engine.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"
#include "ui/kit/navigator.h"
#include "ui/kit/record_table.h"
#include "ui/reports/report_base.h"
#include "ui/reports/reports_page_ledger_account.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTableView>
#include <QPrinter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include <sqlite3.h>

namespace {

// Raise whenever the books built below change, so an old cached file is not
// taken for the new one.
constexpr int SOCIETY_BUILDER_VERSION = 1;
constexpr int DEFAULT_MONTHS = 24;
constexpr int PROFORMA_MONTHS = 2;
// At 2,000 flats; a smaller society spends in proportion.
constexpr int EXPENSES_PER_MONTH = 500;
constexpr int FLATS_OF_FULL_SIZE = 2000;
const QString BENCH_PASSWORD = QStringLiteral("Bench-Treasurer-2024");

double ms_since(BenchClock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(BenchClock::now() - t0).count();
}

// The last month billed: this one, so the pages' default dates (this
// financial year, today) show the books as a treasurer would see them now.
QString last_period() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM")); }

QString valid_gstin(const QString& first14)
{
    const QString chars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (const QChar c : chars)
        if (gstin::gstin_problem(first14 + c).isEmpty())
            return first14 + c;
    return {};
}

struct SocietyBooks {
    qint64 company = 0;
    qint64 bank = 0;
    QVector<qint64> expense_ledgers;
    QVector<FlatListRow> flats;
};

// A day of the month, kept on or before today.
QString day_in(const QString& period, int day)
{
    const QDate first = QDate::fromString(period + QStringLiteral("-01"), Qt::ISODate);
    const QDate d = std::min(first.addDays(std::min(day, first.daysInMonth()) - 1), QDate::currentDate());
    return d.toString(Qt::ISODate);
}

SocietyBooks start_society(const Database& db, int flat_count)
{
    SocietyBooks s;
    apply_rwa_schema(db);
    companies::NewCompany company;
    company.name = QStringLiteral("Bench Heights CHS");
    company.gstin = valid_gstin(QStringLiteral("07AABCB1234C1Z"));
    company.state_code = QStringLiteral("07");
    s.company = companies::create_company(db, company);
    AccountTree tree(db, s.company);
    LedgerFields bank;
    bank.is_bank = true;
    bank.bank_name = QStringLiteral("State Bank");
    bank.account_number = QStringLiteral("000123456789");
    s.bank = tree.add_ledger(QStringLiteral("Society Bank A/c"), QStringLiteral("Bank Accounts"), bank);
    for (const char* name : {"Housekeeping", "Security Services", "Electricity - Common Areas", "Lift Maintenance",
                             "Water Charges", "Garden Upkeep", "Repairs to Buildings"})
        s.expense_ledgers << tree.add_ledger(QString::fromUtf8(name), QStringLiteral("Indirect Expenses"));
    for (const PickListEntry& e : tree.get_expense_ledgers())
        if (e.name == QLatin1String("Salary") || e.name == QLatin1String("Misc Expenses"))
            s.expense_ledgers << e.id;

    FlatsService flats = FlatsService(test_session(db, s.company)).acting_for(Actor::for_system(QStringLiteral("bench")));
    const OwnersService owners =
        OwnersService(test_session(db, s.company)).acting_for(Actor::for_system(QStringLiteral("bench")));
    for (int i = 0; i < flat_count; ++i) {
        const QString tower = QString(QChar(u'A' + i % 8));
        const QString no = QStringLiteral("%1-%2").arg(tower).arg(101 + i / 8);
        const qint64 owner = owners.add_owner({QStringLiteral("Owner of %1").arg(no)});
        FlatFields f;
        f.tower = tower;
        f.area_sqft = 550 + (i * 37) % 900;
        flats.add_flat_with_people(no, f, owner, std::nullopt);
    }
    s.flats = flats.list_flats(true);

    const UserService users = UserService(test_session(db, s.company)).acting_for(Actor::for_system(QStringLiteral("bench")));
    users.add(QStringLiteral("treasurer"), BENCH_PASSWORD, QString::fromLatin1(auth::ROLE_ADMIN),
              QStringLiteral("Bench Treasurer"));
    return s;
}

// One month of an accrual society: the billing run, the receipts of the
// flats that pay and the month's expenses.
void accrual_month(const Database& db, SocietyBooks& s, const QString& period, std::mt19937& rng, VoucherEngine& engine,
                   AccountTree& tree, const Actor& treasurer)
{
    BillingRunService billing({db, s.company});
    const RunSummary run = billing.acting_for(treasurer).run_period(period, make_voucher_poster(CompanySession::through(engine)));
    if (run.status != auto_billing::RUN_OK)
        std::fprintf(stderr, "billing run %s: %s %s\n", qPrintable(period), qPrintable(run.status),
                     qPrintable(run.message));
    std::uniform_int_distribution<int> day(3, 28);
    std::uniform_real_distribution<double> chance(0, 1);
    QHash<qint64, double> billed;
    for (const InvoiceRecord& inv : billing.billing.list_invoices())
        if (inv.period_from.startsWith(period))
            billed.insert(inv.flat_id, inv.amount + inv.gst_amount);
    for (const FlatListRow& flat : s.flats) {
        if (chance(rng) >= 0.95 || !flat.ledger_id || !billed.contains(flat.id))
            continue;
        engine.post(engine.build_receipt(day_in(period, day(rng)), *flat.ledger_id, s.bank, billed.value(flat.id),
                                         QStringLiteral("Maintenance %1 from %2").arg(period, flat.flat_no)));
    }
    std::uniform_int_distribution<int> cents(50'000, 6'000'000);
    std::uniform_int_distribution<int> ledger(0, int(s.expense_ledgers.size()) - 1);
    const int expenses = std::max(20, int(qint64(EXPENSES_PER_MONTH) * int(s.flats.size()) / FLATS_OF_FULL_SIZE));
    for (int i = 0; i < expenses; ++i) {
        engine.post(engine.build_payment(day_in(period, day(rng)), s.expense_ledgers[ledger(rng)], s.bank,
                                         cents(rng) / 100.0, QStringLiteral("Expense %1/%2").arg(period).arg(i + 1),
                                         QStringLiteral("CHQ-%1").arg(i + 1)));
    }
}

// One proforma month: demands raised, most paid in full (each becoming its
// tax invoice), a third in part, the rest not yet.
void proforma_month(const Database& db, SocietyBooks& s, const QString& period, std::mt19937& rng,
                    VoucherEngine& engine, AccountTree& tree, const Actor& treasurer)
{
    AutoBillingService billing(CompanySession(db, s.company, {}, {}, treasurer));
    billing.acting_for(treasurer).run_period(period, make_voucher_poster(CompanySession::through(engine)));
    std::uniform_int_distribution<int> day(3, 28);
    std::uniform_real_distribution<double> chance(0, 1);
    for (const InvoiceRecord& inv : billing.billing.list_invoices()) {
        if (!inv.period_from.startsWith(period) || !inv.is_open())
            continue;
        const double roll = chance(rng);
        if (roll >= 0.95)
            continue;
        const double due = inv.outstanding();
        const double paid = roll < 0.62 ? due : std::max(1.0, std::floor(due / 2));
        billing.acting_for(treasurer).dues().record_payment(inv.id, paid, day_in(period, day(rng)), s.bank,
                               QStringLiteral("UPI-%1").arg(inv.id));
    }
}

Actor bench_treasurer()
{
    return Actor{1, QStringLiteral("treasurer"), auth::role_permissions(QString::fromLatin1(auth::ROLE_ADMIN))};
}

void build_books(const QString& path, int flat_count, int months)
{
    const Database db = Database::at_path(path);
    SocietyBooks s = start_society(db, flat_count);
    const Actor treasurer = bench_treasurer();
    AccountTree tree(db, s.company);
    VoucherEngine engine(db, s.company, treasurer);
    BillingRunService billing({db, s.company});
    const int accrual_months = months - PROFORMA_MONTHS;
    const QString first = auto_billing::add_months(last_period(), -(months - 1));
    billing.acting_for(treasurer).save_schedule({{QStringLiteral("enabled"), 1},
                           {QStringLiteral("rate_per_sqft"), 3.5},
                           {QStringLiteral("area_basis"), QStringLiteral("CARPET")},
                           {QStringLiteral("default_amount"), 2500},
                           {QStringLiteral("gst_rate"), 18},
                           {QStringLiteral("gst_exempt_enabled"), 0},
                           {QStringLiteral("billing_basis"), auto_billing::BASIS_ACCRUAL},
                           {QStringLiteral("anchor_period"), first}});
    std::mt19937 rng(62);
    const auto t0 = BenchClock::now();
    for (int m = 0; m < months; ++m) {
        const QString period = auto_billing::add_months(first, m);
        if (m == accrual_months)
            billing.acting_for(treasurer).save_schedule({{QStringLiteral("billing_basis"), auto_billing::BASIS_PROFORMA}});
        if (m < accrual_months)
            accrual_month(db, s, period, rng, engine, tree, treasurer);
        else
            proforma_month(db, s, period, rng, engine, tree, treasurer);
        std::fprintf(stderr, "  built %s (%.0f s)\n", qPrintable(period), ms_since(t0) / 1000);
    }
    // Off again, so the window asks nothing about due runs at start.
    billing.acting_for(treasurer).save_schedule({{QStringLiteral("enabled"), 0}});
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.close_all();
}

// What the window does once when it opens books of an earlier version (the
// past receipts set against the flats' bills) is done to the cached file, so
// each timed sign-in opens books as a society that has used this version
// would, not the first opening's one-time work.
void bring_up_to_date(const QString& path)
{
    const Database db = Database::at_path(path);
    apply_rwa_schema(db);
    if (const std::optional<qint64> company = companies::first_company_id(db)) {
        const DuesSettlement::PastSettlement done = DuesSettlement(db, *company).settle_past_receipts_once();
        if (done.ran)
            std::fprintf(stderr, "past receipts set against bills in the cached books\n");
    }
    db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.close_all();
}

// The cached company file for this size and month in `dir`, built first
// when absent, brought up to date in place.
QString cached_books(const QString& dir, int flat_count, int months)
{
    const QString file = QStringLiteral("%1/society-b%2-%3flats-%4m-%5.db")
                             .arg(dir)
                             .arg(SOCIETY_BUILDER_VERSION)
                             .arg(flat_count)
                             .arg(months)
                             .arg(last_period());
    if (QFileInfo::exists(file)) {
        const auto t0 = BenchClock::now();
        bring_up_to_date(file);
        std::fprintf(stderr, "cached books checked and brought up to date in %.1f s\n", ms_since(t0) / 1000);
        return file;
    }
    const QString partial = file + QStringLiteral(".partial");
    for (const QString& leftover : QStringList{partial, partial + QStringLiteral("-wal"), partial + QStringLiteral("-shm")})
        QFile::remove(leftover);
    std::fprintf(stderr, "building the books of %d flats into %s\n", flat_count, qPrintable(file));
    const auto t0 = BenchClock::now();
    build_books(partial, flat_count, months);
    QFile::rename(partial, file);
    bring_up_to_date(file);
    std::fprintf(stderr, "built in %.0f s\n", ms_since(t0) / 1000);
    return file;
}

// The cached books copied to `copy`, under the cache folder's lock: the
// file is brought up to date where it lies (what a newer version makes on
// its first open, kept sums made from the lines), once, by whichever
// process comes first, and no process copies it while another writes it.
// The cached file's path; empty when the copy failed.
QString copy_of_cached_books(int flat_count, int months, const QString& copy)
{
    QString dir = qEnvironmentVariable("BENCH_SOCIETY_CACHE");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/acctarsk-bench");
    QDir().mkpath(dir);
    QLockFile lock(dir + QStringLiteral("/society-books.lock"));
    // Building takes most of an hour; the lock of a process that is gone
    // is taken over at once whatever its age.
    lock.setStaleLockTime(std::chrono::hours(3));
    const auto t0 = BenchClock::now();
    if (!lock.lock()) {
        std::fprintf(stderr, "could not lock the cache folder %s\n", qPrintable(dir));
        return {};
    }
    if (const double waited = ms_since(t0); waited >= 100)
        std::fprintf(stderr, "waited %.1f s for another process's use of the cache\n", waited / 1000);
    const QString cached = cached_books(dir, flat_count, months);
    if (!QFile::copy(cached, copy)) {
        std::fprintf(stderr, "could not copy %s\n", qPrintable(cached));
        return {};
    }
    return cached;
}

// Runs what the event loop has queued (layouts, paints) after a step.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Workers a page started run on; waited for (untimed) so the next page's
// time is its own.
void wait_for_jobs(QWidget* window)
{
    JobRunner* runner = JobRunner::of(window);
    while (!runner->running().isEmpty()) {
        QThread::msleep(2);
        settle();
    }
    settle();
}

// The rows the page's visible tables hold.
qsizetype rows_shown(const QWidget* page)
{
    qsizetype rows = 0;
    for (const QAbstractItemView* view : page->findChildren<QAbstractItemView*>())
        if (qobject_cast<const QTableView*>(view) && view->isVisibleTo(page) && view->model())
            rows += view->model()->rowCount();
    return rows;
}

struct Visit {
    double wall = 0;
    double cpu = 0;
};

template <class F>
Visit timed(F&& f)
{
    const double c0 = cpu_ms();
    const auto t0 = BenchClock::now();
    f();
    settle();
    return {ms_since(t0), cpu_ms() - c0};
}

// Targets: a first visit (or a tab's first build) under 150 ms, a later
// visit or a refresh under 100 ms.
constexpr double FIRST_TARGET_MS = 150;
constexpr double LATER_TARGET_MS = 100;

QString mark(double ms, double target = LATER_TARGET_MS)
{
    return ms >= target ? QStringLiteral("*") : QStringLiteral(" ");
}

// A visit's wall time, its mark and its CPU time.
void print_visit(const Visit& v, double target)
{
    std::printf(" %9.1f%s %7.1f", v.wall, qPrintable(mark(v.wall, target)), v.cpu);
}

int page_labelled(const std::vector<PageEntry>& pages, const QString& label)
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].label == label)
            return int(i);
    return -1;
}

// Answers the boxes a step opens, as a user would at once: the payment box
// with what it holds, every message box with its default button.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer()
    {
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* pay = qobject_cast<PaymentDialog*>(modal)) {
                pay->record();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                last_title_ = box->windowTitle();
                box->done(QMessageBox::Ok);
                ++boxes_;
            } else if (auto* confirm = qobject_cast<CatchUpConfirmDialog*>(modal)) {
                last_title_ = confirm->windowTitle();
                confirm->reject(); // shown is enough: nothing is charged
                ++boxes_;
            } else if (auto* ask = qobject_cast<QInputDialog*>(modal)) {
                ask->setTextValue(QStringLiteral("raised in error"));
                ask->accept();
                ++boxes_;
            }
        });
        timer_.start();
    }
    // Message boxes answered so far, and the title of the last.
    int boxes() const { return boxes_; }
    const QString& last_title() const { return last_title_; }

private:
    QTimer timer_;
    int boxes_ = 0;
    QString last_title_;
};

// Whether BENCH_SOCIETY_STEPS leaves the hold named `step` in.
bool wanted(const char* step)
{
    const QStringList only = qEnvironmentVariable("BENCH_SOCIETY_STEPS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QString& part) {
               return QString::fromLatin1(step).contains(part.trimmed(), Qt::CaseInsensitive);
           });
}

// The file as an earlier version left it: without the kept sums (tables and
// triggers) and the society's newer indexes, which its first open makes.
void make_older(const QString& path)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(path));
        sqlite3_close(h);
        return;
    }
    QStringList drops;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "SELECT type, name FROM sqlite_master WHERE (type = 'trigger' AND (name LIKE 'trg_ledger_sums%' "
                       "OR name LIKE 'trg_gst_sums%' OR name LIKE 'trg_gst_docs%' OR name LIKE 'trg_charge_days%')) OR "
                       "(type = 'table' AND name IN ('ledger_day_sums', 'ledger_month_sums', 'ledger_total_sums', "
                       "'gst_day_sums', 'gst_doc_sums', 'ledger_charge_days')) OR (type = 'index' AND name IN "
                       "('idx_rwa_invoices_proforma_dues', 'idx_rwa_invoices_lifecycle', 'idx_rwa_invoices_collected', "
                       "'idx_rwa_invoices_period', 'idx_rwa_invoices_voucher', 'idx_rwa_invoices_open_demands')) "
                       "ORDER BY type = 'table'",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        drops << QStringLiteral("DROP %1 %2;")
                     .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toUpper(),
                          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
    sqlite3_finalize(st);
    const QByteArray script = (QStringLiteral("BEGIN;") + drops.join(QString()) + QStringLiteral("COMMIT;")).toUtf8();
    if (sqlite3_exec(h, script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "could not make the copy older: %s\n", sqlite3_errmsg(h));
    sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    std::printf("copy made as an earlier version left it (%lld objects dropped)\n", qlonglong(drops.size()));
}

// The picker, its messages noted instead of shown.
class BenchPicker : public CompanyDialog {
public:
    using CompanyDialog::CompanyDialog;
    std::optional<QString> said;

protected:
    void show_message(QMessageBox::Icon, const QString&, const QString& text) override { said = text; }
};

// The picker's Open of the society, from the press to the society chosen.
void open_hold(const QString& slug)
{
    BenchPicker picker;
    picker.show();
    settle();
    const int i = picker.company_combo() ? picker.company_combo()->findData(slug) : -1;
    if (i < 0) {
        std::printf("  open: the picker does not list %s\n", qPrintable(slug));
        return;
    }
    picker.company_combo()->setCurrentIndex(i);
    const Hold h = measure_hold([&] { picker.open_button()->click(); },
                                [&] { return picker.said || picker.result() == QDialog::Accepted; });
    report_hold("picker: open the society", h, 1);
    if (picker.said)
        std::printf("    not opened: %s\n", qPrintable(*picker.said));
}

// A user's click on a header section, as the mouse gives it.
void click_header(QTableView* table, int section)
{
    QHeaderView* header = table->horizontalHeader();
    const QPointF at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2.0,
                     header->height() / 2.0);
    const QPointF global = header->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
}

// A user's key in a line edit: a character, or Backspace for none.
void type_key(QLineEdit* edit, const QString& text)
{
    const int key = text.isEmpty() ? int(Qt::Key_Backspace) : int(text.at(0).toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &release);
}

void print_holds(RWAMainWindow* window, ReportBase* report, const char* name, long long rows);

// Over once no worker of the window runs and what their ends sent is done.
std::function<bool()> window_idle(RWAMainWindow* window)
{
    return [runner = JobRunner::of(window)] {
        if (!runner->running().isEmpty())
            return false;
        settle();
        return runner->running().isEmpty();
    };
}

// The sort, search and print-out of a report page whose table goes through
// every row (Bill-wise Outstanding's open bills, GSTR-1's invoices): its
// visit (when not seen before), a header click right after a refresh (the
// page's rows read a window at a time so far), then each column both ways,
// a search for the first row's text in `search_column` typed a key at a
// time and cleared, and, when `print`, the print-out of every row up to
// the preview (answered at once: the preview's own drawing of the pages is
// not the page's). Each from the press to the page idle again; the lines
// are named after `name`.
void table_holds(RWAMainWindow* window, const QString& label, const char* name, int search_column, bool print)
{
    const std::vector<PageEntry>& pages = window->pages();
    const int i = page_labelled(pages, label);
    const auto idle = window_idle(window);
    const auto step = [name](const QString& what) { return QStringLiteral("%1: %2").arg(QLatin1String(name), what); };
    if (i >= 0) {
        const bool seen = pages[size_t(i)].widget && pages[size_t(i)].widget->isVisible();
        const Hold visit = measure_hold([&] { window->select_page(i); }, idle);
        if (!seen)
            report_hold(qPrintable(step(QStringLiteral("visit"))), visit, rows_shown(pages[size_t(i)].widget));
    }
    wait_for_jobs(window);
    auto* report = i < 0 ? nullptr : qobject_cast<ReportBase*>(pages[size_t(i)].widget);
    if (!report) {
        std::printf("  %s: no such report page\n", name);
        return;
    }
    QTableView* table = report->findChild<QTableView*>();
    if (!table) {
        std::printf("  %s: no table\n", name);
        return;
    }
    const auto rows = [&] { return qlonglong(table->model()->rowCount()); };
    const auto header = [&](int column) {
        return table->model()->headerData(column, Qt::Horizontal).toString();
    };
    report->refresh();
    Hold h = measure_hold([&] { click_header(table, 1); }, idle);
    report_hold(qPrintable(step(QStringLiteral("header click after a refresh"))), h, rows());
    std::printf("    shown: %s\n", qPrintable(report->status_label()->text().section(QStringLiteral("  |  "), 1, 1)));
    wait_for_jobs(window);
    for (int column = 0; column < table->model()->columnCount(); ++column)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            h = measure_hold([&] { table->sortByColumn(column, order); }, idle);
            const QString sorted = step(QStringLiteral("sort %1 %2").arg(
                header(column), order == Qt::AscendingOrder ? QStringLiteral("up") : QStringLiteral("down")));
            report_hold(qPrintable(sorted), h, rows());
            wait_for_jobs(window);
        }
    // A refresh of the sorted table, then one in the report's order.
    h = measure_hold([&] { report->refresh(); }, idle);
    report_hold(qPrintable(step(QStringLiteral("refresh while sorted"))), h, rows());
    wait_for_jobs(window);
    table->sortByColumn(-1, Qt::AscendingOrder);
    h = measure_hold([&] { report->refresh(); }, idle);
    report_hold(qPrintable(step(QStringLiteral("refresh in report order"))), h, rows());
    // A search for the first row's text, typed a key at a time right after
    // a refresh, then taken back a key at a time.
    report->refresh();
    const QString party = table->model()->index(0, search_column).data().toString().left(6).toLower();
    report->search_box()->setFocus();
    for (int k = 1; k <= 2 * party.size(); ++k) {
        const bool typing = k <= party.size();
        const QString key = typing ? party.mid(k - 1, 1) : QString();
        h = measure_hold([&] { type_key(report->search_box(), key); }, idle);
        report_hold(qPrintable(step(QStringLiteral("search \"%1\"").arg(report->search_box()->text()))), h,
                    rows());
        wait_for_jobs(window);
    }
    if (!print)
        return;
    print_holds(window, report, name, rows());
}

// The print-out of a report page as it shows now, from the press of Print
// to its preview: made on the GUI thread (answered at once, as the
// preview's own drawing of a document made there is Qt's), or made into
// its pages on a worker, then the kit's preview of them shown, scrolled to
// the middle page and the last, zoomed in, each step to the window idle.
void print_holds(RWAMainWindow* window, ReportBase* report, const char* name, long long rows)
{
    const auto idle = window_idle(window);
    const auto step = [name](const QString& what) { return QStringLiteral("%1: %2").arg(QLatin1String(name), what); };
    if (!report->print_button()) {
        std::printf("  %s: no Print button\n", name);
        return;
    }
    // Shared with the page's dialogs, as the exports' answers are.
    const auto previewed = std::make_shared<bool>(false);
    const auto pages = std::make_shared<std::shared_ptr<const print_pages::Pages>>();
    report_ui::Dialogs d;
    d.preview = [previewed](QWidget*, const QString&, QPrinter&, QTextDocument&) { *previewed = true; };
    d.preview_pages = [previewed, pages](QWidget*, const QString&, std::shared_ptr<const print_pages::Pages> made) {
        *previewed = true;
        *pages = std::move(made);
    };
    d.message = [previewed](QWidget*, QMessageBox::Icon, const QString&, const QString& text) {
        *previewed = true;
        std::printf("    print: %s\n", qPrintable(text));
    };
    report->set_dialogs(d);
    // A print-out still being made after BENCH_SOCIETY_PRINT_FOR seconds
    // (default 120) is cancelled from its strip.
    const int limit = qEnvironmentVariableIsSet("BENCH_SOCIETY_PRINT_FOR")
                          ? qEnvironmentVariableIntValue("BENCH_SOCIETY_PRINT_FOR")
                          : 120;
    const auto t0 = BenchClock::now();
    const auto over = [&] {
        return std::chrono::duration<double>(BenchClock::now() - t0).count() > limit;
    };
    const Hold h = measure_hold([&] { report->print_button()->click(); },
                                [&] { return (*previewed && idle()) || (report->printing() && over()); });
    if (!*previewed && report->printing()) {
        WorkProgress* strip = report->print_progress();
        report_hold(qPrintable(step(QStringLiteral("print-out's pages, %1 s of them").arg(limit))), h, rows);
        std::printf("    shown: %s, %d of 1000\n", qPrintable(strip->label()->text()), strip->bar()->value());
        const Hold cancel = measure_hold([&] { strip->cancel_button()->click(); }, [&] { return !report->printing(); });
        report_hold(qPrintable(step(QStringLiteral("print-out cancelled"))), cancel, rows);
        report->set_dialogs({});
        return;
    }
    report_hold(qPrintable(step(*pages ? QStringLiteral("print-out's pages") : QStringLiteral("print-out"))), h, rows);
    const Visit text = timed([&] { (void)report->build_print_html(); });
    std::printf("    of which the print-out's text (HTML) on the GUI thread: %.1f ms, cpu %.1f ms\n", text.wall,
                text.cpu);
    report->set_dialogs({});
    wait_for_jobs(window);
    if (!*pages)
        return;
    // As the page printed before its pages were made on the worker: the
    // document laid out and drawn on the GUI thread, as Qt's preview draws
    // it (onto a PDF here; minutes for thousands of rows, so only when asked).
    if (qEnvironmentVariableIntValue("BENCH_SOCIETY_QT_PREVIEW") == 1) {
        QTemporaryDir dir;
        const Hold before = measure_hold(
            [&] {
                QPrinter printer(QPrinter::HighResolution);
                printer.setPageLayout((*pages)->setup.layout);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(dir.filePath(QStringLiteral("before.pdf")));
                report_ui::PrintDocument doc;
                doc.setPageSize(printer.pageLayout().paintRectPoints().size());
                doc.setHtml(report->build_print_html());
                doc.print(&printer);
            },
            [] { return true; });
        report_hold(qPrintable(step(QStringLiteral("before: laid out and drawn here"))), before, rows);
    }
    const print_pages::Pages& made = **pages;
    qint64 bytes = 0;
    for (const QByteArray& page : made.pages)
        bytes += page.size();
    std::printf("    %d page(s), %.1f MB kept\n", made.count(), double(bytes) / (1 << 20));
    PrintPreview* preview = nullptr;
    Hold shown = measure_hold(
        [&] {
            preview = new PrintPreview(*pages, report->title(), window);
            preview->show();
        },
        [&] { return idle(); });
    report_hold(qPrintable(step(QStringLiteral("preview shown"))), shown, made.count());
    for (const int at : {made.count() / 2, made.count() - 1}) {
        shown = measure_hold([&] { preview->show_page(at); }, [&] { return idle(); });
        report_hold(qPrintable(step(QStringLiteral("preview at page %1").arg(at + 1))), shown, made.count());
    }
    shown = measure_hold([&] { preview->set_zoom(preview->zoom() * 2); }, [&] { return idle(); });
    report_hold(qPrintable(step(QStringLiteral("preview zoomed in"))), shown, made.count());
    delete preview;
}

// Bill-wise Outstanding's print-out of every open bill, from the press of
// Print to its pages handed to the preview: the worker's whole making of
// them (the bills read, every page drawn). Then one cancelled while its
// pages are drawn (a tenth of its rows in), from the press of Cancel to
// the end of its worker's thread.
void bill_wise_print_out(RWAMainWindow* window)
{
    const std::vector<PageEntry>& pages = window->pages();
    const int i = page_labelled(pages, QStringLiteral("Bill-wise Outstanding"));
    if (i >= 0)
        window->select_page(i);
    wait_for_jobs(window);
    auto* report = i < 0 ? nullptr : qobject_cast<ReportBase*>(pages[size_t(i)].widget);
    if (!report) {
        std::printf("  bill-wise print-out: no such report page\n");
        return;
    }
    report->refresh();
    wait_for_jobs(window);
    const auto idle = window_idle(window);
    const long long rows = rows_shown(report);
    const auto made = std::make_shared<std::shared_ptr<const print_pages::Pages>>();
    report_ui::Dialogs d;
    d.preview_pages = [made](QWidget*, const QString&, std::shared_ptr<const print_pages::Pages> pages) {
        *made = std::move(pages);
    };
    d.message = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text) {
        std::printf("    print: %s\n", qPrintable(text));
    };
    report->set_dialogs(d);
    const Hold whole = measure_hold([&] { report->print_button()->click(); }, [&] {
        return (*made || !report->printing()) && idle();
    });
    report_hold("bill-wise print-out: pages made", whole, rows);
    if (*made) {
        qint64 bytes = 0;
        for (const QByteArray& page : (*made)->pages)
            bytes += page.size();
        std::printf("    %d page(s), %.1f MB kept\n", (*made)->count(), double(bytes) / (1 << 20));
    }
    made->reset();
    JobRunner* runner = JobRunner::of(window);
    report->print_button()->click();
    WorkProgress* strip = report->print_progress();
    while (report->printing() && strip->bar()->value() < 100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!report->printing()) {
        std::printf("    bill-wise print-out: over before it could be cancelled\n");
    } else {
        const Hold stopped =
            measure_hold([&] { strip->cancel_button()->click(); }, [&] { return runner->running().isEmpty(); });
        report_hold("bill-wise print-out: cancel to stopped", stopped, rows);
    }
    report->set_dialogs({});
    wait_for_jobs(window);
}

// The print-out of each big book as the page first shows it.
void book_print_holds(RWAMainWindow* window)
{
    const std::vector<PageEntry>& pages = window->pages();
    for (const char* label : {"Bank Book", "Day Book", "GSTR-1"}) {
        const int i = page_labelled(pages, QString::fromLatin1(label));
        auto* report = i < 0 ? nullptr : qobject_cast<ReportBase*>(pages[size_t(i)].widget);
        if (i >= 0)
            window->select_page(i);
        wait_for_jobs(window);
        report = i < 0 ? nullptr : qobject_cast<ReportBase*>(pages[size_t(i)].widget);
        if (!report) {
            std::printf("  %s: no such report page\n", label);
            continue;
        }
        print_holds(window, report, label, rows_shown(report));
    }
}

void window_holds(RWAMainWindow* window, const Database& db, qint64 company, const AuthSession& session,
                  const QTemporaryDir& tmp)
{
    const std::vector<PageEntry>& pages = window->pages();
    std::printf("\nwindow holds (the longest time the event loop did not turn)\n");
    // The PDF (and the workbook) of a big report, from the press of the
    // button to "Saved".
    struct Export {
        QString label;
        bool pdf;
    };
    for (const Export& e : {Export{QStringLiteral("Bill-wise Outstanding"), true},
                            Export{QStringLiteral("Bank Book"), true}, Export{QStringLiteral("GSTR-1"), true},
                            Export{QStringLiteral("Bill-wise Outstanding"), false},
                            Export{QStringLiteral("Bank Book"), false}}) {
        const QString& label = e.label;
        if (!wanted(e.pdf ? "pdf" : "excel"))
            continue;
        const int i = page_labelled(pages, label);
        if (i >= 0)
            window->select_page(i);
        wait_for_jobs(window);
        auto* report = i < 0 ? nullptr : qobject_cast<ReportBase*>(pages[size_t(i)].widget);
        if (!report) {
            std::printf("  %s: no such report page\n", qPrintable(label));
            continue;
        }
        // What the boxes were told, shared with the page's dialogs rather
        // than this step's own variables: the page keeps its dialogs after
        // the loop moves on, and a box it shows later writes here.
        struct Answer {
            bool over = false;
            QString said;
        };
        const auto answer = std::make_shared<Answer>();
        report_ui::Dialogs d;
        const QString path = tmp.filePath(QString(label).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                          (e.pdf ? QStringLiteral(".pdf") : QStringLiteral(".xlsx")));
        d.save_path = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
        d.message = [answer](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
            answer->over = true;
            answer->said = title == QLatin1String("Saved") ? QString() : text;
        };
        report->set_dialogs(d);
        const Hold h = measure_hold([&] { (e.pdf ? report->pdf_button() : report->excel_button())->click(); },
                                    [&] { return answer->over; });
        report_hold(qPrintable((e.pdf ? QStringLiteral("PDF of ") : QStringLiteral("Excel of ")) + label), h,
                    rows_shown(report));
        if (!answer->said.isEmpty())
            std::printf("    not written: %s\n", qPrintable(answer->said));
        wait_for_jobs(window);
        // Nothing more to answer for this step: a later box shows nothing.
        report->set_dialogs({});
    }

    if (wanted("bill-wise"))
        table_holds(window, QStringLiteral("Bill-wise Outstanding"), "bill-wise", 0, true);
    if (wanted("gstr-1"))
        table_holds(window, QStringLiteral("GSTR-1"), "gstr-1", 2, false);
    if (wanted("bill-wise print-out"))
        bill_wise_print_out(window);
    if (wanted("print"))
        book_print_holds(window);

    // The sign-in box's check, from the press of Sign in to the box accepted.
    if (wanted("sign-in")) {
        LoginDialog login(db, company, QStringLiteral("Bench Heights CHS"));
        login.show();
        settle();
        login.username_edit()->setText(QStringLiteral("treasurer"));
        login.password_edit()->setText(BENCH_PASSWORD);
        const Hold h = measure_hold([&] { login.sign_in_button()->click(); },
                                    [&] { return login.result() == QDialog::Accepted; });
        report_hold("sign-in box: check and accept", h, 1);
    }

    // A user added, from the press of Save to the dialog closed.
    if (wanted("add user")) {
        UserDialog add(UserService(test_session(db, company)), std::nullopt, session.actor(), window);
        add.show();
        settle();
        add.username_edit()->setText(QStringLiteral("bench-secretary"));
        add.password_edit()->setText(QStringLiteral("Bench-Secretary-2024"));
        const Hold h = measure_hold([&] { add.save_button()->click(); },
                                    [&] { return add.result() == QDialog::Accepted; });
        report_hold("add user: save", h, 1);
    }

    // The trial balance's drill-down to the bank ledger's account.
    if (const int tb = page_labelled(pages, QStringLiteral("Trial Balance")); tb >= 0 && (wanted("drill") || wanted("print"))) {
        window->select_page(tb);
        wait_for_jobs(window);
        const QDate today = QDate::currentDate();
        const QString from = QDate(today.month() >= 4 ? today.year() : today.year() - 1, 4, 1).toString(Qt::ISODate);
        const int account = page_labelled(pages, QStringLiteral("Ledger Account"));
        const auto account_page = [&] {
            return account < 0 ? nullptr : qobject_cast<ReportBase*>(pages[size_t(account)].widget);
        };
        // Built first (a page's first build is timed with the pages), its
        // status line cleared: the statement's line says the load is over.
        window->select_page(account);
        wait_for_jobs(window);
        window->select_page(tb);
        if (ReportBase* page = account_page())
            page->status_label()->clear();
        const Hold h = measure_hold(
            [&] { window->open_ledger_account(QStringLiteral("Society Bank A/c"), from, today.toString(Qt::ISODate)); },
            [&] { return !account_page() || !account_page()->status_label()->text().isEmpty(); });
        ReportBase* shown = account_page();
        const auto* statement = dynamic_cast<const LedgerAccountPage*>(shown);
        report_hold("trial balance drill-down to bank", h,
                    statement && statement->statement() ? statement->statement()->transactions.size() : -1);
        if (shown)
            std::printf("    %s\n", qPrintable(shown->status_label()->text()));
        wait_for_jobs(window);
        if (shown && wanted("print"))
            print_holds(window, shown, "Ledger Account", rows_shown(shown));
    }

    // A step on the Dues register's first open demand, from the press of its
    // button to the register shown again (the box that says what was done
    // answered).
    auto* billing = qobject_cast<AutoBillingPage*>(window->auto_billing_page());
    const auto register_step = [&](const char* name, const std::function<void(DuesRegisterTab*)>& press) {
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i].widget == billing)
                window->select_page(int(i));
        DuesRegisterTab* dues = billing->dues_tab();
        wait_for_jobs(window);
        int row = -1;
        for (int r = 0; r < dues->table->model()->rowCount() && row < 0; ++r) {
            dues->table->setCurrentIndex(dues->table->model()->index(r, 0));
            const std::optional<DuesRegisterRow> open = dues->picked();
            if (open && open->outstanding > 0)
                row = r;
        }
        if (row < 0) {
            std::printf("  %s: no open demand\n", name);
            return;
        }
        const qsizetype rows = dues->table->model()->rowCount();
        BoxAnswerer answers;
        bool over = false;
        const Hold h = measure_hold(
            [&] {
                press(dues);
                over = true;
            },
            [&] { return over && answers.boxes() > 0 && JobRunner::of(window)->running().isEmpty(); });
        report_hold(name, h, rows);
        wait_for_jobs(window);
    };
    if (billing && wanted("payment"))
        register_step("payment box: record, then the register", [](DuesRegisterTab* dues) { dues->on_record_payment(); });
    // A demand cancelled, its reason given.
    if (billing && wanted("cancel"))
        register_step("cancel demand: reason, then the register", [](DuesRegisterTab* dues) { dues->on_cancel(); });
    // The late fees assessed, from the press of Assess now to the box that
    // answers it (the confirmation, declined, or "Nothing to charge" in a
    // society where every bill is paid), with the society's schedule and its
    // late fee switched on in this copy: as a month comes due (every earlier
    // month charged), then as the rule is first switched on after years of
    // billing (every month due).
    if (billing && wanted("late")) {
        db.execute(QStringLiteral("UPDATE rwa_billing_schedules SET enabled = 1, late_fee_enabled = 1, "
                                  "late_fee_type = 'FLAT', late_fee_value = 100, late_fee_grace_days = 15 "
                                  "WHERE company_id = ?"),
                   {company});
        // Committed: the page reads what is due on a worker's connection.
        db.commit();
        const auto assess = [&](const char* name) {
            BoxAnswerer answers;
            const Hold h = measure_hold([&] { billing->assess_late_fees_now(); }, [&] { return answers.boxes() > 0; });
            report_hold(name, h, 1);
            std::printf("    (shown: %s)\n", qPrintable(answers.last_title()));
            wait_for_jobs(window);
        };
        const QString charged = QStringLiteral("FROM rwa_billing_runs WHERE company_id = ?1 AND kind = 'LATE_FEE' "
                                               "AND message = 'bench'");
        db.execute(QStringLiteral("INSERT INTO rwa_billing_runs (company_id, period, kind, status, message) SELECT "
                                  "company_id, period, 'LATE_FEE', 'OK', 'bench' FROM rwa_billing_runs WHERE "
                                  "company_id = ?1 AND kind = 'BILLING' AND status = 'OK' AND period < (SELECT "
                                  "MAX(period) FROM rwa_billing_runs WHERE company_id = ?1 AND kind = 'BILLING')"),
                   {company});
        db.commit();
        assess("late fees: a month due, assessed");
        db.execute(QStringLiteral("DELETE ") + charged, {company});
        db.commit();
        assess("late fees: every month due, assessed");
    }

    // A bill and a receipt cancelled, and another of each edited (its
    // narration), through the posting core on the window's thread, as the
    // Day Book's Delete and the voucher form's Save run them.
    if (wanted("cancel") || wanted("edit")) {
        VoucherEngine engine(db, company, session.actor());
        const auto voucher_of = [&](const char* sql) {
            return db.execute(QString::fromLatin1(sql), {company}).scalar().toLongLong();
        };
        const auto timed = [&](const char* name, const std::function<void()>& step) {
            bool over = false;
            const Hold h = measure_hold(
                [&] {
                    step();
                    over = true;
                },
                [&] { return over; });
            report_hold(name, h, 1);
        };
        const auto edit = [&](const char* name, qint64 id) {
            const std::optional<VoucherForEdit> read = engine.voucher_for_edit(id);
            if (!read) {
                std::printf("  %s: no such voucher\n", name);
                return;
            }
            VoucherDraft d;
            d.voucher_type = read->voucher.voucher_type;
            d.voucher_date = read->voucher.voucher_date;
            d.narration = read->voucher.narration + QStringLiteral(" (corrected)");
            d.reference = read->voucher.reference;
            for (const VoucherForEdit::Line& l : read->lines)
                d.lines << l.line;
            timed(name, [&] { engine.update_voucher(id, d); });
        };
        // Recent ones, as a treasurer corrects them.
        const qint64 open_bill = voucher_of("SELECT voucher_id FROM bill_references WHERE company_id = ? AND "
                                            "pending_amount > 1 AND voucher_id IS NOT NULL ORDER BY id DESC LIMIT 1 "
                                            "OFFSET 50");
        const qint64 other_bill = voucher_of("SELECT voucher_id FROM bill_references WHERE company_id = ? AND "
                                             "voucher_id IS NOT NULL ORDER BY id DESC LIMIT 1 OFFSET 80");
        const qint64 receipt = voucher_of("SELECT voucher_id FROM bill_allocations WHERE company_id = ? AND "
                                          "bill_ref_id IS NOT NULL ORDER BY id DESC LIMIT 1 OFFSET 80");
        const qint64 other_receipt = voucher_of("SELECT voucher_id FROM bill_allocations WHERE company_id = ? AND "
                                                "bill_ref_id IS NOT NULL ORDER BY id DESC LIMIT 1 OFFSET 120");
        timed("cancel a bill (its voucher)",
              [&] { engine.cancel_voucher(open_bill, QStringLiteral("raised in error")); });
        edit("edit a bill", other_bill);
        edit("edit a receipt", receipt);
        timed("cancel a receipt", [&] { engine.cancel_voucher(other_receipt, QStringLiteral("cheque bounced")); });
        // A bank line cleared by hand, as Bank Reconciliation's review does,
        // and a receipt's flat corrected by the edit that keeps its amounts
        // (the receipt settled nothing).
        const qint64 bank_line = voucher_of("SELECT vl.id FROM voucher_lines vl JOIN ledgers l ON l.id = vl.ledger_id "
                                            "WHERE l.company_id = ? AND l.name = 'Society Bank A/c' AND vl.dr_amount > 0 "
                                            "AND vl.cleared_date IS NULL ORDER BY vl.id DESC LIMIT 1");
        bank_reco::BankReconciler reco(CompanySession(db, company).acting_for(session.actor()));
        timed("clear a bank line by hand",
              [&] { reco.mark_book_line_cleared(bank_line, QDate::currentDate().toString(Qt::ISODate)); });
        const qint64 party_line = voucher_of(
            "SELECT vl.id FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id JOIN rwa_flats f ON "
            "f.ledger_id = vl.ledger_id WHERE v.company_id = ? AND v.voucher_type = 'RECEIPT' AND v.is_cancelled = 0 "
            "AND NOT EXISTS (SELECT 1 FROM bill_allocations a WHERE a.voucher_id = v.id AND a.bill_ref_id IS NOT "
            "NULL) ORDER BY vl.id DESC LIMIT 1");
        const qint64 other_flat = voucher_of("SELECT ledger_id FROM rwa_flats WHERE company_id = ? ORDER BY id LIMIT 1");
        ConstrainedEdit moved;
        moved.ledger_changes.insert(party_line, other_flat);
        const qint64 moved_voucher = db.execute(QStringLiteral("SELECT voucher_id FROM voucher_lines WHERE id = ?"),
                                                {party_line})
                                         .scalar()
                                         .toLongLong();
        timed("move a receipt to another flat", [&] { engine.update_voucher_constrained(moved_voucher, moved); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int flats = FLATS_OF_FULL_SIZE;
    if (argc > 1)
        flats = std::max(1, std::atoi(argv[1]));
    else if (qEnvironmentVariableIsSet("BENCH_SOCIETY_FLATS"))
        flats = std::max(1, qEnvironmentVariableIntValue("BENCH_SOCIETY_FLATS"));
    const int months = qEnvironmentVariableIsSet("BENCH_SOCIETY_MONTHS")
                           ? std::max(PROFORMA_MONTHS + 1, qEnvironmentVariableIntValue("BENCH_SOCIETY_MONTHS"))
                           : DEFAULT_MONTHS;
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX") : QString());
    qputenv("ACCTARSK_DATA_DIR", tmp.filePath(QStringLiteral("data")).toUtf8());
    qputenv("ACCTARSK_CONFIG_DIR", tmp.filePath(QStringLiteral("config")).toUtf8());
    QApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    society_books::install();

    QDir().mkpath(tmp.filePath(QStringLiteral("data/companies")));
    const QString slug = QStringLiteral("bench_heights_chs");
    const QString cached =
        copy_of_cached_books(flats, months, tmp.filePath(QStringLiteral("data/companies/%1.db").arg(slug)));
    if (cached.isEmpty())
        return 1;
    if (qEnvironmentVariable("BENCH_SOCIETY_OLDER") == QLatin1String("1"))
        make_older(tmp.filePath(QStringLiteral("data/companies/%1.db").arg(slug)));
    if (wanted("open")) {
        std::printf("opening (the longest time the event loop did not turn)\n");
        open_hold(slug);
        std::printf("\n");
    }
    const Database db(slug);
    const qint64 company = *companies::first_company_id(db);
    const qint64 vouchers =
        db.execute(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ?"), {company}).scalar().toLongLong();
    std::printf("society: %d flats, %lld vouchers, %d months billed (%s)\n\n", flats, vouchers,
                months, qPrintable(QFileInfo(cached).fileName()));

    // A society opened before keeps the slug the portal knows it by; the
    // first look at the sync status stores it, and that write would make
    // every page seen before it load again on its later visit.
    CloudSyncService(test_session(db, company)).society_slug();

    const std::optional<AuthSession> session =
        UserService(test_session(db, company)).authenticate(QStringLiteral("treasurer"), BENCH_PASSWORD);
    if (!session) {
        std::fprintf(stderr, "the treasurer could not sign in\n");
        return 1;
    }
    RWAMainWindow* window = nullptr;
    const Visit sign_in = timed([&] {
        window = MainWindow::create<RWAMainWindow>(CompanyContext(db, company), *session);
        // The start-up prompts, the update check and the portal sync are not
        // part of what is timed, and reach nothing.
        for (QTimer* t : window->findChildren<QTimer*>())
            t->stop();
        window->show();
        while (!window->windowHandle() || !window->windowHandle()->isExposed())
            QCoreApplication::processEvents();
    });
    std::printf("sign-in to window shown: %.1f ms, cpu %.1f ms (target < 1000)\n\n", sign_in.wall, sign_in.cpu);
    std::fflush(stdout);
    wait_for_jobs(window);

    if (qEnvironmentVariable("BENCH_SOCIETY_HOLDS") == QLatin1String("only")) {
        window_holds(window, db, company, *session, tmp);
        window->close();
        delete window;
        return 0;
    }

    // Each visit is printed as it is measured: on the slow side a single
    // visit can take minutes.
    const std::vector<PageEntry>& pages = window->pages();
    const QStringList only = qEnvironmentVariable("BENCH_SOCIETY_PAGES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto timed_page = [&](size_t i) {
        return only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QString& part) {
                   return pages[i].label.contains(part.trimmed(), Qt::CaseInsensitive);
               });
    };
    std::vector<Visit> first(pages.size());
    std::printf("first visits\n");
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!timed_page(i))
            continue;
        first[i] = timed([&] { window->select_page(int(i)); });
        std::printf("  %-30s %9.1f ms%s\n", qPrintable(pages[i].label), first[i].wall,
                    qPrintable(mark(first[i].wall, FIRST_TARGET_MS)));
        std::fflush(stdout);
        wait_for_jobs(window);
    }
    std::printf("\n%-30s %8s %10s %7s %10s %7s %10s %7s\n", "page", "rows", "first (ms)", "cpu", "later (ms)", "cpu",
                "refresh", "cpu");
    int slow = 0;
    int timed_pages = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!timed_page(i))
            continue;
        ++timed_pages;
        const Visit later = timed([&] { window->select_page(int(i)); });
        wait_for_jobs(window);
        auto* page = qobject_cast<ScreenPage*>(pages[i].widget);
        const Visit refresh = timed([&] {
            if (page)
                page->refresh();
        });
        wait_for_jobs(window);
        slow += int(first[i].wall >= FIRST_TARGET_MS) + int(later.wall >= LATER_TARGET_MS) +
                int(refresh.wall >= LATER_TARGET_MS);
        std::printf("%-30s %8lld", qPrintable(pages[i].label), qlonglong(rows_shown(pages[i].widget)));
        print_visit(first[i], FIRST_TARGET_MS);
        print_visit(later, LATER_TARGET_MS);
        print_visit(refresh, LATER_TARGET_MS);
        std::printf("\n");
        std::fflush(stdout);
    }
    // The Billing page's tabs are built on their first showing: that build
    // with its load, then a refresh; the Dues tab in each of its views.
    int tab_visits = 0;
    const auto timed_tab = [&](const QString& label) {
        return only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QString& part) {
                   return label.contains(part.trimmed(), Qt::CaseInsensitive);
               });
    };
    if (auto* billing = qobject_cast<AutoBillingPage*>(window->auto_billing_page())) {
        std::printf("\n%-30s %8s %10s %7s %10s %7s\n", "billing tab", "rows", "first (ms)", "cpu", "refresh", "cpu");
        const auto show_tab = [&](const QString& label, auto build) {
            if (!timed_tab(label))
                return;
            decltype(build()) tab = nullptr;
            const Visit built = timed([&] { tab = build(); });
            wait_for_jobs(window);
            const Visit refresh = timed([&] {
                if (tab)
                    tab->refresh();
            });
            wait_for_jobs(window);
            tab_visits += 2;
            slow += int(built.wall >= FIRST_TARGET_MS) + int(refresh.wall >= LATER_TARGET_MS);
            std::printf("%-30s %8lld", qPrintable(label), qlonglong(tab ? rows_shown(tab) : 0));
            print_visit(built, FIRST_TARGET_MS);
            print_visit(refresh, LATER_TARGET_MS);
            std::printf("\n");
            std::fflush(stdout);
        };
        // Bill Members is built with the page (its first visit above).
        show_tab(QStringLiteral("Billing: Bill Members"), [&] { return billing->bill_tab(); });
        for (int v = 0; v < DuesRegisterTab::VIEWS.size(); ++v)
            show_tab(QStringLiteral("Billing: ") + DuesRegisterTab::VIEWS[v], [&] {
                DuesRegisterTab* dues = billing->dues_tab();
                if (dues)
                    dues->view->setCurrentIndex(v);
                return dues;
            });
        show_tab(QStringLiteral("Billing: Auto-schedule"), [&] { return billing->schedule_tab(); });
        show_tab(QStringLiteral("Billing: Per-flat rates"), [&] { return billing->per_flat_tab(); });
        show_tab(QStringLiteral("Billing: Late fees"), [&] { return billing->late_fees_tab(); });
        show_tab(QStringLiteral("Billing: Templates"), [&] { return billing->templates_tab(); });
        show_tab(QStringLiteral("Billing: Payment reminders"), [&] { return billing->reminders_tab(); });
        show_tab(QStringLiteral("Billing: Run history"), [&] { return billing->history_tab(); });
    }
    std::printf("\nvisits over their target (*): %d of %d\n", slow, 3 * timed_pages + tab_visits);
    window_holds(window, db, company, *session, tmp);
    window->close();
    delete window;

    // A month's billing run through the service, as the page's worker runs
    // it: the month after the books end, a voucher per flat; then the month
    // after that as proforma demands.
    if (qEnvironmentVariable("BENCH_SOCIETY_RUNS") != QLatin1String("0")) {
        std::printf("\n%-30s %8s %10s %7s\n", "billing run", "demands", "wall (ms)", "cpu");
        const Actor treasurer = bench_treasurer();
        AccountTree tree(db, company);
        VoucherEngine engine(db, company, treasurer);
        const BillingRunService svc({db, company});
        const auto run = [&](const char* label, int ahead, const QString& basis) {
            RunOptions options;
            options.basis_override = basis;
            RunSummary summary;
            const Visit t = timed([&] {
                summary = svc.acting_for(treasurer).run_period(auto_billing::add_months(last_period(), ahead),
                                         make_voucher_poster(CompanySession::through(engine)), options);
            });
            std::printf("%-30s %8d", label, summary.invoices_created);
            print_visit(t, 10'000);
            std::printf("  %s\n", qPrintable(summary.status));
            std::fflush(stdout);
        };
        run("accrual (voucher per flat)", 1, auto_billing::BASIS_ACCRUAL);
        run("proforma (demands)", 2, auto_billing::BASIS_PROFORMA);
    }
    return 0;
}
