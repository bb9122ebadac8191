// The Tally client against the Tally stand-in on 127.0.0.1: the request
// envelopes byte for byte, every failure of a call as TallyHTTPError with its
// sentence, the loaded-company probe and the list of companies.

#include "core/migration/tally_http.h"
#include "core/migration/tally_pull.h"
#include "core/platform/http_client.h"
#include "tests/support/qstring_print.h"
#include "tests/support/tally_standin.h"
#include "tests/support/test_clock.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace migration;

namespace {

TEST(TallyEnvelopes, AreWrittenByteForByte)
{
    // Holds all five characters that have a predefined entity in XML, so each must be seen escaped
    // in the envelopes that carry a company.
    const QString company = QStringLiteral("Gupta & \"Sons\" <Retail's>");
    const QString head = QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>");
    const QString escaped = QStringLiteral("Gupta &amp; &quot;Sons&quot; &lt;Retail&apos;s&gt;");
    // The probe carries no company, since it is the call that asks which one is loaded.
    EXPECT_EQ(tally_http::probe_envelope(),
              head + "<TYPE>Function</TYPE><ID>$$CmpName</ID></HEADER><BODY><DESC><STATICVARIABLES>"
                     "<SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT></STATICVARIABLES></DESC></BODY></ENVELOPE>");
    EXPECT_EQ(tally_http::list_companies_envelope(),
              head + "<TYPE>Collection</TYPE><ID>List of Companies</ID></HEADER><BODY><DESC><STATICVARIABLES>"
                     "<SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT><SVISLOADED>YES</SVISLOADED></STATICVARIABLES>"
                     "<TDL><TDLMESSAGE><COLLECTION NAME=\"List of Companies\" ISINITIALIZE=\"Yes\"><TYPE>Company</TYPE>"
                     "<NATIVEMETHOD>Name</NATIVEMETHOD><NATIVEMETHOD>StartingFrom</NATIVEMETHOD>"
                     "<NATIVEMETHOD>EndingAt</NATIVEMETHOD><FILTER>IsLoadedCmp</FILTER></COLLECTION>"
                     "<SYSTEM TYPE=\"Formulae\" NAME=\"IsLoadedCmp\">$$IsCurrentCompany:$Name</SYSTEM></TDLMESSAGE>"
                     "</TDL></DESC></BODY></ENVELOPE>");
    // From here on the envelopes name their company in SVCURRENTCOMPANY, in escaped form;
    // unescaped, the '<' and '&' of this name would break the XML.
    EXPECT_EQ(tally_http::groups_envelope(company),
              head + "<TYPE>Collection</TYPE><ID>List of Groups</ID></HEADER><BODY><DESC><STATICVARIABLES>"
                     "<SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT><SVCURRENTCOMPANY>"
                  + escaped
                  + "</SVCURRENTCOMPANY></STATICVARIABLES><TDL><TDLMESSAGE><COLLECTION NAME=\"List of Groups\" "
                    "ISINITIALIZE=\"Yes\"><TYPE>Group</TYPE><FETCH>Name, Parent, Primary, IsRevenue, "
                    "IsDeemedPositive, IsReserved, AffectsGrossProfit</FETCH></COLLECTION></TDLMESSAGE></TDL></DESC>"
                    "</BODY></ENVELOPE>");
    EXPECT_EQ(tally_http::ledgers_envelope(company),
              head + "<TYPE>Collection</TYPE><ID>FullLedgerColl</ID></HEADER><BODY><DESC><STATICVARIABLES>"
                     "<SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT><SVCURRENTCOMPANY>"
                  + escaped
                  + "</SVCURRENTCOMPANY></STATICVARIABLES><TDL><TDLMESSAGE><COLLECTION NAME=\"FullLedgerColl\" "
                    "ISINITIALIZE=\"Yes\"><TYPE>Ledger</TYPE><FETCH>Name, Parent, OpeningBalance, PartyGSTIN, "
                    "GSTRegistrationType, IncomeTaxNumber, LedStateName, MailingName, Address, LedgerBankDetails, "
                    "BankAccountHolderName, BankName, BankAccountNumber, BankIFSCCode, BranchName, TDSDeducteeType, "
                    "IsTDSDeductable</FETCH></COLLECTION></TDLMESSAGE></TDL></DESC></BODY></ENVELOPE>");
    // The day and month of one digit show the padding: 9 March 2025 goes out as 20250309.
    EXPECT_EQ(tally_http::day_book_envelope(company, QDate(2024, 4, 1), QDate(2025, 3, 9)),
              head + "<TYPE>Data</TYPE><ID>Day Book</ID></HEADER><BODY><DESC><STATICVARIABLES>"
                     "<SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT><SVCURRENTCOMPANY>"
                  + escaped
                  + "</SVCURRENTCOMPANY><SVFROMDATE TYPE=\"Date\">20240401</SVFROMDATE>"
                    "<SVTODATE TYPE=\"Date\">20250309</SVTODATE></STATICVARIABLES></DESC></BODY></ENVELOPE>");
}

TEST(TallyEnvelopes, GoOutAsOnePostToTheRootInUtf8)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    EXPECT_EQ(tally_http::probe(tally.host(), tally.port()), QStringLiteral("Sharma Traders"));
    const QString company = QStringLiteral("R\u00e9sum\u00e9 \u20b9 Traders");
    // Only what was sent matters here, so the reply is dropped. The 5 is the time-out in seconds.
    tally_http::post(tally_http::groups_envelope(company), tally.host(), tally.port(), 5);
    const QList<HttpStandinRequest> sent = tally.requests();
    // An ASSERT, because both entries are indexed below. It also shows that each call makes a
    // single request.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, QStringLiteral("POST"));
    EXPECT_EQ(sent[0].path, QStringLiteral("/"));
    EXPECT_EQ(sent[0].headers.value(QStringLiteral("content-type")), QStringLiteral("text/xml; charset=utf-8"));
    EXPECT_EQ(sent[0].body, tally_http::probe_envelope().toUtf8());
    EXPECT_EQ(sent[1].body, tally_http::groups_envelope(company).toUtf8());
    // Spells out the bytes of é and the rupee sign, so the check does not rest on toUtf8 alone,
    // which made the expected body above.
    EXPECT_TRUE(sent[1].body.contains("R\xC3\xA9sum\xC3\xA9 \xE2\x82\xB9 Traders"));
    // Reads the company back out of the envelope, which shows that it survives escaping and
    // encoding unchanged.
    EXPECT_EQ(TallyStandin::request_variable(sent[1], QStringLiteral("SVCURRENTCOMPANY")), company);
}

