#include "core/reports/reports_books.h"

#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

// The other ledger of the voucher with the largest line (ties: the first
// line), and how many lines sit on other ledgers; both from the row's own
// statement so a row costs no further round trip.
const QString POSTINGS_SQL = QStringLiteral(
    "SELECT v.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, v.reference, "
    "       vl.dr_amount, vl.cr_amount, vl.cleared_date, vl.id, vl.line_narration, "
    "       (SELECT l2.name FROM voucher_lines o JOIN ledgers l2 ON l2.id = o.ledger_id "
    "         WHERE o.voucher_id = v.id AND o.ledger_id <> vl.ledger_id "
    "         ORDER BY o.dr_amount + o.cr_amount DESC, o.id LIMIT 1), "
    "       (SELECT COUNT(*) FROM voucher_lines o WHERE o.voucher_id = v.id AND o.ledger_id <> vl.ledger_id) "
    "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
    "WHERE vl.ledger_id = ?1 AND v.company_id = ?2 AND v.is_cancelled = 0 "
    "  AND v.voucher_date >= ?3 AND v.voucher_date <= ?4 "
    "ORDER BY v.voucher_date, v.id, vl.id");

const QString PRIOR_SQL = QStringLiteral(
    "SELECT TOTAL(vl.dr_amount), TOTAL(vl.cr_amount) "
    "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
    "WHERE vl.ledger_id = ?1 AND v.company_id = ?2 AND v.is_cancelled = 0 AND v.voucher_date < ?3");

// Opening before `from_date`: the ledger's own opening balance plus every
// earlier posting since the books began, whatever the ledger's nature.
double opening_before(const ReportsEngine& e, qint64 ledger_id, const QVariant& opening_balance,
                      const QVariant& opening_type, const QString& from_date)
{
    const OpeningBalance own = ReportsEngine::opening_of(opening_balance, opening_type);
    const auto sums = e.db().execute(PRIOR_SQL, {ledger_id, e.company_id(), from_date}).fetchone();
    return round2((own.dr + (*sums)[0].toDouble()) - (own.cr + (*sums)[1].toDouble()));
}

// A book's opening without reading each earlier line's voucher for its date:
// every line of the ledger off the covering line index, less the lines of
// cancelled vouchers and of vouchers after the period (usually few), less the
// period's own lines, which the book reads anyway.
const QString LEDGER_TOTALS_SQL =
    QStringLiteral("SELECT TOTAL(dr_amount), TOTAL(cr_amount) FROM voucher_lines WHERE ledger_id = ?1");
const QString LEFT_OUT_SQL = QStringLiteral(
    "SELECT TOTAL(vl.dr_amount), TOTAL(vl.cr_amount) FROM ("
    "  SELECT id FROM vouchers WHERE company_id = ?2 AND is_cancelled <> 0 "
    "  UNION SELECT id FROM vouchers WHERE company_id = ?2 AND voucher_date > ?3) e "
    "CROSS JOIN voucher_lines vl ON vl.voucher_id = e.id WHERE vl.ledger_id = ?1");

double book_opening(const ReportsEngine& e, qint64 ledger_id, const QVariant& opening_balance,
                    const QVariant& opening_type, const QString& to_date, const QVector<BookLine>& period)
{
    const OpeningBalance own = ReportsEngine::opening_of(opening_balance, opening_type);
    const auto all = e.db().execute(LEDGER_TOTALS_SQL, {ledger_id}).fetchone();
    const auto left_out = e.db().execute(LEFT_OUT_SQL, {ledger_id, e.company_id(), to_date}).fetchone();
    double dr = (*all)[0].toDouble() - (*left_out)[0].toDouble();
    double cr = (*all)[1].toDouble() - (*left_out)[1].toDouble();
    for (const BookLine& line : period) {
        dr -= line.dr;
        cr -= line.cr;
    }
    return round2((own.dr + dr) - (own.cr + cr));
}

QString party_of(const Row& r)
{
    const QString name = r[11].toString();
    const qint64 others = r[12].toLongLong();
    if (name.isEmpty() || others <= 1)
        return name;
    return name + QStringLiteral("  (+%1)").arg(others - 1);
}

// A line of the book as it is read, before it is put in order.
struct PlacedBookLine {
    BookLine line;
    qint64 line_id = 0;
    qint64 party = 0;
    double party_amount = 0.0;
    qint64 party_line = 0;
    int others = 0;
    int date_rank = 0;
};

} // namespace

