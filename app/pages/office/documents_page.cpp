#include "app/pages/office/documents_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/office/document_dialog.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/platform/date_format.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString PERMISSION = QString::fromLatin1(auth::EDIT_DOCUMENTS);
const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

QString or_dash(const QString& text) { return text.isEmpty() ? DASH : text; }

// A message box whose text, holding titles and paths the user typed or
// picked, is shown as plain text.
std::unique_ptr<QMessageBox> plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                       const QString& text)
{
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

QString document_size_text(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(std::max<qint64>(bytes, 0));
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 1);
}

DocumentsPage::DocumentsPage(const Database& db, qint64 company_id, AccountTree* /*tree*/, QWidget* parent)
    : Page(parent), svc_(db, company_id),
      opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      picker_([](QWidget* w) {
          return QFileDialog::getOpenFileName(w, QStringLiteral("Choose a document to upload"), QString(),
                                              QStringLiteral("All files (*)"));
      })
{
    set_audit_context(this, db, company_id);
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(
        this, root, QStringLiteral("Document Storage"),
        QStringLiteral("The society's document library \u2014 bye-laws, AGM minutes, audit reports, vendor agreements, "
                       "insurance policies, registration certificates, NOCs, circulars, \u2026 Upload a file, "
                       "categorise it, and open it later in one click."));

    page_frame::Bar bar(this, root);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter by title / file / related to\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    category_filter_ = bar.add_combo();
    connect(category_filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    upload_btn_ = bar.add_button(QStringLiteral("\u2B06 Upload document"));
    upload_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(upload_btn_, &QPushButton::clicked, this, &DocumentsPage::on_upload);
    open_btn_ = bar.add_button(QStringLiteral("Open"));
    connect(open_btn_, &QPushButton::clicked, this, &DocumentsPage::on_open);
    edit_btn_ = bar.add_button(QStringLiteral("Edit"));
    connect(edit_btn_, &QPushButton::clicked, this, &DocumentsPage::on_edit);
    delete_btn_ = bar.add_button(QStringLiteral("Delete"));
    connect(delete_btn_, &QPushButton::clicked, this, &DocumentsPage::on_delete);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Category"), QStringLiteral("File"),
                                       QStringLiteral("Size"), QStringLiteral("Related to"),
                                       QStringLiteral("Uploaded by"), QStringLiteral("Uploaded at")});
    table_utils::style_table(table_, {COL_TITLE, COL_FILE});
    for (const auto& [col, width] : {std::pair{COL_CATEGORY, 130}, std::pair{COL_SIZE, 90}, std::pair{COL_RELATED, 150}, std::pair{COL_UPLOADED_BY, 130}, std::pair{COL_UPLOADED_AT, 140}})
        table_->setColumnWidth(col, width);
    table_utils::set_empty_hint(
        table_, QStringLiteral("No documents to show. Click \u201c\u2B06 Upload document\u201d to file one."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_open(); });
    root->addWidget(table_, 1);
    summary_ = page_frame::add_summary(this, root);

    update_permissions();
    reload_categories();
}

void DocumentsPage::showEvent(QShowEvent* event)
{
    update_permissions();
    Page::showEvent(event);
}

void DocumentsPage::update_permissions()
{
    const bool can = page_can(this, PERMISSION);
    upload_btn_->setEnabled(can);
    delete_btn_->setEnabled(can);
}

void DocumentsPage::reload_categories()
{
    run_or_report(this, [this] {
        QStringList categories;
        for (const DocumentRecord& d : svc_.list_documents())
            categories << d.category;
        register_ui::refill_filter(category_filter_, QStringLiteral("All categories"),
                                   register_ui::distinct_trimmed(categories));
    });
    refresh();
}

void DocumentsPage::refresh()
{
    update_permissions();
    run_or_report(this, [this] { reload(); });
}

void DocumentsPage::reload()
{
    const QVariant category = category_filter_->count() > 0 ? category_filter_->currentData() : QVariant();
    const QVector<DocumentRecord> docs = svc_.list_documents(category.toString());
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(docs.size()));
        for (int r = 0; r < docs.size(); ++r) {
            const DocumentRecord& d = docs[r];
            auto* title = text_item(d.title);
            title->setData(Qt::UserRole, d.id);
            table_->setItem(r, COL_TITLE, title);
            table_->setItem(r, COL_CATEGORY, text_item(or_dash(d.category)));
            table_->setItem(r, COL_FILE, text_item(or_dash(d.original_name)));
            table_->setItem(r, COL_SIZE,
                            new table_utils::NumericTableItem(document_size_text(d.file_size), double(d.file_size)));
            table_->setItem(r, COL_RELATED, text_item(or_dash(d.related_to)));
            table_->setItem(r, COL_UPLOADED_BY, text_item(or_dash(d.uploaded_by)));
            // Stored in UTC, shown in local time, to the minute.
            table_->setItem(r, COL_UPLOADED_AT, text_item(date_format::local_time_text(d.uploaded_at).left(16)));
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());
    summary_->setText(QStringLiteral("%1 document(s)").arg(docs.size()));
}

