// The polls screen and its editor offscreen on a real company file.

#include "app/pages/community/poll_dialog.h"
#include "app/pages/community/polls_page.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/audit.h"
#include "core/platform/date_format.h"
#include "app/pages/common/record_list.h"
#include "tests/app/pages/permission_matrix.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/theme.h"
#include "tests/app/acting_users.h"
#include "tests/support/widget_test.h"

#include <QComboBox>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace pagetest;

namespace {

// Tests the polls page and PollDialog from seeding to stored result. Ordinary polls are seeded
// through the service, while votes and polls with values the form doesn't offer are inserted by
// SQL, and column() reads the stored values back the same way. The page loads what was seeded
// before open_page; a change made behind its back needs refresh() to show. Votes refer to an
// option by its position in the poll's list, which is why much of the editing is about options
// that must not move. ModalScript handlers are queued ahead of the call that opens the dialog.
class PollsPageTest : public SocietyPageTest {
protected:
    PollsService svc() const { return PollsService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // A form opened outside the page, for a user who may change polls.
    static RecordRules rules() { return society_rules(test_admin_actor(), auth::EDIT_POLLS, QStringLiteral("poll")); }
    // Two default options, the fewest a poll may have, so a test that doesn't care about them gets
    // a valid poll.
    qint64 poll(const QString& title, const QString& status = QStringLiteral("DRAFT"),
                const QStringList& options = {QStringLiteral("Yes"), QStringLiteral("No")}) const
    {
        PollFields f;
        f.title = title;
        f.options = options;
        f.status = status;
        return svc().add(f);
    }
    // Votes without a voter: enough for counts and tallies.
    void votes(qint64 poll_id, int option_index, int n) const
    {
        // Nothing here compares option_index with the poll's options, so a test can also store a
        // vote that fits none of them. The rows count only after the commit.
        Transaction tx(*db);
        for (int i = 0; i < n; ++i)
            tx.execute(QStringLiteral("INSERT INTO rwa_poll_votes (poll_id, option_index) VALUES (?,?)"),
                       {poll_id, option_index});
        tx.commit();
    }
    // Goes round the service, so status, voting unit and dates are stored exactly as given, even
    // where the form has no such choice. The options are fixed to A and B.
    qint64 raw_poll(const QString& title, const QVariant& status, const QVariant& vote_per = QStringLiteral("FLAT"),
                    const QVariant& opens = {}, const QVariant& closes = {}) const
    {
        Transaction tx(*db);
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO rwa_polls (company_id, title, options_json, status, "
                                                    "one_vote_per, opens_at, closes_at) VALUES (?,?,?,?,?,?,?)"),
                                     {company, title, QStringLiteral("[\"A\", \"B\"]"), status, vote_per, opens, closes})
                              .lastrowid();
        tx.commit();
        return id;
    }
    // Reads one stored value beneath the service, so text a form can't show and a NULL can both be
    // checked. The column name is pasted into the SQL, since a name can't be bound as a parameter;
    // pass only literals from the tests.
    QVariant column(qint64 id, const char* name) const
    {
        return db->execute(QStringLiteral("SELECT %1 FROM rwa_polls WHERE id=?").arg(QLatin1String(name)), {id})
            .scalar();
    }
    // The role decides what the page may do; seeding through svc() isn't affected by it. The host
    // owns the page.
    PollsPage* open_page(const QString& role = QLatin1String(auth::ROLE_SECRETARY))
    {
        host = host_as(role);
        auto* page = new PollsPage(test_session(*db, company, host_actor(host.get())), host.get());
        page->resize(1100, 700);
        show_and_wait(host.get());
        return page;
    }
    // Finds a row by title because positions change with sorting and filtering. Gives the first
    // match, or -1 if there is none.
    static int row_of(const QTableView* t, const QString& title)
    {
        for (int r = 0; r < held_rows(t); ++r)
            if (held_text(t, r, PollsPage::COL_TITLE) == title)
                return r;
        return -1;
    }
    // Counts the rows the text filter leaves visible. held_rows() includes the hidden ones.
    static int shown_rows(const QTableView* t)
    {
        int shown = 0;
        for (int r = 0; r < held_rows(t); ++r)
            shown += !held_row_shown(t, r) ? 0 : 1;
        return shown;
    }
    QStringList audit_actions() const
    {
        QStringList out;
        for (const AuditEntry& e : AuditLogService(test_session(*db, company)).list())
            out << e.action;
        return out;
    }
    // Collects the label texts of the tally, heading included, so the whole block can be compared
    // at once. The dialog must have a tally frame; a form for a new poll has none, so check for
    // null first.
    static QStringList tally_texts(const PollDialog& d)
    {
        QStringList out;
        for (const QLabel* l : d.tally_frame()->findChildren<QLabel*>())
            out << l->text();
        return out;
    }

