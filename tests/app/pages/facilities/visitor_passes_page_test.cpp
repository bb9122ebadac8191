// The Visitor Pass screen and its pass dialog offscreen on a real company
// file, with the residents' portal stand-in receiving the new passes.

#include "app/pages/facilities/visitor_pass_dialog.h"
#include "app/pages/facilities/visitor_passes_page.h"
#include "app/services/users/audit.h"
#include "app/services/portal/cloud_sync.h"
#include "core/platform/installation_identity.h"
#include "app/pages/common/record_list.h"
#include "tests/app/pages/permission_matrix.h"
#include "tests/support/portal_stand_in.h"
#include "ui/kit/bento_widgets.h"
#include "tests/app/acting_users.h"
#include "tests/support/widget_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>

using namespace pagetest;

namespace {

// The visitor pass form's rules for that user.
RecordRules pass_rules(const Actor& actor)
{
    // The dialog helpers and the permission cases both take their rules from here, so a dialog is
    // tested under the same permission whichever way it is opened.
    return society_rules(actor, auth::EDIT_VISITORS, QStringLiteral("pass"), QStringLiteral("visitor_pass"),
                         QStringLiteral("visitor"));
}

// The hold, the scripted reply and sends() share this path, so they act on the same portal call.
const QString SEND_PATH = QString::fromLatin1(visitor_pass_send::ENDPOINT_PATH);

// Polls until the condition holds or the time runs out, and tells which of the two happened, so
// callers wrap it in ASSERT_TRUE.
bool wait_until(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    // qWait runs the event loop between checks. A plain sleep would block it, and a result handed
    // back from a worker would not be delivered.
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    // Asked once more, so a condition that came true during the last wait still counts.
    return done();
}

// Seeds and checks go straight to the services or the database, while the screen under test is
// built for the host's role. A test can therefore prepare data that its own role may not be
// allowed to write.
class VisitorPassScreens : public SocietyPageTest {
protected:
    // Builds a new service for each call, acting as the test admin. Passes added through it
    // directly leave no audit entry, as the exact audit lists in the tests below show.
    VisitorPassesService svc() const { return VisitorPassesService(test_session(*db, company)).acting_for(test_admin_actor()); }
    FlatsService flats() const { return FlatsService(test_session(*db, company)).acting_for(test_admin_actor()); }
    VisitorPassRecord pass(const QString& name, std::optional<qint64> flat = std::nullopt) const
    {
        VisitorPassFields f;
        f.visitor_name = name;
        f.flat_id = flat;
        return svc().add(f);
    }
    // Writes the row past the service, for states such as an old entry or exit stamp. Entry and
    // exit are UTC text, a null QVariant stores NULL, and an empty code is stored as NULL too.
    qint64 raw_pass(const QString& name, const QVariant& entry, const QVariant& exit, const QVariant& expected = {},
                    const QString& code = {}) const
    {
        Transaction tx(*db);
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO rwa_visitor_passes (company_id, visitor_name, "
                                                    "entry_time, exit_time, expected_at, pass_code) "
                                                    "VALUES (?,?,?,?,?,?)"),
                                     {company, name, entry, exit, expected, code.isEmpty() ? QVariant() : code})
                              .lastrowid();
        tx.commit();
        return id;
    }
    QVariant column(qint64 id, const char* name) const
    {
        // A placeholder can't stand for a column name, so the name is pasted into the SQL and must
        // be a literal from the test. The id stays bound.
        return db->execute(QStringLiteral("SELECT %1 FROM rwa_visitor_passes WHERE id=?").arg(QLatin1String(name)),
                           {id})
            .scalar();
    }
    int passes() const { return db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_visitor_passes")).scalar().toInt(); }
    QStringList audit_actions() const
    {
        QStringList out;
        // The log lists the newest entry first. Prepending turns that round, so expected lists
        // read in the order things happened.
        for (const AuditEntry& e : AuditLogService(test_session(*db, company)).list())
            out.prepend(e.action);
        return out;
    }
    // A flat whose bill payer has only an alternate phone.
    qint64 flat_with_payer(const QString& no, const QString& primary, const QString& alternate) const
    {
        // Either phone may be blank, and the caller decides which one the portal message has to
        // use. The owner has to exist before it can be made the flat's primary owner.
        const qint64 flat = flats().add_flat(no);
        OwnerFields o;
        o.name = QStringLiteral("Resident of ") + no;
        o.primary_phone = primary;
        o.alternate_phone = alternate;
        const qint64 owner = OwnersService(test_session(*db, company)).acting_for(test_admin_actor()).add_owner(o);
        flats().set_primary_owner(flat, owner);
        return flat;
    }
    // The society registered with a fresh portal stand-in.
    void connect_portal()
    {
        save_installation_identity(QStringLiteral("IN"), QStringLiteral("acct-key-green-park"));
        portal = std::make_unique<PortalStandIn>();
        CloudSyncService sync(test_session(*db, company));
        sync.act_for(test_system_actor());
        sync.set_server_url(portal->base_url());
        sync.bootstrap();
    }
    // Filtered by path, so the registration made by connect_portal does not count as a pass being
    // sent.
    QJsonArray sends() const { return portal->requests(SEND_PATH); }

    VisitorPassPage* open_page(const QString& role = QLatin1String(auth::ROLE_SECRETARY))
    {
        // Replacing the host destroys the earlier one together with its child widgets, so a page
        // from a previous call must not be used afterwards.
        host = host_as(role);
        auto* page = new VisitorPassPage(test_session(*db, company, host_actor(host.get())), host.get());
        page->resize(1100, 700);
        show_and_wait(host.get());
        page->refresh();
        return page;
    }
    PassDialog* open_dialog(std::optional<qint64> pid = std::nullopt,
                            const QString& role = QLatin1String(auth::ROLE_SECRETARY))
    {
        // An existing host is kept, and then the role argument has no effect. A test that opens a
        // second dialog stays with the same user.
        if (!host)
            host = host_as(role);
        show_and_wait(host.get());
        // The service acts as the admin while the rules come from the host's actor, so what the
        // form allows depends on the role and not on the service.
        auto* d = new PassDialog(svc(), flats(), pass_rules(host_actor(host.get())), pid, host.get());
        // Saving closes the dialog, and the tests still read pass_id() and the labels after that.
        // Each test deletes its dialog itself.
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        d->show();
        return d;
    }
    static QString cell(const QTableView* t, int row, int col) { return held_text(t, row, col); }
    static QStringList tile_values(VisitorPassPage* p)
    {
        QStringList out;
        for (bento::KPITile* t : p->tiles())
            out << t->value_text();
        return out;
    }

    // Parent of the pages and dialogs, and null until the first one is opened.
    std::unique_ptr<TestSessionHost> host;
    // Null unless connect_portal() was called, which is how a test gets a society without a
    // portal.
    std::unique_ptr<PortalStandIn> portal;
};

// ---------------------------------------------------------------- page

TEST_F(VisitorPassScreens, TableTilesAndSummaryCountEveryListedPass)
{
    // In this notation the sign is reversed: minus 5:30 means five and a half hours ahead of UTC.
    // A fixed zone makes the day boundary cases below the same on every machine.
    ScopedTimeZone ist("IST-5:30");
    const QDate today = QDate::currentDate();
    // Turns a local clock time into the UTC text the table stores. Local 00:30 today becomes 19:00
    // of the day before.
    const auto utc_of_local = [](const QDate& d, int h, int m) {
        return QDateTime(d, QTime(h, m)).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const QString expected_today = today.toString(Qt::ISODate) + QStringLiteral("T18:00:00");
    const qint64 flat = flats().add_flat(QStringLiteral("A-101"));
    const VisitorPassRecord guest = pass(QStringLiteral("Guest today"), flat);
    // pass() sets only the name and the flat, so the expected time and the vehicle follow as an
    // edit. The expected time is written as local time, without a shift to UTC.
    svc().update(guest.id, [&] {
        VisitorPassEdit e;
        e.expected_at = expected_today;
        e.vehicle_no = QStringLiteral("DL-1C-9876");
        return e;
    }());
    // Left at 00:30 local today (the evening before in UTC): exited today.
    raw_pass(QStringLiteral("Early leaver"), utc_of_local(today.addDays(-1), 22, 0), utc_of_local(today, 0, 30));
    // Left at 23:30 local yesterday: not today.
    raw_pass(QStringLiteral("Late leaver"), QVariant(), utc_of_local(today.addDays(-1), 23, 30));
    // Together with the guest above, this is one of the two passes that have no exit time, which
    // gives the 2 in the summary text.
    raw_pass(QStringLiteral("On site"), utc_of_local(today, 9, 0), QVariant(), expected_today);
    raw_pass(QStringLiteral("Long gone"), QStringLiteral("2020-01-01 08:00:00"), QStringLiteral("2020-01-01 09:00:00"));

    VisitorPassPage* page = open_page();
    auto* t = page->table();
    // Five passes exist but four are listed. The fifth appears only after the show all button is
    // checked below.
    ASSERT_EQ(held_rows(t), 4);
    // Both midnight leavers have yesterday's date in UTC, 19:00 and 18:00. Only a count by local
    // day puts one of them under today and leaves the other out.
    EXPECT_EQ(tile_values(page), (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"),
                                              QStringLiteral("4")}));
    EXPECT_EQ(page->tiles()[VisitorPassPage::TILE_TOTAL]->delta_text(), QStringLiteral("active only"));
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("4 pass(es)  \u00B7  2 not yet exited"));

