// The notice board screen and its form offscreen on a real company file.

#include "app/pages/community/notice_dialog.h"
#include "app/pages/community/notices_page.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/audit.h"
#include "app/pages/common/record_list.h"
#include "tests/app/pages/permission_matrix.h"
#include "ui/kit/bento_widgets.h"
#include "tests/app/acting_users.h"
#include "tests/support/widget_test.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace pagetest;

namespace {

// Runs the notice board page, its form and the one-line preview against stored notices. Seeding
// and checking go through svc() as a test admin, while the page acts in the role passed to
// open_page. Tests seed first and open the page afterwards, then act on it directly or through
// ModalScript handlers queued before the call that opens a dialog. Expiry is judged against the
// current date, so the dates that must be past or present are computed from today.
class NoticesPageTest : public SocietyPageTest {
protected:
    NoticesService svc() const { return NoticesService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // The defaults give an unpinned notice with no expiry and no body. expires is ISO text such as
    // 2030-08-15.
    qint64 notice(const QString& title, const QString& expires = {}, bool pinned = false,
                  const QString& body = {}) const
    {
        NoticeFields f;
        f.title = title;
        f.expires_on = expires;
        f.pinned = pinned;
        f.body = body;
        return svc().add(f);
    }
    // Assigning host destroys an earlier host and the page it owned, so a test should use only the
    // page it opened last.
    NoticeBoardPage* open_page(const QString& role = QLatin1String(auth::ROLE_SECRETARY))
    {
        host = host_as(role);
        auto* page = new NoticeBoardPage(test_session(*db, company, host_actor(host.get())), host.get());
        page->resize(1100, 700);
        show_and_wait(host.get());
        return page;
    }
    QList<AuditEntry> audit() const { return AuditLogService(test_session(*db, company)).list(); }
    // ISO text for today plus offset: -1 is yesterday, 0 today. Fixed dates would change sides as
    // time passes.
    static QString day(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate); }

    std::unique_ptr<TestSessionHost> host;
};

TEST(NoticePreview, OneLineCutAt120)
{
    // Outer blanks go first, then the line break becomes two spaces: "  a\nb  " turns into "a\nb"
    // and then "a  b".
    EXPECT_EQ(notice_preview(QStringLiteral("  a\nb  ")), QStringLiteral("a  b"));
    EXPECT_EQ(notice_preview(QString(120, QLatin1Char('x'))), QString(120, QLatin1Char('x')));
    // The ellipsis comes on top of the 120 kept characters, so a cut preview is 121 long. Exactly
    // 120 characters pass unchanged.
    EXPECT_EQ(notice_preview(QString(121, QLatin1Char('x'))), QString(120, QLatin1Char('x')) + QStringLiteral("\u2026"));
}

TEST_F(NoticesPageTest, PinnedFirstTilesAndShowExpired)
{
    // Expired yesterday, so it is left out of the first load.
    notice(QStringLiteral("Alpha"), day(-1));
    // Expires today and still counts as current: a notice runs through its expiry day.
    notice(QStringLiteral("Bravo"), day(0));
    // No expiry at all, and titled to come last by alphabet, so that only the pin can put it
    // first.
    notice(QStringLiteral("Zulu pinned"), {}, true, QStringLiteral("Line one\nLine two"));
    NoticeBoardPage* page = open_page();
    auto* t = page->table();
    ASSERT_EQ(held_rows(t), 2);
    // The service's order stands until a header is clicked: pinned first.
    EXPECT_EQ(held_text(t, 0, 0), QStringLiteral("Zulu pinned"));
    EXPECT_EQ(held_text(t, 0, NoticeBoardPage::COL_PINNED), QStringLiteral("\U0001F4CC"));
    EXPECT_EQ(held_text(t, 0, NoticeBoardPage::COL_MESSAGE), QStringLiteral("Line one  Line two"));
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("2 notice(s)"));
    ASSERT_EQ(page->tiles().size(), 4);
    EXPECT_EQ(page->tiles()[0]->value_text(), QStringLiteral("2"));
    EXPECT_EQ(page->tiles()[1]->value_text(), QStringLiteral("1"));
    // Zero although Alpha has expired: the tiles count what was loaded, and expired notices aren't
    // loaded yet.
    EXPECT_EQ(page->tiles()[3]->value_text(), QStringLiteral("0"));

    // Reloads with expired notices, so the row count itself grows from 2 to 3, unlike the text
    // filter further down.
    page->include_expired_button()->setChecked(true);
    EXPECT_EQ(held_rows(t), 3);
    EXPECT_EQ(page->tiles()[2]->value_text(), QStringLiteral("2"));
    // Only Alpha; Bravo's last day is today.
    EXPECT_EQ(page->tiles()[3]->value_text(), QStringLiteral("1"));
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("3 notice(s)  \u00B7  including expired"));

    // The filter hides rows and leaves the counts alone.
    page->filter_edit()->setText(QStringLiteral("bravo"));
    int shown = 0;
    // Filtered rows stay in the table and are merely hidden, so held_rows() is still 3 and the
    // visible ones have to be counted.
    for (int r = 0; r < held_rows(t); ++r)
        shown += !held_row_shown(t, r) ? 0 : 1;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(page->tiles()[0]->value_text(), QStringLiteral("3"));
}

