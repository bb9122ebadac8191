#pragma once
// A tax report page over one record of the engine: it computes the next
// record before anything on screen changes (a failure leaves the page as it
// was), keeps it (ui/reports/record_shown.h), has the page show its rows,
// figures and status line, and marks the record's own period as the one
// shown.
//
// A page supplies its shape, compute() and present(), and describe() or its
// own export_write(). Templates carry no Q_OBJECT: a page declares it itself.
// GUI thread only.

#include "core/country/money_text.h"
#include "ui/reports/record_shown.h"
#include "ui/reports/tax_report_base.h"

#include <QLabel>

#include <functional>

template <class Record>
class TaxRecordPage : public RecordShown<Record, TaxReportPage> {
public:
    using RecordShown<Record, TaxReportPage>::RecordShown;

protected:
    using typename TaxReportPage::ReportExporter;

    // The engine's record for from..to; may throw.
    virtual Record compute(const QString& from, const QString& to) const = 0;
    // Shows the record: its rows, the strip's figures and the status line.
    virtual void present(const Record& record) = 0;

    void load() override
    {
        const auto [from, to] = this->period();
        const Record& record = this->keep(compute(from, to));
        present(record);
        this->show_record(record.from_date, record.to_date);
    }

    // The status line: the record's period, then what the page says of it.
    void show_period_status(const Record& record, const QString& detail = QString())
    {
        QString text = this->period_status(record.from_date, record.to_date);
        if (!detail.isEmpty())
            text += QStringLiteral("  |  ") + detail;
        this->status()->setText(text);
    }

    // The page keeps no record: nothing to export or print.
    void drop()
    {
        this->forget();
        this->drop_record();
    }

    // The record as one plain table under the page's title and the record's
    // period: amounts as numbers in Excel (columns `widths` wide), as money
    // text in the PDF.
    using TableRowsOf = std::function<QList<TableRow>(const std::function<QVariant(double)>& fmt_amt)>;
    // The rows are made here, on the GUI thread, in both forms.
    ReportBase::ExportWrite export_table(const QStringList& headers, const QVector<double>& widths,
                                            const TableRowsOf& rows) const
    {
        if (!this->data())
            this->nothing_to_export();
        const QString title = this->title();
        const QList<TableRow> numbers = rows([](double v) { return QVariant(v); });
        const QList<TableRow> texts = rows([](double v) { return QVariant(fmt_money(v)); });
        return this->export_record(this->data(), [title, headers, widths, numbers, texts](
                                                     const auto& e, const Record& d, const CompanyRecord& c,
                                                     const QString& path) {
            const QString sub = title + QStringLiteral(": ") + d.from_date + QStringLiteral(" to ") + d.to_date;
            e.write(report_export::table_export(title, sub, headers, numbers, texts, widths), c, path);
        });
    }
};
