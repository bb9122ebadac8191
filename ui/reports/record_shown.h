#pragma once
// The engine's record a report page shows, kept for its exports: the page
// keeps the record it last showed and hands it to the writers' operation
// for it, which the Excel and the PDF writer share by name. A page that
// exports otherwise overrides export_write(). Templates carry no Q_OBJECT: a
// page declares it itself. GUI thread only.

#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"

#include <memory>
#include <type_traits>
#include <utility>

template <class Record, class Base>
class RecordShown : public Base {
public:
    using Base::Base;

    // The record shown; null before the first refresh and after forget().
    const Record* data() const { return data_.get(); }

protected:
    using typename Base::ReportExporter;

    struct Writers {
        void (ExcelExporter::*excel)(const Record&, const CompanyRecord&, const QString&) const = nullptr;
        void (PDFExporter::*pdf)(const Record&, const CompanyRecord&, const QString&) const = nullptr;
    };
    virtual Writers writers() const { return {}; }

    // The page shows `record` from now on.
    const Record& keep(Record record)
    {
        data_ = std::make_unique<Record>(std::move(record));
        return *data_;
    }
    void forget() { data_.reset(); }

    typename Base::ExportWrite export_write() const override
    {
        const Writers w = writers();
        return this->export_record(data_.get(),
                                   [w](const auto& e, const Record& d, const CompanyRecord& c, const QString& path) {
                                       if constexpr (std::is_same_v<std::decay_t<decltype(e)>, ExcelExporter>)
                                           (e.*w.excel)(d, c, path);
                                       else
                                           (e.*w.pdf)(d, c, path);
                                   });
    }

private:
    std::unique_ptr<Record> data_;
};
