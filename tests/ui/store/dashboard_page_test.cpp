// The store dashboard on a real store file and company books, offscreen.

#include "core/country/i18n.h"
#include "core/country/money_text.h"
#include "tests/ui/store/store_ui_fixture.h"
#include "ui/kit/theme.h"
#include "ui/store/dashboard_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// What one card shows: its caption, its figure and the style sheet of the figure, where the accent
// colour appears.
struct DashCard {
    QString label, value, style;
};

// Reads the cards back from the layout, left to right. Layout items without a widget, such as the
// closing stretch, are skipped, so the result can be shorter than the layout's count. Each card
// must hold its figure label first and its caption second.
QVector<DashCard> dash_cards(const store::DashboardPage& p)
{
    QVector<DashCard> out;
    for (int i = 0; i < p.cards_row->count(); ++i) {
        QWidget* w = p.cards_row->itemAt(i)->widget();
        if (!w)
            continue;
        const QList<QLabel*> labels = w->findChildren<QLabel*>();
        out << DashCard{labels.value(1)->text(), labels.value(0)->text(), labels.value(0)->styleSheet()};
    }
    return out;
}

QStringList dash_row(const QTableView* t, int row)
{
    QStringList out;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        out << (t->model()->index(row, c).isValid() ? cell_text(t, row, c) : QStringLiteral("<none>"));
    return out;
}

} // namespace

class DashboardPageTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        theme::set_theme_mode(QStringLiteral("light"));
        // The 10.0 is the tax percentage the expected figures rest on: an invoice of 2 at 50.00
        // comes to 110.00.
        ss = std::make_unique<store::StoreSales>(*se, 10.0);
    }
    void TearDown() override
    {
        // Torn down in reverse order of building: the page uses both store objects, and ss was
        // built on the engine the base fixture holds.
        page.reset();
        ss.reset();
        StoreFixture::TearDown();
    }
    // Building the page already loads its figures, so a test adds its data first or calls
    // refresh() afterwards. The page is not shown here; the helpers read models and labels, which
    // need no visible window.
    store::DashboardPage& open()
    {
        page = std::make_unique<store::DashboardPage>(*se, *ss);
        page->resize(1200, 700);
        return *page;
    }
    std::unique_ptr<store::StoreSales> ss;
    std::unique_ptr<store::DashboardPage> page;
};

TEST_F(DashboardPageTest, BuildsItsHeaderCardRowAndFiveTabs)
{
    store::DashboardPage& p = open();
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("page_title"))->text(), QStringLiteral("Dashboard & Reports"));
    ASSERT_EQ(p.tabs_tabs->count(), 5);
    const QStringList tabs{"Stock valuation", "Low stock", "Sales register", "Supplier dues", "Customer balances"};
    const QVector<QWidget*> tables{p.t_val, p.t_low, p.t_sales, p.t_sup, p.t_cust};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.tabs_tabs->tabText(i), tabs[i]);
        // Each tab holds its table directly, with no wrapper widget in between, and the tables are
        // listed here in tab order.
        EXPECT_EQ(p.tabs_tabs->widget(i), tables[i]);
    }
    QStringList headers;
    for (int c = 0; c < p.t_sales->model()->columnCount(); ++c)
        headers << p.t_sales->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Sale #", "Type", "Date", "Subtotal", "Tax", "Total", "Status"}));

    // Made without a parent, so the test has to delete it. The first column takes the spare width
    // and the others fit their contents.
    QTableView* t = store::DashboardPage::mk_table({"A", "B", "C"});
    EXPECT_EQ(t->model()->columnCount(), 3);
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(2), QHeaderView::ResizeToContents);
    EXPECT_FALSE(t->verticalHeader()->isVisible());
    delete t;

    // These cards have no parent either, so the unique_ptr owns them. Leaving out the third
    // argument gives the plain look, with the figure in the primary text colour.
    std::unique_ptr<QFrame> accent(store::DashboardPage::make_card(QStringLiteral("Caption"), QStringLiteral("12"), true));
    std::unique_ptr<QFrame> plain(store::DashboardPage::make_card(QStringLiteral("Caption"), QStringLiteral("12")));
    const QList<QLabel*> a = accent->findChildren<QLabel*>(), b = plain->findChildren<QLabel*>();
    EXPECT_TRUE(a[0]->styleSheet().contains(theme::at(QStringLiteral("accent"))));
    EXPECT_TRUE(b[0]->styleSheet().contains(theme::at(QStringLiteral("text_primary"))));
    EXPECT_TRUE(b[1]->styleSheet().contains(QStringLiteral("font-size:11px; color:") + theme::at(QStringLiteral("text_secondary"))));
}

