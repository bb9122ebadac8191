// The Post Voucher page with real widgets on a seeded company file: keyboard
// entry of every voucher type, the type switch, smart entry with tax, the
// journal grid, edit and cancel, create mode and the shortcuts.

#include "tests/ui/vouchers/voucher_form_support.h"

#include "core/books/bill_wise.h"
#include "core/country/money_text.h"
#include "core/platform/config.h"
#include "core/platform/date_format.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "ui/vouchers/voucher_journal_grid.h"
#include "ui/vouchers/voucher_form_text.h"
#include "ui/vouchers/voucher_line_row.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QDir>
#include <QStackedWidget>

namespace {

// Selects the old text first so that the typed digits replace it: with "0.00" in the field, keys
// sent without the selection would be mixed into that text. The keys go through the field's own
// input handling, which setValue would bypass.
void type_amount(AmountEdit* edit, const QString& digits)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, digits);
}

} // namespace

// ---------------------------------------------------------------------------
// Every voucher type posted from the keyboard

struct KeyedCase {
    // Used three ways: to find the type button, to compare with the stored voucher_type and the
    // signal's argument, and as the name of the test instance. It must therefore be unique in the
    // list and hold only letters, digits and underscores.
    const char* type;
    // Ledger names in the order of the form's fields, which is not the order of debit and credit.
    // In the RECEIPT case field 1 is the flat that is credited and field 2 the bank that is
    // debited.
    const char* field1;
    const char* field2;
    // The digits as typed. For a type with tax this is the base, not the total: 1000 on a SALES
    // voucher becomes 1180 on the party's line.
    const char* amount;
    // The voucher's lines as stored, "ledger:dr:cr" in line order.
    QStringList lines;
};

// Joins the seeded company file with the case list. SetUp runs for each case, so every type is
// posted into books of its own.
class VoucherFormKeyedPost : public VoucherFormTest, public ::testing::WithParamInterface<KeyedCase> {};

// Covers the types entered through the two ledger fields. The journal is entered in a grid and has
// its own test below.
TEST_P(VoucherFormKeyedPost, PostsTheTypedVoucherWithItsLines)
{
    const KeyedCase& c = GetParam();
    make_page();
    // Has to exist before the post: the "Posted" box is modal, and without a driver to answer it
    // the test would stop there.
    ModalScript modals;
    page->type_button(QString::fromLatin1(c.type))->click();
    type_ledger(page->parts().field1_ledger, QString::fromUtf8(c.field1));
    type_ledger(page->parts().field2_ledger, QString::fromUtf8(c.field2));
    type_amount(page->parts().amount_edit, QString::fromLatin1(c.amount));
    // The focus set here is what press_ctrl_s uses later, as it sends the key to the focused
    // widget. The reference is typed by sending keys straight to its field, so it needs no change
    // of focus.
    page->parts().narration_edit->setFocus();
    QTest::keyClicks(page->parts().narration_edit, QStringLiteral("Typed entry"));
    QTest::keyClicks(page->parts().reference_edit, QStringLiteral("CHQ-7"));
    // Attached only after the form is filled, so the count below measures the one Ctrl+S.
    QSignalSpy posted(page, &VoucherFormPage::voucher_posted);
    press_ctrl_s();
    // An assertion rather than an expectation, because posted.at(0) below would be out of range
    // without a signal. Exactly one is required, so a key handled twice would fail as well.
    ASSERT_EVENTUALLY_EQ(posted.count(), 1);

    const qint64 v = last_voucher();
    EXPECT_EQ(scalar(QStringLiteral("SELECT voucher_type FROM vouchers WHERE id = ?"), {v}).toString(), c.type);
    // Lines are read in the order of their ids, so the order of writing is checked along with the
    // ledgers and amounts. A change in how the engine orders its lines breaks these cases even if
    // the sums stay right.
    EXPECT_EQ(lines_of(v), c.lines);
    EXPECT_EQ(scalar(QStringLiteral("SELECT narration FROM vouchers WHERE id = ?"), {v}).toString(), "Typed entry");
    // Every type keeps the typed reference, contra included.
    EXPECT_EQ(scalar(QStringLiteral("SELECT reference FROM vouchers WHERE id = ?"), {v}).toString(), "CHQ-7");
    // The signal's second argument carries the type code, which listeners get in the same spelling
    // as the database column.
    EXPECT_EQ(posted.at(0).at(1).toString(), c.type);
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Posted")));
    // The form is empty for the next voucher.
    EXPECT_TRUE(page->parts().narration_edit->text().isEmpty());
    EXPECT_EQ(page->parts().amount_edit->value(), 0.0);
    // A cleared field has no selection at all, an empty optional, rather than an id of zero.
    EXPECT_FALSE(page->parts().field1_ledger->selected_id().has_value());
}

