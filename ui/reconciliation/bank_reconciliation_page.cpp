#include "ui/reconciliation/bank_reconciliation_page.h"

#include "core/books/fy_manager.h"
#include "core/books/group_lookup.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "ui/document_reader/drop_zone.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/kit/wheel_guard.h"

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
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString bankpage_style(const char* key, const char* rest)
{
    return QStringLiteral("color:") + theme::at(QString::fromLatin1(key)) + QStringLiteral("; ") +
           QString::fromLatin1(rest);
}
QString bankpage_title_style() { return bankpage_style("text_secondary", "font-size:11px; font-weight:bold;"); }
QString bankpage_status_style() { return bankpage_style("text_secondary", "font-size:11px;"); }
QString bankpage_hint_style() { return bankpage_style("text_dim", "font-size:10px;"); }

QFrame* bankpage_card(QVBoxLayout* into, int l, int t, int r, int b, int spacing, QVBoxLayout** inner)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(l, t, r, b);
    v->setSpacing(spacing);
    into->addWidget(card);
    *inner = v;
    return card;
}

QLabel* bankpage_label(const QString& text, const QString& style)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(style);
    return l;
}

// A count column of a list row; missing or empty reads 0.
int bankpage_count(const Row& r, const char* key)
{
    const QVariant v = r.value(QString::fromLatin1(key));
    return v.isNull() || v.toString().isEmpty() ? 0 : v.toInt();
}

QTableWidget* bankpage_table(const QStringList& headers, int row_height)
{
    auto* t = new QTableWidget(0, int(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setDefaultSectionSize(row_height);
    t->setMinimumHeight(120);
    return t;
}

} // namespace

BankReconciliationPage::BankReconciliationPage(Database db_in, qint64 company, AccountTree tree_in,
                                               std::shared_ptr<VoucherEngine> voucher_engine,
                                               CalculatorWidget* calculator, const Actor& actor, QWidget* parent,
                                               Seams seams)
    : QWidget(parent), db(std::move(db_in)), company_id(company), tree(std::move(tree_in)),
      reconciler(db, company_id, tree), actor_(actor), engine_(std::move(voucher_engine)), calculator_(calculator),
      seams_(std::move(seams))
{
    _build_ui();
}

BankReconciliationPage::~BankReconciliationPage() { job_.stop(); }

void BankReconciliationPage::wait_idle() const
{
    if (job_)
        job_.wait();
}

QDate BankReconciliationPage::today() const { return seams_.today ? seams_.today() : date_format::local_today(); }

QDate BankReconciliationPage::default_period_start() const { return fy_manager::current_fy_start(db, company_id, today()); }

QAbstractButton* BankReconciliationPage::ask(QMessageBox& box)
{
    if (seams_.ask)
        return seams_.ask(box);
    box.exec();
    return box.clickedButton();
}

void BankReconciliationPage::tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    ask(box);
}

bool BankReconciliationPage::confirm(const QString& title, const QString& text, QMessageBox::StandardButton def)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText); // it names files, ledgers and accounts
    box.setDefaultButton(def);
    return ask(box) == box.button(QMessageBox::Yes);
}

bool BankReconciliationPage::may_edit(const QString& what)
{
    if (actor_.can(QStringLiteral("edit_accounts")))
        return true;
    tell(QMessageBox::Warning, QStringLiteral("Not allowed"),
         QStringLiteral("You do not have permission to ") + what + QStringLiteral("."));
    return false;
}

void BankReconciliationPage::_build_ui()
{
    _stack = reco_parts::build_frame(this, QStringLiteral("Bank Reconciliation"),
                                     QStringLiteral("Match imported bank statements to your ledger entries."));
    _setup_page = _build_setup_page();
    _review_page = _build_review_page();
    _summary_page = _build_summary_page();
    _stack->addWidget(_setup_page);
    _stack->addWidget(_review_page);
    _stack->addWidget(_summary_page);
}

// ---------------------------------------------------------------- setup step

