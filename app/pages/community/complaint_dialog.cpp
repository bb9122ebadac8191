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
template <class Row, class Label>
QComboBox* link_combo(QWidget* parent, const QString& none, const QVector<Row>& rows, const std::optional<qint64>& stored,
                      Label label, const std::function<QString()>& stored_label)
{
    QComboBox* c = combo(parent);
    c->addItem(none, QVariant());
    for (const Row& r : rows)
        c->addItem(label(r), r.id);
    if (stored && !select_combo_data(c, *stored)) {
        c->addItem(stored_label() + QStringLiteral("  (inactive)"), *stored);
        c->setCurrentIndex(c->count() - 1);
    }
    return c;
}

QPlainTextEdit* text_box(QWidget* parent, const QString& text, const QString& placeholder, int height)
{
    auto* box = new QPlainTextEdit(parent);
    box->setPlainText(text);
    box->setPlaceholderText(placeholder);
    box->setFixedHeight(height);
    return box;
}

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
    : RecordDialog(rules, complaint_id, QStringLiteral("Complaint"), parent), svc_(complaints)
{
    std::optional<ComplaintRecord> existing;
    if (record_id())
        existing = svc_.get(*record_id());
    setMinimumWidth(540);

    const ComplaintRecord r = existing.value_or(ComplaintRecord{});
    flat_ = link_combo(
        this, QStringLiteral("(no flat)"), flats.list_flats(true), r.flat_id,
        [](const FlatListRow& f) { return f.flat_no; },
        [&] {
            const std::optional<FlatRecord> f = flats.get_flat(*r.flat_id);
            return f ? f->flat_no : QStringLiteral("#%1").arg(*r.flat_id);
        });
    raised_by_ = link_combo(
        this, QStringLiteral("(not recorded)"), owners.list_owners(true), r.raised_by_owner,
        [](const OwnerListRow& o) { return o.name; },
        [&] {
            const std::optional<OwnerRecord> o = owners.get_owner(*r.raised_by_owner);
            return o ? o->name : QStringLiteral("#%1").arg(*r.raised_by_owner);
        });
    title_ = register_ui::line_edit(this, r.title, QStringLiteral("e.g. Leaking tap in master bedroom"));
    category_ = register_ui::code_combo(this, ComplaintsService::VALID_CATEGORIES, r.category, QStringLiteral("PLUMBING"));
    priority_ = register_ui::code_combo(this, ComplaintsService::VALID_PRIORITIES, r.priority, QStringLiteral("NORMAL"));
    description_ = text_box(this, r.description,
                            QStringLiteral("What happened, when, any photos sent separately, etc."), 80);
    status_ = register_ui::code_combo(this, ComplaintsService::VALID_STATUSES, r.status, ComplaintsService::STATUS_OPEN);
    assigned_to_ = register_ui::line_edit(this, r.assigned_to, QStringLiteral("Plumber name / vendor / committee member"));
    resolution_ = text_box(this, r.resolution_notes,
                           QStringLiteral("How it was fixed (fill in when status moves to Resolved)"), 60);

    QFormLayout* form = add_form({{QStringLiteral("Flat"), flat_},
                                  {QStringLiteral("Raised by"), raised_by_},
                                  {QStringLiteral("Title *"), title_},
                                  {QStringLiteral("Category"), category_},
                                  {QStringLiteral("Priority"), priority_},
                                  {QStringLiteral("Description"), description_},
                                  {QStringLiteral("Status"), status_},
                                  {QStringLiteral("Assigned to"), assigned_to_},
                                  {QStringLiteral("Resolution notes"), resolution_}});
    // A new ticket starts OPEN with no resolution: nothing to show that would be dropped.
    form->setRowVisible(status_, bool(record_id()));
    form->setRowVisible(resolution_, bool(record_id()));
    add_buttons();
    loaded_ = current_values();
}

ComplaintDialog::Values ComplaintDialog::current_values() const
{
    Values v;
    v.flat_id = flat_->currentData();
    v.raised_by_owner = raised_by_->currentData();
    v.title = title_->text().trimmed();
    v.category = category_->currentData().toString();
    v.priority = priority_->currentData().toString();
    v.description = description_->toPlainText().trimmed();
    v.status = status_->currentData().toString();
    v.assigned_to = assigned_to_->text().trimmed();
    v.resolution_notes = resolution_->toPlainText().trimmed();
    return v;
}

QString ComplaintDialog::record_summary() const { return title_->text().trimmed(); }

bool ComplaintDialog::exists(qint64 id) const { return svc_.get(id).has_value(); }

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
    loaded_.status = ComplaintsService::STATUS_OPEN;
    return id;
}

void ComplaintDialog::write_edit(qint64 id)
{
    const Values v = current_values();
    ComplaintEdit e;
    e.title = v.title;
    if (v.flat_id != loaded_.flat_id)
        e.flat_id = id_of(v.flat_id);
    if (v.raised_by_owner != loaded_.raised_by_owner)
        e.raised_by_owner = id_of(v.raised_by_owner);
    register_ui::set_if_changed(e.category, v.category, loaded_.category);
    register_ui::set_if_changed(e.priority, v.priority, loaded_.priority);
    register_ui::set_if_changed(e.status, v.status, loaded_.status);
    register_ui::set_if_changed(e.description, v.description, loaded_.description);
    register_ui::set_if_changed(e.assigned_to, v.assigned_to, loaded_.assigned_to);
    register_ui::set_if_changed(e.resolution_notes, v.resolution_notes, loaded_.resolution_notes);
    set_status_changed(e.status.has_value());
    acting(svc_).update(id, e);
    loaded_ = v;
}
