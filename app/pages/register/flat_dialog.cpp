/*
 * Builds the three-tab form for one unit, fills it from the stored record or from an empty one,
 * and hands the result to the flats service. The constructor loads the record, builds the tabs and
 * then notes what the widgets show. On save, a new unit is written with its whole form, while an
 * edit compares the widgets with that note and writes only the differences. Both ways re-read the
 * stored record afterwards, so the audit entry holds what was stored rather than what was typed.
 * The people combos carry ids as item data, with an entry without data standing for nobody.
 */
#include "app/pages/register/flat_dialog.h"

#include "app/services/billing/auto_billing.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

using register_ui::INPUT_HEIGHT;

namespace {

// Used twice: for the dialog buttons when the form is built, and again in save() before anything
// is written.
const QString FLAT_PERMISSION = QString::fromLatin1(auth::EDIT_FLATS);

QString flat_colour(const char* key) { return theme::THEME().value(QString::fromLatin1(key)); }

// The id held by the current entry, or nothing when the entry carries no data, as with "(not
// set)", or when the combo has no current entry.
std::optional<qint64> combo_id(const QComboBox* combo)
{
    const QVariant v = combo->currentData();
    // Without this test an entry without data would come out of toLongLong() as 0 and pass for an
    // id.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

QLineEdit* flat_line_edit(QWidget* parent, const QString& text, const QString& placeholder = {})
{
    auto* e = new QLineEdit(parent);
    e->setText(text);
    if (!placeholder.isEmpty())
        e->setPlaceholderText(placeholder);
    e->setFixedHeight(INPUT_HEIGHT);
    return e;
}

// An area box whose 0 stands for "no area": a missing value and a stored 0 both show as 0.00, and
// area_value() turns 0 back into nothing. Two decimals are kept, so a stored 850.127 shows as
// 850.13.
QDoubleSpinBox* make_area_box(QWidget* parent, const std::optional<double>& value, const QString& unit_label)
{
    auto* box = new QDoubleSpinBox(parent);
    // The range has to come before the value: a new QDoubleSpinBox stops at 99.99, so an area of
    // 1250 set first would be cut to 99.99.
    box->setRange(0, FlatDialog::AREA_MAXIMUM);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" ") + unit_label);
    box->setFixedHeight(INPUT_HEIGHT);
    if (value && *value != 0)
        box->setValue(*value);
    return box;
}

// A new label with the hint look of the register dialogs.
QLabel* hint_label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color:%1; font-size:10px;").arg(flat_colour("text_secondary")));
    return l;
}

// The reverse of make_area_box(): 0 gives no value, 850.5 gives 850.5.
std::optional<double> area_value(const QDoubleSpinBox* box)
{
    return box->value() == 0 ? std::nullopt : std::optional<double>(box->value());
}

// A missing number becomes an invalid QVariant, so the audit snapshot can tell "no value" from 0.
QVariant opt_variant(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant opt_variant(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }

// Lists the audited fields in a fixed order. changes_between() pairs two snapshots by position, so
// a field must keep its place in the list whatever its value; leaving out empty ones would shift
// the rest.
AuditSnapshot snapshot_of(const FlatRecord& f)
{
    return {{QStringLiteral("flat_no"), f.flat_no},
            {QStringLiteral("block"), f.block},
            {QStringLiteral("tower"), f.tower},
            {QStringLiteral("floor"), f.floor},
            {QStringLiteral("flat_type"), f.flat_type},
            {QStringLiteral("area_sqft"), opt_variant(f.area_sqft)},
            {QStringLiteral("built_up_area_sqft"), opt_variant(f.built_up_area_sqft)},
            {QStringLiteral("parking_count"), f.parking_count},
            {QStringLiteral("storage_no"), f.storage_no},
            {QStringLiteral("occupation_status"), f.occupation_status},
            {QStringLiteral("bill_payer"), f.bill_payer},
            {QStringLiteral("sale_deed_date"), f.sale_deed_date},
            {QStringLiteral("possession_date"), f.possession_date},
            {QStringLiteral("primary_owner_id"), opt_variant(f.primary_owner_id)},
            {QStringLiteral("primary_tenant_id"), opt_variant(f.primary_tenant_id)}};
}

// The members of `after` that differ from `before`, each side on its own.
std::pair<AuditSnapshot, AuditSnapshot> changes_between(const AuditSnapshot& before, const AuditSnapshot& after)
{
    AuditSnapshot b, a;
    // Entries are matched by index and only their values are compared. If just the block goes from
    // "A" to "B", both results hold one entry, block, with "A" in the first and "B" in the second.
    for (int i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i].second != after[i].second) {
            b.append(before[i]);
            a.append(after[i]);
        }
    }
    return {b, a};
}

} // namespace

