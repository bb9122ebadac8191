// The Asset Register screen offscreen on a real company file: both tabs, the
// asset and contract forms driven through their modal loops, the renewal
// banner, the audit entries, and what a role without "edit_assets" may do.

#include "app/shell/main_window.h"
#include "app/pages/office/amc_dialog.h"
#include "app/pages/office/amc_tab.h"
#include "app/pages/office/asset_dialog.h"
#include "app/pages/office/assets_page.h"
#include "app/pages/office/assets_tab.h"
#include "app/pages/common/register_common.h"
#include "app/services/users/audit.h"
#include "app/pages/common/record_list.h"
#include "tests/app/pages/permission_matrix.h"
#include "ui/kit/theme.h"
#include "tests/app/acting_users.h"
#include "tests/support/widget_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

using namespace pagetest;

namespace {

// Dates are written relative to today, so the contract states these tests expect hold on whatever
// day they run: day(-1) is yesterday, day(0) today. The ISO form is the text the service fields
// take.
QString day(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate); }

// Two identities are at work. Records are prepared through svc(), which acts as the test admin,
// while the page acts as the user signed in to host. Setup can therefore write freely, and what
// the page does can be told apart by its user name in the audit log.
class AssetsPageTest : public SocietyPageTest {
protected:
    AssetsService svc() const { return AssetsService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // The forms' rules for a user (one who may change assets by default).
    static RecordRules asset_rules(const Actor& actor = test_admin_actor())
    {
        // The forms take these rules separately from the service. A test can therefore pair the
        // admin's service with another actor's rules and see what the rules alone refuse.
        return society_rules(actor, auth::EDIT_ASSETS, QStringLiteral("asset"));
    }
    static RecordRules amc_rules()
    {
        return society_rules(test_admin_actor(), auth::EDIT_ASSETS, QStringLiteral("AMC contract"),
                             QStringLiteral("amc"), QStringLiteral("asset_amc"));
    }
    // Returns the new asset's id, which the contract, edit and delete calls need. Fields not
    // passed keep the defaults of AssetFields.
    qint64 asset(const QString& name, const QString& category = {}, double cost = 0) const
    {
        AssetFields f;
        f.name = name;
        f.category = category;
        f.purchase_cost = cost;
        return svc().add_asset(f);
    }
    // A default QString for start, end or vendor means the value is not given; one test leaves out
    // the start date this way.
    qint64 amc(qint64 asset_id, const QString& start, const QString& end, const QString& vendor = {}) const
    {
        AmcFields f;
        f.asset_id = asset_id;
        f.start_date = start;
        f.end_date = end;
        f.vendor_name = vendor;
        return svc().add_amc(f);
    }
    // The page inside a window signed in as role, shown.
    AssetsPage* open_page(const QString& role = QLatin1String(auth::ROLE_SECRETARY))
    {
        // The host comes first because the page's session is built for the actor signed in to it.
        // Records the page should list at once must be added before this call; later changes made
        // through svc() go behind the page's back.
        host = host_as(role);
        auto* page = new AssetsPage(test_session(*db, company, host_actor(host.get())), host.get());
        page->resize(1100, 700);
        show_and_wait(host.get());
        return page;
    }
    // Reads the log afresh at each call. The newest entry comes first, which the delete test
    // relies on when it indexes the list.
    QList<AuditEntry> audit() const { return AuditLogService(test_session(*db, company)).list(); }
    static int row_named(const QTableView* t, const QString& name)
    {
        // Matches on column 0 and returns the first hit, so names within one test should differ.
        // -1 means the name is not listed, which the delete test uses as its check that a row has
        // gone.
        for (int r = 0; r < held_rows(t); ++r)
            if (held_text(t, r, 0) == name)
                return r;
        return -1;
    }
    // The name must be in the table: row_named gives -1 for a missing one, which is no row to
    // select.
    static void select_row(QTableView* t, const QString& name) { t->setCurrentIndex(t->model()->index(row_named(t, name), 0)); }
    static QStringList names_in(const QTableView* t)
    {
        QStringList out;
        for (int r = 0; r < held_rows(t); ++r)
            out << held_text(t, r, 0);
        return out;
    }

    // Kept as a member so the page returned by open_page() outlives that call. Being a member of
    // the derived class, it is destroyed before the base part of the fixture.
    std::unique_ptr<TestSessionHost> host;
};

TEST_F(AssetsPageTest, TheAssetsTableShowsEachAssetWithItsContractState)
{
    // The costs 10 and 2 are chosen for the sort check below: compared as text, "10" would come
    // before "2".
    const qint64 lift = asset(QStringLiteral("Lift A"), QStringLiteral("Lift / Elevator"), 10);
    AssetEdit e;
    // Only the make is set, so the cell must show "Otis" alone, with no separator left hanging.
    // The pump gets both parts and shows them joined by " / ".
    e.make = QStringLiteral("Otis");
    svc().update_asset(lift, e);
    const qint64 pump = asset(QStringLiteral("Pump"), {}, 2);
    AssetEdit both;
    both.make = QStringLiteral("Kirloskar");
    both.model = QStringLiteral("KDS-135");
    svc().update_asset(pump, both);
    asset(QStringLiteral("CCTV"));
    const qint64 dg = asset(QStringLiteral("DG Set"));
    // One contract per state: the lift's ended yesterday (Expired), the pump's starts tomorrow
    // (Upcoming), and the DG set's is running but ends in 10 days (Expiring). CCTV gets none, for
    // "No AMC".
    amc(lift, day(-400), day(-1));
    amc(pump, day(1), day(300));
    amc(dg, day(-10), day(10));

    AssetsTab* tab = open_page()->assets_tab();
    auto* t = tab->table();
    ASSERT_EQ(held_rows(t), 4);
    EXPECT_EQ(tab->summary_label()->text(), QStringLiteral("4 asset(s)"));
    // Cells are looked up by asset name, so these checks do not depend on the order in which the
    // table lists its rows.
    const auto cell = [&](const QString& name, int col) { return held_text(t, row_named(t, name), col); };
    const auto colour = [&](const QString& name, int col) { return cell_colour(t, row_named(t, name), col); };
    EXPECT_EQ(cell("Lift A", AssetsTab::COL_MAKE_MODEL), QStringLiteral("Otis"));
    EXPECT_EQ(cell("Pump", AssetsTab::COL_MAKE_MODEL), QStringLiteral("Kirloskar / KDS-135"));
    EXPECT_EQ(cell("CCTV", AssetsTab::COL_MAKE_MODEL), QStringLiteral("\u2014"));
    EXPECT_EQ(cell("Lift A", AssetsTab::COL_STATUS), QStringLiteral("Active"));
    EXPECT_EQ(cell("CCTV", AssetsTab::COL_AMC), QStringLiteral("No AMC"));
    EXPECT_EQ(colour("CCTV", AssetsTab::COL_AMC), QColor(theme::THEME().value("text_dim")));
    EXPECT_EQ(cell("Lift A", AssetsTab::COL_AMC), QStringLiteral("Expired"));
    EXPECT_EQ(colour("Lift A", AssetsTab::COL_AMC), QColor(theme::THEME().value("danger")));
    EXPECT_EQ(cell("Pump", AssetsTab::COL_AMC), QStringLiteral("Upcoming"));
    EXPECT_EQ(cell("DG Set", AssetsTab::COL_AMC), QStringLiteral("Expiring"));
    EXPECT_EQ(colour("DG Set", AssetsTab::COL_AMC), QColor(theme::THEME().value("warning")));
    // An asset added without a cost shows a zero amount, not the dash used for a missing make and
    // model.
    EXPECT_EQ(cell("CCTV", AssetsTab::COL_COST), in_currency(QStringLiteral("\u00A4 0.00")));

    // Costs sort by value: 2 before 10.
    t->sortByColumn(AssetsTab::COL_COST, Qt::AscendingOrder);
    // CCTV and DG Set both cost 0 and fill rows 0 and 1 in either order, so only the rows after
    // them are checked: 2 (Pump), then 10 (Lift A).
    EXPECT_EQ(held_text(t, 2, AssetsTab::COL_NAME), QStringLiteral("Pump"));
    EXPECT_EQ(held_text(t, 3, AssetsTab::COL_NAME), QStringLiteral("Lift A"));
}

TEST_F(AssetsPageTest, TheCategoryFilterListsTrimmedCategoriesAndFallsBackWhenOneGoes)
{
    // The spaces around the category are deliberate: the filter must offer "Lift", and choosing it
    // must still find this asset.
    asset(QStringLiteral("Lift A"), QStringLiteral(" Lift "));
    const qint64 old = asset(QStringLiteral("Old pump"), QStringLiteral("Pump"));
    asset(QStringLiteral("Fan"));
    svc().deactivate_asset(old);
    AssetsTab* tab = open_page()->assets_tab();
    QComboBox* c = tab->category_filter();
    // Entry 0 stands for no filter, followed by Lift and Pump. Pump is listed although its only
    // asset is inactive, and Fan, which has no category, adds no entry.
    ASSERT_EQ(c->count(), 3);
    EXPECT_EQ(c->itemText(1), QStringLiteral("Lift"));
    EXPECT_EQ(c->itemText(2), QStringLiteral("Pump"));

    c->setCurrentIndex(1);
    EXPECT_EQ(names_in(tab->table()), QStringList{QStringLiteral("Lift A")});
    // The pump is inactive, so it appears under its category only once inactive assets are shown
    // too.
    tab->show_all_button()->setChecked(true);
    c->setCurrentIndex(2);
    EXPECT_EQ(held_text(tab->table(), 0, AssetsTab::COL_ACTIVE), QStringLiteral("No"));

    AssetEdit moved;
    moved.category = QStringLiteral("Motor");
    // This empties the category that is currently selected. The change goes through the service,
    // so the tab learns of it only from reload_categories().
    svc().update_asset(old, moved);
    tab->reload_categories();
    EXPECT_EQ(c->currentIndex(), 0);
    // Back on entry 0 with the show-all button still on, the table holds all three assets, the
    // inactive one included.
    EXPECT_EQ(held_rows(tab->table()), 3);
}

TEST_F(AssetsPageTest, DeletingAnAssetWithContractsDeactivatesItAndSaysSo)
{
    const qint64 lift = asset(QStringLiteral("Lift A"));
    amc(lift, day(-10), day(300));
    const qint64 fan = asset(QStringLiteral("Fan"));
    AssetsPage* page = open_page();
    AssetsTab* tab = page->assets_tab();

    ModalScript modals;
    // Answers are used in order and must be queued before on_delete(), which does not return until
    // its boxes are closed. Yes confirms the deletion; Ok closes the notice that the asset was
    // deactivated instead.
    modals.answer(QMessageBox::Yes);
    modals.answer(QMessageBox::Ok);
    select_row(tab->table(), QStringLiteral("Lift A"));
    tab->on_delete();
    ASSERT_EQ(modals.messages().size(), 2);
    EXPECT_EQ(modals.messages()[1].title, QStringLiteral("Deactivated"));
    EXPECT_FALSE(svc().get_asset(lift)->active);
    EXPECT_EQ(row_named(tab->table(), QStringLiteral("Lift A")), -1);
    // The contract of the deactivated asset stays in the other tab's table.
    EXPECT_EQ(held_rows(page->amc_tab()->table()), 1);

    // Fan has no contracts, so one answer is enough: it is really deleted, no notice follows, and
    // get_asset() finds nothing.
    modals.answer(QMessageBox::Yes);
    select_row(tab->table(), QStringLiteral("Fan"));
    tab->on_delete();
    EXPECT_FALSE(svc().get_asset(fan));
    // Only the two deletions made through the page are logged; the records added through svc()
    // left no entries. Fan was deleted last and so comes first.
    ASSERT_EQ(audit().size(), 2);
    EXPECT_EQ(audit()[0].action, QStringLiteral("delete_asset"));
    EXPECT_EQ(audit()[1].action, QStringLiteral("deactivate_asset"));
    EXPECT_EQ(audit()[1].summary, QStringLiteral("Lift A"));
    // The entry names the user signed in to the window, not the admin that svc() acts as.
    EXPECT_EQ(audit()[1].username, QStringLiteral("secretary_user"));
}

TEST_F(AssetsPageTest, EditWithoutARowSaysSoAndDeleteDoesNothing)
{
    asset(QStringLiteral("Lift A"));
    AssetsTab* tab = open_page()->assets_tab();
    ModalScript modals;
    tab->on_edit();
    tab->on_delete();
    // Lets queued events run before counting, so a box opened with a delay would be seen too. The
    // one box belongs to on_edit(); on_delete() without a row stays silent.
    QApplication::processEvents();
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen()[0].title, QStringLiteral("No asset selected"));
}

