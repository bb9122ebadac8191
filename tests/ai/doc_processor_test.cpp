// The document inbox's one road: which branch a document takes by the type
// the user set, what each branch fills, and that the model is asked exactly
// once, or not at all, against the LLM stand-in.

#include "ai/doc_processor.h"
#include "core/platform/errors.h"
#include "tests/ai/llm_test_fixture.h"
#include "tests/support/pdf_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using ai::ProcessResult;
using ai::VoucherAI;

const QStringList DOC_LEDGERS{QStringLiteral("Cash"), QStringLiteral("HDFC Bank"), QStringLiteral("Office Rent")};
const QString COMPANY = QStringLiteral("Acme Housing");

const QByteArray BANK_CSV = "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/04/2024 to 30/04/2024\n"
                            "Date,Narration,Chq./Ref.No.,Withdrawal Amt.,Deposit Amt.,Closing Balance\n"
                            "01/04/2024,Salary,S1,,\"1,000.00\",\"6,000.00\"\n"
                            "02/04/2024,Rent,R1,500.00,,\"5,500.00\"\n";
const QByteArray LEDGER_CSV = "Ledger of ACME for the period 01-04-2024 to 30-06-2024\n"
                              "Date,Particulars,Vch Type,Vch No.,Debit,Credit\n"
                              "02-04-2024,Sales,Sales,S-17,\"1,500.00\",\n"
                              "03-04-2024,Bank,Receipt,R-4,,600\n"
                              "04-04-2024,Bank,Receipt,R-5,,100\n";
const QByteArray OFX = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\n<BANKMSGSRSV1><STMTTRNRS>\n<STMTRS>\n"
                       "<BANKACCTFROM>\n<ACCTID>778899\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240401\n<DTEND>20240430\n"
                       "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240402\n<TRNAMT>-1500.00\n<FITID>F1\n<NAME>ATM\n</STMTTRN>\n"
                       "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>900.00\n<DTASOF>20240430\n</LEDGERBAL>\n</STMTRS>\n"
                       "</STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
// Readable text with no transaction table: the local parse fails.
const QByteArray PROSE = "HDFC Bank\nOn 2 April we paid rent of 500 to the landlord.\n";
const char* const ONE_VOUCHER =
    R"([{"date":"2024-04-02","voucher_type":"PAYMENT","dr_ledger":"Office Rent","cr_ledger":"HDFC Bank","amount":500}])";

class DocProcessor : public LlmTest {
protected:
    void SetUp() override
    {
        LlmTest::SetUp();
        use_own_key(QStringLiteral("sk-own"));
    }
    QString write(const QString& name, const QByteArray& bytes) const { return env.write_file(name, bytes); }
    // The prompt of the one request the stand-in saw, read from the parsed body.
    QString only_prompt() const
    {
        const QList<HttpStandinRequest> seen = llm.requests();
        EXPECT_EQ(seen.size(), 1);
        if (seen.isEmpty())
            return {};
        const QJsonObject body = QJsonDocument::fromJson(seen.at(0).body).object();
        EXPECT_EQ(body.value("max_tokens").toInt(), VoucherAI::EXTRACT_MAX_TOKENS);
        return body.value("messages").toArray().at(0).toObject().value("content").toString();
    }
};

TEST(DocProcessorRegistry, OnlyStatementTypesHaveALocalParser)
{
    for (const char* type : {"bank_statement", "ledger_statement"})
        EXPECT_TRUE(ai::has_local_parser(QString::fromLatin1(type))) << type;
    for (const char* type : {"purchase_invoice", "other", "Bank_Statement", ""})
        EXPECT_FALSE(ai::has_local_parser(QString::fromLatin1(type))) << type;
    EXPECT_FALSE(ai::has_local_parser(QString()));
    EXPECT_EQ(ai::LOCAL_PARSERS.keys(), QStringList({"bank_statement", "ledger_statement"}));
}

