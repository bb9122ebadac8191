#include "core/books/kept_sums.h"

#include "core/platform/database.h"
#include "core/platform/row_reader.h"
#include "core/platform/row_writer.h"

#include <QStringList>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

// What the GST returns add up, per company, day and voucher type, in whole
// paise as the lines are written: the tax lines of the three GST heads per
// head and rate (`ledger_id` 0), and the other lines of sales, purchases and
// their notes on income and expense ledgers per ledger, the value of exempt
// supplies apart (`tax_type` 'EXEMPT', else ''). A period's returns then cost
// its days instead of its lines. `odd` counts amounts that are not whole
// paise: a period holding one is summed from its lines.
namespace {

const char* const GST_DAY_SUMS_TABLE =
    "CREATE TABLE gst_day_sums (company_id INTEGER NOT NULL, day TEXT NOT NULL, voucher_type TEXT NOT NULL, "
    "ledger_id INTEGER NOT NULL, tax_type TEXT NOT NULL, rated INTEGER NOT NULL, tax_rate REAL NOT NULL, "
    "dr INTEGER NOT NULL, cr INTEGER NOT NULL, lines INTEGER NOT NULL, odd INTEGER NOT NULL, "
    "PRIMARY KEY (company_id, day, voucher_type, ledger_id, tax_type, rated, tax_rate)) WITHOUT ROWID";

// Whether `value` (an SQL value) is one of `texts`, as comparisons: a list
// after IN makes SQLite build a table of it at every run of a trigger, which
// is at every line written.
QString one_of(const QString& value, std::initializer_list<const char*> texts)
{
    QStringList tests;
    for (const char* t : texts)
        tests << QStringLiteral("%1 = '%2'").arg(value, QLatin1String(t));
    return QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString nominal_nature(const QString& nature) { return one_of(nature, {"INCOME", "EXPENSE"}); }

// Whether group `group` (an SQL value) is an income or expense group: one
// look-up by its id, as every line written asks it.
QString nominal_group(const QString& group)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM account_groups g WHERE g.id = %1 AND %2)")
        .arg(group, nominal_nature(QStringLiteral("g.nature")));
}

// Whether line `l` of voucher `v` is summed, and its key columns.
QString counted(const QString& l, const QString& v)
{
    return QStringLiteral("((%1.is_tax_line = 1 AND %2) OR (%1.is_tax_line = 0 AND %3 AND %4))")
        .arg(l, one_of(l + QStringLiteral(".tax_type"), {"CGST", "SGST", "IGST"}),
             one_of(v + QStringLiteral(".voucher_type"), {"SALES", "CREDIT_NOTE", "PURCHASE", "DEBIT_NOTE"}),
             nominal_group(QStringLiteral("(SELECT x.group_id FROM ledgers x WHERE x.id = %1.ledger_id)").arg(l)));
}

QString key_columns(const QString& l, const QString& v)
{
    return QStringLiteral("%2.company_id, %2.voucher_date, %2.voucher_type, "
                          "CASE WHEN %1.is_tax_line = 1 THEN 0 ELSE %1.ledger_id END, "
                          "CASE WHEN %1.is_tax_line = 1 THEN %1.tax_type WHEN %1.tax_type = 'EXEMPT' THEN 'EXEMPT' "
                          "ELSE '' END, "
                          "CASE WHEN %1.is_tax_line = 1 THEN %1.tax_rate IS NOT NULL ELSE 0 END, "
                          "CASE WHEN %1.is_tax_line = 1 THEN COALESCE(%1.tax_rate, 0.0) ELSE 0.0 END")
        .arg(l, v);
}

// `sign` times the amounts of line `l`, or their sums over a group of lines.
QString amounts(const QString& sign, const QString& l, bool grouped)
{
    const auto agg = [&](const QString& x) { return grouped ? QStringLiteral("SUM(%1)").arg(x) : x; };
    return QStringLiteral("%1 * %2, %1 * %3, %1 * %4, %1 * %5")
        .arg(sign, agg(QStringLiteral("CAST(round(%1.dr_amount * 100) AS INTEGER)").arg(l)),
             agg(QStringLiteral("CAST(round(%1.cr_amount * 100) AS INTEGER)").arg(l)),
             grouped ? QStringLiteral("COUNT(*)") : QStringLiteral("1"),
             agg(QStringLiteral("((round(%1.dr_amount * 100) / 100.0 <> %1.dr_amount) + "
                                "(round(%1.cr_amount * 100) / 100.0 <> %1.cr_amount))")
                     .arg(l)));
}

const QString INTO = QStringLiteral("INSERT INTO gst_day_sums (company_id, day, voucher_type, ledger_id, tax_type, rated, "
                                    "tax_rate, dr, cr, lines, odd) SELECT ");
const QString ADD = QStringLiteral(" ON CONFLICT (company_id, day, voucher_type, ledger_id, tax_type, rated, tax_rate) "
                                   "DO UPDATE SET dr = dr + excluded.dr, cr = cr + excluded.cr, "
                                   "lines = lines + excluded.lines, odd = odd + excluded.odd; ");

