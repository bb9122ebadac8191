// Bill allocation and the multi-party voucher of the Post Voucher page.

#include "tests/ui/vouchers/voucher_form_support.h"

#include "core/books/bill_wise.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/bento_widgets.h"
#include "ui/vouchers/bill_allocation_dialog.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/vouchers/multi_party_voucher_dialog.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

// Sales are posted through the engine to open bills, receipts are entered through the form, and
// the outcome is read back from the database, so the tests compare what was stored and not only
// what the page shows.
class VoucherSettleTest : public VoucherFormTest {
protected:
    // A sale to the party (opens a bill of base + 18%).
    qint64 bill_of_sale(qint64 party, double base, const QString& date)
    {
        const PostedVoucher pv = engine->post(engine->build_sales(date, party, sales, base, 18.0));
        // The party may have several open bills, so the new one is found by the voucher that
        // opened it and not by its place in the list.
        for (const OpenBill& b : BillWiseEngine(db, company).open_bills(party))
            if (b.voucher_id == pv.voucher_id)
                return b.id;
        // Zero means the sale left no open bill; it stands for no real bill in the tests.
        return 0;
    }
    double pending(qint64 bill_id) const
    {
        // Read from the table on each call, so it shows the amount after whatever was posted last.
        return scalar(QStringLiteral("SELECT pending_amount FROM bill_references WHERE id = ?"), {bill_id}).toDouble();
    }
    // The first argument is a ledger id, not a name: the debtor's id gives Flat A-101 and any
    // other id gives Power Co. The page has to be made before this is called.
    void fill_receipt(qint64 party_name_of, double amount)
    {
        page->type_button(QStringLiteral("RECEIPT"))->click();
        page->parts().field1_ledger->set_ledger(party_name_of == debtor ? QStringLiteral("Flat A-101")
                                                                   : QStringLiteral("Power Co"));
        page->parts().field2_ledger->set_ledger(QStringLiteral("Cash"));
        page->parts().amount_edit->setValue(amount);
    }
};

TEST_F(VoucherSettleTest, DialogFillsOldestFirstAndPutsTheRestOnAccount)
{
    const qint64 older = bill_of_sale(debtor, 500.0, QStringLiteral("2025-04-05"));  // 590
    const qint64 newer = bill_of_sale(debtor, 1000.0, QStringLiteral("2025-05-05")); // 1180
    // The 1000 received covers the older bill's 590 in full and leaves 410 for the newer one,
    // which stays partly open.
    BillAllocationDialog d(db, company, debtor, QStringLiteral("Flat A-101"), 1000.0);
    ASSERT_EQ(d.bills().size(), 2);
    EXPECT_EQ(cell_data(d.table(), 0, BillAllocationDialog::ALLOCATE_COLUMN, Qt::EditRole).toDouble(), 590.0);
    EXPECT_EQ(cell_data(d.table(), 1, BillAllocationDialog::ALLOCATE_COLUMN, Qt::EditRole).toDouble(), 410.0);
    EXPECT_TRUE(d.remaining_label()->text().endsWith(QStringLiteral("fully allocated \u2713")));
    EXPECT_TRUE(d.table()->findChildren<QDoubleSpinBox*>().isEmpty()) << "an amount field only while a cell is edited";

    // Lowering the second row from 410 to 100 leaves 1000 - 590 - 100 = 310 without a bill.
    ASSERT_TRUE(edit_cell(d.table(), 1, BillAllocationDialog::ALLOCATE_COLUMN, 100.0));
    d.apply();
    // Two bills and one extra entry for the rest, which the user never typed.
    ASSERT_EQ(d.allocations().size(), 3);
    const QVector<Allocation> lines = d.allocation_lines();
    EXPECT_EQ(lines[0].bill_ref_id, older);
    EXPECT_EQ(lines[1].bill_ref_id, newer);
    EXPECT_EQ(lines[1].amount, 100.0);
    // The on-account line has no bill id at all, and that is how it differs from a line against a
    // bill.
    EXPECT_FALSE(lines[2].bill_ref_id.has_value());
    EXPECT_EQ(lines[2].alloc_type, QStringLiteral("ON_ACCOUNT"));
    EXPECT_EQ(lines[2].amount, 310.0);
}