TEST_F(DocProcessor, AStatementItsLocalParserReadsNeedsNoModel)
{
    struct Case {
        const char* file;
        QByteArray bytes;
        QString type;
        qsizetype lines;
        QString period_from;
    };
    const QList<Case> cases{
        {"bank.csv", BANK_CSV, "bank_statement", 2, "2024-04-01"},
        {"bank.ofx", OFX, "bank_statement", 1, "2024-04-01"},
        {"ledger.csv", LEDGER_CSV, "ledger_statement", 3, "2024-04-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProcessResult r = ai::process_document(write(c.file, c.bytes), c.type, DOC_LEDGERS, COMPANY);
        EXPECT_EQ(r.doc_type, c.type);
        EXPECT_EQ(r.route, c.type);
        EXPECT_FALSE(r.used_ai);
        ASSERT_TRUE(r.bank_parse);
        EXPECT_TRUE(r.bank_parse->success);
        EXPECT_EQ(r.bank_parse->lines.size(), c.lines);
        EXPECT_EQ(r.bank_parse->period_from, c.period_from);
        EXPECT_TRUE(r.vouchers.isEmpty());
        EXPECT_FALSE(r.text_result);
        EXPECT_EQ(r.confidence, 0.0);
        EXPECT_TRUE(r.summary.party.isEmpty() && !r.summary.amount);
    }
    EXPECT_TRUE(llm.requests().isEmpty());
}

// A typed document is extracted with its type and never classified; a
// statement its local parser cannot read arrives here too.
TEST_F(DocProcessor, ATypedDocumentIsExtractedWithItsType)
{
    struct Case {
        const char* file;
        QByteArray bytes;
        QString type;
    };
    const QList<Case> cases{
        {"invoice.txt", "TAX INVOICE INV-7\nRent 500\n", "purchase_invoice"},
        {"trades.txt", "Settlement 500\n", "broker_statement"},
        {"bank.txt", PROSE, "bank_statement"},
        {"ledger.txt", PROSE, "ledger_statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        llm.clear();
        // A reply that also names a type and a summary changes nothing here.
        llm.reply_text(QStringLiteral(R"({"doc_type":"sales_invoice","confidence":0.9,"summary":{"party":"X"},"vouchers":)")
                       + QString::fromUtf8(ONE_VOUCHER) + QLatin1Char('}'));
        const QString path = write(c.file, c.bytes);
        const ProcessResult r = ai::process_document(path, c.type, DOC_LEDGERS, COMPANY);
        const QString text = QString::fromUtf8(c.bytes);
        EXPECT_EQ(only_prompt(), VoucherAI::vouchers_prompt(text, DOC_LEDGERS, c.type, COMPANY));
        EXPECT_EQ(r.doc_type, c.type);
        EXPECT_EQ(r.route, QStringLiteral("vouchers"));
        EXPECT_TRUE(r.used_ai);
        ASSERT_EQ(r.vouchers.size(), 1);
        EXPECT_EQ(r.vouchers.at(0).value("dr_ledger").toString(), QStringLiteral("Office Rent"));
        EXPECT_FALSE(r.bank_parse);
        ASSERT_TRUE(r.text_result);
        EXPECT_EQ(r.text_result->full_text(), text);
        EXPECT_EQ(r.confidence, 0.0);
        EXPECT_TRUE(r.summary.party.isEmpty());
    }
}

TEST_F(DocProcessor, AnUntypedDocumentIsClassifiedAndExtractedInOneRequest)
{
    struct Case {
        const char* name;
        QString type; // empty text and a null string alike
        QString reply;
        QString doc_type;
        double confidence;
        QString party;
        qsizetype vouchers;
    };
    const QList<Case> cases{
        {"read", QString(""),
         QStringLiteral(R"({"doc_type":"purchase_invoice","confidence":0.8,"summary":{"party":"Landlord","amount":500},
                            "vouchers":)") + QString::fromUtf8(ONE_VOUCHER) + "}",
         "purchase_invoice", 0.8, "Landlord", 1},
        {"unreadable reply", QString(), QStringLiteral("I cannot tell."), "other", 0.0, "", 0},
    };
    const QByteArray invoice = "TAX INVOICE INV-7\nRent 500\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        llm.clear();
        llm.reply_text(c.reply);
        const ProcessResult r = ai::process_document(write("inbox.txt", invoice), c.type, DOC_LEDGERS, COMPANY);
        EXPECT_EQ(only_prompt(), VoucherAI::auto_prompt(QString::fromUtf8(invoice), DOC_LEDGERS, COMPANY));
        EXPECT_EQ(r.doc_type, c.doc_type);
        EXPECT_EQ(r.route, QStringLiteral("vouchers"));
        EXPECT_TRUE(r.used_ai);
        EXPECT_EQ(r.confidence, c.confidence);
        EXPECT_EQ(r.summary.party, c.party);
        EXPECT_EQ(r.vouchers.size(), c.vouchers);
        EXPECT_FALSE(r.bank_parse);
        ASSERT_TRUE(r.text_result);
        EXPECT_EQ(r.text_result->file_type, QStringLiteral("text"));
    }
}

