/*
 * Checks how a society's settings are kept as text rows in rwa_settings and read back as text,
 * numbers, booleans and ready-made records. Tests write mostly through SettingsService, while the
 * fixture's raw and put_raw go straight to the table, so what a caller gets can be held against
 * what the row contains. Two societies share one database, which shows that a change for one
 * leaves the other's rows alone. The later tests follow credentials: protected by a SecretBox on
 * the way in, opened on the way out, converted when found in clear, and refused when they cannot
 * be protected.
 */
#include "app/models/rwa_schema.h"
#include "app/services/users/settings.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/secret_box.h"
#include "tests/app/services/two_societies.h"
#include "tests/support/log_capture.h"
#include "tests/app/acting_users.h"

#include <QFile>

namespace sk = settings_keys;

namespace {

// Works on cid by default and uses other as the second society in the same database.
class Settings : public TwoSocietiesTest {
protected:
    // Each call builds a new service acting as an admin, so a value read after a write cannot come
    // from something the writing object remembered.
    SettingsService svc() const { return SettingsService(test_session(*db, cid)).acting_for(test_admin_actor()); }

    // The stored row, as an older build or another tool would see it.
    std::optional<Row> raw(const QString& key, qint64 company = 0) const
    {
        // A company of 0 stands for cid. The result is empty when there is no row, so tests check
        // it before dereferencing wherever the row may be missing.
        return db
            ->execute(QStringLiteral("SELECT value, updated_at FROM rwa_settings WHERE company_id=? AND key=?"),
                      {company ? company : cid, key})
            .fetchone();
    }
    void put_raw(const QString& key, const QVariant& value) const
    {
        // Goes round the service, so the value gets neither the text conversion nor the credential
        // protection. This is how a test plants a NULL or a clear credential.
        Transaction tx(*db);
        tx.execute(QStringLiteral("INSERT OR REPLACE INTO rwa_settings(company_id, key, value) VALUES (?,?,?)"),
                   {cid, key, value});
        tx.commit();
    }
    qint64 rows() const
    {
        // Counts the rows of both societies together, not just those of cid.
        return db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_settings")).scalar().toLongLong();
    }
};

// Turns a refusal into its message for a plain comparison. When f does not throw, the marker text
// makes the comparison fail with a readable difference; an exception of another kind passes
// through and fails the test.
QString expect_user_error(const std::function<void()>& f)
{
    try {
        f();
    } catch (const UserError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(SettingsConstants, KeysAndCodes)
{
    // The lists are compared in order as well as content, and the refusal messages checked further
    // down name the codes in this same order.
    EXPECT_EQ(SettingsService::UNIT_TYPES, QStringList({"FLAT", "PLOT"}));
    EXPECT_EQ(SettingsService::AREA_UNITS, QStringList({"SQFT", "SQM", "SQYD", "ACRE"}));
    const QStringList labels = {"sq ft", "sq m", "sq yd", "acre"};
    // Labels pair with units by position, so index 2 ties SQYD to "sq yd".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SettingsService::AREA_UNIT_LABELS.value(SettingsService::AREA_UNITS[i]), labels[i]);
    EXPECT_EQ(SettingsService::CREDENTIAL_KEYS,
              QStringList({"smtp.password", "sms.api_key", "whatsapp_meta_access_token", "whatsapp_auth_token",
                           "cloud.sync_token", "cloud.join_token"}));
    // Near misses of real credential keys. The last one has a trailing space, which shows that the
    // key must match exactly.
    for (const char* plain : {"cloud.join_code", "whatsapp_account_sid", "smtp.user", "smtp.password "})
        EXPECT_FALSE(SettingsService::is_credential_key(QString::fromLatin1(plain))) << plain;
    // The number becomes the last part of the key, giving each id a row of its own.
    EXPECT_EQ(sk::cloud_logo_hash(7), QStringLiteral("cloud.logo_hash.7"));
    EXPECT_EQ(sk::cloud_payqr_hash(7), QStringLiteral("cloud.payqr_hash.7"));
}

TEST_F(Settings, GetAbsentEmptyAndNull)
{
    EXPECT_FALSE(svc().get(QStringLiteral("nothing")));
    EXPECT_EQ(svc().get(QStringLiteral("nothing"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    // A stored empty string counts as a value, so the default offered on the next line is not
    // used.
    svc().set(QStringLiteral("empty"), QStringLiteral(""));
    EXPECT_EQ(svc().get(QStringLiteral("empty"), QStringLiteral("dflt")), QStringLiteral(""));
    // A row holding NULL differs from a missing row: the missing one yields the default, this one
    // yields no value at all.
    put_raw(QStringLiteral("null"), QVariant());
    EXPECT_FALSE(svc().get(QStringLiteral("null"), QStringLiteral("dflt"))); // absent, not the default
}

TEST_F(Settings, ValuesAreStoredAsText)
{
    struct Case {
        QVariant value;
        QString stored;
    };
    // Null variants and null strings become empty text, not NULL. Booleans are capitalised, a
    // whole double keeps its fraction (100.0 gives "100.0" where the integer 465 gives "465"),
    // -9000000000 needs more than 32 bits, and text keeps its outer spaces and line break.
    const Case cases[] = {
        {QVariant(), ""},
        {QString(), ""},
        {true, "True"},
        {false, "False"},
        {465, "465"},
        {qint64(-9000000000), "-9000000000"},
        {2.5, "2.5"},
        {100.0, "100.0"},
        {QStringLiteral("  Mixed Case \n"), "  Mixed Case \n"},
        {QString::fromUtf8("गुलमोहर"), QString::fromUtf8("गुलमोहर")},
        {QDate(2024, 4, 1), "2024-04-01"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("k%1").arg(i++);
        svc().set(key, c.value);
        // Stops here if the row is missing, because the next line dereferences the optional.
        ASSERT_TRUE(raw(key));
        EXPECT_EQ(raw(key)->value(u"value"), QVariant(c.stored)) << key.toStdString();
        EXPECT_EQ(svc().get(key), c.stored);
    }
    // Every set above must have ended its own transaction; one left open would still be pending on
    // this connection.
    EXPECT_FALSE(db->connect().in_transaction());
}

TEST_F(Settings, TypedReaders)
{
    struct IntCase {
        const char* stored;
        qint64 expected;
    };
    // Outer spaces and a sign are accepted. Empty text, a fraction, inner spaces and letters give
    // the default of 99, and so does 99999999999999999999, which is beyond the largest qint64,
    // 9223372036854775807.
    const IntCase ints[] = {{" 7 ", 7},   {"-3", -3},  {"+12", 12}, {"465", 465}, {"", 99},
                            {"12.5", 99}, {"abc", 99}, {" ", 99},   {"1 2", 99},  {"99999999999999999999", 99}};
    for (const IntCase& c : ints) {
        svc().set(QStringLiteral("n"), QString::fromLatin1(c.stored));
        EXPECT_EQ(svc().get_int(QStringLiteral("n"), 99), c.expected) << '"' << c.stored << '"';
    }
    EXPECT_EQ(svc().get_int(QStringLiteral("absent")), 0);
    EXPECT_EQ(svc().get_int(QStringLiteral("absent"), 5), 5);

    struct BoolCase {
        const char* stored;
        bool expected;
    };
    // Case and outer spaces do not matter. Text that is not one of the accepted words reads false,
    // so "2" and "truthy" are not taken as true.
    const BoolCase bools[] = {{"Yes", true}, {" ON ", true}, {"1", true},    {"True", true}, {"y", true},
                              {"", false},   {"2", false},   {"off", false}, {"no", false},  {"truthy", false}};
    // The default passed is the opposite of the expected answer, so a reader that fell back to it
    // would fail. For "" the default is true and the answer must still be false.
    for (const BoolCase& c : bools) {
        svc().set(QStringLiteral("b"), QString::fromLatin1(c.stored));
        // The default applies only to an absent key.
        EXPECT_EQ(svc().get_bool(QStringLiteral("b"), !c.expected), c.expected) << '"' << c.stored << '"';
    }
    // A real boolean is stored as "True", which the reader must recognise again.
    svc().set(QStringLiteral("flag"), true);
    EXPECT_TRUE(svc().get_bool(QStringLiteral("flag")));
    EXPECT_TRUE(svc().get_bool(QStringLiteral("absent"), true));
    EXPECT_FALSE(svc().get_bool(QStringLiteral("absent")));
}

TEST_F(Settings, SmtpAndSmsRecords)
{
    // With nothing stored, the records are filled from built-in defaults: port 465 with SSL on for
    // mail, "fast2sms" and route "q" for SMS.
    SmtpConfig s = svc().smtp_config();
    EXPECT_EQ(s.host, QString());
    EXPECT_EQ(s.port, 465);
    EXPECT_TRUE(s.use_ssl);
    EXPECT_EQ(s.user, QString());
    EXPECT_EQ(s.password, QString());
    EXPECT_EQ(s.from_name, QString());
    EXPECT_EQ(s.from_email, QString());
    const SmsConfig m = svc().sms_config();
    EXPECT_EQ(m.provider, QStringLiteral("fast2sms"));
    EXPECT_EQ(m.api_key, QString());
    EXPECT_EQ(m.sender_id, QString());
    EXPECT_EQ(m.route, QStringLiteral("q"));

    // Two entries are empty on purpose: SSL, to show that empty differs from absent, and the
    // sender address, to bring in its fallback. The password and the SMS key go through the
    // credential path within the same batch.
    svc().set_many({{sk::SMTP_HOST, "smtp.example.in"},
                    {sk::SMTP_PORT, 587},
                    {sk::SMTP_USE_SSL, ""},
                    {sk::SMTP_USER, "office@example.in"},
                    {sk::SMTP_PASSWORD, "mail pass"},
                    {sk::SMTP_FROM_NAME, "Green Park RWA"},
                    {sk::SMTP_FROM_EMAIL, ""},
                    {sk::SMS_API_KEY, "sms-key-1"},
                    {sk::SMS_SENDER_ID, "GRNPRK"},
                    {sk::SMS_ROUTE, "p"}});
    s = svc().smtp_config();
    EXPECT_EQ(s.host, QStringLiteral("smtp.example.in"));
    EXPECT_EQ(s.port, 587);
    EXPECT_FALSE(s.use_ssl); // empty reads false, not the default
    EXPECT_EQ(s.password, QStringLiteral("mail pass"));
    EXPECT_EQ(s.from_name, QStringLiteral("Green Park RWA"));
    EXPECT_EQ(s.from_email, QStringLiteral("office@example.in")); // the account stands in
    // A stored sender address takes precedence over the account name that stood in for it above.
    svc().set(sk::SMTP_FROM_EMAIL, QStringLiteral("noreply@example.in"));
    // A port that is not a number is stored as it is; the record then falls back to 465, as
    // get_int does with its default.
    svc().set(sk::SMTP_PORT, QStringLiteral("abc"));
    EXPECT_EQ(svc().smtp_config().from_email, QStringLiteral("noreply@example.in"));
    EXPECT_EQ(svc().smtp_config().port, 465);
    const SmsConfig m2 = svc().sms_config();
    EXPECT_EQ(m2.api_key, QStringLiteral("sms-key-1"));
    EXPECT_EQ(m2.sender_id, QStringLiteral("GRNPRK"));
    EXPECT_EQ(m2.route, QStringLiteral("p"));
}

TEST_F(Settings, UnitTypeAndAreaUnit)
{
    EXPECT_EQ(svc().unit_type(), QStringLiteral("FLAT"));
    EXPECT_EQ(svc().unit_noun(), QStringLiteral("Flat"));
    EXPECT_EQ(svc().unit_noun(true), QStringLiteral("Flats"));
    EXPECT_EQ(svc().area_unit(), QStringLiteral("SQFT"));
    EXPECT_EQ(svc().area_unit_label(), QStringLiteral("sq ft"));

    // The member pointer lets one table drive three readers: the unit type, the area unit and the
    // area unit's label.
    struct Case {
        const char* key;
        const char* stored;
        QString (SettingsService::*read)() const;
        const char* expected;
    };
    // Codes are matched without regard to case but not trimmed: "plot" reads as PLOT, while "
    // PLOT" reads as FLAT. An unknown or empty value gives the first code of its list.
    const Case stored[] = {
        {sk::SOCIETY_UNIT_TYPE, "plot", &SettingsService::unit_type, "PLOT"},
        {sk::SOCIETY_UNIT_TYPE, "ROW", &SettingsService::unit_type, "FLAT"},
        {sk::SOCIETY_UNIT_TYPE, " PLOT", &SettingsService::unit_type, "FLAT"},
        {sk::SOCIETY_UNIT_TYPE, "", &SettingsService::unit_type, "FLAT"},
        {sk::SOCIETY_AREA_UNIT, "sqm", &SettingsService::area_unit, "SQM"},
        {sk::SOCIETY_AREA_UNIT, "hectare", &SettingsService::area_unit, "SQFT"},
        {sk::SOCIETY_AREA_UNIT, "sqyd", &SettingsService::area_unit_label, "sq yd"},
    };
    for (const Case& c : stored) {
        // The general set does not check codes, which is what lets an invalid value such as "ROW"
        // reach the reader.
        svc().set(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        EXPECT_EQ((svc().*c.read)(), QString::fromLatin1(c.expected)) << c.key << " = " << c.stored;
    }

    // The dedicated setters store the upper-case code, so the row itself is normalised and not
    // just the reading of it.
    svc().set_unit_type(QStringLiteral("plot"));
    EXPECT_EQ(raw(sk::SOCIETY_UNIT_TYPE)->text(u"value"), QStringLiteral("PLOT"));
    EXPECT_EQ(svc().unit_noun(true), QStringLiteral("Plots"));
    EXPECT_EQ(svc().unit_noun(), QStringLiteral("Plot"));
    svc().set_area_unit(QStringLiteral("acre"));
    EXPECT_EQ(raw(sk::SOCIETY_AREA_UNIT)->text(u"value"), QStringLiteral("ACRE"));
    EXPECT_EQ(svc().area_unit_label(), QStringLiteral("acre"));

    const QString unit_error = QStringLiteral("unit_type must be one of ('FLAT', 'PLOT')");
    const QString area_error = QStringLiteral("area_unit must be one of ('SQFT', 'SQM', 'SQYD', 'ACRE')");
    // Unlike the readers, the setters do not replace a bad value with a default but throw. Lower
    // case alone would pass, as "plot" did above; the leading space is what makes " flat" fail.
    for (const char* bad : {"", " flat", "ROW"})
        EXPECT_EQ(expect_user_error([&] { svc().set_unit_type(QString::fromLatin1(bad)); }), unit_error) << bad;
    EXPECT_EQ(expect_user_error([&] { svc().set_unit_type(QString()); }), unit_error);
    // "sq ft" is the label of SQFT; labels are not accepted in place of codes.
    EXPECT_EQ(expect_user_error([&] { svc().set_area_unit(QStringLiteral("sq ft")); }), area_error);
    // Nothing stored on a refusal.
    EXPECT_EQ(svc().unit_type(), QStringLiteral("PLOT"));
    EXPECT_EQ(svc().area_unit(), QStringLiteral("ACRE"));
}

TEST_F(Settings, OverwriteKeepsOneRowAndRefreshesItsTime)
{
    svc().set(QStringLiteral("society.city"), QStringLiteral("Pune"));
    SettingsService(test_session(*db, other)).acting_for(test_admin_actor()).set(QStringLiteral("society.city"), QStringLiteral("Nashik"));
    {
        Transaction tx(*db);
        // Without a WHERE clause this backdates the rows of both societies, so any later change of
        // time can only come from a new write.
        tx.execute(QStringLiteral("UPDATE rwa_settings SET updated_at='2000-01-01 00:00:00'"));
        tx.commit();
    }
    // Writes the value that is already there: the time must move even when the text does not.
    svc().set(QStringLiteral("society.city"), QStringLiteral("Pune"));
    // One row for each society; the repeated write did not add a third.
    EXPECT_EQ(rows(), 2);
    EXPECT_NE(raw(QStringLiteral("society.city"))->text(u"updated_at"), QStringLiteral("2000-01-01 00:00:00"));
    EXPECT_EQ(raw(QStringLiteral("society.city"), other)->text(u"updated_at"), QStringLiteral("2000-01-01 00:00:00"));
    EXPECT_EQ(SettingsService(test_session(*db, other)).acting_for(test_admin_actor()).get(QStringLiteral("society.city")), QStringLiteral("Nashik"));

    svc().remove(QStringLiteral("society.city"));
    // Removing a key that was never stored must pass without an error.
    svc().remove(QStringLiteral("never.stored"));
    EXPECT_EQ(svc().get(QStringLiteral("society.city"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(SettingsService(test_session(*db, other)).acting_for(test_admin_actor()).get(QStringLiteral("society.city")), QStringLiteral("Nashik"));
}

// ---- credentials ---------------------------------------------------------------------

TEST_F(Settings, CredentialsAreStoredProtectedAndReadInClear)
{
    // Starts before the first write, so the log check below covers storing as well as reading.
    LogCapture logs;
    int i = 0;
    for (const QString& key : SettingsService::CREDENTIAL_KEYS) {
        const QString secret = QStringLiteral("s3cr3t-value-%1").arg(i++);
        // The counter was already raised on the line that built the secret, so the first key goes
        // through set, the second through set_many, and so on in turn. Both ways of writing must
        // protect.
        if (i % 2)
            svc().set(key, secret);
        else
            svc().set_many({{key, secret}});
        const QString stored = raw(key)->text(u"value");
        EXPECT_TRUE(stored.startsWith(QLatin1String(SecretBox::PREFIX))) << key.toStdString();
        EXPECT_FALSE(stored.contains(secret));
        EXPECT_EQ(svc().get(key), secret);
    }
    // Every table value of the file: no clear credential anywhere.
    for (const Row& r : db->execute(QStringLiteral("SELECT value FROM rwa_settings")).rows())
        EXPECT_FALSE(r.text(u"value").contains(QStringLiteral("s3cr3t")));
    EXPECT_FALSE(logs.all().contains(QStringLiteral("s3cr3t")));

    // An empty credential stays empty, and identifiers stay plain.
    svc().set(sk::SMTP_PASSWORD, QString());
    // Empty text is stored without the protection prefix, so clearing a password leaves an
    // ordinary empty row.
    EXPECT_EQ(raw(sk::SMTP_PASSWORD)->text(u"value"), QString());
    EXPECT_EQ(svc().smtp_config().password, QString());
    svc().set_many({{sk::CLOUD_JOIN_CODE, "join-abc"}, {sk::WHATSAPP_ACCOUNT_SID, "AC123"}});
    EXPECT_EQ(raw(sk::CLOUD_JOIN_CODE)->text(u"value"), QStringLiteral("join-abc"));
    EXPECT_EQ(raw(sk::WHATSAPP_ACCOUNT_SID)->text(u"value"), QStringLiteral("AC123"));
}

TEST_F(Settings, PlainCredentialFromAnOlderFileIsProtectedOnFirstRead)
{
    // Planted directly because set would protect them at once. The join code is a control: it is
    // not a credential and must stay as it is.
    put_raw(sk::SMS_API_KEY, QStringLiteral("legacy-key"));
    put_raw(sk::SMTP_PASSWORD, QStringLiteral("legacy-pass"));
    put_raw(sk::CLOUD_JOIN_CODE, QStringLiteral("not-a-credential"));
    const QString old_time = QStringLiteral("2000-01-01 00:00:00");
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_settings SET updated_at=?"), {old_time});
        tx.commit();
    }
    LogCapture logs;
    // The first key is converted through a record and the second through get, so both ways of
    // reading must rewrite the row.
    EXPECT_EQ(svc().sms_config().api_key, QStringLiteral("legacy-key"));
    EXPECT_EQ(svc().get(sk::SMTP_PASSWORD), QStringLiteral("legacy-pass"));
    EXPECT_EQ(svc().get(sk::CLOUD_JOIN_CODE), QStringLiteral("not-a-credential"));
    for (const char* key : {sk::SMS_API_KEY, sk::SMTP_PASSWORD}) {
        const Row r = *raw(QString::fromLatin1(key));
        EXPECT_TRUE(SecretBox::is_protected(r.text(u"value"))) << key;
        EXPECT_FALSE(r.text(u"value").contains(QStringLiteral("legacy")));
        EXPECT_EQ(r.text(u"updated_at"), old_time); // the same value, only kept differently
    }
    EXPECT_EQ(raw(sk::CLOUD_JOIN_CODE)->text(u"value"), QStringLiteral("not-a-credential"));
    // It reads the same afterwards.
    EXPECT_EQ(svc().get(sk::SMTP_PASSWORD), QStringLiteral("legacy-pass"));
    // The read that rewrote the rows had to write, and must not leave its transaction open.
    EXPECT_FALSE(db->connect().in_transaction());
    EXPECT_FALSE(logs.all().contains(QStringLiteral("legacy")));
}

TEST_F(Settings, UnreadableCredentialReadsAsAbsent)
{
    svc().set(sk::WHATSAPP_AUTH_TOKEN, QStringLiteral("twilio-token"));
    // The same file under another account's key.
    const SettingsService stranger = SettingsService(test_session(*db, cid), std::make_shared<SecretBox>(env.path(QStringLiteral("other.key")))).acting_for(test_admin_actor());
    LogCapture logs;
    // A credential that this box cannot open gives the caller's default, as a missing row would.
    EXPECT_EQ(stranger.get(sk::WHATSAPP_AUTH_TOKEN, QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_FALSE(stranger.get(sk::WHATSAPP_AUTH_TOKEN));
    // The body after the mark is not valid base64. Reading the record must give an empty password
    // instead of throwing.
    put_raw(sk::SMTP_PASSWORD, QStringLiteral("sb1:not base64 at all"));
    EXPECT_EQ(svc().smtp_config().password, QString());
    EXPECT_FALSE(logs.all().contains(QStringLiteral("twilio-token")));
    // The stored value is left for its owner.
    EXPECT_EQ(svc().get(sk::WHATSAPP_AUTH_TOKEN), QStringLiteral("twilio-token"));
}

TEST_F(Settings, CredentialThatCannotBeProtectedIsNeverWritten)
{
    // A key file that can never be created: its folder is a plain file.
    QFile blocker(env.path(QStringLiteral("blocker")));
    // Opening for writing creates the file, so the path used below has a file where its folder
    // would have to be.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const SettingsService broken = SettingsService(test_session(*db, cid), std::make_shared<SecretBox>(env.path(QStringLiteral("blocker/secret.key")))).acting_for(test_admin_actor());

    // The failure must reach the caller and leave no row behind; falling back to clear text would
    // put the password on disk.
    EXPECT_ANY_THROW(broken.set(sk::SMTP_PASSWORD, QStringLiteral("clear pass")));
    EXPECT_FALSE(raw(sk::SMTP_PASSWORD));
    // All or nothing: the plain key before it is not written either.
    EXPECT_ANY_THROW(broken.set_many({{sk::SMTP_HOST, "smtp.example.in"}, {sk::SMTP_PASSWORD, "clear pass"}}));
    EXPECT_EQ(rows(), 0);
    // The failed batch must also have closed its transaction, or the write that follows would run
    // inside it.
    EXPECT_FALSE(db->connect().in_transaction());
    // Plain keys and empty credentials need no protection.
    broken.set_many({{sk::SMTP_HOST, "smtp.example.in"}, {sk::SMTP_PASSWORD, ""}});
    // The host and the empty password: the same broken box is no obstacle when nothing has to be
    // protected.
    EXPECT_EQ(rows(), 2);
}
