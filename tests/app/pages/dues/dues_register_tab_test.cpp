// The Dues tab on a seeded society: the register and its views, each action
// on a demand with its refusals, the approval of held reductions, and the
// audit trail of every change.
#include "app/pages/dues/dues_adjust_dialog.h"
#include "app/pages/dues/dues_payment_dialog.h"
#include "app/pages/dues/dues_register_page.h"
#include "core/platform/date_format.h"
#include "tests/app/pages/billing_page_support.h"
#include "tests/support/widget_test.h"
#include "tests/support/worker_gate.h"
#include "ui/kit/work_progress.h"

#include <QDateEdit>
#include <QInputDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>

#include <thread>

namespace {

using Box = QMessageBox::StandardButton;
// Column positions in the first view, which has seven columns, 0 to 6. They hold for that view
// only: checks on the adjustments view (index 3) use plain numbers because its columns differ.
enum { FLAT = 0, PI = 1, GROSS = 3, PAID = 4, OUTSTANDING = 5, STATUS = 6 };

} // namespace

// Two people act in these tests. Demands, and some disputes and adjustments, are written through
// the service as the manager, while whatever goes through the tab is recorded as "tester". The
// approval tests depend on that difference, so keep new setup on the right side of it.
class DuesRegisterTest : public BillingPageTest {
protected:
    // One proforma demand of `amount` for the flat, raised by "manager".
    qint64 raise(qint64 flat, double amount, const QString& period = QStringLiteral("2026-01"))
    {
        // The run is narrowed to one flat and a fixed amount, so each call adds a demand whose
        // figures the test can predict.
        RunOptions o;
        o.flat_ids = QVector<qint64>{flat};
        o.amount_override = amount;
        o.basis_override = QStringLiteral("PROFORMA");
        svc().acting_for(manager()).run_period(period, {}, o);
        // The run was limited to this flat and has just finished, so the flat's highest id is the
        // new demand. With no invoice at all, MAX gives NULL and the result is 0.
        return db->execute(QStringLiteral("SELECT MAX(id) FROM rwa_invoices WHERE flat_id = ?"), {flat})
            .scalar()
            .toLongLong();
    }
    DuesRegisterTab* tab(const QString& role = QStringLiteral("treasurer"))
    {
        return make_page(role)->dues_tab();
    }
    // Looks the flat up afresh on each call, because sorting and reloading move rows. A failed
    // ASSERT here leaves only this helper, not the calling test, so the test carries on with
    // whatever was selected before.
    static void select(DuesRegisterTab* t, const QString& flat_no)
    {
        const int r = row_with(t->table, FLAT, flat_no);
        ASSERT_GE(r, 0) << flat_no.toStdString();
        t->table->setCurrentIndex(t->table->model()->index(r, FLAT));
    }
    // Pays through the dialog; the boxes that follow are answered with OK.
    std::shared_ptr<QList<BoxSeen>> pay(DuesRegisterTab* t, const QString& flat_no, double amount,
                                        const QString& ledger, const QDate& date)
    {
        select(t, flat_no);
        auto seen = std::make_shared<QList<BoxSeen>>();
        // The handler has to be waiting before the click that opens the dialog. The list of boxes
        // is shared rather than local because the result box appears only after the worker has
        // finished, well after this lambda has returned.
        when_modal<PaymentDialog>([=](PaymentDialog* d) {
            d->amount->setValue(amount);
            d->date->setDate(date);
            d->bank->setCurrentIndex(d->bank->findText(ledger));
            answer_boxes(seen, {Box::Ok});
            d->record();
        });
        t->btn_pay->click();
        // Booked on a worker: its box and the reload follow.
        EXPECT_EVENTUALLY(!t->recording());
        return seen;
    }
    // Arms the answer to the next text prompt, so call it before the click that raises the prompt.
    // The text is passed on untrimmed, which lets a test check what the tab does with stray
    // spaces.
    static void reason(const QString& text)
    {
        when_modal<QInputDialog>([text](QInputDialog* d) {
            d->setTextValue(text);
            d->accept();
        });
    }
    // Reads the row straight from the database, so a check on it shows what was really written and
    // not what the tab displays. The id must exist, since the fetched row is dereferenced without
    // a test.
    InvoiceRecord demand(qint64 id) const
    {
        return InvoiceRecord::from_row(*db->execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE id = ?"), {id}).fetchone());
    }
    // Receipts as "date ledger amount", oldest first.
    QStringList receipts() const
    {
        QStringList out;
        // Keeping only lines with a debit picks the bank or cash side of each receipt and skips
        // the credit to the flat. The order is that of booking (voucher id). Amounts print in
        // short form, so 400.0 reads "400".
        for (const Row& r : db->execute(QStringLiteral("SELECT v.voucher_date, l.name, vl.dr_amount FROM vouchers v "
                                                       "JOIN voucher_lines vl ON vl.voucher_id = v.id JOIN ledgers l "
                                                       "ON l.id = vl.ledger_id WHERE v.voucher_type = 'RECEIPT' "
                                                       "AND vl.dr_amount > 0 ORDER BY v.id"))
                                 .rows())
            out << QStringLiteral("%1 %2 %3").arg(r[0].toString(), r[1].toString()).arg(r[2].toDouble());
        return out;
    }
};

// The register is the kit's record table (cells worked out for the rows in
// view): every cell of a demand's row carries the demand, whatever the sort.
TEST_F(DuesRegisterTest, TheRegisterIsARecordTableWhoseRowsKeepTheirDemandWhenSorted)
{
    const qint64 d1 = raise(a1, 1000);
    raise(b1, 20);
    DuesRegisterTab* t = tab();
    // The cast gives null for any other kind of table, so this also pins the class of the widget
    // before its cells are read.
    const auto* records = qobject_cast<const record_table::RecordTable*>(t->table);
    ASSERT_NE(records, nullptr);
    // Descending by amount puts 1,000 above 20. The row is looked up only after the sort, so the
    // ids read below belong to its sorted position.
    t->table->sortByColumn(OUTSTANDING, Qt::DescendingOrder);
    const int r = row_with(t->table, FLAT, "A-1");
    ASSERT_GE(r, 0);
    // Three columns are sampled, including the first and the last, since the tab may ask any cell
    // of a row for the demand id.
    for (const int col : {int(FLAT), int(OUTSTANDING), int(STATUS)})
        EXPECT_EQ(cell_data(records, r, col, Qt::UserRole).toLongLong(), d1) << col;
}

// Three demands of clearly different size let one test follow totals, sorting, selection,
// filtering and the switch between views.
TEST_F(DuesRegisterTest, ListsOpenDemandsAndFollowsTheSelectedRowAfterSorting)
{
    raise(a1, 1000);
    const qint64 d2 = raise(a2, 250);
    raise(b1, 20);
    // Disputed before the tab is built, so the first load must already show it. A disputed demand
    // still counts as open: the totals below include its 250.
    svc().acting_for(manager()).dues().set_dispute(d2, true, QStringLiteral("area"));
    DuesRegisterTab* t = tab();

    EXPECT_EQ(t->table->model()->columnCount(), 7);
    // 1,000 + 250 + 20 = 1,270. The two sums agree because none of these flats has an advance or
    // another charge; either would change only what the flats owe.
    EXPECT_EQ(t->total_lbl->text(), in_currency("3 open demand(s) \u00B7 Outstanding on demands \u00A4 1,270.00 \u00B7 Owed by 3 flat(s), "
                                                "after advances and other charges, \u00A4 1,270.00"));
    const int disputed = row_with(t->table, FLAT, "A-2");
    EXPECT_EQ(held_text(t->table, disputed, STATUS), "DISPUTED");
    EXPECT_EQ(cell_colour(t->table, disputed, STATUS), QColor(Qt::darkYellow));
    // Nothing is selected yet, so there is no demand for these actions to work on.
    for (QPushButton* b : {t->btn_pay, t->btn_cancel})
        EXPECT_FALSE(b->isEnabled());

    // Amounts sort by value; the selected row names its own demand.
    t->table->sortByColumn(OUTSTANDING, Qt::AscendingOrder);
    // Sorted as text, "1,000.00" would come before "20.00". This order shows that the number
    // behind the cell decides.
    EXPECT_EQ(column_texts(t->table, OUTSTANDING),
              QStringList({in_currency("\u00A4 20.00"), in_currency("\u00A4 250.00"), in_currency("\u00A4 1,000.00")}));
    // Row 1 of the sorted view is the 250 demand, though it was raised second of three and sits
    // between the others only by value. An index taken from the unsorted data could name the wrong
    // demand.
    t->table->setCurrentIndex(t->table->model()->index(1, 0));
    ASSERT_TRUE(t->picked());
    EXPECT_EQ(t->picked()->id, d2);
    EXPECT_TRUE(t->btn_pay->isEnabled());
    EXPECT_TRUE(t->btn_dispute->isEnabled());

    // The filter survives a reload; other views hide the demand actions.
    t->filter->setText(QStringLiteral("1,000"));
    // The filter text matches an amount, not a flat number, so the search covers more than the
    // first column. Only the 1,000.00 row contains "1,000".
    t->refresh();
    EXPECT_EQ(column_texts(t->table, FLAT, true), QStringList({"A-1"}));
    t->filter->clear();
    // The ageing view. All three demands fall in the last bucket, so that bucket equals the total.
    t->view->setCurrentIndex(1);
    EXPECT_TRUE(t->btn_pay->isHidden());
    EXPECT_EQ(t->total_lbl->text(), in_currency("0-30 \u00A4 0.00 \u00B7 31-60 \u00A4 0.00 \u00B7 61-90 \u00A4 0.00 \u00B7 90+ "
                                                "\u00A4 1,270.00 \u00B7 Total \u00A4 1,270.00"));
    // The adjustments view. The dispute moved no money, so the applied total stays at zero.
    t->view->setCurrentIndex(3);
    EXPECT_EQ(t->total_lbl->text(), in_currency("Applied total \u00A4 0.00"));
    EXPECT_FALSE(t->btn_approve->isHidden());
    // Coming back shows the button again but leaves it disabled, because the earlier selection is
    // not carried across views.
    t->view->setCurrentIndex(0);
    EXPECT_FALSE(t->btn_pay->isHidden());
    EXPECT_FALSE(t->btn_pay->isEnabled());
}

// Decision: each payment books its own receipt on its own date and into the
// ledger chosen for it; the ledger list follows the posting core's bank/cash
// rule; the change is audited with the demand before and after.
TEST_F(DuesRegisterTest, EachPaymentBooksItsOwnReceiptAndTheLastConverts)
{
    const qint64 d = raise(a1, 1000);
    // The ledger sits under plain Current Assets, so it is the flag, not the group, that must
    // bring it into the dialog's list.
    LedgerFields flagged;
    flagged.is_bank = true;
    tree_->add_ledger(QStringLiteral("HDFC Savings"), QStringLiteral("Current Assets"), flagged);
    DuesRegisterTab* t = tab();

    QStringList offered;
    // This first opening only inspects the dialog and then rejects it. Capturing the list by
    // reference works because the modal dialog is closed before the click returns and the list is
    // compared.
    when_modal<PaymentDialog>([&offered](PaymentDialog* dlg) {
        for (int i = 0; i < dlg->bank->count(); ++i)
            offered << dlg->bank->itemText(i);
        // The amount starts at the full outstanding, so paying in full needs no typing.
        EXPECT_EQ(dlg->amount->value(), 1000.0);
        // Its date reads in the company's format, as the register's does.
        const QString today = date_format::local_today().toString(Qt::ISODate);
        EXPECT_EQ(dlg->date->text(), date_format::format_iso(today));
        // Shows that the company's format differs from ISO here. If the two were equal, the check
        // above would also pass for an unformatted date.
        EXPECT_NE(dlg->date->text(), today);
        save_theme_shots(dlg, QStringLiteral("record_payment_dialog"));
        dlg->reject();
    });
    EXPECT_EQ(t->as_of->text(), date_format::format_iso(date_format::local_today().toString(Qt::ISODate)));
    select(t, "A-1");
    t->btn_pay->click();
    // The society's own account first, the seeded overdraft last.
    EXPECT_EQ(offered, QStringList({"HDFC Savings", "Cash", "Bank OD Account"}));
    // Rejecting the dialog must book nothing.
    EXPECT_EQ(vouchers(), 0);

    // 1,000 - 400 leaves 600, which the box must name. The demand stays in the register with 400
    // in its paid column.
    auto seen = pay(t, "A-1", 400, "Cash", QDate(2026, 2, 3));
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->at(0).title, "Part payment recorded");
    EXPECT_TRUE(seen->at(0).text.startsWith(QStringLiteral("Receipt RCT/"))) << seen->at(0).text.toStdString();
    EXPECT_TRUE(seen->at(0).text.contains(in_currency(QStringLiteral("\u00A4 600.00")))) << seen->at(0).text.toStdString();
    EXPECT_EQ(held_text(t->table, row_with(t->table, FLAT, "A-1"), PAID), in_currency("\u00A4 400.00"));
    // Read before the second payment, because the same action name is looked up again below and
    // then gives the later entry.
    const auto part = audit_of(QStringLiteral("record_demand_payment"));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->username, "tester");
    EXPECT_EQ(part->entity_id, d);
    EXPECT_TRUE(part->before_json->contains(QStringLiteral("\"paid\": 0.0"))) << part->before_json->toStdString();
    EXPECT_TRUE(part->after_json->contains(QStringLiteral("\"paid\": 400.0")));
    EXPECT_TRUE(part->after_json->contains(QStringLiteral("\"outstanding\": 600.0")));

    // Exactly the rest, 400 + 600 = 1,000, so the outstanding reaches zero and the demand turns
    // into a tax invoice.
    seen = pay(t, "A-1", 600, "HDFC Savings", QDate(2026, 3, 9));
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->at(0).title, "Converted");
    EXPECT_TRUE(seen->at(0).text.startsWith(QStringLiteral("Paid in full. Receipt RCT/")));
    EXPECT_TRUE(seen->at(0).text.endsWith(QStringLiteral(" and tax invoice INV-0001 have been booked.")))
        << seen->at(0).text.toStdString();
    // Two receipts, each with its own date and ledger. Converting the demand must not merge them
    // or book the full 1,000 again.
    EXPECT_EQ(receipts(), QStringList({"2026-02-03 Cash 400", "2026-03-09 HDFC Savings 600"}));
    EXPECT_EQ(demand(d).lifecycle, "CONVERTED");
    EXPECT_EQ(row_with(t->table, FLAT, "A-1"), -1) << "a converted demand leaves the register";
    const auto last = audit_of(QStringLiteral("record_demand_payment"));
    EXPECT_TRUE(last->before_json->contains(QStringLiteral("\"lifecycle\": \"RAISED\"")));
    EXPECT_TRUE(last->after_json->contains(QStringLiteral("\"lifecycle\": \"CONVERTED\"")));
    EXPECT_TRUE(last->after_json->contains(QStringLiteral("\"tax_invoice_number\": \"INV-0001\"")));
}

