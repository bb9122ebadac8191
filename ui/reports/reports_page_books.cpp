#include "ui/reports/reports_page_books.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/report_export.h"
#include "core/reports/reports_books.h"
#include "ui/kit/print_pages.h"
#include "ui/kit/record_table.h"
#include "ui/kit/record_windows.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <numeric>
#include <optional>

namespace {
// As many rows as a screen shows, and some: what a book's columns fit to.
constexpr int BOOK_FIT_ROWS = 50;

QStringList book_headers(bool with_cleared)
{
    QStringList headers = {QStringLiteral("Date"),      QStringLiteral("Voucher No"), QStringLiteral("Type"),
                           QStringLiteral("Particulars"), QStringLiteral("Narration"), QStringLiteral("Ref"),
                           QStringLiteral("Dr"),        QStringLiteral("Cr"),         QStringLiteral("Balance")};
    if (with_cleared)
        headers << QStringLiteral("Cleared");
    return headers;
}

// A book section's table: as tall as all its lines, the page scrolling over
// it. Qt fits a view's header and scroll bars to it by walking its rows from
// the last up to a viewport's height, which here is every row; and it does
// so on each style, font, show and resize event of the view and its header,
// a dozen times as a filled section is first shown. The requests of one
// pass of the event loop are met once, after it and before its paint.
class BookSectionTable : public record_table::RecordTable {
public:
    using RecordTable::RecordTable;

protected:
    void updateGeometries() override
    {
        if (geometries_asked_)
            return;
        geometries_asked_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                geometries_asked_ = false;
                RecordTable::updateGeometries();
                // The bars follow their new ranges now, not a turn later
                // (after a paint): a policy set again lays them out.
                setHorizontalScrollBarPolicy(horizontalScrollBarPolicy());
                setVerticalScrollBarPolicy(verticalScrollBarPolicy());
            },
            Qt::QueuedConnection);
    }

private:
    bool geometries_asked_ = false;
};

} // namespace

record_table::RecordTable* report_ui::book_table(const QVector<BookLine>& lines, bool with_cleared,
                                                 const QList<int>& stretch_cols, QWidget* parent, bool balance_sides)
{
    record_table::RecordTable* table = table_utils::make_report_view(book_headers(with_cleared), stretch_cols, parent);
    fill_book_table(table, lines, balance_sides);
    return table;
}

namespace {

// A running balance signed, as the cash and bank books show it.
QString book_money(double balance) { return fmt_money(balance); }

// The colours of a book table's amounts and marks, as the theme has them.
struct BookColours {
    QString accent, warning, success, danger;
    static BookColours of_theme()
    {
        return {theme::at(QStringLiteral("accent")), theme::at(QStringLiteral("warning")),
                theme::at(QStringLiteral("success")), theme::at(QStringLiteral("danger"))};
    }
};

// The columns of a book table over records `rows`, `at` giving each one's
// line: on any thread (a print-out's worker makes them over lines it reads).
// The running balance signed, or with its side ("₹ 1,034.50 Cr").
template <class R, class At>
record_table::RowsOf<R> book_columns(record_table::RowsOf<R> rows, At at, bool with_cleared, const BookColours& c,
                                     bool balance_sides = false)
{
    using record_table::Look;
    rows.date([at](const R& r) { return at(r).date; })
        .text([at](const R& r) { return at(r).voucher_no; })
        .text([at](const R& r) { return QString(at(r).voucher_type).replace(QLatin1Char('_'), QLatin1Char(' ')); })
        .text([at](const R& r) { return at(r).party; })
        .text([at](const R& r) { return at(r).narration; })
        .text([at](const R& r) { return at(r).reference; })
        .money([at](const R& r) { return at(r).dr; },
               [accent = c.accent, at](const R& r) { return Look{at(r).dr != 0.0 ? accent : QString()}; }, true)
        .money([at](const R& r) { return at(r).cr; },
               [warning = c.warning, at](const R& r) { return Look{at(r).cr != 0.0 ? warning : QString()}; }, true)
        .formatted([at](const R& r) { return at(r).balance; }, balance_sides ? &fmt_balance : &book_money,
                   [success = c.success, danger = c.danger, at](const R& r) {
                       return Look{at(r).balance >= 0 ? success : danger};
                   })
        .key([at](const R& r) { return at(r).voucher_id; });
    if (with_cleared)
        rows.text([at](const R& r) { return at(r).cleared ? QStringLiteral("\u2713") : QString(); },
                  [success = c.success, at](const R& r) { return Look{at(r).cleared ? success : QString()}; });
    return rows;
}

template <class R, class At>
void show_book_rows(record_table::RecordTable* table, record_table::RowsOf<R> rows, At at, bool balance_sides = false)
{
    table->show_rows(
        book_columns(std::move(rows), at, table->column_count() > 9, BookColours::of_theme(), balance_sides));
}

// The widths a book column's cells ask for, as their size hints give them,
// found from the width of the text shown: the style pads every text of one
// line in the table's font alike. A text that might not lay out as one such
// line (a line break, white space at an end, a control or format character)
// and the first one that gives the padding are measured by the view itself.
// A book's cells differ only in their text, so each text is measured once.
class BookCellWidths {
public:
    BookCellWidths(const record_table::RecordTable* table, int column)
        : table_(table), column_(column), metrics_(table->font())
    {
    }

