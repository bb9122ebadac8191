// The engine home page offscreen on a seeded company with a fixed "today":
// header, tiles, the comparison grid, the risk rows, recent activity, the
// rebuild on each refresh, and navigation out of the page inside a window.

#include "core/platform/branding.h"
#include "core/platform/user_prefs.h"
#include "tests/core/reports/reports_fixture.h"
#include "tests/support/main_window_support.h"
#include "tests/support/widget_test.h"
#include "ui/home/home_page.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/theme.h"
#include "ui/shell/main_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using home::dashboard_money;

namespace {

// Given to the pages made by page() and HomeWindow in place of the clock, so the month-to-date
// sums and the date in the header do not depend on when the tests run. The day matters too: the
// comparison with May stops at the 20th.
const QDate TODAY(2025, 6, 20); // a Friday

// Looks the colour up at the time of the call, so expected styles follow the theme that SetUp()
// chose.
QString col(const char* key) { return theme::at(QString::fromLatin1(key)); }

// The widgets a layout holds, in order.
template <class W = QWidget>
QList<W*> widgets_in(QLayout* layout)
{
    // Spacers and nested layouts have no widget, and qobject_cast turns null or another class into
    // null, so they are skipped. An index into the result therefore counts matches, not layout
    // positions.
    QList<W*> out;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* w = qobject_cast<W*>(layout->itemAt(i)->widget()))
            out << w;
    return out;
}

// Null when the cell is empty or holds something other than a label.
QLabel* label_at(QGridLayout* grid, int row, int column)
{
    QLayoutItem* item = grid->itemAtPosition(row, column);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

// The labels of a row widget, left to right.
QList<QLabel*> labels_of(QWidget* row) { return widgets_in<QLabel>(row->layout()); }

// A page standing in for the window's other pages.
class StandInPage : public ScreenPage {};

// The engine window with Home on a fixed day and stand-ins for the pages
// named; it records every label asked for and fails on those told to.
class HomeWindow : public MainWindow {
public:
    // While the MainWindow part is being built, virtual calls do not reach this class and others_
    // does not exist yet, so engine_page_table() below can take effect only once construction is
    // over.
    HomeWindow(CompanyContext company, QStringList others) : MainWindow(std::move(company)), others_(std::move(others))
    {
    }

    bool select_page_by_label(const QString& label) override
    {
        // Recorded before the failure and before the lookup, so asked also holds labels that led
        // nowhere.
        asked << label;
        if (failing.contains(label))
            throw std::runtime_error("the page failed");
        return MainWindow::select_page_by_label(label);
    }
    EngineHomePage* home() const { return dynamic_cast<EngineHomePage*>(page_widget(QStringLiteral("Home"))); }
    // An index of -1 would turn into a huge size_t and make at() throw instead of reading outside
    // the list.
    QString current_label() const { return pages().at(size_t(current_index())).label; }

    QStringList asked;
    QStringList failing;

protected:
    // Starts from the program's own table and swaps just the makers, so labels, slots and order
    // stay real. Home is matched by slot and need not be named in others_. A row left without a
    // maker plays the page that is not there in the fallback tests.
    std::vector<engine_pages::Entry> engine_page_table() const override
    {
        std::vector<engine_pages::Entry> t = engine_pages::rows();
        for (engine_pages::Entry& r : t) {
            if (r.slot == engine_pages::HOME_SLOT)
                r.make = [](MainWindow& w) -> QWidget* {
                    return new EngineHomePage(w.session(), [] { return TODAY; });
                };
            else if (others_.contains(r.label))
                r.make = [](MainWindow&) -> QWidget* { return new StandInPage; };
            else
                r.make = nullptr;
        }
        return t;
    }
    bool has_setup_wizard() const override { return false; }

private:
    QStringList others_;
};

} // namespace

