#pragma once
// Files a picked file into the document library (upload) or edits a stored
// document's details (title, category, related to, notes). The stored file
// is never replaced from here. The service checks; the form shows its
// refusal and stays open.

#include "app/services/office/documents_service.h"

#include "ui/kit/record_dialog.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class DocumentDialog : public RecordDialog {
    Q_OBJECT
public:
    // With a document id (non-zero) the form edits that document; otherwise it
    // uploads src_path, shown as src_name.
    DocumentDialog(const DocumentsService& service, const RecordRules& rules, std::optional<qint64> doc_id = std::nullopt,
                   const QString& src_path = {}, const QString& src_name = {}, QWidget* parent = nullptr);

    // The document saved: the edited one, or the new one after an upload.
    std::optional<qint64> did() const { return record_id(); }
    QString record_summary() const override;
    const std::optional<DocumentRecord>& existing() const { return existing_; }

    QLabel* file_label() const { return file_label_; }
    QLineEdit* title_edit() const { return title_; }
    QComboBox* category_combo() const { return category_; }
    QLineEdit* related_edit() const { return related_to_; }
    QPlainTextEdit* notes_edit() const { return notes_; }
    QLabel* edit_note() const { return edit_note_; }

protected:
    bool check_form() override;
    qint64 write_new() override;
    void write_edit(qint64 id) override;
    bool exists(qint64 id) const override;

private:
    using Values = DocumentFields;
    Values current_values() const;

    DocumentsService svc_;
    QString src_path_;
    std::optional<DocumentRecord> existing_;
    Values loaded_;

    QLabel* file_label_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* related_to_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* edit_note_ = nullptr;
};
