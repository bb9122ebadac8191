/*
 * Carries what belongs to this installation from the live books into a prepared restore, then
 * enters the restore in the society's audit log. The registered step first asks whether the live
 * file is a society's. The work itself reads both files' settings into memory, chooses whole
 * groups of settings by comparing the two maps, and writes the chosen groups to the prepared file
 * in one transaction. The audit entry comes after that commit. Nothing is written to the live
 * file, and the prepared one is closed again on every way out.
 */
#include "app/services/society/restore_keep.h"

#include "app/models/rwa_schema.h"
#include "app/services/users/settings.h"
#include "app/services/users/audit.h"
#include "core/books/companies.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>

#include <algorithm>

namespace society_restore {
namespace {

namespace sk = settings_keys;

QString key_of(const char* key) { return QString::fromLatin1(key); }

// Both parts stay QVariants so that a NULL and the stored type pass from one file to the other
// unchanged.
struct StoredSetting {
    QVariant value;
    QVariant updated_at;
};
using StoredSettings = QMap<QString, StoredSetting>;

// A family of settings that travels whole: a credential never lands beside
// another account's host or user.
struct SettingsGroup {
    // A key belongs to the family when it begins with this text.
    QString prefix;
    // Holding any one of these is enough for a file to count as having the account.
    QStringList credentials;
    QStringList left_with_the_books; // keys of the family that stay the set's
};

const QList<SettingsGroup>& messaging_groups()
{
    static const QList<SettingsGroup> groups = {
        {QStringLiteral("smtp."), {key_of(sk::SMTP_PASSWORD)}, {}},
        {QStringLiteral("sms."), {key_of(sk::SMS_API_KEY)}, {}},
        {QStringLiteral("whatsapp_"), {key_of(sk::WHATSAPP_META_ACCESS_TOKEN), key_of(sk::WHATSAPP_AUTH_TOKEN)}, {}},
    };
    return groups;
}

// The link to the portal; where the books' pulls stand is the books' own.
const SettingsGroup& portal_group()
{
    static const SettingsGroup group{QStringLiteral("cloud."), {key_of(sk::CLOUD_SYNC_TOKEN)},
                                     {key_of(sk::CLOUD_LAST_PULLED_AT)}};
    return group;
}

// A missing row, a NULL and an empty text all count as not held, so a credential the user has
// cleared does not make its group travel.
bool holds_value(const StoredSettings& settings, const QString& key)
{
    const auto it = settings.constFind(key);
    return it != settings.cend() && !it->value.isNull() && !it->value.toString().isEmpty();
}

bool holds_any(const StoredSettings& settings, const QStringList& keys)
{
    return std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return holds_value(settings, k); });
}

// Decides both what is deleted from the set and what is copied over it. A key left with the books
// fails here, so the pull cursor is neither removed nor replaced when the rest of "cloud." moves.
bool in_group(const SettingsGroup& group, const QString& key)
{
    return key.startsWith(group.prefix) && !group.left_with_the_books.contains(key);
}

// The schema name is put into the SQL text, since a schema cannot be bound as a parameter; pass
// fixed names only. The company id is bound.
StoredSettings settings_in(Connection& conn, const QString& schema, qint64 company_id)
{
    StoredSettings out;
    // A file without the settings table gives an empty map instead of a failed SELECT, so it
    // simply counts as holding no credentials.
    const QVariant has_table = conn.execute(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND "
                                                           "name = 'rwa_settings'")
                                                .arg(schema))
                                   .scalar();
    if (has_table.isNull())
        return out;
    for (const Row& r : conn.execute(QStringLiteral("SELECT key, value, updated_at FROM %1.rwa_settings WHERE "
                                                    "company_id = ?")
                                         .arg(schema),
                                     {company_id})
                            .rows())
        out.insert(r.text(u"key"), {r[u"value"], r[u"updated_at"]});
    return out;
}

// The society of the restored books: the company row the live one has, else
// the set's first.
qint64 restored_company(const Database& prepared, qint64 company_id)
{
    if (!prepared.execute(QStringLiteral("SELECT 1 FROM companies WHERE id = ?"), {company_id}).scalar().isNull())
        return company_id;
    // A set without any company gives 0, which makes keep_installation() return before it writes
    // anything.
    return companies::first_company_id(prepared).value_or(0);
}