    int width(int row, const QString& text)
    {
        const auto known = seen_.constFind(text);
        if (known != seen_.constEnd())
            return *known;
        const bool plain = one_line(text);
        const int advance = plain ? int(std::ceil(metrics_.horizontalAdvance(text))) : 0;
        int w = 0;
        if (plain && padding_ >= 0) {
            w = padding_ + advance;
        } else {
            w = table_->sizeHintForIndex(table_->model()->index(row, column_)).width();
            if (padding_ < 0 && (plain || text.isEmpty()))
                padding_ = w - advance;
        }
        seen_.insert(text, w);
        return w;
    }

private:
    static bool one_line(const QString& text)
    {
        if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
            return false;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || ch.category() == QChar::Other_Format ||
                ch.category() == QChar::Separator_Line || ch.category() == QChar::Separator_Paragraph)
                return false;
        }
        return true;
    }

    const record_table::RecordTable* table_;
    int column_;
    QFontMetricsF metrics_;
    int padding_ = -1;
    QHash<QString, int> seen_;
};

} // namespace

// A book's lines as its table asks for them, a block at a time around the
// rows shown (record_table::RecordWindows).
class BookWindows {
public:
    BookWindows(LedgerBooks books, BookOutline outline, record_table::ReadFailure failure)
        : outline_(std::move(outline)),
          lines_(outline_.lines,
                 [books = std::move(books), book = outline_](qint64 first, qint64 count) {
                     return books.book_lines(book, first, int(count));
                 },
                 std::move(failure), BLOCK, WHOLE_AFTER)
    {
    }

    const BookOutline& outline() const { return outline_; }

    const BookLine& line(int row) { return lines_.at(row); }
    bool readable(int row) { return lines_.readable(row); }

private:
    // A block about a screenful and the fitted rows: the first costs the
    // first visit, the others come as the page scrolls.
    static constexpr int BLOCK = 64;
    static constexpr int WHOLE_AFTER = 25;
    BookOutline outline_;
    record_table::RecordWindows<BookLine> lines_;
};

void report_ui::fill_book_table(record_table::RecordTable* table, const QVector<BookLine>& lines, bool balance_sides)
{
    show_book_rows(
        table, record_table::RowsOf<BookLine>(lines), [](const BookLine& t) -> const BookLine& { return t; },
        balance_sides);
}

qint64 report_ui::book_row_voucher(const record_table::RecordTable* table, int view_row)
{
    return table ? table->model()->index(view_row, 0).data(Qt::UserRole).toLongLong() : 0;
}

void LedgerBookPage::build_shell()
{
    ReportBase::build_shell();
    // Under the page from the start, with its viewport and scroll bars.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll_widget_ = new QWidget;
    // The book tables' padding, set once for all of them: a sheet of a
    // table's own polishes it again as it is built.
    scroll_widget_->setStyleSheet(
        QStringLiteral("QTableView::item { padding: 2px 8px; }QHeaderView::section { padding: 4px 8px; }"));
    scroll_layout_ = new QVBoxLayout(scroll_widget_);
    scroll_layout_->setSpacing(12);
    scroll_layout_->addStretch();
    scroll->setWidget(scroll_widget_);
    body()->addWidget(scroll, 1);
}

QList<record_table::RecordTable*> LedgerBookPage::book_tables() const
{
    return scroll_widget_->findChildren<record_table::RecordTable*>();
}

