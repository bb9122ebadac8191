/*
 * Splits the aging page into a base that does the loading, drawing and choice of export, and two
 * concrete pages that supply the wording and the report. The base calls down through the pure
 * virtual methods, so a concrete page has no drawing code of its own.
 */
#pragma once
// Receivables and payables aging as on a date: each party's outstanding
// amount by the age of its unsettled charges (first in, first out), with a
// bold TOTAL row.

#include "core/reports/reports_aging.h"
#include "ui/reports/record_shown.h"
#include "ui/reports/table_report_page.h"

class AgingPage : public RecordShown<AgingReport, TableReportPage> {
public:
    using RecordShown::RecordShown;

    bool as_of_page() const override { return true; }

protected:
    // The twins differ in these only.
    virtual QString party_header() const = 0;
    // Set straight after the number in the status line, so the text must start with a space: "
    // debtor(s) with outstanding" after 3.
    virtual QString count_words() const = 0;
    // Runs the report for the given date. load() calls it once and hands the result to keep().
    virtual AgingReport fetch(const QString& as_of) const = 0;
    // Picks the export function only. It must agree with fetch(), or the exported file would
    // describe the other side from the one on screen.
    virtual bool payables() const = 0;

    QStringList headers() const override;
    void load() override;
    Describe describe() const override;
};

class ReceivablesAgingPage : public AgingPage {
public:
    using AgingPage::AgingPage;
    QString title() const override { return QStringLiteral("Receivables Aging"); }
    QString subtitle() const override { return QStringLiteral("Outstanding from each debtor, bucketed by age"); }

protected:
    QString party_header() const override { return QStringLiteral("Customer"); }
    QString count_words() const override { return QStringLiteral(" debtor(s) with outstanding"); }
    AgingReport fetch(const QString& as_of) const override;
    bool payables() const override { return false; }
};

class PayablesAgingPage : public AgingPage {
public:
    using AgingPage::AgingPage;
    QString title() const override { return QStringLiteral("Payables Aging"); }
    QString subtitle() const override { return QStringLiteral("Outstanding to each supplier, bucketed by age"); }

protected:
    QString party_header() const override { return QStringLiteral("Supplier"); }
    QString count_words() const override { return QStringLiteral(" supplier(s) with outstanding"); }
    AgingReport fetch(const QString& as_of) const override;
    bool payables() const override { return true; }
};
