/*
 * Places page labels in a two-level menu of sections and groups. resolve() scans the RULES table
 * from the top and takes the first needle found in the lower-cased label; a label that no needle
 * fits lands in "More". build_tree() collects items under those names and then sorts them by the
 * ranks from the detail functions, which read their order from SECTION_ORDER and GROUP_ORDER.
 * Section and group names are matched as plain strings across the three tables, so a rename has to
 * be made in all of them or the name falls behind the listed ones.
 */
#include "ui/shell/menu_tree.h"

namespace menu_tree {

// Built in one place because the rules, the order tables and the rank lookups compare this text
// exactly, middle dot included.
QString society_section() { return QStringLiteral("RWA \u00B7 Society"); }

const QStringList& SECTION_ORDER()
{
    static const QStringList order = {society_section(),           QStringLiteral("Accounting"),
                                      QStringLiteral("Reports"),    QStringLiteral("Tools"),
                                      QStringLiteral("Settings"),   QString::fromLatin1(MORE)};
    return order;
}

const std::vector<std::pair<QString, QStringList>>& GROUP_ORDER()
{
    // The inner lists fix the order of groups inside a section. Settings and "More" hold one null
    // string, which QString compares equal to the empty group name of the rules, so group_rank
    // finds it at 0.
    static const std::vector<std::pair<QString, QStringList>> order = {
        {society_section(), {"People", "Community", "Property", "Billing"}},
        {QStringLiteral("Accounting"), {"Entry", "Reconciliation", "Store"}},
        {QStringLiteral("Reports"), {"Books", "Financial", "Tax"}},
        {QStringLiteral("Tools"), {"Sync & Onboarding", "AI & Documents", "Data", "Admin", "Help"}},
        {QStringLiteral("Settings"), {QString()}},
        {QString::fromLatin1(MORE), {QString()}},
    };
    return order;
}

const std::vector<Rule>& RULES()
{
    // Order matters: a specific needle stands above a general one found in
    // the same labels ("ai documents" above "documents", "rwa report" and
    // "tds" above "reports").
    static const std::vector<Rule> rules = [] {
        // Stands in for the rows whose section is nullptr: the rows hold C strings, while the
        // society name comes as a QString.
        const QString rwa = society_section();
        const struct {
            const char* needle;
            const char* section; // nullptr: the society section
            const char* group;
        } rows[] = {
            {"ai documents", "Tools", "AI & Documents"},
            {"pending approval", nullptr, "People"},
            // The society's sign-up approvals page, with its people.
            {"approvals", nullptr, "People"},
            {"members", nullptr, "People"},
            {"visitor", nullptr, "People"},
            {"notice", nullptr, "Community"},
            {"complaint", nullptr, "Community"},
            {"broadcast", nullptr, "Community"},
            {"poll", nullptr, "Community"},
            {"flats", nullptr, "Property"},
            {"plots", nullptr, "Property"},
            {"facilit", nullptr, "Property"},
            {"asset", nullptr, "Property"},
            {"vendor", nullptr, "Property"},
            {"documents", nullptr, "Property"},
            {"rwa report", nullptr, "Billing"},
            {"billing", nullptr, "Billing"},
            {"post voucher", "Accounting", "Entry"},
            {"auto post", "Accounting", "Entry"},
            {"verbal", "Accounting", "Entry"},
            {"bank reconcil", "Accounting", "Reconciliation"},
            {"ledger reconcil", "Accounting", "Reconciliation"},
            {"reconcil", "Accounting", "Reconciliation"},
            {"day book", "Reports", "Books"},
            {"ledger balances", "Reports", "Books"},
            {"trial balance", "Reports", "Financial"},
            {"p & l", "Reports", "Financial"},
            {"p&l", "Reports", "Financial"},
            {"profit", "Reports", "Financial"},
            {"balance sheet", "Reports", "Financial"},
            {"cash book", "Reports", "Financial"},
            {"bank book", "Reports", "Financial"},
            {"ledger account", "Reports", "Financial"},
            {"rcpt", "Reports", "Financial"},
            {"receipt", "Reports", "Financial"},
            {"aging", "Reports", "Financial"},
            {"ageing", "Reports", "Financial"},
            {"bill-wise", "Reports", "Financial"},
            {"cash-flow", "Reports", "Financial"},
            {"hsn", "Reports", "Tax"},
            {"gst", "Reports", "Tax"},
            {"tds", "Reports", "Tax"},
            {"1099", "Reports", "Tax"},
            {"schedule c", "Reports", "Tax"},
            {"mileage", "Reports", "Tax"},
            {"reports", "Reports", "Financial"},
            {"cloud sync", "Tools", "Sync & Onboarding"},
            {"join link", "Tools", "Sync & Onboarding"},
            {"verification", "Tools", "Sync & Onboarding"},
            {"profile request", "Tools", "Sync & Onboarding"},
            {"ai doc", "Tools", "AI & Documents"},
            {"document inbox", "Tools", "AI & Documents"},
            {"document reader", "Tools", "AI & Documents"},
            {"backup", "Tools", "Data"},
            {"migration", "Tools", "Data"},
            {"period lock", "Tools", "Data"},
            {"users", "Tools", "Admin"},
            {"audit", "Tools", "Admin"},
            {"user manual", "Tools", "Help"},
            {"manual", "Tools", "Help"},
            {"society settings", "Settings", ""},
            {"company settings", "Settings", ""},
            {"settings hub", "Settings", ""},
            {"settings", "Settings", ""},
            {"feedback", "Settings", ""},
            // Last: "Backup & Restore" holds the word too and is placed above.
            {"store", "Accounting", "Store"},
        };
        // Converted once, on the first call; later calls return the same vector. Row order is
        // carried over unchanged, which resolve() relies on.
        std::vector<Rule> out;
        for (const auto& r : rows)
            out.push_back({QString::fromLatin1(r.needle), r.section ? QString::fromLatin1(r.section) : rwa,
                           QString::fromLatin1(r.group)});
        return out;
    }();
    return rules;
}

Placement resolve(const QString& label)
{
    // Only case is folded: no trimming, no folding of inner spaces.
    const QString l = label.toLower();
    if (!l.isEmpty()) {
        // "TDS Reports" stops at "tds" and goes to Tax, though "reports" further down would have
        // put it under Financial. "Backup & Restore" stops at "backup" before the last row's
        // "store" is tried.
        for (const Rule& r : RULES()) {
            if (l.contains(r.needle))
                return {r.section, r.group};
        }
    }
    return {QString::fromLatin1(MORE), QString()};
}

namespace detail {

int section_rank(const QString& name)
{
    const qsizetype i = SECTION_ORDER().indexOf(name);
    // A name outside the table gets the table's size, 6, one past "More" at 5. Several such names
    // tie there, and build_tree then orders them by name.
    return i < 0 ? int(SECTION_ORDER().size()) : int(i);
}

int group_rank(const QString& section, const QString& group)
{
    for (const auto& [name, groups] : GROUP_ORDER()) {
        if (name != section)
            continue;
        const qsizetype i = groups.indexOf(group);
        // In Accounting, "Entry" gives 0, "Store" gives 2 and an unlisted group gives 3.
        return i < 0 ? int(groups.size()) : int(i);
    }
    // The section itself is unlisted: its groups share one rank, which leaves their order to
    // build_tree's comparison by name.
    return 0;
}

} // namespace detail

Tree<QString> build_tree(const QStringList& labels)
{
    // The vector and the callable select the template overload, so this call does not come back
    // here. The label serves as both item and key.
    return build_tree(std::vector<QString>(labels.begin(), labels.end()), [](const QString& l) { return l; });
}

} // namespace menu_tree
