// Editing, cancelling and create mode of the Post Voucher page, checked on
// the database rows.

#include "tests/ui/vouchers/voucher_form_support.h"

#include "tests/support/finalised_match_text.h"

#include "core/books/bill_wise.h"
#include "core/platform/errors.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/ledgers/daybook_page.h"
#include "ui/shell/main_window.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/vouchers/voucher_journal_grid.h"
#include "ui/vouchers/voucher_line_row.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// Every column but the row ids and time stamps, row by row.
QStringList rows_text(const Database& db, const QString& sql, const QVariantList& params)
{
    // Each row becomes one string, so two snapshots compare as plain string lists. The order of
    // rows counts, so a query passed in here needs its own ORDER BY to give a stable result.
    QStringList out;
    for (const Row& r : db.execute(sql, params).rows()) {
        QStringList cells;
        for (int i = 0; i < r.size(); ++i)
            cells << r[i].toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Its start-up prompts (the setup wizard, the backup reminder) stay away: on a
// slow machine they would open among the boxes the test reads.
class EditTestWindow : public MainWindow {
public:
    using MainWindow::MainWindow;

protected:
    bool starts_startup_timers() const override { return false; }
};

} // namespace

// Fixture for the tests below. The ledgers, engine and database come from the base class. The
// three snapshot helpers read the tables directly, so a test can take them before an edit and
// again after it, and does not depend on what the page shows.
class VoucherEditTest : public VoucherFormTest {
protected:
    // With the defaults, 1000.0 at 18 percent puts 1180.0 on the debtor. The first test relies on
    // this figure and on the four lines that the sale is stored as.
    PostedVoucher post_sales(double base = 1000.0)
    {
        return engine->post(engine->build_sales(QStringLiteral("2025-05-10"), debtor, sales, base, 18.0,
                                                QStringLiteral("May dues"), QStringLiteral("INV-0001")));
    }
    // The line id sets the order but is not selected. An edit that replaces the lines with new
    // rows therefore still compares equal, as long as their content and sequence stay the same.
    QStringList voucher_rows(qint64 id) const
    {
        return rows_text(db,
                         // An edit stores an empty text or rate as NULL where a post stored it as it was.
                         QStringLiteral("SELECT ledger_id, dr_amount, cr_amount, NULLIF(cost_centre, ''), "
                                        "NULLIF(bill_ref, ''), is_tax_line, NULLIF(tax_type, ''), NULLIF(tax_rate, 0), "
                                        "NULLIF(line_narration, '') FROM voucher_lines WHERE voucher_id = ? ORDER BY id"),
                         {id});
    }
    // Reads the whole table, not one voucher's bills, and includes the row id. A bill that is
    // recreated under another id shows up as a difference, as does a changed pending amount.
    QStringList bill_rows() const
    {
        return rows_text(db,
                         QStringLiteral("SELECT id, ledger_id, bill_number, bill_date, bill_amount, pending_amount, "
                                        "voucher_id, ref_type FROM bill_references ORDER BY id"),
                         {});
    }
    // The allocation's own id is left out. What has to survive an edit is the tie between bill,
    // voucher, ledger, amount and type, not the row that holds it.
    QStringList settlement_rows() const
    {
        return rows_text(db,
                         QStringLiteral("SELECT bill_ref_id, voucher_id, ledger_id, amount, alloc_type "
                                        "FROM bill_allocations ORDER BY voucher_id, bill_ref_id"),
                         {});
    }
};

TEST_F(VoucherEditTest, EditShowsEveryStoredLineUnderTheBanner)
{
    const PostedVoucher pv = post_sales();
    make_page();
    ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
    // ASSERT rather than EXPECT, because the checks below index rows 0 and 3 and would read past
    // the end of a shorter list.
    ASSERT_EQ(page->journal_rows().size(), 4);
    // Index 0 of the toggle is the debit side: the debtor's 1180.0 comes first, as it was posted.
    EXPECT_EQ(page->journal_rows()[0]->type_toggle()->currentIndex(), 0);
    EXPECT_EQ(page->journal_rows()[0]->amount_edit()->value(), 1180.0);
    // Row numbers shown to the user count from 1, so the row at index 3 is number 4.
    EXPECT_EQ(page->journal_rows()[3]->row_num(), 4);
    EXPECT_EQ(page->parts().edit_banner_label->text(),
              QStringLiteral("\u270E Editing  %1  \u00B7  SALES").arg(pv.voucher_number));
    // The banner takes the place of the type buttons while a stored voucher is edited. Create
    // mode, tested further down, shows both.
    EXPECT_TRUE(page->parts().edit_banner->isVisible());
    EXPECT_FALSE(page->parts().type_frame->isVisible());
    EXPECT_EQ(page->parts().post_button->text(), QStringLiteral("Update Voucher  (Ctrl+S)"));
    EXPECT_EQ(page->get_date_str(), QStringLiteral("2025-05-10"));

    // Must exist before the failing load, which reports through a message box that nobody would
    // otherwise close.
    ModalScript modals;
    EXPECT_FALSE(page->load_voucher_for_edit(999));
    ASSERT_EVENTUALLY_EQ(modals.met().size(), 1);
    EXPECT_EQ(modals.met()[0].text, QStringLiteral("Voucher 999 not found."));
}

// A narration-only edit keeps the tax lines, the bill and every settlement.
TEST_F(VoucherEditTest, NarrationOnlyEditOfAGstSaleAndItsReceiptKeepsTaxBillAndSettlements)
{
    const PostedVoucher sale = post_sales();
    VoucherDraft rcpt = engine->build_receipt(QStringLiteral("2025-05-12"), debtor, cash, 500.0);
    // The bill id is looked up, not assumed. Only one sale has been posted for this debtor, so the
    // first open bill is the one it raised.
    const qint64 bill_id = BillWiseEngine(db, company).open_bills(debtor).at(0).id;
    // Set on the draft before posting, so that the receipt is stored with 500.0 settled against
    // the 1180.0 sale. A part settlement makes the check stricter than a bill that is untouched or
    // fully paid.
    rcpt.allocations = {Allocation{bill_id, 500.0, bill_wise::AGAINST}};
    const PostedVoucher receipt = engine->post(rcpt);
    // All four snapshots are taken after both vouchers are posted, since the receipt itself adds a
    // settlement.
    const QStringList sale_lines = voucher_rows(sale.voucher_id);
    const QStringList receipt_lines = voucher_rows(receipt.voucher_id);
    const QStringList bills = bill_rows();
    const QStringList settlements = settlement_rows();
    // Guards the comparison at the end: without a settlement row here, two empty lists would match
    // and prove nothing.
    ASSERT_EQ(settlements.size(), 1);

    make_page();
    ModalScript modals;
    // One spy covers both edits, so its count is 1 after the sale and 2 after the receipt.
    QSignalSpy posted(page, &VoucherFormPage::voucher_posted);
    // The sale has to come first: the expected count in the loop and the type checks on signals 0
    // and 1 below depend on this order.
    for (const PostedVoucher& pv : {sale, receipt}) {
        ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
        page->parts().narration_edit->setText(QStringLiteral("Corrected narration"));
        page->post();
        // Waits until this update has been announced before the next pass loads another voucher
        // into the same page.
        ASSERT_EVENTUALLY_EQ(posted.count(), pv.voucher_id == sale.voucher_id ? 1 : 2);
    }
    // The edit shows the voucher as plain journal rows, which have no visible place for every
    // stored column. These comparisons prove that tax type, rate, bill reference and the rest come
    // through the round trip.
    EXPECT_EQ(voucher_rows(sale.voucher_id), sale_lines);
    EXPECT_EQ(voucher_rows(receipt.voucher_id), receipt_lines);
    EXPECT_EQ(bill_rows(), bills);
    EXPECT_EQ(settlement_rows(), settlements);
    EXPECT_EQ(scalar(QStringLiteral("SELECT narration FROM vouchers WHERE id = ?"), {sale.voucher_id}).toString(),
              "Corrected narration");
    // The update is announced with the stored type, not the grid's JOURNAL.
    EXPECT_EQ(posted.at(0).at(1).toString(), "SALES");
    EXPECT_EQ(posted.at(1).at(1).toString(), "RECEIPT");
    // A finished update also ends edit mode, so the next Ctrl+S posts a new voucher instead of
    // changing this one again.
    EXPECT_FALSE(page->edit_voucher_id().has_value());
    EXPECT_EQ(page->parts().post_button->text(), QStringLiteral("Post Voucher  (Ctrl+S)"));
}

// The counterpart of the narration-only edit: here the lines themselves must change, while the
// voucher keeps its number in the books and its type.
TEST_F(VoucherEditTest, AmountEditRewritesTheVoucher)
{
    const PostedVoucher pv = engine->post(engine->build_payment(QStringLiteral("2025-05-10"), creditor, cash, 400.0));
    make_page();
    ModalScript modals;
    ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
    // Both sides are changed. With 450.0 on the debit row only, the voucher would stand at 450.0
    // against 400.0 and would not balance.
    page->journal_rows()[0]->amount_edit()->setValue(450.0);
    page->journal_rows()[1]->amount_edit()->setValue(450.0);
    page->post();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Updated")));
    // Each entry reads ledger:debit:credit with two decimals.
    EXPECT_EQ(lines_of(pv.voucher_id), (QStringList{"Power Co:450.00:0.00", "Cash:0.00:450.00"}));
    // The rows are edited in the journal grid, yet the stored type must stay PAYMENT and not turn
    // into JOURNAL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT voucher_type FROM vouchers WHERE id = ?"), {pv.voucher_id}).toString(),
              "PAYMENT");
}

