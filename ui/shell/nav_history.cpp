/*
 * Moves page indices between two capped lists used as stacks, newest last; back() and forward()
 * share step() with the lists swapped.
 */
#include "ui/shell/nav_history.h"

#include <algorithm>

int NavHistory::clamp(int index, int count)
{
    if (count <= 0)
        return -1;
    return std::clamp(index, 0, count - 1);
}

void NavHistory::push_capped(QList<int>& list, int index)
{
    list.append(index);
    if (list.size() > MAX_ENTRIES)
        list.remove(0, list.size() - MAX_ENTRIES);
}

void NavHistory::visit(int index, bool record)
{
    // Showing the current page again records nothing and keeps the forward list.
    if (record && current_ >= 0 && current_ != index) {
        push_capped(back_, current_);
        forward_.clear();
    }
    current_ = index;
}

std::optional<int> NavHistory::step(QList<int>& from, QList<int>& to)
{
    if (from.isEmpty())
        return std::nullopt;
    const int target = from.takeLast();
    // At page 3 with back [1, 2], back() returns 2, leaves [1] and puts 3 on the forward list;
    // current_ stays 3 until visit(2, false).
    if (current_ >= 0)
        push_capped(to, current_);
    return target;
}

std::optional<int> NavHistory::back() { return step(back_, forward_); }

std::optional<int> NavHistory::forward() { return step(forward_, back_); }
