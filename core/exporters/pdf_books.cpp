// PDFExporter::ledger_book: a heading and a table per ledger.
#include "core/exporters/pdf_exporter.h"

#include "core/exporters/export_common.h"
#include "core/exporters/pdf_document.h"
#include "core/reports/reports_books.h"

using exporters::_fmt;
using exporters::cut;

// Each ledger adds a Heading2 paragraph, a table and a spacer to one document, which holds them
// all until save() lays them out. A report without ledgers still gives a file, with the heading
// alone.
void PDFExporter::ledger_book(const LedgerBookReport& data, const CompanyRecord& company, const QString& title,
                              const QString& path) const
{
    PdfDocument doc(true, &progress_);
    doc.heading(company, title + QStringLiteral(": ") + data.from_date + QStringLiteral(" to ") + data.to_date);
    // Only an exact zero is left blank. Balances go straight to _fmt, so a ledger that stands at
    // zero still shows its figure.
    const auto unless_zero = [](double v) { return v == 0.0 ? QString() : _fmt(v); };
    for (const LedgerBook& b : data.books) {
        doc.paragraph(b.ledger, PdfDocument::Style::Heading2);
        QList<QStringList> rows{{QStringLiteral("Date"), QStringLiteral("Voucher"), QStringLiteral("Type"),
                                 QStringLiteral("Particulars"), QStringLiteral("Narration"), QStringLiteral("Ref"),
                                 QStringLiteral("Dr"), QStringLiteral("Cr"), QStringLiteral("Balance")}};
        // Seven empty cells between the label and the balance: 1 + 7 + 1 = 9, the number of
        // headings. Adding or removing a column changes this count too, or the opening and closing
        // balances leave the Balance column.
        const QStringList blanks(7);
        rows << (QStringList{QStringLiteral("Opening")} + blanks + QStringList{_fmt(b.opening)});
        for (const BookLine& l : b.transactions)
            rows << QStringList{l.date,
                                l.voucher_no,
                                cut(l.voucher_type, 3),
                                cut(l.party, 24),
                                cut(l.narration, 22),
                                cut(l.reference, 10),
                                unless_zero(l.dr),
                                unless_zero(l.cr),
                                _fmt(l.balance)};
        rows << (QStringList{QStringLiteral("Closing")} + blanks + QStringList{_fmt(b.closing)});
        // The widths add up to 23.7 cm of the 26.7 cm available. The limits given to cut() above
        // go with these narrow columns, so change the two together.
        doc.table_cm(rows, {2, 2.6, 1.1, 4.6, 4.2, 2, 2.3, 2.3, 2.6});
        doc.spacer(0.5 * PdfDocument::CM);
    }
    doc.save(path);
}
