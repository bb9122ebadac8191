#pragma once
// Today's date, for the business rules and screens of the whole program, set
// by a test for its lifetime (date_format::local_today): a run, a look for
// what is due or a window signed in "on" that day, on any thread.

#include "core/platform/date_format.h"

#include <QDate>

class TestToday {
public:
    explicit TestToday(const QDate& day) { set(day); }
    ~TestToday() { date_format::set_today_for_tests(QDate()); }
    TestToday(const TestToday&) = delete;
    TestToday& operator=(const TestToday&) = delete;

    void set(const QDate& day) { date_format::set_today_for_tests(day); }
};
