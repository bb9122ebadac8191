/*
 * Lists the vendors of a society with a category filter and a switch for inactive ones, and starts
 * adding, editing, deleting and switching a vendor on or off. The constructor builds the widgets
 * and ends with reload_categories, which leads to the first fill of the table. Changes end in the
 * same call, so the filter and the rows are renewed together. The selected row's id is what links
 * the table to the service.
 */
#include "app/pages/office/vendors_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "ui/kit/slot_guard.h"
#include "app/pages/office/vendor_dialog.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using page_frame::DASH;
using page_frame::or_dash;

} // namespace

// The range check comes first because the value is used as a character count: 3 gives three filled
// and two empty stars, but 7 would give seven filled ones.
QString vendor_rating_text(std::optional<int> rating)
{
    if (!rating || *rating < 1 || *rating > 5)
        return DASH;
    return QString(*rating, QChar(0x2605)) + QString(5 - *rating, QChar(0x2606));
}

VendorsPage::VendorsPage(const CompanySession& session, QWidget* parent)
    : SocietyListPage(society_rules(session.actor, auth::EDIT_VENDORS, QStringLiteral("vendor")), parent), svc_(session)
{
    QVBoxLayout* root = add_frame(
        session, QStringLiteral("Vendors / Suppliers"),
        QStringLiteral("The society's vendors and suppliers \u2014 security agencies, housekeeping, plumbers, "
                       "electricians, lift contractors, DG service, gardeners, pest control, IT/CCTV, legal, audit, "
                       "\u2026 A contact register with bank details and an optional quality rating."));

    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter by name / contact / phone\u2026"));
    category_filter_ = add_filter_combo(bar);
    // The state of this button is what reload reads through showing_all.
    set_show_all(bar.add_button(QStringLiteral("Show inactive")));
    const record_list::Buttons b = record_list::add_buttons(bar, QStringLiteral("+ New Vendor"), false);
    toggle_btn_ = bar.add_button(QStringLiteral("Deactivate"));
    toggle_btn_->setToolTip(QStringLiteral("Deactivate the selected vendor; with 'Show inactive' on, reactivate an "
                                           "inactive one."));
    guarded_connect(toggle_btn_, &QPushButton::clicked, this, &VendorsPage::on_toggle_active);
    // The toggle button goes in as an extra beside the three usual actions; its click was already
    // connected above.
    set_actions(b.add, b.edit, bar.add_button(QStringLiteral("Delete")), {toggle_btn_});

    // The column order has to match the Column enum and the order of the cells in reload.
    add_listed_table(root,
                     {{QStringLiteral("Name"), 0, true},
                      {QStringLiteral("Service"), 130},
                      {QStringLiteral("Contact person"), 0, true},
                      {QStringLiteral("Phone"), 120},
                      {QStringLiteral("Email"), 190},
                      {QStringLiteral("GSTIN"), 150},
                      {QStringLiteral("Rating"), 90}},
                     QStringLiteral("No vendors to show. Click \u201c+ New Vendor\u201d to add one."));
    deletes_by(svc_, &VendorsService::get_vendor, &VendorRecord::name, QStringLiteral("Delete vendor"),
               QStringLiteral("Permanently delete vendor '%1'?\n\nThis can't be undone \u2014 use Deactivate "
                              "instead to keep the record but hide it."),
               &VendorsService::delete_vendor);

    // Has to stay last, as it needs both the filter combo and the table.
    reload_categories();
}

void VendorsPage::reload_categories()
{
    // The false asks for inactive vendors too, whatever the "Show inactive" switch says, so a
    // category used only by inactive vendors can still be chosen.
    record_list::refill_categories<VendorRecord>(this, category_filter_, [this] { return svc_.list_vendors(false); },
                                                 [](const VendorRecord& v) { return v.service_category; });
}

void VendorsPage::reload()
{
    // Bank account numbers come masked from the list; none is shown here anyway.
    const QVector<VendorRecord> vendors =
        svc_.list_vendors(!showing_all(), record_list::chosen_data(category_filter_).toString());
    using V = VendorRecord;
    // An inactive vendor is marked in the name cell, as there is no column for it. A vendor
    // without a rating gets the number 0 behind its dash, which puts it below a rating of 1.
    fill_rows(Rows<V>(vendors)
                  .text([](const V& v) { return v.active ? v.name : v.name + QStringLiteral("  (inactive)"); })
                  .text([](const V& v) { return or_dash(v.service_category); })
                  .text([](const V& v) { return or_dash(v.contact_person); })
                  .text([](const V& v) { return or_dash(v.phone); })
                  .text([](const V& v) { return or_dash(v.email); })
                  .text([](const V& v) { return or_dash(v.gstin); })
                  .number([](const V& v) { return double(v.rating.value_or(0)); },
                          [](const V& v) { return vendor_rating_text(v.rating); }));
    // Counts the vendors fetched with the present category and switch.
    show_rows(QStringLiteral("%1 vendor(s)").arg(vendors.size()));
}

// Used both for a new vendor, when there is no id, and for an existing one. The form borrows the
// page's service and is gone when this returns.
void VendorsPage::open_editor(std::optional<qint64> id)
{
    VendorDialog dialog(svc_, rules(), id, this);
    run_editor(dialog);
}

void VendorsPage::on_toggle_active()
{
    // Without a selection the write right is still checked first, so a user who lacks it is not
    // told to pick a row.
    if (!selected_id()) {
        if (rules().require_write(this))
            tell_plain(this, QStringLiteral("No vendor selected"), QStringLiteral("Pick a row first."));
        return;
    }
    act_on_selected([this](qint64 id) {
        // The direction is taken from the stored state and not from the row on screen, which may
        // be out of date. A vendor that no longer exists is left alone.
        const std::optional<VendorRecord> v = svc_.get_vendor(id);
        if (!v)
            return;
        if (v->active)
            acting(svc_).deactivate_vendor(id);
        else
            acting(svc_).reactivate_vendor(id);
        // v was read before the change, so its active flag is still the old one: true here means
        // the vendor has just been deactivated. Reading it again would turn the entry round. The
        // entry follows the service call, so a call that throws leaves none.
        rules().record(this, rules().action(v->active ? QStringLiteral("deactivate") : QStringLiteral("reactivate")),
                       id, v->name);
        // Renews the table too, where a vendor just deactivated drops out unless inactive ones are
        // shown.
        reload_categories();
    });
}
