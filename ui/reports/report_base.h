#pragma once
// The frame of every report page: title and subtitle, a filter bar with the
// report date ("As of", or "From"/"To"), a row filter box and the Refresh,
// Excel, PDF and Print buttons, a body the page fills, and a status line.
//
// Two-phase construction: the constructor keeps the engine; build() makes
// the frame through the most-derived build_shell(). Make pages with
// new_built<T>(engine) (ui/new_built.h).
//
// No exception leaves a page: refresh, export, print and every button
// handler catch, keep what is shown and put the sentence in a warning box.
// GUI thread only.

#include "core/platform/date_format.h"
#include "ui/kit/page.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <utility>
#include <variant>

class Database;
class ExcelExporter;
class PDFExporter;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPrinter;
class QTableView;
class QTableWidget;
class QVBoxLayout;
class ReportsEngine;
class SmartDateEdit;
struct CompanyRecord;
namespace record_table {
class RecordTable;
}

namespace report_ui {

// First day of the financial year holding `today`, by the company's own
// financial-year start ("MM-DD").
QDate fy_start(const QString& company_fy_start, const QDate& today = date_format::local_today());

// The print document: rich text that never loads an image, style sheet or
// anything else from a file or the network.
class PrintDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// A framed side panel of a statement: a heading in the panel's colour, a
// report table (its first column stretching) and a total line below it.
struct Panel {
    QFrame* card = nullptr;
    record_table::RecordTable* table = nullptr;
    QLabel* total = nullptr;
};
Panel make_panel(const QString& heading, const QString& colour, const QStringList& headers);

// What a page asks of the user; tests answer without real dialogs.
struct Dialogs {
    // The chosen file; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& initial, const QString& filter)>
        save_path;
    // The file chosen to open; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)>
        open_path;
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)> message;
    // Shows the preview of `doc` on `printer` (A4, set up by the page);
    // none opens Qt's print preview dialog.
    std::function<void(QWidget* parent, const QString& title, QPrinter& printer, QTextDocument& doc)> preview;

    static Dialogs standard();
};

} // namespace report_ui

class ReportBase : public ScreenPage {
    Q_OBJECT
public:
    explicit ReportBase(const ReportsEngine& rpt, QWidget* parent = nullptr);
    ~ReportBase() override;

    // Makes the frame and the page's content; once, right after construction.
    void build();

    // The page's class constants.
    virtual QString title() const { return QStringLiteral("Report"); }
    virtual QString subtitle() const { return QString(); }
    virtual bool as_of_page() const { return false; }

    // Recomputes the page; a failure leaves the previous result on the page
    // and shows its sentence.
    void refresh() override;
    // Reads only the books, by the dates and filters on the page.
    bool reloads_on_change_only() const override { return true; }

    // The report dates as ISO texts: one ("As of"), or from and to.
    QString as_of_text() const;
    std::pair<QString, QString> period() const;
    // The as-of date, or the from and to dates joined by `between`.
    QString dates_text(const QString& between) const;

    // The suggested export path: "<Company>_<Title>_<Date>.<ext>" in the
    // Downloads folder (the home folder when there is none).
    QString default_export_name(const QString& ext) const;
    void save_excel();
    void save_pdf();
    // The A4 print preview of the page's tables as they are now.
    void print();
    // The print-out: company, title, period and every table the user sees,
    // with the rows the filter leaves; every text escaped.
    virtual QString build_print_html() const;
    // A table's own lines above and below it in the print-out (the ledger and
    // its balances of a book section), as text properties of the table.
    static constexpr const char* PRINT_HEADING = "print_heading";
    static constexpr const char* PRINT_FOOTER = "print_footer";
    static QString table_to_html(const QTableView* table);

    void set_dialogs(report_ui::Dialogs dialogs) { dialogs_ = std::move(dialogs); }

    // ---- frame widgets
    SmartDateEdit* as_of_edit() const { return as_of_; }
    SmartDateEdit* from_edit() const { return from_date_; }
    SmartDateEdit* to_edit() const { return to_date_; }
    QLineEdit* search_box() const { return search_box_; }
    QLabel* status_label() const { return status_; }
    QPushButton* refresh_button() const { return refresh_btn_; }
    QPushButton* excel_button() const { return excel_btn_; }
    QPushButton* pdf_button() const { return pdf_btn_; }
    QPushButton* print_button() const { return print_btn_; }
    // The tables the row filter reaches now, in registration order.
    QList<QTableView*> filter_targets() const;

