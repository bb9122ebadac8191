#include "core/platform/date_format.h"
#include "tests/support/widget_test.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

QString iso(const QDate& d) { return d.toString(Qt::ISODate); }

class SmartDateEditTest : public TempEnvTest {
protected:
    void SetUp() override { theme::set_theme_mode("light"); }
};

// The editor in a shown window with a second field to Tab to.
struct Form {
    QWidget window;
    SmartDateEdit* date;
    QLineEdit* next;
    explicit Form(const QDate& initial)
    {
        auto* layout = new QVBoxLayout(&window);
        date = new SmartDateEdit(initial, &window);
        next = new QLineEdit(&window);
        layout->addWidget(date);
        layout->addWidget(next);
        show_and_wait(&window);
        date->setFocus();
    }
    QLineEdit* edit() const { return date->line_edit(); }
    // Empties the field and types text, as a user would.
    void retype(const QString& text)
    {
        edit()->selectAll();
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QTest::keyClicks(edit(), text);
    }
};

// Runs action once the popup is open (the popup is modal), then closes any
// popup that is still open so a failing test cannot hang.
void with_popup(SmartDateEdit* editor, const std::function<void(QDialog*)>& action)
{
    QTimer::singleShot(0, editor, [editor, action] {
        QDialog* popup = editor->popup();
        if (popup)
            action(popup);
        else
            ADD_FAILURE() << "no popup";
    });
    QTimer::singleShot(3000, editor, [editor] {
        if (editor->popup())
            editor->popup()->reject();
    });
}

TEST_F(SmartDateEditTest, StartsOnTheGivenDateOrTodayInTheUsersFormat)
{
    SmartDateEdit given(QDate(2026, 6, 13));
    EXPECT_EQ(given.date(), QDate(2026, 6, 13));
    EXPECT_EQ(given.line_edit()->text(), "13-Jun-2026");

    SmartDateEdit plain;
    EXPECT_EQ(plain.date(), QDate::currentDate());
    EXPECT_EQ(plain.line_edit()->text(), QDate::currentDate().toString("dd-MMM-yyyy"));

    // An invalid initial date counts as today.
    SmartDateEdit invalid{QDate(2025, 2, 30)};
    EXPECT_EQ(invalid.date(), QDate::currentDate());

    date_format::set_format("dd/MM/yyyy");
    SmartDateEdit slashed(QDate(2026, 6, 13));
    EXPECT_EQ(slashed.line_edit()->text(), "13/06/2026");
    // Editors already built keep their format until told otherwise.
    EXPECT_EQ(given.line_edit()->text(), "13-Jun-2026");
    given.setDisplayFormat("yyyy-MM-dd");
    EXPECT_EQ(given.line_edit()->text(), "2026-06-13");
}

TEST_F(SmartDateEditTest, PartsAndTheirLook)
{
    SmartDateEdit editor(QDate(2026, 6, 13));
    EXPECT_EQ(editor.line_edit()->placeholderText(), "dd-mmm-yyyy or 12/5 or 'today'");
    EXPECT_EQ(editor.line_edit()->toolTip(),
              "Type a date and press Enter.\n"
              "Shortcuts: T=today  Y=yesterday  +/- day  [ ] month  { } year\n"
              "Examples: 12   12/5   12/5/26   12 may   today");
    EXPECT_EQ(editor.calendar_button()->text(), QStringLiteral("\U0001F4C5"));
    EXPECT_EQ(editor.calendar_button()->toolTip(), "Open calendar");
    EXPECT_EQ(editor.calendar_button()->size(), QSize(30, 34));
    EXPECT_EQ(editor.line_edit()->height(), 34);
    EXPECT_EQ(editor.focusPolicy(), Qt::NoFocus);

    editor.setFixedHeight(28);
    EXPECT_EQ(editor.height(), 28);
    EXPECT_EQ(editor.line_edit()->height(), 28);
    EXPECT_EQ(editor.calendar_button()->size(), QSize(30, 28));

    // The button is the accent-bordered right end of the field.
    show_and_wait(&editor);
    const QImage shot = editor.calendar_button()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(29, 14), QColor(theme::at("accent")));
    EXPECT_EQ(shot.pixelColor(10, 3), QColor(theme::at("accent_dim")));
}


