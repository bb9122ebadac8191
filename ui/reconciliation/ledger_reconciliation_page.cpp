// The ledger reconciliation page: its frame, the setup step with the
// imports and history lists, and the import on a job of the window.

#include "ui/reconciliation/ledger_reconciliation_page.h"

#include "core/books/fy_manager.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "ui/document_reader/drop_zone.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/kit/wheel_guard.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const char* const WRITES = "ledger_reco_writes";

QString ledgerpage_section_style()
{
    return QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
           QStringLiteral("; font-size:11px; font-weight:bold;");
}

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
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 14, 20, 14);
    v->setSpacing(spacing);
    into->addWidget(card);
    return v;
}

// A count of a list row; missing or empty reads 0.
int ledgerpage_count(const Row& r, const char* key)
{
    const QVariant v = r.value(QString::fromLatin1(key));
    return v.isNull() || v.toString().isEmpty() ? 0 : v.toInt();
}

const QString BUSY_TEXT = QStringLiteral("An import is already running; wait for it to finish.");

} // namespace

// ------------------------------------------------------------------ worker

LedgerImportThread::LedgerImportThread(LedgerReconciler reconciler, qint64 ledger, QString path, QString mode,
                                       QString from, QString to, Actor actor, bool replace)
    : ledger_id(ledger), file_path(std::move(path)), sign_mode(std::move(mode)), period_from(std::move(from)),
      period_to(std::move(to)), replace_repeat(replace), reconciler_(std::move(reconciler)), actor_(std::move(actor))
{
}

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
        const qint64 id = reconciler_.import_statement(request, actor_);
        Q_EMIT progress(QStringLiteral("Matching against ledger entries\u2026"));
        const LedgerReconciler::AutoMatchResult result = reconciler_.auto_match(id, actor_);
        Q_EMIT finished(id, result);
        if (!reconciler_.last_unread_rows.isEmpty())
            Q_EMIT rows_left_out(reconciler_.last_unread_rows);
    } catch (const ledger_reco::LocalParseFailed& e) {
        Q_EMIT local_failed(e.message());
    } catch (const ledger_reco::AlreadyImported& e) {
        Q_EMIT met_prior(false, e.prior, e.message());
    } catch (const ledger_reco::RepeatedStatement& e) {
        Q_EMIT met_prior(true, e.prior, e.message());
    } catch (const std::exception& e) {
        Q_EMIT error(error_text(e));
    } catch (...) {
        Q_EMIT error(QStringLiteral("The import failed."));
    }
    Q_EMIT over();
}

// ------------------------------------------------------------------ page frame

LedgerReconciliationPage::LedgerReconciliationPage(Database db_in, qint64 company, AccountTree tree_in,
                                                   std::shared_ptr<VoucherEngine> voucher_engine,
                                                   CalculatorWidget* calc, const Actor& actor, QWidget* parent,
                                                   Seams seams)
    : ScreenPage(parent), db(std::move(db_in)), company_id(company), tree(std::move(tree_in)),
      engine(std::move(voucher_engine)), calculator(calc), reconciler(db, company_id, tree), actor_(actor),
      seams_(std::move(seams))
{
    _build_ui();
    apply_permissions();
}

LedgerReconciliationPage::~LedgerReconciliationPage() { job_.stop(); }

void LedgerReconciliationPage::wait_idle() const
{
    if (job_)
        job_.wait();
}

QDate LedgerReconciliationPage::today() const
{
    return seams_.today ? seams_.today() : date_format::local_today();
}

QDate LedgerReconciliationPage::default_period_start() const { return fy_manager::current_fy_start(db, company_id, today()); }

QPushButton* LedgerReconciliationPage::_compact_btn(const QString& text) { return reco_parts::compact_button(text); }

