/*
 * Writes and reads the society's audit log. A write goes through an overload of record, which
 * decides whether the action may be logged, and then write_entry, which masks the snapshots with
 * redact, turns them into JSON with jsonify and inserts one row. Reading joins two sources: rows
 * of rwa_audit_log and, through the SQL of books_entries, vouchers cancelled or edited in the
 * books; the sign of an id tells which source it came from. The table in action_permission is the
 * vocabulary for signed-in users, so a new screen action must be entered there before it can be
 * logged.
 */
#include "app/services/users/audit.h"

#include "app/services/users/auth.h"
#include "core/platform/errors.h"
#include "core/platform/json_text.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcAudit, "app.services.audit")

namespace {

// One nesting limit for masking and for the JSON writer. Both read it from here, so they cannot
// drift apart.
constexpr int kMaxDepth = 64;
// Stored in place of a snapshot that has no JSON form, so the entry itself is still written and
// the column still holds valid JSON.
const QString kUnserialisable = QStringLiteral("{\"_unserialisable\": true}");

// --- masking --------------------------------------------------------------

QStringList key_words(const QString& key)
{
    // The key is lower-cased first, so the pattern needs no capitals: "Owner-PAN no" gives
    // "owner", "pan" and "no".
    static const QRegularExpression sep(QStringLiteral("[^a-z0-9]+"));
    return key.toLower().split(sep, Qt::SkipEmptyParts);
}

bool is_secret_key(const QString& key)
{
    const QString k = key.toLower();
    // These parts count anywhere in the key, so "smtp_password_old" is a secret too.
    for (const char* part : {"password", "passwd", "secret", "token", "api_key", "apikey", "private_key"})
        if (k.contains(QLatin1String(part)))
            return true;
    // Short words must stand alone. As a substring, "otp" would also match "footpath_area" and
    // hide a harmless value.
    for (const QString& w : key_words(key))
        if (w == QLatin1String("pwd") || w == QLatin1String("otp"))
            return true;
    return false;
}

bool is_identity_key(const QString& key)
{
    const QString k = key.toLower();
    // Long enough to be matched anywhere in the key, for example in "bank_account_number".
    for (const char* part : {"kyc_id_number", "id_number", "account_no", "account_number"})
        if (k.contains(QLatin1String(part)))
            return true;
    // Whole words again: "pan" is also part of "company", and a substring test would cut every
    // company name down to four characters.
    for (const QString& w : key_words(key))
        if (w == QLatin1String("aadhaar") || w == QLatin1String("aadhar") || w == QLatin1String("pan")
            || w == QLatin1String("passport"))
            return true;
    return false;
}

// Declared ahead because redact_pairs and redact_value call each other for nested snapshots.
QVariant redact_value(const QString& key, const QVariant& v, int depth);

// Rebuilds the list pair by pair, so the order of the names, which shows in the stored JSON,
// survives the masking.
AuditSnapshot redact_pairs(const AuditSnapshot& s, int depth)
{
    AuditSnapshot out;
    out.reserve(s.size());
    for (const auto& [k, v] : s)
        out.append({k, redact_value(k, v, depth + 1)});
    return out;
}

// The order of the tests matters. A secret key is tested before the containers, so a whole map
// under "token" becomes one "***"; identity keys are tested last, on single values, so a list
// under such a key is first taken apart.
QVariant redact_value(const QString& key, const QVariant& v, int depth)
{
    // A null stays null, so the log still shows that there was no value. The depth test ends the
    // recursion.
    if (!v.isValid() || v.isNull() || depth > kMaxDepth)
        return v;
    if (is_secret_key(key))
        return QStringLiteral("***");
    // A type registered by the program gets its id at run time and cannot be a case label, so it
    // is tested before the switch.
    if (v.metaType() == QMetaType::fromType<AuditSnapshot>())
        return QVariant::fromValue(redact_pairs(v.value<AuditSnapshot>(), depth));
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        // A copy: the caller's snapshot keeps its real values.
        QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            it.value() = redact_value(it.key(), it.value(), depth + 1);
        return m;
    }
    case QMetaType::QVariantHash: {
        QVariantHash h = v.toHash();
        for (auto it = h.begin(); it != h.end(); ++it)
            it.value() = redact_value(it.key(), it.value(), depth + 1);
        return h;
    }
    // Converting to a map adds no nesting level, so the depth is passed on unchanged. The result
    // stays a QVariantMap.
    case QMetaType::QJsonObject: return redact_value(key, v.toJsonObject().toVariantMap(), depth);
    case QMetaType::QJsonArray: return redact_value(key, v.toJsonArray().toVariantList(), depth);
    case QMetaType::QVariantList: {
        QVariantList l = v.toList();
        // Items have no name of their own and take the list's: "account_no" with "12345678" and
        // "987" gives "****5678" and "987".
        for (QVariant& item : l)
            item = redact_value(key, item, depth + 1);
        return l;
    }
    default: break;
    }
    if (is_identity_key(key)) {
        // The result is text even when the value was a number. "ABCDE1234F" becomes "****234F"; a
        // text of four characters or fewer is kept whole.
        const QString text = json_text::plain_text(v);
        return text.size() > 4 ? QStringLiteral("****") + text.right(4) : text;
    }
    return v;
}

