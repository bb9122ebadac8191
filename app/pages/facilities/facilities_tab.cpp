#include "app/pages/facilities/facilities_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/facilities/bookings_tab.h"
#include "app/pages/facilities/facilities_page.h"
#include "app/pages/facilities/facility_dialog.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/country/money_text.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString PERMISSION = QString::fromLatin1(auth::EDIT_FACILITIES);
const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

void tell(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

FacilitiesTab::FacilitiesTab(FacilitiesPage* page, QWidget* parent) : QWidget(parent), page_(page)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 8, 0, 0);
    root->setSpacing(8);

    page_frame::Bar bar(this, root);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter facilities\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    show_all_ = bar.add_button(QStringLiteral("Show inactive"));
    show_all_->setCheckable(true);
    connect(show_all_, &QPushButton::toggled, this, [this] { refresh(); });
    add_btn_ = bar.add_button(QStringLiteral("+ New Facility"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(add_btn_, &QPushButton::clicked, this, &FacilitiesTab::on_add);
    edit_btn_ = bar.add_button(QStringLiteral("Edit"));
    connect(edit_btn_, &QPushButton::clicked, this, &FacilitiesTab::on_edit);
    delete_btn_ = bar.add_button(QStringLiteral("Delete"));
    connect(delete_btn_, &QPushButton::clicked, this, &FacilitiesTab::on_delete);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description"),
                                       QStringLiteral("Capacity"), QStringLiteral("Fee"), QStringLiteral("Deposit"),
                                       QStringLiteral("Max hrs"), QStringLiteral("Window"), QStringLiteral("Active")});
    table_utils::style_table(table_, {COL_DESCRIPTION});
    for (const auto& [col, width] : {std::pair{COL_NAME, 180}, std::pair{COL_CAPACITY, 80}, std::pair{COL_FEE, 120},
                                     std::pair{COL_DEPOSIT, 120}, std::pair{COL_MAX_HOURS, 80},
                                     std::pair{COL_WINDOW, 110}, std::pair{COL_ACTIVE, 60}})
        table_->setColumnWidth(col, width);
    table_utils::set_empty_hint(table_,
                                QStringLiteral("No facilities yet. Click \u201c+ New Facility\u201d to add one."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_edit(); });
    root->addWidget(table_, 1);
    summary_ = page_frame::add_summary(this, root);

    update_permissions();
    refresh();
}

void FacilitiesTab::update_permissions()
{
    const bool can = page_->can_edit();
    add_btn_->setEnabled(can);
    delete_btn_->setEnabled(can);
}

void FacilitiesTab::refresh() { run_or_report(this, [this] { reload(); }); }

void FacilitiesTab::reload()
{
    const QVector<FacilityRecord> all = page_->service().list_facilities(!show_all_->isChecked());
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(all.size()));
        for (int r = 0; r < all.size(); ++r) {
            const FacilityRecord& f = all[r];
            auto* name = text_item(f.name);
            name->setData(Qt::UserRole, f.id);
            table_->setItem(r, COL_NAME, name);
            table_->setItem(r, COL_DESCRIPTION, text_item(f.description));
            table_->setItem(r, COL_CAPACITY,
                            new table_utils::NumericTableItem(f.capacity ? QString::number(*f.capacity) : DASH,
                                                              f.capacity ? double(*f.capacity) : 0.0));
            table_->setItem(r, COL_FEE,
                            new table_utils::NumericTableItem(fmt_money(f.booking_fee), f.booking_fee));
            table_->setItem(r, COL_DEPOSIT,
                            new table_utils::NumericTableItem(fmt_money(f.deposit), f.deposit));
            table_->setItem(r, COL_MAX_HOURS,
                            new table_utils::NumericTableItem(f.max_hours ? QString::number(*f.max_hours, 'g', 6) : DASH,
                                                              f.max_hours.value_or(0.0)));
            const bool window = !f.open_time.isEmpty() && !f.close_time.isEmpty();
            table_->setItem(r, COL_WINDOW,
                            text_item(window ? f.open_time + QStringLiteral("\u2013") + f.close_time
                                             : QStringLiteral("Any time")));
            table_->setItem(r, COL_ACTIVE, text_item(f.active ? QStringLiteral("Yes") : QStringLiteral("No")));
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());
    summary_->setText(QStringLiteral("%1 facilit(y/ies)").arg(all.size()));
}

std::optional<qint64> FacilitiesTab::selected_id() const { return register_ui::current_row_id(table_); }

void FacilitiesTab::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    open_dialog(std::nullopt);
}

void FacilitiesTab::on_edit()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        tell(this, QMessageBox::Information, QStringLiteral("No facility selected"),
             QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    // Every role may open the record; the form checks the permission on Save.
    open_dialog(id);
}

void FacilitiesTab::open_dialog(std::optional<qint64> facility_id)
{
    run_or_report(this, [this, facility_id] {
        FacilityDialog dialog(page_->service(), facility_id, this);
        const bool is_add = !facility_id;
        connect(&dialog, &FacilityDialog::saved, this, [this, &dialog, is_add] { after_save(dialog, is_add); });
        dialog.exec();
    });
}

void FacilitiesTab::after_save(const FacilityDialog& dialog, bool is_add)
{
    refresh();
    page_->bookings_tab()->reload_facilities();
    if (!dialog.fid())
        return;
    run_or_report(this, [&] {
        const std::optional<FacilityRecord> f = page_->service().get_facility(*dialog.fid());
        page_audit(page_, is_add ? QStringLiteral("add_facility") : QStringLiteral("update_facility"),
                   QStringLiteral("facility"), *dialog.fid(), f ? f->name : QString());
    });
}

void FacilitiesTab::on_delete()
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this, id] {
        const FacilitiesService& svc = page_->service();
        const std::optional<FacilityRecord> f = svc.get_facility(*id);
        if (!f)
            return;
        if (!record_list::confirm_delete(this, QStringLiteral("Delete facility"),
                                         QStringLiteral("Delete facility '%1'?\n\nIf it has bookings on record this will deactivate "
                                                        "it instead.")
                                             .arg(f->name)))
            return;
        QString action = QStringLiteral("delete_facility");
        if (!svc.list_bookings(*id).isEmpty()) {
            // The booking history stays: the facility leaves the active list only.
            acting(this, svc).deactivate_facility(*id);
            action = QStringLiteral("deactivate_facility");
            tell(this, QMessageBox::Information, QStringLiteral("Deactivated"),
                 QStringLiteral("'%1' has bookings on record, so it was deactivated rather than deleted.").arg(f->name));
        } else {
            acting(this, svc).delete_facility(*id);
        }
        page_audit(page_, action, QStringLiteral("facility"), *id, f->name);
        refresh();
        page_->bookings_tab()->reload_facilities();
    });
}
