#include "core/statements/simplefin_client.h"
#include "tests/support/simplefin_standin.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_env.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using simplefin::Json;

qint64 utc_seconds(const QString& iso_date_time)
{
    return QDateTime::fromString(iso_date_time, Qt::ISODate).toTimeZone(QTimeZone::utc()).toSecsSinceEpoch();
}

QString token_of(const QByteArray& decoded)
{
    return QString::fromLatin1(decoded.toBase64());
}

// The sentence of the SimpleFinError that f throws; a test failure otherwise.
QString simplefin_error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const simplefin::SimpleFinError& e) {
        return e.message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a SimpleFinError: " << e.what();
        return QString();
    }
    ADD_FAILURE() << "nothing was thrown";
    return QString();
}

// Every form in which the stand-in's credentials could leak into a text.
void expect_no_secret(const QString& text)
{
    const QString user = QString::fromLatin1(SimpleFinStandin::USER);
    const QString password = QString::fromLatin1(SimpleFinStandin::PASSWORD);
    for (const QString& secret : {user, password, QString::fromLatin1((user + ":" + password).toUtf8().toBase64())})
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
}

class SimpleFinClientTest : public TempEnvTest {
protected:
    SimpleFinStandin bridge;
};

// ------------------------------------------------------------------ claim

TEST_F(SimpleFinClientTest, ClaimPostsEmptyBodyAndGivesTheAccessUrl)
{
    // A token pasted with a line break in the middle claims the same address.
    QString broken = bridge.setup_token();
    broken.insert(10, QStringLiteral("\r\n "));
    for (const QString& token : QStringList{bridge.setup_token(), QStringLiteral("  ") + broken + QStringLiteral("\n")}) {
        EXPECT_EQ(bridge.access_url(), simplefin::claim_setup_token(token));
    }
    const auto requests = bridge.requests();
    ASSERT_EQ(2, requests.size());
    for (const auto& r : requests) {
        EXPECT_EQ(QStringLiteral("POST"), r.method);
        EXPECT_EQ(QLatin1String(SimpleFinStandin::CLAIM_PATH), r.path);
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_EQ(simplefin::user_agent(), r.headers.value(QStringLiteral("user-agent")));
        EXPECT_FALSE(r.headers.contains(QStringLiteral("authorization")));
    }
    EXPECT_TRUE(simplefin::user_agent().startsWith(QStringLiteral("Mozilla/5.0 (compatible; AccTarsk-BooksQelvo/1.0; +https://")));
}