// No case picks a tax rate, so the expected lines rest on the form starting at 18%. The company
// and the parties share state 07, so the tax is split: 1000 gives 180, written as 90 and 90, and
// the party's line is 1180. The closing lambda names each instance after its type, so a failure
// shows which type broke.
INSTANTIATE_TEST_SUITE_P(
    EveryType, VoucherFormKeyedPost,
    ::testing::Values(
        KeyedCase{"PAYMENT", "Power Co", "Cash", "500", {"Power Co:500.00:0.00", "Cash:0.00:500.00"}},
        KeyedCase{"RECEIPT", "Flat A-101", "Bank OD Account", "1200",
                  {"Bank OD Account:1200.00:0.00", "Flat A-101:0.00:1200.00"}},
        KeyedCase{"CONTRA", "Cash", "Bank OD Account", "300", {"Bank OD Account:300.00:0.00", "Cash:0.00:300.00"}},
        KeyedCase{"SALES", "Maintenance Charges", "Flat A-101", "1000",
                  {"Flat A-101:1180.00:0.00", "Maintenance Charges:0.00:1000.00", "CGST:0.00:90.00",
                   "SGST/UTGST:0.00:90.00"}},
        KeyedCase{"PURCHASE", "Repairs Purchase", "Power Co", "1000",
                  {"Repairs Purchase:1000.00:0.00", "Input CGST:90.00:0.00", "Input SGST/UTGST:90.00:0.00",
                   "Power Co:0.00:1180.00"}},
        // A debit note debits the party and credits the purchase return.
        KeyedCase{"DEBIT_NOTE", "Power Co", "Repairs Purchase", "1000",
                  {"Power Co:1180.00:0.00", "Repairs Purchase:0.00:1000.00", "Input CGST:0.00:90.00",
                   "Input SGST/UTGST:0.00:90.00"}},
        KeyedCase{"CREDIT_NOTE", "Flat A-101", "Maintenance Charges", "1000",
                  {"Maintenance Charges:1000.00:0.00", "CGST:90.00:0.00", "SGST/UTGST:90.00:0.00",
                   "Flat A-101:0.00:1180.00"}}),
    [](const auto& info) { return std::string(info.param.type); });

// Two debits of 700 and 300 against one credit of 1000 show that a journal may have uneven sides
// as long as the sums agree.
TEST_F(VoucherFormTest, JournalIsTypedLineByLineAndPostedWithCtrlS)
{
    make_page();
    ModalScript modals;
    page->type_button(QStringLiteral("JOURNAL"))->click();
    // Asserted, as the rows are indexed below. The grid opens with two lines because a journal
    // needs at least a debit and a credit.
    ASSERT_EQ(page->journal_rows().size(), 2);
    QTest::keyClick(page->parts().narration_edit, Qt::Key_Return, Qt::ControlModifier); // a third line
    ASSERT_EQ(page->journal_rows().size(), 3);
    // The side is the index of the row's toggle: 0 debits and 1 credits, as the stored lines at
    // the end confirm. Working by index keeps the helper independent of the captions, which change
    // with the label style.
    const auto fill = [](VoucherLineRow* row, const QString& ledger, int side, const QString& amount) {
        type_ledger(row->ledger_search(), ledger);
        row->type_toggle()->setCurrentIndex(side);
        type_amount(row->amount_edit(), amount);
    };
    fill(page->journal_rows()[0], QStringLiteral("Rent"), 0, QStringLiteral("700"));
    fill(page->journal_rows()[1], QStringLiteral("Salary"), 0, QStringLiteral("300"));
    fill(page->journal_rows()[2], QStringLiteral("Cash"), 1, QStringLiteral("1000"));
    // Read before posting, since the post clears the grid. The running difference is 700 + 300 -
    // 1000 = 0.
    EXPECT_EQ(page->parts().bal_diff->text(), QStringLiteral("Balanced \u2713"));
    // For a look at the filled lines on a 1366x768 screen, switched to each
    // theme (ACCTARSK_SHOTS_DIR).
    if (!qEnvironmentVariableIsEmpty("ACCTARSK_SHOTS_DIR"))
        page->resize(1366, 768);
    // Must stay ahead of Ctrl+S, because after the post the grid holds only blank lines.
    save_theme_shots(page, QStringLiteral("voucher_journal"));
    press_ctrl_s();
    // The seeded company has no vouchers, so a count of 1 means this journal and nothing else.
    ASSERT_EVENTUALLY_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 1);
    EXPECT_EQ(lines_of(last_voucher()), (QStringList{"Rent:700.00:0.00", "Salary:300.00:0.00", "Cash:0.00:1000.00"}));
    // Cleared to two fresh lines.
    EXPECT_EQ(page->journal_rows().size(), 2);
}

// ---------------------------------------------------------------------------
// Page, type switch, smart entry

