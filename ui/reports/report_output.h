#pragma once
// The Excel, PDF and Print strip of a report page: the export written on a
// worker from a copy of the page's last result, the print-out made there when
// it is long, each with its progress strip and Cancel, one of each at a time.
// The page holds one and hands it the buttons and hooks it asks for.

#include "ui/kit/job_runner.h"

#include <QString>

#include <functional>
#include <memory>
#include <variant>

class ExcelExporter;
class PDFExporter;
class QPrinter;
class QTextDocument;
class ReportBase;
class WorkProgress;
namespace print_pages {
struct Document;
struct Pages;
struct Setup;
}

namespace report_ui {
// The writing of an export, run on a worker with the Excel or the PDF
// writer, which render the same export description.
using Exporter = std::variant<const ExcelExporter*, const PDFExporter*>;
using ExportWrite = std::function<void(const Exporter& exp, const QString& path)>;
} // namespace report_ui

class ReportOutput {
public:
    explicit ReportOutput(ReportBase& page);
    ReportOutput(const ReportOutput&) = delete;
    ReportOutput& operator=(const ReportOutput&) = delete;

    // Ask for the file, then write it on a worker. One export at a time.
    void save_excel();
    void save_pdf();
    bool exporting() const { return export_running_; }
    // Its file is not written.
    void cancel_export();
    WorkProgress* export_progress() const { return export_progress_; }
    // Whether the page has a result to export: the Excel and PDF buttons are
    // on when it has and no export is running.
    void set_export_allowed(bool allowed);

    void print();
    bool printing() const { return print_job_.running() && !print_job_.cancelled(); }
    bool print_waiting() const { return print_after_; }
    void cancel_print();
    WorkProgress* print_progress() const { return print_progress_; }

    // A running export is stopped and awaited: its worker holds nothing of
    // the page, but its progress goes to the page's strip. A print-out's
    // worker holds nothing of the page and stops within a row of its pages
    // (or once its rows are read): it is let go, not waited for.
    void close();

private:
    template <class Exporter>
    void save_as(const QString& kind, const QString& ext, const QString& filter);
    template <class Exporter>
    void start_export(const QString& kind, const QString& path, report_ui::ExportWrite write);
    void export_over();
    void apply_export_buttons();
    // Made on first use: most visits of a page never export or print.
    WorkProgress* export_strip();
    WorkProgress* print_strip();
    WorkProgress* strip_by_status(int after_status);
    void show_preview(QPrinter& printer, QTextDocument& doc);
    // The print-out `make()` gives drawn into its pages on a worker, with its
    // progress and a Cancel on the page, then previewed.
    void print_on_worker(std::function<print_pages::Document()> make, const print_pages::Setup& setup);
    void show_pages(const std::shared_ptr<const print_pages::Pages>& pages);

    ReportBase& page_;
    WorkProgress* export_progress_ = nullptr;
    Job export_job_;
    WorkProgress* print_progress_ = nullptr;
    Job print_job_;
    bool print_after_ = false;
    bool export_allowed_ = true;
    bool export_running_ = false;
};
