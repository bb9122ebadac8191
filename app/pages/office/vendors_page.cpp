#include "app/pages/office/vendors_page.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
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

const QString PERMISSION = QString::fromLatin1(auth::EDIT_VENDORS);
const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

QString or_dash(const QString& text) { return text.isEmpty() ? DASH : text; }

} // namespace

QString vendor_rating_text(std::optional<int> rating)
{
    if (!rating || *rating < 1 || *rating > 5)
        return DASH;
    return QString(*rating, QChar(0x2605)) + QString(5 - *rating, QChar(0x2606));
}

VendorsPage::VendorsPage(const Database& db, qint64 company_id, AccountTree* /*tree*/, QWidget* parent)
    : Page(parent), svc_(db, company_id)
{
    set_audit_context(this, db, company_id);
    auto* root = page_frame::root_layout(this);
    page_frame::add_header(
        this, root, QStringLiteral("Vendors / Suppliers"),
        QStringLiteral("The society's vendors and suppliers \u2014 security agencies, housekeeping, plumbers, "
                       "electricians, lift contractors, DG service, gardeners, pest control, IT/CCTV, legal, audit, "
                       "\u2026 A contact register with bank details and an optional quality rating."));

    page_frame::Bar bar(this, root);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter by name / contact / phone\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    category_filter_ = bar.add_combo();
    connect(category_filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    show_all_ = bar.add_button(QStringLiteral("Show inactive"));
    show_all_->setCheckable(true);
    connect(show_all_, &QPushButton::toggled, this, [this] { refresh(); });
    add_btn_ = bar.add_button(QStringLiteral("+ New Vendor"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(add_btn_, &QPushButton::clicked, this, &VendorsPage::on_add);
    edit_btn_ = bar.add_button(QStringLiteral("Edit"));
    connect(edit_btn_, &QPushButton::clicked, this, &VendorsPage::on_edit);
    toggle_btn_ = bar.add_button(QStringLiteral("Deactivate"));
    toggle_btn_->setToolTip(QStringLiteral("Deactivate the selected vendor; with 'Show inactive' on, reactivate an "
                                           "inactive one."));
    connect(toggle_btn_, &QPushButton::clicked, this, &VendorsPage::on_toggle_active);
    delete_btn_ = bar.add_button(QStringLiteral("Delete"));
    connect(delete_btn_, &QPushButton::clicked, this, &VendorsPage::on_delete);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Service"),
                                       QStringLiteral("Contact person"), QStringLiteral("Phone"),
                                       QStringLiteral("Email"), QStringLiteral("GSTIN"), QStringLiteral("Rating")});
    table_utils::style_table(table_, {COL_NAME, COL_CONTACT});
    for (const auto& [col, width] : {std::pair{COL_SERVICE, 130}, std::pair{COL_PHONE, 120}, std::pair{COL_EMAIL, 190}, std::pair{COL_GSTIN, 150}, std::pair{COL_RATING, 90}})
        table_->setColumnWidth(col, width);
    table_utils::set_empty_hint(table_, QStringLiteral("No vendors to show. Click \u201c+ New Vendor\u201d to add one."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_edit(); });
    root->addWidget(table_, 1);
    summary_ = page_frame::add_summary(this, root);

    update_permissions();
    reload_categories();
}

void VendorsPage::showEvent(QShowEvent* event)
{
    update_permissions();
    Page::showEvent(event);
}

void VendorsPage::update_permissions()
{
    const bool can = page_can(this, PERMISSION);
    for (QPushButton* b : {add_btn_, toggle_btn_, delete_btn_})
        b->setEnabled(can);
}

void VendorsPage::reload_categories()
{
    run_or_report(this, [this] {
        QStringList categories;
        for (const VendorRecord& v : svc_.list_vendors(false))
            categories << v.service_category;
        register_ui::refill_filter(category_filter_, QStringLiteral("All categories"),
                                   register_ui::distinct_trimmed(categories));
    });
    refresh();
}

void VendorsPage::refresh()
{
    update_permissions();
    run_or_report(this, [this] { reload(); });
}

void VendorsPage::reload()
{
    const QVariant category = category_filter_->count() > 0 ? category_filter_->currentData() : QVariant();
    // Bank account numbers come masked from the list; none is shown here anyway.
    const QVector<VendorRecord> vendors = svc_.list_vendors(!show_all_->isChecked(), category.toString());
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(vendors.size()));
        for (int r = 0; r < vendors.size(); ++r) {
            const VendorRecord& v = vendors[r];
            auto* name = text_item(v.active ? v.name : v.name + QStringLiteral("  (inactive)"));
            name->setData(Qt::UserRole, v.id);
            table_->setItem(r, COL_NAME, name);
            table_->setItem(r, COL_SERVICE, text_item(or_dash(v.service_category)));
            table_->setItem(r, COL_CONTACT, text_item(or_dash(v.contact_person)));
            table_->setItem(r, COL_PHONE, text_item(or_dash(v.phone)));
            table_->setItem(r, COL_EMAIL, text_item(or_dash(v.email)));
            table_->setItem(r, COL_GSTIN, text_item(or_dash(v.gstin)));
            table_->setItem(r, COL_RATING,
                            new table_utils::NumericTableItem(vendor_rating_text(v.rating), v.rating.value_or(0)));
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());
    summary_->setText(QStringLiteral("%1 vendor(s)").arg(vendors.size()));
}

