// The ledger reconciliation page: its frame, the setup step with the
// imports and history lists, and the import on a job of the window.

#include "ui/reconciliation/ledger_reconciliation_page.h"

#include "core/books/fy_manager.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "core/statements/local_statement_parser.h"
#include "core/statements/statement_formats.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/kit/wheel_guard.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Kept as a string of its own because setStyleSheet replaces the whole sheet: the "Past
// reconciliations" label has to repeat this style to add its padding.
QString ledgerpage_section_style()
{
    return QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
           QStringLiteral("; font-size:11px; font-weight:bold;");
}

// A width of 0 leaves the label at its natural size; the form rows pass 120, so that their fields
// start in one column.
QLabel* ledgerpage_section(const QString& text, int width = 0)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(ledgerpage_section_style());
    if (width > 0)
        l->setFixedWidth(width);
    return l;
}

QVBoxLayout* ledgerpage_card(QVBoxLayout* into, int spacing)
{
    return page_parts::card_column(into, QMargins(20, 14, 20, 14), spacing);
}

// A narration cell, whole in its tooltip: the column is what gives way when
// the window is narrow. Escaped, as a tooltip reads markup.
record_table::Look ledgerpage_narration(const QString& text)
{
    record_table::Look look;
    if (!text.isEmpty())
        look.tooltip = QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    return look;
}

} // namespace

// ------------------------------------------------------------------ worker

LedgerImportThread::LedgerImportThread(LedgerReconciler reconciler, qint64 ledger, QString path, QString mode,
                                       QString from, QString to, bool replace, std::optional<date_order::Order> dates)
    : ledger_id(ledger), file_path(std::move(path)), sign_mode(std::move(mode)), period_from(std::move(from)),
      period_to(std::move(to)), replace_repeat(replace), date_order(dates), reconciler_(std::move(reconciler))
{
}

// Stores the statement, matches it and reports by signals alone, touching no widget. The outcome
// is finished (followed by rows_left_out if rows could not be read), local_failed, met_prior,
// dates_unsettled or error. The handlers are tried in order, so the specific outcomes must stay
// above std::exception.
void LedgerImportThread::run()
{
    try {
        Q_EMIT progress(QStringLiteral("Parsing locally\u2026"));
        ledger_reco::ImportRequest request;
        request.ledger_id = ledger_id;
        request.file_path = file_path;
        request.sign_mode = sign_mode;
        request.period_from = period_from;
        request.period_to = period_to;
        request.replace_repeat = replace_repeat;
        request.date_order = date_order;
        const qint64 id = reconciler_.import_statement(request);
        Q_EMIT progress(QStringLiteral("Matching against ledger entries\u2026"));
        const LedgerReconciler::AutoMatchResult result = reconciler_.auto_match(id);
        Q_EMIT finished(id, result);
        // The unread rows are noted on this run's own copy of the reconciler, so the page learns
        // of them only through this signal.
        if (!reconciler_.last_unread_rows.isEmpty())
            Q_EMIT rows_left_out(reconciler_.last_unread_rows);
    } catch (const ledger_reco::LocalParseFailed& e) {
        Q_EMIT local_failed(e.message());
    } catch (const ledger_reco::AlreadyImported& e) {
        // The flag picks the page's question: false leads to on_already_imported, which can open
        // the earlier statement, and true to on_repeated, which can also replace it.
        Q_EMIT met_prior(false, e.prior, e.message());
    } catch (const ledger_reco::RepeatedStatement& e) {
        Q_EMIT met_prior(true, e.prior, e.message());
    } catch (const statements::UnsettledDateOrder& e) {
        Q_EMIT dates_unsettled(int(e.order.order), e.order.example.text, e.message());
    } catch (const std::exception& e) {
        Q_EMIT error(error_text(e));
    } catch (...) {
        Q_EMIT error(QStringLiteral("The import failed."));
    }
    // Sent after success and after each handler above. The page lifts its busy state when the run
    // is over, so an early return before this line would leave it locked.
    Q_EMIT over();
}

// ------------------------------------------------------------------ page frame