    const ReportsEngine& rpt() const { return *rpt_; }

protected:
    // The page's own content; an override calls ReportBase::build_shell first.
    virtual void build_shell();
    // A page that lays out its own bar instead of build_shell's hands the
    // frame its widgets, so the dates, the status line and the buttons work
    // as on every other report page.
    struct OwnFrame {
        SmartDateEdit* from_date = nullptr;
        SmartDateEdit* to_date = nullptr;
        QVBoxLayout* body = nullptr;
        QLabel* status = nullptr;
        QPushButton* refresh = nullptr;
        QPushButton* excel = nullptr;
        QPushButton* pdf = nullptr;
    };
    void adopt_frame(const OwnFrame& frame);
    // The dates in the suggested export name: those on screen by default.
    virtual QString export_dates_text() const { return dates_text(QStringLiteral("_to_")); }
    // The dates under the print-out's title: those on screen by default.
    virtual QString print_dates_text() const { return dates_text(QStringLiteral(" to ")); }
    // The page's filter widgets, after the dates and before the filter box.
    virtual void extra_filters(QHBoxLayout* row) { Q_UNUSED(row); }
    // The computation behind refresh(); may throw.
    virtual void load() = 0;
    // Write the last result through the exporter (the Excel or the PDF
    // writer, which share their operations), usually with export_record.
    using ReportExporter = std::variant<const ExcelExporter*, const PDFExporter*>;
    virtual void do_export(const ReportExporter& exp, const QString& path) = 0;
    // write(exporter, record, company) with the last result; refused with a
    // sentence before the first refresh.
    template <class Record, class Write>
    void export_record(const ReportExporter& exp, const Record* record, Write&& write) const
    {
        if (!record)
            nothing_to_export();
        with_company([&](const CompanyRecord& c) { std::visit([&](const auto* e) { write(*e, *record, c); }, exp); });
    }

    // The table joins the row filter (once); a deleted table leaves it.
    void register_filter_target(QTableView* table);
    void on_search_changed(const QString& text);

    // Drill-downs through the main window; nothing when the page is not in one.
    void drill_to_ledger(const QString& ledger_name, const QString& from_date, const QString& to_date);
    void drill_to_voucher(qint64 voucher_id);
    // The ledger named in `column` of the table's `row`, over the page's
    // dates (up to the as-of date on an as-of page); nothing for a row out
    // of range.
    void drill_to_ledger_in(const record_table::RecordTable* table, int row, int column = 0);

    // Two panels side by side filling the body, with the same headers; a
    // double-click on a row opens the ledger in its first column.
    struct PanelSide {
        QString heading;
        QString colour;
    };
    std::pair<report_ui::Panel, report_ui::Panel> add_side_panels(const PanelSide& left, const PanelSide& right,
                                                                  const QStringList& headers);

    // Runs a handler; a failure is shown in a warning box titled `title`.
    // True when it ran through.
    bool guarded(const QString& title, const std::function<void()>& action);
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text);
    const report_ui::Dialogs& dialogs() const { return dialogs_; }

    // Runs f with the company row (for the exporters and the print heading);
    // the row's type stays out of pages that cannot include its header.
    void with_company(const std::function<void(const CompanyRecord&)>& f) const;
    QString company_name() const;
    const Database& database() const;
    qint64 company_id() const;
    // Thrown by an export before the first refresh.
    [[noreturn]] static void nothing_to_export();

    QVBoxLayout* body() const { return body_; }
    QLabel* status() const { return status_; }

private:
    template <class Exporter>
    void save_as(const QString& kind, const QString& ext, const QString& filter);

    std::unique_ptr<ReportsEngine> rpt_;
    QList<QPointer<QTableView>> filter_targets_;
    report_ui::Dialogs dialogs_;
    bool built_ = false;

    SmartDateEdit* as_of_ = nullptr;
    SmartDateEdit* from_date_ = nullptr;
    SmartDateEdit* to_date_ = nullptr;
    QLineEdit* search_box_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* refresh_btn_ = nullptr;
    QPushButton* excel_btn_ = nullptr;
    QPushButton* pdf_btn_ = nullptr;
    QPushButton* print_btn_ = nullptr;
};
