/*
 * Checks the text work around VoucherAI in the order a document takes it: the prompts built from
 * text, ledgers and type, then the reading of the model's reply, then the choice of the key.
 * Replies come in two shapes, a list of vouchers read by read_voucher_reply and one object read by
 * coerce_auto; the first raises an error for a reply it cannot use, the second returns defaults.
 * Most tests are tables whose rows print their name or input on failure. The last two tests depend
 * on process-wide state, the environment variable and the stored preferences, so they set up both
 * before they create a reader.
 */
#include "ai/doc_classifier.h"
#include "ai/voucher_ai.h"
#include "core/platform/ai_routing.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"
#include "tests/ai/scoped_env_var.h"
#include "tests/support/test_env.h"

#include <QJsonDocument>

namespace {

using ai::VoucherAI;

// A JSON document is read here as an array, so a bare value such as "2024-04-01" is wrapped in
// brackets and taken out again as element 0. Text that does not parse gives an undefined value
// instead of an error.
QJsonValue json_value(const QString& text)
{
    return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
}

// QJsonObject keeps its keys sorted, so the expected texts in the tables must list theirs
// alphabetically: amount, confidence, cr_ledger, date and so on, whatever order the input had.
QString compact(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// The lines of `text` between the line `from` and the line `to`, both
// excluded.
QStringList lines_between(const QString& text, const QString& from, const QString& to)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype a = lines.indexOf(from);
    const qsizetype b = lines.indexOf(to);
    // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that return
    // void.
    EXPECT_GE(a, 0) << qPrintable(from);
    EXPECT_GT(b, a) << qPrintable(to);
    return lines.mid(a + 1, b - a - 1);
}

// Numbering starts at 1, so names(151) ends with "Ledger 151", the first name beyond a limit of
// 150.
QStringList names(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("Ledger %1").arg(i);
    return out;
}

const QString EMOJI = QStringLiteral("\U0001F600"); // two UTF-16 units

TEST(VoucherPrompt, NamesTheTypeAndCarriesItsBlockBetweenEmptyLines)
{
    // The bank block is looked up first because the rows below also expect it for types without
    // rules of their own. It begins with a line break, which is part of the empty lines counted
    // around the block.
    const QString bank = ai::type_instructions().value(QStringLiteral("bank_statement"));
    ASSERT_TRUE(bank.startsWith(QStringLiteral("\nBANK STATEMENT RULES:\n")));
    struct Case {
        QString type;
        QString first_rule_line;
    };
    const QList<Case> cases{
        {QStringLiteral("bank_statement"), QStringLiteral("BANK STATEMENT RULES:")},
        {QStringLiteral("sales_invoice"), QStringLiteral("SALES INVOICE / BILL RULES:")},
        {QStringLiteral("purchase_invoice"), QStringLiteral("PURCHASE INVOICE / BILL RULES:")},
        {QStringLiteral("broker_statement"), QStringLiteral("BROKER / TRADING STATEMENT RULES:")},
        {QStringLiteral("expense_receipt"), QStringLiteral("EXPENSE RECEIPT RULES:")},
        // Types without rules of their own are read as a bank statement;
        // the lookup is exact.
        {QStringLiteral("credit_note"), QStringLiteral("BANK STATEMENT RULES:")},
        {QStringLiteral("debit_note"), QStringLiteral("BANK STATEMENT RULES:")},
        {QStringLiteral("other"), QStringLiteral("BANK STATEMENT RULES:")},
        {QStringLiteral("Sales_Invoice"), QStringLiteral("BANK STATEMENT RULES:")},
    };
    for (const Case& c : cases) {
        const QString prompt = VoucherAI::vouchers_prompt(QStringLiteral("doc"), {}, c.type, QStringLiteral("Acme"));
        const QStringList between = lines_between(prompt, QStringLiteral("Document type: ") + c.type,
                                                  QStringLiteral("LEDGER ACCOUNTS AVAILABLE IN THE SYSTEM:"));
        // Two empty lines, the heading, at least one rule and two empty lines make six; fewer
        // would also put the index checks below out of range.
        ASSERT_GE(between.size(), 6) << qPrintable(c.type);
        EXPECT_EQ(between.mid(0, 3), QStringList({"", "", c.first_rule_line})) << qPrintable(c.type);
        EXPECT_EQ(between.mid(between.size() - 2), QStringList({"", ""})) << qPrintable(c.type);
        // The third line from the end has text, so exactly two empty lines close the block, not
        // more.
        EXPECT_FALSE(between.at(between.size() - 3).isEmpty()) << qPrintable(c.type);
        // type_hint must return the same block with a single line break at each end, so the hint
        // and the voucher prompt cannot drift apart, and unknown types fall back alike in both.
        EXPECT_EQ(ai::type_hint(c.type), QStringLiteral("\n") + between.join('\n').trimmed() + QStringLiteral("\n"));
        EXPECT_TRUE(prompt.contains(QStringLiteral("\nCompany: Acme\n")));
    }
    // An empty company keeps the blank after the colon.
    EXPECT_TRUE(VoucherAI::vouchers_prompt({}, {}, QStringLiteral("other"), {}).contains(QStringLiteral("\nCompany: \n")));
}

TEST(VoucherPrompt, ListsAtMostTheFirstLedgersInOrder)
{
    const QString heading = QStringLiteral("LEDGER ACCOUNTS AVAILABLE IN THE SYSTEM:");
    const QString rules = QStringLiteral("LEDGER MATCHING RULES:");
    // Expected are 150 names although 151 are handed in; the extra empty text in the comparison is
    // the blank line between the list and the next heading.
    QStringList expected;
    for (const QString& name : names(150))
        expected << QStringLiteral("- ") + name;
    EXPECT_EQ(lines_between(VoucherAI::vouchers_prompt({}, names(151), {}, {}), heading, rules), expected + QStringList{""});
    // No ledgers still asks, with two empty lines between the headings.
    EXPECT_EQ(lines_between(VoucherAI::vouchers_prompt({}, {}, {}, {}), heading, rules), QStringList({"", ""}));
    // ledger_list puts line breaks between the names only, with none after the last, so each
    // prompt decides what follows the list.
    EXPECT_EQ(ai::ledger_list({QStringLiteral("Cash"), QStringLiteral("Bank")}, 150), QStringLiteral("- Cash\n- Bank"));

    // The combined prompt runs the rules on straight after the list.
    const QString auto_prompt = VoucherAI::auto_prompt({}, names(151), {});
    EXPECT_TRUE(auto_prompt.contains(QStringLiteral("- Ledger 150\n- No exact match: use the closest")));
    EXPECT_FALSE(auto_prompt.contains(QStringLiteral("Ledger 151")));
    EXPECT_TRUE(VoucherAI::auto_prompt({}, {}, {}).contains(
        QStringLiteral("(match Dr/Cr EXACTLY, case-sensitive):\n\n- No exact match")));

    // The suggestion prompt has a smaller limit of its own: of 81 names the first 80 are listed,
    // and the question follows after one empty line.
    const QString suggest = VoucherAI::suggest_prompt(QStringLiteral("ATM cash"), names(81), true);
    EXPECT_TRUE(suggest.startsWith(QStringLiteral("From this ledger list:\n- Ledger 1\n")));
    EXPECT_TRUE(suggest.contains(QStringLiteral("- Ledger 80\n\nWhich ledger")));
    EXPECT_FALSE(suggest.contains(QStringLiteral("Ledger 81")));
}

TEST(VoucherPrompt, CutsTheDocumentByCharactersAndEndsWithIt)
{
    // 19,999 letters and then a character outside the basic plane: the cut
    // keeps it whole, as the 20,000th character.
    const QString text = QString(19999, QLatin1Char('x')) + EMOJI + QStringLiteral("tail");
    // These are 20,000 characters but 20,001 UTF-16 units, since QString counts the emoji as two.
    // A cut at 20,000 units would leave half of the pair at the end.
    const QString kept = QString(19999, QLatin1Char('x')) + EMOJI;
    struct Case {
        const char* name;
        QString prompt;
        QString before;
    };
    const QList<Case> cases{
        {"vouchers", VoucherAI::vouchers_prompt(text, {}, QStringLiteral("bank_statement"), {}),
         QStringLiteral("\n\nDOCUMENT CONTENT:\n")},
        {"auto", VoucherAI::auto_prompt(text, {}, {}), QStringLiteral("\n\nDOCUMENT CONTENT (first 20000 chars):\n")},
    };
    for (const Case& c : cases) {
        // The text before the document is part of the check, so it proves both that the document
        // starts right after its heading and that nothing follows it.
        EXPECT_TRUE(c.prompt.endsWith(c.before + kept)) << c.name;
        EXPECT_FALSE(c.prompt.contains(QStringLiteral("tail"))) << c.name;
    }
}

TEST(VoucherPrompt, FillsValuesWithoutReadingPlaceholdersInsideThem)
{
    // The document, the ledger and the company each hold the placeholder of another value. Filling
    // them one after the other over the whole text could replace a placeholder that came in with
    // an earlier value; all three must arrive as written.
    const QString prompt = VoucherAI::vouchers_prompt(QStringLiteral("{{company_name}}"), {QStringLiteral("{{document_text}}")},
                                                      QStringLiteral("other"), QStringLiteral("{{ledger_list}}"));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\nCompany: {{ledger_list}}\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\n- {{document_text}}\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("DOCUMENT CONTENT:\n{{company_name}}")));
    // An empty company becomes "(unknown)" in the combined prompt, unlike the voucher prompt,
    // which leaves the place after the colon blank.
    EXPECT_TRUE(VoucherAI::auto_prompt({}, {}, {}).contains(QStringLiteral("\nOur company (the books this posts into): (unknown)\n")));
    EXPECT_TRUE(VoucherAI::auto_prompt({}, {}, QStringLiteral("Acme")).contains(
        QStringLiteral("\nOur company (the books this posts into): Acme\n")));
    // The flag is false for money coming in, worded as a credit, and true for money going out,
    // worded as a debit. The description keeps its {{direction}} although the same prompt fills in
    // the direction elsewhere.
    EXPECT_TRUE(VoucherAI::suggest_prompt(QStringLiteral("Rent {{direction}}"), names(2), false)
                    .endsWith(QStringLiteral("Which ledger best matches this credit (money coming in) transaction:\n"
                                             "\"Rent {{direction}}\"\n\n"
                                             "Reply with ONLY the exact ledger name from the list. Nothing else.")));
    EXPECT_TRUE(VoucherAI::suggest_prompt({}, names(2), true).contains(QStringLiteral("this debit (money going out) transaction")));
}

