// The society's bills as its treasurer reads them in the window, on a
// society grown month by month through the services: Bill-wise Outstanding
// against the Dues register, a receipt on the voucher form offered the
// flat's open bills, and books of the previous version set right on opening.

#include "tests/app/services/grown_society.h"

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/dues/dues_register_page.h"
#include "app/services/users/auth.h"
#include "core/country/money_text.h"
#include "core/platform/company_slug.h"
#include "core/platform/money.h"
#include "core/platform/user_prefs.h"
#include "tests/app/shell/grown_society_window.h"
#include "tests/support/eventually.h"
#include "tests/support/worker_gate.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/ledgers/daybook_page.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/reports/bill_wise_report_page.h"
#include "ui/vouchers/bill_allocation_dialog.h"
#include "ui/vouchers/voucher_form.h"

#include <QApplication>
#include <QInputDialog>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QLabel>
#include <QTabWidget>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Grows a society through the services, opens the treasurer's window on it and reads the figures
// off the pages. The tests compare those figures with what GrownSociety works out from the same
// books, so a page and the services have to agree to the cent.
class SocietyBillsTest : public GrownSocietyWindowTest {
protected:
    // The two counts are months billed by accrual and months billed by proforma; a zero leaves
    // that kind out. The caller owns the society and keeps it for the whole test.
    std::unique_ptr<GrownSociety> grow(int accrual, int proforma)
    {
        GrownSocietyOptions o;
        o.accrual_months = accrual;
        o.proforma_months = proforma;
        return GrownSociety::grow(Database(slug_from_name(QStringLiteral("Grown Park CHS"))), o);
    }
    RWAMainWindow* open(const GrownSociety& s) { return quiet_treasurer_window(s); }
    // Selects the page and refreshes it, so its figures come from the books as they stand now. The
    // result is null when the label leads to another kind of page, which callers assert on before
    // use.
    static BillWiseOutstandingPage* bill_wise_page(RWAMainWindow* w)
    {
        const QString label = QStringLiteral("Bill-wise Outstanding");
        EXPECT_TRUE(w->select_page_by_label(label));
        auto* page = dynamic_cast<BillWiseOutstandingPage*>(w->page_widget(label));
        if (page)
            page->refresh();
        return page;
    }
    // Gives an empty text when the billing page or its Dues tab is missing, so the caller's
    // endsWith() check fails instead of a null pointer being followed.
    static QString dues_register_total(RWAMainWindow* w)
    {
        auto* billing = qobject_cast<AutoBillingPage*>(w->auto_billing_page());
        DuesRegisterTab* tab = billing ? billing->dues_tab() : nullptr;
        if (!tab)
            return {};
        tab->refresh();
        return tab->total_lbl->text();
    }
    // The page's status line ("As on ... | n open bill(s) ... | Outstanding: ...").
    static QString status_line(const BillWiseOutstandingPage* page)
    {
        // The label is found by how its text starts, and the first match is taken. Without a match
        // the result is empty and the caller's contains() fails.
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("As on ")))
                return label->text();
        return {};
    }
};

TEST_F(SocietyBillsTest, BillWiseOutstandingShowsWhatTheDuesRegisterSaysIsOwed)
{
    const std::unique_ptr<GrownSociety> s = grow(24, 0);
    const DuesTotals owed = s->dues_totals();
    // With nobody owing, both screens could show zero and agree without proving anything.
    ASSERT_GT(owed.owing_flats, 0);
    RWAMainWindow* w = open(*s);
    BillWiseOutstandingPage* page = bill_wise_page(w);
    ASSERT_NE(page, nullptr);
    // The label holds formatted text, so the expected amount goes through fmt_money() as well.
    EXPECT_EQ(page->bucket_label(QStringLiteral("total"))->text(), fmt_money(owed.owed));
    // The register's label has words before its amount, hence only the end is compared.
    EXPECT_TRUE(dues_register_total(w).endsWith(fmt_money(owed.owed)));
    // Filtered to a flat that owes nothing, the report lists nothing.
    for (const GrownSociety::Flat& f : s->flats)
        if (to_cents(s->dues_of(f.id)) == 0)
            EXPECT_TRUE(s->open_bills_of(f.id).isEmpty()) << qPrintable(f.no);
}

// Under proforma the page says what the open demands add outside the books.
TEST_F(SocietyBillsTest, UnderProformaBillWiseNamesTheOpenDemandsItDoesNotCount)
{
    const std::unique_ptr<GrownSociety> s = grow(12, 12);
    RWAMainWindow* w = open(*s);
    BillWiseOutstandingPage* page = bill_wise_page(w);
    ASSERT_NE(page, nullptr);
    // The total covers booked dues alone; the open demands are named in the status line instead of
    // being added here.
    EXPECT_EQ(page->bucket_label(QStringLiteral("total"))->text(), fmt_money(s->booked_dues_total()));
    // The notice can only be checked when there is an amount to name.
    ASSERT_GT(to_cents(s->unbooked_demands()), 0);
    EXPECT_TRUE(status_line(page).contains(
        QStringLiteral("Not counted: %1 of open proforma demands").arg(fmt_money(s->unbooked_demands()))))
        << qPrintable(status_line(page));
    shoot(w, "bill_wise_proforma");
}