QTableWidget* LedgerReconciliationPage::_make_table(const QStringList& headers, const QList<int>& widths)
{
    auto* t = new QTableWidget(0, int(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(52);
    QHeaderView* h = t->horizontalHeader();
    for (int i = 0; i < widths.size() && i < headers.size(); ++i) {
        if (widths[i] == 0) {
            h->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(i, QHeaderView::Interactive);
            t->setColumnWidth(i, widths[i]);
        }
    }
    table_utils::make_sortable(t);
    return t;
}

void LedgerReconciliationPage::_build_ui()
{
    _stack = reco_parts::build_frame(this, QStringLiteral("Ledger Reconciliation"),
                                     QStringLiteral("Match a party / non-bank ledger against an external statement."));
    _setup_page = _build_setup_page();
    _review_page = _build_review_page();
    _summary_page = _build_summary_page();
    _stack->addWidget(_setup_page);
    _stack->addWidget(_review_page);
    _stack->addWidget(_summary_page);
}

// ------------------------------------------------------------------ setup step

QWidget* LedgerReconciliationPage::_build_setup_page()
{
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    QVBoxLayout* card = ledgerpage_card(v, 12);
    QVector<LedgerRecord> eligible;
    for (const LedgerRecord& l : tree.get_all_ledgers(true))
        if (!l.is_bank && !l.is_cash && !l.is_gst_ledger)
            eligible.append(l);
    _ledger_picker =
        new FilteredLedgerSearchEdit(tree, nullptr, eligible, {}, QStringLiteral("Pick a ledger to reconcile\u2026"));
    auto* ledger_row = new QHBoxLayout;
    ledger_row->addWidget(ledgerpage_section(QStringLiteral("Ledger"), 120));
    ledger_row->addWidget(_ledger_picker, 1);
    card->addLayout(ledger_row);

    auto* period_row = new QHBoxLayout;
    period_row->addWidget(ledgerpage_section(QStringLiteral("Period"), 120));
    _period_from_edit = new SmartDateEdit(default_period_start());
    _period_to_edit = new SmartDateEdit(today());
    for (SmartDateEdit* e : {_period_from_edit, _period_to_edit}) {
        e->setDisplayFormat(date_format::qt_format());
        e->setFixedHeight(34);
    }
    period_row->addWidget(_period_from_edit);
    period_row->addWidget(new QLabel(QStringLiteral("\u2192")));
    period_row->addWidget(_period_to_edit);
    period_row->addStretch();
    card->addLayout(period_row);

    auto* sign_row = new QHBoxLayout;
    sign_row->addWidget(ledgerpage_section(QStringLiteral("File POV"), 120));
    _mirror_radio = new QRadioButton(QStringLiteral("Their statement (Mirror \u2014 their Dr \u2194 our Cr)"));
    _same_radio = new QRadioButton(QStringLiteral("Our ledger from another system (no flip)"));
    _mirror_radio->setChecked(true);
    _sign_group = new QButtonGroup(this);
    _sign_group->addButton(_mirror_radio);
    _sign_group->addButton(_same_radio);
    sign_row->addWidget(_mirror_radio);
    sign_row->addWidget(_same_radio);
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
    _drop = new DropZone;
    card->addWidget(_drop);
    _status_lbl = new QLabel;
    _status_lbl->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                               QStringLiteral("; font-size:11px;"));
    _status_lbl->setWordWrap(true);
    _status_lbl->setTextFormat(Qt::PlainText);
    card->addWidget(_status_lbl);
    _import_handoff_btn = new QPushButton(QStringLiteral("\u2B07  Import this statement"));
    _import_handoff_btn->setObjectName(QStringLiteral("btn_primary"));
    _import_handoff_btn->hide();
    card->addWidget(_import_handoff_btn);

    card = ledgerpage_card(v, 8);
    card->addWidget(ledgerpage_section(QStringLiteral("Imported statements for this ledger")));
    _imports_table = new QTableWidget(0, 6);
    _imports_table->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Period"), QStringLiteral("Sign"),
                                               QStringLiteral("Lines (m / u / o)"), QStringLiteral("Status"),
                                               QString()});
    _imports_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* h = _imports_table->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    // The period column holds both dates and the arrow in full.
    const int widths[] = {220, 80, 130, 100, 100};
    for (int c = 1; c <= 5; ++c) {
        h->setSectionResizeMode(c, QHeaderView::Interactive);
        _imports_table->setColumnWidth(c, widths[c - 1]);
    }
    _imports_table->verticalHeader()->setDefaultSectionSize(40);
    _imports_table->setMinimumHeight(120);
    table_utils::make_sortable(_imports_table);
    card->addWidget(_imports_table);
    auto* past = ledgerpage_section(QStringLiteral("Past reconciliations"));
    past->setStyleSheet(ledgerpage_section_style() + QStringLiteral(" padding-top:10px;"));
    card->addWidget(past);
    _history_table = new QTableWidget(0, 4);
    _history_table->setHorizontalHeaderLabels({QStringLiteral("As of"), QStringLiteral("Book bal."),
                                               QStringLiteral("Stmt bal."), QStringLiteral("Finalised")});
    _history_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _history_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _history_table->verticalHeader()->setDefaultSectionSize(36);
    _history_table->setMinimumHeight(100);
    table_utils::make_sortable(_history_table);
    card->addWidget(_history_table);

    guarded_connect(_ledger_picker, &FilteredLedgerSearchEdit::ledger_selected, this,
                    [this](qint64 id, const QString& name, const LedgerRecord&) { _on_ledger_picked(id, name); });
    guarded_connect(_drop, &DropZone::file_dropped, this, [this](const QString& path) { _on_file_dropped(path); });
    guarded_connect(_import_handoff_btn, &QPushButton::clicked, this, [this] { _on_file_dropped(_pending_file_path); });

    auto* scroll = new QScrollArea;
    wheel_guard::guard_wheel(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(body);
    return scroll;
}