// Two separate locks are tested on one voucher: the bank reconciliation limits what the form lets
// the user change, and the period lock refuses the post altogether.
TEST_F(VoucherEditTest, ReconciledVoucherLocksDateAmountsAndRowsAndHonoursPeriodLocks)
{
    const PostedVoucher pv = engine->post(engine->build_payment(QStringLiteral("2025-05-10"), creditor, bank, 400.0));
    Transaction tx(db);
    // Only the bank line is marked as cleared. The party line stays uncleared, which is why its
    // ledger may still be changed below while the bank's may not.
    tx.execute(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-15' WHERE voucher_id = ? AND ledger_id = ?"),
               {pv.voucher_id, bank});
    tx.commit();
    make_page();
    ModalScript modals;
    ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
    EXPECT_TRUE(page->locked());
    EXPECT_FALSE(page->parts().date_edit->isEnabled());
    EXPECT_TRUE(page->parts().edit_banner_label->text().endsWith(
        QStringLiteral("\U0001F512 Bank-reconciled \u2014 date & amount locked; change party / details only")));
    // A payment stores the party's debit first and the bank's credit second, and the grid keeps
    // that order.
    VoucherLineRow* party = page->journal_rows()[0];
    VoucherLineRow* cleared = page->journal_rows()[1];
    // Amount and side are fixed on the party row too, although it is not cleared itself: changing
    // them would force a change to the bank line to keep the voucher balanced.
    EXPECT_FALSE(party->amount_edit()->isEnabled());
    EXPECT_FALSE(party->type_toggle()->isEnabled());
    EXPECT_TRUE(party->ledger_search()->isEnabled());
    EXPECT_FALSE(cleared->ledger_search()->isEnabled());
    // No row may be added or deleted, by button or key.
    EXPECT_FALSE(page->parts().journal->add_line_button()->isEnabled());
    EXPECT_FALSE(party->delete_button()->isEnabled());
    // Called directly, past the disabled button, because a key can reach the same method. The
    // refusal has to be in the method itself, and the row count stays at 2.
    page->add_journal_row();
    EXPECT_EQ(page->journal_rows().size(), 2);
    // The same holds for the date: a nudge of one day must not turn 10 May into 11 May just
    // because it bypasses the disabled field.
    page->nudge_date(1);
    EXPECT_EQ(page->get_date_str(), QStringLiteral("2025-05-10"));

    // A locked period refuses the constrained edit too.
    Transaction lock(db);
    // The lock runs from 1 to 31 May, so the voucher's date of 10 May falls inside it.
    lock.execute(QStringLiteral("INSERT INTO period_locks (company_id, lock_from, lock_to) VALUES (?, '2025-05-01', "
                                "'2025-05-31')"),
                 {company});
    lock.commit();
    // A change of party is just what the reconciliation lock permits, so the refusal that follows
    // can only come from the period lock.
    party->ledger_search()->set_ledger(QStringLiteral("Lift Services"));
    page->parts().narration_edit->setText(QStringLiteral("Repointed"));
    page->post();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Validation Error")));
    // The refused post has written nothing: the database still names the old party.
    EXPECT_EQ(lines_of(pv.voucher_id), (QStringList{"Power Co:400.00:0.00", "Bank OD Account:0.00:400.00"}));
    // The page stays in edit mode with the user's changes, and the second post below relies on
    // that.
    EXPECT_TRUE(page->edit_voucher_id().has_value());

    Transaction unlock(db);
    unlock.execute(QStringLiteral("DELETE FROM period_locks"));
    unlock.commit();
    // Nothing is entered again. The party and narration typed before the refusal are still in the
    // form and now go through.
    page->post();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Updated")));
    EXPECT_EQ(lines_of(pv.voucher_id), (QStringList{"Lift Services:400.00:0.00", "Bank OD Account:0.00:400.00"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT narration FROM vouchers WHERE id = ?"), {pv.voucher_id}).toString(),
              "Repointed");
    // The lock belongs to the loaded voucher, not to the page, so it has to be gone once the
    // update is done and the form is free for new entries.
    EXPECT_FALSE(page->locked());
    EXPECT_TRUE(page->parts().journal->add_line_button()->isEnabled());
}

// A voucher whose lines are matched in finalised reconciliations, where
// Unmatch is off: cancelling it (bank) and editing it (a party's statement)
// on the form say which reconciliation holds it, that it is finalised, and
// what to do instead; nothing changes.
TEST_F(VoucherEditTest, AVoucherOfAFinalisedReconciliationSaysSoOnTheForm)
{
    const PostedVoucher pv = engine->post(engine->build_payment(QStringLiteral("2025-05-10"), creditor, bank, 400.0));
    // The finalised state is written straight to the tables. The order matters: each statement
    // needs its row before its line and its reconciliation can point to it, and MAX(id) picks the
    // row just inserted.
    Transaction tx(db);
    tx.execute(QStringLiteral("INSERT INTO bank_statements (company_id, bank_ledger_id, file_name, file_hash, "
                              "period_from, period_to, import_method) VALUES (?, ?, 'may.csv', 'b', '2025-05-01', "
                              "'2025-05-31', 'LOCAL')"),
               {company, bank});
    // MAX without GROUP BY yields exactly one row, so this inserts a single statement line, tied
    // to the bank line of the payment.
    tx.execute(QStringLiteral("INSERT INTO bank_statement_lines (statement_id, line_index, txn_date, amount, sign, "
                              "match_status, matched_voucher_line_id) SELECT MAX(s.id), 0, '2025-05-15', 400, 'DR', "
                              "'MANUAL_MATCHED', (SELECT id FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?) "
                              "FROM bank_statements s"),
               {pv.voucher_id, bank});
    // The bank match is stored in both directions, so the voucher line must also point back to the
    // statement line and carry its cleared date.
    tx.execute(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-15', bank_statement_line_id = "
                              "(SELECT MAX(id) FROM bank_statement_lines) WHERE voucher_id = ? AND ledger_id = ?"),
               {pv.voucher_id, bank});
    // The period and the finalised time are repeated word for word in the message expected below,
    // so change them in both places.
    tx.execute(QStringLiteral("INSERT INTO bank_reconciliations (company_id, bank_ledger_id, statement_id, as_of_date, "
                              "book_balance, statement_balance, reconciled_balance, finalised_at) SELECT ?, ?, MAX(id), "
                              "'2025-05-31', 0, 0, 0, '2025-06-02 10:00:00' FROM bank_statements"),
               {company, bank});
    // A second payment, matched on the supplier's statement finalised for April and May.
    const PostedVoucher party = engine->post(engine->build_payment(QStringLiteral("2025-05-12"), creditor, cash, 250.0));
    tx.execute(QStringLiteral("INSERT INTO ledger_statements (company_id, ledger_id, file_name, file_hash, period_from, "
                              "period_to, import_method) VALUES (?, ?, 'power.csv', 'p', '2025-04-01', '2025-05-31', "
                              "'CSV')"),
               {company, creditor});
    // Unlike the bank match, nothing is written to voucher_lines here. The link exists only on the
    // statement line, and the edit must be refused on that alone.
    tx.execute(QStringLiteral("INSERT INTO ledger_statement_lines (statement_id, line_index, txn_date, amount, sign, "
                              "match_status, matched_voucher_line_id) SELECT MAX(s.id), 0, '2025-05-12', 250, 'DR', "
                              "'MANUAL_MATCHED', (SELECT id FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?) "
                              "FROM ledger_statements s"),
               {party.voucher_id, creditor});
    tx.execute(QStringLiteral("INSERT INTO ledger_reconciliations (company_id, ledger_id, statement_id, as_of_date, "
                              "book_balance, statement_balance, finalised_at) SELECT ?, ?, MAX(id), '2025-05-31', 0, 0, "
                              "'2025-06-03 09:30:00' FROM ledger_statements"),
               {company, creditor});
    tx.commit();
    make_page();
    {
        // Each half has its own script, so a box recorded during the cancel cannot satisfy a check
        // on the edit.
        ModalScript modals;
        ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
        // The answers are lined up before the call because delete_from_edit opens its boxes
        // itself: first the question, then the input for the reason.
        modals.answer(QMessageBox::Yes);
        modals.then([](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(input, nullptr);
            // The reason is accepted as the dialog offers it; this test is about the refusal that
            // comes afterwards.
            input->accept();
        });
        page->delete_from_edit();
        ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Cancel failed")));
        EXPECT_EQ(modals.met().last().text, finalised_match_text("bank reconciliation", "Bank OD Account",
                                                                 "2025-05-01", "2025-05-31", "2025-06-02 10:00:00",
                                                                 "cancelled", "reversing"));
        // The failed cancel must leave the voucher active, not just show a message.
        EXPECT_EQ(scalar(QStringLiteral("SELECT is_cancelled FROM vouchers WHERE id = ?"), {pv.voucher_id}).toInt(), 0);
    }
    {
        ModalScript modals;
        ASSERT_TRUE(page->load_voucher_for_edit(party.voucher_id));
        // Both rows go to 300, so the voucher balances and the refusal cannot be put down to
        // unequal sides.
        page->journal_rows()[0]->amount_edit()->setValue(300);
        page->journal_rows()[1]->amount_edit()->setValue(300);
        page->post();
        ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Error")));
        // The same helper builds both messages. Here it names the party's ledger and its own
        // period, from April to May, and speaks of editing rather than cancelling.
        EXPECT_EQ(modals.met().last().text, finalised_match_text("statement reconciliation", "Power Co",
                                                                 "2025-04-01", "2025-05-31", "2025-06-03 09:30:00",
                                                                 "edited", "correcting"));
        EXPECT_EQ(lines_of(party.voucher_id), (QStringList{"Power Co:250.00:0.00", "Cash:0.00:250.00"}));
    }
}

TEST_F(VoucherEditTest, CancellingAsksThenRecordsTheReason)
{
    const PostedVoucher pv = engine->post(engine->build_payment(QStringLiteral("2025-05-10"), creditor, cash, 400.0));
    make_page();
    ModalScript modals;
    ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
    // Only one answer is lined up: after No the method has to stop without asking for a reason.
    modals.answer(QMessageBox::No);
    page->delete_from_edit();
    EXPECT_EQ(scalar(QStringLiteral("SELECT is_cancelled FROM vouchers WHERE id = ?"), {pv.voucher_id}).toInt(), 0);
    EXPECT_TRUE(page->edit_voucher_id().has_value());

    modals.answer(QMessageBox::Yes);
    modals.then([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(input, nullptr);
        // The blanks around the text are deliberate, as the check on the audit log depends on them
        // being trimmed.
        input->setTextValue(QStringLiteral("  Duplicate entry "));
        input->accept();
    });
    page->delete_from_edit();
    EXPECT_EQ(scalar(QStringLiteral("SELECT is_cancelled FROM vouchers WHERE id = ?"), {pv.voucher_id}).toInt(), 1);
    // The search text includes the quotation marks, so the reason is found only if it was stored
    // without the surrounding blanks.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT old_data FROM audit_log WHERE action = 'CANCEL' AND record_id = ?"),
                       {pv.voucher_id})
                    .toString()
                    .contains(QStringLiteral("\"Duplicate entry\"")));
    // Once cancelled there is nothing left to edit, so the page returns to a new voucher of the
    // PAYMENT type.
    EXPECT_FALSE(page->edit_voucher_id().has_value());
    EXPECT_EQ(page->current_type(), QStringLiteral("PAYMENT"));
    // Entry 0 is the question that was answered with No, the first box this script met.
    EXPECT_TRUE(modals.met()[0].text.startsWith(QStringLiteral("Cancel voucher %1?").arg(pv.voucher_number)));

    // A fresh script starts with no boxes recorded, which makes the count of 1 below refer to this
    // load alone.
    ModalScript more;
    EXPECT_FALSE(page->load_voucher_for_edit(pv.voucher_id));
    ASSERT_EVENTUALLY_EQ(more.met().size(), 1);
    EXPECT_EQ(more.met()[0].text, QStringLiteral("Voucher %1 is cancelled.").arg(pv.voucher_number));
}

