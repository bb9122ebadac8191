#include "ui/reports/reports_page_aging.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "core/reports/report_notes.h"
#include "core/reports/reports_aging.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

using table_utils::report_item;
using table_utils::report_number_item;

AgingPage::~AgingPage() = default;

void AgingPage::build_shell()
{
    ReportBase::build_shell();
    table_ = table_utils::make_report_table({party_header(), QStringLiteral("0-30 days"), QStringLiteral("31-60 days"),
                                             QStringLiteral("61-90 days"), QStringLiteral("90+ days"),
                                             QStringLiteral("Total")},
                                            {0});
    body()->addWidget(table_, 1);
}

void AgingPage::load()
{
    const QString as_of = as_of_text();
    data_ = std::make_unique<AgingReport>(fetch(as_of));
    const AgingReport& d = *data_;
    const int n = int(d.rows.size());
    auto guard = table_utils::populating(table_);
    table_->setRowCount(n > 0 ? n + 1 : 0);
    const QString danger = theme::at(QStringLiteral("danger"));
    auto amount = [](double v, const QString& colour = QString(), bool bold = false) {
        return report_number_item(fmt_money(v), v, colour, bold);
    };
    // Every item set tells the view that its cell changed, thousands of times
    // for a large society; the view is told once, after the last one.
    {
        const QSignalBlocker quiet(table_->model());
        for (int i = 0; i < n; ++i) {
            const AgingRow& r = d.rows[i];
            table_->setItem(i, 0, report_item(r.ledger));
            table_->setItem(i, 1, amount(r.b0_30));
            table_->setItem(i, 2, amount(r.b31_60));
            table_->setItem(i, 3, amount(r.b61_90));
            table_->setItem(i, 4, amount(r.b90p, r.b90p != 0.0 ? danger : QString()));
            table_->setItem(i, 5, amount(r.total, QString(), true));
        }
        if (n > 0) {
            const AgingBuckets& t = d.totals;
            table_->setItem(n, 0, report_item(QStringLiteral("TOTAL"), false, QString(), true));
            table_->setItem(n, 1, amount(t.b0_30, QString(), true));
            table_->setItem(n, 2, amount(t.b31_60, QString(), true));
            table_->setItem(n, 3, amount(t.b61_90, QString(), true));
            table_->setItem(n, 4, amount(t.b90p, QString(), true));
            table_->setItem(n, 5, amount(round2(t.b0_30 + t.b31_60 + t.b61_90 + t.b90p), QString(), true));
        }
    }
    table_->viewport()->update();
    QString line = QStringLiteral("As on ") + as_of + QStringLiteral("  |  ") + QString::number(n) + count_words();
    const QString note = basis_note();
    if (!note.isEmpty())
        line += QStringLiteral("  |  ") + note;
    status()->setText(line);
}

void AgingPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(), [&](const auto& e, const auto& d, const CompanyRecord& c) {
        if (payables())
            e.payables_aging(d, c, path);
        else
            e.receivables_aging(d, c, path);
    });
}

AgingReport ReceivablesAgingPage::fetch(const QString& as_of) const
{
    return PartyAging(rpt()).receivables_aging(as_of);
}

QString ReceivablesAgingPage::basis_note() const
{
    return report_notes::note(report_notes::RECEIVABLES_AGING, database(), company_id());
}

AgingReport PayablesAgingPage::fetch(const QString& as_of) const { return PartyAging(rpt()).payables_aging(as_of); }