void LedgerReconciliationPage::_on_ledger_picked(qint64 ledger_id, const QString& name)
{
    if (busy_)
        return;
    // Another ledger ends the review of the last one's statement.
    if (_ledger_id != ledger_id && _statement_id)
        end_review(false);
    _ledger_id = ledger_id;
    _ledger_name = name;
    _refresh_history();
    _auto_fill_period();
}

void LedgerReconciliationPage::_auto_fill_period()
{
    if (!_ledger_id || *_ledger_id == 0)
        return;
    const std::optional<QString> last = reconciler.last_party_cleared_date(*_ledger_id);
    QDate start;
    if (last && !last->isEmpty()) {
        const QDate d = QDate::fromString(*last, QStringLiteral("yyyy-MM-dd"));
        start = d.isValid() ? d.addDays(1) : _period_from_edit->date();
    } else {
        start = default_period_start();
    }
    _period_from_edit->setDate(start);
    _period_to_edit->setDate(today());
}

void LedgerReconciliationPage::_refresh_history()
{
    // Sorting is off while rows are written, so each lands where it is put.
    auto imports_guard = table_utils::populating(_imports_table);
    auto history_guard = table_utils::populating(_history_table);
    _imports_table->setRowCount(0);
    _history_table->setRowCount(0);
    if (!_ledger_id || *_ledger_id == 0)
        return;
    {
        const QVector<Row> imports = reconciler.recent_imports(*_ledger_id);
        for (int i = 0; i < imports.size(); ++i) {
            const Row& r = imports[i];
            _imports_table->insertRow(i);
            _imports_table->setItem(i, 0, new QTableWidgetItem(r.text(u"file_name")));
            _imports_table->setItem(i, 1, new QTableWidgetItem(r.text(u"period_from") + QStringLiteral("  \u2192  ") +
                                                               r.text(u"period_to")));
            _imports_table->setItem(i, 2, new QTableWidgetItem(r.text(u"sign_mode")));
            _imports_table->setItem(i, 3, new QTableWidgetItem(QStringLiteral("%1 / %2 / %3")
                                                                   .arg(ledgerpage_count(r, "matched"))
                                                                   .arg(ledgerpage_count(r, "unmatched"))
                                                                   .arg(ledgerpage_count(r, "resolved_other"))));
            _imports_table->setItem(i, 4, new QTableWidgetItem(ledgerpage_count(r, "finalised") != 0
                                                                   ? QStringLiteral("Finalised")
                                                                   : QStringLiteral("In progress")));
            auto* cell = new QWidget;
            auto* hl = new QHBoxLayout(cell);
            hl->setContentsMargins(6, 0, 6, 0);
            QPushButton* del = write_btn(_compact_btn(QStringLiteral("Delete")));
            const qint64 id = r.integer(u"id");
            guarded_connect(del, &QPushButton::clicked, this, [this, id, r] { _on_delete_statement(id, r); });
            hl->addWidget(del);
            hl->addStretch();
            reco_parts::set_button_cell(_imports_table, i, 5, cell);
        }
    }
    {
        const QVector<Row> history = reconciler.history_for_ledger(*_ledger_id);
        for (int i = 0; i < history.size(); ++i) {
            const Row& r = history[i];
            _history_table->insertRow(i);
            _history_table->setItem(i, 0, new table_utils::DateTableItem(r.text(u"as_of_date")));
            _history_table->setItem(
                i, 1, new table_utils::NumericTableItem(fmt_money(r.real(u"book_balance")), r.real(u"book_balance")));
            _history_table->setItem(i, 2, reco_parts::history_statement_balance_cell(
                                              r.is_null(u"statement_closing")
                                                  ? std::nullopt
                                                  : std::optional<double>(r.real(u"statement_balance"))));
            _history_table->setItem(i, 3, new QTableWidgetItem(r.text(u"finalised_at").left(16)));
        }
    }
}

