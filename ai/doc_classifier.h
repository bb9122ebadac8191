#pragma once
// The kinds of document the inbox works with, and the classifier that names
// the kind of one document with a light summary beside it, in one small model
// request. It never extracts vouchers; that is VoucherAI's.

#include "core/platform/cancel_token.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ai {

// In the order the inbox offers them.
inline const QStringList DOC_TYPES{
    QStringLiteral("purchase_invoice"), QStringLiteral("sales_invoice"),  QStringLiteral("debit_note"),
    QStringLiteral("credit_note"),      QStringLiteral("bank_statement"), QStringLiteral("ledger_statement"),
    QStringLiteral("other"),
};

// Each document type's instruction block in the voucher extraction.
inline const QMap<QString, QString> VOUCHER_AI_DOCTYPE{
    {QStringLiteral("purchase_invoice"), QStringLiteral("purchase_invoice")},
    {QStringLiteral("sales_invoice"), QStringLiteral("sales_invoice")},
    {QStringLiteral("debit_note"), QStringLiteral("purchase_invoice")},
    {QStringLiteral("credit_note"), QStringLiteral("sales_invoice")},
    {QStringLiteral("bank_statement"), QStringLiteral("bank_statement")},
    {QStringLiteral("ledger_statement"), QStringLiteral("bank_statement")},
    {QStringLiteral("other"), QStringLiteral("expense_receipt")},
};

// A model's document type, trimmed and lower-cased; "other" when it is not
// one of DOC_TYPES.
QString coerce_doc_type(const QString& answer);

struct DocumentClassification {
    QString doc_type = QStringLiteral("other");
    double confidence = 0.0;
    QString reason;     // at most 300 characters
    QString party;      // at most 200
    QString doc_number; // at most 100
    QString doc_date;   // at most 10, not checked
    std::optional<double> amount; // never negative
    QString direction;  // "incoming", "outgoing" or empty
};

class DocumentClassifier {
public:
    static constexpr int MAX_TOKENS = 600;
    static constexpr double TIMEOUT_SECONDS = 60.0;
    static constexpr qsizetype TEXT_LIMIT = 12000;

    // An empty `api_key` takes ANTHROPIC_API_KEY; with a key every request
    // goes straight to the vendor and the routing is not asked.
    explicit DocumentClassifier(const QString& api_key = {},
                                const QString& feature = QStringLiteral("document_inbox"));

    const QString& api_key() const { return api_key_; }
    const QString& feature() const { return feature_; }
    bool ai_available() const;

    // Throws UserError when no road is open or the service answers with an
    // error status; the AI client's own errors pass unchanged. An empty
    // document makes no request.
    DocumentClassification classify(const QString& document_text, const QString& company_name = {},
                                    const CancelToken* cancel = nullptr) const;

    // The prompt for the trimmed document text.
    static QString prompt(const QString& document_text, const QString& company_name);
    // Reads a reply's text; never throws, the worst is the default record.
    static DocumentClassification coerce(const QString& raw);

private:
    QString api_key_;
    QString feature_;
};

} // namespace ai