FlatDialog::FlatDialog(const FlatsService& flats, const OwnersService& owners, std::optional<qint64> flat_id, const Actor& actor,
                       QWidget* parent, const SettingsService* settings)
    : QDialog(parent),
      flats_(flats),
      owners_(owners),
      settings_(settings ? *settings : SettingsService(flats.session())),
      flat_id_(flat_id && *flat_id != 0 ? flat_id : std::nullopt), actor_(actor)
{
    set_audit_context(this, flats_.session());
    // The unit's noun and the plot flag are needed before the tabs are built, since labels,
    // placeholders and the choice of rows depend on them.
    noun_ = settings_.unit_noun();
    is_plot_ = settings_.unit_type() == SettingsService::UNIT_PLOT;

    setWindowTitle((is_edit() ? QStringLiteral("Edit ") : QStringLiteral("Add ")) + noun_);
    setMinimumSize(560, 420);
    setModal(true);

    // Stays empty when a unit is added, and also when the id finds no record.
    if (is_edit())
        existing_ = flats_.get_flat(*flat_id_);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(20, 20, 20, 20);

    header_ = new QLabel((existing_ ? QStringLiteral("\u270E Edit ") : QStringLiteral("+ Add ")) + noun_, this);
    header_->setStyleSheet(
        QStringLiteral("font-size:14px; font-weight:bold; color:%1;").arg(flat_colour("accent")));
    root->addWidget(header_);

    // An empty record stands in when there is none, so the tab builders need no separate path for
    // a new unit.
    const FlatRecord record = existing_.value_or(FlatRecord{});
    tabs_ = new QTabWidget(this);
    tabs_->addTab(build_basic_tab(record), QStringLiteral("Basic"));
    tabs_->addTab(build_people_tab(record), QStringLiteral("Owner / Tenant"));
    tabs_->addTab(build_property_tab(record), QStringLiteral("Property"));
    root->addWidget(tabs_, 1);

    save_btn_ = new QPushButton(QStringLiteral("Save"), this);
    connect(save_btn_, &QPushButton::clicked, this, &FlatDialog::save);
    // Read-only roles may look but not save.
    register_ui::add_dialog_buttons(this, root, save_btn_, actor_, FLAT_PERMISSION);
    // Must come after all three tabs are built and filled, because it reads their widgets. It
    // takes the values as shown, not as stored, so rounding or a default put in by the form does
    // not count later as a change by the user.
    remember_loaded();
}

// Builds the number, location, type and area fields. The page is made without a parent; addTab()
// in the constructor takes ownership of it.
QWidget* FlatDialog::build_basic_tab(const FlatRecord& r)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setSpacing(8);

    flat_no_ = flat_line_edit(page, r.flat_no,
                         is_plot_ ? QStringLiteral("e.g. 12, B-7, S-201") : QStringLiteral("e.g. 101, A-203, T2-805"));
    block_ = flat_line_edit(page, r.block);
    tower_ = flat_line_edit(page, r.tower);
    floor_ = flat_line_edit(page, r.floor);

    flat_type_ = new QComboBox(page);
    flat_type_->addItems(FLAT_TYPES);
    // Editable, so that a type outside FLAT_TYPES can be typed in, and a stored one can be shown.
    flat_type_->setEditable(true);
    flat_type_->setFixedHeight(INPUT_HEIGHT);
    if (!r.flat_type.isEmpty()) {
        // A stored type that matches no entry, say "Villa", is put into the edit field as text.
        // currentText() then returns it like a listed one.
        if (!select_combo_text(flat_type_, r.flat_type))
            flat_type_->setEditText(r.flat_type);
    }

    const QString unit_label = settings_.area_unit_label();
    area_ = make_area_box(page, r.area_sqft, unit_label);
    built_up_ = make_area_box(page, r.built_up_area_sqft, unit_label);
    // Both areas are kept; the one the billing schedule bills by comes first
    // and says so, so a rate per area never falls back for want of it.
    const bool by_built_up =
        BillingRunService(flats_.session()).billing_area_basis() == auto_billing::AREA_BUILTUP;
    const QString billed = QStringLiteral(" (billed by)");

    form->addRow(noun_ + QStringLiteral(" Number *"), flat_no_);
    form->addRow(QStringLiteral("Block"), block_);
    form->addRow(is_plot_ ? QStringLiteral("Phase") : QStringLiteral("Tower"), tower_);
    if (is_plot_) {
        // Kept (and loaded) so an edit writes back what plots never show.
        floor_->hide();
        // Both fields are children of the page without a form row; left visible, they would be
        // drawn over its top left corner.
        flat_type_->hide();
    } else {
        form->addRow(QStringLiteral("Floor"), floor_);
        form->addRow(QStringLiteral("Type"), flat_type_);
    }
    const QString carpet_label = QStringLiteral("Carpet area") + (by_built_up ? QString() : billed);
    const QString built_up_label = QStringLiteral("Built-up area") + (by_built_up ? billed : QString());
    // Only the order and the labels change with the billing basis. Billed by built-up area, the
    // rows read "Built-up area (billed by)" and then "Carpet area"; otherwise "Carpet area (billed
    // by)" comes first.
    if (by_built_up) {
        form->addRow(built_up_label, built_up_);
        form->addRow(carpet_label, area_);
    } else {
        form->addRow(carpet_label, area_);
        form->addRow(built_up_label, built_up_);
    }
    register_ui::centre_labels(form);
    return page;
}

