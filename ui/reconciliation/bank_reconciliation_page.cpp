/*
 * Takes a bank reconciliation from a setup step, where bank, period and file or feed are chosen,
 * to a review step that shows the matched and unmatched lines of one stored statement. A file goes
 * through on_file_dropped and fire_import to a worker job, and its outcome comes back to
 * on_import_outcome, which opens the review or asks a question and may run the import again with
 * more flags. `bank_ledger_id` and `current_statement_id` say what is being worked on, and
 * `flags_` keeps the confirmations given for the file at hand. `busy_` holds off picks, deletions
 * and further imports while a job runs. Table rows are found again by their index in `imports` and
 * `review_lists`, so list and table have to be filled together.
 */
#include "ui/reconciliation/bank_reconciliation_page.h"

#include "core/books/fy_manager.h"
#include "core/books/group_lookup.h"
#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table_actions.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/kit/wheel_guard.h"
#include "ui/kit/work_progress.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString bankpage_style(const char* key, const char* rest)
{
    // The colour is looked up at the time of the call. The string does not follow a later theme
    // switch by itself; a widget that should do so needs its sheet built again, as the banner's
    // is.
    return QStringLiteral("color:") + theme::at(QString::fromLatin1(key)) + QStringLiteral("; ") +
           QString::fromLatin1(rest);
}
QString bankpage_title_style() { return bankpage_style("text_secondary", "font-size:11px; font-weight:bold;"); }
QString bankpage_status_style() { return bankpage_style("text_secondary", "font-size:11px;"); }
QString bankpage_hint_style() { return bankpage_style("text_dim", "font-size:10px;"); }

QLabel* bankpage_label(const QString& text, const QString& style)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(style);
    return l;
}

// Round half to even, as the matched share is written.
long long bankpage_round_even(double x)
{
    // 12.5 gives f = 12 and d = 0.5, and as 12 is even it stays 12; 13.5 goes up from the odd 13
    // to 14; 12.6 goes up by the first test alone. The floor keeps d from 0 up to but not
    // including 1.
    const double f = std::floor(x);
    const double d = x - f;
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0))
        return static_cast<long long>(f) + 1;
    return static_cast<long long>(f);
}

RecordTable* bankpage_review_table(const QStringList& headers, const QList<int>& widths)
{
    RecordTable* t = reco_parts::review_table(headers, widths, 32);
    // Fixed rows cannot be dragged by the user or stretched by their contents.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->setAlternatingRowColors(true);
    t->setStyleSheet(QStringLiteral("QTableView::item { padding: 2px 8px; }QHeaderView::section { padding: 4px 8px; }"));
    return t;
}

} // namespace

BankReconciliationPage::BankReconciliationPage(const CompanySession& session, CalculatorWidget* calculator,
                                               QWidget* parent, Seams seams)
    : QWidget(parent), PageCore(this, session, seams), reconciler(session), calculator_(calculator),
      seams_(std::move(seams)), session_(session)
{
    // PageCore is handed `seams` before the initialiser list moves it into seams_; base classes
    // are initialised ahead of members, so the copy it reads has not been emptied yet.
    bank_page::ReviewActions::Host host;
    share_with(host);
    host.tell = [this](QMessageBox::Icon icon, const QString& title, const QString& text) { tell(icon, title, text); };
    host.ask = seams_.ask;
    // These lambdas read the members when they are called, not now. No bank or statement is chosen
    // yet, and both change while the page lives.
    host.statement = [this] { return statement_under_review(); };
    host.ledger = [this] { return bank_ledger_id; };
    host.ledger_name = [this] { return bank_ledger_name_; };
    actions_ = new bank_page::ReviewActions(this, reconciler, tree, std::move(host));
    review_policy_ = review_policy();
    act_through(actions_, &bank_page::ReviewActions::unignore);
    read_through(reconciler);
    // The steps are built last, once the actions and the review policy they work with are in
    // place.
    build_steps(QStringLiteral("Bank Reconciliation"),
                QStringLiteral("Match imported bank statements to your ledger entries."));
}

// The destructor's body runs before the members and child widgets go, so the job is stopped while
// the progress strip and the page its callbacks use still exist. The feed panel runs on the same
// job_, so this covers a feed run too.
BankReconciliationPage::~BankReconciliationPage() { job_.stop(); }

// ---------------------------------------------------------------- setup step