// The payment is booked on a worker: meanwhile the tab answers, says what
// it records and offers no second action on a demand; the box and the
// reload follow the commit.
TEST_F(DuesRegisterTest, APaymentIsBookedOnAWorkerWhileTheTabAnswers)
{
    raise(a1, 1000);
    DuesRegisterTab* t = tab();
    // The hook is static and so outlives the tab. The guard clears it even when an ASSERT leaves
    // the test early; otherwise later payments would still run into this test's gate.
    const auto reset = qScopeGuard([] { DuesRegisterTab::set_before_payment({}); });
    WorkerGate gate;
    // The gate holds the worker before anything is booked, which gives the test a steady moment in
    // which to look at the tab.
    DuesRegisterTab::set_before_payment(gate.hook());
    auto seen = std::make_shared<QList<BoxSeen>>();
    // Unlike pay(), this handler arms no answer for a box: none may appear while the worker is
    // held, and the list is checked for that below.
    when_modal<PaymentDialog>([seen](PaymentDialog* d) {
        d->amount->setValue(400);
        d->bank->setCurrentIndex(d->bank->findText(QStringLiteral("Cash")));
        d->record();
    });
    select(t, "A-1");
    t->btn_pay->click();
    // Wait for the worker to reach the gate first. Checked any earlier, the thread id and the
    // state of the tab would depend on timing.
    gate.wait_for_arrival();
    EXPECT_NE(gate.worker(), std::this_thread::get_id());
    EXPECT_TRUE(t->recording());
    EXPECT_FALSE(t->progress()->isHidden());
    EXPECT_TRUE(t->progress()->label()->text().startsWith(QStringLiteral("Recording the payment of ")));
    for (QPushButton* b : {t->btn_pay, t->btn_advance, t->btn_waive, t->btn_cancel})
        EXPECT_FALSE(b->isEnabled());
    bool turned = false;
    // A zero timer fires only when the event loop turns, so this flag proves that the interface
    // thread is not blocked behind the held worker.
    QTimer::singleShot(0, t, [&turned] { turned = true; });
    ASSERT_EVENTUALLY(turned);
    // Called directly because clicking a disabled button does nothing. The slot itself must turn
    // the call away while a payment is being recorded.
    t->on_record_payment(); // a second one is not started
    EXPECT_EQ(gate.arrivals(), 1);
    EXPECT_EQ(vouchers(), 0);
    EXPECT_TRUE(seen->isEmpty());

    // Armed before the gate opens, since the result box can follow as soon as the worker is
    // released.
    answer_boxes(seen, {Box::Ok});
    gate.let_go();
    ASSERT_EVENTUALLY(!t->recording());
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->at(0).title, "Part payment recorded");
    EXPECT_EQ(vouchers(), 1);
    EXPECT_TRUE(t->progress()->isHidden());
    EXPECT_EQ(held_text(t->table, row_with(t->table, FLAT, "A-1"), PAID), in_currency("\u00A4 400.00"));
    // The reload may or may not keep the selection. If a demand is still picked, its action must
    // be enabled again.
    EXPECT_TRUE(t->btn_pay->isEnabled() || !t->picked());
}

