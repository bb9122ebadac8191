// Reading documents into drafts on the inbox page: one document, or every
// pending and failed one in a batch; statements read locally are handed to
// reconciliation.

#include "ui/inbox/document_inbox_page.h"

#include "ai/doc_processor.h"
#include "core/inbox/draft_posting.h"
#include "core/platform/ai_routing.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/slot_guard.h"
#include "ui/reconciliation/bank_reconciliation_page.h"
#include "ui/reconciliation/ledger_reconciliation_page.h"
#include "ui/kit/navigator.h"
#include "ui/kit/record_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace inbox_page;

namespace {

// The AI feature the inbox's readings are routed as.
const char* const kInboxFeature = "document_inbox";

QVariantMap summary_map(const ai::DocumentSummary& s)
{
    QVariantMap m;
    m.insert(QStringLiteral("party"), s.party);
    m.insert(QStringLiteral("doc_number"), s.doc_number);
    m.insert(QStringLiteral("doc_date"), s.doc_date);
    // The amount key is left out when no amount was read, so a reader of the map can tell a
    // missing amount from 0.
    if (s.amount)
        m.insert(QStringLiteral("amount"), *s.amount);
    return m;
}

QList<QVariantMap> draft_maps(const QList<ai::ExtractedVoucher>& vouchers)
{
    QList<QVariantMap> out;
    out.reserve(vouchers.size());
    for (const ai::ExtractedVoucher& v : vouchers)
        out << v.toVariantMap();
    return out;
}

bool is_statement_route(const QString& route)
{
    return route == QLatin1String("bank_statement") || route == QLatin1String("ledger_statement");
}

// The text is both shown to the user and used to find the page in the navigator, so it must match
// that page's label. Routes other than "ledger_statement" give the bank page; the callers pass
// statement routes only.
QString reconciliation_label(const QString& route)
{
    return route == QLatin1String("ledger_statement") ? QStringLiteral("Ledger Reconciliation")
                                                      : QStringLiteral("Bank Reconciliation");
}

} // namespace

bool DocumentInboxPage::_ai_ready()
{
    if (routing().resolve(QLatin1String(kInboxFeature)) != QLatin1String(ROUTE_LOCKED))
        return true;
    tell(QMessageBox::Information, QStringLiteral("AI key needed"),
         QString::fromUtf8("You chose to use your own AI key, but none is saved yet.\n\nAdd your Anthropic key under "
                           "Settings \u2192 AI, then try again."));
    return false;
}

void DocumentInboxPage::_update_process_buttons()
{
    const std::optional<Row> doc = _shown_doc();
    const bool open = doc && inbox::is_open_status(doc->text(u"status"));
    const bool edit = actor_.can(QLatin1String(inbox::EDIT_PERMISSION));
    // open comes first, so *_current_id is read only when a shown document was found. A document
    // being read keeps its button off until the callback in _start_reading() has removed it from
    // _reading.
    _process_btn->setEnabled(open && edit && !reading(*_current_id));
    _process_all_btn->setEnabled(open && edit && !_batch_running);
}

// Starts one reading and enters it in _reading until its outcome arrives. The job works on values
// gathered here, the path, type, ledger names and company, and does not touch the page. done or
// failed then gets the document id, since another document may be shown by that time. Single runs
// and the batch both go through here, so reading() knows of either.
Job DocumentInboxPage::_start_reading(const Row& doc, const QString& type_override,
                                      std::function<void(qint64, const ai::ProcessResult&)> done,
                                      std::function<void(qint64, const QString&)> failed)
{
    const qint64 id = doc.integer(u"id");
    const QString path = doc.text(u"stored_path");
    const QStringList names = _ledger_names();
    const QString company = _company_name;
    Job job = JobRunner::of(this)->run(
        this, QStringLiteral("reading an inbox document"),
        [path, type_override, names, company](const CancelToken& token) {
            return ai::process_document(path, type_override, names, company, &token);
        },
        [this, id, done = std::move(done), failed = std::move(failed)](JobOutcome<ai::ProcessResult> outcome) {
            // Removed before the handler runs, because the handlers update the buttons and the
            // batch starts its next document from there; a leftover entry would make this document
            // look as if it were still being read.
            _reading.remove(id);
            try {
                if (outcome.ok())
                    done(id, *outcome.value);
                else
                    failed(id, outcome.error);
            } catch (...) {
                slot_guard::report(this, std::current_exception());
            }
        });
    _reading.insert(id, job);
    return job;
}

