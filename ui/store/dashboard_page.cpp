/*
 * Builds a row of figure cards above five report tables and refills both from one reading of the
 * store. The constructor opens the page, build_page lays out an empty card row and empty tables,
 * and refresh fetches the data, fills the tables and then replaces the cards. build_page has to
 * run before refresh, which uses the tables and the card row without testing them for null. The
 * helpers at the top turn numbers into text, and for balances they put the side into words instead
 * of a sign.
 */
#include "ui/store/dashboard_page.h"

#include "core/country/money_text.h"
#include "core/platform/money.h"
#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/store/store_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace store {

namespace {

// Adding 0.0 turns a negative zero into a plain one, so an emptied stock never reads "-0". The
// text keeps six significant digits: 12.50 shows as 12.5, and 1234567 as 1.23457e+06.
QString dash_qty(double v) { return QString::number(v + 0.0, 'g', 6); }
QString dash_money(double v) { return fmt_money(v); }
QString dash_text(const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; }

const QString WE_OWE = QStringLiteral(" (we owe)");
const QString OWED_TO_US = QStringLiteral(" (owed to us)");

// A balance as the one money text with its side in words, never a minus:
// `positive` names the side of an amount above 0.
QString dash_sided(double v, const QString& positive, const QString& negative)
{
    // The side is chosen after rounding, so a tiny residue that round2 brings to 0 shows as a bare
    // zero and names nobody as owing.
    const double r = round2(v);
    if (r == 0.0)
        return fmt_money(0.0);
    // The sign picks the words and is then dropped: a supplier balance of -250 becomes the text
    // for 250 followed by " (owed to us)".
    return fmt_money(std::abs(r)) + (r > 0 ? positive : negative);
}
// The two wrappers pass the same words in opposite order, because a positive supplier balance is
// the store's debt while a positive customer balance is the customer's.
QString dash_supplier_balance(double owe) { return dash_sided(owe, WE_OWE, OWED_TO_US); }
QString dash_customer_balance(double owed) { return dash_sided(owed, OWED_TO_US, WE_OWE); }

// The suppliers' figure with its side: what the store owes them, and what
// those paid ahead owe the store, each named; a bare 0 when neither.
QString dash_supplier_figure(double dues, double advances)
{
    // The two totals are kept apart, not netted: dues of 500 and advances of 120 give two lines,
    // not one of 380. A total of 0 or less adds no line.
    QStringList parts;
    if (dues > 0)
        parts << fmt_money(dues) + WE_OWE;
    if (advances > 0)
        parts << fmt_money(advances) + OWED_TO_US;
    return parts.isEmpty() ? fmt_money(0.0) : parts.join(QLatin1Char('\n'));
}

} // namespace

DashboardPage::DashboardPage(StoreEngine& store_engine, StoreSales& store_sales, QWidget* parent)
    : StoreSalesPage(store_sales, store_engine, parent)
{
    // Called here and not left to a base constructor, because during base construction a virtual
    // call would not yet reach this class's build_page.
    open_page();
}

void DashboardPage::build_page()
{
    auto* root = page_root(this, 10);
    QPushButton* again = chip_btn(QStringLiteral("↻"), QStringLiteral("Refresh"));
    guarded_connect(again, &QPushButton::clicked, this, &DashboardPage::refresh);
    title_row(root, TITLE)->addWidget(again);
    // The row stays empty until refresh, which also clears and refills it on later runs.
    cards_row = new QHBoxLayout;
    cards_row->setSpacing(10);
    root->addLayout(cards_row);
    tabs_tabs = new QTabWidget;
    // The order of the headers in these five tables must match the order in which refresh chains
    // its columns; changing one side alone puts values under the wrong heading.
    t_val = mk_table({QStringLiteral("Item"), QStringLiteral("On hand"), QStringLiteral("Avg cost"),
                        QStringLiteral("Stock value")});
    t_low = mk_table({QStringLiteral("Item"), QStringLiteral("On hand"), QStringLiteral("Reorder level"),
                        QStringLiteral("Suggested order")});
    t_sales = mk_table({QStringLiteral("Sale #"), QStringLiteral("Type"), QStringLiteral("Date"),
                          QStringLiteral("Subtotal"), QStringLiteral("Tax"), QStringLiteral("Total"),
                          QStringLiteral("Status")});
    // Each balance names its side: a supplier paid ahead owes the store.
    t_sup = mk_table({QStringLiteral("Supplier"), QStringLiteral("Phone"), QStringLiteral("Balance")});
    t_cust = mk_table({QStringLiteral("Customer"), QStringLiteral("Phone"), QStringLiteral("Credit limit"),
                         QStringLiteral("Balance")});
    tabs_tabs->addTab(t_val, QStringLiteral("Stock valuation"));
    tabs_tabs->addTab(t_low, QStringLiteral("Low stock"));
    tabs_tabs->addTab(t_sales, QStringLiteral("Sales register"));
    tabs_tabs->addTab(t_sup, QStringLiteral("Supplier dues"));
    tabs_tabs->addTab(t_cust, QStringLiteral("Customer balances"));
    // The stretch of 1 gives the tables the spare height, so the cards keep their natural size.
    root->addWidget(tabs_tabs, 1);
}

record_table::RecordTable* DashboardPage::mk_table(const QStringList& headers) { return fitted_table(headers); }

