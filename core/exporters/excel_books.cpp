// ExcelExporter::ledger_book: one sheet per ledger.
#include "core/exporters/excel_exporter.h"

#include "core/exporters/xlsx_sheet.h"
#include "core/reports/reports_books.h"

namespace {

// Dr and Cr cells stay empty at zero; the balance never does.
XlsxCell unless_zero(double v) { return v == 0.0 ? XlsxCell() : XlsxCell::amount(v); }

const QString kNoLedgers = QStringLiteral("no ledgers");

} // namespace

// Rows and columns count from 0. On a ledger's sheet the opening balance takes row 3, row 4 stays
// empty and the headings take row 5; transactions and the closing balance are appended below.
// Balances are written as the report holds them, nothing is added up here.
void ExcelExporter::ledger_book(const LedgerBookReport& data, const CompanyRecord& company, const QString& title,
                                const QString& path) const
{
    XlsxWorkbook book(&progress_);
    const QString period = data.from_date + QStringLiteral(" to ") + data.to_date;
    if (data.books.isEmpty()) {
        // A workbook needs a sheet: say why it holds no statement.
        XlsxSheet& sheet = book.add_sheet(title, 28);
        // No column headings follow in this case, so the message takes the row that header()
        // returns.
        const int row = sheet.header(company, title + QStringLiteral(": ") + period);
        sheet.put(row, 0, kNoLedgers);
    }
    for (const LedgerBook& b : data.books) {
        // The 28 caps the sheet's name, below Excel's own limit of 31 characters; the heading is
        // given the ledger's name uncut.
        XlsxSheet& sheet = book.add_sheet(b.ledger, 28);
        sheet.header(company, title + QStringLiteral(": ") + b.ledger + QStringLiteral(" (") + period +
                                  QStringLiteral(")"));
        // The header helper leaves row 3 empty; the opening stands there.
        sheet.put(3, 0, QStringLiteral("Opening Balance"));
        sheet.put(3, 8, XlsxCell::amount(b.opening));
        sheet.col_hdrs(5, {QStringLiteral("Date"), QStringLiteral("Voucher"), QStringLiteral("Type"),
                           QStringLiteral("Particulars"), QStringLiteral("Narration"), QStringLiteral("Ref"),
                           QStringLiteral("Dr"), QStringLiteral("Cr"), QStringLiteral("Balance")});
        for (const BookLine& l : b.transactions)
            sheet.append({l.date, l.voucher_no, l.voucher_type, l.party, l.narration, l.reference, unless_zero(l.dr),
                          unless_zero(l.cr), XlsxCell::amount(l.balance)});
        // One label, seven empty cells and the amount make nine, which puts the closing figure in
        // column 8, under Balance.
        sheet.append({QStringLiteral("Closing Balance"), XlsxCell(), XlsxCell(), XlsxCell(), XlsxCell(), XlsxCell(),
                      XlsxCell(), XlsxCell(), XlsxCell::amount(b.closing)});
        sheet.set_widths({12, 14, 8, 26, 26, 12, 12, 12, 14});
    }
    book.save(path);
}