void DocumentInboxPage::_process()
{
    // Acts on the document shown, whatever row a refresh left selected.
    const std::optional<Row> doc = _shown_doc();
    if (!doc || !may_edit(QStringLiteral("read inbox documents")))
        return;
    const qint64 id = doc->integer(u"id");
    if (reading(id)) {
        _detail_status->setText(QString::fromUtf8("This document is being read already \u2014 wait for that run."));
        return;
    }
    if (!inbox::is_open_status(doc->text(u"status")))
        return;
    const QString type = _type_combo->currentData().toString();
    // No type chosen, or a type without a local parser, needs the AI; for a type that has one, the
    // key check is skipped.
    const bool needs_ai = type.isEmpty() || !ai::has_local_parser(type);
    if (needs_ai && !_ai_ready())
        return;
    _detail_status->setText(QString::fromUtf8("Reading the document\u2026"));
    _show_voucher_panel(false);
    // With the list empty, _approve_current() returns at once, so nothing from the former reading
    // can be posted while the new one runs.
    _drafts.clear();
    _start_reading(
        *doc, type, [this](qint64 d, const ai::ProcessResult& pr) { _on_processed(d, pr); },
        [this](qint64 d, const QString& msg) { _on_process_error(d, msg); });
    // Comes after _start_reading(), which has put the id into _reading; called earlier, it would
    // leave the button enabled.
    _update_process_buttons();
}

// Stores the classification first and then tries auto-posting, so a document that is held back is
// already classified and keeps its drafts for review. True means it was posted and its drafts are
// dropped; false means they wait in _drafts_by_doc.
bool DocumentInboxPage::_apply_reading(qint64 doc_id, const ai::ProcessResult& pr)
{
    const QString type = pr.doc_type.isEmpty() ? QStringLiteral("other") : pr.doc_type;
    const QList<QVariantMap> drafts = draft_maps(pr.vouchers);
    _inbox->set_classified(doc_id, type, pr.confidence, summary_map(pr.summary));
    if (_auto_post_chk->isChecked() && _auto_post_doc(doc_id, drafts, pr.confidence)) {
        _drafts_by_doc.remove(doc_id);
        return true;
    }
    _drafts_by_doc.insert(doc_id, drafts);
    return false;
}

// Sorts the outcome of a single run: a document closed meanwhile, a statement for reconciliation,
// or drafts that are posted at once or put up for review. shown is taken at the start and guards
// the detail panel, so a reading that ends after the user has moved on is stored without being put
// on screen.
void DocumentInboxPage::_on_processed(qint64 doc_id, const ai::ProcessResult& pr)
{
    const bool shown = _current_id == doc_id;
    if (!_still_open(doc_id)) {
        // Rejected or posted while it was read: the reading no longer counts.
        refresh();
        _update_process_buttons();
        return;
    }
    if (is_statement_route(pr.route)) {
        _show_statement_result(doc_id, pr, shown);
        _update_process_buttons();
        return;
    }
    if (_apply_reading(doc_id, pr)) {
        if (shown) {
            _detail_status->setText(QString::fromUtf8("\u2713 Auto-posted to the books (no review)."));
            if (const std::optional<Row> row = _inbox->get(doc_id))
                _render_ai_summary(*row);
            _set_detail_enabled(false);
        }
        refresh();
        return;
    }
    if (shown) {
        const QString type = pr.doc_type.isEmpty() ? QStringLiteral("other") : pr.doc_type;
        if (const std::optional<Row> row = _inbox->get(doc_id)) {
            select_combo_data_or_first(_type_combo, type);
            _render_ai_summary(*row);
        }
        _present_drafts(type, _drafts_by_doc.value(doc_id),
                        pr.type_from_model ? std::optional<double>(pr.confidence) : std::nullopt);
    }
    refresh();
    _update_process_buttons();
}

