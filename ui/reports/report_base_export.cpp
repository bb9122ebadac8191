// The Excel and PDF buttons of a report page.

#include "ui/reports/report_base.h"

#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"

template <class Exporter>
void ReportBase::save_as(const QString& kind, const QString& ext, const QString& filter)
{
    // Nothing may escape a button: a failure anywhere in the flow is shown.
    guarded(QStringLiteral("Export Error"), [&] {
        Exporter exp;
        if (!exp.available()) {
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
        do_export(ReportExporter(&exp), path);
        show_message(QMessageBox::Information, QStringLiteral("Saved"), path);
    });
}

void ReportBase::save_excel()
{
    save_as<ExcelExporter>(QStringLiteral("Excel"), QStringLiteral("xlsx"), QStringLiteral("Excel (*.xlsx)"));
}

void ReportBase::save_pdf()
{
    save_as<PDFExporter>(QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("PDF (*.pdf)"));
}