TEST_F(SocietyBillsTest, AReceiptOnTheVoucherFormIsOfferedTheFlatsOpenBills)
{
    const std::unique_ptr<GrownSociety> s = grow(24, 0);
    // The flat that seldom pays has bills open.
    const GrownSociety::Flat& flat = s->flats[0];
    const QVector<OpenBill> open_bills = s->open_bills_of(flat.id);
    ASSERT_FALSE(open_bills.isEmpty());
    RWAMainWindow* w = open(*s);
    auto* form = qobject_cast<VoucherEntryPage*>(w->page_widget(QStringLiteral("Post Voucher")));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Post Voucher")));
    form->type_button(QStringLiteral("RECEIPT"))->click();
    // The field takes a ledger by name, so the name is looked up from the flat's ledger id. The
    // check that follows proves the name led back to that same ledger.
    form->parts().field1_ledger->set_ledger(
        s->db.execute(QStringLiteral("SELECT name FROM ledgers WHERE id = ?"), {flat.ledger_id}).scalar().toString());
    ASSERT_EQ(form->parts().field1_ledger->selected_id(), flat.ledger_id);
    form->parts().field2_ledger->set_ledger(QStringLiteral("Society Bank A/c"));
    // The receipt is for everything the flat owes, so it can settle every open bill and leave dues
    // of zero.
    form->parts().amount_edit->setValue(s->dues_of(flat.id));

    QVector<qint64> offered;
    double offered_total = 0.0;
    // open_alloc_dialog() does not return while its modal dialog is up. The steps are therefore
    // queued first and run from the dialog's own event loop; queued afterwards, they would never
    // be reached.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<BillAllocationDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        for (const OpenBill& b : d->bills()) {
            offered << b.id;
            offered_total += b.pending_amount;
        }
        // This also ends the dialog, which lets open_alloc_dialog() return.
        d->apply();
    });
    form->open_alloc_dialog();
    QVector<qint64> expected;
    for (const OpenBill& b : open_bills)
        expected << b.id;
    // Comparing the lists checks the order of the bills as well as which ones are offered.
    EXPECT_EQ(offered, expected);
    // Adding doubles can leave a tiny remainder, so both sides are compared in whole cents.
    EXPECT_EQ(to_cents(offered_total), to_cents(s->dues_of(flat.id)));

    prefs().set(QStringLiteral("after_post_toast"), false);
    form->post();
    // The state is polled, so settling that completes a little after post() returns is accepted
    // too.
    ASSERT_EVENTUALLY(s->open_bills_of(flat.id).isEmpty());
    EXPECT_EQ(to_cents(s->dues_of(flat.id)), 0);
}

