/*
 * Runs the audit log service over a temporary database with two societies and checks how entries
 * are written, how snapshots become masked JSON, and how entries are read back. Entries reach the
 * table in two ways: through record, when the writing itself is under test, and by a direct insert
 * with a chosen time stamp, when filters and order are. Reading then goes through list, detail and
 * distinct_users of a service bound to one society, with entries of the second society in the same
 * table to show that they stay out. The encoding and masking tests need no database and call the
 * static functions directly.
 */
#include "tests/app/acting_users.h"
#include "app/models/rwa_schema.h"
#include "app/services/users/audit.h"
#include "app/services/users/auth.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "tests/app/services/two_societies.h"
#include "tests/support/log_capture.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {

// The base class opens the database and adds both societies before each test, so cid and other are
// valid ids here and the log starts empty. Helpers build their service and transaction anew on
// each call, so the tests share nothing but the database.
class Audit : public TwoSocietiesTest {
protected:
    qint64 insert(const QString& sql, const QVariantList& params = {}) const
    {
        // The statement gets a transaction of its own, committed before the id is handed back, so
        // the row is already stored when the service under test looks for it.
        Transaction tx(*db);
        const qint64 id = tx.execute(sql, params).lastrowid();
        tx.commit();
        return id;
    }

    // A signed-in user without the cost of a real password record.
    AuthSession user(const QString& name, const QString& role = QStringLiteral("admin"), qint64 company = 0) const
    {
        // The stored hash 'x' is no valid password record, so such a user cannot sign in through
        // the users service. The session is built by hand from the new id instead. A company of 0
        // stands for cid.
        const qint64 id = insert(QStringLiteral("INSERT INTO rwa_users(company_id, username, password_hash, role) "
                                                "VALUES (?,?,'x',?)"),
                                 {company ? company : cid, name, role});
        return AuthSession(id, name, role);
    }

    AuditLogService svc() const { return AuditLogService(test_session(*db, cid)); }

    // An entry with a fixed time stamp, written as the program would have
    // (user entries come from the users service, not through record).
    qint64 entry(const std::optional<AuthSession>& s, const QString& action, const QString& at,
                 const QString& entity_type = {}) const
    {
        // Without a session the user id is NULL and the name is empty text. A null entity type is
        // turned into empty text as well, because that is what record stores when the type is left
        // out.
        return insert(QStringLiteral("INSERT INTO rwa_audit_log(company_id, user_id, username, action, entity_type, "
                                     "summary, at) VALUES (?,?,?,?,?,'',?)"),
                      {cid, s ? QVariant(s->user_id()) : QVariant(), s ? s->username() : QStringLiteral(""), action,
                       entity_type.isNull() ? QStringLiteral("") : entity_type, at});
    }

    // Keeps the order of the listing, so comparing the result with a list of ids checks the filter
    // and the sort order at once.
    QList<qint64> ids(const AuditFilter& f) const
    {
        QList<qint64> out;
        for (const AuditEntry& e : svc().list(f))
            out << e.id;
        return out;
    }

    // Counts the entries of both societies, so an entry written under the wrong one would be
    // noticed too.
    qint64 rows() const
    {
        return db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_audit_log")).scalar().toLongLong();
    }
};

} // namespace

// ---- writing --------------------------------------------------------------------

