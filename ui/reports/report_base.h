#pragma once
// The frame of every report page: title and subtitle, a filter bar with the
// report date ("As of", or "From"/"To"), a row filter box and the Refresh,
// Excel, PDF and Print buttons, a body the page fills, and a status line.
//
// Two-phase construction: the constructor keeps a report engine on the
// company session; build() makes the frame through the most-derived
// build_shell(). Make pages with new_built<T>(session) (ui/new_built.h).
//
// No exception leaves a page: refresh, export, print and every button
// handler catch, keep what is shown and put the sentence in a warning box.
// GUI thread only; an export writes its file on a worker, from a copy of
// what the page shows, while the page stays in use.

#include "core/platform/cancel_token.h"
#include "core/platform/date_format.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"
#include "ui/reports/report_output.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <utility>
#include <variant>

struct CompanySession;
class Database;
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
class WorkProgress;
struct CompanyRecord;
namespace print_pages {
struct Document;
struct Pages;
struct Table;
}
namespace record_table {
class RecordTable;
struct ReadFailure;
struct Rows;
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
    // Shows the pages of a print-out made on a worker; none opens the
    // kit's print preview of them (ui/kit/print_preview.h).
    std::function<void(QWidget* parent, const QString& title, std::shared_ptr<const print_pages::Pages> pages)>
        preview_pages;

    static Dialogs standard();
};

// Called on an export's worker before it writes, with the export's stop
// token (none by default): a test holds an export there to look at the page
// while it runs.
void set_before_export(std::function<void(const CancelToken& stop)> hook);

// Called on a print-out's worker, before its pages are drawn, with the
// print-out as the rich text of one made on the GUI thread
// (ReportBase::document_html); false ends the print-out there, unseen
// (none by default): a test that looks only at the text skips the pages.
void set_print_text_hook(std::function<bool(const QString& html)> hook);

} // namespace report_ui