QWidget* BankReconciliationPage::build_setup_page()
{
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    // `card` is pointed at a new card's column for each section, so the place of an add call
    // between these assignments decides which card the row lands in.
    QVBoxLayout* card = page_parts::card_column(v, QMargins(20, 20, 20, 20), 14);
    QVector<PickListEntry> banks;
    // Entries not marked as banks, such as cash ledgers, are left out of the picker.
    for (const PickListEntry& e : tree.get_bank_cash_ledgers())
        if (e.is_bank)
            banks.append(e);
    bank_picker = new FilteredLedgerSearchEdit(tree, nullptr, banks, group_lookup::group_ids_named(db, company_id, QStringLiteral("bank accounts")),
                                                QStringLiteral("Choose a bank account\u2026"));
    auto* row1 = new QHBoxLayout;
    auto* bank_lbl = bankpage_label(QStringLiteral("Bank Ledger"), bankpage_title_style());
    bank_lbl->setFixedWidth(150);
    row1->addWidget(bank_lbl);
    row1->addWidget(bank_picker, 1);
    card->addLayout(row1);
    // A new company's chart has no ordinary bank account yet.
    bank_picker->set_new_ledger_group(QStringLiteral("Bank Accounts"));
    bank_hint_lbl_ = bankpage_label(QStringLiteral("No bank account in the list yet? Type its name in the box and "
                                                   "press F2 to create it."),
                                    bankpage_hint_style());
    bank_hint_lbl_->setObjectName(QStringLiteral("bank_ledger_hint"));
    bank_hint_lbl_->setWordWrap(true);
    // The left margin clears the 150 pixel label column, which puts the hint under the picker and
    // not under its label.
    bank_hint_lbl_->setContentsMargins(154, 0, 0, 0);
    card->addWidget(bank_hint_lbl_);
    auto* period_lbl = bankpage_label(QStringLiteral("Statement Period"), bankpage_title_style());
    period_lbl->setFixedWidth(150);
    card->addLayout(period_row(period_lbl, 36));

    card = page_parts::card_column(v, QMargins(20, 20, 20, 20), 10);
    card->addWidget(bankpage_label(QStringLiteral("Statement file"), bankpage_title_style()));
    auto* hint = bankpage_label(QStringLiteral("CSV and Excel statements, and PDF statements whose transactions sit "
                                               "in a ruled table (lines between the rows and columns), are read on "
                                               "this computer. For any other file (scanned PDFs, PDFs without table "
                                               "lines, unusual layouts) you'll be offered the AI parser (Claude)."),
                                bankpage_hint_style());
    hint->setObjectName(QStringLiteral("statement_file_hint"));
    hint->setWordWrap(true);
    card->addWidget(hint);
    add_statement_drop(card);

    card = page_parts::card_column(v, QMargins(20, 16, 20, 16), 8);
    // Only a company whose banks the provider serves is offered the feed.
    feed_card = card->parentWidget();
    // Hiding the card's widget takes its title, buttons and status line with it. The buttons are
    // made all the same, because the feed panel is built on them and set_busy reaches them through
    // it.
    if (!bank_feed::serves_country(country::active_profile().code))
        feed_card->hide();
    card->addWidget(bankpage_label(QStringLiteral("Or connect a live bank feed"), bankpage_title_style()));
    auto* feed_row = new QHBoxLayout;
    auto* feed_connect_btn = new QPushButton(QStringLiteral("\U0001F517  Connect feed (SimpleFIN)"));
    auto* feed_refresh_btn = new QPushButton(QStringLiteral("\u27F3  Refresh feed"));
    feed_row->addWidget(feed_connect_btn);
    feed_row->addWidget(feed_refresh_btn);
    feed_row->addStretch();
    card->addLayout(feed_row);
    auto* feed_status = bankpage_label(QString(), bankpage_status_style());
    feed_status->setWordWrap(true);
    card->addWidget(feed_status);
    bank_page::FeedPanel::Host host;
    host.busy = [this] { return busy_; };
    host.ledger = [this] { return bank_ledger_id; };
    host.may_edit = [this](const QString& what) { return may_edit(what); };
    host.tell = [this](QMessageBox::Icon icon, const QString& title, const QString& text) { tell(icon, title, text); };
    host.period = [this] { return checked_period(); };
    host.set_busy = [this](bool on) { set_busy(on); };
    // The panel works through the page's own job handle and busy flag, so a feed run and a file
    // import hold each other off.
    host.job = &job_;
    host.review = [this](const std::optional<StatementRecord>& statement, qint64 statement_id,
                         const bank_reco::AutoMatchResult& result,
                         const std::optional<bank_reco::BalanceCheck>& check, const bank_page::ReviewLists* lists) {
        // The statement's ledger is taken over first, since on_import_done refills the lists for
        // whatever bank_ledger_id holds.
        if (statement)
            take_statement(*statement);
        on_import_done(statement_id, result, check, lists);
    };
    feed_ = new bank_page::FeedPanel(this, session_, reconciler, feed_connect_btn, feed_refresh_btn,
                                     feed_status, std::move(host), seams_.claim, seams_.run_connect);

    card = page_parts::card_column(v, QMargins(20, 16, 20, 16), 8);
    card->addWidget(bankpage_label(QStringLiteral("Imported statements for this bank"), bankpage_title_style()));
    imports_table = reco_parts::imports_table(QStringLiteral("Method"), 44, {180, 70, 130, 100, 100});
    // "Resume ▸" on a statement still in progress, and "⋯" with the rest.
    const auto open = [this](int i) { return imports.at(i).finalised == 0; };
    new record_table::RowActions(
        imports_table, 5,
        {{QStringLiteral("Resume \u25B8"), {},
          [this](int i, const QPoint&) {
              const qint64 id = imports.at(i).id; // the list is refilled under it
              on_resume_statement(id);
          },
          {}, open,
          QStringLiteral("QPushButton { background:") + theme::at(QStringLiteral("accent")) +
              QStringLiteral("; color:white; border:none; border-radius:5px; padding:0px 10px; "
                             "font-size:11px; font-weight:bold; min-height:0; }"
                             "QPushButton:hover { background:") +
              theme::at(QStringLiteral("accent_hover")) + QStringLiteral("; }")},
         {QStringLiteral("\u22EF"), QStringLiteral("More actions"),
          [this](int i, const QPoint& at) {
              // The record is copied because popup() returns at once: the list may have been
              // refilled by the time the user clicks Delete, and the index would then point to
              // another entry or past the end.
              const ImportedStatement r = imports.at(i);
              auto* menu = new QMenu(this);
              // The page is the menu's parent, so without this attribute each opened menu would
              // stay in memory until the page goes.
              menu->setAttribute(Qt::WA_DeleteOnClose);
              QAction* del = menu->addAction(QStringLiteral("\U0001F5D1  Delete"));
              guarded_connect(del, &QAction::triggered, this, [this, r] { on_delete_statement(r.id, r); });
              menu->popup(at);
          }}},
        reco_parts::compact_button_style());
    card->addWidget(imports_table);

    card = page_parts::card_column(v, QMargins(20, 16, 20, 16), 8);
    card->addWidget(bankpage_label(QStringLiteral("Past reconciliations for this bank"), bankpage_title_style()));
    history_table = reco_parts::history_table({QStringLiteral("As of"), QStringLiteral("Book bal."),
                                                QStringLiteral("Stmt bal."), QStringLiteral("Matched / Unmatched (s/b)"),
                                                QStringLiteral("Finalised")},
                                               40, 120);
    // The longest header keeps its words; the others share what is left.
    history_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    card->addWidget(history_table);
    v->addStretch();

    guarded_connect(bank_picker, &FilteredLedgerSearchEdit::ledger_selected, this,
                    [this](qint64 id, const QString& name, const LedgerRecord&) { on_bank_picked(id, name); });
    guarded_connect(drop_zone, &DropZone::file_dropped, this, [this](const QString& path) { on_file_dropped(path); });
    // The handed-over file takes the same way in as a dropped one, and so meets the same checks of
    // bank, permission and period.
    guarded_connect(import_handoff_btn, &QPushButton::clicked, this, [this] { on_file_dropped(pending_file_path); });
    guarded_connect(feed_connect_btn, &QPushButton::clicked, this, [this] { feed_->connect_feed(); });
    guarded_connect(feed_refresh_btn, &QPushButton::clicked, this, [this] { feed_->refresh(); });
    return reco_parts::scroll_step(body);
}

