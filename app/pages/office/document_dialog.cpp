/*
 * Runs the form for uploading a document or editing the details of a stored one. The constructor
 * shows the file's name, builds the rows and sets the baseline that later edits are compared with.
 * check_form() insists on a title, write_new() sends the source path with the fields, and
 * write_edit() sends changed details without touching the file.
 */
#include "app/pages/office/document_dialog.h"

#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/platform/outside_text.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "Bye-laws 2024.pdf" proposes "Bye-laws 2024"; a name without a dot, or
// whose only dot leads it, is proposed whole.
QString proposed_title(const QString& file_name)
{
    // The last dot counts, so "minutes.tar.gz" proposes "minutes.tar". With no dot the index is -1
    // and for ".scan" it is 0; both fail the test and keep the whole name.
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file_name.left(dot) : file_name;
}

} // namespace

DocumentDialog::DocumentDialog(const DocumentsService& service, const RecordRules& rules, std::optional<qint64> doc_id,
                               const QString& src_path, const QString& src_name, QWidget* parent)
    : ServiceFormDialog(service, &DocumentsService::get_document, rules, doc_id, QStringLiteral("Document"), parent,
                        QStringLiteral("Upload")),
      src_path_(src_path)
{
    // The qualifier is needed: the new variable's name is already in scope here and hides the
    // method of the same name.
    QVBoxLayout* root = this->root();

    // A picked name may carry marks that reorder it; they are shown, not obeyed.
    const QString file_name = with_bidi_controls_shown(existing_ ? existing_->original_name : src_name);
    file_label_ = new QLabel(QStringLiteral("File:  ") + (file_name.isEmpty() ? QStringLiteral("\u2014") : file_name), this);
    // A file name is outside text; as plain text, a name containing tags is displayed letter by
    // letter instead of being rendered as rich text.
    file_label_->setTextFormat(Qt::PlainText);
    file_label_->setStyleSheet(QStringLiteral("color:%1; font-size:11px;")
                                   .arg(theme::THEME().value(QStringLiteral("text_secondary"))));
    root->addWidget(file_label_);

    const DocumentRecord r = shown();
    summarise_by(QStringLiteral("title"));
    form_.build(
        this, fields(), r,
        {{.key = QStringLiteral("title"), .label = QStringLiteral("Title *"), .stored = &DocumentRecord::title,
          .value = &DocumentFields::title, .placeholder = QStringLiteral("e.g. Society Bye-laws 2024")},
         {.key = QStringLiteral("category"), .label = QStringLiteral("Category"), .stored = &DocumentRecord::category,
          .value = &DocumentFields::category, .edit = &DocumentEdit::category, .kind = FieldKind::Suggest,
          .choices = &DocumentsService::DOCUMENT_CATEGORIES},
         {.key = QStringLiteral("related_to"), .label = QStringLiteral("Related to"),
          .stored = &DocumentRecord::related_to, .value = &DocumentFields::related_to,
          .edit = &DocumentEdit::related_to,
          .placeholder = QStringLiteral("Optional \u2014 a vendor, a flat no., 'Lift AMC 2026', \u2026")},
         {.key = QStringLiteral("notes"), .label = QStringLiteral("Notes"), .stored = &DocumentRecord::notes,
          .value = &DocumentFields::notes, .edit = &DocumentEdit::notes, .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("Notes (optional)")}});
    // Only a new upload gets a proposed title; an edit keeps the stored one. The name used has
    // already had its reordering marks made visible, so the title does not carry them in hidden
    // form.
    if (!existing_ && !file_name.isEmpty())
        field<QLineEdit>(QStringLiteral("title"))->setText(proposed_title(file_name));
    add_form(fields().rows());
    if (existing_) {
        edit_note_ = register_ui::dialog_note(
            this, QStringLiteral("Editing changes the document's details only \u2014 the stored file itself is not "
                                 "replaced."));
        root->addWidget(edit_note_);
    }

    set_warn_title(QStringLiteral("Cannot save document"));
    add_buttons();
    // Taken once the widgets hold the stored record, so an untouched field counts as unchanged. A
    // new upload has no stored values and starts from an empty baseline, from which even the
    // proposed title differs.
    loaded_ = existing_ ? current_values() : Values{};
}

DocumentDialog::Values DocumentDialog::current_values() const
{
    Values v;
    form_.read(v);
    return v;
}

bool DocumentDialog::check_form()
{
    // Tests the same reading of the form that the write methods use. The title is the only field
    // checked here; the others may be left empty.
    if (!current_values().title.isEmpty())
        return true;
    QMessageBox::warning(this, QStringLiteral("Cannot save"), QStringLiteral("Give the document a title."));
    return false;
}

qint64 DocumentDialog::write_new()
{
    DocumentFields f = current_values();
    // The uploader's name as the window shows the signed-in user.
    if (const AuthSession* session = session_of(this))
        f.uploaded_by = session->full_name().isEmpty() ? session->username() : session->full_name();
    // The source path is used only here, when the document is first added.
    return acting(svc_).add_document(src_path_, f);
}

void DocumentDialog::write_edit(qint64 id)
{
    const Values v = current_values();
    // The title's row has no edit member, so the changes do not cover it. It is set by hand on
    // every edit, changed or not.
    DocumentEdit e = text_changes(v);
    e.title = v.title;
    acting(svc_).update_document(id, e);
}