TEST_F(Audit, RecordWithSessionAndEverything)
{
    const AuthSession s = user(QStringLiteral("asha"));
    ASSERT_TRUE(svc().record(s, QStringLiteral("update_member"), QStringLiteral("owner"), 7, QStringLiteral("ravi"),
                             AuditSnapshot{{"role", "secretary"}}, AuditSnapshot{{"role", "treasurer"}}));
    // The entry is fetched again through detail because the two snapshots are checked below.
    const std::optional<AuditEntry> e = svc().detail(svc().list().first().id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->company_id, cid);
    EXPECT_EQ(e->user_id, s.user_id());
    EXPECT_EQ(e->username, QStringLiteral("asha"));
    EXPECT_EQ(e->action, QStringLiteral("update_member"));
    EXPECT_EQ(e->entity_type, QStringLiteral("owner"));
    EXPECT_EQ(e->entity_id, 7);
    EXPECT_EQ(e->summary, QStringLiteral("ravi"));
    // The stored text is compared character by character, including the blank after the colon, so
    // a change of JSON writer that only alters spacing fails here.
    EXPECT_EQ(e->before_json, QStringLiteral("{\"role\": \"secretary\"}"));
    EXPECT_EQ(e->after_json, QStringLiteral("{\"role\": \"treasurer\"}"));
    // Parsing gives an invalid value if the stamp departs from this pattern, for example with a T
    // between date and time or a zone at the end.
    EXPECT_EQ(QDateTime::fromString(e->at, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(), true)
        << e->at.toStdString();
}

TEST_F(Audit, RecordWithoutSessionOrOptionalParts)
{
    ASSERT_TRUE(svc().record(std::nullopt, QStringLiteral("auto_billing_run")));
    // The raw row is read because it tells NULL from empty text. A missing user, entity id or
    // snapshot is NULL, while a missing name, entity type or summary is ''.
    const Row r = *db->execute(QStringLiteral("SELECT * FROM rwa_audit_log")).fetchone();
    EXPECT_TRUE(r.is_null(u"user_id"));
    EXPECT_EQ(r[u"username"], QVariant(QStringLiteral("")));
    EXPECT_EQ(r[u"entity_type"], QVariant(QStringLiteral("")));
    EXPECT_EQ(r[u"summary"], QVariant(QStringLiteral("")));
    EXPECT_TRUE(r.is_null(u"entity_id"));
    EXPECT_TRUE(r.is_null(u"before_json"));
    EXPECT_TRUE(r.is_null(u"after_json"));

    EXPECT_EQ(svc().list().size(), 1);
    // The entry has an empty user name, which must not turn up as a choice among the users.
    EXPECT_TRUE(svc().distinct_users().isEmpty());
    const AuditEntry e = *svc().detail(r.integer(u"id"));
    EXPECT_FALSE(e.user_id);
    EXPECT_FALSE(e.entity_id);
    EXPECT_FALSE(e.before_json);
}

TEST_F(Audit, AnActorsEntryNamesWhoActedAndNobodyKnownWritesNothing)
{
    // A secretary holds edit_members but not edit_flats. That is why the same actor may log
    // update_member below but not update_flat.
    const AuthSession asha = user(QStringLiteral("asha"), QStringLiteral("secretary"));
    struct Case {
        const char* what;
        Actor actor;
        const char* action;
        bool written;
        std::optional<qint64> user_id;
        const char* username;
    };
    // An empty Actor is not the same as a missing session: record with std::nullopt writes an
    // entry without a user, while record with Actor{} refuses. A name alone does not help, as the
    // "ghost" row with user id 0 shows. The program and the owner of the books are written without
    // a user id and can be told apart by their names only.
    const Case cases[] = {
        {"a user within her role", asha.actor(), "update_member", true, asha.user_id(), "asha"},
        {"a user outside her role", asha.actor(), "update_flat", false, {}, ""},
        {"nobody known", Actor{}, "update_member", false, {}, ""},
        {"nobody known, with a name", Actor{0, QStringLiteral("ghost"), {}}, "auto_billing_run", false, {}, ""},
        {"the program's own work", Actor::for_system(QStringLiteral("auto billing")), "auto_billing_run", true,
         std::nullopt, "system: auto billing"},
        {"the program forges a sign-in", Actor::for_system(QStringLiteral("auto billing")), "sign_in", false, {}, ""},
        {"the owner of books without users", Actor::books_owner(), "add_flat", true, std::nullopt, "owner"},
        {"the owner logs an unknown action", Actor::books_owner(), "x", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Entries pile up over the cases, so each case compares with the count just before its own
        // call.
        const qint64 before = rows();
        EXPECT_EQ(svc().record(c.actor, QLatin1String(c.action)), c.written);
        // Must stop the test on failure: if nothing was written, the first entry of the list below
        // would be one from an earlier case.
        ASSERT_EQ(rows(), before + (c.written ? 1 : 0));
        if (!c.written)
            continue;
        const AuditEntry e = svc().list().first();
        EXPECT_EQ(e.user_id, c.user_id);
        EXPECT_EQ(e.username, QLatin1String(c.username));
        EXPECT_EQ(e.action, QLatin1String(c.action));
    }
}

TEST_F(Audit, RecordNeverFailsItsCaller)
{
    // Has to exist before the first refused call, since the lines are checked by position further
    // down.
    LogCapture logs;
    // The company does not exist: the insert is refused.
    EXPECT_FALSE(AuditLogService(test_session(*db, 999)).record(std::nullopt, QStringLiteral("add_asset")));
    // An entry without an action is refused too.
    EXPECT_FALSE(svc().record(std::nullopt, QString()));
    EXPECT_EQ(rows(), 0);
    // A refused insert must also end the transaction it ran in. Left open, it would swallow the
    // caller's next writes.
    EXPECT_FALSE(db->connect().in_transaction());
    ASSERT_GE(logs.lines().size(), 2);
    EXPECT_TRUE(logs.lines()[0].startsWith(QStringLiteral("app.services.audit: Failed to record audit log entry "
                                                   "(action=add_asset)")))
        << logs.lines()[0].toStdString();

    // A file whose log table is gone.
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("DROP TABLE rwa_audit_log"));
        tx.commit();
    }
    EXPECT_FALSE(svc().record(std::nullopt, QStringLiteral("send_broadcast")));
    // The capture still holds the lines of the two earlier refusals, so the last one is checked.
    EXPECT_TRUE(logs.lines().last().contains(QStringLiteral("(action=send_broadcast)")));
}

