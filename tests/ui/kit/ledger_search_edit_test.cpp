/*
 * Checks the plain and the filtered ledger search field against an account tree in a seeded
 * company file, mostly by sending keys to shown windows. A case builds a field over the fixture's
 * tree, may record its ledger_selected signals, drives it with keys, clicks or setters, and then
 * compares text, chosen id, completion names and recorded signals. A dialog opened by F2 or F3
 * holds up the key press until it closes, so the ModalDriver must exist, with its answer queued,
 * before that key is sent. The filtered tests inherit the plain fixture's helpers, which take the
 * base type that both fields share.
 */
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/quick_add_ledger_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The arguments of one ledger_selected.
struct Selected {
    qint64 id;
    QString name;
    LedgerRecord record;
};

// The helpers are static and work on LedgerEditorBase or plain widgets, so they need nothing from
// the fixture; the ledgers themselves come from the inherited tree and add().
class LedgerSearchEditTest : public LedgerWidgetTest {
protected:
    // Records every ledger_selected of an editor.
    static std::shared_ptr<QVector<Selected>> record_selections(LedgerEditorBase* editor)
    {
        // Shared between the test and the connected lambda: the connection lasts as long as the
        // editor, so whichever of the two goes last frees the list.
        auto out = std::make_shared<QVector<Selected>>();
        QObject::connect(editor, &LedgerEditorBase::ledger_selected,
                         [out](qint64 id, const QString& name, const LedgerRecord& r) { out->append({id, name, r}); });
        return out;
    }

    // A shown window with two plain ledger fields and an ordinary line edit.
    struct Form {
        // Held by value and parent of the three fields, so they are destroyed with the Form; the
        // raw pointers below must not be used after that.
        QWidget window;
        LedgerSearchEdit* first;
        LedgerSearchEdit* second;
        QLineEdit* other;
        explicit Form(AccountTree& tree)
        {
            auto* layout = new QVBoxLayout(&window);
            first = new LedgerSearchEdit(tree, nullptr, QStringLiteral("Type ledger name\u2026"), &window);
            second = new LedgerSearchEdit(tree, nullptr, QStringLiteral("Type ledger name\u2026"), &window);
            other = new QLineEdit(&window);
            layout->addWidget(first);
            layout->addWidget(second);
            layout->addWidget(other);
            window.resize(500, 200);
            // Comes last, when the layout is complete: focus and pop-up checks need a window that
            // is really on screen.
            show_and_wait(&window);
        }
    };

    // The offscreen platform does not hand activation back to the window
    // when a modal dialog closes, as a desktop does; the test does it.
    static void focus(QWidget* w)
    {
        // Activation comes before setFocus, because in an inactive window setFocus only notes
        // which child will get the focus later.
        QApplication::setActiveWindow(w->window());
        w->setFocus();
    }
    static void type_into(LedgerEditorBase* editor, const QString& text)
    {
        // The keys go in at the cursor and add to what is there, so a test that wants a fresh word
        // clears the field first.
        focus(editor->search());
        QTest::keyClicks(editor->search(), text);
    }
    static void press(QWidget* w, Qt::Key key)
    {
        focus(w);
        QTest::keyClick(w, key);
    }

    static QStringList popup_rows(const QCompleter* completer)
    {
        // Reads the completion model, which holds just the rows that match the current prefix, in
        // the order the pop-up lists them; the completer's source model would give the unfiltered
        // names.
        QStringList out;
        for (int i = 0; i < completer->completionModel()->rowCount(); ++i)
            out.append(completer->completionModel()->index(i, 0).data().toString());
        return out;
    }

