// The society's record screens as one table: built for nobody they refuse
// every write and write nothing, their forms opened without a window refuse
// their save, and with a database that refuses writes no click of theirs
// lets an exception reach the application's last backstop.

#include "app/pages/common/record_list.h"
#include "app/pages/community/complaint_dialog.h"
#include "app/pages/community/complaints_page.h"
#include "app/pages/community/notice_dialog.h"
#include "app/pages/community/notices_page.h"
#include "app/pages/community/poll_dialog.h"
#include "app/pages/community/polls_page.h"
#include "app/pages/facilities/booking_dialog.h"
#include "app/pages/facilities/bookings_tab.h"
#include "app/pages/facilities/facilities_page.h"
#include "app/pages/facilities/facilities_tab.h"
#include "app/pages/facilities/facility_dialog.h"
#include "app/pages/facilities/visitor_pass_dialog.h"
#include "app/pages/facilities/visitor_passes_page.h"
#include "app/pages/office/amc_dialog.h"
#include "app/pages/office/amc_tab.h"
#include "app/pages/office/asset_dialog.h"
#include "app/pages/office/assets_page.h"
#include "app/pages/office/assets_tab.h"
#include "app/pages/office/document_dialog.h"
#include "app/pages/office/documents_page.h"
#include "app/pages/office/vendor_dialog.h"
#include "app/pages/office/vendors_page.h"
#include "app/shell/app_main.h"
#include "tests/app/acting_users.h"
#include "tests/app/pages/permission_matrix.h"
#include "tests/support/widget_test.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

using namespace pagetest;

