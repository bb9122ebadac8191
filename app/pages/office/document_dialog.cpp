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
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file_name.left(dot) : file_name;
}

} // namespace

DocumentDialog::DocumentDialog(const DocumentsService& service, const RecordRules& rules, std::optional<qint64> doc_id,
                               const QString& src_path, const QString& src_name, QWidget* parent)
    : RecordDialog(rules, doc_id, QStringLiteral("Document"), parent, QStringLiteral("Upload")), svc_(service),
      src_path_(src_path)
{
    if (record_id())
        existing_ = svc_.get_document(*record_id());
    QVBoxLayout* root = this->root();

    // A picked name may carry marks that reorder it; they are shown, not obeyed.
    const QString file_name = with_bidi_controls_shown(existing_ ? existing_->original_name : src_name);
    file_label_ = new QLabel(QStringLiteral("File:  ") + (file_name.isEmpty() ? QStringLiteral("\u2014") : file_name), this);
    file_label_->setTextFormat(Qt::PlainText);
    file_label_->setStyleSheet(QStringLiteral("color:%1; font-size:11px;")
                                   .arg(theme::THEME().value(QStringLiteral("text_secondary"))));
    root->addWidget(file_label_);

    const DocumentRecord r = existing_.value_or(DocumentRecord{});
    title_ = register_ui::line_edit(this, r.title, QStringLiteral("e.g. Society Bye-laws 2024"));
    if (!existing_ && !file_name.isEmpty())
        title_->setText(proposed_title(file_name));
    category_ = register_ui::suggestion_combo(this, DocumentsService::DOCUMENT_CATEGORIES, r.category);
    related_to_ = register_ui::line_edit(this, r.related_to,
                                         QStringLiteral("Optional \u2014 a vendor, a flat no., 'Lift AMC 2026', \u2026"));
    notes_ = new QPlainTextEdit(r.notes, this);
    notes_->setPlaceholderText(QStringLiteral("Notes (optional)"));
    notes_->setFixedHeight(56);

    add_form({{QStringLiteral("Title *"), title_},
              {QStringLiteral("Category"), category_},
              {QStringLiteral("Related to"), related_to_},
              {QStringLiteral("Notes"), notes_}});
    if (existing_) {
        edit_note_ = register_ui::dialog_note(
            this, QStringLiteral("Editing changes the document's details only \u2014 the stored file itself is not "
                                 "replaced."));
        root->addWidget(edit_note_);
    }

    set_warn_title(QStringLiteral("Cannot save document"));
    add_buttons();
    loaded_ = existing_ ? current_values() : Values{};
}

DocumentDialog::Values DocumentDialog::current_values() const
{
    return Values{title_->text().trimmed(), category_->currentText().trimmed(), related_to_->text().trimmed(),
                  notes_->toPlainText().trimmed()};
}

QString DocumentDialog::record_summary() const { return title_->text().trimmed(); }

bool DocumentDialog::exists(qint64 id) const { return svc_.get_document(id).has_value(); }

bool DocumentDialog::check_form()
{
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
    return acting(svc_).add_document(src_path_, f);
}

void DocumentDialog::write_edit(qint64 id)
{
    const Values v = current_values();
    DocumentEdit e;
    e.title = v.title;
    register_ui::set_if_changed(e.category, v.category, loaded_.category);
    register_ui::set_if_changed(e.related_to, v.related_to, loaded_.related_to);
    register_ui::set_if_changed(e.notes, v.notes, loaded_.notes);
    acting(svc_).update_document(id, e);
}
