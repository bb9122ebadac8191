#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "core/platform/secret_box.h"
#include "core/statements/bank_feed.h"
#include "tests/support/simplefin_standin.h"
#include "tests/support/test_env.h"

#include <functional>

namespace {

// Takes the permission name from the code under test, so the two cannot drift apart.
Actor with_edit_accounts()
{
    Actor a;
    a.user_id = 7;
    a.name = QStringLiteral("Accountant");
    a.permissions = {QString::fromLatin1(bank_feed::PERMISSION)};
    return a;
}

Actor without_edit_accounts()
{
    Actor a;
    a.user_id = 8;
    a.name = QStringLiteral("Viewer");
    a.permissions = {QStringLiteral("view_reports")};
    return a;
}

class BankFeedTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        company = add_company(db, QStringLiteral("Green Park"));
        other_company = add_company(db, QStringLiteral("Blue Park"));
        AccountTree(db, company).seed_defaults();
        AccountTree(db, other_company).seed_defaults();
        // The first two seeded ledgers serve as link targets; a link can be saved on them whatever
        // kind of account they are. The fixed order makes ledger_a and ledger_b the same on each
        // run.
        const auto ids = db.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id=? ORDER BY id LIMIT 2"),
                                    {company})
                             .rows();
        ledger_a = ids[0].integer(u"id");
        ledger_b = ids[1].integer(u"id");
        other_ledger =
            db.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id=? LIMIT 1"), {other_company})
                .scalar()
                .toLongLong();
    }

    // All links share the bridge's access URL, so only company, ledger and account id tell them
    // apart.
    void save(qint64 company_id, qint64 ledger, const std::optional<QString>& account,
              const QString& label = QString())
    {
        bank_feed::save_connection(db, with_edit_accounts(), company_id, ledger, QString::fromLatin1(bank_feed::SIMPLEFIN),
                                   bridge.access_url(), account, label);
    }

    // Reads the raw column for all companies and does not go through access_token_of, so a test
    // sees what is really stored.
    QStringList stored_tokens() const
    {
        QStringList out;
        for (const Row& r : db.execute(QStringLiteral("SELECT access_token FROM bank_feed_connections")).rows())
            out << r.text(u"access_token");
        return out;
    }

    Database db = Database::at_path(env.path(QStringLiteral("feed.db")));
    SimpleFinStandin bridge;
    qint64 company = 0;
    qint64 other_company = 0;
    qint64 ledger_a = 0;
    qint64 ledger_b = 0;
    qint64 other_ledger = 0;
};

// Linking takes two steps at the bridge: a POST that trades the setup token for the access URL,
// then a GET that lists the accounts.
TEST_F(BankFeedTest, LinkingClaimsTheTokenAndListsTheAccounts)
{
    const auto link = bank_feed::begin_simplefin(with_edit_accounts(), bridge.setup_token());
    EXPECT_EQ(bridge.access_url(), link.access_url);
    ASSERT_EQ(2, link.accounts.size());
    EXPECT_EQ(QStringLiteral("ACT-1"), link.accounts[0].id.value_or(QString()));
    EXPECT_EQ(QStringLiteral("credit.example"), link.accounts[1].org);
    const auto requests = bridge.requests();
    ASSERT_EQ(2, requests.size());
    EXPECT_EQ(QStringLiteral("POST"), requests[0].method);
    EXPECT_EQ(QStringLiteral("GET"), requests[1].method);
    EXPECT_FALSE(requests[1].has_query);
    // Linking alone stores nothing. The connection exists only once save_connection is called with
    // a chosen ledger.
    EXPECT_TRUE(bank_feed::connections_for(db, company).isEmpty());
}

TEST_F(BankFeedTest, EveryChangeNeedsEditAccounts)
{
    // Gives the remove case a real link, so that its survival at the end proves the refusal.
    save(company, ledger_a, QStringLiteral("ACT-1"));
    const qint64 id = bank_feed::connections_for(db, company).first().id;
    const struct {
        const char* what;
        std::function<void(const Actor&)> act;
        QString sentence;
    } cases[] = {
        {"link", [&](const Actor& a) { bank_feed::begin_simplefin(a, bridge.setup_token()); },
         QStringLiteral("You do not have permission to link a bank feed.")},
        {"save",
         [&](const Actor& a) {
             bank_feed::save_connection(db, a, company, ledger_b, QStringLiteral("simplefin"), bridge.access_url(),
                                        QStringLiteral("ACT-2"));
         },
         QStringLiteral("You do not have permission to link a bank feed.")},
        {"remove", [&](const Actor& a) { bank_feed::remove_connection(db, a, company, id); },
         QStringLiteral("You do not have permission to remove a bank feed.")},
    };
    for (const auto& c : cases) {
        // A default Actor must be turned away with the same sentence as a named user who lacks the
        // permission.
        for (const Actor& refused : {without_edit_accounts(), Actor{}})
            EXPECT_EQ(c.sentence, user_error_of([&] { c.act(refused); })) << c.what;
    }
    // The permission is checked before anything is sent, so a refused user does not use up the
    // one-time setup token.
    EXPECT_TRUE(bridge.requests().isEmpty());
    ASSERT_EQ(1, bank_feed::connections_for(db, company).size());
    EXPECT_EQ(id, bank_feed::connections_for(db, company).first().id);
}

