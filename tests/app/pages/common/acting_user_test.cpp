// Every kind of society page follows its acting user one way: built before it
// has a parent (as the window builds pages), its write controls are set once
// it is attached and shown, and they flip when the window hands it another
// user.

#include "app/pages/community/notices_page.h"
#include "app/pages/messaging/broadcasts_page.h"
#include "app/pages/register/flats_page.h"
#include "app/pages/society/society_settings_page.h"
#include "app/pages/users/users_page.h"
#include "tests/app/pages/permission_matrix.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <ostream>

namespace {

using namespace pagetest;

struct ActingCase {
    const char* name;
    const char* permission;
    // The page, made without a parent, for `actor`.
    std::function<QWidget*(const CompanySession&)> make;
    // The write control that follows the permission.
    std::function<QPushButton*(QWidget*)> control;
};

// Readable in test listings instead of a byte dump.
void PrintTo(const ActingCase& c, std::ostream* os) { *os << c.name; }

template <class P>
std::function<QWidget*(const CompanySession&)> made()
{
    return [](const CompanySession& session) -> QWidget* { return new P(session); };
}

template <class P>
std::function<QPushButton*(QWidget*)> button(QPushButton* (P::*get)() const)
{
    return [get](QWidget* w) { return (static_cast<P*>(w)->*get)(); };
}

class ActingUserTest : public SocietyPageTest, public ::testing::WithParamInterface<ActingCase> {};

TEST_P(ActingUserTest, WriteControlsFollowTheUserTheWindowHandsOver)
{
    const ActingCase& c = GetParam();
    const Actor auditor = test_actor(QLatin1String(auth::ROLE_AUDITOR));
    const Actor admin = test_admin_actor();
    ASSERT_FALSE(auditor.can(QLatin1String(c.permission)));
    ASSERT_TRUE(admin.can(QLatin1String(c.permission)));

    QWidget window;
    window.resize(1100, 720);
    auto* layout = new QVBoxLayout(&window);
    QWidget* page = c.make(test_session(*db, company, auditor));
    layout->addWidget(page);
    show_and_wait(&window);
    QPushButton* control = c.control(page);
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->isEnabled()) << "attached and shown";

    hand_acting_user(&window, admin);
    EXPECT_TRUE(control->isEnabled()) << "handed an administrator";
    hand_acting_user(&window, auditor);
    EXPECT_FALSE(control->isEnabled()) << "handed the auditor back";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ActingUserTest,
    ::testing::Values(
        ActingCase{"flats", auth::EDIT_FLATS, made<FlatsPage>(), button(&FlatsPage::add_button)},
        ActingCase{"broadcasts", auth::EDIT_BROADCASTS, made<BroadcastsPage>(), button(&BroadcastsPage::add_button)},
        ActingCase{"notices", auth::EDIT_NOTICES, made<NoticeBoardPage>(), button(&NoticeBoardPage::add_button)},
        ActingCase{"users", auth::MANAGE_USERS, made<UsersPage>(), button(&UsersPage::add_button)},
        ActingCase{"society_settings", auth::EDIT_SETTINGS, made<SocietySettingsPage>(),
                   button(&SocietySettingsPage::save_btn)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