// However narrow its row, a field keeps room for the widest date of its
// format in its own font: fields of another font or format, made before or
// after it, give it no width of theirs.
TEST_F(SmartDateEditTest, EveryFieldKeepsRoomForItsWidestDateInItsOwnFontAndFormat)
{
    struct Case {
        int pixels;
        const char* format;
    };
    // Small fonts first and again last, so a width kept for one font or
    // format would be handed to the next field.
    const Case cases[] = {{10, "dd-MMM-yyyy"}, {28, "dd-MMM-yyyy"}, {28, "dd MMMM yyyy"},
                          {10, "dd MMMM yyyy"}, {10, "dd/MM/yy"},  {28, "dd/MM/yy"},
                          {10, "dd-MMM-yyyy"}};
    std::vector<std::unique_ptr<SmartDateEdit>> fields;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pixels) + " px " + c.format);
        auto field = std::make_unique<SmartDateEdit>(QDate(2026, 6, 13));
        QFont font = field->line_edit()->font();
        font.setPixelSize(c.pixels);
        field->line_edit()->setFont(font);
        field->setDisplayFormat(QString::fromLatin1(c.format));
        show_and_wait(field.get());
        const QFontMetrics fm(field->line_edit()->font());
        int widest = 0;
        for (int month = 1; month <= 12; ++month)
            widest = std::max(widest, fm.horizontalAdvance(QDate(2028, month, 28).toString(QString::fromLatin1(c.format))));
        EXPECT_GT(field->line_edit()->minimumWidth(), widest);
        // Not much more than the date and the field's frame either.
        EXPECT_LT(field->line_edit()->minimumWidth(), widest + 60);
        fields.push_back(std::move(field));
    }
}
TEST_F(SmartDateEditTest, DestroyingTheFocusedEditorCommitsNothing)
{
    // The field loses focus while the editor is being torn down; the half-typed
    // text must not be read back through a half-destroyed editor.
    Form form(QDate(2026, 6, 13));
    ASSERT_TRUE(form.edit()->hasFocus());
    form.retype("12/5/2026");
    int changes = 0;
    QObject::connect(form.date, &SmartDateEdit::dateChanged, [&changes] { ++changes; });
    delete form.date;
    EXPECT_EQ(changes, 0);
}

TEST_F(SmartDateEditTest, SetDateEmitsOnlyRealChanges)
{
    SmartDateEdit editor(QDate(2025, 4, 15));
    QSignalSpy changed(&editor, &SmartDateEdit::dateChanged);

    editor.line_edit()->setText("half typed");
    editor.setDate(QDate(2025, 4, 15));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(editor.line_edit()->text(), "15-Apr-2025");

    editor.setDate(QDate());
    editor.setDate(QDate(2025, 2, 30));
    EXPECT_TRUE(changed.isEmpty());

    // The field already shows the new date when listeners hear of it.
    QString shown_on_signal;
    QObject::connect(&editor, &SmartDateEdit::dateChanged,
                     [&] { shown_on_signal = editor.line_edit()->text(); });
    editor.setDate(QDate(2025, 5, 1));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDate(), QDate(2025, 5, 1));
    EXPECT_EQ(shown_on_signal, "01-May-2025");
}

