#pragma once
// The page document behind PDFExporter: a list of elements (paragraphs,
// spacers, tables) laid out on A4 pages with 1.5 cm margins and written in
// one step. Every text is drawn literally; nothing is read as markup.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <variant>

struct CompanyRecord;
namespace exporters {
class ExportProgress;
}

class PdfDocument {
public:
    static constexpr double CM = 72.0 / 2.54; // points per centimetre

    enum class Style { Title, Normal, Heading2 };

    // Whether a document can be laid out here: text needs the fonts of a
    // QGuiApplication.
    static bool can_start();

    // A4 portrait, or landscape when `wide`. `progress` (kept, not owned)
    // hears of each table row laid out and may stop the document.
    explicit PdfDocument(bool wide = false, const exporters::ExportProgress* progress = nullptr)
        : wide_(wide), progress_(progress)
    {
    }

    // Company name in the title style, `subtitle` in the body style, a
    // 0.35 cm spacer.
    void heading(const CompanyRecord& company, const QString& subtitle);
    void paragraph(const QString& text, Style style);
    void spacer(double height_pt);
    // The first row is the column headers. Widths in points; none: sized to
    // the longest text of each column (shrunk to the page when too wide).
    // A text wider than its cell goes on as many lines as it needs, broken
    // at blanks; a word wider than its cell is set smaller.
    void table(const QList<QStringList>& rows, const QVector<double>& widths_pt = {});
    // Same, widths in centimetres.
    void table_cm(const QList<QStringList>& rows, const QVector<double>& widths_cm);

    // Lays the elements out and replaces `path` with the file.
    void save(const QString& path) const;
    // The file's bytes, for save.
    QByteArray render() const;

private:
    struct Paragraph {
        QString text;
        Style style;
    };
    struct Spacer {
        double height;
    };
    struct Table {
        QList<QStringList> rows;
        QVector<double> widths;
    };
    using Element = std::variant<Paragraph, Spacer, Table>;

    bool wide_;
    const exporters::ExportProgress* progress_;
    QList<Element> elements_;
};
