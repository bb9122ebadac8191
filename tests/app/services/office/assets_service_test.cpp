// The asset register and its maintenance contracts on a real company file
// holding two societies: checks and refusals, what is stored, the date rules
// of the renewal watch and the banner's figures on dated cases.

#include "app/services/office/assets_service.h"
#include "core/platform/errors.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

namespace {

// The one reference day. It is handed to the status rule, the watch list, the current contract and
// the banner, so no expected figure depends on the day the tests run.
const QDate D(2025, 6, 15);
// Offsets count from D: day(30) is 2025-07-15, day(31) is 2025-07-16 and day(-1) is 2025-06-14.
// The text is in ISO form, which the service accepts and stores.
QString day(int offset) { return D.addDays(offset).toString(Qt::ISODate); }

class AssetsServiceTest : public RegisterFixture {
protected:
    // Company 0 stands for the fixture's own society, cid. Each call builds a new service, so a
    // value read back through svc() does not come from the object that wrote it.
    AssetsService svc(qint64 company = 0) const { return AssetsService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }

    // Sets nothing but the name; the other fields keep the defaults of AssetFields. Tests use it
    // where only the existence, name or owner of an asset matters.
    qint64 asset(const QString& name, qint64 company = 0) const
    {
        AssetFields f;
        f.name = name;
        return svc(company).add_asset(f);
    }
    // Goes through add_amc with all its checks and always for cid, so the asset must belong to
    // that society. A null QString as start or end means that no date is stated.
    qint64 amc(qint64 asset_id, const QString& start, const QString& end, const QString& vendor = {}) const
    {
        AmcFields f;
        f.asset_id = asset_id;
        f.start_date = start;
        f.end_date = end;
        f.vendor_name = vendor;
        return svc().add_amc(f);
    }
    // A contract written as another program might have left it, dates unchecked.
    qint64 raw_amc(qint64 asset_id, const QVariant& start, const QVariant& end) const
    {
        // Writes straight to the table, because add_amc refuses a start such as 01/04/2024.
        // Columns not named here are left to the table's defaults.
        return insert(QStringLiteral("INSERT INTO rwa_asset_amcs (company_id, asset_id, start_date, end_date) "
                                     "VALUES (?,?,?,?)"),
                      {cid, asset_id, start, end});
    }
    // Reads the raw column, so a test can tell NULL from empty text. The column name is put into
    // the SQL itself because a bound parameter cannot stand for an identifier; pass only literals
    // from the test code.
    QVariant asset_column(qint64 id, const char* column) const
    {
        return scalar(QStringLiteral("SELECT %1 FROM rwa_assets WHERE id=?").arg(QLatin1String(column)), {id});
    }
    QVariant amc_column(qint64 id, const char* column) const
    {
        return scalar(QStringLiteral("SELECT %1 FROM rwa_asset_amcs WHERE id=?").arg(QLatin1String(column)), {id});
    }
};

// ---- assets -------------------------------------------------------------------

TEST_F(AssetsServiceTest, AddStoresTrimmedNameNullsAndTheDefaults)
{
    AssetFields f;
    f.name = QStringLiteral("  Lift A  ");
    f.make = QStringLiteral("Otis");
    f.status = QStringLiteral("under_repair");
    const qint64 id = svc().add_asset(f);

    const AssetRecord a = *svc().get_asset(id);
    EXPECT_EQ(a.name, QStringLiteral("Lift A"));
    EXPECT_EQ(a.make, QStringLiteral("Otis"));
    // A field never set must reach the table as NULL, not as empty text; the unset cost below is
    // stored as 0 instead.
    EXPECT_TRUE(asset_column(id, "category").isNull());
    EXPECT_TRUE(asset_column(id, "purchase_date").isNull());
    EXPECT_EQ(asset_column(id, "purchase_cost").toDouble(), 0.0);
    EXPECT_EQ(a.status, QStringLiteral("UNDER_REPAIR"));
    EXPECT_TRUE(a.active);

    // The same fields go in again with a blank status, which must fall back to ACTIVE rather than
    // be refused as an invalid one.
    f.status.clear();
    EXPECT_EQ(svc().get_asset(svc().add_asset(f))->status, QStringLiteral("ACTIVE"));
}

TEST_F(AssetsServiceTest, AddRefusesBeforeWritingAnything)
{
    struct Case {
        AssetFields fields;
        QString message;
    };
    // Starts from fields that would pass and lets the case spoil one of them, so the message can
    // come from that one field only. The first case overwrites the valid name with blanks.
    const auto with = [](auto set) {
        AssetFields f;
        f.name = QStringLiteral("Pump");
        set(f);
        return f;
    };
    // The status message quotes BROKEN for the input broken, so the text is put in capitals before
    // it is checked. 2024-02-30 has the right shape but is no calendar day, so a check of the
    // pattern alone would let it through.
    const Case cases[] = {
        {with([](AssetFields& f) { f.name = QStringLiteral("   "); }), QStringLiteral("Asset name is required.")},
        {with([](AssetFields& f) { f.status = QStringLiteral("broken"); }),
         QStringLiteral("Invalid status 'BROKEN'; expected one of ('ACTIVE', 'UNDER_REPAIR', 'RETIRED').")},
        {with([](AssetFields& f) { f.purchase_date = QStringLiteral("15/03/2024"); }),
         QStringLiteral("Purchase date '15/03/2024' is not a valid date.")},
        {with([](AssetFields& f) { f.warranty_until = QStringLiteral("2024-02-30"); }),
         QStringLiteral("Warranty date '2024-02-30' is not a valid date.")},
        {with([](AssetFields& f) { f.purchase_cost = std::numeric_limits<double>::quiet_NaN(); }),
         QStringLiteral("Purchase cost must be a finite number, not NaN.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(user_error_of([&] { svc().add_asset(c.fields); }), c.message);
    }
    // One count after the loop covers the five refusals together and looks at the whole table, not
    // at one society.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_assets")), 0);
}

TEST_F(AssetsServiceTest, DatesAreStoredAsPlainIsoDatesAndCostsRounded)
{
    AssetFields f;
    f.name = QStringLiteral("DG Set");
    // The blanks around the date go first, then the compact form without hyphens is read; the
    // column holds 2024-03-15 whichever form was typed.
    f.purchase_date = QStringLiteral(" 20240315 ");
    f.warranty_until = QStringLiteral("2026-03-14 09:30:00");
    // An eighth is exact in binary, so 125000.125 is a true tie between .12 and .13. The expected
    // 125000.12 shows the tie going to the even digit; rounding half up would give 125000.13.
    f.purchase_cost = 125000.125;
    const qint64 id = svc().add_asset(f);
    EXPECT_EQ(asset_column(id, "purchase_date").toString(), QStringLiteral("2024-03-15"));
    EXPECT_EQ(asset_column(id, "warranty_until").toString(), QStringLiteral("2026-03-14"));
    EXPECT_EQ(asset_column(id, "purchase_cost").toDouble(), 125000.12);

    AssetEdit e;
    // An ISO week date. Week 11 of 2024 begins on Monday 11 March, so its fifth day is Friday 15
    // March, the same date as was stored before.
    e.purchase_date = QStringLiteral("2024-W11-5");
    // A null string in an edit means clear this field, and the column becomes NULL. A field left
    // unset in the edit is not touched.
    e.warranty_until = QString();
    svc().update_asset(id, e);
    EXPECT_EQ(asset_column(id, "purchase_date").toString(), QStringLiteral("2024-03-15"));
    EXPECT_TRUE(asset_column(id, "warranty_until").isNull());
}

TEST_F(AssetsServiceTest, UpdateWritesOnlyWhatIsSetWithTheChecksOfAnAdd)
{
    const qint64 id = asset(QStringLiteral("Lift A"));
    // An edit with nothing set writes nothing and returns 0; an edit that changes the row returns
    // 1.
    EXPECT_EQ(svc().update_asset(id, AssetEdit{}), 0);

    // The notes are fine by themselves, but they come with a blank name. The whole edit must fail,
    // so the notes column stays NULL.
    AssetEdit bad;
    bad.name = QStringLiteral(" ");
    bad.notes = QStringLiteral("kept out");
    EXPECT_EQ(user_error_of([&] { svc().update_asset(id, bad); }), QStringLiteral("Asset name is required."));
    EXPECT_TRUE(asset_column(id, "notes").isNull());

    AssetEdit e;
    e.status = QStringLiteral("retired");
    e.notes = QStringLiteral("old");
    EXPECT_EQ(svc().update_asset(id, e), 1);
    EXPECT_EQ(asset_column(id, "status").toString(), QStringLiteral("RETIRED"));
    // Clearing does not mean the same for every field: notes become NULL, while a cleared status
    // goes back to ACTIVE, as it does in an add.
    AssetEdit clear;
    clear.status = QString();
    clear.notes = QString();
    clear.purchase_cost = 0.0;
    svc().update_asset(id, clear);
    EXPECT_EQ(asset_column(id, "status").toString(), QStringLiteral("ACTIVE"));
    EXPECT_TRUE(asset_column(id, "notes").isNull());

    // The active flag and the status are separate. Deactivating changes the flag to 0 and leaves
    // the status at ACTIVE; reactivating only needs to bring the flag back.
    svc().deactivate_asset(id);
    EXPECT_EQ(asset_column(id, "active").toInt(), 0);
    EXPECT_EQ(asset_column(id, "status").toString(), QStringLiteral("ACTIVE"));
    svc().reactivate_asset(id);
    EXPECT_EQ(asset_column(id, "active").toInt(), 1);
}

TEST_F(AssetsServiceTest, AnotherSocietysAssetReadsAsAbsent)
{
    const qint64 theirs = asset(QStringLiteral("Their lift"), other);
    EXPECT_FALSE(svc().get_asset(theirs));
    // The edit is empty, yet it is refused: the asset is looked up within the society before the
    // shortcut for an edit with nothing to write.
    for (const auto& act : std::vector<std::function<void()>>{
             [&] { svc().update_asset(theirs, AssetEdit{}); }, [&] { svc().deactivate_asset(theirs); },
             [&] { svc().reactivate_asset(theirs); }})
        EXPECT_EQ(user_error_of(act), QStringLiteral("Asset not found."));
    // Deleting differs from the other three calls. For another society's id it raises nothing and
    // removes nothing, so the asset is looked up again through its owner.
    svc().delete_asset(theirs);
    EXPECT_TRUE(svc(other).get_asset(theirs));
}

TEST_F(AssetsServiceTest, AnAssetWithContractsIsNotDeleted)
{
    const qint64 id = asset(QStringLiteral("Lift A"));
    const qint64 contract = amc(id, day(0), day(100));
    EXPECT_EQ(user_error_of([&] { svc().delete_asset(id); }),
              QStringLiteral("This asset has AMC contracts on record \u2014 deactivate it instead of deleting so the "
                             "contract history stays intact."));
    EXPECT_TRUE(svc().get_asset(id));
    // The refusal depends on the contracts on record now, not on any the asset once had. With its
    // only contract gone, the same delete succeeds.
    svc().delete_amc(contract);
    svc().delete_asset(id);
    EXPECT_FALSE(svc().get_asset(id));
}

TEST_F(AssetsServiceTest, ListsByNameInByteOrderAndLeavesOutInactiveOnRequest)
{
    // alpha is added first and would also come first if case were ignored. By bytes a capital Z
    // (0x5A) sorts before a small a (0x61), so only byte order gives Zebra, alpha.
    const qint64 alpha = asset(QStringLiteral("alpha"));
    asset(QStringLiteral("Zebra"));
    asset(QStringLiteral("Other society"), other);
    svc().deactivate_asset(alpha);
    const auto names = [](const QVector<AssetRecord>& v) {
        QStringList out;
        for (const AssetRecord& a : v)
            out << a.name;
        return out;
    };
    // Without an argument the list holds active assets only; false brings the inactive ones back.
    // The other society's asset appears in neither.
    EXPECT_EQ(names(svc().list_assets()), QStringList{QStringLiteral("Zebra")});
    EXPECT_EQ(names(svc().list_assets(false)), (QStringList{QStringLiteral("Zebra"), QStringLiteral("alpha")}));
}

// ---- reading dates --------------------------------------------------------------

struct DateCase {
    const char* text;
    // An invalid QDate() marks text that must not be read as a date. Two invalid dates compare
    // equal, so one comparison serves both outcomes.
    QDate expected;
};

class ParseDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDate, ReadsTheFirstTenCharactersAsAnIsoDate)
{
    EXPECT_EQ(AssetsService::parse_date(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

// Week dates follow the ISO calendar. 2020 has 53 weeks, and the Sunday of the last one falls on
// 2021-01-03, in the next calendar year. 2021 has only 52, so its week 53 gives no date. 2024-0315
// mixes the hyphenated and the compact form and is refused, though each form alone is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDate,
    ::testing::Values(DateCase{"2024-03-15", QDate(2024, 3, 15)}, DateCase{"  2024-03-15  ", QDate(2024, 3, 15)},
                      DateCase{"2024-03-15 09:30:00", QDate(2024, 3, 15)}, DateCase{"20240315", QDate(2024, 3, 15)},
                      DateCase{"2024-W11-5", QDate(2024, 3, 15)}, DateCase{"2024W115", QDate(2024, 3, 15)},
                      DateCase{"2020-W53-7", QDate(2021, 1, 3)}, DateCase{"2021-W53-1", QDate()},
                      DateCase{"2024-02-30", QDate()}, DateCase{"15/03/2024", QDate()}, DateCase{"", QDate()},
                      DateCase{"2024-0315", QDate()}, DateCase{"garbage", QDate()}));

// ---- contracts ------------------------------------------------------------------

TEST_F(AssetsServiceTest, AddAmcChecksInOrderAndRefusesBeforeWriting)
{
    const qint64 lift = asset(QStringLiteral("Lift"));
    const qint64 theirs = asset(QStringLiteral("Their lift"), other);
    struct Case {
        qint64 asset_id;
        const char* start;
        const char* end;
        const char* coverage;
        QString message;
    };
    // Most cases break more than one rule, so the message shows which check runs first: asset,
    // start, end, order of the two dates, coverage. The id 9999 comes with the start nonsense, and
    // the asset is reported; coverage full comes with an end before the start, and the dates are
    // reported. Coverage is quoted as typed, unlike an asset's status.
    const Case cases[] = {
        {theirs, "", "", "", QStringLiteral("Select an asset for this AMC.")},
        {9999, "nonsense", "", "", QStringLiteral("Select an asset for this AMC.")},
        {lift, "01/04/2024", "2024-31-12", "", QStringLiteral("Start date '01/04/2024' is not a valid date.")},
        {lift, "", "2024-31-12", "", QStringLiteral("End date '2024-31-12' is not a valid date.")},
        {lift, "2024-04-01", "2024-03-31", "full", QStringLiteral("End date cannot be before the start date.")},
        {lift, "", "", "full",
         QStringLiteral("Invalid coverage 'full'; expected one of ('COMPREHENSIVE', 'NON_COMPREHENSIVE', "
                        "'LABOUR_ONLY').")},
    };
    for (const Case& c : cases) {
        AmcFields f;
        f.asset_id = c.asset_id;
        // Empty text counts as no date here, not as a bad one: the case with a blank start goes on
        // to the end date, and the last case goes on to the coverage.
        f.start_date = QString::fromLatin1(c.start);
        f.end_date = QString::fromLatin1(c.end);
        f.coverage = QString::fromLatin1(c.coverage);
        EXPECT_EQ(user_error_of([&] { svc().add_amc(f); }), c.message);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_asset_amcs")), 0);
}

TEST_F(AssetsServiceTest, AddAmcStoresNormalisedDatesCoverageInCapitalsAndNullsForNone)
{
    const qint64 lift = asset(QStringLiteral("Lift"));
    svc().deactivate_asset(lift); // an inactive asset may still carry a contract

    AmcFields f;
    f.asset_id = lift;
    // Start and end are the same day written in two forms. Both must be normalised to 2024-04-01,
    // and an end equal to the start is allowed; only an earlier end is refused.
    f.start_date = QStringLiteral("2024-04-01T00:00:00");
    f.end_date = QStringLiteral("20240401");
    f.coverage = QStringLiteral("labour_only");
    // Another exact tie: 1800.125 becomes 1800.12, because 2 is the even digit.
    f.amc_cost = 1800.125;
    const qint64 same_day = svc().add_amc(f);
    EXPECT_EQ(amc_column(same_day, "start_date").toString(), QStringLiteral("2024-04-01"));
    EXPECT_EQ(amc_column(same_day, "end_date").toString(), QStringLiteral("2024-04-01"));
    EXPECT_EQ(amc_column(same_day, "coverage").toString(), QStringLiteral("LABOUR_ONLY"));
    EXPECT_EQ(amc_column(same_day, "amc_cost").toDouble(), 1800.12);

    // Open-ended, start unknown, nothing stated.
    const qint64 open = amc(lift, QString(), QString());
    for (const char* column : {"start_date", "end_date", "coverage", "vendor_name", "notes"})
        EXPECT_TRUE(amc_column(open, column).isNull()) << column;
    // The record carries its asset's name, and it does so although the asset was deactivated
    // above.
    EXPECT_EQ(svc().get_amc(open)->asset_name, QStringLiteral("Lift"));
}

TEST_F(AssetsServiceTest, UpdateAmcKeepsAStoredDateThatDoesNotParseUntilItIsEdited)
{
    const qint64 lift = asset(QStringLiteral("Lift"));
    // The start cannot be parsed but the end can, so the steps below can show which stored dates
    // an edit looks at.
    const qint64 id = raw_amc(lift, QStringLiteral("01/04/2024"), QStringLiteral("2025-03-31"));

    AmcEdit notes;
    notes.notes = QStringLiteral("renewal asked");
    // Only the notes are set, so the stored start is neither checked nor rewritten. Checking the
    // whole row would make such a contract impossible to annotate.
    EXPECT_EQ(svc().update_amc(id, notes), 1);
    EXPECT_EQ(amc_column(id, "start_date").toString(), QStringLiteral("01/04/2024"));
    EXPECT_EQ(amc_column(id, "notes").toString(), QStringLiteral("renewal asked"));

    AmcEdit bad;
    bad.start_date = QStringLiteral("1/4/24");
    EXPECT_EQ(user_error_of([&] { svc().update_amc(id, bad); }),
              QStringLiteral("Start date '1/4/24' is not a valid date."));
    AmcEdit before_end;
    // The edit gives only a start, which is compared with the stored end: 2025-04-01 is one day
    // after 2025-03-31, so it is refused.
    before_end.start_date = QStringLiteral("2025-04-01");
    EXPECT_EQ(user_error_of([&] { svc().update_amc(id, before_end); }),
              QStringLiteral("End date cannot be before the start date."));
    EXPECT_EQ(amc_column(id, "start_date").toString(), QStringLiteral("01/04/2024"));

    AmcEdit fixed;
    fixed.start_date = QStringLiteral("2024-04-01");
    // The null end makes the contract open-ended, so the new start has no end to be compared with.
    fixed.end_date = QString();
    svc().update_amc(id, fixed);
    EXPECT_EQ(amc_column(id, "start_date").toString(), QStringLiteral("2024-04-01"));
    EXPECT_TRUE(amc_column(id, "end_date").isNull());

    EXPECT_EQ(svc().update_amc(id, AmcEdit{}), 0);
    // A contract of the other society, on an asset of its own. For this society an update reports
    // it as not found even when the edit is empty, while a delete just returns 0.
    const qint64 theirs = AssetsService(test_session(*db, other)).acting_for(test_admin_actor()).add_amc(AmcFields{asset(QStringLiteral("X"), other)});
    EXPECT_EQ(user_error_of([&] { svc().update_amc(theirs, AmcEdit{}); }), QStringLiteral("AMC contract not found."));
    EXPECT_EQ(svc().delete_amc(theirs), 0);
}

TEST_F(AssetsServiceTest, ContractsListLatestEndFirstOpenEndedLastAndByAssetName)
{
    // The asset that sorts last is created first, so neither the order of ids nor the order of
    // adding can pass for the order by name.
    const qint64 b = asset(QStringLiteral("b pump"));
    const qint64 a = asset(QStringLiteral("A lift"));
    amc(b, QString(), QString(), QStringLiteral("open"));
    amc(b, QString(), QStringLiteral("2025-01-31"), QStringLiteral("b-jan"));
    amc(a, QString(), QStringLiteral("2025-01-31"), QStringLiteral("a-jan"));
    amc(a, QString(), QStringLiteral("2025-12-31"), QStringLiteral("a-dec"));
    QStringList vendors;
    for (const AmcRecord& c : svc().list_amcs())
        vendors << c.vendor_name;
    // 31 December leads. Two contracts end on 31 January, and the asset name decides between them,
    // A lift before b pump. The one without an end closes the list.
    EXPECT_EQ(vendors, (QStringList{"a-dec", "a-jan", "b-jan", "open"}));
    EXPECT_EQ(svc().list_amcs(b).size(), 2);
    // Here 0 is taken as an asset id that matches nothing. It does not mean all contracts; leaving
    // the argument out does.
    EXPECT_TRUE(svc().list_amcs(0).isEmpty());
}

// ---- the status rule and the watch list ----------------------------------------

struct StatusCase {
    // Used as the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::optional<int> start; // days from D; none: no start
    std::optional<int> end;
    const char* status;
};

// Needs no company file: amc_status is static and works on a record built in memory.
class AmcStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(AmcStatus, OnTheReferenceDay)
{
    const StatusCase& c = GetParam();
    AmcRecord r;
    r.start_date = c.start ? day(*c.start) : QString();
    r.end_date = c.end ? day(*c.end) : QString();
    EXPECT_EQ(AssetsService::amc_status(r, D), QString::fromLatin1(c.status));
}

// The start is judged before the end: a contract from tomorrow that ends in 10 days is UPCOMING,
// not EXPIRING. The last day still belongs to the contract, so an end of 0 is EXPIRING and -1 is
// EXPIRED. The window includes its 30th day, 2025-07-15; an end on the 31st, 2025-07-16, is
// ACTIVE.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmcStatus,
    ::testing::Values(StatusCase{"starts_tomorrow", 1, std::nullopt, "UPCOMING"},
                      StatusCase{"starts_tomorrow_ends_soon", 1, 10, "UPCOMING"},
                      StatusCase{"open_ended", 0, std::nullopt, "ACTIVE"},
                      StatusCase{"no_dates", std::nullopt, std::nullopt, "ACTIVE"},
                      StatusCase{"ended_yesterday", std::nullopt, -1, "EXPIRED"},
                      StatusCase{"ends_today", 0, 0, "EXPIRING"}, StatusCase{"ends_in_30", -100, 30, "EXPIRING"},
                      StatusCase{"ends_in_31", -100, 31, "ACTIVE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetsServiceTest, AnEndDateThatDoesNotParseCountsAsOpenEnded)
{
    AmcRecord r;
    r.end_date = QStringLiteral("someday");
    EXPECT_EQ(AssetsService::amc_status(r, D), QStringLiteral("ACTIVE"));
}

TEST_F(AssetsServiceTest, TheWatchListHoldsEndedAndEndingContractsEarliestFirst)
{
    const qint64 lift = asset(QStringLiteral("Lift"));
    // The contracts are added out of order of their ends, so the expected order must come from the
    // sorting. The open-ended one should never appear.
    amc(lift, day(-400), day(30), QStringLiteral("in 30"));
    amc(lift, day(-400), day(31), QStringLiteral("in 31"));
    amc(lift, day(-730), day(-365), QStringLiteral("year ago"));
    amc(lift, day(-10), QString(), QStringLiteral("open"));
    amc(lift, day(-400), day(45), QStringLiteral("in 45"));

    QStringList seen;
    // The default window keeps the end in 30 days and drops the one in 31. Ended contracts have no
    // lower limit: one that ended 365 days ago is still listed.
    for (const AmcRecord& c : svc().expiring_amcs(AssetsService::EXPIRY_WINDOW_DAYS, D))
        seen << c.vendor_name + QLatin1Char('=') + c.amc_status;
    EXPECT_EQ(seen, (QStringList{"year ago=EXPIRED", "in 30=EXPIRING"}));

    seen.clear();
    // A wider window changes which contracts are listed, not their status. Those ending in 31 and
    // 45 days come in but stay ACTIVE, since the status keeps its own limit of 30 days.
    for (const AmcRecord& c : svc().expiring_amcs(60, D))
        seen << c.vendor_name + QLatin1Char('=') + c.amc_status;
    EXPECT_EQ(seen, (QStringList{"year ago=EXPIRED", "in 30=EXPIRING", "in 31=ACTIVE", "in 45=ACTIVE"}));
}

TEST_F(AssetsServiceTest, TheCurrentContractIsTheCoveringOneWithTheLatestEnd)
{
    const qint64 lift = asset(QStringLiteral("Lift"));
    EXPECT_FALSE(svc().current_amc(lift, D));
    amc(lift, day(-400), day(-30), QStringLiteral("expired"));
    // Nothing covers D yet. Between a contract that ended 30 days ago and one that starts in 30
    // days, the coming one is chosen.
    amc(lift, day(30), day(400), QStringLiteral("next month"));
    EXPECT_EQ(svc().current_amc(lift, D)->vendor_name, QStringLiteral("next month"));
    // A contract that covers D wins over the coming one, although it has no end date and the other
    // runs to day 400.
    amc(lift, day(-10), QString(), QStringLiteral("open"));
    EXPECT_EQ(svc().current_amc(lift, D)->vendor_name, QStringLiteral("open"));
    // Both contracts now cover D and start on the same day, so the end decides: one that is
    // stated, here day 200, ranks above none at all.
    amc(lift, day(-10), day(200), QStringLiteral("covering"));
    EXPECT_EQ(svc().current_amc(lift, D)->vendor_name, QStringLiteral("covering"));
}

// ---- the renewal banner ----------------------------------------------------------

struct BannerCase {
    const char* name;
    // Contracts as (asset number, start, end) in days from D; kNone for no date.
    std::vector<std::tuple<int, std::optional<int>, std::optional<int>>> contracts;
    int expiring;
    int expired;
};

// Takes the parameter from WithParamInterface, not TestWithParam: the latter would bring in a
// second ::testing::Test base beside the one the fixture already has.
class RenewalBanner : public AssetsServiceTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(RenewalBanner, CountsOnTheDay)
{
    const BannerCase& c = GetParam();
    std::map<int, qint64> assets;
    for (const auto& [n, start, end] : c.contracts) {
        // The number in a case is only a label. The asset is created when its number first
        // appears, so contracts with the same number share one asset.
        if (!assets.count(n))
            assets[n] = asset(QStringLiteral("Asset %1").arg(n));
        amc(assets[n], start ? day(*start) : QString(), end ? day(*end) : QString());
    }
    const RenewalCounts counts = svc().renewal_counts(D);
    EXPECT_EQ(counts.expiring, c.expiring);
    EXPECT_EQ(counts.expired, c.expired);
}

const std::optional<int> kNone = std::nullopt;

// Assets are counted, not contracts: two expired contracts on one asset give 1. A renewal takes
// its asset out of the expired count even if it starts only in 10 days, but a contract on another
// asset does not help. In the last case asset 1 ends in 10 days and assets 2 and 3 have lapsed,
// hence 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    DatedCases, RenewalBanner,
    ::testing::Values(
        BannerCase{"nothing", {}, 0, 0},
        BannerCase{"ended_long_ago_alone", {{1, -800, -400}}, 0, 1},
        BannerCase{"ends_today_is_expiring", {{1, -300, 0}}, 1, 0},
        BannerCase{"ends_in_30_is_expiring", {{1, -300, 30}}, 1, 0},
        BannerCase{"ends_in_31_is_not_counted", {{1, -300, 31}}, 0, 0},
        BannerCase{"open_ended_never_counts", {{1, -300, kNone}}, 0, 0},
        BannerCase{"upcoming_ending_soon_is_not_expiring", {{1, 5, 20}}, 0, 0},
        BannerCase{"expired_but_renewed_and_covered", {{1, -400, -35}, {1, -34, 330}}, 0, 0},
        BannerCase{"expired_but_renewal_starts_later", {{1, -400, -1}, {1, 10, 375}}, 0, 0},
        BannerCase{"expired_and_renewal_open_ended", {{1, -400, -1}, {1, 0, kNone}}, 0, 0},
        BannerCase{"two_expired_on_one_asset_count_once", {{1, -800, -400}, {1, -399, -20}}, 0, 1},
        BannerCase{"renewal_on_another_asset_does_not_count", {{1, -400, -1}, {2, -10, 300}}, 0, 1},
        BannerCase{"expiring_and_expired_assets", {{1, -300, 10}, {2, -400, -3}, {3, -400, -2}}, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
