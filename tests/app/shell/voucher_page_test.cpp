// The Post Voucher page in the society window: placed under Accounting,
// posting as the signed-in user, read-only without edit_accounts.

#include "app/shell/main_window.h"
#include "app/models/rwa_schema.h"
#include "app/services/users/auth.h"
#include "core/books/account_tree.h"
#include "core/books/bill_wise.h"
#include "core/books/voucher_engine.h"
#include "core/platform/app_release.h"
#include "core/platform/user_prefs.h"
#include "tests/app/shell/society_window_support.h"
#include "tests/support/eventually.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/shell/startup_prompts.h"
#include "ui/vouchers/bill_allocation_dialog.h"
#include "ui/vouchers/voucher_form.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Opens the society window on books that already hold a creditor, so that a payment can be filled
// in at once.
class SocietyVoucherPageTest : public SignedInWindowTest {
protected:
    // Adds the ledger "Power Co" through the base class's seeding callback. It hides the base
    // overloads, so a test that wants other seed data calls SignedInWindowTest::window_for by its
    // full name.
    RWAMainWindow* window_for(const char* role)
    {
        return SignedInWindowTest::window_for(role, [](const CompanyContext& company) {
            AccountTree(company.db, company.company_id)
                .add_ledger(QStringLiteral("Power Co"), QStringLiteral("Sundry Creditors"));
        });
    }
    // Gives null when the page is missing or is of another type, which is why callers check it
    // before use.
    static VoucherEntryPage* form_of(const MainWindow& w)
    {
        return qobject_cast<VoucherEntryPage*>(w.page_widget(QStringLiteral("Post Voucher")));
    }
    // Fills 250 paid to Power Co out of Cash. It leaves the voucher type alone, so a test that
    // cares about the type chooses it first.
    static void fill_payment(VoucherEntryPage* page)
    {
        page->parts().field1_ledger->set_ledger(QStringLiteral("Power Co"));
        page->parts().field2_ledger->set_ledger(QStringLiteral("Cash"));
        page->parts().amount_edit->setValue(250.0);
    }
    // Closes the next message box, noting its text.
    static void close_boxes_soon(QStringList* texts)
    {
        // Must be armed before the call that may open a box: a modal box blocks its caller, and
        // the timer then fires inside the box's own event loop. With no box up at that moment,
        // nothing is noted.
        QTimer::singleShot(50, [texts] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *texts << box->text();
                box->reject();
            }
        });
    }
};

TEST_F(SocietyVoucherPageTest, TreasurerPostsAsThemself)
{
    RWAMainWindow* w = window_for(auth::ROLE_TREASURER);
    VoucherEntryPage* page = form_of(*w);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(w->voucher_page(), page);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Post Voucher")));
    EXPECT_TRUE(page->parts().post_button->isEnabled());
    page->type_button(QStringLiteral("PAYMENT"))->click();
    fill_payment(page);
    prefs().set(QStringLiteral("after_post_toast"), false);
    QStringList boxes;
    close_boxes_soon(&boxes);
    page->post();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    // The join gives a row only if the voucher exists and the audit log holds its CREATE entry, so
    // one query proves the posting and names the user it was booked to.
    const std::optional<Row> row =
        w->db()
            .execute(QStringLiteral("SELECT v.voucher_type, a.user_id FROM vouchers v JOIN audit_log a "
                                    "ON a.record_id = v.id AND a.table_name = 'vouchers' AND a.action = 'CREATE'"))
            .fetchone();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text(u"voucher_type"), QStringLiteral("PAYMENT"));
    EXPECT_EQ(row->integer(u"user_id"), w->auth()->user_id());
}