// ---------------------------------------------------------------------------
// Create mode

TEST_F(VoucherEditTest, CreateModeHandsThePostedVoucherToTheCaller)
{
    make_page();
    ModalScript modals;
    // Stays empty until the callback runs, so it shows both that the caller was told and which
    // voucher it was given.
    std::optional<PostedVoucher> handed;
    // No voucher type is given, and the page is expected to open as JOURNAL with the party's 250.0
    // on the debit side.
    page->prefill_for_create({.voucher_date = QDate(2025, 6, 3),
                              .narration = QStringLiteral("Statement line 3"),
                              .party_ledger_name = QStringLiteral("Power Co"),
                              .party_amount = 250.0,
                              .party_side = QStringLiteral("dr")},
                             [&handed](const PostedVoucher& pv) { handed = pv; }, QStringLiteral("From the statement"));
    EXPECT_EQ(page->current_type(), QStringLiteral("JOURNAL"));
    ASSERT_EQ(page->journal_rows().size(), 2);
    EXPECT_EQ(page->journal_rows()[0]->ledger_id(), creditor);
    EXPECT_EQ(page->journal_rows()[0]->dr_amount(), 250.0);
    EXPECT_TRUE(page->parts().edit_banner->isVisible());
    // There is no stored voucher to cancel yet, so the banner appears without its delete button.
    EXPECT_FALSE(page->parts().delete_edit_button->isVisible());
    EXPECT_TRUE(page->parts().type_frame->isVisible());

    // The type switch puts the party where the type wants it; no multi-party post here.
    page->type_button(QStringLiteral("PAYMENT"))->click();
    // In a payment the first field holds the party. Ledger and amount must move there from the
    // journal row, or the user would have to enter them again.
    EXPECT_EQ(page->parts().field1_ledger->selected_id(), creditor);
    EXPECT_EQ(page->parts().amount_edit->value(), 250.0);
    EXPECT_FALSE(page->parts().multi_party_button->isVisible());
    // The hand-over names only the party, so the paying ledger is still open and has to be chosen
    // before the post.
    page->parts().field2_ledger->set_ledger(QStringLiteral("Cash"));
    page->post();
    ASSERT_EVENTUALLY(handed.has_value());
    EXPECT_EQ(handed->voucher_type, QStringLiteral("PAYMENT"));
    EXPECT_EQ(handed->voucher_date, QStringLiteral("2025-06-03"));
    EXPECT_EQ(lines_of(handed->voucher_id), (QStringList{"Power Co:250.00:0.00", "Cash:0.00:250.00"}));
    // Create mode lasts for one post. Afterwards the banner goes and the multi-party button,
    // hidden during the hand-over, is back.
    EXPECT_FALSE(page->in_create_mode());
    EXPECT_FALSE(page->parts().edit_banner->isVisible());
    EXPECT_TRUE(page->parts().multi_party_button->isVisible());
}