namespace {

// The company's one record of each kind, so every row-bound action has a row.
struct Seeded {
    // The ids stay 0 until SetUp has added the records. The forms take them to open on an existing
    // record.
    qint64 asset = 0;
    qint64 amc = 0;
    qint64 facility = 0;
    qint64 booking = 0;
    qint64 notice = 0;
    qint64 poll = 0;
    qint64 complaint = 0;
    qint64 vendor = 0;
    qint64 document = 0;
    qint64 pass = 0;
    // Path of a real file on disk, handed to the document screen's picker and to the document
    // form.
    QString upload;
};

// One screen: how it is built (with a record in it) and the writes it offers
// besides Add, Edit and Delete.
struct Screen {
    // Names the screen in a failure, since all of them run inside one test.
    std::string name;
    // The refusal text expected from the screen is worked out from this permission.
    QString permission;
    // The window-level widget (kept alive) and the record list in it.
    std::function<std::pair<QWidget*, RecordListPage*>(const PageEnv& env, const Seeded& s)> make;
    // Left empty when a screen has no further write buttons; callers must test it before calling,
    // as an empty std::function throws.
    std::function<QList<QPushButton*>(RecordListPage*)> extra_writes = {};
    // Calls the slot behind the extra button directly. It must raise exactly one refusal, because
    // the test counts one message for it.
    std::function<void(RecordListPage*)> extra_handlers = {};
};

// For a page that is itself the record list. Both pointers name one object, so only the first may
// be used to delete it.
template <class P>
std::pair<QWidget*, RecordListPage*> alone(P* p)
{
    return {p, p};
}

// Nothing is built here: each entry only describes a screen, and its widgets come into being when
// a test calls make.
std::vector<Screen> screens()
{
    return {
        {"notices", QLatin1String(auth::EDIT_NOTICES),
         [](const PageEnv& e, const Seeded&) { return alone(new NoticeBoardPage(test_session(e.db, e.company_id, e.actor))); }},
        {"polls", QLatin1String(auth::EDIT_POLLS),
         [](const PageEnv& e, const Seeded&) { return alone(new PollsPage(test_session(e.db, e.company_id, e.actor))); }},
        {"complaints", QLatin1String(auth::EDIT_COMPLAINTS),
         [](const PageEnv& e, const Seeded&) { return alone(new ComplaintsPage(test_session(e.db, e.company_id, e.actor))); }},
        {"vendors", QLatin1String(auth::EDIT_VENDORS),
         [](const PageEnv& e, const Seeded&) { return alone(new VendorsPage(test_session(e.db, e.company_id, e.actor))); },
         [](RecordListPage* p) { return QList<QPushButton*>{static_cast<VendorsPage*>(p)->toggle_button()}; },
         [](RecordListPage* p) { static_cast<VendorsPage*>(p)->on_toggle_active(); }},
        {"documents", QLatin1String(auth::EDIT_DOCUMENTS),
         [](const PageEnv& e, const Seeded& s) {
             auto* p = new DocumentsPage(test_session(e.db, e.company_id, e.actor));
             // Stands in for the file dialog. The path is copied into the lambda because the page
             // keeps the picker after this call has returned.
             p->set_file_picker([path = s.upload](QWidget*) { return path; });
             // Reports success without handing the document to a desktop program.
             p->set_opener([](const QUrl&) { return true; });
             return alone(p);
         }},
        {"visitor_passes", QLatin1String(auth::EDIT_VISITORS),
         [](const PageEnv& e, const Seeded&) { return alone(new VisitorPassPage(test_session(e.db, e.company_id, e.actor))); },
         // Editing a pass stamps it too, so Edit is a write here.
         [](RecordListPage* p) { return QList<QPushButton*>{p->edit_button()}; },
         [](RecordListPage* p) { p->on_edit(); }},
        {"assets", QLatin1String(auth::EDIT_ASSETS),
         [](const PageEnv& e, const Seeded&) {
             auto* p = new AssetsPage(test_session(e.db, e.company_id, e.actor));
             // The page is the window to keep and delete, while the tab inside it is the list
             // under test. The assets and amc entries build the same page and differ only in the
             // tab they return.
             return std::pair<QWidget*, RecordListPage*>{p, p->assets_tab()};
         }},
        {"amc", QLatin1String(auth::EDIT_ASSETS),
         [](const PageEnv& e, const Seeded&) {
             auto* p = new AssetsPage(test_session(e.db, e.company_id, e.actor));
             return std::pair<QWidget*, RecordListPage*>{p, p->amc_tab()};
         }},
        {"facilities", QLatin1String(auth::EDIT_FACILITIES),
         [](const PageEnv& e, const Seeded&) {
             auto* p = new FacilitiesPage(test_session(e.db, e.company_id, e.actor));
             return std::pair<QWidget*, RecordListPage*>{p, p->facilities_tab()};
         }},
        {"bookings", QLatin1String(auth::EDIT_FACILITIES),
         [](const PageEnv& e, const Seeded&) {
             auto* p = new FacilitiesPage(test_session(e.db, e.company_id, e.actor));
             // As with the assets page, facilities and bookings share one window class and each
             // gets a fresh window of its own.
             return std::pair<QWidget*, RecordListPage*>{p, p->bookings_tab()};
         },
         [](RecordListPage* p) { return QList<QPushButton*>{static_cast<BookingsTab*>(p)->cancel_button()}; },
         [](RecordListPage* p) { static_cast<BookingsTab*>(p)->on_cancel(); }},
    };
}

// One form of each kind, opened without a window, on the seeded record or new.
struct Form {
    // Unlike a screen, a form is tested by its save alone, so it needs no list of extra buttons.
    std::string name;
    QString permission;
    // The dialog has no parent to delete it, so the caller must take ownership.
    std::function<QDialog*(const PageEnv& env, const Seeded& s)> make;
};

std::vector<Form> forms()
{
    // The services below are made without an actor, so the actor reaches each form through these
    // rules. The lambdas capture this helper by copy, because they outlive the call to forms().
    const auto rules = [](const PageEnv& e, const char* permission, const char* thing) {
        return society_rules(e.actor, permission, QString::fromLatin1(thing));
    };
    return {
        {"notice", QLatin1String(auth::EDIT_NOTICES),
         [=](const PageEnv& e, const Seeded& s) {
             // Passing the seeded id opens the form on that record; forms given no id, or
             // std::nullopt, start a new one.
             return new NoticeDialog(NoticesService(test_session(e.db, e.company_id)), rules(e, auth::EDIT_NOTICES, "notice"),
                                     s.notice);
         }},
        {"poll", QLatin1String(auth::EDIT_POLLS),
         [=](const PageEnv& e, const Seeded&) {
             // A new poll starts empty, so a title and two options are filled in. A refusal then
             // cannot be put down to missing input.
             auto* d = new PollDialog(PollsService(test_session(e.db, e.company_id)), rules(e, auth::EDIT_POLLS, "poll"));
             d->field<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral("New gate colour"));
             d->options_list()->addItems({QStringLiteral("Red"), QStringLiteral("Blue")});
             return d;
         }},
        {"complaint", QLatin1String(auth::EDIT_COMPLAINTS),
         [=](const PageEnv& e, const Seeded& s) {
             return new ComplaintDialog(ComplaintsService(test_session(e.db, e.company_id)), FlatsService(test_session(e.db, e.company_id)),
                                        OwnersService(test_session(e.db, e.company_id)),
                                        rules(e, auth::EDIT_COMPLAINTS, "complaint"), s.complaint);
         }},
        {"vendor", QLatin1String(auth::EDIT_VENDORS),
         [=](const PageEnv& e, const Seeded& s) {
             return new VendorDialog(VendorsService(test_session(e.db, e.company_id)), rules(e, auth::EDIT_VENDORS, "vendor"),
                                     s.vendor);
         }},
        {"document", QLatin1String(auth::EDIT_DOCUMENTS),
         [=](const PageEnv& e, const Seeded& s) {
             // A new document, so it needs the seeded file's path and a file name in place of a
             // record id.
             auto* d = new DocumentDialog(DocumentsService(test_session(e.db, e.company_id)),
                                          rules(e, auth::EDIT_DOCUMENTS, "document"), std::nullopt, s.upload,
                                          QStringLiteral("minutes.pdf"));
             return d;
         }},
        {"asset", QLatin1String(auth::EDIT_ASSETS),
         [=](const PageEnv& e, const Seeded& s) {
             return new AssetDialog(AssetsService(test_session(e.db, e.company_id)), rules(e, auth::EDIT_ASSETS, "asset"), s.asset);
         }},
        {"amc", QLatin1String(auth::EDIT_ASSETS),
         [=](const PageEnv& e, const Seeded& s) {
             // A new contract, but tied from the start to the seeded asset.
             return new AmcDialog(AssetsService(test_session(e.db, e.company_id)), rules(e, auth::EDIT_ASSETS, "AMC contract"),
                                  std::nullopt, s.asset);
         }},
        {"facility", QLatin1String(auth::EDIT_FACILITIES),
         [=](const PageEnv& e, const Seeded& s) {
             return new FacilityDialog(FacilitiesService(test_session(e.db, e.company_id)),
                                       rules(e, auth::EDIT_FACILITIES, "facility"), s.facility);
         }},
        {"booking", QLatin1String(auth::EDIT_FACILITIES),
         [=](const PageEnv& e, const Seeded& s) {
             return new BookingDialog(FacilitiesService(test_session(e.db, e.company_id)), FlatsService(test_session(e.db, e.company_id)),
                                      rules(e, auth::EDIT_FACILITIES, "booking"), s.booking);
         }},
        {"visitor_pass", QLatin1String(auth::EDIT_VISITORS),
         [=](const PageEnv& e, const Seeded& s) {
             auto* d = new PassDialog(VisitorPassesService(test_session(e.db, e.company_id)), FlatsService(test_session(e.db, e.company_id)),
                                      rules(e, auth::EDIT_VISITORS, "pass"), s.pass);
             d->visitor_name_edit()->setText(QStringLiteral("Asha"));
             return d;
         }},
    };
}

