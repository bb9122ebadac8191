#include "ui/reconciliation/reco_page_core.h"

#include "core/books/fy_manager.h"
#include "core/platform/date_format.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/reconciliation/review_support.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace reco_parts {

PageCore::PageCore(QWidget* page, const CompanySession& session, const PageSeams& seams)
    : db(session.db), company_id(session.company_id), tree(*session.tree), actor_(session.actor), page_(page),
      core_seams_(seams)
{
}

void PageCore::wait_idle() const
{
    if (job_)
        job_.wait();
}

void PageCore::build_steps(const QString& title, const QString& subtitle)
{
    _stack = build_frame(page_, title, subtitle);
    _setup_page = _build_setup_page();
    _stack->addWidget(_setup_page);
}

QWidget* PageCore::built_step(QWidget*& step, QWidget* (PageCore::*build)())
{
    if (!step) {
        step = (this->*build)();
        _stack->addWidget(step);
        step_built();
    }
    return step;
}

QWidget* PageCore::review_step() { return built_step(_review_page, &PageCore::_build_review_page); }

QWidget* PageCore::summary_step() { return built_step(_summary_page, &PageCore::_build_summary_page); }

QDate PageCore::today() const { return core_seams_.today ? core_seams_.today() : date_format::local_today(); }

QDate PageCore::default_period_start() const { return fy_manager::current_fy_start(db, company_id, today()); }

QAbstractButton* PageCore::ask(QMessageBox& box)
{
    if (core_seams_.ask)
        return core_seams_.ask(box);
    box.exec();
    return box.clickedButton();
}

void PageCore::tell(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* over)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, over ? over : page_);
    box.setTextFormat(Qt::PlainText);
    ask(box);
}

bool PageCore::confirm(const QString& title, const QString& text, QMessageBox::StandardButton def)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, page_);
    box.setTextFormat(Qt::PlainText); // it names files, ledgers and accounts
    box.setDefaultButton(def);
    return ask(box) == box.button(QMessageBox::Yes);
}

std::optional<QString> PageCore::input(const QString& title, const QString& label)
{
    return ask_text(core_seams_.input, page_, title, label);
}

int PageCore::run_dialog(QDialog& dialog)
{
    if (core_seams_.run_dialog)
        return core_seams_.run_dialog(dialog);
    return dialog.exec();
}

bool PageCore::attempt(const QString& failed, const std::function<void()>& call)
{
    if (const auto error = bank_review::failure_of(call)) {
        tell(QMessageBox::Critical, failed, *error);
        return false;
    }
    return true;
}

bool PageCore::may_change_books(const QString& what)
{
    if (actor_.can(QStringLiteral("edit_accounts")))
        return true;
    tell(QMessageBox::Warning, QStringLiteral("Not allowed"),
         QStringLiteral("You do not have permission to ") + what + QStringLiteral("."));
    return false;
}

void PageCore::write_actions(RecordTable* table, QVector<record_table::RowAction> actions, int spacing,
                             const QString& style)
{
    for (record_table::RowAction& a : actions)
        a.enabled = [this](int) { return actor_.can(QStringLiteral("edit_accounts")) && !review_locked(); };
    new record_table::RowActions(table, table->column_count() - 1, std::move(actions), style, spacing);
}

bool PageCore::refuse_while_busy()
{
    if (!busy_)
        return false;
    _status_lbl->setTextFormat(Qt::PlainText);
    _status_lbl->setText(QStringLiteral("An import is already running; wait for it to finish."));
    return true;
}

