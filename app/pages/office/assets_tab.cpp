#include "app/pages/office/assets_tab.h"

#include "app/pages/office/amc_tab.h"
#include "app/pages/office/asset_dialog.h"
#include "app/pages/office/assets_page.h"
#include "app/pages/common/audit_hooks.h"
#include "app/pages/common/page_frame.h"
#include "app/pages/common/record_list.h"
#include "app/pages/common/register_common.h"
#include "app/pages/common/session_host.h"
#include "core/country/money_text.h"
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

const QString PERMISSION = QString::fromLatin1(auth::EDIT_ASSETS);
const QString DASH = QStringLiteral("\u2014");

using page_frame::text_item;

QString or_dash(const QString& text) { return text.isEmpty() ? DASH : text; }

} // namespace

AssetsTab::AssetsTab(AssetsPage* page, QWidget* parent) : QWidget(parent), page_(page)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 8, 0, 0);
    root->setSpacing(8);

    page_frame::Bar bar(this, root);
    filter_edit_ = bar.add_filter(QStringLiteral("\U0001F50D Filter assets\u2026"));
    connect(filter_edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
    category_filter_ = bar.add_combo();
    connect(category_filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    show_all_ = bar.add_button(QStringLiteral("Show inactive"));
    show_all_->setCheckable(true);
    connect(show_all_, &QPushButton::toggled, this, [this] { refresh(); });
    add_btn_ = bar.add_button(QStringLiteral("+ New Asset"));
    add_btn_->setObjectName(QStringLiteral("btn_primary"));
    connect(add_btn_, &QPushButton::clicked, this, &AssetsTab::on_add);
    edit_btn_ = bar.add_button(QStringLiteral("Edit"));
    connect(edit_btn_, &QPushButton::clicked, this, &AssetsTab::on_edit);
    delete_btn_ = bar.add_button(QStringLiteral("Delete"));
    connect(delete_btn_, &QPushButton::clicked, this, &AssetsTab::on_delete);

    table_ = new QTableWidget(0, COLUMN_COUNT, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Category"),
                                       QStringLiteral("Make / Model"), QStringLiteral("Location"),
                                       QStringLiteral("Status"), QStringLiteral("AMC"),
                                       QStringLiteral("Purchase cost"), QStringLiteral("Active")});
    table_utils::style_table(table_, {COL_NAME, COL_LOCATION});
    for (const auto& [col, width] : {std::pair{COL_CATEGORY, 150}, std::pair{COL_MAKE_MODEL, 160}, std::pair{COL_STATUS, 110}, std::pair{COL_AMC, 90}, std::pair{COL_COST, 140}, std::pair{COL_ACTIVE, 70}})
        table_->setColumnWidth(col, width);
    table_utils::set_empty_hint(table_, QStringLiteral("No assets to show. Click \u201c+ New Asset\u201d to add one."));
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { on_edit(); });
    root->addWidget(table_, 1);
    summary_ = page_frame::add_summary(this, root);

    update_permissions();
    reload_categories();
}

void AssetsTab::update_permissions()
{
    const bool can = page_->can_edit();
    add_btn_->setEnabled(can);
    delete_btn_->setEnabled(can);
}

void AssetsTab::reload_categories()
{
    run_or_report(this, [this] {
        QStringList categories;
        for (const AssetRecord& a : page_->service().list_assets(false))
            categories << a.category;
        register_ui::refill_filter(category_filter_, QStringLiteral("All categories"),
                                   register_ui::distinct_trimmed(categories));
    });
    refresh();
}

void AssetsTab::refresh() { run_or_report(this, [this] { reload(); }); }

