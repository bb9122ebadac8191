#pragma once
// What every register screen of one kind of record shares: who acts, the
// permission that governs its writes, the record's name in sentences and
// how an action that went through is written to the audit trail. The
// society's screens fill it in app/pages/common (society_rules), since the
// kit knows nothing of roles or the audit log.

#include "core/platform/actor.h"

#include <QString>

#include <functional>

class QWidget;

struct RecordRules {
    // Records one entry for an action that has committed; must not throw.
    using Audit = std::function<void(const QWidget* where, const QString& action, const QString& entity_type,
                                     qint64 id, const QString& summary)>;

    Actor actor;
    QString permission;
    // The record in sentences: "notice" gives "This notice no longer exists."
    QString thing;
    // The refusal shown to an actor without the permission.
    QString refusal;
    // Action names ("add_<audit_name>") and the audit entity type; both default
    // to the thing.
    QString audit_name;
    QString entity_type;
    Audit audit;

    bool can_write() const { return actor.can(permission); }
    QString gone() const { return QStringLiteral("This %1 no longer exists.").arg(thing); }
    QString action_name() const { return audit_name.isEmpty() ? thing : audit_name; }
    QString audit_type() const { return entity_type.isEmpty() ? action_name() : entity_type; }

    // The refusal in a warning box over w unless the actor may write.
    bool require_write(QWidget* w) const;
    // "delete" gives "delete_notice".
    QString action(const QString& verb) const { return verb + QLatin1Char('_') + action_name(); }
    // One audit entry of that action, when an audit is set.
    void record(const QWidget* where, const QString& action, qint64 id, const QString& summary) const;
};