LedgerReconciliationPage::LedgerReconciliationPage(const CompanySession& session, CalculatorWidget* calc,
                                                   QWidget* parent, Seams seams)
    : ScreenPage(parent), PageCore(this, session, seams), engine(session.engine), calculator(calc),
      reconciler(session), seams_(std::move(seams))
{
    // These closures read the page's members at the moment they are called, so the review actions
    // follow the ledger and statement then in hand, not the empty ones of construction.
    ledger_page::ReviewActions::Host host;
    share_with(host);
    host.tell = [this](QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* over) {
        tell(icon, title, text, over);
    };
    host.ledger = [this] { return chosen_ledger_id; };
    host.ledger_name = [this] { return ledger_name_; };
    host.period_to = [this] { return statement_to; };
    host.sign_mode = [this] { return statement_sign_mode; };
    // The order matters from here: act_through needs actions_ to exist, and apply_permissions
    // comes after build_steps because it returns at once while there is no setup page.
    actions_ = new ledger_page::ReviewActions(this, reconciler, std::move(host));
    review_policy_ = review_policy();
    act_through(actions_, &ledger_page::ReviewActions::restore_ignored);
    read_through(reconciler);
    build_steps(QStringLiteral("Ledger Reconciliation"),
                QStringLiteral("Match a party / non-bank ledger against an external statement."));
    apply_permissions();
}

// The job's handlers capture the page, so it is stopped while the page's members still exist.
LedgerReconciliationPage::~LedgerReconciliationPage() { job_.stop(); }

// Gives the review step what is particular to a party ledger: its looks, its row buttons and how
// its statement is loaded. The lambdas run later, on a click or a reload, and read actions_ and
// review_lists as they are by then.
reco_parts::ReviewPolicy LedgerReconciliationPage::review_policy()
{
    reco_parts::ReviewPolicy rp;
    rp.back_text = QStringLiteral("\u2190 Back to Setup");
    rp.spacing = 10;
    rp.make_table = [](const QStringList& headers, const QList<int>& widths) {
        return reco_parts::review_table(headers, widths, 52);
    };
    rp.widths[0] = {110, 60, 120, 130, 90, 0, 110};
    rp.widths[1] = {110, 60, 120, 0, 130, 110, 380};
    rp.widths[2] = {110, 130, 90, 130, 0, 140};
    rp.widths[3] = {110, 60, 120, 0, 130, 200, 110};
    rp.filter_placeholder = QStringLiteral("\U0001F50D Filter narration / reference\u2026");
    rp.undo_tooltip = QStringLiteral("Reverts every auto-matched row on this statement back to Unmatched. "
                                     "Manual matches and created vouchers are kept.");
    rp.narration = &ledgerpage_narration;
    rp.row_style = reco_parts::compact_button_style();
    rp.restore_text = QStringLiteral("Restore");
    // Turns a member of ReviewActions into a row action. The line is copied out of review_lists
    // first, because the action holds it by reference and a refill of the lists meanwhile would
    // leave that reference dangling.
    const auto on_line = [this](void (ledger_page::ReviewActions::*act)(const StatementLineRecord&)) {
        return [this, act](int i, const QPoint&) { (actions_->*act)(StatementLineRecord(review_lists.unmatched.at(i))); };
    };
    rp.line_actions = {
        {QStringLiteral("Add voucher"), {}, on_line(&ledger_page::ReviewActions::create_voucher)},
        {QStringLiteral("Find candidate"), {}, on_line(&ledger_page::ReviewActions::find_candidate)},
        {QStringLiteral("Split match"),
         QStringLiteral("Match this statement line to several book entries that together total its amount."),
         on_line(&ledger_page::ReviewActions::split_match)},
        {QStringLiteral("Ignore"), {}, on_line(&ledger_page::ReviewActions::ignore)}};
    rp.line_actions_spacing = 4;
    // The statement decides the review: its period and sign mode as stored.
    rp.statement = [this] { return take_statement(true); };
    // A party's balances are read with their sides, as its statement writes them.
    rp.balances_with_sides = true;
    return rp;
}

// The lists follow the picked ledger and the review follows the open statement; without an open
// statement only the lists are read again.
void LedgerReconciliationPage::refresh()
{
    refresh_history();
    if (current_statement_id)
        populate_review();
}

