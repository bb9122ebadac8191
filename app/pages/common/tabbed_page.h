#pragma once
// A society screen of register tabs over one service (facilities and their
// bookings, assets and their contracts): the title and subtitle over the
// tabs, and the acting user and the permission its tabs' writes need.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "ui/kit/page.h"

struct CompanySession;
class QTabWidget;

class TabbedRegisterPage : public ScreenPage {
    Q_OBJECT
public:
    QTabWidget* tabs() const { return tabs_; }
    const Actor& actor() const { return actor_; }
    // Whether the user may change the register.
    bool can_edit() const;

protected:
    // Acts for the session's user.
    TabbedRegisterPage(const CompanySession& session, const char* permission, const QString& title,
                       const QString& subtitle, QWidget* parent);

private:
    Actor actor_;
    QString permission_;
    QTabWidget* tabs_ = nullptr;
};
