/*
 * Holds one fixed table of statement kinds and derives the answers about them from it: which
 * reader takes an extension, whether a kind is bank data, and the dialog and hint texts. Lookups
 * go through statement_format_for(), which compares extensions exactly, so a caller passes them in
 * lower case with the dot. The table is built on first use and not changed afterwards, so a
 * returned pointer stays good while the program runs.
 */
#include "core/statements/statement_formats.h"

#include "core/formats/read_source.h"
#include "core/formats/workbook.h"
#include "core/platform/import_limits.h"
#include "core/statements/statement_ofx.h"

namespace statements {

namespace {

// Fills only the text, decoded as UTF-8; bytes that are not valid UTF-8 become replacement
// characters instead of stopping the read.
StatementContent read_statement_text(const QString& path, const ReadProgress&)
{
    StatementContent out;
    out.text = QString::fromUtf8(formats::read_capped_file(
        path, {QStringLiteral("a statement"), QStringLiteral("a text statement")}, import_limits::MAX_FILE_BYTES));
    return out;
}

// The workbook kinds the filter does not name, read as workbooks all the same.
QStringList other_workbook_types(const QStringList& named)
{
    // The suffixes come without a dot and `named` has them with one, so the dot is added before
    // comparing.
    QStringList out;
    for (const QString& suffix : formats::workbook_suffixes())
        if (!named.contains(QLatin1Char('.') + suffix))
            out << QLatin1Char('.') + suffix;
    return out;
}

QString filter_patterns(const QStringList& extensions)
{
    QStringList out;
    for (const QString& e : extensions)
        out << QLatin1Char('*') + e;
    return out.join(QLatin1Char(' '));
}

} // namespace

const QList<StatementFormat>& statement_formats()
{
    // Row order is the order of the filter and the hint line. Rows are filled by position, so a
    // kind with only `parse` must write nullptr for `read` first.
    static const QList<StatementFormat> formats{
        {QStringLiteral("PDF"), {QStringLiteral(".pdf")}, {}, {QStringLiteral("PDF")}, &read_statement_pdf},
        {QStringLiteral("Excel"),
         {QStringLiteral(".xlsx"), QStringLiteral(".xls")},
         // An OpenDocument spreadsheet goes to the workbook reader, which says what to save it as.
         other_workbook_types({QStringLiteral(".xlsx"), QStringLiteral(".xls")}) << QStringLiteral(".ods"),
         {QStringLiteral("Excel")},
         &read_statement_excel},
        {QStringLiteral("CSV"), {QStringLiteral(".csv")}, {}, {QStringLiteral("CSV")}, &read_statement_csv},
        {QStringLiteral("Bank statement / OFX"),
         {QStringLiteral(".ofx"), QStringLiteral(".qfx")},
         {},
         {QStringLiteral("OFX/QFX")},
         nullptr,
         &parse_ofx},
        // Pictures are for the AI reader: the local parser has no text to read.
        {QStringLiteral("Images"),
         {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")},
         {},
         {QStringLiteral("JPG"), QStringLiteral("PNG")},
         nullptr,
         nullptr,
         QStringLiteral("Image files cannot be parsed locally.")},
        {QStringLiteral("Word"), {QStringLiteral(".docx")}, {}, {QStringLiteral("Word")}, &read_statement_docx},
        {QStringLiteral("Text"), {QStringLiteral(".txt")}, {}, {QStringLiteral("TXT")}, &read_statement_text},
    };
    return formats;
}

const StatementFormat* statement_format_for(const QString& file_type)
{
    // The first row holding the extension wins, so an extension belongs in one row only.
    for (const StatementFormat& f : statement_formats())
        if (f.extensions.contains(file_type) || f.also_read.contains(file_type))
            return &f;
    return nullptr;
}

bool is_bank_export(const QString& file_type)
{
    // CSV and Excel are recognised by label, so renaming either row changes this answer. An
    // unknown extension gives false.
    const StatementFormat* f = statement_format_for(file_type);
    return f && (f->parse || f->label == QLatin1String("CSV") || f->label == QLatin1String("Excel"));
}

QString statement_file_filter()
{
    QStringList all;
    QStringList each;
    for (const StatementFormat& f : statement_formats()) {
        // also_read stays out, so ".ods" is not offered although statement_format_for() finds it.
        all << f.extensions;
        each << f.label + QStringLiteral(" (") + filter_patterns(f.extensions) + QLatin1Char(')');
    }
    // Qt splits filters at ";;" and patterns at spaces: Excel becomes "Excel (*.xlsx *.xls)".
    return QStringLiteral("All supported (") + filter_patterns(all) + QStringLiteral(");;") +
           each.join(QStringLiteral(";;"));
}

QString statement_format_hint()
{
    QStringList words;
    for (const StatementFormat& f : statement_formats())
        words << f.hint;
    return words.join(QStringLiteral("  \u00b7  "));
}

} // namespace statements