    // Rows are looked up by visitor name, so the test does not depend on the order of the table.
    int g = -1, early = -1;
    for (int r = 0; r < held_rows(t); ++r) {
        if (cell(t, r, VisitorPassPage::COL_VISITOR) == QLatin1String("Guest today"))
            g = r;
        if (cell(t, r, VisitorPassPage::COL_VISITOR) == QLatin1String("Early leaver"))
            early = r;
    }
    ASSERT_GE(g, 0);
    EXPECT_EQ(cell(t, g, VisitorPassPage::COL_CODE), guest.pass_code);
    // The code cell also carries the pass id, which ties a row to its record whatever the text
    // shows.
    EXPECT_EQ(cell_data(t, g, VisitorPassPage::COL_CODE, Qt::UserRole).toLongLong(), guest.id);
    EXPECT_EQ(cell(t, g, VisitorPassPage::COL_FLAT), QStringLiteral("A-101"));
    EXPECT_EQ(cell(t, g, VisitorPassPage::COL_PURPOSE), QStringLiteral("Guest"));
    // Only the T is replaced by a space. The hour stays 18:00 because the expected time is already
    // local, unlike the exit stamp checked below, which goes from 19:00 UTC back to 00:30.
    EXPECT_EQ(cell(t, g, VisitorPassPage::COL_EXPECTED), today.toString(Qt::ISODate) + QStringLiteral(" 18:00:00"));
    EXPECT_EQ(cell(t, g, VisitorPassPage::COL_ENTERED), QStringLiteral("\u2014"));
    // Stamps in local time.
    EXPECT_EQ(cell(t, early, VisitorPassPage::COL_EXITED), today.toString(Qt::ISODate) + QStringLiteral(" 00:30:00"));