// Which call meets the bad reply. The first two run under the caps they have by default, the third
// passes one small enough to exceed cheaply.
enum class TallyCall { probe, list_companies, post_small_cap };

// One bad reply and the error it must end in. The defaults fit the common row: a probe, the whole
// sentence compared, and an underlying error kept as the cause. A wrong root element has no cause,
// since the reply was read without error and only its content was turned down.
struct TallyFailureCase {
    const char* name;
    HttpStandinReply reply;
    QString message; // with %1 for "127.0.0.1:<port>"
    bool prefix_only = false; // the underlying error's wording is the client's
    bool has_cause = true;
    TallyCall call = TallyCall::probe;
};

void PrintTo(const TallyFailureCase& c, std::ostream* os) { *os << c.name; }

// Sends the bytes as they are, labelled as XML, so that a refusal comes from the content and not
// from the content type.
HttpStandinReply tally_test_body(const QByteArray& body)
{
    HttpStandinReply r;
    r.body = body;
    r.content_type = QStringLiteral("text/xml");
    return r;
}

constexpr qint64 TALLY_SMALL_CAP = 64 * 1024;

// The test body fills in %1 once the port is known. An empty reply, a web page and a reference to
// a forbidden character all end in this one sentence.
const QString TALLY_NOT_XML =
    QStringLiteral("Tally at %1 returned non-XML. The port responded but doesn't look like a Tally HTTP server.");
// Well-formed, so not "non-XML", but refused all the same.
const QString TALLY_DTD = QStringLiteral("Tally at %1 sent a reply with a document type declaration, which is refused: "
                                         "Tally's own replies never carry one.");

