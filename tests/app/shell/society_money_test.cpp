// Money on the society window's own roads, with a society user signed in:
// a demand's GST against its tax invoice and a direct invoice, the Dues
// tab's closing actions while the list reloads, and the US sales-tax rate
// from Settings to the voucher form.

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/dues/dues_payment_dialog.h"
#include "app/pages/dues/dues_register_page.h"
#include "app/pages/register/flats_page.h"
#include "app/pages/users/audit_log_page.h"
#include "app/services/register/flat_dues.h"
#include "app/services/users/audit.h"
#include "ui/reports/reports_page_ledger_account.h"
#include "app/services/dues/auto_billing_service.h"
#include "app/services/register/flats_service.h"
#include "app/services/users/auth.h"
#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/app/shell/society_window_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/settings/settings_page.h"
#include "ui/vouchers/voucher_form.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The current month as yyyy-MM from the local clock; bill() runs its period under it, so the bills
// in these tests fall in the month the test runs in.
QString this_period() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM")); }

// One voucher's lines as the books hold them.
struct PostedSale {
    // Debits on lines that are not tax: what the party is charged in all, tax included. At 18 % on
    // 7500.03 that is 8850.03, against credits of 7500.03 in base and 675.00 in each half.
    double party_dr = 0.0;
    double base = 0.0;
    double cgst = 0.0;
    double sgst = 0.0;
};

// Fixture shared by the tests below. society_window() opens the window and sets up its users and
// flats; the other helpers read the same database the window uses, or drive its pages, so a check
// sees what the window's own services wrote.
class SocietyMoneyTest : public SignedInWindowTest {
protected:
    // The window of a society user of `role` (a row of the society's own
    // users); `flats` are added with their companion ledgers first.
    RWAMainWindow* society_window(const char* role, const QStringList& flats = {})
    {
        // The set-up runs on the company's database before the test gets its window. The list of
        // flats is captured by value, so the callback holds its own copy whenever it is run.
        return window_for(role, [flats](const CompanyContext& company) {
            Transaction tx(company.db);
            // Copies the company's users into the society's own table under the same ids, so one
            // id means the same user in both tables.
            tx.execute(QStringLiteral("INSERT INTO rwa_users (id, company_id, username, password_hash, role) "
                                      "SELECT id, company_id, username, 'x', role FROM users WHERE company_id = ?"),
                       {company.company_id});
            // Committed before the flats are added, so the user rows are stored on their own and
            // do not depend on what add_flat does.
            tx.commit();
            FlatsService service = FlatsService(test_session(company.db, company.company_id))
                                       .acting_for(test_admin_actor());
            for (const QString& no : flats)
                service.add_flat(no);
        });
    }
    static qint64 flat_id(const RWAMainWindow& w, const QString& no)
    {
        return w.db()
            .execute(QStringLiteral("SELECT id FROM rwa_flats WHERE company_id = ? AND flat_no = ?"),
                     {w.company_id(), no})
            .scalar()
            .toLongLong();
    }
    static InvoiceRecord invoice_of(const RWAMainWindow& w, qint64 flat)
    {
        // Takes the flat's newest invoice row, by highest id. The row is dereferenced without a
        // check, so the flat must have been billed first.
        return InvoiceRecord::from_row(
            *w.db()
                 .execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE company_id = ? AND flat_id = ? "
                                         "ORDER BY id DESC LIMIT 1"),
                          {w.company_id(), flat})
                 .fetchone());
    }
    static PostedSale sale_of(const RWAMainWindow& w, qint64 voucher_id)
    {
        // Sorts each line into exactly one sum at most. The tax type is tested first, so a CGST or
        // SGST line never reaches the party or base sums; a line marked as tax with another type
        // is left out of all four. A line that is not tax counts as the party's when it has a
        // debit, else its credit goes to the base.
        PostedSale s;
        for (const Row& r : w.db()
                                .execute(QStringLiteral("SELECT dr_amount, cr_amount, is_tax_line, tax_type "
                                                        "FROM voucher_lines WHERE voucher_id = ?"),
                                         {voucher_id})
                                .rows()) {
            const QString type = r.text(u"tax_type");
            if (type == u"CGST")
                s.cgst += r.real(u"cr_amount");
            else if (type == u"SGST")
                s.sgst += r.real(u"cr_amount");
            else if (r.integer(u"is_tax_line") == 0 && r.real(u"dr_amount") > 0)
                s.party_dr += r.real(u"dr_amount");
            else if (r.integer(u"is_tax_line") == 0)
                s.base += r.real(u"cr_amount");
        }
        return s;
    }
    static qint64 ledger_named(const RWAMainWindow& w, const QString& name)
    {
        return w.db()
            .execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"), {w.company_id(), name})
            .scalar()
            .toLongLong();
    }
    // First row whose cell in `col` equals `text` exactly, or -1; callers check for a row before
    // they use it, or search for a flat the test has added.
    static int row_of(const QTableView* t, int col, const QString& text)
    {
        for (int r = 0; r < held_rows(t); ++r)
            if (held_text(t, r, col) == text)
                return r;
        return -1;
    }
    static DuesRegisterTab* dues_tab(RWAMainWindow& w)
    {
        // Null when the billing page is of another type, which the tests assert on before they
        // touch the tab.
        auto* page = qobject_cast<AutoBillingPage*>(w.auto_billing_page());
        return page ? page->dues_tab() : nullptr;
    }
    static bool select_flat(DuesRegisterTab* tab, const QString& no)
    {
        // Looks for the flat number in column 0 of the rows the table now holds, so a demand
        // billed behind the page's back is found only after tab->refresh().
        for (int r = 0; r < held_rows(tab->table); ++r)
            if (held_text(tab->table, r, 0) == no) {
                tab->table->setCurrentIndex(tab->table->model()->index(r, 0));
                return true;
            }
        return false;
    }
    // Billed as the signed-in user: a proforma demand, or a tax invoice
    // posted at once.
    static void bill(const RWAMainWindow& w, qint64 flat, double amount, bool proforma)
    {
        // The overrides make the run independent of the schedule's own amount and basis, and the
        // single id keeps it to one flat, so each test knows exactly what was billed.
        RunOptions o;
        o.flat_ids = QVector<qint64>{flat};
        o.amount_override = amount;
        o.basis_override = proforma ? QStringLiteral("PROFORMA") : QStringLiteral("ACCRUAL");
        AutoBillingService(w.company())
            .acting_for(w.acting_user())
            .run_period(this_period(),
                        proforma ? VoucherPoster{}
                                 : make_voucher_poster(CompanySession::through(w.engine())),
                        o);
    }
};

} // namespace

