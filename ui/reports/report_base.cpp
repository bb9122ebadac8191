/*
 * Supplies what report pages share: the frame, the guarded run of a page's load(), the row filter
 * and the way from a row to its ledger or voucher. A page is constructed first and then built,
 * because build_shell() and the titles are virtual and a base constructor would not reach the
 * page's overrides. Which date fields exist depends on the kind of page, so the methods that read
 * them accept null ones. Failures of load() and of the drill-downs end in guarded(), which turns
 * them into a message. Exports and print-outs are left to output_, which is closed before the rest
 * of the page goes.
 */
#include "ui/reports/report_base.h"

#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/books/fy.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_windows.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace report_ui {

// With a start of "04-01", 10 February 2024 gives 1 April 2023, as that day still belongs to the
// year begun the April before.
QDate fy_start(const QString& company_fy_start, const QDate& today)
{
    const int year = fy::fy_start_year(company_fy_start, today);
    return QDate::fromString(fy::fy_bounds(company_fy_start, year).first, Qt::ISODate);
}

// The layout makes the card the parent of the heading, table and total, so a caller has only to
// place the card. The colour goes into a style sheet as it is and must be written as one, and the
// total stays empty until the page sets it.
Panel make_panel(const QString& heading, const QString& colour, const QStringList& headers)
{
    Panel p;
    p.card = new QFrame;
    p.card->setObjectName(QStringLiteral("card"));
    auto* lay = new QVBoxLayout(p.card);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->setSpacing(4);
    auto* head = new QLabel(heading);
    head->setStyleSheet(QStringLiteral("color:") + colour + QStringLiteral("; font-weight:bold; font-size:12px;"));
    lay->addWidget(head);
    p.table = table_utils::make_report_view(headers, {0});
    lay->addWidget(p.table, 1);
    p.total = new QLabel;
    p.total->setStyleSheet(QStringLiteral("color:") + colour +
                           QStringLiteral("; font-weight:bold; font-size:13px; padding:6px 0;"));
    lay->addWidget(p.total);
    return p;
}

// Returning nothing, without calling the base class, is what stops the loading: QTextDocument's
// own version would try to fetch the named resource.
QVariant PrintDocument::loadResource(int /*type*/, const QUrl& /*name*/) { return QVariant(); }

Dialogs Dialogs::standard()
{
    Dialogs d;
    d.save_path = [](QWidget* parent, const QString& caption, const QString& initial, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, initial, filter);
    };
    d.open_path = [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    d.message = [](QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        // QMessageBox otherwise guesses the format, and a name or sentence that looks like markup
        // would be rendered instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    // None: print() opens Qt's print preview dialog itself.
    d.preview = nullptr;
    return d;
}

} // namespace report_ui

// output_ is declared last in the class, so it is made after the engine and the dialogs and
// destroyed before them.
ReportBase::ReportBase(const CompanySession& session, QWidget* parent)
    : ScreenPage(parent), rpt_(std::make_unique<ReportsEngine>(session)), dialogs_(report_ui::Dialogs::standard()),
      output_(*this)
{
}

// Members and child widgets still exist here, but the derived page is already destroyed, so
// nothing that close() does can reach the page's overrides.
ReportBase::~ReportBase() { output_.close(); }

void ReportBase::build()
{
    if (built_)
        return;
    // Set before the shell is made, so a build() called from within build_shell() returns at once
    // instead of making a second frame.
    built_ = true;
    build_shell();
}

