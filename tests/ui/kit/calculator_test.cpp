/*
 * Checks the calculator in two layers. The functions in calc read an expression into a whole or
 * real number, or into nothing on failure, and turn numbers back into text; tables fix which
 * inputs fail and how results are spelled. The widget tests then drive CalculatorWidget by button
 * clicks, key presses and hand-made mouse events. Keys build up an expression, "=" replaces it
 * with its result, and a paste sends that number to the field connected last and hides the window.
 * A failed reading empties the expression and blocks pasting until the error is cleared.
 */
#include "tests/support/widget_test.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/calculator.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// ---- The arithmetic reader -------------------------------------------------

struct ExprCase {
    const char* text;
    // The result as the calculator would keep it for further keys: ungrouped and rounded to two
    // decimals.
    const char* expression_after; // nullptr: reading fails
    // The same result as displayed, with grouping commas and always two decimals.
    const char* readout;
};

// Division always gives a real, so "10/2" becomes "5.0" and not "5". "2.675*1" gives 2.67 because
// the nearest double lies just below 2.675. An exponent needs its sign: "1e+16" reads, "1e5" does
// not. An overflow on the way is final: "1e+308*10*0" fails although it ends in a multiplication
// by 0. 3037000500 squared is just above the largest 64-bit whole number.
const ExprCase kExpressions[] = {
    {"7*8", "56", "56.00"},
    {"10/4", "2.5", "2.50"},
    {"10/3", "3.33", "3.33"},
    {"10/2", "5.0", "5.00"},
    {"2+3*4", "14", "14.00"},
    {"2*3+4", "10", "10.00"},
    {"10-4-3", "3", "3.00"},
    {"100/10/2", "5.0", "5.00"},
    {"8/2*4", "16.0", "16.00"},
    {"5*-3", "-15", "-15.00"},
    {"5--3", "8", "8.00"},
    {"-5+3", "-2", "-2.00"},
    {"--3", "3", "3.00"},
    {"+-+4", "-4", "-4.00"},
    {"12.+.5", "12.5", "12.50"},
    {"0.1+0.2", "0.3", "0.30"},
    {"2.675*1", "2.67", "2.67"},
    {"-.5", "-0.5", "-0.50"},
    {"1234.5", "1234.5", "1,234.50"},
    {"1000000*1000", "1000000000", "1,000,000,000.00"},
    {"1e-05*100", "0.0", "0.00"},
    {"1e+16", "1e+16", "10,000,000,000,000,000.00"},
    {"9223372036854775807", "9223372036854775807", "9,223,372,036,854,775,808.00"},
    // Whole overflow and infinite reals are errors, never results.
    {"9223372036854775807+1", nullptr, nullptr},
    {"99999999999999999999", nullptr, nullptr},
    {"3037000500*3037000500", nullptr, nullptr},
    {"1e+308*10", nullptr, nullptr},
    {"1e+308*10*0", nullptr, nullptr},
    // Outside the grammar.
    {"", nullptr, nullptr},
    {"5+", nullptr, nullptr},
    {"*5", nullptr, nullptr},
    {"/5", nullptr, nullptr},
    {"2**3", nullptr, nullptr},
    {"2//3", nullptr, nullptr},
    {"1.2.3", nullptr, nullptr},
    {".", nullptr, nullptr},
    {"-", nullptr, nullptr},
    {"5 + 3", nullptr, nullptr},
    {"1e5", nullptr, nullptr},
    {"1e+", nullptr, nullptr},
    {"(1+2)", nullptr, nullptr},
    {"2^3", nullptr, nullptr},
    {"abs(1)", nullptr, nullptr},
    // Division by zero, whole or real.
    {"5/0", nullptr, nullptr},
    {"5/0.0", nullptr, nullptr},
    {"5/-0", nullptr, nullptr},
};

TEST(CalculatorArithmetic, ExpressionsGiveTheirResultOrFail)
{
    for (const ExprCase& c : kExpressions) {
        SCOPED_TRACE(c.text);
        const std::optional<calc::Number> n = calc::evaluate(QString::fromUtf8(c.text));
        // For these rows an empty optional is the whole expectation; there is no number to turn
        // into text.
        if (!c.expression_after) {
            EXPECT_FALSE(n.has_value());
            continue;
        }
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(calc::result_text(*n), QString::fromUtf8(c.expression_after));
        // The readout goes through a double, so the largest whole number, ending in 807, is
        // displayed ending in 808 while its expression text stays exact.
        EXPECT_EQ(calc::readout_text(n->as_double()), QString::fromUtf8(c.readout));
    }
}

