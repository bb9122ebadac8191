/*
 * Exercises the dialog that creates or edits one ledger, by filling its widgets, calling save()
 * and reading the ledger back from the account tree over a test database. A ledger id that belongs
 * to the company opens the form in edit mode; otherwise it opens in create mode, and the chosen
 * group and the active country decide which rows appear. A save that succeeds announces the ledger
 * by signal and closes the dialog, while a refused one leaves it open with its entries and writes
 * nothing. The tests share the tree, database and company of the base fixture, so rows needed by a
 * case are written and committed before its dialog is built.
 */
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/quick_add_ledger_dialog.h"

#include "core/books/ledger_owners.h"
#include "core/books/tds_engine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Adds combo and visibility helpers to the shared ledger fixture. They are static and work from
// the widget passed in, so they keep no state from one dialog to the next.
class QuickAddLedgerDialogTest : public LedgerWidgetTest {
protected:
    // Item texts in display order, so a comparison with an expected list checks content, order and
    // number at once.
    static QStringList items(const QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out.append(combo->itemText(i));
        return out;
    }
    // Picks by caption, so a test doesn't depend on the position of an item. It returns void
    // because a fatal gtest assertion needs that; a missing caption ends this helper alone and the
    // test carries on with the earlier selection.
    static void choose(QComboBox* combo, const QString& text)
    {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
    }
    // Asks whether the widget would be visible once the top widget is shown. isVisible() would be
    // false for everything in a dialog that was never shown, and many tests here never show
    // theirs.
    static bool shown(const QWidget* w, const QWidget* top) { return w->isVisibleTo(top); }
    // True when all four bank widgets are shown together; one hidden widget is enough to make it
    // false.
    static bool bank_rows_shown(const QuickAddLedgerDialog& d)
    {
        return shown(d.acct_edit(), &d) && shown(d.acct_label(), &d) && shown(d.ifsc_edit(), &d)
               && shown(d.bank_name_label(), &d);
    }
};

// Pins down what an untouched create form looks like under the India profile: captions, default
// group, visible rows, and the state of the TDS controls before and after a section is chosen.
TEST_F(QuickAddLedgerDialogTest, CreateModeStartsOnIndirectExpensesWithTheIndiaForm)
{
    QuickAddLedgerDialog d(*tree, QStringLiteral("Water Charges"));
    EXPECT_FALSE(d.is_edit_mode());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("New Ledger"));
    EXPECT_EQ(d.header_label()->text(), QStringLiteral("+ Add Ledger Account"));
    EXPECT_EQ(d.primary_button()->text(), QStringLiteral("Create Ledger"));
    EXPECT_EQ(d.primary_button()->objectName(), QStringLiteral("btn_primary"));
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.minimumWidth(), 440);
    EXPECT_EQ(d.name_edit()->text(), QStringLiteral("Water Charges"));

    // Every group of the company, by name, "Indirect Expenses" chosen.
    QStringList groups = items(d.group_combo());
    EXPECT_EQ(groups.size(), int(AccountTree::DEFAULT_GROUPS.size()));
    // The sorted copy uses QString's own ordering, which compares character codes and so is
    // case-sensitive; the combo has to follow that same order.
    QStringList sorted = groups;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(groups, sorted);
    EXPECT_EQ(d.group_combo()->currentText(), QStringLiteral("Indirect Expenses"));
    EXPECT_FALSE(bank_rows_shown(d));

    EXPECT_TRUE(shown(d.gstin_edit(), &d));
    EXPECT_TRUE(shown(d.pan_label(), &d));
    EXPECT_TRUE(shown(d.hsn_edit(), &d));
    EXPECT_FALSE(shown(d.schedc_combo(), &d));
    EXPECT_FALSE(shown(d.schedc_label(), &d));
    EXPECT_EQ(d.tds_label()->text(), QStringLiteral("TDS Section"));
    EXPECT_EQ(items(d.tds_combo()),
              QStringList({"Not applicable", "194C \u2014 Contractor", "194H \u2014 Commission", "194I \u2014 Rent",
                           "194J \u2014 Professional", "194A \u2014 Interest", "194Q \u2014 Purchases"}));
    // The first entry carries null data, which stands for no section. The other entries carry the
    // bare section code, so the caption's dash and wording never need to be parsed.
    EXPECT_TRUE(d.tds_combo()->itemData(0).isNull());
    EXPECT_EQ(d.tds_combo()->itemData(4).toString(), QStringLiteral("194J"));
    EXPECT_TRUE(shown(d.tds_rate(), &d));
    EXPECT_FALSE(d.tds_rate()->isEnabled());
    EXPECT_EQ(d.tds_rate()->value(), 10.0);
    EXPECT_EQ(d.tds_rate()->maximum(), 30.0);
    EXPECT_EQ(d.tds_rate()->suffix(), QStringLiteral(" %"));
    // The Schedule C combo exists under the India profile too, but it is hidden and holds just its
    // empty choice.
    EXPECT_EQ(items(d.schedc_combo()), QStringList({"\u2014 none \u2014"}));
    EXPECT_EQ(items(d.ob_type()), QStringList({"Dr", "Cr"}));
    EXPECT_EQ(d.ob_type()->currentText(), QStringLiteral("Dr"));

    // Index 2 is 194H. Choosing it enables the rate and changes it from the initial 10 to 5; going
    // back to index 0 disables the field without resetting the number.
    d.tds_combo()->setCurrentIndex(2);
    EXPECT_TRUE(d.tds_rate()->isEnabled());
    d.tds_combo()->setCurrentIndex(0);
    EXPECT_FALSE(d.tds_rate()->isEnabled());
    EXPECT_EQ(d.tds_rate()->value(), 5.0); // 194H's, kept while not applicable
}

