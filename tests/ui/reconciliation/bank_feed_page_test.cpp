// The bank feed on the bank reconciliation page: the link dialog against the
// SimpleFIN stand-in, one link per ledger, and a pull that lands on the
// review with its own balance check.

#include "core/country/country.h"
#include "tests/support/qstring_print.h"
#include "tests/support/simplefin_standin.h"
#include "tests/ui/reconciliation/bank_page_support.h"
#include "ui/reconciliation/bank_feed_connect.h"

#include <QComboBox>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>

class BankFeedPageTest : public BankPageTest {
protected:
    void link(const QString& account, const QString& label)
    {
        bank_feed::save_connection(*db, clerk, company, hdfc, QStringLiteral("simplefin"), bridge.access_url(), account,
                                   label);
    }
    SimpleFinStandin bridge;
};

// The feed's provider serves US banks: an Indian company's page offers no
// feed to connect, a US company's does.
TEST_F(BankFeedPageTest, TheFeedIsOfferedOnlyWhereItServesTheCompanysBanks)
{
    for (const char* code : {"IN", "US"}) {
        SCOPED_TRACE(code);
        // Set before the page is made, and each country gets a new page.
        country::set_active(QString::fromLatin1(code));
        auto p = make_page();
        p->resize(1366, 768);
        p->show();
        // Wrapping one side in std::string compares the text; two plain char pointers would
        // compare addresses.
        const bool offered = code == std::string("US");
        EXPECT_EQ(p->feed_card->isVisibleTo(p.get()), offered);
        EXPECT_EQ(p->feed().status()->isVisibleTo(p.get()), offered);
        save_theme_shots(p.get(), QStringLiteral("bank_page_feed_%1").arg(QString::fromLatin1(code).toLower()));
    }
}

TEST_F(BankFeedPageTest, TheDialogClaimsATokenAndListsTheAccountsOrNone)
{
    SimpleFinConnectDialog d(clerk);
    // Blanks alone count as no token: the message is there at once, without a wait, and no access
    // URL is set.
    d.token_edit->setText(QStringLiteral("   "));
    d.do_connect();
    EXPECT_EQ(d.status_label->text(), "Paste a setup token first.");
    EXPECT_TRUE(d.access_url.isEmpty());

    d.token_edit->setText(bridge.setup_token());
    d.do_connect();
    // Must be checked before the wait below, since the button comes back on once the reply is
    // handled.
    EXPECT_FALSE(d.connect_btn->isEnabled());
    ASSERT_EVENTUALLY(d.connect_btn->isEnabled());
    EXPECT_EQ(d.access_url, bridge.access_url());
    EXPECT_EQ(d.acct_combo->count(), 2);
    // The dialog is never shown, so isVisible() would be false whatever its state; isHidden()
    // tells whether the combo itself was hidden.
    EXPECT_FALSE(d.acct_combo->isHidden());
    EXPECT_TRUE(d.save_btn->isEnabled());
    EXPECT_TRUE(d.status_label->text().startsWith("Connected \u2014 2 account(s)."));

    // A second connect that returns no accounts leaves nothing to save.
    d.on_connected({QStringLiteral("https://other@127.0.0.1/x"), {}});
    // The two accounts of the first connect must go as well, or one of them could be saved under
    // the new access URL.
    EXPECT_EQ(d.status_label->text(), "Connected, but no accounts were returned.");
    EXPECT_EQ(d.acct_combo->count(), 0);
    EXPECT_TRUE(d.acct_combo->isHidden());
    EXPECT_FALSE(d.save_btn->isEnabled());
}