// Supplies a seeded company and two ways to see its home page: page() for one standing alone,
// whose contents are read directly, and window() for one inside a HomeWindow, where clicks have
// somewhere to lead. Post vouchers before calling either, or refresh the page afterwards.
class EngineHomePageTest : public ReportsFixture {
protected:
    void SetUp() override
    {
        // The base comes first because it provides the database and ledgers. The theme and the
        // product name are global to the process and tests change the latter, so both are set
        // afresh for each test.
        ReportsFixture::SetUp();
        theme::set_theme_mode(QStringLiteral("light"));
        keep_startup_prompts_away();
        branding::set_product_name(QStringLiteral("Accounts Qelvo"));
    }
    void TearDown() override
    {
        // Tests hold their windows as raw pointers and never delete them. They go here, before the
        // base fixture is destroyed and the database with it.
        for (MainWindow* w : live_main_windows())
            delete w;
    }

    // The page comes back filled but not shown: its labels can be read at once, while real widths
    // need show_and_wait().
    std::unique_ptr<EngineHomePage> page() const
    {
        auto p = std::make_unique<EngineHomePage>(CompanySession(*db, company), [] { return TODAY; });
        p->resize(1200, 900);
        return p;
    }
    // Not owned by the caller; TearDown() deletes it. It is shown before it is returned so that
    // the tests can click on a laid-out page.
    HomeWindow* window(const QStringList& others)
    {
        auto* w = MainWindow::create<HomeWindow>(CompanyContext(*db, company), others);
        w->resize(1366, 900);
        show_and_wait(w);
        return w;
    }

    // This month (to the 20th) against last month and June last year:
    //            income  expense  net
    //   cur       1250    1350    -100
    //   lm        1000    1200    -200
    //   ly        1250     850     400
    void seed_three_months()
    {
        // Large enough to keep the bank in debit: the vouchers below take out 9,899 on balance,
        // leaving 90,101. The bank therefore adds no overdrawn row to the risk list.
        set_opening(bank, 100000, QStringLiteral("Dr"));
        // jv() takes the debited ledger first and the credited one second: bank then sales is
        // income, rent then bank is an expense.
        jv(QStringLiteral("2025-06-02"), bank, sales, 1250);
        jv(QStringLiteral("2025-06-20"), rent, bank, 1350);
        jv(QStringLiteral("2025-05-03"), bank, sales, 1000);
        jv(QStringLiteral("2025-05-20"), rent, bank, 1200);
        // If this were counted, last month's expenses would read 11,199 instead of 1,200. The
        // voucher of the 20th just above it sits on the last day that does count.
        jv(QStringLiteral("2025-05-21"), rent, bank, 9999); // after last month's 20th
        jv(QStringLiteral("2024-06-01"), bank, sales, 1250);
        jv(QStringLiteral("2024-06-10"), rent, bank, 850);
    }

    // The leading space is part of the marker, since tests append it straight to figure(). Passing
    // both values to one arg() call fills them in a single pass, so the percent sign in "▲25%" is
    // never taken for a placeholder.
    static QString marker(const char* colour_key, const char* arrow_and_pct)
    {
        return QStringLiteral(" <span style='color:%1; font-size:11px'>%2</span>")
            .arg(col(colour_key), QString::fromUtf8(arrow_and_pct));
    }
    static QString figure(double amount)
    {
        return QStringLiteral("<span style='font-weight:700'>") + dashboard_money(amount) + QStringLiteral("</span>");
    }
};

// ---- Header and tiles -----------------------------------------------------------------------

TEST_F(EngineHomePageTest, HeaderShowsTheStoredNameAsPlainTextAndTheProductWithTheDate)
{
    // A stored name that looks like markup shows the difference: as rich text the tags would
    // vanish and "Green" would turn bold.
    exec(QStringLiteral("UPDATE companies SET name = ? WHERE id = ?"), {QStringLiteral("<b>Green</b> Park"), company});
    auto p = page();
    EXPECT_EQ(p->title_label()->text(), QStringLiteral("<b>Green</b> Park"));
    EXPECT_EQ(p->title_label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(p->title_label()->objectName(), QStringLiteral("page_title"));
    EXPECT_EQ(p->sub_label()->text(), QString::fromUtf8("Accounts Qelvo  ·  Friday, 20 June 2025"));
    // The product name is read at each refresh.
    branding::set_product_name(QStringLiteral("RWA Qelvo"));
    p->refresh();
    EXPECT_TRUE(p->sub_label()->text().startsWith(QStringLiteral("RWA Qelvo  ")));
}

// The signs choose how the books are seeded and are also the amounts the tiles must show. The
// statuses stand in tile order: cash, receivables, payables, net.
struct TileCase {
    const char* name;
    double cash_opening; // negative: a credit
    double receivable;   // negative: an advance
    double payable;
    double net; // this month's income (positive) or expense (negative)
    const char* statuses[4];
};

// Lets GoogleTest print the case's name instead of its raw bytes. It is found through the
// argument's type, so it has to stay in the same namespace as TileCase.
void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }

class EngineHomeTilesTest : public EngineHomePageTest, public ::testing::WithParamInterface<TileCase> {};

TEST_P(EngineHomeTilesTest, TilesShowTheFiguresInTheirStatus)
{
    const TileCase& c = GetParam();
    // The other side of each voucher below. Using it instead of cash or bank means that a voucher
    // moves one tile and leaves the cash figure at its opening balance.
    const qint64 capital_ac = id_of(QStringLiteral("Capital Account"));
    // The amount goes in without its sign and the side carries it: -100 becomes 100 Cr.
    set_opening(cash, std::abs(c.cash_opening), c.cash_opening < 0 ? QStringLiteral("Cr") : QStringLiteral("Dr"));
    if (c.receivable > 0)
        jv(QStringLiteral("2025-04-01"), debtor, capital_ac, c.receivable);
    // An advance is the receivable voucher turned round: -50 credits the debtor with 50.
    if (c.receivable < 0)
        jv(QStringLiteral("2025-04-01"), capital_ac, debtor, -c.receivable);
    // There is no branch for a negative payable, so a case with one would post nothing; the cases
    // keep it at zero or above.
    if (c.payable > 0)
        jv(QStringLiteral("2025-04-02"), capital_ac, creditor, c.payable);
    if (c.net > 0)
        jv(QStringLiteral("2025-06-03"), capital_ac, sales, c.net);
    if (c.net < 0)
        jv(QStringLiteral("2025-06-03"), rent, capital_ac, -c.net);

    auto p = page();
    const QList<bento::KPITile*> tiles = widgets_in<bento::KPITile>(p->kpi_grid());
    ASSERT_EQ(tiles.size(), 4);
    const QStringList labels{"CASH & BANK", "RECEIVABLES", "PAYABLES", "NET THIS MONTH"};
    const double amounts[] = {c.cash_opening, c.receivable, c.payable, c.net};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tiles[i]->label_text(), labels[i]);
        EXPECT_EQ(tiles[i]->value_text(), dashboard_money(amounts[i])) << labels[i].toStdString();
        // The tile carries its status in its object name: the receivable of 1,200 in "Owing" gives
        // bento_tile_warn.
        EXPECT_EQ(tiles[i]->objectName(), QString(QStringLiteral("bento_tile_") + c.statuses[i])) << labels[i].toStdString();
        EXPECT_FALSE(tiles[i]->delta_visible());
        EXPECT_EQ(tiles[i]->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(p->kpi_grid()->itemAtPosition(0, i)->widget(), tiles[i]);
    }
}

