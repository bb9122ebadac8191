// The guarded connect: a slot's failure stops at the slot, is shown in a box
// over the context widget and never unwinds into Qt's event delivery.

#include "core/platform/errors.h"
#include "tests/support/widget_test.h"
#include "tests/ui/kit/box_closer.h"
#include "ui/kit/slot_guard.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// A full click delivered as the application delivers it; any exception that
// escapes the slot reaches the caller here, as it would reach notify().
int escapes_of_click(QPushButton& button)
{
    int escapes = 0;
    try {
        QTest::mouseClick(&button, Qt::LeftButton);
    } catch (...) {
        ++escapes;
    }
    return escapes;
}

class SlotGuardTest : public TempEnvTest {};

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    QString shown;
    QMessageBox::Icon icon;
};

TEST_F(SlotGuardTest, AFailingSlotShowsItsSentenceOverTheContextAndNothingEscapes)
{
    const QString generic = QStringLiteral("Something went wrong, so the action was not completed. The details are in "
                                           "the log.");
    const FailureCase cases[] = {
        {"refusal", [] { throw UserError(QStringLiteral("<b>Flat A-1</b> no longer exists.")); },
         QStringLiteral("<b>Flat A-1</b> no longer exists."), QMessageBox::Warning},
        {"library failure", [] { throw std::runtime_error("disk I/O error"); }, generic, QMessageBox::Critical},
        {"not an exception class", [] { throw 42; }, generic, QMessageBox::Critical},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        page.resize(300, 200);
        auto* button = new QPushButton(QStringLiteral("Go"), &page);
        int runs = 0;
        guarded_connect(button, &QPushButton::clicked, &page, [&] {
            ++runs;
            c.fail();
        });
        show_and_wait(&page);
        BoxCloser boxes;
        EXPECT_EQ(escapes_of_click(*button), 0);
        EXPECT_EQ(runs, 1);
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen[0].text, c.shown);
        EXPECT_EQ(boxes.seen[0].format, Qt::PlainText);
        EXPECT_EQ(boxes.seen[0].icon, c.icon);
        EXPECT_EQ(boxes.seen[0].parent, &page);
    }
}

TEST_F(SlotGuardTest, SlotsTakeTheSignalsArgumentsOrNoneAndRunAsUsualWhenTheyDoNotThrow)
{
    QLineEdit edit;
    QString got;
    int bare = 0;
    guarded_connect(&edit, &QLineEdit::textChanged, &edit, [&](const QString& text) { got = text; });
    guarded_connect(&edit, &QLineEdit::textChanged, &edit, [&] { ++bare; });
    // A member function of the context, with and without the signal's arguments.
    guarded_connect(&edit, &QLineEdit::textChanged, &edit, &QLineEdit::setPlaceholderText);
    guarded_connect(&edit, &QLineEdit::returnPressed, &edit, &QLineEdit::clear);
    BoxCloser boxes;
    edit.setText(QStringLiteral("abc"));
    EXPECT_EQ(got, QStringLiteral("abc"));
    EXPECT_EQ(bare, 1);
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("abc"));
    Q_EMIT edit.returnPressed();
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(boxes.seen.isEmpty());
}

TEST_F(SlotGuardTest, ASentenceForEachKindOfFailure)
{
    EXPECT_EQ(slot_guard::sentence_for(std::make_exception_ptr(UserError(QStringLiteral("Title is required.")))),
              QStringLiteral("Title is required."));
    // The details of anything else stay out of the box.
    EXPECT_FALSE(slot_guard::sentence_for(std::make_exception_ptr(std::runtime_error("SQLITE_IOERR /home/x")))
                     .contains(QStringLiteral("SQLITE")));
}

} // namespace
