#include "core/books/account_tree.h"
#include "core/books/companies.h"
#include "core/platform/database.h"
#include "tests/support/test_env.h"

#include <QMap>

#include <stdexcept>

namespace {

class CompaniesTest : public TempEnvTest {
protected:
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
    const qint64 id = companies::create_company(db, QStringLiteral("Green Park"), QStringLiteral("27AAAAA0000A1Z5"),
                                                QStringLiteral("27"));
    EXPECT_EQ(companies::company_name(db, id), QStringLiteral("Green Park"));
    EXPECT_EQ(column(id, QStringLiteral("gstin")).toString(), QStringLiteral("27AAAAA0000A1Z5"));
    EXPECT_EQ(column(id, QStringLiteral("state_code")).toString(), QStringLiteral("27"));
    EXPECT_FALSE(years(id).isEmpty());
    EXPECT_FALSE(AccountTree(db, id).get_all_ledgers().isEmpty());
    EXPECT_FALSE(db.connect().in_transaction());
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
    const struct {
        bool with_voucher;
        const char* new_start;
        bool remade;
    } cases[] = {{false, "01-01", true}, {false, "04-01", false}, {true, "01-01", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.new_start) + (c.with_voucher ? " with a voucher" : " without vouchers"));
        const qint64 id = add_company(db, QStringLiteral("Green Park"));
        companies::update_setup_fields(db, id, {{QStringLiteral("fy_start"), QStringLiteral("04-01")}});
        db.execute(QStringLiteral("INSERT INTO financial_years (company_id, fy, start_date, end_date) "
                                  "VALUES (?, 'old', '2000-04-01', '2001-03-31')"),
                   {id});
        db.commit();
        if (c.with_voucher)
            add_voucher(id);
        EXPECT_EQ(companies::has_vouchers(db, id), c.with_voucher);

        companies::update_setup_fields(db, id, {{QStringLiteral("fy_start"), QString::fromLatin1(c.new_start)}});
        EXPECT_EQ(column(id, QStringLiteral("fy_start")).toString(), QString::fromLatin1(c.new_start));
        EXPECT_EQ(!years(id).contains(QStringLiteral("old")), c.remade);
        if (c.remade)
            EXPECT_FALSE(years(id).isEmpty());
        EXPECT_FALSE(db.connect().in_transaction());
    }
}

} // namespace