// An id is accepted for editing only if it names a ledger of the tree's own company. Zero, an
// unused id, another company's ledger and no id at all fall back to create mode, and the typed
// name is kept.
TEST_F(QuickAddLedgerDialogTest, AnIdThatNamesNoLedgerOfTheCompanyOpensCreateMode)
{
    // Another company's ledger is no ledger of this one.
    Transaction tx(db);
    // A real row under a second company, so the refusal comes from the company check and not from
    // the id being absent in the table.
    const qint64 other = tx.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Blue Hill')")).lastrowid();
    tx.commit();
    AccountTree other_tree(db, other);
    // The second company needs its default groups first, because the ledger added next is placed
    // in "Indirect Expenses" by name.
    other_tree.seed_defaults();
    const qint64 foreign = other_tree.add_ledger(QStringLiteral("Lift AMC"), QStringLiteral("Indirect Expenses"));

    for (const std::optional<qint64> id : {std::optional<qint64>(0), std::optional<qint64>(999999),
                                           std::optional<qint64>(foreign), std::optional<qint64>()}) {
        // The case without an id has no number to print, so it is traced as -1.
        SCOPED_TRACE(id ? *id : -1);
        QuickAddLedgerDialog d(*tree, QStringLiteral("Typed"), nullptr, {}, id);
        EXPECT_FALSE(d.is_edit_mode());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("New Ledger"));
        EXPECT_EQ(d.primary_button()->text(), QStringLiteral("Create Ledger"));
        EXPECT_EQ(d.name_edit()->text(), QStringLiteral("Typed"));
    }
}

// Follows a full create from typed text to stored row. The name and the GSTIN are typed with
// blanks around them to show that both are trimmed on the way.
TEST_F(QuickAddLedgerDialogTest, SavingCreatesTheLedgerAndAnnouncesItBeforeClosing)
{
    QuickAddLedgerDialog d(*tree);
    // The dialog must really be on screen here, since the test compares its visibility at the
    // moment of the signal with that after the save.
    show_and_wait(&d);
    QSignalSpy created(&d, &QuickAddLedgerDialog::ledger_created);
    bool open_when_announced = false;
    // The slot runs while save() is still at work, so it records whether listeners hear of the new
    // ledger before the dialog closes.
    QObject::connect(&d, &QuickAddLedgerDialog::ledger_created, [&] { open_when_announced = d.isVisible(); });
    d.name_edit()->setText(QStringLiteral("  Architect Fees  "));
    d.ob_edit()->setValue(1500.25);
    choose(d.ob_type(), QStringLiteral("Cr"));
    d.gstin_edit()->setText(QStringLiteral(" 27abcde1234f1z5 "));
    d.pan_edit()->setText(QStringLiteral("ABCDE1234F"));
    d.hsn_edit()->setText(QStringLiteral("998311"));
    choose(d.tds_combo(), QStringLiteral("194J \u2014 Professional"));
    d.save();

    ASSERT_EQ(created.count(), 1);
    const qint64 id = created[0][0].toLongLong();
    EXPECT_EQ(created[0][1].toString(), QStringLiteral("Architect Fees"));
    EXPECT_TRUE(open_when_announced);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());

    const auto l = tree->get_ledger(id);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->name, QStringLiteral("Architect Fees"));
    EXPECT_EQ(l->group_name, QStringLiteral("Indirect Expenses"));
    EXPECT_DOUBLE_EQ(l->opening_balance, 1500.25);
    EXPECT_EQ(l->opening_type, QStringLiteral("Cr"));
    EXPECT_EQ(l->gstin, QStringLiteral("27abcde1234f1z5")); // as typed, trimmed
    // The form has no state entry in this test; the code comes from the first two digits of the
    // GSTIN, "27" out of "27abcde1234f1z5", even though its letters are in lower case.
    EXPECT_EQ(l->state_code, QStringLiteral("27"));
    EXPECT_EQ(l->pan, QStringLiteral("ABCDE1234F"));
    EXPECT_EQ(l->hsn_code, QStringLiteral("998311"));
    EXPECT_TRUE(l->is_tds_applicable);
    EXPECT_EQ(l->tds_section, QStringLiteral("194J"));
    EXPECT_EQ(l->tds_rate, std::optional<double>(10.0)); // the rate left alone
    EXPECT_TRUE(l->schedule_c_line.isNull());
    EXPECT_FALSE(l->is_bank);
    EXPECT_FALSE(l->is_cash);
    EXPECT_TRUE(l->account_number.isNull());
}

