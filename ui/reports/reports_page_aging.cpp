/*
 * Fills the table and status line that the receivables and payables pages share. On a load the
 * page's date goes to the subclass's fetch(), the report it returns is handed to keep(), and the
 * table and status text are drawn from what keep() gives back. The export function is picked apart
 * from this, by payables().
 */
#include "ui/reports/reports_page_aging.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "core/reports/reports_aging.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>


// One caption for each column load() adds, in the same order: a column added or moved there needs
// the same change here.
QStringList AgingPage::headers() const
{
    return {party_header(),          QStringLiteral("0-30 days"), QStringLiteral("31-60 days"),
            QStringLiteral("61-90 days"), QStringLiteral("90+ days"), QStringLiteral("Total")};
}

void AgingPage::load()
{
    using record_table::Look;
    const QString as_of = as_of_text();
    const AgingReport& d = keep(fetch(as_of));
    // Counts the parties alone, so the status line stays right though the table has one line more:
    // 12 parties make 13 lines and still read as 12. With no parties there is no total line
    // either.
    const int n = int(d.rows.size());
    // The parties, then a bold total line under them.
    struct Shown {
        AgingRow row;
        bool total = false;
    };
    QVector<Shown> shown;
    shown.reserve(n + 1);
    for (const AgingRow& r : d.rows)
        shown.append({r, false});
    if (n > 0) {
        const AgingBuckets& t = d.totals;
        // The grand total is summed from the four bucket totals: 100, 50, 0 and 25 give 175. It is
        // rounded because adding doubles can leave a stray fraction.
        shown.append({AgingRow{QStringLiteral("TOTAL"), t.b0_30, t.b31_60, t.b61_90, t.b90p,
                               round2(t.b0_30 + t.b31_60 + t.b61_90 + t.b90p)},
                      true});
    }
    // Marks a party's 90+ figure when it is not zero; the total line keeps the usual colour even
    // when its own 90+ figure is not zero. The lambda holds its own copy of the colour, not a
    // reference to this local.
    const QString danger = theme::at(QStringLiteral("danger"));
    table()->show_rows(
        record_table::RowsOf<Shown>(std::move(shown))
            .text([](const Shown& s) { return s.row.ledger; })
            .money([](const Shown& s) { return s.row.b0_30; })
            .money([](const Shown& s) { return s.row.b31_60; })
            .money([](const Shown& s) { return s.row.b61_90; })
            .money([](const Shown& s) { return s.row.b90p; },
                   [danger](const Shown& s) { return Look{!s.total && s.row.b90p != 0.0 ? danger : QString()}; })
            .money([](const Shown& s) { return s.row.total; }, Look{{}, {}, true, {}})
            .row_look([](const Shown& s) { return Look{{}, {}, s.total, {}}; }));
    QString line = QStringLiteral("As on ") + date_format::format_iso(as_of) + QStringLiteral("  |  ") + QString::number(n) + count_words();
    // What the rows leave out and what the parties owe in all, as the export says.
    for (const report_export::Note& n : d.notes)
        line += QStringLiteral("  |  ") + n.text;
    // Wrapped on a narrow window rather than cut before the figure owed.
    status()->setWordWrap(true);
    status()->setText(line);
}

// Hands back the function's address without calling it.
AgingPage::Describe AgingPage::describe() const
{
    return payables() ? &report_export::payables_aging_export : &report_export::receivables_aging_export;
}

AgingReport ReceivablesAgingPage::fetch(const QString& as_of) const
{
    return PartyAging(rpt()).receivables_aging(as_of);
}

AgingReport PayablesAgingPage::fetch(const QString& as_of) const { return PartyAging(rpt()).payables_aging(as_of); }