TEST_F(VoucherFormTest, OpensOnPaymentAndTheSwitchRelabelsTheForm)
{
    // One page goes through all the steps, and each builds on the state left by the one before.
    // Moving a block changes what the later ones see.
    make_page();
    EXPECT_TRUE(page->type_button(QStringLiteral("PAYMENT"))->isChecked());
    // Index 0 of the stack is the form with two ledger fields, index 1 the journal grid.
    EXPECT_EQ(page->parts().stack->currentIndex(), 0);
    EXPECT_FALSE(page->parts().edit_banner->isVisible());
    EXPECT_EQ(page->parts().field1_label->text(), QStringLiteral("Paid to (Party)"));
    EXPECT_FALSE(page->parts().gst_combined_row->isVisible());
    EXPECT_TRUE(page->parts().multi_party_button->isVisible());
    EXPECT_TRUE(page->parts().alloc_button->isVisible());

    type_ledger(page->parts().field1_ledger, QStringLiteral("Power Co"));
    // This amount is used again further down: it survives the switches to RECEIPT and SALES and is
    // the base of the tax figures there.
    type_amount(page->parts().amount_edit, QStringLiteral("500"));
    page->type_button(QStringLiteral("RECEIPT"))->click();
    EXPECT_FALSE(page->parts().field1_ledger->selected_id().has_value()); // fields are new
    EXPECT_EQ(page->parts().amount_edit->value(), 500.0);                  // the amount stays

    // The rate is still untouched here, so 18% applies: 500 gives a tax of 90 and a total of 590.
    // Choosing 5% must refresh the total at once, to 500 + 25 = 525.
    page->type_button(QStringLiteral("SALES"))->click();
    EXPECT_TRUE(page->parts().gst_combined_row->isVisible());
    EXPECT_EQ(page->parts().amount_label->text(), in_currency(QStringLiteral("Base Amount (\u00A4)")));
    // 500 at 18%.
    EXPECT_EQ(page->parts().total_amount_value->text(), in_currency(QStringLiteral("\u00A4 590.00")));
    EXPECT_EQ(page->parts().gst_amount_value->text(), in_currency(QStringLiteral("Tax \u00A4 90.00")));
    page->parts().gst_combo->setCurrentIndex(2); // 5%
    EXPECT_EQ(page->parts().total_amount_value->text(), in_currency(QStringLiteral("\u00A4 525.00")));

    page->type_button(QStringLiteral("CREDIT_NOTE"))->click();
    // The captions name the side of each field, and they agree with the posted CREDIT_NOTE case,
    // where the customer is credited with 1180 and the sales ledger debited with 1000.
    EXPECT_EQ(page->parts().field1_label->text(), QStringLiteral("Cr \u2014 Customer / Party"));
    EXPECT_EQ(page->parts().field2_label->text(), QStringLiteral("Dr \u2014 Sales Return"));

    page->type_button(QStringLiteral("JOURNAL"))->click();
    EXPECT_EQ(page->parts().stack->currentIndex(), 1);
    EXPECT_EQ(page->journal_rows().size(), 2);
    // Leaving the journal and coming back must find the two lines already there. A switch that
    // added its starting lines on every visit would show four.
    page->type_button(QStringLiteral("PAYMENT"))->click();
    page->type_button(QStringLiteral("JOURNAL"))->click();
    EXPECT_EQ(page->journal_rows().size(), 2); // no rows added twice

    // Changed while the page is open, so the switch of type that follows has to read the
    // preference again. Only the allocation button depends on it; the multi-party button stays.
    prefs().set(QStringLiteral("bill_wise_enabled"), false);
    page->type_button(QStringLiteral("RECEIPT"))->click();
    EXPECT_FALSE(page->parts().alloc_button->isVisible());
    EXPECT_TRUE(page->parts().multi_party_button->isVisible());
}

// F2 in a field opens the new-ledger dialog on the group that field deals
// with: a party field on the party's side, a cash-or-bank field on the bank
// accounts (never on "Indirect Expenses").
TEST_F(VoucherFormTest, F2OpensTheNewLedgerOnTheGroupOfItsField)
{
    make_page();
    // The field number counts from 1, as in field1_ledger and field2_ledger. The same field asks
    // for different groups by type: field 2 means a debtor on SALES but a bank account on RECEIPT.
    const struct {
        const char* type;
        int field;
        const char* group;
    } cases[] = {
        {"SALES", 2, "Sundry Debtors"},       // "Billed to / Received by"
        {"PURCHASE", 2, "Sundry Creditors"},  // "Paid via / Payable to"
        {"RECEIPT", 1, "Sundry Debtors"},     {"RECEIPT", 2, "Bank Accounts"},
        {"PAYMENT", 1, "Sundry Creditors"},   {"PAYMENT", 2, "Bank Accounts"},
        {"CONTRA", 1, "Bank Accounts"},       {"DEBIT_NOTE", 1, "Sundry Creditors"},
        {"CREDIT_NOTE", 1, "Sundry Debtors"},
    };
    ModalDriver driver;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " field " + std::to_string(c.field));
        page->type_button(QString::fromLatin1(c.type))->click();
        LedgerEditorBase* field = c.field == 1 ? page->parts().field1_ledger : page->parts().field2_ledger;
        // Declared inside the loop so that it starts empty for each case. If no dialog opened, the
        // comparison would fail instead of passing on the group read in the case before.
        QString group;
        // Queued before the dialog is opened, as nothing after open_add_dialog could run while a
        // modal window waits for an answer.
        driver.then([&group](QWidget* w) {
            if (auto* d = qobject_cast<QuickAddLedgerDialog*>(w)) {
                group = d->group_combo()->currentText();
                // Rejecting closes the dialog without creating a ledger, so the later cases work
                // on the same set of ledgers.
                d->reject();
            }
        });
        // The group is compared right after this call, which relies on the dialog being met and
        // closed by the queued step before the call returns.
        field->open_add_dialog();
        EXPECT_EQ(group, QString::fromLatin1(c.group));
    }
}

// Nothing is picked in the rate combo, so the figures also show that the company's own rate is
// already selected when the form switches to SALES.
TEST_F(VoucherFormTest, UsProfileOffersTheCompanySalesTaxInDollars)
{
    // Profile and company rate are both in place before make_page, so the page is built under
    // them. TearDown resets the active country, which keeps the change inside this test.
    country::set_active(QStringLiteral("US"));
    Transaction tx(db);
    tx.execute(QStringLiteral("UPDATE companies SET sales_tax_rate = 8.875 WHERE id = ?"), {company});
    tx.commit();
    make_page();
    page->type_button(QStringLiteral("SALES"))->click();
    EXPECT_EQ(page->parts().gst_label->text(), QStringLiteral("Sales Tax"));
    // Two entries only: the rate sits at index 1, and its caption keeps all three decimals.
    ASSERT_EQ(page->parts().gst_combo->count(), 2);
    EXPECT_EQ(page->parts().gst_combo->itemText(1), QStringLiteral("8.875%"));
    EXPECT_EQ(page->parts().amount_label->text(), QStringLiteral("Base Amount ($)"));
    // 100 at 8.875% is 8.875, which is shown rounded as 8.88, and the total is 100 + 8.88 =
    // 108.88.
    page->parts().amount_edit->setValue(100);
    EXPECT_EQ(page->parts().gst_amount_value->text(), QStringLiteral("Tax $ 8.88"));
    EXPECT_EQ(page->parts().total_amount_value->text(), QStringLiteral("$ 108.88"));
}