void ReportBase::build_shell()
{
    QVBoxLayout* root = page_parts::titled_column(this, title(), subtitle());
    QHBoxLayout* row = page_parts::filter_bar(root);
    // The fields with parts of their own are made in the bar's card: put
    // there once made, each part would be styled again.
    QWidget* bar = row->parentWidget();
    // Settles for good which dates the page has: either as_of_ or the From and To pair is made,
    // and the others stay null, which as_of_text() and period() test for.
    if (as_of_page()) {
        row->addWidget(widgets::make_label(QStringLiteral("As of")));
        as_of_ = page_parts::date_field(date_format::local_today(), 30, bar);
        row->addWidget(as_of_);
    } else {
        row->addWidget(widgets::make_label(QStringLiteral("From")));
        from_date_ = page_parts::date_field(report_ui::fy_start(rpt_->fy_start()), 30, bar);
        row->addWidget(from_date_);
        row->addWidget(widgets::make_label(QStringLiteral("To")));
        to_date_ = page_parts::date_field(date_format::local_today(), 30, bar);
        row->addWidget(to_date_);
    }

    // Runs before the filter box, the buttons, the body and the status line exist, so an override
    // may add to the row but must not use those yet.
    extra_filters(row);

    search_box_ = new QLineEdit(bar);
    search_box_->setPlaceholderText(QStringLiteral("\U0001F50D Filter rows\u2026"));
    search_box_->setClearButtonEnabled(true);
    search_box_->setFixedHeight(30);
    // The filter gives way before the dates and choices beside it.
    search_box_->setMinimumWidth(120);
    // The slot is virtual, so a page's override is called although the base method is named.
    connect(search_box_, &QLineEdit::textChanged, this, &ReportBase::on_search_changed);
    row->addWidget(search_box_, 2);
    row->addStretch(0);

    // A width of 0 leaves the button at its natural width.
    auto button = [&](const QString& text, int width, void (ReportBase::*slot)()) {
        auto* b = new QPushButton(text);
        b->setFixedHeight(30);
        if (width > 0)
            b->setFixedWidth(width);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    refresh_btn_ = button(QStringLiteral("\u21BB  Refresh"), 0, &ReportBase::refresh);
    excel_btn_ = button(QStringLiteral("\u2B07  Excel"), 88, &ReportBase::save_excel);
    pdf_btn_ = button(QStringLiteral("\u2B07  PDF"), 76, &ReportBase::save_pdf);
    print_btn_ = button(QStringLiteral("\U0001F5A8  Print"), 80, &ReportBase::print);
    print_btn_->setToolTip(QStringLiteral("Print preview \u2014 opens a Print dialog (Ctrl+P)"));

    body_ = new QVBoxLayout;
    body_->setSpacing(6);
    root->addLayout(body_, 1);

    status_ = page_parts::status_line(root);
}

// Takes over widgets the page has already laid out. OwnFrame carries no as-of date, filter box or
// print button, so those members stay null on such a page; a button left null is skipped.
void ReportBase::adopt_frame(const OwnFrame& frame)
{
    from_date_ = frame.from_date;
    to_date_ = frame.to_date;
    body_ = frame.body;
    status_ = frame.status;
    refresh_btn_ = frame.refresh;
    excel_btn_ = frame.excel;
    pdf_btn_ = frame.pdf;
    auto hook = [this](QPushButton* b, void (ReportBase::*slot)()) {
        if (b)
            connect(b, &QPushButton::clicked, this, slot);
    };
    hook(refresh_btn_, &ReportBase::refresh);
    hook(excel_btn_, &ReportBase::save_excel);
    hook(pdf_btn_, &ReportBase::save_pdf);
}

void ReportBase::refresh()
{
    // Report pages reload only when the books change, so a failed load has to ask for the next one
    // itself or the old result would stay.
    if (!guarded(title(), [this] { load(); }))
        reload_on_next_visit();
}

QString ReportBase::as_of_text() const
{
    return as_of_ ? as_of_->date().toString(Qt::ISODate) : QString();
}

std::pair<QString, QString> ReportBase::period() const
{
    if (!from_date_ || !to_date_)
        return {};
    return {from_date_->date().toString(Qt::ISODate), to_date_->date().toString(Qt::ISODate)};
}

// Keeps a weak pointer, so the page may delete the table at any time. A second registration is
// ignored, which spares the table from being filtered twice, and joining does not apply a text
// already typed.
void ReportBase::register_filter_target(QTableView* table)
{
    if (!table)
        return;
    for (const QPointer<QTableView>& t : std::as_const(filter_targets_))
        if (t == table)
            return;
    filter_targets_.append(QPointer<QTableView>(table));
}

QList<QTableView*> ReportBase::filter_targets() const
{
    QList<QTableView*> out;
    for (const QPointer<QTableView>& t : filter_targets_)
        if (t)
            out.append(t.data());
    return out;
}

void ReportBase::on_search_changed(const QString& text)
{
    // Tables of sections that a refresh removed are gone by now, or about to
    // go: a deleted one has left its pointer null, one still waiting for
    // deletion is no longer part of the page.
    filter_targets_.removeIf([this](const QPointer<QTableView>& t) { return !t || !isAncestorOf(t); });
    for (const QPointer<QTableView>& t : std::as_const(filter_targets_))
        table_utils::apply_text_filter(t.data(), text);
}

bool ReportBase::guarded(const QString& title, const std::function<void()>& action)
{
    QString sentence;
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        sentence = error_text(e);
    } catch (...) {
        sentence = QStringLiteral("An unexpected error occurred.");
    }
    // Said after the catch blocks, so the exception is released before a modal box runs its own
    // event loop.
    show_message(QMessageBox::Warning, title, sentence);
    return false;
}

