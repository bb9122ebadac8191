/*
 * Edits the society's invoice header and HTML template, and shows both merged into a sample
 * invoice. The constructor loads the stored values into plain editors, and refresh_view renders
 * whatever those editors hold at that moment, so a preview can differ from what is stored. Import
 * and reset replace the editor's text and redraw, but store nothing. Only on_save hands the texts
 * to the billing service, and it accepts the dialog once both calls have returned; Cancel just
 * drops the editors.
 */
#include "app/pages/dues/invoice_template_dialog.h"

#include "app/pages/billing/auto_billing_page.h"
#include "core/exporters/invoice_pdf.h"
#include "app/pages/billing/named_template_dialog.h"
#include "app/pages/common/theme.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"

#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFixedHeight(30);
    return b;
}

} // namespace

const QString InvoiceTemplateDialog::PLACEHOLDER_HELP = QStringLiteral(
    "Placeholders: {{society_name}} {{society_address}} {{invoice_number}} {{invoice_date}} {{flat_no}} "
    "{{owner_name}} {{period}} {{amount}} {{narration}} {{footer_note}}");

// Takes the sample shared with NamedTemplateDialog and overwrites its invoice_date with today in
// ISO form, for example 2024-04-01. The context is a list of key and value pairs, so the key is
// searched for; a sample without that key comes back unchanged.
InvoiceContext InvoiceTemplateDialog::SAMPLE_CTX()
{
    InvoiceContext ctx = NamedTemplateDialog::SAMPLE_CTX();
    for (auto& [key, value] : ctx)
        if (key == QLatin1String("invoice_date"))
            value = date_format::local_today().toString(Qt::ISODate);
    return ctx;
}

InvoiceTemplateDialog::InvoiceTemplateDialog(const BillingService& billing_, const Actor& actor, QWidget* parent)
    : QDialog(parent), billing(billing_), actor_(actor)
{
    setWindowTitle(QStringLiteral("Invoice template & header"));
    setModal(true);
    setMinimumSize(820, 600);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(8);

    const InvoiceHeader header = billing.get_header();
    // Adds a labelled line to the root layout and returns its editor, so the call order below is
    // the order on screen. The stretch of 1 gives the editor the width the label leaves.
    auto header_row = [&](const QString& label, const QString& value) {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(label, this));
        auto* edit = new QLineEdit(value, this);
        edit->setFixedHeight(28);
        row->addWidget(edit, 1);
        root->addLayout(row);
        return edit;
    };
    name = header_row(QStringLiteral("Society name:"), header.society_name);
    address = header_row(QStringLiteral("Address:"), header.society_address);
    footer = header_row(QStringLiteral("Footer note:"), header.footer_note);

    auto* help = new QLabel(PLACEHOLDER_HELP, this);
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("color:%1; font-size:10px;")
                            .arg(rwa_theme::THEME().value(QStringLiteral("text_dim"))));
    root->addWidget(help);

    // Neither the editor nor the preview is given a parent here; each is handed to titled_pane
    // together with the splitter.
    auto* split = new QSplitter(Qt::Horizontal, this);
    editor = new QPlainTextEdit();
    editor->setPlainText(billing.get_template());
    preview = paper_preview();
    split->addWidget(NamedTemplateDialog::titled_pane(QStringLiteral("Template HTML:"), editor, split));
    split->addWidget(NamedTemplateDialog::titled_pane(QStringLiteral("Preview (sample data):"), preview, split));
    // Equal sizes ask for an even split; the splitter scales them to the width it really has.
    split->setSizes({400, 400});
    root->addWidget(split, 1);

    auto* buttons = new QHBoxLayout();
    auto* import = button(QStringLiteral("Import .html\u2026"), this);
    auto* reset = button(QStringLiteral("Reset to default"), this);
    auto* refresh = button(QStringLiteral("Refresh preview"), this);
    auto* cancel = button(QStringLiteral("Cancel"), this);
    auto* save = button(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("btn_primary"));
    buttons->addWidget(import);
    buttons->addWidget(reset);
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    root->addLayout(buttons);

    connect(import, &QPushButton::clicked, this, &InvoiceTemplateDialog::import_html);
    connect(reset, &QPushButton::clicked, this, &InvoiceTemplateDialog::on_reset);
    connect(refresh, &QPushButton::clicked, this, &InvoiceTemplateDialog::refresh_view);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &InvoiceTemplateDialog::on_save);
    // The first render has to wait until the three header fields, the editor and the preview
    // exist, because refresh_view reads them all without null checks.
    refresh_view();
}

