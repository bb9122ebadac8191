/*
 * Checks that the settings page shows the company's name, country and sales tax rate, and that
 * saving a rate either takes effect or changes nothing. Tests write the company row or the active
 * country first and then build the page, since it picks these up while being constructed. A save
 * goes from the spin box to the company row and to the rate in StoreSales, which later quotes use.
 */
#include "ui/store/settings_page.h"

#include "core/country/country.h"
#include "tests/ui/store/store_ui_fixture.h"

#include <QDoubleSpinBox>
#include <QPushButton>

#include <future>
#include <thread>

using namespace store;

class StoreSettingsTest : public StoreUiFixture {
protected:
    // Writes past the page, so a test can store values the spin box could never produce, such as
    // null, text or a number out of range.
    void set_rate(const QVariant& v)
    {
        exec(QStringLiteral("UPDATE companies SET sales_tax_rate = ? WHERE id = ?"), {v, company});
    }
};

TEST_F(StoreSettingsTest, ShowsTheCompanyAndItsRateWithinTheBoxRange)
{
    // The box runs from 0 to 100: 150 shows as 100.000 and -2 as 0.000. Null and text that is not
    // a number also fall back to 0.000.
    const struct {
        QVariant stored;
        QString shown;
    } cases[] = {{QVariant(), QStringLiteral("0.000  %")},
                 {8.25, QStringLiteral("8.250  %")},
                 {150.0, QStringLiteral("100.000  %")},
                 {-2.0, QStringLiteral("0.000  %")},
                 {QStringLiteral("abc"), QStringLiteral("0.000  %")}};
    for (const auto& c : cases) {
        set_rate(c.stored);
        SettingsPage page(*se, *ss);
        EXPECT_EQ(page.rate_spin->text(), c.shown) << c.stored.toString().toStdString();
        EXPECT_EQ(page.co->text(), QStringLiteral("Green Park CHS"));
    }
    exec(QStringLiteral("UPDATE companies SET name = '' WHERE id = ?"), {company});
    EXPECT_EQ(SettingsPage(*se, *ss).co->text(), QStringLiteral("—"));
    // No company has id 999, so the page has to cope with a row that isn't there.
    StoreEngine elsewhere(*s, CompanySession(*db, 999, {}, books));
    StoreSales elsewhere_sales(elsewhere);
    SettingsPage missing(elsewhere, elsewhere_sales);
    EXPECT_EQ(missing.co->text(), QStringLiteral("—"));
    EXPECT_EQ(missing.rate_spin->value(), 0.0);
}

TEST_F(StoreSettingsTest, ShowsTheActiveCountryProfile)
{
    const struct {
        const char* code;
        QString name, symbol;
    } cases[] = {{"IN", QStringLiteral("India"), QStringLiteral("₹")},
                 {"US", QStringLiteral("United States"), QStringLiteral("$")}};
    for (const auto& c : cases) {
        // The active country is global state, so it is set before each page is built.
        country::set_active(QString::fromLatin1(c.code));
        SettingsPage page(*se, *ss);
        EXPECT_EQ(page.country_label->text(), c.name);
        EXPECT_EQ(page.cur->text(), c.symbol);
    }
}

TEST_F(StoreSettingsTest, SavingTheRateReachesTheNextSale)
{
    // Starts from a different rate, so the quote proves the save replaced it: 100 at 8.25% gives
    // 8.25 tax, where the old rate would give 5.
    ss->rate = 5.0;
    SettingsPage page(*se, *ss);
    page.rate_spin->setValue(8.25);
    page.save_button->click();
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Settings"));
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("Sales tax rate saved."));
    const qint64 i = item(QStringLiteral("T-1"), 100.0);
    EXPECT_DOUBLE_EQ(ss->quote({{i, 1, 100.0}}).tax, 8.25);
}

TEST_F(StoreSettingsTest, FailedSavesShowTheCriticalBoxAndKeepTheTypedValue)
{
    StoreEngine elsewhere(*s, CompanySession(*db, 999, {}, books));
    StoreSales elsewhere_sales(elsewhere);
    // Another connection holds the write lock until released.
    std::promise<void> locked, release;
    std::thread holder;
    // before and after wrap the save, so a case can set up its obstacle and clear it again.
    struct Case {
        const char* what;
        StoreEngine* engine;
        StoreSales* sales;
        std::function<void()> before;
        std::function<void()> after;
    };
    const Case cases[] = {
        {"no company row", &elsewhere, &elsewhere_sales, [] {}, [] {}},
        {"locked database", se.get(), ss.get(),
         [&] {
             holder = std::thread([&] {
                 Transaction tx(*db);
                 // Changes no data, but being a write it takes the lock that makes the page's save
                 // fail.
                 tx.execute(QStringLiteral("UPDATE companies SET name = name"));
                 locked.set_value();
                 release.get_future().wait();
             });
             // Waits until the update has run; otherwise the save could get in first and succeed.
             locked.get_future().wait();
         },
         [&] {
             // Must come before the join, as the holder thread waits for this signal and would
             // never end.
             release.set_value();
             holder.join();
         }},
    };
    for (const Case& c : cases) {
        SettingsPage page(*c.engine, *c.sales);
        // Set after the page is built and different from the typed 6.5, so a failed save that
        // still touched the rate would show.
        c.sales->rate = 4.0;
        page.rate_spin->setValue(6.5);
        boxes.seen.clear();
        c.before();
        page.save_rate();
        // Runs before the assertions, because a failed ASSERT returns at once and destroying a
        // thread that is still joinable ends the program.
        c.after();
        ASSERT_EQ(boxes.seen.size(), 1) << c.what;
        EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Settings"));
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical) << c.what;
        EXPECT_EQ(boxes.seen[0].format, Qt::PlainText);
        EXPECT_EQ(page.rate_spin->value(), 6.5);
        EXPECT_EQ(c.sales->rate, 4.0) << c.what;
    }
    // No test step here stores a rate, so a single non-null value would mean a failed save had
    // reached the table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM companies WHERE sales_tax_rate IS NOT NULL")), 0);
}