// The cheque bounced: the treasurer cancels its receipt from the Day Book,
// with the reason, and the Dues register owes the demand again; its tax
// invoice stays issued.
TEST_F(SocietyBillsTest, AReceiptCancelledFromTheDayBookPutsItsDemandBackInTheDuesRegister)
{
    const std::unique_ptr<GrownSociety> s = grow(2, 2);
    // The period is a year and month, and the run bills the month after the last one grown. After
    // "2025-03", for example, it is "2025-04", and the payment day below becomes "2025-04-05".
    const QString period = auto_billing::add_months(s->last_period, 1);
    const AutoBillingService svc = s->billing();
    svc.acting_for(s->treasurer).run_period(period, {});
    const GrownSociety::Flat& flat = s->flats[2];
    // The highest id is the flat's newest invoice, which is the demand the run above has just
    // raised.
    const InvoiceRecord demand = InvoiceRecord::from_row(
        *s->db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE flat_id = ? ORDER BY id DESC LIMIT 1"), {flat.id})
             .fetchone());
    // Read after the demand is raised and before it is paid: cancelling the receipt has to bring
    // the dues back to this figure.
    const double owed = s->dues_of(flat.id);
    const QString day = period + QStringLiteral("-05");
    // Paying the full outstanding amount is what converts the demand, and the result carries the
    // id of the receipt voucher to cancel.
    const PaymentResult paid = svc.acting_for(s->treasurer).dues().record_payment(demand.id, demand.outstanding(), day, s->bank, QStringLiteral("CHQ-7781"));
    ASSERT_TRUE(paid.converted);
    RWAMainWindow* w = open(*s);

    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Day Book")));
    auto* book = qobject_cast<DayBookPage*>(w->page_widget(QStringLiteral("Day Book")));
    ASSERT_NE(book, nullptr);
    // Both ends of the range are the payment day, so the receipt falls within the rows listed.
    book->parts().from_edit->setDate(QDate::fromString(day, Qt::ISODate));
    book->parts().to_edit->setDate(QDate::fromString(day, Qt::ISODate));
    book->refresh();
    int row = -1;
    // The row is known by the voucher id stored in its first cell, not by its text. If none
    // matches, row stays -1 and the assertion stops the test before a selection is made.
    for (int r = 0; r < shown_rows(book->parts().table); ++r)
        if (cell_data(book->parts().table, r, 0, DayBookPage::VOUCHER_ID_ROLE).toLongLong() == paid.receipt_voucher_id)
            row = r;
    ASSERT_GE(row, 0);
    book->parts().table->selectRow(row);
    ModalDriver modals;
    // Cancelling asks twice, first for a confirmation and then for the reason. The answers are
    // queued in that order before delete_selected() opens the first box.
    modals.then_any([](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
    modals.then_any([](QWidget* box) {
        auto* in = qobject_cast<QInputDialog*>(box);
        in->setTextValue(QStringLiteral("Cheque bounced"));
        in->accept();
    });
    book->delete_selected();
    // The voucher is marked as cancelled and its row stays in the table.
    ASSERT_EQ(s->db.execute(QStringLiteral("SELECT is_cancelled FROM vouchers WHERE id = ?"), {paid.receipt_voucher_id})
                  .scalar()
                  .toInt(),
              1);

    auto* billing = qobject_cast<AutoBillingPage*>(w->auto_billing_page());
    ASSERT_NE(billing, nullptr);
    DuesRegisterTab* tab = billing->dues_tab();
    tab->refresh();
    // The checks in the loop run only for a matching row, so a register without the demand would
    // pass them unnoticed; this flag catches that.
    bool listed = false;
    for (int r = 0; r < held_rows(tab->table); ++r)
        if (held_text(tab->table, r, 1) == demand.invoice_number) {
            listed = true;
            EXPECT_EQ(held_text(tab->table, r, 0), flat.no);
            // Column 4 is back to zero and column 5 to the full payable amount, as if the receipt
            // had not been made.
            EXPECT_EQ(held_text(tab->table, r, 4), fmt_money(0.0));
            EXPECT_EQ(held_text(tab->table, r, 5), fmt_money(demand.payable()));
        }
    EXPECT_TRUE(listed) << "the demand owed again is in the register";
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Billing")));
    for (int i = 0; i < billing->tabs->count(); ++i)
        if (billing->tabs->tabText(i) == QLatin1String("Dues"))
            billing->tabs->setCurrentIndex(i);
    shoot(w, "dues_register_after_cancel");
    EXPECT_EQ(to_cents(s->dues_of(flat.id)), to_cents(owed));
    EXPECT_TRUE(tab->total_lbl->text().endsWith(fmt_money(s->dues_totals().owed)));
    // Cancelling takes back the payment but not the conversion that the payment brought about.
    EXPECT_EQ(s->db.execute(QStringLiteral("SELECT lifecycle FROM rwa_invoices WHERE id = ?"), {demand.id}).scalar(),
              QStringLiteral("CONVERTED"));
}

// Books written by the previous version: the same growth with only the rows
// it wrote (no allocation, no late-fee bill, no record of a demand's
// receipts). Opening them sets the past receipts against the bills.
TEST_F(SocietyBillsTest, OpeningOldBooksSetsTheirPastReceiptsAgainstTheBills)
{
    const std::unique_ptr<GrownSociety> s = grow(12, 12);
    // Taken before the settlements are forgotten, so the reopened books are measured against the
    // figure they had when complete.
    const double booked = s->booked_dues_total();
    s->forget_settlements();
    // The work runs on a worker, the program turning and its box showing
    // meanwhile; the window comes up once it is done.
    WorkerGate gate;
    // The hook holds the worker just before its work, which gives the test time to look at the
    // screen.
    past_receipts_work::set_before(gate.hook());
    // The hook is global and belongs to a local gate. Clearing it on every way out keeps later
    // tests from calling into a gate that is gone.
    const auto reset = qScopeGuard([] { past_receipts_work::set_before({}); });
    bool looked = false;
    // open() returns only when the work is done, so the look at the box is queued first and runs
    // while the program turns its events inside open().
    QTimer::singleShot(0, [&] {
        gate.wait_for_arrival();
        EXPECT_NE(gate.worker(), std::this_thread::get_id());
        const auto box_shown = [] {
            // The test has no pointer to the box, so it searches the top-level widgets by type,
            // visibility and title.
            const QWidgetList shown = QApplication::topLevelWidgets();
            return std::any_of(shown.cbegin(), shown.cend(), [](QWidget* t) {
                auto* box = qobject_cast<QProgressDialog*>(t);
                return box && box->isVisible() && box->windowTitle() == QLatin1String("Opening the society");
            });
        };
        ASSERT_EVENTUALLY(box_shown());
        looked = true;
        // Released only after the box was seen; released earlier, the work could end before the
        // box was looked at.
        gate.let_go();
    });
    RWAMainWindow* w = open(*s);
    // Shows that the queued steps ran to their end and were not skipped or cut short.
    EXPECT_TRUE(looked);
    BillWiseOutstandingPage* page = bill_wise_page(w);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bucket_label(QStringLiteral("total"))->text(), fmt_money(booked));
}

} // namespace
