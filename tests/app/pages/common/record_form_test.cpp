/*
 * Checks how a form moves values between records and widgets, first one widget at a time, then
 * through a whole bound form, then with numbers still half entered. A bound form fills its widgets
 * from a stored struct, reads them into a struct of plain values, and turns two such readings into
 * a struct of optional changes. The widgets sit in FormFields under string keys, by which the
 * tests reach them to play the user. The form must be built before it is read, and a first reading
 * must be kept before editing, since changes are found by comparing with it.
 */
#include "app/pages/common/record_form.h"
#include "app/pages/common/register_common.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/qstring_print.h"

// Has no due member: the date row brings its own widget, already filled, instead of a stored
// value.
struct FormTestStored {
    QString title;
    QString kind;
    QString note;
    QString status;
};
struct FormTestValues {
    QString title;
    QString kind;
    QString note;
    QString status;
    QString due;
};
// An absent member means the field was left alone, while a present but empty one means the user
// cleared it. Plain strings could not tell the two apart.
struct FormTestChange {
    std::optional<QString> title;
    std::optional<QString> kind;
    std::optional<QString> note;
    std::optional<QString> status;
    std::optional<QString> due;
};

namespace {

// The form rows keep a pointer to this list, so it has to outlive them; static storage sees to
// that.
const QStringList CODES = {QStringLiteral("OPEN"), QStringLiteral("ON_HOLD")};

TEST(RecordFormTest, EachKindShowsTheStoredValueAndReadsItBackAsTheRecordKeepsIt)
{
    struct Case {
        const char* name;
        FieldKind kind;
        QString stored;
        QString fallback;
        const char* widget_class;
        QString shown; // the widget's own text
        QString read;  // what the form reads back
    };
    // Trimming happens on reading, not on showing: "  Lift A " stays as typed in the widget and
    // comes back as "Lift A". A code outside the list, such as ACK, is shown raw and kept, so
    // opening and saving a record does not swap it for the fallback.
    const Case cases[] = {
        {"line, trimmed", FieldKind::Line, QStringLiteral("  Lift A "), {}, "QLineEdit", QStringLiteral("  Lift A "),
         QStringLiteral("Lift A")},
        {"box, trimmed", FieldKind::Multiline, QStringLiteral("\n two\nlines \n"), {}, "QPlainTextEdit",
         QStringLiteral("\n two\nlines \n"), QStringLiteral("two\nlines")},
        {"suggestion outside the list", FieldKind::Suggest, QStringLiteral("Rooftop"), {}, "QComboBox",
         QStringLiteral("Rooftop"), QStringLiteral("Rooftop")},
        {"code labelled, code read", FieldKind::Code, QStringLiteral("ON_HOLD"), QStringLiteral("OPEN"), "QComboBox",
         QStringLiteral("On Hold"), QStringLiteral("ON_HOLD")},
        {"code stored elsewhere stays", FieldKind::Code, QStringLiteral("ACK"), QStringLiteral("OPEN"), "QComboBox",
         QStringLiteral("ACK"), QStringLiteral("ACK")},
        {"no code stored: the fallback", FieldKind::Code, QString(), QStringLiteral("OPEN"), "QComboBox",
         QStringLiteral("Open"), QStringLiteral("OPEN")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owns the widget made below. Being declared before the fields, it is destroyed after
        // them.
        QWidget parent;
        FormFields fields;
        QWidget* w = FormFields::make(&parent, c.kind, c.stored, QStringLiteral("hint"), CODES, c.fallback, 56);
        fields.add(QStringLiteral("f"), QStringLiteral("Field"), w);
        // Compares the exact class, so a subclass with its own meta-object would fail here even
        // though the casts below would accept it.
        EXPECT_STREQ(w->metaObject()->className(), c.widget_class);
        QString shown;
        // The three classes are unrelated, so at most one cast succeeds. For some other widget
        // `shown` stays empty and the comparison fails.
        if (auto* line = qobject_cast<QLineEdit*>(w))
            shown = line->text();
        else if (auto* box = qobject_cast<QPlainTextEdit*>(w))
            shown = box->toPlainText();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            shown = combo->currentText();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(fields.text(QStringLiteral("f")), c.read);
        EXPECT_EQ(fields.widget(QStringLiteral("f")), w);
    }
}

using BoundForm = RecordForm<FormTestStored, FormTestValues, FormTestChange>;

// A form over a stored record: three kinds built by the form, one own date.
void build_form(QWidget& parent, FormFields& fields, BoundForm& form)
{
    // The caller sets the date itself, because the row for an own widget names no stored member to
    // fill it from.
    auto* due = new OptionalDateEdit(&parent);
    due->set_iso(QStringLiteral("2030-01-31"));
    // Note and status are stored empty, so status shows its fallback, OPEN. The title row names no
    // edit member, which keeps it out of both kinds of change.
    form.build(&parent, fields, FormTestStored{QStringLiteral("Gate"), QStringLiteral("Repair"), QString(), QString()},
               {{.key = QStringLiteral("title"), .label = QStringLiteral("Title *"), .stored = &FormTestStored::title,
                 .value = &FormTestValues::title},
                {.key = QStringLiteral("kind"), .label = QStringLiteral("Kind"), .stored = &FormTestStored::kind,
                 .value = &FormTestValues::kind, .edit = &FormTestChange::kind, .kind = FieldKind::Suggest},
                {.key = QStringLiteral("note"), .label = QStringLiteral("Note"), .stored = &FormTestStored::note,
                 .value = &FormTestValues::note, .edit = &FormTestChange::note, .kind = FieldKind::Multiline},
                {.key = QStringLiteral("status"), .label = QStringLiteral("Status"), .stored = &FormTestStored::status,
                 .value = &FormTestValues::status, .edit = &FormTestChange::status, .kind = FieldKind::Code,
                 .choices = &CODES,
                 .fallback = QStringLiteral("OPEN")},
                {.key = QStringLiteral("due"), .label = QStringLiteral("Due"), .value = &FormTestValues::due,
                 .edit = &FormTestChange::due, .own = due}});
}

class BoundFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        build_form(parent, fields, form);
        // Taken before a test touches a widget, so it is the baseline that later readings are
        // compared with.
        form.read(loaded);
    }

