/*
 * Shows the booked invoices of chosen flats, or chosen invoices, beside a preview of the selected
 * one, and e-mails them in one run. The public ways in differ only in how they fill docs; the
 * table, the button's count, the preview and the sending all work from that list, so it must be
 * filled before build_ui runs and left unchanged afterwards. Selecting a row leads through
 * current_row to refresh_preview. send_all checks permissions and mail settings, sends over one
 * opened connection, audits the counts, shows the result and closes the dialog.
 */
#include "app/pages/dues/invoice_send_dialog.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/messaging_setup.h"
#include "core/exporters/invoice_pdf.h"
#include "app/pages/dues/invoice_template_dialog.h"
#include "app/pages/billing/named_template_dialog.h"
#include "app/pages/common/session_host.h"
#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/record_table.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QItemSelectionModel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Works out the document's whole context to pick one value from it, so it is called once per
// document and the result kept. Without a grand_total key the result is an empty string and the
// Total cell stays blank.
QString grand_total(const InvoiceDeliveryService& delivery, const InvoiceDocument& doc)
{
    for (const auto& [key, value] : delivery.context_for(doc))
        if (key == QLatin1String("grand_total"))
            return value;
    return {};
}

// Up to `shown` lines of a list, then how many more there were.
QString bullet_block(const QString& heading, const QStringList& lines, int shown = 5)
{
    // An empty list gives an empty string, heading included, so callers can append the result
    // without a check of their own.
    if (lines.isEmpty())
        return {};
    QString out = QStringLiteral("\n\n") + heading;
    for (const QString& l : lines.mid(0, shown))
        out += QStringLiteral("\n  \u2022 ") + l;
    // With 7 lines and the default of 5, five bullets are followed by "and 2 more"; with exactly 5
    // there is no closing line.
    if (lines.size() > shown)
        out += QStringLiteral("\n  \u2026and %1 more").arg(lines.size() - shown);
    return out;
}

} // namespace

// The common part the other constructors delegate to. It loads no documents and builds no widgets,
// so each of them must still do both.
InvoiceSendDialog::InvoiceSendDialog(const CompanySession& session, QWidget* parent)
    : QDialog(parent), db(session.db), company_id(session.company_id), delivery(session),
      settings(session), actor_(session.actor)
{
    set_audit_context(this, session);
    setWindowTitle(QStringLiteral("Send maintenance invoices"));
    setModal(true);
    setMinimumSize(880, 560);
}

// Empty from and to dates mean no period was asked for, which also keeps build_ui's default
// heading.
InvoiceSendDialog::InvoiceSendDialog(const CompanySession& session, const QVector<qint64>& flat_ids,
                                     QWidget* parent)
    : InvoiceSendDialog(session, FlatInvoices{flat_ids, {}, {}}, parent)
{
}

InvoiceSendDialog::InvoiceSendDialog(const CompanySession& session, const FlatInvoices& flats, QWidget* parent)
    : InvoiceSendDialog(session, parent)
{
    docs = delivery.documents_for_flats(flats.flat_ids, flats.from, flats.to);
    // One date is enough to bring up the dated heading; the default one is used only when both are
    // empty.
    if (flats.from.isEmpty() && flats.to.isEmpty())
        build_ui();
    else
        build_ui(QStringLiteral("Booked invoices dated %1 \u2192 %2 to e-mail:")
                      .arg(date_format::format_iso(flats.from), date_format::format_iso(flats.to)));
    refresh_preview();
}

InvoiceSendDialog::InvoiceSendDialog(const CompanySession& session, const InvoiceIds& invoices, QWidget* parent)
    : InvoiceSendDialog(session, parent)
{
    docs = delivery.documents(invoices.ids);
    build_ui();
    refresh_preview();
}

