/*
 * Binds the kit's record list to the society's permissions, audit entries and page layout. A page
 * takes its root layout from add_frame or add_tab_frame, adds the bar, the filters, the buttons
 * and the table, and hands its delete functions to deletes_with, which keeps them for
 * delete_question and delete_record. A changed filter choice reloads the page, so refill_ids
 * silences its combo and add_code_filter connects its own last.
 */
#include "app/pages/common/record_list.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/session_host.h"
#include "ui/kit/combo_select.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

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
    // The actor is captured by value because the rules outlive this call; entries go on naming
    // this actor until the rules are built again.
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

QVariant chosen_data(const QComboBox* filter) { return filter->count() > 0 ? filter->currentData() : QVariant(); }

std::optional<qint64> chosen_id(const QComboBox* filter)
{
    const QVariant chosen = chosen_data(filter);
    return chosen.isNull() ? std::nullopt : std::optional<qint64>(chosen.toLongLong());
}

void refill_ids(QComboBox* filter, const QString& all_text, const QVector<std::pair<QString, qint64>>& entries)
{
    // Read before clear() drops it, and kept as the id rather than the position, since entries may
    // move: id 7 at position 2 may come back at position 3.
    const QVariant chosen = chosen_data(filter);
    // Clearing, adding the first entry and choosing again each change the current index, and on a
    // combo wired by add_filter_combo each would reload the page.
    const QSignalBlocker quiet(filter);
    filter->clear();
    filter->addItem(all_text);
    for (const auto& [text, id] : entries)
        filter->addItem(text, id);
    // The first entry added to an empty combo becomes the current one, so all_text stands when
    // nothing was chosen before.
    if (!chosen.isNull())
        select_combo_data(filter, chosen);
}

// The history has not been looked up when this is asked, hence the "If". With "hall", "Main" and
// "bookings" it asks "Delete hall 'Main'?" and warns of bookings on record. The three texts are
// filled in one pass, so a "%3" inside a name stays as typed.
RecordListPage::DeleteQuestion keep_history_question(const QString& thing, const QString& name, const QString& history)
{
    return {QStringLiteral("Delete ") + thing,
            QStringLiteral("Delete %1 '%2'?\n\nIf it has %3 on record this will deactivate it instead.")
                .arg(thing, name, history),
            name};
}

// Exactly one of the two functions runs. An exception from it leaves before the note and the verb,
// so neither reports a change that did not happen.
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

QVBoxLayout* SocietyListPage::add_frame(const CompanySession& session, const QString& title,
                                        const QString& subtitle, const QVector<CountTile>& counts)
{
    set_audit_context(this, session);
    QVBoxLayout* root = page_frame::root_layout(this);
    page_frame::add_header(this, root, title, subtitle);
    if (!counts.isEmpty()) {
        QVector<page_frame::TileSpec> tiles;
        for (const CountTile& c : counts)
            tiles.append({c.label, QStringLiteral("0"), c.status});
        set_tiles(page_frame::add_tiles(this, root, tiles));
    }
    return root;
}

QVBoxLayout* SocietyListPage::add_tab_frame()
{
    // Making the layout with this as parent installs it, which needs a widget that has no layout
    // yet.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 8, 0, 0);
    root->setSpacing(8);
    return root;
}

page_frame::Bar SocietyListPage::add_bar(QVBoxLayout* root, const QString& filter_placeholder)
{
    page_frame::Bar bar(this, root);
    filter_table_by(bar.add_filter(filter_placeholder));
    // Bar holds only pointers, so the copy returned works on the same card and row.
    return bar;
}

QComboBox* SocietyListPage::add_filter_combo(page_frame::Bar& bar)
{
    QComboBox* combo = bar.add_combo();
    // Wired while still empty, so filling it with its signals on reloads the page at the first
    // entry.
    refresh_on(combo, &QComboBox::currentIndexChanged);
    return combo;
}

QComboBox* SocietyListPage::add_code_filter(page_frame::Bar& bar, const QString& all_text, const QStringList& codes)
{
    QComboBox* combo = bar.add_combo();
    combo->addItem(all_text, QVariant());
    for (const QString& code : codes)
        combo->addItem(register_ui::code_label(code), code);
    // Connected after filling, because the first entry moves the index from -1 to 0 and would
    // otherwise reload the page while it is still being built.
    refresh_on(combo, &QComboBox::currentIndexChanged);
    return combo;
}

void SocietyListPage::add_record_buttons(page_frame::Bar& bar, const QString& add_text)
{
    const record_list::Buttons b = record_list::add_buttons(bar, add_text);
    set_actions(b.add, b.edit, b.remove);
}

void SocietyListPage::add_listed_table(QVBoxLayout* root, const QVector<RecordColumn>& columns,
                                       const QString& empty_hint)
{
    // Must come first, as table() below hands the new table to the layout.
    make_table(columns, empty_hint);
    set_summary_label(page_frame::add_table(this, root, table()));
}

void SocietyListPage::deletes_with(std::function<std::optional<DeleteQuestion>(qint64)> question,
                                   std::function<QString(qint64)> remove)
{
    // A second call replaces both functions; what they capture must stay valid as long as the page
    // can call them.
    question_ = std::move(question);
    remove_ = std::move(remove);
}

std::optional<RecordListPage::DeleteQuestion> SocietyListPage::delete_question(qint64 id)
{
    return question_ ? question_(id) : std::nullopt;
}

// With no delete function set, nothing is deleted and the verb is empty.
QString SocietyListPage::delete_record(qint64 id) { return remove_ ? remove_(id) : QString(); }
