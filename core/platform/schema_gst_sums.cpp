#include "core/platform/schema.h"

#include "core/platform/database.h"

#include <QStringList>

#include <initializer_list>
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

struct GstSumsTrigger {
    QString name;
    QString sql;
};

const std::vector<GstSumsTrigger>& gst_sums_triggers()
{
    static const std::vector<GstSumsTrigger> triggers = [] {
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
            {"trg_gst_sums_voucher_update",
             QStringLiteral("AFTER UPDATE OF company_id, voucher_date, voucher_type, is_cancelled ON vouchers "
                            "WHEN OLD.company_id IS NOT NEW.company_id OR OLD.voucher_date IS NOT NEW.voucher_date "
                            "OR OLD.voucher_type IS NOT NEW.voucher_type "
                            "OR OLD.is_cancelled IS NOT NEW.is_cancelled BEGIN ") +
                 voucher_upsert(minus, OLD) + voucher_upsert(plus, NEW)},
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
        std::vector<GstSumsTrigger> out;
        for (const auto& [name, body] : defs)
            out.push_back({QString::fromLatin1(name),
                           QStringLiteral("CREATE TRIGGER %1 %2END").arg(QString::fromLatin1(name), body)});
        return out;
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

void drop_gst_sums_triggers(Connection& conn)
{
    for (const GstSumsTrigger& t : gst_sums_triggers())
        conn.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + t.name);
}

void make_gst_sums_triggers(Connection& conn)
{
    for (const GstSumsTrigger& t : gst_sums_triggers())
        conn.execute(t.sql);
}

} // namespace

void apply_gst_sums(Connection& conn)
{
    // As this version makes them, or made afresh from the lines, once.
    std::vector<std::pair<QString, QString>> objects = {
        {QStringLiteral("gst_day_sums"), QString::fromLatin1(GST_DAY_SUMS_TABLE)}};
    for (const GstSumsTrigger& t : gst_sums_triggers())
        objects.emplace_back(t.name, t.sql);
    if (schema_objects_as_made(conn, objects))
        return;
    drop_gst_sums_triggers(conn);
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS gst_day_sums"));
    conn.execute(QString::fromLatin1(GST_DAY_SUMS_TABLE));
    fill_gst_sums(conn, 0);
    make_gst_sums_triggers(conn);
}

void set_aside_gst_sums(Connection& conn) { drop_gst_sums_triggers(conn); }

void restore_gst_sums(Connection& conn, qint64 company_id)
{
    conn.execute(QStringLiteral("DELETE FROM gst_day_sums WHERE company_id = ?"), {company_id});
    fill_gst_sums(conn, company_id);
    make_gst_sums_triggers(conn);
}