QString restore_file_name(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

void keep_installation(const backup::RestoreInto& into)
{
    const Database prepared = Database::at_path(into.prepared);
    // Runs on every exit, the early return and the throws included, so no connection opened here
    // still holds the prepared file when the step ends.
    const auto closed = qScopeGuard([&] {
        prepared.close_all();
        Database::forget_setup(into.prepared);
    });
    const qint64 target = restored_company(prepared, into.company_id);
    if (target == 0)
        return;

    Connection& conn = prepared.connect();
    // Read as the live file stands: its writes are held, and nothing of it
    // is set up or written here.
    conn.execute(QStringLiteral("ATTACH DATABASE ? AS live_books"), {into.live});
    // "main" is the prepared file on this connection. The two company ids may differ: the live
    // rows are read under the id of the live books, the set's under the target, and all later
    // writes use the target.
    StoredSettings mine;
    StoredSettings theirs;
    try {
        mine = settings_in(conn, QStringLiteral("live_books"), into.company_id);
        theirs = settings_in(conn, QStringLiteral("main"), target);
    } catch (...) {
        // Detached on failure too, before the error goes on to the caller; otherwise the live file
        // would stay attached to this connection.
        conn.execute(QStringLiteral("DETACH DATABASE live_books"));
        throw;
    }
    // The maps now hold all that is needed, so the writes below run with the live file no longer
    // attached.
    conn.execute(QStringLiteral("DETACH DATABASE live_books"));

    QList<const SettingsGroup*> kept;
    const SettingsGroup& portal = portal_group();
    // A slug missing on either side does not block the link. With "green" live and none in the set
    // the live link is kept; with "green" live and "lake" in the set, the set's link stays.
    const QString slug = key_of(sk::CLOUD_SOCIETY_SLUG);
    // A set that names another society on the portal keeps its own link.
    const bool same_society =
        !holds_value(theirs, slug) || !holds_value(mine, slug) || theirs[slug].value == mine[slug].value;
    if (holds_any(mine, portal.credentials) && same_society)
        kept << &portal;
    // The set's own account wins: if it holds even one of the two WhatsApp credentials, its whole
    // group stays, although the live books may hold both.
    for (const SettingsGroup& group : messaging_groups())
        if (holds_any(mine, group.credentials) && !holds_any(theirs, group.credentials))
            kept << &group;

    if (!kept.isEmpty()) {
        Transaction tx(conn);
        for (const SettingsGroup* group : std::as_const(kept)) {
            // The set's rows of the family go first. A key the live books lack would otherwise
            // survive and mix the set's account with the one copied in.
            for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
                if (in_group(*group, it.key()))
                    tx.execute(QStringLiteral("DELETE FROM rwa_settings WHERE company_id = ? AND key = ?"), {target, it.key()});
            // A copied row keeps its own time of change; only a row stored without one gets the
            // present time. The upsert needs company_id and key to be unique together.
            for (auto it = mine.cbegin(); it != mine.cend(); ++it)
                if (in_group(*group, it.key()))
                    tx.execute(QStringLiteral("INSERT INTO rwa_settings (company_id, key, value, updated_at) VALUES "
                                              "(?, ?, ?, COALESCE(?, datetime('now'))) ON CONFLICT(company_id, key) DO "
                                              "UPDATE SET value = excluded.value, updated_at = excluded.updated_at"),
                               {target, it.key(), it->value, it->updated_at});
        }
        tx.commit();
    }

    // The entry names its user only when the restored books know them.
    Actor who = into.actor;
    // If user 7 was added after the backup was made, the restored books have no row 7 and the
    // entry carries 0. Only the id is cleared; the rest of the actor is recorded as given.
    if (who.user_id != 0
        && prepared.execute(QStringLiteral("SELECT 1 FROM rwa_users WHERE id = ?"), {who.user_id}).scalar().isNull())
        who.user_id = 0;
    const QString summary = QStringLiteral("Restored the backup %1; the books as they were before it are in the safety "
                                           "copy %2.")
                                .arg(restore_file_name(into.backup), restore_file_name(into.safety_copy));
    const AuditSnapshot after = {{QStringLiteral("backup"), QDir::toNativeSeparators(into.backup)},
                                 {QStringLiteral("safety_copy"), QDir::toNativeSeparators(into.safety_copy)}};
    // A refused entry fails the step. The settings are already committed to the prepared file by
    // then, so this throw does not take them back.
    if (!AuditLogService(CompanySession(prepared, target))
             .record(who, QString::fromLatin1(RESTORE_ACTION), QStringLiteral("backup"), std::nullopt, summary,
                     std::nullopt, after))
        throw UserError(QStringLiteral("the restore could not be entered in the society's audit log."));
}

void keep_installation_on_restore()
{
    // The live file decides, not the set: a company file that is not a society's goes through its
    // restore without this step's work.
    backup::register_restore_step(QStringLiteral("society"), [](const backup::RestoreInto& into) {
        if (is_society_file(Database::at_path(into.live)))
            keep_installation(into);
    });
}

} // namespace society_restore