// The demand asks the base and the posting core's own tax lines, so its tax
// invoice and the same charge billed by invoice carry the same halves and
// the same total, whichever way each half rounds.
TEST_F(SocietyMoneyTest, ADemandItsTaxInvoiceAndADirectInvoiceAgreeToThePaisa)
{
    country::set_active(QStringLiteral("IN"));
    // Chosen for how the halves round. 9 % of 7500.03 is 675.0027, so two halves make 1350.00,
    // while 18 % taken at once is 1350.0054 and rounds to 1350.01; 7500.04 parts the same way. For
    // 10000.01 both ways give 1800.00.
    const double bases[] = {7500.03, 7500.04, 10000.01};
    QStringList flats;
    // Each base gets two flats, D- for the demand and I- for the direct invoice, so neither bill
    // can affect the other's flat.
    for (int i = 0; i < int(std::size(bases)); ++i)
        flats << QStringLiteral("D-%1").arg(i) << QStringLiteral("I-%1").arg(i);
    RWAMainWindow* w = society_window(auth::ROLE_TREASURER, flats);
    // The rate must be saved before the first bill() call, since the tax on both kinds of bill is
    // to come from this schedule.
    AutoBillingService(w->company())
        .acting_for(w->acting_user())
        .save_schedule({{QStringLiteral("gst_rate"), 18.0}, {QStringLiteral("gst_exempt_enabled"), true}});

    for (int i = 0; i < int(std::size(bases)); ++i) {
        const double base = bases[i];
        SCOPED_TRACE(base);
        const qint64 demanded = flat_id(*w, QStringLiteral("D-%1").arg(i));
        const qint64 invoiced = flat_id(*w, QStringLiteral("I-%1").arg(i));
        bill(*w, invoiced, base, false);
        bill(*w, demanded, base, true);
        const InvoiceRecord direct_row = invoice_of(*w, invoiced);
        // The direct invoice is the yardstick for the rest of the loop, so it must have its
        // voucher before sale_of() reads the lines.
        ASSERT_TRUE(direct_row.voucher_id);
        const PostedSale direct = sale_of(*w, *direct_row.voucher_id);
        EXPECT_EQ(to_cents(direct.base), to_cents(base));

        const InvoiceRecord demand = invoice_of(*w, demanded);
        // The demand has no sale posted yet, so its own row is compared with the lines of the
        // invoice: what it asks must equal the party's debit, and its GST the two halves together.
        EXPECT_EQ(to_cents(demand.payable()), to_cents(direct.party_dr));
        EXPECT_EQ(to_cents(demand.gst_amount), to_cents(direct.cgst + direct.sgst));

        // Paid in full on the Dues tab, which books the tax invoice.
        DuesRegisterTab* tab = dues_tab(*w);
        ASSERT_NE(tab, nullptr);
        // The demand was raised through the service, not the tab, so the list is reloaded before
        // its row can be selected.
        tab->refresh();
        ASSERT_TRUE(select_flat(tab, QStringLiteral("D-%1").arg(i)));
        QString told;
        // The handler is set before the click because a modal dialog holds up the code that opened
        // it. The handler for the closing message is set inside it, before record(), for the same
        // reason.
        when_modal<PaymentDialog>([&told](PaymentDialog* d) {
            d->bank->setCurrentIndex(d->bank->findText(QStringLiteral("Cash")));
            when_modal<QMessageBox>([&told](QMessageBox* box) {
                told = box->windowTitle();
                box->accept();
            });
            d->record();
        });
        tab->btn_pay->click();
        // Recording can still be under way when click() returns; the message and the converted row
        // are read only once it has ended.
        ASSERT_EVENTUALLY(!tab->recording());
        EXPECT_EQ(told, QStringLiteral("Converted"));
        // Read afresh, since `demand` is a copy taken before the payment and still shows the old
        // state.
        const InvoiceRecord converted = invoice_of(*w, demanded);
        ASSERT_EQ(converted.lifecycle, QStringLiteral("CONVERTED"));
        ASSERT_TRUE(converted.voucher_id);
        const PostedSale tax_invoice = sale_of(*w, *converted.voucher_id);
        EXPECT_EQ(to_cents(tax_invoice.base), to_cents(base));
        // The halves are compared one by one, as a paisa moved from one to the other would not
        // show in the total.
        EXPECT_EQ(to_cents(tax_invoice.cgst), to_cents(direct.cgst));
        EXPECT_EQ(to_cents(tax_invoice.sgst), to_cents(direct.sgst));
        EXPECT_EQ(to_cents(tax_invoice.party_dr), to_cents(direct.party_dr));
        EXPECT_EQ(to_cents(converted.gst_amount), to_cents(direct.cgst + direct.sgst));
    }
    // The case as a user met it: ₹7,500.03 at 18 %.
    const PostedSale first =
        sale_of(*w, *invoice_of(*w, flat_id(*w, QStringLiteral("D-0"))).voucher_id);
    // In paise: 750003 × 9 % is 67500.27, so each half is 67500, and 750003 + 67500 + 67500 =
    // 885003.
    EXPECT_EQ(to_cents(first.cgst), 67500);
    EXPECT_EQ(to_cents(first.sgst), 67500);
    EXPECT_EQ(to_cents(first.party_dr), 885003);
}

