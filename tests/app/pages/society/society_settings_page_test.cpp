/*
 * Drives the society settings page by clicks and by direct calls to its handlers, then checks what
 * reached the company row, the settings, the picture files and the audit list. open_as() puts the
 * page in a window signed in with a role and listens for its society_changed signal. A ModalScript
 * has to exist before an action that opens a message box, as it answers the box and records what
 * was shown. The permission cases bring their own environment and go through the shared matrix
 * instead of this fixture.
 */
#include "app/pages/society/society_images.h"
#include "app/pages/society/society_settings_page.h"
#include "app/services/users/audit.h"
#include "app/services/users/settings.h"
#include "tests/app/pages/permission_matrix.h"
#include "ui/kit/stylesheet.h"
#include "ui/kit/theme.h"
#include "tests/app/acting_users.h"
#include "tests/app/pages/page_actor.h"

#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace pagetest;
namespace sk = settings_keys;

// Draws a coloured block inset by an eighth on each side of a white ground. The same arguments
// give the same bytes, which the permission cases rely on when they draw the picture again to
// compare it with the stored file.
QByteArray png_of(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(w / 8, h / 8, w * 3 / 4, h * 3 / 4, colour);
    // Painting is ended before the image is saved, so the painter no longer holds it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Empty when the file is missing or cannot be opened, so a comparison with real bytes also shows
// that the file is there.
QByteArray settings_file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window owns the page as its parent, so page is a plain pointer that is valid as long as host
// holds that window. A second open_as() replaces window, page and signal spy together.
class SettingsPageTest : public SocietyPageTest {
protected:
    void SetUp() override
    {
        SocietyPageTest::SetUp();
        // A form without a PIN code is refused, so one is stored beforehand; otherwise the tests
        // that save would stop at that warning.
        settings().set(QLatin1String(sk::SOCIETY_PINCODE), QStringLiteral("110001"));
    }

    // A new service on each call, acting as an administrator whatever role the page is opened
    // with. Tests can so prepare values that an auditor then sees.
    SettingsService settings() const { return SettingsService(test_session(*db, company)).acting_for(test_admin_actor()); }

    // The page inside a window signed in as `role`, shown.
    SocietySettingsPage* open_as(const QString& role = QLatin1String(auth::ROLE_ADMIN))
    {
        // Assigning the new window destroys the one before it, and the earlier page with it.
        host = host_as(role);
        // The page acts as the user of its window, so the role given to host_as() decides what it
        // allows.
        page = new SocietySettingsPage(test_session(*db, company, acting_user_of(host.get())), host.get());
        page->setGeometry(host->rect());
        // A fresh spy for each page, so its count starts at zero.
        changed = std::make_unique<QSignalSpy>(page, &SocietySettingsPage::society_changed);
        show_and_wait(host.get());
        return page;
    }

    // Opening for writing empties an existing file, so tests can reuse one name for several
    // pictures.
    QString write_source(const QString& name, const QByteArray& bytes) const
    {
        const QString path = env.path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void choose(const QString& path)
    {
        // Stands in for the file dialog, which would otherwise wait for a person. The path stays
        // in force for later uploads until choose() is called again.
        page->set_file_chooser([path](QWidget*, const QString&, const QString&) { return path; });
    }
    QVariant company_column(const char* column) const
    {
        // A column name cannot be a bound parameter, so it is put into the text; callers pass
        // literals. The company id is bound as usual.
        return db->execute(QStringLiteral("SELECT %1 FROM companies WHERE id=?").arg(QLatin1String(column)), {company})
            .scalar();
    }
    // The newest entry comes first, so a test finds the action it has just caused with first().
    QList<AuditEntry> audit() const { return AuditLogService(test_session(*db, company)).list(); }
    // The result is dereferenced unchecked, so the id must be one taken from audit(). Tests read
    // the values before and after a change from this fuller entry.
    AuditEntry audit_detail(qint64 id) const { return *AuditLogService(test_session(*db, company)).detail(id); }

    std::unique_ptr<TestSessionHost> host;
    SocietySettingsPage* page = nullptr;
    std::unique_ptr<QSignalSpy> changed;
};

TEST_F(SettingsPageTest, LoadsTheProfileFromTheCompanyRowAndTheSettings)
{
    Transaction tx(*db);
    // The address contains a real line break, which the page must show as two lines. These fields
    // live in the company's own row, while those set below are settings.
    tx.execute(QStringLiteral("UPDATE companies SET gstin='27AAAAA0000A1Z5', pan='AAAAA0000A', state_code='27', "
                              "address='Plot 4\nSector 9' WHERE id=?"),
               {company});
    tx.commit();
    // The stored forms differ from what is shown: "plot" must select its long label, "ACRE" must
    // find the entry "acre" whatever its case, and the list of links must fill two separate
    // fields.
    settings().set_many({{QLatin1String(sk::SOCIETY_CITY), QStringLiteral("Pune")},
                         {QLatin1String(sk::SOCIETY_PAY_UPI), QStringLiteral("gp@hdfc")},
                         {QLatin1String(sk::SOCIETY_PAY_LINKS),
                          QStringLiteral(R"([{"label": "Razorpay", "url": "https://rzp.io/l/gp"}])")},
                         {QLatin1String(sk::SOCIETY_UNIT_TYPE), QStringLiteral("plot")},
                         {QLatin1String(sk::SOCIETY_AREA_UNIT), QStringLiteral("ACRE")}});
    // Opened last, since the page fills its fields from what is stored at that time.
    open_as();

    EXPECT_EQ(page->name_edit()->text(), QStringLiteral("Green Park"));
    EXPECT_EQ(page->address_edit()->toPlainText(), QStringLiteral("Plot 4\nSector 9"));
    EXPECT_EQ(page->city_edit()->text(), QStringLiteral("Pune"));
    EXPECT_EQ(page->pincode_edit()->text(), QStringLiteral("110001"));
    EXPECT_EQ(page->gstin_edit()->text(), QStringLiteral("27AAAAA0000A1Z5"));
    EXPECT_EQ(page->state_code_edit()->text(), QStringLiteral("27"));
    EXPECT_EQ(page->pan_edit()->text(), QStringLiteral("AAAAA0000A"));
    EXPECT_EQ(page->unit_type_combo()->currentText(), QStringLiteral("Plots (plot owners assoc.)"));
    EXPECT_EQ(page->area_unit_combo()->currentText(), QStringLiteral("acre"));
    EXPECT_EQ(page->pay_upi_edit()->text(), QStringLiteral("gp@hdfc"));
    EXPECT_EQ(page->pay_link_label_edit()->text(), QStringLiteral("Razorpay"));
    EXPECT_EQ(page->pay_link_url_edit()->text(), QStringLiteral("https://rzp.io/l/gp"));
    EXPECT_EQ(page->logo_preview()->text(), QStringLiteral("(no logo)"));
    EXPECT_EQ(page->payqr_preview()->text(), QStringLiteral("(no QR)"));
    // Filling the fields must not count as editing, not even where the shown text differs from the
    // stored one, as with "ACRE".
    EXPECT_FALSE(page->has_unsaved_edits());
    EXPECT_FALSE(page->notice_label()->isVisible());
}

TEST_F(SettingsPageTest, SaveWritesOnlyTheChangedFieldsThenAnnouncesIt)
{
    open_as();
    // Another window renames the society after this page loaded.
    {
        // The open page still shows "Green Park" in its name field, which is now out of date.
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE companies SET name='Renamed Elsewhere' WHERE id=?"), {company});
        tx.commit();
    }
    // The phone is a setting and the PAN a column of the company row, so one save has to write to
    // both places.
    page->phone_edit()->setText(QStringLiteral("+91 11 2345 6789"));
    page->pan_edit()->setText(QStringLiteral("abcde1234f"));
    EXPECT_TRUE(page->has_unsaved_edits());

    ModalScript modals;
    // Stays -1 if the signal does not come, so the 0 expected below proves both that it came and
    // that no box had been seen by then.
    int boxes_at_signal = -1;
    QObject::connect(page, &SocietySettingsPage::society_changed, page,
                     [&] { boxes_at_signal = int(modals.seen().size()); });
    QTest::mouseClick(page->save_btn(), Qt::LeftButton);
    QApplication::processEvents();

    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Saved"));
    EXPECT_EQ(modals.messages().first().text, QStringLiteral("Society settings updated."));
    EXPECT_EQ(changed->count(), 1);
    EXPECT_EQ(boxes_at_signal, 0); // announced before the box
    EXPECT_EQ(settings().get(QLatin1String(sk::SOCIETY_PHONE)), QStringLiteral("+91 11 2345 6789"));
    // Typed in small letters, stored in capitals.
    EXPECT_EQ(company_column("pan"), QStringLiteral("ABCDE1234F"));
    // The name was not edited here, so the save leaves it alone. Writing all fields would have put
    // "Green Park" back over the other window's change.
    EXPECT_EQ(company_column("name"), QStringLiteral("Renamed Elsewhere"));
    // The city was blank and stayed so: its key must remain absent and not be stored as an empty
    // text.
    EXPECT_FALSE(settings().get(QLatin1String(sk::SOCIETY_CITY)));
    // The page now shows what is stored.
    EXPECT_EQ(page->name_edit()->text(), QStringLiteral("Renamed Elsewhere"));
    EXPECT_EQ(page->pan_edit()->text(), QStringLiteral("ABCDE1234F"));
    EXPECT_FALSE(page->has_unsaved_edits());
}

TEST_F(SettingsPageTest, SavingAnUnchangedFormWritesAndAnnouncesNothing)
{
    open_as();
    // Taken after the page has opened, so a difference can come only from save().
    const QString before = db_fingerprint();
    ModalScript modals;
    page->save();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Nothing to save"));
    EXPECT_EQ(changed->count(), 0);
    EXPECT_EQ(db_fingerprint(), before);
}

TEST_F(SettingsPageTest, RefusedFormsWriteNothingAndFocusTheField)
{
    // One way to spoil the form, with the title of the warning it must bring and the field that
    // must get the focus.
    struct Case {
        const char* what;
        std::function<void(SocietySettingsPage*)> edit;
        QString title;
        std::function<QWidget*(SocietySettingsPage*)> field;
    };
    const std::vector<Case> cases = {
        {"blank name", [](auto* p) { p->name_edit()->setText(QStringLiteral("   ")); },
         QStringLiteral("Society name required"), [](auto* p) -> QWidget* { return p->name_edit(); }},
        {"blank pin", [](auto* p) { p->pincode_edit()->setText(QStringLiteral("  ")); },
         QStringLiteral("PIN code required"), [](auto* p) -> QWidget* { return p->pincode_edit(); }},
        {"five digits", [](auto* p) { p->pincode_edit()->setText(QStringLiteral("11000")); },
         QStringLiteral("Invalid PIN code"), [](auto* p) -> QWidget* { return p->pincode_edit(); }},
        {"blank state code without gstin", [](auto* p) { p->state_code_edit()->clear(); },
         QStringLiteral("State code required"), [](auto* p) -> QWidget* { return p->state_code_edit(); }},
        {"plain http link", [](auto* p) { p->pay_link_url_edit()->setText(QStringLiteral("http://rzp.io/l/gp")); },
         QStringLiteral("Invalid payment link"), [](auto* p) -> QWidget* { return p->pay_link_url_edit(); }},
        {"link without host", [](auto* p) { p->pay_link_url_edit()->setText(QStringLiteral("https:///pay")); },
         QStringLiteral("Invalid payment link"), [](auto* p) -> QWidget* { return p->pay_link_url_edit(); }},
    };
    open_as();
    for (const Case& c : cases) {
        // A refused form is not reloaded, so each round first puts good values back. Without that
        // the blank name of the first case would bring its own warning in all the later ones.
        page->name_edit()->setText(QStringLiteral("Green Park"));
        page->pincode_edit()->setText(QStringLiteral("110001"));
        page->state_code_edit()->setText(QStringLiteral("07"));
        page->pay_link_url_edit()->clear();
        page->city_edit()->setText(QStringLiteral("Delhi")); // a real change waiting to be saved
        c.edit(page);
        // The focus starts on the button, so finding it in the field afterwards shows that the
        // refusal moved it.
        page->save_btn()->setFocus();
        const QString before = db_fingerprint();
        ModalScript modals;
        QTest::mouseClick(page->save_btn(), Qt::LeftButton);
        QApplication::processEvents();

        ASSERT_EQ(modals.messages().size(), 1) << c.what;
        EXPECT_EQ(modals.messages().first().title, c.title) << c.what;
        EXPECT_EQ(modals.messages().first().icon, QMessageBox::Warning) << c.what;
        // The box leaves no window active here; the window's focus child is what gets the focus back.
        EXPECT_EQ(host->focusWidget(), c.field(page)) << c.what;
        // The changed city was valid by itself; an equal fingerprint shows that the form is
        // refused as a whole and not saved in part.
        EXPECT_EQ(db_fingerprint(), before) << c.what;
        EXPECT_EQ(changed->count(), 0) << c.what;
        // What was typed is kept, so the user can correct the one field and save again.
        EXPECT_TRUE(page->has_unsaved_edits()) << c.what;
    }
}

TEST_F(SettingsPageTest, ABlankStateCodeIsTakenFromTheGstin)
{
    open_as();
    // A GSTIN opens with the two digits of the state code, here 29.
    page->gstin_edit()->setText(QStringLiteral("29ABCDE1234F1Z5"));
    page->state_code_edit()->clear();
    ModalScript modals;
    page->save();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Saved"));
    EXPECT_EQ(company_column("state_code"), QStringLiteral("29"));
    EXPECT_EQ(company_column("gstin"), QStringLiteral("29ABCDE1234F1Z5"));
    // The page reloads after saving, so the derived code appears in the field that was left blank.
    EXPECT_EQ(page->state_code_edit()->text(), QStringLiteral("29"));
}

TEST_F(SettingsPageTest, ShowingThePageReloadsItOnlyWithoutUnsavedEdits)
{
    open_as();
    settings().set(QLatin1String(sk::SOCIETY_CITY), QStringLiteral("Gurugram"));
    // No edits are pending, so showing the page again takes in the city stored meanwhile.
    page->refresh();
    EXPECT_EQ(page->city_edit()->text(), QStringLiteral("Gurugram"));

    page->phone_edit()->setText(QStringLiteral("98100 00000"));
    // This change meets a page with an unsaved phone number.
    settings().set(QLatin1String(sk::SOCIETY_CITY), QStringLiteral("Faridabad"));
    // One pending edit holds back the whole reload, so the city stays at its older value too and
    // not just the phone.
    page->refresh();
    EXPECT_EQ(page->city_edit()->text(), QStringLiteral("Gurugram"));
    EXPECT_EQ(page->phone_edit()->text(), QStringLiteral("98100 00000"));
    EXPECT_TRUE(page->has_unsaved_edits());

    // Typing the old value back is no edit any more.
    page->phone_edit()->clear();
    // Edits are told by comparing the fields with the values loaded, so restoring the text lifts
    // the block and the next refresh() brings Faridabad.
    EXPECT_FALSE(page->has_unsaved_edits());
    page->refresh();
    EXPECT_EQ(page->city_edit()->text(), QStringLiteral("Faridabad"));
}

// A link to Society Settings › Messaging brings the e-mail and SMS settings
// into view with the focus on them, however short the window.
TEST_F(SettingsPageTest, TheMessagingLinkBringsItsSettingsIntoView)
{
    open_as();
    // Only 360 pixels high, so the messaging row cannot be on screen without scrolling.
    host->resize(1000, 360);
    page->setGeometry(host->rect());
    QApplication::processEvents();
    QPushButton* messaging = page->broadcast_settings_btn();
    // A widget scrolled out of view still counts as visible for isVisible(); an empty
    // visibleRegion() is what shows that none of it can be seen. Were the row in view already, the
    // test would prove nothing.
    ASSERT_TRUE(messaging->visibleRegion().isEmpty()) << "the row starts below the fold";
    // A name the page does not know must not scroll it.
    page->select_sub_tab(QStringLiteral("nothing"));
    EXPECT_TRUE(messaging->visibleRegion().isEmpty());
    page->select_sub_tab(QStringLiteral("messaging"));
    QApplication::processEvents();
    EXPECT_FALSE(messaging->visibleRegion().isEmpty());
    // Being in view is not enough: the button must also hold the focus, so the keyboard can use it
    // at once.
    EXPECT_EQ(host->focusWidget(), messaging);
}

TEST_F(SettingsPageTest, WithoutEditSettingsThePageIsReadOnly)
{
    // Stored through the administrator's service; the auditor must still be able to read it on the
    // page.
    settings().set(QLatin1String(sk::SOCIETY_CITY), QStringLiteral("Pune"));
    open_as(QLatin1String(auth::ROLE_AUDITOR));
    EXPECT_EQ(page->city_edit()->text(), QStringLiteral("Pune"));
    // Text fields become read-only and not disabled, so their content can still be selected and
    // copied. Lists and buttons have no such state and are disabled below.
    for (QLineEdit* e : {page->name_edit(), page->city_edit(), page->pincode_edit(), page->gstin_edit(),
                         page->pay_upi_edit(), page->pay_link_url_edit()})
        EXPECT_TRUE(e->isReadOnly());
    EXPECT_TRUE(page->address_edit()->isReadOnly());
    for (QWidget* w : std::initializer_list<QWidget*>{page->unit_type_combo(), page->area_unit_combo(),
                                                      page->save_btn(), page->upload_btn(), page->remove_btn(),
                                                      page->payqr_upload_btn(), page->payqr_remove_btn()})
        EXPECT_FALSE(w->isEnabled());
    // The notice tells the user why nothing can be changed; it is hidden for an administrator, as
    // the loading test shows.
    EXPECT_TRUE(page->notice_label()->isVisible());
    EXPECT_TRUE(page->notice_label()->text().contains(QStringLiteral("Read-only")));

    // An administrator gets the same page editable.
    open_as();
    EXPECT_FALSE(page->name_edit()->isReadOnly());
    EXPECT_TRUE(page->save_btn()->isEnabled());
    EXPECT_TRUE(page->upload_btn()->isEnabled());
    EXPECT_FALSE(page->remove_btn()->isEnabled()); // nothing stored to remove
}

// Each handler refuses by itself, whatever state its button is in.
std::vector<PermissionCase> settings_cases()
{
    using SettingsPage = SocietySettingsPage;
    // Returns a factory, because the page can be built only once the case runs with its own
    // database and window. Everything is captured by value, as settings_cases() has long returned
    // by then.
    auto make = [](bool with_pictures) {
        return [with_pictures](const PageEnv& env) -> QWidget* {
            // The picture lies beside the company file of the case's own environment.
            const QString source = QFileInfo(env.db.path()).absolutePath() + QStringLiteral("/source.png");
            QFile f(source);
            f.open(QIODevice::WriteOnly);
            f.write(png_of(20, 20, Qt::red));
            f.close();
            // The removal cases need a stored picture. With nothing stored the handler returns
            // without a word, and the refusal could not be told from that.
            if (with_pictures) {
                society_images::upload(env.db, SocietyImage::Logo, source);
                society_images::upload(env.db, SocietyImage::PayQr, source);
            }
            auto* page = new SettingsPage(test_session(env.db, env.company_id, acting_user_of(env.host)), env.host);
            // Both values are acceptable to the form, so a save that got past the permission check
            // would have something to write and the test would notice.
            page->name_edit()->setText(QStringLiteral("Taken Over"));
            page->pay_link_url_edit()->setText(QStringLiteral("https://evil.example/pay"));
            // Were a handler to ask for a file, it would get a good one.
            page->set_file_chooser([source](QWidget*, const QString&, const QString&) { return source; });
            return page;
        };
    };
    // The factory above makes a SettingsPage, so the plain cast back from QWidget is right.
    auto as_page = [](QWidget* w) { return static_cast<SettingsPage*>(w); };
    // Check run after an upload was refused: no file may have appeared.
    auto none_stored = [as_page](SocietyImage kind) {
        return [as_page, kind](QWidget* w) {
            EXPECT_FALSE(society_images::stored_file(as_page(w)->database(), kind));
        };
    };
    // Check run after a removal was refused. The lambda returns nothing, which ASSERT_TRUE needs,
    // and stops before reading a file that is gone. The picture is drawn again to compare the
    // bytes.
    auto still_stored = [as_page](SocietyImage kind) {
        return [as_page, kind](QWidget* w) {
            const auto file = society_images::stored_file(as_page(w)->database(), kind);
            ASSERT_TRUE(file);
            EXPECT_EQ(settings_file_bytes(*file), png_of(20, 20, Qt::red));
        };
    };
    const QString perm = QLatin1String(auth::EDIT_SETTINGS);
    const QString auditor = QLatin1String(auth::ROLE_AUDITOR);
    std::vector<PermissionCase> cases;
    // Saving is tried with three roles, among them the treasurer and the secretary, so holding
    // some office does not amount to the right to edit settings. The picture handlers are tried
    // with the auditor.
    for (const char* role : {auth::ROLE_AUDITOR, auth::ROLE_TREASURER, auth::ROLE_SECRETARY})
        cases.push_back({"save", perm, QLatin1String(role), make(false), [as_page](QWidget* w) { as_page(w)->save(); },
                         [as_page](QWidget* w) { return QList<QWidget*>{as_page(w)->save_btn()}; }});
    // Each entry holds a name, the permission, the role, the factory, the handler to call, the
    // buttons tied to it and, for pictures, a check of the files afterwards.
    cases.push_back({"upload_logo", perm, auditor, make(false), [as_page](QWidget* w) { as_page(w)->upload_logo(); },
                     [as_page](QWidget* w) { return QList<QWidget*>{as_page(w)->upload_btn()}; },
                     none_stored(SocietyImage::Logo)});
    cases.push_back({"upload_payqr", perm, auditor, make(false), [as_page](QWidget* w) { as_page(w)->upload_payqr(); },
                     [as_page](QWidget* w) { return QList<QWidget*>{as_page(w)->payqr_upload_btn()}; },
                     none_stored(SocietyImage::PayQr)});
    // With make(true) there is a logo that could be deleted, and it must still be there byte for
    // byte.
    cases.push_back({"remove_logo", perm, auditor, make(true), [as_page](QWidget* w) { as_page(w)->remove_logo(); },
                     [as_page](QWidget* w) { return QList<QWidget*>{as_page(w)->remove_btn()}; },
                     still_stored(SocietyImage::Logo)});
    cases.push_back({"remove_payqr", perm, auditor, make(true), [as_page](QWidget* w) { as_page(w)->remove_payqr(); },
                     [as_page](QWidget* w) { return QList<QWidget*>{as_page(w)->payqr_remove_btn()}; },
                     still_stored(SocietyImage::PayQr)});
    return cases;
}

// An empty class of its own gives these cases their own suite name; the work is done by run_case()
// of the base.
class SettingsPagePermissions : public PermissionMatrixTest {};
TEST_P(SettingsPagePermissions, RefusedWithASentenceAndNothingWritten) { run_case(GetParam()); }
// The list is built while the tests are being registered, before any of them runs, so a case can
// carry a factory but no ready-made page.
INSTANTIATE_TEST_SUITE_P(ReadOnlyRoles, SettingsPagePermissions, ::testing::ValuesIn(settings_cases()),
                         permission_case_name);

TEST_F(SettingsPageTest, PaymentSettingChangesAreAudited)
{
    // Setting the value through the service leaves no audit entry, as the empty list further down
    // shows; the entry comes from saving on the page.
    settings().set(QLatin1String(sk::SOCIETY_PAY_UPI), QStringLiteral("old@hdfc"));
    open_as();
    // A change outside the payment settings is not recorded.
    page->city_edit()->setText(QStringLiteral("Pune"));
    {
        // Each save gets a script of its own, which ends with the block, so the box of one save is
        // not mixed up with the next.
        ModalScript modals;
        page->save();
    }
    EXPECT_TRUE(audit().isEmpty());

    // Two payment fields change in one save and must give one entry that names both.
    page->pay_upi_edit()->setText(QStringLiteral("new@icici"));
    page->pay_link_url_edit()->setText(QStringLiteral("https://rzp.io/l/gp"));
    {
        ModalScript modals;
        page->save();
    }
    const QList<AuditEntry> entries = audit();
    ASSERT_EQ(entries.size(), 1);
    // The list supplies the id, and the values before and after are read from the full entry.
    const AuditEntry e = audit_detail(entries.first().id);
    EXPECT_EQ(e.action, QStringLiteral("update_payment_settings"));
    EXPECT_EQ(e.entity_type, QStringLiteral("society_settings"));
    EXPECT_EQ(e.entity_id, company);
    // The entry names the user signed in to the window, not the one behind settings().
    EXPECT_EQ(e.username, QStringLiteral("admin_user"));
    EXPECT_EQ(e.summary, QStringLiteral("Payment settings changed: UPI ID, payment link"));
    ASSERT_TRUE(e.before_json && e.after_json);
    EXPECT_TRUE(e.before_json->contains(QStringLiteral("old@hdfc")));
    EXPECT_TRUE(e.after_json->contains(QStringLiteral("new@icici")));
    EXPECT_TRUE(e.after_json->contains(QStringLiteral("https://rzp.io/l/gp")));
    // No label was typed beside the link, so it is stored under a default one.
    EXPECT_TRUE(e.after_json->contains(QStringLiteral("Pay online")));
}

// The logo and the payment QR behave alike on the page.
struct PictureSlot {
    // Also the tail of the audit action: "payqr" gives upload_payqr and remove_payqr.
    const char* name;
    SocietyImage kind;
    // Pointers to the page's getters, so one loop can drive either picture by calling them on
    // whichever page is open.
    QPushButton* (SocietySettingsPage::*upload_button)() const;
    QPushButton* (SocietySettingsPage::*remove_button)() const;
    QLabel* (SocietySettingsPage::*preview)() const;
    // The largest size of the preview; pictures are scaled to fit it with their proportions kept.
    QSize box;
    // The text the preview goes back to once the picture is removed.
    QString placeholder;
    QString remove_title;
    // Name of the stored file, which the question before a removal must mention.
    QString file;
};

// The tests go through both entries on one open page, so the second round starts with the traces
// of the first; signals are therefore counted as differences or at the very end.
const PictureSlot SLOTS[] = {
    {"logo", SocietyImage::Logo, &SocietySettingsPage::upload_btn, &SocietySettingsPage::remove_btn,
     &SocietySettingsPage::logo_preview, QSize(160, 90), QStringLiteral("(no logo)"), QStringLiteral("Remove logo"),
     QStringLiteral("society_logo.png")},
    {"payqr", SocietyImage::PayQr, &SocietySettingsPage::payqr_upload_btn, &SocietySettingsPage::payqr_remove_btn,
     &SocietySettingsPage::payqr_preview, QSize(90, 90), QStringLiteral("(no QR)"),
     QStringLiteral("Remove payment QR"), QStringLiteral("society_payqr.png")},
};

TEST_F(SettingsPageTest, UploadStoresThePictureShowsItAndAnnouncesIt)
{
    open_as();
    for (const PictureSlot& s : SLOTS) {
        // Three times as wide as high. In the 160 × 90 box it becomes 160 × 53, in the 90 × 90 box
        // 90 × 30, so the width is the limit in both.
        const QByteArray bytes = png_of(1200, 400, Qt::darkCyan);
        choose(write_source(QStringLiteral("chosen.png"), bytes));
        ModalScript modals;
        QTest::mouseClick((page->*s.upload_button)(), Qt::LeftButton);
        QApplication::processEvents();

        // Success brings no message box; the picture itself is the answer.
        EXPECT_TRUE(modals.seen().isEmpty()) << s.name;
        const auto stored = society_images::stored_file(*db, s.kind);
        ASSERT_TRUE(stored) << s.name;
        EXPECT_EQ(QFileInfo(*stored).fileName(), s.file);
        // The source is a PNG, so it must be copied as it is and not encoded anew.
        EXPECT_EQ(settings_file_bytes(*stored), bytes) << s.name;
        const QPixmap shown = (page->*s.preview)()->pixmap();
        ASSERT_FALSE(shown.isNull()) << s.name;
        EXPECT_EQ(shown.width(), s.box.width()) << s.name; // wide picture: full width, height in proportion
        EXPECT_EQ(shown.height(), s.box.width() / 3) << s.name;
        EXPECT_TRUE((page->*s.remove_button)()->isEnabled()) << s.name;
        // Newest first, so on the second round this is the QR's entry and not the logo's.
        const AuditEntry e = audit_detail(audit().first().id);
        EXPECT_EQ(e.action, QStringLiteral("upload_") + QLatin1String(s.name));
        EXPECT_EQ(e.entity_type, QStringLiteral("society_image"));
        // The entry identifies the picture by the hash of its bytes, so the file in use can later
        // be matched with it.
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_TRUE(e.after_json && e.after_json->contains(sha)) << s.name;
        EXPECT_FALSE(e.after_json->contains(QFileInfo(*stored).absolutePath())) << "the audit row names the folder";
    }
    // One signal for each slot.
    EXPECT_EQ(changed->count(), 2);
}

TEST_F(SettingsPageTest, CancelledOrFailedUploadsChangeNothing)
{
    open_as();
    for (const PictureSlot& s : SLOTS) {
        const QByteArray original = png_of(30, 30, Qt::red);
        choose(write_source(QStringLiteral("first.png"), original));
        (page->*s.upload_button)()->click();
        // Counted after the first, successful upload, so that its own signal and audit entry do
        // not disturb the comparison at the end.
        const int signals_before = changed->count();
        const qsizetype audits_before = audit().size();

        // Cancelled dialog: no message at all.
        choose(QString());
        {
            ModalScript modals;
            (page->*s.upload_button)()->click();
            QApplication::processEvents();
            EXPECT_TRUE(modals.seen().isEmpty()) << s.name;
        }
        // A file that is no picture, then the stored file itself.
        for (const QString& path : QStringList{write_source(QStringLiteral("broken.png"), QByteArray("not a picture")),
                                    *society_images::stored_file(*db, s.kind)}) {
            // Both files must end in the same way, one error box and nothing else, though the
            // first is refused for its content and the second for being the stored file.
            choose(path);
            ModalScript modals;
            (page->*s.upload_button)()->click();
            QApplication::processEvents();
            ASSERT_EQ(modals.messages().size(), 1) << s.name;
            EXPECT_EQ(modals.messages().first().title, QStringLiteral("Upload failed"));
            EXPECT_EQ(modals.messages().first().icon, QMessageBox::Critical);
        }
        // Above all, choosing the stored file must not empty or delete it on the way.
        EXPECT_EQ(settings_file_bytes(*society_images::stored_file(*db, s.kind)), original) << s.name;
        // The preview keeps the earlier picture and does not fall back to its placeholder.
        EXPECT_FALSE((page->*s.preview)()->pixmap().isNull());
        EXPECT_EQ(changed->count(), signals_before) << s.name;
        EXPECT_EQ(audit().size(), audits_before) << s.name;
    }
}

TEST_F(SettingsPageTest, RemoveAsksFirstAndKeepsThePictureOnNo)
{
    open_as();
    for (const PictureSlot& s : SLOTS) {
        // Nothing stored: no question at all.
        {
            ModalScript modals;
            // The handler is called directly: with nothing stored the button is disabled, and a
            // click on it would be lost without testing anything.
            s.kind == SocietyImage::Logo ? page->remove_logo() : page->remove_payqr();
            QApplication::processEvents();
            EXPECT_TRUE(modals.seen().isEmpty()) << s.name;
        }
        choose(write_source(QStringLiteral("qr.png"), png_of(40, 40, Qt::blue)));
        (page->*s.upload_button)()->click();
        const int signals_before = changed->count();
        // The path is copied now, since stored_file() gives nothing once the picture is gone.
        const QString stored = *society_images::stored_file(*db, s.kind);

        {
            ModalScript modals;
            // The answer must be set before the click, as the question is modal and waits for it.
            modals.answer(QMessageBox::No);
            (page->*s.remove_button)()->click();
            QApplication::processEvents();
            ASSERT_EQ(modals.messages().size(), 1);
            EXPECT_EQ(modals.messages().first().title, s.remove_title);
            // The question names the file, for example "Delete society_logo.png?", so the user
            // sees which picture is meant.
            EXPECT_TRUE(modals.messages().first().text.startsWith(QStringLiteral("Delete ") + s.file + QLatin1Char('?')))
                << modals.messages().first().text.toStdString();
        }
        EXPECT_TRUE(QFile::exists(stored)) << s.name;
        // An answer of No leaves the file and announces nothing.
        EXPECT_EQ(changed->count(), signals_before);

        {
            ModalScript modals;
            modals.answer(QMessageBox::Yes);
            (page->*s.remove_button)()->click();
            QApplication::processEvents();
            // The question is the only box; a removal that worked is not confirmed with a second
            // one.
            EXPECT_EQ(modals.messages().size(), 1);
        }
        EXPECT_FALSE(QFile::exists(stored)) << s.name;
        EXPECT_EQ((page->*s.preview)()->text(), s.placeholder);
        EXPECT_TRUE((page->*s.preview)()->pixmap().isNull());
        // With nothing left to remove, the button goes back to the state it had before the upload.
        EXPECT_FALSE((page->*s.remove_button)()->isEnabled());
        EXPECT_EQ(changed->count(), signals_before + 1);
        EXPECT_EQ(audit().first().action, QStringLiteral("remove_") + QLatin1String(s.name));
    }
}

TEST_F(SettingsPageTest, FollowsThemeSwitchesAndRendersInBothModes)
{
    settings().set_many({{QLatin1String(sk::SOCIETY_CITY), QStringLiteral("New Delhi")},
                         {QLatin1String(sk::SOCIETY_STATE), QStringLiteral("Delhi")},
                         {QLatin1String(sk::SOCIETY_PAY_UPI), QStringLiteral("greenpark@hdfcbank")}});
    // A QR code-like picture for the payment row.
    QImage qr(29, 29, QImage::Format_RGB32);
    // A made-up pattern of 29 × 29 squares. The second and third conditions blacken 7 × 7 blocks
    // in three corners, as x > 21 covers columns 22 to 28; the first scatters squares over the
    // rest.
    qr.fill(Qt::white);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 29; ++x)
            if ((x * 7 + y * 13 + x * y) % 3 == 0 || ((x < 7 || x > 21) && y < 7) || (x < 7 && y > 21))
                qr.setPixel(x, y, qRgb(0, 0, 0));
    // Ten pixels for each square. Plain scaling does not smooth, so the edges stay sharp.
    qr = qr.scaled(290, 290);
    QByteArray qr_bytes;
    QBuffer buffer(&qr_bytes);
    buffer.open(QIODevice::WriteOnly);
    qr.save(&buffer, "PNG");
    society_images::upload(*db, SocietyImage::PayQr, write_source(QStringLiteral("qr.png"), qr_bytes));

    // Pictures are written out only if this variable names a folder; the checks run either way.
    const QString shots = qEnvironmentVariable("ACCTARSK_SHOTS_DIR");
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        // The mode is set first, because the style sheet is built from the theme in force.
        theme::set_theme_mode(mode);
        qApp->setStyleSheet(theme::get_stylesheet());
        // Opened in the light round alone, so the dark round meets a page that already exists and
        // has to follow the switch while open.
        if (mode == QLatin1String("light"))
            open_as();
        QApplication::processEvents();
        // Colours copied into the page's own style texts follow the switch.
        const QFrame* card = page->findChild<QFrame*>(QStringLiteral("society_logo_card"));
        ASSERT_NE(card, nullptr);
        // The colour is looked up anew in each round, so a page that kept its light colours fails
        // in the dark one.
        EXPECT_TRUE(card->styleSheet().contains(theme::at(QStringLiteral("bg_card")), Qt::CaseInsensitive)) << mode.toStdString();
        EXPECT_TRUE(page->logo_preview()->styleSheet().contains(theme::at(QStringLiteral("text_dim")),
                                                                Qt::CaseInsensitive));
        host->resize(1100, 860); // the whole page, Save button included
        page->setGeometry(host->rect());
        QApplication::processEvents();
        const QImage shot = host->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            shot.save(QDir(shots).filePath(QStringLiteral("society_settings_%1.png").arg(mode)));
        }
    }
    if (!shots.isEmpty()) {
        // The loop ended in dark mode, so this picture shows the read-only page in dark colours.
        open_as(QLatin1String(auth::ROLE_AUDITOR));
        host->grab().save(QDir(shots).filePath(QStringLiteral("society_settings_read_only_dark.png")));
    }
    // The application object outlives this test, so its style sheet is cleared and not passed on
    // to the tests that follow.
    qApp->setStyleSheet(QString());
}

} // namespace
