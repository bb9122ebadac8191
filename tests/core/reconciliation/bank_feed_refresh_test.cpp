#include "tests/core/reconciliation/bank_books_fixture.h"

#include "core/platform/date_format.h"
#include "core/platform/secret_box.h"
#include "core/reconciliation/bank_feed_refresh.h"
#include "tests/support/simplefin_standin.h"

#include <functional>

namespace {

// GoogleTest builds a new fixture object for each test, so the bridge's queued replies and request
// log do not carry over from one test to the next.
class BankFeedRefreshTest : public BankBooksFixture {
protected:
    // The connection as the screen reads it back.
    bank_feed::FeedConnection link(const std::optional<QString>& account, const QString& provider = QStringLiteral("simplefin"))
    {
        // An account of std::nullopt saves a connection that names no account; which account it
        // then covers is decided at the pull, from what the access holds.
        bank_feed::save_connection(*db, clerk, company, hdfc, provider, bridge.access_url(), account,
                                   QStringLiteral("Checking"));
        // One ledger can have several connections, as in the refusals test, so this relies on the
        // list ending with the connection saved just above.
        return bank_feed::connections_for(*db, company, hdfc).last();
    }
    // Without an actor the pull runs on the fixture's own reconciler, whose user is the clerk.
    // With one, a second reconciler is built on that actor's session, so the permission check sees
    // that user instead.
    QVector<bank_feed::RefreshRow> pull(const bank_feed::FeedConnection& c, const std::optional<QString>& from = {},
                                        const std::optional<QString>& to = {}, const Actor* who = nullptr)
    {
        if (!who)
            return bank_feed::refresh(*reco, c, from, to);
        bank_reco::BankReconciler as_user(session_for(*who));
        return bank_feed::refresh(as_user, c, from, to);
    }
    // Null until a pull of this connection has run to its end; a refused pull leaves it null.
    QVariant last_pulled(qint64 connection_id) const
    {
        return scalar(QStringLiteral("SELECT last_pulled_at FROM bank_feed_connections WHERE id = ?"), {connection_id});
    }
    // Counts account fetches in the bridge's log, leaving out requests to other paths. Callers
    // compare the number before and after a pull, since earlier pulls of the same test stay in the
    // log.
    int account_requests() const
    {
        int n = 0;
        for (const auto& r : bridge.requests())
            n += r.path.endsWith(QLatin1String("/accounts"));
        return n;
    }
    // One account of a fetch reply.
    static QByteArray account(const char* id_json, const char* name_json, const char* org_json,
                              const char* transactions = "[]", const char* balance = "\"100.00\"")
    {
        // The arguments are pasted in as raw JSON, so the caller writes the quotes: "\"A\"" gives
        // a text id, "123" a numeric one and "null" a missing name. That is how the tests reach
        // the different JSON types.
        return QByteArray("{\"id\": ") + id_json + ", \"name\": " + name_json + ", \"org\": " + org_json
               + ", \"currency\": \"INR\", \"balance\": " + balance + ", \"transactions\": " + transactions + "}";
    }
    // Adds one reply to the bridge. Three calls before three pulls serve the first, second and
    // third pull in that order.
    void accounts(const QList<QByteArray>& list)
    {
        HttpStandinReply r;
        r.body = "{\"errors\": [], \"accounts\": [" + list.join(", ") + "]}";
        bridge.accounts_reply(r);
    }
    // The stamps are epoch seconds for midnight UTC on 1 and 2 March 2024. The two entries differ
    // on purpose in shape: one is negative with a description, the other has a grouped amount and
    // a payee in its place.
    static constexpr const char* TWO_TRANSACTIONS =
        R"([{"id": "T-1", "posted": 1709251200, "amount": "-12.50", "description": "Coffee shop"},
            {"id": "T-2", "posted": 1709337600, "amount": "1,200.00", "payee": "Payroll"}])";

    // When a test queues nothing, the bridge answers with accounts of its own: two of them, ACT-1
    // being the one named "Checking".
    SimpleFinStandin bridge;
};

} // namespace