class TallyCallFailures : public ::testing::TestWithParam<TallyFailureCase> {};

// The calls below give a time-out of 1 second, while the Silence row stays quiet for 3. The bound
// of 2800 ms at the end lies between the two: giving up in time passes, and sitting out the
// silence would not.
TEST_P(TallyCallFailures, EndInTallyHttpErrorWithItsSentence)
{
    const TallyFailureCase& c = GetParam();
    // Silences pass on the test's clock, where the time-out is judged.
    TestClock clock;
    TallyStandin tally;
    tally.http().use_clock(&clock);
    tally.add_company(TallyStandin::demo_company());
    tally.then_reply(c.reply);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(tally.port());
    try {
        switch (c.call) {
        case TallyCall::probe: tally_http::probe(tally.host(), tally.port(), 1); break;
        case TallyCall::list_companies: tally_http::list_companies(tally.host(), tally.port(), 1); break;
        case TallyCall::post_small_cap:
            tally_http::post(tally_http::probe_envelope(), tally.host(), tally.port(), 1, TALLY_SMALL_CAP);
            break;
        }
        ADD_FAILURE() << "no error";
    } catch (const TallyHTTPError& e) {
        // The sentences about a wrong root have no %1, and arg() on a text without a marker prints
        // a warning, hence the check.
        const QString expected = c.message.contains(QLatin1String("%1")) ? c.message.arg(where) : c.message;
        // For a reply cut short the reason after the dash is worded by the HTTP client, so only
        // the part before it is fixed.
        if (c.prefix_only)
            EXPECT_TRUE(e.message().startsWith(expected)) << e.message().toStdString();
        else
            EXPECT_EQ(e.message(), expected);
        // The cause is an exception pointer, and this asks only whether one is held. Its type is
        // looked at in the tests of cancelling, of the cap and of the deadline.
        EXPECT_EQ(bool(e.cause()), c.has_cause);
        // what() has to carry the same sentence as UTF-8, which matters because many of the
        // sentences hold a long dash.
        EXPECT_EQ(QString::fromUtf8(e.what()), e.message());
    }
    // A silent server is given up after the time-out, not waited out.
    EXPECT_LT(clock.elapsed_ms(), 2800);
}

