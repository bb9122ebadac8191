/*
 * Common ground of the tax pages: builds table, figure strip and filter from the subclass's
 * shape(), and tracks the period of the record shown. build_shell() comes first and leaves export
 * and print off. A page then puts its rows in and calls show_record(), which stores the period and
 * turns output on; drop_record() undoes both. Export and print names use the stored dates, so they
 * describe the record on screen and not dates picked since.
 */
#include "ui/reports/tax_report_base.h"

#include "core/country/money_text.h"
#include "core/exporters/export_common.h"
#include "core/platform/date_format.h"
#include "ui/kit/record_table.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// shape() is called anew here, in subtitle() and in build_shell(), so an override should return
// the same answer each time.
QString TaxReportPage::title() const { return shape().title; }

QString TaxReportPage::subtitle() const { return shape().subtitle; }

QString TaxReportPage::reversed_period_text()
{
    return QStringLiteral("The From date is after the To date \u2014 set From on or before To to see this report.");
}

void TaxReportPage::refresh()
{
    const auto [from, to] = period();
    // ISO dates compare as text.
    if (!from.isEmpty() && !to.isEmpty() && from > to) {
        // Rows and figures of the earlier period are taken away and output is turned off before
        // the message appears, so old numbers never stand under the new dates. The base refresh is
        // skipped.
        table_->clear();
        reset_figures();
        drop_record();
        status()->setText(reversed_period_text());
        return;
    }
    ReportBase::refresh();
}

QString TaxReportPage::period_status(const QString& from, const QString& to)
{
    return QStringLiteral("Period: ") + date_format::format_iso(from) + QStringLiteral("  \u2192  ") +
           date_format::format_iso(to);
}

QString TaxReportPage::money_placeholder() { return money_symbol() + fmt_amount(0.0); }

void TaxReportPage::build_shell()
{
    ReportBase::build_shell();
    // The flags and the starting text are copied into members, as they are needed long after this
    // Shape is gone.
    const Shape s = shape();
    sortable_ = s.sortable;
    filtered_ = s.filtered;
    first_value_ = s.first_value;

    table_ = table_utils::make_report_view(s.headers, s.stretch_cols);
    body()->addWidget(table_, 1);

    if (!s.figures.isEmpty()) {
        strip_ = new QFrame;
        strip_->setObjectName(QStringLiteral("card"));
        auto* lay = new QHBoxLayout(strip_);
        lay->setContentsMargins(18, 10, 18, 10);
        lay->setSpacing(s.strip_spacing);
        // Colours are taken now: the strip keeps them across palette switches.
        const QString dim = theme::at(QStringLiteral("text_dim"));
        for (const Figure& f : s.figures) {
            auto* col = new QVBoxLayout;
            col->setSpacing(2);
            auto* caption = new QLabel(f.caption);
            caption->setStyleSheet(QStringLiteral("font-size:10px; color:") + dim + QStringLiteral(";"));
            auto* value = new QLabel(first_value_);
            // Plain text keeps characters such as < in a value from being read as markup.
            value->setTextFormat(Qt::PlainText);
            value->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:") +
                                 theme::at(f.colour_key) + QStringLiteral(";"));
            col->addWidget(caption);
            col->addWidget(value);
            lay->addLayout(col);
            // The position in figures_ is the index that figure() and set_figure() take, so it
            // follows the order in shape().
            figures_.append(value);
        }
        lay->addStretch();
        body()->addWidget(strip_);
    }

    // The filter box would have nothing to act on.
    if (!filtered_)
        search_box()->hide();
    // Nothing has been computed yet; show_record() turns output on.
    set_output_enabled(false);
    if (s.calendar_year)
        from_edit()->setDate(QDate(date_format::local_today().year(), 1, 1));
}

// Gives null for an index out of range, also when the page has no strip, and set_figure() then
// does nothing.
QLabel* TaxReportPage::figure(int index) const
{
    return index >= 0 && index < figures_.size() ? figures_[index] : nullptr;
}

void TaxReportPage::show_rows(const record_table::Rows& rows)
{
    // Sorting is turned on only once the rows are in, and the filter is applied last so that it
    // covers the new rows.
    table_->show_rows(rows);
    if (sortable_)
        table_utils::make_sortable(table_);
    join_filter();
}

// For rows that should first appear in the order given. make_sortable_later() has to come before
// show_rows(), the reverse of the order in show_rows() above.
void TaxReportPage::show_rows_unsorted(const record_table::Rows& rows)
{
    // Off before the rows come: on, the table would sort them as they come.
    table_utils::make_sortable_later(table_);
    table_->show_rows(rows);
    join_filter();
}

void TaxReportPage::join_filter()
{
    if (filtered_) {
        register_filter_target(table_);
        // New rows start visible: the text in the box must hold for them too.
        on_search_changed(search_box()->text());
    }
}

void TaxReportPage::set_figure(int index, const QString& text)
{
    if (QLabel* l = figure(index))
        l->setText(text);
}

// Puts the starting text back into the labels and leaves the strip itself in place.
void TaxReportPage::reset_figures()
{
    for (QLabel* l : std::as_const(figures_))
        l->setText(first_value_);
}

void TaxReportPage::show_record(const QString& from, const QString& to)
{
    shown_from_ = from;
    shown_to_ = to;
    // Called after the page has presented its record, so output opens only when there is something
    // to write.
    set_output_enabled(true);
}

void TaxReportPage::drop_record()
{
    shown_from_.clear();
    shown_to_.clear();
    set_output_enabled(false);
}

// Export and print are switched together. The button is checked for null, so a page without one
// works too.
void TaxReportPage::set_output_enabled(bool on)
{
    set_export_allowed(on);
    if (QPushButton* b = print_button())
        b->setEnabled(on);
}

QString TaxReportPage::export_dates_text() const
{
    // With no record shown, the base's own text is used.
    return has_record() ? shown_from_ + QStringLiteral("_to_") + shown_to_ : ReportBase::export_dates_text();
}

QString TaxReportPage::print_dates_text() const
{
    return has_record() ? shown_from_ + QStringLiteral(" to ") + shown_to_ : ReportBase::print_dates_text();
}