// One line `line` (NEW or OLD) with its voucher read from the vouchers.
QString line_upsert(const QString& sign, const QString& line)
{
    return INTO + key_columns(line, QStringLiteral("v")) + QStringLiteral(", ") + amounts(sign, line, false)
           + QStringLiteral(" FROM vouchers v WHERE v.id = %1.voucher_id AND v.is_cancelled = 0 AND ").arg(line)
           + counted(line, QStringLiteral("v")) + ADD;
}

// The lines of voucher `voucher` (NEW or OLD).
QString voucher_upsert(const QString& sign, const QString& voucher)
{
    return INTO + key_columns(QStringLiteral("vl"), voucher) + QStringLiteral(", ")
           + amounts(sign, QStringLiteral("vl"), true)
           + QStringLiteral(" FROM voucher_lines vl WHERE vl.voucher_id = %1.id AND %1.is_cancelled = 0 AND ")
                 .arg(voucher)
           + counted(QStringLiteral("vl"), voucher) + QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6, 7") + ADD;
}

// The lines on the ledgers `ledgers` (an SQL list) of every live document,
// made afresh from the lines: a ledger moved into or out of the income and
// expense groups.
QString ledgers_refill(const QString& ledgers)
{
    return QStringLiteral("DELETE FROM gst_day_sums WHERE ledger_id IN %1; ").arg(ledgers) + INTO
           + key_columns(QStringLiteral("vl"), QStringLiteral("v")) + QStringLiteral(", ")
           + amounts(QStringLiteral("1"), QStringLiteral("vl"), true)
           + QStringLiteral(" FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id WHERE vl.ledger_id IN %1 "
                            "AND v.is_cancelled = 0 AND ")
                 .arg(ledgers)
           + counted(QStringLiteral("vl"), QStringLiteral("v")) + QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6, 7") + ADD;
}

// A voucher moved to another company, day or type, cancelled or restored.
const QString VOUCHER_MOVED = QStringLiteral(
    "AFTER UPDATE OF company_id, voucher_date, voucher_type, is_cancelled ON vouchers "
    "WHEN OLD.company_id IS NOT NEW.company_id OR OLD.voucher_date IS NOT NEW.voucher_date "
    "OR OLD.voucher_type IS NOT NEW.voucher_type OR OLD.is_cancelled IS NOT NEW.is_cancelled BEGIN ");

const std::vector<KeptTrigger>& gst_sums_triggers()
{
    static const std::vector<KeptTrigger> triggers = [] {
        const QString plus = QStringLiteral("1"), minus = QStringLiteral("-1");
        const QString NEW = QStringLiteral("NEW"), OLD = QStringLiteral("OLD");
        const QString nominal_new = nominal_group(QStringLiteral("NEW.group_id"));
        const QString nominal_old = nominal_group(QStringLiteral("OLD.group_id"));
        const std::pair<const char*, QString> defs[] = {
            {"trg_gst_sums_line_insert", QStringLiteral("AFTER INSERT ON voucher_lines BEGIN ") + line_upsert(plus, NEW)},
            {"trg_gst_sums_line_delete", QStringLiteral("AFTER DELETE ON voucher_lines BEGIN ") + line_upsert(minus, OLD)},
            {"trg_gst_sums_line_update",
             QStringLiteral("AFTER UPDATE OF voucher_id, ledger_id, dr_amount, cr_amount, is_tax_line, tax_type, "
                            "tax_rate ON voucher_lines BEGIN ") +
                 line_upsert(minus, OLD) + line_upsert(plus, NEW)},
            // Before the row goes: the cascade then deletes lines whose
            // voucher is gone, which the line trigger leaves alone.
            {"trg_gst_sums_voucher_delete", QStringLiteral("BEFORE DELETE ON vouchers BEGIN ") + voucher_upsert(minus, OLD)},
            {"trg_gst_sums_voucher_update", VOUCHER_MOVED + voucher_upsert(minus, OLD) + voucher_upsert(plus, NEW)},
            // The groups the reports read a ledger's nature through: by the
            // group it now sits in (the rows keep the ledger, not the nature).
            {"trg_gst_sums_ledger_group",
             QStringLiteral("AFTER UPDATE OF group_id ON ledgers WHEN %1 IS NOT %2 BEGIN ").arg(nominal_old, nominal_new) +
                 ledgers_refill(QStringLiteral("(NEW.id)"))},
            {"trg_gst_sums_group_nature",
             QStringLiteral("AFTER UPDATE OF nature ON account_groups WHEN %1 IS NOT %2 BEGIN ")
                     .arg(nominal_nature(QStringLiteral("OLD.nature")), nominal_nature(QStringLiteral("NEW.nature"))) +
                 ledgers_refill(QStringLiteral("(SELECT id FROM ledgers WHERE group_id = NEW.id)"))},
        };
        return kept_triggers({std::begin(defs), std::end(defs)});
    }();
    return triggers;
}

