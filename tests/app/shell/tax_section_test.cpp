// The "Tax" section of the society window: the US pages for a US society,
// the TDS pages for an Indian one, and the mileage log writable only by a
// signed-in user who may edit the accounts.

#include "app/services/users/auth.h"
#include "core/country/country.h"
#include "tests/app/shell/society_window_support.h"
#include "ui/reports/mileage_page.h"
#include "ui/reports/reports_page_form_1099.h"
#include "ui/reports/reports_page_tds_report.h"

#include <QDoubleSpinBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Puts the choice of country in front of the window's making, so that one test can open windows
// for several countries in turn.
class SocietyTaxSectionTest : public SignedInWindowTest {
protected:
    // The country is set before the base class builds the window, because the tests expect the
    // window's pages to follow it. This overload hides the base's window_for, hence the qualified
    // call.
    RWAMainWindow* window_for(const char* country, const char* role)
    {
        country::set_active(QString::fromLatin1(country));
        return SignedInWindowTest::window_for(role);
    }
};

} // namespace

TEST_F(SocietyTaxSectionTest, EachCountryShowsItsOwnTaxPages)
{
    const struct {
        const char* country;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"US", {"1099 Contractors", "Schedule C", "Mileage Log"}, {"TDS Reports", "TDS Register"}},
        {"IN", {"TDS Reports", "TDS Register"}, {"1099 Contractors", "Schedule C", "Mileage Log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        RWAMainWindow* w = window_for(c.country, auth::ROLE_TREASURER);
        for (const QString& label : c.present)
            EXPECT_GE(w->page_index(label), 0) << label.toStdString();
        // A label that has no page gives -1 from page_index, while a label that is there gives an
        // index from 0 up.
        for (const QString& label : c.absent)
            EXPECT_EQ(w->page_index(label), -1) << label.toStdString();
        ASSERT_TRUE(w->select_page_by_label(c.present.front()));
        QWidget* first = w->page_widget(c.present.front());
        // One check serves both rows: the front label is "1099 Contractors" for US and "TDS
        // Reports" for IN. A null page fails both casts, so a missing page is caught too.
        EXPECT_TRUE(dynamic_cast<Form1099Page*>(first) || dynamic_cast<TDSReportPage*>(first));
        delete w;
    }
}

TEST_F(SocietyTaxSectionTest, MileageLogIsWritableOnlyForWhoMayEditAccounts)
{
    const struct {
        const char* role;
        bool may;
    } cases[] = {{auth::ROLE_TREASURER, true}, {auth::ROLE_AUDITOR, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        RWAMainWindow* w = window_for("US", c.role);
        ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Mileage Log")));
        auto* page = dynamic_cast<MileagePage*>(w->page_widget(QStringLiteral("Mileage Log")));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parts().add_button->isEnabled(), c.may);
        EXPECT_EQ(page->parts().delete_button->isEnabled(), c.may);
        // Both roles get the same miles, so the two runs differ in nothing but the role.
        page->parts().miles_edit->setValue(12);
        if (c.may) {
            page->add_trip();
        } else {
            // The auditor's button is disabled, so add_trip is called directly: the page itself
            // must refuse, not merely its button.
            EXPECT_FALSE(user_error_of([&] { page->add_trip(); }).isEmpty());
        }
        // Counted in the database rather than on the page. The auditor's run expects 0 although
        // the treasurer's run stored 1, so each window must start from books without the other's
        // trip.
        EXPECT_EQ(w->db()
                      .execute(QStringLiteral("SELECT COUNT(*) FROM mileage_log WHERE company_id = ?"), {w->company_id()})
                      .scalar()
                      .toInt(),
                  c.may ? 1 : 0);
        delete w;
    }
}
