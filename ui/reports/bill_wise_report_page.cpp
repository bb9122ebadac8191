#include "ui/reports/bill_wise_report_page.h"

#include "core/books/bill_wise.h"
#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/bill_wise_export.h"
#include "core/reports/bill_wise_open.h"
#include "core/reports/report_export.h"
#include "core/reports/report_notes.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_windows.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

BillWiseOutstandingPage::BillWiseOutstandingPage(const CompanySession& session, QWidget* parent)
    : ReportBase(session, parent)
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
    QHBoxLayout* lay = page_parts::card_row(body(), QMargins(12, 8, 12, 8), 20);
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

    table_ = table_utils::make_report_view({QStringLiteral("Party"), QStringLiteral("Bill No"),
                                             QStringLiteral("Bill Date"), QStringLiteral("Age (days)"),
                                             QStringLiteral("Bill Amount"), QStringLiteral("Pending")},
                                            {0});
    body()->addWidget(table_, 1);
    table_utils::make_sortable(table_);
    register_filter_target(table_);
}

void BillWiseOutstandingPage::load()
{
    const QString as_of = as_of_text();
    const QString group = grp_->currentData().toString();
    shown_ = std::make_unique<OpenBillsSummary>(open_bills_summary(database(), company_id(), as_of, group));
    const OpenBillsSummary& d = *shown_;
    using Row = bill_wise::AgingRow;
    bills_ = std::make_shared<record_table::RecordWindows<Row>>(
        d.count,
        [db = database(), company = company_id(), as_of, group](qint64 first, qint64 count) {
            return open_bills_window(db, company, as_of, group, first, count);
        },
        read_failure());
    const auto bills = bills_;
    // The first screenful is read here, where a failure to read is shown as
    // the page's own; the rest as the table scrolls to it.
    bills->read_at(0);
    const auto at = [bills](int place) -> const Row& { return bills->at(place); };
    const QString danger = theme::at(QStringLiteral("danger"));
    table_->show_rows(record_table::RowsOf<int>(bills->places())
                          .blank_unless([bills](int i) { return bills->readable(i); })
                          .text([at](int i) { return at(i).party; })
                          .text([at](int i) {
                              const QString& number = at(i).bill_number;
                              return number.isEmpty() ? QStringLiteral("\u2014") : number;
                          })
                          .text([at](int i) { return at(i).bill_date; })
                          .count([at](int i) { return at(i).age_days; })
                          .money([at](int i) { return at(i).bill_amount; })
                          .money([at](int i) { return at(i).pending_amount; },
                                 [danger, at](int i) {
                                     return record_table::Look{at(i).bucket == bill_wise::B90P ? danger : QString(),
                                                               {}, true, {}};
                                 }));
    for (const QString& key : bill_wise::BUCKETS)
        bucket_lbls_.value(key)->setText(fmt_money(d.buckets.value(key)));
    bucket_lbls_.value(QStringLiteral("total"))->setText(fmt_money(d.total));
    const QString kind = group == bill_wise::DEBTORS ? QStringLiteral("debtor") : QStringLiteral("creditor");
    QString line = QStringLiteral("As on ") + as_of + QStringLiteral("  |  ") + QString::number(d.count) +
                   QStringLiteral(" open bill(s) across ") + kind + QStringLiteral(" accounts  |  Outstanding: ") +
                   fmt_money(d.total);
    if (group == bill_wise::DEBTORS) {
        const QString note = report_notes::note(report_notes::BILL_WISE_OUTSTANDING, database(), company_id());
        if (!note.isEmpty())
            line += QStringLiteral("  |  ") + note;
    }
    status()->setText(line);
}

ReportBase::ExportWrite BillWiseOutstandingPage::export_write() const
{
    if (!shown_)
        nothing_to_export();
    // The whole report of the shown date and group, read on the worker (its
    // own connection).
    return [db = database(), company_id = company_id(), as_of = shown_->as_of, group = shown_->group,
            company = company_copy()](const ReportExporter& exp, const QString& path) {
        const ReportExport described =
            report_export::bill_wise_aging_export(open_bills_aging(db, company_id, as_of, group));
        std::visit([&](const auto* e) { e->write(described, *company, path); }, exp);
    };
}
