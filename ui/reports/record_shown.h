#pragma once
// The engine's record a report page shows, kept for its exports: the page
// keeps the record it last showed, and its export is the record's
// description (describe()), which the Excel and the PDF writer both render.
// A page that exports otherwise overrides export_write(). Templates carry no
// Q_OBJECT: a page declares it itself. GUI thread only.

#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"

#include <memory>
#include <utility>

template <class Record, class Base>
class RecordShown : public Base {
public:
    using Base::Base;

    // The record shown; null before the first refresh and after forget().
    const Record* data() const { return data_.get(); }

protected:
    using typename Base::ReportExporter;

    // The record's export description (core/reports/report_export.h).
    using Describe = ReportExport (*)(const Record&);
    virtual Describe describe() const { return nullptr; }

    // The page shows `record` from now on.
    const Record& keep(Record record)
    {
        data_ = std::make_unique<Record>(std::move(record));
        return *data_;
    }
    void forget() { data_.reset(); }

    typename Base::ExportWrite export_write() const override
    {
        return this->export_described(data_.get(), describe());
    }

private:
    std::unique_ptr<Record> data_;
};