void DocumentInboxPage::_on_process_error(qint64 doc_id, const QString& msg)
{
    // A failure that arrives after the document was rejected or posted leaves that decision
    // standing.
    if (_still_open(doc_id)) {
        _detail_status->setText(QString::fromUtf8("\u26A0 ") + msg);
        _inbox->mark_error(doc_id, msg);
    }
    refresh();
    _update_process_buttons();
}

void DocumentInboxPage::_process_all()
{
    if (!may_edit(QStringLiteral("read inbox documents")))
        return;
    if (_batch_running) {
        _detail_status->setText(QString::fromUtf8("Documents are being read already \u2014 wait for that batch."));
        return;
    }
    if (!_ai_ready())
        return;
    QList<Row> rows;
    for (const Row& r : _inbox->list()) {
        const QString st = r.text(u"status");
        if (st == QLatin1String(inbox::ST_PENDING) || st == QLatin1String(inbox::ST_ERROR))
            rows << r;
    }
    if (rows.isEmpty()) {
        _detail_status->setText(QStringLiteral("Nothing pending to process."));
        return;
    }
    _batch = rows;
    _batch_i = 0;
    _batch_running = true;
    _process_all_btn->setEnabled(false);
    _run_batch_next();
}

// Starts at most one reading and returns; its outcome comes back through _batch_outcome(), which
// moves _batch_i on and calls this again. The loop itself only skips. When the list is used up,
// the batch is closed and the first open document is shown.
void DocumentInboxPage::_run_batch_next()
{
    while (_batch_i < _batch.size()) {
        const qint64 id = _batch[_batch_i].integer(u"id");
        // _batch holds the rows as they were when the batch began, so the status is read again; a
        // document no longer found gets an empty status and is skipped.
        const std::optional<Row> fresh = _inbox->get(id);
        const QString st = fresh ? fresh->text(u"status") : QString();
        // A document another run is reading, or one read or closed since the
        // batch began, is left alone.
        if (reading(id) || (st != QLatin1String(inbox::ST_PENDING) && st != QLatin1String(inbox::ST_ERROR))) {
            ++_batch_i;
            continue;
        }
        // The position counts skipped documents too: with the first two of 5 skipped, the first
        // text is "Processing 3 of 5".
        _count_lbl->setText(QString::fromUtf8("Processing %1 of %2\u2026").arg(_batch_i + 1).arg(_batch.size()));
        _batch_job = _start_reading(
            *fresh, QString(), [this](qint64 d, const ai::ProcessResult& pr) { _on_batch_done(d, pr); },
            [this](qint64 d, const QString& msg) { _on_batch_error(d, msg); });
        if (_current_id)
            _update_process_buttons();
        return;
    }
    // Cleared before the buttons are updated, since _update_process_buttons() keeps the batch
    // button off while it is set.
    _batch_running = false;
    refresh();
    if (_current_id)
        _update_process_buttons();
    _advance_to_next_doc_from_top();
    _detail_status->setText(
        QStringLiteral("Processed %1 document(s). Review & approve down the queue.").arg(_batch.size()));
}

void DocumentInboxPage::_batch_outcome(qint64 doc_id, const std::function<void()>& apply)
{
    try {
        if (_still_open(doc_id))
            apply();
    } catch (...) {
        slot_guard::report(this, std::current_exception());
    }
    // The index moves on outside the try block, so neither an exception nor a document closed
    // meanwhile stops the batch.
    ++_batch_i;
    _run_batch_next();
}