TEST_F(BankFeedRefreshTest, ALinkedAccountIsImportedAndMatchedForTheUser)
{
    // The books hold this one payment, so of the two lines pulled one can be matched and the other
    // has to stay unmatched.
    const qint64 coffee = payment(QStringLiteral("2024-03-01"), 12.50);
    const bank_feed::FeedConnection c = link(QStringLiteral("ACT-1"));

    const auto rows = pull(c, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));

    ASSERT_EQ(1, rows.size()) << "only the linked account of the two";
    EXPECT_EQ(QStringLiteral("Checking"), rows[0].account);
    EXPECT_EQ(2, rows[0].lines);
    ASSERT_NE(0, rows[0].statement_id);
    ASSERT_TRUE(rows[0].result.has_value());
    EXPECT_EQ(1, rows[0].result->matched);
    EXPECT_EQ(1, rows[0].result->unmatched_stmt);
    const auto s = db->execute(QStringLiteral("SELECT * FROM bank_statements WHERE id = ?"), {rows[0].statement_id})
                       .fetchone();
    EXPECT_EQ(QStringLiteral("SimpleFIN · First Demo Bank · Checking"), s->text(u"file_name"));
    EXPECT_EQ(QStringLiteral("FEED"), s->text(u"import_method"));
    EXPECT_TRUE(s->is_null(u"statement_closing")) << "the bridge's balance is today's, not March's";
    const Row matched = stmt_line(line_ids(rows[0].statement_id)[0]);
    EXPECT_EQ(coffee, matched.integer(u"matched_voucher_line_id"));
    // The matching runs as the user who pulled, so both sides of the pair, the statement line and
    // the book line, carry the clerk's id.
    EXPECT_EQ(clerk.user_id, matched.integer(u"resolved_by_user_id"));
    EXPECT_EQ(clerk.user_id, book_line(coffee).integer(u"cleared_by_user_id"));
    EXPECT_FALSE(last_pulled(c.id).isNull());

    const auto request = bridge.requests().last();
    // The window travels as epoch seconds, so the start is compared with the same conversion and
    // not with the ISO text.
    EXPECT_EQ(QString::number(simplefin::iso_to_epoch(QStringLiteral("2024-03-01"))), request.query.value("start-date"));
    // The window's last day is asked for whole.
    EXPECT_GT(request.query.value("end-date").toLongLong(), simplefin::iso_to_epoch(QStringLiteral("2024-03-31")));

    // The same window again: nothing new, no matching.
    const auto again = pull(c, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));
    ASSERT_EQ(1, again.size());
    // A statement id of 0 means that nothing was stored. The line count still tells what the feed
    // returned, so 2 lines with id 0 reads as "seen, but known already".
    EXPECT_EQ(0, again[0].statement_id);
    EXPECT_EQ(2, again[0].lines);
    EXPECT_FALSE(again[0].result.has_value());
}

// Two pulls whose windows overlap, then the account linked again (the bridge
// gives it a new id; its transactions keep theirs, and lists one twice):
// each transaction is stored once, found by the feed's own id.
TEST_F(BankFeedRefreshTest, ATransactionPulledTwiceIsStoredOnce)
{
    // Writes a JSON transaction list in which the day serves as date and amount: {"T-2", 12}
    // becomes T-2, posted on 2024-03-12, amount -12.00. The same pair therefore gives the same
    // transaction in whichever reply it appears.
    const auto transactions = [](const QList<std::pair<const char*, int>>& list) {
        QByteArrayList out;
        for (const auto& [id, day] : list) {
            // Width 2 with a zero fill keeps the text a valid ISO date: day 1 gives 2024-03-01,
            // not 2024-03-1.
            const QString posted = QStringLiteral("2024-03-%1").arg(day, 2, 10, QLatin1Char('0'));
            out << QByteArray("{\"id\": \"") + id + "\", \"posted\": "
                       + QByteArray::number(simplefin::iso_to_epoch(posted)) + ", \"amount\": \"-"
                       + QByteArray::number(day) + ".00\", \"description\": \"Card " + id + "\"}";
        }
        return QByteArray("[" + out.join(", ") + "]");
    };
    const QByteArray bank = R"({"name": "First Demo Bank"})";
    const QByteArray first_window = transactions({{"T-1", 1}, {"T-2", 12}});
    const QByteArray second_window = transactions({{"T-2", 12}, {"T-3", 20}});
    // T-1 and T-3 are known from the first link and T-4 is new but listed twice, so this reply
    // tests repeats against the store and repeats within one reply.
    const QByteArray after_relink = transactions({{"T-1", 1}, {"T-3", 20}, {"T-4", 28}, {"T-4", 28}});
    accounts({account("\"ACT-1\"", "\"Checking\"", bank, first_window.constData())});
    accounts({account("\"ACT-1\"", "\"Checking\"", bank, second_window.constData())});
    accounts({account("\"ACT-9\"", "\"Checking\"", bank, after_relink.constData())});

    const bank_feed::FeedConnection first = link(QStringLiteral("ACT-1"));
    const auto early = pull(first, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-15"));
    // The windows share 10 to 15 March, and T-2 of 12 March lies in both, so it comes back here a
    // second time beside the new T-3.
    const auto late = pull(first, QStringLiteral("2024-03-10"), QStringLiteral("2024-03-31"));
    const auto relinked =
        pull(link(QStringLiteral("ACT-9")), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));
    for (const auto* rows : {&early, &late, &relinked}) {
        ASSERT_EQ(rows->size(), 1);
        // Each pull brings something new (T-1 and T-2, then T-3, then T-4), so each has to store a
        // statement even though the later ones also carry known transactions.
        EXPECT_NE(rows->first().statement_id, 0);
    }
    QStringList stored;
    // Selects by bank ledger and not by connection, so lines from both links are counted together.
    // The feed's own transaction id is kept as the line's reference, and a second copy would show
    // up as a repeated entry.
    for (const Row& r : db->execute(QStringLiteral("SELECT l.reference FROM bank_statement_lines l JOIN bank_statements s "
                                                   "ON s.id = l.statement_id WHERE s.bank_ledger_id = ? "
                                                   "ORDER BY l.txn_date, l.id"),
                                    {hdfc})
                            .rows())
        stored << r.text(u"reference");
    EXPECT_EQ(stored, QStringList({"T-1", "T-2", "T-3", "T-4"}));
}