// The sums of the live lines of one company (of every company when
// `company` is 0), into a table that holds none of them.
void fill_gst_sums(Connection& conn, qint64 company)
{
    conn.execute(INTO + key_columns(QStringLiteral("vl"), QStringLiteral("v")) + QStringLiteral(", ")
                     + amounts(QStringLiteral("1"), QStringLiteral("vl"), true)
                     + QStringLiteral(" FROM vouchers v JOIN voucher_lines vl ON vl.voucher_id = v.id "
                                      "WHERE v.is_cancelled = 0 AND (?1 = 0 OR v.company_id = ?1) AND ")
                     + counted(QStringLiteral("vl"), QStringLiteral("v"))
                     + QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6, 7") + ADD,
                 {company});
}



// Per live sales document and credit note, as its lines are written: the
// ledger of its line with the largest debit (ties: the first line), which
// names the customer when it is a debtor; the non-tax lines per ledger (a
// ledger and whether the line is an exempt supply, as `ledger_id * 2 +
// exempt`) for its first two such keys, with their amounts on the
// document's side (credits of a sale, debits of a credit note) in whole
// paise; and its tax lines per GST head. The customer's group and a
// ledger's nature and code are read when a report is made. `odd` counts
// what these figures cannot stand for: a third key, an amount that is not
// whole paise, a GST head on a line that is no tax line; such a document
// is read from its lines.
const char* const GST_DOC_SUMS_TABLE =
    "CREATE TABLE gst_doc_sums (company_id INTEGER NOT NULL, voucher_date TEXT NOT NULL, voucher_id INTEGER NOT NULL, "
    "credit_note INTEGER NOT NULL, party_ledger INTEGER, party_dr REAL, party_line INTEGER, key_a INTEGER, "
    "amount_a INTEGER NOT NULL, key_b INTEGER, amount_b INTEGER NOT NULL, cgst INTEGER NOT NULL, "
    "sgst INTEGER NOT NULL, igst INTEGER NOT NULL, odd INTEGER NOT NULL, "
    "PRIMARY KEY (company_id, voucher_date, voucher_id)) WITHOUT ROWID";

// Whether voucher `v` is a live sales document or credit note.
QString live_document(const QString& v)
{
    return QStringLiteral("%1.is_cancelled = 0 AND %2")
        .arg(v, one_of(v + QStringLiteral(".voucher_type"), {"SALES", "CREDIT_NOTE"}));
}

// Line `l`'s key, and its amount on the document's side in whole paise,
// of a credit note when `credit_note` (an SQL value) is true.
QString doc_key(const QString& l)
{
    return QStringLiteral("(%1.ledger_id * 2 + (%1.tax_type IS 'EXEMPT'))").arg(l);
}
QString doc_side(const QString& l, const QString& credit_note)
{
    return QStringLiteral("(CASE WHEN %2 THEN %1.dr_amount ELSE %1.cr_amount END)").arg(l, credit_note);
}
QString doc_paise(const QString& l, const QString& credit_note)
{
    return QStringLiteral("CAST(round(%1 * 100) AS INTEGER)").arg(doc_side(l, credit_note));
}
// 1 where line `l` holds what the kept figures cannot stand for, apart from
// a third key (never NULL: a line may have no tax type at all).
QString doc_odd_line(const QString& l, const QString& credit_note)
{
    return QStringLiteral("((round(%1 * 100) / 100.0 <> %1) + (%2.is_tax_line <> 0 AND %2.is_tax_line <> 1) + "
                          "(%2.is_tax_line = 0 AND COALESCE(%3, 0)))")
        .arg(doc_side(l, credit_note), l, one_of(l + QStringLiteral(".tax_type"), {"CGST", "SGST", "IGST"}));
}
QString doc_head(const QString& l, const QString& credit_note, const char* head)
{
    return QStringLiteral("CASE WHEN %1.is_tax_line = 1 AND %1.tax_type = '%2' THEN %3 ELSE 0 END")
        .arg(l, QLatin1String(head), doc_paise(l, credit_note));
}

const QString DOC_COLUMNS =
    QStringLiteral("company_id, voucher_date, voucher_id, credit_note, party_ledger, party_dr, party_line, key_a, "
                   "amount_a, key_b, amount_b, cgst, sgst, igst, odd");