    // Queues a handler for the next quick ledger dialog: checks its parent,
    // optionally sets the name, and saves.
    static void save_next_dialog(ModalDriver& driver, QWidget* expected_parent, std::optional<QString> name,
                                 QuickAddLedgerDialog** seen = nullptr, QStringList* groups = nullptr)
    {
        // Captures by copy, since the handler runs from the event loop after this function has
        // returned. The objects behind `seen` and `groups` are not copied and must live until the
        // dialog has been answered. A handler queued with then() is kept for dialogs and is not
        // used up by a message box.
        driver.then([=](QWidget* w) {
            auto* d = qobject_cast<QuickAddLedgerDialog*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->parentWidget(), expected_parent);
            if (seen)
                *seen = d;
            // Appends without clearing, so the caller passes an empty list.
            if (groups)
                for (int i = 0; i < d->group_combo()->count(); ++i)
                    groups->append(d->group_combo()->itemText(i));
            // With nullopt the name stays as the dialog opened with it, which lets a test prove
            // that the text typed in the field was carried over.
            if (name)
                d->name_edit()->setText(*name);
            // A refused save shows its message box from inside this call. The driver can still
            // answer it, as handlers run outside its polling slot; the box is rejected by default,
            // save() returns, and the dialog is still visible.
            d->save();
            if (d->isVisible())
                d->reject(); // a refused save must not leave the test waiting
        });
    }
};