// ------------------------------------------------------------------ setup step

QWidget* LedgerReconciliationPage::build_setup_page()
{
    // Three cards from top to bottom: what to reconcile, the file to import, and what was imported
    // or finalised before. `card` is pointed at each new card in turn, so a widget lands in the
    // card made last before it.
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    QVBoxLayout* card = ledgerpage_card(v, 12);
    QVector<LedgerRecord> eligible;
    // Bank, cash and GST ledgers are left out of the picker; a ledger with any one of the three
    // flags is dropped.
    for (const LedgerRecord& l : tree.get_all_ledgers(true))
        if (!l.is_bank && !l.is_cash && !l.is_gst_ledger)
            eligible.append(l);
    ledger_picker =
        new FilteredLedgerSearchEdit(tree, nullptr, eligible, {}, QStringLiteral("Pick a ledger to reconcile\u2026"));
    auto* ledger_row = new QHBoxLayout;
    ledger_row->addWidget(ledgerpage_section(QStringLiteral("Ledger"), 120));
    ledger_row->addWidget(ledger_picker, 1);
    card->addLayout(ledger_row);

    card->addLayout(period_row(ledgerpage_section(QStringLiteral("Period"), 120), 34));

    auto* sign_row = new QHBoxLayout;
    sign_row->addWidget(ledgerpage_section(QStringLiteral("File POV"), 120));
    mirror_radio = new QRadioButton(QStringLiteral("Their statement (Mirror \u2014 their Dr \u2194 our Cr)"));
    same_radio = new QRadioButton(QStringLiteral("Our ledger from another system (no flip)"));
    // One of the two has to be checked from the start: on_file_dropped reads only mirror_radio and
    // takes an unchecked one to mean SAME.
    mirror_radio->setChecked(true);
    sign_group_ = new QButtonGroup(this);
    sign_group_->addButton(mirror_radio);
    sign_group_->addButton(same_radio);
    sign_row->addWidget(mirror_radio);
    sign_row->addWidget(same_radio);
    sign_row->addStretch();
    card->addLayout(sign_row);

    card = ledgerpage_card(v, 8);
    card->addWidget(ledgerpage_section(QStringLiteral("Statement file")));
    auto* hint = new QLabel(QStringLiteral("CSV and Excel statements, and PDF statements whose transactions sit in a "
                                           "ruled table (lines between the rows and columns), parse locally for free. "
                                           "Scanned PDFs and other layouts aren't yet supported here \u2014 export "
                                           "from your party's books as CSV / Excel."));
    hint->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_dim")) +
                        QStringLiteral("; font-size:10px;"));
    hint->setWordWrap(true);
    card->addWidget(hint);
    add_statement_drop(card);
    status_lbl->setTextFormat(Qt::PlainText);

    card = ledgerpage_card(v, 8);
    card->addWidget(ledgerpage_section(QStringLiteral("Imported statements for this ledger")));
    // The period column holds both dates and the arrow in full.
    imports_table = reco_parts::imports_table(QStringLiteral("Sign"), 40, {220, 80, 130, 100, 100});
    // The index is a place in `imports`, so the table and that list have to be filled together, as
    // refresh_history does.
    write_actions(imports_table, {{QStringLiteral("Delete"), {}, [this](int i, const QPoint&) {
                                        const ImportedStatement r = imports.at(i); // the list is refilled under it
                                        on_delete_statement(r.id, r);
                                    }}});
    card->addWidget(imports_table);
    auto* past = ledgerpage_section(QStringLiteral("Past reconciliations"));
    past->setStyleSheet(ledgerpage_section_style() + QStringLiteral(" padding-top:10px;"));
    card->addWidget(past);
    history_table = reco_parts::history_table({QStringLiteral("As of"), QStringLiteral("Book bal."),
                                                QStringLiteral("Stmt bal."), QStringLiteral("Finalised")},
                                               36, 100);
    card->addWidget(history_table);

    guarded_connect(ledger_picker, &FilteredLedgerSearchEdit::ledger_selected, this,
                    [this](qint64 id, const QString& name, const LedgerRecord&) { on_ledger_picked(id, name); });
    // A dropped file and one handed over from elsewhere enter through the same method, so both
    // meet its checks.
    guarded_connect(drop_zone, &DropZone::file_dropped, this, [this](const QString& path) { on_file_dropped(path); });
    guarded_connect(import_handoff_btn, &QPushButton::clicked, this, [this] { on_file_dropped(pending_file_path); });
    return reco_parts::scroll_step(body);
}