// The group's name alone decides whether a ledger is a bank or a cash ledger, and the two flags
// are never both set in these cases. The check runs from the static test on the name through the
// visible rows to the stored row.
TEST_F(QuickAddLedgerDialogTest, GroupDecidesBankRowsAndTheBankAndCashFlags)
{
    const qint64 parent = group_id(QStringLiteral("Current Assets"));
    // Two groups beyond the defaults, whose names hold the bank phrase inside longer text. They
    // show that the phrase is searched for within the name rather than compared with the whole of
    // it.
    for (const char* g : {"Overseas Bank Accounts", "Bank Accounts and Cash-in-Hand"})
        db.execute(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) VALUES (?,?,?,'ASSET')"),
                   {company, QString::fromLatin1(g), parent});
    db.commit();

    const struct {
        const char* group;
        bool bank;
        bool cash;
    } cases[] = {
        {"Bank Accounts", true, false},
        {"Overseas Bank Accounts", true, false},
        {"Bank Accounts and Cash-in-Hand", true, false}, // both phrases: a bank group
        {"Cash-in-Hand", false, true},
        {"Sundry Debtors", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const QString group = QString::fromLatin1(c.group);
        EXPECT_EQ(QuickAddLedgerDialog::is_bank_group(group), c.bank);
        // The counter gives each case its own ledger name, "Ledger 1", "Ledger 2" and so on,
        // because a name already in use is refused.
        QuickAddLedgerDialog d(*tree, QStringLiteral("Ledger %1").arg(++n));
        choose(d.group_combo(), group);
        EXPECT_EQ(bank_rows_shown(d), c.bank);
        // The account number and IFSC are filled in for every group, even while their rows are
        // hidden. That gives save() something to discard when the group is not a bank group.
        d.acct_edit()->setText(QStringLiteral(" 912010012345678 "));
        d.ifsc_edit()->setText(QStringLiteral("HDFC0001234"));
        d.bank_name_edit()->setText(QString());
        d.save();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        const auto l = tree->get_ledger(ledger_id(QStringLiteral("Ledger %1").arg(n)));
        ASSERT_TRUE(l);
        EXPECT_EQ(l->group_name, group);
        EXPECT_EQ(l->is_bank, c.bank);
        EXPECT_EQ(l->is_cash, c.cash);
        // Bank details are kept for bank groups only; an empty one is NULL.
        EXPECT_EQ(l->account_number, c.bank ? QStringLiteral("912010012345678") : QString());
        EXPECT_EQ(l->ifsc.isNull(), !c.bank);
        EXPECT_TRUE(l->bank_name.isNull());
    }
    // An empty name is no bank group, which matters because the combo can be empty when no allowed
    // group exists.
    EXPECT_FALSE(QuickAddLedgerDialog::is_bank_group(QString()));
    // Matching ignores case and accepts words before the phrase, as in a petty cash group written
    // in capitals.
    EXPECT_TRUE(QuickAddLedgerDialog::is_cash_group(QStringLiteral("PETTY CASH-IN-HAND")));
}

// An expense whose input tax serves taxable supplies alone is marked so on
// an expense group only; the mark is saved, read back and cleared.
TEST_F(QuickAddLedgerDialogTest, AnExpenseIsMarkedAsServingTaxableSuppliesOnly)
{
    QuickAddLedgerDialog d(*tree, QStringLiteral("Shop Frontage Upkeep"));
    QCheckBox* mark = d.itc_taxable_only_check();
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(shown(mark, &d)) << "Indirect Expenses";
    // The checkbox follows the combo at once: hidden for a debtor group, shown again for the other
    // expense group, with no save in between.
    choose(d.group_combo(), QStringLiteral("Sundry Debtors"));
    EXPECT_FALSE(shown(mark, &d));
    choose(d.group_combo(), QStringLiteral("Direct Expenses"));
    EXPECT_TRUE(shown(mark, &d));
    mark->setChecked(true);
    save_theme_shots(&d, QStringLiteral("ledger dialog input tax"));
    d.save();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    const qint64 id = ledger_id(QStringLiteral("Shop Frontage Upkeep"));
    EXPECT_TRUE(tree->get_ledger(id)->itc_taxable_only);

    // A second dialog on the same id reads the mark from the stored ledger, so the check covers
    // loading as well as saving.
    QuickAddLedgerDialog edit(*tree, QString(), nullptr, {}, id);
    EXPECT_TRUE(edit.itc_taxable_only_check()->isChecked());
    edit.itc_taxable_only_check()->setChecked(false);
    edit.save();
    EXPECT_FALSE(tree->get_ledger(id)->itc_taxable_only);
}

