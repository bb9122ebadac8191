#pragma once
// The main window's pages: each registered page's label, icon, widget and
// sidebar button, in registration order. The index of an entry is what the
// history and shortcuts keep; the label is its identity for jumps.

#include <QPushButton>
#include <QString>

#include <functional>
#include <vector>

class QLabel;

// A sidebar entry: the icon in a label of its own (so an emoji is drawn at
// 18 px while the text stays 12 px) and the page label. Checked while its
// page is shown.
class NavButton : public QPushButton {
    Q_OBJECT
public:
    NavButton(const QString& icon, const QString& label, QWidget* parent = nullptr);

    // True when the state changed (only then is the button restyled: a
    // style sheet set on the three widgets of every entry on each page visit
    // cost more than most pages).
    bool set_active(bool active);
    // Restyles from the live palette; the theme switch calls it on every button.
    void update_style(bool active);

    QLabel* icon_label() const { return icon_lbl_; }
    QLabel* text_label() const { return text_lbl_; }

private:
    QLabel* icon_lbl_;
    QLabel* text_lbl_;
    bool styled_active_ = false;
};

// One registered page. The label is its identity; the index in the registry
// is what history and shortcuts keep. A page registered with a factory has
// no widget until its first visit (or first look-up) builds it.
struct PageEntry {
    QString label;
    QString icon;
    QWidget* widget = nullptr;
    NavButton* button = nullptr;
    std::function<QWidget*()> make;
};

class PageRegistry {
public:
    // Appends the entry and returns its index.
    int add(PageEntry entry);

    const std::vector<PageEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    int size() const { return int(entries_.size()); }
    const PageEntry& at(int index) const { return entries_[size_t(index)]; }
    // Puts the built widget in place of the entry's factory.
    void set_built(int index, QWidget* widget);

    // First index registered under exactly that label; -1 when none.
    int index_of(const QString& label) const;

    // Checks the button of `current` and clears every other one.
    void mark_current(int current) const;
    // Restyles every button from the live palette, `current` as the active one.
    void restyle_buttons(int current) const;

private:
    std::vector<PageEntry> entries_;
};
