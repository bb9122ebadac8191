/*
 * Runs the companies functions against a database and reads the rows back, to check how a company
 * is created, how its setup columns are written and how its books year is chosen. Each test starts
 * with no company and adds its own. Several end by asking whether a transaction is still open, so
 * rows put in by direct SQL have to be committed first. The active country is set outside any
 * database and steers the default year start, so the test that changes it also puts it back.
 */
#include "core/books/account_tree.h"
#include "core/books/companies.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "tests/support/test_env.h"

#include <QMap>
#include <QScopeGuard>

#include <stdexcept>

namespace {

class CompaniesTest : public TempEnvTest {
protected:
    // Labels come back in ascending order, so value(0) is the company's earliest year.
    QStringList years(qint64 company_id) const
    {
        QStringList out;
        for (const Row& r : db.execute(QStringLiteral("SELECT fy FROM financial_years WHERE company_id=? ORDER BY fy"),
                                       {company_id})
                                .rows())
            out << r.text(u"fy");
        return out;
    }
    QVariant column(qint64 company_id, const QString& name) const
    {
        return companies::setup_fields(db, company_id).value(name);
    }
    // The voucher goes in as cancelled, and has_vouchers must still count it: even a cancelled
    // voucher keeps the financial years from being remade.
    void add_voucher(qint64 company_id) const
    {
        db.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, "
                                  "is_cancelled) VALUES (?, 'Journal', '1', '2025-05-01', 1)"),
                   {company_id});
        db.commit();
    }

    Database db{QStringLiteral("green_park")};
};

TEST_F(CompaniesTest, NameAndFirstCompanyOfAFile)
{
    EXPECT_EQ(companies::first_company_id(db), std::nullopt);
    EXPECT_EQ(companies::company_name(db, 1), std::nullopt);

    const qint64 green = add_company(db, QStringLiteral("Green Park"));
    const qint64 blue = add_company(db, QStringLiteral("Blue Hills"));
    EXPECT_EQ(companies::first_company_id(db), green);
    EXPECT_EQ(companies::company_name(db, green), QStringLiteral("Green Park"));
    EXPECT_EQ(companies::company_name(db, blue), QStringLiteral("Blue Hills"));
    EXPECT_EQ(companies::company_name(db, blue + 1), std::nullopt);
}

TEST_F(CompaniesTest, ANewCompanyComesWithItsYearAndChart)
{
    const qint64 id = companies::create_company(
        db, {QStringLiteral("Green Park"), QStringLiteral("27AAAAA0000A1Z5"), QStringLiteral("27")});
    EXPECT_EQ(companies::company_name(db, id), QStringLiteral("Green Park"));
    EXPECT_EQ(column(id, QStringLiteral("gstin")).toString(), QStringLiteral("27AAAAA0000A1Z5"));
    EXPECT_EQ(column(id, QStringLiteral("state_code")).toString(), QStringLiteral("27"));
    // No date is passed to create_company, so only the presence of a year is checked, not its
    // label.
    EXPECT_FALSE(years(id).isEmpty());
    EXPECT_FALSE(AccountTree(db, id).get_all_ledgers().isEmpty());
    EXPECT_FALSE(db.connect().in_transaction());
}

