// A US society's registration in its own window, with a society user signed
// in: the Settings tax card and the Quick Setup opened from the window ask for
// the EIN, the state and the sales-tax rate, and store what the user types.

#include "app/services/users/auth.h"
#include "app/shell/setup_wizard.h"
#include "core/books/companies.h"
#include "core/country/country.h"
#include "tests/app/shell/society_window_support.h"
#include "ui/settings/settings_page.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class UsRegistrationWindowTest : public SignedInWindowTest {
protected:
    // The base class sets up first, then the country is made US, before any test body opens its
    // window.
    void SetUp() override
    {
        SignedInWindowTest::SetUp();
        country::set_active(QStringLiteral("US"));
    }
    // The country is put back after the base class has torn down, so tests that run later in the
    // same process do not inherit US.
    void TearDown() override
    {
        SignedInWindowTest::TearDown();
        country::reset_active();
    }
    // Reads the value back from the company's books, not from a widget, so a test sees what was
    // really saved.
    static QVariant stored(const RWAMainWindow* w, const char* column)
    {
        return companies::setup_fields(w->db(), w->company_id()).value(QString::fromLatin1(column));
    }
};

} // namespace

TEST_F(UsRegistrationWindowTest, SettingsTaxCardStoresTheEinStateAndRate)
{
    RWAMainWindow* w = window_for(auth::ROLE_ADMIN);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Settings")));
    auto* page = qobject_cast<SettingsPage*>(w->page_widget(QStringLiteral("Settings")));
    ASSERT_NE(page, nullptr);
    // The fields of the Indian registration must not exist at all on a US page: a null pointer is
    // asked for, not a hidden widget.
    EXPECT_EQ(page->gstin_edit(), nullptr);
    EXPECT_EQ(page->tan_edit(), nullptr);
    ASSERT_NE(page->ein_edit(), nullptr);
    ASSERT_NE(page->us_state_edit(), nullptr);
    ASSERT_NE(page->parts().sales_tax_edit, nullptr);
    page->ein_edit()->setText(QStringLiteral("123456789"));
    // setText does not emit editingFinished, which Qt sends on Return or loss of focus, so the
    // test emits it by hand after each field.
    emit page->ein_edit()->editingFinished();
    page->us_state_edit()->setText(QStringLiteral("wa"));
    emit page->us_state_edit()->editingFinished();
    page->parts().sales_tax_edit->setValue(6.5);
    emit page->parts().sales_tax_edit->editingFinished();
    // The status label shows up when a value is refused, so its text is printed if it is not
    // hidden.
    EXPECT_TRUE(page->parts().tax_status->isHidden()) << page->parts().tax_status->text().toStdString();
    // What is stored is the tidied form: the bare digits 123456789 become 12-3456789, and "wa"
    // becomes WA.
    EXPECT_EQ(stored(w, "ein").toString(), QStringLiteral("12-3456789"));
    EXPECT_EQ(stored(w, "us_state").toString(), QStringLiteral("WA"));
    EXPECT_DOUBLE_EQ(stored(w, "sales_tax_rate").toDouble(), 6.5);
}

TEST_F(UsRegistrationWindowTest, TheWindowsQuickSetupAsksForTheUsRegistration)
{
    RWAMainWindow* w = window_for(auth::ROLE_ADMIN);
    bool seen = false;
    QTimer poll;
    // Works the wizard from inside its own event loop. open_setup_wizard does not return while the
    // modal wizard is up, so the timer has to be started before that call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* wiz = qobject_cast<RWASetupWizard*>(QApplication::activeModalWidget());
        // Ticks that come before the wizard is the active modal widget do nothing, and seen keeps
        // the filling to one go.
        if (!wiz || seen)
            return;
        seen = true;
        poll.stop();
        // Steps forward until the society page is reached; a null current page ends the loop, and
        // the check below then reports it.
        while (wiz->currentPage() && !qobject_cast<SocietyProfilePage*>(wiz->currentPage()))
            wiz->next();
        auto* society = qobject_cast<SocietyProfilePage*>(wiz->currentPage());
        if (!society) {
            ADD_FAILURE() << "no society page";
            // The wizard is closed on failure too, or open_setup_wizard would keep the test
            // waiting.
            wiz->reject();
            return;
        }
        EXPECT_EQ(society->gstin_edit(), nullptr);
        if (society->ein_edit() && society->rate_box()) {
            society->ein_edit()->setText(QStringLiteral("98-7654321"));
            society->state_edit()->setText(QStringLiteral("or"));
            society->rate_box()->setValue(0.0);
            // Leaving the page by next() is what stores the values: the wizard is rejected right
            // after, yet they are expected in the books.
            wiz->next();
        } else {
            ADD_FAILURE() << "no US fields";
        }
        wiz->reject();
    });
    poll.start(10);
    w->open_setup_wizard();
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(stored(w, "ein").toString(), QStringLiteral("98-7654321"));
    EXPECT_EQ(stored(w, "us_state").toString(), QStringLiteral("OR"));
    EXPECT_DOUBLE_EQ(stored(w, "sales_tax_rate").toDouble(), 0.0);
    EXPECT_TRUE(stored(w, "gstin").toString().isEmpty());
}