TEST_F(Audit, RecordInsideAnOpenTransactionLeavesItToItsOwner)
{
    Transaction outer(*db);
    // Unrelated work of the owner, which record must neither commit nor roll back.
    outer.execute(QStringLiteral("INSERT INTO rwa_settings(company_id, key, value) VALUES (?, 'k', 'v')"), {cid});
    EXPECT_TRUE(svc().record(std::nullopt, QStringLiteral("add_vendor")));
    // Still open after record returned, so the decision to commit stays with outer. The entry is
    // counted only after that commit.
    EXPECT_TRUE(db->connect().in_transaction());
    outer.commit();
    EXPECT_EQ(rows(), 1);
}

// ---- snapshot encoding ------------------------------------------------------------

TEST(AuditJson, SnapshotEncoding)
{
    // The keys are out of alphabetical order on purpose. A nested snapshot keeps them as given (b,
    // a), while a QVariantMap sorts its keys, so {y, x} comes out as x, y.
    AuditSnapshot nested{{"b", 1}, {"a", 2}};
    struct Case {
        AuditSnapshot snapshot;
        const char* json;
    };
    const Case cases[] = {
        {{}, "{}"},
        {{{"zeta", 1}, {"alpha", 2}, {"mid", 3}}, "{\"zeta\": 1, \"alpha\": 2, \"mid\": 3}"}, // given order
        {{{"name", QString::fromUtf8("Śrī Gaṇeśa €")}}, "{\"name\": \"Śrī Gaṇeśa €\"}"},
        {{{"q", QStringLiteral("a\"b\\c\nd\te\x01")}}, "{\"q\": \"a\\\"b\\\\c\\nd\\te\\u0001\"}"},
        {{{"t", true}, {"f", false}, {"n", QVariant()}}, "{\"t\": true, \"f\": false, \"n\": null}"},
        {{{"i", 100}, {"big", qint64(1) << 40}, {"neg", -5}}, "{\"i\": 100, \"big\": 1099511627776, \"neg\": -5}"},
        {{{"d", 100.0}, {"x", 0.1}, {"y", -2.5}, {"z", 0.0}}, "{\"d\": 100.0, \"x\": 0.1, \"y\": -2.5, \"z\": 0.0}"},
        {{{"a", 1e16}, {"b", 1.5e-7}, {"c", 0.0001}, {"e", 1e15}, {"f", 123456.789}},
         "{\"a\": 1e+16, \"b\": 1.5e-07, \"c\": 0.0001, \"e\": 1000000000000000.0, \"f\": 123456.789}"},
        {{{"big", 12345678901234567890.0}, {"tiny", 5e-324}}, "{\"big\": 1.2345678901234567e+19, \"tiny\": 5e-324}"},
        {{{"on", QDate(2024, 3, 9)}}, "{\"on\": \"2024-03-09\"}"},
        {{{"at", QDateTime(QDate(2024, 3, 9), QTime(7, 5, 1))}}, "{\"at\": \"2024-03-09 07:05:01\"}"},
        {{{"list", QVariantList{1, "two", QVariant()}}, {"m", QVariantMap{{"y", 1}, {"x", 2}}}},
         "{\"list\": [1, \"two\", null], \"m\": {\"x\": 2, \"y\": 1}}"},
        {{{"inner", QVariant::fromValue(nested)}}, "{\"inner\": {\"b\": 1, \"a\": 2}}"},
        {{{"bad", std::numeric_limits<double>::quiet_NaN()}}, "{\"_unserialisable\": true}"},
        {{{"deep", QVariantList{QVariantMap{{"x", std::numeric_limits<double>::infinity()}}}}},
         "{\"_unserialisable\": true}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuditLogService::jsonify(c.snapshot).toString(), QString::fromUtf8(c.json)) << c.json;
    // No snapshot gives a null value, which is stored as NULL, whereas an empty snapshot gives
    // "{}".
    EXPECT_TRUE(AuditLogService::jsonify(std::nullopt).isNull());

    // What it writes is JSON that reads back.
    const QString text = AuditLogService::jsonify(cases[7].snapshot).toString();
    // Index 7 is the row of large and small doubles. A case inserted above it shifts the index,
    // and the key "f" would then be looked up in another snapshot.
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("f")).toDouble(), 123456.789);
}