class RecordScreensTest : public SocietyPageTest {
protected:
    void SetUp() override
    {
        // Must come first, as the seeding below uses the database and company that the base
        // fixture holds.
        SocietyPageTest::SetUp();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // Seeding acts as the admin in every test. The actor a test is about comes in only through
        // env_for().
        const AssetsService assets = AssetsService(test_session(*db, company)).acting_for(test_admin_actor());
        s.asset = assets.add_asset(AssetFields{QStringLiteral("Lift A")});
        AmcFields amc;
        // The contract refers to the asset by id, so the asset has to be added first; the booking
        // needs its facility in the same way.
        amc.asset_id = s.asset;
        amc.vendor_name = QStringLiteral("Otis");
        s.amc = assets.add_amc(amc);
        const FacilitiesService facilities = FacilitiesService(test_session(*db, company)).acting_for(test_admin_actor());
        s.facility = facilities.add_facility(FacilityFields{QStringLiteral("Hall")});
        BookingFields b;
        b.facility_id = s.facility;
        b.booking_date = today;
        b.start_time = QStringLiteral("10:00");
        b.end_time = QStringLiteral("12:00");
        // Adding a booking returns a result that holds the id, not the bare id; the visitor pass
        // below is the same.
        s.booking = facilities.add_booking(b).id;
        s.notice = NoticesService(test_session(*db, company)).acting_for(test_admin_actor()).add(NoticeFields{QStringLiteral("Water cut")});
        PollFields p;
        p.title = QStringLiteral("Paint");
        p.options = {QStringLiteral("Yes"), QStringLiteral("No")};
        s.poll = PollsService(test_session(*db, company)).acting_for(test_admin_actor()).add(p);
        s.complaint = ComplaintsService(test_session(*db, company)).acting_for(test_admin_actor()).add(ComplaintFields{QStringLiteral("Leak")});
        s.vendor = VendorsService(test_session(*db, company)).acting_for(test_admin_actor()).add_vendor(VendorFields{QStringLiteral("Guards Ltd")});
        // Opening a file for writing does not create missing folders, so the folder is made first.
        QDir().mkpath(env.path(QStringLiteral("picked")));
        s.upload = env.path(QStringLiteral("picked/minutes.pdf"));
        QFile f(s.upload);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
        // Closing flushes the bytes to disk before the documents service is given the path.
        f.close();
        s.document = DocumentsService(test_session(*db, company)).acting_for(test_admin_actor()).add_document(s.upload, DocumentFields{QStringLiteral("Minutes")});
        VisitorPassFields v;
        v.visitor_name = QStringLiteral("Ravi");
        s.pass = VisitorPassesService(test_session(*db, company)).acting_for(test_admin_actor()).add(v).id;
    }