// One cent over is over: compared in cents, not within 0.01.
TEST_F(VoucherSettleTest, OverAllocationByOneCentIsRefused)
{
    bill_of_sale(debtor, 1000.0, QStringLiteral("2025-04-05"));
    ModalScript modals;
    BillAllocationDialog d(db, company, debtor, QStringLiteral("Flat A-101"), 1000.0);
    // The bill itself is 1180, so 1000.01 would fit the bill; it is the receipt's 1000.00 that it
    // exceeds by a cent.
    ASSERT_TRUE(edit_cell(d.table(), 0, BillAllocationDialog::ALLOCATE_COLUMN, 1000.01));
    EXPECT_TRUE(d.remaining_label()->text().contains(QStringLiteral("OVER by")));
    d.apply();
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 1);
    EXPECT_EQ(modals.met()[0].title, QStringLiteral("Over-allocated"));
    // A refused apply leaves no allocations behind and does not accept the dialog, so a caller
    // cannot pick up a half-made result.
    EXPECT_TRUE(d.allocations().isEmpty());
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(VoucherSettleTest, AllocatedReceiptSettlesTheBillWhenPosted)
{
    const qint64 bill = bill_of_sale(debtor, 1000.0, QStringLiteral("2025-04-05")); // 1180
    make_page();
    ModalScript modals;
    fill_receipt(debtor, 700.0);
    // The handler is queued before the dialog is opened and accepts the amounts the dialog filled
    // in: all 700 against the single bill.
    modals.then([](QWidget* w) {
        auto* d = qobject_cast<BillAllocationDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->apply();
    });
    page->open_alloc_dialog();
    EXPECT_EQ(page->parts().alloc_button->text(),
              in_currency(QStringLiteral("\U0001F9FE  1 bill(s) allocated \u00B7 \u00A4 700.00  (edit)")));
    page->post();
    // The box may appear after post() has returned, so the title is waited for.
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Posted")));
    // 1180 - 700 = 480 is still owed on the bill.
    EXPECT_EQ(pending(bill), 480.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bill_allocations WHERE voucher_id = ? AND bill_ref_id = ?"),
                    {last_voucher(), bill}),
              1);
    // The label is back to its unallocated text, so the finished receipt's allocation is not
    // carried into the next voucher.
    EXPECT_EQ(page->parts().alloc_button->text(), QStringLiteral("\U0001F9FE  Allocate to bills\u2026  (Against Reference)"));
}

TEST_F(VoucherSettleTest, ChangedAmountPostsWithoutTheAllocation)
{
    const qint64 bill = bill_of_sale(debtor, 1000.0, QStringLiteral("2025-04-05"));
    make_page();
    ModalScript modals;
    fill_receipt(debtor, 700.0);
    modals.then([](QWidget* w) { qobject_cast<BillAllocationDialog*>(w)->apply(); });
    page->open_alloc_dialog();
    // The allocation was made for 700, so at 650 it no longer fits the receipt. The receipt still
    // posts, but the allocation is dropped and the bill keeps its full 1180.
    page->parts().amount_edit->setValue(650.0);
    page->post();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Posted")));
    EXPECT_EQ(pending(bill), 1180.0);
}

// Allocation is offered only for the party group the type settles.
TEST_F(VoucherSettleTest, AllocationIsRefusedForAPartyOfTheWrongGroup)
{
    make_page();
    ModalScript modals;
    // A receipt settles debtors, and Power Co is a creditor, so a message comes up in place of the
    // allocation dialog.
    fill_receipt(creditor, 100.0);
    page->open_alloc_dialog();
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 1);
    EXPECT_EQ(modals.met()[0].title, QStringLiteral("No bills to allocate"));
    EXPECT_TRUE(page->pending_allocations().isEmpty());
}