    std::unique_ptr<TestSessionHost> host;
};

TEST_F(PollsPageTest, RowsTilesAndFilters)
{
    // The 9 votes here and 10 on the closed poll are picked for the sort check: compared as text,
    // "10" would come before "9".
    const qint64 open = poll(QStringLiteral("Gate colour"), QStringLiteral("OPEN"));
    votes(open, 0, 9);
    const qint64 closed = poll(QStringLiteral("Gym hours"), QStringLiteral("CLOSED"));
    votes(closed, 1, 10);
    poll(QStringLiteral("Alpha draft"));
    // This poll and the paused one are inserted by SQL because they need statuses that poll()
    // isn't meant to supply.
    raw_poll(QStringLiteral("No status"), QString(""));
    raw_poll(QStringLiteral("Paused one"), QStringLiteral("PAUSED"));
    PollsPage* page = open_page();
    auto* t = page->table();
    ASSERT_EQ(held_rows(t), 5);
    // The service's order stands until a header is clicked: open polls first.
    EXPECT_EQ(held_text(t, 0, PollsPage::COL_TITLE), QStringLiteral("Gate colour"));
    EXPECT_EQ(held_text(t, 0, PollsPage::COL_STATUS), QStringLiteral("Open"));
    EXPECT_EQ(cell_colour(t, 0, PollsPage::COL_STATUS),
              QColor(theme::THEME().value(QStringLiteral("success"))));
    // Looked up by title, since only the open poll's place in the order is asserted.
    const int blank = row_of(t, QStringLiteral("No status"));
    EXPECT_EQ(held_text(t, blank, PollsPage::COL_STATUS), QStringLiteral("Draft"));
    EXPECT_EQ(cell_colour(t, blank, PollsPage::COL_STATUS),
              QColor(theme::THEME().value(QStringLiteral("text_secondary"))));
    const int paused = row_of(t, QStringLiteral("Paused one"));
    // A status the page doesn't know is shown in readable case, PAUSED as Paused, and in the
    // ordinary text colour, not in that of a known status.
    EXPECT_EQ(held_text(t, paused, PollsPage::COL_STATUS), QStringLiteral("Paused"));
    EXPECT_EQ(cell_colour(t, paused, PollsPage::COL_STATUS),
              QColor(theme::THEME().value(QStringLiteral("text_primary"))));
    EXPECT_EQ(held_text(t, 0, PollsPage::COL_OPENS), QString());
    // created_at holds date and time parted by a space. section() keeps what stands before the
    // first space, so "2030-05-01 10:00" would give "2030-05-01", which is then formatted as the
    // page does.
    const QString created = column(open, "created_at").toString();
    EXPECT_EQ(held_text(t, 0, PollsPage::COL_CREATED), date_format::format_iso(created.section(' ', 0, 0)));

    ASSERT_EQ(page->tiles().size(), 4);
    EXPECT_EQ(page->tiles()[0]->value_text(), QStringLiteral("5"));
    EXPECT_EQ(page->tiles()[1]->value_text(), QStringLiteral("1"));
    EXPECT_EQ(page->tiles()[1]->delta_text(), QStringLiteral("accepting votes"));
    EXPECT_EQ(page->tiles()[2]->value_text(), QStringLiteral("1"));
    // Votes over the loaded polls: 9 on the open one plus 10 on the closed one.
    EXPECT_EQ(page->tiles()[3]->value_text(), QStringLiteral("19"));

    // Votes sort as numbers: nine before ten.
    t->sortByColumn(PollsPage::COL_VOTES, Qt::AscendingOrder);
    EXPECT_LT(row_of(t, QStringLiteral("Gate colour")), row_of(t, QStringLiteral("Gym hours")));

    // The text filter hides rows, matches any cell and changes no tile; it
    // holds through a refresh.
    page->filter_edit()->setText(QStringLiteral("PAUSED"));
    // "PAUSED" finds "Paused one", so the filter ignores case.
    EXPECT_EQ(shown_rows(t), 1);
    EXPECT_EQ(page->tiles()[0]->value_text(), QStringLiteral("5"));
    page->refresh();
    EXPECT_EQ(shown_rows(t), 1);
    page->filter_edit()->clear();
    EXPECT_EQ(shown_rows(t), 5);

    // Unlike the text filter, this one reloads: the row count and the tiles both follow it.
    page->status_filter()->setCurrentIndex(1); // Draft
    // Just one row, although "No status" also reads Draft in the table. The filter goes by the
    // stored status and not by the text shown.
    ASSERT_EQ(held_rows(t), 1);
    EXPECT_EQ(held_text(t, 0, 0), QStringLiteral("Alpha draft"));
    EXPECT_EQ(page->tiles()[0]->value_text(), QStringLiteral("1"));
    EXPECT_EQ(page->tiles()[1]->value_text(), QStringLiteral("0"));
    // The 19 votes belong to polls that are now left out.
    EXPECT_EQ(page->tiles()[3]->value_text(), QStringLiteral("0"));
    // The first entry lifts the filter, and the five polls are back.
    page->status_filter()->setCurrentIndex(0);
    EXPECT_EQ(held_rows(t), 5);
}

TEST_F(PollsPageTest, DeleteAsksWithTheTitleAsPlainTextAndTakesTheVotes)
{
    // Markup and quotes in the title show whether the question treats it as plain text.
    const qint64 id = poll(QStringLiteral("<b>Lift</b> & 'fund'"), QStringLiteral("OPEN"));
    votes(id, 0, 2);
    PollsPage* page = open_page();
    ModalScript modals;
    page->on_delete(); // no current row: nothing asked
    QApplication::processEvents();
    // seen() is checked after pending events have run, so a box that came up late would be noticed
    // too.
    EXPECT_TRUE(modals.seen().isEmpty());

    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    Qt::TextFormat format = Qt::AutoText;
    modals.on_message([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        format = box->textFormat();
        // Answered No first: the poll must still be there before the same delete is confirmed.
        box->button(QMessageBox::No)->click();
    });
    page->on_delete();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("Delete poll"));
    EXPECT_EQ(modals.messages()[0].text,
              QStringLiteral("Delete '<b>Lift</b> & 'fund''? All recorded votes are deleted too."));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(svc().get(id));

