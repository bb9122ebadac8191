#include "app/services/users/settings.h"

#include "app/services/users/auth.h"
#include "core/platform/errors.h"
#include "core/platform/secret_box.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcSettings, "app.services.settings")

namespace settings_keys {

QString cloud_logo_hash(qint64 company_id)
{
    return QLatin1String(CLOUD_LOGO_HASH_PREFIX) + QString::number(company_id);
}
QString cloud_payqr_hash(qint64 company_id)
{
    return QLatin1String(CLOUD_PAYQR_HASH_PREFIX) + QString::number(company_id);
}

} // namespace settings_keys

namespace {

QString double_text(double d)
{
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    // A float keeps a fractional part, so it reads back as one.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf"))
        && !s.contains(QLatin1String("nan")))
        s += QLatin1String(".0");
    return s;
}

} // namespace

SettingsService::SettingsService(const CompanySession& session, std::shared_ptr<const SecretBox> box)
    : SocietyServiceBase(session), box_(std::move(box))
{
}

const SecretBox& SettingsService::box() const
{
    if (!box_)
        box_ = std::make_shared<const SecretBox>();
    return *box_;
}

bool SettingsService::is_credential_key(const QString& key) { return CREDENTIAL_KEYS.contains(key); }

QString SettingsService::to_text(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: return double_text(value.toDouble());
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    default: return value.toString();
    }
}

std::optional<QString> SettingsService::get(const QString& key, const std::optional<QString>& def) const
{
    const std::optional<Row> row =
        db_.execute(QStringLiteral("SELECT value FROM rwa_settings WHERE company_id=? AND key=?"), {company_id_, key})
            .fetchone();
    if (!row)
        return def;
    if (row->is_null(u"value"))
        return std::nullopt;
    const QString stored = row->text(u"value");
    if (!is_credential_key(key) || stored.isEmpty())
        return stored;

    if (SecretBox::is_protected(stored)) {
        try {
            return box().unprotect(stored);
        } catch (const std::exception&) {
            // Copied from another account, or the key file was replaced: the
            // channel shows as not configured and can be set up again.
            qCWarning(lcSettings).noquote() << "A stored credential could not be read:" << key;
            return def;
        }
    }

    // An older file kept this credential in plain text: protect it in place.
    try {
        const QString protectedText = box().protect(stored);
        Transaction tx(db_);
        tx.execute(QStringLiteral("UPDATE rwa_settings SET value=? WHERE company_id=? AND key=? AND value=?"),
                   {protectedText, company_id_, key, stored});
        tx.commit();
    } catch (const std::exception&) {
        qCWarning(lcSettings).noquote() << "A plain stored credential could not be protected in place:" << key;
    }
    return stored;
}

qint64 SettingsService::get_int(const QString& key, qint64 def) const
{
    const std::optional<QString> v = get(key);
    if (!v || v->isEmpty())
        return def;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = v->trimmed();
    if (!whole.match(t).hasMatch())
        return def;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? n : def;
}

bool SettingsService::get_bool(const QString& key, bool def) const
{
    const std::optional<QString> v = get(key);
    if (!v)
        return def;
    static const QStringList yes = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("yes"),
                                    QStringLiteral("y"), QStringLiteral("on")};
    return yes.contains(v->trimmed().toLower());
}

QString SettingsService::stored_text(const QString& key, const QVariant& value) const
{
    const QString text = to_text(value);
    if (is_credential_key(key) && !text.isEmpty())
        return box().protect(text); // throws rather than fall back to plain text
    return text;
}

void SettingsService::upsert(Transaction& tx, const QString& key, const QString& text) const
{
    tx.execute(QStringLiteral("INSERT INTO rwa_settings(company_id, key, value) VALUES (?,?,?) "
                              "ON CONFLICT(company_id, key) DO UPDATE SET value=excluded.value, "
                              "updated_at=datetime('now')"),
               {company_id_, key, text});
}

bool SettingsService::is_messaging_key(const QString& key)
{
    return key.startsWith(QLatin1String("smtp.")) || key.startsWith(QLatin1String("sms."))
        || key.startsWith(QLatin1String("whatsapp_"));
}

void SettingsService::require_can_write(const QString& key) const
{
    // The channels' settings belong to those who run the broadcasts.
    if (is_messaging_key(key))
        require_permission(actor_, QLatin1String(auth::EDIT_BROADCASTS), QStringLiteral("change the messaging settings"));
    else
        require_permission(actor_, QLatin1String(auth::EDIT_SETTINGS), QStringLiteral("change the society settings"));
}