TEST_F(LedgerSearchEditTest, ListsActiveLedgersByCharacterCodeWithTheChips)
{
    add(QStringLiteral("alpha"));
    add(QStringLiteral("Zeta"));
    const qint64 old = add(QStringLiteral("Old Lift AMC"));
    LedgerUpdate off;
    off.active = false;
    tree->update_ledger(old, off);

    // Built after the three ledgers are in the tree and one is switched off, so the names checked
    // below are those loaded on construction.
    LedgerSearchEdit edit(*tree);
    const QStringList names = edit.completion_names();
    EXPECT_FALSE(names.contains(QStringLiteral("Old Lift AMC")));
    // Three ledgers were added and one of them made inactive, so two come on top of the default
    // chart.
    EXPECT_EQ(names.size(), int(AccountTree::DEFAULT_LEDGERS.size()) + 2);
    // Upper case sorts before lower case by character code: 'Z' is 90 and 'a' is 97. An order that
    // ignores case would put "alpha" first.
    EXPECT_LT(names.indexOf(QStringLiteral("Zeta")), names.indexOf(QStringLiteral("alpha")));
    EXPECT_EQ(names.last(), QStringLiteral("alpha"));
    // QString's own < compares by character code too, so sorting a copy checks the whole list and
    // not just the two added names.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);

    EXPECT_EQ(edit.search()->placeholderText(), QStringLiteral("Type ledger name\u2026"));
    EXPECT_EQ(edit.height(), 36);
    EXPECT_EQ(edit.add_button()->text(), QStringLiteral("F2"));
    EXPECT_EQ(edit.add_button()->toolTip(), QStringLiteral("F2 \u2014 Create new ledger on the fly"));
    EXPECT_EQ(edit.edit_button()->toolTip(), QStringLiteral("F3 \u2014 Edit the selected ledger"));
    EXPECT_EQ(edit.add_button()->size(), QSize(38, 36));
    EXPECT_EQ(edit.completer()->maxVisibleItems(), 10);
    EXPECT_EQ(edit.completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(edit.completer()->caseSensitivity(), Qt::CaseInsensitive);
    EXPECT_FALSE(edit.selected_id().has_value());
}

TEST_F(LedgerSearchEditTest, TypingFiltersThePopupAndTheKeyboardPicks)
{
    add(QStringLiteral("Bank Charges"));
    const qint64 cess = add(QStringLiteral("Urban Cess"));
    Form form(*tree);
    auto picks = record_selections(form.first);

    type_into(form.first, QStringLiteral("ban"));
    QAbstractItemView* popup = form.first->completer()->popup();
    EXPECT_TRUE(popup->isVisible());
    // The match may lie anywhere in the name and ignores case: "ban" starts two of these and sits
    // inside "Urban Cess".
    EXPECT_EQ(popup_rows(form.first->completer()),
              QStringList({"Bank Charges", "Bank OD Account", "Urban Cess"}));
    EXPECT_TRUE(picks->isEmpty()); // typing alone announces nothing

    // Escape closes the pop-up and keeps the typed text.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(form.first->search()->text(), QStringLiteral("ban"));
    EXPECT_FALSE(form.first->selected_id().has_value());
    EXPECT_TRUE(picks->isEmpty());

    // Escape left "ban" in the field; without clearing it the next keys would make "banurb", which
    // matches nothing.
    form.first->search()->clear();
    type_into(form.first, QStringLiteral("urb"));
    // Stops the test here if the pop-up is closed, since the next two keys are sent to it.
    ASSERT_TRUE(popup->isVisible());
    // Nothing is highlighted while typing, so the first Down lands on the first row.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    // One pick gives one signal, even though it also rewrites the text from "urb" to the full
    // name.
    ASSERT_EQ(picks->size(), 1);
    EXPECT_EQ((*picks)[0].id, cess);
    EXPECT_EQ((*picks)[0].name, QStringLiteral("Urban Cess"));
    EXPECT_EQ((*picks)[0].record.group_name, QStringLiteral("Indirect Expenses"));
    EXPECT_EQ(form.first->search()->text(), QStringLiteral("Urban Cess"));
    EXPECT_EQ(form.first->selected_id(), cess);
}

// Return in the pop-up takes the row the user highlighted, else the first
// one shown: a single match needs no Down first.
TEST_F(LedgerSearchEditTest, ReturnInThePopupChoosesTheHighlightedOrElseTheFirstMatch)
{
    add(QStringLiteral("Mehta A-101"), QStringLiteral("Sundry Debtors"));
    // Sorts ahead of the seeded "Bank OD Account" ('C' before 'O'), which fixes the row order that
    // the "ban" cases count on.
    add(QStringLiteral("Bank Charges"));
    add(QStringLiteral("Office Rent"));
    const struct {
        const char* typed;
        int downs; // Down presses before Return
        Qt::Key key;
        const char* chosen;
    } cases[] = {
        {"Mehta", 0, Qt::Key_Return, "Mehta A-101"}, {"mehta", 0, Qt::Key_Enter, "Mehta A-101"},
        {"ban", 0, Qt::Key_Return, "Bank Charges"},  {"ban", 2, Qt::Key_Return, "Bank OD Account"},
        {"rent", 0, Qt::Key_Return, "Rent"}, // the whole name, though "Office Rent" is shown first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " downs " + std::to_string(c.downs));
        // A new form for each case, so no text, highlight or choice carries over; the ledgers stay
        // the same throughout.
        Form form(*tree);
        auto picks = record_selections(form.first);
        type_into(form.first, QString::fromLatin1(c.typed));
        QAbstractItemView* popup = form.first->completer()->popup();
        ASSERT_TRUE(popup->isVisible());
        // The first Down highlights the first row and the second the next, so two presses on "ban"
        // reach "Bank OD Account". Zero presses leave no row highlighted and test the fallback.
        for (int i = 0; i < c.downs; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, c.key);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(form.first->search()->text(), QString::fromLatin1(c.chosen));
        ASSERT_EQ(picks->size(), 1);
        EXPECT_EQ((*picks)[0].name, QString::fromLatin1(c.chosen));
        EXPECT_EQ(form.first->selected_id(), ledger_id(QString::fromLatin1(c.chosen)));
    }
}

TEST_F(LedgerSearchEditTest, SelectedIdResolvesTheText)
{
    const qint64 cash = ledger_id(QStringLiteral("Cash"));
    // Loaded after "Cash" (its group comes later) although it sorts first.
    add(QStringLiteral("CASH"), QStringLiteral("Sundry Debtors"));
    const qint64 a1 = add(QStringLiteral("A-1"));
    const qint64 a10 = add(QStringLiteral("A-10"));
    LedgerSearchEdit edit(*tree);

    // Outer spaces are ignored, so "  Cash  " is still an exact match. "cash" equals neither
    // "Cash" nor "CASH"; selected_id then ignores case and must give "Cash", the one loaded first,
    // while selected_ledger finds nothing.
    const struct {
        const char* text;
        std::optional<qint64> id;
        bool exact; // selected_ledger finds it
    } cases[] = {
        {"Cash", cash, true},  {"  Cash  ", cash, true}, {"cash", cash, false}, {"A-1", a1, true},
        {"Nowhere", {}, false}, {"", {}, false},          {"   ", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        edit.search()->setText(QString::fromLatin1(c.text));
        // Compares two optionals: where the table has {}, the field must hold no id at all, and an
        // id of 0 would fail.
        EXPECT_EQ(edit.selected_id(), c.id);
        EXPECT_EQ(edit.selected_ledger().has_value(), c.exact);
    }

    // A pick followed by more typing follows the text.
    auto picks = record_selections(&edit);
    ASSERT_TRUE(edit.select_by_name(QStringLiteral("A-1")));
    // Turns "A-1" into "A-10", itself a ledger. A field that held on to the earlier pick would
    // still answer with the id of "A-1".
    edit.search()->setText(edit.search()->text() + QLatin1Char('0'));
    EXPECT_EQ(edit.selected_id(), a10);
    // The one signal is from select_by_name; the later change of text resolves to another ledger
    // without announcing it.
    EXPECT_EQ(picks->size(), 1);
}

TEST_F(LedgerSearchEditTest, SelectByNameSetLedgerAndClear)
{
    const qint64 rent = ledger_id(QStringLiteral("Rent"));
    LedgerSearchEdit edit(*tree);
    auto picks = record_selections(&edit);

    EXPECT_TRUE(edit.select_by_name(QStringLiteral("  Rent ")));
    EXPECT_EQ(edit.search()->text(), QStringLiteral("Rent"));
    EXPECT_EQ(edit.selected_id(), rent);
    ASSERT_EQ(picks->size(), 1);
    EXPECT_EQ((*picks)[0].record.id, rent);

    // A name that is not found, or a null one, returns false and leaves both the text and the
    // choice from the call before.
    EXPECT_FALSE(edit.select_by_name(QStringLiteral("Nowhere")));
    EXPECT_FALSE(edit.select_by_name(QString()));
    EXPECT_EQ(edit.search()->text(), QStringLiteral("Rent"));
    EXPECT_EQ(edit.selected_id(), rent);

    // The text is shown as given, not corrected to the stored spelling "Salary".
    edit.set_ledger(QStringLiteral("SALARY"));
    EXPECT_EQ(edit.search()->text(), QStringLiteral("SALARY"));
    EXPECT_EQ(edit.selected_id(), ledger_id(QStringLiteral("Salary"))); // by the case-blind fallback

    edit.set_ledger(QStringLiteral("Salary"));
    edit.clear();
    EXPECT_TRUE(edit.search()->text().isEmpty());
    EXPECT_FALSE(edit.selected_id().has_value());
    EXPECT_EQ(picks->size(), 1); // set_ledger and clear announce nothing

    // A reload keeps text and choice.
    edit.set_ledger(QStringLiteral("Rent"));
    add(QStringLiteral("Newly Added"));
    edit.reload_ledgers();
    EXPECT_TRUE(edit.completion_names().contains(QStringLiteral("Newly Added")));
    EXPECT_EQ(edit.search()->text(), QStringLiteral("Rent"));
    EXPECT_EQ(edit.selected_id(), rent);
}

TEST_F(LedgerSearchEditTest, F2OpensTheDialogForTheFocusedFieldOnly)
{
    Form form(*tree);
    auto first_picks = record_selections(form.first);
    auto second_picks = record_selections(form.second);
    ModalDriver driver;

    // Expecting form.second as parent proves which of the two fields opened the dialog. The name
    // is left alone, so the ledger found below must come from the typed text, without its outer
    // spaces.
    save_next_dialog(driver, form.second, std::nullopt);
    type_into(form.second, QStringLiteral("  Water Charges "));
    press(form.second->search(), Qt::Key_F2);

    const qint64 water = ledger_id(QStringLiteral("Water Charges"));
    ASSERT_NE(water, 0);
    EXPECT_EQ(driver.dialogs(), 1);
    EXPECT_EQ(form.second->search()->text(), QStringLiteral("Water Charges"));
    EXPECT_EQ(form.second->selected_id(), water);
    ASSERT_EQ(second_picks->size(), 1);
    EXPECT_EQ((*second_picks)[0].id, water);
    // No group was picked in the dialog, so this is the one it preselects for a plain field.
    EXPECT_EQ((*second_picks)[0].record.group_name, QStringLiteral("Indirect Expenses"));
    EXPECT_TRUE(first_picks->isEmpty());
    EXPECT_TRUE(form.first->search()->text().isEmpty());

    // The other field answers for itself, also while its pop-up is open.
    save_next_dialog(driver, form.first, QStringLiteral("Electricity"));
    type_into(form.first, QStringLiteral("Ban"));
    ASSERT_TRUE(form.first->completer()->popup()->isVisible());
    // Sent straight to the field, since press() would first activate the window and set the focus
    // again, and this case needs the pop-up left open.
    QTest::keyClick(form.first->search(), Qt::Key_F2);
    EXPECT_EQ(driver.dialogs(), 2);
    EXPECT_EQ(form.first->selected_id(), ledger_id(QStringLiteral("Electricity")));
    EXPECT_EQ(first_picks->size(), 1);
    EXPECT_EQ(second_picks->size(), 1);

    // Outside the ledger fields F2 and F3 do nothing.
    press(form.other, Qt::Key_F2);
    press(form.other, Qt::Key_F3);
    drain_events();
    // Counts message boxes as well as dialogs, so the two earlier dialogs are all there may be: F2
    // and F3 on the plain line edit may not even bring up a refusal.
    EXPECT_EQ(driver.seen().size(), 2);
}

TEST_F(LedgerSearchEditTest, F3EditsTheChosenLedgerAndShowsItsNewName)
{
    const qint64 rent = ledger_id(QStringLiteral("Rent"));
    Form form(*tree);
    auto picks = record_selections(form.first);
    ModalDriver driver;
    QuickAddLedgerDialog* dialog = nullptr;
    // Starts false and is checked after the key press, so the test also fails if the handler never
    // ran.
    bool edit_mode = false;
    driver.then([&](QWidget* w) {
        dialog = qobject_cast<QuickAddLedgerDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        edit_mode = dialog->is_edit_mode();
        // The dialog shows the stored name, not the "rent" that was typed.
        EXPECT_EQ(dialog->name_edit()->text(), QStringLiteral("Rent"));
        dialog->name_edit()->setText(QStringLiteral("Office Rent"));
        dialog->save();
    });
    type_into(form.first, QStringLiteral("rent")); // resolved without a pick
    press(form.first->search(), Qt::Key_F3);

    EXPECT_TRUE(edit_mode);
    // Looked up by the old id, which shows that the ledger was renamed and not added anew.
    EXPECT_EQ(tree->get_ledger(rent)->name, QStringLiteral("Office Rent"));
    EXPECT_EQ(form.first->search()->text(), QStringLiteral("Office Rent"));
    EXPECT_EQ(form.first->selected_id(), rent);
    ASSERT_EQ(picks->size(), 1);
    EXPECT_EQ((*picks)[0].name, QStringLiteral("Office Rent"));
    EXPECT_TRUE(form.first->completion_names().contains(QStringLiteral("Office Rent")));
    // contains() on a string list compares whole strings, so "Office Rent" does not count as
    // "Rent".
    EXPECT_FALSE(form.first->completion_names().contains(QStringLiteral("Rent")));

    // The chip does the same as the key.
    driver.then([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    form.first->edit_button()->click();
    EXPECT_EQ(driver.dialogs(), 2);
    EXPECT_EQ(picks->size(), 1); // cancelled: nothing changes
}

TEST_F(LedgerSearchEditTest, F3WithNothingChosenExplainsAndOpensNoDialog)
{
    Form form(*tree);
    ModalDriver driver;
    form.first->search()->setFocus();
    press(form.first->search(), Qt::Key_F3);
    type_into(form.first, QStringLiteral("Nowhere"));
    press(form.first->search(), Qt::Key_F3);
    // One message for the empty field and one for "Nowhere": text that matches no ledger counts as
    // nothing chosen.
    ASSERT_EQ(driver.seen().size(), 2);
    for (const LedgerSeenModal& s : driver.seen()) {
        EXPECT_EQ(s.kind, QStringLiteral("message"));
        EXPECT_EQ(s.title, QStringLiteral("No ledger selected"));
        EXPECT_EQ(s.text, QStringLiteral("Pick a ledger from the list, then press F3 to edit it."));
        EXPECT_EQ(s.parent, form.first);
    }
}

TEST_F(LedgerSearchEditTest, WithoutTheRightToEditLedgersF2AndF3AreRefused)
{
    Form form(*tree);
    ModalDriver driver;
    form.first->set_can_edit_ledgers(false);
    const int before = ledger_count();
    // Names an existing ledger, so F3 has something to edit and its refusal can only be about the
    // missing right.
    type_into(form.first, QStringLiteral("Rent"));
    press(form.first->search(), Qt::Key_F2);
    press(form.first->search(), Qt::Key_F3);
    form.first->add_button()->click();

    // One refusal each for F2, F3 and the add chip, which has to obey the same right as its key.
    ASSERT_EQ(driver.seen().size(), 3);
    for (const LedgerSeenModal& s : driver.seen()) {
        EXPECT_EQ(s.kind, QStringLiteral("message"));
        EXPECT_EQ(s.text, QStringLiteral("You do not have permission to create or edit ledgers."));
    }
    EXPECT_EQ(driver.dialogs(), 0);
    EXPECT_EQ(ledger_count(), before);
}

TEST_F(LedgerSearchEditTest, ARefusedDialogLeavesTheFieldAsItWas)
{
    Form form(*tree);
    auto picks = record_selections(form.first);
    ModalDriver driver;
    save_next_dialog(driver, form.first, std::nullopt); // "Salary" exists already
    type_into(form.first, QStringLiteral("Salary"));
    press(form.first->search(), Qt::Key_F2);
    ASSERT_EQ(driver.messages().size(), 1);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("A ledger named 'Salary' already exists."));
    EXPECT_TRUE(picks->isEmpty());
    EXPECT_EQ(form.first->search()->text(), QStringLiteral("Salary"));
}

// ---------------------------------------------------------------------------

class FilteredLedgerSearchEditTest : public LedgerSearchEditTest {
protected:
    // A shown window with one filtered field over the bank and cash ledgers.
    struct FilteredForm {
        QWidget window;
        FilteredLedgerSearchEdit* edit;
        // `list` is the subset the field offers and resolves; `groups` are those in which F2 may
        // create a ledger. An empty `groups` sets no limit.
        FilteredForm(AccountTree& tree, const QVector<PickListEntry>& list, const QVector<qint64>& groups)
        {
            auto* layout = new QVBoxLayout(&window);
            edit = new FilteredLedgerSearchEdit(tree, nullptr, list, groups, QStringLiteral("Search..."), &window);
            layout->addWidget(edit);
            show_and_wait(&window);
        }
    };
};

TEST_F(FilteredLedgerSearchEditTest, ResolvesOnlyExactNamesOfItsSubset)
{
    const qint64 cash = ledger_id(QStringLiteral("Cash"));
    const qint64 rent = ledger_id(QStringLiteral("Rent"));
    FilteredLedgerSearchEdit edit(*tree, nullptr, tree->get_bank_cash_ledgers());
    EXPECT_EQ(edit.completion_names(), QStringList({"Bank OD Account", "Cash"}));
    EXPECT_EQ(edit.completer()->maxVisibleItems(), 12);
    EXPECT_EQ(edit.search()->placeholderText(), QStringLiteral("Search..."));
    EXPECT_EQ(edit.add_button()->toolTip(), QStringLiteral("F2 \u2014 Create new account"));
    EXPECT_EQ(edit.edit_button()->toolTip(), QStringLiteral("F3 \u2014 Edit the selected account"));
    EXPECT_TRUE(edit.allowed_group_ids().isEmpty());

    // Stricter than the plain field: "cash" finds nothing because case counts here, and "Rent"
    // finds nothing because it is in the tree but not in the subset. Outer spaces are still
    // ignored.
    const struct {
        const char* text;
        std::optional<qint64> id;
    } cases[] = {{"Cash", cash}, {" Cash ", cash}, {"cash", {}}, {"Rent", {}}, {"", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        edit.search()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(edit.selected_id(), c.id);
    }

    // An owner may name a ledger outside the subset, until the text changes.
    edit.search()->setText(QStringLiteral("Rent"));
    // Must follow setText, as a change of text drops an id set this way. Even the added space in
    // "Rent " below is enough to lose it.
    edit.set_selected_id(rent);
    EXPECT_EQ(edit.selected_id(), rent);
    edit.search()->setText(QStringLiteral("Rent "));
    EXPECT_FALSE(edit.selected_id().has_value());

    // set_ledger and the records of the subset.
    edit.set_ledger(QStringLiteral("Cash"));
    EXPECT_EQ(edit.selected_id(), cash);
    ASSERT_TRUE(edit.selected_ledger());
    EXPECT_TRUE(edit.selected_ledger()->is_cash);
    // Empties the subset while "Cash" is chosen: the text and id stay although the name is no
    // longer in the list.
    edit.load_ledgers(QVector<LedgerRecord>{});
    EXPECT_EQ(edit.search()->text(), QStringLiteral("Cash"));
    EXPECT_EQ(edit.selected_id(), cash); // loading keeps the choice
    EXPECT_TRUE(edit.completion_names().isEmpty());
}

TEST_F(FilteredLedgerSearchEditTest, F2CreatesInTheAllowedGroupsAndTheNewLedgerJoinsTheSubset)
{
    // Given with the cash group first, but the dialog lists them by name. "The first allowed" is
    // therefore the first in the dialog, "Bank Accounts", and the new ledger lands there.
    const QVector<qint64> groups{group_id(QStringLiteral("Cash-in-Hand")), group_id(QStringLiteral("Bank Accounts"))};
    FilteredForm form(*tree, tree->get_bank_cash_ledgers(), groups);
    auto picks = record_selections(form.edit);
    ModalDriver driver;
    QStringList offered;
    save_next_dialog(driver, form.edit, std::nullopt, nullptr, &offered);
    type_into(form.edit, QStringLiteral("Petty Cash"));
    press(form.edit->search(), Qt::Key_F2);

    EXPECT_EQ(offered, QStringList({"Bank Accounts", "Cash-in-Hand"}));
    const qint64 petty = ledger_id(QStringLiteral("Petty Cash"));
    ASSERT_NE(petty, 0);
    EXPECT_EQ(tree->get_ledger(petty)->group_name, QStringLiteral("Bank Accounts")); // the first allowed
    // The created ledger is put into the list in sorted order without the owner loading the subset
    // again.
    EXPECT_EQ(form.edit->completion_names(), QStringList({"Bank OD Account", "Cash", "Petty Cash"}));
    EXPECT_EQ(form.edit->selected_id(), petty);
    ASSERT_EQ(picks->size(), 1);
    EXPECT_EQ((*picks)[0].id, petty);
    EXPECT_EQ((*picks)[0].record.group_name, QStringLiteral("Bank Accounts"));
}

TEST_F(FilteredLedgerSearchEditTest, AnEmptySubsetGainsTheCreatedLedgerAndEveryGroupIsOffered)
{
    FilteredForm form(*tree, {}, {});
    EXPECT_TRUE(form.edit->completion_names().isEmpty());
    ModalDriver driver;
    QStringList offered;
    save_next_dialog(driver, form.edit, QStringLiteral("Festival Fund"), nullptr, &offered);
    form.edit->search()->setFocus();
    press(form.edit->search(), Qt::Key_F2);
    // With no allowed groups given, the dialog offers as many groups as the default chart has.
    EXPECT_EQ(offered.size(), int(AccountTree::DEFAULT_GROUPS.size()));
    EXPECT_EQ(form.edit->completion_names(), QStringList({"Festival Fund"}));
    EXPECT_EQ(form.edit->selected_id(), ledger_id(QStringLiteral("Festival Fund")));
}

TEST_F(FilteredLedgerSearchEditTest, F3RenameKeepsTheMemberUnderItsNewName)
{
    FilteredForm form(*tree, tree->get_bank_cash_ledgers(), {});
    const qint64 od = ledger_id(QStringLiteral("Bank OD Account"));
    ModalDriver driver;
    save_next_dialog(driver, form.edit, QStringLiteral("HDFC OD"));
    // Chooses the account without typing, so the dialog opens in front of a field with no pop-up.
    form.edit->set_ledger(QStringLiteral("Bank OD Account"));
    form.edit->search()->setFocus();
    press(form.edit->search(), Qt::Key_F3);
    // The member takes its place by the new name, now after "Cash", and the old name is gone.
    EXPECT_EQ(form.edit->completion_names(), QStringList({"Cash", "HDFC OD"}));
    EXPECT_EQ(form.edit->search()->text(), QStringLiteral("HDFC OD"));
    EXPECT_EQ(form.edit->selected_id(), od);

    // Nothing to edit: the account wording.
    form.edit->clear();
    press(form.edit->search(), Qt::Key_F3);
    // messages() leaves out the rename dialog, so the single entry is the one for the cleared
    // field.
    ASSERT_EQ(driver.messages().size(), 1);
    EXPECT_EQ(driver.messages()[0].text, QStringLiteral("Pick an account from the list, then press F3 to edit it."));
}

} // namespace