TEST(AuditJson, SecretsAndIdentityNumbersAreMasked)
{
    // Passwords, tokens and keys become "***" whatever their length; identity and account numbers
    // keep their last four characters behind "****". A value that holds just the last four already
    // stays as it is, and null stays null. The name company_id contains the letters "pan" and must
    // still keep its full value. Maps inside maps and lists are masked too.
    const AuditSnapshot in{
        {"password", "hunter22"},
        {"smtp.password", "p"},
        {"api_key", "k-123"},
        {"whatsapp_auth_token", "tok"},
        {"kyc_id_number", "1234 5678 9012"},
        {"pan", "ABCDE1234F"},
        {"aadhaar_last4", "9012"},
        {"bank_account_no", "001122334455"},
        {"company_id", 12345678},
        {"name", "Asha"},
        {"nested", QVariantMap{{"token", "t"}, {"owner", QVariantMap{{"pan", "PQRST6789Z"}}}}},
        {"list", QVariantList{QVariantMap{{"password", "x"}}}},
        {"unset_password", QVariant()},
    };
    const QString json = AuditLogService::jsonify(AuditLogService::redact(in)).toString();
    EXPECT_EQ(json, QString::fromUtf8(
                        "{\"password\": \"***\", \"smtp.password\": \"***\", \"api_key\": \"***\", "
                        "\"whatsapp_auth_token\": \"***\", \"kyc_id_number\": \"****9012\", \"pan\": \"****234F\", "
                        "\"aadhaar_last4\": \"9012\", \"bank_account_no\": \"****4455\", \"company_id\": 12345678, "
                        "\"name\": \"Asha\", \"nested\": {\"owner\": {\"pan\": \"****789Z\"}, \"token\": \"***\"}, "
                        "\"list\": [{\"password\": \"***\"}], \"unset_password\": null}"));
}