// The kind depends on the operation, not on the value: "6/3" is real although it divides evenly. A
// trailing dot or an exponent also makes an operand real, as in "2+3." and "1e+02".
TEST(CalculatorArithmetic, WholeStaysWholeUntilDivisionOrARealOperand)
{
    const struct {
        const char* text;
        bool whole;
    } cases[] = {{"2+3", true}, {"2*3-1", true}, {"-4", true}, {"6/3", false}, {"2+3.", false}, {"1e+02", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<calc::Number> n = calc::evaluate(QString::fromUtf8(c.text));
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->whole, c.whole);
    }
}

// Expects the fewest digits that read back as the same double, with ".0" added where no fraction
// would show. Exponents take over from 1e16 upwards and below 0.0001, and have at least two
// digits. So 0.0001 stays plain while 0.00001 becomes "1e-05".
TEST(CalculatorArithmetic, RealTextIsTheShortestRoundTrip)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {7.0, "7.0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.001 / 100, "1e-05"},
        {123.456, "123.456"},
        {-0.0, "-0.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e-300, "1e-300"},
        {-2.5e-7, "-2.5e-07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(calc::real_text(c.value), QString::fromUtf8(c.text));
    }
}

// Stricter than evaluate: one sign at most and no operators, so "--5" fails here although "--3" is
// a valid expression. A number too large for a double, like "1e999", fails instead of becoming
// infinite.
TEST(CalculatorArithmetic, PasteReadsOneSignedNumberOnly)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"56", 56.0}, {"-5", -5.0}, {"+2.5", 2.5}, {"3.33", 3.33}, {"1e-05", 1e-05}, {".5", 0.5},
        {"5+3", {}},  {"-", {}},    {"--5", {}},   {"", {}},       {"5*", {}},       {"1e999", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> got = calc::read_number(QString::fromUtf8(c.text));
        // Both sides must agree on success before either is dereferenced below.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.value);
        }
    }
}

// ---- The widget --------------------------------------------------------------

class CalculatorTest : public TempEnvTest {
protected:
    void SetUp() override { theme::set_theme_mode("light"); }