    // Typed in lower case against the stored DL-1C-9876, so the match must ignore case. The filter
    // hides rows and does not remove them, which is why shown rows are counted apart from held
    // rows.
    page->filter_edit()->setText(QStringLiteral("dl-1c"));
    int shown = 0;
    for (int r = 0; r < held_rows(t); ++r)
        shown += !held_row_shown(t, r) ? 0 : 1;
    EXPECT_EQ(shown, 1);
    page->show_all_button()->setChecked(true);
    // Held rows grow to five although the filter still hides all but one, and the total tile
    // follows the held rows.
    EXPECT_EQ(held_rows(t), 5);
    EXPECT_EQ(tile_values(page).last(), QStringLiteral("5"));
    EXPECT_EQ(page->tiles()[VisitorPassPage::TILE_TOTAL]->delta_text(), QStringLiteral("all history"));
    shown = 0;
    for (int r = 0; r < held_rows(t); ++r)
        shown += !held_row_shown(t, r) ? 0 : 1;
    EXPECT_EQ(shown, 1); // the filter still applies
}

TEST_F(VisitorPassScreens, DeleteAsksFirstAndAPassGoneMeanwhileIsNotFound)
{
    const VisitorPassRecord p = pass(QStringLiteral("Ravi"));
    const VisitorPassRecord q = pass(QStringLiteral("Asha"));
    VisitorPassPage* page = open_page();
    // Has to exist before the page asks anything, because a message box would otherwise wait for a
    // user who is not there.
    ModalScript modals;
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    // The order of the two passes is not assumed: the selected id tells which one is deleted and
    // which one is left. Without a selection there would be no value to read here.
    const qint64 first = *page->selected_id();
    modals.answer(QMessageBox::No);
    page->on_delete();
    EXPECT_EQ(passes(), 2);
    modals.answer(QMessageBox::Yes);
    page->on_delete();
    EXPECT_EQ(passes(), 1);
    ASSERT_EQ(modals.messages().size(), 2);
    const VisitorPassRecord& gone = first == p.id ? p : q;
    // The first message is the question answered with No, the second the one answered with Yes.
    // Both asked about the same row, since the refusal changed nothing.
    EXPECT_EQ(modals.messages()[1].text,
              QStringLiteral("Delete pass %1 for %2?").arg(gone.pass_code, gone.visitor_name));
    // One entry only: neither the refused question nor the seeding through the service is logged.
    EXPECT_EQ(audit_actions(), QStringList{QStringLiteral("delete_visitor_pass")});

    // The remaining pass is selected and then deleted behind the page's back, so the page still
    // holds a row whose record is gone. Reporting that must also reload the table, which ends up
    // empty.
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    svc().delete_pass(first == p.id ? q.id : p.id);
    page->on_delete();
    EXPECT_EQ(modals.messages().last().text, QStringLiteral("Pass not found."));
    EXPECT_EQ(held_rows(page->table()), 0);

    // Edit with no row tells the user; delete with no row does nothing.
    page->on_edit();
    EXPECT_EQ(modals.messages().last().title, QStringLiteral("No pass selected"));
}

