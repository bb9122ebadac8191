// The vendor directory on a real company file holding two societies.

#include "app/services/office/vendors_service.h"
#include "core/platform/errors.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

namespace {

// Runs the vendor service against a real database and checks how ratings are cleaned, what adding
// and editing store, which society may change a row, and how lists are filtered, ordered and
// masked. The helpers build a new service for every call, bound to one society and acting as the
// admin test user. Writes go through that service, but most results are read straight from
// rwa_vendors, so a test sees the stored value and not the service's view of it. The rating cases
// call a static function and need no database.
class VendorsServiceTest : public RegisterFixture {
protected:
    // A company of 0 means the fixture's own society, cid. Passing `other` gives a service for the
    // second society, which the ownership checks rely on.
    VendorsService svc(qint64 company = 0) const { return VendorsService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }
    qint64 vendor(const QString& name, const QString& category = {}, qint64 company = 0) const
    {
        VendorFields f;
        f.name = name;
        f.service_category = category;
        return svc(company).add_vendor(f);
    }
    // The column name is pasted into the SQL because a placeholder can bind only a value, so pass
    // literals here. There is no company filter: the id alone picks the row.
    QVariant column(qint64 id, const char* name) const
    {
        return scalar(QStringLiteral("SELECT %1 FROM rwa_vendors WHERE id=?").arg(QLatin1String(name)), {id});
    }
};

// When refusal is not empty, stored is not compared, so the refused rows simply leave it at none.
struct RatingCase {
    QVariant given;
    std::optional<int> stored; // none: no rating
    const char* refusal;       // "" when accepted
};

class Rating : public ::testing::TestWithParam<RatingCase> {};

TEST_P(Rating, IsAWholeNumberFromOneToFiveOrNone)
{
    const RatingCase& c = GetParam();
    if (*c.refusal) {
        EXPECT_EQ(user_error_of([&] { VendorsService::clean_rating(c.given); }), QString::fromLatin1(c.refusal));
    } else {
        EXPECT_EQ(VendorsService::clean_rating(c.given), c.stored);
    }
}

const char kWhole[] = "Rating must be a whole number from 1 to 5.";
const char kRange[] = "Rating must be between 1 and 5.";

// Numbers and text follow different rules: the number 4.9 is cut to 4, while the text "4.5" is
// refused. Empty text means no rating, but two blanks are refused, even though " 4 " is accepted.
// The value true is refused and not read as 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rating,
    ::testing::Values(RatingCase{QVariant(), std::nullopt, ""}, RatingCase{QString(""), std::nullopt, ""},
                      RatingCase{4, 4, ""}, RatingCase{QStringLiteral(" 4 "), 4, ""}, RatingCase{4.9, 4, ""},
                      RatingCase{0, std::nullopt, kRange}, RatingCase{6, std::nullopt, kRange},
                      RatingCase{-1, std::nullopt, kRange}, RatingCase{QStringLiteral("4.5"), std::nullopt, kWhole},
                      RatingCase{QStringLiteral("good"), std::nullopt, kWhole},
                      RatingCase{QStringLiteral("  "), std::nullopt, kWhole},
                      RatingCase{std::nan(""), std::nullopt, kWhole}, RatingCase{true, std::nullopt, kWhole}));

TEST_F(VendorsServiceTest, AddTrimsOnlyTheNameAndStoresEmptyTextsAsNull)
{
    VendorFields f;
    f.name = QStringLiteral("  ABC Security  ");
    f.phone = QStringLiteral(" 98450 12345 ");
    f.rating = QStringLiteral("4");
    const qint64 id = svc().add_vendor(f);
    EXPECT_EQ(column(id, "name").toString(), QStringLiteral("ABC Security"));
    EXPECT_EQ(column(id, "phone").toString(), QStringLiteral(" 98450 12345 "));
    EXPECT_EQ(column(id, "rating").toInt(), 4);
    EXPECT_EQ(column(id, "active").toInt(), 1);

    // Every optional column must be NULL and not an empty text when only the name was given.
    const qint64 bare = vendor(QStringLiteral("Bare"));
    for (const char* c : {"service_category", "contact_person", "phone", "alternate_phone", "email", "address",
                          "gstin", "pan", "bank_account_no", "bank_ifsc", "bank_account_holder", "notes", "rating"})
        EXPECT_TRUE(column(bare, c).isNull()) << c;

    VendorFields blank;
    blank.name = QStringLiteral("   ");
    EXPECT_EQ(user_error_of([&] { svc().add_vendor(blank); }), QStringLiteral("Vendor name is required."));
    blank.name = QStringLiteral("Rated");
    // Zero is an out-of-range rating and not a way to say "none"; only a null or empty value does
    // that.
    blank.rating = 0;
    EXPECT_EQ(user_error_of([&] { svc().add_vendor(blank); }), QString::fromLatin1(kRange));
    // The two rows are ABC Security and Bare, so neither refused add left anything behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_vendors")), 2);
}

