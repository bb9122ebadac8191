// A bank statement's lines read by the model: the sign each voucher gives,
// its date made ISO, the period, and the one request on the wire.

#include "ai/voucher_ai.h"
#include "core/platform/errors.h"
#include "tests/ai/llm_test_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using ai::VoucherAI;

// Text that is no JSON object comes out as an empty QJsonObject, so a mistyped row would reach
// infer_sign with neither a type nor ledgers.
QJsonObject voucher(const char* json) { return QJsonDocument::fromJson(json).object(); }

// infer_sign is called directly, with no request. The type decides first: a PAYMENT whose debit
// side is HDFC Bank stays DR, although by side alone it would be CR. For CONTRA and JOURNAL the
// side decides, seen from the statement: the bank debited in the books is money in, CR, and the
// bank credited is DR.
TEST(StatementLineSign, FollowsTheTypeThenTheSideTheBankStandsOn)
{
    // The key is in lower case while the rows write "HDFC BANK" or "  HDFC Bank Current A/c ", so
    // they need a match that ignores case and accepts a ledger name longer than the key.
    const QString hdfc = QStringLiteral("hdfc bank");
    struct Case {
        const char* name;
        const char* voucher;
        QString key;
        // Unset means that neither the type nor a ledger decides; the caller has to choose a sign
        // itself.
        std::optional<QString> sign;
    };
    const QList<Case> cases{
        {"payment whatever its ledgers", R"({"voucher_type":"PAYMENT","dr_ledger":"HDFC Bank"})", hdfc, "DR"},
        {"receipt whatever its ledgers", R"({"voucher_type":"RECEIPT","cr_ledger":"HDFC Bank"})", hdfc, "CR"},
        {"payment with no key", R"({"voucher_type":"PAYMENT"})", {}, "DR"},
        {"bank debited: money in", R"({"voucher_type":"CONTRA","dr_ledger":"  HDFC Bank Current A/c ","cr_ledger":"Cash"})",
         hdfc, "CR"},
        {"bank credited: money out", R"({"voucher_type":"CONTRA","dr_ledger":"Cash","cr_ledger":"HDFC BANK"})", hdfc, "DR"},
        {"both sides: the debit side first", R"({"voucher_type":"JOURNAL","dr_ledger":"HDFC Bank","cr_ledger":"HDFC Bank 2"})",
         hdfc, "CR"},
        {"neither side", R"({"voucher_type":"JOURNAL","dr_ledger":"Rent","cr_ledger":"Cash"})", hdfc, std::nullopt},
        {"empty key matches nothing", R"({"voucher_type":"CONTRA","dr_ledger":"HDFC Bank","cr_ledger":"Cash"})", {},
         std::nullopt},
        {"type compared exactly", R"({"voucher_type":"payment","dr_ledger":"Rent","cr_ledger":"Cash"})", hdfc, std::nullopt},
        {"ledgers missing or not text", R"({"voucher_type":"CONTRA","dr_ledger":null,"cr_ledger":42})", hdfc, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoucherAI::infer_sign(voucher(c.voucher), c.key), c.sign) << c.name;
}

class StatementLines : public LlmTest {
protected:
    void SetUp() override
    {
        // The base step empties the script and reloads the routing first, so the key is stored
        // into the fresh state.
        LlmTest::SetUp();
        use_own_key(QStringLiteral("sk-own"));
    }
    // Builds the JSON array text a model would send; the elements go in unchecked, so broken JSON
    // in one of them breaks the whole reply.
    static QString reply(const QStringList& elements) { return QLatin1Char('[') + elements.join(u',') + QLatin1Char(']'); }
};

const QStringList STATEMENT_LEDGERS{QStringLiteral("Cash"), QStringLiteral("HDFC Bank Current A/c"), QStringLiteral("Rent")};
// The expected lines follow the scripted replies, not this text: it shows a single payment, while
// the first test's reply has four elements.
const QString STATEMENT = QStringLiteral("HDFC BANK statement\n01/04/2024 NEFT rent 25,000.00 Dr");

TEST_F(StatementLines, OneBankStatementExtractionBecomesLinesInTheReplysOrder)
{
    // The script must be in place before the call. Four elements give three lines, since the last
    // one has an empty date. The text "-500" becomes 500.0: the amount loses its minus, and the
    // direction is left to the sign.
    llm.reply_text(reply({
        R"({"date":"2024-04-01","voucher_type":"PAYMENT","dr_ledger":"Rent","cr_ledger":"HDFC Bank Current A/c",
            "amount":25000.125,"narration":"Rent April","reference":"UTR9"})",
        R"({"date":"31/03/2024","voucher_type":"CONTRA","dr_ledger":"HDFC Bank Current A/c","cr_ledger":"Cash",
            "amount":"-500","narration":null})",
        R"({"date":"1st week","voucher_type":"JOURNAL","dr_ledger":"Rent","cr_ledger":"Cash","amount":7})",
        R"({"date":"","voucher_type":"PAYMENT","amount":9})",
    }));
    const ai::StatementLineExtraction got =
        VoucherAI().extract_bank_statement_lines(STATEMENT, QStringLiteral("  HDFC Bank "), STATEMENT_LEDGERS, QStringLiteral("Acme"));

    const QList<HttpStandinRequest> seen = llm.requests();
    // Stops the test here when nothing was sent, because the next line reads the first request.
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(seen.at(0).body).object();
    EXPECT_EQ(body.value("max_tokens").toInt(), VoucherAI::EXTRACT_MAX_TOKENS);
    // The prompt must equal the general voucher prompt for the type bank_statement, so a change to
    // vouchers_prompt also changes what statement lines are read with.
    EXPECT_EQ(body.value("messages").toArray().at(0).toObject().value("content").toString(),
              VoucherAI::vouchers_prompt(STATEMENT, STATEMENT_LEDGERS, QStringLiteral("bank_statement"), QStringLiteral("Acme")));

    struct Line {
        QString txn_date;
        double amount;
        // The third element is a JOURNAL between Rent and Cash. infer_sign leaves such a voucher
        // undecided, yet its line is expected as CR, so the extraction fills an unset sign with
        // CR.
        QString sign;
        QString narration;
        QString reference;
    };
    // A day-first date is made ISO; a date that does not read is kept as
    // written; a voucher without a date is no line.
    const QList<Line> expected{
        {"2024-04-01", 25000.125, "DR", "Rent April", "UTR9"},
        {"2024-03-31", 500.0, "CR", "", ""},
        {"1st week", 7.0, "CR", "", ""},
    };
    ASSERT_EQ(got.lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ai::ExtractedStatementLine& line = got.lines.at(i);
        EXPECT_EQ(line.txn_date, expected[i].txn_date);
        // Exact comparison works because 25000.125 is a whole number of eighths, which a double
        // holds exactly; it also shows that the amount is not rounded to two decimals.
        EXPECT_EQ(line.amount, expected[i].amount);
        EXPECT_EQ(line.sign, expected[i].sign);
        EXPECT_EQ(line.narration, expected[i].narration);
        EXPECT_EQ(line.reference, expected[i].reference);
    }
    // The line keeps the voucher as extraction coerced it, the model's date
    // text included.
    EXPECT_EQ(got.lines.at(1).raw_extracted.value("date").toString(), QStringLiteral("31/03/2024"));
    EXPECT_EQ(got.lines.at(1).raw_extracted.value("amount").toDouble(), 500.0);
    // A missing key would read as undefined, for which isNull() is false, so this also proves that
    // the null narration is still in the object, while the line's own narration is empty text.
    EXPECT_TRUE(got.lines.at(1).raw_extracted.value("narration").isNull());
    // The period spans the real dates only, in calendar order: the March
    // date written day first does not sort after April, nor does the text.
    EXPECT_EQ(got.period_from, QStringLiteral("2024-03-31"));
    EXPECT_EQ(got.period_to, QStringLiteral("2024-04-01"));
    EXPECT_FALSE(got.statement_opening || got.statement_closing);
}

