/*
 * Shows the stored documents of a society in a filterable table and lets the user upload, open,
 * edit and delete them. The constructor builds the widgets and then fills them through
 * reload_categories, while reload fetches the documents of the chosen category and turns them into
 * rows. Uploading and editing both go through a DocumentDialog over the same service member.
 * Opening reads the record afresh, finds its file on disk and hands a URL to opener_, which can be
 * replaced just as picker_ can.
 */
#include "app/pages/office/documents_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/office/document_dialog.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/record_list.h"
#include "ui/kit/slot_guard.h"
#include "core/platform/date_format.h"
#include "core/platform/outside_text.h"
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

using page_frame::DASH;
using page_frame::or_dash;

// Names come from files picked from anywhere: their reordering marks are spelt out.
QString shown(const QString& name) { return with_bidi_controls_shown(name); }

// A message box whose text, holding titles and paths the user typed or
// picked, is shown as plain text.
std::unique_ptr<QMessageBox> document_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                       const QString& text)
{
    // NoButton leaves the box without buttons, so each caller adds its own before exec. The parent
    // places the box over the page, but the unique_ptr owns it and destroys it when the caller's
    // scope ends, well before the page goes.
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

QString document_size_text(qint64 bytes)
{
    // A negative size also lands in this branch and is raised to 0, so it reads "0 B".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(std::max<qint64>(bytes, 0));
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 1);
}

// The desktop and the file dialog are reached only through the two lambdas stored here, so
// replacing them with the setters is enough to run the page without either.
DocumentsPage::DocumentsPage(const CompanySession& session, QWidget* parent)
    : SocietyListPage(society_rules(session.actor, auth::EDIT_DOCUMENTS, QStringLiteral("document")), parent),
      svc_(session),
      opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      picker_([](QWidget* w) {
          return QFileDialog::getOpenFileName(w, QStringLiteral("Choose a document to upload"), QString(),
                                              QStringLiteral("All files (*)"));
      })
{
    QVBoxLayout* root = add_frame(
        session, QStringLiteral("Document Storage"),
        QStringLiteral("The society's document library \u2014 bye-laws, AGM minutes, audit reports, vendor agreements, "
                       "insurance policies, registration certificates, NOCs, circulars, \u2026 Upload a file, "
                       "categorise it, and open it later in one click."));

    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter by title / file / related to\u2026"));
    category_filter_ = add_filter_combo(bar);
    QPushButton* upload = bar.add_button(QStringLiteral("\u2B06 Upload document"));
    open_btn_ = bar.add_button(QStringLiteral("Open"));
    // Open is wired to its slot by hand; the upload, edit and delete buttons are handed to
    // set_actions instead.
    guarded_connect(open_btn_, &QPushButton::clicked, this, &DocumentsPage::on_open);
    QPushButton* edit = bar.add_button(QStringLiteral("Edit"));
    set_actions(upload, edit, bar.add_button(QStringLiteral("Delete")));

    // The columns must stay in the order of the Column enum and of the cells added in reload,
    // since nothing but position ties the three together.
    add_listed_table(root,
                     {{QStringLiteral("Title"), 0, true},
                      {QStringLiteral("Category"), 130},
                      {QStringLiteral("File"), 0, true},
                      {QStringLiteral("Size"), 90},
                      {QStringLiteral("Related to"), 150},
                      {QStringLiteral("Uploaded by"), 130},
                      {QStringLiteral("Uploaded at"), 140}},
                     QStringLiteral("No documents to show. Click \u201c\u2B06 Upload document\u201d to file one."));
    // The title is shown with its direction marks spelt out, and the stored
    // file goes with the record.
    deletes_by(
        svc_, &DocumentsService::get_document, [](const DocumentRecord& d) { return shown(d.title); },
        &DocumentRecord::title, QStringLiteral("Delete document"),
        QStringLiteral("Permanently delete '%1'?\n\nThe stored file is removed from disk too \u2014 this can't be "
                       "undone."),
        [](const DocumentsService& s, qint64 id) { s.delete_document(id); });

    // This comes last because it reads the filter combo and leads to filling the table, and both
    // must exist by then.
    reload_categories();
}

void DocumentsPage::reload_categories()
{
    // The list is asked for without a category, so the filter keeps offering all categories in use
    // and not just the one chosen at the moment.
    record_list::refill_categories<DocumentRecord>(this, category_filter_, [this] { return svc_.list_documents(); },
                                                   [](const DocumentRecord& d) { return d.category; });
}