// Decision: an amount above the outstanding is refused in the dialog, which
// stays open, before anything is written.
TEST_F(DuesRegisterTest, AnAmountAboveTheOutstandingIsRefusedInTheDialog)
{
    const qint64 d = raise(a1, 1000);
    DuesRegisterTab* t = tab();
    select(t, "A-1");
    BoxSeen box;
    bool still_open = false;
    when_modal<PaymentDialog>([&](PaymentDialog* dlg) {
        // The smallest step above the limit, 0.01 over 1,000.00, so an amount equal to the
        // outstanding stays the highest one accepted.
        dlg->amount->setValue(1000.01);
        answer_box(&box);
        dlg->record();
        // Must be read inside the handler: by the time the click returns, the dialog has been
        // closed by the reject below.
        still_open = dlg->isVisible() && dlg->result() != QDialog::Accepted;
        dlg->amount->setValue(1000.0);
        dlg->reject();
    });
    t->btn_pay->click();
    EXPECT_EQ(box.title, "Amount too high");
    EXPECT_EQ(box.text, in_currency("\u00A4 1,000.01 is more than the outstanding \u00A4 1,000.00 on this demand. Record at most "
                                    "the outstanding; money paid in advance goes on the flat's account."));
    EXPECT_TRUE(still_open);
    // Voucher, demand and audit trail are each checked, so a refusal that left a partial write
    // behind would show.
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(demand(d).paid_amount, 0.0);
    EXPECT_FALSE(audit_of(QStringLiteral("record_demand_payment")));
}

