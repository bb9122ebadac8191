#pragma once
// The Asset Register screen: the society's physical assets and the annual
// maintenance contracts (AMCs) on them, on two tabs that share one service
// and reload each other after every change. Costs are figures for the
// register only; nothing here posts a voucher.

#include "core/books/company_session.h"
#include "app/pages/common/tabbed_page.h"
#include "app/services/office/assets_service.h"

#include <QColor>

#include <optional>

class AmcTab;
class AssetsTab;

// The text colour of a contract status: danger for expired, warning for
// expiring, dim for upcoming, none (the table's own) for active. Read from
// the live theme at each call.
std::optional<QColor> amc_status_colour(const QString& status);
// The colour of "No AMC" in the assets table.
QColor no_amc_colour();

class AssetsPage : public TabbedRegisterPage {
    Q_OBJECT
public:
    explicit AssetsPage(const CompanySession& session, QWidget* parent = nullptr);

    const AssetsService& service() const { return svc_; }
    AssetsTab* assets_tab() const { return assets_tab_; }
    AmcTab* amc_tab() const { return amc_tab_; }

private:
    AssetsService svc_;
    AssetsTab* assets_tab_ = nullptr;
    AmcTab* amc_tab_ = nullptr;
};
