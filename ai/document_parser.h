#pragma once
// Turns one file (PDF, workbook, CSV, plain text, Word document or picture)
// into plain text, page by page, for the AI prompts. Reading is local first;
// only pictures and PDF pages whose own text is too thin are shown to the
// vision model. Every expected failure is the result's `error`; `parse`
// does not throw for them.

#include "core/platform/cancel_token.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

namespace formats {
class PdfDocument;
}

namespace ai {

struct PageResult {
    int page_num = 0;  // from 1; the single-page routes use 1
    QString text;      // as read, not trimmed
    QString method;    // pdf_text, excel, csv, text, word or claude_vision
    bool used_claude = false; // sent to the vision model, whether or not that worked
    QString error;     // a page-level failure; never the result's own error
};

struct ExtractionResult {
    QVector<PageResult> pages;
    int total_pages = 0;  // PDF: the whole document; workbook: its worksheets; else 1
    int local_pages = 0;  // read on this computer (thin pages left unread included)
    int claude_pages = 0; // sent to the vision model
    QString file_type;    // the route key
    QString error;

    bool success() const { return !pages.isEmpty() && error.isEmpty(); }
    // The pages' non-empty texts joined by line feeds.
    QString full_text() const;
    int local_cost_paise() const { return local_pages * 10; }
    int claude_cost_paise() const { return claude_pages * 500; }
    int total_cost_paise() const { return local_cost_paise() + claude_cost_paise(); }
    QString cost_summary() const;
};

class DocumentParser {
public:
    static constexpr int MAX_PDF_PAGES = 100;
    // A PDF page's text (trimmed) up to this many characters is read by the model.
    static constexpr int THIN_PAGE_CHARS = 50;
    static constexpr int MAX_PICTURE_SIDE = 2000;
    static constexpr double PAGE_DPI = 150.0;
    static constexpr double VISION_TIMEOUT = 60.0;
    static constexpr const char* VISION_PROMPT =
        "Extract ALL text and transaction data from this document. For each transaction include: date, "
        "description, debit amount, credit amount, balance. Preserve table structure.";

    // An empty key takes ANTHROPIC_API_KEY. `cancel`, when given, stops a
    // running model call and the pages after it.
    explicit DocumentParser(const QString& api_key = {},
                            const QString& feature = QStringLiteral("document_recognition"),
                            const CancelToken* cancel = nullptr);

    // Lower-case extension with its dot to route key.
    static const QMap<QString, QString>& supported();

    QString api_key() const { return api_key_; }
    QString feature() const { return feature_; }
    bool ai_available() const;

    ExtractionResult parse(const QString& filepath, int sheet_index = 0) const;

    // The routes: each fills `result` in place.
    void parse_pdf(const QString& filepath, ExtractionResult& result, int sheet_index) const;
    void parse_excel(const QString& filepath, ExtractionResult& result, int sheet_index) const;
    void parse_csv(const QString& filepath, ExtractionResult& result, int sheet_index) const;
    void parse_text(const QString& filepath, ExtractionResult& result, int sheet_index) const;
    void parse_word(const QString& filepath, ExtractionResult& result, int sheet_index) const;
    void parse_image(const QString& filepath, ExtractionResult& result, int sheet_index) const;

    // A thin PDF page (index from 0) read by the vision model.
    PageResult ocr_page(const formats::PdfDocument& pdf, int index, int page_num) const;
    // The model's reply text to the picture, untrimmed; failures pass unchanged.
    QString claude_vision(const QString& b64, const QString& mime) const;
    static QJsonObject vision_request(const QString& b64, const QString& mime);

private:
    QString api_key_;
    QString feature_;
    const CancelToken* cancel_ = nullptr;
};

} // namespace ai
