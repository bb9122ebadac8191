#pragma once
// Cash book and bank book of a period: one section per cash (or bank)
// ledger with its opening balance, transactions, running balance and
// closing balance. A double-click opens the voucher for editing.

#include "core/reports/reports_books.h"
#include "ui/reports/report_base.h"

#include <memory>
#include <optional>
#include <utility>

class BookWindows;
class QLabel;
class QScrollArea;
namespace record_table {
class RecordTable;
}

namespace report_ui {
// The table of one ledger's lines as the book pages show them: date (with
// the voucher id under Qt::UserRole), number, type, party, narration,
// reference, Dr, Cr, running balance and, when asked, the Cleared mark.
// A double click opens the row's voucher through open(voucher id). With
// `balance_sides` the running balance shows its side ("₹ 1,034.50 Cr").
record_table::RecordTable* book_table(const QVector<BookLine>& lines, bool with_cleared,
                                      const QList<int>& stretch_cols, QWidget* parent = nullptr,
                                      bool balance_sides = false);
// Puts `lines` into a table made by book_table, in place of its rows.
void fill_book_table(record_table::RecordTable* table, const QVector<BookLine>& lines, bool balance_sides = false);
// The voucher of a shown row of a book table; 0 for none.
qint64 book_row_voucher(const record_table::RecordTable* table, int view_row);
} // namespace report_ui

class LedgerBookPage : public ReportBase {
public:
    using ReportBase::ReportBase;

    // The title handed to the exporters; whether the Cleared column shows.
    virtual QString book_title() const { return QStringLiteral("Book"); }
    virtual bool show_cleared() const { return false; }

    // The sections' tables, top to bottom.
    QList<record_table::RecordTable*> book_tables() const;

protected:
    void build_shell() override;
    void load() override;
    ExportWrite export_write() const override;
    std::function<print_pages::Document()> print_out_on_worker() const override;
    // The books of the period without their lines, which the tables read as
    // they show them.
    virtual LedgerBookOutline fetch(const QString& fd, const QString& td) const = 0;

private:
    // One ledger's card: its name, opening line, table, empty note and
    // closing line.
    struct BookSection {
        QString ledger;
        QLabel* opening = nullptr;
        record_table::RecordTable* table = nullptr;
        QList<int> fitted; // the columns fitted to their contents at each fill
        QLabel* note = nullptr;
        QLabel* closing = nullptr;
    };
    void clear_scroll();
    BookSection add_book_section(const QString& ledger);
    void fill_book_section(const BookSection& section, const std::shared_ptr<BookWindows>& lines);

    QVector<BookSection> sections_;
    QWidget* scroll_widget_ = nullptr;
    QVBoxLayout* scroll_layout_ = nullptr;
    // The shown period's books, and the period (none before the first load).
    QVector<std::shared_ptr<BookWindows>> books_;
    std::optional<std::pair<QString, QString>> period_;
};

class CashBookPage : public LedgerBookPage {
public:
    using LedgerBookPage::LedgerBookPage;
    QString title() const override { return QStringLiteral("Cash Book"); }
    QString subtitle() const override { return QStringLiteral("All transactions through cash ledgers"); }
    QString book_title() const override { return QStringLiteral("Cash Book"); }

protected:
    LedgerBookOutline fetch(const QString& fd, const QString& td) const override;
};

class BankBookPage : public LedgerBookPage {
public:
    using LedgerBookPage::LedgerBookPage;
    bool show_cleared() const override { return true; }
    QString title() const override { return QStringLiteral("Bank Book"); }
    QString subtitle() const override { return QStringLiteral("All transactions through bank ledgers"); }
    QString book_title() const override { return QStringLiteral("Bank Book"); }

protected:
    LedgerBookOutline fetch(const QString& fd, const QString& td) const override;
};