// A name made of blanks counts as empty. The refusal is a property on the name field, not a
// message, and the dialog stays open without emitting or writing.
TEST_F(QuickAddLedgerDialogTest, ABlankNameIsMarkedAndNothingIsWritten)
{
    QuickAddLedgerDialog d(*tree, QStringLiteral("   "));
    show_and_wait(&d);
    QSignalSpy created(&d, &QuickAddLedgerDialog::ledger_created);
    const int before = ledger_count();
    d.save();
    EXPECT_EQ(d.name_edit()->property("error").toString(), QStringLiteral("true"));
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(ledger_count(), before);
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);

    // Typing clears the mark; the next save goes through.
    d.name_edit()->setFocus();
    // Real key events are sent instead of setText(), so the mark is cleared the way a person's
    // typing would clear it.
    QTest::keyClicks(d.name_edit(), QStringLiteral("Security"));
    EXPECT_NE(d.name_edit()->property("error").toString(), QStringLiteral("true"));
    d.save();
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(ledger_count(), before + 1);
}

// Each row triggers one refusal: a name already taken, a group that can't be found, or a missing
// permission. The outcome is the same for all: one message owned by the dialog, no new row, no
// signal, and the entered name and amount still there.
TEST_F(QuickAddLedgerDialogTest, RefusalsAreShownAndTheDialogStaysOpenWithTheEntries)
{
    const struct {
        const char* name;
        // An empty list means no restriction, so all groups are offered. A list holding just the
        // unknown id 987654 offers none, and the message then quotes an empty group name.
        QVector<qint64> allowed; // ids; an id that does not exist leaves no group
        bool allowed_to_edit;
        const char* message;
    } cases[] = {
        {"Rent", {}, true, "A ledger named 'Rent' already exists."},
        {"Lift AMC", {987654}, true, "Group '' not found"},
        {"Lift AMC", {}, false, "You do not have permission to create or edit ledgers."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The driver has to exist before save() is called, since it collects the messages that the
        // save raises.
        ModalDriver driver(ModalDriver::MessagesOnly);
        QuickAddLedgerDialog d(*tree, QString::fromLatin1(c.name), nullptr, c.allowed);
        d.set_can_edit_ledgers(c.allowed_to_edit);
        show_and_wait(&d);
        QSignalSpy created(&d, &QuickAddLedgerDialog::ledger_created);
        // Counted after the dialog is built, so the comparison below covers the save alone.
        const int before = ledger_count();
        d.ob_edit()->setValue(42);
        d.save();

        ASSERT_EQ(driver.messages().size(), 1);
        EXPECT_EQ(driver.messages()[0].title, QStringLiteral("Error"));
        EXPECT_EQ(driver.messages()[0].parent, &d);
        EXPECT_EQ(created.count(), 0);
        EXPECT_EQ(ledger_count(), before);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.name_edit()->text(), QString::fromLatin1(c.name));
        EXPECT_EQ(d.ob_edit()->value(), 42.0);
        EXPECT_EQ(driver.messages()[0].text, QString::fromUtf8(c.message));
    }
}

// The ids are passed in a different order from the names, to show that the list is sorted by name.
// "Indirect Expenses" is among them but is not preselected: with a restricted list the first entry
// wins.
TEST_F(QuickAddLedgerDialogTest, AllowedGroupsAreListedByNameAndTheFirstIsChosen)
{
    QuickAddLedgerDialog d(*tree, QString(), nullptr,
                           {group_id(QStringLiteral("Sundry Debtors")), group_id(QStringLiteral("Indirect Expenses")),
                            group_id(QStringLiteral("Bank Accounts"))});
    EXPECT_EQ(items(d.group_combo()), QStringList({"Bank Accounts", "Indirect Expenses", "Sundry Debtors"}));
    EXPECT_EQ(d.group_combo()->currentText(), QStringLiteral("Bank Accounts"));
    EXPECT_TRUE(bank_rows_shown(d)); // the rows follow the first choice
}