TEST_F(BankFeedPageTest, SavingALinkReplacesTheLedgersEarlierOnes)
{
    auto s = seams();
    int n = 0;
    // Takes the place of running the dialog: it fills in the fields a user's choice would set and
    // returns true for accepted. The counter makes the first link ACT-1 and the second ACT-2, so
    // the surviving one can be told apart.
    s.run_connect = [this, &n](SimpleFinConnectDialog& d) {
        d.access_url = bridge.access_url();
        d.account_id = QStringLiteral("ACT-%1").arg(++n);
        d.label = QStringLiteral("First Bank \u00B7 Account %1 (0 txns)").arg(n);
        return true;
    };
    BankReconciliationPage p(CompanySession(*db, company, {}, {}, clerk), nullptr, nullptr, s);
    p.on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
    p.feed().connect_feed();
    p.feed().connect_feed();
    const auto links = bank_feed::connections_for(*db, company, hdfc);
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].feed_account_id, QStringLiteral("ACT-2"));
    EXPECT_EQ(p.feed().status()->text(),
              "Connected: First Bank \u00B7 Account 2 (0 txns). Click \u2018Refresh feed\u2019 to pull transactions.");
}

TEST_F(BankFeedPageTest, APullLandsOnTheReviewWithItsOwnCheckNotAnEarlierImports)
{
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_file());
    // The premise of the test: the dropped file leaves a balanced banner, which the pull must then
    // replace.
    ASSERT_TRUE(p->extract_banner->text().endsWith(QStringLiteral(" \u00B7 BALANCED")));

    // The stand-in's checking account: two transactions early in March 2024.
    link(QStringLiteral("ACT-1"), QStringLiteral("First Bank \u00B7 Checking (2 txns)"));
    set_period(*p, "2024-03-01", "2024-03-31");
    p->feed().refresh();
    // Read before settle(), while the pull is still under way.
    EXPECT_EQ(p->feed().status()->text(), "Pulling transactions\u2026");
    EXPECT_FALSE(p->feed().refresh_button()->isEnabled());
    settle(*p);
    EXPECT_EQ(p->feed().status()->text().toStdString(), "Pulled 1 account(s); 1 new statement(s) imported.");
    EXPECT_EQ(p->stack_pages->currentWidget(), p->review_page);
    // The review takes the pulled statement's own period.
    ASSERT_TRUE(p->current_statement_id);
    const StatementRecord pulled = *reco->get_statement(*p->current_statement_id);
    EXPECT_EQ(pulled.import_method, "FEED");
    EXPECT_EQ(p->statement_from, pulled.period_from);
    EXPECT_EQ(p->statement_to, pulled.period_to);
    EXPECT_TRUE(p->statement_from.startsWith("2024-03"));
    EXPECT_FALSE(p->status_lbl->text().contains(QStringLiteral("1,500.00")));
    EXPECT_FALSE(p->extract_banner->text().endsWith(QStringLiteral(" \u00B7 BALANCED")));
    // The dropped April file and the pulled statement.
    EXPECT_EQ(p->imports_table->row_count(), 2);
    // The tabs show the pulled statement's two lines, read with the pull.
    EXPECT_EQ(held_rows(p->matched_table) + held_rows(p->unmatched_stmt_table), 2);
    EXPECT_EQ(p->tabs_tabs->tabText(1), QStringLiteral("Unmatched Statement (%1)").arg(held_rows(p->unmatched_stmt_table)));
    EXPECT_TRUE(asked.isEmpty());

    // The same period again: transactions already imported do not make another statement.
    p->feed().refresh();
    settle(*p);
    EXPECT_EQ(p->feed().status()->text(), "Up to date \u2014 no new transactions.");
}

TEST_F(BankFeedPageTest, AFailedPullShowsNoCredentials)
{
    bridge.expect_credentials(QStringLiteral("someone"), QStringLiteral("else"));
    link(QStringLiteral("ACT-1"), QStringLiteral("Checking"));
    auto p = make_page();
    pick_hdfc_april(*p);
    p->feed().refresh();
    settle(*p);
    EXPECT_TRUE(p->feed().status()->text().startsWith("Feed refresh failed: "));
    // The access URL can carry the login, so an error text that quotes it would show the password
    // on the page.
    EXPECT_FALSE(p->feed().status()->text().contains(QLatin1String(SimpleFinStandin::PASSWORD)));
    // The button must come back after a failure too, or the user could not try again.
    EXPECT_TRUE(p->feed().refresh_button()->isEnabled());
    EXPECT_EQ(p->stack_pages->currentWidget(), p->setup_page);
}
