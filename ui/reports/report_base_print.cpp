// Export file names and the print-out of a report page.

#include "ui/reports/report_base.h"

#include <QComboBox>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableWidget>

#include <algorithm>

namespace {

const QString FALLBACK_COMPANY = QStringLiteral("AccTarsk");

QString company_part(const QString& name)
{
    QString s = name.trimmed();
    static const QRegularExpression not_word(QStringLiteral("[^\\w\\s-]"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    s.remove(not_word);
    s.replace(blanks, QStringLiteral("_"));
    while (s.startsWith(QLatin1Char('_')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('_')))
        s.chop(1);
    return s.isEmpty() ? FALLBACK_COMPANY : s;
}

// What a cell shows: its text, or the choice of a combo placed there.
QString cell_text(const QTableView* table, int row, int col)
{
    const QModelIndex cell = table->model()->index(row, col);
    const QVariant text = cell.data(Qt::DisplayRole);
    if (text.isValid())
        return text.toString();
    if (const auto* combo = qobject_cast<const QComboBox*>(table->indexWidget(cell)))
        return combo->currentText();
    return QString();
}

// As the cell shows it; a cell without text of its own by its column
// (amounts from the third column on).
QString align(const QTableView* table, int row, int col)
{
    const QModelIndex cell = table->model()->index(row, col);
    if (cell.data(Qt::DisplayRole).isValid()) {
        const int a = cell.data(Qt::TextAlignmentRole).toInt();
        return (a & Qt::AlignRight) ? QStringLiteral("right") : QStringLiteral("left");
    }
    return col < 2 ? QStringLiteral("left") : QStringLiteral("right");
}

void standard_preview(QWidget* parent, const QString& title, QPrinter& printer, QTextDocument& doc)
{
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(QStringLiteral("Print \u2014 ") + title);
    dlg.resize(900, 700);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &doc, [&doc](QPrinter* p) { doc.print(p); });
    dlg.exec();
}

void set_up_a4(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

} // namespace

QString ReportBase::dates_text(const QString& between) const
{
    if (as_of_page())
        return as_of_text();
    const auto [from, to] = period();
    return from + between + to;
}

QString ReportBase::default_export_name(const QString& ext) const
{
    QString title_part = title();
    title_part.replace(QStringLiteral(" & "), QStringLiteral("_"));
    title_part.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString date_part = export_dates_text();
    const QDir home = QDir::home();
    const QString folder =
        home.exists(QStringLiteral("Downloads")) ? home.filePath(QStringLiteral("Downloads")) : home.path();
    const QString file = company_part(company_name()) + QLatin1Char('_') + title_part + QLatin1Char('_') + date_part +
                         QLatin1Char('.') + ext;
    return QDir::toNativeSeparators(QDir(folder).filePath(file));
}

QString ReportBase::table_to_html(const QTableView* table)
{
    const QAbstractItemModel* model = table->model();
    const int columns = model->columnCount();
    const int rows = model->rowCount();
    QString html;
    const QString heading = table->property(PRINT_HEADING).toString();
    if (!heading.isEmpty())
        html +=
            QStringLiteral("<p style='margin:8px 0 4px 0'><b>") + heading.toHtmlEscaped() + QStringLiteral("</b></p>");
    html += QStringLiteral("<table border=1 cellspacing=0 cellpadding=4 "
                                  "style='border-collapse:collapse;width:100%;margin-bottom:12px;font-size:10pt'>"
                                  "<thead><tr>");
    const auto* items = qobject_cast<const QTableWidget*>(table);
    for (int c = 0; c < columns; ++c) {
        // An item table without a heading item prints none (not its number).
        const QString h = !items ? model->headerData(c, Qt::Horizontal).toString()
                          : items->horizontalHeaderItem(c) ? items->horizontalHeaderItem(c)->text()
                                                           : QString();
        html += QStringLiteral("<th style='background:#eee;text-align:left;padding:4px'>") + h.toHtmlEscaped() +
                QStringLiteral("</th>");
    }
    html += QStringLiteral("</tr></thead><tbody>");
    for (int r = 0; r < rows; ++r) {
        // What the user sees is what is printed: filtered-out rows stay out.
        if (table->isRowHidden(r))
            continue;
        html += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            const QString a = align(table, r, c);
            // Amounts never break inside.
            html += QStringLiteral("<td style='text-align:") + a +
                    (a == QLatin1String("right") ? QStringLiteral(";white-space:nowrap") : QString()) +
                    QStringLiteral(";padding:3px 4px'>") +
                    cell_text(table, r, c).toHtmlEscaped() + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>");
    const QString footer = table->property(PRINT_FOOTER).toString();
    if (!footer.isEmpty())
        html += QStringLiteral("<p style='margin:0 0 12px 0'>") + footer.toHtmlEscaped() + QStringLiteral("</p>");
    return html;
}

QString ReportBase::build_print_html() const
{
    const QString company = company_name();
    const QString when = print_dates_text();
    QString html = QStringLiteral("<div style='font-family:sans-serif'>");
    if (!company.isEmpty())
        html += QStringLiteral("<h2 style='margin:0'>") + company.toHtmlEscaped() + QStringLiteral("</h2>");
    html += QStringLiteral("<h3 style='margin:4px 0;color:#444'>") + title().toHtmlEscaped() + QStringLiteral("</h3>");
    html += QStringLiteral("<p style='color:#666;margin:0 0 12px 0'>") + when.toHtmlEscaped() + QStringLiteral("</p>");
    for (const QTableView* table : findChildren<QTableView*>()) {
        if (table->isVisibleTo(this))
            html += table_to_html(table);
    }
    html += QStringLiteral("</div>");
    return html;
}

void ReportBase::print()
{
    guarded(QStringLiteral("Print"), [this] {
        QPrinter printer(QPrinter::HighResolution);
        set_up_a4(printer);
        // Wide tables (the trial balance, the books) get the page turned so
        // their amounts keep the 10pt text on one line.
        int widest = 0;
        for (const QTableView* t : findChildren<QTableView*>())
            if (t->isVisibleTo(this))
                widest = std::max(widest, t->model()->columnCount());
        if (widest > 6)
            printer.setPageOrientation(QPageLayout::Landscape);
        report_ui::PrintDocument doc;
        // Laid out on the A4 text area in points, so the 10pt text prints
        // at 10pt instead of screen-scaled.
        doc.setPageSize(printer.pageLayout().paintRectPoints().size());
        doc.setHtml(build_print_html());
        if (dialogs_.preview)
            dialogs_.preview(this, title(), printer, doc);
        else
            standard_preview(this, title(), printer, doc);
    });
}
