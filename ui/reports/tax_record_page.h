#pragma once
// A tax report page over one record of the engine: it keeps the record last
// shown, computes the next one before anything on screen changes (a failure
// leaves the page as it was), then has the page show its rows, figures and
// status line, and marks the record's own period as the one shown. Exports
// hand the shown record to the writers' operation for it.
//
// A page supplies its shape, compute() and present(), and writers() or its
// own do_export(). Templates carry no Q_OBJECT: a page declares it itself.
// GUI thread only.

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "ui/reports/tax_report_base.h"

#include <functional>
#include <memory>
#include <type_traits>

template <class Record>
class TaxRecordPage : public TaxReportPage {
public:
    using TaxReportPage::TaxReportPage;

    // The record shown; null before the first refresh and after drop().
    const Record* data() const { return data_.get(); }

protected:
    // The engine's record for from..to; may throw.
    virtual Record compute(const QString& from, const QString& to) const = 0;
    // Shows the record: its rows, the strip's figures and the status line.
    virtual void present(const Record& record) = 0;

    // The Excel and the PDF writer's operation for the record; they share
    // its name. A page that exports otherwise overrides do_export().
    struct Writers {
        void (ExcelExporter::*excel)(const Record&, const CompanyRecord&, const QString&) const = nullptr;
        void (PDFExporter::*pdf)(const Record&, const CompanyRecord&, const QString&) const = nullptr;
    };
    virtual Writers writers() const { return {}; }

    void load() override
    {
        const auto [from, to] = period();
        auto record = std::make_unique<Record>(compute(from, to));
        data_ = std::move(record);
        present(*data_);
        show_record(data_->from_date, data_->to_date);
    }

    // The page keeps no record: nothing to export or print.
    void drop()
    {
        data_.reset();
        drop_record();
    }

    void do_export(const ReportExporter& exp, const QString& path) override
    {
        const Writers w = writers();
        export_record(exp, data_.get(), [&](const auto& e, const Record& d, const CompanyRecord& c) {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, ExcelExporter>)
                (e.*w.excel)(d, c, path);
            else
                (e.*w.pdf)(d, c, path);
        });
    }

    // The record as one plain table under the page's title and the record's
    // period: amounts as numbers in Excel (columns `widths` wide), as money
    // text in the PDF.
    using TableRowsOf = std::function<QList<TableRow>(const std::function<QVariant(double)>& fmt_amt)>;
    void export_table(const ReportExporter& exp, const QString& path, const QStringList& headers,
                      const QVector<double>& widths, const TableRowsOf& rows) const
    {
        const QString title = this->title();
        export_record(exp, data_.get(), [&](const auto& e, const Record& d, const CompanyRecord& c) {
            const QString sub = title + QStringLiteral(": ") + d.from_date + QStringLiteral(" to ") + d.to_date;
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, ExcelExporter>)
                e.simple_table(title, sub, headers, rows([](double v) { return QVariant(v); }), c, path, widths);
            else
                e.simple_table(title, sub, headers, rows([](double v) { return QVariant(fmt_money(v)); }), c, path);
        });
    }

private:
    std::unique_ptr<Record> data_;
};
