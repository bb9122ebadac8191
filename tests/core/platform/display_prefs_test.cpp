#include "core/platform/config.h"
#include "core/platform/date_format.h"
#include "core/platform/user_prefs.h"
#include "tests/support/test_env.h"

#include <QFileInfo>
#include <QLocale>

#include <clocale>

namespace {

class DisplayPrefsTest : public TempEnvTest {
protected:
    void SetUp() override { prefs().reload(); }
};

QString stored(const char* key) { return UserPrefs(prefs_path()).get(QString::fromLatin1(key)).toString(); }

} // namespace

TEST_F(DisplayPrefsTest, FreshInstallDefaults)
{
    EXPECT_EQ(config::current_style(), QStringLiteral("natural"));
    EXPECT_EQ(config::get_dr_label(), QStringLiteral("Paid To"));
    EXPECT_EQ(config::get_dr_label(false), QStringLiteral("Paid To / Given To"));
    EXPECT_EQ(config::get_cr_label(), QStringLiteral("Recd From"));
    EXPECT_EQ(config::get_cr_label(false), QStringLiteral("Received From / Paid By"));
    EXPECT_EQ(config::current_theme_mode(), QStringLiteral("light"));
    EXPECT_EQ(date_format::qt_format(), QStringLiteral("dd-MMM-yyyy"));
    EXPECT_FALSE(QFileInfo::exists(prefs_path())); // reading writes nothing
}