TEST_F(NoticesPageTest, DeleteAsksWithTheTitleAsPlainTextAndAudits)
{
    // A title that would turn bold if the box read it as rich text, with quotes inside the quoted
    // question as well.
    notice(QStringLiteral("<b>Bold</b> & 'quoted'"));
    NoticeBoardPage* page = open_page();
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    ModalScript modals;
    QString shown_text;
    // Starts at a value other than the expected one, so the check on PlainText passes only if the
    // handler ran.
    Qt::TextFormat format = Qt::AutoText;
    modals.on_message([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        shown_text = box->text();
        format = box->textFormat();
        // Declining must leave the notice in place, which the list size below confirms.
        box->button(QMessageBox::No)->click();
    });
    page->on_delete();
    EXPECT_EQ(shown_text, QStringLiteral("Delete the notice '<b>Bold</b> & 'quoted''? This can't be undone."));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(svc().list().size(), 1);

    modals.answer(QMessageBox::Yes);
    page->on_delete();
    EXPECT_TRUE(svc().list().isEmpty());
    EXPECT_EQ(held_rows(page->table()), 0);
    // Exactly one entry: neither seeding through svc() nor the declined delete has left a trace in
    // the log.
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("delete_notice"));
}

TEST_F(NoticesPageTest, TheFormLeavesAnUnsetExpiryUnsetAndAddsOnce)
{
    NoticeBoardPage* page = open_page();
    ModalScript modals;
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<NoticeDialog*>(w);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("New Notice"));
        EXPECT_FALSE(d->field<OptionalDateEdit>(QStringLiteral("expires_on"))->is_set());
        d->field<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral("  Water tank cleaning "));
        d->field<QPlainTextEdit>(QStringLiteral("body"))
            ->setPlainText(QStringLiteral("\n  Tuesday 10am\nNo water till 2pm  \n"));
        d->save();
        d->save(); // a second Save edits the same notice
    });
    page->on_add();
    const QVector<NoticeRecord> all = svc().list();
    // One notice after two saves: the first save gave the form an id to go on with, so the second
    // did not add again.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].title, QStringLiteral("Water tank cleaning"));
    // Blank lines and spaces around the body are dropped; the line break inside it stays.
    EXPECT_EQ(all[0].body, QStringLiteral("Tuesday 10am\nNo water till 2pm"));
    // Null, not merely empty: an untouched date field stores no expiry.
    EXPECT_TRUE(all[0].expires_on.isNull());
    EXPECT_EQ(held_rows(page->table()), 1);
    ASSERT_FALSE(audit().isEmpty());
    EXPECT_EQ(audit().back().action, QStringLiteral("add_notice"));

    // Editing keeps the expiry date and line breaks; a blank title is refused.
    const qint64 id = notice(QStringLiteral("Dated"), QStringLiteral("2030-08-15"), true,
                             QStringLiteral("one\ntwo"));
    // Built on the stored id without being shown. Saving it unchanged must write back what it
    // loaded.
    NoticeDialog edit(svc(), page->rules(), id, page);
    EXPECT_EQ(edit.header_label()->text(), QStringLiteral("\u270E Edit Notice"));
    EXPECT_TRUE(edit.field<QCheckBox>(QStringLiteral("pinned"))->isChecked());
    EXPECT_EQ(edit.field<OptionalDateEdit>(QStringLiteral("expires_on"))->iso(), QStringLiteral("2030-08-15"));
    edit.save();
    EXPECT_EQ(svc().get(id)->expires_on, QStringLiteral("2030-08-15"));
    EXPECT_EQ(svc().get(id)->body, QStringLiteral("one\ntwo"));

    // A title of blanks counts as empty once trimmed.
    NoticeDialog blank(svc(), page->rules(), id, page);
    blank.field<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral("   "));
    blank.save();
    // Lets pending events run first, in case the refusal box comes up through the event loop.
    QApplication::processEvents();
    ASSERT_FALSE(modals.messages().isEmpty());
    EXPECT_EQ(modals.messages().back().title, QStringLiteral("Cannot save"));
    EXPECT_EQ(modals.messages().back().text, QStringLiteral("Title is required."));
    // The refused save changed nothing in the store.
    EXPECT_EQ(svc().get(id)->title, QStringLiteral("Dated"));
}

TEST_F(NoticesPageTest, ARoleWithoutThePermissionCannotWrite)
{
    notice(QStringLiteral("Keep me"));
    // The notice was stored as admin; only the page runs as auditor, so what is refused here is
    // refused by the page's role.
    NoticeBoardPage* page = open_page(QLatin1String(auth::ROLE_AUDITOR));
    EXPECT_FALSE(page->add_button()->isEnabled());
    EXPECT_FALSE(page->delete_button()->isEnabled());
    // With a row selected, the lack of permission is what stops the delete and not the lack of a
    // selection. on_delete() is called directly because the disabled button can't be clicked.
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    ModalScript modals;
    page->on_delete();
    QApplication::processEvents();
    EXPECT_EQ(svc().list().size(), 1);
}

} // namespace