class ReportBase : public ScreenPage {
    Q_OBJECT
public:
    explicit ReportBase(const CompanySession& session, QWidget* parent = nullptr);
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
    // Ask for the file, then write it on a worker; the page stays in use
    // meanwhile, with the export's progress shown. One export at a time.
    void save_excel() { output_.save_excel(); }
    void save_pdf() { output_.save_pdf(); }
    // An export is being written.
    bool exporting() const { return output_.exporting(); }
    // Stops a running export; its file is not written.
    void cancel_export() { output_.cancel_export(); }
    // The strip showing a running export; none before the page's first export.
    WorkProgress* export_progress() const { return output_.export_progress(); }
    // The A4 print preview of the page's tables as they are now.
    void print() { output_.print(); }
    // The print-out: company, title, period and every table the user sees,
    // with the rows the filter leaves; every text escaped.
    virtual QString build_print_html() const;
    // A table's own lines above and below it in the print-out (the ledger and
    // its balances of a book section), as text properties of the table.
    static constexpr const char* PRINT_HEADING = "print_heading";
    static constexpr const char* PRINT_FOOTER = "print_footer";
    // Print-outs of more rows than this are made on a worker.
    static constexpr int PRINTED_HERE = 200;
    static QString table_to_html(const QTableView* table);
    // What a table shows, copied for a print-out: its heading and footer
    // lines, column headings, and the rows the filter leaves, each cell's
    // text as shown.
    static print_pages::Table table_copy(const QTableView* table);
    // A table's part of the rich-text print-out, on any thread.
    static QString table_html(const print_pages::Table& table);
    // The print-out around its tables' HTML: company, title and dates.
    static QString print_frame_html(const QString& company, const QString& title, const QString& when,
                                    const QString& tables);
    // The rich text of a print-out made of tables.
    static QString document_html(const print_pages::Document& doc);
    // A print-out being made on a worker (and not cancelled: a cancelled
    // one stops within a row of its pages, or once its rows are read).
    bool printing() const { return output_.printing(); }
    // A print asked for while a cancelled one winds down, made once that
    // one has stopped (never two beside each other).
    bool print_waiting() const { return output_.print_waiting(); }
    // Stops the print-out being made; nothing is shown.
    void cancel_print() { output_.cancel_print(); }
    // The strip showing a print-out being made; none before the first.
    WorkProgress* print_progress() const { return output_.print_progress(); }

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

Q_SIGNALS:
    // An export ended: written (and "Saved" said), failed (its sentence
    // shown) or cancelled.
    void export_ended();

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
    // What build_print_html prints, made on a worker from copies the page
    // takes here (for a print-out of many rows); none, the default: made on
    // the GUI thread. Its pages are drawn on the worker too (print_pages),
    // and previewed.
    virtual std::function<print_pages::Document()> print_out_on_worker() const { return {}; }
    // A table of the page as a print-out made on a worker prints it: its
    // rows in the order shown, less those the filter leaves out, with what
    // the table shows in their cells, from `rows` made on the worker (over
    // records read there) or, none, a copy of the table's own (over records
    // it holds in memory).
    struct PrintTable {
        QString heading;
        QString footer;
        QStringList headers;
        QVector<int> sources;
        std::function<record_table::Rows()> rows;
    };
    static PrintTable print_table(const record_table::RecordTable* table,
                                  std::function<record_table::Rows()> rows = {});
    // Its part of the print-out, on any thread: what table_copy gives.
    static print_pages::Table print_table_copy(const PrintTable& table);
    // The print-out of every table the user sees made on a worker, a record
    // table's rows as `rows_of(table)` makes them there (none: its own);
    // none when they hold a few rows, made at once on the GUI thread.
    std::function<print_pages::Document()> tables_on_worker(
        const std::function<std::function<record_table::Rows()>(const record_table::RecordTable*)>& rows_of) const;
    // Whether the print-out can be made now; a page whose rows are still
    // being read says no (and prints once they are in, or says why not).
    virtual bool ready_to_print() { return true; }
    // The page's filter widgets, after the dates and before the filter box.
    virtual void extra_filters(QHBoxLayout* row) { Q_UNUSED(row); }
    // The computation behind refresh(); may throw.
    virtual void load() = 0;
    // The writing of an export: made on the GUI thread from the page's last
    // result, holding copies of all it writes (never the page), and run on a
    // worker with the Excel or the PDF writer, which render the same export
    // description (core/reports/report_export.h).
    using ReportExporter = report_ui::Exporter;
    using ExportWrite = report_ui::ExportWrite;
    // Usually export_described or export_record; may throw (nothing to
    // export).
    virtual ExportWrite export_write() const = 0;
    // write(exporter, record, company, path) with a copy of `record` and of
    // the company row; refused with a sentence before the first refresh.
    template <class Record, class Write>
    ExportWrite export_record(const Record* record, Write write) const
    {
        if (!record)
            nothing_to_export();
        auto held = std::make_shared<const Record>(*record);
        return [held, company = company_copy(), write = std::move(write)](const ReportExporter& exp,
                                                                           const QString& path) {
            std::visit([&](const auto* e) { write(*e, *held, *company, path); }, exp);
        };
    }
    // The same, each writer rendering describe(record), a ReportExport: made
    // on the worker, from the copy.
    template <class Record, class Describe>
    ExportWrite export_described(const Record* record, Describe describe) const
    {
        return export_record(record, [describe = std::move(describe)](const auto& e, const Record& d,
                                                                      const CompanyRecord& c, const QString& path) {
            e.write(describe(d), c, path);
        });
    }

    // The table joins the row filter (once); a deleted table leaves it.
    void register_filter_target(QTableView* table);
    virtual void on_search_changed(const QString& text);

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

    // For the lists the page reads as its tables are shown: a failed read is
    // shown as a failed refresh is, and the next visit reads again.
    record_table::ReadFailure read_failure();

    // Runs a handler; a failure is shown in a warning box titled `title`.
    // True when it ran through.
    bool guarded(const QString& title, const std::function<void()>& action);
    void show_message(QMessageBox::Icon icon, const QString& title, const QString& text);
    const report_ui::Dialogs& dialogs() const { return dialogs_; }

    // Whether the page has a result to export: its Excel and PDF buttons are
    // on when it has and no export is running.
    void set_export_allowed(bool allowed) { output_.set_export_allowed(allowed); }
    // A copy of the company row, for an export's worker; the row's type
    // stays out of pages that cannot include its header.
    std::shared_ptr<const CompanyRecord> company_copy() const;
    QString company_name() const;
    const Database& database() const;
    qint64 company_id() const;
    // Thrown by an export before the first refresh.
    [[noreturn]] static void nothing_to_export();

    QVBoxLayout* body() const { return body_; }
    QLabel* status() const { return status_; }

private:
    // The strip reads the page's hooks: its export, its print-out, its
    // dialogs and where its failures are said.
    friend class ReportOutput;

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
    ReportOutput output_;
};
