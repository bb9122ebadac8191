// The Excel and PDF buttons of a report page. The file is written on a
// worker from a copy of the page's last result, so a report of thousands of
// rows never holds the window; its progress shows above the status line.

#include "ui/reports/report_base.h"

#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/platform/errors.h"
#include "core/platform/worker_hook.h"
#include "ui/kit/work_progress.h"

#include <QPushButton>

namespace {

WorkerHook& before_export()
{
    static WorkerHook hook;
    return hook;
}

} // namespace

void report_ui::set_before_export(std::function<void(const CancelToken& stop)> hook)
{
    before_export().set(std::move(hook));
}

template <class Exporter>
void ReportBase::save_as(const QString& kind, const QString& ext, const QString& filter)
{
    // Nothing may escape a button: a failure anywhere in the flow is shown.
    guarded(QStringLiteral("Export Error"), [&] {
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
            show_message(QMessageBox::Warning, kind + QStringLiteral(" Export"), what + QLatin1Char('\n') + how);
            return;
        }
        const QString path = dialogs_.save_path ? dialogs_.save_path(this, QStringLiteral("Save as ") + kind,
                                                                     default_export_name(ext), filter)
                                                : QString();
        if (path.isEmpty())
            return;
        start_export<Exporter>(kind, path, export_write());
    });
}

template <class Exporter>
void ReportBase::start_export(const QString& kind, const QString& path, ExportWrite write)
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
    export_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the %1 export").arg(kind),
        [write = std::move(write), path, report](const CancelToken& stop) {
            before_export()(stop);
            Exporter exp;
            exp.set_progress(exporters::ExportProgress(stop, report(stop)));
            write(ReportExporter(&exp), path);
            return true;
        },
        [this, path](const JobOutcome<bool>& outcome) {
            export_over();
            if (outcome.ok())
                show_message(QMessageBox::Information, QStringLiteral("Saved"), path);
            else
                show_message(QMessageBox::Warning, QStringLiteral("Export Error"), outcome.error);
        });
    // After the outcome above, and also when the export was cancelled.
    JobRunner::when_over(export_job_, this, [this] {
        export_over();
        Q_EMIT export_ended();
    });
}

void ReportBase::export_over()
{
    if (export_progress_)
        export_progress_->finish();
    export_running_ = false;
    apply_export_buttons();
}

void ReportBase::set_export_allowed(bool allowed)
{
    export_allowed_ = allowed;
    apply_export_buttons();
}

void ReportBase::apply_export_buttons()
{
    for (QPushButton* b : {excel_btn_, pdf_btn_})
        if (b)
            b->setEnabled(export_allowed_ && !export_running_);
}

void ReportBase::cancel_export() { export_job_.cancel(); }

void ReportBase::save_excel()
{
    save_as<ExcelExporter>(QStringLiteral("Excel"), QStringLiteral("xlsx"), QStringLiteral("Excel (*.xlsx)"));
}

void ReportBase::save_pdf()
{
    save_as<PDFExporter>(QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("PDF (*.pdf)"));
}
