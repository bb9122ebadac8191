/*
 * Edits one invoice template, new or stored, beside a preview filled with sample data. row_ sets
 * the mode: when it is empty on_save() adds a template, otherwise it updates the one with that id.
 * refresh_view() renders the editor's text when the dialog opens and when the button asks for it,
 * not while typing. After writing, on_save() reads the row back so that the audit entry holds what
 * was stored, and the dialog closes as accepted only if no error stopped the save.
 */
#include "app/pages/billing/named_template_dialog.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/common/session_host.h"
#include "core/country/money_text.h"
#include "core/exporters/invoice_pdf.h"
#include "core/platform/errors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Used for both sides of an update and for an add, so the audit entries carry the same three keys
// and can be compared field by field.
AuditSnapshot template_snapshot(const QString& name, const QString& html, bool is_default)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("is_default"), is_default}, {QStringLiteral("html"), html}};
}

} // namespace

QWidget* NamedTemplateDialog::titled_pane(const QString& title, QWidget* body, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(new QLabel(title, panel));
    // The editor and the preview are created without a parent; from here the panel owns them and
    // deletes them with itself.
    body->setParent(panel);
    v->addWidget(body, 1);
    return panel;
}

const InvoiceContext& NamedTemplateDialog::SAMPLE_CTX()
{
    // Built on the first call and then reused, so amount_text() does not run during program
    // start-up, and later changes to how it formats would not show here. The figures must agree
    // with each other: 2500 plus no GST gives a grand total of 2500, and gst_line is empty to
    // match. A placeholder newly offered to templates needs an entry here to appear filled in the
    // preview.
    static const InvoiceContext ctx = {
        {QStringLiteral("society_name"), QStringLiteral("Green Meadows Society")},
        {QStringLiteral("society_address"), QStringLiteral("12 Park Lane, Pune 411001")},
        {QStringLiteral("footer_note"), QStringLiteral("This is a computer-generated invoice.")},
        {QStringLiteral("invoice_number"), QStringLiteral("INV-0007")},
        {QStringLiteral("invoice_date"), QStringLiteral("2026-04-01")},
        {QStringLiteral("flat_no"), QStringLiteral("A-101")},
        {QStringLiteral("owner_name"), QStringLiteral("Sample Resident")},
        {QStringLiteral("period"), QStringLiteral("2026-04-01  to  2026-04-30")},
        {QStringLiteral("amount"), BillingService::amount_text(2500)},
        {QStringLiteral("gst_line"), QString()},
        {QStringLiteral("gst_amount"), BillingService::amount_text(0)},
        {QStringLiteral("grand_total"), BillingService::amount_text(2500)},
        {QStringLiteral("total_label"), QStringLiteral("Total Due")},
        {QStringLiteral("narration"), QStringLiteral("Maintenance charges")},
    };
    return ctx;
}

