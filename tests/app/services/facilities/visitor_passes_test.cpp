// The visitor pass register on a real company file holding two societies:
// codes, the active list, edits, stamps and the permission on every write.

#include "app/models/rwa_schema.h"
#include "app/services/users/auth.h"
#include "app/services/dashboards/society_dashboard.h"
#include "app/services/facilities/visitors.h"
#include "core/platform/schema.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <atomic>

namespace {

// Fixture for the register, working on the company file and the two societies (cid and other) of
// RegisterFixture. The helpers go two ways: svc and pass go through the service as an
// administrator, so permission is not what makes a test fail, while raw_pass and column talk to
// the table directly, past the service's cleaning and code drawing.
class VisitorPassesTest : public RegisterFixture {
protected:
    // Company 0 stands for cid, so a test names a society only when it means the other one. Each
    // call builds a new service, so a code source set on one result is gone on the next call.
    VisitorPassesService svc(qint64 company = 0) const { return VisitorPassesService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }
    VisitorPassRecord pass(const QString& name = QStringLiteral("Ravi"), qint64 company = 0) const
    {
        VisitorPassFields f;
        f.visitor_name = name;
        return svc(company).add(f);
    }
    // As the portal pull or an old file holds one.
    qint64 raw_pass(const QVariantList& values) const
    {
        // The values follow the order of these eight columns and go in as given, untrimmed and
        // with no code drawn. The file's own constraints still apply, which is how the
        // repeated-code test provokes its error.
        return insert(QStringLiteral("INSERT INTO rwa_visitor_passes (company_id, visitor_name, pass_code, entry_time, "
                                     "exit_time, expected_at, created_at, origin) VALUES (?,?,?,?,?,?,?,?)"),
                      values);
    }
    QVariant column(qint64 id, const char* name) const
    {
        // A column name cannot be bound as an SQL parameter, so it is pasted into the text. Pass
        // literals only.
        return scalar(QStringLiteral("SELECT %1 FROM rwa_visitor_passes WHERE id=?").arg(QLatin1String(name)), {id});
    }
    // Counts both societies together, so a pass issued in the other one adds to the expected
    // number.
    qint64 passes() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_visitor_passes")); }
    static QStringList names(const QVector<VisitorPassRecord>& rows)
    {
        QStringList out;
        for (const VisitorPassRecord& r : rows)
            out << r.visitor_name;
        return out;
    }
};

TEST_F(VisitorPassesTest, AddCleansInputAndDrawsACodeFromTheGateAlphabet)
{
    // The character class holds 24 letters and 8 digits, 32 in all: I, O, 0 and 1 are left out.
    // Codes are drawn afresh on each call, hence 200 tries rather than one.
    const QRegularExpression code_form(QStringLiteral("^[A-HJ-NP-Z2-9]{6}$"));
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(code_form.match(VisitorPassesService::generate_pass_code()).hasMatch());

    VisitorPassFields f;
    f.visitor_name = QStringLiteral("  Ravi Kumar ");
    f.visitor_phone = QStringLiteral(" 98100 ");
    f.purpose = QStringLiteral("delivery");
    const VisitorPassRecord p = svc().add(f);
    EXPECT_EQ(p.visitor_name, QStringLiteral("Ravi Kumar"));
    // Only the name loses its outer spaces; the phone is stored as typed.
    EXPECT_EQ(p.visitor_phone, QStringLiteral(" 98100 "));
    EXPECT_EQ(p.purpose, QStringLiteral("DELIVERY"));
    EXPECT_TRUE(code_form.match(p.pass_code).hasMatch()) << p.pass_code.toStdString();
    EXPECT_EQ(p.origin, QStringLiteral("DESKTOP"));
    EXPECT_FALSE(p.cloud_id.has_value());
    // What was not given must be NULL in the file, not an empty string.
    for (const char* col : {"vehicle_no", "expected_at", "valid_until", "issued_by", "entry_time", "exit_time"})
        EXPECT_TRUE(column(p.id, col).isNull()) << col;

    // An empty purpose becomes GUEST and an unknown one OTHER. The leading space in " guest" is
    // not trimmed before the lookup, so it counts as unknown.
    for (const auto& [given, stored] : {std::pair{"", "GUEST"}, {"picnic", "OTHER"}, {" guest", "OTHER"}}) {
        f.purpose = QLatin1String(given);
        EXPECT_EQ(svc().add(f).purpose, QLatin1String(stored)) << given;
    }
    f.visitor_name = QStringLiteral("   ");
    EXPECT_EQ(user_error_of([&] { svc().add(f); }), QStringLiteral("Visitor name is required."));
    // One pass from the first add and three from the loop; the refused blank name left no row.
    EXPECT_EQ(passes(), 4);
}

TEST_F(VisitorPassesTest, CodesInUseInTheSocietyAreSkippedAndExhaustionWritesNothing)
{
    const QString taken = pass().pass_code;
    const QString elsewhere = pass(QStringLiteral("Other"), other).pass_code;
    // The first two offers must be turned down and the third taken. Should the service draw
    // further, it would get ZZZZZZ and the comparison below would show it.
    QStringList offered = {taken, taken, elsewhere};
    // Kept in a variable because the code source belongs to this one service object.
    auto s = svc();
    s.set_code_source([&offered] { return offered.isEmpty() ? QStringLiteral("ZZZZZZ") : offered.takeFirst(); });
    VisitorPassFields f;
    f.visitor_name = QStringLiteral("Asha");
    // Another society's code does not block this one's.
    EXPECT_EQ(s.add(f).pass_code, elsewhere);

    // A source that repeats one used code for good shows that add gives up after a bounded number
    // of draws instead of looping.
    s.set_code_source([taken] { return taken; });
    try {
        s.add(f);
        FAIL() << "no error";
    } catch (const PassCodeExhausted& e) {
        EXPECT_STREQ(e.what(), "Could not generate unique pass code.");
    }
    // The two passes made at the start and Asha's. The exhausted add wrote nothing.
    EXPECT_EQ(passes(), 3);
}

// Two desks issuing at once, each on its own connection: both first offer
// the same shared code, then one of their own. Every pass still gets a code
// no other pass has.
TEST_F(VisitorPassesTest, TwoDesksAtOnceNeverShareACode)
{
    const QString& abc = VisitorPassesService::PASS_ALPHABET;
    // Two alphabet characters after a four-letter lead make a six-character code. The first runs
    // through the 32 characters and the second moves on after each round: i = 35 gives characters
    // 3 and 1. Codes stay distinct for i below 1024.
    const auto code = [&abc](const char* lead, int i) -> QString {
        return QLatin1String(lead) + abc.at(i % 32) + abc.at(i / 32);
    };
    std::atomic<int> failures{0};
    // own_lead is captured by value because this parameter is gone once desk returns, before the
    // thread starts. The other captures are locals of the test, which outlive the threads because
    // both are waited for.
    const auto desk = [&](const char* own_lead) {
        return QThread::create([&, own_lead] {
            const Database own = Database::at_path(db->path());
            VisitorPassesService s = VisitorPassesService(test_session(own, cid)).acting_for(test_admin_actor());
            int calls = 0;
            s.set_code_source([&]() -> QString {
                // The counter runs on across passes, so the offers go shared 0, own 0, shared 1,
                // own 1 and so on. Both desks walk the same shared row, so they can collide again
                // and again, not only on the first pass.
                const int i = calls++;
                return i % 2 == 0 ? code("SHAR", i / 2) : code(own_lead, i / 2);
            });
            for (int i = 0; i < 15; ++i) {
                try {
                    VisitorPassFields f;
                    f.visitor_name = QLatin1String(own_lead) + QString::number(i);
                    s.add(f);
                } catch (...) {
                    // An exception must not leave the thread's function, as that would end the
                    // whole process, so it is counted here and checked after the wait.
                    ++failures;
                }
            }
            own.close();
        });
    };
    std::unique_ptr<QThread> a(desk("AAAA")), b(desk("BBBB"));
    a->start();
    b->start();
    a->wait();
    b->wait();
    EXPECT_EQ(failures.load(), 0);
    // Two desks with 15 passes each. Together with the distinct count below, this shows that no
    // pass was lost and no code given twice.
    EXPECT_EQ(passes(), 30);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT pass_code) FROM rwa_visitor_passes")), 30);
}