// Decision: a write-off books only the unpaid rest; the part payment stays
// booked, and cancelling a demand with payments is refused.
TEST_F(DuesRegisterTest, WriteOffCoversOnlyTheUnpaidRest)
{
    const qint64 d = raise(a1, 1000);
    DuesRegisterTab* t = tab();
    // Leaves 600 of the 1,000 unpaid, the figure that the write-off must use from here on.
    pay(t, "A-1", 400, "Cash", QDate::currentDate());

    select(t, "A-1");
    auto seen = std::make_shared<QList<BoxSeen>>();
    // Cancelling asks for its reason first and refuses afterwards, so both answers are armed
    // before the click.
    reason(QStringLiteral("raised twice"));
    answer_boxes(seen, {Box::Ok});
    t->btn_cancel->click();
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->at(0).title, "Couldn't cancel");
    EXPECT_EQ(seen->at(0).text, "demand has payments; write off instead");
    EXPECT_FALSE(audit_of(QStringLiteral("cancel_demand")));

    // Asked first, naming the amount and the flat; No writes nothing.
    select(t, "A-1");
    seen->clear();
    // No reason is armed here: the question comes before the prompt, and answering No must end the
    // action without asking for one.
    answer_boxes(seen, {Box::No});
    t->btn_writeoff->click();
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->at(0).title, "Write off demand?");
    EXPECT_TRUE(seen->at(0).text.startsWith(in_currency("Write off \u00A4 600.00 owed by flat A-1 on ")))
        << seen->at(0).text.toStdString();
    EXPECT_EQ(seen->at(0).icon, QMessageBox::Question);
    EXPECT_EQ(demand(d).lifecycle, "RAISED");
    EXPECT_FALSE(audit_of(QStringLiteral("write_off_demand")));

    select(t, "A-1");
    answer_boxes(seen, {Box::Yes});
    // Confirmed first, then explained. The spaces around the reason are deliberate; the
    // adjustments view must show it trimmed.
    reason(QStringLiteral("  left the society "));
    t->btn_writeoff->click();
    EXPECT_EQ(demand(d).lifecycle, "WRITTEN_OFF");
    // Still the one receipt for 400. A write-off brings in no money, so it must not add another.
    EXPECT_EQ(receipts().size(), 1);
    // Column numbers from here on are those of the adjustments view: 2 the kind, 3 the amount, 5
    // the author and 7 the reason.
    t->view->setCurrentIndex(3);
    ASSERT_EQ(held_rows(t->table), 1);
    EXPECT_EQ(held_text(t->table, 0, 2), "WRITE_OFF");
    EXPECT_EQ(held_text(t->table, 0, 3), in_currency("\u00A4 600.00"));
    EXPECT_EQ(held_text(t->table, 0, 5), "tester") << "the signed-in user is the author";
    EXPECT_EQ(held_text(t->table, 0, 7), "left the society");
    const auto entry = audit_of(QStringLiteral("write_off_demand"));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->after_json->contains(QStringLiteral("\"lifecycle\": \"WRITTEN_OFF\"")));
    EXPECT_TRUE(entry->before_json->contains(QStringLiteral("\"outstanding\": 600.0")));
}