TEST_F(StatementLines, APeriodNeedsAReadableDate)
{
    struct Case {
        const char* name;
        QString reply;
        qsizetype lines;
    };
    // An unreadable date still makes a line, so the second row counts 1, but it gives no period;
    // the period ends must be unset, not empty texts.
    const QList<Case> cases{
        {"no vouchers", QStringLiteral("[]"), 0},
        {"only unreadable dates", QStringLiteral(R"([{"date":"sometime","voucher_type":"RECEIPT","amount":5}])"), 1},
    };
    for (const Case& c : cases) {
        llm.clear();
        llm.reply_text(c.reply);
        const ai::StatementLineExtraction got =
            VoucherAI().extract_bank_statement_lines(STATEMENT, QStringLiteral("HDFC"), STATEMENT_LEDGERS);
        EXPECT_EQ(got.lines.size(), c.lines) << c.name;
        EXPECT_FALSE(got.period_from || got.period_to || got.statement_opening || got.statement_closing) << c.name;
    }
}

TEST_F(StatementLines, ExtractionFailuresPassUnchanged)
{
    // A single object instead of an array: the error has the same words as the one
    // read_voucher_reply gives for such a reply.
    llm.reply_text(QStringLiteral(R"({"date":"2024-04-01"})"));
    EXPECT_EQ(user_error_of([] { VoucherAI().extract_bank_statement_lines(STATEMENT, "HDFC", STATEMENT_LEDGERS); }),
              QStringLiteral("Response is not a list"));
    use_own_key(QString()); // the own-key road with no key: locked
    // Also forgets the request of the first call; otherwise the check for no requests at the end
    // would count it.
    llm.clear();
    EXPECT_TRUE(user_error_of([] { VoucherAI().extract_bank_statement_lines(STATEMENT, "HDFC", STATEMENT_LEDGERS); })
                    .startsWith(QStringLiteral("AI routing not configured.")));
    EXPECT_TRUE(llm.requests().isEmpty());
}

} // namespace

// The model copies a US statement's dates as printed: one of them settles
// the order of all, so 3/4/2016 is 4 March, never 3 April.
TEST_F(StatementLines, TheModelsDatesTakeOneOrder)
{
    // 3/4/2016 reads both ways, but 14 is no month, so 3/14/2016 can only be month first. The
    // deciding date stands second, so the order must be settled over the whole reply before the
    // first line's date is converted.
    llm.reply_text(reply({
        R"({"date":"3/4/2016","voucher_type":"RECEIPT","amount":70})",
        R"({"date":"3/14/2016","voucher_type":"PAYMENT","amount":40.16})",
    }));
    const ai::StatementLineExtraction got =
        VoucherAI().extract_bank_statement_lines(STATEMENT, QStringLiteral("HDFC"), STATEMENT_LEDGERS);
    ASSERT_EQ(got.lines.size(), 2);
    EXPECT_EQ(got.lines.at(0).txn_date, QStringLiteral("2016-03-04"));
    EXPECT_EQ(got.lines.at(0).date_text, QStringLiteral("3/4/2016"));
    EXPECT_EQ(got.lines.at(1).txn_date, QStringLiteral("2016-03-14"));
    EXPECT_EQ(got.period_from, QStringLiteral("2016-03-04"));
    EXPECT_EQ(got.date_order.order, date_order::Order::MonthFirst);
}