TEST_F(DisplayPrefsTest, LabelStyles)
{
    struct Case {
        const char* style;
        const char* dr_short;
        const char* dr_long;
        const char* cr_short;
        const char* cr_long;
    };
    const Case cases[] = {
        {"traditional", "By", "By", "To", "To"},
        {"accounting", "Dr", "Debit (Dr)", "Cr", "Credit (Cr)"},
        {"natural", "Paid To", "Paid To / Given To", "Recd From", "Received From / Paid By"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        config::set_label_style(QString::fromLatin1(c.style));
        EXPECT_EQ(config::current_style(), QLatin1String(c.style));
        EXPECT_EQ(stored("label_style"), QLatin1String(c.style));
        EXPECT_EQ(config::get_dr_label(), QLatin1String(c.dr_short));
        EXPECT_EQ(config::get_dr_label(false), QLatin1String(c.dr_long));
        EXPECT_EQ(config::get_cr_label(true), QLatin1String(c.cr_short));
        EXPECT_EQ(config::get_cr_label(false), QLatin1String(c.cr_long));
    }
}

TEST_F(DisplayPrefsTest, UnknownLabelStylesAreIgnored)
{
    config::set_label_style(QStringLiteral("traditional"));
    for (const char* bad : {"Accounting", "NATURAL", " accounting", "fancy", ""}) {
        SCOPED_TRACE(bad);
        config::set_label_style(QString::fromLatin1(bad));
        EXPECT_EQ(config::current_style(), QStringLiteral("traditional"));
        EXPECT_EQ(stored("label_style"), QStringLiteral("traditional"));
    }

    // A hand-edited value is reported as it is, but labels fall back to natural.
    prefs().set(QStringLiteral("label_style"), QStringLiteral("fancy"));
    EXPECT_EQ(config::current_style(), QStringLiteral("fancy"));
    EXPECT_EQ(config::get_dr_label(), QStringLiteral("Paid To"));
    EXPECT_EQ(config::get_cr_label(false), QStringLiteral("Received From / Paid By"));
}

TEST_F(DisplayPrefsTest, ThemeMode)
{
    struct Case {
        const char* before;
        QString input;
        const char* after;
    };
    const Case cases[] = {
        {"light", QStringLiteral("DARK"), "dark"},
        {"dark", QStringLiteral(""), "light"},
        {"dark", QString(), "light"},
        {"dark", QStringLiteral("Light"), "light"},
        {"light", QStringLiteral("blue"), "light"},
        {"dark", QStringLiteral("blue"), "dark"},
        {"light", QStringLiteral(" dark"), "light"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        config::set_theme_mode(QString::fromLatin1(c.before));
        config::set_theme_mode(c.input);
        EXPECT_EQ(config::current_theme_mode(), QLatin1String(c.after));
        EXPECT_EQ(stored("theme_mode"), QLatin1String(c.after));
    }

    prefs().set(QStringLiteral("theme_mode"), QStringLiteral("Sepia"));
    EXPECT_EQ(config::current_theme_mode(), QStringLiteral("Sepia"));
}

TEST_F(DisplayPrefsTest, FormatIsoUnderEachFormat)
{
    struct Case {
        QString input;
        const char* out[3]; // dd-MMM-yyyy, dd/MM/yyyy, yyyy-MM-dd
    };
    const Case cases[] = {
        {QStringLiteral("2026-06-13"), {"13-Jun-2026", "13/06/2026", "2026-06-13"}},
        {QStringLiteral("2026-06-13T10:30:00"), {"13-Jun-2026", "13/06/2026", "2026-06-13"}},
        {QStringLiteral("2026-06-13 10:30:00"), {"13-Jun-2026", "13/06/2026", "2026-06-13"}},
        {QStringLiteral("2026-6-3"), {"03-Jun-2026", "03/06/2026", "2026-06-03"}},
        {QStringLiteral("  2026-06-13  "), {"13-Jun-2026", "13/06/2026", "2026-06-13"}},
        {QStringLiteral("2026-02-30"), {"2026-02-30", "2026-02-30", "2026-02-30"}},
        {QStringLiteral("13/06/2026"), {"13/06/2026", "13/06/2026", "13/06/2026"}},
        {QStringLiteral(""), {"", "", ""}},
        {QString(), {"", "", ""}},
        {QStringLiteral("2026-06-13t10:30"), {"2026-06-13t10:30", "2026-06-13t10:30", "2026-06-13t10:30"}},
        {QStringLiteral("10:30"), {"10:30", "10:30", "10:30"}},
        // Strictness of the date part.
        {QStringLiteral("2024-02-29"), {"29-Feb-2024", "29/02/2024", "2024-02-29"}},
        {QStringLiteral("2100-02-29"), {"2100-02-29", "2100-02-29", "2100-02-29"}},
        {QStringLiteral("0001-01-01"), {"01-Jan-0001", "01/01/0001", "0001-01-01"}},
        {QStringLiteral("0000-01-01"), {"0000-01-01", "0000-01-01", "0000-01-01"}},
        {QStringLiteral("26-06-13"), {"26-06-13", "26-06-13", "26-06-13"}},
        {QStringLiteral("20260-06-13"), {"20260-06-13", "20260-06-13", "20260-06-13"}},
        {QStringLiteral("2026-13-01"), {"2026-13-01", "2026-13-01", "2026-13-01"}},
        {QStringLiteral("2026-006-13"), {"2026-006-13", "2026-006-13", "2026-006-13"}},
        {QStringLiteral("2026-06-13x"), {"2026-06-13x", "2026-06-13x", "2026-06-13x"}},
        {QStringLiteral("2026-06-"), {"2026-06-", "2026-06-", "2026-06-"}},
        {QStringLiteral("２０２６-06-13"), {"２０２６-06-13", "２０２６-06-13", "２０２６-06-13"}},
        {QStringLiteral(" 13/06/2026 "), {"13/06/2026", "13/06/2026", "13/06/2026"}},
        {QStringLiteral("2026-12-31T"), {"31-Dec-2026", "31/12/2026", "2026-12-31"}},
    };
    for (int f = 0; f < int(date_format::OPTIONS.size()); ++f) {
        const QString fmt = QString::fromLatin1(date_format::OPTIONS[f].first);
        SCOPED_TRACE(fmt.toStdString());
        date_format::set_format(fmt);
        EXPECT_EQ(date_format::qt_format(), fmt);
        EXPECT_EQ(stored(date_format::PREF_KEY), fmt);
        for (const Case& c : cases)
            EXPECT_EQ(date_format::format_iso(c.input), QString::fromUtf8(c.out[f])) << c.input.toStdString();
    }
}

TEST_F(DisplayPrefsTest, MonthsAreEnglishWhateverTheLocale)
{
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_TIME, "de_DE.UTF-8"); // may not be installed; harmless then
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(date_format::format_iso(QStringLiteral("2026-%1-05").arg(m)),
                  QStringLiteral("05-%1-2026").arg(QLatin1String(months[m - 1])));
    std::setlocale(LC_TIME, "C");
    QLocale::setDefault(saved);
}

TEST_F(DisplayPrefsTest, UnknownDateFormatsAreIgnored)
{
    date_format::set_format(QStringLiteral("yyyy-MM-dd"));
    for (const char* bad : {"MM/dd/yyyy", "DD-MMM-YYYY", "", "dd-MMM-yyyy "}) {
        SCOPED_TRACE(bad);
        date_format::set_format(QString::fromLatin1(bad));
        EXPECT_EQ(date_format::qt_format(), QStringLiteral("yyyy-MM-dd"));
    }

    // Stored by hand: shown with the default.
    prefs().set(QString::fromLatin1(date_format::PREF_KEY), QStringLiteral("MM/dd/yyyy"));
    EXPECT_EQ(date_format::qt_format(), QStringLiteral("dd-MMM-yyyy"));
    EXPECT_EQ(date_format::format_iso(QStringLiteral("2026-06-13")), QStringLiteral("13-Jun-2026"));
    prefs().set(QString::fromLatin1(date_format::PREF_KEY), 5);
    EXPECT_EQ(date_format::qt_format(), QStringLiteral("dd-MMM-yyyy"));
}

TEST(DateFormatOptions, LabelsForTheSettingsPage)
{
    ASSERT_EQ(date_format::OPTIONS.size(), 3u);
    EXPECT_STREQ(date_format::OPTIONS[0].second, "13-Jun-2026   (day-month-year)");
    EXPECT_STREQ(date_format::OPTIONS[1].second, "13/06/2026   (day/month/year)");
    EXPECT_STREQ(date_format::OPTIONS[2].second, "2026-06-13   (ISO, year-month-day)");
}

// Stored stamps are UTC; the screens show them in local time (here five and a
// half hours ahead, as in India).
TEST(LocalTime, StampsAreShownInLocalTimeAndDaysStartLocally)
{
    const ScopedTimeZone india("IST-5:30");
    struct Case {
        const char* utc;
        const char* local;
        const char* local_date;
    };
    const Case cases[] = {
        {"2026-06-13 04:30:00", "2026-06-13 10:00:00", "2026-06-13"},
        {"2026-06-13T20:15:09Z", "2026-06-14 01:45:09", "2026-06-14"},
        {"2026-12-31 18:30:00", "2027-01-01 00:00:00", "2027-01-01"},
        // Past local midnight: the UTC date is the day before.
        {"2026-03-31T20:00:00Z", "2026-04-01 01:30:00", "2026-04-01"},
        {"2026-03-31 20:00:00", "2026-04-01 01:30:00", "2026-04-01"},
        {"2026-03-31T20:00:00.250Z", "2026-04-01 01:30:00", "2026-04-01"},
        {"2026-03-31T20:00:00+00:00", "2026-04-01 01:30:00", "2026-04-01"},
        {"2026-04-01T01:30:00+05:30", "2026-04-01 01:30:00", "2026-04-01"},
        {"2026-03-31 20:00", "2026-04-01 01:30:00", "2026-04-01"},
        {"2026-03-31T18:29:59Z", "2026-03-31 23:59:59", "2026-03-31"},
        // A plain date is a calendar date already.
        {"2026-03-31", "2026-03-31", "2026-03-31"},
        {"not a time", "not a time", "not a time"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const QString stamp = QString::fromLatin1(c.utc);
        EXPECT_EQ(date_format::local_time_text(stamp), QString::fromLatin1(c.local)) << c.utc;
        EXPECT_EQ(date_format::local_date_text(stamp), QString::fromLatin1(c.local_date)) << c.utc;
    }
    EXPECT_EQ(date_format::local_time_text(QDateTime(QDate(2026, 3, 31), QTime(20, 0), Qt::UTC)),
              QStringLiteral("2026-04-01 01:30:00"));
    EXPECT_EQ(date_format::local_time_text(QDateTime()), QString());
    EXPECT_EQ(date_format::utc_stamp_of_local_day(QDate(2026, 6, 13)), QStringLiteral("2026-06-12 18:30:00"));
}

// "Today" is the local calendar date, which in India runs ahead of UTC for
// five and a half hours after local midnight.
TEST(LocalTime, TodayIsTheLocalDate)
{
    const ScopedTimeZone india("IST-5:30");
    EXPECT_EQ(date_format::local_today(), QDateTime::currentDateTimeUtc().toLocalTime().date());
}