// Ignored while an import runs, since its result belongs to the ledger it was started for. Picking
// the same ledger again keeps the open review but reads the lists and the suggested period anew;
// another ledger closes the review first, quietly, as nothing went wrong.
void LedgerReconciliationPage::on_ledger_picked(qint64 ledger_id, const QString& name)
{
    if (busy_)
        return;
    // Another ledger ends the review of the last one's statement.
    if (chosen_ledger_id != ledger_id && current_statement_id)
        end_review(false);
    chosen_ledger_id = ledger_id;
    ledger_name_ = name;
    refresh_history();
    auto_fill_period();
}

// Hands fill_period the last party-cleared date of the ledger, or nothing when no line was cleared
// yet. An id of 0 counts as no ledger, as it does in refresh_history and on_file_dropped.
void LedgerReconciliationPage::auto_fill_period()
{
    if (!chosen_ledger_id || *chosen_ledger_id == 0)
        return;
    const std::optional<QString> last = reconciler.last_party_cleared_date(*chosen_ledger_id);
    fill_period(last && !last->isEmpty()
                    ? std::optional<QDate>(QDate::fromString(*last, QStringLiteral("yyyy-MM-dd")))
                    : std::nullopt);
}

// Everything is emptied before the ledger is checked, so with no ledger picked the lists stay
// blank and do not show those of the last one.
void LedgerReconciliationPage::refresh_history()
{
    imports.clear();
    imports_table->clear();
    history_table->clear();
    if (!chosen_ledger_id || *chosen_ledger_id == 0)
        return;
    imports = reconciler.recent_imports(*chosen_ledger_id);
    imports_table->show_rows(reco_parts::import_rows(imports, &ImportedStatement::sign_mode, false));
    // Keeps the stamp down to the minute: "2024-05-01T10:30:45" would show as "2024-05-01T10:30".
    // A shorter text is shown whole.
    history_table->show_rows(reco_parts::history_rows(reconciler.history_for_ledger(*chosen_ledger_id))
                                  .text([](const ReconciliationRecord& r) { return r.finalised_at.left(16); }));
}

// Asks for the right to edit, then for confirmation, and only then deletes. A refusal, a "no" or a
// failed delete returns before the review or the lists are touched. The extra warning appears only
// for a statement with matched lines, as those lose their cleared date.
void LedgerReconciliationPage::on_delete_statement(qint64 statement_id, const ImportedStatement& summary)
{
    if (!may_edit(QStringLiteral("delete a party statement")))
        return;
    const qint64 matched = summary.matched;
    const QString warning = matched != 0 ? QStringLiteral("\n\nThis statement has %1 matched line(s). Deleting it will "
                                                          "reset party_cleared_date on those lines.")
                                               .arg(matched)
                                         : QString();
    if (!confirm(QStringLiteral("Delete statement?"), delete_question(summary, warning)))
        return;
    if (!attempt(QStringLiteral("Delete failed"), [&] { reconciler.delete_statement(statement_id); }))
        return;
    // The review must not go on showing a statement that is gone. No warning is given, because the
    // user has just asked for the deletion.
    if (current_statement_id == statement_id)
        end_review(false);
    refresh_history();
}

// ------------------------------------------------------------------ import

void LedgerReconciliationPage::preload_statement(const QString& path, const QString& party_name, const QString&)
{
    // The setup step is shown even if a running import makes the next check refuse the file.
    stack_pages->setCurrentWidget(setup_page);
    if (refuse_while_busy())
        return;
    // Nothing is parsed yet: the import starts from the handoff button, once a ledger and period
    // are chosen. The party name comes from outside and is escaped, so that markup in it shows as
    // plain text.
    show_handoff(path, party_name.toHtmlEscaped(),
                 QStringLiteral("Pick the party ledger and period above, then click \u201CImport this statement\u201D."));
}