// Each case pairs a builder for the widget with the action to try and the buttons to look at. The
// actions call the handlers directly and do not click, so the refusal is tested even where a
// button can't be pressed.
std::vector<PermissionCase> pass_cases()
{
    const auto page_with_pass = [](const PageEnv& env) -> QWidget* {
        VisitorPassFields f;
        f.visitor_name = QStringLiteral("Ravi");
        // Seeded as the admin, because the role under test must not be needed to create the pass.
        VisitorPassesService(test_session(env.db, env.company_id)).acting_for(test_admin_actor()).add(f);
        auto* page = new VisitorPassPage(test_session(env.db, env.company_id, env.actor), env.host);
        page->refresh();
        // Edit and delete need a current row. Without it on_edit would stop at "No pass selected"
        // and the permission would not be reached.
        page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
        return page;
    };
    const auto page_buttons = [](QWidget* w) -> QList<QWidget*> {
        // The cast holds only for widgets built by page_with_pass, so builder, action and button
        // list must be kept matched in the table below.
        auto* p = static_cast<VisitorPassPage*>(w);
        return {p->add_button(), p->edit_button(), p->delete_button()};
    };
    const auto dialog_on_pass = [](const PageEnv& env) -> QWidget* {
        VisitorPassFields f;
        f.visitor_name = QStringLiteral("Ravi");
        const qint64 id = VisitorPassesService(test_session(env.db, env.company_id)).acting_for(test_admin_actor()).add(f).id;
        // Unlike in open_dialog, the services get no acting user here. The role under test comes
        // in through pass_rules alone.
        auto* d = new PassDialog(VisitorPassesService(test_session(env.db, env.company_id)),
                                 FlatsService(test_session(env.db, env.company_id)), pass_rules(env.actor), id,
                                 env.host);
        // A pending change gives save something to write, so an unchanged row means that the save
        // was refused.
        d->visitor_name_edit()->setText(QStringLiteral("Changed"));
        return d;
    };
    const auto new_dialog = [](const PageEnv& env) -> QWidget* {
        auto* d = new PassDialog(VisitorPassesService(test_session(env.db, env.company_id)),
                                 FlatsService(test_session(env.db, env.company_id)), pass_rules(env.actor),
                                 std::nullopt, env.host);
        // A valid name rules out the required name check as the cause of a refusal.
        d->visitor_name_edit()->setText(QStringLiteral("Asha"));
        return d;
    };
    const auto dialog_buttons = [](QWidget* w) -> QList<QWidget*> {
        auto* d = static_cast<PassDialog*>(w);
        return {d->save_button(), d->mark_entered_button()};
    };
    const QString perm = QLatin1String(auth::EDIT_VISITORS);
    const QString treasurer = QLatin1String(auth::ROLE_TREASURER);
    return {
        {"page_add", perm, treasurer, page_with_pass, [](QWidget* w) { static_cast<VisitorPassPage*>(w)->on_add(); },
         page_buttons},
        {"page_edit", perm, treasurer, page_with_pass, [](QWidget* w) { static_cast<VisitorPassPage*>(w)->on_edit(); },
         page_buttons},
        {"page_delete", perm, treasurer, page_with_pass,
         [](QWidget* w) { static_cast<VisitorPassPage*>(w)->on_delete(); }, page_buttons},
        {"dialog_add", perm, treasurer, new_dialog, [](QWidget* w) { static_cast<PassDialog*>(w)->save(); },
         dialog_buttons},
        {"dialog_edit", perm, treasurer, dialog_on_pass, [](QWidget* w) { static_cast<PassDialog*>(w)->save(); },
         dialog_buttons},
        {"dialog_stamp", perm, treasurer, dialog_on_pass,
         [](QWidget* w) { static_cast<PassDialog*>(w)->mark_entered(); }, dialog_buttons},
    };
}

class VisitorPassPermissions : public PermissionMatrixTest {};
TEST_P(VisitorPassPermissions, RefusedWithASentenceAndNothingWritten) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(ReadOnlyRoles, VisitorPassPermissions, ::testing::ValuesIn(pass_cases()),
                         permission_case_name);

