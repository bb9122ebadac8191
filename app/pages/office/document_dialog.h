#pragma once
// Files a picked file into the document library (upload) or edits a stored
// document's details (title, category, related to, notes). The stored file
// is never replaced from here. The service checks; the form shows its
// refusal and stays open.

#include "app/services/office/documents_service.h"

#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class DocumentDialog : public ServiceFormDialog<DocumentsService, DocumentRecord, DocumentFields, DocumentEdit> {
    Q_OBJECT
public:
    // With a document id (non-zero) the form edits that document; otherwise it
    // uploads src_path, shown as src_name.
    DocumentDialog(const DocumentsService& service, const RecordRules& rules, std::optional<qint64> doc_id = std::nullopt,
                   const QString& src_path = {}, const QString& src_name = {}, QWidget* parent = nullptr);

    QLabel* file_label() const { return file_label_; }
    QLabel* edit_note() const { return edit_note_; }

protected:
    bool check_form() override;
    qint64 write_new() override;
    void write_edit(qint64 id) override;

private:
    Values current_values() const;

    QString src_path_;

    QLabel* file_label_ = nullptr;
    QLabel* edit_note_ = nullptr;
};