// The rows of the live documents among vouchers `v` that pass `filter`,
// made from their lines.
QString doc_rows(const QString& filter)
{
    const QString x = QStringLiteral("x"), cn = QStringLiteral("s.cn");
    const QString lines = QStringLiteral("FROM voucher_lines x WHERE x.voucher_id = s.id");
    const QString party = QStringLiteral("(SELECT x.%1 ") + lines + QStringLiteral(" ORDER BY x.dr_amount DESC, x.id LIMIT 1)");
    const auto sum = [&](const QString& what, const QString& where) {
        return QStringLiteral("(SELECT COALESCE(SUM(%1), 0) %2%3)").arg(what, lines, where);
    };
    const QString first_key = QStringLiteral("(SELECT %1 FROM voucher_lines y WHERE y.voucher_id = %2.id AND "
                                             "y.is_tax_line = 0%3 ORDER BY y.id LIMIT 1)");
    const QString y_key = doc_key(QStringLiteral("y"));
    return QStringLiteral("SELECT s.company_id, s.voucher_date, s.id, s.cn, ") + party.arg(QStringLiteral("ledger_id"))
           + QStringLiteral(", ") + party.arg(QStringLiteral("dr_amount")) + QStringLiteral(", ")
           + party.arg(QStringLiteral("id")) + QStringLiteral(", s.ka, ")
           + sum(doc_paise(x, cn), QStringLiteral(" AND x.is_tax_line = 0 AND %1 = s.ka").arg(doc_key(x)))
           + QStringLiteral(", s.kb, ")
           + sum(doc_paise(x, cn), QStringLiteral(" AND x.is_tax_line = 0 AND %1 = s.kb").arg(doc_key(x)))
           + QStringLiteral(", ") + sum(doc_head(x, cn, "CGST"), {}) + QStringLiteral(", ")
           + sum(doc_head(x, cn, "SGST"), {}) + QStringLiteral(", ") + sum(doc_head(x, cn, "IGST"), {})
           + QStringLiteral(", ")
           + sum(QStringLiteral("(x.is_tax_line = 0 AND %1 IS NOT s.ka AND %1 IS NOT s.kb) + %2")
                     .arg(doc_key(x), doc_odd_line(x, cn)),
                 {})
           + QStringLiteral(" FROM (SELECT t.*, ") + first_key.arg(y_key, QStringLiteral("t"), QStringLiteral(" AND ") + y_key + QStringLiteral(" IS NOT t.ka"))
           + QStringLiteral(" AS kb FROM (SELECT v.company_id, v.voucher_date, v.id, v.voucher_type = 'CREDIT_NOTE' AS cn, ")
           + first_key.arg(y_key, QStringLiteral("v"), QString())
           + QStringLiteral(" AS ka FROM vouchers v WHERE ") + live_document(QStringLiteral("v")) + QStringLiteral(" AND ")
           + filter + QStringLiteral(") t) s");
}

// Voucher `id`'s row (an SQL value: NEW.voucher_id, OLD.id...) made afresh.
QString doc_refill(const QString& id)
{
    return QStringLiteral("DELETE FROM gst_doc_sums WHERE voucher_id = %1 AND company_id = (SELECT company_id FROM "
                          "vouchers WHERE id = %1) AND voucher_date = (SELECT voucher_date FROM vouchers WHERE id = %1); "
                          "INSERT INTO gst_doc_sums (")
               .arg(id)
           + DOC_COLUMNS + QStringLiteral(") ") + doc_rows(QStringLiteral("v.id = %1").arg(id)) + QStringLiteral("; ");
}

QString doc_remove(const QString& v)
{
    return QStringLiteral("DELETE FROM gst_doc_sums WHERE company_id = %1.company_id AND voucher_date = "
                          "%1.voucher_date AND voucher_id = %1.id; ")
        .arg(v);
}

// A line written onto a document: its figures added to the document's,
// the common road of every posting.
QString doc_line_added()
{
    const QString N = QStringLiteral("NEW"), cn = QStringLiteral("credit_note");
    const QString key = doc_key(N);
    const QString party = QStringLiteral("(party_ledger IS NULL OR NEW.dr_amount > party_dr OR "
                                         "(NEW.dr_amount = party_dr AND NEW.id < party_line))");
    const QString value = QStringLiteral("NEW.is_tax_line = 0");
    const QString other = QStringLiteral("%1 AND key_a IS NOT NULL AND key_a IS NOT %2").arg(value, key);
    return QStringLiteral("UPDATE gst_doc_sums SET party_ledger = CASE WHEN %1 THEN NEW.ledger_id ELSE party_ledger END, "
                          "party_dr = CASE WHEN %1 THEN NEW.dr_amount ELSE party_dr END, "
                          "party_line = CASE WHEN %1 THEN NEW.id ELSE party_line END, ")
               .arg(party)
           + QStringLiteral("key_a = CASE WHEN %1 AND key_a IS NULL THEN %2 ELSE key_a END, "
                            "amount_a = amount_a + CASE WHEN %1 AND (key_a IS NULL OR key_a = %2) THEN %3 ELSE 0 END, ")
                 .arg(value, key, doc_paise(N, cn))
           + QStringLiteral("key_b = CASE WHEN %1 AND key_b IS NULL THEN %2 ELSE key_b END, "
                            "amount_b = amount_b + CASE WHEN %1 AND (key_b IS NULL OR key_b = %2) THEN %3 ELSE 0 END, ")
                 .arg(other, key, doc_paise(N, cn))
           + QStringLiteral("cgst = cgst + %1, sgst = sgst + %2, igst = igst + %3, ")
                 .arg(doc_head(N, cn, "CGST"), doc_head(N, cn, "SGST"), doc_head(N, cn, "IGST"))
           + QStringLiteral("odd = odd + (%1 AND key_b IS NOT NULL AND key_b IS NOT %2) + %3 ")
                 .arg(other, key, doc_odd_line(N, cn))
           + QStringLiteral("WHERE company_id = (SELECT company_id FROM vouchers WHERE id = NEW.voucher_id) AND "
                            "voucher_date = (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id) AND "
                            "voucher_id = NEW.voucher_id; ");
}

