// The AI road of a statement import: a file the local reader could not read
// is read by the installed AI reader, checked for its owner on its text,
// turned into lines by the model and stored like any statement.

#include "core/reconciliation/bank_reconciliation.h"
#include "core/reconciliation/statement_ai_reader.h"

#include "core/country/country.h"
#include "core/platform/date_order.h"
#include "core/platform/json_text.h"
#include "core/platform/money.h"
#include "core/platform/number_reader.h"
#include "core/statements/statement_metadata.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <mutex>

namespace bank_reco {

namespace {

std::mutex& ai_reader_mutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<StatementAiReader>& ai_reader_slot()
{
    static std::shared_ptr<StatementAiReader> reader;
    return reader;
}

// A record's members in key order, for meta_json.
json_text::Members ai_members(const QVariantMap& record)
{
    json_text::Members out;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

QVariant ai_or_null(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}

bool ai_is_iso_date(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return iso.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

// A reply amount as a number: a JSON number, or text that reads as one.
std::optional<double> ai_amount(const QVariant& raw)
{
    switch (raw.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return raw.toDouble();
    case QMetaType::QString:
        return number_reader::read_number(raw.toString());
    default:
        return std::nullopt;
    }
}

// The model's own record of a line, as a map (empty when it has none).
QVariantMap ai_own_record(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QJsonObject)
        return v.toJsonObject().toVariantMap();
    return v.canConvert<QVariantMap>() ? v.toMap() : QVariantMap();
}

// One reply line as a line record. A line without a date, a side or an
// amount above 0 refuses the whole import: the model misread the document,
// and a half-read statement would balance by accident or not at all.
LineRecord ai_line_record(const QVariantMap& reply_line, int position)
{
    const QString which = QStringLiteral("Line %1 of the AI reading").arg(position + 1);
    LineRecord r;
    r.line_index = position;
    r.txn_date = reply_line.value(QStringLiteral("txn_date")).toString();
    if (!ai_is_iso_date(r.txn_date))
        throw UserError(which + QStringLiteral(" has no valid date (YYYY-MM-DD)."));
    r.sign = reply_line.value(QStringLiteral("sign")).toString();
    if (r.sign != QLatin1String("DR") && r.sign != QLatin1String("CR"))
        throw UserError(which + QStringLiteral(" has no side DR or CR."));
    const auto amount = ai_amount(reply_line.value(QStringLiteral("amount")));
    if (!amount || !std::isfinite(*amount) || round2(*amount) <= 0)
        throw UserError(which + QStringLiteral(" has no amount above 0."));
    require_amount(*amount, which + QStringLiteral(": the amount"));
    r.amount = round2(*amount);
    r.narration = reply_line.value(QStringLiteral("narration")).toString();
    r.reference = reply_line.value(QStringLiteral("reference")).toString();
    const QVariantMap own = ai_own_record(reply_line.value(QStringLiteral("raw_extracted")));
    r.raw_extracted = meta_json(ai_members(own.isEmpty() ? reply_line : own));
    return r;
}

// A reply balance of 0 counts as absent: the model leaves what it does not
// know at 0.
std::optional<double> ai_balance(const std::optional<double>& reply, const std::optional<double>& from_text)
{
    return reply && *reply != 0.0 ? reply : from_text;
}

// The reply's lines with their dates as written read in one order: decided
// over all of them, or the user's. A reading that leaves the order open is refused with
// statements::UnsettledDateOrder until the user chose.
struct AiDatedLines {
    QVector<QVariantMap> lines;
    // The order differs from the one the decision would take: the reply's
    // period, read in that one, no longer stands.
    bool reordered = false;
};

AiDatedLines ai_dated_lines(const QVector<QVariantMap>& reply_lines, const std::optional<date_order::Order>& chosen)
{
    QVector<date_order::Readings> column;
    // A line without the written text keeps its txn_date, which must be ISO.
    for (const QVariantMap& line : reply_lines)
        column.append(date_order::read(line.value(QStringLiteral("date_text")).toString()));
    const date_order::ColumnOrder decided =
        date_order::decide(column, std::nullopt, date_order::of_format(country::active_profile().date_format));
    if (!chosen && decided.unsettled())
        throw statements::UnsettledDateOrder(decided);
    const date_order::Order order = chosen && decided.unsettled() ? *chosen : decided.order;
    AiDatedLines out;
    out.reordered = order != decided.order && decided.example.two_ways();
    out.lines = reply_lines;
    for (qsizetype i = 0; i < out.lines.size(); ++i) {
        if (const auto iso = column[i].in(order))
            out.lines[i].insert(QStringLiteral("txn_date"), *iso);
    }
    return out;
}

} // namespace

void install_statement_ai_reader(std::shared_ptr<StatementAiReader> reader)
{
    std::lock_guard lock(ai_reader_mutex());
    ai_reader_slot() = std::move(reader);
}

std::shared_ptr<StatementAiReader> installed_statement_ai_reader()
{
    std::lock_guard lock(ai_reader_mutex());
    return ai_reader_slot();
}

qint64 BankReconciler::import_via_ai(const StatementImport& request, const QString& file_hash)
{
    require_can_reconcile();
    const std::shared_ptr<StatementAiReader> reader = ai_reader ? ai_reader : installed_statement_ai_reader();
    if (!reader)
        throw UserError(QStringLiteral("Reading statements with AI is not available in this program."));

    const AiDocumentText document = reader->read_document(request.file_path, request.api_key);
    if (!document.success)
        throw UserError(document.error.isEmpty() ? QStringLiteral("Document parsing failed.") : document.error);
    const statements::StatementFacts meta = statements::extract_meta_from_text(document.full_text);

    // The owner is checked on the text, so a wrong account costs no
    // extraction call.
    OwnershipConfirmations confirmations;
    confirmations.confirm_account_population = request.confirm_account_population;
    confirmations.force_mismatch_override = request.force_mismatch_override;
    confirmations.confirm_unverified = request.confirm_unverified;
    validate_statement_ownership(request.bank_ledger_id, meta.account_number, meta.bank_name, confirmations);

    const QString bank_ledger_name =
        db.execute(QStringLiteral("SELECT name FROM ledgers WHERE id = ? AND company_id = ?"),
                   {request.bank_ledger_id, company_id})
            .scalar()
            .toString();
    QStringList ledger_names;
    for (const LedgerRecord& ledger : tree.get_all_ledgers())
        ledger_names << ledger.name;
    const QString company_name =
        db.execute(QStringLiteral("SELECT name FROM companies WHERE id = ?"), {company_id}).scalar().toString();

    const AiStatementReply reply = reader->extract_statement_lines(document.full_text, bank_ledger_name, ledger_names,
                                                                   company_name, request.api_key);
    if (reply.lines.isEmpty())
        throw UserError(QStringLiteral("AI extraction returned no transaction lines."));
    const AiDatedLines dated = ai_dated_lines(reply.lines, request.date_order);
    QVector<LineRecord> lines;
    lines.reserve(dated.lines.size());
    for (int i = 0; i < dated.lines.size(); ++i)
        lines.append(ai_line_record(dated.lines[i], i));

    // The reply's period stands where the user named no end.
    const auto [from, to] = resolve_period(lines, request.period_from, request.period_to,
                                            dated.reordered ? std::nullopt : reply.period_from,
                                            dated.reordered ? std::nullopt : reply.period_to);

    StatementHeader header;
    header.replaces_statement_id = repeat_to_replace(request, lines, from, to);
    header.bank_ledger_id = request.bank_ledger_id;
    header.file_name = QFileInfo(request.file_path).fileName();
    header.file_hash = file_hash;
    header.period_from = from;
    header.period_to = to;
    header.statement_opening = ai_balance(reply.statement_opening, meta.statement_opening);
    header.statement_closing = ai_balance(reply.statement_closing, meta.statement_closing);
    header.import_method = QString::fromLatin1(import_method::AI);
    header.raw_meta = meta_json({
        {QStringLiteral("file_type"), document.file_type},
        {QStringLiteral("bank_name"), ai_or_null(meta.bank_name)},
        {QStringLiteral("account_number"), ai_or_null(meta.account_number)},
    });
    return persist_statement(header, lines, request.confirm_balance_mismatch);
}

} // namespace bank_reco
