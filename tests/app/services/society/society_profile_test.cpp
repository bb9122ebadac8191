#include "app/services/society/society_books.h"
#include "app/services/users/settings.h"
#include "app/services/society/society_profile.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "tests/support/test_env.h"
#include "tests/app/acting_users.h"

#include <gtest/gtest.h>

namespace {

namespace sk = settings_keys;

class SocietyProfileTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        db.emplace(Database::at_path(env.path(QStringLiteral("society.db"))));
        cid = add_company(*db, QStringLiteral("Green Park"));
        other = add_company(*db, QStringLiteral("Blue Hills"));
    }

    SocietyProfileService svc() const { return SocietyProfileService(test_session(*db, cid)).acting_for(test_admin_actor()); }
    SettingsService settings(qint64 company = 0) const { return SettingsService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }
    void exec(const QString& sql, const QVariantList& params = {}) const
    {
        Transaction tx(*db);
        tx.execute(sql, params);
        tx.commit();
    }
    QVariant company_column(const char* column, qint64 company = 0) const
    {
        return db
            ->execute(QStringLiteral("SELECT %1 FROM companies WHERE id=?").arg(QLatin1String(column)),
                      {company ? company : cid})
            .scalar();
    }
    std::optional<QString> key(const char* k) const { return settings().get(QLatin1String(k)); }
    qint64 settings_rows() const
    {
        return db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_settings")).scalar().toLongLong();
    }

    // A form that passes every check.
    static SocietyProfile valid_form()
    {
        SocietyProfile p;
        p.name = QStringLiteral("Green Park CHS");
        p.pincode = QStringLiteral("110001");
        p.state_code = QStringLiteral("07");
        return p;
    }

    // A change to a passing form, and the first problem it makes (none: passes).
    struct CheckCase {
        const char* what;
        std::function<void(SocietyProfile&)> edit;
        std::optional<ProfileField> field;
        QString title;
    };
    static void expect_checks(const SocietyProfile& base, const std::vector<CheckCase>& cases)
    {
        for (const CheckCase& c : cases) {
            SocietyProfile form = base;
            c.edit(form);
            const auto problem = SocietyProfileService::check(form);
            ASSERT_EQ(problem.has_value(), c.field.has_value()) << c.what;
            if (problem) {
                EXPECT_EQ(problem->field, *c.field) << c.what;
                EXPECT_EQ(problem->title, c.title) << c.what;
                EXPECT_FALSE(problem->text.isEmpty()) << c.what;
            }
        }
    }

    std::optional<Database> db;
    qint64 cid = 0;
    qint64 other = 0;
};

TEST_F(SocietyProfileTest, LoadReadsTheCompanyRowAndTheSocietyKeys)
{
    exec(QStringLiteral("UPDATE companies SET gstin=?, pan=?, state_code=?, address=? WHERE id=?"),
         {QStringLiteral("27AAAAA0000A1Z5"), QStringLiteral("AAAAA0000A"), QStringLiteral("27"),
          QStringLiteral("Plot 4\nSector 9"), cid});
    settings().set_many({{QLatin1String(sk::SOCIETY_CITY), QStringLiteral("Pune")},
                         {QLatin1String(sk::SOCIETY_STATE), QStringLiteral("Maharashtra")},
                         {QLatin1String(sk::SOCIETY_PINCODE), QStringLiteral("411001")},
                         {QLatin1String(sk::SOCIETY_PHONE), QStringLiteral("+91 98765 43210")},
                         {QLatin1String(sk::SOCIETY_EMAIL), QStringLiteral("office@gp.in")},
                         {QLatin1String(sk::SOCIETY_PAY_UPI), QStringLiteral("gp@hdfc")},
                         {QLatin1String(sk::SOCIETY_PAY_LINKS),
                          QStringLiteral("[{\"label\": \"Razorpay\", \"url\": \"https://rzp.io/l/gp\"}]")},
                         {QLatin1String(sk::SOCIETY_UNIT_TYPE), QStringLiteral("plot")},
                         {QLatin1String(sk::SOCIETY_AREA_UNIT), QStringLiteral("SQYD")}});
    settings(other).set(QLatin1String(sk::SOCIETY_CITY), QStringLiteral("Elsewhere"));

    const SocietyProfile p = svc().load();
    EXPECT_EQ(p.name, QStringLiteral("Green Park"));
    EXPECT_EQ(p.gstin, QStringLiteral("27AAAAA0000A1Z5"));
    EXPECT_EQ(p.pan, QStringLiteral("AAAAA0000A"));
    EXPECT_EQ(p.state_code, QStringLiteral("27"));
    EXPECT_EQ(p.address, QStringLiteral("Plot 4\nSector 9"));
    EXPECT_EQ(p.city, QStringLiteral("Pune"));
    EXPECT_EQ(p.state, QStringLiteral("Maharashtra"));
    EXPECT_EQ(p.pincode, QStringLiteral("411001"));
    EXPECT_EQ(p.phone, QStringLiteral("+91 98765 43210"));
    EXPECT_EQ(p.email, QStringLiteral("office@gp.in"));
    EXPECT_EQ(p.pay_upi, QStringLiteral("gp@hdfc"));
    EXPECT_EQ(p.pay_link_label, QStringLiteral("Razorpay"));
    EXPECT_EQ(p.pay_link_url, QStringLiteral("https://rzp.io/l/gp"));
    EXPECT_EQ(p.unit_type, QStringLiteral("PLOT"));
    EXPECT_EQ(p.area_unit, QStringLiteral("SQYD"));
}

