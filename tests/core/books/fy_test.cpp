/*
 * Pins down the arithmetic that turns a month-day start into financial years, and the code that
 * stores those years for a company. The first half needs no database: tables of cases run through
 * the fy functions and check that label, bounds and start year agree. The second half inserts
 * companies by SQL and passes fy_manager a fixed date as today, so results do not depend on the
 * day of the run. A malformed start such as 13-01 is handed on by fy_manager and replaced by 04-01
 * only in the arithmetic.
 */
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/books/fy.h"
#include "core/books/fy_manager.h"
#include "tests/support/test_env.h"

#include <QSet>

namespace {

QDate iso(const char* text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

struct DateCase {
    const char* fy_start;
    const char* date;
    int start_year;
    const char* label;
};

// Several starts are tried on both sides of their first day. With 01-15, 2026-01-10 comes before
// the start and so belongs to 2025, while 2026-01-15 opens 2026. 13-01 names no month and is
// worked as 04-01.
const DateCase DATE_CASES[] = {
    {"04-01", "2026-03-31", 2025, "2025-26"},
    {"04-01", "2026-04-01", 2026, "2026-27"},
    {"01-01", "2025-06-15", 2025, "2025"},
    {"01-15", "2026-01-10", 2025, "2025"},
    {"01-15", "2026-01-15", 2026, "2026"},
    {"04-06", "2025-04-05", 2024, "2024-25"},
    {"04-06", "2025-04-06", 2025, "2025-26"},
    {"10-01", "2025-09-30", 2024, "2024-25"},
    {"10-01", "2025-10-01", 2025, "2025-26"},
    {"4-1", "2026-03-31", 2025, "2025-26"},
    {"13-01", "2026-03-31", 2025, "2025-26"},
};

struct BoundsCase {
    const char* fy_start;
    int start_year;
    const char* label;
    const char* first_day;
    const char* last_day;
};

// The last day is the day before the next year's start, so a start of 03-01 ends on 2024-02-29
// from 2023 but on 2025-02-28 from 2024. The label's second part is the next year's last two
// digits, hence 2099-00. A January start has no second part, not even 01-15, whose year ends in
// the next January.
const BoundsCase BOUNDS_CASES[] = {
    {"04-01", 2025, "2025-26", "2025-04-01", "2026-03-31"},
    {"01-01", 2025, "2025", "2025-01-01", "2025-12-31"},
    {"01-15", 2025, "2025", "2025-01-15", "2026-01-14"},
    {"04-06", 2024, "2024-25", "2024-04-06", "2025-04-05"},
    {"03-01", 2023, "2023-24", "2023-03-01", "2024-02-29"},
    {"03-01", 2024, "2024-25", "2024-03-01", "2025-02-28"},
    {"07-01", 2099, "2099-00", "2099-07-01", "2100-06-30"},
    {"12-28", 2025, "2025-26", "2025-12-28", "2026-12-27"},
};

} // namespace

TEST(Fy, StartYearAndLabelOfADate)
{
    for (const DateCase& c : DATE_CASES) {
        SCOPED_TRACE(std::string(c.fy_start) + " " + c.date);
        const QString start = QString::fromLatin1(c.fy_start);
        EXPECT_EQ(fy::fy_start_year(start, iso(c.date)), c.start_year);
        EXPECT_EQ(fy::fy_for_date(start, iso(c.date)), QString::fromLatin1(c.label));
    }
}

TEST(Fy, LabelAndBoundsOfAStartYear)
{
    for (const BoundsCase& c : BOUNDS_CASES) {
        SCOPED_TRACE(std::string(c.fy_start) + " " + std::to_string(c.start_year));
        const QString start = QString::fromLatin1(c.fy_start);
        const QString label = fy::fy_label(start, c.start_year);
        EXPECT_EQ(label, QString::fromLatin1(c.label));
        const auto [first, last] = fy::fy_bounds(start, c.start_year);
        EXPECT_EQ(first, QString::fromLatin1(c.first_day));
        EXPECT_EQ(last, QString::fromLatin1(c.last_day));
        // The leading year of the label is what counts: 2099-00 must give back 2099.
        EXPECT_EQ(fy::start_year_of_label(label), c.start_year);
        // Both ends of the bounds belong to the same FY.
        EXPECT_EQ(fy::fy_for_date(start, iso(c.first_day)), label);
        EXPECT_EQ(fy::fy_for_date(start, iso(c.last_day)), label);
    }
}

TEST(Fy, UsableStartsParse)
{
    // Missing zeros and blanks around either number are accepted. 28 is the highest day tried, and
    // the last one that every month has in every year.
    const struct {
        const char* text;
        int month;
        int day;
    } cases[] = {{"04-01", 4, 1}, {"4-1", 4, 1}, {" 04-01", 4, 1}, {"04 - 01 ", 4, 1}, {"07-01", 7, 1},
                 {"04-06", 4, 6}, {"01-28", 1, 28}, {"12-28", 12, 28}};
    for (const auto& c : cases)
        EXPECT_EQ(fy::fy_start_md(QString::fromLatin1(c.text)), std::make_pair(c.month, c.day)) << c.text;
}

TEST(Fy, UnusableStartsFallBackToFirstApril)
{
    // 02-29 and 01-31 are refused although they can be real dates: neither day exists in every
    // month. The others fail on range, separator, number of parts or missing digits, and a null
    // string is treated like an empty one.
    const QStringList bad = {QStringLiteral("02-29"), QStringLiteral("01-31"), QStringLiteral("13-01"),
                             QStringLiteral("00-10"), QStringLiteral("4/1"),   QStringLiteral("04-01-2025"),
                             QStringLiteral(""),      QString(),               QStringLiteral("ab-01"),
                             QStringLiteral("04-"),   QStringLiteral("-04-01"), QStringLiteral("04-00")};
    for (const QString& start : bad) {
        SCOPED_TRACE(start.toStdString());
        EXPECT_EQ(fy::fy_start_md(start), std::make_pair(4, 1));
        EXPECT_EQ(fy::fy_label(start, 2025), QStringLiteral("2025-26"));
        EXPECT_EQ(fy::fy_bounds(start, 2025), std::make_pair(QStringLiteral("2025-04-01"), QStringLiteral("2026-03-31")));
        EXPECT_EQ(fy::fy_for_date(start, iso("2025-03-31")), QStringLiteral("2024-25"));
    }
    EXPECT_EQ(fy::DEFAULT, QStringLiteral("04-01"));
}

TEST(Fy, StartYearOfLabel)
{
    EXPECT_EQ(fy::start_year_of_label(QStringLiteral("2025-26")), 2025);
    EXPECT_EQ(fy::start_year_of_label(QStringLiteral("2025")), 2025);
    // The text before the dash must be a whole number: -2025 has nothing there, and 20x5-26 has a
    // letter in it. A bad label throws, where a bad start falls back to a default.
    for (const QString& bad : {QString(), QStringLiteral(""), QStringLiteral("FY-25"), QStringLiteral("-2025"),
                               QStringLiteral("20x5-26")})
        EXPECT_THROW(fy::start_year_of_label(bad), UserError) << bad.toStdString();
}

class FyManagerTest : public TempEnvTest {
protected:
    // Writes the row by SQL and not through companies::create_company, so the company starts with
    // no financial years and a test can compare the whole map.
    qint64 add_company(const QVariant& fy_start)
    {
        Transaction tx(db);
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Green Park')")).lastrowid();
        tx.execute(QStringLiteral("UPDATE companies SET fy_start=? WHERE id=?"), {fy_start, id});
        tx.commit();
        return id;
    }

