// The Documents screen and form offscreen on a real company file and a real
// documents folder. The desktop is never asked for anything: the page's
// opener is replaced by one that only notes what it was handed.

#include "app/pages/office/document_dialog.h"
#include "app/pages/office/documents_page.h"
#include "app/services/users/audit.h"
#include "app/pages/common/record_list.h"
#include "tests/app/pages/permission_matrix.h"
#include "tests/app/acting_users.h"
#include "tests/support/widget_test.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace pagetest;

namespace {

class DocumentsPageTest : public SocietyPageTest {
protected:
    DocumentsService svc() const { return DocumentsService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // Writes the file a user would pick and returns its path. The QFile closes as the function
    // returns, so the bytes are on disk before the caller uses the path. A second call with the
    // same name overwrites the first file.
    QString source(const QString& name, const QByteArray& content = QByteArrayLiteral("%PDF-1.4"))
    {
        QDir().mkpath(env.path(QStringLiteral("picked")));
        const QString path = env.path(QStringLiteral("picked/") + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Adds through the service, not the upload form, so no dialog opens and the title is taken as
    // given. The picked name decides the extension that the opening tests depend on.
    qint64 document(const QString& file, const QString& title, const QString& category = {})
    {
        DocumentFields f;
        f.title = title;
        f.category = category;
        return svc().add_document(source(file), f);
    }
    // The record is dereferenced unchecked, so the id must still exist. Tests that delete a
    // document take its path first.
    QString stored_path(qint64 id) const { return svc().document_path(*svc().get_document(id)); }
    // A folder that was never created lists as empty too, so an empty result holds whether or not
    // anything made the folder.
    QStringList stored_files() const
    {
        return QDir(env.path(QStringLiteral("documents/society"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // The returned page belongs to the window kept in `host`, so it lives only until the fixture
    // ends or open_page() is called again. The user is named after the role, and an empty full
    // name is stored as NULL.
    DocumentsPage* open_page(const QString& role = QLatin1String(auth::ROLE_SECRETARY), const QString& full_name = {})
    {
        const qint64 user = insert_user(role + QStringLiteral("_user"), role, true, full_name);
        host = std::make_unique<TestSessionHost>(session_of_user(user), *db, company);
        auto* page = new DocumentsPage(test_session(*db, company, host_actor(host.get())), host.get());
        // Set before the window is shown, so the real desktop opener is never within reach of a
        // test.
        page->set_opener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        page->resize(1100, 700);
        show_and_wait(host.get());
        return page;
    }
    QList<AuditEntry> audit() const { return AuditLogService(test_session(*db, company)).list(); }

    // Owns the page through Qt parentage. As a member of the derived fixture it is destroyed
    // before the base's database.
    std::unique_ptr<TestSessionHost> host;
    QList<QUrl> opened;
};

TEST(DocumentSize, BytesThenOneDecimal)
{
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // KB, and 1048575 / 1024 = 1023.999 prints as 1024.0 KB. MB is the largest unit, so 1073741824
    // bytes gives 1024.0 MB.
    const std::pair<qint64, const char*> cases[] = {{0, "0 B"},           {1023, "1023 B"},      {1024, "1.0 KB"},
                                                    {1536, "1.5 KB"},     {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
                                                    {1073741824, "1024.0 MB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(document_size_text(bytes), QString::fromLatin1(text)) << bytes;
}

TEST_F(DocumentsPageTest, UploadingFilesThePickedFileUnderTheUsersName)
{
    DocumentsPage* page = open_page(QLatin1String(auth::ROLE_SECRETARY), QStringLiteral("Meera Iyer"));
    const QString picked = source(QStringLiteral("Bye-laws 2024.pdf"));
    page->set_file_picker([picked](QWidget*) { return picked; });
    ModalScript modals;
    // Queued before on_upload(), because the handler runs from the event loop while the form is
    // open.
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<DocumentDialog*>(w);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Upload Document"));
        EXPECT_EQ(d->file_label()->text(), QStringLiteral("File:  Bye-laws 2024.pdf"));
        // The proposed title is the file name without its extension.
        EXPECT_EQ(d->field<QLineEdit>(QStringLiteral("title"))->text(), QStringLiteral("Bye-laws 2024"));
        EXPECT_EQ(d->edit_note(), nullptr);
        // Spaces alone count as no title. The refusal keeps the form open, so the same handler can
        // correct the title and save again.
        d->field<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral("   "));
        d->save(); // "Give the document a title.": nothing copied
        d->field<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral("Society Bye-laws"));
        d->field<QComboBox>(QStringLiteral("category"))->setCurrentText(QStringLiteral("Bye-laws"));
        d->save();
    });
    // Messages have a queue of their own, so this may be queued after the dialog handler. It runs
    // inside the first save(), which waits on its message box; the second save() follows once the
    // box is closed.
    modals.on_message([](QWidget* w) { qobject_cast<QMessageBox*>(w)->accept(); });
    page->on_upload();

    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("Give the document a title."));
    const QVector<DocumentRecord> docs = svc().list_documents();
    ASSERT_EQ(docs.size(), 1);
    // The full name is recorded, not the user name that open_page() made from the role.
    EXPECT_EQ(docs[0].uploaded_by, QStringLiteral("Meera Iyer"));
    // A copy made by the refused save would show up here as a second file.
    EXPECT_EQ(stored_files().size(), 1);
    EXPECT_EQ(held_text(page->table(), 0, DocumentsPage::COL_TITLE), QStringLiteral("Society Bye-laws"));
    // The default content, %PDF-1.4, is eight bytes long.
    EXPECT_EQ(held_text(page->table(), 0, DocumentsPage::COL_SIZE), QStringLiteral("8 B"));
    // Entry 0 stands for no filter, so the first real category is entry 1. Finding it there shows
    // that the upload also rebuilt the filter.
    EXPECT_EQ(page->category_filter()->itemText(1), QStringLiteral("Bye-laws"));
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("add_document"));
    EXPECT_EQ(audit()[0].entity_id, docs[0].id);
}

TEST_F(DocumentsPageTest, CancellingThePickerOrTheFormLeavesNothing)
{
    DocumentsPage* page = open_page();
    // An empty path is how a picker reports that the user cancelled.
    page->set_file_picker([](QWidget*) { return QString(); });
    ModalScript modals;
    page->on_upload();
    EXPECT_TRUE(modals.dialogs().isEmpty());

    const QString picked = source(QStringLiteral("minutes.pdf"));
    page->set_file_picker([picked](QWidget*) { return picked; });
    page->on_upload(); // the script rejects the form
    // The first upload opened no form, so this one belongs to the second.
    EXPECT_EQ(modals.dialogs().size(), 1);
    EXPECT_TRUE(svc().list_documents().isEmpty());
    EXPECT_TRUE(stored_files().isEmpty());
    EXPECT_TRUE(audit().isEmpty());
}

TEST_F(DocumentsPageTest, OpeningAsksFirstAndNeverLaunchesWhatCouldRun)
{
    const qint64 pdf = document(QStringLiteral("minutes.pdf"), QStringLiteral("Minutes"));
    DocumentsPage* page = open_page();
    // on_open() works on the current row, so one has to be selected first.
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));

    ModalScript modals;
    modals.answer(QMessageBox::Cancel);
    page->on_open();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("Open document"));

    // The button is found by its label. If no label matched, nothing would be clicked, and the
    // driver does not handle the same window twice, so the box would stay open and the test would
    // hang.
    modals.on_message([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Open"))
                b->click();
    });
    page->on_open();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(stored_path(pdf)));