void DocumentsPage::reload()
{
    const QVector<DocumentRecord> docs = svc_.list_documents(record_list::chosen_data(category_filter_).toString());
    using D = DocumentRecord;
    // Cells are added in column order. The size cell gets the raw byte count beside its text,
    // because the text loses detail: 1050000 and 1060000 bytes both read "1.0 MB" but keep
    // different numbers.
    fill_rows(Rows<D>(docs)
                  .text([](const D& d) { return shown(d.title); })
                  .text([](const D& d) { return or_dash(d.category); })
                  .text([](const D& d) { return or_dash(shown(d.original_name)); })
                  .number([](const D& d) { return double(d.file_size); },
                          [](const D& d) { return document_size_text(d.file_size); })
                  .text([](const D& d) { return or_dash(d.related_to); })
                  .text([](const D& d) { return or_dash(d.uploaded_by); })
                  // Stored in UTC, shown in local time, to the minute.
                  .text([](const D& d) { return date_format::local_time_text(d.uploaded_at).left(16); }));
    // The count is that of the documents fetched for the chosen category.
    show_rows(QStringLiteral("%1 document(s)").arg(docs.size()));
}

// The write right is checked before the picker appears, so a user without it is not made to choose
// a file for nothing.
void DocumentsPage::on_add()
{
    if (!rules().require_write(this))
        return;
    // Calling an empty std::function would throw, so a missing picker counts as a cancelled
    // choice.
    const QString path = picker_ ? picker_(this) : QString();
    if (path.isEmpty())
        return;
    // No id puts the form in upload mode. The name it shows is the last part of the path:
    // "/home/a/Minutes.pdf" gives "Minutes.pdf".
    run_or_report(this, [&] {
        DocumentDialog dialog(svc_, rules(), std::nullopt, path, QFileInfo(path).fileName(), this);
        run_editor(dialog);
    });
}

// The path and name stay empty here because an edit changes details only. The dialog lives on the
// stack, so run_editor has to be finished with it when it returns.
void DocumentsPage::open_editor(std::optional<qint64> id)
{
    DocumentDialog dialog(svc_, rules(), id, QString(), QString(), this);
    run_editor(dialog);
}

// Opens the directory that holds the file and never the file itself: "/data/docs/a.pdf" hands over
// "/data/docs". That is why it can be offered for files that on_open refuses to launch.
void DocumentsPage::show_in_folder(const QString& path)
{
    opener_(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// Goes through four checks in turn: a row is selected, the record still exists, its file is on
// disk, and its type may be opened. Only then is the user asked, and a failed check ends the slot.
void DocumentsPage::on_open()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("No document selected"),
                                 QStringLiteral("Pick a row first, then click Open."));
        return;
    }
    // The record is read again by id because the table may be older than the data. A document
    // deleted in the meantime ends the action without a message.
    run_or_report(this, [this, id] {
        const std::optional<DocumentRecord> d = svc_.get_document(*id);
        if (!d)
            return;
        const QString path = svc_.document_path(*d);
        // isFile also turns down a directory at that path, not just a path where nothing exists.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            const auto box(document_box(
                this, QMessageBox::Warning, QStringLiteral("File not found"),
                QStringLiteral("The stored file for '%1' is missing on disk \u2014 it may have been moved or "
                               "deleted.\n\nExpected at:\n%2")
                    .arg(shown(d->title), path.isEmpty() ? DASH : QDir::toNativeSeparators(path))));
            box->addButton(QMessageBox::Ok);
            box->exec();
            return;
        }
        // The extension comes from the stored file and not from the original name on display, so
        // the type named in the messages is that of the file that would be opened.
        const QString ext = DocumentsService::extension_of(QFileInfo(path).fileName());
        if (!DocumentsService::is_openable(path)) {
            // Anything that could run a program stays closed; its folder is offered.
            const auto box(document_box(
                this, QMessageBox::Warning, QStringLiteral("Not opened"),
                QStringLiteral("'%1' is %2, which could run a program on this computer, so it is not opened from "
                               "here.\n\nShow it in its folder instead?")
                    .arg(shown(d->title), ext.isEmpty() ? QStringLiteral("a file without a known type")
                                                 : QStringLiteral("a .%1 file").arg(ext))));
            QPushButton* folder = box->addButton(QStringLiteral("Show in folder"), QMessageBox::AcceptRole);
            box->addButton(QMessageBox::Close);
            box->exec();
            // Closing the box in another way leaves a different clicked button, so the folder
            // opens only on an explicit choice.
            if (box->clickedButton() == folder)
                show_in_folder(path);
            return;
        }
        // All three texts go into one arg call, which replaces the markers in a single pass. A
        // title that itself contains "%2" is therefore shown as typed and does not take the place
        // of the file name.
        const auto ask(
            document_box(this, QMessageBox::Question, QStringLiteral("Open document"),
                      QStringLiteral("Open '%1' (%2) with the program this computer uses for .%3 files?")
                          .arg(shown(d->title), or_dash(shown(d->original_name)), ext)));
        QPushButton* open = ask->addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
        QPushButton* folder = ask->addButton(QStringLiteral("Show in folder"), QMessageBox::ActionRole);
        ask->addButton(QMessageBox::Cancel);
        ask->setDefaultButton(open);
        ask->exec();
        // Cancel, or closing the box, matches neither button and so does nothing.
        if (ask->clickedButton() == open)
            opener_(QUrl::fromLocalFile(path));
        else if (ask->clickedButton() == folder)
            show_in_folder(path);
    });
}