// The colours are fixed rather than taken from the theme. The document is replaced by a
// ClosedTextDocument owned by the edit, and refresh_view depends on that exact type.
QTextEdit* InvoiceTemplateDialog::paper_preview(QWidget* parent)
{
    auto* edit = new QTextEdit(parent);
    edit->setReadOnly(true);
    edit->setDocument(new ClosedTextDocument(edit));
    edit->setStyleSheet(QStringLiteral("QTextEdit { background:#ffffff; color:#1a1f36; }"));
    return edit;
}

// Runs on construction, import, reset and the Refresh button. Typing does not trigger it, so the
// preview lags behind the editors until one of these happens.
void InvoiceTemplateDialog::refresh_view()
{
    InvoiceContext ctx = SAMPLE_CTX();
    const QList<QPair<QString, QLineEdit*>> typed = {{QStringLiteral("society_name"), name},
                                                     {QStringLiteral("society_address"), address},
                                                     {QStringLiteral("footer_note"), footer}};
    // Typed header values replace the sample ones before anything is saved. An empty field keeps
    // the sample's value, so clearing the footer still previews the sample footer.
    for (auto& [key, value] : ctx)
        for (const auto& [field, edit] : typed)
            if (key == field && !edit->text().isEmpty())
                value = edit->text();
    // The unchecked cast holds because preview was made by paper_preview. Giving it another kind
    // of document would make this undefined behaviour.
    static_cast<ClosedTextDocument*>(preview->document())
        ->set_html(BillingService::render(editor->toPlainText(), ctx));
}

// Writes to error only on failure, so the caller must pass an empty string and test that, not the
// result: an empty file also returns empty text, but without an error.
QString InvoiceTemplateDialog::read_template_file(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The file could not be opened: %1").arg(file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself and may return part of the file, so the device's error
    // state is checked before the bytes are used.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("The file could not be read: %1").arg(file.errorString());
        return {};
    }
    // Stateless makes a character cut off at the end of the file count as an error instead of
    // being held back for a next chunk. The decoding happens on assignment to the QString, so
    // hasError means something only after that line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        *error = QStringLiteral("The file is not UTF-8 text. Save it as UTF-8 and import it again.");
        return {};
    }
    // Pairs must go first: "a\r\nb" becomes "a\nb" here, whereas replacing lone carriage returns
    // first would turn it into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void InvoiceTemplateDialog::import_html()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import invoice template"), QString(),
                                                      QStringLiteral("HTML files (*.html *.htm)"));
    if (path.isEmpty())
        return;
    QString error;
    const QString text = read_template_file(path, &error);
    // A failed import leaves the template being edited as it was.
    if (!error.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Import failed"), error);
        return;
    }
    editor->setPlainText(text);
    refresh_view();
}

void InvoiceTemplateDialog::on_reset()
{
    editor->setPlainText(BillingService::DEFAULT_TEMPLATE);
    refresh_view();
}

// A UserError from either call is shown and keeps the dialog open with the typed text, so the user
// can correct it and save again. Other exceptions are not caught here.
void InvoiceTemplateDialog::on_save()
{
    const Actor& actor = actor_;
    try {
        billing.set_header(name->text(), address->text(), footer->text(), actor);
        billing.set_template(editor->toPlainText(), actor);
    } catch (const UserError& e) {
        QMessageBox::warning(this, QStringLiteral("Cannot save"), e.message());
        return;
    }
    accept();
}