// A bill-wise step that does not land is a warning, never a plain "Posted":
// here the party has left the debtors by the time the receipt is posted, so
// the receipt stands on account.
TEST_F(VoucherSettleTest, AllocationLostAfterPostingIsShownAsAWarning)
{
    const qint64 bill = bill_of_sale(debtor, 1000.0, QStringLiteral("2025-04-05"));
    make_page();
    ModalScript modals;
    fill_receipt(debtor, 700.0);
    modals.then([](QWidget* w) { qobject_cast<BillAllocationDialog*>(w)->apply(); });
    page->open_alloc_dialog();
    // Makes sure there was an allocation to lose; without it the warning below would prove
    // nothing.
    ASSERT_FALSE(page->pending_allocations().isEmpty());
    // The group is changed straight in the table, after the allocation was accepted on the page
    // and before the receipt is posted.
    db.execute(QStringLiteral("UPDATE ledgers SET group_id = (SELECT id FROM account_groups WHERE company_id = ? "
                              "AND name = ?) WHERE id = ?"),
               {company, bill_wise::CREDITORS, debtor});
    page->post();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Posted with a warning")));
    // The list is searched for whole titles, so "Posted with a warning" does not count as
    // "Posted".
    EXPECT_FALSE(modals.titles().contains(QStringLiteral("Posted")));
    // The receipt itself is kept; only its link to the bill is missing, so the bill below is still
    // at 1180.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'RECEIPT'")), 1);
    EXPECT_DOUBLE_EQ(pending(bill), 1180.0);
}

// A bill gone before the receipt is posted refuses the whole receipt, as the
// engine keeps a voucher and its bill-wise records together.
TEST_F(VoucherSettleTest, AllocationAgainstABillGoneSincePostsNothing)
{
    const qint64 bill = bill_of_sale(debtor, 1000.0, QStringLiteral("2025-04-05"));
    // Taken while the sale is still the latest voucher.
    const qint64 sale = last_voucher();
    make_page();
    ModalScript modals;
    fill_receipt(debtor, 700.0);
    modals.then([](QWidget* w) { qobject_cast<BillAllocationDialog*>(w)->apply(); });
    page->open_alloc_dialog();
    // Cancelling the sale takes its bill away, while the page still holds an allocation with that
    // bill's id.
    engine->cancel_voucher(sale);
    page->post();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Error")));
    // The allocation dialog was met earlier, so the error is the last box in the list.
    EXPECT_EQ(modals.met().constLast().text, QStringLiteral("Bill reference %1 not found.").arg(bill));
    EXPECT_FALSE(modals.titles().contains(QStringLiteral("Posted")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'RECEIPT'")), 0);
}

// ---------------------------------------------------------------------------
// Multi-party

TEST_F(VoucherSettleTest, MultiPartyPaymentPostsOneBankLineForSeveralParties)
{
    make_page();
    ModalScript modals;
    // No type is chosen here: a fresh page stands on Payment, as the posted type below confirms,
    // and its second field is the bank side.
    page->parts().field2_ledger->set_ledger(QStringLiteral("Bank OD Account"));
    QSignalSpy posted(page, &VoucherFormPage::voucher_posted);
    modals.then([this](QWidget* w) {
        auto* d = qobject_cast<MultiPartyVoucherDialog*>(w);
        ASSERT_NE(d, nullptr);
        // The bank chosen on the form is carried into the dialog.
        EXPECT_EQ(d->parts().bank_field->selected_id(), bank);
        ASSERT_EQ(d->rows().size(), 2);
        // The dialog starts with two rows. The third is filled and the middle one left blank, to
        // show that an empty row between two parties is skipped and not refused.
        d->add_row();
        d->rows()[0].ledger->set_ledger(QStringLiteral("Power Co"));
        d->rows()[0].amount->setValue(100.0);
        d->rows()[2].ledger->set_ledger(QStringLiteral("Lift Services"));
        d->rows()[2].amount->setValue(250.5);
        EXPECT_EQ(d->parts().lines_tile->value_text(), QStringLiteral("3"));
        EXPECT_EQ(d->parts().balance_tile->value_text(), QStringLiteral("\u2713 Balanced"));
        d->post();
    });
    page->open_multi_party_dialog();
    ASSERT_EVENTUALLY_EQ(posted.count(), 1);
    // The signal's second argument is the voucher type and its third the total, 100 + 250.50 =
    // 350.50.
    EXPECT_EQ(posted.at(0).at(1).toString(), QStringLiteral("PAYMENT"));
    EXPECT_EQ(posted.at(0).at(2).toDouble(), 350.5);
    // Each party is debited with its own amount, and the bank is credited once with the sum.
    EXPECT_EQ(lines_of(last_voucher()),
              (QStringList{"Power Co:100.00:0.00", "Lift Services:250.50:0.00", "Bank OD Account:0.00:350.50"}));
    EXPECT_TRUE(modals.met().last().text.endsWith(QStringLiteral(" across 2 parties")));
}

// One cheque to several suppliers whose number pays one of them already:
// the voucher that pays it is named, and the cheque is posted only when the
// user says so.
TEST_F(VoucherSettleTest, AMultiPartyPaymentOfABillPaidAlreadyIsPostedOnlyWhenAsked)
{
    const PostedVoucher paid = engine->post(engine->build_payment(QStringLiteral("2025-05-01"), creditor, bank, 100.0,
                                                                  QString(), QStringLiteral("CHQ-7")));
    MultiPartyVoucherDialog d(*engine, *tree, QStringLiteral("PAYMENT"), QStringLiteral("2025-05-02"), std::nullopt,
                              tree->get_party_ledgers(), tree->get_bank_cash_ledgers(), calculator);
    d.parts().bank_field->set_ledger(QStringLiteral("Bank OD Account"));
    // The same number as on the payment above. Only Power Co was paid with it; Lift Services is
    // new, so one matching party among several is enough to ask.
    d.parts().reference_edit->setText(QStringLiteral("CHQ-7"));
    d.rows()[0].ledger->set_ledger(QStringLiteral("Power Co"));
    d.rows()[0].amount->setValue(100.0);
    d.rows()[1].ledger->set_ledger(QStringLiteral("Lift Services"));
    d.rows()[1].amount->setValue(50.0);
    // Counted after the first payment, so the loop measures only what the dialog adds.
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM vouchers"));
    // One filled dialog is posted twice. The refusal comes first and has to leave the rows as they
    // were, since the second round posts them without filling them in again.
    for (const char* answer : {"Don't post", "Post anyway"}) {
        SCOPED_TRACE(answer);
        ModalScript modals;
        QString asked;
        modals.click_on_box(answer, asked);
        d.post();
        ASSERT_EVENTUALLY(!asked.isEmpty());
        // The recorded text is the box's title, a bar and then its message, which begins with the
        // number of the earlier voucher.
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Bill already in the books | ") + paid.voucher_number))
            << asked.toStdString();
        const bool posts = QLatin1String(answer) == QLatin1String("Post anyway");
        // The count stays the same after "Don't post" and rises by one after "Post anyway".
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), before + (posts ? 1 : 0));
    }
}