TEST_F(AssetsPageTest, AddingThroughTheFormAuditsTheNewAssetAndFeedsTheAmcTab)
{
    AssetsPage* page = open_page();
    ModalScript modals;
    // The script has to be in place before on_add(), because that call runs the form's modal loop
    // and the steps below are carried out inside it.
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<AssetDialog*>(w);
        EXPECT_EQ(d->header_label()->text(), QStringLiteral("+ New Asset"));
        EXPECT_FALSE(d->field<OptionalDateEdit>(QStringLiteral("purchase_date"))->is_set());
        d->field<QLineEdit>(QStringLiteral("name"))->setText(QStringLiteral("  "));
        d->save(); // refused by the service, stays open
        d->field<QLineEdit>(QStringLiteral("name"))->setText(QStringLiteral("Lift B"));
        d->field<QComboBox>(QStringLiteral("category"))->setCurrentText(QStringLiteral("  Rooftop lift "));
        d->field<QComboBox>(QStringLiteral("status"))->setCurrentIndex(1);
        d->save();
        d->save(); // a second Save edits what the first one added
    });
    // The refused save opens a message box on top of the form, so it needs its own handler.
    // Without one, nothing in this script would close that box.
    modals.on_message([](QWidget* w) { qobject_cast<QMessageBox*>(w)->accept(); });
    page->assets_tab()->on_add();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("Asset name is required."));

    const QVector<AssetRecord> all = svc().list_assets();
    ASSERT_EQ(all.size(), 1);
    // The category was typed with spaces around it and is stored trimmed. Index 1 of the status
    // box is stored as the code UNDER_REPAIR.
    EXPECT_EQ(all[0].category, QStringLiteral("Rooftop lift"));
    EXPECT_EQ(all[0].status, QStringLiteral("UNDER_REPAIR"));
    // One add, then the second Save is an edit of the same asset.
    QStringList actions;
    for (const AuditEntry& e : audit()) {
        actions << e.action;
        EXPECT_EQ(e.entity_id, all[0].id);
        EXPECT_EQ(e.summary, QStringLiteral("Lift B"));
    }
    // Sorted because the test is about which actions were logged, not about their order.
    actions.sort();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("add_asset"), QStringLiteral("update_asset")}));
    // The other tab's asset filter has picked up the new asset without the page being reopened.
    EXPECT_EQ(page->amc_tab()->asset_filter()->itemText(1), QStringLiteral("Lift B"));
}