// Switching modes leaves the other mode first.
TEST_F(VoucherEditTest, EnteringOneModeLeavesTheOther)
{
    const PostedVoucher pv = engine->post(engine->build_payment(QStringLiteral("2025-05-10"), creditor, cash, 400.0));
    make_page();
    ModalScript modals;
    bool called = false;
    // The callback only sets a flag. It has to stay false, since this hand-over is abandoned
    // before anything is posted for it.
    page->prefill_for_create({.voucher_type = QStringLiteral("RECEIPT")},
                             [&called](const PostedVoucher&) { called = true; }, QStringLiteral("Hand-over"));
    ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
    EXPECT_FALSE(page->in_create_mode());
    page->post(); // the update: the dropped callback is never called
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Updated")));
    EXPECT_FALSE(called);

    ASSERT_TRUE(page->load_voucher_for_edit(pv.voucher_id));
    // The opposite direction: a hand-over arrives while a stored voucher is open. It brings no
    // callback and an empty banner text, and still has to count as create mode.
    page->prefill_for_create({.voucher_type = QStringLiteral("PAYMENT")}, {}, QString());
    EXPECT_FALSE(page->edit_voucher_id().has_value());
    EXPECT_EQ(page->parts().post_button->text(), QStringLiteral("Post Voucher  (Ctrl+S)"));
    for (VoucherLineRow* row : page->journal_rows()) { // the edited lines are gone
        // A row that kept its line id would still refer to a line of the old voucher.
        EXPECT_FALSE(row->line_id().has_value());
        EXPECT_EQ(row->amount_edit()->value(), 0.0);
    }
    EXPECT_TRUE(page->parts().date_edit->isEnabled());
    EXPECT_TRUE(page->in_create_mode());
}