TEST_F(SocietyProfileTest, AFreshCompanyLoadsDefaultsAndAMissingRowLoadsEmpty)
{
    const SocietyProfile fresh = svc().load();
    EXPECT_EQ(fresh.state_code, QStringLiteral("07"));
    EXPECT_TRUE(fresh.gstin.isEmpty());
    EXPECT_TRUE(fresh.pincode.isEmpty());
    EXPECT_EQ(fresh.unit_type, QStringLiteral("FLAT"));
    EXPECT_EQ(fresh.area_unit, QStringLiteral("SQFT"));

    const SocietyProfile none = SocietyProfileService(test_session(*db, 999)).acting_for(test_admin_actor()).load();
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_TRUE(none.state_code.isEmpty());
}

TEST_F(SocietyProfileTest, PaymentLinksDecodeOnlyFromAnArrayOfObjects)
{
    using Link = std::optional<std::pair<QString, QString>>;
    const struct {
        const char* stored;
        Link link;
    } cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"not json", std::nullopt},
        {"[]", std::nullopt},
        {"{\"label\": \"A\", \"url\": \"https://a.in\"}", std::nullopt},
        {"[1]", std::nullopt},
        {"[{\"label\": \"A\", \"url\": \"https://a.in\"}, \"x\"]", std::nullopt},
        {"[{\"label\": \"A\", \"url\": \"https://a.in\"}]", std::make_pair(QStringLiteral("A"), QStringLiteral("https://a.in"))},
        {"[{\"url\": \"https://a.in\"}, {\"label\": \"B\"}]", std::make_pair(QString(), QStringLiteral("https://a.in"))},
        {"[{\"label\": \"\\u20ac Pay\", \"url\": 5}]", std::make_pair(QStringLiteral("€ Pay"), QStringLiteral("5"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SocietyProfileService::decode_pay_links(QString::fromUtf8(c.stored)), c.link) << c.stored;
}

TEST_F(SocietyProfileTest, PaymentLinksEncodeAsAsciiJsonWithSpacedSeparators)
{
    const struct {
        QString label;
        QString url;
        const char* stored;
    } cases[] = {
        {QStringLiteral("Razorpay"), QStringLiteral("https://rzp.io/l/gp"),
         R"([{"label": "Razorpay", "url": "https://rzp.io/l/gp"}])"},
        {QStringLiteral("  "), QStringLiteral(" https://rzp.io/l/gp "),
         R"([{"label": "Pay online", "url": "https://rzp.io/l/gp"}])"},
        {QStringLiteral("Razorpay"), QStringLiteral("  "), ""},
        {QStringLiteral("€ भुगतान"), QStringLiteral("https://a.in/?q=\"x\"\\"),
         R"([{"label": "\u20ac \u092d\u0941\u0917\u0924\u093e\u0928", "url": "https://a.in/?q=\"x\"\\"}])"},
        {QStringLiteral("Pay 😀"), QStringLiteral("https://a.in"),
         R"([{"label": "Pay \ud83d\ude00", "url": "https://a.in"}])"},
    };
    for (const auto& c : cases) {
        const QString stored = SocietyProfileService::encode_pay_links(c.label, c.url);
        EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << c.stored;
        if (!stored.isEmpty()) {
            const auto back = SocietyProfileService::decode_pay_links(stored);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->second, c.url.trimmed());
        }
    }
}

TEST_F(SocietyProfileTest, OnlyAbsoluteHttpsLinksWithAHostAreAccepted)
{
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://rzp.io/l/green-park", true},
        {"HTTPS://Pay.Example.in/dues?flat=A-101&m=2025-04", true},
        {"https://pay.example.in:8443/x#top", true},
        {"https://[2001:db8::1]/pay", true},
        {"http://rzp.io/l/green-park", false},
        {"rzp.io/l/green-park", false},
        {"//rzp.io/l/green-park", false},
        {"https://", false},
        {"https:///only/a/path", false},
        {"https:rzp.io", false},
        {"ftp://files.example.in/pay", false},
        {"javascript:alert(1)", false},
        {"upi://pay?pa=gp@hdfc", false},
        {"https://bank.example.in@evil.example/pay", false},
        {"https://user:secret@rzp.io/l/x", false},
        {"https://rzp .io/l/x", false},
        {"https://rzp.io/l/x y", false},
    };
    for (const auto& c : cases) {
        const QString why = SocietyProfileService::payment_link_problem(QString::fromLatin1(c.url));
        EXPECT_EQ(why.isEmpty(), c.ok) << c.url << " -> " << why.toStdString();
    }
}

TEST_F(SocietyProfileTest, ChecksRunInFormOrderAndReportTheFirstProblem)
{
    expect_checks(valid_form(), {
        {"valid", [](SocietyProfile&) {}, std::nullopt, {}},
        // The PIN code is not looked at while the name is missing.
        {"blank name", [](SocietyProfile& p) { p.name = QStringLiteral("   "); p.pincode.clear(); },
         ProfileField::Name, QStringLiteral("Society name required")},
        {"blank pin", [](SocietyProfile& p) { p.pincode = QStringLiteral("   "); }, ProfileField::Pincode,
         QStringLiteral("PIN code required")},
        {"five digits", [](SocietyProfile& p) { p.pincode = QStringLiteral("11000"); }, ProfileField::Pincode,
         QStringLiteral("Invalid PIN code")},
        {"inner blank", [](SocietyProfile& p) { p.pincode = QStringLiteral("110 01"); }, ProfileField::Pincode,
         QStringLiteral("Invalid PIN code")},
        {"letter", [](SocietyProfile& p) { p.pincode = QStringLiteral("11000a"); }, ProfileField::Pincode,
         QStringLiteral("Invalid PIN code")},
        {"other digits", [](SocietyProfile& p) { p.pincode = QStringLiteral("११०००१"); }, ProfileField::Pincode,
         QStringLiteral("Invalid PIN code")},
        {"pin with surrounding blanks", [](SocietyProfile& p) { p.pincode = QStringLiteral(" 110001 "); },
         std::nullopt, {}},
        {"blank code, no gstin", [](SocietyProfile& p) { p.state_code = QStringLiteral(" "); }, ProfileField::StateCode,
         QStringLiteral("State code required")},
        {"blank code, gstin without digits",
         [](SocietyProfile& p) { p.state_code.clear(); p.gstin = QStringLiteral("AB1234567890123"); },
         ProfileField::StateCode, QStringLiteral("State code required")},
        {"blank code, gstin", [](SocietyProfile& p) { p.state_code.clear(); p.gstin = QStringLiteral("29ABCDE1234F1Z5"); },
         std::nullopt, {}},
        {"http link", [](SocietyProfile& p) { p.pay_link_url = QStringLiteral("http://rzp.io/x"); },
         ProfileField::PayLink, QStringLiteral("Invalid payment link")},
        {"label without link", [](SocietyProfile& p) { p.pay_link_label = QStringLiteral("Razorpay"); }, std::nullopt,
         {}},
    });
}

// Under the US edition the form holds a ZIP code, the registration state
// and the EIN; India's state code is neither asked for nor written.
TEST_F(SocietyProfileTest, AUsFormChecksItsZipStateAndEinAndStoresThemInTheCompanyRow)
{
    country::set_active(QStringLiteral("US"));
    SocietyProfile us_form = valid_form();
    us_form.pincode = QStringLiteral("94105");
    us_form.state = QStringLiteral("ca");
    us_form.ein = QStringLiteral("123456789");
    expect_checks(us_form, {
        {"zip", [](SocietyProfile&) {}, std::nullopt, {}},
        {"zip+4", [](SocietyProfile& p) { p.pincode = QStringLiteral("94105-1234"); }, std::nullopt, {}},
        {"blank zip", [](SocietyProfile& p) { p.pincode = QStringLiteral(" "); }, ProfileField::Pincode,
         QStringLiteral("ZIP code required")},
        {"indian pin", [](SocietyProfile& p) { p.pincode = QStringLiteral("110001"); }, ProfileField::Pincode,
         QStringLiteral("Invalid ZIP code")},
        {"half zip+4", [](SocietyProfile& p) { p.pincode = QStringLiteral("94105-12"); }, ProfileField::Pincode,
         QStringLiteral("Invalid ZIP code")},
        {"state name", [](SocietyProfile& p) { p.state = QStringLiteral("California"); }, ProfileField::State,
         QStringLiteral("Invalid state")},
        {"short ein", [](SocietyProfile& p) { p.ein = QStringLiteral("12-34"); }, ProfileField::Ein,
         QStringLiteral("Invalid EIN")},
        {"no state code", [](SocietyProfile& p) { p.state_code.clear(); }, std::nullopt, {}},
    });

    SocietyProfile form = svc().load();
    const SocietyProfile loaded = form;
    EXPECT_EQ(loaded.state_code, QStringLiteral("07")); // the column's default, kept
    form.pincode = QStringLiteral("94105");
    form.state = QStringLiteral("ca");
    form.ein = QStringLiteral("123456789");
    const QList<ProfileField> changed = svc().save_changes(loaded, form);
    EXPECT_EQ(changed, (QList<ProfileField>{ProfileField::State, ProfileField::Pincode, ProfileField::Ein}));
    EXPECT_EQ(company_column("us_state").toString(), QStringLiteral("CA"));
    EXPECT_EQ(company_column("ein").toString(), QStringLiteral("12-3456789"));
    EXPECT_EQ(company_column("state_code").toString(), QStringLiteral("07"));
    EXPECT_EQ(key(sk::SOCIETY_PINCODE), QStringLiteral("94105"));
    EXPECT_FALSE(key(sk::SOCIETY_STATE).has_value()) << "the state lives in the company row";
    const SocietyProfile again = svc().load();
    EXPECT_EQ(again.state, QStringLiteral("CA"));
    EXPECT_EQ(again.ein, QStringLiteral("12-3456789"));
}

TEST_F(SocietyProfileTest, SaveStoresNormalisedValues)
{
    const SocietyProfile loaded = svc().load();
    SocietyProfile form = loaded;
    form.name = QStringLiteral("  Green Park CHS  ");
    form.address = QStringLiteral("\n  Plot 4\n  Sector 9  \n");
    form.pincode = QStringLiteral(" 411001");
    form.gstin = QStringLiteral(" 27aaaaa0000a1z5 ");
    form.state_code.clear();
    form.pan = QStringLiteral(" abcde1234f ");
    form.city = QStringLiteral(" Pune ");
    form.pay_link_url = QStringLiteral(" https://rzp.io/l/gp ");
    form.unit_type = QStringLiteral("PLOT");
    form.area_unit = QStringLiteral("SQM");
    svc().save_changes(loaded, form);

    EXPECT_EQ(company_column("name"), QStringLiteral("Green Park CHS"));
    EXPECT_EQ(company_column("address"), QStringLiteral("Plot 4\n  Sector 9"));
    EXPECT_EQ(company_column("gstin"), QStringLiteral("27aaaaa0000a1z5")); // case kept
    EXPECT_EQ(company_column("state_code"), QStringLiteral("27"));       // from the GSTIN
    EXPECT_EQ(company_column("pan"), QStringLiteral("ABCDE1234F"));
    EXPECT_EQ(key(sk::SOCIETY_PINCODE), QStringLiteral("411001"));
    EXPECT_EQ(key(sk::SOCIETY_CITY), QStringLiteral("Pune"));
    EXPECT_EQ(key(sk::SOCIETY_PAY_LINKS), QStringLiteral(R"([{"label": "Pay online", "url": "https://rzp.io/l/gp"}])"));
    EXPECT_EQ(settings().unit_type(), QStringLiteral("PLOT"));
    EXPECT_EQ(settings().area_unit(), QStringLiteral("SQM"));

    // Emptied fields: null columns, empty keys (never deleted).
    SocietyProfile cleared = svc().load();
    const SocietyProfile before = cleared;
    cleared.address.clear();
    cleared.gstin.clear();
    cleared.pan = QStringLiteral("  ");
    cleared.state_code = QStringLiteral("27");
    cleared.city.clear();
    cleared.pay_link_url.clear();
    cleared.pay_link_label = QStringLiteral("Kept label");
    svc().save_changes(before, cleared);
    EXPECT_TRUE(company_column("address").isNull());
    EXPECT_TRUE(company_column("gstin").isNull());
    EXPECT_TRUE(company_column("pan").isNull());
    EXPECT_EQ(key(sk::SOCIETY_CITY), QString());
    EXPECT_EQ(key(sk::SOCIETY_PAY_LINKS), QString());
    const SocietyProfile reread = svc().load();
    EXPECT_TRUE(reread.pay_link_label.isEmpty());
    EXPECT_TRUE(reread.pay_link_url.isEmpty());
}

TEST_F(SocietyProfileTest, SaveWritesOnlyTheFieldsTheUserChanged)
{
    settings().set(QLatin1String(sk::SOCIETY_PINCODE), QStringLiteral("110001"));
    exec(QStringLiteral("UPDATE companies SET pan='abcde1234f' WHERE id=?"), {cid}); // an older lower-case PAN
    const SocietyProfile loaded = svc().load();
    const qint64 rows_before = settings_rows();

    // Meanwhile another window renames the society and sets the city.
    exec(QStringLiteral("UPDATE companies SET name='Renamed Elsewhere' WHERE id=?"), {cid});
    settings().set(QLatin1String(sk::SOCIETY_CITY), QStringLiteral("Noida"));

    SocietyProfile form = loaded;
    form.phone = QStringLiteral("+91 11 2345 6789");
    form.pan = QStringLiteral("ABCDE1234F "); // the same PAN, only normalised
    const QList<ProfileField> changed = svc().save_changes(loaded, form);

    EXPECT_EQ(changed, QList<ProfileField>{ProfileField::Phone});
    EXPECT_EQ(key(sk::SOCIETY_PHONE), QStringLiteral("+91 11 2345 6789"));
    EXPECT_EQ(company_column("name"), QStringLiteral("Renamed Elsewhere"));
    EXPECT_EQ(company_column("pan"), QStringLiteral("abcde1234f"));
    EXPECT_EQ(key(sk::SOCIETY_CITY), QStringLiteral("Noida"));
    EXPECT_EQ(settings_rows(), rows_before + 2); // the city and the phone, nothing else
    EXPECT_FALSE(key(sk::SOCIETY_UNIT_TYPE));

    EXPECT_TRUE(svc().save_changes(svc().load(), svc().load()).isEmpty());
}

TEST_F(SocietyProfileTest, ARefusedFormWritesNothing)
{
    const SocietyProfile loaded = svc().load();
    SocietyProfile form = valid_form();
    form.pay_link_url = QStringLiteral("http://rzp.io/l/gp");
    EXPECT_EQ(user_error_of([&] { svc().save_changes(loaded, form); }),
              SocietyProfileService::payment_link_problem(form.pay_link_url));
    EXPECT_EQ(company_column("name"), QStringLiteral("Green Park"));
    EXPECT_EQ(settings_rows(), 0);
}

TEST_F(SocietyProfileTest, AFailedSettingsWriteUndoesTheWholeSave)
{
    const SocietyProfile loaded = svc().load();
    exec(QStringLiteral("CREATE TRIGGER refuse_settings BEFORE INSERT ON rwa_settings "
                        "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END"));
    SocietyProfile form = valid_form();
    form.city = QStringLiteral("Pune");
    try {
        svc().save_changes(loaded, form);
        ADD_FAILURE() << "the save went through";
    } catch (const std::exception& e) {
        EXPECT_TRUE(error_text(e).contains(QStringLiteral("settings are read-only"))) << e.what();
    }
    EXPECT_EQ(company_column("name"), QStringLiteral("Green Park"));
    EXPECT_EQ(settings_rows(), 0);
    EXPECT_FALSE(db->connect().in_transaction());
}

TEST_F(SocietyProfileTest, StateCodeComesFromTheGstinsFirstTwoDigits)
{
    const struct {
        const char* gstin;
        const char* code;
    } cases[] = {{"27AAAAA0000A1Z5", "27"}, {" 07ABCDE1234F1Z5", "07"}, {"2", ""}, {"A7AAAA", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SocietyProfileService::state_code_from_gstin(QString::fromLatin1(c.gstin)),
                  QString::fromLatin1(c.code))
            << c.gstin;
}

} // namespace