TEST_F(AssetsPageTest, TheAssetFormKeepsWhatTheUserDidNotTouch)
{
    const qint64 id = asset(QStringLiteral("Lift A"));
    // Values written by other means: an unknown status and a date the form cannot show.
    db->execute(QStringLiteral("UPDATE rwa_assets SET status='DECOMMISSIONED', purchase_date='15/03/2024', "
                               "warranty_until='2030-01-31' WHERE id=?"),
                {id});
    db->commit();
    AssetDialog d(svc(), asset_rules(), id);
    // A status the form does not know is shown as it is stored. Falling back to a known entry
    // would overwrite it on the next save.
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("status"))->currentText(), QStringLiteral("DECOMMISSIONED"));
    EXPECT_FALSE(d.field<OptionalDateEdit>(QStringLiteral("purchase_date"))->is_set());
    EXPECT_EQ(d.field<OptionalDateEdit>(QStringLiteral("warranty_until"))->iso(), QStringLiteral("2030-01-31"));
    d.field<QPlainTextEdit>(QStringLiteral("notes"))->setPlainText(QStringLiteral("serviced"));
    // Clearing a date the form did show is a real edit and must store null. The purchase date also
    // looks unset, but the user left it alone, so its stored text must survive the same save.
    d.field<OptionalDateEdit>(QStringLiteral("warranty_until"))->set_checked(false);
    d.save();
    const AssetRecord a = *svc().get_asset(id);
    EXPECT_EQ(a.status, QStringLiteral("DECOMMISSIONED"));
    EXPECT_EQ(a.purchase_date, QStringLiteral("15/03/2024"));
    EXPECT_TRUE(a.warranty_until.isNull());
    EXPECT_EQ(a.notes, QStringLiteral("serviced"));
}