    // Tests differ only in the actor they pass; the database, company and tree are the fixture's
    // own.
    PageEnv env_for(const Actor& actor) { return PageEnv{*db, company, &*tree, nullptr, actor}; }

    Seeded s;
};

// ---------------------------------------------------------------------------
// Nobody: every write refused, nothing written

TEST_F(RecordScreensTest, BuiltForNobodyEveryScreenRefusesEveryWriteAndWritesNothing)
{
    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.name);
        auto [top, page] = screen.make(env_for(test_nobody_actor()), s);
        // Frees the whole window at the end of each round, including the tab that `page` may point
        // to.
        std::unique_ptr<QWidget> owner(top);
        show_and_wait(top);
        page->refresh();
        // Without a row, the delete could be turned down for want of a record and not for want of
        // permission.
        ASSERT_GT(held_rows(page->table()), 0);
        QList<QPushButton*> writes = {page->add_button(), page->delete_button()};
        if (screen.extra_writes)
            writes += screen.extra_writes(page);
        // The first barrier is that the write buttons are disabled. The second, the check inside
        // each handler, is tested separately below.
        for (QPushButton* b : writes)
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();

        page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
        // Taken once the screen is built and refreshed, so the comparison covers the handlers
        // alone.
        const QString before = db_fingerprint();
        ModalScript modals;
        // The slots are called directly because a disabled button ignores clicks and would never
        // reach the check inside them.
        page->on_add();
        page->on_delete();
        if (screen.extra_handlers)
            screen.extra_handlers(page);
        QApplication::processEvents();
        // Add has to refuse before it opens its form, not when the form is saved.
        EXPECT_TRUE(modals.dialogs().isEmpty());
        // One message each for add and delete, plus one for the extra handler: 3 for vendors,
        // visitor passes and bookings, 2 for the other screens.
        const int expected = 2 + (screen.extra_handlers ? 1 : 0);
        ASSERT_EQ(modals.messages().size(), expected);
        for (const SeenModal& m : modals.messages())
            EXPECT_EQ(m.text, permission_refusal(screen.permission));
        EXPECT_EQ(db_fingerprint(), before);
    }
}

// Every register lists its records on the kit's record table, which works
// out the cells of the rows in view only; each cell of a row carries the
// record's id, and the page's selection reads it back.
TEST_F(RecordScreensTest, EveryScreenListsItsRecordsOnARecordTableKeyedByTheRecordId)
{
    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.name);
        auto [top, page] = screen.make(env_for(test_admin_actor()), s);
        std::unique_ptr<QWidget> owner(top);
        show_and_wait(top);
        page->refresh();
        // Asserted, not just expected, on the next line, because the checks after it use the
        // pointer.
        const auto* records = qobject_cast<const record_table::RecordTable*>(page->table());
        ASSERT_NE(records, nullptr);
        ASSERT_GT(shown_rows(records), 0);
        page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
        const std::optional<qint64> id = page->selected_id();
        ASSERT_TRUE(id.has_value());
        // The id sits in the user role of each column, so the selection finds the record whichever
        // cell is current.
        for (int c = 0; c < records->column_count(); ++c)
            EXPECT_EQ(cell_data(records, 0, c, Qt::UserRole).toLongLong(), *id) << c;
        // With no current cell the page must report no id at all, not 0 and not the id selected
        // before.
        page->table()->setCurrentIndex(QModelIndex());
        EXPECT_FALSE(page->selected_id().has_value());
    }
}

