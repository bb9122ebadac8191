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

RecordListPage::DeleteQuestion keep_history_question(const QString& thing, const QString& name, const QString& history)
{
    return {QStringLiteral("Delete ") + thing,
            QStringLiteral("Delete %1 '%2'?\n\nIf it has %3 on record this will deactivate it instead.")
                .arg(thing, name, history),
            name};
}

QString delete_or_deactivate(QWidget* page, bool has_history, const std::function<void()>& remove,
                             const std::function<void()>& deactivate, const QString& name, const QString& history)
{
    if (!has_history) {
        remove();
        return QStringLiteral("delete");
    }
    // The history stays: the record leaves the active list only.
    deactivate();
    tell_plain(page, QStringLiteral("Deactivated"),
               QStringLiteral("'%1' has %2 on record, so it was deactivated rather than deleted.").arg(name, history));
    return QStringLiteral("deactivate");
}

} // namespace record_list
