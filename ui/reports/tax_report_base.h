#pragma once
// What every tax report page shares: one report table, an optional strip of
// key figures below it, the status line over the period, and the rule that
// the Excel, PDF and Print buttons work on the record shown.
//
// A page describes itself once (title and subtitle, table headers, stretch
// columns, whether the table sorts and joins the row filter, the strip's
// figures, a calendar-year start) and in load() (most pages through
// TaxRecordPage, ui/reports/tax_record_page.h) computes its record first,
// then shows the record's rows through show_rows() (columns over the
// record's own rows, worked out only for the rows in view), writes its
// figures with set_figure() and calls show_record() with the period the
// record was made for. Amounts, rates and
// counts sort by their value, dates by the ISO date.
//
// The shown record decides:
//   - Excel, PDF and Print are enabled only while a record is shown, so no
//     exporter is ever handed an absent one;
//   - the proposed export name and the print-out carry the record's period,
//     not dates changed on screen since;
//   - every refill applies the row filter's current text again;
//   - a page whose table does not join the row filter hides the filter box.
// GUI thread only.

#include "ui/reports/report_base.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QFrame;
class QLabel;
namespace record_table {
class RecordTable;
struct Rows;
} // namespace record_table

class TaxReportPage : public ReportBase {
    Q_OBJECT
public:
    using ReportBase::ReportBase;

    // The page's own, from its shape.
    QString title() const override;
    QString subtitle() const override;

    record_table::RecordTable* table() const { return table_; }
    // The strip of key figures; null on a page without one.
    QFrame* summary_strip() const { return strip_; }
    // The value label of the strip's figure `index`, left to right.
    QLabel* figure(int index) const;
    int figure_count() const { return int(figures_.size()); }
    // True while the page shows a record: exports and printing work on it.
    bool has_record() const { return !shown_from_.isEmpty(); }
    // The period of the record shown, as the engine was asked; empty without one.
    QString shown_from() const { return shown_from_; }
    QString shown_to() const { return shown_to_; }

    // A period whose From date is after its To date shows no record, only
    // this sentence in the status line; any other period is loaded.
    void refresh() override;
    static QString reversed_period_text();

    // "Period: <from>  →  <to>", the opening of most status lines.
    static QString period_status(const QString& from, const QString& to);
    // The strip's first text of a money figure: the symbol and a zero, "₹0.00".
    static QString money_placeholder();
    static QString dash_placeholder() { return QStringLiteral("\u2014"); }

protected:
    struct Figure {
        QString caption;
        // THEME key, read when the strip is built; most figures are plain counts and sums.
        QString colour_key = QStringLiteral("text_secondary");
    };
    struct Shape {
        QString title;
        QString subtitle;
        QStringList headers;
        QList<int> stretch_cols = {0}; // the first column, most tables' name, takes the spare width
        bool sortable = false;
        bool filtered = false; // the table joins the row filter
        QVector<Figure> figures;
        QString first_value = dash_placeholder(); // every figure's text before the first record
        int strip_spacing = 32;
        // A calendar-year form opens on 1 January, whatever the books year.
        bool calendar_year = false;
    };
    // The page's titles, table and strip; the table and strip are read once,
    // when the page is built.
    virtual Shape shape() const = 0;

    void build_shell() override;

    // Shows the rows; a sortable table sorts them by the user's column, and
    // a filtered one joins the filter and keeps its text over them.
    void show_rows(const record_table::Rows& rows);
    // The same for a sortable table that cannot sort its rows yet (they are
    // read a window at a time): its header still takes a click, which the
    // page answers.
    void show_rows_unsorted(const record_table::Rows& rows);
    void set_figure(int index, const QString& text);
    // Every figure back to its first text.
    void reset_figures();

    // The page now shows the record made for from..to.
    void show_record(const QString& from, const QString& to);
    // The page shows no record any more.
    void drop_record();

    QString export_dates_text() const override;
    QString print_dates_text() const override;

private:
    void set_output_enabled(bool on);
    void join_filter();

    record_table::RecordTable* table_ = nullptr;
    QFrame* strip_ = nullptr;
    QVector<QLabel*> figures_;
    QString first_value_;
    bool sortable_ = false;
    bool filtered_ = false;
    QString shown_from_;
    QString shown_to_;
};
