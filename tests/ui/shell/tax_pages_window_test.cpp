// The engine window builds the TDS pages under the India profile and the 1099,
// Schedule C and mileage pages under the US profile, in its "TAX" section;
// a visit refreshes them.

#include "core/country/country.h"
#include "tests/support/main_window_support.h"
#include "ui/reports/mileage_page.h"
#include "ui/reports/reports_page_form_1099.h"
#include "ui/reports/reports_page_schedule_c.h"
#include "ui/reports/reports_page_tds_register.h"
#include "ui/reports/reports_page_tds_report.h"
#include "ui/shell/engine_page_table.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <functional>

namespace {

using TaxPagesWindowTest = MainWindowTestBase;

// One expected tax page: the label that finds it, its icon, and two probes that hide the page's
// concrete type. The probes let pages with different classes share one table and one loop.
struct TaxPageWant {
    const char* label;
    const char* icon;
    std::function<bool(QWidget*)> is_its_page;
    // The page's status line once the visit refreshed it.
    std::function<QString(QWidget*)> status;
};

// P must derive from ReportBase, because the status probe casts straight to it. The mileage page
// keeps its status label in parts() instead, so its entry is written out by hand.
template <class P>
TaxPageWant report_want(const char* label, const char* icon)
{
    return {label, icon, [](QWidget* w) { return dynamic_cast<P*>(w) != nullptr; },
            [](QWidget* w) { return static_cast<ReportBase*>(w)->status_label()->text(); }};
}

} // namespace

TEST_F(TaxPagesWindowTest, EachCountryGetsItsTaxPagesAndAVisitRefreshesThem)
{
    const TaxPageWant tds_report = report_want<TDSReportPage>("TDS Reports", "\U0001F4D1");
    const TaxPageWant tds_register = report_want<TDSRegisterPage>("TDS Register", "\U0001F9FE");
    const TaxPageWant form_1099 = report_want<Form1099Page>("1099 Contractors", "\U0001F9FE");
    const TaxPageWant schedule_c = report_want<ScheduleCPage>("Schedule C", "\U0001F4D1");
    const TaxPageWant mileage = {"Mileage Log", "\U0001F697", [](QWidget* w) { return dynamic_cast<MileagePage*>(w) != nullptr; },
                                 [](QWidget* w) { return static_cast<MileagePage*>(w)->parts().status_label->text(); }};
    // The two rows mirror each other: what one country must show, the other must lack.
    const struct {
        const char* country;
        QVector<TaxPageWant> shown;
        QVector<TaxPageWant> absent;
    } cases[] = {
        {"IN", {tds_report, tds_register}, {form_1099, schedule_c, mileage}},
        {"US", {form_1099, schedule_c, mileage}, {tds_report, tds_register}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        // The country has to be active before the window is created and the plan is computed,
        // since both are checked against that profile's tax pages.
        country::set_active(QString::fromLatin1(c.country));
        MainWindow* w = MainWindow::create(new_company_context(QStringLiteral("Tax ") + c.country, true));
        const auto plan = engine_pages::plan(engine_pages::rows(), country::active_profile().tax_screens, false);
        for (const TaxPageWant& want : c.absent)
            EXPECT_EQ(w->page_index(QString::fromUtf8(want.label)), -1) << want.label;
        for (const TaxPageWant& want : c.shown) {
            SCOPED_TRACE(want.label);
            const QString label = QString::fromUtf8(want.label);
            // A missing label gives -1, so this stops the test before a page that isn't there is
            // selected and its widget used.
            ASSERT_GE(w->page_index(label), 0);
            ASSERT_TRUE(w->select_page_by_label(label));
            QWidget* page = w->page_widget(label);
            EXPECT_TRUE(want.is_its_page(page));
            EXPECT_FALSE(want.status(page).isEmpty());
        }
        // In the "TAX" section, under their icons.
        for (const TaxPageWant& want : c.shown) {
            const QString label = QString::fromUtf8(want.label);
            // The section comes from the plan, while the icon below is read from the window's own
            // page list, so both the table and the built window are checked.
            const auto& row = *std::find_if(plan.begin(), plan.end(),
                                            [&](const engine_pages::Planned& p) { return p.row.label == label; });
            EXPECT_EQ(row.row.section, QStringLiteral("TAX")) << want.label;
            EXPECT_EQ(w->pages().at(size_t(w->page_index(label))).icon, QString::fromUtf8(want.icon)) << want.label;
        }
        // The window goes before the next pass makes another country active, so each pass looks at
        // a window built under its own profile.
        delete w;
    }
}

TEST_F(TaxPagesWindowTest, MileageLogActsForTheWindowsUser)
{
    country::set_active(QStringLiteral("US"));
    MainWindow* w = MainWindow::create(new_company_context(QStringLiteral("Lone Star"), true));
    auto* page = dynamic_cast<MileagePage*>(w->page_widget(QStringLiteral("Mileage Log")));
    ASSERT_NE(page, nullptr);
    // The books' owner of the engine window may add and delete trips.
    EXPECT_TRUE(page->parts().add_button->isEnabled());
    EXPECT_TRUE(page->parts().delete_button->isEnabled());
    // This user holds view_reports and no other permission. The page pointer was taken before the
    // handover, so the checks below show that an already built page follows the new user.
    Actor reader;
    reader.user_id = 3;
    reader.permissions.insert(QStringLiteral("view_reports"));
    hand_acting_user(w, reader);
    EXPECT_FALSE(page->parts().add_button->isEnabled());
    EXPECT_FALSE(page->parts().delete_button->isEnabled());
    delete w;
}