    modals.answer(QMessageBox::Yes);
    page->on_delete();
    EXPECT_FALSE(svc().get(id));
    // Counts the whole votes table. Only this poll had votes, so zero means its two went with it.
    EXPECT_EQ(db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_poll_votes")).scalar().toInt(), 0);
    EXPECT_EQ(held_rows(page->table()), 0);
    EXPECT_EQ(page->tiles()[3]->value_text(), QStringLiteral("0"));
    // The declined attempt and the call without a selection logged nothing.
    EXPECT_EQ(audit_actions(), QStringList{QStringLiteral("delete_poll")});

    // A poll deleted elsewhere since the last refresh: nothing is asked.
    poll(QStringLiteral("Gone soon"));
    page->refresh();
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    // Deleted through the service, so the page still lists a poll that no longer exists. It is the
    // only one, hence index 0.
    svc().delete_poll(svc().list()[0].id);
    page->on_delete();
    QApplication::processEvents();
    // Still the two questions from before, the one declined and the one confirmed; the stale row
    // has added none.
    EXPECT_EQ(modals.messages().size(), 2);
}

TEST_F(PollsPageTest, ANewPollLeavesItsDatesUnsetAndIsRefusedWithTooFewOptions)
{
    PollsPage* page = open_page();
    ModalScript modals;
    // Three handlers are queued and used in order. This one drives the form, and its two
    // add_option() calls each open an input box inside it, answered by the second and the third.
    // They must be in place before on_add(), which returns only after the form has closed.
    modals.on_dialog([&](QWidget* w) {
        auto* d = qobject_cast<PollDialog*>(w);
        // ASSERT_NE leaves only this lambda, which is enough to keep a null pointer from being
        // used below.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("New Poll"));
        EXPECT_EQ(d->header_label()->text(), QStringLiteral("+ New Poll"));
        EXPECT_FALSE(d->field<OptionalDateEdit>(QStringLiteral("opens_at"))->is_set());
        EXPECT_FALSE(d->field<OptionalDateEdit>(QStringLiteral("closes_at"))->is_set());
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("one_vote_per"))->currentText(), QStringLiteral("Flat"));
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("status"))->currentText(), QStringLiteral("Draft"));
        // A poll that isn't stored yet has no tally, whereas a stored one shows it even without
        // votes.
        EXPECT_EQ(d->tally_frame(), nullptr);
        d->field<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral("  Gate colour "));
        d->add_option(); // answered below with blanks around the text
        // The list holds only "Green" by now, one short of the minimum, so the save is refused and
        // the form stays open with its input.
        d->save();
        EXPECT_TRUE(d->isVisible());
        d->add_option(); // answered with blanks only: nothing added
        // Put straight into the list to make the second option, so the next save goes through.
        d->options_list()->addItem(QStringLiteral("Blue"));
        d->save();
    });
    modals.on_dialog([](QWidget* w) {
        auto* ask = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->windowTitle(), QStringLiteral("New option"));
        // The blanks around the text are dropped before the option is listed; the stored options
        // below read "Green".
        ask->setTextValue(QStringLiteral("  Green  "));
        ask->accept();
    });
    modals.on_dialog([](QWidget* w) {
        auto* ask = qobject_cast<QInputDialog*>(w);
        ask->setTextValue(QStringLiteral("   "));
        ask->accept();
    });
    page->on_add();
    // Checked before [0] is read, so an empty list ends the test instead of being indexed.
    ASSERT_FALSE(modals.messages().isEmpty());
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("Cannot save"));
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("A poll needs at least two options."));

    const QVector<PollRecord> all = svc().list();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].title, QStringLiteral("Gate colour"));
    // Two options in the order they were added. The blank answer has left no empty entry between
    // them.
    EXPECT_EQ(all[0].options, (QStringList{QStringLiteral("Green"), QStringLiteral("Blue")}));
    // Read from the column itself: a date left unset is stored as NULL and not as some default
    // day.
    EXPECT_TRUE(column(all[0].id, "opens_at").isNull());
    EXPECT_TRUE(column(all[0].id, "closes_at").isNull());
    EXPECT_EQ(held_rows(page->table()), 1);
    EXPECT_EQ(audit_actions(), QStringList{QStringLiteral("add_poll")});
}