TEST_F(VisitorPassScreens, WithoutThePermissionADoubleClickOpensNothing)
{
    pass(QStringLiteral("Ravi"));
    VisitorPassPage* page = open_page(QLatin1String(auth::ROLE_TREASURER));
    ModalScript modals;
    // The rectangle is in viewport coordinates, so the double click has to go to the viewport and
    // not to the table itself.
    const QRect cell = page->table()->visualRect(page->table()->model()->index(0, 1));
    QTest::mouseDClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());
    // Lets a dialog opened from a queued event appear before the test claims that there was none.
    drain_events();
    EXPECT_TRUE(modals.seen().isEmpty());
}

// ---------------------------------------------------------------- dialog

TEST_F(VisitorPassScreens, ANewPassOpensOnTheCommonAreaNowAndEightHours)
{
    const QDateTime before = QDateTime::currentDateTime();
    PassDialog* d = open_dialog();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("New Visitor Pass"));
    EXPECT_EQ(d->flat_combo()->currentText(), QStringLiteral("(no flat \u2014 common area)"));
    EXPECT_EQ(d->purpose_combo()->currentText(), QStringLiteral("Guest"));
    const QDateTime opened = QDateTime::currentDateTime();
    // Now, to the minute the editor shows, however long the dialog took to open.
    const QDateTime expected = d->expected_at_field()->editor()->dateTime();
    // The editor drops the seconds: a dialog opened at 10:15:42 shows 10:15:00, 42 seconds before
    // the time taken above. The minute of slack covers that.
    EXPECT_GE(expected, before.addSecs(-60));
    EXPECT_LE(expected, opened.addSecs(60));
    EXPECT_EQ(expected.secsTo(d->valid_until_field()->editor()->dateTime()), 8 * 3600);
    EXPECT_TRUE(d->expected_at_field()->is_set());
    // There is no code and nothing to stamp until the pass is stored. isVisibleTo asks about the
    // widget within the dialog, whether or not the dialog itself is on screen.
    EXPECT_FALSE(d->code_label()->isVisibleTo(d));
    EXPECT_FALSE(d->mark_entered_button()->isVisibleTo(d));
    delete d;
}

TEST_F(VisitorPassScreens, ANewPassGoesToTheResidentOnAWorkerAndShowsItsCode)
{
    connect_portal();
    // With no primary phone the alternate one has to be used. Its outer blanks are dropped and the
    // inner one is kept, as the request body shows below.
    const qint64 flat = flat_with_payer(QStringLiteral("A-101"), QString(), QStringLiteral(" 98100 12345 "));
    // The portal holds its answer until the GUI has shown that it keeps running.
    PortalHold held(*portal, SEND_PATH);
    PassDialog* d = open_dialog();
    // The signal marks the end of the whole save, including the hand-over to the portal and the
    // message with the code.
    QSignalSpy saved(d, &PassDialog::saved);
    d->flat_combo()->setCurrentIndex(d->flat_combo()->findData(flat));
    d->visitor_name_edit()->setText(QStringLiteral("  Ravi Kumar "));
    d->vehicle_no_edit()->setText(QStringLiteral(" dl-1c-9876 "));
    ModalScript modals;
    int ticks = 0;
    // Ticks only while the event loop runs. Ten ticks of 20 ms mean about 200 ms of a live GUI
    // with the portal's answer still held back.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    d->save_button()->click();
    // The GUI keeps running while the portal is asked.
    EXPECT_TRUE(d->sending());
    EXPECT_FALSE(d->save_button()->isEnabled());
    // With no override cursor the call returns null. The arrow stands in for it, so the check
    // fails instead of crashing.
    EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::BusyCursor);
    EXPECT_EVENTUALLY(ticks >= 10);
    // Still sending after the ticks, which shows they were counted during the request and not
    // after it.
    EXPECT_TRUE(d->sending());
    held.release();
    ASSERT_TRUE(wait_until([&] { return saved.count() == 1; }));
    // The busy cursor must be taken off again, or it would stay over the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ASSERT_EQ(passes(), 1);
    const qint64 id = *d->pass_id();
    EXPECT_EQ(column(id, "visitor_name").toString(), QStringLiteral("Ravi Kumar"));
    EXPECT_EQ(column(id, "vehicle_no").toString(), QStringLiteral("DL-1C-9876"));
    const QJsonObject body = sends().first().toObject().value(u"json").toObject();
    EXPECT_EQ(body.value(u"recipient_phone").toString(), QStringLiteral("98100 12345"));
    EXPECT_EQ(body.value(u"flat_no").toString(), QStringLiteral("A-101"));

    const QString code = column(id, "pass_code").toString();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Pass created"));
    // The last two lines, a rule of 30 line characters and the channel result, come from the
    // hand-over. Both arguments go in with one arg() call, so a percent sign in the first is not
    // taken for a marker.
    EXPECT_EQ(modals.messages().first().text,
              QStringLiteral("Visitor pass for Ravi Kumar\n\nPass code:  %1\n\nGive this code to the visitor. The gate "
                             "will check it on arrival.\n\n%2\nWHATSAPP sent")
                  .arg(code, QString(30, QChar(0x2500))));
    EXPECT_EQ(audit_actions(), QStringList{QStringLiteral("add_visitor_pass")});
    delete d;
}

