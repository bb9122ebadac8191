#pragma once
// Everything residents send for approval on one page: the portal's sign-up
// queue ("New residents") and the profile change requests ("Profile
// changes"), each a page of its own, with the number waiting in each tab's
// label. The page itself holds no data and has no refresh: each tab reloads
// through its own controls and after its own decisions.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/books/account_tree.h"
#include "core/platform/database.h"

#include <QWidget>

class PendingApprovalsPage;
class ProfileRequestsPage;
class QTabWidget;

class ApprovalsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* TAB_RESIDENTS = "residents";
    static constexpr const char* TAB_PROFILE = "profile";

    explicit ApprovalsPage(const CompanySession& session, QWidget* parent = nullptr);

    // Makes the tab of that key current; any other key is ignored. Invokable,
    // so the home page's "Approvals#profile" target reaches it.
    Q_INVOKABLE void select_sub_tab(const QString& key);

    void set_residents_count(int n);
    void set_profile_count(int n);

    QTabWidget* tabs = nullptr;
    PendingApprovalsPage* residents = nullptr;
    ProfileRequestsPage* profile = nullptr;

private:
    int tab_residents_ = 0;
    int tab_profile_ = 0;
    Actor actor_;
};
