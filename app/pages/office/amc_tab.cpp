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

const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

QString or_dash(const QString& text) { return text.isEmpty() ? DASH : text; }

// "Lift A · Otis Service", as the audit log names a contract.
QString summary_of(const std::optional<AmcRecord>& c)
{
    return (c ? c->asset_name : QString()) + QStringLiteral(" \u00B7 ") + (c ? c->vendor_name : QString());
}

} // namespace

AmcTab::AmcTab(AssetsPage* page, QWidget* parent)
    : RecordListPage(society_rules(page->actor(), auth::EDIT_ASSETS, QStringLiteral("AMC contract"),
                                   QStringLiteral("amc"), QStringLiteral("asset_amc")),
                     parent),
      page_(page)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 8, 0, 0);
    root->setSpacing(8);

    watch_ = new QLabel(this);
    watch_->setStyleSheet(QStringLiteral("font-size:12px; font-weight:bold; color:%1; padding:2px;")
                              .arg(theme::THEME().value(QStringLiteral("accent"))));
    watch_->setToolTip(QStringLiteral("Expiring: contracts in force that end within %1 days. Expired: assets whose "
                                      "last contract has ended and has not been renewed.")
                           .arg(AssetsService::EXPIRY_WINDOW_DAYS));
    root->addWidget(watch_);

    page_frame::Bar bar(this, root);
    filter_table_by(bar.add_filter(QStringLiteral("\U0001F50D Filter by asset / vendor / contract ref\u2026")));
    asset_filter_ = bar.add_combo();
    refresh_on(asset_filter_, &QComboBox::currentIndexChanged);
    const record_list::Buttons b = record_list::add_buttons(bar, QStringLiteral("+ New AMC"));
    set_actions(b.add, b.edit, b.remove);

    make_table({{QStringLiteral("Asset"), 0, true},
                {QStringLiteral("Vendor"), 0, true},
                {QStringLiteral("Contract ref."), 130},
                {QStringLiteral("Start"), 100},
                {QStringLiteral("End"), 100},
                {QStringLiteral("Coverage"), 150},
                {QStringLiteral("Cost"), 120},
                {QStringLiteral("Status"), 90}},
               QStringLiteral("No AMC contracts to show. Click \u201c+ New AMC\u201d to record one."));
    set_summary_label(page_frame::add_table(this, root, table()));

    reload_assets();
}

void AmcTab::reload_assets()
{
    run_or_report(this, [this] {
        const QVariant chosen = asset_filter_->count() > 0 ? asset_filter_->currentData() : QVariant();
        const QSignalBlocker quiet(asset_filter_);
        asset_filter_->clear();
        asset_filter_->addItem(QStringLiteral("All assets"));
        for (const AssetRecord& a : page_->service().list_assets(false))
            asset_filter_->addItem(a.name, a.id);
        if (!chosen.isNull())
            select_combo_data(asset_filter_, chosen);
    });
    refresh();
}

void AmcTab::reload()
{
    const AssetsService& svc = page_->service();
    const QVariant chosen = asset_filter_->count() > 0 ? asset_filter_->currentData() : QVariant();
    const QVector<AmcRecord> contracts =
        svc.list_amcs(chosen.isNull() ? std::nullopt : std::optional<qint64>(chosen.toLongLong()));
    {
        auto guard = table_utils::populating(table());
        table()->setRowCount(int(contracts.size()));
        for (int r = 0; r < contracts.size(); ++r) {
            const AmcRecord& c = contracts[r];
            const QString status = AssetsService::amc_status(c);
            auto* asset = text_item(c.asset_name);
            asset->setData(Qt::UserRole, c.id);
            table()->setItem(r, COL_ASSET, asset);
            table()->setItem(r, COL_VENDOR, text_item(or_dash(c.vendor_name)));
            table()->setItem(r, COL_REF, text_item(or_dash(c.contract_ref)));
            table()->setItem(r, COL_START, text_item(or_dash(c.start_date)));
            table()->setItem(r, COL_END, text_item(or_dash(c.end_date)));
            table()->setItem(r, COL_COVERAGE, text_item(or_dash(register_ui::code_label(c.coverage))));
            table()->setItem(r, COL_COST, new table_utils::NumericTableItem(fmt_money(c.amc_cost), c.amc_cost));
            table()->setItem(r, COL_STATUS, text_item(register_ui::title_case(status)));
            if (const std::optional<QColor> colour = amc_status_colour(status))
                for (int col = 0; col < COLUMN_COUNT; ++col)
                    table()->item(r, col)->setForeground(*colour);
        }
    }
    show_rows();

    const RenewalCounts counts = svc.renewal_counts();
    watch_->setText(QStringLiteral("\u23F0  %1 AMC(s) expiring within %2 days  \u00B7  %3 expired")
                        .arg(counts.expiring)
                        .arg(AssetsService::EXPIRY_WINDOW_DAYS)
                        .arg(counts.expired));
    summary_label()->setText(QStringLiteral("%1 AMC contract(s)").arg(contracts.size()));
}

void AmcTab::on_add()
{
    if (!rules().require_write(this))
        return;
    run_or_report(this, [this] {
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
    const QVariant chosen = asset_filter_->count() > 0 ? asset_filter_->currentData() : QVariant();
    const std::optional<qint64> asset =
        id || chosen.isNull() ? std::nullopt : std::optional<qint64>(chosen.toLongLong());
    AmcDialog dialog(page_->service(), rules(), id, asset, this);
    run_editor(dialog);
}

void AmcTab::after_change()
{
    refresh();
    page_->assets_tab()->refresh();
}

std::optional<RecordListPage::DeleteQuestion> AmcTab::delete_question(qint64 id)
{
    const std::optional<AmcRecord> c = page_->service().get_amc(id);
    if (!c)
        return std::nullopt;
    return DeleteQuestion{QStringLiteral("Delete AMC contract"),
                          QStringLiteral("Permanently delete the AMC contract on %1? This can't be undone.")
                              .arg(c->asset_name),
                          summary_of(c)};
}

QString AmcTab::delete_record(qint64 id)
{
    acting(page_->service()).delete_amc(id);
    return QStringLiteral("delete");
}
