#pragma once
// The one-line audit call of society screens after a successful action.

#include "core/books/company_session.h"
#include "app/services/users/audit.h"

#include <optional>

class QObject;
class QWidget;

// Records an audit entry for an action of `actor` that has already committed;
// the entry names the actor's user (a system actor by its name, nobody known:
// no entry). The books come from the page (when it is a SessionHost-less
// screen carrying them, see set_audit_context) or from its host. Never throws and never fails the caller's action.
void page_audit(const QWidget* page, const Actor& actor, const QString& action, const QString& entity_type = {},
                std::optional<qint64> entity_id = std::nullopt, const QString& summary = {},
                const std::optional<AuditSnapshot>& before = std::nullopt,
                const std::optional<AuditSnapshot>& after = std::nullopt);

// Screens keep the session they were built with: storing it on the widget lets
// page_audit find their books when the screen is not (yet) inside a society
// window.
void set_audit_context(QWidget* page, const CompanySession& session);