// A column the query did not select and a column holding NULL both read as no value, which lets
// to_entry serve queries with different column lists.
std::optional<qint64> optional_id(const Row& r, QStringView column)
{
    if (!r.has(column) || r.is_null(column))
        return std::nullopt;
    return r.integer(column);
}

std::optional<QString> optional_text(const Row& r, QStringView column)
{
    if (!r.has(column) || r.is_null(column))
        return std::nullopt;
    return r.text(column);
}

// Shared by list, which selects neither the company nor the snapshots, and detail, which selects
// every column.
AuditEntry to_entry(const Row& r)
{
    AuditEntry e;
    e.id = r.integer(u"id");
    // Missing in the rows of list, which fills the company in itself.
    if (r.has(u"company_id"))
        e.company_id = r.integer(u"company_id");
    e.user_id = optional_id(r, u"user_id");
    e.username = r.text(u"username");
    e.action = r.text(u"action");
    e.entity_type = r.text(u"entity_type");
    e.entity_id = optional_id(r, u"entity_id");
    e.summary = r.text(u"summary");
    e.before_json = optional_text(r, u"before_json");
    e.after_json = optional_text(r, u"after_json");
    e.at = r.text(u"at");
    return e;
}

// "YYYY-MM-DD" or a UTC time in the stored form; "T" and "Z" are accepted.
QString normalised_since(const QString& since)
{
    QString s = since.trimmed();
    if (s.isEmpty())
        return s;
    // A bare date is kept as it is. Compared as text, "2024-05-01" sorts before "2024-05-01
    // 00:00:00", so the filter takes in the whole of that day.
    if (s.size() == 10 && QDate::fromString(s, QStringLiteral("yyyy-MM-dd")).isValid())
        return s;
    // The stored times have a blank between date and time, and the comparison is by text, so
    // "2024-05-01T10:00:00Z" must become "2024-05-01 10:00:00".
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (s.endsWith(QLatin1Char('Z')))
        s.chop(1);
    if (s.size() == 19 && QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        return s;
    // Quotes what the user typed, not the text changed above. The error leaves through list.
    throw UserError(QStringLiteral("'%1' is not a date; use YYYY-MM-DD.").arg(since.trimmed()));
}

// The books' own audit of vouchers cancelled and edited, on whatever road
// (the Day Book, the voucher form), shaped as the society's entries. Its ids
// are negated so they never meet the society log's own.
QString books_entries(const QString& columns)
{
    // json_extract raises an error on malformed JSON, and one such row would fail the whole query.
    // The json_valid test turns it into NULL instead.
    const QString reason = QStringLiteral("CASE WHEN json_valid(a.old_data) THEN json_extract(a.old_data, '$.reason') END");
    // Three sources in turn: the number saved with the old data, the voucher's present number, and
    // last "#" with the record id, so an entry whose voucher is gone still reads as "#42".
    const QString number =
        QStringLiteral("COALESCE(CASE WHEN json_valid(a.old_data) THEN json_extract(a.old_data, '$.voucher_number') END, "
                       "(SELECT v.voucher_number FROM vouchers v WHERE v.id = a.record_id), '#' || a.record_id)");
    // The outer SELECT lets callers add a WHERE on the renamed columns. The LEFT JOIN keeps
    // entries whose user no longer exists, shown as "user #7". An empty reason becomes NULL and
    // takes its colon with it: "Cancelled V-12" against "Cancelled V-12: duplicate". The three
    // arguments are filled in by one arg call, so a percent sign inside one is not expanded again.
    return QStringLiteral(
               "SELECT %1 FROM (SELECT -a.id AS id, a.company_id, a.user_id, "
               "COALESCE(u.username, CASE WHEN a.user_id IS NULL THEN 'system' ELSE 'user #' || a.user_id END) "
               "AS username, CASE a.action WHEN 'CANCEL' THEN 'cancel_voucher' ELSE 'edit_voucher' END AS action, "
               "'voucher' AS entity_type, a.record_id AS entity_id, "
               "CASE a.action WHEN 'CANCEL' THEN 'Cancelled ' || %3 || COALESCE(': ' || NULLIF(%2, ''), '') "
               "ELSE 'Edited ' || %3 END AS summary, "
               "a.old_data AS before_json, a.new_data AS after_json, a.timestamp AS at "
               "FROM audit_log a LEFT JOIN rwa_users u ON u.id = a.user_id AND u.company_id = a.company_id "
               "WHERE a.table_name = 'vouchers' AND a.action IN ('CANCEL', 'EDIT', 'EDIT_CONSTRAINED'))")
        .arg(columns, reason, number);
}

// UNION ALL matches columns by position, not by name, so both halves of the query in list are
// built from this one text.
const QString ENTRY_COLUMNS =
    QStringLiteral("id, company_id, user_id, username, action, entity_type, entity_id, summary, before_json, "
                   "after_json, at");

} // namespace

