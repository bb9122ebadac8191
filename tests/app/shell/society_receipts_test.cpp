// Receipts of a society grown month by month, taken by its treasurer in the
// society window: one on the voucher form for a flat's ledger pays what the
// flat owes, as the Dues register's lump sum does; one edited on the form
// pays its demand what it now says; and re-paying a demand whose cheque
// bounced says what it booked. Read on Bill-wise Outstanding and the Dues
// register.

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/dues/dues_payment_dialog.h"
#include "app/pages/dues/dues_register_page.h"
#include "app/services/dues/billing_reports.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "core/platform/user_prefs.h"
#include "tests/app/shell/grown_society_window.h"
#include "tests/support/widget_test.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/record_table.h"
#include "ui/reports/bill_wise_report_page.h"
#include "ui/vouchers/voucher_form.h"
#include "ui/vouchers/voucher_line_row.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

enum { FLAT = 0, PAID = 4, OUTSTANDING = 5 };

class SocietyReceiptsTest : public GrownSocietyWindowTest {
protected:
    // Grown up to the month before last: last month is billed by the test,
    // this month is left for the window to offer.
    std::unique_ptr<GrownSociety> grow(int accrual, int proforma, const QString& file)
    {
        GrownSocietyOptions o;
        o.accrual_months = accrual;
        o.proforma_months = proforma;
        o.first_period = auto_billing::add_months(auto_billing::period_of_date(QDate::currentDate()),
                                                  -(accrual + proforma + 1));
        return GrownSociety::grow(Database::at_path(env.path(file)), o);
    }
    static VoucherEntryPage* voucher_form(RWAMainWindow* w)
    {
        EXPECT_TRUE(w->select_page_by_label(QStringLiteral("Post Voucher")));
        return qobject_cast<VoucherEntryPage*>(w->page_widget(QStringLiteral("Post Voucher")));
    }
    static DuesRegisterTab* dues_tab(RWAMainWindow* w)
    {
        auto* billing = qobject_cast<AutoBillingPage*>(w->auto_billing_page());
        DuesRegisterTab* tab = billing ? billing->dues_tab() : nullptr;
        if (tab)
            tab->refresh();
        return tab;
    }
    // The parties Bill-wise Outstanding lists, and its total.
    static std::pair<QStringList, QString> bill_wise(RWAMainWindow* w)
    {
        const QString label = QStringLiteral("Bill-wise Outstanding");
        EXPECT_TRUE(w->select_page_by_label(label));
        auto* page = dynamic_cast<BillWiseOutstandingPage*>(w->page_widget(label));
        if (!page)
            return {};
        page->refresh();
        EXPECT_EVENTUALLY(!page->reading());
        QStringList parties;
        for (int r = 0; r < held_rows(page->table()); ++r)
            parties << held_text(page->table(), r, 0);
        return {parties, page->bucket_label(QStringLiteral("total"))->text()};
    }
    static QString ledger_name(const GrownSociety& s, qint64 ledger)
    {
        return s.db.execute(QStringLiteral("SELECT name FROM ledgers WHERE id = ?"), {ledger}).scalar().toString();
    }
    // The register's row of the flat; -1 when it lists none.
    static int row_with(const QTableView* t, int col, const QString& flat_no)
    {
        for (int r = 0; r < held_rows(t); ++r)
            if (held_text(t, r, col) == flat_no)
                return r;
        return -1;
    }
    static InvoiceRecord demand(const GrownSociety& s, qint64 id)
    {
        return InvoiceRecord::from_row(
            *s.db.execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE id = ?"), {id}).fetchone());
    }
    // Grown under proforma, last month billed here: the demand of a flat
    // that pays on time, and the day the member pays.
    void grow_and_bill_last_month()
    {
        s = grow(1, 2, QStringLiteral("grown.db"));
        const QString period = auto_billing::add_months(s->last_period, 1);
        s->billing().acting_for(s->treasurer).run_period(period, {});
        flat = &s->flats[2];
        d = s->db.execute(QStringLiteral("SELECT MAX(id) FROM rwa_invoices WHERE flat_id = ?"), {flat->id})
                .scalar()
                .toLongLong();
        day = period + QStringLiteral("-05");
    }

    std::unique_ptr<GrownSociety> s;
    const GrownSociety::Flat* flat = nullptr;
    qint64 d = 0;
    QString day;
};

// The member pays all the flat owes by bank transfer; the treasurer enters it
// on the voucher form without choosing bills.
TEST_F(SocietyReceiptsTest, AReceiptOnTheVoucherFormPaysWhatTheFlatOwesOldestFirst)
{
    const struct {
        const char* basis;
        int accrual;
        int proforma;
    } cases[] = {{"by invoice", 6, 0}, {"under proforma", 0, 6}};
    prefs().set(QStringLiteral("after_post_toast"), false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basis);
        s = grow(c.accrual, c.proforma, QString::fromLatin1(c.basis) + ".db");
        // The flat that seldom pays owes months of charges.
        const GrownSociety::Flat& seldom = s->flats[0];
        const double owed = s->dues_of(seldom.id);
        ASSERT_GT(to_cents(owed), 0);
        RWAMainWindow* w = treasurer_window(*s);
        const QString party = ledger_name(*s, seldom.ledger_id);
        ASSERT_TRUE(bill_wise(w).first.contains(party) || c.proforma > 0);

        VoucherEntryPage* form = voucher_form(w);
        ASSERT_NE(form, nullptr);
        form->type_button(QStringLiteral("RECEIPT"))->click();
        form->parts().field1_ledger->set_ledger(party);
        ASSERT_EQ(form->parts().field1_ledger->selected_id(), seldom.ledger_id);
        form->parts().field2_ledger->set_ledger(QStringLiteral("Society Bank A/c"));
        form->parts().amount_edit->setValue(owed);
        form->post();
        ASSERT_EVENTUALLY(to_cents(s->dues_of(seldom.id)) == 0);

        const auto [parties, total] = bill_wise(w);
        EXPECT_FALSE(parties.contains(party)) << "a flat that owes nothing has no open bill";
        EXPECT_EQ(total, fmt_money(s->booked_dues_total()));
        DuesRegisterTab* tab = dues_tab(w);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(row_with(tab->table, FLAT, seldom.no), -1) << "nor an open demand";
        EXPECT_EQ(to_cents(s->flat_dues(seldom.id).advance), 0);
    }
}

