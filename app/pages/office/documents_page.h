#pragma once
// The document library screen: the society's stored documents with a
// category filter; upload, open, edit details and delete. A stored file is
// opened with the desktop's default application only after the user agrees,
// and only for documents and pictures: anything that could run a program is
// offered in its folder instead.

#include "core/books/company_session.h"
#include "app/services/office/documents_service.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <QUrl>

#include <functional>
#include <optional>

class DocumentDialog;

// "0 B", "1023 B", "1.5 KB", "1024.0 KB", "1.0 MB": bytes below 1024, then
// one decimal.
QString document_size_text(qint64 bytes);

class DocumentsPage : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_TITLE, COL_CATEGORY, COL_FILE, COL_SIZE, COL_RELATED, COL_UPLOADED_BY, COL_UPLOADED_AT,
                  COLUMN_COUNT };
    // Hands a URL to the desktop (QDesktopServices::openUrl by default).
    using Opener = std::function<bool(const QUrl&)>;
    // Asks the user for the file to upload; empty when cancelled.
    using FilePicker = std::function<QString(QWidget* parent)>;

    explicit DocumentsPage(const CompanySession& session, QWidget* parent = nullptr);

    // Rebuilds the category filter from the categories in use, then the table.
    void reload_categories();

    // Test seams: nothing is ever launched or asked of the desktop in tests.
    void set_opener(Opener opener) { opener_ = std::move(opener); }
    void set_file_picker(FilePicker picker) { picker_ = std::move(picker); }

    const DocumentsService& service() const { return svc_; }
    QComboBox* category_filter() const { return category_filter_; }
    QPushButton* upload_button() const { return add_button(); }
    QPushButton* open_button() const { return open_btn_; }

public Q_SLOTS:
    // Asks for the file, then opens the upload form.
    void on_add() override;
    void on_upload() { on_add(); }
    void on_open();

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;
    void after_change() override { reload_categories(); }
    // A double click opens the document rather than its details.
    void on_row_activated() override { on_open(); }

private:
    void show_in_folder(const QString& path);

    DocumentsService svc_;
    Opener opener_;
    FilePicker picker_;
    QComboBox* category_filter_ = nullptr;
    QPushButton* open_btn_ = nullptr;
};