TEST_F(BankFeedRefreshTest, TheBridgesBalanceClosesOnlyAWindowThatReachesToday)
{
    // The feed's balance is the one of the moment of the pull. It can close a window that includes
    // today, but says nothing about a window that ended yesterday.
    const QDate today = date_format::local_today();
    struct Case {
        std::optional<QString> end;
        std::optional<double> closing;
    };
    const Case cases[] = {
        {today.addDays(-1).toString(Qt::ISODate), std::nullopt},
        {today.toString(Qt::ISODate), 1520.75},
        {today.addDays(3).toString(Qt::ISODate), 1520.75},
        {std::nullopt, 1520.75},
    };
    const bank_feed::FeedConnection c = link(QStringLiteral("ACT-1"));
    for (const Case& cs : cases) {
        // Without this the second case would find its transactions stored already, get statement
        // id 0 and have no closing to read.
        exec(QStringLiteral("DELETE FROM bank_statements"));
        const auto rows = pull(c, std::nullopt, cs.end);
        ASSERT_EQ(1, rows.size());
        const QVariant closing = scalar(QStringLiteral("SELECT statement_closing FROM bank_statements WHERE id = ?"),
                                        {rows[0].statement_id});
        EXPECT_EQ(cs.closing.has_value(), !closing.isNull()) << cs.end.value_or(QStringLiteral("open")).toStdString();
        if (cs.closing)
            EXPECT_DOUBLE_EQ(*cs.closing, closing.toDouble());
    }
}