// The strip shows the tax the posting core will write: at odd cents the
// CGST and SGST halves are rounded apart, so the sum of the halves, not the
// rounded whole, is the total.
TEST_F(VoucherFormTest, ShownTaxAndTotalAreWhatIsPosted)
{
    // State 27 differs from the company's 07, so a sale to this party is between states and
    // carries a single tax line instead of two halves.
    LedgerFields outstation;
    outstation.state_code = QStringLiteral("27");
    tree->add_ledger(QStringLiteral("Flat Z-901"), QStringLiteral("Sundry Debtors"), outstation);
    // Small amounts are where the two ways of rounding part. For 0.10 at 5% each half is 0.0025
    // and rounds to 0.00, so the tax is 0.00 and the total 0.10, whereas the whole, 0.005, rounded
    // up would give 0.01. The 1000 at 18% row is the plain case where both ways agree.
    const struct {
        const char* type;
        const char* item;
        const char* party;
        double amount;
        double rate;
    } cases[] = {
        {"SALES", "Maintenance Charges", "Flat A-101", 0.50, 5},
        {"SALES", "Maintenance Charges", "Flat A-101", 0.10, 5},
        {"SALES", "Maintenance Charges", "Flat A-101", 0.70, 5},
        {"SALES", "Maintenance Charges", "Flat Z-901", 0.50, 5}, // one IGST line
        {"SALES", "Maintenance Charges", "Flat A-101", 1000, 18},
        {"PURCHASE", "Repairs Purchase", "Power Co", 0.30, 5},
        {"PURCHASE", "Repairs Purchase", "Power Co", 1.10, 18},
        {"CREDIT_NOTE", "Maintenance Charges", "Flat A-101", 0.50, 5},
        {"DEBIT_NOTE", "Repairs Purchase", "Power Co", 0.50, 28},
    };
    make_page();
    ModalScript modals;
    for (const auto& c : cases) {
        const QString type = QString::fromLatin1(c.type);
        SCOPED_TRACE(QStringLiteral("%1 %2 to %3 at %4%").arg(type).arg(c.amount).arg(c.party).arg(c.rate).toStdString());
        page->type_button(type)->click();
        // The party sits in field 1 on the two notes and in field 2 on sales and purchases. Asking
        // the page keeps the table free of field numbers and puts each name where the ledger
        // belongs.
        const bool party_first = VoucherEntryPage::party_field_for_type(type) == 1;
        type_ledger(party_first ? page->parts().field1_ledger : page->parts().field2_ledger, QString::fromLatin1(c.party));
        type_ledger(party_first ? page->parts().field2_ledger : page->parts().field1_ledger, QString::fromLatin1(c.item));
        page->parts().amount_edit->setValue(c.amount);
        // The rate is looked up by the item's data, not its caption. A rate that the combo lacks
        // would give -1 and leave nothing selected, so the rates in the table must be ones the
        // form offers.
        page->parts().gst_combo->setCurrentIndex(page->parts().gst_combo->findData(c.rate));
        // Both texts are taken before the post, because a successful post clears the form and the
        // figures with it.
        const QString shown_tax = page->parts().gst_amount_value->text();
        const QString shown_total = page->parts().total_amount_value->text();

        // For the first case there is no voucher yet: MAX gives NULL, which converts to 0, and any
        // new id differs from that.
        const qint64 before = last_voucher();
        page->post();
        // Asserted, since the queries below would otherwise read the voucher of the previous case
        // and report misleading figures.
        ASSERT_EVENTUALLY(last_voucher() != before);
        const qint64 v = last_voucher();
        // A line has its amount on one side only, so adding debit and credit works for sales and
        // purchases alike. TOTAL returns 0.0 when no tax line matches, where SUM would return
        // NULL.
        const double tax =
            scalar(QStringLiteral("SELECT TOTAL(dr_amount + cr_amount) FROM voucher_lines WHERE voucher_id = ? "
                                  "AND is_tax_line = 1"),
                   {v})
                .toDouble();
        // The party's line carries base and tax together, so it is the figure the shown total has
        // to equal.
        const double gross = scalar(QStringLiteral("SELECT vl.dr_amount + vl.cr_amount FROM voucher_lines vl "
                                                   "JOIN ledgers l ON l.id = vl.ledger_id "
                                                   "WHERE vl.voucher_id = ? AND l.name = ?"),
                                    {v, QString::fromLatin1(c.party)})
                                 .toDouble();
        EXPECT_EQ(shown_tax, QStringLiteral("Tax ") + fmt_money(tax));
        EXPECT_EQ(shown_total, fmt_money(gross));
    }
}