TEST_F(AssetsPageTest, SavingAnAssetDeletedMeanwhileSaysItNoLongerExists)
{
    const qint64 id = asset(QStringLiteral("Lift A"));
    // The form is opened while the asset still exists, and the deletion then happens behind it, as
    // when another user removes the record.
    AssetDialog d(svc(), asset_rules(), id);
    svc().delete_asset(id);
    ModalScript modals;
    d.save();
    QApplication::processEvents();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("This asset no longer exists."));
    // The failed save must not bring the asset back as a new record.
    EXPECT_EQ(svc().list_assets(false).size(), 0);
}

// ---- the AMC contracts tab ----------------------------------------------------

TEST_F(AssetsPageTest, TheBannerCountsLapsedAssetsNotRenewedContracts)
{
    const qint64 lift = asset(QStringLiteral("Lift A"));
    const qint64 pump = asset(QStringLiteral("Pump"));
    const qint64 dg = asset(QStringLiteral("DG Set"));
    // The lift's old contract ended 35 days ago, but its successor runs from day -34 to day 330,
    // so the lift counts neither as expired nor as expiring.
    amc(lift, day(-400), day(-35), QStringLiteral("Old Otis"));
    amc(lift, day(-34), day(330), QStringLiteral("Otis"));
    // Ended three days ago with nothing after it: this is the banner's one expired asset.
    amc(pump, day(-400), day(-3), QStringLiteral("Pumps & Co"));
    // A contract that ends today is still expiring, not expired. Stopgap starts in 5 days and ends
    // in 20, inside the 30-day window as well, yet the DG set is counted once.
    amc(dg, day(-300), day(0), QStringLiteral("Genset Care"));
    amc(dg, day(5), day(20), QStringLiteral("Stopgap"));

    AmcTab* tab = open_page()->amc_tab();
    EXPECT_EQ(tab->watch_label()->text(),
              QStringLiteral("\u23F0  1 AMC(s) expiring within 30 days  \u00B7  1 expired"));
    EXPECT_EQ(tab->summary_label()->text(), QStringLiteral("5 AMC contract(s)"));
    auto* t = tab->table();
    // Looks rows up by vendor, because an asset with several contracts has several rows.
    const auto status_of = [&](const QString& vendor) {
        for (int r = 0; r < held_rows(t); ++r)
            if (held_text(t, r, AmcTab::COL_VENDOR) == vendor)
                return held_text(t, r, AmcTab::COL_STATUS);
        return QString();
    };
    // The superseded contract still shows as expired in its row.
    EXPECT_EQ(status_of(QStringLiteral("Old Otis")), QStringLiteral("Expired"));
    EXPECT_EQ(status_of(QStringLiteral("Stopgap")), QStringLiteral("Upcoming"));

    // The asset filter narrows the table, never the banner.
    const QString banner = tab->watch_label()->text();
    tab->asset_filter()->setCurrentIndex(tab->asset_filter()->findText(QStringLiteral("Pump")));
    EXPECT_EQ(held_rows(t), 1);
    EXPECT_EQ(tab->summary_label()->text(), QStringLiteral("1 AMC contract(s)"));
    EXPECT_EQ(tab->watch_label()->text(), banner);
}

