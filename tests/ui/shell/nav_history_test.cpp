// The main window's navigation rules without widgets: the back and forward
// history, the engine page table plan, the start-up prompt decisions and
// the small status-bar and calculator helpers.
#include "ui/shell/engine_page_table.h"
#include "ui/shell/main_window.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/startup_prompts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// ---- History ----------------------------------------------------------------

// Steps: "vN" a recorded visit, "uN" an unrecorded one, "b" Back, "f" Forward.
// Back and Forward land on the page they return (shown without recording).
void run_steps(NavHistory& h, const QString& steps)
{
    // Empty parts are skipped, so the case with an empty string runs no step and leaves the
    // history as constructed.
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar op = step.at(0);
        if (op == QLatin1Char('v'))
            h.visit(step.mid(1).toInt(), true);
        else if (op == QLatin1Char('u'))
            h.visit(step.mid(1).toInt(), false);
        else if (op == QLatin1Char('b')) {
            // back() hands out the target and moves the shown page onto the forward list, but it
            // is the unrecorded visit that settles the landing. A recorded visit would note the
            // page just left and forget the forward way. With nowhere to go, no visit takes place.
            if (const auto t = h.back())
                h.visit(*t, false);
        } else if (op == QLatin1Char('f')) {
            if (const auto t = h.forward())
                h.visit(*t, false);
        }
    }
}

// Both lists hold the next target at the end. After "u0 v1 v2 b b" the forward list is {2, 1}:
// Forward goes to 1 first and then to 2. A current page of -1 means that nothing has been shown
// yet.
struct HistoryCase {
    const char* steps;
    int current;
    QList<int> back;
    QList<int> forward;
};

// The last case traced: v1, v0 and v1 note 0, 1 and 0, so the back list is {0, 1, 0}. Back takes
// the final 0, leaves {0, 1} and puts 1 on the forward list. In the "v0" case nothing is noted,
// since no page was shown before it.
const HistoryCase kHistory[] = {
    {"", -1, {}, {}},
    {"u0", 0, {}, {}},
    {"v0", 0, {}, {}},
    {"u0 v1 v2", 2, {0, 1}, {}},
    // A then B then C, Back twice: B then A, Back disabled.
    {"u0 v1 v2 b", 1, {0}, {2}},
    {"u0 v1 v2 b b", 0, {}, {2, 1}},
    {"u0 v1 v2 b b f", 1, {0}, {2}},
    {"u0 v1 v2 b b f f", 2, {0, 1}, {}},
    // Nowhere to go: nothing changes.
    {"u0 b", 0, {}, {}},
    {"u0 v1 f", 1, {0}, {}},
    {"u0 v1 b b b", 0, {}, {1}},
    // Visiting the page shown records nothing and keeps the forward way.
    {"u0 v0 v0", 0, {}, {}},
    {"u0 v1 b v0", 0, {}, {1}},
    // A new recorded visit forgets the forward way.
    {"u0 v1 v2 b v3", 3, {0, 1}, {}},
    {"u0 v1 b v1", 1, {0}, {}},
    // Unrecorded selections move without noting anything.
    {"u0 v1 u2 u3", 3, {0}, {}},
    // Back after revisiting: the page left behind is not put back.
    {"u0 v1 v0 v1 b", 0, {0, 1}, {1}},
};

TEST(NavHistory, SequencesOfVisitsBackAndForward)
{
    for (const HistoryCase& c : kHistory) {
        SCOPED_TRACE(c.steps);
        // A new history for each case, so no entries carry over from the row before.
        NavHistory h;
        run_steps(h, QString::fromLatin1(c.steps));
        EXPECT_EQ(h.current(), c.current);
        EXPECT_EQ(h.back_entries(), c.back);
        EXPECT_EQ(h.forward_entries(), c.forward);
        // The two flags must agree with the lists at every end state, as they tell whether there
        // is anywhere to go.
        EXPECT_EQ(h.can_go_back(), !c.back.isEmpty());
        EXPECT_EQ(h.can_go_forward(), !c.forward.isEmpty());
    }
}