// The two rows for size send one byte more than the cap, 65537 for the small one, so the limit is
// tried right at its edge. DeclarationWithoutEntities shows that the document type itself is
// refused, even when nothing in the reply refers to it. RootCaseMatters sends a well-formed reply
// whose root differs only in case. Several rows go through the list of companies instead of the
// probe, so both calls are seen to share the handling of failures.
INSTANTIATE_TEST_SUITE_P(
    AgainstTheStandIn, TallyCallFailures,
    ::testing::Values(
        TallyFailureCase{"NotFound", TallyStandin::status(404), QStringLiteral("Could not reach Tally at %1 — HTTP 404 Not Found")},
        TallyFailureCase{"ServerError", TallyStandin::status(500),
                    QStringLiteral("Could not reach Tally at %1 — HTTP 500 Internal Server Error"), false, true,
                    TallyCall::list_companies},
        TallyFailureCase{"Silence", TallyStandin::silence(3000), QStringLiteral("Could not reach Tally at %1 — no data for 1 s")},
        TallyFailureCase{"CutOff", TallyStandin::cut_off(), QStringLiteral("Could not reach Tally at %1 — "), true},
        TallyFailureCase{"OverTheCap", TallyStandin::sized_reply(TALLY_SMALL_CAP + 1),
                    QStringLiteral("Tally at %1 sent more than 64 KB in one reply, the most the program takes from Tally."),
                    false, true, TallyCall::post_small_cap},
        // The probe and the list are small.
        TallyFailureCase{"ProbeOverItsCap", TallyStandin::sized_reply(tally_http::MAX_LIST_REPLY_BYTES + 1),
                    QStringLiteral("Tally at %1 sent more than 4 MB in one reply, the most the program takes from Tally.")},

        TallyFailureCase{"WebPage", TallyStandin::not_xml(), TALLY_NOT_XML},
        TallyFailureCase{"Empty", tally_test_body(QByteArray()), TALLY_NOT_XML, false, true, TallyCall::list_companies},
        TallyFailureCase{"NulReference", tally_test_body(TallyStandin::envelope("<RESULT>Sharma&#0;Traders</RESULT>")),
                    TALLY_NOT_XML},
        TallyFailureCase{"ExternalEntity",
                    tally_test_body("<!DOCTYPE ENVELOPE [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                                    "<ENVELOPE><BODY><DATA><RESULT>&x;</RESULT></DATA></BODY></ENVELOPE>"),
                    TALLY_DTD},
        TallyFailureCase{"EntityExpansion",
                    tally_test_body("<!DOCTYPE ENVELOPE [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                                    "<ENVELOPE><RESULT>&b;&b;&b;&b;</RESULT></ENVELOPE>"),
                    TALLY_DTD, false, true, TallyCall::list_companies},
        TallyFailureCase{"DeclarationWithoutEntities",
                    tally_test_body("<?xml version=\"1.0\"?>\n<!DOCTYPE ENVELOPE SYSTEM \"tally.dtd\">"
                                    "<ENVELOPE><RESULT>Sharma Traders</RESULT></ENVELOPE>"),
                    TALLY_DTD},
        TallyFailureCase{"OtherRoot", TallyStandin::not_tally(),
                    QStringLiteral("Expected <ENVELOPE> root, got <RESPONSE>. The port answered but it isn't Tally."),
                    false, false},
        TallyFailureCase{"RootCaseMatters", tally_test_body("<envelope><RESULT>x</RESULT></envelope>"),
                    QStringLiteral("Expected <ENVELOPE> root, got <envelope>. The port answered but it isn't Tally."),
                    false, false, TallyCall::list_companies}),
    [](const ::testing::TestParamInfo<TallyFailureCase>& info) { return std::string(info.param.name); });

TEST(TallyCalls, NothingListeningIsNotReachedAndRepliesAreCapped)
{
    const QString closed = HttpStandin::closed_origin();
    // Takes what follows the last colon, which is the port whether or not a scheme with a colon of
    // its own comes first.
    const int port = closed.section(QLatin1Char(':'), -1).toInt();
    try {
        tally_http::probe(QStringLiteral("127.0.0.1"), port);
        ADD_FAILURE() << "no error";
    } catch (const TallyHTTPError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not reach Tally at 127.0.0.1:%1 — ").arg(port)))
            << e.message().toStdString();
        // The reason after the dash comes from the system and is not compared, but it must not be
        // empty.
        EXPECT_GT(e.message().size(), QStringLiteral("Could not reach Tally at 127.0.0.1:%1 — ").arg(port).size());
        EXPECT_TRUE(e.cause());
    }
    // Sized by what a company's export needs, the Day Book the largest.
    EXPECT_EQ(tally_http::MAX_REPLY_BYTES, qint64(256) * 1024 * 1024);
    // The caps fall in steps of their own, 256, 64 and 4 MB. The probe and the masters tests send
    // one byte more than the smaller two.
    EXPECT_EQ(tally_http::MAX_MASTERS_REPLY_BYTES, qint64(64) * 1024 * 1024);
    EXPECT_EQ(tally_http::MAX_LIST_REPLY_BYTES, qint64(4) * 1024 * 1024);

    // A host that makes no address fails the same way, before anything is sent.
    try {
        // The blank in the name makes the host invalid, so no server is needed for this part.
        tally_http::list_companies(QStringLiteral("tally pc"), 9000);
        ADD_FAILURE() << "no error";
    } catch (const TallyHTTPError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not reach Tally at tally pc:9000 — malformed address"));
    }

    // A reply right at the cap is taken.
    TallyStandin tally;
    // Exactly 65536 bytes pass, where the OverTheCap row has 65537 refused: the cap is the largest
    // size taken. The name is copied into a QByteArray while the document returned by post() still
    // exists.
    tally.then_reply(TallyStandin::sized_reply(TALLY_SMALL_CAP));
    EXPECT_EQ(QByteArray(tally_http::post(tally_http::probe_envelope(), tally.host(), tally.port(), 5, TALLY_SMALL_CAP)
                             ->root()
                             .name()),
              QByteArray("ENVELOPE"));
}

// The time-out bounds each wait, not the whole reply: a Day Book that keeps
// arriving is read to its end within the deadline. A cancel stops a call
// early.
TEST(TallyCalls, EachWaitIsBoundedAndACallCanBeCancelled)
{
    // The stand-in's pauses pass on the test's clock, where the limits are judged.
    TestClock clock;
    TallyStandin tally;
    tally.http().use_clock(&clock);
    // A single pause of 400 ms before the first byte, within the time-out of 1 second.
    HttpStandinReply slow_start = tally_test_body(TallyStandin::envelope("<RESULT>Sharma Traders</RESULT>"));
    slow_start.delay_ms = 400;
    // Four pieces with 600 ms between them take 1.8 seconds in all, longer than the time-out, yet
    // no single wait reaches it. The copy has the pause at the start taken out again, so only the
    // gaps count.
    HttpStandinReply trickle = slow_start;
    trickle.delay_ms = 0;
    trickle.pieces = 4;
    trickle.piece_delay_ms = 600;
    for (const HttpStandinReply& r : {slow_start, trickle}) {
        tally.then_reply(r);
        EXPECT_EQ(tally_http::probe(tally.host(), tally.port(), 1), QStringLiteral("Sharma Traders"));
    }

    tally.add_company(TallyStandin::demo_company());
    // The groups and the ledgers get ordinary answers, so the silence that follows meets the third
    // request of the pull, the Day Book.
    tally.then_answer();
    tally.then_answer();
    tally.then_reply(TallyStandin::silence(20000));
    // The pull reads this token from another thread through a pointer, so the token must outlive
    // it. It does, even when the test leaves early: the future is declared later and destroyed
    // first, and the destructor of a future from std::async waits for its thread.
    const CancelToken cancel;
    // The launch policy matters. A deferred call would start only in get(), so the loop below
    // would never see a request and never see the future become ready.
    auto pulling = std::async(std::launch::async, [&] {
        return tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1), QDate(2025, 3, 31), tally.host(),
                                tally.port(), tally_http::DEFAULT_TIMEOUT, &cancel);
    });
    // A pull that ends before its third request fails below instead of waiting here.
    while (tally.requests().size() < 3 + 2
           && pulling.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    // By now five requests have come in, the two probes above and three of the pull, so the cancel
    // falls into the 20 seconds of silence.
    const qint64 at_cancel = clock.elapsed_ms();
    cancel.cancel();
    try {
        // get() throws again here what ended the pull in its own thread.
        pulling.get();
        ADD_FAILURE() << "no error";
    } catch (const TallyHTTPError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not reach Tally at 127.0.0.1:"))) << e.message().toStdString();
        // The sentence is the one for a host not reached, so only the type of the cause shows that
        // the call was cancelled.
        EXPECT_THROW(std::rethrow_exception(e.cause()), http_client::Cancelled);
    }
    // Ended within a few looks at the clock, long before the silence would.
    EXPECT_LE(clock.elapsed_ms() - at_cancel, 5 * TestClock::STEP.count());
}

// The masters come under a cap of their own, well below the Day Book's.
TEST(TallyCalls, TheMastersHaveACapOfTheirOwn)
{
    TallyStandin tally;
    // One byte over the cap for masters, and far below the 256 MB of MAX_REPLY_BYTES, so this
    // passes only if the call for groups uses the smaller cap.
    tally.then_reply(TallyStandin::sized_reply(tally_http::MAX_MASTERS_REPLY_BYTES + 1));
    try {
        tally_http::_pull_groups(QStringLiteral("Sharma Traders"), tally.host(), tally.port(), 5);
        ADD_FAILURE() << "no error";
    } catch (const TallyHTTPError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Tally at 127.0.0.1:%1 sent more than 64 MB in one reply, the most the "
                                              "program takes from Tally.")
                                   .arg(tally.port()));
        // The cause tells a reply too large apart from other failures without reading the
        // sentence.
        EXPECT_THROW(std::rethrow_exception(e.cause()), http_client::ReplyTooLarge);
    }
}