TEST_F(AssetsPageTest, AnOpenEndedContractIsSavedWithoutAnEndDate)
{
    const qint64 lift = asset(QStringLiteral("Lift A"));
    AssetsPage* page = open_page();
    AmcTab* tab = page->amc_tab();
    // The asset chosen in the filter becomes the one preselected in the new contract's form, which
    // the dialog script checks first.
    tab->asset_filter()->setCurrentIndex(1);
    ModalScript modals;
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<AmcDialog*>(w);
        EXPECT_EQ(d->field<QComboBox>(QStringLiteral("asset_id"))->currentText(), QStringLiteral("Lift A"));
        EXPECT_TRUE(d->field<OptionalDateEdit>(QStringLiteral("start_date"))->is_set());
        // A new form starts with today as its start date. Unticking the end date is what makes the
        // contract open-ended.
        d->field<OptionalDateEdit>(QStringLiteral("end_date"))->set_checked(false);
        d->field<QLineEdit>(QStringLiteral("vendor_name"))->setText(QStringLiteral("Otis"));
        d->field<QComboBox>(QStringLiteral("coverage"))->setCurrentIndex(3);
        d->save();
    });
    tab->on_add();
    const QVector<AmcRecord> all = svc().list_amcs();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].asset_id, lift);
    // No end date is stored as null, not as empty text or a far-off date, and the table shows it
    // as a dash.
    EXPECT_TRUE(all[0].end_date.isNull());
    EXPECT_EQ(all[0].start_date, day(0));
    EXPECT_EQ(all[0].coverage, QStringLiteral("LABOUR_ONLY"));
    EXPECT_EQ(held_text(tab->table(), 0, AmcTab::COL_END), QStringLiteral("\u2014"));
    // A contract without an end counts as Active rather than Expired, and the assets tab shows
    // this without being reloaded by the test.
    EXPECT_EQ(held_text(page->assets_tab()->table(), 0, AssetsTab::COL_AMC), QStringLiteral("Active"));
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("add_amc"));
    EXPECT_EQ(audit()[0].summary, QStringLiteral("Lift A \u00B7 Otis"));
}

