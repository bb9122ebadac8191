#pragma once
// The workbook behind ExcelExporter: sheets with a row cursor, the heading
// and column-header styles, and the one place cells are written, so that a
// text is always a string cell and an amount always a formatted number.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

struct CompanyRecord;
namespace exporters {
class ExportProgress;
}
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// One cell of a body row.
struct XlsxCell {
    enum class Kind { Empty, Text, Amount, Number, Balance };
    Kind kind = Kind::Empty;
    QString text;
    double value = 0.0;

    XlsxCell() = default;
    XlsxCell(const QString& t) : kind(Kind::Text), text(t) {} // NOLINT: rows read as lists of texts
    XlsxCell(const char* t) : kind(Kind::Text), text(QString::fromUtf8(t)) {}
    // A money amount: a number with the amount format.
    static XlsxCell amount(double v);
    // A count, a rate, a row number: a plain number.
    static XlsxCell number(double v);
    // A balance, debit positive: a signed number whose format shows its
    // side ("1,034.50 Cr").
    static XlsxCell balance(double v);
};
using XlsxRow = QList<XlsxCell>;

// Sheet names: \ / ? * : [ ] (and an apostrophe at either end) become "_",
// an empty name "Sheet"; then the first `limit` code points; then, when the
// name is taken (case ignored), the next free number is appended.
QString xlsx_sheet_name(const QString& wanted, const QStringList& taken, int limit);

class XlsxWorkbook;

class XlsxSheet {
public:
    // Writes one cell at a 1-based row and a 0-based column.
    void put(int row, int col, const XlsxCell& cell);
    // Writes the row at the cursor (the first row after the last written)
    // and moves the cursor below it.
    void append(const XlsxRow& cells);
    // Leaves one row with no cells.
    void skip_row() { ++next_row_; }
    int next_row() const { return next_row_; }

    // Company name (bold 13 pt) at `row`, subtitle (bold 10 pt) below it, an
    // empty row; returns the row after that.
    int header(const CompanyRecord& company, const QString& subtitle, int row = 1);
    // Bold white texts on the dark header fill from column A; returns row + 1.
    int col_hdrs(int row, const QStringList& headers);
    // Widths of columns A, B, ... in character units; 0 leaves a column as
    // it is.
    void set_widths(const QVector<double>& widths);

private:
    friend class XlsxWorkbook;
    XlsxSheet(XlsxWorkbook* book, lxw_worksheet* sheet) : book_(book), sheet_(sheet) {}
    // Moves the cursor below `row`; each new row is one more for the
    // workbook's progress.
    void touch(int row);

    XlsxWorkbook* book_;
    lxw_worksheet* sheet_;
    int next_row_ = 1;
};

class XlsxWorkbook {
public:
    // `progress` (kept, not owned) hears of each row written and may stop
    // the workbook.
    explicit XlsxWorkbook(const exporters::ExportProgress* progress = nullptr);
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    // A new sheet named by xlsx_sheet_name (limit 31 unless given).
    XlsxSheet& add_sheet(const QString& name, int limit = 31);
    // Writes the workbook to a temporary file and replaces `path` with it.
    void save(const QString& path);

private:
    friend class XlsxSheet;
    QTemporaryDir tmp_;
    lxw_workbook* wb_ = nullptr;
    lxw_format* title_ = nullptr;
    lxw_format* subtitle_ = nullptr;
    lxw_format* col_hdr_ = nullptr;
    lxw_format* amount_ = nullptr;
    lxw_format* balance_ = nullptr;
    QStringList names_;
    std::vector<std::unique_ptr<XlsxSheet>> sheets_;
    const exporters::ExportProgress* progress_;
    qint64 rows_written_ = 0;
};

// A workbook whose only sheet bears `title`.
std::pair<std::unique_ptr<XlsxWorkbook>, XlsxSheet*> new_workbook(const QString& title,
                                                                  const exporters::ExportProgress* progress = nullptr);