// Offers the given people after a first entry that means nobody, and selects `current`. With no
// current person the first entry stays selected, as Qt makes the first item added to an empty
// combo the current one.
void FlatDialog::fill_people_combo(QComboBox* combo, const QString& first_entry, const QVector<OwnerListRow>& people,
                                   const std::optional<qint64>& current)
{
    // The empty QVariant is what combo_id() reads back as "no person".
    combo->addItem(first_entry, QVariant());
    for (const OwnerListRow& p : people)
        combo->addItem(p.name, p.id);
    if (!current || select_combo_data(combo, *current))
        return;
    // The unit still points at a person who has been deactivated: keep them
    // on offer so that saving does not drop them.
    const std::optional<OwnerRecord> p = owners_.get_owner(*current);
    // Without a record for the id, the entry is named by number, such as "#42 (inactive)", and
    // still carries the id.
    const QString name = p ? p->name : QStringLiteral("#%1").arg(*current);
    select_combo_data_or_add(combo, *current, name + QStringLiteral(" (inactive)"));
}

// Builds the owner, tenant, occupation and bill payer choices. One list of people, read once,
// serves both person combos.
QWidget* FlatDialog::build_people_tab(const FlatRecord& r)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setSpacing(8);

    const QVector<OwnerListRow> people = owners_.list_owners(true);
    primary_owner_ = new QComboBox(page);
    primary_owner_->setFixedHeight(INPUT_HEIGHT);
    fill_people_combo(primary_owner_, QStringLiteral("(not set)"), people, r.primary_owner_id);
    primary_tenant_ = new QComboBox(page);
    primary_tenant_->setFixedHeight(INPUT_HEIGHT);
    fill_people_combo(primary_tenant_, QStringLiteral("(none \u2014 owner-occupied)"), people, r.primary_tenant_id);

    occupation_ = new QComboBox(page);
    occupation_->setFixedHeight(INPUT_HEIGHT);
    // The text is for reading and the item data holds the code, which is what gets saved and
    // compared. The code is copied first because replace() changes the string in place.
    for (const QString& code : FlatsService::VALID_OCCUPATION)
        occupation_->addItem(register_ui::title_case(QString(code).replace(QLatin1Char('_'), QLatin1Char(' '))),
                             code);
    // An empty status shows as OWNER_OCCUPIED. For a new unit that default is saved; on an edit it
    // counts as the loaded value, so it is written only if the user picks something else.
    select_combo_data(occupation_, r.occupation_status.isEmpty() ? QStringLiteral("OWNER_OCCUPIED") : r.occupation_status);

    bill_payer_ = new QComboBox(page);
    bill_payer_->setFixedHeight(INPUT_HEIGHT);
    for (const QString& code : FlatsService::VALID_BILL_PAYER)
        bill_payer_->addItem(register_ui::title_case(code) + QStringLiteral(" pays"), code);
    // An empty bill payer is shown as OWNER, with the same effect on saving as the occupation
    // default above.
    select_combo_data(bill_payer_, r.bill_payer.isEmpty() ? QStringLiteral("OWNER") : r.bill_payer);

    form->addRow(QStringLiteral("Primary Owner"), primary_owner_);
    form->addRow(QStringLiteral("Primary Tenant"), primary_tenant_);
    form->addRow(QStringLiteral("Occupation"), occupation_);
    form->addRow(QStringLiteral("Maintenance billed to"), bill_payer_);
    form->addRow(QString(), hint_label(QStringLiteral("Bill chases whichever person you pick above. Their payment "
                                                      "details (UPI / bank) come from their Member record."),
                                       page));
    register_ui::centre_labels(form);
    return page;
}