const std::vector<KeptTrigger>& gst_doc_triggers()
{
    static const std::vector<KeptTrigger> triggers = [] {
        const std::pair<const char*, QString> defs[] = {
            // A voucher has no lines yet (they refer to it): its row starts
            // empty, without reading any.
            {"trg_gst_docs_voucher_insert",
             QStringLiteral("AFTER INSERT ON vouchers WHEN ") + live_document(QStringLiteral("NEW"))
                 + QStringLiteral(" BEGIN INSERT INTO gst_doc_sums (") + DOC_COLUMNS
                 + QStringLiteral(") VALUES (NEW.company_id, NEW.voucher_date, NEW.id, NEW.voucher_type = 'CREDIT_NOTE', "
                                  "NULL, NULL, NULL, NULL, 0, NULL, 0, 0, 0, 0, 0); ")},
            {"trg_gst_docs_line_insert", QStringLiteral("AFTER INSERT ON voucher_lines BEGIN ") + doc_line_added()},
            {"trg_gst_docs_line_delete",
             QStringLiteral("AFTER DELETE ON voucher_lines BEGIN ") + doc_refill(QStringLiteral("OLD.voucher_id"))},
            {"trg_gst_docs_line_update",
             QStringLiteral("AFTER UPDATE OF id, voucher_id, ledger_id, dr_amount, cr_amount, is_tax_line, tax_type "
                            "ON voucher_lines BEGIN ")
                 + doc_refill(QStringLiteral("OLD.voucher_id")) + doc_refill(QStringLiteral("NEW.voucher_id"))},
            {"trg_gst_docs_voucher_delete",
             QStringLiteral("BEFORE DELETE ON vouchers BEGIN ") + doc_remove(QStringLiteral("OLD"))},
            {"trg_gst_docs_voucher_update",
             VOUCHER_MOVED + doc_remove(QStringLiteral("OLD")) + doc_refill(QStringLiteral("NEW.id"))},
        };
        return kept_triggers({std::begin(defs), std::end(defs)});
    }();
    return triggers;
}

// The rows of the live documents of one company (of every company when
// `company` is 0), into a table that holds none of them: every document's
// lines in one pass in the order of their ids, each line's figures by the
// triggers' own expressions, put together as the triggers would. (A row's
// figures read by subqueries per document took half a minute for a
// township's years.)
void fill_gst_docs(Connection& conn, qint64 company)
{
    const QString x = QStringLiteral("x"), cn = QStringLiteral("(v.voucher_type = 'CREDIT_NOTE')");
    RowReader lines(conn,
                    QStringLiteral("SELECT v.company_id, v.voucher_date, v.id, %1, x.id, x.ledger_id, x.dr_amount, "
                                   "x.is_tax_line = 0, %2, %3, %4, %5, %6, %7 FROM vouchers v "
                                   "LEFT JOIN voucher_lines x ON x.voucher_id = v.id WHERE %8 "
                                   "AND (?1 = 0 OR v.company_id = ?1) ORDER BY v.id, x.id")
                        .arg(cn, doc_key(x), doc_paise(x, cn), doc_odd_line(x, cn), doc_head(x, cn, "CGST"),
                             doc_head(x, cn, "SGST"), doc_head(x, cn, "IGST"), live_document(QStringLiteral("v"))),
                    {company});
    RowWriter insert(conn, QStringLiteral("INSERT INTO gst_doc_sums (") + DOC_COLUMNS
                               + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    struct Doc {
        qint64 company = 0, id = -1;
        QString date;
        bool credit_note = false;
        std::optional<qint64> party_ledger, party_line, key_a, key_b;
        double party_dr = 0.0;
        qint64 amount_a = 0, amount_b = 0, heads[3] = {0, 0, 0}, odd = 0;
    } d;
    const auto nullable = [](const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); };
    const auto write = [&] {
        if (d.id < 0)
            return;
        insert.run({d.company, d.date, d.id, int(d.credit_note), nullable(d.party_ledger),
                    d.party_ledger ? QVariant(d.party_dr) : QVariant(), nullable(d.party_line), nullable(d.key_a),
                    d.amount_a, nullable(d.key_b), d.amount_b, d.heads[0], d.heads[1], d.heads[2], d.odd});
    };
    while (lines.next()) {
        if (lines.integer(2) != d.id) {
            write();
            d = Doc{};
            d.company = lines.integer(0);
            d.date = QString::fromUtf8(lines.utf8(1));
            d.id = lines.integer(2);
            d.credit_note = lines.integer(3) != 0;
        }
        if (lines.is_null(4))
            continue; // a document without lines
        const qint64 line = lines.integer(4);
        const double dr = lines.real(6);
        if (!d.party_ledger || dr > d.party_dr || (dr == d.party_dr && line < *d.party_line)) {
            d.party_ledger = lines.integer(5);
            d.party_dr = dr;
            d.party_line = line;
        }
        if (lines.integer(7) != 0) {
            const qint64 key = lines.integer(8), paise = lines.integer(9);
            if (!d.key_a || *d.key_a == key) {
                d.key_a = key;
                d.amount_a += paise;
            } else if (!d.key_b || *d.key_b == key) {
                d.key_b = key;
                d.amount_b += paise;
            } else {
                ++d.odd;
            }
        }
        d.odd += lines.integer(10);
        for (int h = 0; h < 3; ++h)
            d.heads[h] += lines.integer(11 + h);
    }
    write();
}

