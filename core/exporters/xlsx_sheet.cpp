/*
 * Builds an Excel workbook through libxlsxwriter in a temporary folder, then puts the finished
 * bytes in place of the target. The workbook owns the library handle, the shared formats and the
 * sheets; each sheet points back to it for formats and for the row count reported to progress.
 * Rows go through put or append, headings through header and col_hdrs, and all of them move the
 * sheet's cursor by touch. Saving hands the library handle over, so sheets must be filled before
 * it.
 */
#include "core/exporters/xlsx_sheet.h"

#include "core/platform/errors.h"
#include "core/exporters/export_common.h"
#include "core/platform/money.h"

#include <QFile>

#include <xlsxwriter.h>

namespace {

const QString kBadSheetChars = QStringLiteral("\\/?*:[]");

// Turns a library error code into a UserError; `what` names the step that failed.
void check(lxw_error err, const char* what)
{
    if (err != LXW_NO_ERROR)
        throw UserError(QStringLiteral("The workbook could not be written (%1: %2).")
                            .arg(QString::fromLatin1(what), QString::fromUtf8(lxw_strerror(err))));
}

} // namespace

namespace {

XlsxCell numeric(XlsxCell::Kind kind, double v, const QString& what)
{
    // Checked when the cell is made, so a NaN or an infinity is stopped before a sheet is touched.
    require_finite(v, what);
    XlsxCell c;
    c.kind = kind;
    c.value = v;
    return c;
}

} // namespace

XlsxCell XlsxCell::amount(double v) { return numeric(Kind::Amount, v, QStringLiteral("An amount in the report")); }

XlsxCell XlsxCell::number(double v) { return numeric(Kind::Number, v, QStringLiteral("A number in the report")); }

XlsxCell XlsxCell::balance(double v) { return numeric(Kind::Balance, v, QStringLiteral("A balance in the report")); }

QString xlsx_sheet_name(const QString& wanted, const QStringList& taken, int limit)
{
    QString name = wanted;
    for (QChar& ch : name)
        if (kBadSheetChars.contains(ch))
            ch = QLatin1Char('_');
    // Excel also refuses a name that starts or ends with an apostrophe.
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    // Replacing keeps the length, so the name is empty below only when the wanted one was.
    if (name.endsWith(QLatin1Char('\'')))
        name[name.size() - 1] = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("Sheet");
    // Cut before the search: two long names may differ only in the part that is cut off.
    name = exporters::cut(name, limit);
    const auto is_taken = [&taken](const QString& n) { return taken.contains(n, Qt::CaseInsensitive); };
    if (!is_taken(name))
        return name;
    // With "Sales" and "sales1" taken, "Sales" becomes "Sales2". The list is finite, so a free
    // number is found.
    for (int i = 1;; ++i) {
        const QString candidate = name + QString::number(i);
        if (!is_taken(candidate))
            return candidate;
    }
}

void XlsxSheet::put(int row, int col, const XlsxCell& cell)
{
    // The library counts rows from 0. Row must be at least 1, as 0 would wrap to a huge unsigned
    // row.
    const lxw_row_t r = static_cast<lxw_row_t>(row - 1);
    const lxw_col_t c = static_cast<lxw_col_t>(col);
    // Before the switch, so that a row holding nothing but empty cells still moves the cursor and
    // is counted.
    touch(row);
    switch (cell.kind) {
    case XlsxCell::Kind::Empty:
        return;
    case XlsxCell::Kind::Text:
        // Always a string cell: "=1+1" stays that text.
        if (!cell.text.isEmpty())
            check(worksheet_write_string(sheet_, r, c, cell.text.toUtf8().constData(), nullptr), "text cell");
        return;
    case XlsxCell::Kind::Amount:
        check(worksheet_write_number(sheet_, r, c, cell.value, book_->amount_), "amount cell");
        return;
    case XlsxCell::Kind::Number:
        check(worksheet_write_number(sheet_, r, c, cell.value, nullptr), "number cell");
        return;
    case XlsxCell::Kind::Balance:
        check(worksheet_write_number(sheet_, r, c, cell.value, book_->balance_), "balance cell");
        return;
    }
}

void XlsxSheet::touch(int row)
{
    // Writing again at or above the last row neither moves the cursor back nor counts the row
    // twice.
    if (row < next_row_)
        return;
    // A jump over several rows counts as one: from cursor 1, touch(3) sets the cursor to 4 and
    // adds 1.
    next_row_ = row + 1;
    if (book_->progress_)
        book_->progress_->row(++book_->rows_written_, 0);
}

void XlsxSheet::append(const XlsxRow& cells)
{
    // Held for the whole loop, because the first put already moves next_row_.
    const int row = next_row_;
    for (int col = 0; col < cells.size(); ++col)
        put(row, col, cells.at(col));
    // Matters for an empty list, which leaves a blank row; after a put it changes nothing.
    touch(row);
}

