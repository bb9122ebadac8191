#include "app/pages/office/assets_tab.h"

#include "app/pages/office/amc_tab.h"
#include "app/pages/office/asset_dialog.h"
#include "app/pages/office/assets_page.h"
#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/auth.h"
#include "core/country/money_text.h"
#include "ui/kit/slot_guard.h"
#include "core/platform/errors.h"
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

const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

QString or_dash(const QString& text) { return text.isEmpty() ? DASH : text; }

} // namespace

AssetsTab::AssetsTab(AssetsPage* page, QWidget* parent)
    : RecordListPage(society_rules(page->actor(), auth::EDIT_ASSETS, QStringLiteral("asset")), parent), page_(page)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 8, 0, 0);
    root->setSpacing(8);

    page_frame::Bar bar(this, root);
    filter_table_by(bar.add_filter(QStringLiteral("\U0001F50D Filter assets\u2026")));
    category_filter_ = bar.add_combo();
    refresh_on(category_filter_, &QComboBox::currentIndexChanged);
    set_show_all(bar.add_button(QStringLiteral("Show inactive")));
    const record_list::Buttons b = record_list::add_buttons(bar, QStringLiteral("+ New Asset"));
    set_actions(b.add, b.edit, b.remove);

    make_table({{QStringLiteral("Name"), 0, true},
                {QStringLiteral("Category"), 150},
                {QStringLiteral("Make / Model"), 160},
                {QStringLiteral("Location"), 0, true},
                {QStringLiteral("Status"), 110},
                {QStringLiteral("AMC"), 90},
                {QStringLiteral("Purchase cost"), 140},
                {QStringLiteral("Active"), 70}},
               QStringLiteral("No assets to show. Click \u201c+ New Asset\u201d to add one."));
    set_summary_label(page_frame::add_table(this, root, table()));

    reload_categories();
}

void AssetsTab::reload_categories()
{
    record_list::refill_categories<AssetRecord>(this, category_filter_, [this] { return page_->service().list_assets(false); },
                                                [](const AssetRecord& a) { return a.category; });
}

void AssetsTab::reload()
{
    const AssetsService& svc = page_->service();
    QVector<AssetRecord> assets = svc.list_assets(!showing_all());
    const QVariant category = category_filter_->count() > 0 ? category_filter_->currentData() : QVariant();
    if (!category.isNull())
        assets.removeIf([&](const AssetRecord& a) { return a.category.trimmed() != category.toString(); });
    {
        auto guard = table_utils::populating(table());
        table()->setRowCount(int(assets.size()));
        for (int r = 0; r < assets.size(); ++r) {
            const AssetRecord& a = assets[r];
            auto* name = text_item(a.name);
            name->setData(Qt::UserRole, a.id);
            table()->setItem(r, COL_NAME, name);
            table()->setItem(r, COL_CATEGORY, text_item(or_dash(a.category)));
            QStringList make_model;
            for (const QString& part : {a.make, a.model})
                if (!part.isEmpty())
                    make_model << part;
            table()->setItem(r, COL_MAKE_MODEL, text_item(or_dash(make_model.join(QStringLiteral(" / ")))));
            table()->setItem(r, COL_LOCATION, text_item(or_dash(a.location)));
            table()->setItem(r, COL_STATUS, text_item(register_ui::code_label(a.status)));
            auto* amc = text_item(QStringLiteral("No AMC"));
            if (const std::optional<AmcRecord> current = svc.current_amc(a.id)) {
                const QString status = AssetsService::amc_status(*current);
                amc->setText(register_ui::title_case(status));
                if (const std::optional<QColor> colour = amc_status_colour(status))
                    amc->setForeground(*colour);
            } else {
                amc->setForeground(no_amc_colour());
            }
            table()->setItem(r, COL_AMC, amc);
            table()->setItem(r, COL_COST,
                            new table_utils::NumericTableItem(fmt_money(a.purchase_cost), a.purchase_cost));
            table()->setItem(r, COL_ACTIVE, text_item(a.active ? QStringLiteral("Yes") : QStringLiteral("No")));
        }
    }
    show_rows(QStringLiteral("%1 asset(s)").arg(assets.size()));
}

void AssetsTab::open_editor(std::optional<qint64> id)
{
    AssetDialog dialog(page_->service(), rules(), id, this);
    run_editor(dialog);
}

void AssetsTab::after_change()
{
    reload_categories();
    page_->amc_tab()->reload_assets();
}

std::optional<RecordListPage::DeleteQuestion> AssetsTab::delete_question(qint64 id)
{
    const std::optional<AssetRecord> a = page_->service().get_asset(id);
    if (!a)
        return std::nullopt;
    return record_list::keep_history_question(QStringLiteral("asset"), a->name, QStringLiteral("AMC contracts"));
}

QString AssetsTab::delete_record(qint64 id)
{
    const AssetsService& svc = page_->service();
    const std::optional<AssetRecord> a = svc.get_asset(id);
    return record_list::delete_or_deactivate(
        this, !svc.list_amcs(id).isEmpty(), [&] { acting(svc).delete_asset(id); },
        [&] { acting(svc).deactivate_asset(id); },
        a ? a->name : QString(), QStringLiteral("AMC contracts"));
}
