#include "app/pages/office/amc_tab.h"

#include "app/pages/office/amc_dialog.h"
#include "app/pages/office/assets_page.h"
#include "app/pages/office/assets_tab.h"
#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/country/money_text.h"
#include "ui/kit/combo_select.h"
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

const QString PERMISSION = QString::fromLatin1(auth::EDIT_ASSETS);
const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

QString or_dash(const QString& text) { return text.isEmpty() ? DASH : text; }

// "Lift A · Otis Service", as the audit log names a contract.
QString summary_of(const std::optional<AmcRecord>& c)
{
    return (c ? c->asset_name : QString()) + QStringLiteral(" \u00B7 ") + (c ? c->vendor_name : QString());
}

} // namespace

AmcTab::AmcTab(AssetsPage* page, QWidget* parent) : QWidget(parent), page_(page)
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
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter by asset / vendor / contract ref\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    asset_filter_ = bar.add_combo();
    connect(asset_filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    add_btn_ = bar.add_button(QStringLiteral("+ New AMC"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(add_btn_, &QPushButton::clicked, this, &AmcTab::on_add);
    edit_btn_ = bar.add_button(QStringLiteral("Edit"));
    connect(edit_btn_, &QPushButton::clicked, this, &AmcTab::on_edit);
    delete_btn_ = bar.add_button(QStringLiteral("Delete"));
    connect(delete_btn_, &QPushButton::clicked, this, &AmcTab::on_delete);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Asset"), QStringLiteral("Vendor"),
                                       QStringLiteral("Contract ref."), QStringLiteral("Start"), QStringLiteral("End"),
                                       QStringLiteral("Coverage"), QStringLiteral("Cost"), QStringLiteral("Status")});
    table_utils::style_table(table_, {COL_ASSET, COL_VENDOR});
    for (const auto& [col, width] : {std::pair{COL_REF, 130}, std::pair{COL_START, 100}, std::pair{COL_END, 100}, std::pair{COL_COVERAGE, 150}, std::pair{COL_COST, 120}, std::pair{COL_STATUS, 90}})
        table_->setColumnWidth(col, width);
    table_utils::set_empty_hint(table_, QStringLiteral("No AMC contracts to show. Click \u201c+ New AMC\u201d to "
                                                       "record one."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_edit(); });
    root->addWidget(table_, 1);
    summary_ = page_frame::add_summary(this, root);

    update_permissions();
    reload_assets();
}

void AmcTab::update_permissions()
{
    const bool can = page_->can_edit();
    add_btn_->setEnabled(can);
    delete_btn_->setEnabled(can);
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

void AmcTab::refresh() { run_or_report(this, [this] { reload(); }); }

void AmcTab::reload()
{
    const AssetsService& svc = page_->service();
    const QVariant chosen = asset_filter_->count() > 0 ? asset_filter_->currentData() : QVariant();
    const QVector<AmcRecord> contracts =
        svc.list_amcs(chosen.isNull() ? std::nullopt : std::optional<qint64>(chosen.toLongLong()));
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(contracts.size()));
        for (int r = 0; r < contracts.size(); ++r) {
            const AmcRecord& c = contracts[r];
            const QString status = AssetsService::amc_status(c);
            auto* asset = text_item(c.asset_name);
            asset->setData(Qt::UserRole, c.id);
            table_->setItem(r, COL_ASSET, asset);
            table_->setItem(r, COL_VENDOR, text_item(or_dash(c.vendor_name)));
            table_->setItem(r, COL_REF, text_item(or_dash(c.contract_ref)));
            table_->setItem(r, COL_START, text_item(or_dash(c.start_date)));
            table_->setItem(r, COL_END, text_item(or_dash(c.end_date)));
            table_->setItem(r, COL_COVERAGE, text_item(or_dash(register_ui::code_label(c.coverage))));
            table_->setItem(r, COL_COST, new table_utils::NumericTableItem(fmt_money(c.amc_cost), c.amc_cost));
            table_->setItem(r, COL_STATUS, text_item(register_ui::title_case(status)));
            if (const std::optional<QColor> colour = amc_status_colour(status))
                for (int col = 0; col < COLUMN_COUNT; ++col)
                    table_->item(r, col)->setForeground(*colour);
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());

    const RenewalCounts counts = svc.renewal_counts();
    watch_->setText(QStringLiteral("\u23F0  %1 AMC(s) expiring within %2 days  \u00B7  %3 expired")
                        .arg(counts.expiring)
                        .arg(AssetsService::EXPIRY_WINDOW_DAYS)
                        .arg(counts.expired));
    summary_->setText(QStringLiteral("%1 AMC contract(s)").arg(contracts.size()));
}

std::optional<qint64> AmcTab::selected_id() const { return register_ui::current_row_id(table_); }

void AmcTab::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this] {
        if (page_->service().list_assets(true).isEmpty()) {
            QMessageBox::information(this, QStringLiteral("No assets yet"),
                                     QStringLiteral("Add an asset on the Assets tab before recording an AMC."));
            return;
        }
        const QVariant chosen = asset_filter_->count() > 0 ? asset_filter_->currentData() : QVariant();
        AmcDialog dialog(page_->service(), std::nullopt,
                         chosen.isNull() ? std::nullopt : std::optional<qint64>(chosen.toLongLong()), this);
        connect(&dialog, &AmcDialog::saved, this, [this, &dialog] { after_save(dialog); });
        dialog.exec();
    });
}

void AmcTab::on_edit()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("No AMC selected"),
                                 QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    run_or_report(this, [this, id] {
        AmcDialog dialog(page_->service(), id, std::nullopt, this);
        connect(&dialog, &AmcDialog::saved, this, [this, &dialog] { after_save(dialog); });
        dialog.exec();
    });
}

void AmcTab::after_change()
{
    refresh();
    page_->assets_tab()->refresh();
}

void AmcTab::after_save(const AmcDialog& dialog)
{
    after_change();
    if (!dialog.mid())
        return;
    page_audit(page_, dialog.added() ? QStringLiteral("add_amc") : QStringLiteral("update_amc"), QStringLiteral("asset_amc"),
               *dialog.mid(), summary_of(page_->service().get_amc(*dialog.mid())));
}

void AmcTab::on_delete()
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this, id] {
        const std::optional<AmcRecord> c = page_->service().get_amc(*id);
        if (!c)
            return;
        if (!record_list::confirm_delete(this, QStringLiteral("Delete AMC contract"),
                                         QStringLiteral("Permanently delete the AMC contract on %1? This can't be undone.")
                                             .arg(c->asset_name)))
            return;
        acting(this, page_->service()).delete_amc(*id);
        page_audit(page_, QStringLiteral("delete_amc"), QStringLiteral("asset_amc"), *id, summary_of(c));
        after_change();
    });
}