// The name is valid and the default group is set, so a save would have succeeded; the unchanged
// count is therefore due to the cancel.
TEST_F(QuickAddLedgerDialogTest, CancelWritesAndEmitsNothing)
{
    QuickAddLedgerDialog d(*tree, QStringLiteral("Gardening"));
    show_and_wait(&d);
    QSignalSpy created(&d, &QuickAddLedgerDialog::ledger_created);
    const int before = ledger_count();
    d.cancel_button()->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(ledger_count(), before);
}

// Loads a ledger with every field set, then changes some of them. The save replaces the whole
// record: fields that no longer apply become NULL, and those left alone keep their values.
TEST_F(QuickAddLedgerDialogTest, EditModeFillsTheFormAndSavingRewritesEveryField)
{
    // The values differ from the defaults of create mode, such as Cr instead of Dr and 7.5 instead
    // of 10, so a field that was never filled from the ledger shows up as a mismatch.
    LedgerFields f;
    f.opening_balance = 2500;
    f.opening_type = QStringLiteral("Cr");
    f.is_bank = true;
    f.gstin = QStringLiteral("29AAACH1234K1Z2");
    f.pan = QStringLiteral("AAACH1234K");
    f.hsn_code = QStringLiteral("9971");
    f.is_tds_applicable = true;
    f.tds_section = QStringLiteral("194A");
    f.tds_rate = 7.5;
    f.account_number = QStringLiteral("50100012345");
    f.ifsc = QStringLiteral("HDFC0000001");
    f.bank_name = QStringLiteral("HDFC Bank");
    const qint64 id = add(QStringLiteral("HDFC Current"), QStringLiteral("Bank Accounts"), f);

    // The suggested name loses to the stored one when the id names an existing ledger.
    QuickAddLedgerDialog d(*tree, QStringLiteral("ignored"), nullptr, {}, id);
    EXPECT_TRUE(d.is_edit_mode());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Ledger"));
    EXPECT_EQ(d.header_label()->text(), QStringLiteral("\u270E Edit Ledger Account"));
    EXPECT_EQ(d.primary_button()->text(), QStringLiteral("Update Ledger"));
    EXPECT_EQ(d.name_edit()->text(), QStringLiteral("HDFC Current"));
    EXPECT_EQ(d.group_combo()->currentText(), QStringLiteral("Bank Accounts"));
    EXPECT_TRUE(bank_rows_shown(d));
    EXPECT_EQ(d.ob_edit()->value(), 2500.0);
    EXPECT_EQ(d.ob_type()->currentText(), QStringLiteral("Cr"));
    EXPECT_EQ(d.gstin_edit()->text(), QStringLiteral("29AAACH1234K1Z2"));
    EXPECT_EQ(d.pan_edit()->text(), QStringLiteral("AAACH1234K"));
    EXPECT_EQ(d.hsn_edit()->text(), QStringLiteral("9971"));
    EXPECT_EQ(d.tds_combo()->currentData().toString(), QStringLiteral("194A"));
    EXPECT_TRUE(d.tds_rate()->isEnabled());
    // Selecting a section in a new ledger brings in that section's default rate. When a stored
    // ledger is loaded, its own 7.5 has to survive the selection of 194A.
    EXPECT_EQ(d.tds_rate()->value(), 7.5);
    EXPECT_EQ(d.acct_edit()->text(), QStringLiteral("50100012345"));
    EXPECT_EQ(d.ifsc_edit()->text(), QStringLiteral("HDFC0000001"));
    EXPECT_EQ(d.bank_name_edit()->text(), QStringLiteral("HDFC Bank"));
    EXPECT_TRUE(d.group_combo()->isEnabled());

    // Moving it out of the bank group and dropping TDS clears those fields.
    QSignalSpy updated(&d, &QuickAddLedgerDialog::ledger_updated);
    // Both signals are watched, because an edit must announce itself as an update and never as a
    // creation as well.
    QSignalSpy created(&d, &QuickAddLedgerDialog::ledger_created);
    d.name_edit()->setText(QStringLiteral(" HDFC Deposit "));
    choose(d.group_combo(), QStringLiteral("Deposits (Asset)"));
    EXPECT_FALSE(bank_rows_shown(d));
    // This disables the rate but doesn't empty it, so the save must go by the section and store no
    // rate, whatever number is left in the field.
    d.tds_combo()->setCurrentIndex(0);
    d.gstin_edit()->clear();
    d.save();

    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(updated[0][0].toLongLong(), id);
    EXPECT_EQ(updated[0][1].toString(), QStringLiteral("HDFC Deposit"));
    const auto l = tree->get_ledger(id);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->name, QStringLiteral("HDFC Deposit"));
    EXPECT_EQ(l->group_name, QStringLiteral("Deposits (Asset)"));
    EXPECT_FALSE(l->is_bank);
    EXPECT_TRUE(l->account_number.isNull());
    EXPECT_TRUE(l->ifsc.isNull());
    EXPECT_TRUE(l->bank_name.isNull());
    EXPECT_FALSE(l->is_tds_applicable);
    EXPECT_TRUE(l->tds_section.isNull());
    EXPECT_FALSE(l->tds_rate.has_value());
    EXPECT_TRUE(l->gstin.isNull());
    // The state code depends on the GSTIN, so clearing the GSTIN has to clear it too; otherwise
    // the ledger would keep the state of a number it no longer has.
    EXPECT_TRUE(l->state_code.isNull());
    EXPECT_EQ(l->pan, QStringLiteral("AAACH1234K"));
    EXPECT_DOUBLE_EQ(l->opening_balance, 2500.0);
    EXPECT_EQ(l->opening_type, QStringLiteral("Cr"));
}