QWidget* BankReconciliationPage::_build_setup_page()
{
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    QVBoxLayout* card = nullptr;
    bankpage_card(v, 20, 20, 20, 20, 14, &card);
    QVector<PickListEntry> banks;
    for (const PickListEntry& e : tree.get_bank_cash_ledgers())
        if (e.is_bank)
            banks.append(e);
    _bank_picker = new FilteredLedgerSearchEdit(tree, nullptr, banks, group_lookup::group_ids_named(db, company_id, QStringLiteral("bank accounts")),
                                                QStringLiteral("Choose a bank account\u2026"));
    auto* row1 = new QHBoxLayout;
    auto* bank_lbl = bankpage_label(QStringLiteral("Bank Ledger"), bankpage_title_style());
    bank_lbl->setFixedWidth(150);
    row1->addWidget(bank_lbl);
    row1->addWidget(_bank_picker, 1);
    card->addLayout(row1);
    // A new company's chart has no ordinary bank account yet.
    _bank_picker->set_new_ledger_group(QStringLiteral("Bank Accounts"));
    _bank_hint_lbl = bankpage_label(QStringLiteral("No bank account in the list yet? Type its name in the box and "
                                                   "press F2 to create it."),
                                    bankpage_hint_style());
    _bank_hint_lbl->setObjectName(QStringLiteral("bank_ledger_hint"));
    _bank_hint_lbl->setWordWrap(true);
    _bank_hint_lbl->setContentsMargins(154, 0, 0, 0);
    card->addWidget(_bank_hint_lbl);
    auto* row2 = new QHBoxLayout;
    auto* period_lbl = bankpage_label(QStringLiteral("Statement Period"), bankpage_title_style());
    period_lbl->setFixedWidth(150);
    _period_from_edit = new SmartDateEdit(default_period_start());
    _period_to_edit = new SmartDateEdit(today());
    for (SmartDateEdit* e : {_period_from_edit, _period_to_edit}) {
        e->setDisplayFormat(date_format::qt_format());
        e->setFixedHeight(36);
    }
    row2->addWidget(period_lbl);
    row2->addWidget(_period_from_edit);
    row2->addWidget(new QLabel(QStringLiteral("\u2192")));
    row2->addWidget(_period_to_edit);
    row2->addStretch();
    card->addLayout(row2);

    bankpage_card(v, 20, 20, 20, 20, 10, &card);
    card->addWidget(bankpage_label(QStringLiteral("Statement file"), bankpage_title_style()));
    auto* hint = bankpage_label(QStringLiteral("CSV and Excel statements, and PDF statements whose transactions sit "
                                               "in a ruled table (lines between the rows and columns), are read on "
                                               "this computer. For any other file (scanned PDFs, PDFs without table "
                                               "lines, unusual layouts) you'll be offered the AI parser (Claude)."),
                                bankpage_hint_style());
    hint->setObjectName(QStringLiteral("statement_file_hint"));
    hint->setWordWrap(true);
    card->addWidget(hint);
    _drop = new DropZone;
    card->addWidget(_drop);
    _status_lbl = bankpage_label(QString(), bankpage_status_style());
    _status_lbl->setWordWrap(true);
    card->addWidget(_status_lbl);
    _import_handoff_btn = new QPushButton(QStringLiteral("\u2B07  Import this statement"));
    _import_handoff_btn->setObjectName(QStringLiteral("btn_primary"));
    _import_handoff_btn->hide();
    card->addWidget(_import_handoff_btn);

    bankpage_card(v, 20, 16, 20, 16, 8, &card);
    card->addWidget(bankpage_label(QStringLiteral("Or connect a live bank feed (US)"), bankpage_title_style()));
    auto* feed_row = new QHBoxLayout;
    _feed_connect_btn = new QPushButton(QStringLiteral("\U0001F517  Connect feed (SimpleFIN)"));
    _feed_refresh_btn = new QPushButton(QStringLiteral("\u27F3  Refresh feed"));
    feed_row->addWidget(_feed_connect_btn);
    feed_row->addWidget(_feed_refresh_btn);
    feed_row->addStretch();
    card->addLayout(feed_row);
    _feed_status = bankpage_label(QString(), bankpage_status_style());
    _feed_status->setWordWrap(true);
    card->addWidget(_feed_status);

    bankpage_card(v, 20, 16, 20, 16, 8, &card);
    card->addWidget(bankpage_label(QStringLiteral("Imported statements for this bank"), bankpage_title_style()));
    _imports_table = bankpage_table({QStringLiteral("File"), QStringLiteral("Period"), QStringLiteral("Method"),
                                     QStringLiteral("Lines (m / u / o)"), QStringLiteral("Status"), QString()},
                                    44);
    QHeaderView* h = _imports_table->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    const int widths[] = {180, 70, 130, 100, 100};
    for (int c = 1; c <= 5; ++c) {
        h->setSectionResizeMode(c, QHeaderView::Interactive);
        _imports_table->setColumnWidth(c, widths[c - 1]);
    }
    table_utils::make_sortable(_imports_table);
    card->addWidget(_imports_table);

    bankpage_card(v, 20, 16, 20, 16, 8, &card);
    card->addWidget(bankpage_label(QStringLiteral("Past reconciliations for this bank"), bankpage_title_style()));
    _history_table = bankpage_table({QStringLiteral("As of"), QStringLiteral("Book bal."), QStringLiteral("Stmt bal."),
                                     QStringLiteral("Matched / Unmatched (s/b)"), QStringLiteral("Finalised")},
                                    40);
    _history_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The longest header keeps its words; the others share what is left.
    _history_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    table_utils::make_sortable(_history_table);
    card->addWidget(_history_table);
    v->addStretch();

    guarded_connect(_bank_picker, &FilteredLedgerSearchEdit::ledger_selected, this,
                    [this](qint64 id, const QString& name, const LedgerRecord&) { _on_bank_picked(id, name); });
    guarded_connect(_drop, &DropZone::file_dropped, this, [this](const QString& path) { _on_file_dropped(path); });
    guarded_connect(_import_handoff_btn, &QPushButton::clicked, this, [this] { _on_file_dropped(_pending_file_path); });
    guarded_connect(_feed_connect_btn, &QPushButton::clicked, this, [this] { _open_feed_connect(); });
    guarded_connect(_feed_refresh_btn, &QPushButton::clicked, this, [this] { _refresh_feed(); });

    auto* scroll = new QScrollArea;
    wheel_guard::guard_wheel(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(body);
    return scroll;
}

void BankReconciliationPage::_on_bank_picked(qint64 ledger_id, const QString& name)
{
    if (busy_)
        return;
    if (_bank_ledger_id != ledger_id) {
        _last_resume_prompt_for.reset();
        // Another bank ends the review of the last one's statement.
        _statement_id.reset();
    }
    _bank_ledger_id = ledger_id;
    _bank_ledger_name = name;
    _refresh_history();
    _auto_fill_period();
}

void BankReconciliationPage::_auto_fill_period()
{
    if (!_bank_ledger_id)
        return;
    const std::optional<QString> last = reconciler.last_cleared_date(*_bank_ledger_id);
    QDate start;
    if (last) {
        const QDate d = QDate::fromString(*last, Qt::ISODate);
        start = d.isValid() ? d.addDays(1) : _period_from_edit->date();
    } else {
        start = default_period_start();
    }
    _period_from_edit->setDate(start);
    _period_to_edit->setDate(today());
}

std::optional<std::pair<QString, QString>> BankReconciliationPage::checked_period()
{
    const QDate from = _period_from_edit->date();
    const QDate to = _period_to_edit->date();
    if (from > to) {
        tell(QMessageBox::Warning, QStringLiteral("Invalid period"), QStringLiteral("The period start is after its end."));
        return std::nullopt;
    }
    return std::make_pair(from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd")));
}

void BankReconciliationPage::set_busy(bool on)
{
    busy_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{_bank_picker, _period_from_edit, _period_to_edit, _drop,
                                                      _import_handoff_btn, _feed_connect_btn, _feed_refresh_btn,
                                                      _imports_table})
        w->setEnabled(!on);
}

// ------------------------------------------------- imports, history, resume

void BankReconciliationPage::_refresh_history() { refill_lists(true); }

void BankReconciliationPage::refill_lists(bool offer_resume)
{
    _history_table->setRowCount(0);
    _imports_table->setRowCount(0);
    if (!_bank_ledger_id)
        return;
    _imports_table->setSortingEnabled(false);
    _history_table->setSortingEnabled(false);

    const QVector<Row> imports = reconciler.recent_imports(*_bank_ledger_id);
    _imports_table->setRowCount(int(imports.size()));
    std::optional<Row> candidate;
    for (int i = 0; i < imports.size(); ++i) {
        const Row& r = imports[i];
        const bool in_progress = bankpage_count(r, "finalised") == 0;
        if (in_progress && !candidate)
            candidate = r;
        _imports_table->setItem(i, 0, new QTableWidgetItem(r.text(u"file_name")));
        _imports_table->setItem(i, 1, new QTableWidgetItem(r.text(u"period_from") + QStringLiteral("  \u2192  ") +
                                                           r.text(u"period_to")));
        _imports_table->setItem(i, 2, new QTableWidgetItem(r.text(u"import_method")));
        _imports_table->setItem(i, 3, new QTableWidgetItem(QStringLiteral("%1 / %2 / %3")
                                                               .arg(bankpage_count(r, "matched"))
                                                               .arg(bankpage_count(r, "unmatched"))
                                                               .arg(bankpage_count(r, "resolved_other"))));
        auto* status = new QTableWidgetItem(in_progress ? QStringLiteral("In progress") : QStringLiteral("Finalised"));
        if (in_progress)
            status->setForeground(QColor(theme::at(QStringLiteral("warning"))));
        _imports_table->setItem(i, 4, status);

        auto* cell = new QWidget;
        auto* hl = new QHBoxLayout(cell);
        hl->setContentsMargins(6, 0, 6, 0);
        hl->setSpacing(4);
        const qint64 id = r.integer(u"id");
        if (in_progress) {
            QPushButton* resume = _compact_btn(QStringLiteral("Resume \u25B8"));
            resume->setStyleSheet(QStringLiteral("QPushButton { background:") + theme::at(QStringLiteral("accent")) +
                                  QStringLiteral("; color:white; border:none; border-radius:5px; padding:0px 10px; "
                                                 "font-size:11px; font-weight:bold; min-height:0; }"
                                                 "QPushButton:hover { background:") +
                                  theme::at(QStringLiteral("accent_hover")) + QStringLiteral("; }"));
            guarded_connect(resume, &QPushButton::clicked, this, [this, id, r] { _on_resume_statement(id, r); });
            hl->addWidget(resume);
        }
        QPushButton* more = _compact_btn(QStringLiteral("\u22EF"));
        more->setToolTip(QStringLiteral("More actions"));
        // The ellipsis already says "menu"; the drop arrow would sit on it.
        more->setStyleSheet(more->styleSheet() + QStringLiteral(" QPushButton::menu-indicator { image:none; width:0px; }"));
        auto* menu = new QMenu(more);
        QAction* del = menu->addAction(QStringLiteral("\U0001F5D1  Delete"));
        guarded_connect(del, &QAction::triggered, this, [this, id, r] { _on_delete_statement(id, r); });
        more->setMenu(menu);
        hl->addWidget(more);
        hl->addStretch();
        reco_parts::set_button_cell(_imports_table, i, 5, cell);
    }

    if (offer_resume && candidate && _bank_ledger_id != _last_resume_prompt_for) {
        _last_resume_prompt_for = _bank_ledger_id;
        const Row& c = *candidate;
        QMessageBox box(this);
        box.setWindowTitle(QStringLiteral("Resume reconciliation?"));
        box.setIcon(QMessageBox::Question);
        box.setTextFormat(Qt::RichText);
        // Rich text on purpose: every name from the books or the file is escaped.
        box.setText(QStringLiteral("You have an in-progress reconciliation for <b>") +
                    _bank_ledger_name.toHtmlEscaped() + QStringLiteral("</b>."));
        box.setInformativeText(QStringLiteral("File: <i>") + c.text(u"file_name").toHtmlEscaped() +
                               QStringLiteral("</i><br>Period: ") + c.text(u"period_from").toHtmlEscaped() +
                               QStringLiteral(" \u2192 ") + c.text(u"period_to").toHtmlEscaped() +
                               QStringLiteral("<br><b>%1</b> of <b>%2</b> lines already done.")
                                   .arg(bankpage_count(c, "matched") + bankpage_count(c, "resolved_other"))
                                   .arg(bankpage_count(c, "total_lines")));
        QPushButton* resume = box.addButton(QStringLiteral("Resume \u25B8"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Start fresh"), QMessageBox::RejectRole);
        if (ask(box) == resume)
            _on_resume_statement(c.integer(u"id"), c);
    }

    const QVector<Row> history = reconciler.history_for_ledger(*_bank_ledger_id);
    _history_table->setRowCount(int(history.size()));
    for (int i = 0; i < history.size(); ++i) {
        const Row& r = history[i];
        _history_table->setItem(i, 0, new table_utils::DateTableItem(r.text(u"as_of_date")));
        _history_table->setItem(i, 1, new table_utils::NumericTableItem(fmt_money(r.real(u"book_balance")), r.real(u"book_balance")));
        _history_table->setItem(i, 2, reco_parts::history_statement_balance_cell(
                                          r.is_null(u"statement_closing") ? std::nullopt
                                                                          : std::optional<double>(r.real(u"statement_balance"))));
        _history_table->setItem(i, 3, new QTableWidgetItem(QStringLiteral("%1  /  %2 s \u00B7 %3 b")
                                                               .arg(bankpage_count(r, "matched_count"))
                                                               .arg(bankpage_count(r, "unmatched_stmt_count"))
                                                               .arg(bankpage_count(r, "unmatched_book_count"))));
        _history_table->setItem(i, 4, new QTableWidgetItem(r.text(u"finalised_at").left(16)));
    }
    _imports_table->setSortingEnabled(true);
    _history_table->setSortingEnabled(true);
}

void BankReconciliationPage::take_statement(const Row& s)
{
    _bank_ledger_id = s.integer(u"bank_ledger_id");
    _period_from = s.text(u"period_from");
    _period_to = s.text(u"period_to");
}

void BankReconciliationPage::_on_resume_statement(qint64 statement_id, const Row&)
{
    const std::optional<Row> s = reconciler.get_statement(statement_id);
    if (!s) {
        tell(QMessageBox::Warning, QStringLiteral("Cannot resume"),
             QStringLiteral("That statement is no longer in the database."));
        return;
    }
    _statement_id = statement_id;
    take_statement(*s);
    const QDate from = QDate::fromString(_period_from, QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(_period_to, QStringLiteral("yyyy-MM-dd"));
    if (from.isValid())
        _period_from_edit->setDate(from);
    if (to.isValid())
        _period_to_edit->setDate(to);
    _populate_review();
    _tabs->setCurrentIndex(_review_opening_tab);
    _stack->setCurrentWidget(_review_page);
}

void BankReconciliationPage::_on_delete_statement(qint64 statement_id, const Row& summary)
{
    if (busy_ || !may_edit(QStringLiteral("delete a bank statement")))
        return;
    const int matched = bankpage_count(summary, "matched");
    const QString warning =
        matched > 0 ? QStringLiteral("\n\nThis statement has %1 matched line(s). Deleting it will reset the "
                                     "cleared-date on those voucher lines (the vouchers themselves are kept).")
                          .arg(matched)
                    : QString();
    if (!confirm(QStringLiteral("Delete statement?"),
                 QStringLiteral("Delete '") + summary.text(u"file_name") + QStringLiteral("' (") +
                     summary.text(u"period_from") + QStringLiteral(" \u2192 ") + summary.text(u"period_to") +
                     QStringLiteral(")?") + warning,
                 QMessageBox::No))
        return;
    try {
        reconciler.delete_statement(statement_id, actor_);
    } catch (const UserError& e) {
        tell(QMessageBox::Critical, QStringLiteral("Delete failed"), e.message());
        return;
    } catch (const std::exception& e) {
        tell(QMessageBox::Critical, QStringLiteral("Delete failed"), QString::fromUtf8(e.what()));
        return;
    }
    if (_statement_id == statement_id)
        _statement_id.reset();
    _refresh_history();
}

// ------------------------------------------------------------------- import

void BankReconciliationPage::preload_statement(const QString& path, const QString& bank_name,
                                               const QString& account_number)
{
    _stack->setCurrentWidget(_setup_page);
    if (busy_) {
        _status_lbl->setText(QStringLiteral("An import is already running; wait for it to finish."));
        return;
    }
    _pending_file_path = path;
    flags_ = {};
    QStringList detected;
    if (!bank_name.isEmpty())
        detected << bank_name.toHtmlEscaped();
    if (!account_number.isEmpty())
        detected << QStringLiteral("A/c ") + account_number.toHtmlEscaped();
    QStringList lines{QStringLiteral("\U0001F4C4  Statement from the inbox: <b>") +
                      QFileInfo(path).fileName().toHtmlEscaped() + QStringLiteral("</b>")};
    if (!detected.isEmpty())
        lines << QStringLiteral("Detected: ") + detected.join(QStringLiteral(" \u00B7 "));
    lines << QStringLiteral("Pick the bank account and period above, then click \u201CImport this statement\u201D.");
    _status_lbl->setTextFormat(Qt::RichText);
    _status_lbl->setText(lines.join(QStringLiteral("<br>")));
    _import_handoff_btn->setVisible(true);
}

void BankReconciliationPage::_on_file_dropped(const QString& path)
{
    if (busy_) {
        _status_lbl->setTextFormat(Qt::PlainText);
        _status_lbl->setText(QStringLiteral("An import is already running; wait for it to finish."));
        return;
    }
    if (!_bank_ledger_id) {
        tell(QMessageBox::Warning, QStringLiteral("Pick a bank first"),
             QStringLiteral("Select a bank ledger before importing a statement."));
        return;
    }
    if (!may_edit(QStringLiteral("import a bank statement")))
        return;
    const auto period = checked_period();
    if (!period)
        return;
    _pending_file_path = path;
    flags_ = {};
    _fire_import();
}

void BankReconciliationPage::_fire_import(const bank_page::ImportFlags& flags)
{
    const auto period = std::make_pair(_period_from_edit->date().toString(QStringLiteral("yyyy-MM-dd")),
                                       _period_to_edit->date().toString(QStringLiteral("yyyy-MM-dd")));
    flags_.add(flags);
    _status_lbl->setTextFormat(Qt::PlainText);
    _status_lbl->setText(flags_.allow_ai ? QStringLiteral("Sending to AI\u2026") : QStringLiteral("Parsing locally\u2026"));
    bank_page::ImportRequest request{db,          company_id,         *_bank_ledger_id, _pending_file_path,
                                     period.first, period.second,     flags_,           reconciler.ai_reader,
                                     actor_};
    set_busy(true);
    job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the statement import"),
        [request](const CancelToken&) { return bank_page::run_statement_import(request); },
        [this](JobOutcome<bank_page::ImportOutcome> outcome) {
            set_busy(false);
            if (!outcome.ok()) {
                _on_import_error(outcome.error);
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
        _on_import_done(o.statement_id, o.result, o.check, o.lists ? &*o.lists : nullptr);
        if (const QStringList notes = o.statement ? bank_page::reader_notes(*o.statement) : QStringList(); !notes.isEmpty())
            _status_lbl->setText(_status_lbl->text() + QStringLiteral("  |  ") + notes.join(u' '));
        if (!o.unread.isEmpty())
            tell(QMessageBox::Warning, QStringLiteral("Rows left out"), statements::unread_rows_text(o.unread));
        return;
    case K::LocalFailed:
        _on_local_failed(o.first);
        return;
    case K::AccountUnset:
        _on_account_unset(o.first);
        return;
    case K::AccountMismatch:
        _on_account_mismatch(o.first, o.second);
        return;
    case K::BankNameMismatch:
        _on_bank_name_mismatch(o.first, o.second);
        return;
    case K::Unverified:
        _on_unverified(o.first);
        return;
    case K::BalanceMismatch:
        if (o.check)
            _on_balance_mismatch(*o.check, o.unread);
        return;
    case K::AlreadyImported:
        if (o.prior)
            _on_already_imported(*o.prior, o.first);
        return;
    case K::Repeated:
        if (o.prior)
            _on_repeated(*o.prior, o.first);
        return;
    case K::Error:
        _on_import_error(o.first);
        return;
    }
}

void BankReconciliationPage::_on_import_done(qint64 statement_id, const bank_reco::AutoMatchResult& result,
                                             const std::optional<bank_reco::BalanceCheck>& check,
                                             const bank_page::ReviewLists* lists)
{
    _statement_id = statement_id;
    _status_lbl->setTextFormat(Qt::PlainText);
    _status_lbl->setText(bank_page::import_done_text(result, check));
    _show_extract_banner(check);
    // The new statement shows in the list; it is under review already.
    refill_lists(false);
    if (lists)
        show_review(*lists);
    else
        _populate_review();
    _tabs->setCurrentIndex(_review_opening_tab);
    _stack->setCurrentWidget(_review_page);
}

void BankReconciliationPage::_on_import_error(const QString& msg)
{
    _status_lbl->setText(QString());
    tell(QMessageBox::Critical, QStringLiteral("Import failed"), msg);
}
