#include "core/statements/local_statement_parser.h"

#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/statements/statement_metadata.h"
#include "core/statements/statement_formats.h"

#include <QFileInfo>

namespace statements {

namespace {

// A table was found but none of its rows could be taken: say which and why.
QString none_read_error(const QStringList& unread, const QString& no_table)
{
    if (unread.isEmpty())
        return no_table;
    return unread_rows_text(unread);
}

// Whether any table holds text in a cell.
bool tables_hold_text(const QVector<Table>& tables)
{
    for (const Table& t : tables)
        for (const QStringList& row : t)
            for (const QString& cell : row)
                if (!cell.trimmed().isEmpty())
                    return true;
    return false;
}

// No transactions found: what the local reader needs of this kind of file.
// A PDF is read from ruled tables only, so a text PDF laid out without lines
// is refused as such. A file whose tables hold text is told of the header
// row looked for and what stands nearest it; only a file without any text
// may be a scanned image.
// The AI parser is offered once, as the sentence's last advice, and only
// where the caller has that road.
QString no_table_text(const QString& file_path, const StatementContent& content, const HeaderSchema& schema,
                      const QString& where, bool offers_ai)
{
    const QString type = file_type(file_path);
    const QString then = offers_ai ? QStringLiteral(" Try the AI parser.") : QString();
    // Plain text holds no table to read, and is never a scanned image.
    if (type == u".txt")
        return QStringLiteral("A plain-text statement has no table the local reader can take transactions from; it "
                              "reads CSV, Excel, Word and ruled PDF statements. Export the statement as one of "
                              "those%1")
            .arg(offers_ai ? QStringLiteral(", or try the AI parser.") : QStringLiteral("."));
    if (tables_hold_text(content.tables)) {
        const QString unit = type == u".csv" ? QStringLiteral("file") : type == u".pdf" || type == u".docx"
                                                                           ? QStringLiteral("table")
                                                                           : QStringLiteral("sheet");
        return QStringLiteral("Could not locate a transaction table%1: %2%3")
            .arg(where, header_not_found_text(content.tables, schema, unit), then);
    }
    const bool has_text = !content.text.trimmed().isEmpty();
    if (type == u".pdf")
        return QStringLiteral("No ruled transaction table was found%1. The local reader takes a PDF's transactions "
                              "only from a table drawn with lines between its rows and columns; this PDF has none "
                              "it can read (%2).%3")
            .arg(where,
                 has_text ? QStringLiteral("its text is laid out without table lines")
                          : QStringLiteral("it has no text at all: it may be a scanned image"),
                 then);
    if (type == u".csv")
        return QStringLiteral("Could not locate a transaction table%1: the file holds no text.%2").arg(where, then);
    if (has_text)
        return QStringLiteral("Could not locate a transaction table%1: the document holds text but no table.%2")
            .arg(where, then);
    return QStringLiteral("Could not locate a transaction table%1: the file holds no text (it may be a scanned "
                          "image).%2")
        .arg(where, then);
}

// The rows of a file's tables in one date order, that order kept and said.
void take_rows(ParseResult& r, const StatementContent& content, const HeaderSchema& schema, DateChoice dates)
{
    dates.file_dates = period_texts(content.text);
    StatementRows rows = read_statement_rows(content.tables, schema, dates);
    r.lines = std::move(rows.lines);
    r.unread_rows = std::move(rows.unread);
    r.date_order = rows.date_order;
    r.notes = content.notes;
    if (const QString note = date_order::order_note(r.date_order); !note.isEmpty())
        r.notes.append(note);
}

} // namespace

LocalDocumentParser::LocalDocumentParser()
    : dates{std::nullopt, date_order::of_format(country::active_profile().date_format)}
{
}

LocalDocumentParser::LocalDocumentParser(DateChoice dates_) : dates(dates_) {}

QString file_type(const QString& file_path)
{
    const QString name = QFileInfo(file_path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

Extraction LocalDocumentParser::extract_with_meta(const QString& file_path) const
{
    if (!QFileInfo::exists(file_path))
        return {failed(QStringLiteral("File not found: ") + file_path), {}};
    const QString type = file_type(file_path);
    const StatementFormat* format = statement_format_for(type);
    if (format && !format->refusal.isEmpty())
        return {failed(format->refusal), {}};
    if (!format || !format->read)
        return {failed(QStringLiteral("Unsupported file type: ") + type), {}};
    try {
        return {std::nullopt, format->read(file_path, progress)};
    } catch (const UserError& e) {
        return {failed(QStringLiteral("Could not read file: ") + e.message()), {}};
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return {failed(QStringLiteral("Could not read file: ") + QString::fromUtf8(e.what())), {}};
    }
}

ParseResult LocalDocumentParser::parse_bank_statement(const QString& file_path) const
{
    if (const StatementFormat* format = statement_format_for(file_type(file_path)); format && format->parse)
        return format->parse(file_path);
    Extraction ex = extract_with_meta(file_path);
    if (ex.error_result) {
        // A kind the local reader refuses outright is the AI parser's.
        if (const StatementFormat* format = statement_format_for(file_type(file_path));
            offers_ai && format && !format->refusal.isEmpty() && ex.error_result->error == format->refusal)
            *ex.error_result->error += QStringLiteral(" Use the AI parser for scanned statements.");
        return *ex.error_result;
    }
    const QString& text = ex.content.text;
    ParseResult r;
    r.bank_name = detect_bank_name(text);
    r.account_number = detect_account_number(text);
    take_rows(r, ex.content, bank_schema(), dates);
    // The period's dates in the order of the file's own.
    std::tie(r.period_from, r.period_to) = detect_period(text, r.date_order.order);
    const auto [summary_open, summary_close] = detect_summary_balances(ex.content.tables);
    const auto [running_open, running_close] = derive_running_balances(r.lines);
    // A derived value wins even when it is 0; the text is searched only when both are missing.
    r.statement_opening = summary_open ? summary_open
                          : running_open ? running_open
                                         : detect_balance(text, opening_balance_re());
    r.statement_closing = summary_close ? summary_close
                          : running_close ? running_close
                                          : detect_balance(text, closing_balance_re());
    r.file_text = text;
    r.success = !r.lines.isEmpty();
    if (!r.success)
        r.error = none_read_error(r.unread_rows, no_table_text(file_path, ex.content, bank_schema(), QString(), offers_ai));
    return r;
}

ParseResult LocalDocumentParser::parse_ledger(const QString& file_path) const
{
    if (const StatementFormat* format = statement_format_for(file_type(file_path)); format && format->parse)
        return format->parse(file_path);
    Extraction ex = extract_with_meta(file_path);
    if (ex.error_result)
        return *ex.error_result;
    ParseResult r;
    take_rows(r, ex.content, ledger_schema(), dates);
    std::tie(r.period_from, r.period_to) = detect_period(ex.content.text, r.date_order.order);
    r.file_text = ex.content.text;
    r.success = !r.lines.isEmpty();
    // Ledger statements have no AI road: the sentence offers none.
    if (!r.success)
        r.error = none_read_error(r.unread_rows, no_table_text(file_path, ex.content, ledger_schema(),
                                                               QStringLiteral(" in the ledger statement"), false));
    return r;
}

} // namespace statements
