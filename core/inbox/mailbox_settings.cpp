/*
 * Keeps the mailbox settings of all companies in one JSON file, one entry per slug, and converts
 * passwords between their stored and clear forms. Every save reads the whole document, changes one
 * entry and replaces the file, so the other entries come through. save_config replaces an entry
 * whole, while save_cursor touches only the cursor fields. Loading can write too: a password in
 * the older form is stored again in the protected form. There is no lock here; each save works
 * from a fresh read.
 */
#include "core/inbox/mailbox_settings.h"

#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "core/platform/installation_identity.h"
#include "core/platform/paths.h"
#include "core/platform/secret_box.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace inbox {

namespace {

using ojson = nlohmann::ordered_json;

// Fixed by the files older builds wrote: the machine key's 16-character prefix.
constexpr char kMachineKeyPrefix[] = "AccTarsk-mailbox";
// sizeof counts the closing NUL, so 17 means 16 characters. A changed prefix would give another
// key and make older stored passwords unreadable.
static_assert(sizeof(kMachineKeyPrefix) == 17);

// A missing file may be created by a save, but one that exists and is not usable must not be
// overwritten, hence two flags. In both cases `doc` stays an empty object, so lookups simply find
// nothing.
struct SettingsFile {
    bool exists = false;
    bool usable = false; // opened, parsed, an object at the top
    QByteArray raw;
    ojson doc = ojson::object();
};

SettingsFile read_settings_file(const QString& path)
{
    SettingsFile out;
    QFile f(path);
    out.exists = QFileInfo::exists(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // The exact bytes are kept so that protect_in_place can tell later whether the file has
    // changed.
    out.raw = f.readAll();
    try {
        // A parse error is swallowed and leaves `usable` false. Readers then fall back to
        // defaults, and savers stop in refuse_unusable.
        ojson parsed = ojson::parse(out.raw.constData(), out.raw.constData() + out.raw.size());
        if (parsed.is_object()) {
            out.doc = std::move(parsed);
            out.usable = true;
        }
    } catch (const ojson::exception&) {
    }
    return out;
}

void write_settings_file(const QString& path, const ojson& doc)
{
    const QString failed =
        QStringLiteral("The mailbox settings could not be saved in %1.").arg(QDir::toNativeSeparators(path));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw UserError(failed);
    const std::string text = doc.dump(2, ' ', true); // pure ASCII, no newline at the end
    f.write(text.data(), qint64(text.size()));
    // commit also fails when an earlier write failed, so the result of write needs no check of its
    // own. The old file stays in place then.
    if (!f.commit())
        throw UserError(failed);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Saving over a file that cannot be read would lose the other companies' entries.
void refuse_unusable(const SettingsFile& file, const QString& path)
{
    if (file.exists && !file.usable)
        throw UserError(QStringLiteral("The mailbox settings were not saved: %1 cannot be read. Move it aside or "
                                       "repair it, then save again.")
                            .arg(QDir::toNativeSeparators(path)));
}

// A member of the wrong type is treated like a missing one, so a hand-edited file cannot make the
// load throw here.
QString member_text(const ojson& entry, const char* key, const QString& fallback)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
}

qint64 member_integer(const ojson& entry, const char* key, qint64 fallback)
{
    const auto it = entry.find(key);
    if (it == entry.end())
        return fallback;
    if (it->is_number_integer())
        return it->get<qint64>();
    // A fraction is cut towards zero: 993.0 gives 993 and 12.7 gives 12. A number written as text,
    // such as "993", gives the fallback.
    if (it->is_number_float())
        return qint64(it->get<double>());
    return fallback;
}

bool member_bool(const ojson& entry, const char* key, bool fallback)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string utf8(const QString& s) { return s.toStdString(); }

// Builds the complete entry, in the order the keys are assigned. As save_config puts it in place
// of the old one, a new field of EmailConfig must be added both here and in load_config, or it is
// lost on the next save.
ojson entry_of(const EmailConfig& c)
{
    ojson e = ojson::object();
    e["enabled"] = c.enabled;
    e["email"] = utf8(c.email);
    e["host"] = utf8(c.host);
    e["port"] = c.port;
    e["password"] = utf8(obfuscate(c.password));
    e["folder"] = utf8(c.folder);
    e["last_uid"] = c.last_uid;
    e["created"] = utf8(c.created);
    e["uid_validity"] = c.uid_validity;
    e["cursor_email"] = utf8(c.cursor_email);
    e["cursor_host"] = utf8(c.cursor_host);
    e["cursor_folder"] = utf8(c.cursor_folder);
    return e;
}

// An older file's machine-keyed password is protected in place, unless the
// file changed since it was read (a save in between is never undone).
void protect_in_place(const QString& path, const SettingsFile& file, const QString& slug, const QString& password)
{
    // The caller already has the password in clear, so a failure here is only logged. The stored
    // value keeps its old form and the next load tries again.
    try {
        QFile again(path);
        if (!again.open(QIODevice::ReadOnly) || again.readAll() != file.raw)
            return;
        again.close();
        ojson doc = file.doc;
        doc[utf8(slug)]["password"] = utf8(obfuscate(password));
        write_settings_file(path, doc);
    } catch (const std::exception&) {
        qWarning() << "Mailbox settings: a stored password could not be protected in place";
    }
}

} // namespace

bool EmailConfig::cursor_belongs(qint64 server_uid_validity) const
{
    // A `last_uid` of 0 means there is no cursor yet. Host names ignore case, so
    // "IMAP.example.org" matches "imap.example.org", while address and folder must match exactly.
    return last_uid > 0 && uid_validity == server_uid_validity && cursor_email == email
           && cursor_host.compare(host, Qt::CaseInsensitive) == 0 && cursor_folder == folder;
}

QList<QPair<QString, QString>> EmailConfig::redacted() const
{
    // The mask has a fixed length, so it does not tell how long the password is. The fields naming
    // the cursor's mailbox are left out.
    return {{QStringLiteral("enabled"), enabled ? QStringLiteral("true") : QStringLiteral("false")},
            {QStringLiteral("email"), email},
            {QStringLiteral("host"), host},
            {QStringLiteral("port"), QString::number(port)},
            {QStringLiteral("password"), password.isEmpty() ? QString() : QStringLiteral("********")},
            {QStringLiteral("folder"), folder},
            {QStringLiteral("last_uid"), QString::number(last_uid)},
            {QStringLiteral("created"), created}};
}

// guess_host lowers the domain and then compares it for equality, so keys must be lower case and a
// subdomain needs its own row. The table is built on the first call and the reference stays valid.
const QList<QPair<QString, std::pair<QString, int>>>& known_imap()
{
    static const QList<QPair<QString, std::pair<QString, int>>> table = {
        {QStringLiteral("gmail.com"), {QStringLiteral("imap.gmail.com"), 993}},
        {QStringLiteral("googlemail.com"), {QStringLiteral("imap.gmail.com"), 993}},
        {QStringLiteral("outlook.com"), {QStringLiteral("outlook.office365.com"), 993}},
        {QStringLiteral("hotmail.com"), {QStringLiteral("outlook.office365.com"), 993}},
        {QStringLiteral("live.com"), {QStringLiteral("outlook.office365.com"), 993}},
        {QStringLiteral("office365.com"), {QStringLiteral("outlook.office365.com"), 993}},
        {QStringLiteral("yahoo.com"), {QStringLiteral("imap.mail.yahoo.com"), 993}},
        {QStringLiteral("yahoo.co.in"), {QStringLiteral("imap.mail.yahoo.com"), 993}},
        {QStringLiteral("zoho.com"), {QStringLiteral("imap.zoho.com"), 993}},
        {QStringLiteral("zoho.in"), {QStringLiteral("imap.zoho.in"), 993}},
        {QStringLiteral("icloud.com"), {QStringLiteral("imap.mail.me.com"), 993}},
        {QStringLiteral("rediffmail.com"), {QStringLiteral("imap.rediffmail.com"), 993}},
    };
    return table;
}

std::pair<QString, int> guess_host(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    const QString domain = at < 0 ? QString() : address.mid(at + 1).toLower().trimmed();
    for (const auto& [known, entry] : known_imap())
        if (known == domain)
            return entry;
    if (domain.isEmpty())
        return {QString(), 993};
    return {QStringLiteral("imap.") + domain, 993};
}

QString settings_path() { return paths::config_dir() + QLatin1Char('/') + QLatin1String(EMAIL_INBOX_FILE_NAME); }

EmailConfig load_config(const QString& slug)
{
    const QString path = settings_path();
    const SettingsFile file = read_settings_file(path);
    EmailConfig c;
    const auto it = file.doc.find(utf8(slug));
    if (it == file.doc.end() || !it->is_object() || it->empty())
        return c;
    const ojson& e = *it;
    // Each field passes its own default as the fallback, so an entry from an older file that lacks
    // some keys still loads.
    c.enabled = member_bool(e, "enabled", c.enabled);
    c.email = member_text(e, "email", c.email);
    c.host = member_text(e, "host", c.host);
    c.port = int(member_integer(e, "port", c.port));
    c.folder = member_text(e, "folder", c.folder);
    c.last_uid = member_integer(e, "last_uid", c.last_uid);
    c.created = member_text(e, "created", c.created);
    c.uid_validity = member_integer(e, "uid_validity", c.uid_validity);
    c.cursor_email = member_text(e, "cursor_email", c.cursor_email);
    c.cursor_host = member_text(e, "cursor_host", c.cursor_host);
    c.cursor_folder = member_text(e, "cursor_folder", c.cursor_folder);
    const QString stored = member_text(e, "password", QString());
    c.password = deobfuscate(stored);
    // Only a password that was really decoded is written back. Without the second test, a value
    // that cannot be read would be replaced by an empty one and lost for good.
    if (is_machine_keyed(stored) && !c.password.isEmpty())
        protect_in_place(path, file, slug, c.password);
    return c;
}

void save_config(const QString& slug, EmailConfig& cfg)
{
    const QString path = settings_path();
    SettingsFile file = read_settings_file(path);
    refuse_unusable(file, path);
    // The date is set in the caller's object as well, so saving the same settings again keeps the
    // first date.
    if (cfg.created.isEmpty())
        cfg.created = date_format::local_today().toString(Qt::ISODate);
    file.doc[utf8(slug)] = entry_of(cfg); // in place, or last when new
    write_settings_file(path, file.doc);
}

// The permission is checked before the file is touched. save_config checks none itself, so actions
// started by a user must come through here.
void save_mailbox_settings(const Actor& actor, const QString& slug, EmailConfig& cfg)
{
    require_permission(actor, QLatin1String(SETTINGS_PERMISSION), QStringLiteral("change the mailbox settings"));
    save_config(slug, cfg);
}

void save_cursor(const QString& slug, const EmailConfig& checked)
{
    const QString path = settings_path();
    SettingsFile file = read_settings_file(path);
    refuse_unusable(file, path);
    const auto it = file.doc.find(utf8(slug));
    if (it == file.doc.end() || !it->is_object())
        return; // nothing stored to move the cursor of
    // A reference into `file.doc`: the assignments below change the document that is then written.
    // Password, host and the other settings keep their stored values, even where `checked`
    // differs.
    ojson& e = *it;
    e["last_uid"] = checked.last_uid;
    e["uid_validity"] = checked.uid_validity;
    e["cursor_email"] = utf8(checked.cursor_email);
    e["cursor_host"] = utf8(checked.cursor_host);
    e["cursor_folder"] = utf8(checked.cursor_folder);
    write_settings_file(path, file.doc);
}

QString obfuscate(const QString& password)
{
    return password.isEmpty() ? QString() : SecretBox().protect(password);
}

bool is_machine_keyed(const QString& stored) { return !stored.isEmpty() && !SecretBox::is_protected(stored); }

QString deobfuscate(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    try {
        if (SecretBox::is_protected(stored))
            return SecretBox().unprotect(stored);
        // Older files: characters outside the Base64 alphabet are skipped,
        // the padding must be right.
        QByteArray b64;
        for (const QChar ch : stored) {
            const char16_t u = ch.unicode();
            if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
                || u == '=')
                b64.append(char(u));
        }
        // Counted after the skipping: "QU JD" leaves four characters and passes, while "QUJ"
        // leaves three and gives an empty password.
        if (b64.size() % 4 != 0)
            return QString();
        const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return QString();
        // XOR undoes itself, so the same function and key turn the stored bytes back into text.
        const QByteArray plain = xor_bytes(*decoded, machine_key());
        // The wrong key can yield bytes that are not UTF-8. Strict decoding reports them, also a
        // sequence cut off at the end, and the result is empty instead of garbled.
        QStringDecoder utf8_strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8_strict(plain);
        return utf8_strict.hasError() ? QString() : text;
    } catch (const std::exception&) {
        return QString();
    }
}

QByteArray machine_key()
{
    return QCryptographicHash::hash((QLatin1String(kMachineKeyPrefix) + compute_machine_id()).toUtf8(),
                                    QCryptographicHash::Sha256);
}

QByteArray xor_bytes(const QByteArray& data, const QByteArray& key)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    // The key repeats: with 32 key bytes, data byte 32 uses key byte 0 again. An empty key leaves
    // the data unchanged, and the test for it also avoids a division by zero.
    for (qsizetype i = 0; i < data.size(); ++i)
        out[i] = char(data[i] ^ (key.isEmpty() ? 0 : key[i % key.size()]));
    return out;
}

} // namespace inbox