    // Clicks the keypad button with this caption.
    void click(const QString& caption)
    {
        // Finds the button by its exact caption. The calculator need not be on screen, and several
        // tests click while it is hidden.
        for (QPushButton* b : calc.findChildren<QPushButton*>()) {
            if (b->text() == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        // Marks the test as failed but lets it go on, so a wrong caption cannot pass as a key that
        // does nothing.
        ADD_FAILURE() << "no button " << caption.toStdString();
    }
    void click_all(std::initializer_list<const char*> captions)
    {
        for (const char* c : captions)
            click(QString::fromUtf8(c));
    }
    void paste() { click(QStringLiteral("\u2B06  Paste to amount field")); }
    QString readout() const { return calc.display()->text(); }

    // GoogleTest builds a new fixture for each test, so the calculator starts fresh. Within one
    // test its state carries on from click to click.
    CalculatorWidget calc;
};

TEST_F(CalculatorTest, StartsHiddenAtZeroWithTheKeypad)
{
    EXPECT_FALSE(calc.isVisible());
    EXPECT_EQ(readout(), "0");
    EXPECT_EQ(calc.expr_label()->text(), "");
    EXPECT_EQ(calc.expression(), "");
    EXPECT_EQ(calc.size(), QSize(252, 360));
    EXPECT_EQ(calc.windowTitle(), "Calculator");
    // 20 keypad keys, the paste button and the close button.
    EXPECT_EQ(calc.findChildren<QPushButton*>().size(), 22);

    // An empty expression reads as 0 on the display but cannot be evaluated, so "=" gives an
    // error.
    click("=");
    EXPECT_EQ(readout(), "Error");
}

TEST_F(CalculatorTest, MultiplyEvaluateAndPasteIntoTheConnectedField)
{
    AmountEdit field;
    calc.connect_to(&field);
    show_and_wait(&calc);
    QSignalSpy results(&calc, &CalculatorWidget::result_ready);

    click_all({"7", "\u00D7", "8"});
    EXPECT_EQ(readout(), "7*8");
    click("=");
    // After "=" the small line keeps what was typed, the display shows the formatted result, and
    // the expression becomes "56" so that further keys build on it.
    EXPECT_EQ(calc.expr_label()->text(), "7*8 =");
    EXPECT_EQ(readout(), "56.00");
    EXPECT_EQ(calc.expression(), "56");

    paste();
    // An ASSERT, because at(0) on an empty spy would be out of range.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).toDouble(), 56.0);
    EXPECT_EQ(field.value(), 56.0);
    EXPECT_FALSE(calc.isVisible());
    // Hiding keeps what the calculator shows.
    EXPECT_EQ(readout(), "56.00");
}

TEST_F(CalculatorTest, KeyboardFollowsTheKeyTable)
{
    show_and_wait(&calc);
    QTest::keyClicks(&calc, "10/4");
    EXPECT_EQ(calc.expression(), "10/4");
    QTest::keyClick(&calc, Qt::Key_Return);
    EXPECT_EQ(readout(), "2.50");
    EXPECT_EQ(calc.expression(), "2.5");

    // Backspace works on the stored "2.5" and not on the displayed "2.50", so one press leaves
    // "2.".
    QTest::keyClick(&calc, Qt::Key_Backspace);
    EXPECT_EQ(calc.expression(), "2.");
    // The expression is now "2.*2-1+3", which gives 4 - 1 + 3 = 6; the percent key then turns that
    // into 0.06.
    QTest::keyClicks(&calc, "*2-1+3");
    QTest::keyClick(&calc, Qt::Key_Enter);
    EXPECT_EQ(readout(), "6.00");
    QTest::keyClick(&calc, Qt::Key_Percent);
    EXPECT_EQ(calc.expression(), "0.06");

    // Shift on the way to "+" or "%" does nothing; Escape hides.
    QTest::keyClick(&calc, Qt::Key_Shift);
    // Letters and the keyboard's "=" key leave the expression alone; Return and Enter are the keys
    // that evaluate.
    QTest::keyClick(&calc, Qt::Key_A);
    QTest::keyClick(&calc, Qt::Key_Equal);
    EXPECT_TRUE(calc.isVisible());
    EXPECT_EQ(calc.expression(), "0.06");
    QTest::keyClick(&calc, Qt::Key_Escape);
    EXPECT_FALSE(calc.isVisible());
}

// Percent evaluates the whole expression and divides by 100: 200+10 gives 210, then 2.1. Its
// result is not rounded to two decimals, so 0.001 becomes 1e-05, and an expression that cannot be
// read, like "5+", stays as it is. The sign key adds or removes a minus at the very front, so
// "5+3" becomes "-5+3". A digit after "=" is appended to the result: 56 and 1 make 561.
TEST_F(CalculatorTest, KeySequencesAsTheReadoutShowsThem)
{
    const struct {
        std::initializer_list<const char*> keys;
        const char* readout;
        const char* expression;
    } cases[] = {
        {{"1", "0", "\u00F7", "3", "="}, "3.33", "3.33"},
        {{"2", "+", "3", "\u00D7", "4", "="}, "14.00", "14"},
        {{"9", "\u2212", "1", "2", "="}, "-3.00", "-3"},
        {{"5", "+", "3", "\u00B1"}, "-5+3", "-5+3"},
        {{"5", "+", "3", "\u00B1", "\u00B1"}, "5+3", "5+3"},
        {{"\u00B1"}, "-", "-"},
        {{"5", "0", "%"}, "0.5", "0.5"},
        {{"2", "0", "0", "+", "1", "0", "%"}, "2.1", "2.1"},
        {{"0", ".", "0", "0", "1", "%"}, "1e-05", "1e-05"},
        {{"5", "+", "%"}, "5+", "5+"},
        {{"7", "\u00D7", "8", "=", "1"}, "561", "561"},
        {{"7", "\u232B", "\u232B"}, "0", ""},
        {{"4", "+", "C"}, "0", ""},
    };
    for (const auto& c : cases) {
        // The cases share one calculator, so C clears what the last one left behind.
        click("C");
        std::string trace;
        for (const char* k : c.keys)
            trace += std::string(k) + " ";
        SCOPED_TRACE(trace);
        click_all(c.keys);
        EXPECT_EQ(readout(), QString::fromUtf8(c.readout));
        EXPECT_EQ(calc.expression(), QString::fromUtf8(c.expression));
    }
}

TEST_F(CalculatorTest, FailedReadingShowsErrorAndKeepsTheExpressionLine)
{
    const std::initializer_list<const char*> failing[] = {
        {"5", "\u00F7", "0", "="}, {"2", "\u00D7", "\u00D7", "3", "="}, {"1", ".", "2", ".", "3", "="}};
    for (const auto& keys : failing) {
        // A good result first puts "1+1 =" on the small line, so the check below can tell that a
        // failure did not overwrite it.
        click_all({"C", "1", "+", "1", "="});
        ASSERT_EQ(calc.expr_label()->text(), "1+1 =");
        click_all(keys);
        EXPECT_EQ(readout(), "Error");
        // The failed input is dropped, so the next key starts a new expression.
        EXPECT_EQ(calc.expression(), "");
        EXPECT_EQ(calc.expr_label()->text(), "1+1 =");
    }
    // There is nothing left to delete, but the key still replaces "Error" with the 0 of an empty
    // expression.
    click("\u232B");
    EXPECT_EQ(readout(), "0");
}

TEST_F(CalculatorTest, OverflowShowsErrorNotAResult)
{
    show_and_wait(&calc);
    // The product is about 1e20, while a 64-bit whole number ends near 9.2e18. The overflow has to
    // surface as an error, not wrap round or turn into a real.
    QTest::keyClicks(&calc, "9999999999*9999999999");
    QTest::keyClick(&calc, Qt::Key_Return);
    EXPECT_EQ(readout(), "Error");
}

TEST_F(CalculatorTest, PasteRefusesAnythingButOneNumber)
{
    AmountEdit field;
    field.setValue(12.0);
    calc.connect_to(&field);
    show_and_wait(&calc);
    QSignalSpy results(&calc, &CalculatorWidget::result_ready);

    // An unevaluated expression.
    click_all({"5", "+", "3"});
    // "5+3" is not a single number, so the paste sends nothing and leaves the window open; it does
    // not evaluate first.
    paste();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(calc.isVisible());

    // "Error" and whatever overflowed: the empty expression behind them must
    // not reach the field as 0.
    click("=");
    ASSERT_EQ(readout(), "8.00");
    // Carries on from the stored 8, so what fails here is "8/0".
    click_all({"\u00F7", "0", "="});
    ASSERT_EQ(readout(), "Error");
    paste();
    EXPECT_TRUE(results.isEmpty());
    QTest::keyClicks(&calc, "9999999999*9999999999");
    QTest::keyClick(&calc, Qt::Key_Return);
    ASSERT_EQ(readout(), "Error");
    // Percent has nothing to work on here and must not lift the error, or the paste below would
    // send 0.
    click("%");
    paste();
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(calc.isVisible());
    // The 12 set at the start shows that none of the refused pastes touched the field.
    EXPECT_EQ(field.value(), 12.0);

    // After the next key the empty expression pastes as zero.
    click("C");
    // C has lifted the error, so the empty expression is now a real zero and replaces the 12.
    paste();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).toDouble(), 0.0);
    EXPECT_EQ(field.value(), 0.0);
    EXPECT_FALSE(calc.isVisible());
}

