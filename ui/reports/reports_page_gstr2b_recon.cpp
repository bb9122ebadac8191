/*
 * Reconciles the rows of a GSTR-2B file chosen by the user with the purchases in the books.
 * load_2b() parses the file into portal_rows_ and refreshes, and compute() passes those rows with
 * the period to the reconciler. present() then flattens the four result groups into one table of
 * ReconLine records and fills the strip and the status line. The parsed rows stay on the page, so
 * another period can be reconciled without choosing the file again. Until a file has been loaded,
 * load() shows an empty page with a notice instead of computing.
 */
#include "ui/reports/reports_page_gstr2b_recon.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/errors.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <optional>

namespace {

// One line of the table: the status of its group and the fields its record
// carries; a field the record lacks stays blank.
struct ReconLine {
    QString status;
    QString colour;
    QString gstin, invoice_no, party;
    // Empty means the record has no such amount, which differs from a stored 0.0: the latter is
    // still printed as an amount. present() fills the struct by position, so a field added or
    // moved here changes its three brace lists too.
    std::optional<double> book_taxable, b2b_taxable, book_tax, b2b_tax, diff;
};

// An amount the line may lack: blank then, sorting as 0.
template <class Field>
void add_recon_money_column(record_table::RowsOf<ReconLine>& rows, Field field)
{
    // The member pointer is captured by value, so one function serves all five amount columns.
    rows.number([field](const ReconLine& l) { return (l.*field).value_or(0.0); },
                [field](const ReconLine& l) { return (l.*field) ? fmt_money(*(l.*field)) : QString(); });
}

} // namespace

TaxReportPage::Shape GSTR2BReconPage::shape() const
{
    Shape s;
    s.title = QStringLiteral("GSTR-2B Reconciliation");
    s.subtitle = QStringLiteral("Match the portal's 2B against your purchases \u2014 find ITC at risk");
    s.headers = {QStringLiteral("Status"),       QStringLiteral("GSTIN"),      QStringLiteral("Invoice"),
                 QStringLiteral("Party"),        QStringLiteral("Book Taxable"), QStringLiteral("2B Taxable"),
                 QStringLiteral("Book Tax"),     QStringLiteral("2B Tax"),     QStringLiteral("Diff")};
    s.stretch_cols = {PARTY};
    s.sortable = true;
    s.filtered = true;
    // present() sets these by position through MATCHED, MISMATCH, RISK, ONLY_2B and ITC, so a
    // figure inserted here shifts the ones after it.
    s.figures = {{QStringLiteral("Matched"), QStringLiteral("success")},
                 {QStringLiteral("Mismatch"), QStringLiteral("warning")},
                 {QStringLiteral("ITC at Risk"), QStringLiteral("danger")},
                 {QStringLiteral("Only in 2B")},
                 {QStringLiteral("ITC Matched"), QStringLiteral("success")}};
    s.strip_spacing = 28;
    return s;
}

void GSTR2BReconPage::extra_filters(QHBoxLayout* row)
{
    load_btn_ = new QPushButton(QStringLiteral("\U0001F4C2  Load GSTR-2B\u2026"));
    load_btn_->setFixedHeight(30);
    load_btn_->setToolTip(QStringLiteral("Download GSTR-2B (Excel/CSV) from the GST portal, then load it here."));
    connect(load_btn_, &QPushButton::clicked, this, &GSTR2BReconPage::load_2b);
    row->addWidget(load_btn_);
}

// Replaces the loaded rows only once a file has been read and found to hold some. Cancelling, a
// parse error or an empty file each return early, leaving portal_rows_ and loaded_name_ as they
// were.
void GSTR2BReconPage::load_2b()
{
    // With no open_path dialog set, the path is empty and the method ends just as it does on a
    // cancelled choice.
    const QString path =
        dialogs().open_path
            ? dialogs().open_path(this, QStringLiteral("Load GSTR-2B (downloaded from the GST portal)"), QString(),
                                  QStringLiteral("GSTR-2B (*.xlsx *.xls *.csv)"))
            : QString();
    if (path.isEmpty())
        return;
    // Parsed into a local, so an exception part-way cannot disturb the rows already on the page.
    QVector<Gstr2bRow> rows;
    try {
        rows = gst_import::parse_gstr2b(path);
    } catch (const std::exception& e) {
        show_message(QMessageBox::Critical, QStringLiteral("Couldn't read 2B"), error_text(e));
        return;
    }
    if (rows.isEmpty()) {
        // The rows loaded before stay: the next Refresh reconciles them again.
        show_message(QMessageBox::Warning, QStringLiteral("Empty 2B"),
                     QStringLiteral("No invoice rows were found in that file. Use the B2B sheet of the portal's "
                                    "GSTR-2B export."));
        return;
    }
    // Rows and file name change together and before the refresh, because present() puts the name
    // in the status line beside the results of these rows.
    portal_rows_ = std::move(rows);
    loaded_name_ = QFileInfo(path).fileName();
    refresh();
}