void DocumentInboxPage::_on_batch_done(qint64 doc_id, const ai::ProcessResult& pr)
{
    _batch_outcome(doc_id, [&] {
        // detail is false even for the document on screen; a panel is loaded when the batch ends.
        if (is_statement_route(pr.route))
            _show_statement_result(doc_id, pr, false);
        else
            _apply_reading(doc_id, pr);
    });
}

void DocumentInboxPage::_on_batch_error(qint64 doc_id, const QString& msg)
{
    _batch_outcome(doc_id, [&] { _inbox->mark_error(doc_id, msg); });
}

// Unlike _advance_to_next_doc(), it starts at the first row and accepts the row already selected.
// Selecting that row again would not change the selection and so emit no signal, hence the direct
// call to _on_select().
void DocumentInboxPage::_advance_to_next_doc_from_top()
{
    for (int r = 0; r < _queue->row_count(); ++r) {
        const std::optional<Row> doc = _inbox->get(_queue->records()->index(r, 0).data(Qt::UserRole).toLongLong());
        if (!doc || !inbox::is_open_status(doc->text(u"status")))
            continue;
        const QModelIndexList sel = _queue->selectionModel()->selectedRows();
        if (!sel.isEmpty() && sel.first().row() == r)
            _on_select(); // the same row: load what the batch read for it
        else
            _queue->selectRow(r);
        return;
    }
}

void DocumentInboxPage::_show_statement_result(qint64 doc_id, const ai::ProcessResult& pr, bool detail)
{
    const bool is_ledger = pr.route == QLatin1String("ledger_statement");
    const QString kind = is_ledger ? QStringLiteral("ledger statement") : QStringLiteral("bank statement");
    const QString label = reconciliation_label(pr.route);
    const qsizetype n = pr.bank_parse ? pr.bank_parse->lines.size() : 0;
    QVariantMap note;
    note.insert(QStringLiteral("note"),
                QString::fromUtf8("Parsed locally \u2014 %1 transaction(s). Import from %2.").arg(n).arg(label));
    _inbox->set_classified(doc_id, pr.route, 1.0, note);
    refresh();
    // Checked again after refresh(), which may have changed the document shown.
    if (!detail || _current_id != doc_id)
        return;
    const std::optional<Row> row = _inbox->get(doc_id);
    const auto text_or_empty = [](const std::optional<QString>& v) { return v.value_or(QString()); };
    // Kept for _send_to_reconciliation(), which unpacks it in the same order: path, route, bank
    // name, account number. A missing value becomes an empty text.
    _handoff = std::make_tuple(row ? row->text(u"stored_path") : QString(), pr.route,
                               pr.bank_parse ? text_or_empty(pr.bank_parse->bank_name) : QString(),
                               pr.bank_parse ? text_or_empty(pr.bank_parse->account_number) : QString());
    _show_voucher_panel(false);
    _detail_status->setText(
        QString::fromUtf8("\u2713  Read %1 transaction(s) from this %2 locally \u2014 no AI used.").arg(n).arg(kind));
    _send_reco_btn->setText(QString::fromUtf8("\u27A1  Send to ") + label);
    _send_reco_btn->show();
}

void DocumentInboxPage::_send_to_reconciliation()
{
    if (!_handoff)
        return;
    // Unpacked from a copy, so the values outlast a change of _handoff while the other page opens.
    const auto [path, route, name, account] = *_handoff;
    const QString label = reconciliation_label(route);
    Navigator* mw = navigator_of(this);
    if (!mw || !mw->select_page_by_label(label)) {
        tell(QMessageBox::Information, QStringLiteral("Reconciliation"),
             QString::fromUtf8("Open \u201C%1\u201D from the menu, then import the file yourself.").arg(label));
        return;
    }
    QWidget* page = mw->page_widget(label);
    // The casts pick the page's kind; both give null for a null page or one of another kind, and
    // then nothing is preloaded.
    if (auto* bank = dynamic_cast<BankReconciliationPage*>(page))
        bank->preload_statement(path, name, account);
    else if (auto* ledger = dynamic_cast<LedgerReconciliationPage*>(page))
        ledger->preload_statement(path, name, account);
}
