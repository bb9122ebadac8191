/*
 * Marks a line edit as wrong and checks, by the flag and by the drawn border, that the next change
 * to its text removes the mark.
 */
#include "tests/support/widget_test.h"
#include "ui/kit/field_error.h"
#include "ui/kit/theme.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

TEST(FieldError, TheMarkShowsRedAndGoesWithTheNextChange)
{
    theme::set_theme_mode("light");
    QLineEdit edit;
    edit.resize(200, 34);
    show_and_wait(&edit);
    field_error::mark(&edit);
    field_error::mark(&edit); // twice is once
    EXPECT_TRUE(field_error::is_marked(&edit));
    // Samples the middle of the top pixel row, where the border is drawn.
    EXPECT_EQ(edit.grab().toImage().pixelColor(100, 0), QColor(theme::at("border_error")));

    // Covers typing and setText, marking afresh each time because the previous change cleared the
    // mark.
    for (const auto& change : std::initializer_list<std::function<void()>>{
             [&] { QTest::keyClicks(&edit, "a"); }, [&] { edit.setText("Green Park"); }}) {
        field_error::mark(&edit);
        change();
        EXPECT_FALSE(field_error::is_marked(&edit));
        EXPECT_TRUE(edit.styleSheet().isEmpty());
        EXPECT_NE(edit.grab().toImage().pixelColor(100, 0), QColor(theme::at("border_error")));
    }
    // Clearing a field that is no longer marked must do no harm.
    field_error::clear(&edit);
    EXPECT_FALSE(field_error::is_marked(&edit));
}

} // namespace