// Together the cases take cash and net through good and bad, and the two outstanding tiles through
// good and warn. Zero is good for each tile, and so is an advance: -50 receivable stays good while
// 1,200 is a warning.
INSTANTIATE_TEST_SUITE_P(Statuses, EngineHomeTilesTest,
                         ::testing::Values(TileCase{"AllZero", 0, 0, 0, 0, {"good", "good", "good", "good"}},
                                           TileCase{"Owing", 2500, 1200, 800, 300, {"good", "warn", "warn", "good"}},
                                           TileCase{"InTheRed", -100, -50, 0, -700, {"bad", "good", "good", "bad"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Comparison grid ------------------------------------------------------------------------

TEST_F(EngineHomePageTest, ComparisonGridSetsThisMonthAgainstLastYearAndLastMonthWithMarkers)
{
    seed_three_months();
    auto p = page();
    QGridLayout* g = p->cmp_grid();
    ASSERT_EQ(g->rowCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << label_at(g, 0, c)->text();
    EXPECT_EQ(headers, QStringList({"", "THIS MONTH", "SAME MONTH LAST YEAR", "LAST MONTH"}));
    // With stretch 0 the row names take just the width they need, leaving the spare width to the
    // stretched columns.
    EXPECT_EQ(g->columnStretch(0), 0);
    EXPECT_EQ(g->columnStretch(3), 1);

    struct Expected {
        const char* label;
        QString now, last_year, last_month;
    };
    // The percentage is the change divided by the size of the base, and the arrow follows the sign
    // of the change. Net against last year is (-100 - 400) / 400, so down 125 %; expenses are
    // (1350 - 850) / 850, or 58.8 %, shown as 59. The colour judges the direction by row: up is
    // good for income and net but bad for expenses.
    const Expected rows[] = {
        // 1250 vs 1250: no change counts as up, good for income.
        {"Income", figure(1250), figure(1250) + marker("good", "▲0%"), figure(1000) + marker("good", "▲25%")},
        // 12.5 % rounds to the even 12; more spending is bad.
        {"Expenses", figure(1350), figure(850) + marker("bad", "▲59%"), figure(1200) + marker("bad", "▲12%")},
        // Against a negative base the sign follows the change: -200 -> -100 is up 50 %.
        {"Net", figure(-100), figure(400) + marker("bad", "▼125%"), figure(-200) + marker("good", "▲50%")},
    };
    for (int r = 0; r < 3; ++r) {
        const Expected& e = rows[r];
        EXPECT_EQ(label_at(g, r + 1, 0)->text(), QString::fromLatin1(e.label));
        EXPECT_EQ(label_at(g, r + 1, 1)->text(), e.now) << e.label;
        EXPECT_EQ(label_at(g, r + 1, 2)->text(), e.last_year) << e.label;
        EXPECT_EQ(label_at(g, r + 1, 3)->text(), e.last_month) << e.label;
        // Only the figure cells are rich text.
        EXPECT_EQ(label_at(g, r + 1, 0)->textFormat(), Qt::PlainText);
        EXPECT_EQ(label_at(g, r + 1, 2)->textFormat(), Qt::RichText);
    }
}

TEST_F(EngineHomePageTest, ComparisonShowsNoMarkerAgainstABaseUnderAPaisa)
{
    // An empty book: every base is zero.
    auto p = page();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(label_at(p->cmp_grid(), r, c)->text(), figure(0)) << r << "," << c;

    // A base of exactly one paisa already shows a change.
    jv(QStringLiteral("2025-05-02"), bank, sales, 0.01);
    jv(QStringLiteral("2025-06-02"), bank, sales, 1);
    p->refresh();
    // The change is (1 - 0.01) / 0.01 = 99 times the base, shown as 9900 %.
    EXPECT_EQ(label_at(p->cmp_grid(), 1, 3)->text(), figure(0.01) + marker("good", "▲9900%"));
    // The same new income has a base of zero last year, so this column still shows the bare
    // figure.
    EXPECT_EQ(label_at(p->cmp_grid(), 1, 2)->text(), figure(0));
}

// ---- Risk rows ------------------------------------------------------------------------------

TEST_F(EngineHomePageTest, CleanBooksShowTheAllClearRowThatLeadsNowhere)
{
    // A debit balance and no vouchers: nothing is overdrawn, overdue or overspent, so no flag is
    // raised.
    set_opening(bank, 500, QStringLiteral("Dr"));
    auto p = page();
    const QList<HomeRiskRow*> rows = widgets_in<HomeRiskRow>(p->risk_box());
    ASSERT_EQ(rows.size(), 1);
    const QList<QLabel*> labels = labels_of(rows[0]);
    ASSERT_EQ(labels.size(), 2); // no chevron
    EXPECT_EQ(labels[0]->text(), QString::fromUtf8("✓"));
    EXPECT_TRUE(labels[0]->styleSheet().startsWith(QStringLiteral("color:") + col("good") + ";"));
    EXPECT_EQ(labels[1]->text(), QString::fromUtf8(EngineHomePage::ALL_CLEAR));
    // A row without a link must not look clickable either: no hover style, and the plain arrow for
    // a cursor.
    EXPECT_FALSE(rows[0]->styleSheet().contains(QStringLiteral(":hover")));
    EXPECT_EQ(rows[0]->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(rows[0]->has_action());
}

TEST_F(EngineHomePageTest, RiskRowsShowEachFlagWithItsLinkAndStoredNamesAsPlainText)
{
    seed_three_months();
    LedgerFields f;
    // A bank ledger opening with 2,500 on the credit side is overdrawn from the start, which gives
    // the second flag. The first comes from the seeded month, where expenses of 1,350 exceed
    // income of 1,250 by 100.
    f.is_bank = true;
    f.opening_balance = 2500;
    f.opening_type = QStringLiteral("Cr");
    AccountTree(*db, company).add_ledger(QStringLiteral("<i>Petty</i> Bank"), QStringLiteral("Bank Accounts"), f);
    auto p = page();
    const QList<HomeRiskRow*> rows = widgets_in<HomeRiskRow>(p->risk_box());
    ASSERT_EQ(rows.size(), 2);
    const QList<QLabel*> spending = labels_of(rows[0]);
    ASSERT_EQ(spending.size(), 3);
    EXPECT_EQ(spending[0]->text(), QString::fromUtf8("⚠"));
    EXPECT_TRUE(spending[0]->styleSheet().startsWith(QStringLiteral("color:") + col("bad") + ";"));
    EXPECT_EQ(spending[1]->text(), QString::fromUtf8("Spending is ahead of income this month by ₹ 100"));
    EXPECT_EQ(spending[2]->text(), QString::fromUtf8("›"));
    EXPECT_EQ(rows[0]->cursor().shape(), Qt::PointingHandCursor);
    // The third colour is that of the severity: it marks the left edge at rest and spreads to the
    // whole border under the mouse.
    EXPECT_EQ(rows[0]->styleSheet(),
              QStringLiteral("#risk_row { background:%1; border:1px solid %2; border-left:3px solid %3; "
                             "border-radius:8px; } #risk_row:hover { border:1px solid %3; border-left:3px solid %3; }")
                  .arg(col("bg_hover"), col("border"), col("bad")));

    const QLabel* overdrawn = labels_of(rows[1])[1];
    EXPECT_EQ(overdrawn->text(), QString::fromUtf8("<i>Petty</i> Bank is overdrawn (-₹ 2,500)"));
    EXPECT_EQ(overdrawn->textFormat(), Qt::PlainText);
}

// Severities are matched exactly, so "WARN", "info" and an empty string all take the warn look.
// The link depends on the target alone: an empty one removes the chevron, the action, the hover
// style and the pointing hand together, whatever the severity.
TEST_F(EngineHomePageTest, RiskRowDrawsUnknownSeveritiesAsWarnAndAnEmptyTargetAsNoLink)
{
    auto p = page();
    struct Case {
        const char* severity;
        QStringList target;
        const char* icon;
        const char* colour;
        bool linked;
    };
    const Case cases[] = {
        {"info", {"Day Book"}, "⚠", "warn", true},   {"", {}, "⚠", "warn", false},
        {"bad", {}, "⚠", "bad", false},              {"good", {"Day Book"}, "✓", "good", true},
        {"WARN", {"Day Book"}, "⚠", "warn", true},
    };
    for (const Case& c : cases) {
        // Built on its own and never added to the page's risk list, so the test owns the row and
        // deletes it at the end of the pass.
        std::unique_ptr<HomeRiskRow> row(p->risk_row(QString::fromLatin1(c.severity), QStringLiteral("text"), c.target));
        const QList<QLabel*> labels = labels_of(row.get());
        EXPECT_EQ(labels[0]->text(), QString::fromUtf8(c.icon)) << c.severity;
        EXPECT_TRUE(labels[0]->styleSheet().startsWith(QStringLiteral("color:") + col(c.colour) + ";")) << c.severity;
        EXPECT_EQ(labels.size(), c.linked ? 3 : 2) << c.severity;
        EXPECT_EQ(row->has_action(), c.linked) << c.severity;
        EXPECT_EQ(row->styleSheet().contains(QStringLiteral(":hover")), c.linked) << c.severity;
        EXPECT_EQ(row->cursor().shape(), c.linked ? Qt::PointingHandCursor : Qt::ArrowCursor) << c.severity;
    }
}

TEST_F(EngineHomePageTest, ACheckThatCouldNotRunShowsWhyInsteadOfTheAllClearRow)
{
    // Makes queries on voucher_lines fail with an error that names the table, which is how the
    // test recognises the reason shown in the row.
    exec(QStringLiteral("ALTER TABLE voucher_lines RENAME TO voucher_lines_gone"));
    auto p = page();
    const QList<HomeRiskRow*> rows = widgets_in<HomeRiskRow>(p->risk_box());
    ASSERT_EQ(rows.size(), 1);
    const QList<QLabel*> labels = labels_of(rows[0]);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[1]->text().startsWith(QString::fromUtf8(EngineHomePage::CHECK_FAILED))) << labels[1]->text().toStdString();
    EXPECT_TRUE(labels[1]->text().contains(QStringLiteral("voucher_lines")));
    EXPECT_EQ(labels[1]->textFormat(), Qt::PlainText);
    // A check that did not run must not look like one that found nothing.
    EXPECT_NE(labels[0]->text(), QString::fromUtf8("✓"));
    EXPECT_FALSE(rows[0]->has_action());
    // The rest of the page falls back to zeros and the empty list.
    EXPECT_EQ(widgets_in<bento::KPITile>(p->kpi_grid())[0]->value_text(), dashboard_money(0));
    EXPECT_EQ(widgets_in<QLabel>(p->recent_box())[0]->text(), QString::fromUtf8(EngineHomePage::EMPTY_RECENT));
}

// ---- Recent activity and the rebuild ----------------------------------------------------------

TEST_F(EngineHomePageTest, RecentActivityListsTheNewestVouchersAsPlainText)
{
    auto p = page();
    const QList<QLabel*> empty = widgets_in<QLabel>(p->recent_box());
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0]->text(), QString::fromUtf8(EngineHomePage::EMPTY_RECENT));

    // The narration has blanks at both ends and markup inside: the row is expected to trim the
    // first and show the second literally.
    post(QStringLiteral("JOURNAL"), QStringLiteral("2025-06-01"), {dr(rent, 1500), cr(bank, 1500)},
         QStringLiteral("  <b>June</b> rent  "));
    jv(QStringLiteral("2025-06-02"), bank, sales, 250000);
    p->refresh();
    const QList<QWidget*> rows = widgets_in(p->recent_box());
    ASSERT_EQ(rows.size(), 2);
    // Read back from the database, because the number is assigned when the voucher is posted.
    const QString number = scalar(QStringLiteral("SELECT voucher_number FROM vouchers WHERE voucher_date = '2025-06-02'")).toString();
    QStringList newest;
    for (QLabel* l : labels_of(rows[0])) {
        newest << l->text();
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    // The labels run date, type with number, narration, amount. The narration is an empty label
    // here, not a missing one, so the amount keeps its index. 250,000 is shown in lakhs as 2.50 L,
    // while the 1,500 below is written out.
    EXPECT_EQ(newest, QStringList({"2025-06-02", QString("JOURNAL  " + number), "", QString::fromUtf8("₹ 2.50 L")}));
    const QList<QLabel*> older = labels_of(rows[1]);
    EXPECT_EQ(older[2]->text(), QStringLiteral("<b>June</b> rent"));
    EXPECT_EQ(older[3]->text(), QString::fromUtf8("₹ 1,500"));

    // On screen a long voucher number is whole, and both rows keep one
    // reference width so their narrations line up.
    exec(QStringLiteral("UPDATE vouchers SET voucher_number = 'JNL/2025-26/HO/000123' WHERE voucher_date = '2025-06-01'"));
    p->refresh();
    show_and_wait(p.get());
    // Fetched again because refresh() rebuilds the rows; the lists taken earlier must not be used
    // after it.
    const QList<QWidget*> shown = widgets_in(p->recent_box());
    ASSERT_EQ(shown.size(), 2);
    QLabel* long_ref = labels_of(shown[1])[1];
    ASSERT_EQ(long_ref->text(), QStringLiteral("JOURNAL  JNL/2025-26/HO/000123"));
    // Widths mean something only after the page has been shown and laid out. A label at least as
    // wide as its size hint shows its text uncut.
    EXPECT_GE(long_ref->width(), long_ref->sizeHint().width());
    EXPECT_EQ(labels_of(shown[0])[1]->width(), long_ref->width());
}

// Counts each section twice over: in its layout, and among the page's children. A widget taken out
// of its layout but still parented to the page would escape the first count and be caught by the
// second.
TEST_F(EngineHomePageTest, RefreshRebuildsEverySectionWithoutLeftovers)
{
    seed_three_months();
    jv(QStringLiteral("2025-01-10"), debtor, sales, 500); // an old receivable: a second flag
    auto p = page();
    for (int i = 0; i < 2; ++i) {
        p->refresh();
        // No event loop runs here, so widgets handed to deleteLater() would still be found among
        // the children unless their deletion is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(p->kpi_grid()->count(), 4);
        // Four rows of four cells, the header row and its empty corner label included.
        EXPECT_EQ(p->cmp_grid()->count(), 16);
        EXPECT_EQ(p->risk_box()->count(), 2);
        // Seven vouchers from seed_three_months() plus the one posted above, one row each.
        EXPECT_EQ(p->recent_box()->count(), 8);
        EXPECT_EQ(p->qa_grid()->count(), 4);
        EXPECT_EQ(p->findChildren<bento::KPITile*>().size(), 4);
        EXPECT_EQ(p->findChildren<bento::ActionCard*>().size(), 4);
        EXPECT_EQ(p->findChildren<HomeRiskRow*>().size(), 2);
    }
    // The sections can also be rendered singly, and must then replace their contents instead of
    // adding to them.
    p->render_comparison();
    p->render_risks();
    EXPECT_EQ(p->cmp_grid()->count(), 16);
    EXPECT_EQ(p->risk_box()->count(), 2);
}

// ---- Navigation -------------------------------------------------------------------------------

TEST_F(EngineHomePageTest, TheEngineWindowOpensOnHomeAndRefreshesItOnEveryVisit)
{
    auto* w = MainWindow::create(CompanyContext(*db, company));
    show_and_wait(w);
    EXPECT_EQ(w->pages().at(size_t(w->current_index())).label, QStringLiteral("Home"));
    auto* home = dynamic_cast<EngineHomePage*>(w->stack()->currentWidget());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->title_label()->text(), QStringLiteral("Green Park CHS"));
    EXPECT_TRUE(w->pages()[0].button->isHidden());

    // Posted after Home was first filled, so the row can appear only if coming back refreshes the
    // page. The home pointer is kept across the trip, which means the same page object has to be
    // refreshed and not replaced.
    jv(QDate::currentDate().toString(Qt::ISODate), rent, bank, 75);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Day Book")));
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Home")));
    const QList<QWidget*> rows = widgets_in(home->recent_box());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(labels_of(rows[0])[3]->text(), dashboard_money(75));
}

// One arrangement of the window and where a profit link must end up in it. Labels in failing are
// registered like the others but throw when selected.
struct NavCase {
    const char* name;
    QStringList pages;   // registered beside Home
    QStringList failing; // raise when asked for
    const char* lands_on;
};

void PrintTo(const NavCase& c, std::ostream* os) { *os << c.name; }

class EngineHomeNavigationTest : public EngineHomePageTest, public ::testing::WithParamInterface<NavCase> {};

// The "Net this month" tile, the "Reports" card and the spending row all lead to
// "P & L", else "Trial Balance", else nowhere.
TEST_P(EngineHomeNavigationTest, ProfitLinksFallBackInOrder)
{
    const NavCase& c = GetParam();
    seed_three_months();
    HomeWindow* w = window(c.pages);
    w->failing = c.failing;
    EngineHomePage* home = w->home();
    ASSERT_NE(home, nullptr);
    // Each click looks its widget up anew, because Home is rebuilt on every visit and a stored
    // pointer would be stale by the next round. The third one clicks the text label inside the
    // spending row, so the row has to react to clicks on its children too.
    const QList<std::function<void()>> clicks = {
        [&] { QTest::mouseClick(widgets_in<bento::KPITile>(home->kpi_grid())[3], Qt::LeftButton); },
        [&] { QTest::mouseClick(widgets_in<bento::ActionCard>(home->qa_grid())[2], Qt::LeftButton); },
        [&] { QTest::mouseClick(labels_of(widgets_in<HomeRiskRow>(home->risk_box())[0])[1], Qt::LeftButton); },
    };
    for (int i = 0; i < clicks.size(); ++i) {
        ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Home")));
        // Cleared after the return to Home, which is itself recorded, so that the list begins with
        // the first label the click asks for.
        w->asked.clear();
        clicks[i]();
        EXPECT_EQ(w->current_label(), QString::fromLatin1(c.lands_on)) << "click " << i;
        // "P & L" must be tried first even where it is not registered. mid() gives an empty list
        // if nothing was asked, so that shows as a failed comparison and not as a bad index.
        EXPECT_EQ(w->asked.mid(0, 1), QStringList({"P & L"})) << "click " << i;
    }
}

// In the last case both pages exist but the first throws, so the link has to absorb the error and
// go on to "Trial Balance" instead of stopping at Home.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, EngineHomeNavigationTest,
    ::testing::Values(NavCase{"ProfitAndLoss", {"P & L", "Trial Balance"}, {}, "P & L"},
                      NavCase{"TrialBalanceWithoutProfitAndLoss", {"Trial Balance"}, {}, "Trial Balance"},
                      NavCase{"NeitherStaysHome", {"Day Book"}, {}, "Home"},
                      NavCase{"AFailingPageTriesTheNext", {"P & L", "Trial Balance"}, {"P & L"}, "Trial Balance"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineHomePageTest, TilesCardsAndRowsOpenTheirOwnPages)
{
    seed_three_months();
    // Ten on the credit side overdraws the cash ledger. Its row comes after the spending row,
    // which is why the clicks below use index 1.
    set_opening(cash, 10, QStringLiteral("Cr"));
    // "Bank Book" is registered as well, so landing on "Ledger Balances" from the overdrawn row
    // shows a preference and not merely the lack of another page.
    const QStringList all{"Post Voucher", "Day Book", "Ledger Balances", "Receivables Aging", "Payables Aging",
                          "P & L", "AI Documents Inbox", "Bank Book"};
    HomeWindow* w = window(all);
    EngineHomePage* home = w->home();
    ASSERT_NE(home, nullptr);
    struct Click {
        // A function and not a pointer, since the widgets are rebuilt each time the loop returns
        // to Home.
        std::function<QWidget*()> target;
        Qt::MouseButton button;
        const char* lands_on;
    };
    const auto tile = [&](int i) { return widgets_in<bento::KPITile>(home->kpi_grid())[i]; };
    const auto card = [&](int i) { return widgets_in<bento::ActionCard>(home->qa_grid())[i]; };
    const auto risk_icon = [&](int i) { return labels_of(widgets_in<HomeRiskRow>(home->risk_box())[i])[0]; };
    const Click clicks[] = {
        {[&] { return tile(0); }, Qt::LeftButton, "Ledger Balances"},
        {[&] { return tile(1); }, Qt::LeftButton, "Receivables Aging"},
        {[&] { return tile(2); }, Qt::LeftButton, "Payables Aging"},
        {[&] { return card(0); }, Qt::LeftButton, "Post Voucher"},
        {[&] { return card(1); }, Qt::LeftButton, "Day Book"},
        {[&] { return card(3); }, Qt::LeftButton, "AI Documents Inbox"},
        // The overdrawn cash row: "Ledger Balances" first.
        {[&] { return risk_icon(1); }, Qt::LeftButton, "Ledger Balances"},
        {[&] { return risk_icon(1); }, Qt::RightButton, "Home"},
        {[&] { return risk_icon(1); }, Qt::MiddleButton, "Home"},
        // A recent-voucher row does nothing.
        {[&] { return widgets_in(home->recent_box())[0]; }, Qt::LeftButton, "Home"},
    };
    for (const Click& c : clicks) {
        // Starting from Home each time gives "Home" its meaning as an expected result: the click
        // led nowhere, as with the right and middle buttons.
        ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Home")));
        QTest::mouseClick(c.target(), c.button);
        EXPECT_EQ(w->current_label(), QString::fromLatin1(c.lands_on)) << c.lands_on << " " << c.button;
    }
}