TEST(NavHistory, KeepsTheNewestFiftyEntriesEachWay)
{
    NavHistory h;
    h.visit(0, false);
    // The target alternates between 1 and 0, so it always differs from the page on show and all 60
    // visits are recorded. Repeating one page would record nothing and never reach the limit.
    for (int i = 1; i <= 60; ++i)
        h.visit(i % 2, true);
    EXPECT_EQ(h.back_entries().size(), 50);
    int backs = 0;
    // Each successful back() uses up one entry, so the loop ends by itself. The 50 pages left on
    // the way fill the forward list exactly to its limit.
    while (const auto t = h.back()) {
        h.visit(*t, false);
        ++backs;
    }
    EXPECT_EQ(backs, 50);
    EXPECT_FALSE(h.can_go_back());
    EXPECT_EQ(h.forward_entries().size(), 50);

    // The newest entries survive the cut: a history of 0..59 keeps 10..59.
    NavHistory seq;
    seq.visit(0, false);
    for (int i = 1; i <= 60; ++i)
        seq.visit(i, true);
    // The 60 visits note pages 0 to 59, and the limit drops the ten oldest, 0 to 9.
    EXPECT_EQ(seq.back_entries().first(), 10);
    EXPECT_EQ(seq.back_entries().last(), 59);
}