TEST_F(SimpleFinClientTest, ClaimRefusesBadTokensWithoutSendingAnything)
{
    const struct {
        QString token;
        QString error;
    } cases[] = {
        {QString(), QStringLiteral("Empty setup token.")},
        {QStringLiteral(" \n\t "), QStringLiteral("Empty setup token.")},
        {QStringLiteral("abc"), QStringLiteral("Setup token is not valid base64.")},
        {QStringLiteral("ab=c"), QStringLiteral("Setup token is not valid base64.")},
        {token_of("\xff\xfe\xfd"), QStringLiteral("Setup token is not valid base64.")},
        {token_of("ftp://127.0.0.1/claim"), QStringLiteral("Setup token did not decode to a claim URL.")},
        // The claim address is a credential: plain http only to this computer.
        {token_of("http://bridge.example/claim/abc"), QStringLiteral("Setup token did not decode to a claim URL.")},
        {token_of("http://10.1.2.3:8080/claim/abc"), QStringLiteral("Setup token did not decode to a claim URL.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error, simplefin_error_of([&] { simplefin::claim_setup_token(c.token); })) << c.token.toStdString();
    EXPECT_THROW(simplefin::claim_setup_token(token_of("httpbridge")), simplefin::AddressOrDateError);
    EXPECT_TRUE(bridge.requests().isEmpty());
}

TEST_F(SimpleFinClientTest, ClaimRepliesThatGiveNoUsableAccessUrlFail)
{
    const QString invalid = QStringLiteral("Claim did not return a valid access URL.");
    const QString failed = QStringLiteral("Could not claim the setup token: ");
    const struct {
        HttpStandinReply reply;
        QString error;
        bool prefix_only;
    } cases[] = {
        {{200, "   \n"}, invalid, false},
        {{200, "ftp://u:p@127.0.0.1/simplefin"}, invalid, false},
        // An access URL over plain http to another computer is refused.
        {{200, "http://u:p@bridge.example/simplefin"}, invalid, false},
        {{403, "Token already claimed"}, failed, true},
        {{200, "http://u:p@127.0.0.1/\xff"}, failed, true},
        // A redirect is not followed: the claim fails on its status.
        {HttpStandinReply::redirect(302, QStringLiteral("http://127.0.0.1:1/elsewhere")), failed, true},
    };
    for (const auto& c : cases) {
        SimpleFinStandin one;
        one.claim_reply(c.reply);
        const QString error = simplefin_error_of([&] { simplefin::claim_setup_token(one.setup_token()); });
        if (c.prefix_only)
            EXPECT_TRUE(error.startsWith(c.error) && error.size() > c.error.size()) << error.toStdString();
        else
            EXPECT_EQ(c.error, error);
        EXPECT_EQ(1, one.requests().size());
    }
}

TEST_F(SimpleFinClientTest, ClaimAddressInCapitalsPassesTheSchemeTest)
{
    const QString error = simplefin_error_of(
        [&] { simplefin::claim_setup_token(token_of("HTTPS://127.0.0.1:1/claim/abc")); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not claim the setup token: "))) << error.toStdString();
}

// ------------------------------------------------------------------ fetch

TEST_F(SimpleFinClientTest, FetchSendsBasicAuthenticationAndKeepsMemberOrder)
{
    const Json reply = simplefin::fetch_accounts(bridge.access_url());
    const auto requests = bridge.requests();
    ASSERT_EQ(1, requests.size());
    const auto& r = requests.first();
    EXPECT_EQ(QStringLiteral("GET"), r.method);
    EXPECT_EQ(QStringLiteral("/simplefin/accounts"), r.path);
    EXPECT_FALSE(r.has_query);
    EXPECT_EQ(QLatin1String(SimpleFinStandin::USER), r.user.value_or(QString()));
    EXPECT_EQ(QLatin1String(SimpleFinStandin::PASSWORD), r.password.value_or(QString()));
    EXPECT_EQ(simplefin::user_agent(), r.headers.value(QStringLiteral("user-agent")));

    const Json& first = reply.at("accounts").at(0);
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ((std::vector<std::string>{"org", "id", "name", "currency", "balance", "balance-date", "transactions"}),
              keys);
}

TEST_F(SimpleFinClientTest, FetchSendsTheDateWindowWithTheWholeEndDay)
{
    const struct {
        std::optional<QString> start;
        std::optional<QString> end;
        bool pending;
        QString query;
    } cases[] = {
        {QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"), false,
         QStringLiteral("start-date=%1&end-date=%2")
             .arg(utc_seconds(QStringLiteral("2024-03-01T00:00:00Z")))
             .arg(utc_seconds(QStringLiteral("2024-04-01T00:00:00Z")))},
        {std::nullopt, QStringLiteral("2023-12-31"), true,
         QStringLiteral("end-date=%1&pending=1").arg(utc_seconds(QStringLiteral("2024-01-01T00:00:00Z")))},
        {QStringLiteral(""), QStringLiteral(""), false, QString()},
    };
    for (const auto& c : cases) {
        SimpleFinStandin one;
        simplefin::fetch_accounts(one.access_url(), c.start, c.end, c.pending);
        ASSERT_EQ(1, one.requests().size());
        const auto r = one.requests().first();
        EXPECT_EQ(c.query, r.raw_query);
        EXPECT_EQ(!c.query.isEmpty(), r.has_query);
        if (c.end && !c.end->isEmpty()) {
            // The bridge's bound is exclusive: the end day's last second is inside it.
            const qint64 last_second = utc_seconds(*c.end + QStringLiteral("T23:59:59Z"));
            EXPECT_GT(r.query.value(QStringLiteral("end-date")).toLongLong(), last_second);
        }
    }
}

TEST_F(SimpleFinClientTest, AccessUrlFormsGiveTheRightAddressAndCredentials)
{
    const struct {
        QString user;
        QString password;
        QString path_suffix; // after ACCESS_PATH
        bool with_auth;
    } cases[] = {
        {QStringLiteral("demo-user"), QStringLiteral("s3cret-pass"), QStringLiteral("/"), true},
        {QStringLiteral("demo-user"), QString(), QString(), true},
        // Percent-escaped characters are decoded before the Base64 encoding.
        {QStringLiteral("dëmo user"), QStringLiteral("p@ss:wörd/%"), QString(), true},
        {QString(), QString(), QStringLiteral("//"), false},
    };
    for (const auto& c : cases) {
        SimpleFinStandin one;
        one.expect_credentials(c.user, c.password);
        QString url = c.with_auth ? one.access_url_with(c.user, c.password)
                                  : one.origin() + QLatin1String(SimpleFinStandin::ACCESS_PATH);
        if (c.with_auth && c.password.isEmpty() && !url.contains(QStringLiteral(":@")))
            url.replace(QStringLiteral("@"), QStringLiteral(":@"));
        url += c.path_suffix;
        if (c.with_auth)
            simplefin::fetch_accounts(url);
        else
            EXPECT_TRUE(simplefin_error_of([&] { simplefin::fetch_accounts(url); }).contains(QStringLiteral("403")));
        ASSERT_EQ(1, one.requests().size()) << url.toStdString();
        const auto r = one.requests().first();
        EXPECT_EQ(QStringLiteral("/simplefin/accounts"), r.path);
        EXPECT_EQ(c.with_auth, r.headers.contains(QStringLiteral("authorization")));
        if (c.with_auth) {
            EXPECT_EQ(c.user, r.user.value_or(QString()));
            EXPECT_EQ(c.password, r.password.value_or(QStringLiteral("-")));
        }
    }
}

TEST_F(SimpleFinClientTest, FetchRefusesBadDatesAndAddressesBeforeSending)
{
    const QString url = bridge.access_url();
    for (const QString& bad : {QStringLiteral("2024-3-1"), QStringLiteral("01/03/2024"), QStringLiteral("2024-02-30")}) {
        EXPECT_THROW(simplefin::fetch_accounts(url, bad), simplefin::AddressOrDateError);
        EXPECT_THROW(simplefin::fetch_accounts(url, std::nullopt, bad), simplefin::AddressOrDateError);
    }
    try {
        simplefin::fetch_accounts(QStringLiteral("http://demo-user:s3cret-pass@127.0.0.1:99999/simplefin"));
        ADD_FAILURE() << "a port past 65535 was taken";
    } catch (const simplefin::AddressOrDateError& e) {
        expect_no_secret(QString::fromUtf8(e.what()));
    }
    EXPECT_THROW(simplefin::fetch_accounts(QStringLiteral("demo-user:s3cret-pass@/simplefin")),
                 simplefin::AddressOrDateError);
    EXPECT_TRUE(bridge.requests().isEmpty());

    // Credentials never go over plain http to another computer.
    const QString error = simplefin_error_of(
        [&] { simplefin::fetch_accounts(QStringLiteral("http://demo-user:s3cret-pass@bridge.example/simplefin")); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not fetch accounts: "))) << error.toStdString();
    expect_no_secret(error);
}

TEST_F(SimpleFinClientTest, FetchFailuresNameNoCredential)
{
    const QByteArray user = SimpleFinStandin::USER;
    const QByteArray password = SimpleFinStandin::PASSWORD;
    const HttpStandinReply replies[] = {
        {500, "internal error"},
        {200, "not json"},
        // The parser quotes what it read last: here the credentials themselves.
        {200, "{\"accounts\": \"" + user + ":" + password},
        {200, "{\"echo\": \"" + password + "\"} trailing " + password},
        {200, "{\"bad\": \"\xff\"}"},
        HttpStandinReply::redirect(302, QStringLiteral("https://127.0.0.1:1/elsewhere")),
    };
    for (const auto& reply : replies) {
        SimpleFinStandin one;
        one.accounts_reply(reply);
        const QString error = simplefin_error_of([&] { simplefin::fetch_accounts(one.access_url()); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("Could not fetch accounts: "))) << error.toStdString();
        expect_no_secret(error);
    }
    const QString closed = HttpStandin::closed_origin();
    QUrl u(closed + QStringLiteral("/simplefin"));
    u.setUserName(QString::fromLatin1(user));
    u.setPassword(QString::fromLatin1(password));
    const QString error = simplefin_error_of([&] { simplefin::fetch_accounts(u.toString()); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not fetch accounts: "))) << error.toStdString();
    expect_no_secret(error);
}

// A reply that is not JSON the program can read is named in its own words,
// never in the JSON library's ("[json.exception...]").
TEST_F(SimpleFinClientTest, AnUnreadableReplyIsSaidInTheProgramsWords)
{
    const struct {
        QByteArray body;
        const char* says;
    } cases[] = {
        {R"({"accounts": [{"id": "A", "balance": 1e999}]})", "the reply holds a number too large to read"},
        {"not json", "the reply is not valid JSON (it breaks off or goes wrong at byte "},
        {R"({"accounts": [)", "the reply is not valid JSON (it breaks off or goes wrong at byte "},
        {R"({"accounts": [], "x": "\ud800"})", "the reply is not valid JSON (it breaks off or goes wrong at byte "},
    };
    for (const auto& c : cases) {
        SimpleFinStandin one;
        HttpStandinReply reply;
        reply.body = c.body;
        one.accounts_reply(reply);
        const QString error = simplefin_error_of([&] { simplefin::fetch_accounts(one.access_url()); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("Could not fetch accounts: ") + QLatin1String(c.says)))
            << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1String("json"))) << error.toStdString();
    }
}

TEST_F(SimpleFinClientTest, ASlowBridgeIsLeftWhenTheWorkIsCancelled)
{
    // The bridge's silence passes on the test's clock; the work is cancelled
    // a second into it.
    TestClock clock;
    SimpleFinStandin slow_bridge;
    slow_bridge.http().use_clock(&clock);
    HttpStandinReply slow;
    slow.body = SimpleFinStandin::accounts_body();
    slow.delay_ms = 20000;
    slow_bridge.accounts_reply(slow);
    CancelToken cancel;
    std::thread stopper([&] {
        while (clock.elapsed_ms() < 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cancel.cancel();
    });
    const QString error = simplefin_error_of(
        [&] { simplefin::fetch_accounts(slow_bridge.access_url(), std::nullopt, std::nullopt, false, &cancel); });
    stopper.join();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not fetch accounts: "))) << error.toStdString();
    EXPECT_LT(clock.elapsed_ms(), 10000);
}

// --------------------------------------------------------- summarise, convert

TEST_F(SimpleFinClientTest, SummariesFollowTheReply)
{
    const auto summaries = simplefin::list_accounts(Json::parse(SimpleFinStandin::accounts_body().toStdString()));
    ASSERT_EQ(2, summaries.size());
    EXPECT_EQ(QStringLiteral("ACT-1"), summaries[0].id.value_or(QString()));
    EXPECT_EQ(QStringLiteral("Checking"), summaries[0].name);
    EXPECT_EQ(QStringLiteral("First Demo Bank"), summaries[0].org);
    EXPECT_EQ(QStringLiteral("USD"), summaries[0].currency);
    EXPECT_EQ(QStringLiteral("1520.75"), summaries[0].balance.value_or(QString()));
    EXPECT_EQ(2, summaries[0].txn_count);
    // An org with a domain and no name shows the domain.
    EXPECT_EQ(QStringLiteral("credit.example"), summaries[1].org);
    EXPECT_EQ(QStringLiteral("-5.00"), summaries[1].balance.value_or(QString()));
    EXPECT_EQ(0, summaries[1].txn_count);

    const auto bare = simplefin::list_accounts(Json::parse(R"({"accounts": [{"transactions": null}]})"));
    ASSERT_EQ(1, bare.size());
    EXPECT_FALSE(bare[0].id);
    EXPECT_FALSE(bare[0].balance);
    EXPECT_TRUE(bare[0].name.isEmpty() && bare[0].org.isEmpty() && bare[0].currency.isEmpty());
    for (const char* empty : {R"({})", R"({"accounts": null})", R"({"accounts": [], "errors": ["x"]})"})
        EXPECT_TRUE(simplefin::list_accounts(Json::parse(empty)).isEmpty()) << empty;
    for (const char* wrong : {R"([])", R"({"accounts": [1]})", R"({"accounts": [{"org": "Bank"}]})",
                              R"({"accounts": {"id": {"name": "x"}}})", R"({"accounts": [{"transactions": "none"}]})"})
        EXPECT_THROW(simplefin::list_accounts(Json::parse(wrong)), simplefin::ReplyShapeError) << wrong;
}

TEST_F(SimpleFinClientTest, TransactionsBecomeRowsOrAreSkipped)
{
    const qint64 mar1 = utc_seconds(QStringLiteral("2024-03-01T00:00:00Z"));
    const Json account = Json::parse(QStringLiteral(R"({"id": "ACT-9", "balance": "-5.00",
      "org": {"name": "First Demo Bank", "domain": "bank.example"},
      "transactions": [
        {"id": "A", "posted": %1, "amount": "-12.50", "description": "  Coffee  "},
        {"id": "B", "posted": %2, "amount": "1,200.00", "description": "", "payee": "Payroll"},
        {"id": "C", "posted": %1, "amount": "0.00", "description": "zero"},
        {"id": "D", "posted": %1, "description": "no amount"},
        {"id": "E", "amount": "3.00", "description": "no date"},
        {"posted": 0, "transacted_at": %3, "amount": "7", "description": "   ", "memo": "m"},
        {"id": 42, "posted": "%4", "amount": "$2.5", "memo": "memo only"}
      ]})")
                                         .arg(mar1)
                                         .arg(mar1 + 86400 + 3600)
                                         .arg(mar1 - 1)
                                         .arg(mar1 + 2 * 86400 - 1)
                                         .toStdString());
    const statements::ParseResult r = simplefin::account_to_parse_result(account);
    ASSERT_TRUE(r.success);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(QStringLiteral("First Demo Bank"), r.bank_name.value_or(QString()));
    EXPECT_EQ(QStringLiteral("ACT-9"), r.account_number.value_or(QString()));
    EXPECT_EQ(-5.0, r.statement_closing.value_or(0));
    EXPECT_FALSE(r.statement_opening || r.period_from || r.period_to);

    const struct {
        int line_index;
        QString date;
        double amount;
        QString sign;
        QString narration;
        QString reference;
    } expected[] = {
        {0, QStringLiteral("2024-03-01"), 12.5, QStringLiteral("DR"), QStringLiteral("Coffee"), QStringLiteral("A")},
        {1, QStringLiteral("2024-03-02"), 1200, QStringLiteral("CR"), QStringLiteral("Payroll"), QStringLiteral("B")},
        {5, QStringLiteral("2024-02-29"), 7, QStringLiteral("CR"), QString(), QString()},
        {6, QStringLiteral("2024-03-02"), 2.5, QStringLiteral("CR"), QStringLiteral("memo only"), QStringLiteral("42")},
    };
    ASSERT_EQ(int(std::size(expected)), r.lines.size());
    for (int i = 0; i < r.lines.size(); ++i) {
        const auto& line = r.lines[i];
        EXPECT_EQ(expected[i].line_index, line.line_index);
        EXPECT_EQ(expected[i].date, line.txn_date);
        EXPECT_EQ(expected[i].amount, line.amount);
        EXPECT_EQ(expected[i].sign, line.sign);
        EXPECT_EQ(expected[i].narration, line.narration);
        EXPECT_EQ(expected[i].reference, line.reference);
        EXPECT_FALSE(line.balance);
        EXPECT_EQ(1, line.raw_row.size());
    }
}

TEST_F(SimpleFinClientTest, RawRowKeepsTheReplysMemberOrder)
{
    const Json account = Json::parse(R"({"id": "X", "transactions": [
        {"zeta": 1, "posted": 1709251200, "amount": "-1.00", "id": "T", "description": "Café ✓", "extra": {"b": 2.0, "a": [true, null]}},
        {"posted": 1709251200, "amount": "2.00", "description": ")" + std::string(400, 'x') + R"("}
      ]})");
    const auto r = simplefin::account_to_parse_result(account);
    ASSERT_EQ(2, r.lines.size());
    EXPECT_EQ(QStringLiteral(R"({"zeta": 1, "posted": 1709251200, "amount": "-1.00", "id": "T", )"
                             R"("description": "Caf\u00e9 \u2713", "extra": {"b": 2.0, "a": [true, null]}})"),
              r.lines[0].raw_row.first());
    EXPECT_EQ(simplefin::RAW_ROW_CHARS, r.lines[1].raw_row.first().size());
    EXPECT_TRUE(r.lines[1].raw_row.first().startsWith(QStringLiteral(R"({"posted": 1709251200, "amount": )")));
}

TEST_F(SimpleFinClientTest, AccountsWithoutUsableTransactionsFail)
{
    for (const char* text : {R"({"id": "E", "balance": "10.00", "org": {"domain": "bank.example"}})",
                             R"({"id": "E", "balance": "10.00", "org": {"domain": "bank.example"}, "transactions": [
                                  {"posted": 1709251200, "amount": "0"}, {"amount": "4.00"}]})"}) {
        const auto r = simplefin::account_to_parse_result(Json::parse(text));
        EXPECT_FALSE(r.success);
        EXPECT_EQ(QLatin1String(simplefin::NO_TRANSACTIONS), r.error.value_or(QString()));
        EXPECT_FALSE(r.statement_closing);
        EXPECT_FALSE(r.bank_name);
        EXPECT_EQ(QStringLiteral("E"), r.account_number.value_or(QString()));
        EXPECT_TRUE(r.lines.isEmpty());
    }
    EXPECT_THROW(simplefin::account_to_parse_result(Json::parse(R"({"transactions": ["x"]})")),
                 simplefin::ReplyShapeError);
}

TEST_F(SimpleFinClientTest, EpochAndIsoConversions)
{
    const struct {
        Json value;
        std::optional<QString> iso;
    } cases[] = {
        {Json(1709251200), QStringLiteral("2024-03-01")},
        {Json(1709337599.9), QStringLiteral("2024-03-01")},
        {Json("1709337600"), QStringLiteral("2024-03-02")},
        {Json(-1), QStringLiteral("1969-12-31")},
        {Json("12.5"), std::nullopt},
        {Json("soon"), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json(1e300), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.iso, simplefin::epoch_to_iso(c.value)) << c.value.dump();
    EXPECT_EQ(utc_seconds(QStringLiteral("2024-03-01T00:00:00Z")), simplefin::iso_to_epoch(QStringLiteral("2024-03-01")));
}

} // namespace
