#include "app/pages/facilities/facilities_tab.h"

#include "app/pages/common/audit_hooks.h"
#include "app/pages/facilities/bookings_tab.h"
#include "app/pages/facilities/facilities_page.h"
#include "app/pages/facilities/facility_dialog.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/auth.h"
#include "core/country/money_text.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

} // namespace

FacilitiesTab::FacilitiesTab(FacilitiesPage* page, QWidget* parent)
    : RecordListPage(society_rules(page->actor(), auth::EDIT_FACILITIES, QStringLiteral("facility")), parent),
      page_(page)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 8, 0, 0);
    root->setSpacing(8);

    page_frame::Bar bar(this, root);
    filter_table_by(bar.add_filter(QStringLiteral("\U0001F50D Filter facilities\u2026")));
    set_show_all(bar.add_button(QStringLiteral("Show inactive")));
    const record_list::Buttons b = record_list::add_buttons(bar, QStringLiteral("+ New Facility"));
    set_actions(b.add, b.edit, b.remove);

    make_table({{QStringLiteral("Name"), 180},
                {QStringLiteral("Description"), 0, true},
                {QStringLiteral("Capacity"), 80},
                {QStringLiteral("Fee"), 120},
                {QStringLiteral("Deposit"), 120},
                {QStringLiteral("Max hrs"), 80},
                {QStringLiteral("Window"), 110},
                {QStringLiteral("Active"), 60}},
               QStringLiteral("No facilities yet. Click \u201c+ New Facility\u201d to add one."));
    set_summary_label(page_frame::add_table(this, root, table()));

    refresh();
}

void FacilitiesTab::reload()
{
    const QVector<FacilityRecord> all = page_->service().list_facilities(!showing_all());
    {
        auto guard = table_utils::populating(table());
        table()->setRowCount(int(all.size()));
        for (int r = 0; r < all.size(); ++r) {
            const FacilityRecord& f = all[r];
            auto* name = text_item(f.name);
            name->setData(Qt::UserRole, f.id);
            table()->setItem(r, COL_NAME, name);
            table()->setItem(r, COL_DESCRIPTION, text_item(f.description));
            table()->setItem(r, COL_CAPACITY,
                            new table_utils::NumericTableItem(f.capacity ? QString::number(*f.capacity) : DASH,
                                                              f.capacity ? double(*f.capacity) : 0.0));
            table()->setItem(r, COL_FEE,
                            new table_utils::NumericTableItem(fmt_money(f.booking_fee), f.booking_fee));
            table()->setItem(r, COL_DEPOSIT,
                            new table_utils::NumericTableItem(fmt_money(f.deposit), f.deposit));
            table()->setItem(r, COL_MAX_HOURS,
                            new table_utils::NumericTableItem(f.max_hours ? QString::number(*f.max_hours, 'g', 6) : DASH,
                                                              f.max_hours.value_or(0.0)));
            const bool window = !f.open_time.isEmpty() && !f.close_time.isEmpty();
            table()->setItem(r, COL_WINDOW,
                            text_item(window ? f.open_time + QStringLiteral("\u2013") + f.close_time
                                             : QStringLiteral("Any time")));
            table()->setItem(r, COL_ACTIVE, text_item(f.active ? QStringLiteral("Yes") : QStringLiteral("No")));
        }
    }
    show_rows(QStringLiteral("%1 facilit(y/ies)").arg(all.size()));
}

void FacilitiesTab::open_editor(std::optional<qint64> id)
{
    FacilityDialog dialog(page_->service(), rules(), id, this);
    run_editor(dialog);
}

void FacilitiesTab::after_change()
{
    refresh();
    page_->bookings_tab()->reload_facilities();
}

std::optional<RecordListPage::DeleteQuestion> FacilitiesTab::delete_question(qint64 id)
{
    const std::optional<FacilityRecord> f = page_->service().get_facility(id);
    if (!f)
        return std::nullopt;
    return record_list::keep_history_question(QStringLiteral("facility"), f->name, QStringLiteral("bookings"));
}

QString FacilitiesTab::delete_record(qint64 id)
{
    const FacilitiesService& svc = page_->service();
    const std::optional<FacilityRecord> f = svc.get_facility(id);
    return record_list::delete_or_deactivate(
        this, !svc.list_bookings(id).isEmpty(), [&] { acting(svc).delete_facility(id); },
        [&] { acting(svc).deactivate_facility(id); },
        f ? f->name : QString(), QStringLiteral("bookings"));
}