AuditLogService::AuditLogService(const CompanySession& session)
    : session_(session), db_(session.db), company_id_(session.company_id)
{
}

QVariant AuditLogService::jsonify(const std::optional<AuditSnapshot>& snapshot)
{
    // A null variant marks "no snapshot", which differs from an empty snapshot that was given.
    if (!snapshot)
        return QVariant();
    json_text::Options options;
    options.max_depth = kMaxDepth;
    try {
        // Just the missing JSON form is handled here; any other exception goes on to write_entry,
        // which logs it.
        return json_text::dumps(*snapshot, options);
    } catch (const json_text::Unserialisable&) {
        return kUnserialisable;
    }
}

AuditSnapshot AuditLogService::redact(const AuditSnapshot& snapshot) { return redact_pairs(snapshot, 0); }

namespace {

// Written only by UserService, never through record.
const QSet<QString>& users_service_actions()
{
    // None of these names is in the table of action_permission either, so a signed-in user would
    // be refused in any case. The set is what stops system actors and calls without a session.
    static const QSet<QString> actions = {
        QStringLiteral("sign_in"),  QStringLiteral("sign_in_failed"), QStringLiteral("change_password"),
        QStringLiteral("add_user"), QStringLiteral("update_user"),    QStringLiteral("disable_user"),
        QStringLiteral("enable_user")};
    return actions;
}

// Logs the action's name alone; the summary and the snapshots may hold personal data and stay out
// of the program log.
void refused_entry(const QString& action)
{
    qCWarning(lcAudit).noquote()
        << QStringLiteral("Audit log entry refused (action=%1): not an action this user may record").arg(action);
}

} // namespace

// A lookup in a table built once, on the first call. The text must match exactly, case included.
std::optional<QString> AuditLogService::action_permission(const QString& action)
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // A permission may appear in several calls, but an action belongs in one: a second insert
        // of the same action would replace the first permission.
        auto add = [&t](const char* permission, std::initializer_list<const char*> actions) {
            for (const char* a : actions)
                t.insert(QLatin1String(a), QLatin1String(permission));
        };
        add(auth::EDIT_FLATS, {"add_flat", "update_flat", "deactivate_flat", "reactivate_flat"});
        add(auth::EDIT_MEMBERS, {"add_member", "update_member", "deactivate_member", "reactivate_member",
                                 "link_member", "unlink_member", "approve_signup", "reject_signup",
                                 "edit_approve_signup"});
        add(auth::EDIT_SETTINGS, {"update_settings", "update_payment_settings", "upload_logo", "remove_logo",
                                  "upload_payqr", "remove_payqr", "restore_backup"});
        add(auth::EDIT_BROADCASTS, {"add_broadcast", "update_broadcast", "delete_broadcast"});
        add(auth::SEND_BROADCASTS, {"send_broadcast", "send_payment_reminders", "send_invoices"});
        add(auth::MANAGE_BILLING, {"auto_billing_run", "save_billing_schedule", "save_late_fee_rule",
                                   "save_flat_billing", "add_invoice_template", "update_invoice_template",
                                   "delete_invoice_template"});
        add(auth::EDIT_ACCOUNTS, {"record_demand_payment", "settle_demand_from_advance", "dispute_demand",
                                  "clear_demand_dispute", "adjust_demand", "write_off_demand", "cancel_demand"});
        // The store's catalogue and suppliers.
        add(auth::EDIT_ACCOUNTS, {"add_store_item", "update_store_item", "add_store_supplier", "update_store_supplier"});
        // Deciding on an adjustment has its own permission, apart from "adjust_demand" above, so a
        // role can hold one without the other.
        add(auth::APPROVE_ADJUSTMENTS, {"approve_adjustment", "reject_adjustment"});
        add(auth::EDIT_ASSETS, {"add_asset", "update_asset", "deactivate_asset", "delete_asset", "add_amc",
                                "update_amc", "delete_amc"});
        add(auth::EDIT_VENDORS,
            {"add_vendor", "update_vendor", "deactivate_vendor", "reactivate_vendor", "delete_vendor"});
        add(auth::EDIT_DOCUMENTS, {"add_document", "update_document", "delete_document"});
        add(auth::EDIT_FACILITIES, {"add_facility", "update_facility", "delete_facility", "deactivate_facility",
                                    "add_booking", "update_booking", "cancel_booking", "delete_booking"});
        add(auth::EDIT_NOTICES, {"add_notice", "update_notice", "delete_notice"});
        add(auth::EDIT_COMPLAINTS, {"add_complaint", "update_complaint", "update_complaint_status", "delete_complaint"});
        add(auth::EDIT_POLLS, {"add_poll", "update_poll", "update_poll_status", "delete_poll"});
        add(auth::EDIT_MEMBERS, {"approve_profile_request", "reject_profile_request", "upload_verification_document",
                                 "send_diagnostics"});
        add(auth::EDIT_VISITORS, {"add_visitor_pass", "update_visitor_pass", "mark_visitor_entered",
                                  "mark_visitor_exited", "delete_visitor_pass"});
        return t;
    }();
    // No match is an answer too: record refuses a signed-in user's entry for an action not listed
    // here.
    const auto it = table.constFind(action);
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