TEST_F(VisitorPassScreens, TheCommonAreaIsSkippedAndPortalWordsStayPlainText)
{
    connect_portal();
    const qint64 flat = flat_with_payer(QStringLiteral("B-2"), QStringLiteral("98111"), QString());
    PassDialog* d = open_dialog();
    QSignalSpy saved(d, &PassDialog::saved);
    ModalScript modals;
    bool plain = false;
    // Runs for every message and closes the box itself. The flag is overwritten each time, so at
    // the end it speaks for the last box, the one with the tags in it.
    modals.on_message([&plain](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        plain = box->textFormat() == Qt::PlainText;
        box->accept();
    });
    // No flat is chosen, so the pass stays on the common area and there is no resident to write
    // to. Even with the portal connected, nothing may reach the send path.
    d->visitor_name_edit()->setText(QStringLiteral("Courier"));
    d->save();
    ASSERT_TRUE(wait_until([&] { return saved.count() == 1; }));
    EXPECT_TRUE(modals.messages().first().text.endsWith(
        QStringLiteral("WHATSAPP skipped (no resident phone on file for this flat)")));
    EXPECT_TRUE(sends().isEmpty());
    delete d;

    // The reply is HTTP 200 with ok set to false, so the failure has to be read from the body and
    // not from the status. It must be scripted before save() asks the portal.
    PortalScript s;
    s.path = SEND_PATH;
    s.status = 200;
    s.body = QByteArray(R"({"ok": false, "error": "<b>template</b> missing"})");
    portal->script(s);
    d = open_dialog();
    QSignalSpy saved2(d, &PassDialog::saved);
    d->flat_combo()->setCurrentIndex(d->flat_combo()->findData(flat));
    d->visitor_name_edit()->setText(QStringLiteral("Plumber"));
    d->save();
    ASSERT_TRUE(wait_until([&] { return saved2.count() == 1; }));
    EXPECT_TRUE(plain);
    // The tags appear as typed. Rendered as rich text they would vanish from the message and
    // format it.
    EXPECT_TRUE(modals.messages().last().text.endsWith(QStringLiteral("WHATSAPP failed \u2014 <b>template</b> missing")));
    delete d;
}

// Nothing set up for the portal: the pass is kept and one calm line says it
// was not sent, with no channel "failure" in sight.
TEST_F(VisitorPassScreens, WithoutAPortalConnectionThePassIsSavedAndSaysSoCalmly)
{
    // The flat has a phone on file, so the missing connection is the only reason the pass is not
    // sent.
    const qint64 flat = flat_with_payer(QStringLiteral("A-101"), QStringLiteral("98100"), QString());
    PassDialog* d = open_dialog();
    QSignalSpy saved(d, &PassDialog::saved);
    d->flat_combo()->setCurrentIndex(d->flat_combo()->findData(flat));
    d->visitor_name_edit()->setText(QStringLiteral("Ravi"));
    ModalScript modals;
    d->save();
    ASSERT_TRUE(wait_until([&] { return saved.count() == 1; }));
    ASSERT_EQ(passes(), 1);
    const QString code = column(*d->pass_id(), "pass_code").toString();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Pass created"));
    // The full text is compared, so a rule line or a channel line slipping in would fail the test.
    EXPECT_EQ(modals.messages().first().text,
              QStringLiteral("Visitor pass for Ravi\n\nPass code:  %1\n\nGive this code to the visitor. The gate "
                             "will check it on arrival.\n\nPass saved. Not sent: the residents' portal is not "
                             "connected.")
                  .arg(code));
    delete d;
}

