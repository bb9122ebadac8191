#include "core/books/party_groups.h"

#include <QSet>

#include <optional>
#include <stdexcept>

namespace party_groups {

namespace {

// Every group at or below a party root, with the root's name; UNION stops at
// a cycle in the parent chain.
const QString PARTY_TREE = QStringLiteral(
    "WITH RECURSIVE party_tree(id, root) AS ("
    "SELECT id, name FROM account_groups WHERE name IN ('Sundry Debtors', 'Sundry Creditors') "
    "UNION SELECT c.id, t.root FROM account_groups c JOIN party_tree t ON c.parent_id = t.id) ");

} // namespace

QString ids_under(const QString& root)
{
    if (root == DEBTORS)
        return QStringLiteral("(") + PARTY_TREE + QStringLiteral("SELECT id FROM party_tree WHERE root = 'Sundry Debtors')");
    if (root == CREDITORS)
        return QStringLiteral("(") + PARTY_TREE
               + QStringLiteral("SELECT id FROM party_tree WHERE root = 'Sundry Creditors')");
    throw std::invalid_argument("not a party group");
}

QString ids_under_either()
{
    return QStringLiteral("(") + PARTY_TREE + QStringLiteral("SELECT id FROM party_tree)");
}

QString roots_table()
{
    return QStringLiteral("(") + PARTY_TREE + QStringLiteral("SELECT id, root FROM party_tree)");
}

QString ids_under_named(const char* company_param, const char* name_param)
{
    return QStringLiteral("(WITH RECURSIVE named_tree(id) AS (SELECT id FROM account_groups WHERE company_id = %1 "
                          "AND name = %2 UNION SELECT c.id FROM account_groups c JOIN named_tree t "
                          "ON c.parent_id = t.id) SELECT id FROM named_tree)")
        .arg(QLatin1String(company_param), QLatin1String(name_param));
}

QString party_root(const Database& db, qint64 company_id, qint64 ledger_id)
{
    // Up from the ledger's own group to the nearest party root, a group by
    // its id at a time: nearly every party sits right in its root, and a
    // recursive query costs more to start than the one look-up. A group seen
    // twice is a cycle in the parent chain: no root above it.
    std::optional<Row> group = db.execute(QStringLiteral("SELECT g.id, g.parent_id, g.name FROM ledgers l "
                                                         "JOIN account_groups g ON g.id = l.group_id "
                                                         "WHERE l.id = ? AND l.company_id = ?"),
                                          {ledger_id, company_id})
                                   .fetchone();
    QSet<qint64> seen;
    while (group) {
        const QString name = (*group)[2].toString();
        if (name == DEBTORS || name == CREDITORS)
            return name;
        const QVariant parent = (*group)[1];
        if (parent.isNull() || seen.contains((*group)[0].toLongLong()))
            return {};
        seen.insert((*group)[0].toLongLong());
        group = db.execute(QStringLiteral("SELECT id, parent_id, name FROM account_groups WHERE id = ?"), {parent})
                    .fetchone();
    }
    return {};
}

bool ledger_under(const Database& db, qint64 company_id, qint64 ledger_id, const QString& group_name)
{
    return db
        .execute(QStringLiteral("SELECT 1 FROM ledgers l WHERE l.id = ? AND l.company_id = ? AND l.group_id IN ")
                     + ids_under_named(),
                 {ledger_id, company_id, company_id, group_name})
        .fetchone()
        .has_value();
}

} // namespace party_groups