TEST_F(BankFeedTest, TheAccessUrlIsStoredOnlyProtected)
{
    save(company, ledger_a, QStringLiteral("ACT-1"), QStringLiteral("Checking"));
    const QStringList stored = stored_tokens();
    ASSERT_EQ(1, stored.size());
    EXPECT_TRUE(SecretBox::is_protected(stored.first()));
    // The access URL carries the user name and password, so neither may be found in the stored
    // text.
    for (const char* secret : {SimpleFinStandin::USER, SimpleFinStandin::PASSWORD})
        EXPECT_FALSE(stored.first().contains(QLatin1String(secret)));

    const auto connections = bank_feed::connections_for(db, company);
    ASSERT_EQ(1, connections.size());
    const auto& c = connections.first();
    EXPECT_EQ(company, c.company_id);
    EXPECT_EQ(ledger_a, c.bank_ledger_id);
    EXPECT_EQ(QStringLiteral("simplefin"), c.provider);
    EXPECT_EQ(QStringLiteral("ACT-1"), c.feed_account_id.value_or(QString()));
    EXPECT_EQ(QStringLiteral("Checking"), c.label);
    // Stays unset until a first pull, whereas the creation time is filled in on saving.
    EXPECT_FALSE(c.last_pulled_at);
    EXPECT_FALSE(c.created_at.isEmpty());
    EXPECT_EQ(bridge.access_url(), bank_feed::access_token_of(c));

    // A value in clear from an older file is read unchanged.
    db.execute(QStringLiteral("UPDATE bank_feed_connections SET access_token=?"), {bridge.access_url()});
    db.commit();
    EXPECT_EQ(bridge.access_url(), bank_feed::access_token_of(bank_feed::connections_for(db, company).first()));
}

TEST_F(BankFeedTest, SavingAgainReplacesTheSameLinkOnly)
{
    save(company, ledger_a, QStringLiteral("ACT-1"), QStringLiteral("first"));
    const qint64 first_id = bank_feed::connections_for(db, company).first().id;
    // Sets a pull time so that the check below can show it is not carried over to the replacement.
    db.execute(QStringLiteral("UPDATE bank_feed_connections SET last_pulled_at='2024-03-01 10:00:00'"));
    db.commit();
    save(company, ledger_a, QStringLiteral("ACT-1"), QStringLiteral("second"));
    save(company, ledger_b, QStringLiteral("ACT-1"));
    // Links without an account id never count as the same.
    save(company, ledger_a, std::nullopt);
    save(company, ledger_a, std::nullopt);
    save(other_company, other_ledger, QStringLiteral("ACT-1"));

    // Six saves for this company's ledgers and the other one leave four links here: ACT-1 on
    // ledger_a, saved twice and kept once, ACT-1 on ledger_b, and two without an account id.
    const auto all = bank_feed::connections_for(db, company);
    ASSERT_EQ(4, all.size());
    // The replacement is a new row with a higher id, so an id held from before the second save no
    // longer finds the link.
    EXPECT_GT(all[0].id, first_id);
    EXPECT_EQ(QStringLiteral("second"), all[0].label);
    EXPECT_FALSE(all[0].last_pulled_at);
    for (int i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].id, all[i].id);
    EXPECT_FALSE(all[2].feed_account_id);

    // The optional ledger argument narrows the list to one ledger's links.
    const auto of_b = bank_feed::connections_for(db, company, ledger_b);
    ASSERT_EQ(1, of_b.size());
    EXPECT_EQ(ledger_b, of_b.first().bank_ledger_id);
    EXPECT_EQ(1, bank_feed::connections_for(db, other_company).size());
}

TEST_F(BankFeedTest, RemovingTouchesOnlyTheCompanysOwnLink)
{
    save(company, ledger_a, QStringLiteral("ACT-1"));
    save(other_company, other_ledger, QStringLiteral("ACT-1"));
    const qint64 mine = bank_feed::connections_for(db, company).first().id;
    const qint64 theirs = bank_feed::connections_for(db, other_company).first().id;

    // Another company's id is ignored without an error, and so is the next one, which is larger
    // than both ids and matches no row.
    bank_feed::remove_connection(db, with_edit_accounts(), company, theirs);
    bank_feed::remove_connection(db, with_edit_accounts(), company, theirs + mine + 100);
    EXPECT_EQ(1, bank_feed::connections_for(db, other_company).size());
    EXPECT_EQ(1, bank_feed::connections_for(db, company).size());

    bank_feed::remove_connection(db, with_edit_accounts(), company, mine);
    EXPECT_TRUE(bank_feed::connections_for(db, company).isEmpty());
    // Counts tokens over the whole table: the one left belongs to the other company.
    EXPECT_EQ(1, stored_tokens().size());
}

} // namespace