// The way into an import for both a dropped and a handed-over file. Busy state, ledger, edit right
// and period are checked in that order, and the first that fails ends the call before any pending
// state is changed.
void LedgerReconciliationPage::on_file_dropped(const QString& path)
{
    if (refuse_while_busy())
        return;
    if (!chosen_ledger_id || *chosen_ledger_id == 0) {
        tell(QMessageBox::Warning, QStringLiteral("Pick a ledger first"),
             QStringLiteral("Select a ledger before importing a statement."));
        return;
    }
    if (!may_edit(QStringLiteral("import a party statement")))
        return;
    const auto period = checked_period();
    if (!period)
        return;
    // From the handoff button `path` refers to pending_file_path itself; assigning it to itself
    // leaves it as it is.
    pending_file_path = path;
    // An answer about day and month order belongs to one file, so a new import starts without it.
    // The reruns go straight to fire_import and keep the answer.
    pending_date_order_.reset();
    // The period and sign mode travel with the run; the review takes them
    // from the stored statement once it succeeded.
    fire_import(period->first, period->second, mirror_radio->isChecked() ? ledger_reco::MIRROR : ledger_reco::SAME);
}

// Starts one run on the pending file. A ledger must be picked, as the id is read without a check
// here. A rerun comes back with the same period and sign mode, and with replace_repeat or
// pending_date_order_ changed by the user's answer.
void LedgerReconciliationPage::fire_import(const QString& period_from, const QString& period_to,
                                            const QString& sign_mode, bool replace_repeat)
{
    status_lbl->setTextFormat(Qt::PlainText);
    status_lbl->setText(QStringLiteral("Parsing locally\u2026"));
    // The run's own copy of the page's reconciler, acting for the page's user.
    auto* worker = new LedgerImportThread(reconciler, *chosen_ledger_id, pending_file_path, sign_mode, period_from,
                                          period_to, replace_repeat, pending_date_order_);
    // Set before the job starts. It disables the pickers and makes on_ledger_picked return, so the
    // chosen ledger cannot change under the run.
    set_busy(true);
    job_ = JobRunner::of(this)->place(worker, QStringLiteral("the statement import"), &LedgerImportThread::run,
                                      &LedgerImportThread::over);
    // A failure of the page's own follow-up is reported here, never thrown into Qt.
    const auto guarded = [this](const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
            slot_guard::report(this, std::current_exception());
        }
    };
    JobRunner::deliver(job_, worker, &LedgerImportThread::progress, this, [this](const QString& text) {
        status_lbl->setTextFormat(Qt::PlainText);
        status_lbl->setText(text);
    });
    JobRunner::deliver(job_, worker, &LedgerImportThread::finished, this,
                       [this, guarded](qint64 id, const LedgerReconciler::AutoMatchResult& result) {
                           guarded([&] { on_import_done(id, result); });
                       });
    JobRunner::deliver(job_, worker, &LedgerImportThread::rows_left_out, this, [this](const QStringList& rows) {
        tell(QMessageBox::Warning, QStringLiteral("Rows left out"), statements::unread_rows_text(rows));
    });
    JobRunner::deliver(job_, worker, &LedgerImportThread::local_failed, this,
                       [this, guarded](const QString& err) { guarded([&] { on_local_failed(err); }); });
    // Asked once the run is over, so that a replace can start the next one.
    auto asked_after = std::make_shared<std::function<void()>>();
    // The handler only stores the question; when_over asks it. The shared pointer lets the
    // handlers and when_over use the same slot, which stays empty if the run had nothing to ask.
    JobRunner::deliver(job_, worker, &LedgerImportThread::met_prior, this,
                       [this, asked_after, period_from, period_to, sign_mode](
                           bool repeat, const PriorStatement& prior, const QString& message) {
                           *asked_after = [this, repeat, prior, message, period_from, period_to, sign_mode] {
                               if (!repeat) {
                                   on_already_imported(prior, message);
                                   return;
                               }
                               // Only the replace flag differs in this rerun. A date order settled
                               // earlier still stands in pending_date_order_, so the user is not
                               // asked for it twice.
                               on_repeated(prior, message, [this, period_from, period_to, sign_mode] {
                                   fire_import(period_from, period_to, sign_mode, true);
                               });
                           };
                       });
    JobRunner::deliver(job_, worker, &LedgerImportThread::dates_unsettled, this,
                       [this, asked_after, period_from, period_to, sign_mode, replace_repeat](
                           int taken, const QString& example, const QString& message) {
                           // The signal carries the order as a number and the example as text, so
                           // the column's order is put together again here for the question.
                           date_order::ColumnOrder order;
                           order.order = static_cast<date_order::Order>(taken);
                           order.basis = date_order::Basis::Country;
                           order.example = date_order::read(example);
                           *asked_after = [this, order, message, period_from, period_to, sign_mode, replace_repeat] {
                               // replace_repeat is passed on as it was: a user who chose to
                               // replace and is then asked about the dates still gets the
                               // replacement.
                               on_dates_unsettled(order, message, [=, this] {
                                   fire_import(period_from, period_to, sign_mode, replace_repeat);
                               });
                           };
                       });
    JobRunner::deliver(job_, worker, &LedgerImportThread::error, this,
                       [this, guarded](const QString& msg) { guarded([&] { import_failed(msg); }); });
    JobRunner::when_over(job_, this, [this, guarded, asked_after] {
        // Busy is lifted before the question is asked. The answer may call fire_import, which sets
        // it again; in the other order this line would unlock the page while the second run is
        // under way.
        set_busy(false);
        if (*asked_after)
            guarded(*asked_after);
    });
    // Started last, when all the handlers are in place, so that no signal of the run is missed.
    job_.start();
}

