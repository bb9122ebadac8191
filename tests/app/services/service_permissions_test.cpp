// Below the screens: every write of every service that acts for a signed-in
// user, run under each role that lacks its permission, is refused with a
// sentence and leaves the whole company file as it was. The same write under
// an administrator goes through, so a refusal is never an accident of setup.

#include "app/services/community/complaints.h"
#include "app/services/community/notices.h"
#include "app/services/community/polls.h"
#include "app/services/facilities/visitors.h"
#include "app/services/office/assets_service.h"
#include "app/services/users/audit.h"
#include "app/services/office/documents_service.h"
#include "app/services/facilities/facilities_service.h"
#include "app/services/users/auth.h"
#include "app/services/users/settings.h"
#include "app/services/society/society_profile.h"
#include "app/services/office/vendors_service.h"
#include "core/platform/errors.h"
#include "tests/app/services/register_fixture.h"
#include "tests/support/db_fingerprint.h"
#include "tests/app/acting_users.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <string>
#include <vector>

namespace {

// Adds one record of each sort that the writes below need to work on. Its members are public
// because those writes are lambdas outside the class that receive the fixture as an argument.
class SocietyWithRecords : public RegisterFixture {
public:
    void SetUp() override
    {
        RegisterFixture::SetUp();
        flat = add_flat(QStringLiteral("A-101"));
        spare_flat = add_flat(QStringLiteral("A-102"));
        // Left inactive so that reactivate_flat has something to change.
        flats().deactivate_flat(spare_flat);
        owner = person(QStringLiteral("Asha"));
        // Ravi is not linked to the flat yet, which lets assign_owner, set_primary_tenant and
        // add_family_member each make a new link.
        tenant = person(QStringLiteral("Ravi"));
        link = flats().assign_owner(flat, owner);
        // The setting must exist beforehand: settings_remove takes it away and settings_set
        // changes Pune to Goa.
        SettingsService(session()).acting_for(test_admin_actor()).set(QStringLiteral("society.city"), QStringLiteral("Pune"));
        // Meera is the person the role tests act as. Her stored role is secretary, whatever role a
        // test gives her session.
        user = add_user(QStringLiteral("meera"), QStringLiteral("secretary"));
        admin = add_user(QStringLiteral("root"), QStringLiteral("admin"));
        spare_user = add_user(QStringLiteral("neel"), QStringLiteral("treasurer"));
        AssetFields a;
        a.name = QStringLiteral("Lift A");
        asset = AssetsService(session()).acting_for(test_admin_actor()).add_asset(a);
        // The spare asset has no contract attached, since the contract below belongs to the first
        // one. delete_asset is tried on this one.
        a.name = QStringLiteral("Spare pump");
        spare_asset = AssetsService(session()).acting_for(test_admin_actor()).add_asset(a);
        contract = AssetsService(session()).acting_for(test_admin_actor()).add_amc(AmcFields{asset});
        VendorFields v;
        v.name = QStringLiteral("ABC Security");
        vendor = VendorsService(session()).acting_for(test_admin_actor()).add_vendor(v);
        document_source = env.path(QStringLiteral("bye-laws.pdf"));
        QFile src(document_source);
        if (src.open(QIODevice::WriteOnly))
            src.write("%PDF-1.4");
        // Closing flushes the bytes to disk, so add_document finds the complete file when it is
        // called next.
        src.close();
        document = DocumentsService(session()).acting_for(test_admin_actor()).add_document(document_source, {QStringLiteral("Bye-laws")});
        facility = FacilitiesService(session()).acting_for(test_admin_actor()).add_facility({QStringLiteral("Hall")});
        spare_facility = FacilitiesService(session()).acting_for(test_admin_actor()).add_facility({QStringLiteral("Court")});
        booking = FacilitiesService(session()).acting_for(test_admin_actor())
                      .add_booking({facility, QStringLiteral("2025-06-15"), QStringLiteral("10:00"), QStringLiteral("11:00")})
                      .id;
    }

