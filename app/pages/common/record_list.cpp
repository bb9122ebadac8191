#include "app/pages/common/record_list.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/session_host.h"

RecordRules society_rules(const Actor& actor, const char* permission, const QString& thing, const QString& audit_name,
                          const QString& entity_type)
{
    RecordRules r;
    r.actor = actor;
    r.permission = QString::fromLatin1(permission);
    r.thing = thing;
    r.refusal = permission_refusal(r.permission);
    r.audit_name = audit_name;
    r.entity_type = entity_type;
    r.audit = [actor](const QWidget* where, const QString& action, const QString& type, qint64 id,
                      const QString& summary) {
        page_audit(where, actor, action, type, id, summary);
    };
    return r;
}

namespace record_list {

Buttons add_buttons(page_frame::Bar& bar, const QString& add_text, bool with_delete)
{
    Buttons b;
    b.add = bar.add_button(add_text);
    b.edit = bar.add_button(QStringLiteral("Edit"));
    if (with_delete)
        b.remove = bar.add_button(QStringLiteral("Delete"));
    return b;
}

} // namespace record_list