QWidget* FlatDialog::build_property_tab(const FlatRecord& r)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setSpacing(8);

    parking_ = new QSpinBox(page);
    // Set before the value, since a QSpinBox starts with a maximum of 99. A stored count above
    // PARKING_MAXIMUM shows as that maximum, and an edit that leaves the box alone does not write
    // it back.
    parking_->setRange(0, PARKING_MAXIMUM);
    parking_->setFixedHeight(INPUT_HEIGHT);
    parking_->setValue(int(r.parking_count));
    storage_no_ = flat_line_edit(page, r.storage_no, QStringLiteral("e.g. ST-12, Locker-A4"));
    sale_deed_ = new OptionalDateEdit(page);
    sale_deed_->setFixedHeight(INPUT_HEIGHT);
    sale_deed_->set_iso(r.sale_deed_date);
    possession_ = new OptionalDateEdit(page);
    possession_->setFixedHeight(INPUT_HEIGHT);
    possession_->set_iso(r.possession_date);

    form->addRow(QStringLiteral("Parking Slots"), parking_);
    form->addRow(QStringLiteral("Storage / Locker"), storage_no_);
    form->addRow(QStringLiteral("Sale Deed Date"), sale_deed_);
    form->addRow(QStringLiteral("Possession Date"), possession_);
    // The note exists only for a unit with a ledger; otherwise ledger_note_ stays null, and
    // callers of ledger_note() must expect that.
    if (r.ledger_id) {
        ledger_note_ = hint_label(QStringLiteral("\U0001F4A1 Companion ledger: <b>Flat %1</b> (under Sundry Debtors). "
                                                 "Rename only allowed before any voucher posts.")
                                      .arg(r.flat_no.toHtmlEscaped()),
                                  page);
        // The text contains markup, so it is declared rich text. This is also why the flat number
        // is escaped above: a "<" in it would otherwise be read as a tag.
        ledger_note_->setTextFormat(Qt::RichText);
        form->addRow(QString(), ledger_note_);
    }
    register_ui::centre_labels(form);
    return page;
}


// Texts are kept untrimmed, exactly as the widgets return them, because save_edit() compares them
// with the raw widget text.
void FlatDialog::remember_loaded()
{
    loaded_.flat_no = flat_no_->text();
    loaded_.block = block_->text();
    loaded_.tower = tower_->text();
    loaded_.floor = floor_->text();
    loaded_.flat_type = flat_type_->currentText();
    loaded_.storage_no = storage_no_->text();
    loaded_.occupation = occupation_->currentData().toString();
    loaded_.bill_payer = bill_payer_->currentData().toString();
    loaded_.sale_deed = sale_deed_->iso();
    loaded_.possession = possession_->iso();
    loaded_.area = area_->value();
    loaded_.built_up = built_up_->value();
    loaded_.parking = parking_->value();
    loaded_.owner = combo_id(primary_owner_);
    loaded_.tenant = combo_id(primary_tenant_);
}

void FlatDialog::commit_pending_input()
{
    // Text typed into a number box counts only once the box has read it.
    for (QWidget* w : {static_cast<QWidget*>(flat_no_), static_cast<QWidget*>(block_),
                       static_cast<QWidget*>(tower_), static_cast<QWidget*>(floor_),
                       static_cast<QWidget*>(storage_no_)})
        w->clearFocus();
    // save() can run while the cursor is still in a box; interpretText() makes value() return the
    // number just typed.
    area_->interpretText();
    built_up_->interpretText();
    parking_->interpretText();
}

// Checks the permission, settles pending input, then writes under run_reported(). If that does not
// succeed, the dialog stays open with the input intact, and neither saved() nor accept() is
// reached.
void FlatDialog::save()
{
    // save() is a public slot and can be called without the button, so the permission is checked
    // here too.
    if (!require_permission(this, actor_, FLAT_PERMISSION))
        return;
    commit_pending_input();
    const std::optional<qint64> owner = combo_id(primary_owner_);
    const std::optional<qint64> tenant = combo_id(primary_tenant_);
    const bool ok = run_reported(this, QStringLiteral("Cannot save"), [&] {
        if (is_edit())
            save_edit(owner, tenant);
        else
            save_new(owner, tenant);
    });
    if (!ok)
        return;
    // Emitted before accept(), so directly connected slots run while the dialog is still open.
    Q_EMIT saved();
    accept();
}