// However steadily Tally drips, the pull as a whole ends at its deadline
// (tiny here): the groups and the ledgers each come within it, but not both,
// and the Day Book is never asked for.
TEST(TallyCalls, APullEndsAtItsDeadlineHoweverSteadilyTallyDrips)
{
    // The drips pass on the test's clock, where the deadline is judged.
    TestClock clock;
    TallyStandin tally;
    tally.http().use_clock(&clock);
    tally.add_company(TallyStandin::demo_company());
    // An empty collection is a valid reply, so nothing but the time it takes can end the pull.
    HttpStandinReply drip = tally_test_body(TallyStandin::envelope("<COLLECTION></COLLECTION>"));
    drip.pieces = 10;
    drip.piece_delay_ms = 300; // never silent for the time-out, 2.7 s in all
    tally.then_reply(drip);
    tally.then_reply(drip);
    // One reply takes nine gaps of 300 ms, 2.7 seconds, and two take 5.4, so 4 seconds run out
    // during the second. The time-out of 5 seconds cannot end the pull first, since no gap comes
    // near it.
    constexpr int deadline = 4;
    try {
        tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1), QDate(2025, 3, 31), tally.host(),
                         tally.port(), 5, nullptr, deadline);
        ADD_FAILURE() << "no error";
    } catch (const TallyHTTPError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Tally at 127.0.0.1:%1 did not send the company within 4 seconds; the pull "
                                              "was stopped.")
                                   .arg(tally.port()));
        // The type shows that the deadline ended the pull and not the time-out for a single wait.
        EXPECT_THROW(std::rethrow_exception(e.cause()), http_client::DeadlinePassed);
    }
    for (const HttpStandinRequest& r : tally.requests())
        EXPECT_NE(TallyStandin::request_id(r), QStringLiteral("Day Book"));
}

