/*
 * Checks how mailbox settings are guessed, saved, loaded and protected. All companies share one
 * JSON file at settings_path(), with an entry for each company slug. Tests that touch the file
 * first create a TempEnv, then either save through the API or write raw bytes, and compare both
 * the loaded config and the file itself. Two writers are told apart throughout: save_config
 * replaces a company's whole entry, while save_cursor changes only the fields that record how far
 * the mail was read.
 */
#include "core/inbox/mailbox_settings.h"

#include "core/platform/date_format.h"
#include "core/platform/secret_box.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

// Inside the namespace rather than using it: files compiled together in one
// batch must not see these names.
namespace inbox {

namespace {

// Returns empty bytes for a missing file as well as for an empty one, so tests that care whether
// the file exists ask QFileInfo instead.
QByteArray settings_bytes()
{
    QFile f(settings_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. It returns void because ASSERT_TRUE needs that, and a failed open
// leaves only this helper, not the calling test.
void write_settings(const QByteArray& bytes)
{
    QFile f(settings_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Bytes that do not parse give an empty object, so a lookup in it yields empty values rather than
// a crash.
QJsonObject settings_json() { return QJsonDocument::fromJson(settings_bytes()).object(); }

// The values stay away from the defaults where it matters: the folder is not INBOX, and the
// password holds characters outside ASCII to try out the encoding.
EmailConfig sample_config()
{
    EmailConfig c;
    c.enabled = true;
    c.email = QStringLiteral("books@greenpark.in");
    c.host = QStringLiteral("imap.greenpark.in");
    c.port = 993;
    c.password = QString::fromUtf8("pässwörd ₹ 1");
    c.folder = QStringLiteral("Invoices");
    return c;
}

// The older files' form: Base64 of the password XOR the machine key.
QString machine_keyed(const QString& password)
{
    // XOR undoes itself, so applying the same key to the decoded bytes gives the password back.
    return QString::fromLatin1(xor_bytes(password.toUtf8(), machine_key()).toBase64());
}

} // namespace

TEST(MailboxSettings, HostIsGuessedFromTheAddress)
{
    struct Case {
        const char* address;
        const char* host;
    };
    const Case cases[] = {
        {"books@gmail.com", "imap.gmail.com"},
        {"Books@GMAIL.COM  ", "imap.gmail.com"},
        {"a@googlemail.com", "imap.gmail.com"},
        {"a@hotmail.com", "outlook.office365.com"},
        {"a@yahoo.co.in", "imap.mail.yahoo.com"},
        {"a@zoho.in", "imap.zoho.in"},
        {"a@Society.Example.IN", "imap.society.example.in"},
        {"a@b@c.in", "imap.b@c.in"},
        {"no-at-sign", ""},
        {"trailing@", ""},
    };
    for (const Case& c : cases) {
        const auto [host, port] = guess_host(QString::fromLatin1(c.address));
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.address;
        EXPECT_EQ(port, 993) << c.address;
    }
    // Pins the size of the table of known hosts, so adding or dropping an entry means changing
    // this number too.
    EXPECT_EQ(known_imap().size(), 12);
}

TEST(MailboxSettings, DefaultsWithoutAFile)
{
    TempEnv env;
    const EmailConfig c = load_config(QStringLiteral("green_park"));
    // Equality with a fresh config covers every compared field; the lines after it pin the default
    // values themselves, which that comparison would not notice changing.
    EXPECT_EQ(c, EmailConfig());
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.port, 993);
    EXPECT_EQ(c.folder, QStringLiteral("INBOX"));
    EXPECT_EQ(c.last_uid, 0);
    EXPECT_FALSE(QFileInfo::exists(settings_path())) << "loading never creates the file";
}

TEST(MailboxSettings, SaveAndLoadRoundTrip)
{
    TempEnv env;
    EmailConfig c = sample_config();
    save_config(QStringLiteral("green_park"), c);
    // save_config fills the empty created date in the caller's own object, which is why c equals
    // the loaded config on the next line.
    EXPECT_EQ(c.created, date_format::local_today().toString(Qt::ISODate));
    EXPECT_EQ(load_config(QStringLiteral("green_park")), c);

    const QByteArray raw = settings_bytes();
    for (const char ch : raw)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "the file is pure ASCII";
    EXPECT_FALSE(raw.endsWith('\n'));
    const QString stored = settings_json().value(QStringLiteral("green_park")).toObject().value(QStringLiteral("password")).toString();
    EXPECT_TRUE(SecretBox::is_protected(stored)) << "never written in clear";
    EXPECT_FALSE(raw.contains("p\\u00e4ssw"));

    EmailConfig again = load_config(QStringLiteral("green_park"));
    // A date that is already set survives the save; only an empty one is filled in.
    again.created = QStringLiteral("2020-01-01");
    save_config(QStringLiteral("green_park"), again);
    EXPECT_EQ(load_config(QStringLiteral("green_park")).created, QStringLiteral("2020-01-01")) << "created is kept";
}

TEST(MailboxSettings, CompaniesKeepTheirEntriesAndOrder)
{
    TempEnv env;
    // "extra" and "stale" are members the config does not know, one in an entry that is left alone
    // and one in the entry that is saved again.
    write_settings(R"({"blue_hills": {"email": "b@x.in", "host": "imap.x.in", "extra": 7},
                      "green_park": {"email": "g@x.in", "host": "imap.x.in", "stale": true}})");
    EXPECT_EQ(load_config(QStringLiteral("green_park")).email, QStringLiteral("g@x.in"));
    EmailConfig green = load_config(QStringLiteral("green_park"));
    save_config(QStringLiteral("green_park"), green);
    EmailConfig red = sample_config();
    save_config(QStringLiteral("red_fort"), red);

    const QByteArray raw = settings_bytes();
    // Order is checked by position in the raw bytes, because QJsonObject sorts its keys and would
    // hide the order in the file.
    EXPECT_LT(raw.indexOf("blue_hills"), raw.indexOf("green_park"));
    EXPECT_LT(raw.indexOf("green_park"), raw.indexOf("red_fort"));
    const QJsonObject all = settings_json();
    EXPECT_EQ(all.value(QStringLiteral("blue_hills")).toObject().value(QStringLiteral("extra")).toInt(), 7)
        << "another company's unknown members stay";
    // The saved entry is written afresh from the config, so a member the config does not know
    // drops out of it.
    EXPECT_FALSE(all.value(QStringLiteral("green_park")).toObject().contains(QStringLiteral("stale")));
    const QStringList keys = all.value(QStringLiteral("red_fort")).toObject().keys();
    EXPECT_TRUE(keys.contains(QStringLiteral("cursor_folder")));
    // Members in field order.
    const qsizetype red_at = raw.indexOf("red_fort");
    // The search starts at red_fort because the entry before it has the same member names. Sorted
    // by name, "email" would come before "enabled" and "folder" before "password", so these two
    // checks fail if the writer ever sorts.
    EXPECT_LT(raw.indexOf("\"enabled\"", red_at), raw.indexOf("\"email\"", red_at));
    EXPECT_LT(raw.indexOf("\"password\"", red_at), raw.indexOf("\"folder\"", red_at));
}

TEST(MailboxSettings, PasswordForms)
{
    TempEnv env;
    // Empty stays empty both ways, so a missing password is not turned into a protected value.
    EXPECT_EQ(obfuscate(QString()), QString());
    EXPECT_EQ(deobfuscate(QString()), QString());
    const QString pw = QString::fromUtf8("app-pass ₹ 2026");
    EXPECT_EQ(deobfuscate(obfuscate(pw)), pw);
    EXPECT_EQ(deobfuscate(machine_keyed(pw)), pw);
    // A value that cannot be read gives an empty password instead of an exception, so a caller
    // sees it as no password at all. "abc" fails because padded Base64 comes in groups of four
    // characters.
    EXPECT_EQ(deobfuscate(QStringLiteral("sb1:AAAA")), QString()) << "damaged protected value";
    EXPECT_EQ(deobfuscate(QStringLiteral("abc")), QString()) << "bad padding";
    // XOR with the key a second time restores ff fe, bytes that never occur in UTF-8, so the
    // result is refused rather than filled with replacement characters.
    EXPECT_EQ(deobfuscate(QString::fromLatin1(xor_bytes(QByteArray("\xff\xfe"), machine_key()).toBase64())), QString())
        << "bytes that are no UTF-8 after the key";

    // The key repeats every 32 bytes: the 33rd byte meets its first byte again.
    const QByteArray key = machine_key();
    // An ASSERT, since the index 32 used below only means "one past the key" if the key has this
    // length.
    ASSERT_EQ(key.size(), 32);
    // Forty bytes run past the key's end: byte 32 is combined with key byte 32 % 32 = 0. As the
    // data is the same letter throughout, x[0] and x[32] must be equal.
    const QByteArray data(40, 'a');
    const QByteArray x = xor_bytes(data, key);
    EXPECT_EQ(x[32], char('a' ^ key[0]));
    EXPECT_EQ(x[0], x[32]);
    EXPECT_EQ(x.size(), 40);
}

// An older file's machine-keyed password is read, and written back protected
// with nothing else of the file changed.
TEST(MailboxSettings, MachineKeyedPasswordIsProtectedOnRead)
{
    TempEnv env;
    const QString pw = QStringLiteral("old app password");
    write_settings(QJsonDocument(QJsonObject{
                                     {QStringLiteral("green_park"),
                                      QJsonObject{{QStringLiteral("email"), QStringLiteral("g@x.in")},
                                                  {QStringLiteral("host"), QStringLiteral("imap.x.in")},
                                                  {QStringLiteral("password"), machine_keyed(pw)},
                                                  {QStringLiteral("last_uid"), 41}}},
                                     {QStringLiteral("blue_hills"), QJsonObject{{QStringLiteral("email"), QStringLiteral("b@x.in")}}}})
                       .toJson());
    // This load also writes: it replaces the old password form in the file, so the checks on the
    // file have to come after it.
    const EmailConfig c = load_config(QStringLiteral("green_park"));
    EXPECT_EQ(c.password, pw);
    EXPECT_EQ(c.last_uid, 41);
    const QJsonObject all = settings_json();
    const QJsonObject green = all.value(QStringLiteral("green_park")).toObject();
    EXPECT_TRUE(SecretBox::is_protected(green.value(QStringLiteral("password")).toString()));
    EXPECT_EQ(green.value(QStringLiteral("last_uid")).toInt(), 41);
    EXPECT_EQ(all.value(QStringLiteral("blue_hills")).toObject().value(QStringLiteral("email")).toString(), QStringLiteral("b@x.in"));
    // The second load reads the protected form, which shows that the rewritten value still opens
    // to the same password.
    EXPECT_EQ(load_config(QStringLiteral("green_park")).password, pw);
}

TEST(MailboxSettings, UnreadablePasswordLeavesTheRestLoaded)
{
    TempEnv env;
    // Port, folder and last_uid differ from the defaults, so the checks can tell loaded values
    // from a fallback to a fresh config.
    write_settings(R"({"green_park": {"email": "g@x.in", "host": "imap.x.in", "port": 1993, "password": "sb1:broken",
                      "folder": "Bills", "last_uid": 9}})");
    const EmailConfig c = load_config(QStringLiteral("green_park"));
    EXPECT_EQ(c.password, QString());
    EXPECT_EQ(c.email, QStringLiteral("g@x.in"));
    EXPECT_EQ(c.port, 1993);
    EXPECT_EQ(c.folder, QStringLiteral("Bills"));
    EXPECT_EQ(c.last_uid, 9);
    // Email and host are there, so it is the empty password that makes the mailbox count as not
    // connected.
    EXPECT_FALSE(c.connected());
}

// A settings file that does not parse loads as defaults and is never
// overwritten: the save refuses with a sentence.
TEST(MailboxSettings, AnUnreadableFileIsNeverOverwritten)
{
    // The first sample is cut off in the middle; the second is valid JSON but an array, where an
    // object with one entry per company is needed. Both count as unreadable.
    for (const QByteArray& bad : {QByteArray("{\"blue_hills\": {\"email\": "), QByteArray("[1, 2]")}) {
        // Created inside the loop so that each sample gets its own settings file.
        TempEnv env;
        write_settings(bad);
        EXPECT_EQ(load_config(QStringLiteral("green_park")), EmailConfig());
        EmailConfig c = sample_config();
        const QString why = user_error_of([&] { save_config(QStringLiteral("green_park"), c); });
        EXPECT_TRUE(why.startsWith(QStringLiteral("The mailbox settings were not saved:"))) << why.toStdString();
        EXPECT_EQ(settings_bytes(), bad);
        // The cursor save must refuse as well, or a background check could wipe the entries of
        // other companies.
        EXPECT_FALSE(user_error_of([&] { save_cursor(QStringLiteral("green_park"), c); }).isEmpty());
        EXPECT_EQ(settings_bytes(), bad);
    }
}

// After a check only the cursor is written, into the settings as they are
// now: a password or host saved while the check ran survives.
TEST(MailboxSettings, SavingTheCursorKeepsSettingsSavedMeanwhile)
{
    TempEnv env;
    // Stands for the config a check loaded when it began; the save below changes the file while
    // that copy is still in use.
    EmailConfig at_start = sample_config();
    save_config(QStringLiteral("green_park"), at_start);

    EmailConfig changed = at_start;
    changed.password = QStringLiteral("new password");
    changed.enabled = false;
    save_config(QStringLiteral("green_park"), changed);

    // Built from the old copy, so it still has the old password and enabled set to true. If
    // save_cursor wrote more than the cursor, both would come back and the checks below would
    // fail.
    EmailConfig checked = at_start;
    checked.last_uid = 77;
    checked.uid_validity = 5;
    checked.cursor_email = checked.email;
    checked.cursor_host = checked.host;
    checked.cursor_folder = checked.folder;
    save_cursor(QStringLiteral("green_park"), checked);

    const EmailConfig now = load_config(QStringLiteral("green_park"));
    EXPECT_EQ(now.password, QStringLiteral("new password"));
    EXPECT_FALSE(now.enabled);
    EXPECT_EQ(now.last_uid, 77);
    EXPECT_EQ(now.uid_validity, 5);
    EXPECT_EQ(now.cursor_folder, QStringLiteral("Invoices"));

    // A company without an entry gets none from a cursor save, and the call does not fail.
    save_cursor(QStringLiteral("never_saved"), checked);
    EXPECT_EQ(load_config(QStringLiteral("never_saved")), EmailConfig()) << "no entry is made for a cursor alone";
}

TEST(MailboxSettings, TheCursorBelongsToItsMailbox)
{
    // A cursor holds only if last_uid is above zero, the validity number matches, and the email,
    // host and folder noted with it are those now configured.
    EmailConfig base = sample_config();
    base.last_uid = 57;
    base.uid_validity = 3;
    base.cursor_email = base.email;
    base.cursor_host = base.host;
    base.cursor_folder = base.folder;
    EXPECT_TRUE(base.cursor_belongs(3));
    EXPECT_FALSE(base.cursor_belongs(4)) << "the server renumbered the folder";

    // Each change breaks one of these conditions and is applied to a fresh copy of base, so a
    // failure points to a single condition.
    const std::function<void(EmailConfig&)> changes[] = {
        [](EmailConfig& c) { c.email = QStringLiteral("other@greenpark.in"); },
        [](EmailConfig& c) { c.host = QStringLiteral("imap.other.in"); },
        [](EmailConfig& c) { c.folder = QStringLiteral("INBOX"); },
        [](EmailConfig& c) { c.last_uid = 0; },
        [](EmailConfig& c) { c.cursor_email.clear(); }, // an older file's cursor names no mailbox
    };
    for (const auto& change : changes) {
        EmailConfig c = base;
        change(c);
        EXPECT_FALSE(c.cursor_belongs(3));
    }
}

TEST(MailboxSettings, RedactedAndPermission)
{
    TempEnv env;
    EmailConfig c = sample_config();
    const auto fields = c.redacted();
    // The password is found by position, so adding or moving a field means changing the count and
    // the index 4 used below.
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fields[4], qMakePair(QStringLiteral("password"), QStringLiteral("********")));
    c.password.clear();
    // An empty password is shown as empty, not as stars, so the output still tells whether one is
    // set.
    EXPECT_EQ(c.redacted()[4].second, QString());

    Actor clerk;
    clerk.user_id = 3;
    // This permission is enough to work the inbox but not to change the mailbox settings, which
    // need edit_settings.
    clerk.permissions = {QStringLiteral("edit_accounts")};
    EXPECT_TRUE(user_error_of([&] { save_mailbox_settings(clerk, QStringLiteral("green_park"), c); })
                    .startsWith(QStringLiteral("You do not have permission")));
    // The refusal comes before anything is written, so not even an empty file appears.
    EXPECT_FALSE(QFileInfo::exists(settings_path()));
    clerk.permissions.insert(QStringLiteral("edit_settings"));
    // The password in c was cleared above, so this also shows that settings can be saved without
    // one.
    save_mailbox_settings(clerk, QStringLiteral("green_park"), c);
    EXPECT_EQ(load_config(QStringLiteral("green_park")).email, c.email);
}

} // namespace inbox