TEST_F(VoucherSettleTest, MultiPartyChecksRowsBeforeAnythingIsWritten)
{
    ModalScript modals;
    MultiPartyVoucherDialog d(*engine, *tree, QStringLiteral("RECEIPT"), QStringLiteral("2025-05-01"), std::nullopt,
                              tree->get_party_ledgers(), tree->get_bank_cash_ledgers(), calculator);
    // Each post stops at the first thing that is lacking, and the lines between supply just that,
    // so the next post reaches the next check. With nothing filled in, the bank is missed first.
    d.post();
    d.parts().bank_field->set_ledger(QStringLiteral("Cash"));
    // The bank is set but both rows are blank, which gives "Empty".
    d.post();
    d.rows()[0].amount->setValue(10.0);
    // Row 0 now has an amount of 10 but no ledger, which gives "Missing party".
    d.post();
    d.rows()[0].ledger->set_ledger(QStringLiteral("Flat A-101"));
    d.rows()[1].ledger->set_ledger(QStringLiteral("Flat B-202"));
    // Row 0 is complete by now; row 1 has a ledger and no amount, so it is refused as half filled
    // and not skipped as blank.
    d.post();
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 4);
    EXPECT_EQ(modals.titles(), (QStringList{"Missing", "Empty", "Missing party", "Missing amount"}));
    // Even the last attempt, with one good row, wrote nothing: a single bad row holds back the
    // whole voucher.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0);
}
