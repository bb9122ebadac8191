// The reviewer's decisions on the inbox page: approve and post the draft
// shown, reject the document shown, and auto-post confident documents.

#include "ui/inbox/document_inbox_page.h"

#include "core/books/voucher_engine.h"
#include "core/inbox/draft_posting.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/number_reader.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

using namespace inbox_page;

// Posts the draft shown in a fixed order: copy the document id, draft list and index, read and
// check the fields, ask about a bill already held, post, then update the page. The copies matter
// because _set_posting_state() runs the event loop, so by the time approve_form() is called the
// members may describe another document. Each refusal returns before the fields are blanked, so
// the reviewer's edits are not cleared by it.
void DocumentInboxPage::_approve_current()
{
    if (_drafts.isEmpty() || !_current_id)
        return;
    if (!may_edit(QStringLiteral("post vouchers")))
        return;
    const int i = _draft_idx;
    if (_draft_posted(i)) {
        _step_to_next_unposted();
        return;
    }
    const qint64 doc_id = *_current_id;
    // The drafts the form was filled from: while the caption repaints, a
    // queued reading or batch end may put another document on the panel.
    const QList<QVariantMap> drafts = _drafts;
    QString type = _f_type->currentText().trimmed();
    if (type.isEmpty())
        type = QStringLiteral("JOURNAL");
    const QString date = _f_date->text().trimmed();
    const QString dr = _f_dr->currentText().trimmed();
    const QString cr = _f_cr->currentText().trimmed();
    const QString amount_field = _f_amount->text().trimmed();
    // An empty field leaves the amount at 0, which the check below refuses as incomplete; text
    // that does not read as a number gets its own message here.
    double amount = 0;
    if (!amount_field.isEmpty()) {
        const std::optional<double> typed = number_reader::read_number(amount_field);
        if (!typed) {
            tell(QMessageBox::Warning, QStringLiteral("Check amount"), QStringLiteral("Amount must be a number."));
            return;
        }
        amount = *typed;
        // A reading the books cannot hold is refused here, never clamped.
        if (const QString beyond = amount_range_sentence(amount, QStringLiteral("Amount")); !beyond.isEmpty()) {
            tell(QMessageBox::Warning, QStringLiteral("Check amount"), beyond);
            return;
        }
    }
    if (date.isEmpty() || dr.isEmpty() || cr.isEmpty() || amount <= 0) {
        tell(QMessageBox::Warning, QStringLiteral("Incomplete"),
             QStringLiteral("Date, both ledgers and a positive amount are needed before posting."));
        return;
    }
    inbox::DraftForm form = _form_shown();
    form.voucher_type = type;
    form.date = date;
    form.amount = amount;
    // A group goes along only for a ledger flagged as new; for a known ledger it is empty,
    // whatever the group box holds.
    const inbox::FormLedger dr_ledger{dr, _dr_new ? _f_dr_group->currentText() : QString()};
    const inbox::FormLedger cr_ledger{cr, _cr_new ? _f_cr_group->currentText() : QString()};
    inbox::ApprovedDraft done;
    try {
        // The signed-in user posts, and is recorded on the voucher.
        VoucherEngine engine(_engine.db(), _engine.company_id(), actor_);
        // A supplier bill the books hold already is named; the user chooses.
        if (const std::optional<SameBill> same =
                inbox::preview_form(engine, _tree, form, dr_ledger, cr_ledger).same_bill;
            same && !page_parts::confirm_same_bill(this, *same, [this](QMessageBox& box) { return ask(box); }))
            return;
        _set_posting_state(true);
        done = inbox::approve_form(*_inbox, engine, _tree, doc_id, drafts, i, form, dr_ledger, cr_ledger);
    } catch (const inbox::FormLedgerError& e) {
        // Each handler puts the button back before its box opens. An exception can also come from
        // the preview, before the posting state was set; then this only writes the idle caption
        // again.
        _set_posting_state(false);
        tell(QMessageBox::Warning, QStringLiteral("Ledger problem"), e.message());
        return;
    } catch (const VoucherValidationError& e) {
        _set_posting_state(false);
        tell(QMessageBox::Warning, QStringLiteral("Could not post"), e.errors().join(QStringLiteral("; ")));
        return;
    } catch (const std::exception& e) {
        _set_posting_state(false);
        tell(QMessageBox::Warning, QStringLiteral("Could not post"), error_text(e));
        return;
    }
    // An empty _current_id also differs from doc_id, so a page that shows no document takes this
    // path too.
    if (_current_id != doc_id) {
        // Another document is shown now: its panel is left as it is.
        refresh();
        return;
    }
    if (done.fully_posted) {
        refresh();
        if (const std::optional<Row> row = _inbox->get(doc_id))
            _render_ai_summary(*row);
        _set_detail_enabled(false);
    }
    // Done after a partial posting as well: emptied fields and a disabled button keep the posted
    // draft from being sent a second time.
    _blank_detail();
    _approve_btn->setEnabled(false);
    _approve_btn->setText(QString::fromUtf8("\u2713 Posted"));
    _detail_status->setText(QString::fromUtf8("\u2713 Posted voucher %1 of %2  \u2014  pick the next document.")
                                .arg(i + 1)
                                .arg(drafts.size()));
    _detail_status->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("success")) +
                                  QStringLiteral("; font-weight:bold;"));
}