void BankReconciliationPage::on_bank_picked(qint64 ledger_id, const QString& name, bool offer_resume)
{
    // A pick during a run is dropped, so the ledger the outcome comes back to is the one the run
    // was started for.
    if (busy_)
        return;
    // Compared while bank_ledger_id still holds the previous bank. Picking the same bank again
    // keeps the statement under review and does not bring back a resume question already answered;
    // the first pick of all differs from the empty optional and counts as a change.
    if (bank_ledger_id != ledger_id) {
        last_resume_prompt_for_.reset();
        // Another bank ends the review of the last one's statement.
        current_statement_id.reset();
    }
    bank_ledger_id = ledger_id;
    bank_ledger_name_ = name;
    // The way to add a bank is for those who have none chosen.
    bank_hint_lbl_->hide();
    refill_lists(offer_resume);
    auto_fill_period();
}

void BankReconciliationPage::auto_fill_period()
{
    if (!bank_ledger_id)
        return;
    const std::optional<QString> last = reconciler.last_cleared_date(*bank_ledger_id);
    // A bank with nothing cleared yet passes an empty optional on, which keeps "no last date"
    // apart from a date.
    fill_period(last ? std::optional<QDate>(QDate::fromString(*last, Qt::ISODate)) : std::nullopt);
}