// Follows one demand from RAISED to DISPUTED and back, then through a refused and a successful
// settlement, so each step starts from the state the one before it left.
TEST_F(DuesRegisterTest, DisputeTogglesAndSettlingWithoutAdvanceIsRefused)
{
    const qint64 d = raise(a1, 1000);
    DuesRegisterTab* t = tab();
    select(t, "A-1");
    when_modal<QInputDialog>([](QInputDialog* dlg) { dlg->reject(); });
    t->btn_dispute->click();
    EXPECT_EQ(demand(d).lifecycle, "RAISED") << "a cancelled prompt changes nothing";

    select(t, "A-1");
    // An empty reason that is accepted still raises the dispute. Only cancelling the prompt, as
    // above, leaves the demand alone.
    reason(QString());
    t->btn_dispute->click();
    EXPECT_EQ(demand(d).lifecycle, "DISPUTED");
    ASSERT_TRUE(audit_of(QStringLiteral("dispute_demand")));
    select(t, "A-1");
    t->btn_dispute->click(); // clears at once, no prompt
    EXPECT_EQ(demand(d).lifecycle, "RAISED");
    ASSERT_TRUE(audit_of(QStringLiteral("clear_demand_dispute")));
    // One row for raising the dispute and one for clearing it. The cancelled prompt left none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoice_adjustments WHERE created_by = 'tester'")), 2);

    select(t, "A-1");
    auto seen = std::make_shared<QList<BoxSeen>>();
    // Yes answers the question, OK the refusal that follows. The missing advance is reported only
    // after the user has confirmed.
    answer_boxes(seen, {Box::Yes, Box::Ok});
    t->btn_advance->click();
    ASSERT_EQ(seen->size(), 2);
    EXPECT_EQ(seen->at(0).text, in_currency("Convert this demand to a tax invoice using the flat's existing ledger "
                                            "advance?\n\nOutstanding \u00A4 1,000.00.  No new receipt is posted \u2014 the "
                                            "standing credit is consumed."));
    EXPECT_EQ(seen->at(1).title, "Couldn't settle from advance");
    EXPECT_TRUE(seen->at(1).text.startsWith("Not enough advance in the flat's ledger"));
    EXPECT_EQ(demand(d).lifecycle, "RAISED");

    // The negative amount credits the flat. It equals the outstanding 1,000, so the same click
    // that was refused above now goes through.
    post_to_flat(a1, -1000); // an advance
    select(t, "A-1");
    seen->clear();
    answer_boxes(seen, {Box::Yes, Box::Ok});
    t->btn_advance->click();
    ASSERT_EQ(seen->size(), 2);
    EXPECT_EQ(seen->at(1).text, "Tax invoice INV-0001 booked from the flat's advance. No new receipt was posted.");
    EXPECT_EQ(demand(d).lifecycle, "CONVERTED");
    ASSERT_TRUE(audit_of(QStringLiteral("settle_demand_from_advance")));
}