// A row with id 0 is treated as no row at all: its name and HTML are not shown, and Save adds a
// template instead of updating one.
NamedTemplateDialog::NamedTemplateDialog(const BillingService& billing, const std::optional<InvoiceTemplate>& row, const Actor& actor,
                                         QWidget* parent)
    : QDialog(parent), billing_(billing), row_(row && row->id != 0 ? row : std::nullopt), actor_(actor)
{
    setWindowTitle(QStringLiteral("Invoice template"));
    setModal(true);
    setMinimumSize(820, 560);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Name:"), this));
    name = new QLineEdit(row_ ? row_->name : QString(), this);
    name->setFixedHeight(28);
    top->addWidget(name, 1);
    is_default = new QCheckBox(QStringLiteral("Society default"), this);
    is_default->setChecked(row_ && row_->is_default);
    top->addWidget(is_default);
    root->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    editor = new QPlainTextEdit();
    // A new template, and a stored one whose HTML is empty, start from the built-in text; saving
    // then stores that text as the template's own.
    editor->setPlainText(row_ && !row_->html.isEmpty() ? row_->html : BillingService::DEFAULT_TEMPLATE);
    // The invoices' own closed document: nothing the template names (a file,
    // a URL) is ever fetched, and images are taken out before layout.
    preview = new QTextEdit();
    // setDocument() does not take ownership, so the preview is made the document's parent.
    // refresh_view() casts the document back to this type without a check, so no other kind may be
    // installed here.
    preview->setDocument(new ClosedTextDocument(preview));
    preview->setReadOnly(true);
    split->addWidget(titled_pane(QStringLiteral("Template HTML:"), editor, split));
    split->addWidget(titled_pane(QStringLiteral("Preview (sample data):"), preview, split));
    split->setSizes({400, 400});
    root->addWidget(split, 1);

    auto* buttons = new QHBoxLayout();
    auto* refresh = new QPushButton(QStringLiteral("Refresh preview"), this);
    refresh->setFixedHeight(30);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFixedHeight(30);
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("btn_primary"));
    save->setFixedHeight(30);
    // Enter in the name field triggers Save; in the HTML editor it still starts a new line.
    save->setDefault(true);
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    root->addLayout(buttons);

    connect(refresh, &QPushButton::clicked, this, &NamedTemplateDialog::refresh_view);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &NamedTemplateDialog::on_save);
    // Comes last because it needs both the editor's text and the preview's document in place.
    refresh_view();
}

void NamedTemplateDialog::refresh_view()
{
    static_cast<ClosedTextDocument*>(preview->document())
        ->set_html(BillingService::render(editor->toPlainText(), SAMPLE_CTX()));
}

void NamedTemplateDialog::on_save()
{
    // Checked at the moment of saving, so opening the dialog and previewing need no permission
    // here.
    if (!require_permission(this, actor_, QLatin1String(auth::MANAGE_BILLING)))
        return;
    // A name made only of blanks becomes empty and is refused, and the stored name has no blanks
    // at its ends.
    const QString n = name->text().trimmed();
    if (n.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Name required"), QStringLiteral("Give the template a name."));
        return;
    }
    const QString html = editor->toPlainText();
    const bool dflt = is_default->isChecked();
    const Actor& actor = actor_;
    // Only UserError is turned into a message; other exceptions pass on to the caller.
    try {
        if (row_) {
            // Read again instead of using row_, which dates from the opening of the dialog: the
            // audit needs the state just before the update, and the template may have been deleted
            // since. The throw below then lands in this function's own catch.
            const std::optional<InvoiceTemplate> before = billing_.get_template_row(row_->id);
            if (!before)
                throw UserError(QStringLiteral("This template no longer exists."));
            billing_.update_template(row_->id, actor, n, html, dflt);
            const std::optional<InvoiceTemplate> after = billing_.get_template_row(row_->id);
            if (after)
                page_audit(this, actor_, QStringLiteral("update_invoice_template"), QStringLiteral("invoice_template"),
                           row_->id, QStringLiteral("Invoice template '%1' saved").arg(after->name),
                           template_snapshot(before->name, before->html, before->is_default),
                           template_snapshot(after->name, after->html, after->is_default));
        } else {
            const qint64 id = billing_.add_template(n, html, actor, dflt);
            // Supplies the new id for row_ and the stored values for the audit entry.
            const std::optional<InvoiceTemplate> after = billing_.get_template_row(id);
            // Switch to editing what was stored, so a second Save never adds another.
            row_ = after;
            // row_ is already set here, so if the audit call throws a UserError the dialog stays
            // open in update mode and the next Save changes the stored template.
            if (after)
                page_audit(this, actor_, QStringLiteral("add_invoice_template"), QStringLiteral("invoice_template"), id,
                           QStringLiteral("Invoice template '%1' added").arg(after->name), std::nullopt,
                           template_snapshot(after->name, after->html, after->is_default));
        }
    } catch (const UserError& e) {
        // Returns without accept(), so the dialog stays open with the typed text intact.
        QMessageBox::warning(this, QStringLiteral("Cannot save"), e.message());
        return;
    }
    // Accepted is the result on which the templates tab refreshes its list and notifies the page.
    accept();
}