TEST_F(RecordScreensTest, EveryFormOpenedWithoutAWindowRefusesItsSaveForNobody)
{
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        std::unique_ptr<QDialog> d(form.make(env_for(test_nobody_actor()), s));
        // The setup being tested: with no window behind the form, the refusal has to come from the
        // form's own rules.
        ASSERT_EQ(d->parentWidget(), nullptr);
        const QString before = db_fingerprint();
        ModalScript modals;
        // Finds the slot by its name at run time. The call returns false if no such slot exists,
        // so renaming it fails here and not silently.
        ASSERT_TRUE(QMetaObject::invokeMethod(d.get(), "save"));
        QApplication::processEvents();
        // Exactly one box, and at least one is needed before the first can be read on the next
        // line.
        ASSERT_EQ(modals.messages().size(), 1);
        EXPECT_EQ(modals.messages()[0].text, permission_refusal(form.permission));
        EXPECT_EQ(db_fingerprint(), before);
    }
}

// ---------------------------------------------------------------------------
// A failing database: the slot guard keeps every failure inside the screen

// A full click delivered through the application's backstop, as its
// notify() delivers every event.
void click_through_backstop(QPushButton* button)
{
    // A point just inside the button; a release outside it would not count as a click.
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The left button is the one that changed, but none is held any longer, hence NoButton. The
    // click fires on this event, so the slot runs inside the second guarded call.
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    app_main::notify_guarded(qApp, button, &press);
    app_main::notify_guarded(qApp, button, &release);
}

TEST_F(RecordScreensTest, WithWritesFailingNoClickOfAnyScreenReachesTheBackstop)
{
    // Counts exceptions that got past a screen's own guard, since the backstop reports them
    // through the box replaced here.
    int backstop = 0;
    app_main::set_error_box([&](const QString&, const QString&) { ++backstop; });
    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.name);
        // The admin is allowed to write, so the clicks get past the permission checks and fail in
        // the database instead.
        auto [top, page] = screen.make(env_for(test_admin_actor()), s);
        std::unique_ptr<QWidget> owner(top);
        show_and_wait(top);
        page->refresh();
        ASSERT_GT(held_rows(page->table()), 0);
        page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
        // Reads go on; every write the screen tries fails below it.
        db->execute(QStringLiteral("PRAGMA query_only = ON"));

        ModalScript modals;
        // Forms try to save, then close; questions are answered Yes so the write is tried.
        for (int i = 0; i < 8; ++i) {
            modals.on_dialog([](QWidget* w) {
                // Saving may close and delete the dialog, so it is watched and rejected only if it
                // is still there.
                QPointer<QWidget> d(w);
                // The result is ignored: a dialog without a save slot is simply closed.
                QMetaObject::invokeMethod(w, "save");
                if (d)
                    static_cast<QDialog*>(d.data())->reject();
            });
            modals.on_message([](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // A question has a Yes button and gets it pressed, so a delete goes on to its
                // write. A plain message has none and is just dismissed.
                if (box->button(QMessageBox::Yes))
                    box->button(QMessageBox::Yes)->click();
                else
                    box->done(QMessageBox::Ok);
            });
        }
        // Each write shows its failure in a box; an edit that changed nothing may have nothing to write.
        QList<QPushButton*> writes = {page->add_button(), page->delete_button()};
        if (screen.extra_writes)
            writes += screen.extra_writes(page);
        // Edit is clicked on every screen but is not held to showing a box, except for visitor
        // passes, where it is also listed as a write and so is clicked twice.
        for (QPushButton* b : writes + QList<QPushButton*>{page->edit_button()}) {
            // Set again before each click, as the one before may have refreshed the table or moved
            // the selection.
            page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
            // The messages add up over the whole screen, so each click is judged by whether the
            // count grew past this.
            const int shown = int(modals.messages().size());
            click_through_backstop(b);
            QApplication::processEvents();
            if (writes.contains(b))
                EXPECT_GT(modals.messages().size(), shown) << "no box after " << b->text().toStdString();
        }
        // Writing is allowed again before the next screen is built on the same database.
        db->execute(QStringLiteral("PRAGMA query_only = OFF"));
        EXPECT_EQ(backstop, 0);
    }
    // The replacement refers to the local counter, so it is removed before that counter goes out
    // of scope.
    app_main::set_error_box({});
}

} // namespace
