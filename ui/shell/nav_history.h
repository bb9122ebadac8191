#pragma once
// Where the main window has been: the page shown (a registry index), the back
// history of earlier pages and the forward history that Back fills. Plain
// logic with no widgets, so the window's navigation rules are tested alone.

#include <QList>

#include <optional>

class NavHistory {
public:
    // Each direction keeps only its newest entries.
    static constexpr int MAX_ENTRIES = 50;

    // The index in 0..count-1 nearest to `index`; -1 when count is 0.
    static int clamp(int index, int count);

    // Registry index of the page shown; -1 before the first visit.
    int current() const { return current_; }

    // A page becomes current. With `record`, a different page that was shown
    // goes onto the back history and the forward history is forgotten, as in
    // a browser; without it (Back, Forward, the first page) nothing is noted.
    void visit(int index, bool record = true);

    // The page Back leads to, taken off the back history; the page shown goes
    // onto the forward history. None when there is nowhere to go. The caller
    // then shows it with visit(index, false).
    std::optional<int> back();
    // The mirror of back().
    std::optional<int> forward();

    bool can_go_back() const { return !back_.isEmpty(); }
    bool can_go_forward() const { return !forward_.isEmpty(); }
    // Oldest first, newest last.
    const QList<int>& back_entries() const { return back_; }
    const QList<int>& forward_entries() const { return forward_; }

private:
    static void push_capped(QList<int>& list, int index);
    // The last page of `from`, taken off it; the page shown goes onto `to`.
    std::optional<int> step(QList<int>& from, QList<int>& to);

    int current_ = -1;
    QList<int> back_;
    QList<int> forward_;
};
