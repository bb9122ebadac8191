// The review step of the bank reconciliation page on a big statement: a bank
// ledger with 100,000 book lines, 20,000 of them uncleared in the period, and
// a 10,000-line statement of which half is matched automatically. Offscreen,
// prints the time of one refill of the four tabs, of that refill with the
// book balance at the statement's end (what the review and its summary
// read), of one ignore with its refill, and of one candidate search (the
// engine's query and the picker built on it).
//
//   bench_reco_review [DIR]   (the company file in DIR)
//
// Targets: refill with the book balance < 50 ms; ignore + refill < 1 s;
// candidate search < 200 ms.

#include "bench/bench_books.h"
#include "bench/bench_timing.h"
#include "core/country/country.h"
#include "core/platform/user_prefs.h"
#include "ui/reconciliation/bank_reconciliation_page.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int REVIEW_BOOK_LINES = 100000;
constexpr int REVIEW_STATEMENT_LINES = 10000;
const QDate REVIEW_YEAR_START(2024, 4, 1);
// The period: the year's first quarter holds about a quarter of the lines.
const QString REVIEW_FROM = QStringLiteral("2024-04-01");
const QString REVIEW_TO = QStringLiteral("2024-06-30");

QDate review_date(int i) { return REVIEW_YEAR_START.addDays(i % 365); }
double review_amount(int i) { return 100.0 + (i * 37) % 5000; }