// The treasurer typed ₹1,000 for a ₹1,500 cheque and corrects the receipt on
// the voucher form: the Dues register shows the demand paid ₹1,500.
TEST_F(SocietyReceiptsTest, AReceiptEditedOnTheVoucherFormPaysItsDemandTheNewAmount)
{
    grow_and_bill_last_month();
    const double payable = demand(*s, d).payable();
    ASSERT_GT(payable, 1500);
    const PaymentResult paid = s->billing().acting_for(s->treasurer).dues().record_payment(d, 1000, day, s->bank);
    RWAMainWindow* w = treasurer_window(*s);
    DuesRegisterTab* tab = dues_tab(w);
    ASSERT_NE(tab, nullptr);
    int row = row_with(tab->table, FLAT, flat->no);
    ASSERT_GE(row, 0);
    EXPECT_EQ(held_text(tab->table, row, PAID), fmt_money(1000));

    VoucherEntryPage* form = voucher_form(w);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->load_voucher_for_edit(paid.receipt_voucher_id));
    ASSERT_EQ(form->journal_rows().size(), 2);
    for (VoucherLineRow* line : form->journal_rows())
        line->amount_edit()->setValue(1500);
    ModalDriver modals(ModalDriver::MessagesOnly);
    form->post();
    ASSERT_EVENTUALLY(!modals.messages().isEmpty());
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Updated"));

    tab = dues_tab(w);
    row = row_with(tab->table, FLAT, flat->no);
    ASSERT_GE(row, 0);
    EXPECT_EQ(held_text(tab->table, row, PAID), fmt_money(1500));
    EXPECT_EQ(held_text(tab->table, row, OUTSTANDING), fmt_money(payable - 1500));
}

// The cheque that paid a demand in full bounced and its receipt was
// cancelled; the tax invoice stays issued. Paid again at the Dues register,
// in part and then the rest, the box says what each payment booked.
TEST_F(SocietyReceiptsTest, RePayingABouncedDemandSaysItWasPaidAgainstItsTaxInvoice)
{
    grow_and_bill_last_month();
    const InvoiceRecord raised = demand(*s, d);
    const PaymentResult paid =
        s->billing().acting_for(s->treasurer).dues().record_payment(d, raised.outstanding(), day, s->bank, QStringLiteral("CHQ-7781"));
    ASSERT_TRUE(paid.converted);
    s->engine().cancel_voucher(paid.receipt_voucher_id, QStringLiteral("Cheque bounced"));
    RWAMainWindow* w = treasurer_window(*s);
    DuesRegisterTab* tab = dues_tab(w);
    ASSERT_NE(tab, nullptr);

    const auto pay = [&](double amount) {
        const int row = row_with(tab->table, FLAT, flat->no);
        EXPECT_GE(row, 0);
        tab->table->setCurrentIndex(tab->table->model()->index(row, FLAT));
        ModalDriver modals;
        modals.then([amount](QWidget* dialog) {
            auto* d = qobject_cast<PaymentDialog*>(dialog);
            ASSERT_NE(d, nullptr);
            d->amount->setValue(amount);
            d->bank->setCurrentIndex(d->bank->findText(QStringLiteral("Society Bank A/c")));
            d->record();
        });
        tab->btn_pay->click();
        EXPECT_EVENTUALLY(!tab->recording() && !modals.messages().isEmpty());
        return modals.messages().isEmpty() ? LedgerSeenModal{} : modals.messages().first();
    };
    const double half = std::floor(raised.payable() / 2);
    const LedgerSeenModal part = pay(half);
    EXPECT_EQ(part.title, QStringLiteral("Part payment recorded"));
    EXPECT_TRUE(part.text.contains(QStringLiteral(" booked against tax invoice %1. Outstanding now %2.")
                                       .arg(paid.tax_invoice_number, fmt_money(raised.payable() - half))))
        << qPrintable(part.text);
    EXPECT_FALSE(part.text.contains(QStringLiteral("books when"))) << qPrintable(part.text);

    const LedgerSeenModal full = pay(raised.payable() - half);
    EXPECT_EQ(full.title, QStringLiteral("Paid in full"));
    EXPECT_TRUE(full.text.startsWith(QStringLiteral("Paid in full. Receipt ")));
    EXPECT_TRUE(full.text.endsWith(QStringLiteral(" has been booked against tax invoice %1.").arg(paid.tax_invoice_number)))
        << qPrintable(full.text);
    EXPECT_EQ(to_cents(s->dues_of(flat->id)), 0);
    EXPECT_TRUE(s->open_bills_of(flat->id).isEmpty());
}

} // namespace