    // A user whose password is their name + " pass", with a cheap record.
    qint64 add_user(const QString& name, const QString& role) const
    {
        // The user goes in by SQL and not through UserService. The password follows the name, so
        // "meera" signs in with "meera pass".
        return insert(QStringLiteral("INSERT INTO rwa_users(company_id, username, password_hash, role) VALUES (?,?,?,?)"),
                      {cid, name, auth::hash_password(name + QStringLiteral(" pass"), 1), role});
    }

    // A fingerprint of the database, taken before and after a write to tell whether anything in it
    // changed.
    QString whole_file() const { return db_fingerprint(*db); }
    // The stored copies of the document library.
    QStringList stored_documents() const
    {
        // Looked at beside the fingerprint because the copies are files on disk, which the
        // database fingerprint does not cover.
        return QDir(env.path(QStringLiteral("documents/society"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // Always the same user id, under whichever role is asked for. A test can thus act as an
    // auditor while the stored record still says secretary, so the role in force is the one in the
    // session.
    Actor actor_with_role(const QString& role) const
    {
        return AuthSession(user, QStringLiteral("meera"), role).actor();
    }

    // Each service acting for `a`; while `unacted` is set, as built, never
    // told whom it acts for.
    template <class Service>
    Service as(Service built, const Actor& a) const
    {
        // While unacted is set the actor passed in is ignored. That lets the same table of writes
        // run against services that were never given one, with no change to the writes.
        return unacted ? built : built.acting_for(a);
    }
    FlatsService flats_as(const Actor& a) const { return as(FlatsService(session()), a); }
    OwnersService owners_as(const Actor& a) const { return as(OwnersService(session()), a); }
    SettingsService settings_as(const Actor& a) const { return as(SettingsService(session()), a); }
    SocietyProfileService profile_as(const Actor& a) const { return as(SocietyProfileService(session()), a); }
    UserService users_as(const Actor& a) const { return as(UserService(session()), a); }
    AssetsService assets_as(const Actor& a) const { return as(AssetsService(session()), a); }
    VendorsService vendors_as(const Actor& a) const { return as(VendorsService(session()), a); }
    DocumentsService documents_as(const Actor& a) const { return as(DocumentsService(session()), a); }
    FacilitiesService facilities_as(const Actor& a) const { return as(FacilitiesService(session()), a); }
    NoticesService notices_as(const Actor& a) const { return as(NoticesService(session()), a); }
    PollsService polls_as(const Actor& a) const { return as(PollsService(session()), a); }
    ComplaintsService complaints_as(const Actor& a) const { return as(ComplaintsService(session()), a); }
    VisitorPassesService visitors_as(const Actor& a) const { return as(VisitorPassesService(session()), a); }

    // Read by as() on each call, so a test sets it before running a write.
    bool unacted = false;

    qint64 flat = 0;
    qint64 spare_flat = 0;
    qint64 owner = 0;
    qint64 tenant = 0;
    qint64 link = 0;
    qint64 user = 0;
    qint64 admin = 0;
    qint64 spare_user = 0;
    qint64 asset = 0;
    qint64 spare_asset = 0;
    qint64 contract = 0;
    qint64 vendor = 0;
    qint64 document = 0;
    qint64 facility = 0;
    qint64 spare_facility = 0;
    qint64 booking = 0;
    QString document_source;
};

using F = SocietyWithRecords;

// One row of the table of writes. The permission is the one whose absence must lead to a refusal,
// and refused_cases() picks the roles by it; the name becomes part of the test's name.
struct ServiceWrite {
    const char* name;
    const char* permission;
    // Takes the fixture as an argument because the table is built when tests are registered,
    // before any fixture exists. The ids are therefore read when the write runs, after SetUp.
    std::function<void(F&, const Actor&)> write;
};

// Holds its own copy of the write, since the vector it was taken from is gone once the case list
// has been built.
struct WriteUnderRole {
    ServiceWrite op;
    QString role;
};

class ServicePermissions : public SocietyWithRecords, public ::testing::WithParamInterface<WriteUnderRole> {};
// A separate type so that the administrator's cases form a suite of their own. GoogleTest does not
// run the base fixture's tests for a derived one.
class ServiceWritesForAdmin : public ServicePermissions {};
const char* const kFlats = auth::EDIT_FLATS;
const char* const kMembers = auth::EDIT_MEMBERS;
const char* const kSettings = auth::EDIT_SETTINGS;
const char* const kUsers = auth::MANAGE_USERS;
const char* const kAssets = auth::EDIT_ASSETS;
const char* const kVendors = auth::EDIT_VENDORS;
const char* const kDocuments = auth::EDIT_DOCUMENTS;
const char* const kFacilities = auth::EDIT_FACILITIES;
const char* const kNotices = auth::EDIT_NOTICES;
const char* const kPolls = auth::EDIT_POLLS;
const char* const kComplaints = auth::EDIT_COMPLAINTS;
const char* const kVisitors = auth::EDIT_VISITORS;

// The table behind the three parameterised suites, so a new write added here is tried under the
// roles without the permission, under an administrator and without an actor. Each row must alter
// the database when run as an administrator on a new fixture, or GoThrough fails. Names must be
// unique and made of letters, digits and underscores, as GoogleTest requires of test names.
std::vector<ServiceWrite> service_writes()
{
    return {
        // register of flats
        {"add_flat", kFlats, [](F& f, const Actor& a) { f.flats_as(a).add_flat(QStringLiteral("B-1")); }},
        {"update_flat", kFlats,
         [](F& f, const Actor& a) {
             FlatEdit e;
             e.block = QStringLiteral("B");
             f.flats_as(a).update_flat(f.flat, e);
         }},
        {"deactivate_flat", kFlats, [](F& f, const Actor& a) { f.flats_as(a).deactivate_flat(f.flat); }},
        {"reactivate_flat", kFlats, [](F& f, const Actor& a) { f.flats_as(a).reactivate_flat(f.spare_flat); }},
        {"set_primary_owner", kFlats, [](F& f, const Actor& a) { f.flats_as(a).set_primary_owner(f.flat, f.owner); }},
        {"set_primary_tenant", kFlats,
         [](F& f, const Actor& a) { f.flats_as(a).set_primary_tenant(f.flat, f.tenant); }},
        {"set_bill_payer", kFlats,
         [](F& f, const Actor& a) { f.flats_as(a).set_bill_payer(f.flat, QStringLiteral("TENANT")); }},
        // links between flats and persons
        {"assign_owner", kMembers, [](F& f, const Actor& a) { f.flats_as(a).assign_owner(f.flat, f.tenant); }},
        {"update_link", kMembers,
         [](F& f, const Actor& a) {
             // SetUp linked the owner without giving a date, so setting one is a change that the
             // fingerprint can show.
             LinkEdit e;
             e.since_date = QStringLiteral("2024-01-01");
             f.flats_as(a).update_link(f.link, e);
         }},
        {"unassign_owner", kMembers, [](F& f, const Actor& a) { f.flats_as(a).unassign_owner(f.link); }},
        {"add_family_member", kMembers,
         [](F& f, const Actor& a) { f.flats_as(a).add_family_member(f.flat, f.tenant, QStringLiteral("son")); }},
        // register of persons
        {"add_owner", kMembers,
         [](F& f, const Actor& a) {
             OwnerFields o;
             o.name = QStringLiteral("Neel");
             f.owners_as(a).add_owner(o);
         }},
        {"update_owner", kMembers,
         [](F& f, const Actor& a) {
             OwnerEdit e;
             e.email = QStringLiteral("asha@example.org");
             f.owners_as(a).update_owner(f.owner, e);
         }},
        {"deactivate_owner", kMembers, [](F& f, const Actor& a) { f.owners_as(a).deactivate_owner(f.owner); }},
        // settings and the society profile
        {"settings_set", kSettings,
         [](F& f, const Actor& a) { f.settings_as(a).set(QStringLiteral("society.city"), QStringLiteral("Goa")); }},
        {"settings_set_many", kSettings,
         [](F& f, const Actor& a) {
             f.settings_as(a).set_many({{QStringLiteral("society.phone"), QStringLiteral("12345")}});
         }},
        {"settings_remove", kSettings, [](F& f, const Actor& a) { f.settings_as(a).remove(QStringLiteral("society.city")); }},
        {"set_unit_type", kSettings, [](F& f, const Actor& a) { f.settings_as(a).set_unit_type(QStringLiteral("PLOT")); }},
        {"set_area_unit", kSettings, [](F& f, const Actor& a) { f.settings_as(a).set_area_unit(QStringLiteral("SQM")); }},
        {"profile_save_changes", kSettings,
         [](F& f, const Actor& a) {
             const SocietyProfileService svc = f.profile_as(a);
             const SocietyProfile loaded = svc.load();
             // The form starts as a copy of what was loaded and differs in phone, pincode and
             // state code. save_changes receives both, so it can tell the edited fields from the
             // untouched ones.
             SocietyProfile form = loaded;
             form.phone = QStringLiteral("9876543210");
             form.pincode = QStringLiteral("411001");
             form.state_code = QStringLiteral("27");
             svc.save_changes(loaded, form);
         }},
        // users and roles
        {"add_user", kUsers,
         [](F& f, const Actor& a) {
             f.users_as(a).add(QStringLiteral("intruder"), QStringLiteral("intruder pass"), QStringLiteral("admin"));
         }},
        {"update_user", kUsers,
         [](F& f, const Actor& a) {
             UserChanges c;
             c.full_name = QStringLiteral("Root User");
             // The record changed is the administrator's while the acting user is meera, so this
             // is a change to someone else. set_password_of_another uses the same target for the
             // same reason, because one's own password follows another rule.
             f.users_as(a).update(f.admin, c);
         }},
        {"set_password_of_another", kUsers,
         [](F& f, const Actor& a) { f.users_as(a).set_password(f.admin, QStringLiteral("taken over")); }},
        {"deactivate_user", kUsers, [](F& f, const Actor& a) { f.users_as(a).deactivate(f.spare_user); }},
        // assets and their contracts
        {"add_asset", kAssets, [](F& f, const Actor& a) { f.assets_as(a).add_asset({QStringLiteral("Pump")}); }},
        {"update_asset", kAssets,
         [](F& f, const Actor& a) {
             AssetEdit e;
             e.notes = QStringLiteral("serviced");
             f.assets_as(a).update_asset(f.asset, e);
         }},
        {"deactivate_asset", kAssets, [](F& f, const Actor& a) { f.assets_as(a).deactivate_asset(f.asset); }},
        {"delete_asset", kAssets, [](F& f, const Actor& a) { f.assets_as(a).delete_asset(f.spare_asset); }},
        {"add_amc", kAssets, [](F& f, const Actor& a) { f.assets_as(a).add_amc(AmcFields{f.asset}); }},
        {"update_amc", kAssets,
         [](F& f, const Actor& a) {
             AmcEdit e;
             e.end_date = QStringLiteral("2030-03-31");
             f.assets_as(a).update_amc(f.contract, e);
         }},
        {"delete_amc", kAssets, [](F& f, const Actor& a) { f.assets_as(a).delete_amc(f.contract); }},
        // the vendor directory
        {"add_vendor", kVendors, [](F& f, const Actor& a) { f.vendors_as(a).add_vendor({QStringLiteral("Plumbers")}); }},
        {"update_vendor", kVendors,
         [](F& f, const Actor& a) {
             VendorEdit e;
             e.phone = QStringLiteral("98450 12345");
             f.vendors_as(a).update_vendor(f.vendor, e);
         }},
        {"deactivate_vendor", kVendors, [](F& f, const Actor& a) { f.vendors_as(a).deactivate_vendor(f.vendor); }},
        {"delete_vendor", kVendors, [](F& f, const Actor& a) { f.vendors_as(a).delete_vendor(f.vendor); }},
        // the document library (its folder is checked too: nothing copied, nothing removed)
        {"add_document", kDocuments,
         [](F& f, const Actor& a) { f.documents_as(a).add_document(f.document_source, {QStringLiteral("Copy")}); }},
        {"update_document", kDocuments,
         [](F& f, const Actor& a) {
             DocumentEdit e;
             e.notes = QStringLiteral("signed");
             f.documents_as(a).update_document(f.document, e);
         }},
        {"delete_document", kDocuments, [](F& f, const Actor& a) { f.documents_as(a).delete_document(f.document); }},
        // facilities and their bookings
        {"add_facility", kFacilities, [](F& f, const Actor& a) { f.facilities_as(a).add_facility({QStringLiteral("Gym")}); }},
        {"update_facility", kFacilities,
         [](F& f, const Actor& a) {
             FacilityEdit e;
             e.description = QStringLiteral("Ground floor");
             f.facilities_as(a).update_facility(f.facility, e);
         }},
        {"deactivate_facility", kFacilities, [](F& f, const Actor& a) { f.facilities_as(a).deactivate_facility(f.facility); }},
        {"delete_facility", kFacilities, [](F& f, const Actor& a) { f.facilities_as(a).delete_facility(f.spare_facility); }},
        {"add_booking", kFacilities,
         [](F& f, const Actor& a) {
             // The same hall and hours as the booking made in SetUp, but on 16 June and not 15
             // June, so the two do not overlap and a clash cannot be the cause of a refusal.
             f.facilities_as(a).add_booking(
                 {f.facility, QStringLiteral("2025-06-16"), QStringLiteral("10:00"), QStringLiteral("11:00")});
         }},
        {"update_booking", kFacilities,
         [](F& f, const Actor& a) {
             BookingEdit e;
             e.notes = QStringLiteral("chairs");
             f.facilities_as(a).update_booking(f.booking, e);
         }},
        {"cancel_booking", kFacilities, [](F& f, const Actor& a) { f.facilities_as(a).cancel_booking(f.booking); }},
        {"delete_booking", kFacilities, [](F& f, const Actor& a) { f.facilities_as(a).delete_booking(f.booking); }},
        // the notice board, polls, complaints and visitor passes
        {"add_notice", kNotices, [](F& f, const Actor& a) { f.notices_as(a).add({QStringLiteral("Water cut")}); }},
        {"add_poll", kPolls,
         [](F& f, const Actor& a) {
             f.polls_as(a).add({QStringLiteral("Paint colour"), {QStringLiteral("Blue"), QStringLiteral("Green")}});
         }},
        {"add_complaint", kComplaints, [](F& f, const Actor& a) { f.complaints_as(a).add({QStringLiteral("Leak")}); }},
        {"add_visitor_pass", kVisitors, [](F& f, const Actor& a) { f.visitors_as(a).add({QStringLiteral("Ravi")}); }},
    };
}

// Pairs each write with the roles that lack its permission. The pairs are worked out from
// role_permissions, so when a role gains or loses a permission its cases disappear or appear
// without an edit here.
std::vector<WriteUnderRole> refused_cases()
{
    std::vector<WriteUnderRole> out;
    for (const ServiceWrite& op : service_writes()) {
        for (const QString& role : auth::valid_roles()) {
            // A role that holds the permission gets no case, since a refusal is not expected of
            // it.
            if (!auth::role_permissions(role).contains(QLatin1String(op.permission)))
                out.push_back({op, role});
        }
    }
    return out;
}

// One case for each write under the administrator role, the counterpart that shows the writes can
// succeed.
std::vector<WriteUnderRole> admin_cases()
{
    std::vector<WriteUnderRole> out;
    for (const ServiceWrite& op : service_writes())
        out.push_back({op, QLatin1String(auth::ROLE_ADMIN)});
    return out;
}

// Makes a failing parameter print as, for example, "add_flat as admin".
void PrintTo(const WriteUnderRole& c, std::ostream* os) { *os << c.op.name << " as " << c.role.toStdString(); }

// Builds the name of a case, such as "add_flat_admin". The write alone would not do, since one
// write can appear under several roles and names within a suite must differ.
std::string case_name(const ::testing::TestParamInfo<WriteUnderRole>& info)
{
    return std::string(info.param.op.name) + "_" + info.param.role.toStdString();
}

} // namespace

TEST_P(ServicePermissions, RefusedWithASentenceAndNothingWritten)
{
    const WriteUnderRole& c = GetParam();
    // Taken after SetUp and before the write, so the comparison covers the attempt and nothing
    // else.
    const QString before = whole_file();
    const QStringList files = stored_documents();
    try {
        c.op.write(*this, actor_with_role(c.role));
        // Reached when no refusal was thrown. ADD_FAILURE records the failure and goes on, so the
        // checks below still report what was written.
        ADD_FAILURE() << c.op.name << " went through for " << c.role.toStdString();
    } catch (const UserError& e) {
        // Compares the start of the sentence only, because what follows depends on the action
        // refused.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("You do not have permission to "))) << e.message().toStdString();
    }
    EXPECT_EQ(whole_file(), before);
    EXPECT_EQ(stored_documents(), files);
    // A refusal must not leave a transaction open on the connection, where it would hold up or
    // swallow later writes.
    EXPECT_FALSE(db->connect().in_transaction());
}

INSTANTIATE_TEST_SUITE_P(RolesWithoutThePermission, ServicePermissions, ::testing::ValuesIn(refused_cases()),
                         case_name);

TEST_P(ServiceWritesForAdmin, GoThrough)
{
    const WriteUnderRole& c = GetParam();
    const QString before = whole_file();
    EXPECT_NO_THROW(c.op.write(*this, actor_with_role(c.role))) << c.op.name;
    // The write must leave a trace as well as not throw. Without this, a row that does nothing
    // would pass the refusal test for the wrong reason.
    EXPECT_NE(whole_file(), before) << c.op.name;
}

INSTANTIATE_TEST_SUITE_P(Admin, ServiceWritesForAdmin, ::testing::ValuesIn(admin_cases()), case_name);

// A service nobody told whom it acts for, or told "nobody", refuses every
// write and leaves the file as it was: absence never passes for permission.
class ServiceWritesWithoutAnActor : public SocietyWithRecords, public ::testing::WithParamInterface<ServiceWrite> {};

TEST_P(ServiceWritesWithoutAnActor, AreRefusedAndWriteNothing)
{
    const ServiceWrite& op = GetParam();
    // Both rounds share one fixture. The second can reuse the same records because the first must
    // have left them untouched.
    for (const bool as_built : {true, false}) {
        SCOPED_TRACE(as_built ? "as built" : "acting for nobody");
        // In the first round as() hands back the service as built, so the actor passed below has
        // no effect; in the second that actor is applied.
        unacted = as_built;
        const QString before = whole_file();
        const QStringList files = stored_documents();
        try {
            // The actor here stands for nobody, which must be refused just like a service that was
            // given no actor.
            op.write(*this, test_nobody_actor());
            ADD_FAILURE() << op.name << " went through without an actor";
        } catch (const UserError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("You do not have permission to ")))
                << e.message().toStdString();
        }
        EXPECT_EQ(whole_file(), before);
        EXPECT_EQ(stored_documents(), files);
        EXPECT_FALSE(db->connect().in_transaction());
    }
}

// Each write occurs once in this suite, so its name alone is enough to tell the cases apart.
INSTANTIATE_TEST_SUITE_P(EveryWrite, ServiceWritesWithoutAnActor, ::testing::ValuesIn(service_writes()),
                         [](const ::testing::TestParamInfo<ServiceWrite>& info) { return std::string(info.param.name); });

// The program's own work says so with a named system actor, and goes through.
TEST_F(SocietyWithRecords, TheProgramsOwnWorkActsAsANamedSystemActor)
{
    // The system actor has no user record or role behind it, yet writes to the flats, the settings
    // and the users are all accepted. Its name carries the label given, here "seeding".
    const Actor seeding = Actor::for_system(QStringLiteral("seeding"));
    EXPECT_TRUE(seeding.name.contains(QStringLiteral("seeding")));
    EXPECT_NO_THROW(flats_as(seeding).add_flat(QStringLiteral("C-1")));
    EXPECT_NO_THROW(settings_as(seeding).set(QStringLiteral("society.city"), QStringLiteral("Goa")));
    EXPECT_NO_THROW(users_as(seeding).add(QStringLiteral("sys"), QStringLiteral("sys pass"), QStringLiteral("auditor")));
}

TEST_F(SocietyWithRecords, NobodyChangesTheirOwnRole)
{
    // An administrator may not demote (or otherwise re-role) themselves ...
    const Actor root = AuthSession(admin, QStringLiteral("root"), QStringLiteral("admin")).actor();
    UserChanges c;
    c.role = QStringLiteral("auditor");
    // The edit holds nothing but the role, so an unchanged fingerprint means that the role was not
    // written.
    const QString before = whole_file();
    try {
        users_as(root).update(admin, c);
        ADD_FAILURE() << "own role changed";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("You cannot change your own role."));
    }
    EXPECT_EQ(whole_file(), before);
    // ... and an auditor may not raise their own.
    const Actor meera = actor_with_role(QStringLiteral("auditor"));
    c.role = QStringLiteral("admin");
    // The same edit object now asks for admin, and the target is the acting user's own record. The
    // session says auditor.
    EXPECT_THROW(users_as(meera).update(user, c), UserError);
    // The stored role is still the one from SetUp. It is secretary and not auditor because the
    // auditor role existed in the session alone.
    EXPECT_EQ(UserService(session()).acting_for(test_admin_actor()).get(user)->role, QStringLiteral("secretary"));

