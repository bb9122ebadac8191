/*
 * Gathers a PDF's page texts and non-empty tables into one StatementContent, and registers that
 * reader for the statement code to call.
 */
#include "core/statements/pdf_statement_reader.h"

#include "core/formats/pdf_reader.h"

namespace statements {

StatementContent read_pdf_statement_pages(const QString& path)
{
    const formats::PdfDocument pdf(path, {QStringLiteral("a statement"), QStringLiteral("a statement PDF"), MAX_STATEMENT_CELL_CHARS});
    // Checked before read_pages, so a PDF over the limit fails before its pages are read.
    pdf.require_at_most(MAX_STATEMENT_PAGES);
    StatementContent out;
    QStringList parts;
    pdf.read_pages(pdf.page_count(), [&](int, formats::PdfPageText&& page) {
        parts.append(page.text);
        for (formats::TextTable& t : page.tables) {
            if (!t.isEmpty())
                out.tables.append(std::move(t));
        }
    });
    out.text = parts.join(QStringLiteral("\n\n"));
    return out;
}

void use_pdf_statement_reader()
{
    set_pdf_statement_reader(&read_pdf_statement_pages);
}

} // namespace statements
