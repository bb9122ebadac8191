/*
 * Shows maintenance contracts in a table that can be narrowed to one asset, under a banner of
 * renewal counts, with all data read through the page's service. The constructor lays out the
 * widgets and then fills the asset filter; reload() reads the contracts for the chosen asset and
 * redraws rows, banner and summary. Adding and editing meet in open_editor(), which runs the
 * dialog. A change here also refreshes the assets tab, whose AMC column is worked out from these
 * same contracts.
 */
#include "app/pages/office/amc_tab.h"

#include "app/pages/office/amc_dialog.h"
#include "app/pages/office/assets_page.h"
#include "app/pages/office/assets_tab.h"
#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/auth.h"
#include "core/country/money_text.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/error_box.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using page_frame::or_dash;

// "Lift A · Otis Service", as the audit log names a contract.
QString summary_of(const AmcRecord& c) { return c.asset_name + QStringLiteral(" \u00B7 ") + c.vendor_name; }

} // namespace

// The page must be given and its service already built: the base class rules read its actor, and
// the body both takes the service and loads from it.
AmcTab::AmcTab(AssetsPage* page, QWidget* parent)
    : SocietyListPage(society_rules(page->actor(), auth::EDIT_ASSETS, QStringLiteral("AMC contract"),
                                   QStringLiteral("amc"), QStringLiteral("asset_amc")),
                     parent),
      page_(page)
{
    QVBoxLayout* root = add_tab_frame();
    watch_ = new QLabel(this);
    watch_->setStyleSheet(QStringLiteral("font-size:12px; font-weight:bold; color:%1; padding:2px;")
                              .arg(theme::THEME().value(QStringLiteral("accent"))));
    watch_->setToolTip(QStringLiteral("Expiring: contracts in force that end within %1 days. Expired: assets whose "
                                      "last contract has ended and has not been renewed.")
                           .arg(AssetsService::EXPIRY_WINDOW_DAYS));
    root->addWidget(watch_);

    page_frame::Bar bar = add_bar(root, QStringLiteral("\U0001F50D Filter by asset / vendor / contract ref\u2026"));
    asset_filter_ = add_filter_combo(bar);
    add_record_buttons(bar, QStringLiteral("+ New AMC"));
    add_listed_table(root,
                     {{QStringLiteral("Asset"), 0, true},
                      {QStringLiteral("Vendor"), 0, true},
                      {QStringLiteral("Contract ref."), 130},
                      {QStringLiteral("Start"), 100},
                      {QStringLiteral("End"), 100},
                      {QStringLiteral("Coverage"), 150},
                      {QStringLiteral("Cost"), 120},
                      {QStringLiteral("Status"), 90}},
                     QStringLiteral("No AMC contracts to show. Click \u201c+ New AMC\u201d to record one."));
    deletes_by(page_->service(), &AssetsService::get_amc, &AmcRecord::asset_name, summary_of,
               QStringLiteral("Delete AMC contract"),
               QStringLiteral("Permanently delete the AMC contract on %1? This can't be undone."),
               &AssetsService::delete_amc);

    // Comes last because loading uses the filter combo, the table and the banner label, which must
    // all exist by now.
    reload_assets();
}

void AmcTab::reload_assets()
{
    // False asks for inactive assets too, so the contracts of a deactivated asset can still be
    // picked out by the filter.
    record_list::refill_records<AssetRecord>(this, asset_filter_, QStringLiteral("All assets"),
                                             [this] { return page_->service().list_assets(false); });
}

void AmcTab::reload()
{
    const AssetsService& svc = page_->service();
    // With no asset chosen the id is empty and the contracts of all assets are listed.
    const QVector<AmcRecord> contracts = svc.list_amcs(record_list::chosen_id(asset_filter_));
    using A = AmcRecord;
    // One status colours the whole row, since each column is given this same look. A status
    // without a colour of its own, such as active, gives an empty string, which leaves the table's
    // usual text colour.
    const auto look = [](const A& c) {
        const std::optional<QColor> colour = amc_status_colour(AssetsService::amc_status(c));
        return record_table::Look{colour ? record_table::colour_text(*colour) : QString()};
    };
    // The cells are added in the order of the headings set in the constructor and of the Column
    // enum; a column moved in one place must move in all three.
    fill_rows(Rows<A>(contracts)
                  .text([](const A& c) { return c.asset_name; }, look)
                  .text([](const A& c) { return or_dash(c.vendor_name); }, look)
                  .text([](const A& c) { return or_dash(c.contract_ref); }, look)
                  .text([](const A& c) { return or_dash(c.start_date); }, look)
                  .text([](const A& c) { return or_dash(c.end_date); }, look)
                  .text([](const A& c) { return or_dash(register_ui::code_label(c.coverage)); }, look)
                  .money([](const A& c) { return c.amc_cost; }, look)
                  .text([](const A& c) { return register_ui::title_case(AssetsService::amc_status(c)); }, look));
    show_rows();

    // The counts take no asset, so the banner stays company-wide while the filter narrows the
    // table.
    const RenewalCounts counts = svc.renewal_counts();
    watch_->setText(QStringLiteral("\u23F0  %1 AMC(s) expiring within %2 days  \u00B7  %3 expired")
                        .arg(counts.expiring)
                        .arg(AssetsService::EXPIRY_WINDOW_DAYS)
                        .arg(counts.expired));
    // Counts the contracts read for the chosen asset, so it can be lower than the company's total:
    // two contracts on one lift read "2 AMC contract(s)".
    summary_label()->setText(QStringLiteral("%1 AMC contract(s)").arg(contracts.size()));
}

void AmcTab::on_add()
{
    if (!rules().require_write(this))
        return;
    run_or_report(this, [this] {
        // True asks for active assets only, so a register whose assets are all inactive also stops
        // here with the message. The return below leaves the lambda, and with it the add, as
        // nothing follows it.
        if (page_->service().list_assets(true).isEmpty()) {
            tell_plain(this, QStringLiteral("No assets yet"),
                       QStringLiteral("Add an asset on the Assets tab before recording an AMC."));
            return;
        }
        open_editor(std::nullopt);
    });
}

void AmcTab::open_editor(std::optional<qint64> id)
{
    // A new contract starts on the asset the list is filtered to.
    const std::optional<qint64> asset = id ? std::nullopt : record_list::chosen_id(asset_filter_);
    // On an edit the asset passed is empty, because the stored contract already names its own. The
    // dialog lives on the stack and lasts just as long as run_editor() needs it.
    AmcDialog dialog(page_->service(), rules(), id, asset, this);
    run_editor(dialog);
}

void AmcTab::after_change()
{
    // Contracts do not alter asset names or categories, so a plain refresh of both tabs is enough
    // and neither filter has to be rebuilt.
    refresh();
    page_->assets_tab()->refresh();
}