    // Members are destroyed in reverse order, so the parent and its widgets go last, after the
    // form and fields that refer to them.
    QWidget parent;
    FormFields fields;
    BoundForm form;
    FormTestValues loaded;
};

TEST_F(BoundFormTest, RowsStandInListOrderAndReadBackIntoTheirMembers)
{

    QStringList labels;
    for (const FormRow& row : fields.rows())
        labels << row.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Title *"), QStringLiteral("Kind"), QStringLiteral("Note"),
                                   QStringLiteral("Status"), QStringLiteral("Due")}));
    EXPECT_EQ(loaded.title, QStringLiteral("Gate"));
    EXPECT_EQ(loaded.kind, QStringLiteral("Repair"));
    // Nothing was stored for status, so this is the fallback being read back as a real value.
    EXPECT_EQ(loaded.status, QStringLiteral("OPEN"));
    EXPECT_EQ(loaded.due, QStringLiteral("2030-01-31"));
}

TEST_F(BoundFormTest, AnEditCarriesOnlyWhatChangedOrEverythingWhenAskedTo)
{

    // The baseline note is empty and the spaces are trimmed on reading, so the change carries
    // "oiled".
    qobject_cast<QPlainTextEdit*>(fields.widget(QStringLiteral("note")))->setPlainText(QStringLiteral(" oiled "));
    // An unchecked date reads as an empty string, which differs from the baseline 2030-01-31 and
    // so counts as an edit.
    qobject_cast<OptionalDateEdit*>(fields.widget(QStringLiteral("due")))->set_checked(false);
    FormTestValues now;
    form.read(now);

    FormTestChange changed;
    form.changes(changed, now, loaded);
    EXPECT_EQ(changed.note, QStringLiteral("oiled"));
    // An absent optional never equals a string, so this also proves that the cleared date is
    // present in the change.
    EXPECT_EQ(changed.due, QString());
    EXPECT_FALSE(changed.kind);
    EXPECT_FALSE(changed.status);
    EXPECT_FALSE(changed.title); // bound without an edit member: the dialog sends it itself

    FormTestChange every;
    // Takes no baseline, so kind and status are filled although nobody touched them.
    form.all(every, now);
    EXPECT_EQ(every.kind, QStringLiteral("Repair"));
    EXPECT_EQ(every.status, QStringLiteral("OPEN"));
    EXPECT_EQ(every.note, QStringLiteral("oiled"));
    EXPECT_FALSE(every.title);
}

TEST(RecordFormTest, NumbersStillBeingTypedAreTakenBeforeTheFormIsRead)
{
    QWidget parent;
    FormFields fields;
    auto* amount = new QDoubleSpinBox(&parent);
    // The default upper limit of 99.99 would not accept the 1500.50 typed below.
    amount->setRange(0, 100000);
    auto* count = new QSpinBox(&parent);
    count->setRange(0, 50);
    auto* time = new QTimeEdit(QTime(9, 0), &parent);
    fields.add(QStringLiteral("amount"), QStringLiteral("Amount"), amount);
    // Kept without a label, unlike the amount, so the commit is tried on both ways of registering
    // a widget.
    fields.keep(QStringLiteral("count"), count);
    fields.keep(QStringLiteral("time"), time);
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(amount), static_cast<QAbstractSpinBox*>(count),
                                  static_cast<QAbstractSpinBox*>(time)}) {
        // With tracking off, a spin box holds typed text back from its value until the edit is
        // finished, which is the state under test.
        box->setKeyboardTracking(false);
    }
    // Typed into the boxes' own editors, not yet left.
    amount->findChild<QLineEdit*>()->setText(QStringLiteral("1500.50"));
    count->findChild<QLineEdit*>()->setText(QStringLiteral("12"));
    time->findChild<QLineEdit*>()->setText(QStringLiteral("10:3"));
    // Shows that the typed text has not reached the values yet; otherwise the checks after the
    // commit would prove nothing.
    ASSERT_EQ(amount->value(), 0.0);
    ASSERT_EQ(count->value(), 0);

    fields.commit_typed_numbers();
    EXPECT_EQ(amount->value(), 1500.5);
    EXPECT_EQ(count->value(), 12);
    EXPECT_EQ(time->time(), QTime(9, 0)) << "a time being typed is left to its own editor";
}

} // namespace
