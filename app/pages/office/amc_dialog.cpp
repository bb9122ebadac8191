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

OptionalDateEdit* date_field(QWidget* parent, const QString& stored, const QDate& offered, bool is_new)
{
    auto* edit = new OptionalDateEdit(parent);
    edit->setFixedHeight(INPUT_HEIGHT);
    // A new contract offers the usual year; a stored one shows its dates, and
    // no date (or one that does not read as a date) as not set.
    const QDate d = AssetsService::parse_date(stored);
    edit->set_date(d.isValid() ? d : offered);
    edit->set_checked(is_new || d.isValid());
    if (!is_new && !stored.isEmpty() && !d.isValid())
        edit->setToolTip(QStringLiteral("Stored as \u201c%1\u201d, which is not a date; it is kept unless you set one.")
                             .arg(stored));
    return edit;
}

} // namespace

AmcDialog::AmcDialog(const AssetsService& service, const RecordRules& rules, std::optional<qint64> amc_id,
                     std::optional<qint64> default_asset_id, QWidget* parent)
    : RecordDialog(rules, amc_id, QStringLiteral("AMC Contract"), parent), svc_(service)
{
    set_warn_title(QStringLiteral("Cannot save AMC"));
    if (record_id())
        existing_ = svc_.get_amc(*record_id());

    QVBoxLayout* root = this->root();

    const AmcRecord r = existing_.value_or(AmcRecord{});
    asset_ = new QComboBox(this);
    asset_->setFixedHeight(INPUT_HEIGHT);
    std::optional<qint64> wanted = r.asset_id != 0 ? std::optional<qint64>(r.asset_id) : default_asset_id;
    if (wanted && *wanted == 0)
        wanted.reset();
    fill_assets(wanted);
    vendor_name_ = register_ui::line_edit(this, r.vendor_name, QStringLiteral("AMC vendor / service company"));
    vendor_contact_ = register_ui::line_edit(this, r.vendor_contact, QStringLiteral("Phone / email of the vendor"));
    contract_ref_ = register_ui::line_edit(this, r.contract_ref, QStringLiteral("Contract / agreement reference"));
    const QDate today = date_format::local_today();
    start_date_ = date_field(this, r.start_date, today, !existing_);
    end_date_ = date_field(this, r.end_date, today.addYears(1), !existing_);
    amc_cost_ = register_ui::rupee_box(this, r.amc_cost);
    coverage_ = new QComboBox(this);
    coverage_->setFixedHeight(INPUT_HEIGHT);
    coverage_->addItem(QStringLiteral("\u2014"), QString(""));
    for (const QString& code : AssetsService::VALID_AMC_COVERAGE)
        coverage_->addItem(register_ui::code_label(code), code);
    const QString coverage = r.coverage.isNull() ? QString("") : r.coverage;
    // A coverage written by other means stays on offer, so saving keeps it.
    select_combo_data_or_add(coverage_, coverage, coverage);
    notes_ = new QPlainTextEdit(r.notes, this);
    notes_->setPlaceholderText(QStringLiteral("Notes (optional)"));
    notes_->setFixedHeight(56);

    add_form({{QStringLiteral("Asset *"), asset_},
              {QStringLiteral("Vendor"), vendor_name_},
              {QStringLiteral("Vendor contact"), vendor_contact_},
              {QStringLiteral("Contract ref."), contract_ref_},
              {QStringLiteral("Start date"), start_date_},
              {QStringLiteral("End date"), end_date_},
              {QStringLiteral("AMC cost"), amc_cost_},
              {QStringLiteral("Coverage"), coverage_},
              {QStringLiteral("Notes"), notes_}});
    root->addWidget(register_ui::dialog_note(
        this, QStringLiteral("AMC cost is informational only \u2014 recording a contract does not post any accounting "
                             "voucher. Leave the end date unset for an open-ended contract.")));

    add_buttons();
    loaded_ = current_values();
}

void AmcDialog::fill_assets(std::optional<qint64> wanted)
{
    for (const AssetRecord& a : svc_.list_assets(true))
        asset_->addItem(a.name, a.id);
    if (!wanted || select_combo_data(asset_, *wanted))
        return;
    // The contract's own asset stays on offer when it is inactive.
    if (const std::optional<AssetRecord> a = svc_.get_asset(*wanted)) {
        asset_->addItem(a->name + QStringLiteral(" (inactive)"), a->id);
        asset_->setCurrentIndex(asset_->count() - 1);
    }
}

AmcDialog::Values AmcDialog::current_values() const
{
    Values v;
    v.asset_id = asset_->count() > 0 ? asset_->currentData().toLongLong() : 0;
    v.vendor_name = vendor_name_->text().trimmed();
    v.vendor_contact = vendor_contact_->text().trimmed();
    v.contract_ref = contract_ref_->text().trimmed();
    v.start_date = start_date_->iso();
    v.end_date = end_date_->iso();
    v.amc_cost = amc_cost_->value();
    v.coverage = coverage_->currentData().toString();
    v.notes = notes_->toPlainText().trimmed();
    return v;
}

QString AmcDialog::record_summary() const
{
    // "Lift A · Otis Service", as the audit log names a contract.
    const std::optional<AmcRecord> c = record_id() ? svc_.get_amc(*record_id()) : std::nullopt;
    return (c ? c->asset_name : QString()) + QStringLiteral(" \u00B7 ") + (c ? c->vendor_name : QString());
}

bool AmcDialog::exists(qint64 id) const { return svc_.get_amc(id).has_value(); }

bool AmcDialog::check_form()
{
    amc_cost_->interpretText();
    if (current_values().asset_id != 0)
        return true;
    QMessageBox::warning(this, QStringLiteral("Cannot save"), NEEDS_ASSET);
    return false;
}

qint64 AmcDialog::write_new() { return acting(svc_).add_amc(current_values()); }

void AmcDialog::write_edit(qint64 id)
{
    const Values v = current_values();
    AmcEdit e;
    e.asset_id = v.asset_id;
    register_ui::set_if_changed(e.vendor_name, v.vendor_name, loaded_.vendor_name);
    register_ui::set_if_changed(e.vendor_contact, v.vendor_contact, loaded_.vendor_contact);
    register_ui::set_if_changed(e.contract_ref, v.contract_ref, loaded_.contract_ref);
    register_ui::set_if_changed(e.start_date, v.start_date, loaded_.start_date);
    register_ui::set_if_changed(e.end_date, v.end_date, loaded_.end_date);
    register_ui::set_if_changed(e.coverage, v.coverage, loaded_.coverage);
    register_ui::set_if_changed(e.notes, v.notes, loaded_.notes);
    if (v.amc_cost != loaded_.amc_cost)
        e.amc_cost = v.amc_cost;
    acting(svc_).update_amc(id, e);
}
