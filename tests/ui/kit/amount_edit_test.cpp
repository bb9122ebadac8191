#include "core/country/country.h"
#include "core/platform/user_prefs.h"
#include "tests/support/widget_test.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Widget tests run with their own folders, light mode and an English (US)
// default locale, so digit grouping is predictable.
class AmountEditTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        theme::set_theme_mode("light");
        saved_locale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        QLocale::setDefault(saved_locale_);
        theme::set_theme_mode("light");
        country::reset_active();
    }

    // The editor inside a shown window, with a second field to move focus to.
    struct Form {
        QWidget window;
        QLineEdit* other;
        AmountEdit* amount;
        Form()
        {
            auto* layout = new QVBoxLayout(&window);
            other = new QLineEdit(&window);
            amount = new AmountEdit(&window);
            layout->addWidget(other);
            layout->addWidget(amount);
            show_and_wait(&window);
            other->setFocus();
        }
        // Tabs into the amount and lets the deferred select-all run.
        void tab_in()
        {
            QTest::keyClick(other, Qt::Key_Tab);
            QApplication::processEvents();
        }
    };

private:
    QLocale saved_locale_;
};

TEST_F(AmountEditTest, NewEditorIsAZeroAmountWithTheRupeePrefix)
{
    AmountEdit edit;
    EXPECT_EQ(edit.value(), 0.0);
    EXPECT_EQ(edit.prefix(), in_currency(QStringLiteral("\u00A4 ")));
    EXPECT_EQ(edit.text(), in_currency(QStringLiteral("\u00A4 0.00")));
    EXPECT_EQ(edit.buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(edit.height(), 36);
    EXPECT_EQ(edit.alignment(), Qt::AlignRight);
    EXPECT_EQ(edit.decimals(), 2);
    EXPECT_EQ(edit.minimum(), 0.0);
    EXPECT_EQ(edit.maximum(), 999999999.99);
}

TEST_F(AmountEditTest, PrefixFollowsTheDisplayLocaleWhenBuilt)
{
    const struct {
        const char* country;
        const char* pref; // display_locale preference, or nullptr
        QString text;     // of 1234567.891
    } cases[] = {
        {"IN", nullptr, in_currency(QStringLiteral("\u00A4 1,234,567.89"))},
        {"US", nullptr, QStringLiteral("$ 1,234,567.89")},
        {"IN", "GB", QStringLiteral("\u00A3 1,234,567.89")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        country::set_active(QString::fromLatin1(c.country));
        if (c.pref)
            prefs().set(QStringLiteral("display_locale"), QString::fromLatin1(c.pref));
        else
            prefs().remove(QStringLiteral("display_locale"));
        AmountEdit edit;
        edit.setValue(1234567.891);
        EXPECT_EQ(edit.text(), c.text);
    }

    // Built editors keep their prefix after the profile changes.
    country::set_active(QStringLiteral("US"));
    prefs().remove(QStringLiteral("display_locale"));
    AmountEdit dollars;
    country::set_active(QStringLiteral("IN"));
    EXPECT_EQ(dollars.prefix(), QStringLiteral("$ "));
}

TEST_F(AmountEditTest, PasteRoundsAndClampsWithoutMovingTheFocus)
{
    Form form;
    ASSERT_TRUE(form.other->hasFocus());
    QSignalSpy changes(form.amount, &QDoubleSpinBox::valueChanged);
    const struct {
        double in;
        double out;
    } cases[] = {
        {1234.567, 1234.57}, {-5.0, 0.0}, {1e12, 999999999.99}, {999999999.999, 999999999.99}, {2.675, 2.67}, {56.0, 56.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        form.amount->paste_amount(c.in);
        EXPECT_DOUBLE_EQ(form.amount->value(), c.out);
    }
    EXPECT_TRUE(form.other->hasFocus());
    EXPECT_FALSE(form.amount->hasFocus());
    EXPECT_GE(changes.size(), 4);
}

TEST_F(AmountEditTest, NaNAndInfinityAreRefusedAndTheAmountStays)
{
    // The bare spin box turns NaN and +inf into its maximum and -inf into 0.
    Form form;
    form.amount->paste_amount(250.5);
    QSignalSpy changes(form.amount, &QDoubleSpinBox::valueChanged);
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        form.amount->paste_amount(bad);
        EXPECT_EQ(form.amount->value(), 250.5);
        EXPECT_EQ(form.amount->text(), in_currency(QStringLiteral("\u00A4 250.50")));
    }
    EXPECT_EQ(changes.size(), 0);

    // Typed, the words are no amount either.
    form.tab_in();
    QTest::keyClicks(form.amount, QStringLiteral("inf"));
    form.amount->interpretText();
    EXPECT_EQ(form.amount->value(), 250.5);
}

TEST_F(AmountEditTest, FocusInEmitsFocusedOnceAndSelectsTheNumber)
{
    Form form;
    form.amount->setValue(1234.5);
    QSignalSpy focused(form.amount, &AmountEdit::focused);

    form.tab_in();
    ASSERT_TRUE(form.amount->hasFocus());
    ASSERT_EQ(focused.size(), 1);
    EXPECT_EQ(focused.at(0).at(0).value<AmountEdit*>(), form.amount);
    EXPECT_EQ(form.amount->findChild<QLineEdit*>()->selectedText(), QStringLiteral("1,234.50"));

    // A click ends with the number selected too, after the press is handled.
    form.other->setFocus();
    QLineEdit* line = form.amount->findChild<QLineEdit*>();
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 10, line->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(focused.size(), 2);
    EXPECT_EQ(line->selectedText(), QStringLiteral("1,234.50"));
}

TEST_F(AmountEditTest, TypingOnAZeroAmount)
{
    // (keys, cursor at the end before typing, expected value, expected text)
    const struct {
        const char* keys;
        bool deselect;
        double value;
        QString text;
    } cases[] = {
        {"7", false, 7.0, in_currency(QStringLiteral("\u00A4 7"))},
        // The digit replaces the zero wherever the cursor stands.
        {"7", true, 7.0, in_currency(QStringLiteral("\u00A4 7"))},
        {"250", true, 250.0, in_currency(QStringLiteral("\u00A4 250"))},
        // An unfinished ".": the digit after it keeps the point.
        {".5", false, 0.5, in_currency(QStringLiteral("\u00A4 .5"))},
        {".75", false, 0.75, in_currency(QStringLiteral("\u00A4 .75"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Form form;
        form.tab_in();
        if (c.deselect)
            QTest::keyClick(form.amount, Qt::Key_End);
        QTest::keyClicks(form.amount, QString::fromLatin1(c.keys));
        EXPECT_DOUBLE_EQ(form.amount->value(), c.value);
        EXPECT_EQ(form.amount->text(), c.text);
        QTest::keyClick(form.amount, Qt::Key_Tab);
        EXPECT_DOUBLE_EQ(form.amount->value(), c.value);
    }
}

TEST_F(AmountEditTest, NonDigitKeysAndNonZeroAmountsEditAsUsual)
{
    // Point and Backspace on a zero amount, cursor at the end: no reset and
    // no selection.
    for (const Qt::Key key : {Qt::Key_Period, Qt::Key_Backspace}) {
        Form form;
        form.tab_in();
        QTest::keyClick(form.amount, Qt::Key_End);
        QTest::keyClick(form.amount, key);
        QLineEdit* line = form.amount->findChild<QLineEdit*>();
        EXPECT_FALSE(line->hasSelectedText());
        EXPECT_EQ(form.amount->value(), 0.0);
    }

    // A digit on 12.50 edits at the cursor.
    Form form;
    form.amount->setValue(12.5);
    form.tab_in();
    QLineEdit* line = form.amount->findChild<QLineEdit*>();
    line->setCursorPosition(int(form.amount->prefix().size()));
    QTest::keyClick(form.amount, Qt::Key_3);
    EXPECT_DOUBLE_EQ(form.amount->value(), 312.5);
}

TEST_F(AmountEditTest, LabelsCarryTheCaptionAndTheDimColourOfTheirMode)
{
    std::unique_ptr<QLabel> plain(widgets::make_label(QStringLiteral("Ledger Name"), true));
    EXPECT_EQ(plain->text(), QStringLiteral("Ledger Name *"));
    EXPECT_EQ(plain->objectName(), QStringLiteral("field_label"));
    EXPECT_EQ(plain->styleSheet(), QString());
    EXPECT_EQ(plain->parent(), nullptr);

    std::unique_ptr<QLabel> optional(widgets::make_label(QStringLiteral("Narration")));
    EXPECT_EQ(optional->text(), QStringLiteral("Narration"));

    std::unique_ptr<QLabel> dim(widgets::make_label(QStringLiteral("Ledger Name"), true, true));
    dim->ensurePolished();
    const QColor light_dim(theme::at(QStringLiteral("text_dim")));
    EXPECT_EQ(dim->palette().color(QPalette::WindowText), light_dim);

    // Built in light mode, it keeps the light colour after a switch.
    theme::set_theme_mode("dark");
    qApp->setStyleSheet(theme::get_stylesheet());
    dim->style()->unpolish(dim.get());
    dim->style()->polish(dim.get());
    EXPECT_EQ(dim->palette().color(QPalette::WindowText), light_dim);
    qApp->setStyleSheet(QString());
}

TEST_F(AmountEditTest, SeparatorIsABareHorizontalLine)
{
    std::unique_ptr<QFrame> rule(widgets::make_separator());
    EXPECT_EQ(rule->parent(), nullptr);
    EXPECT_EQ(rule->frameShape(), QFrame::HLine);
    EXPECT_EQ(rule->styleSheet(), QString());
}

TEST_F(AmountEditTest, BadgeIsTintedWithItsColour)
{
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, Qt::white);
    host.setPalette(pal);
    host.resize(120, 40);
    auto* badge = new ColourBadge(QStringLiteral("Dr"), QStringLiteral("#057A55"), &host);
    badge->move(10, 10);
    show_and_wait(&host);

    EXPECT_EQ(badge->height(), 20);
    EXPECT_EQ(badge->palette().color(QPalette::WindowText), QColor("#057A55"));

    // Background: #057A55 at 0x22/255 over white; border: at 0x55/255.
    const QImage shot = host.grab().toImage();
    const auto over_white = [](int channel, int alpha) { return (channel * alpha + 255 * (255 - alpha)) / 255; };
    const QColor inside = shot.pixelColor(badge->pos() + QPoint(3, badge->height() / 2));
    EXPECT_NEAR(inside.red(), over_white(0x05, 0x22), 3);
    EXPECT_NEAR(inside.green(), over_white(0x7A, 0x22), 3);
    EXPECT_NEAR(inside.blue(), over_white(0x55, 0x22), 3);
    // The border is the stronger tint of the same colour.
    const QColor edge = shot.pixelColor(badge->pos() + QPoint(0, badge->height() / 2));
    EXPECT_LT(edge.red(), inside.red() - 30);
    EXPECT_LT(edge.green(), inside.green() - 15);
    EXPECT_GT(edge.green(), edge.red());
}

} // namespace