void LedgerReconciliationPage::_on_delete_statement(qint64 statement_id, const Row& summary)
{
    if (!may_edit(QStringLiteral("delete a party statement")))
        return;
    const int matched = ledgerpage_count(summary, "matched");
    const QString warning = matched != 0 ? QStringLiteral("\n\nThis statement has %1 matched line(s). Deleting it will "
                                                          "reset party_cleared_date on those lines.")
                                               .arg(matched)
                                         : QString();
    if (!confirm(QStringLiteral("Delete statement?"),
                 QStringLiteral("Delete '") + summary.text(u"file_name") + QStringLiteral("' (") +
                     summary.text(u"period_from") + QStringLiteral(" \u2192 ") + summary.text(u"period_to") +
                     QStringLiteral(")?") + warning))
        return;
    try {
        reconciler.delete_statement(statement_id, actor_);
    } catch (const std::exception& e) {
        tell(QMessageBox::Critical, QStringLiteral("Delete failed"), error_text(e));
        return;
    }
    if (_statement_id == statement_id)
        end_review(false);
    _refresh_history();
}

// ------------------------------------------------------------------ import

void LedgerReconciliationPage::preload_statement(const QString& path, const QString& party_name, const QString&)
{
    _stack->setCurrentWidget(_setup_page);
    if (busy_) {
        _status_lbl->setTextFormat(Qt::PlainText);
        _status_lbl->setText(BUSY_TEXT);
        return;
    }
    _pending_file_path = path;
    // Rich text on purpose: the names from the file are escaped.
    QStringList lines{QStringLiteral("\U0001F4C4  Statement from the inbox: <b>") +
                      QFileInfo(path).fileName().toHtmlEscaped() + QStringLiteral("</b>")};
    if (!party_name.isEmpty())
        lines << QStringLiteral("Detected: ") + party_name.toHtmlEscaped();
    lines << QStringLiteral("Pick the party ledger and period above, then click \u201CImport this statement\u201D.");
    _status_lbl->setTextFormat(Qt::RichText);
    _status_lbl->setText(lines.join(QStringLiteral("<br>")));
    _import_handoff_btn->show();
}

void LedgerReconciliationPage::_on_file_dropped(const QString& path)
{
    if (busy_) {
        _status_lbl->setTextFormat(Qt::PlainText);
        _status_lbl->setText(BUSY_TEXT);
        return;
    }
    if (!_ledger_id || *_ledger_id == 0) {
        tell(QMessageBox::Warning, QStringLiteral("Pick a ledger first"),
             QStringLiteral("Select a ledger before importing a statement."));
        return;
    }
    if (!may_edit(QStringLiteral("import a party statement")))
        return;
    const QDate from = _period_from_edit->date();
    const QDate to = _period_to_edit->date();
    if (from > to) {
        tell(QMessageBox::Warning, QStringLiteral("Invalid period"), QStringLiteral("The period start is after its end."));
        return;
    }
    _pending_file_path = path;
    // The period and sign mode travel with the run; the review takes them
    // from the stored statement once it succeeded.
    _fire_import(from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd")),
                 _mirror_radio->isChecked() ? ledger_reco::MIRROR : ledger_reco::SAME);
}