// Stored values that the form itself would not produce are read as its plain defaults, and saving
// without any change writes those defaults back.
TEST_F(QuickAddLedgerDialogTest, EditModeReadsOddStoredValuesSafely)
{
    LedgerFields f;
    f.tds_section = QStringLiteral("194C"); // a section without the applicable flag
    f.tds_rate = 2;
    const qint64 id = add(QStringLiteral("Plumber"), QStringLiteral("Sundry Creditors"), f);
    // The blank opening type is put in by a separate update that sets no other field, so the
    // section and rate added above stay as they were.
    LedgerUpdate u;
    u.opening_type = QStringLiteral("  ");
    tree->update_ledger(id, u);

    QuickAddLedgerDialog d(*tree, QString(), nullptr, {}, id);
    EXPECT_EQ(d.ob_type()->currentText(), QStringLiteral("Dr"));
    // The applicable flag outranks the section: 194C is stored without the flag, so the form shows
    // no section, and the save then removes 194C from the ledger.
    EXPECT_EQ(d.tds_combo()->currentIndex(), 0);
    EXPECT_FALSE(d.tds_rate()->isEnabled());
    d.save();
    const auto l = tree->get_ledger(id);
    EXPECT_TRUE(l->tds_section.isNull());
    EXPECT_EQ(l->opening_type, QStringLiteral("Dr"));
}

// With the US profile the section combo serves for 1099 reporting. No rate is stored with it, and
// the Schedule C line is saved as a key.
TEST_F(QuickAddLedgerDialogTest, UsProfileOffers1099AndScheduleCInsteadOfIndianTaxFields)
{
    // The profile is switched before the dialog is built, so the form is laid out for the US from
    // the start.
    country::set_active(QStringLiteral("US"));
    QuickAddLedgerDialog d(*tree, QStringLiteral("Van Fuel"));
    EXPECT_TRUE(d.is_us());
    // A braced list in a range-for needs elements of one type, so the different widget pointers
    // are cast to their common base class.
    for (const QWidget* w : {static_cast<const QWidget*>(d.gstin_edit()), static_cast<const QWidget*>(d.gstin_label()),
                             static_cast<const QWidget*>(d.pan_edit()), static_cast<const QWidget*>(d.hsn_label()),
                             static_cast<const QWidget*>(d.tds_rate())})
        EXPECT_FALSE(shown(w, &d));
    EXPECT_TRUE(shown(d.schedc_combo(), &d));
    EXPECT_EQ(d.tds_label()->text(), QStringLiteral("1099 Reporting"));
    EXPECT_EQ(items(d.tds_combo()),
              QStringList({"Not a 1099 contractor", "1099-NEC \u2014 Contractor", "1099-MISC \u2014 Rent / Other"}));
    // The empty choice plus 18 expense lines. Index 2 is thus the second line, whose data is the
    // key "car_truck" and not the caption shown.
    ASSERT_EQ(d.schedc_combo()->count(), 19);
    EXPECT_EQ(d.schedc_combo()->itemText(0), QStringLiteral("\u2014 none \u2014"));
    EXPECT_EQ(d.schedc_combo()->itemText(2), QStringLiteral("line 9 \u2014 Car and truck expenses"));
    EXPECT_EQ(d.schedc_combo()->itemData(2).toString(), QStringLiteral("car_truck"));

    d.tds_combo()->setCurrentIndex(1);
    d.schedc_combo()->setCurrentIndex(2);
    d.save();
    const auto l = tree->get_ledger(ledger_id(QStringLiteral("Van Fuel")));
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->is_tds_applicable);
    EXPECT_EQ(l->tds_section, QStringLiteral("1099-NEC"));
    // The ledger is flagged as applicable and has a section, yet the rate stays unset, unlike
    // under the India profile.
    EXPECT_FALSE(l->tds_rate.has_value());
    EXPECT_EQ(l->schedule_c_line, QStringLiteral("car_truck"));

    // Edit mode picks the stored line again.
    QuickAddLedgerDialog e(*tree, QString(), nullptr, {}, l->id);
    EXPECT_EQ(e.schedc_combo()->currentData().toString(), QStringLiteral("car_truck"));
    EXPECT_EQ(e.tds_combo()->currentData().toString(), QStringLiteral("1099-NEC"));
}