// Decision: a held reduction is decided on the Dues tab, with
// approve_adjustments, by someone other than who asked for it.
TEST_F(DuesRegisterTest, HeldReductionsAreDecidedBySomeoneElse)
{
    // Set before any waiver is asked for. With this on, a reduction waits as PENDING_APPROVAL and
    // does not take effect at once.
    schedule({{QStringLiteral("waiver_requires_approval"), true}});
    const qint64 d = raise(a1, 1000);
    DuesRegisterTab* t = tab();

    select(t, "A-1");
    auto seen = std::make_shared<QList<BoxSeen>>();
    when_modal<AdjustDialog>([seen](AdjustDialog* dlg) {
        // The dialog caps a reduction at what is still outstanding, here the full 1,000.
        EXPECT_EQ(dlg->amount->maximum(), 1000.0);
        dlg->kind->setCurrentIndex(1);
        dlg->amount->setValue(300);
        dlg->reason->setPlainText(QStringLiteral("hardship"));
        answer_boxes(seen, {Box::Ok});
        dlg->accept();
    });
    t->btn_waive->click();
    ASSERT_EQ(seen->size(), 1);
    EXPECT_EQ(seen->at(0).title, "Pending approval");
    // The 300 asked for is only held, so the payable amount has not moved.
    EXPECT_EQ(demand(d).payable(), 1000.0);
    const auto asked = audit_of(QStringLiteral("adjust_demand"));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->after_json->contains(QStringLiteral("\"status\": \"PENDING_APPROVAL\"")));

    // One's own request cannot be approved.
    t->view->setCurrentIndex(3);
    ASSERT_EQ(held_rows(t->table), 1);
    // Disabled for want of a selection. Once a row is picked the button is enabled even for one's
    // own request; the refusal comes on the click.
    EXPECT_FALSE(t->btn_approve->isEnabled());
    t->table->setCurrentIndex(t->table->model()->index(0, 0));
    ASSERT_TRUE(t->btn_approve->isEnabled());
    // Refused at once, before any question; rejecting is refused alike.
    for (QPushButton* decide : {t->btn_approve, t->btn_reject}) {
        seen->clear();
        // Only one OK is armed and one box expected, so a confirmation question ahead of the
        // refusal would fail the count.
        answer_boxes(seen, {Box::Ok});
        decide->click();
        ASSERT_EQ(seen->size(), 1);
        EXPECT_EQ(seen->at(0).title, decide == t->btn_approve ? "Couldn't approve" : "Couldn't reject");
        EXPECT_EQ(seen->at(0).text,
                  "An adjustment must be decided by someone other than the person who asked for it.");
        EXPECT_EQ(seen->at(0).icon, QMessageBox::Warning);
    }
    EXPECT_EQ(demand(d).payable(), 1000.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoice_adjustments WHERE status = 'PENDING_APPROVAL'")),
              1);

    // Another person's request: approved here, by the signed-in user.
    const qint64 other = svc().acting_for(manager()).dues().adjust(d, QStringLiteral("WAIVER"), 200).adjustment_id;
    // The service call went round the tab, which shows the new request only after a reload.
    t->refresh();
    // Two requests are pending now, so the row is found by its id. In this view the user data of a
    // cell holds the adjustment's id, not the demand's.
    const int row = [&] {
        for (int r = 0; r < held_rows(t->table); ++r)
            if (cell_data(t->table, r, 0, Qt::UserRole).toLongLong() == other)
                return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    t->table->setCurrentIndex(t->table->model()->index(row, 0));
    seen->clear();
    answer_boxes(seen, {Box::Yes});
    t->btn_approve->click();
    // 1,000 - 200 = 800. The tester's own 300 is still pending and must not be counted.
    EXPECT_EQ(demand(d).payable(), 800.0);
    EXPECT_EQ(db->execute(QStringLiteral("SELECT status || '/' || approved_by FROM rwa_invoice_adjustments WHERE id = ?"),
                          {other})
                  .scalar()
                  .toString(),
              "APPLIED/tester");
    const auto approved = audit_of(QStringLiteral("approve_adjustment"));
    ASSERT_TRUE(approved);
    // The audit entry is filed under the demand, not the adjustment, so a demand's history
    // includes the decisions on its reductions.
    EXPECT_EQ(approved->entity_id, d);
    EXPECT_TRUE(approved->before_json->contains(QStringLiteral("\"payable\": 1000.0")));
    EXPECT_TRUE(approved->after_json->contains(QStringLiteral("\"payable\": 800.0")));
    EXPECT_TRUE(approved->after_json->contains(QStringLiteral("\"adjustment_status\": \"APPLIED\"")));

    // The same path for a rejection: the 50 never reaches the payable amount, which stays at 800.
    const qint64 third = svc().acting_for(manager()).dues().adjust(d, QStringLiteral("CONCESSION"), 50).adjustment_id;
    t->refresh();
    for (int r = 0; r < held_rows(t->table); ++r)
        if (cell_data(t->table, r, 0, Qt::UserRole).toLongLong() == third)
            t->table->setCurrentIndex(t->table->model()->index(r, 0));
    answer_boxes(seen, {Box::Yes});
    t->btn_reject->click();
    EXPECT_EQ(db->execute(QStringLiteral("SELECT status FROM rwa_invoice_adjustments WHERE id = ?"), {third})
                  .scalar()
                  .toString(),
              "REJECTED");
    EXPECT_EQ(demand(d).payable(), 800.0);
    ASSERT_TRUE(audit_of(QStringLiteral("reject_adjustment")));
}

