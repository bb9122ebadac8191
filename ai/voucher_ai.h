#pragma once
// Draft vouchers from the plain text of one document, in one model request:
// the model gets the company's ledger names, the rules for the kind of
// document and a fixed reply format, and its reply is read defensively.
// Nothing is posted here; callers show the drafts for review.

#include "core/platform/cancel_token.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include "core/platform/date_order.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ai {

// One voucher as the model wrote it, after coercion: `date` never empty,
// `voucher_type` one of PAYMENT, RECEIPT, JOURNAL, CONTRA, `amount` a
// positive number, `confidence` within 0..1; every other key as the model
// wrote it (dr_ledger, cr_ledger, narration, reference, party, raw_line).
using ExtractedVoucher = QJsonObject;

// The header facts of a document read together with its vouchers.
struct DocumentSummary {
    QString party;      // at most 200 characters
    QString doc_number; // at most 100
    QString doc_date;   // at most 10
    std::optional<double> amount; // never negative
};

// What extract_auto reads: the kind of document and its vouchers together.
struct AutoExtraction {
    QString doc_type = QStringLiteral("other"); // one of DOC_TYPES
    double confidence = 0.0;
    DocumentSummary summary;
    QList<ExtractedVoucher> vouchers;
};

// One statement line read by the model, seen from the bank as in the
// statement record: "DR" money out of the account, "CR" money in.
struct ExtractedStatementLine {
    // ISO "YYYY-MM-DD" when the model's date reads as a date in the order of
    // the reading's dates, else its text.
    QString txn_date;
    // The date as the model wrote it.
    QString date_text;
    double amount = 0.0; // never negative, not rounded
    QString sign;
    QString narration;
    QString reference;
    // The voucher the line came from, to trace it to what the model wrote.
    ExtractedVoucher raw_extracted;
};

// Statement lines in the reply's order. No balances are read on this road;
// the period spans the lines' ISO dates and is unknown without any.
struct StatementLineExtraction {
    std::optional<QString> period_from;
    std::optional<QString> period_to;
    // The one order of the lines' dates (day or month first) and what settled it.
    date_order::ColumnOrder date_order;
    std::optional<double> statement_opening;
    std::optional<double> statement_closing;
    QList<ExtractedStatementLine> lines;
};

// The rules block for each document type the extraction knows.
QMap<QString, QString> type_instructions();
// The block for `document_type`; any type without one gets the bank
// statement's (exact, case-sensitive lookup).
QString type_hint(const QString& document_type);
// The first `limit` names, one "- name" line each.
QString ledger_list(const QStringList& ledger_names, qsizetype limit);

// One element of a reply coerced to an ExtractedVoucher; nullopt drops it.
std::optional<ExtractedVoucher> coerce_voucher(const QJsonValue& element);
// The elements that survive coercion, in order.
QList<ExtractedVoucher> coerce_vouchers(const QJsonArray& elements);
// The reply text of extract_vouchers read as a list of vouchers. Throws
// UserError when it is no JSON or not a list.
QList<ExtractedVoucher> read_voucher_reply(const QString& reply_text);
// The reply text of extract_auto; never throws, the worst is the defaults.
AutoExtraction coerce_auto(const QString& raw);

class VoucherAI {
public:
    static constexpr int EXTRACT_MAX_TOKENS = 8192;
    static constexpr double EXTRACT_TIMEOUT_SECONDS = 120.0;
    static constexpr int SUGGEST_MAX_TOKENS = 30;
    static constexpr double SUGGEST_TIMEOUT_SECONDS = 15.0;
    static constexpr qsizetype TEXT_LIMIT = 20000;
    static constexpr qsizetype EXTRACT_LEDGER_LIMIT = 150;
    static constexpr qsizetype SUGGEST_LEDGER_LIMIT = 80;

    // An empty `api_key` takes ANTHROPIC_API_KEY; with a key every request
    // goes straight to the vendor and the routing is not asked.
    explicit VoucherAI(const QString& api_key = {}, const QString& feature = QStringLiteral("document_recognition"));

    const QString& api_key() const { return api_key_; }
    const QString& feature() const { return feature_; }
    bool ai_available() const;

    // The document's vouchers, in the reply's order. Throws UserError when no
    // road is open, the service answers with an error status or cannot be
    // reached on the instance key, or the reply is not a list; the AI
    // client's other errors pass unchanged.
    QList<ExtractedVoucher> extract_vouchers(const QString& document_text, const QStringList& ledger_names,
                                             const QString& document_type = QStringLiteral("bank_statement"),
                                             const QString& company_name = {},
                                             const CancelToken* cancel = nullptr) const;
    // The kind of document and its vouchers from one request. Errors as
    // extract_vouchers, except that an unreadable reply gives the defaults.
    AutoExtraction extract_auto(const QString& document_text, const QStringList& ledger_names,
                                const QString& company_name = {}, const CancelToken* cancel = nullptr) const;
    // A bank statement's lines through one bank-statement extraction; the
    // sign comes from the voucher type, else from the side the bank ledger
    // stands on, else "CR". Failures as extract_vouchers.
    StatementLineExtraction extract_bank_statement_lines(const QString& document_text, const QString& bank_ledger_name,
                                                         const QStringList& ledger_names,
                                                         const QString& company_name = {},
                                                         const CancelToken* cancel = nullptr) const;
    // PAYMENT is "DR", RECEIPT "CR"; any other type is "CR" when
    // `bank_ledger_lower` (lower-cased, trimmed) is inside the debit ledger,
    // "DR" when inside the credit ledger, else no answer. An empty key
    // matches nothing.
    static std::optional<QString> infer_sign(const ExtractedVoucher& voucher, const QString& bank_ledger_lower);
    // One ledger name for a narration, as the model wrote it (not checked
    // against the list); empty when there is no road, fewer than two names,
    // or anything fails.
    QString suggest_ledger(const QString& narration, const QStringList& ledger_names, bool is_debit = true,
                           const CancelToken* cancel = nullptr) const;

    static QString vouchers_prompt(const QString& document_text, const QStringList& ledger_names,
                                   const QString& document_type, const QString& company_name);
    static QString auto_prompt(const QString& document_text, const QStringList& ledger_names,
                               const QString& company_name);
    static QString suggest_prompt(const QString& narration, const QStringList& ledger_names, bool is_debit);

private:
    // One extraction request; the service's status and reach failures
    // become sentences.
    QString extraction_reply(const QString& prompt, const CancelToken* cancel) const;

    QString api_key_;
    QString feature_;
};

} // namespace ai