// Moved as bytes when the list of a year's lines grows: moving each line's
// texts one by one at every step cost as much as reading them.
Q_DECLARE_TYPEINFO(PlacedBookLine, Q_RELOCATABLE_TYPE);

namespace {

QVector<BookLine> read_book_lines(const ReportsEngine& e, qint64 ledger_id, const QString& from_date,
                                  const QString& to_date, const QHash<qint64, QString>& names)
{
    // Each of the ledger's lines in the period with every line of its
    // voucher, in one pass (a bank account's year runs to tens of thousands
    // of lines): the party is the other ledger with the largest line (ties:
    // the first line), and the others are counted. Put in order here, by
    // date, voucher and line.
    using Placed = PlacedBookLine;
    QVector<Placed> placed;
    SharedTexts texts; // the dates and types the lines share
    RowReader q(e.db(),
                QStringLiteral("SELECT v.id, v.voucher_date, v.voucher_number, v.voucher_type, v.narration, "
                               "v.reference, vl.id, vl.dr_amount, vl.cr_amount, vl.cleared_date, "
                               "o.id, o.ledger_id, o.dr_amount + o.cr_amount "
                               "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                               // Only the voucher's lines on other ledgers: half the
                               // rows of a two-line receipt; none gives one row of NULLs.
                               "LEFT JOIN voucher_lines o ON o.voucher_id = v.id AND o.ledger_id <> vl.ledger_id "
                               "WHERE vl.ledger_id = ?1 AND v.company_id = ?2 AND v.is_cancelled = 0 "
                               "AND v.voucher_date >= ?3 AND v.voucher_date <= ?4"),
                {ledger_id, e.company_id(), from_date, to_date});
    qint64 current = -1;
    while (q.next()) {
        const qint64 line_id = q.integer(6);
        // A line's rows come together, one per other line of its voucher.
        if (line_id != current) {
            current = line_id;
            Placed p;
            p.line_id = line_id;
            p.line.voucher_id = q.integer(0);
            p.line.date = texts.text(q.utf8(1));
            p.line.voucher_no = q.text(2);
            p.line.voucher_type = texts.text(q.utf8(3));
            p.line.narration = q.text(4);
            p.line.reference = q.text(5);
            p.line.dr = q.real(7);
            p.line.cr = q.real(8);
            p.line.cleared = !q.utf8(9).isEmpty();
            placed.append(std::move(p));
        }
        if (q.is_null(10))
            continue; // no line on another ledger
        const qint64 other_ledger = q.integer(11);
        Placed& p = placed.last();
        const qint64 other_line = q.integer(10);
        const double amount = q.real(12);
        ++p.others;
        if (p.party_line == 0 || amount > p.party_amount || (amount == p.party_amount && other_line < p.party_line)) {
            p.party = other_ledger;
            p.party_amount = amount;
            p.party_line = other_line;
        }
    }
    // Sorted by numbers: comparing tens of thousands of date texts costs more
    // than the read.
    const QHash<QString, int> ranks = texts.ranks();
    for (Placed& p : placed)
        p.date_rank = ranks.value(p.line.date);
    QVector<int> order(placed.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&placed](int a, int b) {
        const Placed& x = placed[a];
        const Placed& y = placed[b];
        return std::tie(x.date_rank, x.line.voucher_id, x.line_id) < std::tie(y.date_rank, y.line.voucher_id, y.line_id);
    });
    QVector<BookLine> out;
    out.reserve(placed.size());
    for (const int i : std::as_const(order)) {
        Placed& p = placed[i];
        const QString name = p.party_line != 0 ? names.value(p.party) : QString();
        p.line.party = name.isEmpty() || p.others <= 1 ? name : name + QStringLiteral("  (+%1)").arg(p.others - 1);
        out.append(std::move(p.line));
    }
    return out;
}

} // namespace

LedgerBookReport LedgerBooks::cash_book(const QString& from_date, const QString& to_date) const
{
    return ledger_book(from_date, to_date, QStringLiteral("is_cash"));
}

LedgerBookReport LedgerBooks::bank_book(const QString& from_date, const QString& to_date) const
{
    return ledger_book(from_date, to_date, QStringLiteral("is_bank"));
}