// What cannot be read, or reads as nothing, fails in the text reader's words
// before any request.
TEST_F(DocProcessor, AnUnreadableOrBlankDocumentFailsWithoutAsking)
{
    const QString blank_pdf = env.path(QStringLiteral("scan.pdf"));
    pdf_fixture::write(blank_pdf, {pdf_fixture::PdfPage{}});
    struct Case {
        const char* name;
        QString path;
        QString type;
        std::function<void()> set_up;
        QString error;
    };
    const QString no_text = QStringLiteral("Document had no extractable text.");
    const QList<Case> cases{
        {"unsupported kind", write("notes.odt", "x"), {}, [] {},
         QStringLiteral("Unsupported file type: .odt\nSupported: PDF, Excel, CSV, JPG, PNG, Word, TXT")},
        // Neither reader can: the text reader's words, not the local one's.
        {"unsupported statement", write("bank.odt", "x"), "bank_statement", [] {},
         QStringLiteral("Unsupported file type: .odt\nSupported: PDF, Excel, CSV, JPG, PNG, Word, TXT")},
        {"blank text", write("blank.txt", " \n\t\n"), {}, [] {}, no_text},
        {"blank typed", write("blank2.txt", "\n"), "purchase_invoice", [] {}, no_text},
        {"blank statement", write("blank3.txt", " "), "bank_statement", [] {}, no_text},
        // A scanned page no one could read says why.
        {"unread scan", blank_pdf, {}, [] { use_own_key(QString()); },
         QStringLiteral("Scanned page — Tesseract not installed and AI routing not configured. Open Settings → AI "
                        "Routing to enable AI parsing.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        llm.clear();
        llm.reply_text(QStringLiteral("[]"));
        c.set_up();
        EXPECT_EQ(user_error_of([&] { ai::process_document(c.path, c.type, DOC_LEDGERS, COMPANY); }), c.error);
        EXPECT_TRUE(llm.requests().isEmpty());
    }
}

TEST_F(DocProcessor, ExtractionFailuresPassUnchanged)
{
    llm.reply_text(QStringLiteral(R"({"not":"a list"})"));
    EXPECT_EQ(user_error_of([&] {
                  ai::process_document(write("bank.txt", PROSE), QStringLiteral("bank_statement"), DOC_LEDGERS, COMPANY);
              }),
              QStringLiteral("Response is not a list"));
    HttpStandinReply refused;
    refused.status = 429;
    refused.body = "slow down";
    llm.clear();
    llm.reply(refused);
    EXPECT_EQ(user_error_of([&] { ai::process_document(write("a.txt", PROSE), {}, DOC_LEDGERS, COMPANY); }),
              QStringLiteral("API error 429: "));
}

} // namespace