TEST_F(Audit, StoredSnapshotsAreMasked)
{
    svc().record(std::nullopt, QStringLiteral("update_member"), QStringLiteral("owner"), 1, QStringLiteral("x"),
                 AuditSnapshot{{"password", "old secret"}}, AuditSnapshot{{"kyc_id_number", "ABCD12345678"}});
    // Reads the columns directly, which shows that record masks before it stores and that the
    // masking is not added on reading.
    const Row r = *db->execute(QStringLiteral("SELECT before_json, after_json FROM rwa_audit_log")).fetchone();
    EXPECT_EQ(r.text(u"before_json"), QStringLiteral("{\"password\": \"***\"}"));
    EXPECT_EQ(r.text(u"after_json"), QStringLiteral("{\"kyc_id_number\": \"****5678\"}"));
}

// ---- reading ------------------------------------------------------------------------

TEST_F(Audit, ListFilters)
{
    const AuthSession asha = user(QStringLiteral("asha"));
    const AuthSession ravi = user(QStringLiteral("Ravi"), QStringLiteral("treasurer"));
    // The stamps rise with the ids, so newest first is simply the reverse of this order. The
    // second entry lies exactly on midnight for the tests of the lower bound.
    const qint64 add = entry(asha, QStringLiteral("add_user"), QStringLiteral("2024-05-01 09:00:00"), "user");
    const qint64 upd = entry(asha, QStringLiteral("update_user"), QStringLiteral("2024-05-02 00:00:00"), "user");
    const qint64 dis = entry(ravi, QStringLiteral("disable_user"), QStringLiteral("2024-05-02 10:00:00"), "user");
    const qint64 ena = entry(ravi, QStringLiteral("enable_user"), QStringLiteral("2024-05-03 10:00:00"), "user");
    const qint64 doc =
        entry(ravi, QStringLiteral("delete_document"), QStringLiteral("2024-05-04 10:00:00"), "document");
    const qint64 run =
        entry(std::nullopt, QStringLiteral("auto_billing_run"), QStringLiteral("2024-05-05 10:00:00"), "billing");
    // Another society's entries never show.
    AuditLogService(test_session(*db, other)).record(std::nullopt, QStringLiteral("add_flat"), QStringLiteral("user"));

    struct Case {
        const char* name;
        AuditFilter filter;
        QList<qint64> expected;
    };
    // The action text works as a LIKE pattern: "a_le" finds "able" in disable_user and
    // enable_user, and "d%user" leaves out enable_user, which has no d. The lower time bound is
    // inclusive: an entry at 10:00:00 is found by since 10:00:00, while one second past midnight
    // drops the midnight entry. Combined filters must all match, so disable_user falls out by its
    // date alone.
    const Case cases[] = {
        {"all, newest first", {}, {run, doc, ena, dis, upd, add}},
        {"action substring", {.action_substr = "user"}, {ena, dis, upd, add}},
        {"action ignores ASCII case", {.action_substr = "USER"}, {ena, dis, upd, add}},
        {"underscore matches any one character", {.action_substr = "a_le"}, {ena, dis}},
        {"percent matches any run", {.action_substr = "d%user"}, {dis, upd, add}},
        {"user exact", {.username = "Ravi"}, {doc, ena, dis}},
        {"user case matters", {.username = "ravi"}, {}},
        {"entity exact", {.entity_type = "document"}, {doc}},
        {"since a day includes its midnight", {.since = "2024-05-02"}, {run, doc, ena, dis, upd}},
        {"since a time", {.since = "2024-05-02 00:00:01"}, {run, doc, ena, dis}},
        {"since an ISO time", {.since = "2024-05-03T10:00:00Z"}, {run, doc, ena}},
        {"combined",
         {.action_substr = "able", .username = "Ravi", .entity_type = "user", .since = "2024-05-03"},
         {ena}},
        {"limit", {.limit = 2}, {run, doc}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(c.filter), c.expected) << c.name;

    const AuditEntry first = svc().list().first();
    EXPECT_EQ(first.action, QStringLiteral("auto_billing_run"));
    EXPECT_EQ(first.at, QStringLiteral("2024-05-05 10:00:00"));
    EXPECT_FALSE(first.before_json); // the listing leaves snapshots out

    // An unreadable date is reported to the user instead of quietly giving an empty or unfiltered
    // list.
    EXPECT_THROW(svc().list({.since = "last week"}), UserError);
}

TEST_F(Audit, SameTimeStampListsHigherIdFirstAndDefaultLimitIs500)
{
    QList<qint64> same;
    for (int i = 0; i < 3; ++i)
        same << entry(std::nullopt, QStringLiteral("add_flat"), QStringLiteral("2024-01-01 00:00:00"));
    // With equal stamps the id decides, so the entry written last comes first.
    EXPECT_EQ(ids({}), QList<qint64>({same[2], same[1], same[0]}));

    {
        Transaction tx(*db);
        // Together with the three above this makes 1103 entries, more than both limits tested
        // below. An explicit 1000 is therefore seen to raise the default of 500.
        for (int i = 0; i < 1100; ++i)
            tx.execute(QStringLiteral("INSERT INTO rwa_audit_log(company_id, action) VALUES (?, 'bulk')"), {cid});
        tx.commit();
    }
    EXPECT_EQ(svc().list().size(), 500);
    EXPECT_EQ(svc().list({.limit = 1000}).size(), 1000);
}

TEST_F(Audit, DetailOfThisSocietyOnly)
{
    svc().record(std::nullopt, QStringLiteral("add_flat"), {}, std::nullopt, {}, AuditSnapshot{{"a", 1}});
    AuditLogService(test_session(*db, other)).record(std::nullopt, QStringLiteral("add_flat"));
    const QList<AuditEntry> mine = svc().list();
    ASSERT_EQ(mine.size(), 1);
    const std::optional<AuditEntry> d = svc().detail(mine[0].id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->before_json, QStringLiteral("{\"a\": 1}"));
    EXPECT_FALSE(d->after_json);
    // A real id, taken through the other society's own service. It gets the same empty answer as
    // an id that does not exist.
    const qint64 foreign = AuditLogService(test_session(*db, other)).list().first().id;
    EXPECT_FALSE(svc().detail(foreign));
    EXPECT_FALSE(svc().detail(123456));
}

TEST_F(Audit, DistinctUsersOncePlainOrderWithoutEmpty)
{
    const AuthSession b = user(QStringLiteral("bina"));
    const AuthSession a = user(QStringLiteral("amit"));
    const AuthSession z = user(QStringLiteral("Zoya"));
    const AuthSession foreign = user(QStringLiteral("outsider"), QStringLiteral("admin"), other);
    for (const AuthSession& s : {b, a, z, b, a})
        EXPECT_TRUE(svc().record(s, QStringLiteral("update_settings")));
    svc().record(std::nullopt, QStringLiteral("update_settings"));
    AuditLogService(test_session(*db, other)).record(foreign, QStringLiteral("update_settings"));
    // Plain order compares character codes, so the capital Z comes before the small a. Repeated
    // names appear once, and neither the entry without a user nor the other society's user shows.
    EXPECT_EQ(svc().distinct_users(), QStringList({"Zoya", "amit", "bina"}));
}
