#include "ui/reports/reports_page_books.h"

#include "core/country/money_text.h"
#include "core/exporters/excel_exporter.h"
#include "core/exporters/pdf_exporter.h"
#include "core/reports/reports_books.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

record_table::RecordTable* report_ui::book_table(const QVector<BookLine>& lines, bool with_cleared,
                                                 const QList<int>& stretch_cols)
{
    QStringList headers = {QStringLiteral("Date"),      QStringLiteral("Voucher No"), QStringLiteral("Type"),
                           QStringLiteral("Particulars"), QStringLiteral("Narration"), QStringLiteral("Ref"),
                           QStringLiteral("Dr"),        QStringLiteral("Cr"),         QStringLiteral("Balance")};
    if (with_cleared)
        headers << QStringLiteral("Cleared");
    record_table::RecordTable* table = table_utils::make_report_view(headers, stretch_cols);
    fill_book_table(table, lines);
    return table;
}

void report_ui::fill_book_table(record_table::RecordTable* table, const QVector<BookLine>& lines)
{
    using record_table::Look;
    const bool with_cleared = table->column_count() > 9;
    const QString accent = theme::at(QStringLiteral("accent"));
    const QString warning = theme::at(QStringLiteral("warning"));
    const QString success = theme::at(QStringLiteral("success"));
    const QString danger = theme::at(QStringLiteral("danger"));
    auto rows = record_table::RowsOf<BookLine>(lines);
    rows.date([](const BookLine& t) { return t.date; })
        .text([](const BookLine& t) { return t.voucher_no; })
        .text([](const BookLine& t) { return QString(t.voucher_type).replace(QLatin1Char('_'), QLatin1Char(' ')); })
        .text([](const BookLine& t) { return t.party; })
        .text([](const BookLine& t) { return t.narration; })
        .text([](const BookLine& t) { return t.reference; })
        .money([](const BookLine& t) { return t.dr; },
               [accent](const BookLine& t) { return Look{t.dr != 0.0 ? accent : QString()}; }, true)
        .money([](const BookLine& t) { return t.cr; },
               [warning](const BookLine& t) { return Look{t.cr != 0.0 ? warning : QString()}; }, true)
        .money([](const BookLine& t) { return t.balance; },
               [success, danger](const BookLine& t) { return Look{t.balance >= 0 ? success : danger}; })
        .key([](const BookLine& t) { return t.voucher_id; });
    if (with_cleared)
        rows.text([](const BookLine& t) { return t.cleared ? QStringLiteral("\u2713") : QString(); },
                  [success](const BookLine& t) { return Look{t.cleared ? success : QString()}; });
    table->show_rows(rows);
}

qint64 report_ui::book_row_voucher(const record_table::RecordTable* table, int view_row)
{
    return table ? table->model()->index(view_row, 0).data(Qt::UserRole).toLongLong() : 0;
}

void LedgerBookPage::build_shell()
{
    ReportBase::build_shell();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll_widget_ = new QWidget;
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
    auto data = std::make_unique<LedgerBookReport>(fetch(fd, td));
    data_ = std::move(data);
    // The same ledgers as shown: their cards stay and take the new lines (a
    // bank book's card and table cost more to build than to refill).
    bool same = sections_.size() == data_->books.size();
    for (qsizetype i = 0; same && i < sections_.size(); ++i)
        same = sections_[i].ledger == data_->books[i].ledger;
    if (!same) {
        clear_scroll();
        sections_.clear();
        for (const LedgerBook& book : std::as_const(data_->books))
            sections_.append(add_book_section(book.ledger));
    }
    qsizetype n = 0;
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        fill_book_section(sections_[i], data_->books[i]);
        n += data_->books[i].transactions.size();
    }
    status()->setText(QString::number(data_->books.size()) + QStringLiteral(" ledger(s)  |  ") + QString::number(n) +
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
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->setSpacing(6);
    auto* name = new QLabel(ledger);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight:bold; font-size:13px;"));
    lay->addWidget(name);
    section.opening = new QLabel;
    section.opening->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                                   QStringLiteral("; font-size:11px;"));
    lay->addWidget(section.opening);

    // Styled, sortable and in its place while still empty: each of those
    // steps on a filled table would measure its fitted columns again.
    record_table::RecordTable* table = report_ui::book_table({}, show_cleared(), {3});
    table->verticalHeader()->setDefaultSectionSize(26);
    table->setStyleSheet(
        QStringLiteral("QTableView::item { padding: 2px 8px; }QHeaderView::section { padding: 4px 8px; }"));
    table_utils::make_sortable(table);
    register_filter_target(table);
    connect(table, &QTableView::doubleClicked, this, [this, table](const QModelIndex& index) {
        drill_to_voucher(report_ui::book_row_voucher(table, index.row()));
    });
    lay->addWidget(table);
    section.table = table;
    for (int c = 0; c < table->column_count(); ++c)
        if (table->horizontalHeader()->sectionResizeMode(c) == QHeaderView::ResizeToContents)
            section.fitted.append(c);

    section.note = new QLabel(QStringLiteral("(no transactions in this period)"));
    section.note->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_dim")) +
                                QStringLiteral("; font-size:11px;"));
    section.note->hide();
    lay->addWidget(section.note);
    section.closing = new QLabel;
    section.closing->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px;"));
    lay->addWidget(section.closing);
    scroll_layout_->insertWidget(scroll_layout_->count() - 1, card);
    return section;
}

void LedgerBookPage::fill_book_section(const BookSection& section, const LedgerBook& book)
{
    section.opening->setText(QStringLiteral("Opening Balance:  ") + fmt_money(book.opening));
    section.closing->setText(QStringLiteral("Closing Balance:  ") + fmt_money(book.closing));
    section.note->setVisible(book.transactions.isEmpty());
    record_table::RecordTable* table = section.table;
    table->setProperty(PRINT_HEADING, QString(book.ledger + QStringLiteral("  \u2014  ") + section.opening->text()));
    table->setProperty(PRINT_FOOTER, section.closing->text());

    // Emptied before its columns fit their contents again: the new lines
    // are measured once, the old ones not at all.
    table->clear();
    for (int c : section.fitted)
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table_utils::fill_and_fit_once(table, [&] { report_ui::fill_book_table(table, book.transactions); });
    // The table never scrolls by itself: the page scrolls over all sections.
    const int header_h = table->horizontalHeader()->sizeHint().height();
    if (table->row_count() == 0) {
        table->setFixedHeight(header_h + 36);
    } else {
        table->setFixedHeight(header_h + table->verticalHeader()->length() + 6);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

ReportBase::ExportWrite LedgerBookPage::export_write() const
{
    return export_described(data_.get(), [title = book_title()](const LedgerBookReport& d) {
        return report_export::ledger_book_export(d, title);
    });
}

LedgerBookReport CashBookPage::fetch(const QString& fd, const QString& td) const
{
    return LedgerBooks(rpt()).cash_book(fd, td);
}

LedgerBookReport BankBookPage::fetch(const QString& fd, const QString& td) const
{
    return LedgerBooks(rpt()).bank_book(fd, td);
}
