#pragma once
// Postings of ledgers over a period with opening, running and closing
// balances (cash book, bank book, the account of one ledger), and the
// period's voucher totals by type (receipts and payments).

#include "core/reports/reports_engine.h"

#include <memory>
#include <optional>

struct BookLine {
    qint64 voucher_id = 0;
    QString date;
    QString voucher_no;
    QString voucher_type;
    QString party; // the largest other ledger of the voucher, "  (+n)" for more
    QString narration;
    QString reference;
    double dr = 0.0;
    double cr = 0.0;
    double balance = 0.0; // 2 places, running
    bool cleared = false;
};

struct LedgerBook {
    QString ledger;
    double opening = 0.0; // 2 places, debit positive
    QVector<BookLine> transactions;
    double closing = 0.0;
    // What the statement says under its closing balance (a flat's open
    // demands, not in its ledger, and what it owes with them).
    QList<report_export::Note> notes;
};

struct LedgerBookReport {
    QVector<LedgerBook> books; // ascending ledger id
    QString from_date;
    QString to_date;
    // Its balances written with their sides ("1,034.50 Cr"), as the Ledger
    // Account shows them; else signed.
    bool balance_sides = false;
};

// A book as a page shows it: its opening, closing and count of lines from
// the kept sums, its lines read a window at a time (LedgerBooks::book_lines).
struct BookOutline {
    qint64 ledger_id = 0;
    QString ledger;
    double opening = 0.0;
    double closing = 0.0;
    qint64 lines = 0;
    // The period's days with lines, in order: the day's first row, its
    // lines, the balance before it and the voucher ids that bound its lines.
    struct Day {
        QString date;
        qint64 first_row = 0;
        qint64 lines = 0;
        qint64 balance_before = 0; // paise
        qint64 first_voucher = 0;
        qint64 last_voucher = 0;
    };
    QVector<Day> days;
    // No line's Dr or Cr, and no running balance, is larger than these
    // (for fitting columns before the lines are read).
    double widest_line = 0.0;
    double widest_balance = 0.0;
    // Without usable kept sums: the period's lines, read whole.
    std::shared_ptr<const QVector<BookLine>> whole;
};

struct LedgerBookOutline {
    QVector<BookOutline> books; // ascending ledger id
    QString from_date;
    QString to_date;
};

struct AccountLine {
    qint64 voucher_id = 0;
    qint64 voucher_line_id = 0;
    QString date;
    QString voucher_no;
    QString type;
    QString party;
    QString narration; // the line's own, else the voucher's
    QString reference;
    double dr = 0.0;
    double cr = 0.0;
    double balance = 0.0;
    bool cleared = false;
    QString cleared_date;
};

struct LedgerAccountReport {
    QString ledger;
    qint64 ledger_id = 0;
    QString group;
    QString group_nature;
    bool is_bank = false;
    bool is_cash = false;
    QVariant account_number; // as stored, null included
    QVariant bank_name;
    double opening = 0.0;
    QVector<AccountLine> transactions;
    double closing = 0.0;
    QString from_date;
    QString to_date;
};

struct VoucherTypeTotals {
    double total = 0.0; // unrounded sum of the stored totals
    qint64 count = 0;
};

struct ReceiptsPaymentsReport {
    VoucherTypeTotals receipts;
    VoucherTypeTotals payments;
    VoucherTypeTotals sales;
    VoucherTypeTotals purchases;
    VoucherTypeTotals journals;
    VoucherTypeTotals contras;
    QString from_date;
    QString to_date;
};

class LedgerBooks {
public:
    explicit LedgerBooks(ReportsEngine engine) : engine_(std::move(engine)) {}

    LedgerBookReport cash_book(const QString& from_date, const QString& to_date) const;
    LedgerBookReport bank_book(const QString& from_date, const QString& to_date) const;
    // One book per active company ledger whose flag is set. `flag_col` must
    // be "is_cash" or "is_bank": it is written into the statement, so any
    // other text is refused with a UserError.
    LedgerBookReport ledger_book(const QString& from_date, const QString& to_date, const QString& flag_col) const;
    // The same books without their lines, which book_lines reads as they
    // are shown; the same `flag_col` rule.
    LedgerBookOutline ledger_book_outline(const QString& from_date, const QString& to_date,
                                          const QString& flag_col) const;
    // `count` lines of a book from row `first_row` (0: the period's first),
    // with their running balances, as ledger_book gives them; fewer past the end.
    QVector<BookLine> book_lines(const BookOutline& book, qint64 first_row, int count) const;
    // Any one ledger of the company, active or not; nullopt when the company
    // has no ledger of that id.
    std::optional<LedgerAccountReport> ledger_account(qint64 ledger_id, const QString& from_date,
                                                      const QString& to_date) const;

    // Count and stored total of the live vouchers of six types in the period;
    // debit and credit notes count nowhere, and there is no grand total.
    ReceiptsPaymentsReport receipts_payments(const QString& from_date, const QString& to_date) const;

private:
    ReportsEngine engine_;
};

// The exports of the books and of receipts and payments
// (core/reports/report_export.h). A ledger book: on a workbook one sheet per
// book, `title` opening each sheet's subtitle ("Cash Book", "Bank Book",
// "Ledger - <name>"), no books one sheet with a note; on a page a heading
// and a table per book.
struct ReportExport;
namespace report_export {
ReportExport ledger_book_export(const LedgerBookReport& report, const QString& title);
ReportExport receipts_payments_export(const ReceiptsPaymentsReport& report);
} // namespace report_export