TEST_F(PollsPageTest, TheTallyShowsOneBarPerOptionRoundedDown)
{
    const qint64 id = poll(QStringLiteral("Budget"), QStringLiteral("OPEN"),
                           {QStringLiteral("<i>Paint</i>"), QStringLiteral("Tiles"), QStringLiteral("Lights")});
    votes(id, 0, 2);
    votes(id, 1, 1);
    // Left out of the total as well. Counted in, the total would be 4 and the shares 50% and 25%
    // instead of 66% and 33%.
    votes(id, 7, 1); // outside the options: counted nowhere in the bars
    PollDialog d(svc(), rules(), id);
    EXPECT_EQ(d.header_label()->text(), QStringLiteral("\u270E Edit Poll"));
    ASSERT_NE(d.tally_frame(), nullptr);
    // Percentages are cut, not rounded: 2 of 3 is 66.67 and shows 66, 1 of 3 shows 33, so the bars
    // add up to 99. Options appear in their stored order, Lights too although it has no votes.
    EXPECT_EQ(tally_texts(d),
              (QStringList{QStringLiteral("<b>Tally \u2014 3 vote(s)</b>"), QStringLiteral("<i>Paint</i>"),
                           QStringLiteral("  2  (66%)"), QStringLiteral("Tiles"), QStringLiteral("  1  (33%)"),
                           QStringLiteral("Lights"), QStringLiteral("  0  (0%)")}));
    // The heading is marked up with bold tags, but an option is text typed by a user and must be
    // shown as typed. Its label therefore has to be set to plain text.
    for (const QLabel* l : d.tally_frame()->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("<i>Paint</i>"))
            EXPECT_EQ(l->textFormat(), Qt::PlainText);

    // A stored poll without votes still shows its bars, all empty.
    PollDialog fresh(svc(), rules(), poll(QStringLiteral("Fresh")));
    ASSERT_NE(fresh.tally_frame(), nullptr);
    // With no votes the total is zero, and the share has to come out as 0% without dividing by it.
    EXPECT_TRUE(tally_texts(fresh).contains(QStringLiteral("  0  (0%)")));
    // Nobody has voted, so stored options may still be removed.
    EXPECT_TRUE(fresh.remove_option_button()->isEnabled());
}