TEST_F(VendorsServiceTest, UpdateRefusesInOrderAndWritesOnlyWhatIsSet)
{
    const qint64 id = vendor(QStringLiteral("ABC"));
    const qint64 theirs = vendor(QStringLiteral("Theirs"), {}, other);
    // Both fields are wrong on purpose. The message that comes back shows which check ran first:
    // ownership, then the name, with the rating of 9 not yet reported.
    VendorEdit bad_everything;
    bad_everything.name = QString();
    bad_everything.rating = 9;
    EXPECT_EQ(user_error_of([&] { svc().update_vendor(theirs, bad_everything); }), QStringLiteral("Vendor not found."));
    EXPECT_EQ(user_error_of([&] { svc().update_vendor(id, bad_everything); }), QStringLiteral("Vendor name is required."));
    EXPECT_EQ(svc().update_vendor(id, VendorEdit{}), 0);

    // Values are stored first, so that the NULLs checked below can only come from the clearing
    // edit.
    VendorEdit e;
    e.rating = 5;
    e.email = QStringLiteral("a@b.in");
    svc().update_vendor(id, e);
    // A field set to a null value clears its column, unlike a field left unset, which the empty
    // edit above showed to write nothing.
    VendorEdit clear;
    clear.rating = QVariant();
    clear.email = QString();
    clear.active = false;
    svc().update_vendor(id, clear);
    EXPECT_TRUE(column(id, "rating").isNull());
    EXPECT_TRUE(column(id, "email").isNull());
    EXPECT_EQ(column(id, "active").toInt(), 0);

    for (const auto& act : std::vector<std::function<void()>>{[&] { svc().deactivate_vendor(theirs); },
                                                              [&] { svc().reactivate_vendor(theirs); }})
        EXPECT_EQ(user_error_of(act), QStringLiteral("Vendor not found."));
    // Deleting another society's vendor reports 0 rows and raises no error, unlike the two calls
    // above. The owner's own lookup then proves that the row is still there.
    EXPECT_EQ(svc().delete_vendor(theirs), 0);
    EXPECT_TRUE(svc(other).get_vendor(theirs));
}

TEST_F(VendorsServiceTest, ListsFilterByExactCategoryAndActiveStateInByteOrder)
{
    vendor(QStringLiteral("alpha"), QStringLiteral("Security"));
    vendor(QStringLiteral("Beta"), QStringLiteral("Security"));
    vendor(QStringLiteral("gamma"), QStringLiteral("security"));
    vendor(QStringLiteral("delta"));
    const qint64 gone = vendor(QStringLiteral("Aardvark"), QStringLiteral("Security"));
    svc().deactivate_vendor(gone);
    const auto names = [](const QVector<VendorRecord>& v) {
        QStringList out;
        for (const VendorRecord& r : v)
            out << r.name;
        return out;
    };
    // "Beta" precedes "alpha" because capital B (66) is a smaller byte than a (97). gamma is left
    // out since its category differs in case, and Aardvark since it is inactive.
    EXPECT_EQ(names(svc().list_vendors(true, QStringLiteral("Security"))), (QStringList{"Beta", "alpha"}));
    EXPECT_EQ(names(svc().list_vendors(false, QStringLiteral("Security"))), (QStringList{"Aardvark", "Beta", "alpha"}));
    EXPECT_EQ(names(svc().list_vendors()), (QStringList{"Beta", "alpha", "delta", "gamma"}));
}

TEST_F(VendorsServiceTest, ListsShowOnlyTheLastFourOfABankAccount)
{
    VendorFields f;
    f.name = QStringLiteral("Sparkle Housekeeping");
    f.bank_account_no = QStringLiteral("50100123456789");
    const qint64 id = svc().add_vendor(f);
    const VendorRecord listed = svc().list_vendors().first();
    // Four bullets stand before the last four digits, whatever the hidden part's length: here ten
    // digits are hidden. The full number comes only from get_vendor below.
    EXPECT_EQ(listed.bank_account_no, QStringLiteral("\u2022\u2022\u2022\u20226789"));
    EXPECT_FALSE(listed.bank_account_no.contains(QStringLiteral("501001")));
    EXPECT_EQ(svc().get_vendor(id)->bank_account_no, QStringLiteral("50100123456789"));
}

} // namespace