TEST_F(VisitorPassesTest, TheFileRefusesARepeatedCodeButNotAnEmptyOne)
{
    // The inserts below bypass the service, so the refusal comes from the unique index in the file
    // and not from the service's own check.
    const VisitorPassRecord p = pass();
    EXPECT_THROW(raw_pass({cid, QStringLiteral("Dup"), p.pass_code, QVariant(), QVariant(), QVariant(),
                           QStringLiteral("2026-01-01 00:00:00"), QStringLiteral("WEB")}),
                 SqliteError);
    // Two rows, because a single blank code would repeat nothing. QString("") is empty but not
    // null, so it is the empty text that is tested and not NULL, which an SQLite unique index lets
    // repeat anyway.
    for (int i = 0; i < 2; ++i)
        raw_pass({cid, QStringLiteral("No code"), QString(""), QVariant(), QVariant(), QVariant(),
                  QStringLiteral("2026-01-01 00:00:00"), QStringLiteral("WEB")});
    raw_pass({other, QStringLiteral("Same code elsewhere"), p.pass_code, QVariant(), QVariant(), QVariant(),
              QStringLiteral("2026-01-01 00:00:00"), QStringLiteral("WEB")});
    EXPECT_EQ(passes(), 4);
}

// A file that already holds a repeated code still opens, without the guard;
// issuing still skips codes in use, and once the repeat is cleared the next
// set-up adds the guard.
TEST_F(VisitorPassesTest, RepeatedCodesInAnOldFileLeaveTheGuardOut)
{
    const QString path = env.path(QStringLiteral("old.db"));
    {
        // The inner block ends this connection before the file is opened as a Database. The script
        // alone brings no unique index, or the second K7P2QX would be refused here.
        Connection c(path);
        apply_engine_schema(c);
        c.executescript(rwa_schema_script());
        c.executescript(QStringLiteral(
            "INSERT INTO companies(name) VALUES ('Old');"
            "INSERT INTO rwa_visitor_passes(company_id, visitor_name, pass_code) VALUES (1, 'a', 'K7P2QX');"
            "INSERT INTO rwa_visitor_passes(company_id, visitor_name, pass_code) VALUES (1, 'b', 'K7P2QX');"));
    }
    const Database old = Database::at_path(path);
    const auto guarded = [&old] {
        return old.execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='idx_rwa_visitor_passes_code_once'"))
            .fetchone()
            .has_value();
    };
    // Opening must get past the repeated code: the guard is left out instead of the error reaching
    // the user.
    ASSERT_NO_THROW(old.connect());
    EXPECT_FALSE(guarded());
    VisitorPassesService s = VisitorPassesService(test_session(old, 1)).acting_for(test_admin_actor());
    // With no index in the file, skipping K7P2QX rests on the service's own look-up. The list
    // holds just the two draws expected.
    QStringList offered = {QStringLiteral("K7P2QX"), QStringLiteral("M3N4P5")};
    s.set_code_source([&offered]() -> QString { return offered.takeFirst(); });
    VisitorPassFields f;
    f.visitor_name = QStringLiteral("c");
    EXPECT_EQ(s.add(f).pass_code, QStringLiteral("M3N4P5"));

    // Row b gets another code, which leaves K7P2QX once only. The set-up below can then build the
    // unique index.
    old.execute(QStringLiteral("UPDATE rwa_visitor_passes SET pass_code='ZZZZZZ' WHERE visitor_name='b'"));
    old.commit();
    apply_rwa_schema(old);
    EXPECT_TRUE(guarded());
    old.close();
}