    // Saving one's own record with the role unchanged is no role change.
    UserChanges same;
    // The role is set but equals the stored one. A form that sends back the whole record must be
    // accepted, so the rule looks at a change of role and not at the field being present.
    same.role = QStringLiteral("admin");
    same.full_name = QStringLiteral("Root");
    EXPECT_NO_THROW(users_as(root).update(admin, same));
}

TEST_F(SocietyWithRecords, EveryoneMaySetTheirOwnPassword)
{
    // The acting user and the target below are the same id, which is what sets this apart from
    // set_password_of_another in the table.
    const Actor meera = actor_with_role(QStringLiteral("auditor"));
    EXPECT_NO_THROW(users_as(meera).set_password(user, QStringLiteral("my own pass")));
    // Signing in with the new password shows that it was stored, where the absence of an exception
    // alone would not.
    EXPECT_TRUE(UserService(session()).acting_for(test_admin_actor()).authenticate(QStringLiteral("meera"), QStringLiteral("my own pass")));
}

TEST_F(SocietyWithRecords, AuditEntriesOnlyForWhatTheUserMayDo)
{
    // This service is not given an actor: record() receives the session with each call and judges
    // the entry by it.
    const AuditLogService log(session());
    // The starting count is the baseline, so entries that SetUp may have caused do not matter.
    const qint64 rows = count(QStringLiteral("SELECT COUNT(*) FROM rwa_audit_log"));
    // Auditor and secretary share one user id and differ only in role, so a difference in outcome
    // between them comes from the role.
    const AuthSession auditor(user, QStringLiteral("meera"), QStringLiteral("auditor"));
    const AuthSession secretary(user, QStringLiteral("meera"), QStringLiteral("secretary"));
    const AuthSession root(admin, QStringLiteral("root"), QStringLiteral("admin"));

    struct Case {
        const char* what;
        // An empty session stands for the program itself and not for a signed-in user.
        std::optional<AuthSession> session;
        const char* action;
        bool written;
    };
    // Being an administrator is not enough: an unknown action and the user and sign-in entries are
    // turned down even for that role. The program, too, may log its billing run but not a password
    // change.
    const Case cases[] = {
        {"auditor logs a flat change", auditor, "add_flat", false},
        {"auditor logs a made-up action", auditor, "add_whatever", false},
        {"secretary logs a flat change", secretary, "update_flat", false},
        {"secretary logs a member change", secretary, "update_member", true},
        {"admin logs an unknown action", root, "x", false},
        {"admin forges a user entry", root, "add_user", false},
        {"admin forges a sign-in", root, "sign_in", false},
        {"the program forges a password change", std::nullopt, "change_password", false},
        {"admin logs a settings change", root, "update_settings", true},
        {"the program logs its own run", std::nullopt, "auto_billing_run", true},
    };
    qint64 expected = rows;
    for (const Case& c : cases) {
        // The returned value and the table must agree. The count is compared after each case, so a
        // row written in spite of a false result is pinned to the case that caused it.
        EXPECT_EQ(log.record(c.session, QLatin1String(c.action)), c.written) << c.what;
        expected += c.written ? 1 : 0;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_audit_log")), expected) << c.what;
    }
}