std::optional<qint64> DocumentsPage::selected_id() const { return register_ui::current_row_id(table_); }

void DocumentsPage::on_upload()
{
    if (!require_permission(this, PERMISSION))
        return;
    const QString path = picker_ ? picker_(this) : QString();
    if (path.isEmpty())
        return;
    run_or_report(this, [&] {
        DocumentDialog dialog(svc_, std::nullopt, path, QFileInfo(path).fileName(), this);
        connect(&dialog, &DocumentDialog::saved, this, [this, &dialog] { after_save(dialog); });
        dialog.exec();
    });
}

void DocumentsPage::on_edit()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("No document selected"),
                                 QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    run_or_report(this, [this, id] {
        DocumentDialog dialog(svc_, id, QString(), QString(), this);
        connect(&dialog, &DocumentDialog::saved, this, [this, &dialog] { after_save(dialog); });
        dialog.exec();
    });
}

void DocumentsPage::after_save(const DocumentDialog& dialog)
{
    reload_categories();
    if (!dialog.did())
        return;
    const std::optional<DocumentRecord> d = svc_.get_document(*dialog.did());
    page_audit(this, dialog.added() ? QStringLiteral("add_document") : QStringLiteral("update_document"),
               QStringLiteral("document"), *dialog.did(), d ? d->title : QString());
}

void DocumentsPage::show_in_folder(const QString& path)
{
    opener_(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void DocumentsPage::on_open()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("No document selected"),
                                 QStringLiteral("Pick a row first, then click Open."));
        return;
    }
    run_or_report(this, [this, id] {
        const std::optional<DocumentRecord> d = svc_.get_document(*id);
        if (!d)
            return;
        const QString path = svc_.document_path(*d);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            const auto box(plain_box(
                this, QMessageBox::Warning, QStringLiteral("File not found"),
                QStringLiteral("The stored file for '%1' is missing on disk \u2014 it may have been moved or "
                               "deleted.\n\nExpected at:\n%2")
                    .arg(d->title, path.isEmpty() ? DASH : QDir::toNativeSeparators(path))));
            box->addButton(QMessageBox::Ok);
            box->exec();
            return;
        }
        const QString ext = DocumentsService::extension_of(QFileInfo(path).fileName());
        if (!DocumentsService::is_openable(path)) {
            // Anything that could run a program stays closed; its folder is offered.
            const auto box(plain_box(
                this, QMessageBox::Warning, QStringLiteral("Not opened"),
                QStringLiteral("'%1' is %2, which could run a program on this computer, so it is not opened from "
                               "here.\n\nShow it in its folder instead?")
                    .arg(d->title, ext.isEmpty() ? QStringLiteral("a file without a known type")
                                                 : QStringLiteral("a .%1 file").arg(ext))));
            QPushButton* folder = box->addButton(QStringLiteral("Show in folder"), QMessageBox::AcceptRole);
            box->addButton(QMessageBox::Close);
            box->exec();
            if (box->clickedButton() == folder)
                show_in_folder(path);
            return;
        }
        const auto ask(
            plain_box(this, QMessageBox::Question, QStringLiteral("Open document"),
                      QStringLiteral("Open '%1' (%2) with the program this computer uses for .%3 files?")
                          .arg(d->title, or_dash(d->original_name), ext)));
        QPushButton* open = ask->addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
        QPushButton* folder = ask->addButton(QStringLiteral("Show in folder"), QMessageBox::ActionRole);
        ask->addButton(QMessageBox::Cancel);
        ask->setDefaultButton(open);
        ask->exec();
        if (ask->clickedButton() == open)
            opener_(QUrl::fromLocalFile(path));
        else if (ask->clickedButton() == folder)
            show_in_folder(path);
    });
}

void DocumentsPage::on_delete()
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this, id] {
        const std::optional<DocumentRecord> d = svc_.get_document(*id);
        if (!d)
            return;
        const auto ask(plain_box(
            this, QMessageBox::Question, QStringLiteral("Delete document"),
            QStringLiteral("Permanently delete '%1'?\n\nThe stored file is removed from disk too \u2014 this can't be "
                           "undone.")
                .arg(d->title)));
        ask->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        if (ask->exec() != QMessageBox::Yes)
            return;
        acting(this, svc_).delete_document(*id);
        page_audit(this, QStringLiteral("delete_document"), QStringLiteral("document"), *id, d->title);
        reload_categories();
    });
}