// Writes the whole form, with texts trimmed and an area of 0 passed as no area. The unit and its
// people go to the service in one call, which returns the new id.
void FlatDialog::save_new(std::optional<qint64> owner, std::optional<qint64> tenant)
{
    FlatFields f;
    f.block = block_->text().trimmed();
    f.tower = tower_->text().trimmed();
    f.floor = floor_->text().trimmed();
    f.flat_type = flat_type_->currentText().trimmed();
    f.area_sqft = area_value(area_);
    f.built_up_area_sqft = area_value(built_up_);
    f.parking_count = double(parking_->value());
    f.storage_no = storage_no_->text().trimmed();
    f.occupation_status = occupation_->currentData().toString();
    f.bill_payer = bill_payer_->currentData().toString();
    f.sale_deed_date = sale_deed_->iso();
    f.possession_date = possession_->iso();

    const qint64 id = acting(actor_, flats_).add_flat_with_people(flat_no_->text().trimmed(), f, owner, tenant);

    // Read back for the audit entry. If the record is not found, the entry uses the typed number
    // and carries no snapshot.
    const std::optional<FlatRecord> stored = flats_.get_flat(id);
    page_audit(this, actor_, QStringLiteral("add_flat"), QStringLiteral("flat"), id,
               QStringLiteral("Added flat %1").arg(stored ? stored->flat_no : flat_no_->text().trimmed()),
               std::nullopt, stored ? std::optional<AuditSnapshot>(snapshot_of(*stored)) : std::nullopt);
}

// Fields left unset in the edit mean "unchanged". The tenant needs two levels of optional for
// this: going from tenant 7 to "(none)" passes a set outer value with an empty inner one, while an
// untouched tenant passes an empty outer one.
void FlatDialog::save_edit(std::optional<qint64> owner, std::optional<qint64> tenant)
{
    // Only what the user changed is written: a stored value the form cannot
    // show exactly (an area of three decimals, text longer than usual) stays.
    FlatEdit e;
    // Compares the raw texts and trims only what is written, so a stored text with outer spaces
    // stays as it is until the user edits it. A cleared field gives a set but empty string, which
    // differs from an unset one.
    const auto text_changed = [](const QString& now, const QString& was, std::optional<QString>& out) {
        if (now != was)
            out = now.trimmed();
    };
    if (flat_no_->text() != loaded_.flat_no)
        e.flat_no = flat_no_->text().trimmed();
    text_changed(block_->text(), loaded_.block, e.block);
    text_changed(tower_->text(), loaded_.tower, e.tower);
    text_changed(floor_->text(), loaded_.floor, e.floor);
    text_changed(flat_type_->currentText(), loaded_.flat_type, e.flat_type);
    text_changed(storage_no_->text(), loaded_.storage_no, e.storage_no);
    // An exact comparison of doubles works here, as both values come from the same box with the
    // same rounding. A stored 850.127 was loaded as 850.13 and still reads 850.13, so it is not
    // overwritten.
    if (area_->value() != loaded_.area)
        e.area_sqft = area_value(area_);
    if (built_up_->value() != loaded_.built_up)
        e.built_up_area_sqft = area_value(built_up_);
    if (parking_->value() != loaded_.parking)
        e.parking_count = double(parking_->value());
    if (occupation_->currentData().toString() != loaded_.occupation)
        e.occupation_status = occupation_->currentData().toString();
    if (bill_payer_->currentData().toString() != loaded_.bill_payer)
        e.bill_payer = bill_payer_->currentData().toString();
    if (sale_deed_->iso() != loaded_.sale_deed)
        e.sale_deed_date = sale_deed_->iso();
    if (possession_->iso() != loaded_.possession)
        e.possession_date = possession_->iso();

    // Must be read before the update, or the audit comparison would have no old values.
    const std::optional<FlatRecord> before = flats_.get_flat(*flat_id_);
    // "(not set)" leaves the owner as stored; the tenant choice is written as made.
    acting(actor_, flats_).update_flat_with_people(
        *flat_id_, e, owner && owner != loaded_.owner ? owner : std::nullopt,
        tenant != loaded_.tenant ? std::optional<std::optional<qint64>>(tenant) : std::nullopt);

    // Read again after the update, so the comparison covers whatever the service actually stored,
    // including changes to the primary owner and tenant.
    const std::optional<FlatRecord> after = flats_.get_flat(*flat_id_);
    if (before && after) {
        const auto [b, a] = changes_between(snapshot_of(*before), snapshot_of(*after));
        // Saving without a change to an audited field leaves no audit entry; otherwise the entry
        // lists just the fields that differ.
        if (!a.isEmpty())
            page_audit(this, actor_, QStringLiteral("update_flat"), QStringLiteral("flat"), *flat_id_,
                       QStringLiteral("Edited flat %1").arg(after->flat_no), b, a);
    }
}