// Shows the counts, then goes straight on to the review of the new statement.
void LedgerReconciliationPage::on_import_done(qint64 statement_id, const LedgerReconciler::AutoMatchResult& result)
{
    current_statement_id = statement_id;
    status_lbl->setTextFormat(Qt::PlainText);
    status_lbl->setText(QStringLiteral("Imported. Matched %1, %2 stmt unmatched, %3 book unmatched.")
                             .arg(result.matched)
                             .arg(result.unmatched_stmt)
                             .arg(result.unmatched_book));
    // The new statement shows in the list at once.
    refresh_history();
    open_statement(statement_id);
}

// Opens a stored statement for review, whether just imported or met as an earlier one. If it can
// no longer be found, take_statement has already warned and gone back to the setup step. The
// tables are filled before the opening tab is chosen and the step is shown.
void LedgerReconciliationPage::open_statement(qint64 statement_id)
{
    current_statement_id = statement_id;
    if (!take_statement(true))
        return;
    populate_review();
    tabs_tabs->setCurrentIndex(review_opening_tab());
    stack_pages->setCurrentWidget(review_step());
}

// Any answer but Open leaves the page as it was. The status line is cleared first, as it still
// holds the run's last progress text.
void LedgerReconciliationPage::on_already_imported(const PriorStatement& prior, const QString& message)
{
    status_lbl->setText(QString());
    if (reco_parts::ask_about_prior(this, seams_.ask, prior, message, false) == reco_parts::PriorAnswer::Open)
        open_statement(prior.statement_id);
}

// `replace` starts the import again with the replace flag; Open shows the earlier statement, and
// any other answer does neither.
void LedgerReconciliationPage::on_repeated(const PriorStatement& prior, const QString& message,
                                            const std::function<void()>& replace)
{
    status_lbl->setText(QString());
    const reco_parts::PriorAnswer answer = reco_parts::ask_about_prior(this, seams_.ask, prior, message, true);
    if (answer == reco_parts::PriorAnswer::Replace)
        replace();
    else if (answer == reco_parts::PriorAnswer::Open)
        open_statement(prior.statement_id);
}

void LedgerReconciliationPage::on_dates_unsettled(const date_order::ColumnOrder& order, const QString& message,
                                                   const std::function<void()>& again)
{
    status_lbl->setText(QString());
    if (const auto chosen = reco_parts::ask_date_order(this, seams_.ask, order, message)) {
        // Stored before the rerun, because fire_import takes the order from this member. Without a
        // choice nothing is imported and no new run starts.
        pending_date_order_ = chosen;
        again();
    }
}