std::optional<std::pair<QString, QString>> PageCore::checked_period()
{
    const QDate from = _period_from_edit->date();
    const QDate to = _period_to_edit->date();
    if (from > to) {
        tell(QMessageBox::Warning, QStringLiteral("Invalid period"), QStringLiteral("The period start is after its end."));
        return std::nullopt;
    }
    return std::make_pair(from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd")));
}

void PageCore::_on_import_error(const QString& msg)
{
    _status_lbl->setText(QString());
    tell(QMessageBox::Critical, QStringLiteral("Import failed"), msg);
}

// ---------------------------------------------------------------- review step

void PageCore::_apply_stmt_filter(const QString& text)
{
    _unmatched_stmt_table->records()->set_filter(text);
    _refresh_bulk_buttons();
}

void PageCore::_select_all_visible_stmt_rows() { select_shown_rows(_unmatched_stmt_table); }

void PageCore::connect_stmt_selection(QPushButton* select_all)
{
    guarded_connect(_stmt_filter, &QLineEdit::textChanged, page_, [this](const QString& t) { _apply_stmt_filter(t); });
    guarded_connect(_unmatched_stmt_table->selectionModel(), &QItemSelectionModel::selectionChanged, page_,
                    [this] { _refresh_bulk_buttons(); });
    guarded_connect(select_all, &QPushButton::clicked, page_, [this] { _select_all_visible_stmt_rows(); });
}

// ---------------------------------------------------------------- setup step

QHBoxLayout* PageCore::period_row(QLabel* label, int height)
{
    auto* row = new QHBoxLayout;
    _period_from_edit = new SmartDateEdit(default_period_start());
    _period_to_edit = new SmartDateEdit(today());
    for (SmartDateEdit* e : {_period_from_edit, _period_to_edit}) {
        e->setDisplayFormat(date_format::qt_format());
        e->setFixedHeight(height);
    }
    row->addWidget(label);
    row->addWidget(_period_from_edit);
    row->addWidget(new QLabel(QStringLiteral("\u2192")));
    row->addWidget(_period_to_edit);
    row->addStretch();
    return row;
}

void PageCore::add_statement_drop(QVBoxLayout* card)
{
    _drop = new DropZone;
    card->addWidget(_drop);
    _status_lbl = new QLabel;
    _status_lbl->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                               QStringLiteral("; font-size:11px;"));
    _status_lbl->setWordWrap(true);
    card->addWidget(_status_lbl);
    _import_handoff_btn = new QPushButton(QStringLiteral("\u2B07  Import this statement"));
    _import_handoff_btn->setObjectName(QStringLiteral("btn_primary"));
    _import_handoff_btn->hide();
    card->addWidget(_import_handoff_btn);
}

void PageCore::show_handoff(const QString& path, const QString& detected, const QString& pick)
{
    _pending_file_path = path;
    // Rich text on purpose: the names from the file are escaped.
    QStringList lines{QStringLiteral("\U0001F4C4  Statement from the inbox: <b>") +
                      QFileInfo(path).fileName().toHtmlEscaped() + QStringLiteral("</b>")};
    if (!detected.isEmpty())
        lines << QStringLiteral("Detected: ") + detected;
    lines << pick;
    _status_lbl->setTextFormat(Qt::RichText);
    _status_lbl->setText(lines.join(QStringLiteral("<br>")));
    _import_handoff_btn->show();
}

void PageCore::fill_period(const std::optional<QDate>& last_cleared)
{
    QDate start;
    if (!last_cleared)
        start = default_period_start();
    else
        start = last_cleared->isValid() ? last_cleared->addDays(1) : _period_from_edit->date();
    _period_from_edit->setDate(start);
    _period_to_edit->setDate(today());
}

QString PageCore::delete_question(const StatementFile& summary, const QString& warning)
{
    return QStringLiteral("Delete '") + summary.file_name + QStringLiteral("' (") + summary.period_from +
           QStringLiteral(" \u2192 ") + summary.period_to + QStringLiteral(")?") + warning;
}

// -------------------------------------------------------------- summary step

void PageCore::take_summary_card(const SummaryCard& card)
{
    summary_card_ = card;
    _summary_book = card.book;
    _summary_stmt = card.statement;
    _summary_diff = card.difference;
    _summary_counts = card.counts;
    _summary_notes = card.notes;
    guarded_connect(card.back, &QPushButton::clicked, page_, [this] { _stack->setCurrentWidget(review_step()); });
}

void PageCore::lock_review(const std::optional<QString>& finalised_at)
{
    _finalised_at = finalised_at;
    if (_undo_auto_btn)
        _undo_auto_btn->setVisible(!review_locked());
    if (_finalise_btn)
        _finalise_btn->setVisible(!review_locked());
    _refresh_bulk_buttons();
    for (RecordTable* t : {_matched_table, _unmatched_stmt_table, _unmatched_book_table, _ignored_table})
        if (t)
            t->viewport()->update();
}

QString PageCore::review_summary_text(const QString& counts) const
{
    if (!review_locked())
        return counts;
    return QStringLiteral("  \U0001F512 Finalised on %1 \u2014 read-only: its matches stay as they were finalised.  ")
               .arg(date_format::local_time_text(*_finalised_at))
           + counts;
}

void PageCore::show_summary(const StatementRecord& s, double book, qsizetype open_lines, qsizetype open_book)
{
    summary_step();
    if (_finalise_btn)
        _finalise_btn->setVisible(!review_locked());
    show_balances(summary_card_, book, s.statement_closing);
    _summary_counts->setText(open_counts_text(open_lines, open_book));
    _stack->setCurrentWidget(_summary_page);
}

void PageCore::finalised(qint64 snapshot)
{
    tell(QMessageBox::Information, QStringLiteral("Finalised"),
         QStringLiteral("Reconciliation snapshot saved (id %1).").arg(snapshot));
    _statement_id.reset();
    _refresh_history();
    _stack->setCurrentWidget(_setup_page);
}

} // namespace reco_parts