// Decision: every action checks its permission; a role without it gets
// disabled buttons and a refusal, and nothing is written.
TEST_F(DuesRegisterTest, ActionsNeedTheirPermissions)
{
    schedule({{QStringLiteral("waiver_requires_approval"), true}});
    const qint64 d = raise(a1, 1000);
    // Leaves one held reduction in place, so the adjustments view has a row to pick when approval
    // is tried below.
    svc().acting_for(manager()).dues().adjust(d, QStringLiteral("WAIVER"), 100);
    DuesRegisterTab* t = tab(QStringLiteral("secretary"));
    // With a demand selected, disabled buttons can only come from the missing permission and not
    // from an empty selection.
    select(t, "A-1");
    for (QPushButton* b : {t->btn_pay, t->btn_advance, t->btn_dispute, t->btn_waive, t->btn_writeoff, t->btn_cancel})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(t->btn_pay->toolTip(), "You do not have permission to change the accounts.");
    BoxSeen box;
    answer_box(&box);
    // Calls the slot past the disabled button, to show that the action checks the permission
    // itself and does not rely on the button's state.
    t->on_write_off();
    EXPECT_EQ(box.title, "Not allowed");
    EXPECT_EQ(demand(d).lifecycle, "RAISED");

    t->view->setCurrentIndex(3);
    t->table->setCurrentIndex(t->table->model()->index(0, 0));
    EXPECT_FALSE(t->btn_approve->isEnabled());
    BoxSeen refused;
    answer_box(&refused);
    // The same direct call for approval, which has its own permission and its own message.
    t->on_approve();
    EXPECT_EQ(refused.text, "You do not have permission to approve adjustments.");
    EXPECT_EQ(demand(d).payable(), 1000.0);
    // Empty in spite of the setup: raising the demand and asking for the waiver through the
    // service leave no entry here, so any entry would come from a refused action.
    EXPECT_TRUE(audit().isEmpty());
}