// What the GSTR-1 register adds up, per company, day and the customer's
// registration (a GSTIN of more than blanks) and state as its ledger holds
// it, in whole paise signed as shown (a credit note's negative), each kept
// document's row read as the register reads it: `invoices` counts the
// documents listed (not those of exempt supplies alone), `exempt_docs`
// those with an exempt value. A document whose row cannot stand in for its
// lines (`odd`, or its line of the largest debit is no debtor's), or whose
// debtor sits deeper in the debtors' groups than right below them, is
// counted in `lines` alone, under no registration or state: a day holding
// one is read from its documents. A period's figures then cost its days, not its
// documents. The company's own state is read with the register.
const char* const GST_DOC_DAYS_TABLE =
    "CREATE TABLE gst_doc_days (company_id INTEGER NOT NULL, day TEXT NOT NULL, registered INTEGER NOT NULL, "
    "state TEXT NOT NULL, docs INTEGER NOT NULL, lines INTEGER NOT NULL, invoices INTEGER NOT NULL, "
    "taxable INTEGER NOT NULL, cgst INTEGER NOT NULL, sgst INTEGER NOT NULL, igst INTEGER NOT NULL, "
    "exempt INTEGER NOT NULL, exempt_docs INTEGER NOT NULL, "
    "PRIMARY KEY (company_id, day, registered, state)) WITHOUT ROWID";

// The characters QString::trimmed() takes off, as an SQL text: a GSTIN of
// these alone is no registration. (Written out, not as char() of their
// codes: a trigger would make each code ready at every line written.)
QString gstin_blanks()
{
    QString out = QStringLiteral("'");
    for (const char16_t c : {u'\t', u'\n', u'\v', u'\f', u'\r', u' ', u'\u0085', u'\u00a0', u'\u1680', u'\u2000',
                             u'\u2001', u'\u2002', u'\u2003', u'\u2004', u'\u2005', u'\u2006', u'\u2007', u'\u2008',
                             u'\u2009', u'\u200a', u'\u2028', u'\u2029', u'\u202f', u'\u205f', u'\u3000'})
        out += QChar(c);
    return out + QLatin1Char('\'');
}

// Whether group `g` (a joined row, maybe missing) is "Sundry Debtors" or
// sits right below it, where nearly every party is. A party further down
// the tree counts as none here: its documents are read from their rows,
// which the register reads with the whole tree (no walk up it is made at
// every line written).
QString debtor_group(const QString& g)
{
    return QStringLiteral("CASE WHEN %1.id IS NULL THEN 0 WHEN %1.name = 'Sundry Debtors' THEN 1 "
                          "WHEN %1.parent_id IS NULL THEN 0 ELSE "
                          "COALESCE((SELECT name = 'Sundry Debtors' FROM account_groups WHERE id = %1.parent_id), 0) END")
        .arg(g);
}