TEST_F(AssetsPageTest, TheContractFormKeepsAStoredDateThatIsNotOneAndShowsAnInactiveAsset)
{
    const qint64 lift = asset(QStringLiteral("Lift A"));
    // The second, active asset gives the form something else to choose. If it dropped the inactive
    // lift from its list, saving could move the contract to Pump.
    asset(QStringLiteral("Pump"));
    const qint64 id = amc(lift, QString(), QStringLiteral("2030-03-31"));
    db->execute(QStringLiteral("UPDATE rwa_asset_amcs SET start_date='1st April' WHERE id=?"), {id});
    db->commit();
    svc().deactivate_asset(lift);

    // The third argument is the contract to edit. The fourth is the asset to preselect for a new
    // contract, so it stays empty here.
    AmcDialog d(svc(), amc_rules(), id, std::nullopt);
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("asset_id"))->currentText(), QStringLiteral("Lift A (inactive)"));
    EXPECT_FALSE(d.field<OptionalDateEdit>(QStringLiteral("start_date"))->is_set());
    EXPECT_EQ(d.field<OptionalDateEdit>(QStringLiteral("end_date"))->iso(), QStringLiteral("2030-03-31"));
    d.field<QLineEdit>(QStringLiteral("contract_ref"))->setText(QStringLiteral("AMC/2026/7"));
    d.save();
    const AmcRecord saved = *svc().get_amc(id);
    // The start date looked unset in the form but was not touched, so its odd text is written back
    // unchanged while the reference is updated.
    EXPECT_EQ(saved.start_date, QStringLiteral("1st April"));
    EXPECT_EQ(saved.contract_ref, QStringLiteral("AMC/2026/7"));
    EXPECT_EQ(saved.asset_id, lift);
}

