#pragma once
// One ledger's statement over a period: opening balance, every live line
// with its running balance, closing balance; the Cleared column for a bank
// ledger. A double-click opens the voucher for editing; the statement
// exports as a one-book ledger book. Other reports land here through the
// window's open_ledger_account.
//
// The statement is read on a worker (a bank account's year runs to tens of
// thousands of lines) while the page shows the one it had and says that it
// reads; a newer load takes the place of one still running.

#include "core/reports/reports_books.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"
#include "ui/reports/report_base.h"

#include <functional>
#include <memory>
#include <optional>

class AccountTree;
class LedgerSearchEdit;
class QScrollArea;
class VoucherEngine;
class WorkProgress;
namespace record_table {
class RecordTable;
}

// No Q_OBJECT: it adds no signal, and its moc unit would meet the clash of
// the two aging headers (reports_engine.h and bill_wise.h).
class LedgerAccountPage : public ReportBase, public LedgerAccountView {
public:
    // Picks ledgers from the session's chart.
    explicit LedgerAccountPage(const CompanySession& session, QWidget* parent = nullptr);
    // Waits for a statement still being read.
    ~LedgerAccountPage() override;

    QString title() const override { return QStringLiteral("Ledger Account"); }

    void refresh() override { ReportBase::refresh(); }
    bool select_ledger_by_name(const QString& name) override;
    void set_from_date(const QDate& date) override;
    void set_to_date(const QDate& date) override;

    // The line under the statement naming what its ledger leaves out; empty
    // when none is shown.
    QString statement_note() const;
    // The statement shown; none before a refresh found a ledger.
    const LedgerAccountReport* statement() const { return data_.get(); }
    // A statement is being read.
    bool loading() const { return loading_now_; }
    // The strip that says so.
    WorkProgress* load_progress() const { return loading_; }
    // Called on the worker before it reads, with its stop token (none by
    // default): a test holds a load there to look at the page meanwhile.
    static void set_before_load(std::function<void(const CancelToken& stop)> hook);
    // The statement as the ledger book export reads it.
    LedgerBookReport wrap_for_export() const;

    LedgerSearchEdit* ledger_picker() const { return picker_; }
    // The statement's table; null when none is shown.
    record_table::RecordTable* statement_table() const;
    // Opens the voucher of a row for editing through the window.
    void open_row_voucher(int row);

protected:
    void build_shell() override;
    void load() override;
    ExportWrite export_write() const override;
    QString export_dates_text() const override;

private:
    // What a load's worker reads: the statement and the note under it.
    struct Read {
        std::optional<LedgerAccountReport> statement;
        report_export::Note note;
        LedgerBookReport book; // the statement's lines as a ledger book
    };
    // The statement as a one-book ledger book; on any thread.
    static LedgerBookReport book_of(const LedgerAccountReport& data);
    void show_statement(JobOutcome<Read> outcome, const QString& from, const QString& to);
    void clear_scroll();
    void render_book(const LedgerAccountReport& data, const QString& note);
    // `book` is book_of(*data), or nothing without a statement.
    void set_statement(std::unique_ptr<LedgerAccountReport> data, LedgerBookReport book = {});

    std::shared_ptr<AccountTree> tree_;
    std::unique_ptr<LedgerAccountReport> data_;
    LedgerBookReport book_;
    LedgerSearchEdit* picker_ = nullptr;
    QWidget* scroll_widget_ = nullptr;
    QVBoxLayout* scroll_layout_ = nullptr;
    record_table::RecordTable* table_ = nullptr;
    WorkProgress* loading_ = nullptr;
    Job load_job_;
    // The load whose statement the page waits for: one superseded may still
    // end after it started.
    quint64 load_serial_ = 0;
    bool loading_now_ = false;
};