// Whether the page was ever on screen changes nothing: the type and the
// chosen rate decide the tax.
TEST_F(VoucherFormTest, PageNeverShownComputesTheTaxItPosts)
{
    // Built directly, because make_page shows the page. In Qt a child of a hidden window reports
    // isVisible() as false, so a tax calculation that asked whether the tax row is visible would
    // find no tax here.
    page = new VoucherEntryPage(*session, calculator);
    ASSERT_FALSE(page->isVisible());
    page->select_type(QStringLiteral("SALES"));
    page->parts().field1_ledger->set_ledger(QStringLiteral("Maintenance Charges"));
    page->parts().field2_ledger->set_ledger(QStringLiteral("Flat A-101"));
    page->parts().amount_edit->setValue(1000);
    // The type alone brings the rate into force: 18% of 1000 is 180, which the post then splits
    // into 90 and 90.
    EXPECT_EQ(page->tax_rate_in_force(), 18.0);
    EXPECT_EQ(page->parts().gst_amount_value->text(), QStringLiteral("Tax ") + fmt_money(180));
    EXPECT_EQ(page->parts().total_amount_value->text(), fmt_money(1180));
    ModalScript modals;
    page->post();
    EXPECT_EQ(lines_of(last_voucher()), (QStringList{"Flat A-101:1180.00:0.00", "Maintenance Charges:0.00:1000.00",
                                                     "CGST:0.00:90.00", "SGST/UTGST:0.00:90.00"}));
    // A type that carries no tax has no rate in force, whatever the combo holds.
    page->select_type(QStringLiteral("PAYMENT"));
    EXPECT_EQ(page->tax_rate_in_force(), 0.0);
}

