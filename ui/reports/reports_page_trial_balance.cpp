#include "ui/reports/reports_page_trial_balance.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/money.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using table_utils::report_item;
using table_utils::report_number_item;

TrialBalancePage::~TrialBalancePage() = default;

void TrialBalancePage::build_shell()
{
    ReportBase::build_shell();
    table_ = table_utils::make_report_table({QStringLiteral("#"), QStringLiteral("Ledger"), QStringLiteral("Group"),
                                             QStringLiteral("Nature"), QStringLiteral("Op Dr"), QStringLiteral("Op Cr"),
                                             QStringLiteral("Txn Dr"), QStringLiteral("Txn Cr"),
                                             QStringLiteral("Cl Dr"), QStringLiteral("Cl Cr")});
    // Ledger names keep their width however wide the amounts grow.
    table_utils::fit_name_column(table_, 1);
    body()->addWidget(table_, 1);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { drill(row); });
}

void TrialBalancePage::load()
{
    const QString as_of = as_of_text();
    QVector<TrialBalanceRow> rows = rpt().trial_balance(as_of);
    data_ = std::move(rows);
    const QVector<TrialBalanceRow>& data = *data_;

    const QString accent = theme::at(QStringLiteral("accent"));
    const QString warning = theme::at(QStringLiteral("warning"));
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(data.size()));
        for (int i = 0; i < data.size(); ++i) {
            const TrialBalanceRow& r = data[i];
            const QString closing_colour = r.closing_dr != 0.0 ? accent : warning;
            auto amount = [&](double v, bool coloured) {
                return report_number_item(fmt_money(v), v, coloured && v != 0.0 ? closing_colour : QString());
            };
            table_->setItem(i, 0, report_number_item(QString::number(i + 1), i + 1));
            table_->setItem(i, 1, report_item(r.ledger));
            table_->setItem(i, 2, report_item(r.group));
            table_->setItem(i, 3, report_item(r.nature));
            table_->setItem(i, 4, amount(r.opening_dr, false));
            table_->setItem(i, 5, amount(r.opening_cr, false));
            table_->setItem(i, 6, amount(r.txn_dr, false));
            table_->setItem(i, 7, amount(r.txn_cr, false));
            table_->setItem(i, 8, amount(r.closing_dr, true));
            table_->setItem(i, 9, amount(r.closing_cr, true));
        }
    }
    table_utils::make_sortable(table_);
    register_filter_target(table_);

    double total_dr = 0.0;
    double total_cr = 0.0;
    for (const TrialBalanceRow& r : data) {
        total_dr += r.closing_dr;
        total_cr += r.closing_cr;
    }
    total_dr = round2(total_dr);
    total_cr = round2(total_cr);
    const double diff = round2(total_dr - total_cr);
    const bool balanced = std::fabs(diff) < 0.01;
    const QString verdict = balanced ? QStringLiteral("\u2713 Balanced") : QStringLiteral("\u26A0 Diff ") + fmt_money(diff);
    const QString colour = theme::at(balanced ? QStringLiteral("success") : QStringLiteral("danger"));
    status()->setTextFormat(Qt::RichText);
    status()->setText(QString::number(data.size()) + QStringLiteral(" ledgers  |  Total Dr ") + fmt_money(total_dr) +
                      QStringLiteral("  |  Total Cr ") + fmt_money(total_cr) + QStringLiteral("  |  <span style='color:") +
                      colour + QStringLiteral(";font-weight:bold'>") + verdict.toHtmlEscaped() +
                      QStringLiteral("</span>"));
}

void TrialBalancePage::drill(int row)
{
    const QTableWidgetItem* it = table_->item(row, 1);
    if (!it)
        return;
    drill_to_ledger(it->text(), QString(), as_of_text());
}

void TrialBalancePage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_ ? &*data_ : nullptr, [&](const auto& e, const auto& d, const CompanyRecord& c) {
        e.trial_balance(d, c, as_of_text(), path);
    });
}