namespace {

// The advice to export as CSV or Excel is added only for other kinds of file, such as a PDF; for a
// bank export or ".txt" the text ends after the first sentence.
QString ledgerpage_local_failed_advice(const QString& file_path)
{
    QString text = QStringLiteral("\n\nLedger reconciliation reads statements on this computer only; it has no AI "
                                  "parser.");
    // A text file's sentence names the kinds to export already.
    const QString type = statements::file_type(file_path);
    if (!statements::is_bank_export(type) && type != u".txt")
        text += QStringLiteral(" Export your party's statement as CSV or Excel and import that file.");
    return text;
}

} // namespace

// The parser's own message comes first, then advice that fits the kind of the pending file.
void LedgerReconciliationPage::on_local_failed(const QString& err)
{
    status_lbl->setText(QString());
    tell(QMessageBox::Warning, QStringLiteral("Local parse failed"),
         err + ledgerpage_local_failed_advice(pending_file_path));
}

// ------------------------------------------------------------------ state

std::optional<StatementRecord> LedgerReconciliationPage::take_statement(bool warn)
{
    // Having no statement open is an ordinary state and gives no warning, whatever `warn` says. An
    // id whose statement has gone from the database is different: it ends the review, with a
    // message if `warn` is set.
    if (!current_statement_id)
        return std::nullopt;
    std::optional<StatementRecord> s = reconciler.get_statement(*current_statement_id);
    if (!s) {
        end_review(warn);
        return std::nullopt;
    }
    // The review works from these stored values and not from the setup step's fields, which may
    // since have been changed for another import.
    statement_from = s->period_from;
    statement_to = s->period_to;
    const QString mode = s->sign_mode;
    // A statement stored without a sign mode is read as MIRROR, which is also the setup step's
    // default.
    statement_sign_mode = mode.isEmpty() ? ledger_reco::MIRROR : mode;
    return s;
}

// Leaves the review for the setup step. The id is dropped and the step changed before the message
// appears, so nothing behind the message still points at the lost statement.
void LedgerReconciliationPage::end_review(bool warn)
{
    current_statement_id.reset();
    stack_pages->setCurrentWidget(setup_page);
    if (warn)
        tell(QMessageBox::Warning, QStringLiteral("Statement not found"),
             QStringLiteral("That statement is no longer in the database."));
}

// The flag has to be set first, as apply_permissions reads it.
void LedgerReconciliationPage::set_busy(bool on)
{
    busy_ = on;
    apply_permissions();
}

// The user is kept in two places that must agree: actor_ for the page's own checks and
// reconciler.actor for what the engine does. An import already under way goes on with the
// reconciler copy it was given at its start.
void LedgerReconciliationPage::act_for(const Actor& actor)
{
    actor_ = actor;
    reconciler.actor = actor;
    apply_permissions();
}

// Brings the widgets in line with the busy state and the user's rights; both set_busy and act_for
// end here. Pickers and steps depend on busy alone, so a user without edit rights can still look,
// while the two ways to import need the right as well.
void LedgerReconciliationPage::apply_permissions()
{
    if (!setup_page)
        return; // not built yet
    const bool can = actor_.can(QStringLiteral("edit_accounts"));
    for (QWidget* w : std::initializer_list<QWidget*>{ledger_picker, period_from_edit, period_to_edit,
                                                      mirror_radio, same_radio, imports_table, review_page,
                                                      summary_page})
        if (w) // the review and summary are built on their first use
            w->setEnabled(!busy_);
    drop_zone->setEnabled(!busy_ && can);
    import_handoff_btn->setEnabled(!busy_ && can);
    // Buttons marked as writing follow the right alone; while a run is on, may_edit refuses the
    // action itself.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->property(PageCore::WRITES).toBool())
            b->setEnabled(can);
    // Row buttons read the user's rights as they are painted.
    for (RecordTable* t : findChildren<RecordTable*>())
        t->viewport()->update();
}

// While busy the answer is no, and may_change_books is not even asked.
bool LedgerReconciliationPage::may_edit(const QString& what) { return !busy_ && may_change_books(what); }