    // A program or script: never handed over; its folder may be.
    opened.clear();
    // The last name carries .pdf in the middle but ends in .js, so a check that merely looked for
    // .pdf would let it through. The third has no extension to judge by.
    for (const char* name : {"setup.exe", "run.bat", "no extension", "invoice.pdf.js"}) {
        document(QString::fromLatin1(name), QStringLiteral("Suspicious %1").arg(QLatin1String(name)));
    }
    // These were added behind the open page's back through the service, so it must reload to list
    // them.
    page->refresh();
    for (int r = 0; r < held_rows(page->table()); ++r) {
        if (!held_text(page->table(), r, 0).startsWith(QStringLiteral("Suspicious")))
            continue;
        page->table()->setCurrentIndex(page->table()->model()->index(r, 0));
        // One answer is used up per message box, so each opening queues its own.
        modals.answer(QMessageBox::Close);
        page->on_open();
    }
    EXPECT_TRUE(opened.isEmpty());
    // Also shows that the loop reached a refused file: had it skipped every row, the last title
    // would still be "Open document".
    EXPECT_EQ(modals.messages().last().title, QStringLiteral("Not opened"));

    modals.on_message([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Show in folder"))
                b->click();
    });
    // The current row is still the last refused file from the loop.
    page->on_open();
    ASSERT_EQ(opened.size(), 1);
    // Stored files share one folder, so the folder of the PDF is also that of the refused file.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QFileInfo(stored_path(pdf)).absolutePath()));
}

TEST_F(DocumentsPageTest, AMissingFileSaysWhereItWasExpectedAndCanStillBeDeleted)
{
    const qint64 id = document(QStringLiteral("minutes.pdf"), QStringLiteral("Minutes <b>2025</b>"));
    const QString path = stored_path(id);
    // Only the file goes. The record stays, so the page still lists the row.
    QFile::remove(path);
    DocumentsPage* page = open_page();
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    ModalScript modals;
    // No handler is queued, so the driver records the box and rejects it.
    page->on_open();
    QApplication::processEvents();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("File not found"));
    EXPECT_TRUE(modals.messages()[0].text.endsWith(QStringLiteral("Expected at:\n") + QDir::toNativeSeparators(path)));
    EXPECT_TRUE(opened.isEmpty());

