#include "app/pages/office/amc_dialog.h"

#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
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

const QString PERMISSION = QString::fromLatin1(auth::EDIT_ASSETS);
const QString GONE = QStringLiteral("This AMC contract no longer exists.");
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

AmcDialog::AmcDialog(const AssetsService& service, std::optional<qint64> amc_id, std::optional<qint64> default_asset_id,
                     QWidget* parent)
    : QDialog(parent), svc_(service), mid_(amc_id && *amc_id != 0 ? amc_id : std::nullopt)
{
    if (mid_)
        existing_ = svc_.get_amc(*mid_);
    setWindowTitle(mid_ ? QStringLiteral("Edit AMC Contract") : QStringLiteral("New AMC Contract"));
    setMinimumWidth(520);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setSpacing(10);
    root->setContentsMargins(20, 20, 20, 20);
    header_ = register_ui::dialog_heading(this, existing_ ? QStringLiteral("\u270E Edit AMC Contract")
                                                          : QStringLiteral("+ New AMC Contract"));
    root->addWidget(header_);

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

    auto* form = new QFormLayout;
    form->setSpacing(8);
    form->addRow(QStringLiteral("Asset *"), asset_);
    form->addRow(QStringLiteral("Vendor"), vendor_name_);
    form->addRow(QStringLiteral("Vendor contact"), vendor_contact_);
    form->addRow(QStringLiteral("Contract ref."), contract_ref_);
    form->addRow(QStringLiteral("Start date"), start_date_);
    form->addRow(QStringLiteral("End date"), end_date_);
    form->addRow(QStringLiteral("AMC cost"), amc_cost_);
    form->addRow(QStringLiteral("Coverage"), coverage_);
    form->addRow(QStringLiteral("Notes"), notes_);
    register_ui::centre_labels(form);
    root->addLayout(form);
    root->addWidget(register_ui::dialog_note(
        this, QStringLiteral("AMC cost is informational only \u2014 recording a contract does not post any accounting "
                             "voucher. Leave the end date unset for an open-ended contract.")));

    save_btn_ = new QPushButton(QStringLiteral("Save"), this);
    connect(save_btn_, &QPushButton::clicked, this, &AmcDialog::save);
    register_ui::add_dialog_buttons(this, root, save_btn_, PERMISSION);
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

void AmcDialog::save()
{
    amc_cost_->interpretText();
    const Values v = current_values();
    if (v.asset_id == 0) {
        QMessageBox::warning(this, QStringLiteral("Cannot save"), NEEDS_ASSET);
        return;
    }
    if (!register_ui::save_form(this, PERMISSION, QStringLiteral("Cannot save AMC"),
                                [&] { mid_ ? save_edit(v) : save_new(v); }))
        return;
    Q_EMIT saved();
    accept();
}

void AmcDialog::save_new(const Values& v)
{
    mid_ = acting(this, svc_).add_amc(v);
    added_ = true;
}

void AmcDialog::save_edit(const Values& v)
{
    added_ = false;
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
    register_ui::edit_existing([this] { return svc_.get_amc(*mid_).has_value(); }, GONE,
                               [&] { acting(this, svc_).update_amc(*mid_, e); });
}