TEST_F(AssetsPageTest, AContractEndingBeforeItStartsIsRefusedAndTheFormStaysOpen)
{
    const qint64 lift = asset(QStringLiteral("Lift A"));
    AmcDialog d(svc(), amc_rules(), std::nullopt, lift);
    // Fixed dates one day apart, 1 April and 31 March, test the smallest wrong order.
    d.field<OptionalDateEdit>(QStringLiteral("start_date"))->set_date(QDate(2026, 4, 1));
    d.field<OptionalDateEdit>(QStringLiteral("end_date"))->set_date(QDate(2026, 3, 31));
    ModalScript modals;
    d.save();
    QApplication::processEvents();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("Cannot save AMC"));
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("End date cannot be before the start date."));
    // With no record id the form is still adding, so a corrected save would create the contract
    // rather than look for one to edit.
    EXPECT_FALSE(d.record_id());
    EXPECT_TRUE(svc().list_amcs().isEmpty());
}

TEST_F(AssetsPageTest, DeletingAContractAsksFirstAndAuditsIt)
{
    const qint64 lift = asset(QStringLiteral("Lift A"));
    amc(lift, day(-10), day(100), QStringLiteral("Otis"));
    AssetsPage* page = open_page();
    AmcTab* tab = page->amc_tab();
    tab->table()->setCurrentIndex(tab->table()->model()->index(0, 0));
    ModalScript modals;
    modals.answer(QMessageBox::No);
    tab->on_delete();
    EXPECT_EQ(svc().list_amcs().size(), 1);
    modals.answer(QMessageBox::Yes);
    // The row is not selected again: answering No must leave both the contract and the selection
    // as they were.
    tab->on_delete();
    EXPECT_TRUE(svc().list_amcs().isEmpty());
    EXPECT_EQ(held_text(page->assets_tab()->table(), 0, AssetsTab::COL_AMC), QStringLiteral("No AMC"));
    // One entry for two attempts, since the refused deletion logs nothing.
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("delete_amc"));
}

// ---- roles without "edit_assets" -------------------------------------------------

QWidget* make_assets_filled(const PageEnv& env)
{
    // The records are written as the admin because the roles under test may not write. Only the
    // page below gets the case's own actor, and it is built last so that its tables start out
    // filled.
    AssetsService svc = AssetsService(test_session(env.db, env.company_id)).acting_for(test_admin_actor());
    AssetFields f;
    f.name = QStringLiteral("Lift A");
    const qint64 lift = svc.add_asset(f);
    // An asset id alone is enough here; the contract needs no dates to be listed and deleted.
    AmcFields c;
    c.asset_id = lift;
    svc.add_amc(c);
    auto* page = new AssetsPage(test_session(env.db, env.company_id, env.actor), env.host);
    // Rows are made current in both tabs because deleting without a row ends silently. The delete
    // cases would then stop before reaching the permission check.
    page->assets_tab()->table()->setCurrentIndex(page->assets_tab()->table()->model()->index(0, 0));
    page->amc_tab()->table()->setCurrentIndex(page->amc_tab()->table()->model()->index(0, 0));
    return page;
}