// A list reload while the question is open clears the selection; the answer
// still acts on the demand the question named.
TEST_F(SocietyMoneyTest, WriteOffAndCancelActOnTheDemandTheQuestionNamed)
{
    country::set_active(QStringLiteral("IN"));
    RWAMainWindow* w = society_window(auth::ROLE_TREASURER, {QStringLiteral("A-1"), QStringLiteral("A-2")});
    struct Case {
        const char* flat;
        bool write_off;
        const char* lifecycle;
        const char* audited;
    };
    // A write-off asks for a yes and then a reason, a cancellation for the reason alone; each has
    // its own flat, so the second case starts with a fresh demand.
    const Case cases[] = {{"A-1", true, "WRITTEN_OFF", "write_off_demand"},
                          {"A-2", false, "CANCELLED", "cancel_demand"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flat);
        const qint64 flat = flat_id(*w, QString::fromLatin1(c.flat));
        bill(*w, flat, 1000.0, true);
        DuesRegisterTab* tab = dues_tab(*w);
        ASSERT_NE(tab, nullptr);
        tab->refresh();
        ASSERT_TRUE(select_flat(tab, QString::fromLatin1(c.flat)));
        // Only sets the handler, so it must be called before the step that opens the reason
        // dialog. The reload inside it happens while that dialog is open, which is the moment
        // under test.
        const auto give_reason = [tab] {
            when_modal<QInputDialog>([tab](QInputDialog* d) {
                tab->refresh();
                d->setTextValue(QStringLiteral("left the society"));
                d->accept();
            });
        };
        if (c.write_off) {
            // The list is reloaded here too, so the write-off meets a reload in both of its
            // dialogs. The reason handler is set before Yes is clicked, because that click leads
            // on to the reason dialog.
            when_modal<QMessageBox>([tab, give_reason](QMessageBox* box) {
                tab->refresh();
                give_reason();
                box->button(QMessageBox::Yes)->click();
            });
            tab->btn_writeoff->click();
        } else {
            give_reason();
            tab->btn_cancel->click();
        }
        EXPECT_EQ(invoice_of(*w, flat).lifecycle, QString::fromLatin1(c.lifecycle));
        // Counts the action over the whole log, not per flat. Each action is done once in this
        // test, so 1 shows that it was logged and not logged twice.
        EXPECT_EQ(w->db()
                      .execute(QStringLiteral("SELECT COUNT(*) FROM rwa_audit_log WHERE action = ?"),
                               {QString::fromLatin1(c.audited)})
                      .scalar()
                      .toInt(),
                  1);
    }
}