QString DashboardPage::fmt(double value) { return fmt_money(value); }

// The frame is returned without a parent. Adding it to a layout installed on the page makes the
// page its owner; a caller that does not add it has to delete it.
QFrame* DashboardPage::make_card(const QString& label, const QString& value, bool accent)
{
    auto* card = new QFrame;
    // QLabel derives from QFrame, so this rule also matches the labels inside the card. That is
    // why both labels below switch off background and border again; without that each would get
    // its own box.
    card->setStyleSheet(QStringLiteral("QFrame{background:%1;border:1px solid %2;border-radius:12px;}")
                            .arg(theme::at(QStringLiteral("bg_hover")), theme::at(QStringLiteral("border"))));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(14, 10, 14, 10);
    lay->setSpacing(2);
    auto* v = new QLabel(value);
    v->setObjectName(QStringLiteral("card_value"));
    v->setStyleSheet(QStringLiteral("font-size:20px; font-weight:bold; background:transparent; border:none;color:%1;")
                         .arg(theme::at(accent ? QStringLiteral("accent") : QStringLiteral("text_primary"))));
    auto* c = new QLabel(label);
    c->setObjectName(QStringLiteral("card_label"));
    c->setStyleSheet(QStringLiteral("font-size:11px; color:%1; background:transparent; border:none;")
                         .arg(theme::at(QStringLiteral("text_secondary"))));
    lay->addWidget(v);
    lay->addWidget(c);
    return card;
}

void DashboardPage::refresh()
{
    // Tables and cards share this one result, so the figures on the cards and the rows below them
    // come from the same reading.
    const DashboardData d = dashboard_data(ss);
    using record_table::RowsOf;
    t_val->show_rows(
        RowsOf<StockValueRow>(d.valuation)
            .text([](const StockValueRow& r) { return r.label; })
            .formatted([](const StockValueRow& r) { return r.valuation.on_hand; }, dash_qty)
            .formatted([](const StockValueRow& r) { return r.valuation.avg_cost; }, dash_money)
            .formatted([](const StockValueRow& r) { return r.valuation.value; }, dash_money));
    t_low->show_rows(RowsOf<LowStockLine>(d.low)
                          .text([](const LowStockLine& r) { return r.label; })
                          .formatted([](const LowStockLine& r) { return r.on_hand; }, dash_qty)
                          .formatted([](const LowStockLine& r) { return r.reorder_level; }, dash_qty)
                          .formatted([](const LowStockLine& r) { return r.suggest; }, dash_qty));
    t_sales->show_rows(RowsOf<RegisterRow>(d.sales)
                            .text([](const RegisterRow& r) { return r.sale_no; })
                            .text([](const RegisterRow& r) { return r.sale_type; })
                            .text([](const RegisterRow& r) { return r.sale_date; })
                            .formatted([](const RegisterRow& r) { return r.subtotal; }, dash_money)
                            .formatted([](const RegisterRow& r) { return r.tax; }, dash_money)
                            .formatted([](const RegisterRow& r) { return r.total; }, dash_money)
                            .text([](const RegisterRow& r) { return dash_text(r.status); }));
    t_sup->show_rows(RowsOf<SupplierDue>(d.suppliers)
                          .text([](const SupplierDue& r) { return r.name; })
                          .text([](const SupplierDue& r) { return dash_text(r.phone); })
                          .formatted([](const SupplierDue& r) { return r.owe; }, dash_supplier_balance));
    t_cust->show_rows(RowsOf<CustomerBalance>(d.customers)
                           .text([](const CustomerBalance& r) { return r.name; })
                           .text([](const CustomerBalance& r) { return dash_text(r.phone); })
                           .formatted([](const CustomerBalance& r) { return r.credit_limit; }, dash_money)
                           .formatted([](const CustomerBalance& r) { return r.balance; }, dash_customer_balance));

    // The cards are rebuilt only once every table is filled.
    while (QLayoutItem* old = cards_row->takeAt(0)) {
        // The stretch at the end of the row is an item without a widget, hence the test. The
        // widget pointer is read before the item is deleted.
        if (QWidget* w = old->widget()) {
            w->setParent(nullptr);
            delete w;
        }
        delete old;
    }
    const DashboardCards& c = d.cards;
    cards_row->addWidget(make_card(QStringLiteral("Stock value"), fmt(c.stock_value), true));
    cards_row->addWidget(make_card(QStringLiteral("Items"), QString::number(c.items)));
    // The accent colour is used only while the count is above 0, so the card stands out when
    // something needs ordering.
    cards_row->addWidget(make_card(QStringLiteral("Low stock"), QString::number(c.low_stock), c.low_stock > 0));
    cards_row->addWidget(make_card(QStringLiteral("Counter receivable"), fmt(c.counter_receivable)));
    cards_row->addWidget(
        make_card(QStringLiteral("Supplier dues"), dash_supplier_figure(c.supplier_dues, c.supplier_advances)));
    cards_row->addWidget(make_card(QStringLiteral("Customer receivable"), fmt(c.customer_receivable)));
    cards_row->addWidget(make_card(QStringLiteral("Sales (all-time)"), fmt(c.sales_all_time)));
    // The stretch takes the remaining width and keeps the cards together at the left; the next
    // refresh removes it with them.
    cards_row->addStretch();
}

} // namespace store