TEST_F(VisitorPassScreens, AFailedHandOverLeavesTheDialogOnTheNewPass)
{
    connect_portal();
    const qint64 flat = flat_with_payer(QStringLiteral("A-101"), QStringLiteral("98100"), QString());
    PassDialog* d = open_dialog();
    QSignalSpy saved(d, &PassDialog::saved);
    d->flat_combo()->setCurrentIndex(d->flat_combo()->findData(flat));
    d->visitor_name_edit()->setText(QStringLiteral("Ravi"));
    // The portal settings cannot be read: the send fails outright.
    Transaction tx(*db);
    // Done after the portal was connected and the dialog opened, so both still had their settings
    // and only the send meets the missing table.
    tx.execute(QStringLiteral("ALTER TABLE rwa_settings RENAME TO settings_away"));
    tx.commit();
    ModalScript modals;
    modals.on_dialog([](QWidget*) {}); // the pass dialog itself is modal: leave it open
    d->save();
    // Waits for the end of sending because saved() is not emitted on this path. Waiting for the
    // signal would run into the timeout.
    ASSERT_TRUE(wait_until([&] { return !d->sending(); }));
    EXPECT_EVENTUALLY(!modals.messages().isEmpty());
    // Gives a second message or a late signal the chance to turn up before the exact counts are
    // checked.
    drain_events();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Pass not sent"));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(d->isVisible());
    // The pass was stored before the send was tried, so the dialog now holds an id and has to
    // behave as an edit.
    ASSERT_TRUE(d->pass_id().has_value());
    EXPECT_EQ(d->header_label()->text(), QStringLiteral("\u270E Edit Pass"));
    EXPECT_TRUE(d->code_label()->isVisibleTo(d));

    // Save again edits the stored pass; no second pass is issued.
    d->visitor_name_edit()->setText(QStringLiteral("Ravi Kumar"));
    d->save();
    // Checked at once, without a wait: saving an edit does not go through the portal, so it also
    // works while the settings table is still away.
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(column(*d->pass_id(), "visitor_name").toString(), QStringLiteral("Ravi Kumar"));
    delete d;
}

TEST_F(VisitorPassScreens, AnEmptyNameIsRefusedAndTheDialogStays)
{
    PassDialog* d = open_dialog();
    QSignalSpy saved(d, &PassDialog::saved);
    // Blanks only, so the name has to be trimmed before it is checked for being empty.
    d->visitor_name_edit()->setText(QStringLiteral("   "));
    ModalScript modals;
    d->save();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Cannot save"));
    EXPECT_EQ(modals.messages().first().text, QStringLiteral("Visitor name is required."));
    EXPECT_EQ(passes(), 0);
    EXPECT_EQ(saved.count(), 0);
    // Still no id, so the next save would add a pass and not edit one.
    EXPECT_FALSE(d->pass_id().has_value());
    delete d;
}

TEST_F(VisitorPassScreens, AnEditKeepsWhatTheUserDidNotChange)
{
    const qint64 flat = flats().add_flat(QStringLiteral("C-3"));
    const qint64 id = raw_pass(QStringLiteral("Portal guest"), QVariant(), QVariant(), QVariant(),
                               QStringLiteral("WEB123"));
    {
        // Sets the columns raw_pass does not cover. The purpose is stored in capitals and
        // valid_until has a date without a time, values the form has to carry through unchanged.
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_visitor_passes SET flat_id=?, purpose='PARTY', origin='WEB', "
                                  "valid_until='2026-06-05' WHERE id=?"),
                   {flat, id});
        tx.commit();
    }
    flats().deactivate_flat(flat);
    PassDialog* d = open_dialog(id);
    // A flat that is no longer active must still be in the list for the pass that uses it.
    // Otherwise the combo would fall on another entry and the save would move the pass.
    EXPECT_EQ(d->flat_combo()->currentText(), QStringLiteral("C-3  (inactive)"));
    EXPECT_EQ(d->purpose_combo()->currentText(), QStringLiteral("PARTY"));
    // An empty time stays unset. If the editor's own value counted as set, saving would write a
    // time nobody entered.
    EXPECT_FALSE(d->expected_at_field()->is_set());
    d->visitor_phone_edit()->setText(QStringLiteral("98100"));
    QSignalSpy saved(d, &PassDialog::saved);
    d->save();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(column(id, "visitor_phone").toString(), QStringLiteral("98100"));
    EXPECT_EQ(column(id, "flat_id").toLongLong(), flat);
    EXPECT_EQ(column(id, "purpose").toString(), QStringLiteral("PARTY"));
    EXPECT_TRUE(column(id, "expected_at").isNull());
    // Not rewritten as a date with a time, because the field was not touched.
    EXPECT_EQ(column(id, "valid_until").toString(), QStringLiteral("2026-06-05"));
    EXPECT_EQ(audit_actions(), QStringList{QStringLiteral("update_visitor_pass")});
    delete d;
}

// An empty entry or exit means that the stamp is not set. The two flags tell which button the
// dialog should offer for that state.
struct StampCase {
    const char* name;
    const char* entry;
    const char* exit;
    bool enter_button;
    bool exit_button;
};