// The society wizard has no sales-tax page: a US society sets its rate on
// the Settings tax card, and the voucher form then offers it on sales.
TEST_F(SocietyMoneyTest, AUsSocietySetsItsSalesTaxRateInSettingsAndTheVoucherFormOffersIt)
{
    country::set_active(QStringLiteral("US"));
    RWAMainWindow* w = society_window(auth::ROLE_ADMIN);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Settings")));
    auto* settings = qobject_cast<SettingsPage*>(w->page_widget(QStringLiteral("Settings")));
    ASSERT_NE(settings, nullptr);
    QDoubleSpinBox* rate = settings->parts().sales_tax_edit;
    ASSERT_NE(rate, nullptr);
    EXPECT_FALSE(rate->isReadOnly());
    rate->setFocus();
    rate->setValue(8.25);
    // setValue() changes the number but does not emit editingFinished, which Qt sends when a user
    // leaves the field or presses Enter, so the test emits it to stand for the finished edit.
    emit rate->editingFinished();
    EXPECT_DOUBLE_EQ(w->tree().company_sales_tax_rate(), 8.25);

    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Post Voucher")));
    auto* form = qobject_cast<VoucherEntryPage*>(w->page_widget(QStringLiteral("Post Voucher")));
    ASSERT_NE(form, nullptr);
    // The rate is looked for only after the SALES type is chosen; it must then be the current
    // choice without being picked.
    form->type_button(QStringLiteral("SALES"))->click();
    ASSERT_EQ(form->parts().gst_combo->count(), 2);
    EXPECT_EQ(form->parts().gst_combo->currentText(), QStringLiteral("8.25%"));
    form->parts().amount_edit->setValue(100);
    // 100 plus 8.25 % is 108.25, so the rate enters the total and is not just listed.
    EXPECT_EQ(form->parts().total_amount_value->text(), fmt_money(108.25));
}

