// Export file names and the print-out of a report page.

#include "ui/reports/report_base.h"

#include "ui/kit/job_runner.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/print_preview.h"
#include "ui/kit/record_table.h"
#include "ui/kit/work_progress.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableWidget>

#include <algorithm>
#include <mutex>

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

void report_ui::set_print_text_hook(std::function<bool(const QString& html)> hook)
{
    const std::lock_guard lock(print_text_hook().mutex);
    print_text_hook().hook = std::move(hook);
}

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

print_pages::Table ReportBase::table_copy(const QTableView* table)
{
    const QAbstractItemModel* model = table->model();
    const int columns = model->columnCount();
    print_pages::Table out;
    out.heading = table->property(PRINT_HEADING).toString();
    out.footer = table->property(PRINT_FOOTER).toString();
    const auto* items = qobject_cast<const QTableWidget*>(table);
    for (int c = 0; c < columns; ++c) {
        // An item table without a heading item prints none (not its number).
        out.headers << (!items                        ? model->headerData(c, Qt::Horizontal).toString()
                        : items->horizontalHeaderItem(c) ? items->horizontalHeaderItem(c)->text()
                                                         : QString());
    }
    // What the user sees is what is printed: filtered-out rows stay out.
    int first = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (table->isRowHidden(r))
            continue;
        if (first < 0)
            first = r;
        QStringList cells;
        QVector<bool> right;
        for (int c = 0; c < columns; ++c) {
            cells << cell_text(table, r, c);
            right << (align(table, r, c) == QLatin1String("right"));
        }
        out.rows << cells;
        out.cell_right << right;
    }
    // Drawn into pages, each column as its first row shown aligns it.
    for (int c = 0; c < columns; ++c)
        out.right << (first >= 0 ? out.cell_right.first().at(c) : c >= 2);
    return out;
}

QString ReportBase::table_to_html(const QTableView* table) { return table_html(table_copy(table)); }

QString ReportBase::table_html(const print_pages::Table& table)
{
    QString html;
    if (!table.heading.isEmpty())
        html += QStringLiteral("<p style='margin:8px 0 4px 0'><b>") + table.heading.toHtmlEscaped() +
                QStringLiteral("</b></p>");
    html += QStringLiteral("<table border=1 cellspacing=0 cellpadding=4 "
                           "style='border-collapse:collapse;width:100%;margin-bottom:12px;font-size:10pt'>"
                           "<thead><tr>");
    for (const QString& h : table.headers)
        html += QStringLiteral("<th style='background:#eee;text-align:left;padding:4px'>") + h.toHtmlEscaped() +
                QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead><tbody>");
    const qsizetype columns = table.headers.size();
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows.at(r);
        const QVector<bool>& right = r < table.cell_right.size() ? table.cell_right.at(r) : table.right;
        html += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < columns; ++c) {
            const bool on_right = c < right.size() && right.at(c);
            // Amounts never break inside.
            html += QStringLiteral("<td style='text-align:") +
                    (on_right ? QStringLiteral("right;white-space:nowrap") : QStringLiteral("left")) +
                    QStringLiteral(";padding:3px 4px'>") + (c < row.size() ? row.at(c) : QString()).toHtmlEscaped() +
                    QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>");
    if (!table.footer.isEmpty())
        html += QStringLiteral("<p style='margin:0 0 12px 0'>") + table.footer.toHtmlEscaped() + QStringLiteral("</p>");
    return html;
}

QString ReportBase::print_frame_html(const QString& company, const QString& title, const QString& when,
                                     const QString& tables)
{
    QString html = QStringLiteral("<div style='font-family:sans-serif'>");
    if (!company.isEmpty())
        html += QStringLiteral("<h2 style='margin:0'>") + company.toHtmlEscaped() + QStringLiteral("</h2>");
    html += QStringLiteral("<h3 style='margin:4px 0;color:#444'>") + title.toHtmlEscaped() + QStringLiteral("</h3>");
    html += QStringLiteral("<p style='color:#666;margin:0 0 12px 0'>") + when.toHtmlEscaped() + QStringLiteral("</p>");
    html += tables;
    html += QStringLiteral("</div>");
    return html;
}

ReportBase::PrintTable ReportBase::print_table(const record_table::RecordTable* table,
                                               std::function<record_table::Rows()> rows)
{
    PrintTable out;
    out.heading = table->property(PRINT_HEADING).toString();
    out.footer = table->property(PRINT_FOOTER).toString();
    const record_table::RecordTableModel* model = table->records();
    for (int c = 0; c < model->columnCount(); ++c)
        out.headers << model->headerData(c, Qt::Horizontal).toString();
    out.sources.resize(model->rowCount());
    for (int row = 0; row < out.sources.size(); ++row)
        out.sources[row] = model->source_row(row);
    out.rows = rows ? std::move(rows) : [own = model->rows()] { return own; };
    return out;
}

QString ReportBase::document_html(const print_pages::Document& doc)
{
    QString tables;
    for (const print_pages::Table& t : doc.tables)
        tables += table_html(t);
    return print_frame_html(doc.company, doc.title, doc.when, tables);
}