    // fy -> (start_date, end_date)
    QMap<QString, QPair<QString, QString>> years(qint64 company_id) const
    {
        QMap<QString, QPair<QString, QString>> out;
        for (const Row& r : db.execute(QStringLiteral("SELECT fy, start_date, end_date FROM financial_years "
                                                      "WHERE company_id=?"),
                                       {company_id})
                                .rows())
            out.insert(r.text(u"fy"), {r.text(u"start_date"), r.text(u"end_date")});
        return out;
    }

    Database db{QStringLiteral("green_park")};
};

TEST_F(FyManagerTest, CompanyFyStart)
{
    EXPECT_EQ(fy_manager::company_fy_start(db, add_company(QStringLiteral("07-01"))), QStringLiteral("07-01"));
    EXPECT_EQ(fy_manager::company_fy_start(db, add_company(QStringLiteral(""))), QStringLiteral("04-01"));
    // Stored values are handed back unchecked; the arithmetic copes with them.
    EXPECT_EQ(fy_manager::company_fy_start(db, add_company(QStringLiteral("13-01"))), QStringLiteral("13-01"));
    EXPECT_EQ(fy_manager::company_fy_start(db, 999), QStringLiteral("04-01"));
}

TEST_F(FyManagerTest, CreatesCurrentYearAndNextInItsLastSixtyDays)
{
    using Years = QMap<QString, QPair<QString, QString>>;
    const QPair<QString, QString> y2025_26{QStringLiteral("2025-04-01"), QStringLiteral("2026-03-31")};
    const QPair<QString, QString> y2026_27{QStringLiteral("2026-04-01"), QStringLiteral("2027-03-31")};
    const QPair<QString, QString> y2025{QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31")};
    const QPair<QString, QString> y2026{QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31")};
    // The next year is due once 60 days or fewer remain. From 2026-01-30 to 2026-03-31 is 1 + 28 +
    // 31 = 60 days, so 2026-27 is made; from 2026-01-29 it is 61, so it is not. For a 01-01 start
    // the same limit falls between 2025-10-31 and 2025-11-01.
    const struct {
        const char* fy_start;
        const char* today;
        Years expected;
    } cases[] = {
        {"04-01", "2026-01-30", {{QStringLiteral("2025-26"), y2025_26}, {QStringLiteral("2026-27"), y2026_27}}},
        {"04-01", "2026-01-29", {{QStringLiteral("2025-26"), y2025_26}}},
        {"04-01", "2026-03-31", {{QStringLiteral("2025-26"), y2025_26}, {QStringLiteral("2026-27"), y2026_27}}},
        {"04-01", "2026-04-01", {{QStringLiteral("2026-27"), y2026_27}}},
        {"01-01", "2025-11-01", {{QStringLiteral("2025"), y2025}, {QStringLiteral("2026"), y2026}}},
        {"01-01", "2025-10-31", {{QStringLiteral("2025"), y2025}}},
        {"", "2026-01-29", {{QStringLiteral("2025-26"), y2025_26}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fy_start) + " " + c.today);
        const qint64 company = add_company(QString::fromLatin1(c.fy_start));
        fy_manager::ensure_current_and_next(db, company, iso(c.today));
        EXPECT_EQ(years(company), c.expected);
        EXPECT_FALSE(db.connect().in_transaction());
        // A second call on the same day changes nothing.
        fy_manager::ensure_current_and_next(db, company, iso(c.today));
        EXPECT_EQ(years(company), c.expected);
    }
}

TEST_F(FyManagerTest, ExistingRowKeepsItsDates)
{
    const qint64 company = add_company(QStringLiteral("04-01"));
    // These dates differ from the ones a 04-01 start gives, but the label is the one due on the
    // chosen day. A row found under that label is left as it is, not brought into line.
    db.execute(QStringLiteral("INSERT INTO financial_years (company_id, fy, start_date, end_date) "
                              "VALUES (?, '2025-26', '2025-04-06', '2026-04-05')"),
               {company});
    db.commit();
    // 1 June is far from the year's last sixty days, so no next year is added and exactly one row
    // remains.
    fy_manager::ensure_current_and_next(db, company, iso("2025-06-01"));
    const auto rows = years(company);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.value(QStringLiteral("2025-26")).first, QStringLiteral("2025-04-06"));
}
