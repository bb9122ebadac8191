/*
 * Lists the past billing runs in a read-only view with a filter box and a refresh button. The
 * constructor builds the widgets, wires them and calls refresh(), which fetches the runs from the
 * page's service and hands the table one callback per column. No run data is held in a member of
 * the tab.
 */
#include "app/pages/billing/run_history_tab.h"

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The page's svc must be ready before the tab is made, since the constructor already loads the
// runs.
RunHistoryTab::RunHistoryTab(AutoBillingPage* page_, QWidget* parent) : QWidget(parent), page(page_)
{
    QVBoxLayout* outer = billing_ui::tab_layout(this, 6);
    auto* bar = new QHBoxLayout();
    filter_edit = billing_ui::filter_edit(QStringLiteral("\U0001F50D Filter by period / kind / status\u2026"), this);
    bar->addWidget(filter_edit, 3);
    refresh_btn = new QPushButton(QStringLiteral("\u21BB Refresh"), this);
    refresh_btn->setFixedHeight(28);
    bar->addWidget(refresh_btn);
    outer->addLayout(bar);

    // Titles and the columns chained in refresh() match by position, so a new column has to go
    // into both at the same place.
    table = new record_table::RecordTable({QStringLiteral("Ran at"), QStringLiteral("Kind"), QStringLiteral("Period"),
                                           QStringLiteral("Invoices / charges"), QStringLiteral("Vouchers"),
                                           QStringLiteral("Status"), QStringLiteral("Message")},
                                          this);
    // Column 6 is Message, the last one; the number must follow if columns are added before it.
    table_utils::style_table(table, {6});
    outer->addWidget(table, 1);

    connect(filter_edit, &QLineEdit::textChanged, this, [this](const QString& t) { table_utils::apply_text_filter(table, t); });
    connect(refresh_btn, &QPushButton::clicked, this, [this] { refresh(); });
    refresh();
}

void RunHistoryTab::refresh()
{
    const QVector<BillingRunRecord> runs = page->svc.list_runs();
    // Looked up at every refresh and copied into the status callback.
    const QString red = rwa_theme::THEME().value(QStringLiteral("danger"));
    // The table keeps the filter text over the new rows.
    using R = BillingRunRecord;
    table->show_rows(
        record_table::RowsOf<R>(runs)
            // Stored in UTC; people read their own clock.
            .text([](const R& run) { return date_format::local_time_text(run.ran_at); })
            .text([](const R& run) {
                // Any kind other than RUN_LATE_FEE reads as "Billing".
                return run.kind == auto_billing::RUN_LATE_FEE ? QStringLiteral("Late fee") : QStringLiteral("Billing");
            })
            .text([](const R& run) { return run.period; })
            .count([](const R& run) { return run.invoices_created; })
            .count([](const R& run) { return run.vouchers_posted; })
            .text([](const R& run) { return run.status; },
                  [red](const R& run) {
                      // Just the failed runs get the danger colour; the others pass an empty one.
                      return record_table::Look{run.status == auto_billing::RUN_FAILED ? red : QString()};
                  })
            .text([](const R& run) { return run.message; })
            .key([](const R& run) { return run.id; }));
}