TEST(TallyCalls, ProbeAnswersTheLoadedCompanyOrNothing)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    tally.add_company(TallyStandin::second_company());
    EXPECT_EQ(tally_http::probe(tally.host(), tally.port()), QStringLiteral("Sharma Traders"));
    // The probe answers with the company that is current, not with the first one added.
    tally.set_current_company(TallyStandin::second_company().name);
    EXPECT_EQ(tally_http::probe(tally.host(), tally.port()), TallyStandin::second_company().name);
    // With no company loaded the answer is empty. That is no error, so a caller has to tell an
    // empty name from a failed call.
    tally.set_current_company(QString());
    EXPECT_EQ(tally_http::probe(tally.host(), tally.port()), QString());
    // No RESULT at all, an empty one, one padded with blanks; an error envelope.
    for (const auto& [data, answer] : {std::pair{QByteArray(), ""}, std::pair{QByteArray("<RESULT/>"), ""},
                                       std::pair{QByteArray("<RESULT>  Sharma Traders \n</RESULT>"), "Sharma Traders"},
                                       // TallyPrime's mark before a value of its own is left out.
                                       std::pair{QByteArray("<RESULT TYPE=\"String\">&#4; Sharma Traders</RESULT>"), "Sharma Traders"},
                                       std::pair{QByteArray("<LINEERROR>Unknown Request</LINEERROR>"), ""}}) {
        // Each turn queues one reply for the probe that follows it. An envelope with LINEERROR
        // answers with an empty text like one without a RESULT, and blanks around a name are
        // trimmed, including the one that follows a dropped reference.
        tally.then_reply(tally_test_body(TallyStandin::envelope(data)));
        EXPECT_EQ(tally_http::probe(tally.host(), tally.port()), QString::fromLatin1(answer)) << data.constData();
    }
}