TEST_F(PollsPageTest, OnceVotedTheStoredOptionsStayAndNewOnesCanBeAppended)
{
    const qint64 id = poll(QStringLiteral("Pool"), QStringLiteral("OPEN"));
    // The vote is for index 1, "No". From here on the stored options must keep their places.
    votes(id, 1, 1);
    PollDialog d(svc(), rules(), id);
    // The remove button follows the current row: off for a stored option once there are votes, on
    // for one added since.
    d.options_list()->setCurrentRow(0);
    EXPECT_FALSE(d.remove_option_button()->isEnabled());
    // Called directly, past the disabled button: the method has to refuse by itself.
    d.remove_option();
    EXPECT_EQ(d.options(), (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    d.options_list()->addItem(QStringLiteral("Abstain"));
    // Row 2 is "Abstain", not stored yet and so without votes, which makes it removable.
    d.options_list()->setCurrentRow(2);
    EXPECT_TRUE(d.remove_option_button()->isEnabled());
    d.options_list()->addItem(QStringLiteral("Later"));
    // Row 2 is still current after "Later" was appended, so "Abstain" goes and "Later" moves up to
    // index 2.
    d.remove_option();
    d.save();
    EXPECT_EQ(svc().get(id)->options,
              (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Later")}));
    // The vote is still on index 1, "No", and the new option starts at zero. Appending is harmless
    // because it shifts no earlier index.
    EXPECT_EQ(svc().get(id)->tally, (QVector<int>{0, 1, 0}));

    // Whatever reaches the service in another order is refused there.
    PollDialog again(svc(), rules(), id);
    // Swaps the texts in the list itself, which the form doesn't prevent. Stored like this, the
    // vote on index 1 would pass from "No" to "Yes".
    again.options_list()->item(0)->setText(QStringLiteral("No"));
    again.options_list()->item(1)->setText(QStringLiteral("Yes"));
    ModalScript modals;
    again.save();
    QApplication::processEvents();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("Options can't be changed after voting has started."));
    // The refused save left the stored order as it was.
    EXPECT_EQ(svc().get(id)->options[0], QStringLiteral("Yes"));
}

TEST_F(PollsPageTest, AnEditKeepsWhatTheFormCannotShowAndAuditsAStatusChange)
{
    // Four values the form can't fully show: a status and a voting unit outside its lists, an
    // opening date with a time, and a closing date that is no date.
    const qint64 id = raw_poll(QStringLiteral("Portal poll"), QStringLiteral("PAUSED"), QStringLiteral("TOWER"),
                               QStringLiteral("2030-05-01 10:00"), QStringLiteral("soon"));
    PollsPage* page = open_page();
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    ModalScript modals;
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<PollDialog*>(w);
        // Codes outside the lists are offered as they are stored, so saving doesn't swap them for
        // a listed choice.
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("status"))->currentText(), QStringLiteral("PAUSED"));
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("one_vote_per"))->currentText(), QStringLiteral("TOWER"));
        // The field shows only the day. The 10:00 would be lost if the form wrote an untouched
        // date back.
        EXPECT_EQ(d->field<OptionalDateEdit>(QStringLiteral("opens_at"))->iso(), QStringLiteral("2030-05-01"));
        // "soon" can't be read as a date, so the field appears unset although the column holds
        // text.
        EXPECT_FALSE(d->field<OptionalDateEdit>(QStringLiteral("closes_at"))->is_set());
        // Only the title changes, so whatever else differs after the save would be damage done by
        // the form.
        d->field<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral("Portal poll, renamed"));
        d->save();
    });
    page->on_edit();
    EXPECT_EQ(column(id, "title").toString(), QStringLiteral("Portal poll, renamed"));
    EXPECT_EQ(column(id, "status").toString(), QStringLiteral("PAUSED"));
    EXPECT_EQ(column(id, "one_vote_per").toString(), QStringLiteral("TOWER"));
    // Time and all, and "soon" below it too: a date the user didn't touch is left as stored.
    EXPECT_EQ(column(id, "opens_at").toString(), QStringLiteral("2030-05-01 10:00"));
    EXPECT_EQ(column(id, "closes_at").toString(), QStringLiteral("soon"));

    // Selects the row again, since the edit may have reloaded the table.
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<PollDialog*>(w);
        // Chosen by the stored code and not by its label. Because the status changes, this edit is
        // logged as update_poll_status, while the renaming before it was logged as update_poll.
        select_combo_data(d->field<QComboBox>(QStringLiteral("status")), QStringLiteral("OPEN"));
        d->field<OptionalDateEdit>(QStringLiteral("closes_at"))->set_date(QDate(2030, 6, 30));
        d->save();
    });
    page->on_edit();
    EXPECT_EQ(column(id, "status").toString(), QStringLiteral("OPEN"));
    // A date the user did set replaces the old text, here "soon", and is stored in ISO form.
    EXPECT_EQ(column(id, "closes_at").toString(), QStringLiteral("2030-06-30"));
    // Newest first.
    EXPECT_EQ(audit_actions(), (QStringList{QStringLiteral("update_poll_status"), QStringLiteral("update_poll")}));

    // Edit without a row says so.
    page->table()->setCurrentIndex(page->table()->model()->index(-1, -1));
    page->on_edit();
    QApplication::processEvents();
    ASSERT_FALSE(modals.messages().isEmpty());
    EXPECT_EQ(modals.messages().back().title, QStringLiteral("No poll selected"));
    EXPECT_EQ(modals.messages().back().text, QStringLiteral("Pick a row first, then click Edit."));
}

