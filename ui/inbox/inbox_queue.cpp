// The queue table, the folder and hand intake, the selection, and the
// mailbox check of the inbox page.

#include "ui/inbox/document_inbox_page.h"

#include "core/inbox/draft_posting.h"
#include "core/inbox/email_fetcher.h"
#include "core/inbox/mail_intake.h"
#include "core/inbox/mailbox_settings.h"
#include "ui/document_review/document_preview.h"
#include "ui/inbox/email_setup_dialog.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/record_table.h"
#include "ui/kit/theme.h"
#include "core/platform/errors.h"

#include <QColor>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

using namespace inbox_page;

namespace {

// A summary value as text: numbers in their shortest exact form.
QString summary_value(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

bool summary_value_empty(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return true;
    if (v.isDouble())
        return v.toDouble() == 0;
    if (v.isString())
        return v.toString().isEmpty();
    return false;
}

} // namespace

QString inbox_queue_orig_text(const Row& doc)
{
    const QString orig = doc.text(u"orig_name");
    if (orig.isEmpty() || orig == doc.text(u"stored_name"))
        return {};
    return QStringLiteral("Your file: ") + orig;
}

QString inbox_scan_text(int taken, int still_written)
{
    const QString waiting = still_written == 1
        ? QStringLiteral("1 file is still being written; it will be picked up in a few seconds.")
        : QStringLiteral("%1 files are still being written; they will be picked up in a few seconds.")
              .arg(still_written);
    if (taken > 0)
        return QStringLiteral("Picked up %1 new file(s).").arg(taken)
               + (still_written > 0 ? QLatin1Char(' ') + waiting : QString());
    if (still_written > 0)
        return QStringLiteral("No new files yet: ") + waiting;
    return QStringLiteral("No new files in the inbox folder.");
}

QString inbox_repeats_text(const QList<inbox::DocInbox::Repeat>& repeats)
{
    QStringList lines;
    for (const inbox::DocInbox::Repeat& r : repeats) {
        const QString status = r.doc_status == QLatin1String(inbox::ST_POSTED)     ? QStringLiteral("posted")
                               : r.doc_status == QLatin1String(inbox::ST_REJECTED) ? QStringLiteral("rejected")
                                                                                  : QStringLiteral("in the queue");
        const QString arrived_as = r.doc_orig_name.isEmpty() || r.doc_orig_name == r.doc_name
                                       ? QString()
                                       : QStringLiteral("your file \u201C%1\u201D, ").arg(r.doc_orig_name);
        QString line = QStringLiteral("\u201C%1\u201D repeats \u201C%2\u201D (%3%4), so it was not taken in again. ")
                           .arg(r.file_name, r.doc_name, arrived_as, status);
        line += r.set_aside
                    ? QStringLiteral("It was moved to %1.").arg(QDir::toNativeSeparators(r.kept_at))
                    : QStringLiteral("It is still in the inbox folder: %1.").arg(QDir::toNativeSeparators(r.kept_at));
        lines << line;
    }
    return lines.join(QStringLiteral("\n\n"));
}

void DocumentInboxPage::refresh()
{
    const QList<Row> docs = _inbox->list();
    _restoring_selection = true;
    _queue->clearSelection();
    const QString fallback = theme::at(QStringLiteral("text_primary"));
    const auto colours = STATUS_COLOURS();
    _queue->show_rows(
        record_table::RowsOf<Row>(QVector<Row>(docs))
            .text([](const Row& d) { return d.text(u"stored_name"); },
                  [](const Row& d) {
                      record_table::Look look;
                      look.tooltip = inbox_queue_orig_text(d);
                      return look;
                  })
            .text([](const Row& d) { return doc_type_label(d.text(u"doc_type"), QString::fromUtf8("\u2014")); })
            .text([](const Row& d) { return d.text(u"status"); },
                  [colours, fallback](const Row& d) {
                      record_table::Look look;
                      look.colour = colours.value(d.text(u"status"), fallback);
                      return look;
                  })
            .text([](const Row& d) {
                const double conf = d.real(u"ai_confidence");
                return conf == 0 ? QString() : percent_text(conf) + QLatin1Char('%');
            })
            .key([](const Row& d) { return d.integer(u"id"); }));
    // The document shown keeps its row selected wherever the refresh put it.
    const int current_row = _current_id ? _queue->records()->view_row_of_key(QVariant::fromValue(*_current_id)) : -1;
    if (current_row >= 0)
        _queue->selectRow(current_row);
    _restoring_selection = false;
    _count_lbl->setText(QStringLiteral("%1 awaiting review  \u00B7  %2 total")
                            .arg(_inbox->pending_count())
                            .arg(docs.size()));
    if (_current_id && current_row < 0) {
        // The document shown is no longer in the queue.
        _on_select();
    }
}

std::optional<Row> DocumentInboxPage::_selected_doc() const
{
    const QModelIndexList rows = _queue->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return _inbox->get(rows.first().data(Qt::UserRole).toLongLong());
}

void DocumentInboxPage::_on_select()
{
    if (_restoring_selection)
        return;
    const std::optional<Row> doc = _selected_doc();
    _drafts.clear();
    _draft_idx = 0;
    _send_reco_btn->hide();
    _handoff.reset();
    if (!doc) {
        _current_id.reset();
        _set_detail_enabled(false);
        _show_voucher_panel(false);
        _preview->clear();
        _name_lbl->setText(QStringLiteral("Select a document"));
        _orig_lbl->clear();
        _orig_lbl->hide();
        _ai_lbl->clear();
        return;
    }
    const qint64 id = doc->integer(u"id");
    if (_current_id != id) {
        // What the line said was about the document shown before.
        _detail_status->clear();
        _detail_status->setStyleSheet(QStringLiteral("color:") + theme::at(QStringLiteral("text_secondary")) +
                                      QStringLiteral(";font-size:11px;"));
    }
    _current_id = id;
    _set_detail_enabled(inbox::is_open_status(doc->text(u"status")));
    _name_lbl->setText(doc->text(u"stored_name"));
    const QString orig = inbox_queue_orig_text(*doc);
    _orig_lbl->setText(orig);
    _orig_lbl->setVisible(!orig.isEmpty());
    _preview->show_file(doc->text(u"stored_path"));
    // A document not read yet is offered to the automatic reading; "other"
    // here would read it as a document with nothing to post.
    select_combo_data_or_first(_type_combo, doc->text(u"doc_type"));
    _render_ai_summary(*doc);
    _drafts = _drafts_by_doc.value(id);
    _drafts_doc_type = doc->text(u"doc_type");
    if (!_drafts.isEmpty()) {
        _show_voucher_panel(true);
        _show_draft(0);
    } else {
        _show_voucher_panel(false);
    }
    const QString type = doc->text(u"doc_type");
    if (type == QLatin1String("bank_statement") || type == QLatin1String("ledger_statement")) {
        const QString label = type == QLatin1String("ledger_statement") ? QStringLiteral("Ledger Reconciliation")
                                                                        : QStringLiteral("Bank Reconciliation");
        _handoff = std::make_tuple(doc->text(u"stored_path"), type, QString(), QString());
        _send_reco_btn->setText(QString::fromUtf8("\u27A1  Send to ") + label);
        _send_reco_btn->show();
    }
}

void DocumentInboxPage::_render_ai_summary(const Row& doc)
{
    const QString status = doc.text(u"status");
    QString text;
    if (status == QLatin1String(inbox::ST_POSTED)) {
        text = QString::fromUtf8("\u2713 Posted to the books.");
    } else if (status == QLatin1String(inbox::ST_REJECTED)) {
        text = QString::fromUtf8("Rejected \u2014 not posted.");
    } else if (status == QLatin1String(inbox::ST_ERROR) && !doc.text(u"error").isEmpty()) {
        text = QString::fromUtf8("\u26A0 ") + doc.text(u"error");
    } else if (status == QLatin1String(inbox::ST_PENDING)) {
        text = QString::fromUtf8("It's shown on the left. Click \u201CProcess with AI\u201D to draft the voucher(s) "
                                 "for review.");
    } else {
        const QString raw = doc.text(u"ai_meta");
        const QJsonObject meta = QJsonDocument::fromJson(raw.isEmpty() ? QByteArray("{}") : raw.toUtf8()).object();
        QStringList pieces;
        const std::pair<const char*, const char*> fields[] = {
            {"party", "Party"}, {"doc_number", "No"}, {"doc_date", "Date"}, {"amount", "Amount"}};
        for (const auto& [key, label] : fields) {
            const QJsonValue v = meta.value(QLatin1String(key));
            if (!summary_value_empty(v))
                pieces << QLatin1String(label) + QStringLiteral(": ") + summary_value(v);
        }
        text = pieces.isEmpty() ? QString::fromUtf8("Processed \u2014 review and approve each voucher.")
                                : pieces.join(QString::fromUtf8("   \u00B7   "));
    }
    _ai_lbl->setText(text);
}

void DocumentInboxPage::_scan_folder()
{
    if (!may_edit(QStringLiteral("take documents into the inbox")))
        return;
    _rescan_timer->stop();
    const inbox::DocInbox::ScanResult scan = _inbox->scan_incoming_files();
    refresh();
    QString said = inbox_scan_text(scan.taken, scan.still_written);
    if (!scan.repeats.isEmpty())
        said += QStringLiteral(" %1 file(s) repeat a document already in the inbox.").arg(scan.repeats.size());
    _count_lbl->setText(said);
    // The files still being written are taken by a scan of their own once settled.
    if (scan.still_written > 0)
        _rescan_timer->start();
    if (!scan.repeats.isEmpty())
        tell(QMessageBox::Information, QStringLiteral("Already in the inbox"), inbox_repeats_text(scan.repeats));
}

void DocumentInboxPage::_add_files()
{
    if (!may_edit(QStringLiteral("take documents into the inbox")))
        return;
    const QStringList paths =
        seams_.pick_files ? seams_.pick_files(this)
                          : QFileDialog::getOpenFileNames(
                                this, QStringLiteral("Add documents to the inbox"), QString(),
                                QStringLiteral("Documents (*.pdf *.jpg *.jpeg *.png *.xlsx *.xls *.csv *.docx *.txt)"));
    int added = 0;
    for (const QString& p : paths)
        if (_inbox->ingest_file(p, QLatin1String(inbox::SOURCE_MANUAL)))
            ++added;
    refresh();
    if (!paths.isEmpty())
        _count_lbl->setText(QStringLiteral("Added %1 of %2 file(s).").arg(added).arg(paths.size()));
}

void DocumentInboxPage::_open_folder()
{
    // The watched folder: what is dropped there is what "Scan Folder" takes in.
    const QUrl url = QUrl::fromLocalFile(_inbox->incoming_dir());
    if (seams_.open_url)
        seams_.open_url(url);
    else
        QDesktopServices::openUrl(url);
}

// ---- e-mail intake

bool DocumentInboxPage::_email_configured() const { return inbox::load_config(_inbox->slug()).connected(); }

void DocumentInboxPage::_update_email_button()
{
    const inbox::EmailConfig cfg = inbox::load_config(_inbox->slug());
    if (cfg.connected()) {
        _email_btn->setText(QString::fromUtf8("\U0001F4E7  Check Email"));
        _email_btn->setToolTip(QStringLiteral("Pull new attachments from ") + cfg.email);
    } else {
        _email_btn->setText(QString::fromUtf8("\U0001F4E7  Connect Email"));
        _email_btn->setToolTip(QStringLiteral("Set up your mailbox to auto-import invoices"));
    }
}

void DocumentInboxPage::_open_email_setup()
{
    if (!actor_.can(QLatin1String(inbox::SETTINGS_PERMISSION))) {
        tell(QMessageBox::Warning, QStringLiteral("Not allowed"),
             QStringLiteral("You do not have permission to change the mailbox settings."));
        return;
    }
    EmailSetupDialog dialog(_inbox->slug(), actor_, this);
    const int result = seams_.run_setup ? seams_.run_setup(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    _update_email_button();
    if (dialog.fetch_after())
        _fetch_email(true);
}

void DocumentInboxPage::_email_clicked()
{
    if (_email_configured())
        _fetch_email(true);
    else
        _open_email_setup();
}

void DocumentInboxPage::_auto_poll_email()
{
    const inbox::EmailConfig cfg = inbox::load_config(_inbox->slug());
    if (cfg.enabled && cfg.connected() && actor_.can(QLatin1String(inbox::EDIT_PERMISSION)))
        _fetch_email(false);
}

void DocumentInboxPage::_fetch_email(bool manual)
{
    if (_email_checking)
        return;
    inbox::EmailConfig cfg = inbox::load_config(_inbox->slug());
    if (!cfg.connected()) {
        if (manual)
            _open_email_setup();
        return;
    }
    if (manual ? !may_edit(QStringLiteral("take mailed documents in"))
               : !actor_.can(QLatin1String(inbox::EDIT_PERMISSION)))
        return;
    _email_checking = true;
    _email_btn->setEnabled(false);
    _count_lbl->setText(QString::fromUtf8("Checking mailbox\u2026"));
    const Actor actor = actor_;
    const QString staging = _inbox->mail_staging_dir();
    _email_job = JobRunner::of(this)->run(
        this, QStringLiteral("the mailbox check"),
        [actor, cfg, staging](const CancelToken& token) mutable {
            const inbox::FetchOutcome fetched = inbox::fetch_new(actor, cfg, staging, token);
            return std::pair{cfg, fetched.notes};
        },
        [this, manual](JobOutcome<std::pair<inbox::EmailConfig, QStringList>> outcome) {
            _email_checking = false;
            if (!outcome.ok()) {
                _on_email_error(outcome.error, manual);
                return;
            }
            // The staged files go in first; only then is the cursor stored,
            // alone, into the settings as they are now.
            int added = 0;
            try {
                added = inbox::finish_mail_check(*_inbox, outcome.value->first).added;
            } catch (const std::exception& e) {
                _on_email_error(error_text(e), manual);
                return;
            }
            _on_email_fetched(added, manual, outcome.value->second);
        });
}

void DocumentInboxPage::_on_email_error(const QString& msg, bool manual)
{
    apply_permissions();
    _update_email_button();
    _count_lbl->setText(QStringLiteral("Email check failed."));
    if (manual)
        tell(QMessageBox::Warning, QStringLiteral("Email"), QStringLiteral("Could not check email:\n\n") + msg);
}

void DocumentInboxPage::_on_email_fetched(int added, bool manual, const QStringList& left)
{
    apply_permissions();
    refresh();
    _update_email_button();
    QStringList text;
    if (added > 0)
        text << QString::fromUtf8("\U0001F4E7 %1 new document(s) from email.").arg(added);
    else if (manual)
        text << QStringLiteral("No new email attachments.");
    text << left;
    if (!text.isEmpty())
        _count_lbl->setText(text.join(QLatin1Char(' ')));
}
