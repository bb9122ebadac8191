#include "core/books/kept_sums.h"

#include "core/platform/database.h"

#include <utility>
#include <vector>

// What a party's vouchers brought it and have not yet set against its
// bills, kept beside the lines: one row for each voucher of a party ledger
// with some of it left (a debtor's credits, a creditor's debits), holding
// `net`, the credit less the debit of its lines on that ledger, and
// `settled`, what its allocations set against bills of that ledger. A
// party's credit left is then read from its few rows, not from every
// voucher it ever had. Triggers keep the rows, whatever writes the lines,
// the vouchers, the allocations, the ledgers' groups or the groups' tree;
// each row is worked out again from its lines and allocations, as a reader
// would sum them. Ledgers outside the party groups have none.
namespace {

const char* const VOUCHER_CREDITS_TABLE =
    "CREATE TABLE ledger_voucher_credits (company_id INTEGER NOT NULL, ledger_id INTEGER NOT NULL, "
    "voucher_id INTEGER NOT NULL, net REAL NOT NULL, settled REAL NOT NULL, "
    "PRIMARY KEY (ledger_id, voucher_id)) WITHOUT ROWID";

// 1 when ledger `ledger` (an SQL value) is a debtor, -1 a creditor, NULL
// any other: the nearest party group up from its own group, as
// party_groups::party_root finds it (a cycle in the parents ends the walk).
// Asked at every line written: the ledger's group and its parent are looked
// at directly (where nearly every ledger's answer is), the rest of the way
// up walked only for a ledger deeper in the tree.
QString side_of(const QString& ledger)
{
    const auto root = [](const QString& g) {
        return QStringLiteral("(%1.name = 'Sundry Debtors' OR %1.name = 'Sundry Creditors')").arg(g);
    };
    const auto side = [](const QString& g) {
        return QStringLiteral("CASE %1.name WHEN 'Sundry Debtors' THEN 1 ELSE -1 END").arg(g);
    };
    return QStringLiteral(
               "(SELECT CASE WHEN %2 THEN %3 WHEN g1.id IS NULL THEN NULL WHEN %4 THEN %5 "
               "WHEN g1.parent_id IS NULL THEN NULL ELSE "
               "(WITH RECURSIVE up(id, parent, name) AS (SELECT g.id, g.parent_id, g.name FROM account_groups g "
               "WHERE g.id = g1.parent_id "
               "UNION SELECT g.id, g.parent_id, g.name FROM account_groups g JOIN up ON g.id = up.parent "
               "WHERE up.name <> 'Sundry Debtors' AND up.name <> 'Sundry Creditors') "
               "SELECT CASE name WHEN 'Sundry Debtors' THEN 1 ELSE -1 END FROM up "
               "WHERE name = 'Sundry Debtors' OR name = 'Sundry Creditors' LIMIT 1) END "
               "FROM ledgers l JOIN account_groups g0 ON g0.id = l.group_id "
               "LEFT JOIN account_groups g1 ON g1.id = g0.parent_id WHERE l.id = %1)")
        .arg(ledger, root(QStringLiteral("g0")), side(QStringLiteral("g0")), root(QStringLiteral("g1")),
             side(QStringLiteral("g1")));
}

// What a voucher `v` set against bills of ledger `ledger`.
QString settled_of(const QString& ledger, const QString& v)
{
    return QStringLiteral("COALESCE((SELECT SUM(a.amount) FROM bill_allocations a WHERE a.company_id = %2.company_id "
                          "AND a.ledger_id = %1 AND a.voucher_id = %2.id AND a.bill_ref_id IS NOT NULL), 0)")
        .arg(ledger, v);
}

const QString CREDITS_INTO = QStringLiteral("INSERT INTO ledger_voucher_credits (company_id, ledger_id, voucher_id, net, "
                                    "settled) SELECT company_id, ledger_id, voucher_id, net, settled FROM ");
const QString LEFT_ONLY = QStringLiteral(" WHERE side * net - settled > 0.001; ");

// The row of ledger `ledger` and voucher `voucher` (SQL values) worked out again.
QString refigured(const QString& ledger, const QString& voucher)
{
    return QStringLiteral("DELETE FROM ledger_voucher_credits WHERE ledger_id = %1 AND voucher_id = %2; ")
               .arg(ledger, voucher)
           + CREDITS_INTO
           + QStringLiteral("(SELECT v.company_id, %1 AS ledger_id, v.id AS voucher_id, s.side, "
                            "COALESCE((SELECT SUM(vl.cr_amount) - SUM(vl.dr_amount) FROM voucher_lines vl "
                            "WHERE vl.ledger_id = %1 AND vl.voucher_id = v.id), 0) AS net, %3 AS settled "
                            "FROM vouchers v, (SELECT %4 AS side) s WHERE v.id = %2 AND v.is_cancelled = 0 "
                            "AND s.side IS NOT NULL)")
                 .arg(ledger, voucher, settled_of(ledger, QStringLiteral("v")), side_of(ledger))
           + LEFT_ONLY;
}

// The rows of the live vouchers' party lines, of the ledgers `ledgers` (a
// subquery of ledger ids) and the vouchers that pass `voucher_filter`.
QString filled(const QString& ledgers, const QString& voucher_filter)
{
    return CREDITS_INTO
           + QStringLiteral("(SELECT v.company_id, vl.ledger_id, vl.voucher_id, p.side, "
                            "SUM(vl.cr_amount) - SUM(vl.dr_amount) AS net, %1 AS settled "
                            "FROM (SELECT pl.id, %2 AS side FROM ledgers pl WHERE pl.id IN %3) p "
                            "CROSS JOIN voucher_lines vl ON vl.ledger_id = p.id "
                            "JOIN vouchers v ON v.id = vl.voucher_id AND v.is_cancelled = 0 "
                            "WHERE p.side IS NOT NULL AND %4 GROUP BY vl.ledger_id, vl.voucher_id)")
                 .arg(settled_of(QStringLiteral("vl.ledger_id"), QStringLiteral("v")), side_of(QStringLiteral("pl.id")),
                      ledgers, voucher_filter)
           + LEFT_ONLY;
}

const std::vector<KeptTrigger>& voucher_credits_triggers()
{
    static const std::vector<KeptTrigger> triggers = [] {
        const auto line = [](const char* row) -> QString {
            const QString r = QString::fromLatin1(row);
            return refigured(r + QStringLiteral(".ledger_id"), r + QStringLiteral(".voucher_id"));
        };
        // A line of a ledger outside the party groups changes no row.
        const auto party = [](const char* row) -> QString {
            return side_of(QString::fromLatin1(row) + QStringLiteral(".ledger_id")) + QStringLiteral(" IS NOT NULL");
        };
        const QString voucher_rows_gone =
            QStringLiteral("DELETE FROM ledger_voucher_credits WHERE voucher_id = OLD.id AND ledger_id IN "
                           "(SELECT ledger_id FROM voucher_lines WHERE voucher_id = OLD.id); ");
        const QString company_refilled =
            QStringLiteral("DELETE FROM ledger_voucher_credits WHERE company_id = %1.company_id; ") +
            filled(QStringLiteral("(SELECT id FROM ledgers WHERE company_id = %1.company_id)"), QStringLiteral("1"));
        return kept_triggers({
            {"trg_voucher_credits_line_insert",
             QStringLiteral("AFTER INSERT ON voucher_lines WHEN ") + party("NEW") + QStringLiteral(" BEGIN ") +
                 line("NEW")},
            {"trg_voucher_credits_line_delete",
             QStringLiteral("AFTER DELETE ON voucher_lines WHEN ") + party("OLD") + QStringLiteral(" BEGIN ") +
                 line("OLD")},
            {"trg_voucher_credits_line_update",
             QStringLiteral("AFTER UPDATE OF voucher_id, ledger_id, dr_amount, cr_amount ON voucher_lines WHEN ") +
                 party("OLD") + QStringLiteral(" OR ") + party("NEW") + QStringLiteral(" BEGIN ") + line("OLD") +
                 line("NEW")},
            // Only allocations against a bill count as settled.
            {"trg_voucher_credits_allocation_insert",
             QStringLiteral("AFTER INSERT ON bill_allocations WHEN NEW.bill_ref_id IS NOT NULL BEGIN ") + line("NEW")},
            {"trg_voucher_credits_allocation_delete",
             QStringLiteral("AFTER DELETE ON bill_allocations WHEN OLD.bill_ref_id IS NOT NULL BEGIN ") + line("OLD")},
            {"trg_voucher_credits_allocation_update",
             QStringLiteral("AFTER UPDATE OF company_id, bill_ref_id, voucher_id, ledger_id, amount ON bill_allocations "
                            "WHEN OLD.bill_ref_id IS NOT NULL OR NEW.bill_ref_id IS NOT NULL BEGIN ") +
                 line("OLD") + line("NEW")},
            {"trg_voucher_credits_voucher_update",
             QStringLiteral("AFTER UPDATE OF id, company_id, is_cancelled ON vouchers "
                            "WHEN OLD.id IS NOT NEW.id OR OLD.company_id IS NOT NEW.company_id "
                            "OR OLD.is_cancelled IS NOT NEW.is_cancelled BEGIN ") +
                 voucher_rows_gone +
                 filled(QStringLiteral("(SELECT ledger_id FROM voucher_lines WHERE voucher_id = NEW.id)"),
                        QStringLiteral("v.id = NEW.id"))},
            // Before the row goes, while its lines still name its ledgers.
            {"trg_voucher_credits_voucher_delete", QStringLiteral("BEFORE DELETE ON vouchers BEGIN ") + voucher_rows_gone},
            // A ledger moved to another group may become a party, stop being
            // one or change sides; a group moved or renamed, any ledger below it.
            {"trg_voucher_credits_ledger_group",
             QStringLiteral("AFTER UPDATE OF id, company_id, group_id ON ledgers WHEN OLD.id IS NOT NEW.id "
                            "OR OLD.company_id IS NOT NEW.company_id OR OLD.group_id IS NOT NEW.group_id BEGIN "
                            "DELETE FROM ledger_voucher_credits WHERE ledger_id = OLD.id; ") +
                 filled(QStringLiteral("(NEW.id)"), QStringLiteral("1"))},
            {"trg_voucher_credits_ledger_delete",
             QStringLiteral("AFTER DELETE ON ledgers BEGIN DELETE FROM ledger_voucher_credits "
                            "WHERE ledger_id = OLD.id; ")},
            {"trg_voucher_credits_group_update",
             QStringLiteral("AFTER UPDATE OF id, parent_id, name ON account_groups WHEN OLD.id IS NOT NEW.id "
                            "OR OLD.parent_id IS NOT NEW.parent_id OR OLD.name IS NOT NEW.name BEGIN ") +
                 company_refilled.arg(QStringLiteral("NEW"))},
            {"trg_voucher_credits_group_delete",
             QStringLiteral("AFTER DELETE ON account_groups BEGIN ") + company_refilled.arg(QStringLiteral("OLD"))},
        });
    }();
    return triggers;
}

// The rows of the vouchers of one company (of every company when `company`
// is 0), into a table that holds none of them: each party's lines in ledger
// order, so the rows are appended in key order.
void fill_voucher_credits(Connection& conn, qint64 company)
{
    conn.execute(filled(QStringLiteral("(SELECT id FROM ledgers WHERE ?1 = 0 OR company_id = ?1)"), QStringLiteral("1")),
                 {company});
}

} // namespace

const KeptSums& kept_sums::voucher_credits()
{
    static const KeptSums sums{
        {{QStringLiteral("ledger_voucher_credits"), QString::fromLatin1(VOUCHER_CREDITS_TABLE)}},
        voucher_credits_triggers(),
        fill_voucher_credits,
        {},
        nullptr,
    };
    return sums;
}