class VisitorPassStampRow : public VisitorPassScreens, public ::testing::WithParamInterface<StampCase> {};

TEST_P(VisitorPassStampRow, FollowsTheStoredStamps)
{
    ScopedTimeZone ist("IST-5:30");
    const StampCase& c = GetParam();
    // The first character decides: an empty string starts with the terminating zero and is stored
    // as NULL.
    const qint64 id = raw_pass(QStringLiteral("Ravi"), *c.entry ? QVariant(QLatin1String(c.entry)) : QVariant(),
                               *c.exit ? QVariant(QLatin1String(c.exit)) : QVariant(), QVariant(),
                               QStringLiteral("K7P2QX"));
    PassDialog* d = open_dialog(id);
    EXPECT_EQ(d->mark_entered_button()->isVisibleTo(d), c.enter_button);
    EXPECT_EQ(d->mark_exited_button()->isVisibleTo(d), c.exit_button);
    EXPECT_EQ(d->entered_label()->isVisibleTo(d), bool(*c.entry));
    EXPECT_EQ(d->exited_label()->isVisibleTo(d), bool(*c.exit));
    // 08:30 UTC plus 5:30 is 14:00 local. Cases with an entry all use the same stamp, so one
    // expected text is enough.
    if (*c.entry) // shown in local time
        EXPECT_EQ(d->entered_label()->text(), QStringLiteral("Entered: 2026-05-28 14:00:00"));
    EXPECT_TRUE(d->code_label()->isVisibleTo(d));
    EXPECT_TRUE(d->code_label()->text().contains(QStringLiteral("K7P2QX")));
    delete d;
}

// Entering is offered whenever there is no entry stamp, exiting only with an entry and no exit. In
// exit_only the entry is missing, so entering is still offered, while exiting is not because that
// stamp exists.
INSTANTIATE_TEST_SUITE_P(
    States, VisitorPassStampRow,
    ::testing::Values(StampCase{"not_arrived", "", "", true, false},
                      StampCase{"on_site", "2026-05-28 08:30:00", "", false, true},
                      StampCase{"left", "2026-05-28 08:30:00", "2026-05-28 10:00:00", false, false},
                      StampCase{"exit_only", "", "2026-05-28 10:00:00", true, false}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

TEST_F(VisitorPassScreens, StampingSavesPendingEditsFirst)
{
    const VisitorPassRecord p = pass(QStringLiteral("Ravi"));
    PassDialog* d = open_dialog(p.id);
    QSignalSpy saved(d, &PassDialog::saved);
    d->visitor_name_edit()->setText(QStringLiteral("Ravi Kumar"));
    // One click makes two writes, the pending name and then the stamp, but emits saved() once. The
    // audit order below shows that the edit came first.
    d->mark_entered_button()->click();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(column(p.id, "visitor_name").toString(), QStringLiteral("Ravi Kumar"));
    EXPECT_FALSE(column(p.id, "entry_time").isNull());
    EXPECT_EQ(audit_actions(),
              (QStringList{QStringLiteral("update_visitor_pass"), QStringLiteral("mark_visitor_entered")}));
    delete d;

    // A refused edit stops the stamp too.
    d = open_dialog(p.id);
    // Emptying the name makes the edit invalid, so the save that comes before the stamp fails and
    // the exit time must stay empty.
    d->visitor_name_edit()->setText(QString());
    ModalScript modals;
    d->mark_exited_button()->click();
    EXPECT_EQ(modals.messages().size(), 1);
    EXPECT_TRUE(column(p.id, "exit_time").isNull());
    delete d;
}

TEST_F(VisitorPassScreens, APassDeletedMeanwhileIsNotFound)
{
    const VisitorPassRecord p = pass(QStringLiteral("Ravi"));
    PassDialog* d = open_dialog(p.id);
    QSignalSpy saved(d, &PassDialog::saved);
    // Deleted after the dialog has loaded it, so the form still shows a pass that is no longer
    // stored.
    svc().delete_pass(p.id);
    ModalScript modals;
    d->save();
    // Stamping saves first and finds the pass missing there. It must stop with that one message
    // and not add a second for the stamp, hence two messages for the two calls.
    d->mark_entered();
    ASSERT_EQ(modals.messages().size(), 2);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("Pass not found."));
    EXPECT_EQ(modals.messages()[1].text, QStringLiteral("Pass not found."));
    EXPECT_EQ(saved.count(), 0);
    // The save must not bring the deleted pass back as a new row.
    EXPECT_EQ(passes(), 0);
    delete d;
}

} // namespace