record_table::ReadFailure ReportBase::read_failure()
{
    // Rethrowing the stored exception inside guarded() gives a failed read the same wording and
    // box as a failed refresh.
    return {this, [this](const std::exception_ptr& failure) {
                guarded(title(), [&] { std::rethrow_exception(failure); });
                reload_on_next_visit();
            }};
}

void ReportBase::show_message(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (dialogs_.message)
        dialogs_.message(this, icon, title, text);
}

std::shared_ptr<const CompanyRecord> ReportBase::company_copy() const
{
    // A shared constant copy, so an export's worker can read the company while the page carries
    // on.
    return std::make_shared<const CompanyRecord>(rpt_->get_company());
}

QString ReportBase::company_name() const
{
    return rpt_->get_company().value(QStringLiteral("name")).toString();
}

const Database& ReportBase::database() const { return rpt_->db(); }

qint64 ReportBase::company_id() const { return rpt_->company_id(); }

void ReportBase::nothing_to_export()
{
    // export_record() uses its record straight after this call, so it has to throw and never
    // return.
    throw UserError(QStringLiteral("There is nothing to export yet: refresh the report first."));
}

void ReportBase::drill_to_ledger(const QString& ledger_name, const QString& from_date, const QString& to_date)
{
    if (Navigator* w = navigator_of(this))
        guarded(title(), [&] { w->open_ledger_account(ledger_name, from_date, to_date); });
}

void ReportBase::drill_to_ledger_in(const record_table::RecordTable* table, int row, int column)
{
    if (row < 0 || row >= table->row_count())
        return;
    const QString name = table->cell_text(row, column);
    // An as-of page has no first day: as of 31 March 2024 the ledger is asked for with an empty
    // from date and "2024-03-31" as the to date.
    if (as_of_page()) {
        drill_to_ledger(name, QString(), as_of_text());
    } else {
        const auto [from, to] = period();
        drill_to_ledger(name, from, to);
    }
}

std::pair<report_ui::Panel, report_ui::Panel> ReportBase::add_side_panels(const PanelSide& left,
                                                                          const PanelSide& right,
                                                                          const QStringList& headers)
{
    auto* split = new QSplitter(Qt::Horizontal);
    const auto panel = [&](const PanelSide& side) {
        const report_ui::Panel p = report_ui::make_panel(side.heading, side.colour, headers);
        split->addWidget(p.card);
        // Only the row of the double-click counts, so a click on an amount opens the ledger named
        // in column 0 too. The table pointer is copied because the panel itself is a local.
        connect(p.table, &QTableView::doubleClicked, this,
                [this, t = p.table](const QModelIndex& index) { drill_to_ledger_in(t, index.row()); });
        return p;
    };
    // Made in order: the left panel first.
    report_ui::Panel l = panel(left);
    report_ui::Panel r = panel(right);
    body()->addWidget(split, 1);
    return {l, r};
}

void ReportBase::drill_to_voucher(qint64 voucher_id)
{
    // Zero means that the row has no voucher, so callers can pass a row's id unchecked.
    if (voucher_id == 0)
        return;
    if (Navigator* w = navigator_of(this))
        guarded(title(), [&] { w->open_voucher_for_edit(voucher_id); });
}