TEST_F(QuickAddLedgerDialogTest, TheExamplesAndBankFieldsFollowTheCountry)
{
    struct Case {
        const char* country;
        const char* name_example;
        const char* ifsc_caption;
        const char* bank_example;
    };
    for (const Case& c : {Case{"IN", "e.g. HDFC Current Account", "IFSC", "e.g. HDFC Bank"},
                          Case{"US", "e.g. Chase Business Checking", "Routing Number", "e.g. Chase"}}) {
        SCOPED_TRACE(c.country);
        country::set_active(QString::fromLatin1(c.country));
        QuickAddLedgerDialog d(*tree, QString());
        EXPECT_EQ(d.name_edit()->placeholderText(), QString::fromUtf8(c.name_example));
        EXPECT_EQ(d.ifsc_label()->text(), QString::fromUtf8(c.ifsc_caption));
        EXPECT_EQ(d.bank_name_edit()->placeholderText(), QString::fromUtf8(c.bank_example));
        // The routing and bank name rows appear for bank groups alone, so one is chosen before the
        // dialog is shown and its pictures are saved.
        select_combo_text(d.group_combo(), QStringLiteral("Bank Accounts"));
        d.show();
        save_theme_shots(&d, QStringLiteral("new_ledger_%1").arg(QLatin1String(c.country)));
        // HDFC must occur in both examples for India and in neither for the US. Comparing the two
        // conditions for equality checks both directions in one line.
        for (const QString& shown_text : {d.name_edit()->placeholderText(), d.ifsc_edit()->placeholderText()})
            EXPECT_EQ(shown_text.contains(QStringLiteral("HDFC")), QLatin1String(c.country) == QLatin1String("IN"))
                << shown_text.toStdString();
    }
}

// A ledger claimed by an outside owner refuses a new name and shows the owner's own text. The
// claim covers the name alone: other fields still save, and unclaimed ledgers are renamed freely.
TEST_F(QuickAddLedgerDialogTest, ALedgerOwnedAboveTheBooksCannotBeRenamedHere)
{
    const qint64 flat_ledger = add(QStringLiteral("Flat A-101 Maintenance"), QStringLiteral("Sundry Debtors"));
    const qint64 plain = add(QStringLiteral("Lift AMC"));
    // The layer above the books claims one ledger; the lookup sees this company.
    ledger_owners::set_lookup(QStringLiteral("test"),
                              [&](const Database&, qint64 company_id, qint64 ledger_id) -> std::optional<QString> {
                                  // A claim needs both the company and the ledger id to match. No
                                  // value means unclaimed, while a returned text both forbids the
                                  // rename and serves as the message.
                                  if (company_id != company || ledger_id != flat_ledger)
                                      return std::nullopt;
                                  return QStringLiteral("This ledger belongs to flat A-101; rename the flat instead.");
                              });
    // The lookup is registered outside the fixture and refers to local variables of this test. The
    // guard replaces it with an empty one on every way out, including an early return from a
    // failed assertion.
    const auto unregister = qScopeGuard([] { ledger_owners::set_lookup(QStringLiteral("test"), {}); });

    {
        ModalDriver driver(ModalDriver::MessagesOnly);
        QuickAddLedgerDialog d(*tree, QString(), nullptr, {}, flat_ledger);
        show_and_wait(&d);
        QSignalSpy updated(&d, &QuickAddLedgerDialog::ledger_updated);
        d.name_edit()->setText(QStringLiteral("A-101 Dues"));
        d.save();
        ASSERT_EQ(driver.messages().size(), 1);
        EXPECT_EQ(driver.messages()[0].text, QStringLiteral("This ledger belongs to flat A-101; rename the flat instead."));
        EXPECT_EQ(updated.count(), 0);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(tree->get_ledger(flat_ledger)->name, QStringLiteral("Flat A-101 Maintenance"));

        // Keeping the name, the other fields still save.
        d.name_edit()->setText(QStringLiteral("Flat A-101 Maintenance"));
        d.ob_edit()->setValue(300);
        d.save();
        EXPECT_EQ(updated.count(), 1);
        EXPECT_DOUBLE_EQ(tree->get_ledger(flat_ledger)->opening_balance, 300.0);
    }

    // Ledgers that nothing claims are renamed as usual.
    QuickAddLedgerDialog d(*tree, QString(), nullptr, {}, plain);
    d.name_edit()->setText(QStringLiteral("Lift Maintenance"));
    d.save();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(tree->get_ledger(plain)->name, QStringLiteral("Lift Maintenance"));
}

