#include "ui/store/settings_page.h"

#include "core/country/country.h"
#include "core/store/catalogue_reads.h"
#include "core/store/sales.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace store {

namespace {

const QString NOT_KNOWN = QStringLiteral("—");

QFrame* settings_card(QFormLayout*& form)
{
    auto* card = new QFrame;
    // Named, so the card's border does not reach its labels (a QLabel is a QFrame).
    card->setObjectName(QStringLiteral("store_settings_card"));
    card->setStyleSheet(QStringLiteral("#store_settings_card { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(theme::at(QStringLiteral("bg_hover")), theme::at(QStringLiteral("border"))));
    form = new QFormLayout(card);
    form->setContentsMargins(18, 14, 18, 14);
    return card;
}

} // namespace

SettingsPage::SettingsPage(StoreEngine& store_engine, StoreSales& store_sales, QWidget* parent)
    : StoreSalesPage(store_sales, store_engine, parent)
{
    open_page();
}

void SettingsPage::build_page()
{
    auto* root = page_root(this, 12, TITLE);

    QFormLayout* profile = nullptr;
    root->addWidget(settings_card(profile));
    for (QLabel** value : {&co, &country_label, &cur}) {
        *value = new QLabel(NOT_KNOWN);
        (*value)->setStyleSheet(QStringLiteral("background:transparent; border:none;"));
    }
    profile->addRow(widgets::make_label(QStringLiteral("Company / store")), co);
    profile->addRow(widgets::make_label(QStringLiteral("Country profile")), country_label);
    profile->addRow(widgets::make_label(QStringLiteral("Currency")), cur);

    QFormLayout* tax = nullptr;
    root->addWidget(settings_card(tax));
    rate_spin = new QDoubleSpinBox;
    rate_spin->setRange(0, 100);
    rate_spin->setDecimals(3);
    rate_spin->setSuffix(QStringLiteral("  %"));
    tax->addRow(widgets::make_label(QStringLiteral("Sales tax rate")), rate_spin);
    auto* row = new QHBoxLayout;
    row->addStretch();
    save_button = new QPushButton(QStringLiteral("Save tax rate"));
    save_button->setObjectName(QStringLiteral("btn_primary"));
    guarded_connect(save_button, &QPushButton::clicked, this, &SettingsPage::save_rate);
    row->addWidget(save_button);
    tax->addRow(row);

    auto* keys = new QLabel(QStringLiteral(
        "<b>Keyboard</b><br>F2 — create &nbsp;·&nbsp; F3 — edit &nbsp;·&nbsp; Ctrl+Q — menu (tiles)<br>Counter: F2 "
        "invoice · F4 close day · Enter add to cart<br>Purchasing: F2 new PO · F3 receive · F6 suppliers · F9 direct "
        "GRN<br>Returns: F2 sale return · F9 purchase return · Ctrl+1…N jump to screen"));
    keys->setTextFormat(Qt::RichText);
    keys->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; padding: 6px 2px;")
                            .arg(theme::at(QStringLiteral("text_secondary"))));
    root->addWidget(keys);
    // Failures of the first fill show here.
    add_status_line(root);
    root->addStretch();
}

void SettingsPage::apply_permissions() { save_button->setEnabled(can(QStringLiteral("edit_settings"))); }

void SettingsPage::refresh()
{
    const std::optional<CompanyProfile> company = company_profile(se.tree);
    co->setText(company && !company->name.isEmpty() ? company->name : NOT_KNOWN);
    bool ok = false;
    const double rate = company ? company->sales_tax_rate.toDouble(&ok) : 0.0;
    rate_spin->setValue(ok ? rate : 0.0);
    QString name = NOT_KNOWN, symbol = NOT_KNOWN;
    try {
        const CountryProfile& p = country::active_profile();
        name = p.name;
        symbol = p.currency_symbol;
    } catch (const std::exception&) {
        // Shown as unknown; the rate above still stands.
    }
    country_label->setText(name);
    cur->setText(symbol);
}

void SettingsPage::save_rate()
{
    const QString title = QStringLiteral("Settings");
    if (!allowed_or_say(this, QStringLiteral("edit_settings"), title))
        return;
    if (store_try(this, title, [this] { save_sales_tax_rate(ss, rate_spin->value()); }))
        store_info(this, title, QStringLiteral("Sales tax rate saved."));
}

} // namespace store