// Has a date, an amount other than zero and a known type, so coercion keeps it and the counts
// below equal the number of copies in the reply.
const char* const GOOD = R"({"date":"2024-04-01","amount":100,"voucher_type":"PAYMENT","confidence":0.9})";

TEST(VoucherReply, FindsTheArrayWhereverTheModelPutIt)
{
    struct Case {
        const char* name;
        QString reply;
        qsizetype count;
    };
    const QString good = QString::fromUtf8(GOOD);
    // The array may sit inside a code fence, between sentences, in a later fenced piece than the
    // prose, or inside an object. In the last case only the array is read and the object around it
    // is ignored. An empty array is a valid answer with no vouchers, not an error.
    const QList<Case> cases{
        {"plain", "[" + good + "]", 1},
        {"fence with json tag", "```json\n[" + good + "," + good + "]\n```", 2},
        {"prose around", "Here you are:\n[" + good + "]\nHope this helps.", 1},
        {"prose piece then array piece", "```\nSure, the list:\n```\n```[" + good + "]```", 1},
        {"object holding an array", R"({"vouchers": [)" + good + "]}", 1},
        {"empty array", QStringLiteral("[]"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ai::read_voucher_reply(c.reply).size(), c.count) << c.name;
}

TEST(VoucherReply, RefusesWhatIsNoListWithASentence)
{
    struct Case {
        QString reply;
        QString message;
    };
    // These replies are valid JSON without being arrays, so they get the short sentence; text that
    // does not parse gets the longer message checked further down.
    const QList<Case> cases{
        {QStringLiteral(R"({"date":"2024-04-01","amount":5})"), QStringLiteral("Response is not a list")},
        {QStringLiteral("42"), QStringLiteral("Response is not a list")},
        {QStringLiteral("\"text\""), QStringLiteral("Response is not a list")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(user_error_of([&] { ai::read_voucher_reply(c.reply); }), c.message) << qPrintable(c.reply);

    // No JSON: the parser's words and a preview of the first 500 characters
    // handed to it, after the cut to the brackets.
    const QString inner = "[" + QString(600, QLatin1Char('y')) + "]";
    // The array text is 602 characters long and the letters in it are no JSON. The preview is
    // expected to start at the bracket, without "noise ", and to hold the bracket and 499 letters.
    const QString message = user_error_of([&] { ai::read_voucher_reply("noise " + inner + " noise"); });
    const QStringList lines = message.split('\n');
    ASSERT_EQ(lines.size(), 3) << qPrintable(message);
    EXPECT_EQ(lines.at(0), QStringLiteral("Could not parse Claude response as JSON."));
    // "Error: " has seven characters, so a longer line means that the parser's own words follow;
    // they are not compared.
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Error: ")) && lines.at(1).size() > 7);
    EXPECT_EQ(lines.at(2), QStringLiteral("Response preview: ") + inner.left(500));
    // The preview counts characters and keeps a pair whole.
    const QString wide = "[" + QString(498, QLatin1Char('z')) + EMOJI + "q]";
    // The bracket, 498 letters and the emoji make 500 characters but 501 UTF-16 units, so the
    // emoji is the last one kept and "q]" is cut off.
    EXPECT_TRUE(user_error_of([&] { ai::read_voucher_reply(wide); })
                    .endsWith(QStringLiteral("Response preview: [") + QString(498, QLatin1Char('z')) + EMOJI));
}

TEST(VoucherCoercion, ReadsEachElementDefensively)
{
    // Each row is one reply element and the compact JSON expected from it. The first rows show the
    // amount rules: -1500.5 loses its sign, " 2500 " is trimmed and read as a number, and "-1e3"
    // becomes 1000. Where the confidence is missing, 0.7 is written into the result.
    struct Case {
        const char* element;
        const char* expected; // null when the element is dropped
    };
    const QList<Case> cases{
        {R"({"date":"2024-04-01","amount":-1500.5,"voucher_type":"PAYMENT","confidence":0.9})",
         R"({"amount":1500.5,"confidence":0.9,"date":"2024-04-01","voucher_type":"PAYMENT"})"},
        {R"({"date":"d","amount":" 2500 ","voucher_type":"RECEIPT"})",
         R"({"amount":2500,"confidence":0.7,"date":"d","voucher_type":"RECEIPT"})"},
        {R"({"date":"d","amount":"-1e3","voucher_type":"CONTRA"})",
         R"({"amount":1000,"confidence":0.7,"date":"d","voucher_type":"CONTRA"})"},
        // Amounts that are zero, or not a plain number, drop the element.
        {R"({"date":"d","amount":"1,500.00"})", nullptr},
        {R"({"date":"d","amount":"Rs. 500"})", nullptr},
        {R"({"date":"d","amount":"500 INR"})", nullptr},
        {R"({"date":"d","amount":"nan"})", nullptr},
        {R"({"date":"d","amount":"inf"})", nullptr},
        {R"({"date":"d","amount":0})", nullptr},
        {R"({"date":"d","amount":"0"})", nullptr},
        {R"({"date":"d","amount":" 0.00 "})", nullptr},
        {R"({"date":"d","amount":[5]})", nullptr},
        {R"({"date":"d","amount":{"v":5}})", nullptr},
        {R"({"date":"d","amount":true})", nullptr},
        {R"({"date":"d"})", nullptr},
        // A date that is empty in any form drops it; any text with characters
        // is kept as written.
        {R"({"amount":5})", nullptr},
        {R"({"date":"","amount":5})", nullptr},
        {R"({"date":null,"amount":5})", nullptr},
        {R"({"date":0,"amount":5})", nullptr},
        {R"({"date":"0","amount":5,"voucher_type":"JOURNAL"})",
         R"({"amount":5,"confidence":0.7,"date":"0","voucher_type":"JOURNAL"})"},
        {R"("2024-04-01")", nullptr},
        {R"([{"date":"d","amount":5}])", nullptr},
        // Types outside the four become JOURNAL (invoice replies say SALES or
        // PURCHASE); the check is case-sensitive.
        {R"({"date":"d","amount":5,"voucher_type":"SALES"})",
         R"({"amount":5,"confidence":0.7,"date":"d","voucher_type":"JOURNAL"})"},
        {R"({"date":"d","amount":5,"voucher_type":"payment"})",
         R"({"amount":5,"confidence":0.7,"date":"d","voucher_type":"JOURNAL"})"},
        {R"({"date":"d","amount":5})", R"({"amount":5,"confidence":0.7,"date":"d","voucher_type":"JOURNAL"})"},
        // Confidence is limited to 0..1; what cannot be read counts 0.7.
        {R"({"date":"d","amount":5,"voucher_type":"PAYMENT","confidence":1.4})",
         R"({"amount":5,"confidence":1,"date":"d","voucher_type":"PAYMENT"})"},
        {R"({"date":"d","amount":5,"voucher_type":"PAYMENT","confidence":-0.3})",
         R"({"amount":5,"confidence":0,"date":"d","voucher_type":"PAYMENT"})"},
        {R"({"date":"d","amount":5,"voucher_type":"PAYMENT","confidence":"high"})",
         R"({"amount":5,"confidence":0.7,"date":"d","voucher_type":"PAYMENT"})"},
        {R"({"date":"d","amount":5,"voucher_type":"PAYMENT","confidence":null})",
         R"({"amount":5,"confidence":0.7,"date":"d","voucher_type":"PAYMENT"})"},
        {R"({"date":"d","amount":5,"voucher_type":"PAYMENT","confidence":" 0.85 "})",
         R"({"amount":5,"confidence":0.85,"date":"d","voucher_type":"PAYMENT"})"},
        // Every other key stays as the model wrote it.
        {R"J({"date":"d","amount":5,"voucher_type":"PAYMENT","confidence":1,"dr_ledger":"Rent (NEW)","cr_ledger":7,"extra":[1]})J",
         R"J({"amount":5,"confidence":1,"cr_ledger":7,"date":"d","dr_ledger":"Rent (NEW)","extra":[1],"voucher_type":"PAYMENT"})J"},
    };
    for (const Case& c : cases) {
        const std::optional<ai::ExtractedVoucher> voucher = ai::coerce_voucher(json_value(QString::fromUtf8(c.element)));
        // A dropped element gives an empty QString on the left, and fromUtf8 of a null pointer
        // gives one on the right, so the rows with nullptr need no branch of their own.
        EXPECT_EQ(voucher ? compact(*voucher) : QString(), QString::fromUtf8(c.expected)) << c.element;
    }
    // Dropped elements leave the others in their order.
    const QList<ai::ExtractedVoucher> kept = ai::read_voucher_reply(QStringLiteral(
        R"([{"date":"a","amount":1},{"date":"b","amount":0},7,{"date":"c","amount":"3"}])"));
    // Of the four elements, b goes because its amount is zero and 7 because it is no object.
    // Neither makes the whole reply fail.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).value("date").toString(), QStringLiteral("a"));
    EXPECT_EQ(kept.at(1).value("date").toString(), QStringLiteral("c"));
}

TEST(AutoCoercion, UnreadableRepliesGiveTheDefaults)
{
    // The replies are empty, prose, arrays where an object is needed, and JSON that breaks off,
    // once inside a fence. coerce_auto must raise no error for them, unlike read_voucher_reply.
    for (const char* raw : {"", "no json here", "[1, 2]", R"(["a", "b"])", "{broken", "```json\n{\"doc_type\": \n```"}) {
        const ai::AutoExtraction out = ai::coerce_auto(QString::fromUtf8(raw));
        EXPECT_EQ(out.doc_type, QStringLiteral("other")) << raw;
        EXPECT_EQ(out.confidence, 0.0) << raw;
        EXPECT_TRUE(out.summary.party.isEmpty() && out.summary.doc_number.isEmpty() && out.summary.doc_date.isEmpty())
            << raw;
        // An unset amount says that none was read; a summary that really states 0 gives 0.0, as
        // the summary table further down shows.
        EXPECT_FALSE(out.summary.amount) << raw;
        EXPECT_TRUE(out.vouchers.isEmpty()) << raw;
    }
}

TEST(AutoCoercion, ReadsTypeConfidenceAndVouchers)
{
    struct Case {
        const char* raw;
        const char* doc_type;
        double confidence;
        qsizetype vouchers;
    };
    // The document type is trimmed and lowered before it is looked up, so "  Sales_Invoice " is
    // found, while "receipt" is not among the known types and becomes "other". The confidence is
    // held to 0..1, so 1.7 gives 1.0 and -2 gives 0.0. One that is missing or unreadable counts
    // 0.0 here, not the 0.7 of a single voucher. Vouchers that are not an array count as none.
    const QList<Case> cases{
        {R"({"doc_type":"  Sales_Invoice ","confidence":0.8})", "sales_invoice", 0.8, 0},
        {R"({"doc_type":"receipt","confidence":"0.9"})", "other", 0.9, 0},
        {R"({"doc_type":"ledger_statement","confidence":1.7})", "ledger_statement", 1.0, 0},
        {R"({"doc_type":7,"confidence":-2})", "other", 0.0, 0},
        {R"({"confidence":"sure"})", "other", 0.0, 0},
        {R"(Sure! ```json
{"doc_type":"purchase_invoice","confidence":0.95,
 "vouchers":[{"date":"2024-04-01","amount":"2360","voucher_type":"PURCHASE"},{"date":"","amount":1}]}
``` done)",
         "purchase_invoice", 0.95, 1},
        {R"({"doc_type":"bank_statement","vouchers":{"date":"d","amount":1}})", "bank_statement", 0.0, 0},
        {R"({"doc_type":"bank_statement","vouchers":"none"})", "bank_statement", 0.0, 0},
    };
    for (const Case& c : cases) {
        const ai::AutoExtraction out = ai::coerce_auto(QString::fromUtf8(c.raw));
        EXPECT_EQ(out.doc_type, QString::fromUtf8(c.doc_type)) << c.raw;
        EXPECT_DOUBLE_EQ(out.confidence, c.confidence) << c.raw;
        EXPECT_EQ(out.vouchers.size(), c.vouchers) << c.raw;
    }
    // Picks the purchase invoice row by its position; a row added or removed before it must change
    // this index too.
    const ai::AutoExtraction invoice = ai::coerce_auto(QString::fromUtf8(cases.at(5).raw));
    ASSERT_EQ(invoice.vouchers.size(), 1);
    // The vouchers inside the combined reply follow the rules for single ones: PURCHASE becomes
    // JOURNAL, the text "2360" becomes a number, and the second voucher is dropped for its empty
    // date.
    EXPECT_EQ(invoice.vouchers.at(0).value("voucher_type").toString(), QStringLiteral("JOURNAL"));
    EXPECT_EQ(invoice.vouchers.at(0).value("amount").toDouble(), 2360.0);
}

TEST(AutoCoercion, CutsAndReadsTheSummary)
{
    struct Case {
        const char* summary;
        QString party;
        QString doc_number;
        QString doc_date;
        std::optional<double> amount;
    };
    const QString long_party = QString(199, QLatin1Char('p')) + EMOJI + QStringLiteral("rest");
    // The date keeps its first ten characters, so the time after 2024-03-15 goes. A document
    // number of 42 becomes text and a null party becomes empty text. An amount of -2000 turns
    // positive, "Rs. 2,000" stays unset, and 0 is kept as 0.0, whereas a voucher with a zero
    // amount is dropped.
    const QList<Case> cases{
        {R"({"party":"Vendor","doc_number":"INV-1","doc_date":"2024-03-15T10:30:00","amount":-2000})",
         QStringLiteral("Vendor"), QStringLiteral("INV-1"), QStringLiteral("2024-03-15"), 2000.0},
        {R"({"party":null,"amount":"Rs. 2,000"})", {}, {}, {}, std::nullopt},
        {R"({"amount":" 1250.50 ","doc_number":42})", {}, QStringLiteral("42"), {}, 1250.5},
        {R"({"amount":null})", {}, {}, {}, std::nullopt},
        {R"({"amount":0})", {}, {}, {}, 0.0},
        {R"("not an object")", {}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The summary is inserted as raw JSON, not as a quoted text, so a row can also put
        // something that is no object in its place.
        const ai::AutoExtraction out =
            ai::coerce_auto(QStringLiteral(R"({"doc_type":"other","summary":%1})").arg(QString::fromUtf8(c.summary)));
        EXPECT_EQ(out.summary.party, c.party) << c.summary;
        EXPECT_EQ(out.summary.doc_number, c.doc_number) << c.summary;
        EXPECT_EQ(out.summary.doc_date, c.doc_date) << c.summary;
        EXPECT_EQ(out.summary.amount, c.amount) << c.summary;
    }
    // Cuts count characters: 199 letters and a wide one make the 200.
    QJsonObject reply{{"summary", QJsonObject{{"party", long_party},
                                              {"doc_number", QString(150, QLatin1Char('n'))}}}};
    const ai::AutoExtraction cut = ai::coerce_auto(compact(reply));
    EXPECT_EQ(cut.summary.party, QString(199, QLatin1Char('p')) + EMOJI);
    // The number has a shorter limit than the party: 150 letters are cut to 100, while the party
    // may have 200 characters.
    EXPECT_EQ(cut.summary.doc_number, QString(100, QLatin1Char('n')));
}

TEST(VoucherAIKey, TakesTheGivenKeyThenTheEnvironment)
{
    TempEnv env;
    {
        // The inner block ends this variable's life, so the earlier state is back before no_key
        // saves it and removes the variable.
        ScopedEnvVar key("ANTHROPIC_API_KEY", "env-key");
        EXPECT_EQ(VoucherAI().api_key(), QStringLiteral("env-key"));
        // The environment still holds "env-key" here, which proves that a key given to the
        // constructor comes first.
        EXPECT_EQ(VoucherAI(QStringLiteral("given")).api_key(), QStringLiteral("given"));
        EXPECT_TRUE(VoucherAI().ai_available());
        EXPECT_EQ(VoucherAI().feature(), QStringLiteral("document_recognition"));
        EXPECT_EQ(VoucherAI({}, QStringLiteral("sales_ai_fill")).feature(), QStringLiteral("sales_ai_fill"));
    }
    // A default QByteArray is null, which ScopedEnvVar takes as an order to remove the variable;
    // an empty but not null value would set it to empty text.
    ScopedEnvVar no_key("ANTHROPIC_API_KEY", QByteArray());
    EXPECT_TRUE(VoucherAI().api_key().isEmpty());
    EXPECT_TRUE(VoucherAI(QStringLiteral("given")).ai_available());
}

// The own-key choice with no key stored: nothing can be asked, and each
// operation says so in its own words without a request.
TEST(AiReadersLocked, RefuseWithTheirSentences)
{
    TempEnv env;
    ScopedEnvVar no_key("ANTHROPIC_API_KEY", QByteArray());
    // Reads the routing afresh once the variable is gone, so nothing an earlier test left in it
    // can count as a key. Only then is the own-key road chosen.
    routing().reload();
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok"));
    const VoucherAI voucher_ai;
    EXPECT_FALSE(voucher_ai.ai_available());
    EXPECT_EQ(user_error_of([&] { voucher_ai.extract_vouchers(QStringLiteral("text"), names(3)); }),
              QStringLiteral("AI routing not configured. Open Settings → AI Routing to paste your Anthropic key"));
    // The combined extraction names the Document Inbox in its message, while the voucher
    // extraction before it points to the settings page; the full texts are compared, so rewording
    // either one means changing it here too.
    EXPECT_EQ(user_error_of([&] { voucher_ai.extract_auto(QStringLiteral("text"), names(3)); }),
              QStringLiteral("AI routing not configured. The Document Inbox needs your own Anthropic key "
                             "(Settings -> AI / Anthropic Key)."));
    // The one operation here that raises no error: without a key, suggest_ledger returns an empty
    // name, which its callers must take as no suggestion.
    EXPECT_EQ(voucher_ai.suggest_ledger(QStringLiteral("ATM"), names(3)), QString());
    const ai::DocumentClassifier classifier;
    EXPECT_FALSE(classifier.ai_available());
    EXPECT_EQ(classifier.feature(), QStringLiteral("document_inbox"));
    // The classifier's sentence starts like the one of extract_auto but ends with an addition of
    // its own, so the two are separate texts.
    EXPECT_EQ(user_error_of([&] { classifier.classify(QStringLiteral("text")); }),
              QStringLiteral("AI routing not configured. The Document Inbox needs your own Anthropic key "
                             "(Settings -> AI / Anthropic Key) — it is a bring-your-own-key feature."));
}

} // namespace
