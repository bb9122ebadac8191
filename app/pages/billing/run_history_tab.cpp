#include "app/pages/billing/run_history_tab.h"

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "ui/kit/table_utils.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using table_utils::NumericTableItem;

RunHistoryTab::RunHistoryTab(AutoBillingPage* page_, QWidget* parent) : QWidget(parent), page(page_)
{
    QVBoxLayout* outer = billing_ui::tab_layout(this, 6);
    auto* bar = new QHBoxLayout();
    _filter = billing_ui::filter_edit(QStringLiteral("\U0001F50D Filter by period / kind / status\u2026"), this);
    bar->addWidget(_filter, 3);
    refresh_btn = new QPushButton(QStringLiteral("\u21BB Refresh"), this);
    refresh_btn->setFixedHeight(28);
    bar->addWidget(refresh_btn);
    outer->addLayout(bar);

    table = new QTableWidget(0, 7, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Ran at"), QStringLiteral("Kind"), QStringLiteral("Period"),
                                      QStringLiteral("Invoices / charges"), QStringLiteral("Vouchers"),
                                      QStringLiteral("Status"), QStringLiteral("Message")});
    table_utils::style_table(table, {6});
    outer->addWidget(table, 1);

    connect(_filter, &QLineEdit::textChanged, this, [this](const QString& t) { table_utils::apply_text_filter(table, t); });
    connect(refresh_btn, &QPushButton::clicked, this, [this] { refresh(); });
    refresh();
}

void RunHistoryTab::refresh()
{
    const QVector<BillingRunRecord> runs = page->svc.list_runs();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const QColor red(rwa_theme::THEME().value(QStringLiteral("danger")));
    {
        auto guard = table_utils::populating(table);
        table->setRowCount(0);
        table->setRowCount(int(runs.size()));
        for (int r = 0; r < runs.size(); ++r) {
            const BillingRunRecord& run = runs[r];
            // Stored in UTC; people read their own clock.
            auto* at = new QTableWidgetItem(date_format::local_time_text(run.ran_at));
            table->setItem(r, 0, at);
            table->setItem(r, 1, new QTableWidgetItem(run.kind == auto_billing::RUN_LATE_FEE ? QStringLiteral("Late fee")
                                                                                            : QStringLiteral("Billing")));
            table->setItem(r, 2, new QTableWidgetItem(run.period));
            auto* invoices = new NumericTableItem(QString::number(run.invoices_created), run.invoices_created);
            invoices->setTextAlignment(right);
            table->setItem(r, 3, invoices);
            auto* vouchers = new NumericTableItem(QString::number(run.vouchers_posted), run.vouchers_posted);
            vouchers->setTextAlignment(right);
            table->setItem(r, 4, vouchers);
            auto* status = new QTableWidgetItem(run.status);
            if (run.status == auto_billing::RUN_FAILED)
                status->setForeground(red);
            table->setItem(r, 5, status);
            table->setItem(r, 6, new QTableWidgetItem(run.message));
        }
    }
    table_utils::apply_text_filter(table, _filter->text());
}