class DashboardProfileTest : public DashboardPageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DashboardProfileTest, CardsShowTheFiguresInTheProfilesCurrency)
{
    // The profile is chosen before the store is opened, and the sales object from SetUp is
    // replaced afterwards so that it works on the engine now in se.
    country::set_active(QString::fromLatin1(GetParam()));
    open_store();
    ss = std::make_unique<store::StoreSales>(*se, 10.0);
    store::ItemFields f;
    f.reorder_level = 10.0;
    const qint64 tea = se->add_item(QStringLiteral("T-1"), QStringLiteral("Tea"), f);
    se->receive_grn(supplier(), {{tea, 1234567, 1.0}}, QStringLiteral("2026-04-01"));
    // Of 1234567 received, 1234560 are sold, which leaves 7. The card payment covers the sale plus
    // 10 percent tax: 1234560 + 123456 = 1358016.
    ss->record_counter_sale({{tea, 1234560, 1.0}}, {{QStringLiteral("CARD"), 1358016.0}}, QStringLiteral("2026-04-10"));
    ss->close_day(QStringLiteral("2026-04-10"));

    store::DashboardPage& p = open();
    page->refresh(); // twice: still seven cards
    const QVector<DashCard> cards = dash_cards(p);
    ASSERT_EQ(cards.size(), 7);
    EXPECT_EQ(p.cards_row->count(), 8); // and the stretch
    const QStringList labels{"Stock value", "Items", "Low stock", "Counter receivable", "Supplier dues",
                             "Customer receivable", "Sales (all-time)"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(cards[i].label, labels[i]);
    EXPECT_EQ(cards[0].value, i18n::format_currency(7.0));
    EXPECT_EQ(cards[1].value, QStringLiteral("1"));
    EXPECT_EQ(cards[2].value, QStringLiteral("1"));
    // One low item is enough to give the card its accent.
    EXPECT_TRUE(cards[2].style.contains(theme::at(QStringLiteral("accent"))));
    EXPECT_EQ(cards[3].value, i18n::format_currency(1358016.0));
    EXPECT_EQ(cards[6].value, i18n::format_currency(1358016.0));
    // The parameter is a C string, so it is turned into a QString to compare text and not
    // pointers. The same amount is grouped as 13,58,016 in one profile and 1,358,016 in the other.
    EXPECT_TRUE(cards[6].value.startsWith(QString(GetParam()) == u"IN" ? QStringLiteral("₹ 13,58,016.00")
                                                                        : QStringLiteral("$ 1,358,016.00")))
        << cards[6].value.toStdString();
    // Stock 7 is low; quantities in the short general form.
    // Every amount in the one money text, the cards' and the tables' alike.
    EXPECT_EQ(dash_row(p.t_val, 0), (QStringList{"T-1 — Tea", "7", fmt_money(1.0), fmt_money(7.0)}));
    // The last column is the shortfall: a level of 10 less the 7 in stock gives 3.
    EXPECT_EQ(dash_row(p.t_low, 0), (QStringList{"T-1 — Tea", "7", "10", "3"}));
    EXPECT_EQ(dash_row(p.t_sales, 0), (QStringList{"SALE-00001", "COUNTER", "2026-04-10", fmt_money(1234560.0),
                                                    fmt_money(123456.0), fmt_money(1358016.0), "POSTED"}));

    // Restocked above the level: no longer low, and the card loses its accent.
    se->receive_grn(supplier(QStringLiteral("Other")), {{tea, 100, 1.0}}, QStringLiteral("2026-04-11"));
    p.refresh();
    // The delivery brings the stock to 107, above the level of 10, so the item leaves the table
    // after the refresh.
    EXPECT_EQ(held_rows(p.t_low), 0);
    EXPECT_FALSE(dash_cards(p)[2].style.contains(theme::at(QStringLiteral("accent"))));
}

// The whole test runs once for each profile, so the expected amounts must hold under both ways of
// grouping digits.
INSTANTIATE_TEST_SUITE_P(Profiles, DashboardProfileTest, ::testing::Values("US", "IN"));

TEST_F(DashboardPageTest, TablesShowBalancesWithDashesAndNumberForms)
{
    const qint64 big = se->add_item(QStringLiteral("B-1"), QStringLiteral("Bulk"));
    const qint64 costly = se->add_item(QStringLiteral("C-1"), QStringLiteral("Costly"));
    se->receive_grn(se->add_supplier(QStringLiteral("Acme Supply")).id, {{big, 1234567, 1.0}, {costly, 10, 12.3456}},
                    QStringLiteral("2026-04-01"));
    store::CustomerFields phone;
    phone.phone = QStringLiteral("98200");
    phone.credit_limit = 5000;
    const qint64 zed = ss->add_customer(QStringLiteral("Zed"), phone).ledger_id;
    ss->create_invoice(zed, {{big, 2, 50.0}}, QStringLiteral("2026-04-05"));

    store::DashboardPage& p = open();
    // Quantities keep six significant digits, so 1234567 switches to the exponent form.
    EXPECT_EQ(dash_row(p.t_val, 0)[1], QStringLiteral("1.23457e+06"));
    // The value comes from the unrounded cost: 10 x 12.3456 = 123.456, shown as 123.46.
    // Multiplying the displayed 12.35 would give 123.50.
    EXPECT_EQ(dash_row(p.t_val, 1), (QStringList{"C-1 — Costly", "10", fmt_money(12.35), fmt_money(123.46)}));
    ASSERT_EQ(held_rows(p.t_sup), 1);
    // The debt is the whole delivery, 1234567.00 + 123.46. The side is written in words, and the
    // missing phone shows as a dash.
    EXPECT_EQ(dash_row(p.t_sup, 0), (QStringList{"Acme Supply", "—", fmt_money(1234690.46) + " (we owe)"}));
    EXPECT_EQ(dash_row(p.t_cust, 0), (QStringList{"Zed", "98200", fmt_money(5000.0), fmt_money(110.0) + " (owed to us)"}));
    EXPECT_EQ(dash_row(p.t_sales, 0)[1], QStringLiteral("INVOICE"));

    // The refresh chip reads everything again.
    ss->create_invoice(zed, {{big, 1, 50.0}}, QStringLiteral("2026-04-06"));
    // The chip is found by its caption, so a change of that symbol has to be made here too.
    QPushButton* chip = nullptr;
    for (QPushButton* b : p.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("↻"))
            chip = b;
    ASSERT_TRUE(chip);
    chip->click();
    // The second invoice adds 50.00 plus 5.00 tax to the 110.00 already owed.
    EXPECT_EQ(dash_row(p.t_cust, 0)[3], fmt_money(165.0) + QStringLiteral(" (owed to us)"));
    EXPECT_EQ(held_rows(p.t_sales), 2);
}

// The Supplier dues card writes its figure with its side: what the store
// owes its suppliers, and what those paid ahead owe the store, each named,
// as the tab lists them one by one.
TEST_F(DashboardPageTest, SupplierDuesCardShowsItsFigureWithItsSide)
{
    store::DashboardPage& p = open();
    // Reloads before each reading, so the assertions below always see the latest postings.
    // value(4) gives an empty card when there are too few, which makes the label check fail
    // instead of reading past the end.
    const auto card = [&] {
        p.refresh();
        return dash_cards(p).value(4);
    };
    EXPECT_EQ(card().label, QStringLiteral("Supplier dues"));
    // With nothing due either way the figure stands alone, without words for a side.
    EXPECT_EQ(card().value, i18n::format_currency(0.0));

    // Paid ahead: the card and the tab name the side in words, never a minus.
    se->add_supplier(QStringLiteral("Patel Suppliers"));
    books->post(books->build_journal(QStringLiteral("2026-04-15"),
                                     {dr(id_of(QStringLiteral("Patel Suppliers")), 18030.0), cr(cash, 18030.0)}));
    EXPECT_EQ(card().value, i18n::format_currency(18030.0) + QStringLiteral(" (owed to us)"));
    EXPECT_EQ(dash_row(p.t_sup, 0), (QStringList{"Patel Suppliers", "—", fmt_money(18030.0) + " (owed to us)"}));
    EXPECT_EQ(p.t_sup->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Balance"));

    store::SupplierFields owed;
    // A positive opening balance on a supplier is money the store owes.
    owed.opening_balance = 150.0;
    se->add_supplier(QStringLiteral("Fresh Farms"), owed);
    // The two sides are not set off against each other: 150 owed and 18030 paid ahead stay on two
    // lines, what the store owes first, and never become a single 17880.
    EXPECT_EQ(card().value, i18n::format_currency(150.0) + QStringLiteral(" (we owe)\n") +
                                i18n::format_currency(18030.0) + QStringLiteral(" (owed to us)"));
    p.tabs_tabs->setCurrentWidget(p.t_sup);
    p.resize(1366, 700);
    p.show();
    // The callback refreshes the page for the pictures, because the cards carry theme colours
    // inside their style sheets and have to be made again to take on another theme.
    save_theme_shots(&p, QStringLiteral("store_dashboard"), [&] { p.refresh(); });
}