// A payment to a vendor marked for TDS shows the deduction before posting and
// posts exactly what the line shows; a bill that booked its own TDS is
// settled without a second deduction.
TEST_F(VoucherFormTest, PaymentShowsTheTdsItDeductsAndTheUserDecides)
{
    // In every row bank and tds add up to the payment, for example 49750 + 250 = 50000. The vendor
    // is always settled for the full amount typed, and the deduction only decides how much of it
    // leaves the bank.
    const struct {
        const char* name;
        bool bill_books_tds;
        const char* payment;
        double offered;     // the TDS the line is filled with
        const char* typed;  // what the user types over it (nullptr: nothing)
        bool untick;
        double bank;        // what the bank is credited
        double tds;         // what TDS Payable gains
    } cases[] = {
        {"bill booked with its TDS", true, "49500", 0, nullptr, false, 49500, 0},
        {"bill booked without TDS", false, "50000", 500, nullptr, false, 49500, 500},
        {"amount changed by the user", false, "50000", 500, "250", false, 49750, 250},
        {"deduction dropped by the user", false, "50000", 500, nullptr, true, 50000, 0},
    };
    // Shared by all the vendors below, so the cases differ only in how the bill was booked and
    // what the user does on the form.
    LedgerFields f;
    f.is_tds_applicable = true;
    f.tds_section = QStringLiteral("194C");
    const qint64 tds_payable = id_of(QStringLiteral("TDS Payable"));
    const qint64 expense = id_of(QStringLiteral("Rent"));
    // Sums the credits of the whole ledger, not of one voucher. The bill booked with its own TDS
    // has already put 500 there, so the cases compare the sum before and after the payment.
    const auto tds_booked = [&] {
        return scalar(QStringLiteral("SELECT TOTAL(cr_amount) FROM voucher_lines WHERE ledger_id = ?"), {tds_payable})
            .toDouble();
    };
    // Each case gets its own vendor and bill, so a payment in one case cannot change the balance
    // or the deduction offered in another.
    QStringList vendors;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("Vendor %1").arg(vendors.size() + 1);
        const qint64 vendor = tree->add_ledger(name, QStringLiteral("Sundry Creditors"), f);
        vendors << name;
        VoucherLine dr_exp, cr_vendor, cr_tds;
        dr_exp.ledger_id = expense;
        dr_exp.dr_amount = 50000;
        cr_vendor.ledger_id = vendor;
        // Keeps the bill balanced either way: 50000 of expense against 49500 to the vendor and 500
        // to TDS Payable, or against 50000 to the vendor alone.
        cr_vendor.cr_amount = c.bill_books_tds ? 49500 : 50000;
        cr_tds.ledger_id = tds_payable;
        cr_tds.cr_amount = 500;
        QVector<VoucherLine> bill{dr_exp, cr_vendor};
        if (c.bill_books_tds)
            bill << cr_tds;
        engine->post(engine->build_journal(QStringLiteral("2025-05-01"), bill));
    }
    // The page comes after the vendors because its ledger lists are filled when it is built; later
    // additions need a refresh before they can be typed.
    make_page();
    ModalScript modals;
    for (qsizetype i = 0; i < vendors.size(); ++i) {
        // Vendors were added in the order of the cases, so one index serves both lists.
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        page->type_button(QStringLiteral("PAYMENT"))->click();
        type_ledger(page->parts().field1_ledger, vendors[i]);
        type_ledger(page->parts().field2_ledger, QStringLiteral("Bank OD Account"));
        type_amount(page->parts().amount_edit, QString::fromLatin1(c.payment));
        // The row is there for any vendor marked for TDS, even when nothing is left to deduct. In
        // that case it offers 0 and the box is unticked.
        ASSERT_TRUE(page->parts().tds_row->isVisible());
        EXPECT_EQ(page->parts().tds_amount_edit->value(), c.offered);
        EXPECT_EQ(page->parts().tds_check->isChecked(), c.offered > 0);
        if (c.typed)
            type_amount(page->parts().tds_amount_edit, QString::fromLatin1(c.typed));
        if (c.untick)
            page->parts().tds_check->click();
        // Checked after the user's changes, so the note has to follow them: with 250 typed over
        // 500 it must say that the bank pays 49750, and with the box unticked the full 50000.
        EXPECT_TRUE(page->parts().tds_note->text().contains(QStringLiteral("bank pays ") + fmt_money(c.bank)))
            << page->parts().tds_note->text().toStdString();
        const double tds_before = tds_booked();
        const qint64 before = last_voucher();
        page->post();
        ASSERT_EVENTUALLY(last_voucher() != before);
        // Looks only at the bank's line of the new voucher, the amount that really leaves the
        // account, and compares it with what the note promised.
        EXPECT_EQ(scalar(QStringLiteral("SELECT cr_amount FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                         {last_voucher(), bank})
                      .toDouble(),
                  c.bank);
        // Compares the gain rather than the total, as the deductions of the earlier cases remain
        // in the ledger.
        EXPECT_EQ(tds_booked(), tds_before + c.tds);
    }
    // A party not marked for TDS is paid in full with no line offered.
    type_ledger(page->parts().field1_ledger, QStringLiteral("Power Co"));
    type_amount(page->parts().amount_edit, QStringLiteral("500"));
    EXPECT_FALSE(page->parts().tds_row->isVisible());
    // The figure the post would use has to drop to zero as well, not just the row from view, or a
    // deduction left from the last vendor could be posted unseen.
    EXPECT_EQ(page->tds_in_force(), 0.0);
}

// The form reports one missing thing at a time, in the order of its fields. Each step fills what
// the last message asked for, so each post gets one check further.
TEST_F(VoucherFormTest, MissingFieldsAreNamedBeforeAnythingIsWritten)
{
    make_page();
    ModalScript modals;
    page->post();
    type_ledger(page->parts().field1_ledger, QStringLiteral("Power Co"));
    page->post();
    type_ledger(page->parts().field2_ledger, QStringLiteral("Cash"));
    page->post();
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 3);
    EXPECT_EQ(modals.met()[0].text, QStringLiteral("Please select Paid to (Party)"));
    EXPECT_EQ(modals.met()[1].text, QStringLiteral("Please select Paid from"));
    // The amount was never typed, so this is the zero case: zero is refused like a missing field.
    EXPECT_EQ(modals.met()[2].text, QStringLiteral("Amount must be greater than zero."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0);
}

TEST_F(VoucherFormTest, JournalGridBalancesDeletesAndNamesTheLineWithoutLedger)
{
    make_page();
    ModalScript modals;
    page->type_button(QStringLiteral("JOURNAL"))->click();
    VoucherJournalGrid* grid = page->parts().journal;
    // Removing a line from a grid of two is ignored, so the grid always keeps room for a debit and
    // a credit.
    grid->remove_row(page->journal_rows()[0]); // never below two
    EXPECT_EQ(page->journal_rows().size(), 2);
    page->add_journal_row();
    page->journal_rows()[0]->amount_edit()->setValue(100.0);
    page->journal_rows()[1]->type_toggle()->setCurrentIndex(1);
    // 100.00 against 99.99 leaves 0.01, the smallest difference that two decimals can show. It
    // must not be taken for rounding noise and reported as balanced.
    page->journal_rows()[1]->amount_edit()->setValue(99.99);
    EXPECT_EQ(page->parts().bal_diff->text(), in_currency(QStringLiteral("Diff +\u00A4 0.01")));
    grid->remove_row(page->journal_rows()[0]);
    ASSERT_EQ(page->journal_rows().size(), 2);
    EXPECT_EQ(page->journal_rows()[0]->row_num(), 1);
    EXPECT_EQ(page->journal_rows()[1]->row_num(), 2);
    // Debit less credit is now 0 - 99.99. A surplus of debit is written with a plus before the
    // currency sign, a surplus of credit with the minus on the number.
    EXPECT_EQ(page->parts().bal_diff->text(), in_currency(QStringLiteral("Diff \u00A4 -99.99")));

    // The journal is out of balance and its first line has no ledger. Only the missing ledger is
    // reported, so that check comes ahead of the balance check.
    page->post();
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 1);
    EXPECT_EQ(modals.met()[0].text, QStringLiteral("Line 1: please select a ledger account."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0);
}

// Ledgers made on other pages appear when the page is shown again.
TEST_F(VoucherFormTest, ShowingThePageAgainReloadsTheLedgerLists)
{
    make_page();
    tree->add_ledger(QStringLiteral("New Tenant"), QStringLiteral("Sundry Debtors"));
    // The field works on the list it loaded earlier, so a ledger added through the account tree
    // does not appear by itself.
    EXPECT_FALSE(page->parts().field1_ledger->names().contains(QStringLiteral("New Tenant")));
    page->refresh();
    EXPECT_TRUE(page->parts().field1_ledger->names().contains(QStringLiteral("New Tenant")));
    // A switch of type sets the fields up anew, and these too must know the added ledger.
    page->type_button(QStringLiteral("RECEIPT"))->click();
    EXPECT_TRUE(page->parts().field1_ledger->names().contains(QStringLiteral("New Tenant")));
}

// ---------------------------------------------------------------------------
// Permission

TEST_F(VoucherFormTest, WithoutEditAccountsThePageIsReadOnlyAndEveryHandlerRefuses)
{
    QStringList asked;
    // The callback notes each permission asked for and denies it, so the test can check the
    // permission's name as well as its effect.
    make_page([&asked](const QString& p) {
        asked << p;
        return false;
    });
    ModalScript modals;
    EXPECT_FALSE(page->parts().post_button->isEnabled());
    EXPECT_FALSE(page->parts().multi_party_button->isEnabled());
    EXPECT_FALSE(page->parts().alloc_button->isEnabled());
    EXPECT_TRUE(asked.contains(QStringLiteral("edit_accounts")));

    // Fills in a complete payment, so that a missing field cannot be the reason for the refusal:
    // only the permission stands in the way.
    type_ledger(page->parts().field1_ledger, QStringLiteral("Power Co"));
    type_ledger(page->parts().field2_ledger, QStringLiteral("Cash"));
    page->parts().amount_edit->setValue(100);
    // The handlers are called directly because the disabled buttons would swallow a click. Each
    // must check the permission itself, since a shortcut or another page can reach it without the
    // button.
    page->post();
    page->open_alloc_dialog();
    page->open_multi_party_dialog();
    page->prefill_for_create({.voucher_type = QStringLiteral("PAYMENT")}, {}, QStringLiteral("x"));
    // There is no voucher with id 1 in these books, yet the message is about permission, so the
    // check comes before the voucher is looked up.
    EXPECT_FALSE(page->load_voucher_for_edit(1));
    // One message for each of the five calls above: post, allocation, multi-party, prefill and
    // load.
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 5);
    for (const LedgerSeenModal& m : modals.met())
        EXPECT_EQ(m.text, QStringLiteral("You do not have permission to change the accounts."));
    EXPECT_FALSE(page->in_create_mode());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0);
}

