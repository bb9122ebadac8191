// Export file names and the print-out of a report page; the strip that
// makes them is ReportOutput (report_output.cpp).

#include "ui/reports/report_base.h"

#include "ui/kit/print_pages.h"
#include "ui/kit/record_table.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>


namespace {

// Taken when a company name has no usable characters left, so an export file name never begins
// with the bare underscore that joins its parts.
const QString FALLBACK_COMPANY = QStringLiteral("AccTarsk");

// Makes a company name fit for a file name: " Smith & Sons, Ltd. " is trimmed, loses its
// punctuation, and comes out as "Smith_Sons_Ltd". The result is never empty.
QString company_part(const QString& name)
{
    QString s = name.trimmed();
    // With Unicode properties, accented and non-Latin letters count as word characters. Without
    // them \w matches ASCII only, and a name in another script would be stripped down to the
    // fallback.
    static const QRegularExpression not_word(QStringLiteral("[^\\w\\s-]"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Signs go before blanks are joined: the two spaces left around a removed "&" then form one
    // run and give one underscore, not two.
    s.remove(not_word);
    s.replace(blanks, QStringLiteral("_"));
    // The trim above saw only the outer blanks of the original name. Removing a leading or
    // trailing sign can bare another: "& Sons" becomes "_Sons" by now, and "Sons" here.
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
    // Tests for a value, not for text: a cell that holds an empty string prints empty and does not
    // go on to the combo.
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
        // Only the right flag counts, so a centred cell, or one with no alignment set (which reads
        // as 0), prints on the left.
        return (a & Qt::AlignRight) ? QStringLiteral("right") : QStringLiteral("left");
    }
    return col < 2 ? QStringLiteral("left") : QStringLiteral("right");
}

} // namespace

QString ReportBase::dates_text(const QString& between) const
{
    if (as_of_page())
        return as_of_text();
    const auto [from, to] = period();
    // The separator goes in exactly as given, so the caller supplies any spaces around it. A page
    // with a single date ignores it.
    return from + between + to;
}

QString ReportBase::default_export_name(const QString& ext) const
{
    QString title_part = title();
    // Must run before the plain space replacement, which would use up the spaces this looks for:
    // "Profit & Loss" gives "Profit_Loss" this way, but "Profit_&_Loss" the other way round.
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

// Reads the view, its model and its cell widgets, so it belongs on the GUI thread. The result
// holds no pointer to the table and can be handed to a worker.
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
        // Only tells later whether any row was shown. The alignments are then taken from the first
        // copied row, not from this model row, because hidden rows before it were never copied.
        // With no row shown, columns from the third on go right.
        if (first < 0)
            first = r;
        QStringList cells;
        QVector<bool> right;
        for (int c = 0; c < columns; ++c) {
            cells << cell_text(table, r, c);
            right << (align(table, r, c) == QLatin1String("right"));
        }
        out.rows << cells;
        // Kept in step with the rows: entry r here aligns entry r there, and the HTML looks it up
        // by that index.
        out.cell_right << right;
    }
    // Drawn into pages, each column as its first row shown aligns it.
    for (int c = 0; c < columns; ++c)
        out.right << (first >= 0 ? out.cell_right.first().at(c) : c >= 2);
    return out;
}

QString ReportBase::table_to_html(const QTableView* table) { return table_html(table_copy(table)); }

// Works from copied values alone, so the widget route and the worker route share one markup. All
// texts are escaped here; an empty heading or footer leaves out its paragraph.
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
    // The headers set the width of every row: with four headers, a row of three texts gets a blank
    // fourth cell, and a fifth text would be dropped.
    const qsizetype columns = table.headers.size();
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows.at(r);
        // Copies of views carry an alignment for each cell. Copies made from records leave that
        // list empty, so their rows take the one alignment per column.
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
    // Goes in unescaped because it is finished markup; its texts were escaped when the tables were
    // built.
    html += tables;
    html += QStringLiteral("</div>");
    return html;
}

// The GUI-thread half of copying a record table: headers and row order are taken now, while the
// cell texts are left to print_table_copy.
ReportBase::PrintTable ReportBase::print_table(const record_table::RecordTable* table,
                                               std::function<record_table::Rows()> rows)
{
    PrintTable out;
    out.heading = table->property(PRINT_HEADING).toString();
    out.footer = table->property(PRINT_FOOTER).toString();
    const record_table::RecordTableModel* model = table->records();
    for (int c = 0; c < model->columnCount(); ++c)
        out.headers << model->headerData(c, Qt::Horizontal).toString();
    // Maps each shown row to the record behind it: if records 5, 0 and 3 are shown in that order,
    // this holds 5, 0, 3. Rows from a supplied function must use the same numbering as the model
    // does now.
    out.sources.resize(model->rowCount());
    for (int row = 0; row < out.sources.size(); ++row)
        out.sources[row] = model->source_row(row);
    // Without a supplier the rows are captured here by value, so the later call does not reach for
    // the model.
    out.rows = rows ? std::move(rows) : [own = model->rows()] { return own; };
    return out;
}

// Touches no widget, so the print job can call it on its worker. It frames the tables just as
// build_print_html does.
QString ReportBase::document_html(const print_pages::Document& doc)
{
    QString tables;
    for (const print_pages::Table& t : doc.tables)
        tables += table_html(t);
    return print_frame_html(doc.company, doc.title, doc.when, tables);
}

// The other half of print_table: fetches the rows once, then makes the texts in the order recorded
// there. It uses only what the PrintTable holds.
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

// Returns an empty function when the print-out is small enough to be made on the GUI thread.
// Callers must test for that, since calling an empty std::function throws.
std::function<print_pages::Document()> ReportBase::tables_on_worker(
    const std::function<std::function<record_table::Rows()>(const record_table::RecordTable*)>& rows_of) const
{
    // A table with no text of its own (an item table) is copied here; the
    // record tables' rows on the worker, in the same order.
    using Part = std::variant<print_pages::Table, PrintTable>;
    // One list for both kinds of table, so they print in the order they were found, however they
    // are copied.
    QVector<Part> parts;
    qsizetype rows = 0;
    for (const QTableView* table : findChildren<QTableView*>()) {
        // Asks whether the table would show if the page did: a page not on screen still prints its
        // tables, while a table hidden within the page stays out.
        if (!table->isVisibleTo(this))
            continue;
        rows += table->model()->rowCount();
        if (const auto* records = qobject_cast<const record_table::RecordTable*>(table))
            parts << Part(print_table(records, rows_of ? rows_of(records) : std::function<record_table::Rows()>{}));
        else
            parts << Part(table_copy(table));
    }
    // The limit applies to the rows of all visible tables together, filtered-out ones included. A
    // total equal to it still counts as small.
    if (rows <= PRINTED_HERE)
        return {};
    // Company, title and dates are read now and captured by value, because the page must not be
    // asked for them from the worker.
    return [parts = std::move(parts), company = company_name(), title = title(), when = print_dates_text()] {
        print_pages::Document doc{company, title, when, {}};
        for (const Part& part : parts)
            doc.tables << (std::holds_alternative<print_pages::Table>(part)
                               ? std::get<print_pages::Table>(part)
                               : print_table_copy(std::get<PrintTable>(part)));
        return doc;
    };
}

// The direct route, reading the live tables in one go on the GUI thread; the time it takes grows
// with every row shown.
QString ReportBase::build_print_html() const
{
    QString tables;
    for (const QTableView* table : findChildren<QTableView*>()) {
        if (table->isVisibleTo(this))
            tables += table_to_html(table);
    }
    return print_frame_html(company_name(), title(), print_dates_text(), tables);
}