// Call once, after docs is filled: rows, status line and button label are worked out here and not
// updated later.
void InvoiceSendDialog::build_ui(const QString& heading)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(10);

    auto* split = new QSplitter(Qt::Horizontal, this);
    table = new record_table::RecordTable({QStringLiteral("Invoice"), QStringLiteral("Flat"),
                                           QStringLiteral("Bill payer"), QStringLiteral("Email"),
                                           QStringLiteral("Total")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    // Each total is read from its voucher: all of them here, before the
    // table asks for a cell.
    struct SendLine {
        InvoiceDocument doc;
        QString total;
    };
    QVector<SendLine> lines;
    lines.reserve(docs.size());
    int without_email = 0;
    for (const InvoiceDocument& d : std::as_const(docs)) {
        // The table gets its own copies, one line per document in the order of docs. current_row
        // relies on that order to turn a row back into an index.
        lines.append({d, grand_total(delivery, d)});
        without_email += d.email.isEmpty() ? 1 : 0;
    }
    // Worked out once and captured by value, because the table may ask for a cell's look after
    // this function has returned.
    const QString red = record_table::colour_text(Qt::red);
    table->show_rows(
        record_table::RowsOf<SendLine>(std::move(lines))
            .text([](const SendLine& l) { return l.doc.number; })
            .text([](const SendLine& l) { return l.doc.flat_no; })
            .text([](const SendLine& l) { return l.doc.owner_name; })
            .text([](const SendLine& l) { return l.doc.email.isEmpty() ? QStringLiteral("(no email)") : l.doc.email; },
                  [red](const SendLine& l) { return record_table::Look{l.doc.email.isEmpty() ? red : QString()}; })
            .text([](const SendLine& l) { return l.total; }, nullptr, Qt::AlignRight | Qt::AlignVCenter)
            .key([](const SendLine& l) { return l.doc.invoice.id; }));
    for (const int c : {C_INVOICE, C_FLAT, C_PAYER, C_TOTAL})
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(C_EMAIL, QHeaderView::Stretch);
    split->addWidget(NamedTemplateDialog::titled_pane(heading, table, split));

    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(4);
    auto* head = new QHBoxLayout();
    head->addWidget(new QLabel(QStringLiteral("Invoice preview:"), right));
    head->addStretch();
    auto* edit = new QPushButton(QStringLiteral("Edit template / header\u2026"), right);
    edit->setFixedHeight(26);
    head->addWidget(edit);
    rv->addLayout(head);
    preview = InvoiceTemplateDialog::paper_preview(right);
    rv->addWidget(preview, 1);
    split->addWidget(right);
    split->setSizes({420, 440});
    root->addWidget(split, 1);

    auto* bar = new QHBoxLayout();
    status_ = new QLabel(this);
    status_->setStyleSheet(QStringLiteral("color:%1; font-size:11px;")
                               .arg(rwa_theme::THEME().value(QStringLiteral("text_secondary"))));
    // An empty list takes precedence over the e-mail count. That count is of invoices, so a flat
    // with two invoices and no address adds 2.
    if (docs.isEmpty())
        status_->setText(QStringLiteral("The selected flats have no booked invoice waiting to be sent."));
    else if (without_email > 0)
        status_->setText(QStringLiteral("%1 without a bill-payer e-mail will be skipped.").arg(without_email));
    bar->addWidget(status_, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFixedHeight(30);
    send_btn = new QPushButton(QStringLiteral("Send %1 invoice(s)").arg(docs.size()), this);
    send_btn->setObjectName(QStringLiteral("btn_primary"));
    send_btn->setFixedHeight(30);
    send_btn->setEnabled(!docs.isEmpty());
    bar->addWidget(cancel);
    bar->addWidget(send_btn);
    root->addLayout(bar);

    connect(edit, &QPushButton::clicked, this, &InvoiceSendDialog::edit_template);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(send_btn, &QPushButton::clicked, this, &InvoiceSendDialog::send_all);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &InvoiceSendDialog::refresh_preview);
    // Selected only after the connection above, so that this first selection also reaches
    // refresh_preview.
    if (!docs.isEmpty())
        table->selectRow(0);
}

// Falls back to 0 when there is no current row or it lies outside docs. With docs empty, 0 is no
// valid index either, so callers check for that first.
int InvoiceSendDialog::current_row() const
{
    const int r = table->current_source_row().value_or(0);
    return r >= 0 && r < docs.size() ? r : 0;
}

void InvoiceSendDialog::refresh_preview()
{
    if (docs.isEmpty())
        return;
    // The cast is unchecked: it holds only as long as paper_preview gives the widget a
    // ClosedTextDocument.
    static_cast<ClosedTextDocument*>(preview->document())->set_html(delivery.html_for(docs.at(current_row())));
}

void InvoiceSendDialog::edit_template()
{
    InvoiceTemplateDialog dlg(delivery.billing, actor_, this);
    // An accepted edit renders the current invoice again; the table's totals stay as they were
    // read in build_ui.
    if (dlg.exec() == QDialog::Accepted)
        refresh_preview();
}

void InvoiceSendDialog::send_all()
{
    // The permission first: a user who may not send learns so even with nothing to send.
    if (!require_permission(this, actor_, QLatin1String(auth::SEND_BROADCASTS))
        || !require_permission(this, actor_, QLatin1String(auth::EDIT_ACCOUNTS)))
        return;
    if (docs.isEmpty())
        return;
    const SmtpConfig cfg = settings.smtp_config();
    if (cfg.host.isEmpty() || cfg.user.isEmpty() || cfg.password.isEmpty()) {
        // The box names the real place and offers to go there; the dialog
        // then closes so the settings can be seen.
        if (messaging_setup::tell_with_settings_button(
                this, QMessageBox::Warning, QStringLiteral("SMTP not configured"),
                QStringLiteral("Email isn't set up. Fill in Host, Username and Password under %1 before sending "
                               "invoices.")
                    .arg(QString::fromUtf8(SMTP_SETTINGS_PLACE))))
            reject();
        return;
    }
    // Lists each flat once however many invoices it has, so it can be shorter than the count in
    // the status line. This is only a notice: the full list, these documents included, still goes
    // to send.
    QStringList missing;
    for (const InvoiceDocument& d : docs)
        if (d.email.isEmpty() && !missing.contains(d.flat_no))
            missing << d.flat_no;
    if (!missing.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Missing email"),
                             QStringLiteral("These flats have no bill-payer email and will be skipped:\n")
                                 + missing.join(QStringLiteral(", ")));

    // One sender serves the whole batch: opened once before the first invoice and closed on both
    // ways out of the sending below.
    SMTPSender sender(cfg);
    QProgressDialog progress(QStringLiteral("Sending invoices\u2026"), QStringLiteral("Cancel"), 0,
                             int(docs.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    // Shows the progress at once instead of after Qt's default delay, so Cancel is there from the
    // first invoice.
    progress.setMinimumDuration(0);
    try {
        sender.open();
    } catch (const std::exception& e) {
        progress.cancel();
        QMessageBox::critical(this, QStringLiteral("SMTP error"), error_text(e));
        return;
    }
    InvoiceSendResult r;
    try {
        r = acting(actor_, delivery).send(docs, sender, html_to_pdf_bytes, [&progress](int done, int) {
            // Must come before the cancel check: for a window-modal progress dialog setValue
            // processes pending events, and that is how a click on Cancel gets noticed during this
            // blocking loop. Returning false tells send that the user cancelled.
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const UserError& e) {
        sender.close();
        progress.cancel();
        QMessageBox::warning(this, QStringLiteral("Cannot send"), e.message());
        return;
    }
    // Reaching the maximum makes QProgressDialog reset and hide itself by default, so it is out of
    // the way before the result box.
    progress.setValue(progress.maximum());
    sender.close();

    // Written before the result box opens, so the record does not wait for the user to dismiss it.
    // It keeps at most 10 error texts, while the box shows 5 and a count of the rest.
    page_audit(this, actor_, QStringLiteral("send_invoices"), QStringLiteral("invoice"), std::nullopt,
               QStringLiteral("%1 sent / %2 failed / %3 skipped").arg(r.sent).arg(r.failed).arg(r.skipped),
               std::nullopt,
               AuditSnapshot{{QStringLiteral("sent"), r.sent},
                             {QStringLiteral("failed"), r.failed},
                             {QStringLiteral("skipped"), r.skipped},
                             {QStringLiteral("numbers_sent"), r.numbers_sent},
                             {QStringLiteral("errors"), QStringList(r.errors.mid(0, 10))}});

    QString text = QStringLiteral("Sent: %1\nFailed: %2\nSkipped (no email): %3").arg(r.sent).arg(r.failed).arg(r.skipped);
    text += bullet_block(QStringLiteral("Failures:"), r.errors);
    text += bullet_block(QStringLiteral("E-mailed, but the status could not be saved:"), r.status_errors);
    // A status that could not be saved calls for a warning even with no failures, since that
    // invoice did go out.
    if (r.failed > 0 || !r.status_errors.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Invoices sent"), text);
    else
        QMessageBox::information(this, QStringLiteral("Invoices sent"), text);
    // The dialog closes as accepted after partial failures too; sending the failed ones again
    // means opening it anew.
    accept();
}