int XlsxSheet::header(const CompanyRecord& company, const QString& subtitle, int row)
{
    // Kept in named variables so the UTF-8 bytes outlive the calls that read them.
    const QByteArray name = exporters::company_name(company).toUtf8();
    const QByteArray sub = subtitle.toUtf8();
    check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row - 1), 0, name.constData(), book_->title_),
          "heading");
    check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), 0, sub.constData(), book_->subtitle_),
          "subtitle");
    // With row 1 the name is in row 1, the subtitle in row 2, row 3 stays empty and 4 is returned,
    // which is also the cursor on a fresh sheet.
    touch(row + 2);
    return row + 3;
}

int XlsxSheet::col_hdrs(int row, const QStringList& headers)
{
    for (int col = 0; col < headers.size(); ++col) {
        const QByteArray text = headers.at(col).toUtf8();
        check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(col),
                                     text.constData(), book_->col_hdr_),
              "column header");
    }
    touch(row);
    return row + 1;
}

void XlsxSheet::set_widths(const QVector<double>& widths)
{
    for (int col = 0; col < widths.size(); ++col)
        if (widths.at(col) > 0)
            check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col), widths.at(col),
                                         nullptr),
                  "column width");
}

XlsxWorkbook::XlsxWorkbook(const exporters::ExportProgress* progress) : progress_(progress)
{
    // Both refusals come before a workbook exists: a constructor that throws runs no destructor to
    // free it.
    if (!tmp_.isValid())
        throw UserError(QStringLiteral("The workbook could not be started: no temporary folder (%1).")
                            .arg(tmp_.errorString()));
    wb_ = workbook_new(tmp_.filePath(QStringLiteral("book.xlsx")).toUtf8().constData());
    if (!wb_)
        throw UserError(QStringLiteral("The workbook could not be started."));
    // Formats belong to the workbook and are freed with it; the sheets merely borrow them.
    title_ = workbook_add_format(wb_);
    format_set_bold(title_);
    format_set_font_size(title_, 13);
    subtitle_ = workbook_add_format(wb_);
    format_set_bold(subtitle_);
    format_set_font_size(subtitle_, 10);
    col_hdr_ = workbook_add_format(wb_);
    format_set_bold(col_hdr_);
    format_set_font_color(col_hdr_, 0xFFFFFF);
    // The fill colour shows only with a pattern set.
    format_set_pattern(col_hdr_, LXW_PATTERN_SOLID);
    format_set_fg_color(col_hdr_, 0x1A3A5C);
    amount_ = workbook_add_format(wb_);
    format_set_num_format(amount_, "#,##0.00");
    // Debits, credits (without their minus) and nothing, each with its side.
    balance_ = workbook_add_format(wb_);
    // The sections are for positive, negative and zero: 200 shows as 200.00 Dr and -200 as 200.00
    // Cr, while the cell keeps its sign for formulas.
    format_set_num_format(balance_, "#,##0.00 \"Dr\";#,##0.00 \"Cr\";0.00");
}

XlsxWorkbook::~XlsxWorkbook()
{
    // Null after save, which has already given the handle up.
    if (wb_)
        lxw_workbook_free(wb_);
}

XlsxSheet& XlsxWorkbook::add_sheet(const QString& name, int limit)
{
    const QString sheet_name = xlsx_sheet_name(name, names_, limit);
    lxw_worksheet* ws = workbook_add_worksheet(wb_, sheet_name.toUtf8().constData());
    if (!ws)
        throw UserError(QStringLiteral("The workbook could not take a sheet named \"%1\".").arg(sheet_name));
    // Recorded once the library has accepted the sheet, so a refused name does not count as taken.
    names_ << sheet_name;
    // Each sheet has its own allocation, so references handed out earlier stay valid as the vector
    // grows. The constructor is private, which rules out make_unique.
    sheets_.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(this, ws)));
    return *sheets_.back();
}

void XlsxWorkbook::save(const QString& path)
{
    // workbook_close frees the workbook even when it fails; clearing wb_ first keeps the
    // destructor from freeing it again.
    lxw_workbook* wb = std::exchange(wb_, nullptr);
    check(workbook_close(wb), "saving");
    QFile built(tmp_.filePath(QStringLiteral("book.xlsx")));
    if (!built.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("The workbook could not be read back: %1").arg(built.errorString()));
    const QByteArray bytes = built.readAll();
    // Stopped at the last moment: the file at `path` stays as it was.
    if (progress_)
        progress_->check();
    exporters::replace_file(path, bytes);
}

std::pair<std::unique_ptr<XlsxWorkbook>, XlsxSheet*> new_workbook(const QString& title,
                                                                  const exporters::ExportProgress* progress)
{
    auto book = std::make_unique<XlsxWorkbook>(progress);
    // The sheet belongs to the book; the pointer survives the move of the book's unique_ptr but
    // not the book's end.
    XlsxSheet* sheet = &book->add_sheet(title);
    return {std::move(book), sheet};
}