// `sign` times the day rows of the documents of gst_doc_sums rows `r` from
// `source` (a FROM clause naming them r) that pass `filter`, added in; of
// one row, the `single` row of a trigger, without a GROUP BY (a sorter made
// at every line written costs more than all the rest). `extra` adds columns
// of r to each document read (", r.sign"), for `sign` to name.
QString day_rows(const QString& sign, const QString& source, const QString& filter, bool single = false,
                 const QString& extra = {})
{
    // A key's amount when its ledger is an income ledger, of exempt
    // supplies (`exempt` 1) or not.
    const auto part = [](const char* key, const char* amount, const char* g, int exempt) {
        return QStringLiteral("CASE WHEN %3.nature = 'INCOME' AND (r.%1 & 1) = %4 THEN r.%2 ELSE 0 END")
            .arg(QLatin1String(key), QLatin1String(amount), QLatin1String(g))
            .arg(exempt);
    };
    const QString doc =
        QStringLiteral("SELECT r.company_id, r.voucher_date AS day, "
                       "(r.odd <> 0 OR (r.party_ledger IS NOT NULL AND NOT (%1))) AS lines, "
                       "CASE WHEN pl.gstin IS NULL OR pl.gstin = '' THEN 0 ELSE trim(pl.gstin, %2) <> '' END AS registered, "
                       "COALESCE(pl.state_code, '') AS state, "
                       "CASE WHEN r.credit_note <> 0 THEN -1 ELSE 1 END AS s, %3 + %4 AS taxable, %5 + %6 AS exempt, "
                       "r.cgst, r.sgst, r.igst%10 FROM %7 "
                       "LEFT JOIN ledgers pl ON pl.id = r.party_ledger LEFT JOIN account_groups pg ON pg.id = pl.group_id "
                       "LEFT JOIN ledgers la ON la.id = r.key_a / 2 LEFT JOIN account_groups ga ON ga.id = la.group_id "
                       "LEFT JOIN ledgers lb ON lb.id = r.key_b / 2 LEFT JOIN account_groups gb ON gb.id = lb.group_id "
                       "WHERE %8%9")
            .arg(debtor_group(QStringLiteral("pg")), gstin_blanks(), part("key_a", "amount_a", "ga", 0),
                 part("key_b", "amount_b", "gb", 0), part("key_a", "amount_a", "ga", 1),
                 part("key_b", "amount_b", "gb", 1), source, filter,
                 // The LIMIT keeps SQLite from writing the document's
                 // expressions into each of the figures below, where each
                 // would be worked out again (and, in a trigger, its
                 // registers made ready at every line written).
                 QStringLiteral(" LIMIT -1"), extra);
    // Each figure of a document read from its lines is left to that read.
    const auto kept = [](const QString& x) { return QStringLiteral("CASE WHEN lines THEN 0 ELSE %1 END").arg(x); };
    const QString listed = QStringLiteral("NOT (exempt <> 0 AND taxable = 0 AND cgst = 0 AND sgst = 0 AND igst = 0)");
    const auto sum = [&](const QString& x) {
        return single ? QStringLiteral("%1 * (%2)").arg(sign, x) : QStringLiteral("%1 * SUM(%2)").arg(sign, x);
    };
    return QStringLiteral("INSERT INTO gst_doc_days (company_id, day, registered, state, docs, lines, invoices, taxable, "
                          "cgst, sgst, igst, exempt, exempt_docs) SELECT company_id, day, %1, "
                          "CASE WHEN lines THEN '' ELSE state END, %2, %3, %4, %5, %6, %7, %8, %9, ")
               .arg(kept(QStringLiteral("registered")), single ? sign : sign + QStringLiteral(" * COUNT(*)"),
                    sum(QStringLiteral("lines")), sum(kept(listed)), sum(kept(QStringLiteral("s * taxable"))),
                    sum(kept(QStringLiteral("s * cgst"))), sum(kept(QStringLiteral("s * sgst"))),
                    sum(kept(QStringLiteral("s * igst"))), sum(kept(QStringLiteral("s * exempt"))))
           + sum(kept(QStringLiteral("exempt <> 0"))) + QStringLiteral(" FROM (") + doc
           + (single ? QStringLiteral(") WHERE 1") : QStringLiteral(") GROUP BY 1, 2, 3, 4"))
           + QStringLiteral(" ON CONFLICT (company_id, day, registered, state) DO UPDATE SET "
                            "docs = docs + excluded.docs, lines = lines + excluded.lines, "
                            "invoices = invoices + excluded.invoices, taxable = taxable + excluded.taxable, "
                            "cgst = cgst + excluded.cgst, sgst = sgst + excluded.sgst, igst = igst + excluded.igst, "
                            "exempt = exempt + excluded.exempt, exempt_docs = exempt_docs + excluded.exempt_docs; ");
}

// The columns of gst_doc_sums the day rows read, of trigger row `row` (NEW
// or OLD): its values, cheaper than a look-up of the row in the table by its
// key (which costs more than all the ledgers joined to it).
QString row_values(const QString& row)
{
    QStringList columns;
    for (const char* c : {"company_id", "voucher_date", "credit_note", "party_ledger", "key_a", "amount_a", "key_b",
                          "amount_b", "cgst", "sgst", "igst", "odd"})
        columns << QStringLiteral("%1.%2 AS %2").arg(row, QLatin1String(c));
    return columns.join(QStringLiteral(", "));
}

// The document of trigger row `row` (NEW or OLD).
QString doc_row(const QString& sign, const QString& row)
{
    return day_rows(sign, QStringLiteral("(SELECT %1) r").arg(row_values(row)), QStringLiteral("1"), true);
}

// An updated document: its old row taken out and the new one put in, by one
// statement over the two (what a trigger fires costs its registers made
// ready, run or not, which two statements or two triggers double).
QString doc_row_changed()
{
    return day_rows(QStringLiteral("sign"),
                    QStringLiteral("(SELECT -1 AS sign, %1 UNION ALL SELECT 1, %2) r")
                        .arg(row_values(QStringLiteral("OLD")), row_values(QStringLiteral("NEW"))),
                    QStringLiteral("1"), true, QStringLiteral(", r.sign"));
}

// The documents with a line on ledgers `ledgers` (an SQL list): those a
// change of a ledger's group, GSTIN or state may read otherwise.
QString ledger_docs(const QString& sign, const QString& ledgers)
{
    return day_rows(sign,
                    QStringLiteral("(SELECT DISTINCT voucher_id FROM voucher_lines WHERE ledger_id IN %1) x "
                                   "JOIN vouchers v ON v.id = x.voucher_id JOIN gst_doc_sums r ON "
                                   "r.company_id = v.company_id AND r.voucher_date = v.voucher_date AND r.voucher_id = v.id")
                        .arg(ledgers),
                    QStringLiteral("1"));
}

