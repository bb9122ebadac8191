/*
 * Lists the assets with the state of each one's current contract, narrowed by a category filter
 * and the inactive switch. reload() reads and filters the assets, looks up one contract for each
 * that is left, and only then hands finished rows to the table. Changes made through the dialog
 * lead to after_change(), which rebuilds the category filter here and the asset filter on the
 * contracts tab, as an edit may alter the names and categories those filters offer.
 */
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

using page_frame::or_dash;

} // namespace

AssetsTab::AssetsTab(AssetsPage* page, QWidget* parent)
    : SocietyListPage(society_rules(page->actor(), auth::EDIT_ASSETS, QStringLiteral("asset")), parent), page_(page)
{
    QVBoxLayout* root = add_tab_frame();
    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter assets\u2026"));
    category_filter_ = add_filter_combo(bar);
    // The button's state is read back through showing_all() in reload(), where it decides whether
    // inactive assets are fetched.
    set_show_all(bar.add_button(QStringLiteral("Show inactive")));
    add_record_buttons(bar, QStringLiteral("+ New Asset"));
    add_listed_table(root,
                     {{QStringLiteral("Name"), 0, true},
                      {QStringLiteral("Category"), 150},
                      {QStringLiteral("Make / Model"), 160},
                      {QStringLiteral("Location"), 0, true},
                      {QStringLiteral("Status"), 110},
                      {QStringLiteral("AMC"), 90},
                      {QStringLiteral("Purchase cost"), 140},
                      {QStringLiteral("Active"), 70}},
                     QStringLiteral("No assets to show. Click \u201c+ New Asset\u201d to add one."));
    // The lambda is the test for contracts on record. It counts contracts of any status, so an
    // asset whose only contract has expired is still deactivated rather than deleted, and its
    // history keeps the asset it refers to.
    deletes_or_deactivates(
        page_->service(), &AssetsService::get_asset, QStringLiteral("AMC contracts"),
        [this](qint64 id) { return !page_->service().list_amcs(id).isEmpty(); }, &AssetsService::delete_asset,
        &AssetsService::deactivate_asset);

    // Runs last, as it fills the combo and then the table built above.
    reload_categories();
}

void AssetsTab::reload_categories()
{
    // False includes inactive assets, so a category used only by those is offered even while "Show
    // inactive" is off. Choosing it then gives an empty table.
    record_list::refill_categories<AssetRecord>(this, category_filter_, [this] { return page_->service().list_assets(false); },
                                                [](const AssetRecord& a) { return a.category; });
}

void AssetsTab::reload()
{
    const AssetsService& svc = page_->service();
    // The argument means active only, hence the negation: with "Show inactive" on, false is passed
    // and all assets come back.
    QVector<AssetRecord> assets = svc.list_assets(!showing_all());
    const QVariant category = record_list::chosen_data(category_filter_);
    // A null choice means no category filter. The asset's category is trimmed before comparing, so
    // one stored as " Solar " is kept under "Solar"; the case of letters must match. Filtering
    // before the loop below also spares a contract lookup for each asset dropped.
    if (!category.isNull())
        assets.removeIf([&](const AssetRecord& a) { return a.category.trimmed() != category.toString(); });
    // The contract's status is read once per asset here: the cells must not
    // read the database.
    struct Listed {
        qint64 id;
        AssetRecord asset;
        QString amc;
        // Empty stands for the table's own text colour.
        QString amc_colour;
    };
    QVector<Listed> listed;
    listed.reserve(assets.size());
    for (const AssetRecord& a : assets) {
        // Starts as an asset without a contract, dim and labelled "No AMC"; the block below
        // overwrites both when a current contract is found.
        Listed l{a.id, a, QStringLiteral("No AMC"), record_table::colour_text(no_amc_colour())};
        if (const std::optional<AmcRecord> current = svc.current_amc(a.id)) {
            const QString status = AssetsService::amc_status(*current);
            l.amc = register_ui::title_case(status);
            const std::optional<QColor> colour = amc_status_colour(status);
            // An active contract has no colour, and the empty string must be written here;
            // otherwise the row would keep the dim colour meant for "No AMC".
            l.amc_colour = colour ? record_table::colour_text(*colour) : QString();
        }
        listed.append(l);
    }
    // The order of these cells must follow the headings in the constructor and the Column enum.
    fill_rows(Rows<Listed>(listed)
                  .text([](const Listed& l) { return l.asset.name; })
                  .text([](const Listed& l) { return or_dash(l.asset.category); })
                  .text([](const Listed& l) {
                      // Only the parts that are filled in are joined, so no stray slash appears:
                      // make "Otis" with model "Gen2" reads "Otis / Gen2", make alone reads
                      // "Otis", and neither gives a dash.
                      QStringList make_model;
                      for (const QString& part : {l.asset.make, l.asset.model})
                          if (!part.isEmpty())
                              make_model << part;
                      return or_dash(make_model.join(QStringLiteral(" / ")));
                  })
                  .text([](const Listed& l) { return or_dash(l.asset.location); })
                  .text([](const Listed& l) { return register_ui::code_label(l.asset.status); })
                  .text([](const Listed& l) { return l.amc; },
                        [](const Listed& l) { return record_table::Look{l.amc_colour}; })
                  .money([](const Listed& l) { return l.asset.purchase_cost; })
                  .text([](const Listed& l) { return l.asset.active ? QStringLiteral("Yes") : QStringLiteral("No"); }));
    // The count is taken after the category filter, so it covers the assets of the chosen
    // category.
    show_rows(QStringLiteral("%1 asset(s)").arg(assets.size()));
}

void AssetsTab::open_editor(std::optional<qint64> id)
{
    // An empty id opens the dialog for a new asset, a set one for an edit.
    AssetDialog dialog(page_->service(), rules(), id, this);
    run_editor(dialog);
}

void AssetsTab::after_change()
{
    reload_categories();
    // The contracts tab shows asset names in both its filter and its table, so a renamed or new
    // asset needs both rebuilt.
    page_->amc_tab()->reload_assets();
}