void LedgerReconciliationPage::_fire_import(const QString& period_from, const QString& period_to,
                                            const QString& sign_mode, bool replace_repeat)
{
    _status_lbl->setTextFormat(Qt::PlainText);
    _status_lbl->setText(QStringLiteral("Parsing locally\u2026"));
    auto* worker = new LedgerImportThread(LedgerReconciler(db, company_id, AccountTree(db, company_id)), *_ledger_id,
                                          _pending_file_path, sign_mode, period_from, period_to, actor_,
                                          replace_repeat);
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
        _status_lbl->setTextFormat(Qt::PlainText);
        _status_lbl->setText(text);
    });
    JobRunner::deliver(job_, worker, &LedgerImportThread::finished, this,
                       [this, guarded](qint64 id, const LedgerReconciler::AutoMatchResult& result) {
                           guarded([&] { _on_import_done(id, result); });
                       });
    JobRunner::deliver(job_, worker, &LedgerImportThread::rows_left_out, this, [this](const QStringList& rows) {
        tell(QMessageBox::Warning, QStringLiteral("Rows left out"), statements::unread_rows_text(rows));
    });
    JobRunner::deliver(job_, worker, &LedgerImportThread::local_failed, this,
                       [this, guarded](const QString& err) { guarded([&] { _on_local_failed(err); }); });
    // Asked once the run is over, so that a replace can start the next one.
    auto asked_after = std::make_shared<std::function<void()>>();
    JobRunner::deliver(job_, worker, &LedgerImportThread::met_prior, this,
                       [this, asked_after, period_from, period_to, sign_mode](
                           bool repeat, const PriorStatement& prior, const QString& message) {
                           *asked_after = [this, repeat, prior, message, period_from, period_to, sign_mode] {
                               if (!repeat) {
                                   _on_already_imported(prior, message);
                                   return;
                               }
                               _on_repeated(prior, message, [this, period_from, period_to, sign_mode] {
                                   _fire_import(period_from, period_to, sign_mode, true);
                               });
                           };
                       });
    JobRunner::deliver(job_, worker, &LedgerImportThread::error, this,
                       [this, guarded](const QString& msg) { guarded([&] { _on_import_error(msg); }); });
    JobRunner::when_over(job_, this, [this, guarded, asked_after] {
        set_busy(false);
        if (*asked_after)
            guarded(*asked_after);
    });
    job_.start();
}

void LedgerReconciliationPage::_on_import_done(qint64 statement_id, const LedgerReconciler::AutoMatchResult& result)
{
    _statement_id = statement_id;
    _status_lbl->setTextFormat(Qt::PlainText);
    _status_lbl->setText(QStringLiteral("Imported. Matched %1, %2 stmt unmatched, %3 book unmatched.")
                             .arg(result.matched)
                             .arg(result.unmatched_stmt)
                             .arg(result.unmatched_book));
    // The new statement shows in the list at once.
    _refresh_history();
    open_statement(statement_id);
}

void LedgerReconciliationPage::open_statement(qint64 statement_id)
{
    _statement_id = statement_id;
    if (!take_statement(true))
        return;
    _populate_review();
    _tabs->setCurrentIndex(reco_parts::opening_tab({_matched_table->rowCount(), _unmatched_stmt_table->rowCount(),
                                                    _unmatched_book_table->rowCount(), _ignored_table->rowCount()}));
    _stack->setCurrentWidget(_review_page);
}

void LedgerReconciliationPage::_on_already_imported(const PriorStatement& prior, const QString& message)
{
    _status_lbl->setText(QString());
    if (reco_parts::ask_about_prior(this, seams_.ask, prior, message, false) == reco_parts::PriorAnswer::Open)
        open_statement(prior.statement_id);
}

void LedgerReconciliationPage::_on_repeated(const PriorStatement& prior, const QString& message,
                                            const std::function<void()>& replace)
{
    _status_lbl->setText(QString());
    const reco_parts::PriorAnswer answer = reco_parts::ask_about_prior(this, seams_.ask, prior, message, true);
    if (answer == reco_parts::PriorAnswer::Replace)
        replace();
    else if (answer == reco_parts::PriorAnswer::Open)
        open_statement(prior.statement_id);
}