bool AuditLogService::record(const std::optional<AuthSession>& session, const QString& action,
                             const QString& entity_type, std::optional<qint64> entity_id, const QString& summary,
                             const std::optional<AuditSnapshot>& before,
                             const std::optional<AuditSnapshot>& after) const noexcept
{
    try {
        // A session is turned into its actor, so the permission test exists once, in the overload
        // below.
        if (session)
            return record(session->actor(), action, entity_type, entity_id, summary, before, after);
        // Without a session there is no role to ask, so the action is held against this set alone.
        if (users_service_actions().contains(action)) {
            refused_entry(action);
            return false;
        }
        return write_entry(std::nullopt, QStringLiteral(""), action, entity_type, entity_id, summary, before, after);
    } catch (...) {
        return false;
    }
}

bool AuditLogService::record(const Actor& actor, const QString& action, const QString& entity_type,
                             std::optional<qint64> entity_id, const QString& summary,
                             const std::optional<AuditSnapshot>& before,
                             const std::optional<AuditSnapshot>& after) const noexcept
{
    try {
        // Applies to system actors as well, before any permission is looked at.
        bool allowed = !users_service_actions().contains(action);
        if (allowed && !actor.is_system) {
            // The owner of books without users may do anything, but only what
            // the program's vocabulary names.
            const std::optional<QString> permission = action_permission(action);
            // An action without a permission fails here before the actor is asked, even if that
            // actor may do everything.
            allowed = permission && actor.can(*permission);
        }
        if (!allowed) {
            refused_entry(action);
            return false;
        }
        // Id 0 means no user. The column is then left NULL and the entry is known by its name
        // alone.
        const std::optional<qint64> user_id =
            actor.user_id != 0 ? std::optional<qint64>(actor.user_id) : std::nullopt;
        return write_entry(user_id, actor.name, action, entity_type, entity_id, summary, before, after);
    } catch (...) {
        return false;
    }
}