void LedgerBookPage::load()
{
    const auto [fd, td] = period();
    LedgerBookOutline outline = fetch(fd, td);
    books_.clear();
    const record_table::ReadFailure failure = read_failure();
    for (BookOutline& book : outline.books)
        books_.append(std::make_shared<BookWindows>(LedgerBooks(rpt()), std::move(book), failure));
    period_ = {outline.from_date, outline.to_date};
    // The same ledgers as shown: their cards stay and take the new lines (a
    // bank book's card and table cost more to build than to refill).
    bool same = sections_.size() == books_.size();
    for (qsizetype i = 0; same && i < sections_.size(); ++i)
        same = sections_[i].ledger == books_[i]->outline().ledger;
    if (!same) {
        clear_scroll();
        sections_.clear();
        for (const auto& book : std::as_const(books_))
            sections_.append(add_book_section(book->outline().ledger));
    }
    qint64 n = 0;
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        fill_book_section(sections_[i], books_[i]);
        n += books_[i]->outline().lines;
    }
    status()->setText(QString::number(books_.size()) + QStringLiteral(" ledger(s)  |  ") + QString::number(n) +
                      QStringLiteral(" transactions"));
}

void LedgerBookPage::clear_scroll()
{
    while (scroll_layout_->count() > 1) {
        QLayoutItem* item = scroll_layout_->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Out of the page at once (the filter and the print-out no longer
            // see it); deleted when the event loop next runs.
            w->hide();
            // Emptied first: leaving the page restyles the section, and a
            // full table would measure its fitted columns again for that.
            for (record_table::RecordTable* t : w->findChildren<record_table::RecordTable*>())
                t->clear();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

LedgerBookPage::BookSection LedgerBookPage::add_book_section(const QString& ledger)
{
    BookSection section;
    section.ledger = ledger;
    // Made under the scroll widget and its sheet from the start: a card
    // put there once built would be styled again, every widget of it.
    auto* card = new QFrame(scroll_widget_);
    card->setObjectName(QStringLiteral("card"));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->setSpacing(6);
    auto* name = new QLabel(ledger, card);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight:bold; font-size:13px;"));
    lay->addWidget(name);
    section.opening = new QLabel(card);
    section.opening->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                                   QStringLiteral("; font-size:11px;"));
    lay->addWidget(section.opening);

    // In its place, styled and sortable while still empty: each of those
    // steps on a filled table would measure its fitted columns again, and
    // sorting polishes it, which should happen once, under the sheet.
    record_table::RecordTable* table = new BookSectionTable(book_headers(show_cleared()), card);
    table_utils::style_report_view(table, {3});
    report_ui::fill_book_table(table, {});
    lay->addWidget(table);
    table->verticalHeader()->setDefaultSectionSize(26);
    table_utils::make_sortable(table);
    register_filter_target(table);
    connect(table, &QTableView::doubleClicked, this, [this, table](const QModelIndex& index) {
        drill_to_voucher(report_ui::book_row_voucher(table, index.row()));
    });
    section.table = table;
    for (int c = 0; c < table->column_count(); ++c)
        if (table->horizontalHeader()->sectionResizeMode(c) == QHeaderView::ResizeToContents)
            section.fitted.append(c);

    section.note = new QLabel(QStringLiteral("(no transactions in this period)"), card);
    section.note->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_dim")) +
                                QStringLiteral("; font-size:11px;"));
    section.note->hide();
    lay->addWidget(section.note);
    section.closing = new QLabel(card);
    section.closing->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px;"));
    lay->addWidget(section.closing);
    scroll_layout_->insertWidget(scroll_layout_->count() - 1, card);
    return section;
}

void LedgerBookPage::fill_book_section(const BookSection& section, const std::shared_ptr<BookWindows>& lines)
{
    const BookOutline& book = lines->outline();
    section.opening->setText(QStringLiteral("Opening Balance:  ") + fmt_money(book.opening));
    section.closing->setText(QStringLiteral("Closing Balance:  ") + fmt_money(book.closing));
    section.note->setVisible(book.lines == 0);
    record_table::RecordTable* table = section.table;
    table->setProperty(PRINT_HEADING, QString(book.ledger + QStringLiteral("  \u2014  ") + section.opening->text()));
    table->setProperty(PRINT_FOOTER, section.closing->text());

    // Emptied before its columns fit their contents again: the new lines
    // are measured once, the old ones not at all.
    table->clear();
    QHeaderView* h = table->horizontalHeader();
    for (int c : section.fitted)
        h->setSectionResizeMode(c, QHeaderView::Interactive);
    QVector<int> rows(int(book.lines));
    std::iota(rows.begin(), rows.end(), 0);
    record_table::RowsOf<int> places(std::move(rows));
    places.blank_unless([lines](int row) { return lines->readable(row); });
    show_book_rows(table, std::move(places), [lines](int row) -> const BookLine& { return lines->line(row); });
    // Fitted to the first screenful, the amounts to the widest any line or
    // balance of the period can be: the lines further down are not read yet.
    const int measured = std::min(table->row_count(), BOOK_FIT_ROWS);
    const QFontMetrics fm = table->fontMetrics();
    for (int c : section.fitted) {
        BookCellWidths cells(table, c);
        int width = h->sectionSizeHint(c);
        // The margin is a cell's width less its text's: the last row's with
        // text, or (when that cell came out narrower than its text: it wrapped) the
        // first empty row's after it; with no text at all, the first row's.
        int last_text = -1;
        int empty_after = -1;
        for (int r = 0; r < measured; ++r) {
            const QString text = table->cell_text(r, c);
            width = std::max(width, cells.width(r, text));
            if (!text.isEmpty())
                last_text = r, empty_after = -1;
            else if (empty_after < 0)
                empty_after = r;
        }
        int margin = -1;
        if (last_text >= 0) {
            const QString text = table->cell_text(last_text, c);
            margin = cells.width(last_text, text) - fm.horizontalAdvance(text);
        }
        if (margin < 0 && empty_after >= 0)
            margin = cells.width(empty_after, QString());
        const double widest = c == 8 ? -book.widest_balance : c == 6 || c == 7 ? book.widest_line : 0.0;
        if (margin >= 0 && widest != 0.0)
            width = std::max(width, margin + fm.horizontalAdvance(fmt_money(widest)));
        h->resizeSection(c, width);
    }
    // The table never scrolls by itself: the page scrolls over all sections.
    const int header_h = h->sizeHint().height();
    if (table->row_count() == 0) {
        table->setFixedHeight(header_h + 36);
    } else {
        table->setFixedHeight(header_h + table->verticalHeader()->length() + 6);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

std::function<print_pages::Document()> LedgerBookPage::print_out_on_worker() const
{
    // Each book's lines read on the worker (its own connection), as the
    // exports read them: the table reads its own as it scrolls.
    return tables_on_worker([this](const record_table::RecordTable* table) -> std::function<record_table::Rows()> {
        for (qsizetype i = 0; i < sections_.size() && i < books_.size(); ++i) {
            if (sections_[i].table != table)
                continue;
            return [books = LedgerBooks(rpt()), book = books_[i]->outline(), with_cleared = table->column_count() > 9] {
                return record_table::Rows(book_columns(
                    record_table::RowsOf<BookLine>(books.book_lines(book, 0, int(book.lines))),
                    [](const BookLine& line) -> const BookLine& { return line; }, with_cleared, BookColours{}));
            };
        }
        return {};
    });
}

ReportBase::ExportWrite LedgerBookPage::export_write() const
{
    if (!period_)
        nothing_to_export();
    // The exports take the whole period: the lines are read on the worker
    // (its own connection), off the books as shown.
    LedgerBookOutline shown;
    shown.from_date = period_->first;
    shown.to_date = period_->second;
    for (const auto& book : books_)
        shown.books.append(book->outline());
    return [shown = std::move(shown), books = LedgerBooks(rpt()), company = company_copy(),
            title = book_title()](const ReportExporter& exp, const QString& path) {
        LedgerBookReport whole;
        whole.from_date = shown.from_date;
        whole.to_date = shown.to_date;
        for (const BookOutline& o : shown.books)
            whole.books.append(LedgerBook{o.ledger, o.opening, books.book_lines(o, 0, int(o.lines)), o.closing});
        const ReportExport described = report_export::ledger_book_export(whole, title);
        std::visit([&](const auto* e) { e->write(described, *company, path); }, exp);
    };
}

LedgerBookOutline CashBookPage::fetch(const QString& fd, const QString& td) const
{
    return LedgerBooks(rpt()).ledger_book_outline(fd, td, QStringLiteral("is_cash"));
}

LedgerBookOutline BankBookPage::fetch(const QString& fd, const QString& td) const
{
    return LedgerBooks(rpt()).ledger_book_outline(fd, td, QStringLiteral("is_bank"));
}
