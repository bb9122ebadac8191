// The file is written on a worker from a copy of the page's last result, so a
// report of thousands of rows never holds the window; its progress shows
// above the status line, a long print-out's below it.

#include "ui/reports/report_output.h"

#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/errors.h"
#include "core/platform/worker_hook.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/print_preview.h"
#include "ui/kit/work_progress.h"
#include "ui/reports/report_base.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <mutex>

namespace {

WorkerHook& before_export()
{
    static WorkerHook hook;
    return hook;
}

void standard_preview(QWidget* parent, const QString& title, QPrinter& printer, QTextDocument& doc)
{
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(QStringLiteral("Print \u2014 ") + title);
    dlg.resize(900, 700);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &doc, [&doc](QPrinter* p) { doc.print(p); });
    dlg.exec();
}

struct PrintTextHook {
    std::mutex mutex;
    std::function<bool(const QString&)> hook;

    // The text is made only for a hook.
    bool operator()(const std::function<QString()>& html)
    {
        std::function<bool(const QString&)> f;
        {
            const std::lock_guard lock(mutex);
            f = hook;
        }
        return !f || f(html());
    }
};

PrintTextHook& print_text_hook()
{
    static PrintTextHook hook;
    return hook;
}

void set_up_a4(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

} // namespace

void report_ui::set_before_export(std::function<void(const CancelToken& stop)> hook)
{
    before_export().set(std::move(hook));
}

void report_ui::set_print_text_hook(std::function<bool(const QString& html)> hook)
{
    const std::lock_guard lock(print_text_hook().mutex);
    print_text_hook().hook = std::move(hook);
}

ReportOutput::ReportOutput(ReportBase& page) : page_(page) {}

void ReportOutput::close()
{
    export_job_.stop();
    print_job_.cancel();
}

template <class Exporter>
void ReportOutput::save_as(const QString& kind, const QString& ext, const QString& filter)
{
    // Nothing may escape a button: a failure anywhere in the flow is shown.
    page_.guarded(QStringLiteral("Export Error"), [&] {
        if (exporting())
            throw UserError(QStringLiteral("An export of this report is still being written. Wait for it to "
                                           "finish, or cancel it, before you start another."));
        if (!Exporter().available()) {
            const QString what = ext == QLatin1String("xlsx")
                                     ? QStringLiteral("The Excel workbook writer (libxlsxwriter) could not be started.")
                                     : QStringLiteral("The PDF writer (Qt PDF support) could not be started.");
            const QString how = ext == QLatin1String("xlsx")
                                    ? QStringLiteral("Install it with: sudo apt-get install libxlsxwriter-dev")
                                    : QStringLiteral("Install it with: sudo apt-get install qt6-base-dev");
            page_.show_message(QMessageBox::Warning, kind + QStringLiteral(" Export"), what + QLatin1Char('\n') + how);
            return;
        }
        const report_ui::Dialogs& dialogs = page_.dialogs();
        const QString path = dialogs.save_path ? dialogs.save_path(&page_, QStringLiteral("Save as ") + kind,
                                                                   page_.default_export_name(ext), filter)
                                               : QString();
        if (path.isEmpty())
            return;
        start_export<Exporter>(kind, path, page_.export_write());
    });
}

template <class Exporter>
void ReportOutput::start_export(const QString& kind, const QString& path, report_ui::ExportWrite write)
{
    WorkProgress* strip = export_strip();
    // Posted from the worker while the job runs; the page stops the job
    // before its strip goes.
    const auto report = [strip](const CancelToken& stop) -> std::function<void(qint64, qint64)> {
        if (!strip)
            return {};
        return strip->reporter(stop);
    };
    export_running_ = true;
    apply_export_buttons();
    if (strip)
        strip->start(QStringLiteral("Writing the %1 file\u2026").arg(kind), true);
    export_job_ = JobRunner::of(&page_)->run(
        &page_, QStringLiteral("the %1 export").arg(kind),
        [write = std::move(write), path, report](const CancelToken& stop) {
            before_export()(stop);
            Exporter exp;
            exp.set_progress(exporters::ExportProgress(stop, report(stop)));
            write(report_ui::Exporter(&exp), path);
            return true;
        },
        [this, path](const JobOutcome<bool>& outcome) {
            export_over();
            if (outcome.ok())
                page_.show_message(QMessageBox::Information, QStringLiteral("Saved"), path);
            else
                page_.show_message(QMessageBox::Warning, QStringLiteral("Export Error"), outcome.error);
        });
    // After the outcome above, and also when the export was cancelled.
    JobRunner::when_over(export_job_, &page_, [this] {
        export_over();
        Q_EMIT page_.export_ended();
    });
}

void ReportOutput::export_over()
{
    if (export_progress_)
        export_progress_->finish();
    export_running_ = false;
    apply_export_buttons();
}

void ReportOutput::set_export_allowed(bool allowed)
{
    export_allowed_ = allowed;
    apply_export_buttons();
}

void ReportOutput::apply_export_buttons()
{
    for (QPushButton* b : {page_.excel_button(), page_.pdf_button()})
        if (b)
            b->setEnabled(export_allowed_ && !export_running_);
}

void ReportOutput::cancel_export() { export_job_.cancel(); }

void ReportOutput::save_excel()
{
    save_as<ExcelExporter>(QStringLiteral("Excel"), QStringLiteral("xlsx"), QStringLiteral("Excel (*.xlsx)"));
}

void ReportOutput::save_pdf()
{
    save_as<PDFExporter>(QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("PDF (*.pdf)"));
}

WorkProgress* ReportOutput::strip_by_status(int after_status)
{
    auto* strip = new WorkProgress(&page_);
    auto* column = qobject_cast<QBoxLayout*>(page_.layout());
    QLabel* status = page_.status();
    const int at = column && status ? column->indexOf(status) : -1;
    if (column)
        column->insertWidget(at < 0 ? column->count() : at + after_status, strip);
    return strip;
}

