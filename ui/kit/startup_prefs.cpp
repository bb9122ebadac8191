/*
 * Reads stored start-up preferences leniently, so a value of an unexpected type gives a plain
 * answer instead of an error.
 */
#include "ui/kit/startup_prefs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace startup_prompts {

// Only emptiness counts for a text: "0" and "false" are both true.
bool truthy(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
        return !value.toArray().isEmpty();
    case QJsonValue::Object:
        return !value.toObject().isEmpty();
    default:
        return false;
    }
}

bool setup_wizard_due(const QJsonValue& setup_wizard_done) { return !truthy(setup_wizard_done); }

namespace {

QStringList pending_slugs(const QJsonValue& pending)
{
    QStringList out;
    // toArray gives an empty array for anything that is not one. Empty texts are dropped here, so
    // an empty slug is never pending.
    for (const QJsonValue& v : pending.toArray())
        if (v.isString() && !v.toString().isEmpty())
            out << v.toString();
    return out;
}

} // namespace

bool setup_wizard_due(const QJsonValue& setup_wizard_done, const QJsonValue& pending, const QString& slug)
{
    return setup_wizard_due(setup_wizard_done) || pending_slugs(pending).contains(slug);
}

QJsonValue with_pending(const QJsonValue& pending, const QString& slug, bool pending_now)
{
    QStringList slugs = pending_slugs(pending);
    // Removing first keeps the slug from appearing twice: adding a to [a, b] gives [b, a].
    slugs.removeAll(slug);
    if (pending_now && !slug.isEmpty())
        slugs << slug;
    return QJsonArray::fromStringList(slugs);
}

int reminder_threshold_days(const QJsonValue& stored) { return backup_reminder::reminder_threshold_days(stored); }

} // namespace startup_prompts