// Every company's day rows made afresh from the documents' rows: the groups'
// tree or natures changed (rare, and any ledger may sit below).
const QString DAYS_REFILLED =
    QStringLiteral("DELETE FROM gst_doc_days; ") + day_rows(QStringLiteral("1"), QStringLiteral("gst_doc_sums r"),
                                                            QStringLiteral("1"));

const std::vector<KeptTrigger>& gst_day_triggers()
{
    static const std::vector<KeptTrigger> triggers = [] {
        const QString plus = QStringLiteral("1"), minus = QStringLiteral("-1");
        const QString NEW = QStringLiteral("NEW"), OLD = QStringLiteral("OLD");
        const QString ledger_changed = QStringLiteral(
            "UPDATE OF id, group_id, gstin, state_code ON ledgers WHEN OLD.id IS NOT NEW.id OR "
            "OLD.group_id IS NOT NEW.group_id OR OLD.gstin IS NOT NEW.gstin OR OLD.state_code IS NOT NEW.state_code BEGIN ");
        const QString both = QStringLiteral("(OLD.id, NEW.id)"), old_one = QStringLiteral("(OLD.id)");
        const std::pair<const char*, QString> defs[] = {
            // A document's row taken out as it goes, put in as it comes, both
            // when it changes.
            {"trg_gst_days_doc_insert", QStringLiteral("AFTER INSERT ON gst_doc_sums BEGIN ") + doc_row(plus, NEW)},
            {"trg_gst_days_doc_delete", QStringLiteral("BEFORE DELETE ON gst_doc_sums BEGIN ") + doc_row(minus, OLD)},
            {"trg_gst_days_doc_update", QStringLiteral("AFTER UPDATE ON gst_doc_sums BEGIN ") + doc_row_changed()},
            // A ledger's documents taken out as it was read, then put back
            // as it is now read.
            {"trg_gst_days_ledger_before", QStringLiteral("BEFORE ") + ledger_changed + ledger_docs(minus, both)},
            {"trg_gst_days_ledger_after", QStringLiteral("AFTER ") + ledger_changed + ledger_docs(plus, both)},
            {"trg_gst_days_ledger_delete_before",
             QStringLiteral("BEFORE DELETE ON ledgers BEGIN ") + ledger_docs(minus, old_one)},
            {"trg_gst_days_ledger_delete_after",
             QStringLiteral("AFTER DELETE ON ledgers BEGIN ") + ledger_docs(plus, old_one)},
            // Only what decides a debtor or an income ledger: the tree, a
            // group named "Sundry Debtors", an income nature.
            {"trg_gst_days_group",
             QStringLiteral("AFTER UPDATE OF id, parent_id, name, nature ON account_groups WHEN OLD.id IS NOT NEW.id "
                            "OR OLD.parent_id IS NOT NEW.parent_id OR (OLD.nature = 'INCOME') IS NOT "
                            "(NEW.nature = 'INCOME') OR (OLD.name IS NOT NEW.name AND (OLD.name = 'Sundry Debtors' "
                            "OR NEW.name = 'Sundry Debtors')) BEGIN ")
                 + DAYS_REFILLED},
            {"trg_gst_days_group_delete",
             QStringLiteral("AFTER DELETE ON account_groups WHEN EXISTS (SELECT 1 FROM ledgers WHERE group_id = OLD.id) "
                            "OR EXISTS (SELECT 1 FROM account_groups WHERE parent_id = OLD.id) BEGIN ")
                 + DAYS_REFILLED},
        };
        return kept_triggers({std::begin(defs), std::end(defs)});
    }();
    return triggers;
}

// The day rows of one company (of every company when `company` is 0) from
// its documents' rows, into a table that holds none of them.
void fill_gst_days(Connection& conn, qint64 company)
{
    conn.execute(day_rows(QStringLiteral("1"), QStringLiteral("gst_doc_sums r"),
                          QStringLiteral("(?1 = 0 OR r.company_id = ?1)")),
                 {company});
}

} // namespace

const KeptSums& kept_sums::gst_day_sums()
{
    static const KeptSums sums{{{QStringLiteral("gst_day_sums"), QString::fromLatin1(GST_DAY_SUMS_TABLE)}},
                               gst_sums_triggers(),
                               fill_gst_sums,
                               {},
                               nullptr};
    return sums;
}

// The documents' rows on their own: a file that has the day sums but not
// these makes only these.
const KeptSums& kept_sums::gst_documents()
{
    static const KeptSums sums{{{QStringLiteral("gst_doc_sums"), QString::fromLatin1(GST_DOC_SUMS_TABLE)}},
                               gst_doc_triggers(),
                               fill_gst_docs,
                               {},
                               nullptr};
    return sums;
}

// Made from the documents' rows, so afresh with them.
const KeptSums& kept_sums::gst_document_days()
{
    static const KeptSums sums{
        {{QStringLiteral("gst_doc_days"), QString::fromLatin1(GST_DOC_DAYS_TABLE)}},
        gst_day_triggers(),
        fill_gst_days,
        // Earlier versions took a document's row out before an update.
        {QStringLiteral("DROP TRIGGER IF EXISTS trg_gst_days_doc_update_before")},
        &gst_documents(),
    };
    return sums;
}