// Sends the page's signal by hand, with no real run, to test only how the tab reacts. The
// selection must survive both changes, because the button comes back without a row being picked
// again.
TEST_F(DuesRegisterTest, ActionsWaitWhileABillingRunWrites)
{
    raise(a1, 1000);
    DuesRegisterTab* t = tab();
    select(t, "A-1");
    ASSERT_TRUE(t->btn_pay->isEnabled());
    Q_EMIT t->page->run_state_changed(true);
    EXPECT_FALSE(t->btn_pay->isEnabled());
    Q_EMIT t->page->run_state_changed(false);
    EXPECT_TRUE(t->btn_pay->isEnabled());
}

// The tab is built and checked empty before the run and is never refreshed by the test, so the new
// row can appear only if the page's run reloads it.
TEST_F(DuesRegisterTest, ABillingRunRefreshesTheRegister)
{
    DuesRegisterTab* t = tab();
    EXPECT_EQ(held_rows(t->table), 0);
    EXPECT_EQ(t->total_lbl->text(), in_currency("0 open demand(s) \u00B7 Outstanding on demands \u00A4 0.00 \u00B7 Owed by 0 flat(s), "
                                                "after advances and other charges, \u00A4 0.00"));
    BillRequest bill;
    // The current month with today's date, for one flat at a fixed 500, so the expected count and
    // totals are known in advance.
    bill.period = months_ago(0);
    bill.flat_ids = {a1};
    bill.amount_override = 500.0;
    bill.invoice_date_override = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    bill.basis = QStringLiteral("PROFORMA");
    auto seen = std::make_shared<QList<BoxSeen>>();
    // Both the answer to the box and the watch for the end of the run are set up before the run
    // starts, so neither can be missed.
    answer_boxes(seen, {Box::Ok});
    expect_run_end();
    page->run_bill(bill);
    // The register may be read only after the run has ended. A run that never ends stops the test
    // here and not at a puzzling row mismatch.
    ASSERT_TRUE(wait_for_run());
    EXPECT_EQ(column_texts(t->table, FLAT), QStringList({"A-1"}));
    EXPECT_EQ(t->total_lbl->text(), in_currency("1 open demand(s) \u00B7 Outstanding on demands \u00A4 500.00 \u00B7 Owed by 1 flat(s), "
                                                "after advances and other charges, \u00A4 500.00"));
}
