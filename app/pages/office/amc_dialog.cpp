/*
 * Builds the form for adding or editing one AMC contract on top of ServiceFormDialog. The
 * constructor makes the widgets that need special filling (asset, dates, cost, coverage),
 * describes all rows to build_form(), and then takes a snapshot of the form in loaded_.
 * current_values() reads the form back, check_form() insists on an asset, and edit_of() compares
 * the values with the snapshot to work out what changed. A new form row must therefore be in place
 * before the snapshot is taken.
 */
#include "app/pages/office/amc_dialog.h"

#include "app/pages/common/register_common.h"
#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using register_ui::INPUT_HEIGHT;

namespace {

const QString NEEDS_ASSET = QStringLiteral("Select an asset for this AMC.");

// `offered` is only a proposal. A new contract shows it ticked; a stored contract without a
// readable date holds it behind an unticked box, so it does not count as set until the user ticks
// it. A readable stored date takes precedence over it.
OptionalDateEdit* date_field(QWidget* parent, const QString& stored, const QDate& offered, bool is_new)
{
    auto* edit = new OptionalDateEdit(parent);
    edit->setFixedHeight(INPUT_HEIGHT);
    // A new contract offers the usual year; a stored one shows its dates, and
    // no date (or one that does not read as a date) as not set.
    const QDate d = AssetsService::parse_date(stored);
    edit->set_date(d.isValid() ? d : offered);
    edit->set_checked(is_new || d.isValid());
    // Only a stored text that fails to parse gets the hint; an empty one is simply not set.
    if (!is_new && !stored.isEmpty() && !d.isValid())
        edit->setToolTip(QStringLiteral("Stored as \u201c%1\u201d, which is not a date; it is kept unless you set one.")
                             .arg(stored));
    return edit;
}

} // namespace

AmcDialog::AmcDialog(const AssetsService& service, const RecordRules& rules, std::optional<qint64> amc_id,
                     std::optional<qint64> default_asset_id, QWidget* parent)
    : ServiceFormDialog(service, &AssetsService::get_amc, rules, amc_id, QStringLiteral("AMC Contract"), parent)
{
    set_warn_title(QStringLiteral("Cannot save AMC"));

    const AmcRecord r = shown();
    auto* asset = new QComboBox(this);
    asset->setFixedHeight(INPUT_HEIGHT);
    // The contract's own asset goes before the caller's default, and id 0 means no asset in either
    // of them.
    std::optional<qint64> wanted = r.asset_id != 0 ? std::optional<qint64>(r.asset_id) : default_asset_id;
    if (wanted && *wanted == 0)
        wanted.reset();
    fill_assets(asset, wanted);
    const QDate today = date_format::local_today();
    auto* coverage = new QComboBox(this);
    coverage->setFixedHeight(INPUT_HEIGHT);
    coverage->addItem(QStringLiteral("\u2014"), QString(""));
    // The label is what the user sees; the code is the item's data, which the selection below
    // looks for.
    for (const QString& code : AssetsService::VALID_AMC_COVERAGE)
        coverage->addItem(register_ui::code_label(code), code);
    const QString stored_coverage = r.coverage.isNull() ? QString("") : r.coverage;
    // A coverage written by other means stays on offer, so saving keeps it.
    select_combo_data_or_add(coverage, stored_coverage, stored_coverage);

    saves_through(&AssetsService::add_amc, &AssetsService::update_amc);
    // Rows with .own bring a ready-made widget. The asset and the cost name no .value or .edit
    // member, so current_values() and edit_of() must carry these two by hand; the other rows are
    // mapped by their member pointers. Opened on 15 June 2025, a new contract offers that day as
    // its start and 15 June 2026 as its end.
    build_form(
        {{.key = QStringLiteral("asset_id"), .label = QStringLiteral("Asset *"), .own = asset},
         {.key = QStringLiteral("vendor_name"), .label = QStringLiteral("Vendor"), .stored = &AmcRecord::vendor_name,
          .value = &AmcFields::vendor_name, .edit = &AmcEdit::vendor_name,
          .placeholder = QStringLiteral("AMC vendor / service company")},
         {.key = QStringLiteral("vendor_contact"), .label = QStringLiteral("Vendor contact"),
          .stored = &AmcRecord::vendor_contact, .value = &AmcFields::vendor_contact, .edit = &AmcEdit::vendor_contact,
          .placeholder = QStringLiteral("Phone / email of the vendor")},
         {.key = QStringLiteral("contract_ref"), .label = QStringLiteral("Contract ref."),
          .stored = &AmcRecord::contract_ref, .value = &AmcFields::contract_ref, .edit = &AmcEdit::contract_ref,
          .placeholder = QStringLiteral("Contract / agreement reference")},
         {.key = QStringLiteral("start_date"), .label = QStringLiteral("Start date"), .value = &AmcFields::start_date,
          .edit = &AmcEdit::start_date, .own = date_field(this, r.start_date, today, !existing_)},
         {.key = QStringLiteral("end_date"), .label = QStringLiteral("End date"), .value = &AmcFields::end_date,
          .edit = &AmcEdit::end_date, .own = date_field(this, r.end_date, today.addYears(1), !existing_)},
         {.key = QStringLiteral("amc_cost"), .label = QStringLiteral("AMC cost"),
          .own = register_ui::rupee_box(this, r.amc_cost)},
         {.key = QStringLiteral("coverage"), .label = QStringLiteral("Coverage"), .value = &AmcFields::coverage,
          .edit = &AmcEdit::coverage, .own = coverage},
         {.key = QStringLiteral("notes"), .label = QStringLiteral("Notes"), .stored = &AmcRecord::notes,
          .value = &AmcFields::notes, .edit = &AmcEdit::notes, .kind = FieldKind::Multiline,
          .placeholder = QStringLiteral("Notes (optional)")}},
        QStringLiteral("AMC cost is informational only \u2014 recording a contract does not post any accounting "
                       "voucher. Leave the end date unset for an open-ended contract."));
    // Taken from the widgets, not from the record, and only once they are filled: whatever
    // rounding or replacing a widget does on loading is then part of the starting point and does
    // not look like a change by the user.
    loaded_ = current_values();
}