TEST_F(BankFeedRefreshTest, WhichAccountsAConnectionCovers)
{
    const QByteArray first_bank = R"({"name": "First Demo Bank"})";
    const QByteArray no_name = R"({"domain": "bank.example"})";
    // The number of labels is the number of rows expected back. An empty label stands for a row
    // without a statement, while an empty list means that no row comes back at all.
    struct Case {
        const char* what;
        QList<QByteArray> accounts;
        std::optional<QString> target;
        QStringList labels; // "" for an account that gave no statement
    };
    // A label is made of provider, bank and account name. A bank without a name leaves its place
    // empty between the dots, and an account without a name leaves the label ending in the last
    // dot, with no space after it.
    const Case cases[] = {
        {"a numeric id matches its text", {account("123", "\"Checking\"", first_bank, TWO_TRANSACTIONS)},
         QStringLiteral("123"), {QStringLiteral("SimpleFIN · First Demo Bank · Checking")}},
        {"no account named: the access's only one", {account("\"A\"", "\"Checking\"", no_name, TWO_TRANSACTIONS)},
         std::nullopt, {QStringLiteral("SimpleFIN ·  · Checking")}},
        {"an account without a name", {account("\"A\"", "null", first_bank, TWO_TRANSACTIONS)}, QStringLiteral("A"),
         {QStringLiteral("SimpleFIN · First Demo Bank ·")}},
        {"an account without transactions", {account("\"A\"", "\"Checking\"", first_bank)}, QStringLiteral("A"),
         {QString()}},
        {"a target the access does not hold", {account("\"A\"", "\"Checking\"", first_bank, TWO_TRANSACTIONS)},
         QStringLiteral("B"), {}},
    };
    for (const Case& c : cases) {
        // The cases reuse the ids T-1 and T-2, so statements left from the case before would make
        // them known and nothing would be stored. Old connections go too, leaving the case's own
        // link as the ledger's single one.
        exec(QStringLiteral("DELETE FROM bank_statements"));
        exec(QStringLiteral("DELETE FROM bank_feed_connections"));
        accounts(c.accounts);
        const bank_feed::FeedConnection conn = link(c.target);
        const auto rows = pull(conn);
        // This has to be an ASSERT: the loop below indexes labels by row, and a surplus row would
        // run past the end of the list.
        ASSERT_EQ(c.labels.size(), rows.size()) << c.what;
        for (int i = 0; i < rows.size(); ++i) {
            if (c.labels[i].isEmpty()) {
                EXPECT_EQ(0, rows[i].statement_id) << c.what;
                EXPECT_EQ(0, rows[i].lines) << c.what;
                EXPECT_FALSE(rows[i].result.has_value()) << c.what;
                continue;
            }
            EXPECT_EQ(c.labels[i], scalar(QStringLiteral("SELECT file_name FROM bank_statements WHERE id = ?"),
                                          {rows[i].statement_id})
                                       .toString())
                << c.what;
        }
        // The stamp records that the pull finished, not that it found something: it is set as well
        // for an account without transactions and for a target the access does not hold.
        EXPECT_FALSE(last_pulled(conn.id).isNull()) << c.what;
    }
}

TEST_F(BankFeedRefreshTest, RefusalsFetchAndWriteNothing)
{
    const bank_feed::FeedConnection every_account = link(std::nullopt);
    const bank_feed::FeedConnection other_provider = link(QStringLiteral("ACT-1"), QStringLiteral("plaid"));
    // Its token is replaced below in this copy alone; the saved row keeps the one that link()
    // stored.
    bank_feed::FeedConnection elsewhere = link(QStringLiteral("ACT-2"));
    // Protected with a key this user does not hold.
    elsewhere.access_token = SecretBox(env.path(QStringLiteral("another-user.key"))).protect(bridge.access_url());
    const bank_feed::FeedConnection fine = link(QStringLiteral("ACT-1"));
    // link() saves for the fixture's company, so the connection of the other company is saved
    // directly. The pull then hands it to a reconciler whose session belongs to the first company.
    bank_feed::save_connection(*db, clerk, other_company, other_bank, QStringLiteral("simplefin"), bridge.access_url(),
                               QStringLiteral("ACT-1"));
    const bank_feed::FeedConnection theirs = bank_feed::connections_for(*db, other_company).first();

    // fetched tells whether the refusal needs the bridge's answer. It is true just for the last
    // case, because the number of accounts in the access is known after the fetch and not before.
    struct Case {
        const char* what;
        std::function<void()> pull;
        QString refusal;
        bool fetched;
    };
    const Case cases[] = {
        {"another provider", [&] { pull(other_provider); },
         QStringLiteral("Refresh not yet implemented for provider 'plaid'."), false},
        {"a link made elsewhere", [&] { pull(elsewhere); },
         QStringLiteral("This bank feed was linked on another computer or user account. Link it again."), false},
        {"another company's connection", [&] { pull(theirs); }, QStringLiteral("Bank feed connection not found."),
         false},
        {"a user who may not edit accounts", [&] { pull(fine, {}, {}, &viewer); },
         QStringLiteral("You do not have permission to pull a bank feed."), false},
        {"no account named and several in the access", [&] { pull(every_account); },
         QStringLiteral("This bank feed names no account, and its access holds 2 accounts. Link it again and pick one "
                        "account."),
         true},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so the comparison below measures this pull by itself: a
        // difference of 0 for a refusal ahead of the fetch, 1 for one after it.
        const int requests = account_requests();
        EXPECT_EQ(c.refusal, user_error_of(c.pull)) << c.what;
        EXPECT_EQ(requests + (c.fetched ? 1 : 0), account_requests()) << c.what;
    }
    // Checked once after the five refusals, so it also covers the case that did fetch: having the
    // reply in hand must still store no statement and stamp no connection.
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM bank_statements")));
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM bank_feed_connections WHERE last_pulled_at IS NOT NULL")));
}