// Under proforma billing a flat's ledger holds its part payments but not its
// open demands: the statement a treasurer gives a member says so, and what
// the flat owes in all is the Dues register's figure. Flats reaches it in one step.
TEST_F(SocietyMoneyTest, AProformaFlatsStatementSaysWhatItOwesInAll)
{
    country::set_active(QStringLiteral("IN"));
    RWAMainWindow* w = society_window(auth::ROLE_TREASURER, {QStringLiteral("A-1"), QStringLiteral("A-2")});
    const qint64 a1 = flat_id(*w, QStringLiteral("A-1"));
    bill(*w, a1, 1000, true);
    const qint64 cash = ledger_named(*w, QStringLiteral("Cash"));
    // Pays 400 of the 1000 demanded, leaving 600 owed and the demand still open.
    DuesService(w->company())
        .acting_for(w->acting_user())
        .record_payment(invoice_of(*w, a1).id, 400, QDate::currentDate().toString(Qt::ISODate), cash);
    const double owed = FlatDuesService(w->db(), w->company_id()).for_flat(a1).owed;
    ASSERT_DOUBLE_EQ(owed, 600.0);

    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Flats")));
    auto* flats = dynamic_cast<FlatsPage*>(w->current_page());
    ASSERT_NE(flats, nullptr);
    const int row = row_of(flats->table(), FlatsPage::COL_NO, QStringLiteral("A-1"));
    ASSERT_GE(row, 0);
    // The ledger button takes its flat from the table's current row, so the row is set before the
    // click.
    flats->table()->setCurrentIndex(flats->table()->model()->index(row, 0));
    flats->ledger_button()->click();

    auto* statement = dynamic_cast<LedgerAccountPage*>(w->current_page());
    ASSERT_NE(statement, nullptr) << "one click from Flats";
    ASSERT_EVENTUALLY(!statement->loading()); // read on its worker
    ASSERT_NE(statement->statement(), nullptr);
    EXPECT_EQ(statement->statement()->ledger, QStringLiteral("A-1"));
    // A credit closing is negative. Adding the demand of 1000 to -400 gives the 600 owed.
    EXPECT_DOUBLE_EQ(statement->statement()->closing, -400.0) << "the part payment, and no demand";
    // The note gives the demand in full, 1000 and not the 600 left on it, because the 400 paid is
    // already in the ledger's closing; with 600 the payment would be counted twice.
    EXPECT_EQ(statement->statement_note(),
              QStringLiteral("Not in this ledger: %1 of open proforma demands, booked only when paid. With them, "
                             "A-1 owes %2 in all (see Billing \u203A Dues).")
                  .arg(fmt_money(1000), fmt_money(owed)));

    // Billed by invoice, the ledger is the whole story and says nothing more.
    const qint64 a2 = flat_id(*w, QStringLiteral("A-2"));
    bill(*w, a2, 700, false);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Flats")));
    // The page was loaded on the first visit, before A-2 was billed, so it is reloaded before the
    // row is looked up.
    flats->refresh();
    flats->table()->setCurrentIndex(
        flats->table()->model()->index(row_of(flats->table(), FlatsPage::COL_NO, QStringLiteral("A-2")), 0));
    flats->ledger_button()->click();
    statement = dynamic_cast<LedgerAccountPage*>(w->current_page());
    ASSERT_NE(statement, nullptr);
    // The second statement is loaded afresh, so it is waited for again; reading early could meet
    // the state before A-2's figures arrive.
    ASSERT_EVENTUALLY(!statement->loading());
    ASSERT_NE(statement->statement(), nullptr);
    EXPECT_DOUBLE_EQ(statement->statement()->closing, 700.0);
    EXPECT_TRUE(statement->statement_note().isEmpty());
}

// A receipt cancelled in the books (the Day Book's road) shows in the
// society's Audit Log with who cancelled it and why.
TEST_F(SocietyMoneyTest, TheAuditLogShowsTheBooksCancellationsWithWhoAndWhy)
{
    RWAMainWindow* w = society_window(auth::ROLE_ADMIN, {QStringLiteral("B-201")});
    // The ledger id is optional and is dereferenced here, which relies on society_window() having
    // added the flat with its companion ledger.
    const qint64 flat_ledger = *FlatsService(test_session(w->db(), w->company_id())).get_flat(flat_id(*w, QStringLiteral("B-201")))->ledger_id;
    const qint64 cash = ledger_named(*w, QStringLiteral("Cash"));
    // build_receipt() prepares the voucher and post() enters it; the posted result carries the id
    // and number that the log is checked against.
    const PostedVoucher receipt = w->engine().post(
        w->engine().build_receipt(QDate::currentDate().toString(Qt::ISODate), flat_ledger, cash, 6762, QStringLiteral("Cheque")));
    // Cancelled through the window's engine and not through a society page, so the entry looked
    // for below has to come from the books' side.
    w->engine().cancel_voucher(receipt.voucher_id, QStringLiteral("Cheque bounced"));

    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Audit Log")));
    auto* log = dynamic_cast<AuditLogPage*>(w->current_page());
    ASSERT_NE(log, nullptr);
    log->refresh();
    const int row = row_of(log->table(), AuditLogPage::COL_ACTION, QStringLiteral("cancel_voucher"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(held_text(log->table(), row, AuditLogPage::COL_USER), w->acting_user().name);
    EXPECT_EQ(held_text(log->table(), row, AuditLogPage::COL_SUMMARY),
              QStringLiteral("Cancelled %1: Cheque bounced").arg(receipt.voucher_number));
    // For this entry the id column shows the cancelled voucher's id, not the id of the log entry,
    // which is what detail() is given further down.
    EXPECT_EQ(held_text(log->table(), row, AuditLogPage::COL_ID), QString::number(receipt.voucher_id));
    // Its details are the books' own snapshot.
    const AuditLogService audit(test_session(w->db(), w->company_id()));
    // Only one voucher is cancelled in this test, so the action alone picks out a single entry.
    const QList<AuditEntry> cancels = audit.list(AuditFilter{10, QStringLiteral("cancel_voucher")});
    ASSERT_EQ(cancels.size(), 1);
    const std::optional<AuditEntry> detail = audit.detail(cancels[0].id);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->before_json);
    EXPECT_TRUE(detail->before_json->contains(QStringLiteral("Cheque bounced")));
}