    modals.answer(QMessageBox::Yes);
    // The missing file must not stop the record from being deleted, or the row could never be
    // cleared from the list.
    page->on_delete();
    EXPECT_TRUE(svc().list_documents().isEmpty());
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("delete_document"));
}

TEST_F(DocumentsPageTest, DeleteRemovesTheRowAndTheFileOnlyAfterYes)
{
    const qint64 id = document(QStringLiteral("a.pdf"), QStringLiteral("Agreement"), QStringLiteral("Agreement"));
    const QString path = stored_path(id);
    DocumentsPage* page = open_page();
    // Filters by the only category in use. Deleting its last document removes that entry, so the
    // filter has to fall back to entry 0, as checked below.
    page->category_filter()->setCurrentIndex(1);
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    ModalScript modals;
    modals.answer(QMessageBox::No);
    page->on_delete();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(svc().get_document(id));
    modals.answer(QMessageBox::Yes);
    page->on_delete();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(svc().get_document(id));
    EXPECT_EQ(page->category_filter()->currentIndex(), 0);
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("0 document(s)"));
}

TEST_F(DocumentsPageTest, EditingChangesDetailsOnlyAndKeepsAnUnlistedCategory)
{
    const qint64 id = document(QStringLiteral("a.pdf"), QStringLiteral("Agreement"), QStringLiteral("Lift contracts"));
    // A copy taken before the edit, to compare the stored name with afterwards.
    const DocumentRecord before = *svc().get_document(id);
    DocumentsPage* page = open_page();
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    ModalScript modals;
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<DocumentDialog*>(w);
        EXPECT_EQ(d->header_label()->text(), QStringLiteral("\u270E Edit Document"));
        EXPECT_NE(d->edit_note(), nullptr);
        // If the form could not show a category outside its own choices, saving a change to the
        // notes would silently replace it.
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("category"))->currentText(), QStringLiteral("Lift contracts"));
        d->field<QPlainTextEdit>(QStringLiteral("notes"))->setPlainText(QStringLiteral("signed copy"));
        d->save();
    });
    page->on_edit();
    const DocumentRecord after = *svc().get_document(id);
    EXPECT_EQ(after.category, QStringLiteral("Lift contracts"));
    EXPECT_EQ(after.notes, QStringLiteral("signed copy"));
    // An unchanged stored name means the record still points at the same file.
    EXPECT_EQ(after.stored_name, before.stored_name);
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("update_document"));
}

TEST_F(DocumentsPageTest, ADocumentDeletedMeanwhileCannotBeSaved)
{
    const qint64 id = document(QStringLiteral("a.pdf"), QStringLiteral("Agreement"));
    // Built without a page so that the delete can fall between loading the record and saving it.
    DocumentDialog d(svc(), society_rules(test_admin_actor(), auth::EDIT_DOCUMENTS, QStringLiteral("document")), id);
    svc().delete_document(id);
    ModalScript modals;
    d.save();
    QApplication::processEvents();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("Cannot save document"));
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("This document no longer exists."));
}