void GSTR2BReconPage::load()
{
    // Reconciling against no rows would report every purchase as missing from 2B, so the table,
    // figures and status are cleared and the base load is not run.
    if (portal_rows_.isEmpty()) {
        show_rows(record_table::Rows{});
        reset_figures();
        status()->setText(QString::fromUtf8(NOT_LOADED));
        drop();
        return;
    }
    TaxRecordPage::load();
}

Gstr2bReconciliation GSTR2BReconPage::compute(const QString& from, const QString& to) const
{
    // The period comes from the page, but the portal rows are passed whole, whatever period their
    // file was made for.
    return Gstr2bReconciler(rpt()).gstr2b_reconcile(from, to, portal_rows_);
}

void GSTR2BReconPage::present(const Gstr2bReconciliation& d)
{
    // Statuses and colours share one index: 0 matched, 1 mismatch, 2 only in the books, 3 only in
    // 2B. A reordering must be made in both arrays and in the loops below.
    const QString statuses[] = {QStringLiteral("\u2713 Matched"), QStringLiteral("\u2260 Mismatch"),
                                QStringLiteral("\u26A0 In books, not in 2B"),
                                QStringLiteral("\u2022 In 2B, not in books")};
    const QString colours[] = {theme::at(QStringLiteral("success")), theme::at(QStringLiteral("warning")),
                               theme::at(QStringLiteral("danger")), theme::at(QStringLiteral("text_secondary"))};
    QVector<ReconLine> lines;
    // One line per record of each group: 5 matched, 2 mismatched, 1 only in the books and 3 only
    // in 2B reserve 11.
    lines.reserve(d.matched.size() + d.mismatch.size() + d.only_books.size() + d.only_2b.size());
    // Both groups hold pairs with amounts from each side, so one loop fills every field, the
    // difference included.
    for (int group = 0; group < 2; ++group)
        for (const Gstr2bPairRow& r : group == 0 ? d.matched : d.mismatch)
            lines.append({statuses[group], colours[group], r.gstin, r.invoice_no, r.party, r.book_taxable,
                          r.b2b_taxable, r.book_tax, r.b2b_tax, r.diff});
    // The empty braces stand for the 2B taxable value, the 2B tax and the difference, which a
    // purchase without a portal row cannot have.
    for (const Gstr2bBooksRow& r : d.only_books)
        lines.append(
            {statuses[2], colours[2], r.gstin, r.invoice_no, r.party, r.book_taxable, {}, r.book_tax, {}, {}});
    // The mirror case: here the two book amounts and the difference are left empty.
    for (const Gstr2bPortalRow& r : d.only_2b)
        lines.append({statuses[3], colours[3], r.gstin, r.invoice_no, r.party, {}, r.b2b_taxable, {}, r.b2b_tax, {}});

    // The lines are moved in, so `lines` must not be read after this. Each line carries its own
    // status and colour, which keeps the column functions free of the local arrays.
    record_table::RowsOf<ReconLine> rows(std::move(lines));
    rows.text([](const ReconLine& l) { return l.status; },
              [](const ReconLine& l) { return record_table::Look{l.colour}; })
        .text([](const ReconLine& l) { return l.gstin; })
        .text([](const ReconLine& l) { return l.invoice_no; })
        .text([](const ReconLine& l) { return l.party; });
    // The order of the pointers is the order of the last five headers in shape().
    for (auto field : {&ReconLine::book_taxable, &ReconLine::b2b_taxable, &ReconLine::book_tax, &ReconLine::b2b_tax,
                       &ReconLine::diff})
        add_recon_money_column(rows, field);
    show_rows(rows);
    set_figure(MATCHED, QString::number(d.n_matched));
    set_figure(MISMATCH, QString::number(d.n_mismatch));
    set_figure(RISK, fmt_money(d.itc_at_risk));
    set_figure(ONLY_2B, QString::number(d.n_only_2b));
    set_figure(ITC, fmt_money(d.itc_matched));
    // The count of purchases found only in the books appears here alone, as the strip has no
    // figure for it.
    status()->setText(loaded_name_ + QStringLiteral("  |  Period ") + d.from_date + QStringLiteral(" \u2192 ") +
                      d.to_date +
                      QStringLiteral("  |  ") + QString::number(d.n_matched) + QStringLiteral(" matched, ") +
                      QString::number(d.n_mismatch) + QStringLiteral(" mismatch, ") +
                      QString::number(d.n_only_books) + QStringLiteral(" only-in-books, ") +
                      QString::number(d.n_only_2b) + QStringLiteral(" only-in-2B"));
}

GSTR2BReconPage::Describe GSTR2BReconPage::describe() const { return &report_export::gstr2b_recon_export; }
