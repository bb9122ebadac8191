/*
 * Puts two approval pages into tabs and keeps the number waiting in each tab's label. Each inner
 * page signals its count, and the matching setter rewrites the label at the index remembered when
 * the tab was added.
 */
#include "app/pages/portal/approvals_page.h"

#include "app/pages/portal/pending_approvals_page.h"
#include "app/pages/portal/profile_requests_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// With n = 3, "New residents" becomes "New residents (3)"; with 0 the label stays bare.
QString counted(const char* label, int n)
{
    return n ? QStringLiteral("%1 (%2)").arg(QLatin1String(label)).arg(n) : QString::fromLatin1(label);
}

} // namespace

ApprovalsPage::ApprovalsPage(const CompanySession& session, QWidget* parent)
    : QWidget(parent), actor_(session.actor)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    // Created without a parent; addTab hands both pages to the tab widget.
    residents = new PendingApprovalsPage(session);
    profile = new ProfileRequestsPage(session);
    tab_residents_ = tabs->addTab(residents, QStringLiteral("New residents"));
    tab_profile_ = tabs->addTab(profile, QStringLiteral("Profile changes"));
    connect(residents, &PendingApprovalsPage::pending_count_changed, this, &ApprovalsPage::set_residents_count);
    connect(profile, &ProfileRequestsPage::pending_count_changed, this, &ApprovalsPage::set_profile_count);
    // The profile page loaded while it was built, before the connection: ask
    // once for the count it reported then.
    try {
        set_profile_count(profile->svc.pending_count());
    } catch (const std::exception&) {
        // Its own table shows the failure; the label stays without a count.
    }
}

// Uses the indexes returned by addTab, so reordering the tabs does not break the keys.
void ApprovalsPage::select_sub_tab(const QString& key)
{
    if (key == QLatin1String(TAB_PROFILE))
        tabs->setCurrentIndex(tab_profile_);
    else if (key == QLatin1String(TAB_RESIDENTS))
        tabs->setCurrentIndex(tab_residents_);
}

void ApprovalsPage::set_residents_count(int n) { tabs->setTabText(tab_residents_, counted("New residents", n)); }

void ApprovalsPage::set_profile_count(int n) { tabs->setTabText(tab_profile_, counted("Profile changes", n)); }