void SettingsService::set(const QString& key, const QVariant& value) const
{
    require_can_write(key);
    const QString text = stored_text(key, value);
    Transaction tx(db_);
    upsert(tx, key, text);
    tx.commit();
}

void SettingsService::set_many(const Items& items) const
{
    for (const auto& item : items)
        require_can_write(item.first);
    // Protect everything first, so a failure writes nothing.
    QList<QPair<QString, QString>> texts;
    texts.reserve(items.size());
    for (const auto& [key, value] : items)
        texts.append({key, stored_text(key, value)});
    Transaction tx(db_);
    for (const auto& [key, text] : texts)
        upsert(tx, key, text);
    tx.commit();
}

void SettingsService::remove(const QString& key) const
{
    require_can_write(key);
    Transaction tx(db_);
    tx.execute(QStringLiteral("DELETE FROM rwa_settings WHERE company_id=? AND key=?"), {company_id_, key});
    tx.commit();
}

SmtpConfig SettingsService::smtp_config() const
{
    using namespace settings_keys;
    SmtpConfig c;
    c.host = get(QLatin1String(SMTP_HOST)).value_or(QString());
    const qint64 port = get_int(QLatin1String(SMTP_PORT), 465);
    c.port = (port >= 1 && port <= 65535) ? int(port) : 465;
    c.use_ssl = get_bool(QLatin1String(SMTP_USE_SSL), true);
    c.user = get(QLatin1String(SMTP_USER)).value_or(QString());
    c.password = get(QLatin1String(SMTP_PASSWORD)).value_or(QString());
    c.from_name = get(QLatin1String(SMTP_FROM_NAME)).value_or(QString());
    c.from_email = get(QLatin1String(SMTP_FROM_EMAIL)).value_or(QString());
    if (c.from_email.isEmpty())
        c.from_email = c.user;
    return c;
}

SmsConfig SettingsService::sms_config() const
{
    using namespace settings_keys;
    auto or_default = [this](const char* key, const QString& def) {
        const QString v = get(QLatin1String(key)).value_or(QString());
        return v.isEmpty() ? def : v;
    };
    SmsConfig c;
    c.provider = or_default(SMS_PROVIDER, QStringLiteral("fast2sms"));
    c.api_key = or_default(SMS_API_KEY, QString());
    c.sender_id = or_default(SMS_SENDER_ID, QString());
    c.route = or_default(SMS_ROUTE, QStringLiteral("q"));
    return c;
}

QString SettingsService::coded(const char* key, const QStringList& allowed, const QString& fallback) const
{
    const QString v = get(QLatin1String(key)).value_or(QString());
    if (v.isEmpty())
        return fallback;
    const QString code = v.toUpper();
    return allowed.contains(code) ? code : fallback;
}

void SettingsService::set_coded(const char* key, const char* name, const QStringList& allowed, const QString& v) const
{
    require_can_write(QLatin1String(key));
    const QString code = v.toUpper();
    if (!allowed.contains(code))
        throw UserError(QLatin1String(name) + QLatin1String(" must be one of ") + record_fields::quoted_list(allowed));
    set(QLatin1String(key), code);
}

QString SettingsService::unit_type() const
{
    return coded(settings_keys::SOCIETY_UNIT_TYPE, UNIT_TYPES, UNIT_FLAT);
}

void SettingsService::set_unit_type(const QString& v) const
{
    set_coded(settings_keys::SOCIETY_UNIT_TYPE, "unit_type", UNIT_TYPES, v);
}

QString SettingsService::area_unit() const
{
    return coded(settings_keys::SOCIETY_AREA_UNIT, AREA_UNITS, QStringLiteral("SQFT"));
}

void SettingsService::set_area_unit(const QString& v) const
{
    set_coded(settings_keys::SOCIETY_AREA_UNIT, "area_unit", AREA_UNITS, v);
}

QString SettingsService::area_unit_label() const
{
    return AREA_UNIT_LABELS.value(area_unit(), QStringLiteral("sq ft"));
}

QString SettingsService::unit_noun(bool plural) const
{
    QString noun = unit_type() == UNIT_FLAT ? QStringLiteral("Flat") : QStringLiteral("Plot");
    if (plural)
        noun += QLatin1Char('s');
    return noun;
}
