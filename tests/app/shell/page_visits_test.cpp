// Pages of the books in the society window are read again on a visit only
// when the books changed since: a voucher posted on the window's thread or
// by a worker on its own connection shows on the next visit, and a visit
// with nothing new reads nothing.

#include "tests/app/shell/society_window_support.h"

#include "app/services/users/auth.h"
#include "core/platform/date_format.h"
#include "ui/kit/record_table.h"
#include "ui/ledgers/ledger_balances_page.h"
#include "ui/reports/reports_page_books.h"

#include <thread>

namespace {

class PageVisitsTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        SignedInWindowTest::SetUp();
        w = window_for(auth::ROLE_TREASURER, [this](const CompanyContext& c) {
            AccountTree tree(c.db, c.company_id);
            LedgerFields bank;
            bank.is_bank = true;
            bank_id = tree.add_ledger(QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts"), bank);
            hall_id = tree.add_ledger(QStringLiteral("Hall Hire"), QStringLiteral("Other Income"));
        });
    }

    // A receipt of `amount` into the bank, posted on the calling thread.
    void post_receipt(const Database& db, double amount) const
    {
        VoucherEngine engine(db, w->company_id(), w->acting_user());
        engine.post(engine.build_receipt(date_format::local_today().toString(Qt::ISODate), hall_id, bank_id, amount));
    }

    // Shows another page, then `label` again; the statements that second
    // visit ran on the window's thread.
    quint64 revisit(const QString& label) const
    {
        EXPECT_TRUE(w->select_page_by_label(QStringLiteral("Members")));
        const quint64 before = Database::statements_run_on_this_thread();
        EXPECT_TRUE(w->select_page_by_label(label));
        return Database::statements_run_on_this_thread() - before;
    }

    RWAMainWindow* w = nullptr;
    qint64 bank_id = 0;
    qint64 hall_id = 0;
};

struct BooksPage {
    const char* label;
    // What the page shows of the bank: its balance, or its book's lines;
    // none for a page that shows no figure of it (only its reads count).
    std::function<double(QWidget*, qint64 bank)> figure;
};

TEST_F(PageVisitsTest, PostedVouchersShowOnTheNextVisitAndAnUnchangedVisitReadsNothing)
{
    const std::vector<BooksPage> pages = {
        {"Ledger Balances",
         [](QWidget* page, qint64 bank) {
             for (const LedgerBalancePage::Entry& e : dynamic_cast<LedgerBalancePage*>(page)->entries())
                 if (e.id == bank)
                     return e.balance;
             return -1.0;
         }},
        {"Bank Book",
         [](QWidget* page, qint64) {
             double lines = 0;
             for (const record_table::RecordTable* t : dynamic_cast<BankBookPage*>(page)->book_tables())
                 lines += t->row_count();
             return lines;
         }},
        {"Home", nullptr},
        {"Post Voucher", nullptr},
    };
    for (const BooksPage& p : pages) {
        SCOPED_TRACE(p.label);
        const QString label = QString::fromUtf8(p.label);
        ASSERT_TRUE(w->select_page_by_label(label));
        QWidget* page = w->page_widget(label);
        ASSERT_NE(page, nullptr);
        const auto figure = [&] { return p.figure ? p.figure(page, bank_id) : 0.0; };
        const double shown = figure();

        post_receipt(w->db(), 1000);
        EXPECT_GT(revisit(label), 0u);
        const double after_gui_post = figure();
        if (p.figure)
            EXPECT_NE(after_gui_post, shown) << "a voucher posted on the window's thread";

        EXPECT_EQ(revisit(label), 0u) << "nothing changed: nothing read";
        EXPECT_EQ(figure(), after_gui_post);

        const Database db = w->db();
        std::thread([&] {
            post_receipt(db, 250);
            db.close();
        }).join();
        EXPECT_GT(revisit(label), 0u);
        if (p.figure)
            EXPECT_NE(figure(), after_gui_post) << "a voucher posted by a worker on its own connection";
        EXPECT_EQ(revisit(label), 0u);

        // The page's own Refresh reads again whatever changed.
        const quint64 before = Database::statements_run_on_this_thread();
        dynamic_cast<ScreenPage*>(page)->refresh();
        EXPECT_GT(Database::statements_run_on_this_thread(), before);
    }
}

} // namespace
