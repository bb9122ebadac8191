#pragma once
// Waiting for a widget or a worker to settle inside a gtest body. Qt's own
// try-and-wait macros only `return` on failure outside a QTest run, so a
// gtest body using them passes silently; these report through gtest instead.
// Each spins the event loop until the condition holds or the time runs out
// (a minute by default: the limit only ends a wait for an event that never
// comes), then checks it once more and prints it.

#include <QString>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

namespace eventually_detail {

inline constexpr int default_ms = 60000;

template <class Cond>
bool wait_for(Cond&& cond, int ms)
{
    return QTest::qWaitFor([&] { return static_cast<bool>(cond()); }, ms);
}

inline std::string shown(const QString& s) { return '"' + s.toStdString() + '"'; }

template <class T>
std::string shown(const T& v)
{
    if constexpr (std::is_convertible_v<const T&, QString>) {
        return shown(QString(v));
    } else {
        return ::testing::PrintToString(v);
    }
}

} // namespace eventually_detail

// Built as gtest builds its own checks: the switch keeps an `else` after
// the macro from binding to it, and a trailing `<< message` is added.
#define EVENTUALLY_WITHIN_(FAILURE, cond, text, ms)                                                                    \
    switch (0)                                                                                                         \
    case 0:                                                                                                            \
    default:                                                                                                           \
        if (::eventually_detail::wait_for([&] { return static_cast<bool>(cond); }, (ms)))                              \
            ;                                                                                                          \
        else                                                                                                           \
            FAILURE() << "still false after " << (ms) << " ms: " text "\n"

// Waits, then compares once more so a failure shows the values.
#define EVENTUALLY_EQ_WITHIN_(FAILURE, actual, expected, text, ms)                                                     \
    switch (0)                                                                                                         \
    case 0:                                                                                                            \
    default:                                                                                                           \
        if (static_cast<void>(::eventually_detail::wait_for([&] { return (actual) == (expected); }, (ms))),            \
            (actual) == (expected))                                                                                    \
            ;                                                                                                          \
        else                                                                                                           \
            FAILURE() << "after " << (ms) << " ms: " text " is " << ::eventually_detail::shown(actual)                 \
                      << ", expected " << ::eventually_detail::shown(expected) << "\n"

#define EXPECT_EVENTUALLY(cond) EVENTUALLY_WITHIN_(ADD_FAILURE, cond, #cond, ::eventually_detail::default_ms)
#define ASSERT_EVENTUALLY(cond) EVENTUALLY_WITHIN_(FAIL, cond, #cond, ::eventually_detail::default_ms)
#define EXPECT_EVENTUALLY_WITHIN(cond, ms) EVENTUALLY_WITHIN_(ADD_FAILURE, cond, #cond, ms)
#define ASSERT_EVENTUALLY_WITHIN(cond, ms) EVENTUALLY_WITHIN_(FAIL, cond, #cond, ms)

#define EXPECT_EVENTUALLY_EQ(actual, expected)                                                                         \
    EVENTUALLY_EQ_WITHIN_(ADD_FAILURE, actual, expected, #actual, ::eventually_detail::default_ms)
#define ASSERT_EVENTUALLY_EQ(actual, expected)                                                                         \
    EVENTUALLY_EQ_WITHIN_(FAIL, actual, expected, #actual, ::eventually_detail::default_ms)
#define EXPECT_EVENTUALLY_EQ_WITHIN(actual, expected, ms)                                                              \
    EVENTUALLY_EQ_WITHIN_(ADD_FAILURE, actual, expected, #actual, ms)
#define ASSERT_EVENTUALLY_EQ_WITHIN(actual, expected, ms)                                                              \
    EVENTUALLY_EQ_WITHIN_(FAIL, actual, expected, #actual, ms)