// ---------------------------------------------------------------------------
// In the engine window

TEST_F(VoucherEditTest, TheWindowOpensThePageForEditAndCreateAndAltCPlacesItsCalculator)
{
    const PostedVoucher pv = engine->post(engine->build_payment(QStringLiteral("2025-05-10"), creditor, cash, 400.0));
    auto* w = MainWindow::create<EditTestWindow>(CompanyContext(db, company));
    show_and_wait(w);
    // The window has its own page, so this test works with form throughout and never calls
    // make_page.
    auto* form = qobject_cast<VoucherEntryPage*>(w->voucher_page());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(w->page_widget(QStringLiteral("Post Voucher")), form);
    ModalScript modals;

    w->open_voucher_for_edit(pv.voucher_id);
    EXPECT_EQ(w->stack()->currentWidget(), form);
    EXPECT_EQ(form->edit_voucher_id(), pv.voucher_id);
    // Leaving the edit must also clear the page the window remembered to go back to.
    form->cancel_edit();
    EXPECT_FALSE(w->voucher_origin());

    // A hand-over whose receiver fails: the voucher stays posted and the window goes back.
    w->select_page(w->page_index(QStringLiteral("Post Voucher")));
    // Read after the page is selected, so that the index can be compared with where the window
    // ends up after the hand-over.
    const int origin = w->current_index();
    // The receiver throws on purpose. It runs after the voucher has been posted, so its error may
    // be reported but must not undo the post.
    w->open_voucher_for_create({.voucher_type = QStringLiteral("PAYMENT"),
                                .party_ledger_name = QStringLiteral("Power Co"),
                                .party_amount = 75.0},
                               [](const PostedVoucher&) { throw UserError(QStringLiteral("Statement line is gone.")); },
                               QStringLiteral("From the statement"));
    form->parts().field2_ledger->set_ledger(QStringLiteral("Cash"));
    form->post();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("Post-link failed")));
    EXPECT_EQ(modals.met().last().text, QStringLiteral("Statement line is gone."));
    // The amount 75 is used by no other voucher in this test, so a count of 1 proves the post was
    // kept and not repeated.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE total_amount = 75")), 1);
    EXPECT_FALSE(form->in_create_mode());
    EXPECT_EQ(w->current_index(), origin);
    EXPECT_FALSE(w->voucher_origin());

    show_and_wait(w); // active again after the message boxes
    // The shortcut is pressed inside a text field, where it has to open the calculator even though
    // the field has the focus.
    form->parts().narration_edit->setFocus();
    QTest::keyClick(form->parts().narration_edit, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(w->calculator()->isVisible());
    const QPoint at = form->parts().post_button->mapToGlobal(QPoint(0, 0));
    // The calculator sits 270 to the left of the post button's top left corner and 360 above it,
    // in screen coordinates. A button at (900, 600) puts it at (630, 240).
    EXPECT_EQ(w->calculator()->pos(), QPoint(at.x() - 270, at.y() - 360));
    w->close();
}