bool AuditLogService::write_entry(std::optional<qint64> user_id, const QString& username, const QString& action,
                                  const QString& entity_type, std::optional<qint64> entity_id,
                                  const QString& summary, const std::optional<AuditSnapshot>& before,
                                  const std::optional<AuditSnapshot>& after) const noexcept
{
    // The function is noexcept, so an escaping exception would end the program. The inner block
    // logs what went wrong; the outer one catches a failure of that logging.
    try {
        try {
            // Caught below like a database error, so a blank action ends as a log line and a false
            // result.
            if (action.trimmed().isEmpty())
                throw std::invalid_argument("an audit entry needs an action");
            // Masking comes first because it needs the keys, which are plain text once the JSON is
            // made.
            auto snapshot = [](const std::optional<AuditSnapshot>& s) { return s ? jsonify(redact(*s)) : QVariant(); };
            // In the order of the INSERT's columns. Null texts become "", so only ids and
            // snapshots can be NULL.
            const QVariantList values = {
                company_id_,
                user_id ? QVariant(*user_id) : QVariant(),
                username.isNull() ? QStringLiteral("") : username,
                action,
                entity_type.isNull() ? QStringLiteral("") : entity_type,
                entity_id ? QVariant(*entity_id) : QVariant(),
                summary.isNull() ? QStringLiteral("") : summary,
                snapshot(before),
                snapshot(after),
            };
            // Opened after the values are ready, so masking and JSON work do not lengthen it. The
            // INSERT names neither id nor at; the table supplies both.
            Transaction tx(db_);
            tx.execute(QStringLiteral("INSERT INTO rwa_audit_log(company_id, user_id, username, action, entity_type, "
                                      "entity_id, summary, before_json, after_json) VALUES (?,?,?,?,?,?,?,?,?)"),
                       values);
            tx.commit();
            return true;
        } catch (const std::exception& e) {
            qCCritical(lcAudit).noquote()
                << QStringLiteral("Failed to record audit log entry (action=%1)").arg(action) << "-" << error_text(e);
        } catch (...) {
            qCCritical(lcAudit).noquote() << QStringLiteral("Failed to record audit log entry (action=%1)").arg(action);
        }
    } catch (...) {
        // Even the log line failed; the caller's action still stands.
    }
    return false;
}

QList<AuditEntry> AuditLogService::list(const AuditFilter& filter) const
{
    // The society's entries and the books' voucher cancellations and edits:
    // an auditor reads both in one list.
    QString sql = QStringLiteral("SELECT id, user_id, username, action, entity_type, entity_id, summary, at FROM "
                                 "(SELECT %1 FROM rwa_audit_log UNION ALL %2) WHERE company_id=?")
                      .arg(ENTRY_COLUMNS, books_entries(ENTRY_COLUMNS));
    // The values must follow the order of the question marks: company, the filters as they are
    // added, and the limit last.
    QVariantList params = {company_id_};
    // Each filter adds fixed SQL text and binds the user's value, so quotes in a search text do no
    // harm to the statement.
    if (!filter.action_substr.isEmpty()) {
        sql += QStringLiteral(" AND action LIKE ?");
        params << QString(QLatin1Char('%') + filter.action_substr + QLatin1Char('%'));
    }
    if (!filter.username.isEmpty()) {
        sql += QStringLiteral(" AND username = ?");
        params << filter.username;
    }
    if (!filter.entity_type.isEmpty()) {
        sql += QStringLiteral(" AND entity_type = ?");
        params << filter.entity_type;
    }
    // A date that cannot be read throws here, before the query runs.
    const QString since = normalised_since(filter.since);
    if (!since.isEmpty()) {
        // Stored times sort by text in the same order as by time.
        sql += QStringLiteral(" AND at >= ?");
        params << since;
    }
    // The id settles entries of the same second: 12, 11, -5, -6, so the society's own come before
    // the books'.
    sql += QStringLiteral(" ORDER BY at DESC, id DESC LIMIT ?");
    params << filter.limit;

    QList<AuditEntry> out;
    for (const Row& r : db_.execute(sql, params).rows()) {
        AuditEntry e = to_entry(r);
        // The WHERE has already limited the rows to this company.
        e.company_id = company_id_;
        out.append(std::move(e));
    }
    return out;
}

std::optional<AuditEntry> AuditLogService::detail(qint64 log_id) const
{
    // A negative id is one of the books' own entries.
    const QString sql = log_id < 0 ? books_entries(ENTRY_COLUMNS) + QStringLiteral(" WHERE id=? AND company_id=?")
                                   : QStringLiteral("SELECT * FROM rwa_audit_log WHERE id=? AND company_id=?");
    // The id is passed with its sign, since books_entries negates its ids too. An id of another
    // company finds nothing.
    const std::optional<Row> r = db_.execute(sql, {log_id, company_id_}).fetchone();
    if (!r)
        return std::nullopt;
    return to_entry(*r);
}

// DISTINCT stands outside the union because one user may appear in both sources. Entries without a
// user name are left out.
QStringList AuditLogService::distinct_users() const
{
    QStringList out;
    for (const Row& r : db_.execute(QStringLiteral("SELECT DISTINCT username FROM (SELECT company_id, username "
                                                   "FROM rwa_audit_log UNION ALL %1) WHERE company_id=? "
                                                   "AND username<>'' ORDER BY username")
                                        .arg(books_entries(QStringLiteral("company_id, username"))),
                                    {company_id_})
                            .rows())
        out << r.text(u"username");
    return out;
}