// ---------------------------------------------------------------------------
// Shortcuts

TEST_F(VoucherFormTest, ShortcutsWorkWhileTheFocusIsInsideThePage)
{
    make_page();
    // The last day of a month, so that one step forward has to roll over to 1 February. The two
    // steps back then pass 31 January and end on the 30th.
    page->parts().date_edit->setDate(QDate(2025, 1, 31));
    page->parts().narration_edit->setFocus();
    QTest::keyClick(page->parts().narration_edit, Qt::Key_Period, Qt::AltModifier);
    EXPECT_EQ(page->parts().date_edit->date(), QDate(2025, 2, 1));
    QTest::keyClick(page->parts().narration_edit, Qt::Key_Comma, Qt::AltModifier);
    QTest::keyClick(page->parts().narration_edit, Qt::Key_Comma, Qt::AltModifier);
    EXPECT_EQ(page->parts().date_edit->date(), QDate(2025, 1, 30));

    // Ctrl+Return adds to the hidden grid; the switch then adds nothing.
    QTest::keyClick(page->parts().narration_edit, Qt::Key_Return, Qt::ControlModifier);
    // The grid is empty until the journal is first opened, so the shortcut leaves it with a single
    // line.
    EXPECT_EQ(page->journal_rows().size(), 1);

    for (const auto& keys : {QKeySequence(QStringLiteral("F9")), QKeySequence(QStringLiteral("Ctrl+K"))}) {
        // Hidden and moved away before each key sequence, so the second one cannot pass on the
        // window the first one left open.
        calculator->hide();
        calculator->move(0, 0);
        QTest::keySequence(page->parts().narration_edit, keys);
        EXPECT_TRUE(calculator->isVisible());
        // The expected place is worked out in screen coordinates from the post button's top left
        // corner, as the calculator's position is compared on the screen and not within the page.
        const QPoint at = page->parts().post_button->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(calculator->pos(), QPoint(at.x() - 270, at.y() - 360));
    }
    page->type_button(QStringLiteral("JOURNAL"))->click();
    EXPECT_EQ(page->journal_rows().size(), 1);
}

// ---------------------------------------------------------------------------
// Look

TEST_F(VoucherFormTest, RendersInLightAndDark)
{
    // The pictures are for looking at. What the test itself decides is that an edit can be loaded
    // in both looks and that their backgrounds differ.
    const QString dir = QStringLiteral("/tmp/voucher-shots");
    QDir().mkpath(dir);
    QColor backgrounds[2];
    int i = 0;
    for (const char* mode : {"light", "dark"}) {
        make_page_in(mode);
        page->resize(1280, 760);
        page->type_button(QStringLiteral("SALES"))->click();
        page->parts().field1_ledger->set_ledger(QStringLiteral("Maintenance Charges"));
        page->parts().field2_ledger->set_ledger(QStringLiteral("Flat A-101"));
        page->parts().amount_edit->setValue(2500);
        page->parts().narration_edit->setText(QStringLiteral("Maintenance for June"));
        // Lets pending layout and style work finish, as a picture taken straight after the changes
        // could show the form before they take effect.
        QApplication::processEvents();
        const QImage smart = page->grab().toImage();
        smart.save(QDir(dir).filePath(QStringLiteral("smart_%1.png").arg(QString::fromLatin1(mode))));
        backgrounds[i++] = smart.pixelColor(page->parts().type_frame->geometry().center());

        // Posted through the engine, so that there is a stored voucher to open in edit mode. Each
        // look posts its own, and the page is made afresh for the next one.
        const PostedVoucher pv =
            engine->post(engine->build_payment(QStringLiteral("2025-05-10"), creditor, bank, 400.0));
        ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
        QApplication::processEvents();
        page->grab().toImage().save(QDir(dir).filePath(QStringLiteral("edit_%1.png").arg(QString::fromLatin1(mode))));
    }
    EXPECT_NE(backgrounds[0], backgrounds[1]);
    theme::set_theme_mode(QStringLiteral("light"));
    qApp->setStyleSheet(QString());
}