void BankReconciliationPage::set_busy(bool on)
{
    // The flag stops the handlers that test it, and the disabled widgets stop the user; the two
    // have to change together. The imports table is among them so that no statement is resumed or
    // deleted from it during a run. This needs feed_, so it cannot be called before the setup page
    // is built.
    busy_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{bank_picker, period_from_edit, period_to_edit, drop_zone,
                                                      import_handoff_btn, feed_->connect_button(),
                                                      feed_->refresh_button(), imports_table})
        w->setEnabled(!on);
}

// ------------------------------------------------- imports, history, resume

void BankReconciliationPage::refresh_history() { refill_lists(true); }

void BankReconciliationPage::refill_lists(bool offer_resume)
{
    // Cleared ahead of the test for a bank, so that without one the page does not go on showing
    // the last bank's statements.
    history_table->clear();
    imports.clear();
    imports_table->clear();
    if (!bank_ledger_id)
        return;

    imports = reconciler.recent_imports(*bank_ledger_id);
    imports_table->show_rows(reco_parts::import_rows(imports, &ImportedStatement::import_method, true));
    std::optional<ImportedStatement> candidate;
    // The first statement not yet finalised is offered, in the order recent_imports gives them;
    // further open ones can still be resumed from their rows.
    for (const ImportedStatement& r : std::as_const(imports))
        if (r.finalised == 0) {
            candidate = r;
            break;
        }

    if (offer_resume && candidate && bank_ledger_id != last_resume_prompt_for_) {
        // Noted before the box opens, so that a refill while the box is up, or after "Start
        // fresh", does not ask again for this bank. Picking a different bank clears the note.
        last_resume_prompt_for_ = bank_ledger_id;
        // This refers to the local copy in `candidate`, not to an entry of `imports`, which may be
        // refilled while the modal box is open.
        const ImportedStatement& c = *candidate;
        QMessageBox box(this);
        box.setWindowTitle(QStringLiteral("Resume reconciliation?"));
        box.setIcon(QMessageBox::Question);
        box.setTextFormat(Qt::RichText);
        // Rich text on purpose: every name from the books or the file is escaped.
        box.setText(QStringLiteral("You have an in-progress reconciliation for <b>") +
                    bank_ledger_name_.toHtmlEscaped() + QStringLiteral("</b>."));
        // The arg calls bind to the last literal alone, before the pieces are joined, so a "%1" in
        // a file name is left as it is. A statement of 50 lines with 30 matched and 5 in
        // resolved_other reads "35 of 50".
        box.setInformativeText(QStringLiteral("File: <i>") + c.file_name.toHtmlEscaped() +
                               QStringLiteral("</i><br>Period: ") + c.period_from.toHtmlEscaped() +
                               QStringLiteral(" \u2192 ") + c.period_to.toHtmlEscaped() +
                               QStringLiteral("<br><b>%1</b> of <b>%2</b> lines already done.")
                                   .arg(c.matched + c.resolved_other)
                                   .arg(c.total_lines));
        QPushButton* resume = box.addButton(QStringLiteral("Resume \u25B8"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Start fresh"), QMessageBox::RejectRole);
        // "Start fresh" and closing the box both fail this comparison and leave the open statement
        // as it is.
        if (ask(box) == resume)
            on_resume_statement(c.id);
    }

    history_table->show_rows(reco_parts::history_rows(reconciler.history_for_ledger(*bank_ledger_id))
                                  .text([](const ReconciliationRecord& r) {
                                      // 40 matched, 3 unmatched on the statement and 2 in the
                                      // books read "40  /  3 s · 2 b".
                                      return QStringLiteral("%1  /  %2 s \u00B7 %3 b")
                                          .arg(r.matched_count)
                                          .arg(r.unmatched_stmt_count)
                                          .arg(r.unmatched_book_count);
                                  })
                                  .text([](const ReconciliationRecord& r) { return r.finalised_at.left(16); }));
}

void BankReconciliationPage::take_statement(const StatementRecord& s)
{
    // Brings the page's ledger and period into line with the stored statement. The period is kept
    // apart from the two date edits, which the user can change while the statement is under
    // review.
    bank_ledger_id = s.ledger_id;
    bank_hint_lbl_->hide();
    statement_from = s.period_from;
    statement_to = s.period_to;
}

void BankReconciliationPage::on_resume_statement(qint64 statement_id)
{
    // Read again by id, because the row clicked may be older than the database. If the statement
    // is gone, the page stays as it was.
    const std::optional<StatementRecord> s = reconciler.get_statement(statement_id);
    if (!s) {
        tell(QMessageBox::Warning, QStringLiteral("Cannot resume"),
             QStringLiteral("That statement is no longer in the database."));
        return;
    }
    current_statement_id = statement_id;
    take_statement(*s);
    const QDate from = QDate::fromString(statement_from, QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(statement_to, QStringLiteral("yyyy-MM-dd"));
    // A stored date that does not parse as yyyy-MM-dd leaves the edit with the date it had.
    if (from.isValid())
        period_from_edit->setDate(from);
    if (to.isValid())
        period_to_edit->setDate(to);
    // Filled before the step is shown, so that it does not come up with the lists of the statement
    // reviewed before.
    populate_review();
    tabs_tabs->setCurrentIndex(review_opening_tab());
    stack_pages->setCurrentWidget(review_step());
}

void BankReconciliationPage::on_delete_statement(qint64 statement_id, const ImportedStatement& summary)
{
    if (busy_ || !may_edit(QStringLiteral("delete a bank statement")))
        return;
    const qint64 matched = summary.matched;
    // The warning appears just when something would be undone in the books: a statement without
    // matched lines has no cleared dates to reset.
    const QString warning =
        matched > 0 ? QStringLiteral("\n\nThis statement has %1 matched line(s). Deleting it will reset the "
                                     "cleared-date on those voucher lines (the vouchers themselves are kept).")
                          .arg(matched)
                    : QString();
    // No is the default, so pressing Enter does not delete.
    if (!confirm(QStringLiteral("Delete statement?"), delete_question(summary, warning), QMessageBox::No))
        return;
    // A failed deletion ends here, with the review and the lists untouched.
    if (!attempt(QStringLiteral("Delete failed"), [&] { reconciler.delete_statement(statement_id); }))
        return;
    // Left set, the id would make the next review action report a missing statement that the user
    // has just deleted here.
    if (current_statement_id == statement_id)
        current_statement_id.reset();
    refresh_history();
}

// ------------------------------------------------------------------- import

void BankReconciliationPage::preload_statement(const QString& path, const QString& bank_name,
                                               const QString& account_number)
{
    // Shown even when a run makes the next test refuse the file, so the user lands on the step
    // where that run is going on.
    stack_pages->setCurrentWidget(setup_page);
    if (refuse_while_busy())
        return;
    // Confirmations given for the last file must not let this one past its own questions.
    flags_ = {};
    QStringList detected;
    if (!bank_name.isEmpty())
        detected << bank_name.toHtmlEscaped();
    if (!account_number.isEmpty())
        detected << QStringLiteral("A/c ") + account_number.toHtmlEscaped();
    // Nothing is imported yet. The import starts with the hand-off button, once a bank and period
    // are chosen.
    show_handoff(path, detected.join(QStringLiteral(" \u00B7 ")),
                 QStringLiteral("Pick the bank account and period above, then click \u201CImport this statement\u201D."));
}

void BankReconciliationPage::on_file_dropped(const QString& path)
{
    if (refuse_while_busy())
        return;
    // The bank is checked ahead of permission and period, and fire_import relies on that: it
    // dereferences bank_ledger_id without a test.
    if (!bank_ledger_id) {
        tell(QMessageBox::Warning, QStringLiteral("Pick a bank first"),
             QStringLiteral("Select a bank ledger before importing a statement."));
        return;
    }
    if (!may_edit(QStringLiteral("import a bank statement")) || !checked_period())
        return;
    // From the hand-off button `path` is a reference to this very member; the assignment to itself
    // leaves the text as it was.
    pending_file_path = path;
    // A new file starts with no confirmations. The repeat after a question goes to fire_import
    // directly, which is how its flags survive.
    flags_ = {};
    fire_import();
}

void BankReconciliationPage::fire_import(const bank_page::ImportFlags& flags)
{
    const auto period = std::make_pair(period_from_edit->date().toString(QStringLiteral("yyyy-MM-dd")),
                                       period_to_edit->date().toString(QStringLiteral("yyyy-MM-dd")));
    // Answers add up over repeats: after a yes to the AI and then to a balance gap, the run
    // carries both, so the first question does not come back.
    flags_.add(flags);
    status_lbl->setTextFormat(Qt::PlainText);
    status_lbl->setText(flags_.allow_ai ? QStringLiteral("Sending to AI\u2026") : QStringLiteral("Parsing locally\u2026"));
    // Period, flags and path are copied on the GUI thread, and the worker reads no widget for
    // them.
    bank_page::ImportRequest request{session_,     *bank_ledger_id, pending_file_path, period.first,
                                     period.second, flags_,          reconciler.ai_reader};
    set_busy(true);
    // The strip's bar moves where the file's reader tells how far it has come.
    import_progress->start(QStringLiteral("Reading %1\u2026").arg(QFileInfo(pending_file_path).fileName()), false);
    // The lambda is mutable because the progress reporter is set on its own copy of the request;
    // it needs the cancel token, which is first at hand when the job runs.
    job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the statement import"),
        [request, strip = import_progress](const CancelToken& stop) mutable {
            request.progress = strip->reporter(stop);
            return bank_page::run_statement_import(request);
        },
        [this](JobOutcome<bank_page::ImportOutcome> outcome) {
            // The page is released before the outcome is handled. An answer may start a further
            // import, and a release after that would unlock the page in the middle of the new run;
            // a switch of ledger would also be dropped by on_bank_picked while busy_ is set.
            import_progress->finish();
            set_busy(false);
            // This is a job that failed as a whole; an error the import itself caught arrives as
            // an outcome of kind Error, and both end in import_failed.
            if (!outcome.ok()) {
                import_failed(outcome.error);
                return;
            }
            on_import_outcome(*outcome.value);
        });
}

void BankReconciliationPage::on_import_outcome(const bank_page::ImportOutcome& o)
{
    using K = bank_page::ImportOutcome;
    switch (o.kind) {
    case K::Done:
        if (o.statement)
            take_statement(*o.statement);
        // The pointer leads into the outcome and holds for this call. Null tells on_import_done to
        // read the lists itself.
        on_import_done(o.statement_id, o.result, o.check, o.lists ? &*o.lists : nullptr);
        // Added after on_import_done, which writes the status line anew and would wipe notes set
        // earlier.
        if (const QStringList notes = o.statement ? o.statement->reader_notes() : QStringList(); !notes.isEmpty())
            status_lbl->setText(status_lbl->text() + QStringLiteral("  |  ") + notes.join(u' '));
        if (!o.unread.isEmpty())
            tell(QMessageBox::Warning, QStringLiteral("Rows left out"), statements::unread_rows_text(o.unread));
        return;
    case K::Error:
        import_failed(o.first);
        return;
    default:
        break;
    }
    // A refusal: its question, then what the answer asks for.
    if (!bank_page::ImportQuestions::asks(o))
        return;
    // Takes "Parsing locally…" off the status line while the question is open.
    status_lbl->setText(QString());
    const bank_page::ImportAnswer answer =
        bank_page::ImportQuestions(
            this, [this](QMessageBox& b) { return ask(b); }, [this](QDialog& d) { return run_dialog(d); })
            .answer(o, bank_ledger_name_);
    // The switch comes before the repeat: it empties flags_ and sets the new ledger, and
    // fire_import then adds this answer's flags and reads that ledger. The other way round, the
    // file would be sent to the old bank again.
    if (answer.switch_ledger)
        pick_bank_keeping_period(answer.switch_ledger->first, answer.switch_ledger->second);
    // If both were set, the repeat would win over opening the stored statement. With neither, the
    // status line says what was not done.
    if (answer.again)
        fire_import(*answer.again);
    else if (answer.open_statement)
        open_prior(*answer.open_statement);
    else
        status_lbl->setText(bank_page::ImportQuestions::turned_down_text(o));
}

void BankReconciliationPage::pick_bank_keeping_period(qint64 ledger_id, const QString& name)
{
    // Saved because on_bank_picked fills the period for the new bank, while the file at hand still
    // belongs to the dates the user entered.
    const QDate from = period_from_edit->date();
    const QDate to = period_to_edit->date();
    bank_picker->search()->setText(name);
    bank_picker->set_selected_id(ledger_id);
    // The file at hand is what the user is after: no other statement offered.
    on_bank_picked(ledger_id, name, false);
    period_from_edit->setDate(from);
    period_to_edit->setDate(to);
    // The flags given for the last ledger are not this one's answers.
    flags_ = {};
}

void BankReconciliationPage::on_import_done(qint64 statement_id, const bank_reco::AutoMatchResult& result,
                                             const std::optional<bank_reco::BalanceCheck>& check,
                                             const bank_page::ReviewLists* lists)
{
    // Set before the lists are refilled and the review is filled, as both should find the new
    // statement as the current one.
    current_statement_id = statement_id;
    status_lbl->setTextFormat(Qt::PlainText);
    status_lbl->setText(bank_page::import_done_text(result, check));
    show_extract_banner(check);
    // The new statement shows in the list; it is under review already.
    refill_lists(false);
    // Lists read on the worker are drawn as they are; without them the review is read here, on the
    // GUI thread.
    if (lists)
        show_review(*lists);
    else
        populate_review();
    tabs_tabs->setCurrentIndex(review_opening_tab());
    stack_pages->setCurrentWidget(review_step());
}

void BankReconciliationPage::open_prior(qint64 statement_id)
{
    // No check ran: the banner of an earlier import would not be this one's.
    show_extract_banner(std::nullopt);
    on_resume_statement(statement_id);
}

QString BankReconciliationPage::extract_banner_sheet() const
{
    // Built from extract_tone_ at call time, so one function serves a new verdict and a theme
    // switch. A tone of "bad" looks up "bad_bg" for the background and "bad" for the text.
    return QStringLiteral("padding:7px 12px; border-radius:6px; font-size:12px; font-weight:600; background:%1; "
                          "color:%2;")
        .arg(theme::at(extract_tone_ + QStringLiteral("_bg")), theme::at(extract_tone_));
}

void BankReconciliationPage::show_extract_banner(const std::optional<bank_reco::BalanceCheck>& check)
{
    // The banner is created by the policy's below_top while the review step is built, so the step
    // is asked for before extract_banner is used.
    review_step();
    if (!check) {
        extract_banner->hide();
        return;
    }
    const bank_page::BannerLook look = bank_page::extract_banner_look(*check);
    // The tone is stored before the sheet is made, since extract_banner_sheet reads it from the
    // member.
    extract_tone_ = look.tone;
    extract_banner->setStyleSheet(extract_banner_sheet());
    extract_banner->setText(look.text);
    extract_banner->show();
}

// ---------------------------------------------------------------- review step

reco_parts::ReviewPolicy BankReconciliationPage::review_policy()
{
    // Gathers what this page adds to the shared review step. The lambdas run later, when the step
    // is built or used, and reach the page through `this`.
    reco_parts::ReviewPolicy rp;
    rp.back_text = QStringLiteral("\u2190 Setup");
    rp.spacing = 8;
    rp.top_spacing = 8;
    rp.top_button_height = 26;
    rp.make_table = &bankpage_review_table;
    rp.widths[0] = {110, 60, 120, 150, 90, 0, 110}; // a whole voucher number fits
    rp.widths[1] = {110, 60, 120, 0, 130, 110, 110};
    rp.widths[2] = {110, 150, 90, 130, 0, 140};
    rp.widths[3] = {110, 60, 120, 0, 130, 0, 130};
    rp.filter_placeholder = QStringLiteral("\U0001F50D Filter narration / reference \u2014 e.g. JIO, AMAZON\u2026");
    rp.undo_tooltip = QStringLiteral("Reverts every auto-matched row on this statement back to Unmatched. "
                                     "Leaves your manual matches and created vouchers alone.");
    rp.restore_text = QStringLiteral("Un-ignore");
    rp.line_actions = {{QStringLiteral("Actions"), QStringLiteral("Actions for this statement line"),
                        [this](int i, const QPoint& at) {
                            // `i` indexes the unmatched lines as they are now; the menu takes its
                            // own copy of the line, so a refill while it is open does not change
                            // what its actions work on.
                            QMenu* menu = stmt_actions_menu(review_lists.unmatched.at(i), this);
                            menu->setAttribute(Qt::WA_DeleteOnClose);
                            menu->popup(at);
                        }}};
    rp.above_top = [this](QVBoxLayout* step) { add_tiles(step); };
    rp.below_top = [this](QVBoxLayout* step) {
        extract_banner = new QLabel;
        extract_banner->setWordWrap(true);
        // Hidden until show_extract_banner gets a check: a resumed statement has none to show.
        extract_banner->hide();
        // The verdict's tone in the theme's colours, across a theme switch.
        theme_follow::follow_theme(extract_banner, [this] { return extract_banner_sheet(); });
        step->addWidget(extract_banner);
    };
    rp.selection_buttons = [this] {
        bulk_voucher_btn = new QPushButton(QStringLiteral("Create vouchers for selected \u2192"));
        guarded_connect(bulk_voucher_btn, &QPushButton::clicked, this, [this] { actions_->bulk_create_voucher(); });
        return QVector<QPushButton*>{bulk_voucher_btn};
    };
    rp.shown = [this](const bank_page::ReviewLists& lists) { show_counts(lists); };
    rp.statement = [this] { return statement_under_review(); };
    return rp;
}

void BankReconciliationPage::add_tiles(QVBoxLayout* step)
{
    try {
        // The tiles are an extra on top of the tab titles, so a failure here must not keep the
        // review step from opening.
        auto* kpis = new QHBoxLayout;
        kpis->setSpacing(12);
        kpi_matched = new bento::KPITile(QStringLiteral("Matched"), QStringLiteral("0"), QString(), QStringLiteral("good"));
        kpi_unmatched = new bento::KPITile(QStringLiteral("Unmatched \u00B7 stmt"), QStringLiteral("0"), QString(),
                                            QStringLiteral("warn"));
        kpi_book = new bento::KPITile(QStringLiteral("Unmatched \u00B7 book"), QStringLiteral("0"), QString(),
                                       QStringLiteral("warn"));
        kpi_ignored = new bento::KPITile(QStringLiteral("Ignored"), QStringLiteral("0"), QString(), QString());
        for (bento::KPITile* t : {kpi_matched, kpi_unmatched, kpi_book, kpi_ignored}) {
            t->setMaximumHeight(82);
            kpis->addWidget(t, 1);
        }
        step->addLayout(kpis);
    } catch (...) {
        // The four pointers are cleared together, even if some tiles were made; show_counts skips
        // a null tile and still sets the tabs.
        kpi_matched = kpi_unmatched = kpi_book = kpi_ignored = nullptr;
    }
}

void BankReconciliationPage::show_counts(const bank_page::ReviewLists& lists)
{
    const qsizetype m = lists.matched.size();
    const qsizetype u = lists.unmatched.size();
    const qsizetype b = lists.book.size();
    const qsizetype i = lists.ignored.size();
    // The tab titles are set outside the try block, so the counts stand there whatever happens to
    // the tiles. The indexes follow the order of the tabs: matched, statement, book, ignored.
    tabs_tabs->setTabText(0, QStringLiteral("Matched (%1)").arg(m));
    tabs_tabs->setTabText(1, QStringLiteral("Unmatched Statement (%1)").arg(u));
    tabs_tabs->setTabText(2, QStringLiteral("Unmatched Book (%1)").arg(b));
    tabs_tabs->setTabText(3, QStringLiteral("Ignored (%1)").arg(i));
    try {
        // 40 matched, 8 unmatched on the statement and 2 in the books give 4000 / 50 = 80%.
        // Ignored lines do not count in the total. The floor of 1 turns an empty review into 0%
        // instead of a division by zero; 1 of 8 is 12.5 and shows as 12%.
        const long long share = bankpage_round_even(double(m) * 100.0 / double(std::max<qsizetype>(1, m + u + b)));
        if (kpi_matched) {
            kpi_matched->set_value(QString::number(m));
            kpi_matched->set_delta(QStringLiteral("%1% of all lines").arg(share));
        }
        if (kpi_unmatched) {
            kpi_unmatched->set_value(QString::number(u));
            kpi_unmatched->set_delta(QStringLiteral("need a voucher or match"));
        }
        if (kpi_book) {
            kpi_book->set_value(QString::number(b));
            kpi_book->set_delta(QStringLiteral("vouchers w/o a bank line"));
        }
        if (kpi_ignored) {
            kpi_ignored->set_value(QString::number(i));
            kpi_ignored->set_delta(QStringLiteral("intentionally skipped"));
        }
    } catch (...) {
    }
}

QMenu* BankReconciliationPage::stmt_actions_menu(const StatementLineRecord& line, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // A QMenu does not show its actions' tooltips by default, and the one on "Split match" would
    // go unseen.
    menu->setToolTipsVisible(true);
    QAction* create = menu->addAction(QStringLiteral("\U0001F4DD  Create voucher"));
    QAction* find = menu->addAction(QStringLiteral("\U0001F50D  Find candidate"));
    QAction* split = menu->addAction(QStringLiteral("\u2797  Split match"));
    split->setToolTip(QStringLiteral("Match this bank line to several ledger entries that together total the bank "
                                     "amount (settlement scenario)."));
    menu->addSeparator();
    QAction* ignore = menu->addAction(QStringLiteral("\U0001F6AB  Ignore"));
    // The line is captured by value, because the menu stays open after this function returns and
    // its list may be refilled meanwhile.
    guarded_connect(create, &QAction::triggered, this, [this, line] { actions_->create_voucher(line); });
    guarded_connect(find, &QAction::triggered, this, [this, line] { actions_->find_candidate(line); });
    guarded_connect(split, &QAction::triggered, this, [this, line] { actions_->split_match(line); });
    guarded_connect(ignore, &QAction::triggered, this, [this, line] { actions_->ignore(line); });
    return menu;
}

std::optional<StatementRecord> BankReconciliationPage::statement_under_review()
{
    // Having no statement under review is an ordinary state and gives no message, unlike an id
    // whose statement is gone.
    if (!current_statement_id)
        return std::nullopt;
    // Read from the database at each call, so an action does not work on a statement that has been
    // deleted since the review was filled.
    std::optional<StatementRecord> s = reconciler.get_statement(*current_statement_id);
    if (s) {
        take_statement(*s);
        return s;
    }
    // Deleted in another window: the review of it ends here.
    current_statement_id.reset();
    tell(QMessageBox::Warning, QStringLiteral("Statement not found"),
         QStringLiteral("That statement is no longer in the database."));
    stack_pages->setCurrentWidget(setup_page);
    // Refilled without the resume offer, so that no second question follows straight on the
    // message.
    refill_lists(false);
    return std::nullopt;
}