print_pages::Table ReportBase::print_table_copy(const PrintTable& table)
{
    const record_table::Rows rows = table.rows();
    print_pages::Table out;
    out.heading = table.heading;
    out.footer = table.footer;
    out.headers = table.headers;
    const int columns = int(table.headers.size());
    for (int c = 0; c < columns; ++c)
        out.right << bool(record_table::shown_alignment(rows, c) & Qt::AlignRight);
    out.rows.reserve(table.sources.size());
    for (const int source : table.sources) {
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells << record_table::shown_text(rows, source, c);
        out.rows << cells;
    }
    return out;
}

std::function<print_pages::Document()> ReportBase::tables_on_worker(
    const std::function<std::function<record_table::Rows()>(const record_table::RecordTable*)>& rows_of) const
{
    // A table with no text of its own (an item table) is copied here; the
    // record tables' rows on the worker, in the same order.
    using Part = std::variant<print_pages::Table, PrintTable>;
    QVector<Part> parts;
    qsizetype rows = 0;
    for (const QTableView* table : findChildren<QTableView*>()) {
        if (!table->isVisibleTo(this))
            continue;
        rows += table->model()->rowCount();
        if (const auto* records = qobject_cast<const record_table::RecordTable*>(table))
            parts << Part(print_table(records, rows_of ? rows_of(records) : std::function<record_table::Rows()>{}));
        else
            parts << Part(table_copy(table));
    }
    if (rows <= PRINTED_HERE)
        return {};
    return [parts = std::move(parts), company = company_name(), title = title(), when = print_dates_text()] {
        print_pages::Document doc{company, title, when, {}};
        for (const Part& part : parts)
            doc.tables << (std::holds_alternative<print_pages::Table>(part)
                               ? std::get<print_pages::Table>(part)
                               : print_table_copy(std::get<PrintTable>(part)));
        return doc;
    };
}

QString ReportBase::build_print_html() const
{
    QString tables;
    for (const QTableView* table : findChildren<QTableView*>()) {
        if (table->isVisibleTo(this))
            tables += table_to_html(table);
    }
    return print_frame_html(company_name(), title(), print_dates_text(), tables);
}

void ReportBase::print()
{
    if (printing() || !ready_to_print())
        return;
    // A cancelled print-out stops within a row of its pages, but not while
    // its rows are read: this one is made once that one has stopped.
    if (print_job_.running()) {
        print_after_ = true;
        print_strip()->start(QStringLiteral("Stopping the cancelled print-out first…"), true);
        return;
    }
    guarded(QStringLiteral("Print"), [this] {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        set_up_a4(*printer);
        // Wide tables (the trial balance, the books) get the page turned so
        // their amounts keep the 10pt text on one line.
        int widest = 0;
        for (const QTableView* t : findChildren<QTableView*>())
            if (t->isVisibleTo(this))
                widest = std::max(widest, t->model()->columnCount());
        if (widest > 6)
            printer->setPageOrientation(QPageLayout::Landscape);
        if (std::function<print_pages::Document()> make = print_out_on_worker()) {
            print_on_worker(std::move(make), print_pages::Setup{printer->pageLayout(), printer->resolution()});
            return;
        }
        // Laid out on the A4 text area in points, so the 10pt text prints
        // at 10pt instead of screen-scaled.
        report_ui::PrintDocument doc;
        doc.setPageSize(printer->pageLayout().paintRectPoints().size());
        doc.setHtml(build_print_html());
        show_preview(*printer, doc);
    });
}

void ReportBase::print_on_worker(std::function<print_pages::Document()> make, const print_pages::Setup& setup)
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
    print_job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the print-out"),
        [make = std::move(make), setup, post](const CancelToken& stop) {
            auto pages = std::make_shared<print_pages::Pages>();
            const print_pages::Document doc = make();
            if (stop.cancelled() || !print_text_hook()([&] { return document_html(doc); })) {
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
                show_message(QMessageBox::Warning, QStringLiteral("Print"), outcome.error);
                return;
            }
            guarded(QStringLiteral("Print"), [&] { show_pages(*outcome.value); });
        });
    // After the outcome, or once it was stopped; unless the strip shows the
    // next print-out by now. A print asked for while this one wound down
    // after its cancel is made now.
    JobRunner::when_over(print_job_, this, [this, flag = print_job_.token().flag()] {
        if (print_job_.token().flag() != flag)
            return;
        print_progress_->finish();
        if (std::exchange(print_after_, false))
            print();
    });
}

void ReportBase::cancel_print()
{
    print_job_.cancel();
    print_after_ = false;
    if (print_progress_)
        print_progress_->finish();
}

void ReportBase::show_pages(const std::shared_ptr<const print_pages::Pages>& pages)
{
    if (dialogs_.preview_pages) {
        dialogs_.preview_pages(this, title(), pages);
        return;
    }
    auto* preview = new PrintPreview(pages, title(), this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::WindowModal);
    preview->show();
}

void ReportBase::show_preview(QPrinter& printer, QTextDocument& doc)
{
    if (dialogs_.preview)
        dialogs_.preview(this, title(), printer, doc);
    else
        standard_preview(this, title(), printer, doc);
}
