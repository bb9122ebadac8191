#include "ai/doc_classifier.h"
#include "ai/voucher_ai.h"
#include "tests/support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using ai::DocumentClassification;
using ai::DocumentClassifier;

const QString WIDE_CHAR = QStringLiteral("\U0001F600");

TEST(DocTypes, EveryTypeReadsWithAnInstructionBlock)
{
    EXPECT_EQ(ai::DOC_TYPES, QStringList({"purchase_invoice", "sales_invoice", "debit_note", "credit_note",
                                          "bank_statement", "ledger_statement", "other"}));
    EXPECT_EQ(ai::VOUCHER_AI_DOCTYPE.keys().size(), ai::DOC_TYPES.size());
    const QMap<QString, QString> blocks = ai::type_instructions();
    for (const QString& type : ai::DOC_TYPES)
        EXPECT_TRUE(blocks.contains(ai::VOUCHER_AI_DOCTYPE.value(type))) << qPrintable(type);
    EXPECT_EQ(ai::VOUCHER_AI_DOCTYPE.value("debit_note"), QStringLiteral("purchase_invoice"));
    EXPECT_EQ(ai::VOUCHER_AI_DOCTYPE.value("credit_note"), QStringLiteral("sales_invoice"));
    EXPECT_EQ(ai::VOUCHER_AI_DOCTYPE.value("ledger_statement"), QStringLiteral("bank_statement"));
    EXPECT_EQ(ai::VOUCHER_AI_DOCTYPE.value("other"), QStringLiteral("expense_receipt"));
}

TEST(ClassifierPrompt, NamesTheCompanyAndEndsWithTheCutText)
{
    const QString text = QString(11999, QLatin1Char('x')) + WIDE_CHAR + QStringLiteral("tail");
    const QString prompt = DocumentClassifier::prompt(text, {});
    EXPECT_TRUE(prompt.contains(QStringLiteral("\nOur company (the books these will be posted into): (unknown)\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("\nDOCUMENT CONTENT (first 12000 chars):\n") + QString(11999, QLatin1Char('x')) + WIDE_CHAR));
    EXPECT_TRUE(DocumentClassifier::prompt(QStringLiteral("t"), QStringLiteral("Acme"))
                    .contains(QStringLiteral("posted into): Acme\n")));
}

TEST(ClassifierReply, UnreadableRepliesGiveTheDefaults)
{
    struct Case {
        const char* raw;
        const char* reason;
    };
    const QList<Case> cases{
        {"", "Could not parse the classifier response."},
        {"no json at all", "Could not parse the classifier response."},
        {"{\"doc_type\": ", "Could not parse the classifier response."},
        // Parsed but no object: the defaults with no reason.
        {R"(["sales_invoice", "other"])", ""},
        {"42", ""},
    };
    for (const Case& c : cases) {
        const DocumentClassification out = DocumentClassifier::coerce(QString::fromUtf8(c.raw));
        EXPECT_EQ(out.doc_type, QStringLiteral("other")) << c.raw;
        EXPECT_EQ(out.confidence, 0.0) << c.raw;
        EXPECT_EQ(out.reason, QString::fromUtf8(c.reason)) << c.raw;
        EXPECT_TRUE(out.party.isEmpty() && out.doc_number.isEmpty() && out.doc_date.isEmpty() && out.direction.isEmpty())
            << c.raw;
        EXPECT_FALSE(out.amount) << c.raw;
    }
}

TEST(ClassifierReply, ReadsEachFieldDefensively)
{
    struct Case {
        const char* raw;
        QString doc_type;
        double confidence;
        std::optional<double> amount;
        QString direction;
    };
    const QList<Case> cases{
        {R"(```json
{"doc_type":"Bank_Statement ","confidence":1.7,"amount":-1250.5,"direction":"Incoming"}
```)",
         "bank_statement", 1.0, 1250.5, "incoming"},
        {R"(Here: {"doc_type":"ledger_statement","confidence":-0.2,"amount":"1250.50","direction":" OUTGOING "} ok)",
         "ledger_statement", 0.0, 1250.5, "outgoing"},
        {R"([{"doc_type":"invoice","confidence":"0.85","amount":"1,250.50","direction":"inbound"}])",
         "other", 0.85, std::nullopt, ""},
        {R"({"doc_type":"credit_note","confidence":"high","amount":null,"direction":7})",
         "credit_note", 0.0, std::nullopt, ""},
        {R"({"doc_type":"sales_invoice","amount":0,"confidence":null})", "sales_invoice", 0.0, 0.0, ""},
        {R"({"doc_type":"sales_invoice","amount":"Rs. 5","confidence":[1]})", "sales_invoice", 0.0, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const DocumentClassification out = DocumentClassifier::coerce(QString::fromUtf8(c.raw));
        EXPECT_EQ(out.doc_type, c.doc_type) << c.raw;
        EXPECT_DOUBLE_EQ(out.confidence, c.confidence) << c.raw;
        EXPECT_EQ(out.amount, c.amount) << c.raw;
        EXPECT_EQ(out.direction, c.direction) << c.raw;
    }
}

TEST(ClassifierReply, CutsTextFieldsByCharacters)
{
    const QString reason = QString(299, QLatin1Char('r')) + WIDE_CHAR + QStringLiteral("more");
    const QJsonObject reply{{"reason", reason},
                            {"party", QString(250, QLatin1Char('p'))},
                            {"doc_number", QString(120, QLatin1Char('n'))},
                            {"doc_date", "2024-03-15T10:30:00"}};
    const DocumentClassification out =
        DocumentClassifier::coerce(QString::fromUtf8(QJsonDocument(reply).toJson()));
    EXPECT_EQ(out.reason, QString(299, QLatin1Char('r')) + WIDE_CHAR);
    EXPECT_EQ(out.party, QString(200, QLatin1Char('p')));
    EXPECT_EQ(out.doc_number, QString(100, QLatin1Char('n')));
    EXPECT_EQ(out.doc_date, QStringLiteral("2024-03-15"));
    // Text fields are not cleaned beyond the cut; null is empty.
    const DocumentClassification raw =
        DocumentClassifier::coerce(QStringLiteral(R"({"party":"  Vendor ","reason":null,"doc_number":1234})"));
    EXPECT_EQ(raw.party, QStringLiteral("  Vendor "));
    EXPECT_EQ(raw.reason, QString());
    EXPECT_EQ(raw.doc_number, QStringLiteral("1234"));
}

} // namespace