TEST_F(CalculatorTest, PasteCarriesTheRoundedResult)
{
    AmountEdit field;
    calc.connect_to(&field);
    show_and_wait(&calc);
    click_all({"1", "0", "\u00F7", "3", "="});
    paste();
    // The field gets the 3.33 stored by "=", not the unrounded quotient, so it agrees with the
    // display.
    EXPECT_DOUBLE_EQ(field.value(), 3.33);
}

TEST_F(CalculatorTest, ResultsGoOnlyToTheFieldConnectedLast)
{
    AmountEdit first;
    AmountEdit second;
    calc.connect_to(&first);
    // Connecting a second field replaces the first; results do not go to both.
    calc.connect_to(&second);
    show_and_wait(&calc);
    click_all({"4", "2", "="});
    paste();
    EXPECT_EQ(first.value(), 0.0);
    EXPECT_EQ(second.value(), 42.0);

    // A paste with nothing connected still hides the window.
    CalculatorWidget lone;
    show_and_wait(&lone);
    QTest::keyClick(&lone, Qt::Key_5);
    // The fixture's click() searches only its own calculator, so the paste button of this second
    // one is looked up here.
    for (QPushButton* b : lone.findChildren<QPushButton*>())
        if (b->text().endsWith(QStringLiteral("Paste to amount field")))
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(lone.isVisible());
}