void DocumentInboxPage::_set_posting_state(bool on)
{
    _approve_btn->setEnabled(!on);
    _approve_btn->setText(on ? QString::fromUtf8("Posting\u2026") : QString::fromUtf8(APPROVE_CAPTION));
    // The posting that follows blocks this thread, so the new caption might not be painted without
    // this. Clicks and keys are held back, but other queued events run, which is why the caller
    // works on copies.
    if (on)
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DocumentInboxPage::_step_to_next_unposted()
{
    const int n = int(_drafts.size());
    if (n == 0 || !_current_id)
        return;
    const QList<inbox::DraftKey> keys = inbox::draft_keys(_drafts);
    const QSet<inbox::DraftKey> posted = _inbox->posted_drafts(*_current_id);
    // Starts after the draft shown and ends on it: with 3 drafts and index 1 it tries 2, 0, 1.
    // keys runs parallel to _drafts, so j indexes both.
    for (int offset = 1; offset <= n; ++offset) {
        const int j = (_draft_idx + offset) % n;
        if (!posted.contains(keys[j])) {
            _show_draft(j);
            return;
        }
    }
    _show_draft(_draft_idx);
}

bool DocumentInboxPage::_advance_to_next_doc()
{
    const QModelIndexList sel = _queue->selectionModel()->selectedRows();
    const int cur = sel.isEmpty() ? -1 : sel.first().row();
    const int n = _queue->row_count();
    for (int offset = 1; offset <= n; ++offset) {
        // With no row selected cur is -1 and the search starts at row 0. With 4 rows and cur 2 it
        // visits 3, 0, 1, 2.
        const int r = ((cur + offset) % n + n) % n;
        const std::optional<Row> doc = _inbox->get(_queue->records()->index(r, 0).data(Qt::UserRole).toLongLong());
        if (doc && inbox::is_open_status(doc->text(u"status"))) {
            // The search has come full circle to the selected row, the only open one; nothing
            // moves, so the result is false.
            if (r == cur)
                return false;
            _queue->selectRow(r);
            return true;
        }
    }
    _detail_status->setText(QString::fromUtf8("All caught up \u2014 no more documents to review. \u2713"));
    return false;
}

void DocumentInboxPage::_reject()
{
    // Acts on the document shown, whatever row a refresh left selected.
    const std::optional<Row> doc = _shown_doc();
    if (!doc || !may_edit(QStringLiteral("reject inbox documents")))
        return;
    _inbox->mark_rejected(doc->integer(u"id"));
    refresh();
    _render_ai_summary(*_inbox->get(doc->integer(u"id")));
    _set_detail_enabled(false);
    _show_voucher_panel(false);
    _detail_status->setText(QStringLiteral("Rejected."));
    // Moving to another row may replace the status text, so it is written again. When no open
    // document is left, the caught-up line stays.
    if (_advance_to_next_doc())
        _detail_status->setText(QStringLiteral("Rejected."));
}

void DocumentInboxPage::_on_auto_post_toggled(bool on)
{
    if (!on)
        return;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8("Auto-post \u2014 no review"),
                    QStringLiteral("Every document the AI processes will be posted to your books automatically, "
                                   "with no review step. A misread will post a wrong voucher.\n\nLow-confidence or "
                                   "incomplete drafts are still held back for you to check. Turn this on?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    if (ask(box) != box.button(QMessageBox::Yes) || !actor_.can(QLatin1String(inbox::EDIT_PERMISSION))) {
        // An answer other than Yes, closing the box included, unticks the setting, as does a
        // missing right to edit. The signal is blocked so that the undo is not taken for a click
        // by the user.
        const QSignalBlocker block(_auto_post_chk);
        _auto_post_chk->setChecked(false);
    }
}

// Returns true only when the document was posted. A missing right, a result without a value and an
// exception all give false, which the caller takes as a reason to keep the drafts for review; no
// box is shown, so a batch is not held up.
bool DocumentInboxPage::_auto_post_doc(qint64 doc_id, const QList<QVariantMap>& drafts, double confidence)
{
    if (!actor_.can(QLatin1String(inbox::EDIT_PERMISSION)))
        return false;
    try {
        VoucherEngine engine(_engine.db(), _engine.company_id(), actor_);
        return inbox::auto_post_document(*_inbox, engine, _tree, doc_id, drafts, confidence).has_value();
    } catch (const std::exception& e) {
        // Held back for review like any other draft it would not post.
        qWarning().noquote() << "Auto-post held a document back:" << error_text(e);
        return false;
    }
}