TEST_F(SocietyVoucherPageTest, AuditorSeesAReadOnlyPageThatRefusesEveryWrite)
{
    RWAMainWindow* w = window_for(auth::ROLE_AUDITOR);
    VoucherEntryPage* page = form_of(*w);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->parts().post_button->isEnabled());
    EXPECT_FALSE(page->parts().multi_party_button->isEnabled());
    fill_payment(page);
    QStringList boxes;
    close_boxes_soon(&boxes);
    // The button is disabled, so post() is called directly to show that the page refuses by
    // itself.
    page->post();
    // Compares the whole list: exactly one box with exactly this text.
    EXPECT_EQ(boxes, QStringList({QStringLiteral("You do not have permission to change the accounts.")}));
    EXPECT_EQ(w->db().execute(QStringLiteral("SELECT COUNT(*) FROM vouchers")).scalar().toInt(), 0);
}

// Books brought in from elsewhere keep their debtors in groups below Sundry
// Debtors: such a debtor is offered on a receipt and its bill is settled.
TEST_F(SocietyVoucherPageTest, TreasurerTakesAReceiptFromADebtorOfAGroupBelowSundryDebtors)
{
    // Filled by the seeding callback below; it stays 0 if no bill was opened, which the check
    // after the window's making catches.
    qint64 bill = 0;
    RWAMainWindow* w = SignedInWindowTest::window_for(auth::ROLE_TREASURER, [&](const CompanyContext& company) {
        Transaction tx(company.db);
        // Copies company and nature from Sundry Debtors and takes that group's id as parent, so
        // the new group lies one level below it.
        tx.execute(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) SELECT company_id, "
                                  "'Delhi Debtors', id, nature FROM account_groups WHERE company_id = ? AND "
                                  "name = 'Sundry Debtors'"),
                   {company.company_id});
        // The group has to be in place before add_ledger looks it up by name.
        tx.commit();
        AccountTree tree(company.db, company.company_id);
        const qint64 mehta = tree.add_ledger(QStringLiteral("Mehta & Sons"), QStringLiteral("Delhi Debtors"));
        const qint64 income = tree.get_income_ledgers().value(0).id;
        VoucherEngine books(company.db, company.company_id, Actor::books_owner());
        // 1000 at 18% makes a bill of 1180 (1000 + 180), the amount the receipt below takes, so
        // the bill is settled to zero.
        books.post(books.build_sales(QStringLiteral("2025-04-02"), mehta, income, 1000, 18));
        bill = BillWiseEngine(company.db, company.company_id).open_bills(mehta).value(0).id;
    });
    ASSERT_NE(bill, 0);
    VoucherEntryPage* page = form_of(*w);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Post Voucher")));
    page->type_button(QStringLiteral("RECEIPT"))->click();
    page->parts().field1_ledger->set_ledger(QStringLiteral("Mehta & Sons"));
    ASSERT_TRUE(page->parts().field1_ledger->selected_id().has_value()) << "the debtor is not offered under Received from";
    page->parts().field2_ledger->set_ledger(QStringLiteral("Cash"));
    page->parts().amount_edit->setValue(1180.0);
    prefs().set(QStringLiteral("after_post_toast"), false);

    ModalDriver modals;
    // Set up before open_alloc_dialog, which shows a modal dialog. A failed ASSERT in here leaves
    // the callback alone, not the test.
    modals.then([](QWidget* dialog) {
        auto* d = qobject_cast<BillAllocationDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        d->apply();
    });
    // The allocation to the bill is made first; post() then books the receipt together with it.
    page->open_alloc_dialog();
    page->post();
    // Asks the database anew on each call, as the check below may have to try more than once
    // before the amount is settled.
    const auto pending = [&] {
        return w->db()
            .execute(QStringLiteral("SELECT pending_amount FROM bill_references WHERE id = ?"), {bill})
            .scalar()
            .toDouble();
    };
    ASSERT_EVENTUALLY_EQ(pending(), 0.0);
    EXPECT_EQ(modals.messages().size(), 0);
    EXPECT_EQ(w->db()
                  .execute(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'RECEIPT'"))
                  .scalar()
                  .toInt(),
              1);
}

} // namespace