// The books year starts where the country's does unless one is given; the
// US edition's registration and rate are stored in their own columns.
TEST_F(CompaniesTest, ANewCompanyStartsItsYearByTheCountryProfile)
{
    // The guard runs however the test is left, an exception included, so the chosen country does
    // not reach the tests after it.
    const auto restore = qScopeGuard([] { country::reset_active(); });
    // An empty given_start leaves the choice to the country; a given one wins over it. US with
    // 07-01 stores 07-01 though the US default is 01-01, and IN with 01-01 stores 01-01 though the
    // default there is 04-01.
    const struct {
        const char* country;
        const char* given_start;
        const char* stored_start;
    } cases[] = {{"IN", "", "04-01"}, {"US", "", "01-01"}, {"US", "07-01", "07-01"}, {"IN", "01-01", "01-01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " given '" + c.given_start + "'");
        country::set_active(QString::fromLatin1(c.country));
        EXPECT_EQ(companies::default_fy_start(), QLatin1String(c.country) == QLatin1String("US") ? "01-01" : "04-01");
        companies::NewCompany company{QStringLiteral("Maple Books")};
        company.fy_start = QString::fromLatin1(c.given_start);
        company.ein = QStringLiteral("12-3456789");
        company.us_state = QStringLiteral("CA");
        company.sales_tax_rate = 8.25;
        const qint64 id = companies::create_company(db, company);
        EXPECT_EQ(column(id, QStringLiteral("fy_start")).toString(), QString::fromLatin1(c.stored_start));
        EXPECT_EQ(column(id, QStringLiteral("ein")).toString(), QStringLiteral("12-3456789"));
        EXPECT_EQ(column(id, QStringLiteral("us_state")).toString(), QStringLiteral("CA"));
        EXPECT_DOUBLE_EQ(column(id, QStringLiteral("sales_tax_rate")).toDouble(), 8.25);
        // An empty GST state code leaves the column's own default.
        EXPECT_EQ(column(id, QStringLiteral("state_code")).toString(), QStringLiteral("07"));
        const QString first_year = years(id).value(0);
        // Starts of 04-01 and 07-01 give labels of the form 2025-26, while 01-01 gives plain 2025
        // because that year stays inside one calendar year.
        EXPECT_EQ(first_year.contains(QLatin1Char('-')), QLatin1String(c.stored_start) != QLatin1String("01-01"))
            << first_year.toStdString();
    }
}

TEST_F(CompaniesTest, SetupFieldsAreReadAndWrittenByColumn)
{
    const qint64 id = add_company(db, QStringLiteral("Green Park"));
    EXPECT_EQ(companies::setup_fields(db, id).keys().size(), companies::setup_columns().size());
    EXPECT_TRUE(companies::setup_fields(db, id + 1).isEmpty());

    companies::update_setup_fields(db, id, {{QStringLiteral("name"), QStringLiteral("Green Park Phase II")},
                                            {QStringLiteral("pan"), QStringLiteral("AAAAA0000A")}});
    EXPECT_EQ(companies::company_name(db, id), QStringLiteral("Green Park Phase II"));
    EXPECT_EQ(column(id, QStringLiteral("pan")).toString(), QStringLiteral("AAAAA0000A"));

    // A column the setup does not own is refused before anything is written.
    EXPECT_THROW(companies::update_setup_fields(db, id, {{QStringLiteral("name"), QStringLiteral("Other")},
                                                         {QStringLiteral("id"), 7}}),
                 std::invalid_argument);
    EXPECT_EQ(companies::company_name(db, id), QStringLiteral("Green Park Phase II"));
    EXPECT_FALSE(db.connect().in_transaction());
}

TEST_F(CompaniesTest, ANewBooksYearStartRemakesTheYearsOnlyWithoutVouchers)
{
    // Years are remade only when the start really changes and the company has no voucher; the last
    // two cases each take away one of these conditions.
    const struct {
        bool with_voucher;
        const char* new_start;
        bool remade;
    } cases[] = {{false, "01-01", true}, {false, "04-01", false}, {true, "01-01", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.new_start) + (c.with_voucher ? " with a voucher" : " without vouchers"));
        const qint64 id = add_company(db, QStringLiteral("Green Park"));
        // The start is fixed at 04-01 before the marker row goes in, so a remake caused by this
        // call cannot remove the marker, and the second case then writes back the value already
        // stored.
        companies::update_setup_fields(db, id, {{QStringLiteral("fy_start"), QStringLiteral("04-01")}});
        // The label 'old' is not one the year functions produce, so its absence later shows that
        // the rows were deleted and made again.
        db.execute(QStringLiteral("INSERT INTO financial_years (company_id, fy, start_date, end_date) "
                                  "VALUES (?, 'old', '2000-04-01', '2001-03-31')"),
                   {id});
        db.commit();
        if (c.with_voucher)
            add_voucher(id);
        EXPECT_EQ(companies::has_vouchers(db, id), c.with_voucher);

        companies::update_setup_fields(db, id, {{QStringLiteral("fy_start"), QString::fromLatin1(c.new_start)}});
        // The new start is stored even where the years are kept: with a voucher, fy_start becomes
        // 01-01 and the old row stays.
        EXPECT_EQ(column(id, QStringLiteral("fy_start")).toString(), QString::fromLatin1(c.new_start));
        EXPECT_EQ(!years(id).contains(QStringLiteral("old")), c.remade);
        if (c.remade)
            EXPECT_FALSE(years(id).isEmpty());
        EXPECT_FALSE(db.connect().in_transaction());
    }
}

} // namespace
