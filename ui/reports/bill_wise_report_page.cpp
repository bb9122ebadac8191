#include "ui/reports/bill_wise_report_page.h"

#include "core/books/bill_wise.h"
#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

using table_utils::report_item;
using table_utils::report_number_item;

BillWiseOutstandingPage::BillWiseOutstandingPage(const ReportsEngine& rpt, QWidget* parent)
    : ReportBase(rpt, parent)
{
}

BillWiseOutstandingPage::~BillWiseOutstandingPage() = default;

void BillWiseOutstandingPage::extra_filters(QHBoxLayout* row)
{
    row->addWidget(new QLabel(QStringLiteral("Show")));
    grp_ = new QComboBox;
    grp_->addItem(QStringLiteral("Receivables (Debtors)"), bill_wise::DEBTORS);
    grp_->addItem(QStringLiteral("Payables (Creditors)"), bill_wise::CREDITORS);
    grp_->setFixedHeight(30);
    connect(grp_, &QComboBox::currentIndexChanged, this, &BillWiseOutstandingPage::refresh);
    row->addWidget(grp_);
}

void BillWiseOutstandingPage::build_shell()
{
    ReportBase::build_shell();
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("card"));
    auto* lay = new QHBoxLayout(bar);
    lay->setContentsMargins(12, 8, 12, 8);
    lay->setSpacing(20);
    const QString secondary = theme::at(QStringLiteral("text_secondary"));
    const QString danger = theme::at(QStringLiteral("danger"));
    const struct {
        const char* key;
        const char* caption;
    } buckets[] = {{"b0_30", "0-30"}, {"b31_60", "31-60"}, {"b61_90", "61-90"}, {"b90p", "90+"}, {"total", "Total"}};
    for (const auto& b : buckets) {
        const QString key = QString::fromLatin1(b.key);
        auto* caption = new QLabel(QString::fromLatin1(b.caption));
        caption->setStyleSheet(QStringLiteral("color:") + secondary + QStringLiteral("; font-size:11px;"));
        lay->addWidget(caption);
        auto* value = new QLabel(QStringLiteral("\u2014"));
        const QString bold = key == QLatin1String("total") ? QStringLiteral("font-weight:bold;") : QString();
        const QString colour =
            key == QLatin1String("b90p") ? QStringLiteral("color:") + danger + QStringLiteral(";") : QString();
        value->setStyleSheet(QStringLiteral("font-size:13px; ") + bold + QLatin1Char(' ') + colour);
        lay->addWidget(value);
        lay->addSpacing(8);
        bucket_lbls_.insert(key, value);
    }
    lay->addStretch();
    body()->addWidget(bar);

    table_ = table_utils::make_report_table({QStringLiteral("Party"), QStringLiteral("Bill No"),
                                             QStringLiteral("Bill Date"), QStringLiteral("Age (days)"),
                                             QStringLiteral("Bill Amount"), QStringLiteral("Pending")},
                                            {0});
    body()->addWidget(table_, 1);
}

void BillWiseOutstandingPage::load()
{
    const QString as_of = as_of_text();
    const QString group = grp_->currentData().toString();
    data_ = std::make_unique<BillAging>(BillWiseEngine(database(), company_id()).aging_by_bill(as_of, group));
    const BillAging& d = *data_;
    const QString danger = theme::at(QStringLiteral("danger"));
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(d.rows.size()));
        for (int i = 0; i < d.rows.size(); ++i) {
            const bill_wise::AgingRow& r = d.rows[i];
            table_->setItem(i, 0, report_item(r.party));
            table_->setItem(i, 1, report_item(r.bill_number.isEmpty() ? QStringLiteral("\u2014") : r.bill_number));
            table_->setItem(i, 2, report_item(r.bill_date));
            table_->setItem(i, 3, report_number_item(QString::number(r.age_days), double(r.age_days)));
            table_->setItem(i, 4, report_number_item(fmt_money(r.bill_amount), r.bill_amount));
            table_->setItem(i, 5, report_number_item(fmt_money(r.pending_amount), r.pending_amount,
                                                     r.bucket == bill_wise::B90P ? danger : QString(), true));
        }
    }
    table_utils::make_sortable(table_);
    register_filter_target(table_);
    for (const QString& key : bill_wise::BUCKETS)
        bucket_lbls_.value(key)->setText(fmt_money(d.buckets.value(key)));
    bucket_lbls_.value(QStringLiteral("total"))->setText(fmt_money(d.total));
    const QString kind = group == bill_wise::DEBTORS ? QStringLiteral("debtor") : QStringLiteral("creditor");
    status()->setText(QStringLiteral("As on ") + as_of + QStringLiteral("  |  ") + QString::number(d.rows.size()) +
                      QStringLiteral(" open bill(s) across ") + kind + QStringLiteral(" accounts  |  Outstanding: ") +
                      fmt_money(d.total));
}

void BillWiseOutstandingPage::do_export(const ReportExporter& exp, const QString& path)
{
    export_record(exp, data_.get(),
                  [&](const auto& e, const auto& d, const CompanyRecord& c) { e.bill_wise_aging(d, c, path); });
}
