/*
 * Shows each ledger's opening, period and closing amounts as on a date, and says whether the
 * closing columns agree. load() fetches the rows and the notes, and redraws the table only when
 * rows or colours differ from those last shown; show_status() runs either way. The status leaves
 * its messages in shown_notes_, which export_write() passes on, so an export carries the same
 * remarks as the screen.
 */
#include "ui/reports/reports_page_trial_balance.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "core/reports/report_notes.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

// Alike to the last bit of every amount: a -0.0 would show otherwise than 0.0.
bool shown_alike(const TrialBalanceRow& a, const TrialBalanceRow& b)
{
    // Comparing with == would call 0.0 and -0.0 equal; their bit patterns differ, so the table is
    // drawn again when only the sign of a zero has changed.
    const auto bits = [](const TrialBalanceRow& r) {
        return std::array{std::bit_cast<quint64>(r.opening_dr), std::bit_cast<quint64>(r.opening_cr),
                          std::bit_cast<quint64>(r.txn_dr),     std::bit_cast<quint64>(r.txn_cr),
                          std::bit_cast<quint64>(r.closing_dr), std::bit_cast<quint64>(r.closing_cr)};
    };
    return a.ledger == b.ledger && a.group == b.group && a.nature == b.nature && a.opening_gap == b.opening_gap &&
           bits(a) == bits(b);
}

} // namespace


QStringList TrialBalancePage::headers() const
{
    return {QStringLiteral("#"),      QStringLiteral("Ledger"), QStringLiteral("Group"),  QStringLiteral("Nature"),
            QStringLiteral("Op Dr"),  QStringLiteral("Op Cr"),  QStringLiteral("Txn Dr"), QStringLiteral("Txn Cr"),
            QStringLiteral("Cl Dr"),  QStringLiteral("Cl Cr")};
}

void TrialBalancePage::build_shell()
{
    TableReportPage::build_shell();
    // Ledger names keep their width however wide the amounts grow.
    table_utils::fit_name_column(table(), 1);
    // Column 1 holds the ledger name; column 0 is only the running number.
    connect(table(), &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { drill_to_ledger_in(table(), index.row(), 1); });
    table_utils::make_sortable(table());
    register_filter_target(table());
}

void TrialBalancePage::load()
{
    const QString as_of = as_of_text();
    QVector<TrialBalanceRow> rows = rpt().trial_balance(as_of);
    double opening_gap = 0.0; // debit openings less credit openings
    for (const TrialBalanceRow& r : rows)
        if (r.opening_gap)
            opening_gap += r.opening_cr - r.opening_dr;
    // Set before the early return below, because show_status() reads notes_ and the notes may
    // change while the rows stay the same.
    notes_ = rpt().statement_notes(report_notes::TRIAL_BALANCE, opening_gap, as_of);
    const QString accent = theme::at(QStringLiteral("accent"));
    const QString warning = theme::at(QStringLiteral("warning"));
    // Kept beside the rows for the comparison: after a palette switch the amounts are the same but
    // the cells still have the old colours, so the table must be shown again.
    const QStringList colours{accent, warning};
    // The same rows in the same colours (a refresh with nothing posted):
    // the table keeps them, with its widths, its place and its selection,
    // instead of measuring and drawing the township's rows again.
    if (data_ && colours == shown_colours_ &&
        std::equal(rows.begin(), rows.end(), data_->begin(), data_->end(), shown_alike)) {
        // The table is left alone, but the status line is written anew with the current notes and
        // theme colours.
        show_status(*data_);
        return;
    }
    // rows is empty after the move; from here on the data is read from the member.
    data_ = std::move(rows);
    shown_colours_ = colours;
    const QVector<TrialBalanceRow>& data = *data_;

    using R = TrialBalanceRow;
    // A closing amount in the colour of its side; zeros stay plain.
    const auto closing = [accent, warning](double R::*side) {
        // The outer call fixes which side a column shows and the inner one runs per row. A row
        // closing at 50 credit has a plain debit cell and a credit cell in the warning colour.
        return [accent, warning, side](const R& r) {
            return record_table::Look{r.*side != 0.0 ? (r.closing_dr != 0.0 ? accent : warning) : QString()};
        };
    };
    table()->show_rows(record_table::RowsOf<R>(data)
                          .ordinal()
                          .text([](const R& r) { return r.ledger; })
                          .text([](const R& r) { return r.group; })
                          .text([](const R& r) { return r.nature; })
                          .money([](const R& r) { return r.opening_dr; })
                          .money([](const R& r) { return r.opening_cr; })
                          .money([](const R& r) { return r.txn_dr; })
                          .money([](const R& r) { return r.txn_cr; })
                          .money([](const R& r) { return r.closing_dr; }, closing(&R::closing_dr))
                          .money([](const R& r) { return r.closing_cr; }, closing(&R::closing_cr)));
    show_status(data);
}

void TrialBalancePage::show_status(const QVector<TrialBalanceRow>& data)
{
    double total_dr = 0.0;
    double total_cr = 0.0;
    for (const TrialBalanceRow& r : data) {
        total_dr += r.closing_dr;
        total_cr += r.closing_cr;
    }
    // Adding doubles leaves tiny residues: 0.1 + 0.2 is not exactly 0.3. The totals are rounded
    // before they are subtracted, so such a residue is not reported as a difference.
    total_dr = round2(total_dr);
    total_cr = round2(total_cr);
    const double diff = round2(total_dr - total_cr);
    // The row that names differing openings makes the columns agree; the
    // books are not balanced for it.
    QStringList faults;
    // Tested apart from the column difference: with debits and credits both at 1000, an opening
    // difference alone still withholds the Balanced verdict. When both faults are present they are
    // joined in one verdict.
    if (!notes_.opening_difference.isEmpty())
        faults << notes_.opening_difference;
    if (std::fabs(diff) >= 0.01)
        faults << QStringLiteral("\u26A0 Diff ") + fmt_money(diff);
    const bool balanced = faults.isEmpty();
    const QString verdict = balanced ? QStringLiteral("\u2713 Balanced") : faults.join(QStringLiteral("  \u00B7  "));
    const QString colour = theme::at(balanced ? QStringLiteral("success") : QStringLiteral("danger"));
    QString text = QString::number(data.size()) + QStringLiteral(" ledgers  |  Total Dr ") + fmt_money(total_dr) +
                   QStringLiteral("  |  Total Cr ") + fmt_money(total_cr) + QStringLiteral("  |  <span style='color:") +
                   colour + QStringLiteral(";font-weight:bold'>") + verdict.toHtmlEscaped() + QStringLiteral("</span>");
    // The faults are kept unescaped for the exports; only the status line, being rich text, needs
    // them escaped.
    shown_notes_ = faults;
    // What the report leaves out is told beside the verdict and is no fault, so a report can be
    // Balanced and still carry this note.
    if (!notes_.left_out.isEmpty()) {
        text += QStringLiteral("  |  ") + notes_.left_out.toHtmlEscaped();
        shown_notes_ << notes_.left_out;
    }
    status()->setTextFormat(Qt::RichText);
    status()->setText(text);
}

ReportBase::ExportWrite TrialBalancePage::export_write() const
{
    // Without a loaded report a null pointer is passed. The date and the notes are captured by
    // value, so the writer does not reach back into the page for them when it runs later.
    return export_described(data_ ? &*data_ : nullptr,
                            [as_of = as_of_text(), notes = shown_notes_](const QVector<TrialBalanceRow>& d) {
                                return report_export::trial_balance_export(d, as_of, notes);
                            });
}