TEST(NavHistory, ClampsIndicesIntoTheRegistry)
{
    const struct {
        // An index outside the range goes to the nearest end: 4 of 4 gives 3 and -5 gives 0. With
        // no pages there is no valid index, and the result is -1, the same value a new history has
        // as its current page.
        int index, count, expected;
    } cases[] = {{-5, 4, 0}, {0, 4, 0}, {3, 4, 3}, {4, 4, 3}, {99, 4, 3}, {0, 0, -1}, {2, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NavHistory::clamp(c.index, c.count), c.expected) << c.index << " of " << c.count;
}

// ---- Engine page table --------------------------------------------------------

std::vector<engine_pages::Entry> table_with_factories(const QStringList& built = {})
{
    std::vector<engine_pages::Entry> t = engine_pages::rows();
    for (engine_pages::Entry& r : t) {
        // An empty list means that all rows count as built, so this helper cannot express a table
        // with no pages at all. The test below that needs one clears the factories itself.
        if (built.isEmpty() || built.contains(r.label))
            r.make = [](MainWindow&) -> QWidget* { return nullptr; };
        else
            r.make = nullptr;
    }
    return t;
}

QStringList labels_of(const std::vector<engine_pages::Planned>& plan)
{
    QStringList out;
    for (const auto& p : plan)
        out << p.row.label;
    return out;
}

QStringList headings_of(const std::vector<engine_pages::Planned>& plan)
{
    QStringList out;
    for (const auto& p : plan) {
        // Most rows carry no heading and are left out. The others read "HEADING > first page below
        // it", which shows both which headings exist and where they stand.
        if (!p.section_above.isEmpty())
            out << p.section_above + QStringLiteral(" > ") + p.row.label;
    }
    return out;
}

TEST(EnginePageTable, RowsWithoutAPageAreNeverPlanned)
{
    std::vector<engine_pages::Entry> t = engine_pages::rows();
    for (engine_pages::Entry& r : t)
        r.make = nullptr;
    // Asking for the home row makes no difference: Home too is left out when it has no factory.
    EXPECT_TRUE(engine_pages::plan(t, {"gst", "tds"}, true).empty());
    // The program's own table plans the pages that are built, the voucher form among them.
    const auto planned = engine_pages::plan(engine_pages::rows(), {"gst", "tds"}, true);
    for (const auto& p : planned)
        EXPECT_TRUE(bool(p.row.make)) << p.row.label.toStdString();
    // Keeps the loop above from passing on an empty plan.
    EXPECT_TRUE(labels_of(planned).contains(QStringLiteral("Post Voucher")));
}

TEST(EnginePageTable, FullTableFollowsTheCountrysTaxScreens)
{
    const QStringList core = {"Post Voucher", "Day Book", "Ledger Balances", "Trial Balance", "P & L",
                              "Balance Sheet", "Cash Book", "Bank Book", "Ledger Account", "Rcpts & Pmts",
                              "Receivables Aging", "Payables Aging", "Bill-wise Outstanding",
                              "Cash-Flow Planning", "Bank Reconciliation", "Ledger Reconciliation"};
    const QStringList tail = {"AI Documents Inbox", "Backup & Restore", "Migration", "Feedback",
                              "Period Locks", "User Manual", "Settings"};
    // Each case changes only the tax keys. The expected plan is the same core, then the tax pages,
    // then the same tail, so the tax pages must slot in between without moving anything else.
    const struct {
        QStringList tax_screens;
        QStringList tax_pages;
    } cases[] = {
        {{"gst", "tds"}, {"GST Returns", "GSTR-3B", "GSTR-1", "HSN Summary", "GSTR-2B Recon", "TDS Reports",
                          "TDS Register"}},
        // The order the country lists its keys in plays no part.
        {{"schedule_c", "1099"}, {"1099 Contractors", "Schedule C", "Mileage Log"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tax_screens.join(",").toStdString());
        const auto plan = engine_pages::plan(table_with_factories(), c.tax_screens, false);
        EXPECT_EQ(labels_of(plan), core + c.tax_pages + tail);
        QStringList headings = {"REPORTS > Ledger Balances", "BANKING > Bank Reconciliation"};
        // Without tax pages there is no first row to carry the TAX heading, so it must be absent
        // rather than sit above the first page of the tail.
        if (!c.tax_pages.isEmpty())
            headings << "TAX > " + c.tax_pages.first();
        headings << "AI > AI Documents Inbox" << "DATA > Backup & Restore" << "ACCOUNT > Feedback"
                 << "SETTINGS > Period Locks";
        EXPECT_EQ(headings_of(plan), headings);
    }
    // With the home row it comes first, under the frame's own heading.
    const auto with_home = engine_pages::plan(table_with_factories(), {"gst", "tds"}, true);
    // The home row, 16 core pages, 7 tax pages and 7 in the tail make 31. An ASSERT, because
    // front() below must not be called on an empty plan.
    ASSERT_EQ(with_home.size(), 31u);
    EXPECT_EQ(with_home.front().row.label, "Home");
    EXPECT_EQ(with_home.front().section_above, "");
}

TEST(EnginePageTable, SectionHeadingGoesAboveTheFirstPageThatExists)
{
    // Rows listed out of order still register by slot.
    std::vector<engine_pages::Entry> t = table_with_factories({"Settings", "Trial Balance", "Cash Book",
                                                             "Bank Reconciliation", "Day Book"});
    // Reversed so that the result cannot be right by luck: a plan that merely kept the input order
    // would start with Settings.
    std::reverse(t.begin(), t.end());
    const auto plan = engine_pages::plan(t, {}, false);
    EXPECT_EQ(labels_of(plan),
              QStringList({"Day Book", "Trial Balance", "Cash Book", "Bank Reconciliation", "Settings"}));
    // In the full table REPORTS stands above Ledger Balances and SETTINGS above Period Locks.
    // Neither page is built here, so each heading moves down to the next page of its section.
    EXPECT_EQ(headings_of(plan), QStringList({"REPORTS > Trial Balance", "BANKING > Bank Reconciliation",
                                              "SETTINGS > Settings"}));
}

TEST(EnginePageTable, LabelsAreUnique)
{
    QStringList labels;
    for (const auto& r : engine_pages::rows())
        labels << r.label;
    // A set drops repeated labels, so the two sizes are equal only when there are none. The
    // comparison is exact, including case.
    EXPECT_EQ(labels.size(), QSet<QString>(labels.begin(), labels.end()).size());
}

// ---- Start-up prompts ---------------------------------------------------------

TEST(StartupPrompts, SetupWizardIsDueUntilMarkedDone)
{
    // A stored value counts as done when it is truthy, not just when it is the boolean true.
    // Missing, null, false, 0, the empty string and the empty array all leave the wizard due,
    // while 1 and "yes" settle it.
    const struct {
        QJsonValue stored;
        bool due;
    } cases[] = {
        {QJsonValue(QJsonValue::Undefined), true}, {QJsonValue(QJsonValue::Null), true},
        {QJsonValue(false), true},                  {QJsonValue(0), true},
        {QJsonValue(QString()), true},              {QJsonValue(QJsonArray()), true},
        {QJsonValue(true), false},                  {QJsonValue(1), false},
        {QJsonValue(QStringLiteral("yes")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startup_prompts::setup_wizard_due(c.stored), c.due) << c.stored.toVariant().toString().toStdString();
}

TEST(StartupPrompts, ACompanyWaitingForItsWizardIsDueThoughAnotherFinishedIt)
{
    // The last argument chooses the direction: true adds the name at the end of the list, false
    // takes it out. The new list is returned and nothing is stored here, so the later calls all
    // start from the same two names.
    const QJsonValue pending = startup_prompts::with_pending(QJsonArray({QStringLiteral("alpha")}),
                                                             QStringLiteral("beta"), true);
    EXPECT_EQ(pending.toArray(), QJsonArray({QStringLiteral("alpha"), QStringLiteral("beta")}));
    EXPECT_EQ(startup_prompts::with_pending(pending, QStringLiteral("beta"), true), pending) << "no duplicate";
    EXPECT_EQ(startup_prompts::with_pending(pending, QStringLiteral("alpha"), false).toArray(),
              QJsonArray({QStringLiteral("beta")}));
    // A stored value that is no list of names counts as empty.
    for (const QJsonValue& odd : {QJsonValue(true), QJsonValue(QStringLiteral("beta")), QJsonValue(QJsonArray({1, 2}))})
        EXPECT_EQ(startup_prompts::with_pending(odd, QStringLiteral("c"), true).toArray(),
                  QJsonArray({QStringLiteral("c")}));

    // A name on the waiting list makes the wizard due whatever the done mark says: alpha is due
    // although done is true. A name that is not listed, such as gamma, depends on the done mark
    // alone.
    const struct {
        QJsonValue done;
        const char* slug;
        bool due;
    } cases[] = {{QJsonValue(true), "alpha", true}, {QJsonValue(true), "gamma", false},
                 {QJsonValue(false), "gamma", true}, {QJsonValue(), "beta", true}};
    for (const auto& c : cases)
        EXPECT_EQ(startup_prompts::setup_wizard_due(c.done, pending, QString::fromLatin1(c.slug)), c.due) << c.slug;
}

TEST(StartupPrompts, ReminderThresholdIsAWholeNumberOrSeven)
{
    // A stored 0 must stay 0 and not turn into the default, since it switches the reminder off in
    // the test below. 2.5 is rejected rather than rounded, true does not pass as 1, and a whole
    // number stored as text is accepted.
    const struct {
        QJsonValue stored;
        int days;
    } cases[] = {
        {QJsonValue(QJsonValue::Undefined), 7}, {QJsonValue(3), 3},     {QJsonValue(0), 0},
        {QJsonValue(QStringLiteral("14")), 14}, {QJsonValue(2.5), 7},   {QJsonValue(QStringLiteral("soon")), 7},
        {QJsonValue(true), 7},                  {QJsonValue(QJsonValue::Null), 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startup_prompts::reminder_threshold_days(c.stored), c.days);
}

TEST(StartupPrompts, BackupReminderDueAndItsText)
{
    // A fixed day is passed in, so the results do not depend on when the test is run.
    const QDate today(2024, 6, 20);
    // Whole calendar days count, and the threshold itself is already due: from 13 to 20 June is 7
    // days and due, from 14 June is 6 and not. A day count of -1 stands for no usable date and is
    // due by itself, unless the threshold is 0. A date in the future counts as 0 days, never as a
    // negative number that could be taken for -1.
    const struct {
        const char* last;
        int threshold;
        int days;
        bool due;
    } cases[] = {
        {"", 7, -1, true},                       // never backed up
        {"not a time", 7, -1, true},             // unreadable: as if never
        {"2024-06-11T09:30:00", 7, 9, true},
        {"2024-06-14T09:30:00", 7, 6, false},
        {"2024-06-13", 7, 7, true},
        {"2024-06-20T08:00:00.123", 0, 0, false}, // threshold 0: "Don't remind me"
        {"", 0, -1, false},
        {"2024-06-25T08:00:00", 7, 0, false},    // clock set back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        const QString last = QString::fromLatin1(c.last);
        EXPECT_EQ(startup_prompts::days_since_backup(last, today), c.days);
        EXPECT_EQ(startup_prompts::backup_reminder_due(last, c.threshold, today), c.due);
    }
    // The value -1 selects a wording of its own, so it never shows up as a number of days in the
    // text.
    EXPECT_EQ(startup_prompts::backup_reminder_text(-1),
              "You have never backed up this company.\n\nWould you like to back up now?");
    EXPECT_EQ(startup_prompts::backup_reminder_text(9),
              "Your last backup was 9 day(s) ago.\n\nWould you like to back up now?");
    EXPECT_EQ(startup_prompts::backup_reminder_text(1),
              "Your last backup was 1 day(s) ago.\n\nWould you like to back up now?");
}

// ---- Helpers ------------------------------------------------------------------------

TEST(StatusBarTotal, GroupsOfThreeWhateverTheCountry)
{
    // The cases lie on both sides of the first separator, 999 and 1,000. The last voucher count
    // does not fit in 32 bits, so it also shows that the 64-bit value is not narrowed on its way
    // into the text.
    const struct {
        int companies;
        qint64 vouchers;
        const char* text;
    } cases[] = {
        {2, 1234567, "All companies: 2 co \u00B7 1,234,567 vouchers"},
        {0, 0, "All companies: 0 co \u00B7 0 vouchers"},
        {1, 999, "All companies: 1 co \u00B7 999 vouchers"},
        {3, 1000, "All companies: 3 co \u00B7 1,000 vouchers"},
        {12, 123456789012, "All companies: 12 co \u00B7 123,456,789,012 vouchers"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(all_companies_text(c.companies, c.vouchers), QString::fromUtf8(c.text));
}

TEST(CalculatorPlacement, BesideTheSidebarInsideTheScreen)
{
    // Built from two corner points, both of which belong to the rectangle, so it is 1920 by 1040
    // while right() is 1919 and bottom() is 1039. The expected positions rest on those last two
    // values.
    const QRect screen(QPoint(0, 0), QPoint(1919, 1039));
    const QSize calc(252, 360);
    // The wanted place is the anchor plus 12 across and 60 down: 219, 23 gives 231, 83. It is then
    // held 8 pixels inside the far edges, 1919 - 252 - 8 = 1659 and 1039 - 360 - 8 = 671, and last
    // of all 8 inside the near ones. On the screen that starts at 100, 50 the far limits would be
    // 39 and -119, so the near margins give 108, 58.
    const struct {
        QPoint anchor;
        QRect screen;
        QPoint expected;
    } cases[] = {
        {{219, 23}, screen, {231, 83}},
        {{1800, 900}, screen, {1659, 671}},
        // Too narrow a screen: the left margin wins.
        {{219, 23}, QRect(0, 0, 200, 1040), {8, 83}},
        {{219, 23}, QRect(100, 50, 200, 200), {108, 58}},
        {{-500, -500}, screen, {8, 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calculator_position(c.anchor, calc, c.screen), c.expected);
}

} // namespace
