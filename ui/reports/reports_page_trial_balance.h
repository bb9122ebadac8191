#pragma once
// Trial balance as on a date: every ledger's opening, period and closing
// debit and credit, the closing totals and whether they agree.

#include "core/reports/reports_engine.h"
#include "ui/reports/table_report_page.h"

#include <QStringList>
#include <QVector>

#include <optional>

class TrialBalancePage : public TableReportPage {
public:
    using TableReportPage::TableReportPage;

    QString title() const override { return QStringLiteral("Trial Balance"); }
    QString subtitle() const override { return QStringLiteral("Ledger-wise debit and credit summary for the period"); }
    bool as_of_page() const override { return true; }

protected:
    QStringList headers() const override;
    QList<int> stretch_cols() const override { return {}; }
    void build_shell() override;
    void load() override;
    ExportWrite export_write() const override;

private:
    // The ledger count, the closing totals, whether they agree and what the
    // report leaves out; the lines it says, for the exports too.
    void show_status(const QVector<TrialBalanceRow>& data);

    std::optional<QVector<TrialBalanceRow>> data_;
    StatementNotes notes_;
    // What the status says beside the totals, as the exports write it.
    QStringList shown_notes_;
    // The colours the table's closing amounts were shown in.
    QStringList shown_colours_;
};