void AmcDialog::fill_assets(QComboBox* combo, std::optional<qint64> wanted)
{
    for (const AssetRecord& a : svc_.list_assets(true))
        combo->addItem(a.name, a.id);
    // Without a wanted asset the combo box stays on its first entry, which Qt selects by itself.
    if (!wanted || select_combo_data(combo, *wanted))
        return;
    // The contract's own asset stays on offer when it is inactive.
    if (const std::optional<AssetRecord> a = svc_.get_asset(*wanted)) {
        // Added last, hence the index count() - 1 on the next line.
        combo->addItem(a->name + QStringLiteral(" (inactive)"), a->id);
        combo->setCurrentIndex(combo->count() - 1);
    }
}

AmcDialog::Values AmcDialog::current_values() const
{
    Values v;
    form_.read(v);
    const auto* asset = field<QComboBox>(QStringLiteral("asset_id"));
    // With no assets to choose from the id is 0, which check_form() refuses.
    v.asset_id = asset->count() > 0 ? asset->currentData().toLongLong() : 0;
    v.amc_cost = field<QDoubleSpinBox>(QStringLiteral("amc_cost"))->value();
    return v;
}

QString AmcDialog::record_summary() const
{
    // "Lift A · Otis Service", as the audit log names a contract.
    const std::optional<AmcRecord> c = record_id() ? svc_.get_amc(*record_id()) : std::nullopt;
    // Reads the stored contract, so unsaved typing does not show. Without a record both names are
    // empty and only the separator is left.
    return (c ? c->asset_name : QString()) + QStringLiteral(" \u00B7 ") + (c ? c->vendor_name : QString());
}

bool AmcDialog::check_form()
{
    ServiceFormDialog::check_form();
    if (current_values().asset_id != 0)
        return true;
    QMessageBox::warning(this, QStringLiteral("Cannot save"), NEEDS_ASSET);
    return false;
}

AmcEdit AmcDialog::edit_of(const Values& now) const
{
    AmcEdit e = text_changes(now);
    // The asset is put into the edit even when unchanged, while the cost goes through a comparison
    // with the snapshot: loaded as 5000 and still 5000, it is not marked as a change.
    e.asset_id = now.asset_id;
    register_ui::set_if_changed(e.amc_cost, now.amc_cost, loaded_.amc_cost);
    return e;
}
