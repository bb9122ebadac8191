/*
 * Builds the form for one complaint ticket and turns its contents back into a new record or a set
 * of changes. The constructor makes the two link combos itself, since they need the flat and owner
 * lists, and describes the plain fields to build_form. current_values gathers both kinds into one
 * Values, from which write_new and write_edit start. loaded_ holds the values last known to be
 * stored: it is taken once the form is filled and renewed after a successful write, and write_edit
 * measures the links against it.
 */
#include "app/pages/community/complaint_dialog.h"

#include "app/pages/common/register_common.h"
#include "ui/kit/combo_select.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using register_ui::INPUT_HEIGHT;

namespace {

QComboBox* combo(QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setFixedHeight(INPUT_HEIGHT);
    return c;
}

// "(none)" first, then the active entries; a stored link to one that is not
// among them stays as an extra "(inactive)" entry.
template <class Record, class Label>
QComboBox* link_combo(QWidget* parent, const QString& none, const QVector<Record>& rows, const std::optional<qint64>& stored,
                      Label label, const std::function<QString()>& stored_label)
{
    QComboBox* c = combo(parent);
    // The entry carries an empty QVariant, which id_of later turns back into "no link".
    c->addItem(none, QVariant());
    for (const Record& r : rows)
        c->addItem(label(r), r.id);
    // A stored id that can't be selected gets an entry of its own. With entries 3 and 5 and a
    // stored 7, entry 7 is appended and made current, so a save without touching the combo still
    // reads 7. stored_label runs only in this branch, which is why the callers' lambdas may
    // dereference their optional id.
    if (stored && !select_combo_data(c, *stored)) {
        c->addItem(stored_label() + QStringLiteral("  (inactive)"), *stored);
        c->setCurrentIndex(c->count() - 1);
    }
    return c;
}

// Maps combo data to a link: the null of the "(none)" entry becomes nullopt, anything else its
// number. Testing for null first matters because toLongLong() would turn an empty QVariant into 0,
// an id like any other.
std::optional<qint64> id_of(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

} // namespace

ComplaintDialog::ComplaintDialog(const ComplaintsService& complaints, const FlatsService& flats,
                                 const OwnersService& owners, const RecordRules& rules,
                                 std::optional<qint64> complaint_id, QWidget* parent)
    : ServiceFormDialog(complaints, &ComplaintsService::get, rules, complaint_id, QStringLiteral("Complaint"), parent)
{
    setMinimumWidth(540);

    const ComplaintRecord r = shown();
    auto* flat = link_combo(
        this, QStringLiteral("(no flat)"), flats.list_flats(true), r.flat_id,
        [](const FlatListRow& f) { return f.flat_no; },
        [&] {
            // The flat is looked up on its own because the list above leaves it out. If the
            // look-up finds nothing either, the entry reads by number, such as "#12".
            const std::optional<FlatRecord> f = flats.get_flat(*r.flat_id);
            return f ? f->flat_no : QStringLiteral("#%1").arg(*r.flat_id);
        });
    auto* raised_by = link_combo(
        this, QStringLiteral("(not recorded)"), owners.list_owners(true), r.raised_by_owner,
        [](const OwnerListRow& o) { return o.name; },
        [&] {
            const std::optional<OwnerRecord> o = owners.get_owner(*r.raised_by_owner);
            return o ? o->name : QStringLiteral("#%1").arg(*r.raised_by_owner);
        });
    using Record = ComplaintRecord;
    using Edit = ComplaintEdit;
    summarise_by(QStringLiteral("title"));
    // The two link rows name no value member, so current_values reads them by key. The title names
    // no edit member, so write_edit puts it into the edit itself.
    QFormLayout* form = build_form(
        {{.key = QStringLiteral("flat_id"), .label = QStringLiteral("Flat"), .own = flat},
         {.key = QStringLiteral("raised_by_owner"), .label = QStringLiteral("Raised by"), .own = raised_by},
         {.key = QStringLiteral("title"), .label = QStringLiteral("Title *"), .stored = &Record::title,
          .value = &Values::title, .placeholder = QStringLiteral("e.g. Leaking tap in master bedroom")},
         {.key = QStringLiteral("category"), .label = QStringLiteral("Category"), .stored = &Record::category,
          .value = &Values::category, .edit = &Edit::category, .kind = FieldKind::Code,
          .choices = &ComplaintsService::VALID_CATEGORIES, .fallback = QStringLiteral("PLUMBING")},
         {.key = QStringLiteral("priority"), .label = QStringLiteral("Priority"), .stored = &Record::priority,
          .value = &Values::priority, .edit = &Edit::priority, .kind = FieldKind::Code,
          .choices = &ComplaintsService::VALID_PRIORITIES, .fallback = QStringLiteral("NORMAL")},
         {.key = QStringLiteral("description"), .label = QStringLiteral("Description"), .stored = &Record::description,
          .value = &Values::description, .edit = &Edit::description, .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("What happened, when, any photos sent separately, etc."), .height = 80},
         {.key = QStringLiteral("status"), .label = QStringLiteral("Status"), .stored = &Record::status,
          .value = &Values::status, .edit = &Edit::status, .kind = FieldKind::Code,
          .choices = &ComplaintsService::VALID_STATUSES, .fallback = ComplaintsService::STATUS_OPEN},
         {.key = QStringLiteral("assigned_to"), .label = QStringLiteral("Assigned to"), .stored = &Record::assigned_to,
          .value = &Values::assigned_to, .edit = &Edit::assigned_to,
          .placeholder = QStringLiteral("Plumber name / vendor / committee member")},
         {.key = QStringLiteral("resolution_notes"), .label = QStringLiteral("Resolution notes"),
          .stored = &Record::resolution_notes, .value = &Values::resolution_notes, .edit = &Edit::resolution_notes,
          .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("How it was fixed (fill in when status moves to Resolved)"), .height = 60}});
    // A new ticket starts OPEN with no resolution: nothing to show that would be dropped.
    form->setRowVisible(fields().widget(QStringLiteral("status")), bool(record_id()));
    form->setRowVisible(fields().widget(QStringLiteral("resolution_notes")), bool(record_id()));
    // Read from the widgets rather than from the record, so that write_edit compares two readings
    // of the same combos. It has to follow the filling of the form.
    loaded_ = current_values();
}

ComplaintDialog::Values ComplaintDialog::current_values() const
{
    Values v;
    form_.read(v);
    v.flat_id = field<QComboBox>(QStringLiteral("flat_id"))->currentData();
    v.raised_by_owner = field<QComboBox>(QStringLiteral("raised_by_owner"))->currentData();
    return v;
}

qint64 ComplaintDialog::write_new()
{
    const Values v = current_values();
    ComplaintFields f;
    f.title = v.title;
    f.flat_id = id_of(v.flat_id);
    f.raised_by_owner = id_of(v.raised_by_owner);
    f.category = v.category;
    f.priority = v.priority;
    f.description = v.description;
    f.assigned_to = v.assigned_to;
    const qint64 id = acting(svc_).add(f);
    loaded_ = v;
    // The status was not among the fields handed to add, so the snapshot takes the OPEN a new
    // ticket starts with instead of the hidden combo's reading.
    loaded_.status = ComplaintsService::STATUS_OPEN;
    return id;
}

void ComplaintDialog::write_edit(qint64 id)
{
    const Values v = current_values();
    ComplaintEdit e = text_changes(v);
    // The title goes along with each edit, changed or not.
    e.title = v.title;
    // An untouched combo leaves the member unset. Going from flat 7 to "(no flat)" makes the two
    // variants differ, and id_of then supplies nullopt as the new link.
    if (v.flat_id != loaded_.flat_id)
        e.flat_id = id_of(v.flat_id);
    if (v.raised_by_owner != loaded_.raised_by_owner)
        e.raised_by_owner = id_of(v.raised_by_owner);
    set_status_changed(e.status.has_value());
    acting(svc_).update(id, e);
    // Renewed only once update has returned: if it throws, the old snapshot stays and a second
    // attempt still finds the same differences.
    loaded_ = v;
}
