#pragma once
// Trial balance as on a date: every ledger's opening, period and closing
// debit and credit, the closing totals and whether they agree.

#include "core/reports/reports_engine.h"
#include "ui/reports/report_base.h"

#include <QVector>

#include <optional>

namespace record_table {
class RecordTable;
}

class TrialBalancePage : public ReportBase {
public:
    using ReportBase::ReportBase;
    ~TrialBalancePage() override;

    QString title() const override { return QStringLiteral("Trial Balance"); }
    QString subtitle() const override { return QStringLiteral("Ledger-wise debit and credit summary for the period"); }
    bool as_of_page() const override { return true; }

    record_table::RecordTable* table() const { return table_; }

protected:
    void build_shell() override;
    void load() override;
    void do_export(const ReportExporter& exp, const QString& path) override;

private:
    record_table::RecordTable* table_ = nullptr;
    std::optional<QVector<TrialBalanceRow>> data_;
};