TEST(TallyCalls, ListOfCompaniesInReplyOrderWithRepeats)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    tally.add_company({QStringLiteral("Closed Books Ltd")}, false);
    tally.add_company(TallyStandin::second_company());
    EXPECT_EQ(tally_http::list_companies(tally.host(), tally.port()),
              QStringList({QStringLiteral("Sharma Traders"), TallyStandin::second_company().name}));
    EXPECT_EQ(TallyStandin::request_id(tally.requests().value(0)), QStringLiteral("List of Companies"));

    // One company for each way a name can be given: the attribute, the nested language list, which
    // wins over a plain NAME child and is trimmed, and the NAME child when the attribute is empty.
    // A company without any name is skipped. The last one lies a level deeper and repeats the
    // first, so the list must look at any depth and keep repeats.
    tally.then_reply(tally_test_body(TallyStandin::envelope(
        "<COMPANY NAME=\"Zeta\"/>"
        "<COMPANY><LANGUAGENAME.LIST><NAME.LIST><NAME> Alpha </NAME></NAME.LIST></LANGUAGENAME.LIST><NAME>Ignored</NAME></COMPANY>"
        "<COMPANY NAME=\"\"><NAME>Beta</NAME></COMPANY>"
        "<COMPANY><ADDRESS>nameless</ADDRESS></COMPANY>"
        "<COLLECTION><COMPANY NAME=\"Zeta\"/></COLLECTION>")));
    EXPECT_EQ(tally_http::list_companies(tally.host(), tally.port()),
              QStringList({QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    // A reply without companies gives an empty list, not an error.
    tally.then_reply(tally_test_body(TallyStandin::envelope(QByteArray())));
    EXPECT_EQ(tally_http::list_companies(tally.host(), tally.port()), QStringList());
}

// The stand-in as the program scripts/tally-standin runs: it prints its port,
// answers as Tally with its two companies, and refuses arguments it does not
// know.
TEST(TallyStandinProgram, AnswersAsTallyOnThePortItPrints)
{
    QProcess bad;
    // The port is no number, so the program must end by itself with code 2 instead of starting to
    // listen.
    bad.start(QStringLiteral(TALLY_STANDIN_EXE), {QStringLiteral("--port"), QStringLiteral("x")});
    ASSERT_TRUE(bad.waitForFinished(60000));
    EXPECT_EQ(bad.exitCode(), 2);

    QProcess standin;
    // Port 0 lets the system choose a free one, so runs side by side do not collide. The program
    // prints the port it got.
    standin.start(QStringLiteral(TALLY_STANDIN_EXE), {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(standin.waitForStarted(60000));
    // Output can arrive in parts, so the loop waits for a complete line in steps of 100 ms and
    // gives up after a minute.
    QElapsedTimer t;
    t.start();
    while (!standin.canReadLine() && t.elapsed() < 60000)
        standin.waitForReadyRead(100);
    // toInt() gives 0 for an empty line or any other text, so the check below also catches a
    // program that printed nothing of use.
    const int port = standin.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    EXPECT_EQ(tally_http::probe(QStringLiteral("127.0.0.1"), port), QStringLiteral("Sharma Traders"));
    EXPECT_EQ(tally_http::list_companies(QStringLiteral("127.0.0.1"), port),
              QStringList({QStringLiteral("Sharma Traders"), TallyStandin::second_company().name}));
    // The range covers two financial years, and the count below is what the program's first
    // company holds within it.
    const MigrationPayload p = tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1), QDate(2026, 3, 31),
                                                QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(p.vouchers.size(), 8);
    // One line a request as it arrives.
    t.restart();
    // The line with the port has been read already, so what is left begins with the first request.
    // Five lines are awaited: the probe, the list, and the groups, ledgers and Day Book of the
    // pull. Only the first three are compared.
    QByteArray lines;
    while (lines.count('\n') < 5 && t.elapsed() < 60000) {
        standin.waitForReadyRead(100);
        lines += standin.readAll();
    }
    EXPECT_TRUE(lines.startsWith("POST $$CmpName\nPOST List of Companies\nPOST List of Groups (Sharma Traders)\n"))
        << lines.constData();
    // The program serves until it is stopped. It is ended and waited for here, because a QProcess
    // destroyed while its program still runs prints a warning.
    standin.kill();
    standin.waitForFinished(5000);
}

} // namespace
