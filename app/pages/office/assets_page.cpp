/*
 * Holds the asset service and the two tabs that work on it, and picks the colours both tabs use
 * for contract status. The tabs reach the service and each other through this page, so it must
 * outlive them, which Qt's parent ownership ensures.
 */
#include "app/pages/office/assets_page.h"

#include "app/pages/office/amc_tab.h"
#include "app/pages/office/assets_tab.h"
#include "app/services/users/auth.h"
#include "ui/kit/theme.h"

#include <QTabWidget>

namespace {

// A theme without this key gives an empty string, and the fallback is used instead, so the result
// does not turn into an invalid colour.
QColor asset_colour(const char* key, const char* fallback)
{
    const QString value = theme::THEME().value(QString::fromLatin1(key));
    return QColor(value.isEmpty() ? QString::fromLatin1(fallback) : value);
}

} // namespace

std::optional<QColor> amc_status_colour(const QString& status)
{
    if (status == AssetsService::AMC_EXPIRED)
        return asset_colour("danger", "#EF4444");
    if (status == AssetsService::AMC_EXPIRING)
        return asset_colour("warning", "#F5A524");
    if (status == AssetsService::AMC_UPCOMING)
        return asset_colour("text_dim", "#64748B");
    // Reached for active and for any status not named above; callers then keep the table's own
    // colour.
    return std::nullopt;
}

QColor no_amc_colour() { return asset_colour("text_dim", "#64748B"); }

AssetsPage::AssetsPage(const CompanySession& session, QWidget* parent)
    : TabbedRegisterPage(
          session, auth::EDIT_ASSETS, QStringLiteral("Asset Register"),
          QStringLiteral("The society's physical assets (lifts, DG sets, pumps, CCTV, fire equipment, \u2026) and the "
                         "Annual Maintenance Contracts on them. The AMC tab flags contracts expiring soon so a renewal "
                         "is never missed."),
          parent),
      svc_(session)
{
    // Each tab loads itself while being constructed and needs svc_, which the initialiser list has
    // already built. The first tab is made while amc_tab_ is still null, so no tab constructor may
    // reach for its sibling.
    assets_tab_ = new AssetsTab(this);
    amc_tab_ = new AmcTab(this);
    tabs()->addTab(assets_tab_, QStringLiteral("Assets"));
    tabs()->addTab(amc_tab_, QStringLiteral("AMC contracts"));
}