TEST_F(VisitorPassesTest, ActiveListKeepsAWeekOfExitsAndSortsByTheLatestKnownTime)
{
    // The week is measured from the present, so these stamps must move with the clock. The format
    // is that of the stored UTC stamps.
    const auto ago = [](int days) {
        return QDateTime::currentDateTimeUtc().addDays(-days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    const QString created = QStringLiteral("2026-01-01 00:00:00");
    // With no exit stamp the pass stays active however old its entry is.
    raw_pass({cid, QStringLiteral("never left"), QStringLiteral("C1"), QStringLiteral("2020-01-01 09:00:00"),
              QVariant(), QVariant(), created, QStringLiteral("DESKTOP")});
    raw_pass({cid, QStringLiteral("left 6 days ago"), QStringLiteral("C2"), ago(6), ago(6), QVariant(), created,
              QStringLiteral("DESKTOP")});
    raw_pass({cid, QStringLiteral("left 8 days ago"), QStringLiteral("C3"), ago(8), ago(8), QVariant(), created,
              QStringLiteral("DESKTOP")});
    // An exit that cannot be read as a time still takes the pass off the active list, though the
    // full list shows it.
    raw_pass({cid, QStringLiteral("unreadable exit"), QStringLiteral("C4"), QVariant(), QStringLiteral("soon"),
              QVariant(), created, QStringLiteral("DESKTOP")});
    // Entered early, though expected later: the entry stamp counts.
    raw_pass({cid, QStringLiteral("entered"), QStringLiteral("C5"), QStringLiteral("2021-01-01 10:00:00"), QVariant(),
              QStringLiteral("2030-01-01T10:00:00"), created, QStringLiteral("DESKTOP")});
    raw_pass({cid, QStringLiteral("expected"), QStringLiteral("C6"), QVariant(), QVariant(),
              QStringLiteral("2025-01-01T10:00:00"), created, QStringLiteral("DESKTOP")});
    raw_pass({cid, QStringLiteral("only created"), QStringLiteral("C7"), QVariant(), QVariant(), QVariant(),
              QStringLiteral("2024-01-01 10:00:00"), QStringLiteral("DESKTOP")});
    pass(QStringLiteral("other society"), other);

    // The sort key is the entry time, failing that the expected time, failing that the creation
    // time, newest first. So "never left" comes last by its 2020 entry although it was created in
    // 2026.
    EXPECT_EQ(names(svc().list(true)),
              (QStringList{QStringLiteral("left 6 days ago"), QStringLiteral("expected"), QStringLiteral("only created"),
                           QStringLiteral("entered"), QStringLiteral("never left")}));
    // The full list has all seven rows of this society, including the old and the unreadable exit,
    // but not the other society's pass.
    EXPECT_EQ(svc().list(false).size(), 7);
}

TEST_F(VisitorPassesTest, ListCarriesTheFlatNumber)
{
    const qint64 flat = add_flat(QStringLiteral("A-101"));
    VisitorPassFields f;
    f.visitor_name = QStringLiteral("Ravi");
    f.flat_id = flat;
    svc().add(f);
    pass(QStringLiteral("Common area"));
    QHash<QString, QString> flat_of;
    for (const VisitorPassRecord& r : svc().list())
        flat_of.insert(r.visitor_name, r.flat_no);
    EXPECT_EQ(flat_of.value(QStringLiteral("Ravi")), QStringLiteral("A-101"));
    EXPECT_TRUE(flat_of.value(QStringLiteral("Common area")).isEmpty());

    // Another society's flat is not this one's to visit.
    f.flat_id = add_flat(QStringLiteral("B-1"), {}, other);
    EXPECT_EQ(user_error_of([&] { svc().add(f); }), QStringLiteral("Flat not found."));
}

TEST_F(VisitorPassesTest, UpdateChecksLikeAddAndKeepsWhatWasNotGiven)
{
    const VisitorPassRecord p = pass();
    const VisitorPassRecord q = pass(QStringLiteral("Asha"));
    // Inserted directly because add would mark the pass DESKTOP. The next statement gives it a
    // purpose and a cloud id such as the portal might send.
    const qint64 web = raw_pass({cid, QStringLiteral("Portal guest"), QStringLiteral("WEBPASS"), QVariant(), QVariant(),
                                 QVariant(), QStringLiteral("2026-01-01 00:00:00"), QStringLiteral("WEB")});
    exec(QStringLiteral("UPDATE rwa_visitor_passes SET purpose='PARTY', cloud_id=77 WHERE id=?"), {web});

    VisitorPassEdit e;
    e.visitor_name = QStringLiteral("  ");
    EXPECT_EQ(user_error_of([&] { svc().update(p.id, e); }), QStringLiteral("Visitor name is required."));
    // Emptying the edit drops the blank name, so the next error can only come from the code.
    e = {};
    e.pass_code = q.pass_code;
    EXPECT_EQ(user_error_of([&] { svc().update(p.id, e); }),
              QStringLiteral("Pass code %1 is already in use by another pass.").arg(q.pass_code));
    EXPECT_EQ(column(p.id, "pass_code").toString(), p.pass_code);

    // Nothing to write: nothing written.
    EXPECT_EQ(svc().update(p.id, VisitorPassEdit{}), 0);

    // A portal pass keeps its own purpose and identity through an edit.
    e = {};
    // PARTY is what the row already holds and it is kept, while the new value "picnic" further
    // down falls to OTHER.
    e.purpose = QStringLiteral("PARTY");
    e.vehicle_no = QStringLiteral("");
    e.visitor_phone = QStringLiteral("98100");
    EXPECT_EQ(svc().update(web, e), 1);
    EXPECT_EQ(column(web, "purpose").toString(), QStringLiteral("PARTY"));
    EXPECT_TRUE(column(web, "vehicle_no").isNull());
    EXPECT_EQ(column(web, "origin").toString(), QStringLiteral("WEB"));
    EXPECT_EQ(column(web, "cloud_id").toLongLong(), 77);
    e = {};
    e.purpose = QStringLiteral("picnic");
    svc().update(web, e);
    EXPECT_EQ(column(web, "purpose").toString(), QStringLiteral("OTHER"));

    // Another society's pass is not found, and neither is a deleted one.
    e = {};
    e.visitor_name = QStringLiteral("X");
    EXPECT_EQ(user_error_of([&] { svc(other).update(p.id, e); }), QStringLiteral("Pass not found."));
    // A delete that finds nothing returns 0, where update and the stamps raise an error. The 1 on
    // the next line proves that the other society's attempt left the row in place.
    EXPECT_EQ(svc(other).delete_pass(p.id), 0);
    EXPECT_EQ(svc().delete_pass(p.id), 1);
    EXPECT_EQ(user_error_of([&] { svc().update(p.id, e); }), QStringLiteral("Pass not found."));
    EXPECT_EQ(user_error_of([&] { svc().mark_entered(p.id); }), QStringLiteral("Pass not found."));
    EXPECT_EQ(user_error_of([&] { svc().mark_exited(p.id); }), QStringLiteral("Pass not found."));
}

TEST_F(VisitorPassesTest, StampsAreUtcAndASecondStampReplacesTheFirst)
{
    const VisitorPassRecord p = pass();
    // An exit can be stamped with no entry before it, and it does not fill one in.
    svc().mark_exited(p.id);
    EXPECT_TRUE(column(p.id, "entry_time").isNull());
    // An old entry is planted so that a stamp left unreplaced would fail the lower bound below.
    exec(QStringLiteral("UPDATE rwa_visitor_passes SET entry_time='2020-01-01 00:00:00' WHERE id=?"), {p.id});
    // Stamps hold whole seconds, so one may read up to 999 ms earlier than the call: made at
    // 10:00:00.999, it says 10:00:00.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-999);
    svc().mark_entered(p.id);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QDateTime utc = QDateTime::fromString(column(p.id, "entry_time").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(utc.isValid());
    // fromString takes the text as local time. This keeps the clock figures and declares them UTC;
    // without it the comparison would be off by the machine's offset.
    utc.setTimeZone(QTimeZone::utc());
    EXPECT_GE(utc, before);
    EXPECT_LE(utc, after);
}

TEST_F(VisitorPassesTest, EveryWriteNeedsEditVisitors)
{
    const VisitorPassRecord p = pass();
    const Actor treasurer = AuthSession(1, QStringLiteral("t"), QLatin1String(auth::ROLE_TREASURER)).actor();
    const Actor secretary = AuthSession(2, QStringLiteral("s"), QLatin1String(auth::ROLE_SECRETARY)).actor();
    // The same service with another actor; the permission goes with the actor and not with the
    // session.
    const VisitorPassesService refused = svc().acting_for(treasurer);
    const QString sentence = QStringLiteral("You do not have permission to change visitor passes.");
    VisitorPassFields f;
    f.visitor_name = QStringLiteral("Asha");
    VisitorPassEdit e;
    e.visitor_name = QStringLiteral("Changed");
    EXPECT_EQ(user_error_of([&] { refused.add(f); }), sentence);
    EXPECT_EQ(user_error_of([&] { refused.update(p.id, e); }), sentence);
    EXPECT_EQ(user_error_of([&] { refused.mark_entered(p.id); }), sentence);
    EXPECT_EQ(user_error_of([&] { refused.mark_exited(p.id); }), sentence);
    EXPECT_EQ(user_error_of([&] { refused.delete_pass(p.id); }), sentence);
    // After five refusals the pass must be just as it was, so each check has to come before the
    // write.
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(column(p.id, "visitor_name").toString(), QStringLiteral("Ravi"));
    EXPECT_TRUE(column(p.id, "entry_time").isNull());
    EXPECT_EQ(refused.list().size(), 1); // reading stays open

    const VisitorPassesService allowed = svc().acting_for(secretary);
    allowed.update(p.id, e);
    allowed.mark_entered(p.id);
    // Deleting comes last because the two writes before it need the pass. Those would throw if
    // refused.
    EXPECT_EQ(allowed.delete_pass(p.id), 1);
}

// "Expected today" on the page and the dashboard's visitors figure count the
// same local day, zones and blanks included.
TEST_F(VisitorPassesTest, ExpectedDayIsTheLocalDayTheDashboardCounts)
{
    // In this notation the sign is reversed: IST-5:30 is five and a half hours ahead of UTC.
    ScopedTimeZone ist("IST-5:30");
    const QDate day(2026, 3, 15);
    struct Case {
        const char* text;
        std::optional<QDate> expected;
    };
    // A time without a zone is read as local, one with Z or an offset is converted. So 20:00Z on
    // the 15th is 01:30 on the 16th, and unreadable or empty text has no day.
    const Case cases[] = {
        {"2026-03-15T00:10:00", day},
        {"2026-03-15 23:30:00", day},
        {"2026-03-15T23:59", day},
        {"2026-03-14T20:00:00Z", day},        // 01:30 on the 15th here
        {"2026-03-15T20:00:00Z", day.addDays(1)},
        {"2026-03-15T01:00:00+05:30", day},
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    int today = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(VisitorPassesService::expected_day(QLatin1String(c.text)), c.expected) << c.text;
        if (c.expected == day)
            ++today;
        // Written straight to the table so that the unreadable and empty texts reach the
        // dashboard's query too.
        exec(QStringLiteral("INSERT INTO rwa_visitor_passes (company_id, visitor_name, expected_at) VALUES (?,?,?)"),
             {cid, QStringLiteral("v"), QLatin1String(c.text)});
    }
    // Five of the eight cases fall on the day, and the dashboard has to find the same five.
    EXPECT_EQ(SocietyDashboard(test_session(*db, cid)).figures(day).visitors_today, today);
}

TEST_F(VisitorPassesTest, ExitDayIsTheLocalDayOfTheUtcStamp)
{
    ScopedTimeZone ist("IST-5:30");
    const QDate day(2026, 5, 28);
    // Unlike expected_day, a stamp without a zone is read as UTC: 19:00 is 00:30 the next day
    // here, and 18:00 is still 23:30 on the 27th.
    EXPECT_EQ(VisitorPassesService::local_day_of_stamp(QStringLiteral("2026-05-27 19:00:00")), day); // 00:30 local
    EXPECT_EQ(VisitorPassesService::local_day_of_stamp(QStringLiteral("2026-05-27 18:00:00")), day.addDays(-1));
    EXPECT_EQ(VisitorPassesService::local_day_of_stamp(QStringLiteral("2026-05-27T19:00:00.250Z")), day);
    EXPECT_EQ(VisitorPassesService::local_day_of_stamp(QStringLiteral("2026-05-28T01:00:00+05:30")), day);
    EXPECT_EQ(VisitorPassesService::local_day_of_stamp(QStringLiteral("later")), std::nullopt);
}

} // namespace