LedgerBookReport LedgerBooks::ledger_book(const QString& from_date, const QString& to_date,
                                          const QString& flag_col) const
{
    if (flag_col != QLatin1String("is_cash") && flag_col != QLatin1String("is_bank"))
        throw UserError(QStringLiteral("'%1' is not a ledger book.").arg(flag_col));
    LedgerBookReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    const QString list_sql = QStringLiteral("SELECT id, name, opening_balance, opening_type FROM ledgers "
                                            "WHERE company_id = ? AND active = 1 AND %1 = 1 ORDER BY id")
                                 .arg(flag_col);
    const QVector<Row> books = engine_.db().execute(list_sql, {engine_.company_id()}).rows();
    // Every ledger's name, for the party of each line.
    QHash<qint64, QString> names;
    if (!books.isEmpty()) {
        RowReader r(engine_.db(), QStringLiteral("SELECT id, name FROM ledgers"));
        while (r.next())
            names.insert(r.integer(0), r.text(1));
    }
    for (const Row& l : books) {
        const qint64 id = l[0].toLongLong();
        LedgerBook book;
        book.ledger = l[1].toString();
        book.transactions = read_book_lines(engine_, id, from_date, to_date, names);
        book.opening = book_opening(engine_, id, l[2], l[3], to_date, book.transactions);
        double running = book.opening;
        for (BookLine& line : book.transactions) {
            running = round2(running + line.dr - line.cr);
            line.balance = running;
        }
        book.closing = running;
        rep.books.append(std::move(book));
    }
    return rep;
}

std::optional<LedgerAccountReport> LedgerBooks::ledger_account(qint64 ledger_id, const QString& from_date,
                                                               const QString& to_date) const
{
    // Scoped by company: an id of another company's ledger has no account here.
    const auto head = engine_.db()
                          .execute(QStringLiteral("SELECT l.name, l.id, g.name, g.nature, l.is_bank, l.is_cash, "
                                                  "l.account_number, l.bank_name, l.opening_balance, l.opening_type "
                                                  "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                                  "WHERE l.id = ? AND l.company_id = ?"),
                                   {ledger_id, engine_.company_id()})
                          .fetchone();
    if (!head)
        return std::nullopt;
    const Row& h = *head;
    LedgerAccountReport rep;
    rep.ledger = h[0].toString();
    rep.ledger_id = h[1].toLongLong();
    rep.group = h[2].toString();
    rep.group_nature = h[3].toString();
    rep.is_bank = h[4].toLongLong() != 0;
    rep.is_cash = h[5].toLongLong() != 0;
    rep.account_number = h[6];
    rep.bank_name = h[7];
    rep.opening = opening_before(engine_, ledger_id, h[8], h[9], from_date);
    rep.from_date = from_date;
    rep.to_date = to_date;
    double running = rep.opening;
    for (const Row& r :
         engine_.db().execute(POSTINGS_SQL, {ledger_id, engine_.company_id(), from_date, to_date}).rows()) {
        AccountLine line;
        line.voucher_id = r[0].toLongLong();
        line.voucher_line_id = r[9].toLongLong();
        line.date = r[1].toString();
        line.voucher_no = r[2].toString();
        line.type = r[3].toString();
        line.party = party_of(r);
        const QString own = r[10].toString();
        line.narration = own.isEmpty() ? r[4].toString() : own;
        line.reference = r[5].toString();
        line.dr = r[6].toDouble();
        line.cr = r[7].toDouble();
        running = round2(running + line.dr - line.cr);
        line.balance = running;
        line.cleared_date = r[8].toString();
        line.cleared = !line.cleared_date.isEmpty();
        rep.transactions.append(std::move(line));
    }
    rep.closing = running;
    return rep;
}

ReceiptsPaymentsReport LedgerBooks::receipts_payments(const QString& from_date, const QString& to_date) const
{
    auto get_totals = [&](const char* type) {
        const auto r = engine_.db()
                           .execute(QStringLiteral("SELECT TOTAL(total_amount), COUNT(*) FROM vouchers INDEXED BY idx_vouchers_live_type "
                                                   "WHERE company_id = ? AND voucher_type = ? AND is_cancelled = 0 "
                                                   "AND voucher_date >= ? AND voucher_date <= ?"),
                                    {engine_.company_id(), QString::fromLatin1(type), from_date, to_date})
                           .fetchone();
        return VoucherTypeTotals{(*r)[0].toDouble(), (*r)[1].toLongLong()};
    };
    ReceiptsPaymentsReport rep;
    rep.receipts = get_totals("RECEIPT");
    rep.payments = get_totals("PAYMENT");
    rep.sales = get_totals("SALES");
    rep.purchases = get_totals("PURCHASE");
    rep.journals = get_totals("JOURNAL");
    rep.contras = get_totals("CONTRA");
    rep.from_date = from_date;
    rep.to_date = to_date;
    return rep;
}