// Book lines of the whole year; those outside the period were cleared by
// earlier reconciliations. Returns the uncleared ones of the period, in order.
QVector<int> review_write_books(const Database& db, qint64 company, qint64 bank, qint64 party)
{
    Transaction tx(db);
    QVector<QVariantList> vouchers;
    QVector<QVariantList> lines;
    QVector<int> open;
    for (int i = 0; i < REVIEW_BOOK_LINES; ++i) {
        const qint64 id = i + 1;
        const bool in = i % 2 == 0;
        const double amount = review_amount(i);
        const QString date = review_date(i).toString(Qt::ISODate);
        const bool in_period = date >= REVIEW_FROM && date <= REVIEW_TO;
        if (in_period)
            open.append(i);
        vouchers.append({id, company, in ? QStringLiteral("RECEIPT") : QStringLiteral("PAYMENT"),
                         QStringLiteral("B/%1").arg(id, 7, 10, QLatin1Char('0')), date, amount});
        lines.append({id, in ? bank : party, in ? amount : 0.0, in ? 0.0 : amount,
                      in_period || !in ? QVariant() : QVariant(date)});
        lines.append({id, in ? party : bank, in ? 0.0 : amount, in ? amount : 0.0,
                      in_period || in ? QVariant() : QVariant(date)});
    }
    tx.conn().executemany(QStringLiteral("INSERT INTO vouchers (id, company_id, voucher_type, voucher_number, "
                                         "voucher_date, narration, reference, total_amount, source) "
                                         "VALUES (?, ?, ?, ?, ?, '', '', ?, 'MANUAL')"),
                          vouchers);
    tx.conn().executemany(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount, "
                                         "cleared_date) VALUES (?, ?, ?, ?, ?)"),
                          lines);
    tx.commit();
    return open;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    country::set_active(QStringLiteral("IN"));
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX") : QString());
    qputenv("ACCTARSK_CONFIG_DIR", (tmp.path() + QStringLiteral("/config")).toLocal8Bit());
    prefs().reload();
    prefs().set(QStringLiteral("bank_reco_comment_on_ignore"), true);
    Database db = Database::at_path(tmp.path() + QStringLiteral("/reco_review.db"));
    const qint64 company = new_company(db);
    AccountTree tree(db, company);
    const qint64 bank = ledger_id(db, company, "Bank OD Account");
    const qint64 party = tree.add_ledger(QStringLiteral("Members"), QStringLiteral("Sundry Debtors"));
    const QVector<int> open = review_write_books(db, company, bank, party);

    // The statement: every other line faces an open book line and is matched
    // to it; the rest face nothing in the books.
    bank_reco::BankReconciler reco(CompanySession(db, company, std::make_shared<AccountTree>(tree)));
    const Actor owner = Actor::books_owner();
    QVector<bank_reco::LineRecord> lines;
    for (int n = 0; n < REVIEW_STATEMENT_LINES; ++n) {
        const int i = open[(n * 2) % open.size()];
        bank_reco::LineRecord r;
        r.line_index = n;
        r.txn_date = review_date(i).toString(Qt::ISODate);
        r.amount = n % 2 == 0 ? review_amount(i) : review_amount(i) + 0.37;
        r.sign = i % 2 == 0 ? QStringLiteral("CR") : QStringLiteral("DR");
        r.narration = QStringLiteral("NEFT %1 SOCIETY DUES").arg(n);
        r.reference = QStringLiteral("REF%1").arg(n);
        r.raw_extracted = QStringLiteral("{\"raw_row\": null}");
        lines.append(r);
    }
    std::sort(lines.begin(), lines.end(),
              [](const bank_reco::LineRecord& a, const bank_reco::LineRecord& b) { return a.txn_date < b.txn_date; });
    bank_reco::StatementHeader h;
    h.bank_ledger_id = bank;
    h.file_name = QStringLiteral("bench.csv");
    h.file_hash = QStringLiteral("bench");
    h.period_from = REVIEW_FROM;
    h.period_to = REVIEW_TO;
    h.import_method = QStringLiteral("LOCAL");
    h.raw_meta = QStringLiteral("{}");
    const qint64 statement = reco.persist_statement(h, lines, true);
    {
        // Half matched automatically: the lines that carry the book amount.
        Transaction tx(db);
        QVector<QVariantList> matched;
        QVector<QVariantList> cleared;
        const QVector<Row> stored = db.execute(QStringLiteral("SELECT id, line_index FROM bank_statement_lines "
                                                              "WHERE statement_id = ?"),
                                               {statement})
                                        .rows();
        for (const Row& s : stored) {
            const int n = int(s.integer(u"line_index"));
            if (n % 2 != 0)
                continue;
            const qint64 book_voucher = open[(n * 2) % open.size()] + 1;
            const qint64 book_line = db.execute(QStringLiteral("SELECT id FROM voucher_lines WHERE voucher_id = ? "
                                                               "AND ledger_id = ?"),
                                                {book_voucher, bank})
                                         .scalar()
                                         .toLongLong();
            matched.append({book_line, s.integer(u"id")});
            cleared.append({REVIEW_TO, s.integer(u"id"), book_line});
        }
        tx.conn().executemany(QStringLiteral("UPDATE bank_statement_lines SET match_status = 'AUTO_MATCHED', "
                                             "matched_voucher_line_id = ? WHERE id = ?"),
                              matched);
        tx.conn().executemany(QStringLiteral("UPDATE voucher_lines SET cleared_date = ?, bank_statement_line_id = ? "
                                             "WHERE id = ?"),
                              cleared);
        tx.commit();
    }

    BankReconciliationPage::Seams seams;
    seams.today = [] { return QDate(2024, 7, 15); };
    seams.ask = [](QMessageBox&) -> QAbstractButton* { return nullptr; };
    seams.input = [](const QString&, const QString&) -> std::optional<QString> { return QStringLiteral("bench"); };
    seams.run_dialog = [](QDialog&) { return int(QDialog::Rejected); };
    BankReconciliationPage page(CompanySession(db, company, std::make_shared<AccountTree>(tree), {}, owner), nullptr,
                                nullptr, seams);
    page.resize(1200, 800);
    page.show();
    page.on_bank_picked(bank, QStringLiteral("Bank OD Account"));
    page.on_resume_statement(statement);
    app.processEvents();

    std::printf("books: %d bank lines, %d uncleared in the period; statement %d lines, %d matched\n",
                REVIEW_BOOK_LINES, page.unmatched_book_table->records()->source_count(), REVIEW_STATEMENT_LINES,
                page.matched_table->records()->source_count());
    // Each refill drawn on screen, on whichever tab is showing.
    const auto settle = [&] { app.processEvents(); };
    page.tabs_tabs->setCurrentIndex(2);
    report("_populate_review (4 tabs)", best_ms(3, [&] {
               page.populate_review();
               settle();
           }),
           1000);
    double book = 0;
    report("refill with the book balance", best_ms(5, [&] {
               page.populate_review();
               book = reco.book_balance(bank, REVIEW_TO);
               settle();
           }),
           50);
    std::printf("book balance at %s: %.2f\n", qPrintable(REVIEW_TO), book);
    page.tabs_tabs->setCurrentIndex(1);
    report("ignore one line + refill", best_ms(3, [&] {
               page.actions().ignore(page.stmt_line(0));
               settle();
           }),
           1000);
    report("candidate search", best_ms(3, [&] {
               page.actions().find_candidate(page.stmt_line(0));
               settle();
           }),
           200);
    report("split candidate search", best_ms(3, [&] {
               page.actions().split_match(page.stmt_line(0));
               settle();
           }),
           200);
    std::printf("ignored now: %d\n", page.ignored_table->records()->source_count());
    return 0;
}