TEST_F(PollsPageTest, ARoleWithoutThePermissionCannotWrite)
{
    // Stored as admin, since the auditor opened below could not add it.
    poll(QStringLiteral("Keep me"));
    PollsPage* page = open_page(QLatin1String(auth::ROLE_AUDITOR));
    EXPECT_FALSE(page->add_button()->isEnabled());
    EXPECT_FALSE(page->delete_button()->isEnabled());
    // Edit stays available to a role that can't write, so a poll can still be opened and read; the
    // form's Save is what is switched off.
    EXPECT_TRUE(page->edit_button()->isEnabled());
    // The service given here acts as admin, so the disabled Save comes from the page's rules
    // alone.
    PollDialog d(svc(), page->rules(), svc().list()[0].id, page);
    EXPECT_FALSE(d.save_button()->isEnabled());

    // Taken after seeding and opening the page, so only the attempts below could make a
    // difference.
    const QString before = db_fingerprint();
    // Without a current row on_delete() would return silently, as seen in the delete test, and its
    // refusal would not be counted.
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    ModalScript modals;
    page->on_delete();
    page->on_add();
    QApplication::processEvents();
    // One refusal for the delete and one for the add. Both slots check the permission themselves,
    // since they are called here without their buttons.
    ASSERT_EQ(modals.messages().size(), 2);
    EXPECT_EQ(modals.messages()[0].text, permission_refusal(QString::fromLatin1(auth::EDIT_POLLS)));
    // The add was refused before its form opened.
    EXPECT_TRUE(modals.dialogs().isEmpty());
    // Comparing fingerprints covers more than the polls: a stray audit entry, for example, would
    // be a change to the database too.
    EXPECT_EQ(db_fingerprint(), before);
}

} // namespace
