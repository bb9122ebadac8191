#pragma once
// Files a picked file into the document library (upload) or edits a stored
// document's details (title, category, related to, notes). The stored file
// is never replaced from here. The service checks; the form shows its
// refusal and stays open.

#include "app/services/office/documents_service.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class DocumentDialog : public QDialog {
    Q_OBJECT
public:
    // With a document id (non-zero) the form edits that document; otherwise it
    // uploads src_path, shown as src_name.
    DocumentDialog(const DocumentsService& service, std::optional<qint64> doc_id = std::nullopt,
                   const QString& src_path = {}, const QString& src_name = {}, QWidget* parent = nullptr);

    // The document saved: the edited one, or the new one after an upload.
    std::optional<qint64> did() const { return did_; }
    const std::optional<DocumentRecord>& existing() const { return existing_; }

    QLabel* header_label() const { return header_; }
    QLabel* file_label() const { return file_label_; }
    QLineEdit* title_edit() const { return title_; }
    QComboBox* category_combo() const { return category_; }
    QLineEdit* related_edit() const { return related_to_; }
    QPlainTextEdit* notes_edit() const { return notes_; }
    QLabel* edit_note() const { return edit_note_; }
    QPushButton* save_button() const { return save_btn_; }
    // Whether the last successful Save added the record (rather than edited it).
    bool added() const { return added_; }

public Q_SLOTS:
    void save();

Q_SIGNALS:
    void saved();

private:
    using Values = DocumentFields;
    Values current_values() const;
    void save_new(const Values& v);
    void save_edit(const Values& v);

    DocumentsService svc_;
    std::optional<qint64> did_;
    QString src_path_;
    std::optional<DocumentRecord> existing_;
    Values loaded_;

    QLabel* header_ = nullptr;
    QLabel* file_label_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* related_to_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* edit_note_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    bool added_ = false;
};
