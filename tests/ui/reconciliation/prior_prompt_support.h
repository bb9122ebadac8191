#pragma once
// What the bank and ledger reconciliation pages share when an import meets
// a statement already stored: the sentence of the box, and where the page
// ends after the answer.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

// The buttons a box may offer, in alphabetical order.
inline const QStringList PRIOR_OPEN_CANCEL{QStringLiteral("Cancel"), QStringLiteral("Open it")};
inline const QStringList PRIOR_ALL_BUTTONS{QStringLiteral("Cancel"), QStringLiteral("Open it"),
                                           QStringLiteral("Replace it")};

// One case: the stored statement met again in its own file or in another
// format, finalised or not, the answer given (none: the box closed), the
// buttons offered and the outcome expect_prior_outcome checks.
struct PriorPromptCase {
    const char* name;
    bool other_format;
    bool finalised;
    const char* answer;
    QStringList buttons;
    const char* outcome;
};

// The box's text for the statement `named` ("'f.csv', imported on … for …
// to …, "): the same file again, or its `lines` lines and period from
// another file; `state` as the engine words it.
inline QString prior_box_text(bool repeat, const QString& named, int lines, const QString& state)
{
    if (repeat)
        return QStringLiteral("This statement repeats one already imported: ") + named +
               QStringLiteral("with the same %1 lines, ").arg(lines) + state + QStringLiteral(".");
    return QStringLiteral("This file was imported before: ") + named + state + QStringLiteral(".");
}

// The page after the answer: `outcome` "setup" (nothing opened), "first"
// (the stored statement under review, with its one ignored line) or
// "replaced" (a new statement under review).
template <typename Page>
void expect_prior_outcome(const Page& p, const QString& outcome, qint64 first)
{
    EXPECT_EQ(p.stack_pages->currentWidget(), outcome == u"setup" ? p.setup_page : p.review_page);
    if (outcome == u"setup") {
        EXPECT_FALSE(p.current_statement_id);
    } else if (outcome == u"first") {
        EXPECT_EQ(p.current_statement_id, first);
        EXPECT_EQ(p.ignored_table->model()->rowCount(), 1) << "the work done on it is there";
    } else {
        ASSERT_TRUE(p.current_statement_id);
        EXPECT_NE(*p.current_statement_id, first);
        EXPECT_EQ(p.ignored_table->model()->rowCount(), 0);
    }
}
