// A list that grows with the books is shown through a model (the kit's record
// table), never as a widget filled row by row: the society window over a
// society of 60 flats billed for two months with their receipts is walked page
// by page and tab by tab, and no item widget may hold more rows than a short
// fixed list does.

#include "tests/app/acting_users.h"
#include "app/services/dues/auto_billing_service.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/services/users/auth.h"
#include "core/books/account_tree.h"
#include "core/books/voucher_engine.h"
#include "tests/app/shell/society_window_support.h"

#include <QDate>
#include <QHash>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

constexpr int LONG_LISTS_FLATS = 60;
// More than any fixed list of the window holds, fewer than the flats.
constexpr int LONG_LISTS_MOST_ROWS = 40;

void bill_sixty_flats(const CompanyContext& c)
{
    const Actor system = Actor::for_system(QStringLiteral("test"));
    AccountTree tree(c.db, c.company_id);
    const qint64 bank = tree.add_ledger(QStringLiteral("Society Bank A/c"), QStringLiteral("Bank Accounts"));
    FlatsService flats = FlatsService(test_session(c.db, c.company_id)).acting_for(system);
    const OwnersService owners = OwnersService(test_session(c.db, c.company_id)).acting_for(system);
    for (int i = 0; i < LONG_LISTS_FLATS; ++i) {
        const QString no = QStringLiteral("A-%1").arg(101 + i);
        FlatFields f;
        f.tower = QStringLiteral("A");
        f.area_sqft = 600 + 10 * i;
        flats.add_flat_with_people(no, f, owners.add_owner({QStringLiteral("Owner of %1").arg(no)}), std::nullopt);
    }
    VoucherEngine engine(c.db, c.company_id, system);
    BillingRunService billing({c.db, c.company_id});
    const QString this_month = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
    const QString first = auto_billing::add_months(this_month, -1);
    billing.acting_for(system).save_schedule({{QStringLiteral("enabled"), 1},
                           {QStringLiteral("rate_per_sqft"), 3.5},
                           {QStringLiteral("area_basis"), QStringLiteral("CARPET")},
                           {QStringLiteral("default_amount"), 2500},
                           {QStringLiteral("gst_rate"), 18},
                           {QStringLiteral("billing_basis"), auto_billing::BASIS_ACCRUAL},
                           {QStringLiteral("anchor_period"), first}});
    for (const QString& period : {first, this_month})
        ASSERT_EQ(billing.acting_for(system).run_period(period, make_voucher_poster(CompanySession::through(engine))).status,
                  auto_billing::RUN_OK);
    QHash<qint64, qint64> ledger_of_flat;
    for (const FlatListRow& r : flats.list_flats(true))
        if (r.ledger_id)
            ledger_of_flat.insert(r.id, *r.ledger_id);
    for (const InvoiceRecord& inv : billing.billing.list_invoices())
        if (ledger_of_flat.contains(inv.flat_id))
            engine.post(engine.build_receipt(QDate::currentDate().toString(Qt::ISODate), ledger_of_flat.value(inv.flat_id),
                                             bank, inv.amount + inv.gst_amount, QStringLiteral("Maintenance")));
    billing.acting_for(system).save_schedule({{QStringLiteral("enabled"), 0}});
}

// "<class> <object name> (<rows> rows)" for every item widget of `root` with
// more rows than a fixed list holds.
QStringList long_item_widgets(const QWidget* root)
{
    QStringList out;
    const auto name = [](const QObject* o, int rows) -> QString {
        return QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName() +
               QStringLiteral(" (%1 rows)").arg(rows);
    };
    for (const QTableWidget* t : root->findChildren<QTableWidget*>())
        if (t->rowCount() > LONG_LISTS_MOST_ROWS)
            out << name(t, t->rowCount());
    for (const QTreeWidget* t : root->findChildren<QTreeWidget*>()) {
        int rows = 0;
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(t)); *it; ++it)
            ++rows;
        if (rows > LONG_LISTS_MOST_ROWS)
            out << name(t, rows);
    }
    for (const QListWidget* l : root->findChildren<QListWidget*>())
        if (l->count() > LONG_LISTS_MOST_ROWS)
            out << name(l, l->count());
    return out;
}

} // namespace

class LongListsTest : public SignedInWindowTest {};

TEST_F(LongListsTest, NoPageOrTabOfTheSocietyWindowFillsAWidgetRowByRowForAListThatGrows)
{
    RWAMainWindow* w = window_for(auth::ROLE_ADMIN, bill_sixty_flats);
    ASSERT_FALSE(HasFatalFailure());
    QStringList faults;
    const std::vector<PageEntry>& pages = w->pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        w->select_page(int(i));
        drain_events();
        // Tabs are often built on their first showing.
        for (QTabWidget* tabs : pages[i].widget->findChildren<QTabWidget*>())
            for (int t = 0; t < tabs->count(); ++t) {
                tabs->setCurrentIndex(t);
                drain_events();
            }
        for (const QString& fault : long_item_widgets(pages[i].widget))
            faults << pages[i].label + QStringLiteral(": ") + fault;
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