// The cast is unchecked and holds because every case below builds its page with
// make_assets_filled().
AssetsPage* as_assets_page(QWidget* w) { return static_cast<AssetsPage*>(w); }

// Two roles times four actions make eight cases. Each pairs a direct call of the handler with the
// button that leads to it, so a refusal is tested in the handler itself and not only through a
// disabled button.
std::vector<PermissionCase> asset_cases()
{
    const QString perm = QLatin1String(auth::EDIT_ASSETS);
    std::vector<PermissionCase> out;
    for (const char* role : {auth::ROLE_TREASURER, auth::ROLE_AUDITOR}) {
        const QString r = QLatin1String(role);
        out.push_back({"add_asset", perm, r, make_assets_filled, [](QWidget* w) { as_assets_page(w)->assets_tab()->on_add(); },
                       [](QWidget* w) { return QList<QWidget*>{as_assets_page(w)->assets_tab()->add_button()}; }});
        out.push_back({"delete_asset", perm, r, make_assets_filled, [](QWidget* w) { as_assets_page(w)->assets_tab()->on_delete(); },
                       [](QWidget* w) { return QList<QWidget*>{as_assets_page(w)->assets_tab()->delete_button()}; }});
        out.push_back({"add_amc", perm, r, make_assets_filled, [](QWidget* w) { as_assets_page(w)->amc_tab()->on_add(); },
                       [](QWidget* w) { return QList<QWidget*>{as_assets_page(w)->amc_tab()->add_button()}; }});
        out.push_back({"delete_amc", perm, r, make_assets_filled, [](QWidget* w) { as_assets_page(w)->amc_tab()->on_delete(); },
                       [](QWidget* w) { return QList<QWidget*>{as_assets_page(w)->amc_tab()->delete_button()}; }});
    }
    return out;
}

class AssetsPermissions : public PermissionMatrixTest {};
// The checks are in run_case() of the base class, so a further protected action on this page needs
// only another entry in asset_cases().
TEST_P(AssetsPermissions, RefusedWithASentenceAndNothingWritten) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(ReadOnlyRoles, AssetsPermissions, ::testing::ValuesIn(asset_cases()), permission_case_name);

TEST_F(AssetsPageTest, AReadOnlyRoleMayOpenTheFormsButNotSaveThem)
{
    const qint64 lift = asset(QStringLiteral("Lift A"));
    host = host_as(QLatin1String(auth::ROLE_AUDITOR));
    // Taken after the asset is added and before the form opens, so any difference at the end comes
    // from the form.
    const QString before = db_fingerprint();
    // The service still acts as the admin and would accept the change. The refusal must therefore
    // come from the auditor's rules given to the form.
    auto* d = new AssetDialog(svc(), asset_rules(host_actor(host.get())), lift, host.get());
    EXPECT_FALSE(d->save_button()->isEnabled());
    d->field<QPlainTextEdit>(QStringLiteral("notes"))->setPlainText(QStringLiteral("sneaky"));
    ModalScript modals;
    // Called directly although the button is disabled: save() has to check the permission itself
    // and explain the refusal.
    d->save();
    QApplication::processEvents();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("You do not have permission to change assets."));
    EXPECT_EQ(db_fingerprint(), before);
}

} // namespace

namespace {

TEST(SocietyPages, TheThreeRegistersAreRegisteredBetweenFacilitiesAndReports)
{
    QStringList made;
    for (const society_pages::Entry& r : society_pages::rows())
        if (r.make)
            made << r.label;
    const qsizetype assets = made.indexOf(QLatin1String(society_pages::ASSETS));
    // indexOf() gives -1 when the label is missing. Stopping here keeps mid() from being asked for
    // a position that does not exist.
    ASSERT_GE(assets, 0);
    EXPECT_EQ(made.mid(assets, 3), (QStringList{QStringLiteral("Assets"), QStringLiteral("Documents"),
                                                QStringLiteral("Vendors")}));
}

} // namespace
