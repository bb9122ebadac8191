#pragma once
// Filling an Income or Expense voucher from an invoice or bill: what the
// page hands the document reader, and where the values of the first voucher
// it proposes land on the form. No widgets here, so the rules are tested on
// their own; the page applies the result.

#include "core/platform/cancel_token.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a fill asks the reader for; gathered on the GUI thread.
struct AiFillRequest {
    QString file_path;
    QString doc_type; // "sales_invoice" or "purchase_invoice"
    QString feature;  // "sales_ai_fill" or "purchase_ai_fill": routes the AI calls
    QStringList ledger_names;
    QString company_name;
};

// Reads the document and proposes vouchers, possibly none. Runs on a worker
// thread and touches nothing of the page; throws with the sentence for the
// user when the file or the AI step fails, and ends soon once `cancel` is set.
using AiFillReader = std::function<QList<QJsonObject>(const AiFillRequest&, const CancelToken&)>;

namespace voucher_ai_fill {

// What reading a document's text gave: the text, or the sentence why not.
struct DocumentText {
    bool success = false;
    QString error;
    QString full_text;
};
using TextReader = std::function<DocumentText(const AiFillRequest&, const CancelToken&)>;
using VoucherExtractor =
    std::function<QList<QJsonObject>(const QString& text, const AiFillRequest&, const CancelToken&)>;

// The fill's reader in its two steps: the document's text, then the vouchers
// proposed from it. A failed read throws its sentence (NO_TEXT when it gave
// none); once the fill is cancelled nothing more is asked of the AI.
AiFillReader reader_of(TextReader read_text, VoucherExtractor extract);

inline constexpr const char* IDLE_CAPTION = "\U0001F916  AI fill from document\u2026";
inline constexpr const char* BUSY_CAPTION = "\U0001F916  Reading document\u2026";
inline constexpr const char* TOOLTIP =
    "Pick an invoice / bill \u2014 AI reads it and fills this voucher for you to review before posting.";
inline constexpr const char* DIALOG_TITLE = "Pick invoice / bill";
inline constexpr const char* FILE_FILTER =
    "All supported (*.pdf *.xlsx *.xls *.csv *.jpg *.jpeg *.png *.docx *.txt)";
inline constexpr const char* FAILED_TITLE = "AI fill failed";
inline constexpr const char* NO_TEXT = "Could not extract text from document.";
inline constexpr const char* NOT_AVAILABLE = "AI document reading is not available in this build.";
inline constexpr const char* NOTHING_TITLE = "Nothing found";
inline constexpr const char* NOTHING_TEXT =
    "AI couldn't find a transaction in that document. Try a clearer scan, or fill the voucher manually.";
inline constexpr const char* DONE_TITLE = "AI fill done";

// Whether a voucher type offers the fill (Income and Expense).
bool offered_for(const QString& vtype);

// The request's doc_type and feature for a type that offers the fill; the
// path, ledger names and company are the caller's.
AiFillRequest request_for(const QString& vtype);

// Where one proposed voucher lands. Empty texts, an invalid date and a zero
// amount leave their field as it is.
struct Landing {
    QString field1; // the account (income or expense) field
    QString field2; // the party, bank or cash field
    QDate date;
    QString narration;
    QString reference;
    // The document's total: the gross, tax included.
    double total = 0.0;
};

// `accounts` are the names field 1 offers, `parties` those of field 2. The
// two ledger names lose their " (NEW)" mark, then each goes to the field
// whose list holds it exactly (case counts); a name neither list holds
// fills field 1 first, then field 2, in debit-then-credit order.
Landing land(const QJsonObject& record, const QSet<QString>& accounts, const QSet<QString>& parties);

// Why a document's total cannot be filled: more than the books hold, or its
// `field_amount` (the base the form takes) more than the amount field's
// `field_maximum`. Empty when it fits; otherwise the fill leaves the amount
// empty rather than clamp it.
QString amount_refusal(double total, double field_amount, double field_maximum);

inline constexpr const char* AMOUNT_REFUSED_TITLE = "Amount not filled";

// The "AI fill done" text; `found` is how many vouchers the reader proposed.
QString done_text(qsizetype found);

} // namespace voucher_ai_fill