// A checked type is drawn bold; in the program's look, and squeezed to what a sidebar leaves of a
// 1280-pixel window, each type button still holds its whole bold caption inside its 12 px paddings.
TEST_F(VoucherFormTest, EachTypeButtonHoldsItsBoldCaption)
{
    for (const char* mode : {"light", "dark"}) {
        make_page_in(mode);
        // Resized after make_page_in, which shows each new page at 1200 by 800. The captions have
        // to fit in the remaining 1060 pixels.
        page->resize(1280 - 220, 700);
        for (const voucher_form_text::TypeEntry& t : voucher_form_text::VOUCHER_TYPES()) {
            QPushButton* b = page->type_button(t.code);
            b->click();
            QApplication::processEvents();
            ASSERT_TRUE(b->isChecked());
            // Bold is set on a copy of the font, so the measurement does not depend on whether
            // font() reports the weight drawn for the checked look.
            QFont bold = b->font();
            bold.setBold(true);
            // The button's width less 26 pixels has to hold the caption: a caption 60 pixels wide
            // in bold needs a button of at least 86.
            EXPECT_GE(b->width() - 2 * 12 - 2, QFontMetrics(bold).horizontalAdvance(b->text()))
                << mode << " " << b->text().toStdString();
        }
    }
}

TEST_F(VoucherFormTest, LabelStyleChangeRecaptionsTheGridAndKeepsEachSide)
{
    make_page();
    page->type_button(QStringLiteral("JOURNAL"))->click();
    // The second line is put on credit first, because new captions could easily reset a toggle to
    // index 0. That would turn the line into a debit without the user noticing.
    page->journal_rows()[1]->type_toggle()->setCurrentIndex(1);
    config::set_label_style(QStringLiteral("accounting"));
    // Storing the style is not enough for a page that is already open; this call makes it take up
    // the new captions, in the rows and in the totals below them.
    page->apply_label_style();
    EXPECT_EQ(page->journal_rows()[0]->type_toggle()->currentText(), QStringLiteral("Dr"));
    EXPECT_EQ(page->journal_rows()[1]->type_toggle()->currentText(), QStringLiteral("Cr"));
    EXPECT_TRUE(page->parts().bal_dr->text().startsWith(QStringLiteral("Dr  ")));
    EXPECT_TRUE(page->parts().bal_cr->text().startsWith(QStringLiteral("Cr  ")));
    EXPECT_EQ(page->journal_rows().size(), 2);
}

// ---------------------------------------------------------------------------
// The date a cleared form starts with

TEST_F(VoucherFormTest, ClearedFormStartsOnTheDefaultVoucherDateAbsentMeaningToday)
{
    struct Case {
        const char* stored; // nullptr: absent
        bool today;
    };
    // Listed with the absent preference first and the stored values after it. Only "last_used"
    // leaves the date alone; absent and "today" must give the same result.
    const Case cases[] = {{nullptr, true}, {"today", true}, {"last_used", false}};
    make_page();
    // A fixed day in the past, so it cannot be mistaken for today and the two outcomes stay
    // distinct.
    const QDate used(2025, 1, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        if (c.stored)
            prefs().set(QStringLiteral("default_voucher_date"), QString::fromLatin1(c.stored));
        else
            prefs().remove(QStringLiteral("default_voucher_date"));
        // Set again in each pass, because clear() has replaced the date in the passes that go back
        // to today.
        page->parts().date_edit->setDate(used);
        page->clear();
        EXPECT_EQ(page->parts().date_edit->date(), c.today ? date_format::local_today() : used);
    }
}

// ---------------------------------------------------------------------------
// The same supplier bill twice

// The inbox booked bill SOS/2025/0412 as a journal; typing the same bill on
// the form names that voucher before anything is posted, and the user
// chooses: "Don't post" books nothing, "Post anyway" books it.
TEST_F(VoucherFormTest, ASupplierBillInTheBooksAlreadyIsNamedBeforeItIsPostedAgain)
{
    // Booked without the form and without tax lines: 2360 to purchases against the supplier. The
    // form's 2000 at 18% comes to the same 2360, but the voucher type differs, so the match has to
    // look past the type.
    VoucherDraft booked = engine->build_journal(QStringLiteral("2025-05-12"),
                                                {dr_line(purchase, 2360), cr_line(creditor, 2360)});
    booked.reference = QStringLiteral("SOS/2025/0412");
    const PostedVoucher first = engine->post(booked);
    make_page();
    page->type_button(QStringLiteral("PURCHASE"))->click();
    // The refusal comes first, so the second pass still finds a single earlier voucher with this
    // bill and expects the same number in the message.
    for (const char* answer : {"Don't post", "Post anyway"}) {
        SCOPED_TRACE(answer);
        ModalScript modals;
        QString asked;
        // Queued before the post. It clicks the button with this caption and leaves the box's
        // title and text in asked, joined by " | ", for the checks below.
        modals.click_on_box(answer, asked);
        page->parts().field1_ledger->set_ledger(QStringLiteral("Repairs Purchase"));
        page->parts().field2_ledger->set_ledger(QStringLiteral("Power Co"));
        page->parts().amount_edit->setValue(2000);
        // Typed with a leading blank and in small letters on purpose: the bill must still be
        // recognised as SOS/2025/0412, so spaces around it and the case of letters do not count.
        page->parts().reference_edit->setText(QStringLiteral(" sos/2025/0412"));
        const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM vouchers"));
        page->post();
        // An empty text means that no box was met, so the wait ends only when the question has
        // really been put to the user.
        ASSERT_EVENTUALLY(!asked.isEmpty());
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Bill already in the books | ") + first.voucher_number))
            << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("already books bill SOS/2025/0412 of Power Co for ") + fmt_money(2360)))
            << asked.toStdString();
        const bool posts = QLatin1String(answer) == QLatin1String("Post anyway");
        // Counted against the number before this pass: the refusal leaves it as it was, and the
        // consent adds exactly one.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), before + (posts ? 1 : 0));
        if (!posts) // the form keeps what was typed
            EXPECT_EQ(page->parts().amount_edit->value(), 2000.0);
    }
}
