#include "app/pages/common/audit_hooks.h"

#include "app/pages/common/session_host.h"

#include <QLoggingCategory>
#include <QObject>
#include <QWidget>

Q_LOGGING_CATEGORY(lcAuditHooks, "app.pages.audit_hooks")

namespace {

// The session a screen was built with, kept as a hidden child so that it goes
// away with the screen.
class AuditContext : public QObject {
public:
    AuditContext(const CompanySession& session, QObject* parent) : QObject(parent), session(session) {}
    CompanySession session;
};

AuditContext* context_on(const QObject* o)
{
    for (QObject* child : o->children()) {
        if (auto* ctx = dynamic_cast<AuditContext*>(child))
            return ctx;
    }
    return nullptr;
}

} // namespace

void set_audit_context(QWidget* page, const CompanySession& session)
{
    if (!page)
        return;
    if (AuditContext* ctx = context_on(page)) {
        ctx->session = session;
        return;
    }
    new AuditContext(session, page);
}

void page_audit(const QWidget* page, const Actor& actor, const QString& action, const QString& entity_type,
                std::optional<qint64> entity_id, const QString& summary, const std::optional<AuditSnapshot>& before,
                const std::optional<AuditSnapshot>& after)
{
    if (!page)
        return;
    try {
        const SessionHost* host = session_host_of(page);

        // The screen's own company first (a tab or dialog inside a screen finds
        // the screen's), then the window's.
        for (const QWidget* w = page; w; w = w->parentWidget()) {
            if (const AuditContext* ctx = context_on(w)) {
                AuditLogService(ctx->session).record(actor, action, entity_type, entity_id, summary, before, after);
                return;
            }
        }
        std::optional<Database> db;
        qint64 company_id = 0;
        if (host) {
            if (!db)
                db = host->host_database();
            if (company_id == 0)
                company_id = host->host_company_id();
        }
        if (!db || company_id == 0)
            return;

        AuditLogService(CompanySession(*db, company_id))
            .record(actor, action, entity_type, entity_id, summary, before, after);
    } catch (const std::exception& e) {
        // The action has committed already; a lost entry must not undo or fail it.
        qCWarning(lcAuditHooks, "Failed to record audit log entry (action=%s): %s", qPrintable(action), e.what());
    } catch (...) {
        qCWarning(lcAuditHooks, "Failed to record audit log entry (action=%s)", qPrintable(action));
    }
}
