#pragma once
// Where a page shows in navigation: one ordered rule table maps a page label
// to a (section, group) pair, and build_tree groups any list of pages by it.
// The flyout rail, the society accordion and the tile launcher all group
// through here, so they always show the same structure. A page is placed by
// its label alone; moving a page in the menus means editing its rule here.
//
// Holds no state; the tables are fixed. GUI thread (nothing is locked).

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace menu_tree {

inline constexpr const char* MORE = "More";
// "RWA · Society" (middle dot, U+00B7).
QString society_section();

// The sections in display order.
const QStringList& SECTION_ORDER();
// Each section's groups in display order; "Settings" and "More" have one
// unnamed group ("").
const std::vector<std::pair<QString, QStringList>>& GROUP_ORDER();

struct Rule {
    QString needle; // lower case; found anywhere in the lower-cased label
    QString section;
    QString group;
};
// First matching row wins.
const std::vector<Rule>& RULES();

struct Placement {
    QString section;
    QString group;
    bool operator==(const Placement&) const = default;
};

// The first rule whose needle occurs in the lower-cased label; "More" with
// the unnamed group when none does (empty and null labels included).
Placement resolve(const QString& label);

namespace detail {
int section_rank(const QString& name);
int group_rank(const QString& section, const QString& group);
} // namespace detail

template <class T>
struct Group {
    QString name;
    std::vector<T> items;
};

template <class T>
struct Section {
    QString name;
    std::vector<Group<T>> groups;
};

template <class T>
using Tree = std::vector<Section<T>>;

// Groups the caller's items: sections in SECTION_ORDER, groups in their
// section's GROUP_ORDER, unlisted names behind the listed ones in code-point
// order, items in the order given. Only sections and groups that received an
// item are present; every item is placed exactly once. label_of is called
// once per item; what it throws passes to the caller.
template <class T, class LabelOf>
Tree<T> build_tree(const std::vector<T>& items, LabelOf label_of)
{
    Tree<T> tree;
    for (const T& item : items) {
        const Placement at = resolve(label_of(item));
        auto s = std::find_if(tree.begin(), tree.end(), [&](const Section<T>& x) { return x.name == at.section; });
        if (s == tree.end()) {
            tree.push_back({at.section, {}});
            s = std::prev(tree.end());
        }
        auto g = std::find_if(s->groups.begin(), s->groups.end(), [&](const Group<T>& x) { return x.name == at.group; });
        if (g == s->groups.end()) {
            s->groups.push_back({at.group, {}});
            g = std::prev(s->groups.end());
        }
        g->items.push_back(item);
    }
    // QString's operator< compares UTF-16 code units, which orders BMP names
    // by code point.
    std::stable_sort(tree.begin(), tree.end(), [](const Section<T>& a, const Section<T>& b) {
        const int ra = detail::section_rank(a.name), rb = detail::section_rank(b.name);
        return ra != rb ? ra < rb : a.name < b.name;
    });
    for (Section<T>& s : tree) {
        std::stable_sort(s.groups.begin(), s.groups.end(), [&s](const Group<T>& a, const Group<T>& b) {
            const int ra = detail::group_rank(s.name, a.name), rb = detail::group_rank(s.name, b.name);
            return ra != rb ? ra < rb : a.name < b.name;
        });
    }
    return tree;
}

// Each label is its own item.
Tree<QString> build_tree(const QStringList& labels);

} // namespace menu_tree