TEST_F(SmartDateEditTest, BoundsClampTheHeldDate)
{
    SmartDateEdit editor(QDate(2025, 4, 15));
    QSignalSpy changed(&editor, &SmartDateEdit::dateChanged);

    editor.setMinimumDate(QDate(2025, 5, 1));
    EXPECT_EQ(editor.date(), QDate(2025, 5, 1));
    EXPECT_EQ(changed.size(), 1);

    editor.setMaximumDate(QDate(2025, 5, 10));
    EXPECT_EQ(changed.size(), 1);
    editor.setDate(QDate(2025, 12, 31));
    EXPECT_EQ(editor.date(), QDate(2025, 5, 10));
    editor.setDate(QDate(2020, 1, 1));
    EXPECT_EQ(editor.date(), QDate(2025, 5, 1));

    // An invalid bound lifts that side.
    editor.setMinimumDate(QDate());
    editor.setDate(QDate(2020, 1, 1));
    EXPECT_EQ(editor.date(), QDate(2020, 1, 1));

    // A maximum below the held date moves it down, once.
    changed.clear();
    editor.setMaximumDate(QDate(2019, 12, 31));
    EXPECT_EQ(editor.date(), QDate(2019, 12, 31));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(SmartDateEditTest, ShortcutKeysWhileTheFieldShowsTheDate)
{
    const QDate today = QDate::currentDate();
    const struct {
        QChar key;
        QDate expected;
    } cases[] = {
        {u't', today},
        {u'T', today},
        {u'.', today},
        {u'y', today.addDays(-1)},
        {u'Y', today.addDays(-1)},
        {u'+', QDate(2025, 4, 1)},
        {u'=', QDate(2025, 4, 1)},
        {u'-', QDate(2025, 3, 30)},
        {u']', QDate(2025, 4, 30)},
        {u'[', QDate(2025, 2, 28)},
        {u'}', QDate(2026, 3, 31)},
        {u'{', QDate(2024, 3, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.key).toStdString());
        Form form(QDate(2025, 3, 31));
        QTest::keyClick(form.edit(), c.key.toLatin1());
        EXPECT_EQ(iso(form.date->date()), iso(c.expected));
        EXPECT_EQ(form.edit()->text(), c.expected.toString("dd-MMM-yyyy"));
    }

    // On an emptied field too.
    Form form(QDate(2025, 3, 31));
    form.retype("   ");
    QTest::keyClick(form.edit(), ']');
    EXPECT_EQ(form.date->date(), QDate(2025, 4, 30));
}

TEST_F(SmartDateEditTest, ShortcutCharactersAreTypedOnceTheUserTypes)
{
    Form form(QDate(2025, 4, 15));
    QSignalSpy changed(form.date, &SmartDateEdit::dateChanged);
    form.retype("12-5");
    EXPECT_EQ(form.edit()->text(), "12-5");
    form.retype("1t");
    EXPECT_EQ(form.edit()->text(), "1t");
    form.retype("12 may");
    EXPECT_TRUE(changed.isEmpty());
    QTest::keyClick(form.edit(), Qt::Key_Return);
    EXPECT_EQ(form.date->date(), QDate(2025, 5, 12));
    EXPECT_EQ(form.edit()->text(), "12-May-2025");
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(SmartDateEditTest, NavigationKeysActOnTheHeldDateAtAnyTime)
{
    const struct {
        Qt::Key key;
        QDate expected;
    } cases[] = {
        {Qt::Key_Up, QDate(2025, 4, 1)},
        {Qt::Key_Down, QDate(2025, 3, 30)},
        {Qt::Key_PageUp, QDate(2025, 4, 30)},
        {Qt::Key_PageDown, QDate(2025, 2, 28)},
    };
    for (const auto& c : cases) {
        Form form(QDate(2025, 3, 31));
        form.retype("12/5"); // half typed: the key still acts on the held date
        QTest::keyClick(form.edit(), c.key);
        EXPECT_EQ(iso(form.date->date()), iso(c.expected));
        EXPECT_EQ(form.edit()->text(), c.expected.toString("dd-MMM-yyyy"));
    }

    // At the maximum, Up changes nothing and emits nothing, but re-renders.
    Form form(QDate(2025, 3, 31));
    form.date->setMaximumDate(QDate(2025, 3, 31));
    QSignalSpy changed(form.date, &SmartDateEdit::dateChanged);
    form.retype("1");
    QTest::keyClick(form.edit(), Qt::Key_Up);
    EXPECT_EQ(form.date->date(), QDate(2025, 3, 31));
    EXPECT_EQ(form.edit()->text(), "31-Mar-2025");
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(SmartDateEditTest, TypedTextIsReadWhenEditingEnds)
{
    const struct {
        const char* typed;
        Qt::Key finish;
        QDate expected;
    } cases[] = {
        {"12", Qt::Key_Return, QDate(2025, 4, 12)},
        {"12/5", Qt::Key_Enter, QDate(2025, 5, 12)},
        {"3 aug 24", Qt::Key_Tab, QDate(2024, 8, 3)},
        {"5 / 6", Qt::Key_Tab, QDate(2025, 6, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Form form(QDate(2025, 4, 15));
        form.retype(QString::fromLatin1(c.typed));
        QTest::keyClick(form.edit(), c.finish);
        EXPECT_EQ(iso(form.date->date()), iso(c.expected));
        EXPECT_EQ(form.edit()->text(), c.expected.toString("dd-MMM-yyyy"));
        if (c.finish == Qt::Key_Tab) {
            EXPECT_FALSE(form.edit()->hasFocus());
        }
    }
}

TEST_F(SmartDateEditTest, PastedWordsAreRead)
{
    // Typed, "t" and "y" act at once on an empty field; pasted, the words are
    // read when editing ends.
    Form form(QDate(2025, 4, 15));
    form.edit()->selectAll();
    form.edit()->insert("Tomorrow");
    QTest::keyClick(form.edit(), Qt::Key_Return);
    EXPECT_EQ(form.date->date(), QDate::currentDate().addDays(1));
}

TEST_F(SmartDateEditTest, CommittedDatesRespectTheMinimum)
{
    Form form(QDate(2025, 4, 15));
    form.date->setMinimumDate(QDate(2025, 4, 10));
    form.retype("1");
    QTest::keyClick(form.edit(), Qt::Key_Return);
    EXPECT_EQ(form.date->date(), QDate(2025, 4, 10));
    EXPECT_EQ(form.edit()->text(), "10-Apr-2025");
}

TEST_F(SmartDateEditTest, UnreadableTextFlashesRedAndRestoresTheDate)
{
    Form form(QDate(2025, 4, 15));
    QSignalSpy changed(form.date, &SmartDateEdit::dateChanged);
    form.retype("31"); // April has 30 days
    QTest::keyClick(form.edit(), Qt::Key_Return);

    EXPECT_EQ(form.date->date(), QDate(2025, 4, 15));
    EXPECT_EQ(form.edit()->text(), "15-Apr-2025");
    EXPECT_TRUE(changed.isEmpty());
    const QColor danger(theme::at("danger"));
    const auto border = [&] { return form.edit()->grab().toImage().pixelColor(0, form.edit()->height() / 2); };
    EXPECT_EQ(border(), danger);

    // The border clears by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.edit()->styleSheet().isEmpty(); }, 60000));
    EXPECT_NE(border(), danger);
}

TEST_F(SmartDateEditTest, EmptyOrUntouchedFieldKeepsTheDateWithoutAnError)
{
    for (const Qt::Key finish : {Qt::Key_Return, Qt::Key_Tab}) {
        Form form(QDate(2025, 4, 15));
        QSignalSpy changed(form.date, &SmartDateEdit::dateChanged);
        form.retype("");
        QTest::keyClick(form.edit(), finish);
        EXPECT_EQ(form.edit()->text(), "15-Apr-2025");
        EXPECT_EQ(form.edit()->styleSheet(), QString());
        EXPECT_TRUE(changed.isEmpty());
    }

    // A year-first rendering does not read back through the parser; leaving it
    // unchanged is no edit. A full date in that format is still understood.
    Form form(QDate(2025, 4, 15));
    form.date->setDisplayFormat("yyyy-MM-dd");
    QSignalSpy changed(form.date, &SmartDateEdit::dateChanged);
    QTest::keyClick(form.edit(), Qt::Key_Return);
    QTest::keyClick(form.edit(), Qt::Key_Tab);
    EXPECT_EQ(form.edit()->text(), "2025-04-15");
    EXPECT_EQ(form.edit()->styleSheet(), QString());
    EXPECT_TRUE(changed.isEmpty());

    // A rendering without the day would read back as the 1st.
    form.date->setDisplayFormat("MMM yyyy");
    form.date->setFocus();
    QTest::keyClick(form.edit(), Qt::Key_Return);
    EXPECT_EQ(form.date->date(), QDate(2025, 4, 15));

    form.date->setDisplayFormat("yyyy-MM-dd");
    form.retype("2025-05-12");
    QTest::keyClick(form.edit(), Qt::Key_Return);
    EXPECT_EQ(form.date->date(), QDate(2025, 5, 12));
    EXPECT_EQ(form.edit()->styleSheet(), QString());
}

TEST_F(SmartDateEditTest, FocusGoesToTheFieldAndTabPassesTheCalendarButtonBy)
{
    Form form(QDate(2025, 4, 15));
    form.next->setFocus();
    form.date->setFocus();
    EXPECT_TRUE(form.edit()->hasFocus());
    // The button is a tool of the field (F4 and the mouse reach it): Tab goes
    // on to the next field, where a Space can no longer open the calendar.
    QTest::keyClick(form.edit(), Qt::Key_Tab);
    EXPECT_TRUE(form.next->hasFocus());
    EXPECT_EQ(form.date->calendar_button()->focusPolicy(), Qt::NoFocus);
}

TEST_F(SmartDateEditTest, PopupPicksADateWithTheKeyboard)
{
    Form form(QDate(2025, 4, 15));
    form.date->setMaximumDate(QDate(2025, 4, 20));
    QSignalSpy changed(form.date, &SmartDateEdit::dateChanged);
    QDate selected_on_open;
    QDate popup_maximum;
    with_popup(form.date, [&](QDialog* popup) {
        auto* calendar = popup->findChild<QCalendarWidget*>();
        ASSERT_NE(calendar, nullptr);
        selected_on_open = calendar->selectedDate();
        popup_maximum = calendar->maximumDate();
        auto* view = calendar->findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Return);
    });
    QTest::keyClick(form.edit(), Qt::Key_F4);

    EXPECT_EQ(selected_on_open, QDate(2025, 4, 15));
    EXPECT_EQ(popup_maximum, QDate(2025, 4, 20));
    EXPECT_EQ(form.date->popup(), nullptr);
    EXPECT_EQ(form.date->date(), QDate(2025, 4, 16));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(SmartDateEditTest, PopupClickSetsTheDateAndEscapeChangesNothing)
{
    Form form(QDate(2025, 4, 15));
    form.date->setCalendarPopup(false);
    QPoint popup_at;
    with_popup(form.date, [&](QDialog* popup) {
        popup_at = popup->pos();
        Q_EMIT popup->findChild<QCalendarWidget*>()->clicked(QDate(2025, 4, 3));
    });
    QTest::mouseClick(form.date->calendar_button(), Qt::LeftButton);
    EXPECT_EQ(form.date->date(), QDate(2025, 4, 3));
    // Below the editor's bottom-left corner (the offscreen platform adds a
    // 2 px frame of its own).
    EXPECT_LE((popup_at - form.date->mapToGlobal(QPoint(0, form.date->height()))).manhattanLength(), 4);

    QSignalSpy changed(form.date, &SmartDateEdit::dateChanged);
    with_popup(form.date, [](QDialog* popup) { QTest::keyClick(popup->findChild<QCalendarWidget*>(), Qt::Key_Escape); });
    QTest::mouseClick(form.date->calendar_button(), Qt::LeftButton);
    EXPECT_EQ(form.date->popup(), nullptr);
    EXPECT_EQ(form.date->date(), QDate(2025, 4, 3));
    EXPECT_TRUE(changed.isEmpty());
}

} // namespace