WorkProgress* ReportOutput::export_strip()
{
    if (export_progress_)
        return export_progress_;
    // Made by the first export: most visits of a page never export, and a
    // hidden strip costs its first visit as much as a shown one.
    // Above the status line, where the page says what it shows.
    export_progress_ = strip_by_status(0);
    QObject::connect(export_progress_, &WorkProgress::cancel_requested, &page_, [this] { cancel_export(); });
    return export_progress_;
}

WorkProgress* ReportOutput::print_strip()
{
    if (print_progress_)
        return print_progress_;
    // Made by the first long print-out, below the status line.
    print_progress_ = strip_by_status(1);
    QObject::connect(print_progress_, &WorkProgress::cancel_requested, &page_, [this] { cancel_print(); });
    return print_progress_;
}

void ReportOutput::print()
{
    if (printing() || !page_.ready_to_print())
        return;
    // A cancelled print-out stops within a row of its pages, but not while
    // its rows are read: this one is made once that one has stopped.
    if (print_job_.running()) {
        print_after_ = true;
        print_strip()->start(QStringLiteral("Stopping the cancelled print-out first…"), true);
        return;
    }
    page_.guarded(QStringLiteral("Print"), [this] {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        set_up_a4(*printer);
        // Wide tables (the trial balance, the books) get the page turned so
        // their amounts keep the 10pt text on one line.
        int widest = 0;
        for (const QTableView* t : page_.findChildren<QTableView*>())
            if (t->isVisibleTo(&page_))
                widest = std::max(widest, t->model()->columnCount());
        if (widest > 6)
            printer->setPageOrientation(QPageLayout::Landscape);
        if (std::function<print_pages::Document()> make = page_.print_out_on_worker()) {
            print_on_worker(std::move(make), print_pages::Setup{printer->pageLayout(), printer->resolution()});
            return;
        }
        // Laid out on the A4 text area in points, so the 10pt text prints
        // at 10pt instead of screen-scaled.
        report_ui::PrintDocument doc;
        doc.setPageSize(printer->pageLayout().paintRectPoints().size());
        doc.setHtml(page_.build_print_html());
        show_preview(*printer, doc);
    });
}

void ReportOutput::print_on_worker(std::function<print_pages::Document()> make, const print_pages::Setup& setup)
{
    WorkProgress* strip = print_strip();
    strip->start(QStringLiteral("Preparing the print-out\u2026"), true);
    // Posted to the strip while the job runs. The page only cancels the job
    // as it goes, so the strip is reached through a guard, on the GUI thread.
    const auto post = [strip = QPointer<WorkProgress>(strip)](const CancelToken& stop,
                                                              std::function<void(WorkProgress&)> show) {
        QMetaObject::invokeMethod(
            qApp,
            [strip, stop, show = std::move(show)] {
                if (strip && !stop.cancelled())
                    show(*strip);
            },
            Qt::QueuedConnection);
    };
    print_job_ = JobRunner::of(&page_)->run(
        &page_, QStringLiteral("the print-out"),
        [make = std::move(make), setup, post](const CancelToken& stop) {
            auto pages = std::make_shared<print_pages::Pages>();
            const print_pages::Document doc = make();
            if (stop.cancelled() || !print_text_hook()([&] { return ReportBase::document_html(doc); })) {
                stop.cancel();
                pages->complete = false;
                return std::shared_ptr<const print_pages::Pages>(pages);
            }
            post(stop, [](WorkProgress& s) { s.label()->setText(QStringLiteral("Drawing the print-out\u2026")); });
            int last = -1;
            *pages = print_pages::draw(doc, setup, stop, [&](int done, int total) {
                // A step a thousandth of the rows or more apart.
                const int step = int(qint64(done) * 1000 / std::max(total, 1));
                if (done == total || step != last) {
                    last = step;
                    post(stop, [done, total](WorkProgress& s) { s.set_progress(done, total); });
                }
            });
            return std::shared_ptr<const print_pages::Pages>(pages);
        },
        [this](const JobOutcome<std::shared_ptr<const print_pages::Pages>>& outcome) {
            if (!outcome.ok()) {
                page_.show_message(QMessageBox::Warning, QStringLiteral("Print"), outcome.error);
                return;
            }
            page_.guarded(QStringLiteral("Print"), [&] { show_pages(*outcome.value); });
        });
    // After the outcome, or once it was stopped; unless the strip shows the
    // next print-out by now. A print asked for while this one wound down
    // after its cancel is made now.
    JobRunner::when_over(print_job_, &page_, [this, flag = print_job_.token().flag()] {
        if (print_job_.token().flag() != flag)
            return;
        print_progress_->finish();
        if (std::exchange(print_after_, false))
            page_.print();
    });
}

void ReportOutput::cancel_print()
{
    print_job_.cancel();
    print_after_ = false;
    if (print_progress_)
        print_progress_->finish();
}

void ReportOutput::show_pages(const std::shared_ptr<const print_pages::Pages>& pages)
{
    const report_ui::Dialogs& dialogs = page_.dialogs();
    if (dialogs.preview_pages) {
        dialogs.preview_pages(&page_, page_.title(), pages);
        return;
    }
    auto* preview = new PrintPreview(pages, page_.title(), &page_);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::WindowModal);
    preview->show();
}

void ReportOutput::show_preview(QPrinter& printer, QTextDocument& doc)
{
    const report_ui::Dialogs& dialogs = page_.dialogs();
    if (dialogs.preview)
        dialogs.preview(&page_, page_.title(), printer, doc);
    else
        standard_preview(&page_, page_.title(), printer, doc);
}
