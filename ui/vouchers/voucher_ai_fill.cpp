/*
 * Turns the text of an invoice or bill into values for one voucher form. reader_of chains the two
 * reading steps into one callable that the caller can run off the GUI thread, with request_for
 * supplying the type-dependent part of its input. From a proposed record, land decides which
 * ledger name goes to which field and parses the rest; amount_refusal then judges the total before
 * the form takes it. Nothing is stored between calls, so the functions depend on their arguments
 * alone.
 */
#include "ui/vouchers/voucher_ai_fill.h"

#include "core/books/voucher_types.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QJsonValue>

#include <cmath>

namespace voucher_ai_fill {

namespace {

// A record's text value; a number (a bill number sent as one) reads as its
// digits, anything else as nothing.
QString text_of(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // Fifteen significant digits print a whole number such as 1234567 without exponent or
    // decimals; a number of sixteen digits or more would come out in exponent form.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// The amount as a non-negative number; 0 for anything that is not one.
double amount_of(const QJsonValue& v)
{
    double x = 0.0;
    if (v.isDouble()) {
        x = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        // The conversion is locale-free and takes no thousands separators: " 1250.50 " gives
        // 1250.5, while "1,250.50" fails and counts as 0, which leaves the form's amount alone.
        x = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            x = 0.0;
    }
    // The sign is dropped, so -500 fills as 500; infinity and NaN become 0 and cannot reach the
    // money arithmetic.
    return std::isfinite(x) ? std::fabs(x) : 0.0;
}

} // namespace

AiFillReader reader_of(TextReader read_text, VoucherExtractor extract)
{
    return [read_text = std::move(read_text), extract = std::move(extract)](const AiFillRequest& request,
                                                                            const CancelToken& cancel) {
        // Both steps run in the thread that calls the reader, and an exception from either passes
        // straight to that caller.
        const DocumentText text = read_text(request, cancel);
        if (!text.success)
            throw UserError(text.error.isEmpty() ? QString::fromUtf8(NO_TEXT) : text.error);
        if (cancel.cancelled())
            return QList<QJsonObject>();
        return extract(text.full_text, request, cancel);
    };
}

bool offered_for(const QString& vtype) { return vtype == voucher_type::SALES || vtype == voucher_type::PURCHASE; }

AiFillRequest request_for(const QString& vtype)
{
    AiFillRequest r;
    const bool sales = vtype == voucher_type::SALES;
    r.doc_type = sales ? QStringLiteral("sales_invoice") : QStringLiteral("purchase_invoice");
    r.feature = sales ? QStringLiteral("sales_ai_fill") : QStringLiteral("purchase_ai_fill");
    return r;
}

Landing land(const QJsonObject& record, const QSet<QString>& accounts, const QSet<QString>& parties)
{
    QStringList candidates;
    for (const char* key : {"dr_ledger", "cr_ledger"}) {
        const QString name =
            text_of(record.value(QLatin1String(key))).remove(QStringLiteral(" (NEW)")).trimmed();
        if (!name.isEmpty())
            candidates << name;
    }
    Landing out;
    const auto first_in = [&candidates](const QSet<QString>& set) {
        for (const QString& c : candidates)
            if (set.contains(c))
                return c;
        return QString();
    };
    out.field1 = first_in(accounts);
    out.field2 = first_in(parties);
    QStringList leftovers;
    // With debit "Acme (NEW)" and credit "Sales", where just Sales is a known account, field 1
    // gets Sales, Acme is left over and takes the empty field 2.
    for (const QString& c : candidates)
        if (c != out.field1 && c != out.field2)
            leftovers << c;
    if (out.field1.isEmpty() && !leftovers.isEmpty())
        out.field1 = leftovers.takeFirst();
    if (out.field2.isEmpty() && !leftovers.isEmpty())
        out.field2 = leftovers.takeFirst();

    const QString date = text_of(record.value(QLatin1String("date")));
    // Text in another format, such as 31/03/2025, parses to an invalid date, the same result as no
    // date.
    if (!date.isEmpty())
        out.date = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    out.narration = text_of(record.value(QLatin1String("narration")));
    out.reference = text_of(record.value(QLatin1String("reference")));
    out.total = amount_of(record.value(QLatin1String("amount")));
    return out;
}

QString amount_refusal(double total, double field_amount, double field_maximum)
{
    const QString left = QStringLiteral(" The amount was left empty: check the document and type it in.");
    // The range of the books is tested on the gross total first; the field's limit is then tested
    // on the base, as that is the figure the field would receive.
    if (const QString beyond = amount_range_sentence(total, QStringLiteral("The document's amount")); !beyond.isEmpty())
        return beyond + left;
    if (field_amount > field_maximum)
        return QStringLiteral("The document's amount, %1, is more than this form takes (at most %2).")
                   .arg(fmt_money(total), fmt_money(field_maximum))
               + left;
    return {};
}

QString done_text(qsizetype found)
{
    QString text = QStringLiteral("Voucher filled from the document. Review every field \u2014 especially the ledger "
                                  "accounts and GST rate \u2014 then Post.");
    if (found > 1)
        text += QStringLiteral("\n\n%1 transactions were found \u2014 filled the first. For bulk documents, use the "
                               "AI Documents Inbox.")
                    .arg(found);
    return text;
}

} // namespace voucher_ai_fill
