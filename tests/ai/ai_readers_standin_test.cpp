// Voucher extraction and the classifier against the LLM stand-in: the body
// on the wire (parsed, never compared as text), the road each call takes,
// how the service's failures reach the caller, cancelling.

#include "ai/ai_client.h"
#include "ai/doc_classifier.h"
#include "ai/voucher_ai.h"
#include "core/platform/errors.h"
#include "core/platform/http_client.h"
#include "core/platform/installation_identity.h"
#include "tests/ai/llm_test_fixture.h"
#include "tests/ai/scoped_env_var.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <future>
#include <thread>

namespace {

using ai::DocumentClassifier;
using ai::VoucherAI;

const QStringList READER_LEDGERS{QStringLiteral("Cash"), QStringLiteral("HDFC Current Account"),
                          QStringLiteral("Office Rent"), QStringLiteral("Sundry Creditors")};
const QString INVOICE = QStringLiteral("TAX INVOICE No. INV-7 dated 01-04-2024\nRent for April \u20B9 2,360.00");
const char* const VOUCHERS_REPLY =
    R"(```json
[{"date":"2024-04-01","voucher_type":"PAYMENT","dr_ledger":"Office Rent","cr_ledger":"HDFC Current Account",
  "amount":"2360","narration":"Rent","reference":"INV-7","party":"Landlord","confidence":0.95,"raw_line":"Rent"}]
```)";

// What a call threw, as its kind and sentence.
QString thrown(const std::function<void()>& call)
{
    try {
        call();
        return QStringLiteral("nothing");
    } catch (const UserError& e) {
        return QStringLiteral("UserError: ") + e.message();
    } catch (const ai::AIServiceUnavailable& e) {
        return QStringLiteral("AIServiceUnavailable: ") + e.message();
    } catch (const ai::AIRouteError& e) {
        return QStringLiteral("AIRouteError: ") + e.message();
    } catch (const ai::ReplyNotJson&) {
        return QStringLiteral("ReplyNotJson");
    } catch (const http_client::Cancelled&) {
        return QStringLiteral("Cancelled");
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

class AiReaders : public LlmTest {
protected:
    static void use_service()
    {
        save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key-123"));
        LlmTest::use_service();
    }
    static void lock() { prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok")); }
    // The one request the stand-in saw, and its body parsed.
    QJsonObject only_body(HttpStandinRequest* request = nullptr) const
    {
        const QList<HttpStandinRequest> seen = llm.requests();
        EXPECT_EQ(seen.size(), 1);
        if (seen.isEmpty())
            return {};
        if (request)
            *request = seen.at(0);
        return QJsonDocument::fromJson(seen.at(0).body).object();
    }
    static QJsonObject expected_body(int max_tokens, const QString& prompt)
    {
        return {{QStringLiteral("model"), QStringLiteral("claude-sonnet-4-6")},
                {QStringLiteral("max_tokens"), max_tokens},
                {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                                                    {QStringLiteral("content"), prompt}}}}};
    }

};

// Every road carries the same body; only the address and the key differ.
TEST_F(AiReaders, ExtractionTakesTheRoadOfItsKeyOrTheRouting)
{
    struct Case {
        const char* name;
        std::function<void()> set_up;
        QString given_key;
        QByteArray environment_key;
        QString path;
        QString api_key; // empty: none sent
        QString feature; // empty: none sent
    };
    const QString proxy_path = QStringLiteral("/api/v1/ai/proxy");
    const QList<Case> cases{
        // A key of the instance, given or from the environment, goes straight
        // to the vendor even when the routing is locked or says proxy.
        {"given key", [] { lock(); }, QStringLiteral("sk-given"), QByteArray(), "/v1/messages", "sk-given", {}},
        {"environment key", [] { use_service(); }, {}, "sk-env", "/v1/messages", "sk-env", {}},
        {"own key in the routing", [] { use_own_key(QStringLiteral("sk-own")); }, {}, QByteArray(), "/v1/messages",
         "sk-own", {}},
        {"maker's service", [] { use_service(); }, {}, QByteArray(), proxy_path, {}, "purchase_ai_fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        llm.clear();
        c.set_up();
        const ScopedEnvVar env_key("ANTHROPIC_API_KEY", c.environment_key);
        llm.reply_text(QString::fromUtf8(VOUCHERS_REPLY));
        const VoucherAI voucher_ai(c.given_key, QStringLiteral("purchase_ai_fill"));
        EXPECT_TRUE(voucher_ai.ai_available());
        const QList<ai::ExtractedVoucher> vouchers =
            voucher_ai.extract_vouchers(INVOICE, READER_LEDGERS, QStringLiteral("purchase_invoice"), QStringLiteral("Acme"));
        ASSERT_EQ(vouchers.size(), 1);
        EXPECT_EQ(vouchers.at(0).value("amount").toDouble(), 2360.0);
        EXPECT_EQ(vouchers.at(0).value("dr_ledger").toString(), QStringLiteral("Office Rent"));

        HttpStandinRequest request;
        const QJsonObject body = only_body(&request);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.headers.value(QStringLiteral("x-api-key")), c.api_key);
        EXPECT_EQ(request.headers.value(QStringLiteral("x-feature")), c.feature);
        EXPECT_EQ(body, expected_body(8192, VoucherAI::vouchers_prompt(INVOICE, READER_LEDGERS,
                                                                       QStringLiteral("purchase_invoice"),
                                                                       QStringLiteral("Acme"))));
        const QString prompt = body.value("messages").toArray().at(0).toObject().value("content").toString();
        EXPECT_TRUE(prompt.contains(QStringLiteral("SYSTEM:\n- Cash\n- HDFC Current Account\n- Office Rent\n"
                                                   "- Sundry Creditors\n\nLEDGER MATCHING RULES:")));
        EXPECT_TRUE(prompt.contains(QStringLiteral("\n\n\nPURCHASE INVOICE / BILL RULES:\n")));
        EXPECT_TRUE(prompt.endsWith(QStringLiteral("DOCUMENT CONTENT:\n") + INVOICE));
    }
}

TEST_F(AiReaders, EachOperationSendsItsOwnPromptAndLimit)
{
    use_service();
    const QString padded = QStringLiteral("  \n\t") + QString(12005, QLatin1Char('d'));
    struct Case {
        const char* name;
        QString reply;
        std::function<void()> call;
        QJsonObject body;
    };
    const QList<Case> cases{
        {"combined read", QStringLiteral(R"({"doc_type":"purchase_invoice","confidence":0.9,"vouchers":[]})"),
         [] {
             EXPECT_EQ(VoucherAI().extract_auto(INVOICE, READER_LEDGERS).doc_type, QStringLiteral("purchase_invoice"));
         },
         expected_body(8192, VoucherAI::auto_prompt(INVOICE, READER_LEDGERS, {}))},
        // The suggestion comes back as written, trimmed, even naming no
        // ledger of the list.
        {"ledger suggestion", QStringLiteral("  Rent Expense\n"),
         [] {
             EXPECT_EQ(VoucherAI().suggest_ledger(QStringLiteral("Rent April"), READER_LEDGERS, false),
                       QStringLiteral("Rent Expense"));
         },
         expected_body(30, VoucherAI::suggest_prompt(QStringLiteral("Rent April"), READER_LEDGERS, false))},
        // The classifier cuts after trimming: leading blanks do not count.
        {"classification", QStringLiteral(R"({"doc_type":"other","reason":"a note"})"),
         [&] { EXPECT_EQ(DocumentClassifier().classify(padded).reason, QStringLiteral("a note")); },
         expected_body(600, DocumentClassifier::prompt(QString(12000, QLatin1Char('d')), {}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        llm.clear();
        llm.reply_text(c.reply);
        c.call();
        HttpStandinRequest request;
        EXPECT_EQ(only_body(&request), c.body);
        EXPECT_EQ(request.headers.value(QStringLiteral("x-feature")),
                  QString::fromLatin1(std::string_view(c.name) == "classification" ? "document_inbox"
                                                                                   : "document_recognition"));
    }
}

TEST_F(AiReaders, AskNothingWhenThereIsNothingToAsk)
{
    use_service();
    EXPECT_EQ(VoucherAI().suggest_ledger(QStringLiteral("ATM"), {QStringLiteral("Cash")}), QString());
    const ai::DocumentClassification blank = DocumentClassifier().classify(QStringLiteral(" \n\t \n"));
    EXPECT_EQ(blank.reason, QStringLiteral("Document had no extractable text."));
    EXPECT_EQ(blank.doc_type, QStringLiteral("other"));
    EXPECT_TRUE(llm.requests().isEmpty());
    // No ledgers at all still asks for the vouchers.
    llm.reply_text(QStringLiteral("[]"));
    EXPECT_TRUE(VoucherAI().extract_vouchers(INVOICE, {}).isEmpty());
    EXPECT_EQ(llm.requests().size(), 1);
}

HttpStandinReply failed_reply(int status, const QByteArray& body)
{
    HttpStandinReply r;
    r.status = status;
    r.body = body;
    r.content_type = QStringLiteral("text/plain");
    return r;
}

// How the service's failures reach each caller: the extractions and the
// classifier word status errors their own way (an extraction reads no error
// body of the vendor's into its sentence, the classifier at most 300
// characters), the suggestion gives up quietly, and the client's own
// sentences pass unchanged.
TEST_F(AiReaders, FailuresReachTheCallerInItsWords)
{
    const QByteArray long_body = QByteArray(300, 'e') + "TAIL";
    struct Case {
        const char* name;
        std::function<void()> set_up;
        QString key; // the instance's own key
        HttpStandinReply reply;
        QString vouchers; // extract_vouchers and extract_auto
        QString classify;
    };
    const QString no_text = QStringLiteral("AIRouteError: The AI reply contained no text.");
    const QList<Case> cases{
        {"status on the instance key", [] {}, QStringLiteral("sk-bad"), failed_reply(401, long_body),
         QStringLiteral("UserError: API error 401: "),
         QStringLiteral("UserError: Classifier API error 401: ") + QString(300, QLatin1Char('e'))},
        {"status on the own-key road", [] { use_own_key(QStringLiteral("sk-own")); }, {}, failed_reply(401, long_body),
         QStringLiteral("UserError: API error 401: "),
         QStringLiteral("UserError: Classifier API error 401: ") + QString(300, QLatin1Char('e'))},
        {"short status on the own-key road", [] { use_own_key(QStringLiteral("sk-own")); }, {},
         failed_reply(429, "slow down"), QStringLiteral("UserError: API error 429: "),
         QStringLiteral("UserError: Classifier API error 429: slow down")},
        {"proxy not configured", [] { use_service(); }, {}, failed_reply(503, "x"),
         QStringLiteral("AIServiceUnavailable: The AI service isn't configured on the licence server yet. Contact support."),
         QStringLiteral("AIServiceUnavailable: The AI service isn't configured on the licence server yet. Contact support.")},
        {"proxy failure", [] { use_service(); }, {}, failed_reply(500, "boom"),
         QStringLiteral("AIRouteError: AI request failed (HTTP 500): boom"),
         QStringLiteral("AIRouteError: AI request failed (HTTP 500): boom")},
        {"reply without text", [] { use_service(); }, {}, failed_reply(200, R"({"content":[]})"), no_text, no_text},
        {"reply with a non-text block", [] {}, QStringLiteral("sk"), failed_reply(200, R"({"content":[{"type":"image"}]})"),
         no_text, no_text},
        {"success that is no JSON", [] { use_service(); }, {}, failed_reply(200, "<html>"), "ReplyNotJson",
         "ReplyNotJson"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set_up();
        llm.clear();
        llm.reply(c.reply);
        const VoucherAI voucher_ai(c.key);
        EXPECT_EQ(thrown([&] { voucher_ai.extract_vouchers(INVOICE, READER_LEDGERS); }), c.vouchers);
        EXPECT_EQ(thrown([&] { voucher_ai.extract_auto(INVOICE, READER_LEDGERS); }), c.vouchers);
        EXPECT_EQ(voucher_ai.suggest_ledger(QStringLiteral("Rent"), READER_LEDGERS), QString());
        EXPECT_EQ(thrown([&] { DocumentClassifier(c.key).classify(INVOICE); }), c.classify);
        EXPECT_EQ(llm.requests().size(), 4);
    }
}

TEST_F(AiReaders, AnEndpointOutOfReachIsNamed)
{
    const ScopedEnvVar vendor(ai::ANTHROPIC_URL_ENV, (LlmStandin::closed_origin() + "/v1/messages").toUtf8());
    struct Case {
        const char* name;
        QString key;
        QString vouchers_prefix;
        QString classify_prefix;
    };
    // On the instance's key the extractions name the vendor; on the routed
    // road the client's own sentence passes unchanged.
    const QList<Case> cases{
        {"instance key", QStringLiteral("sk"), QStringLiteral("UserError: Cannot reach Claude API: "),
         QStringLiteral("AIRouteError: Cannot reach the AI service: ")},
        {"own-key road", {}, QStringLiteral("AIRouteError: Cannot reach the AI service: "),
         QStringLiteral("AIRouteError: Cannot reach the AI service: ")},
    };
    use_own_key(QStringLiteral("sk-own"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VoucherAI voucher_ai(c.key);
        for (const QString& got : {thrown([&] { voucher_ai.extract_vouchers(INVOICE, READER_LEDGERS); }),
                                   thrown([&] { voucher_ai.extract_auto(INVOICE, READER_LEDGERS); })}) {
            EXPECT_TRUE(got.startsWith(c.vouchers_prefix)) << qPrintable(got);
            EXPECT_GT(got.size(), c.vouchers_prefix.size()) << "the cause is named";
        }
        const QString classified = thrown([&] { DocumentClassifier(c.key).classify(INVOICE); });
        EXPECT_TRUE(classified.startsWith(c.classify_prefix)) << qPrintable(classified);
        EXPECT_EQ(voucher_ai.suggest_ledger(QStringLiteral("Rent"), READER_LEDGERS), QString());
    }
}

// The voucher form's fill cancels its reading when the window closes.
TEST_F(AiReaders, ACancelledReadingEndsAtOnce)
{
    LlmStandin slow; // its own, so the long wait ends with the test
    slow.reply_text(QStringLiteral("[]"), 120 * 1000);
    const ScopedEnvVar vendor(ai::ANTHROPIC_URL_ENV, slow.messages_url().toUtf8());
    use_own_key(QStringLiteral("sk-own"));
    struct Case {
        const char* name;
        std::function<QString(const CancelToken&)> call;
        QString outcome;
    };
    const QList<Case> cases{
        {"vouchers",
         [](const CancelToken& cancel) {
             return thrown([&] { VoucherAI().extract_vouchers(INVOICE, READER_LEDGERS, "purchase_invoice", {}, &cancel); });
         },
         QStringLiteral("Cancelled")},
        {"combined", [](const CancelToken& cancel) { return thrown([&] { VoucherAI().extract_auto(INVOICE, READER_LEDGERS, {}, &cancel); }); },
         QStringLiteral("Cancelled")},
        {"classifier", [](const CancelToken& cancel) { return thrown([&] { DocumentClassifier().classify(INVOICE, {}, &cancel); }); },
         QStringLiteral("Cancelled")},
        {"suggestion", [](const CancelToken& cancel) { return VoucherAI().suggest_ledger("Rent", READER_LEDGERS, true, &cancel); },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slow.clear();
        slow.reply_text(QStringLiteral("[]"), 120 * 1000);
        const CancelToken cancel;
        auto call = std::async(std::launch::async, [&] { return c.call(cancel); });
        while (slow.requests().isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel.cancel();
        ASSERT_EQ(call.wait_for(std::chrono::seconds(1)), std::future_status::ready);
        EXPECT_EQ(call.get(), c.outcome);
    }
}

// A reply that is slow to come but within the time-outs is waited for.
TEST_F(AiReaders, SlowRepliesWithinTheTimeoutsAreRead)
{
    use_own_key(QStringLiteral("sk-own"));
    llm.reply_text(QStringLiteral(R"([{"doc_type":"other","date":"2024-04-01","amount":5}])"), 2000);
    auto vouchers = std::async(std::launch::async, [] { return VoucherAI().extract_vouchers(INVOICE, READER_LEDGERS).size(); });
    auto suggestion = std::async(std::launch::async, [] { return VoucherAI().suggest_ledger("Rent", READER_LEDGERS); });
    auto classified = std::async(std::launch::async, [] { return DocumentClassifier().classify(INVOICE).reason; });
    EXPECT_EQ(vouchers.get(), 1);
    EXPECT_TRUE(suggestion.get().startsWith(QStringLiteral("[{")));
    EXPECT_EQ(classified.get(), QString());
    EXPECT_EQ(llm.requests().size(), 3);
}

} // namespace