// Seeds as administrator, since the roles under test may not add documents, then builds the page
// for the window's signed-in user. The window owns the page.
QWidget* make_documents_filled(const PageEnv& env)
{
    const QString src = QFileInfo(env.db.path()).absolutePath() + QStringLiteral("/bye-laws.pdf");
    QFile f(src);
    if (f.open(QIODevice::WriteOnly))
        f.write("%PDF-1.4");
    // Flushes the buffered bytes before the service reads the file.
    f.close();
    DocumentFields fields;
    fields.title = QStringLiteral("Bye-laws");
    DocumentsService(test_session(env.db, env.company_id)).acting_for(test_admin_actor()).add_document(src, fields);
    auto* page = new DocumentsPage(test_session(env.db, env.company_id, env.actor), env.host);
    // A real file is offered, so an upload that stops does so for want of permission and not
    // because the picker was cancelled.
    page->set_file_picker([src](QWidget*) { return src; });
    page->set_opener([](const QUrl&) { return true; });
    // Gives on_delete() a row to act on, so a refusal cannot be mistaken for an empty selection.
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    return page;
}

// The cast is unchecked: it holds only for widgets built by make_documents_filled().
DocumentsPage* as_documents_page(QWidget* w) { return static_cast<DocumentsPage*>(w); }

// Two roles times two actions gives four cases. The test name joins role and action, so an action
// name may appear only once per role. The handler is called directly and the button is checked
// separately, so disabling the button alone does not pass.
std::vector<PermissionCase> document_cases()
{
    const QString perm = QLatin1String(auth::EDIT_DOCUMENTS);
    std::vector<PermissionCase> out;
    for (const char* role : {auth::ROLE_TREASURER, auth::ROLE_AUDITOR}) {
        const QString r = QLatin1String(role);
        out.push_back({"upload_document", perm, r, make_documents_filled, [](QWidget* w) { as_documents_page(w)->on_upload(); },
                       [](QWidget* w) { return QList<QWidget*>{as_documents_page(w)->upload_button()}; }});
        out.push_back({"delete_document", perm, r, make_documents_filled, [](QWidget* w) { as_documents_page(w)->on_delete(); },
                       [](QWidget* w) { return QList<QWidget*>{as_documents_page(w)->delete_button()}; }});
    }
    return out;
}

class DocumentsPermissions : public PermissionMatrixTest {};
TEST_P(DocumentsPermissions, RefusedWithASentenceAndNothingWritten) { run_case(GetParam()); }
// The cases are built before any fixture is set up, so they carry functions that make a page
// later, not pages or a database.
INSTANTIATE_TEST_SUITE_P(ReadOnlyRoles, DocumentsPermissions, ::testing::ValuesIn(document_cases()),
                         permission_case_name);

} // namespace

namespace {

// U+202E makes the text after it display right to left, so "fdp.exe" is seen as "exe.pdf". The
// stored name keeps the mark, while the table and the form replace it with a visible code.
TEST_F(DocumentsPageTest, ANameThatReordersItselfIsShownWithItsMarksSpeltOut)
{
    // Shown as written, this name reads "invoiceexe.pdf"; it is a program.
    const QString spoof = QStringLiteral("invoice\u202Efdp.exe");
    const QString spelt = QStringLiteral("invoice<U+202E>fdp.exe");
    document(spoof, QStringLiteral("Bill \u2066from\u2069 vendor"));
    DocumentsPage* page = open_page();
    EXPECT_EQ(held_text(page->table(), 0, DocumentsPage::COL_FILE), spelt);
    EXPECT_EQ(held_text(page->table(), 0, DocumentsPage::COL_TITLE), QStringLiteral("Bill <U+2066>from<U+2069> vendor"));
    EXPECT_EQ(svc().list_documents()[0].original_name, spoof); // kept as it came

    // The upload form names the picked file the same way, and proposes a title without the trick.
    const QString picked = source(spoof);
    page->set_file_picker([picked](QWidget*) { return picked; });
    ModalScript modals;
    modals.on_dialog([&spelt](QWidget* w) {
        auto* d = qobject_cast<DocumentDialog*>(w);
        EXPECT_EQ(d->file_label()->text(), QStringLiteral("File:  ") + spelt);
        // Only the real extension, .exe, is dropped; the mark inside the name stays spelt out.
        EXPECT_EQ(d->field<QLineEdit>(QStringLiteral("title"))->text(), QStringLiteral("invoice<U+202E>fdp"));
        d->reject();
    });
    page->on_upload();
    EXPECT_EQ(modals.dialogs().size(), 1);
}

} // namespace