// A Day Book double-click opens the voucher with the focus on its first
// field the user may change: the date, or the narration when the bank
// reconciliation has locked the date. Never on "Delete voucher".
TEST_F(VoucherEditTest, ADayBookDoubleClickOpensTheVoucherWithTheFocusOnItsFirstField)
{
    const PostedVoucher open_one = engine->post(engine->build_payment(QStringLiteral("2025-05-10"), creditor, cash, 400.0));
    const PostedVoucher cleared = engine->post(engine->build_payment(QStringLiteral("2025-05-11"), creditor, bank, 300.0));
    // Clearing the bank line locks the date of this voucher, which is what moves the expected
    // focus to the narration.
    db.execute(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-15' WHERE voucher_id = ? AND ledger_id = ?"),
               {cleared.voucher_id, bank});
    auto* w = MainWindow::create<EditTestWindow>(CompanyContext(db, company));
    show_and_wait(w);
    w->resize(1366, 768); // once shown: the platform fits a new window to its screen
    auto* form = qobject_cast<VoucherEntryPage*>(w->voucher_page());
    ASSERT_NE(form, nullptr);
    // For the date, the widget that takes the focus is the line edit inside the date field, not
    // the field itself.
    const struct {
        qint64 voucher;
        QWidget* focus;
        const char* name;
    } cases[] = {{open_one.voucher_id, form->parts().date_edit->line_edit(), "date"},
                 {cleared.voucher_id, form->parts().narration_edit, "narration"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Selected anew in each pass, because the double-click of the pass before has left the
        // window on the voucher page.
        ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Day Book")));
        auto* day_book = qobject_cast<DayBookPage*>(w->current_page());
        ASSERT_NE(day_book, nullptr);
        // The range from 1 April to 30 June takes in both vouchers, dated 10 and 11 May, whatever
        // period the Day Book opens with.
        day_book->parts().from_edit->setDate(QDate(2025, 4, 1));
        day_book->parts().to_edit->setDate(QDate(2025, 6, 30));
        record_table::RecordTable* table = day_book->parts().table;
        // The row is found by the voucher number in column 1, so the test does not depend on how
        // the Day Book sorts. If it is missing, -1 stops the pass at the assertion below.
        int row = -1;
        for (int r = 0; r < table->row_count(); ++r)
            if (cell_text(table, r, 1) == (c.voucher == open_one.voucher_id ? open_one.voucher_number
                                                                            : cleared.voucher_number))
                row = r;
        ASSERT_GE(row, 0);
        table->setFocus();
        table->selectRow(row);
        // The clicks go to the viewport, so they need the cell's rectangle in viewport
        // coordinates, which visualRect gives.
        const QRect cell = table->visualRect(table->model()->index(row, 4));
        QSignalSpy asked(day_book, &DayBookPage::voucher_edit_requested);
        // The first click of the two, then the second as the double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // The two clicks together must ask for the edit once. A single click that also opened the
        // voucher would make it two.
        ASSERT_EQ(asked.size(), 1);
        ASSERT_EQ(w->current_page(), form);
        EXPECT_EQ(form->edit_voucher_id(), c.voucher);
        // Compared by pointer with the one expected widget. On failure the class name of the
        // actual focus is printed, or "nothing" if no widget has it.
        EXPECT_EQ(QApplication::focusWidget(), c.focus)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        EXPECT_NE(QApplication::focusWidget(), form->parts().delete_edit_button);
        save_theme_shots(w, QStringLiteral("voucher_edit_from_day_book_%1").arg(QString::fromLatin1(c.name)));
        // Ends the edit, so that the next pass starts without a voucher open in the form.
        form->cancel_edit();
    }
    w->close();
}