std::optional<qint64> VendorsPage::selected_id() const { return register_ui::current_row_id(table_); }

void VendorsPage::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this] {
        VendorDialog dialog(svc_, std::nullopt, this);
        connect(&dialog, &VendorDialog::saved, this, [this, &dialog] { after_save(dialog); });
        dialog.exec();
    });
}

void VendorsPage::on_edit()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("No vendor selected"),
                                 QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    run_or_report(this, [this, id] {
        VendorDialog dialog(svc_, id, this);
        connect(&dialog, &VendorDialog::saved, this, [this, &dialog] { after_save(dialog); });
        dialog.exec();
    });
}

void VendorsPage::after_save(const VendorDialog& dialog)
{
    reload_categories();
    if (!dialog.vid())
        return;
    const std::optional<VendorRecord> v = svc_.get_vendor(*dialog.vid());
    page_audit(this, dialog.added() ? QStringLiteral("add_vendor") : QStringLiteral("update_vendor"), QStringLiteral("vendor"),
               *dialog.vid(), v ? v->name : QString());
}

void VendorsPage::on_toggle_active()
{
    if (!require_permission(this, PERMISSION))
        return;
    const std::optional<qint64> id = selected_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("No vendor selected"), QStringLiteral("Pick a row first."));
        return;
    }
    run_or_report(this, [this, id] {
        const std::optional<VendorRecord> v = svc_.get_vendor(*id);
        if (!v)
            return;
        if (v->active)
            acting(this, svc_).deactivate_vendor(*id);
        else
            acting(this, svc_).reactivate_vendor(*id);
        page_audit(this, v->active ? QStringLiteral("deactivate_vendor") : QStringLiteral("reactivate_vendor"),
                   QStringLiteral("vendor"), *id, v->name);
        reload_categories();
    });
}

void VendorsPage::on_delete()
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this, id] {
        const std::optional<VendorRecord> v = svc_.get_vendor(*id);
        if (!v)
            return;
        if (!record_list::confirm_delete(this, QStringLiteral("Delete vendor"),
                                         QStringLiteral("Permanently delete vendor '%1'?\n\nThis can't be undone \u2014 use Deactivate "
                                                        "instead to keep the record but hide it.")
                                             .arg(v->name)))
            return;
        acting(this, svc_).delete_vendor(*id);
        page_audit(this, QStringLiteral("delete_vendor"), QStringLiteral("vendor"), *id, v->name);
        reload_categories();
    });
}
