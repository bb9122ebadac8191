#pragma once
// The one-line audit call of society screens after a successful action.

#include "app/services/users/audit.h"

#include <optional>

class QObject;
class QWidget;

// Records an audit entry for an action of `actor` that has already committed;
// the entry names the actor's user (a system actor by its name, nobody known:
// no entry). The database and company id come from the page (when it is a
// SessionHost-less screen carrying them, see set_audit_context) or from its
// host. Never throws and never fails the caller's action.
void page_audit(const QWidget* page, const Actor& actor, const QString& action, const QString& entity_type = {},
                std::optional<qint64> entity_id = std::nullopt, const QString& summary = {},
                const std::optional<AuditSnapshot>& before = std::nullopt,
                const std::optional<AuditSnapshot>& after = std::nullopt);

// Screens keep the database and company id they were built with: storing them
// on the widget lets page_audit find them when the screen is not (yet) inside a
// society window.
void set_audit_context(QWidget* page, const Database& db, qint64 company_id);