TEST_F(CalculatorTest, FocusedAmountFieldsBecomeTheTarget)
{
    QWidget form;
    auto* a = new AmountEdit(&form);
    auto* b = new AmountEdit(&form);
    b->move(0, 50);
    // The signal hands over the field that got the focus, so it can be wired straight to
    // connect_to.
    QObject::connect(a, &AmountEdit::focused, &calc, &CalculatorWidget::connect_to);
    QObject::connect(b, &AmountEdit::focused, &calc, &CalculatorWidget::connect_to);
    show_and_wait(&form);
    b->setFocus();
    // Focus moves from the second field to the first, so the first is the target when the result
    // is pasted.
    a->setFocus();
    click_all({"9", "="});
    calc.show();
    paste();
    EXPECT_EQ(a->value(), 9.0);
    EXPECT_EQ(b->value(), 0.0);
}

TEST_F(CalculatorTest, CloseButtonHides)
{
    show_and_wait(&calc);
    click(QStringLiteral("\u2715"));
    EXPECT_FALSE(calc.isVisible());
}

TEST_F(CalculatorTest, LeftButtonDragsTheWindowByItsCard)
{
    show_and_wait(&calc);
    calc.move(100, 100);
    auto* card = calc.findChild<QFrame*>(QStringLiteral("calc_card"));
    ASSERT_NE(card, nullptr);
    const QPoint local(100, 10);
    // Hand-made events let the test choose the held buttons freely. The local point stays the same
    // while the global one moves, so the drag can only be followed by global position.
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(card, &e);
    };
    const QPoint start = card->mapToGlobal(local);
    const QPoint origin = calc.frameGeometry().topLeft();

    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // For a move Qt reports no single button; the ones held down are in the last argument.
    send(QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(calc.frameGeometry().topLeft(), origin + QPoint(30, 20));
    // Left and right together: no move.
    send(QEvent::MouseMove, start + QPoint(60, 60), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    // The pointer went on to (60, 60), but with the right button also held the window must stay
    // where the last plain left drag put it.
    EXPECT_EQ(calc.frameGeometry().topLeft(), origin + QPoint(30, 20));
    // Ends the first drag, so that the next part starts with none under way.
    send(QEvent::MouseButtonRelease, start + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);

    // A right-button press starts no drag.
    const QPoint now = calc.frameGeometry().topLeft();
    send(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    // The left button counts as held here, so only the lack of a left press beforehand can keep
    // the window still.
    send(QEvent::MouseMove, start + QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(calc.frameGeometry().topLeft(), now);
}

TEST_F(CalculatorTest, KeysWearTheirRoleColours)
{
    show_and_wait(&calc);
    const QImage shot = calc.grab().toImage();
    const auto centre_colour = [&](const QString& caption) {
        // Samples 3 pixels inside the key's left edge at mid height, away from the caption in the
        // middle, and maps that point into the one shared image of the window.
        for (QPushButton* b : calc.findChildren<QPushButton*>())
            if (b->text() == caption)
                return shot.pixelColor(b->mapTo(&calc, QPoint(3, b->height() / 2)));
        // With no such key the colour is invalid and its channels read 0, so the strict
        // comparisons below would fail.
        return QColor();
    };
    // A tint of the role colour over the light card: "C" reddish, "=" greenish,
    // "÷" teal, a digit grey.
    const QColor clear = centre_colour("C");
    const QColor equals = centre_colour("=");
    const QColor divide = centre_colour("\u00F7");
    const QColor digit = centre_colour("7");
    // Comparing channels instead of exact values checks the hue and leaves the strength of the
    // tint open.
    EXPECT_GT(clear.red(), clear.green());
    EXPECT_GT(equals.green(), equals.red());
    EXPECT_GT(divide.green(), divide.red());
    EXPECT_GT(divide.blue(), divide.red());
    // Grey means nearly equal channels; 16 leaves room for a slight cast.
    EXPECT_NEAR(digit.red(), digit.blue(), 16);
    EXPECT_NE(clear, equals);
}

} // namespace