// By the time listeners are told, the ledger is already stored. An exception from one of them must
// therefore not look like a failed save: no message appears, the dialog is accepted and the ledger
// exists.
TEST_F(QuickAddLedgerDialogTest, AFailingOpenerAfterTheSaveIsOnlyLogged)
{
    ModalDriver driver(ModalDriver::MessagesOnly);
    QuickAddLedgerDialog d(*tree, QStringLiteral("Diesel"));
    show_and_wait(&d);
    // The slot is called from within save(), so what it throws comes back into that call and has
    // to be stopped there.
    QObject::connect(&d, &QuickAddLedgerDialog::ledger_created, [](qint64, const QString&) {
        throw std::runtime_error("opener broke");
    });
    d.save();
    EXPECT_TRUE(driver.messages().isEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_NE(ledger_id(QStringLiteral("Diesel")), 0);
}

} // namespace

TEST_F(QuickAddLedgerDialogTest, TheRateFollowsTheSectionUntilOneIsTyped)
{
    QuickAddLedgerDialog d(*tree);
    show_and_wait(&d);
    // Every section offered takes the default of the TDS table.
    for (int i = 1; i < d.tds_combo()->count(); ++i) {
        d.tds_combo()->setCurrentIndex(i);
        const TdsSection* s = TDSEngine::find_section(d.tds_combo()->itemData(i).toString());
        ASSERT_TRUE(s) << d.tds_combo()->itemText(i).toStdString();
        EXPECT_DOUBLE_EQ(d.tds_rate()->value(), s->rate) << s->section;
    }

    // 194C left untouched is saved at its 1 %, not the field's first 10 %.
    d.name_edit()->setText(QStringLiteral("Painter"));
    choose(d.tds_combo(), QStringLiteral("194C \u2014 Contractor"));
    d.save();
    const auto painter = tree->get_ledger(ledger_id(QStringLiteral("Painter")));
    ASSERT_TRUE(painter);
    EXPECT_EQ(painter->tds_section, QStringLiteral("194C"));
    EXPECT_EQ(painter->tds_rate, std::optional<double>(1.0));

    // A typed rate stays when the section changes afterwards.
    QuickAddLedgerDialog typed(*tree);
    show_and_wait(&typed);
    typed.name_edit()->setText(QStringLiteral("Plumber"));
    choose(typed.tds_combo(), QStringLiteral("194J \u2014 Professional"));
    typed.tds_rate()->setFocus();
    // Selecting the old text first makes the typed 2 replace the 10 of 194J instead of being
    // inserted into it.
    typed.tds_rate()->selectAll();
    QTest::keyClicks(typed.tds_rate(), QStringLiteral("2"));
    // 194C would bring in 1 and 194J had brought in 10, so a value of 2 can only be the typed one.
    choose(typed.tds_combo(), QStringLiteral("194C \u2014 Contractor"));
    EXPECT_EQ(typed.tds_rate()->value(), 2.0);
    typed.save();
    const auto plumber = tree->get_ledger(ledger_id(QStringLiteral("Plumber")));
    ASSERT_TRUE(plumber);
    EXPECT_EQ(plumber->tds_rate, std::optional<double>(2.0));
}

// A stored infinity is shown as zero, and a save then replaces it in the books with that zero.
TEST_F(QuickAddLedgerDialogTest, AnInfiniteOpeningNeverReachesTheFormOrTheBooks)
{
    // Written as an older version let it be: infinity in the opening column.
    const qint64 id = add(QStringLiteral("Broken Opening"), QStringLiteral("Sundry Debtors"), {});
    {
        Transaction tx(db);
        // Written by SQL straight into the table, so the value doesn't pass through the form or
        // the tree. It is committed before the dialog reads the ledger.
        tx.execute(QStringLiteral("UPDATE ledgers SET opening_balance = ? WHERE id = ?"),
                   {std::numeric_limits<double>::infinity(), id});
        tx.commit();
    }
    QuickAddLedgerDialog d(*tree, QString(), nullptr, {}, id);
    show_and_wait(&d);
    EXPECT_EQ(d.ob_edit()->value(), 0.0); // the spin box alone would show its maximum
    d.ob_edit()->paste_amount(std::numeric_limits<double>::quiet_NaN());
    // NaN equals nothing, not even itself, so this comparison would fail if the pasted value had
    // been taken over.
    EXPECT_EQ(d.ob_edit()->value(), 0.0);
    d.save();
    const auto l = tree->get_ledger(id);
    ASSERT_TRUE(l);
    EXPECT_TRUE(std::isfinite(l->opening_balance));
    EXPECT_EQ(l->opening_balance, 0.0);
}