void AssetsTab::reload()
{
    const AssetsService& svc = page_->service();
    QVector<AssetRecord> assets = svc.list_assets(!show_all_->isChecked());
    const QVariant category = category_filter_->count() > 0 ? category_filter_->currentData() : QVariant();
    if (!category.isNull())
        assets.removeIf([&](const AssetRecord& a) { return a.category.trimmed() != category.toString(); });
    {
        auto guard = table_utils::populating(table_);
        table_->setRowCount(int(assets.size()));
        for (int r = 0; r < assets.size(); ++r) {
            const AssetRecord& a = assets[r];
            auto* name = text_item(a.name);
            name->setData(Qt::UserRole, a.id);
            table_->setItem(r, COL_NAME, name);
            table_->setItem(r, COL_CATEGORY, text_item(or_dash(a.category)));
            QStringList make_model;
            for (const QString& part : {a.make, a.model})
                if (!part.isEmpty())
                    make_model << part;
            table_->setItem(r, COL_MAKE_MODEL, text_item(or_dash(make_model.join(QStringLiteral(" / ")))));
            table_->setItem(r, COL_LOCATION, text_item(or_dash(a.location)));
            table_->setItem(r, COL_STATUS, text_item(register_ui::code_label(a.status)));
            auto* amc = text_item(QStringLiteral("No AMC"));
            if (const std::optional<AmcRecord> current = svc.current_amc(a.id)) {
                const QString status = AssetsService::amc_status(*current);
                amc->setText(register_ui::title_case(status));
                if (const std::optional<QColor> colour = amc_status_colour(status))
                    amc->setForeground(*colour);
            } else {
                amc->setForeground(no_amc_colour());
            }
            table_->setItem(r, COL_AMC, amc);
            table_->setItem(r, COL_COST,
                            new table_utils::NumericTableItem(fmt_money(a.purchase_cost), a.purchase_cost));
            table_->setItem(r, COL_ACTIVE, text_item(a.active ? QStringLiteral("Yes") : QStringLiteral("No")));
        }
    }
    table_utils::apply_text_filter(table_, filter_edit_->text());
    summary_->setText(QStringLiteral("%1 asset(s)").arg(assets.size()));
}

std::optional<qint64> AssetsTab::selected_id() const { return register_ui::current_row_id(table_); }

void AssetsTab::on_add()
{
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this] {
        AssetDialog dialog(page_->service(), std::nullopt, this);
        connect(&dialog, &AssetDialog::saved, this, [this, &dialog] { after_save(dialog); });
        dialog.exec();
    });
}

void AssetsTab::on_edit()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("No asset selected"),
                                 QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    // Every role may open the record; the form checks the permission on Save.
    run_or_report(this, [this, id] {
        AssetDialog dialog(page_->service(), id, this);
        connect(&dialog, &AssetDialog::saved, this, [this, &dialog] { after_save(dialog); });
        dialog.exec();
    });
}

void AssetsTab::after_save(const AssetDialog& dialog)
{
    reload_categories();
    page_->amc_tab()->reload_assets();
    if (!dialog.aid())
        return;
    const std::optional<AssetRecord> a = page_->service().get_asset(*dialog.aid());
    page_audit(page_, dialog.added() ? QStringLiteral("add_asset") : QStringLiteral("update_asset"), QStringLiteral("asset"),
               *dialog.aid(), a ? a->name : QString());
}

void AssetsTab::on_delete()
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    if (!require_permission(this, PERMISSION))
        return;
    run_or_report(this, [this, id] {
        const AssetsService& svc = page_->service();
        const std::optional<AssetRecord> a = svc.get_asset(*id);
        if (!a)
            return;
        if (!record_list::confirm_delete(this, QStringLiteral("Delete asset"),
                                         QStringLiteral("Delete asset '%1'?\n\nIf it has AMC contracts on record this will deactivate "
                                                        "it instead.")
                                             .arg(a->name)))
            return;
        QString action = QStringLiteral("delete_asset");
        if (!svc.list_amcs(*id).isEmpty()) {
            // The contract history stays: the asset leaves the active list only.
            acting(this, svc).deactivate_asset(*id);
            action = QStringLiteral("deactivate_asset");
            QMessageBox done(QMessageBox::Information, QStringLiteral("Deactivated"),
                             QStringLiteral("'%1' has AMC contracts on record, so it was deactivated rather than "
                                            "deleted.")
                                 .arg(a->name),
                             QMessageBox::Ok, this);
            done.setTextFormat(Qt::PlainText);
            done.exec();
        } else {
            acting(this, svc).delete_asset(*id);
        }
        page_audit(page_, action, QStringLiteral("asset"), *id, a->name);
        reload_categories();
        page_->amc_tab()->reload_assets();
    });
}