void LedgerReconciliationPage::_on_local_failed(const QString& err)
{
    _status_lbl->setText(QString());
    tell(QMessageBox::Warning, QStringLiteral("Local parse failed"),
         err + QStringLiteral("\n\nLedger reconciliation only supports the local parser today. Export your party's "
                              "data as CSV / Excel."));
}

void LedgerReconciliationPage::_on_import_error(const QString& msg)
{
    _status_lbl->setText(QString());
    tell(QMessageBox::Critical, QStringLiteral("Import failed"), msg);
}

// ------------------------------------------------------------------ state

bool LedgerReconciliationPage::take_statement(bool warn)
{
    if (!_statement_id)
        return false;
    const std::optional<Row> s = reconciler.get_statement(*_statement_id);
    if (!s) {
        end_review(warn);
        return false;
    }
    _period_from = s->text(u"period_from");
    _period_to = s->text(u"period_to");
    const QString mode = s->text(u"sign_mode");
    _sign_mode = mode.isEmpty() ? ledger_reco::MIRROR : mode;
    return true;
}

void LedgerReconciliationPage::end_review(bool warn)
{
    _statement_id.reset();
    _stack->setCurrentWidget(_setup_page);
    if (warn)
        tell(QMessageBox::Warning, QStringLiteral("Statement not found"),
             QStringLiteral("That statement is no longer in the database."));
}

void LedgerReconciliationPage::set_busy(bool on)
{
    busy_ = on;
    apply_permissions();
}

void LedgerReconciliationPage::act_for(const Actor& actor)
{
    actor_ = actor;
    apply_permissions();
}

void LedgerReconciliationPage::apply_permissions()
{
    if (!_summary_page)
        return; // not built yet
    const bool can = actor_.can(QStringLiteral("edit_accounts"));
    for (QWidget* w : std::initializer_list<QWidget*>{_ledger_picker, _period_from_edit, _period_to_edit,
                                                      _mirror_radio, _same_radio, _imports_table, _review_page,
                                                      _summary_page})
        w->setEnabled(!busy_);
    _drop->setEnabled(!busy_ && can);
    _import_handoff_btn->setEnabled(!busy_ && can);
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->property(WRITES).toBool())
            b->setEnabled(can);
}

QPushButton* LedgerReconciliationPage::write_btn(QPushButton* button)
{
    button->setProperty(WRITES, true);
    button->setEnabled(actor_.can(QStringLiteral("edit_accounts")));
    return button;
}

bool LedgerReconciliationPage::may_edit(const QString& what)
{
    if (busy_)
        return false;
    if (actor_.can(QStringLiteral("edit_accounts")))
        return true;
    tell(QMessageBox::Warning, QStringLiteral("Not allowed"),
         QStringLiteral("You do not have permission to ") + what + QStringLiteral("."));
    return false;
}

bool LedgerReconciliationPage::act(const QString& failed, const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        tell(QMessageBox::Critical, failed, error_text(e));
        return false;
    }
}

QAbstractButton* LedgerReconciliationPage::ask(QMessageBox& box)
{
    if (seams_.ask)
        return seams_.ask(box);
    box.exec();
    return box.clickedButton();
}

void LedgerReconciliationPage::tell(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* over)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, over ? over : this);
    box.setTextFormat(Qt::PlainText);
    ask(box);
}

bool LedgerReconciliationPage::confirm(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return ask(box) == box.button(QMessageBox::Yes);
}

std::optional<QString> LedgerReconciliationPage::prompt(const QString& title, const QString& label)
{
    return reco_parts::ask_text(seams_.input, this, title, label);
}

int LedgerReconciliationPage::run_dialog(QDialog& dialog)
{
    if (seams_.run_dialog)
        return seams_.run_dialog(dialog);
    return dialog.exec();
}

QString LedgerReconciliationPage::party_side(const QString& sign_mode, const QString& line_sign)
{
    if (sign_mode == ledger_reco::MIRROR)
        return line_sign == QLatin1String("CR") ? QStringLiteral("DR") : QStringLiteral("CR");
    return line_sign == QLatin1String("DR") ? QStringLiteral("DR") : QStringLiteral("CR");
}
