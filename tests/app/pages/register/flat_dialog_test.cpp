// The flat dialog on a real company file: adding and editing units, their
// primary owner and tenant, the optional dates, stored values the form cannot
// show, the services' refusals, one transaction per save, permissions and
// audit entries.

#include "app/services/billing/auto_billing.h"
#include "app/pages/register/flat_dialog.h"
#include "app/pages/common/register_common.h"
#include "tests/app/pages/register_test_support.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/smart_date_edit.h"
#include "tests/app/pages/page_actor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Tests save through one of two helpers: save() where a message box is expected and its contents
// matter, and the free save_ok() where none may appear. Results are read back through the services
// or straight from the tables, not from the dialog.
class FlatDialogTest : public RegisterScreenTest {
protected:
    // Without an id the dialog adds a flat, with one it edits that flat. The parent decides the
    // acting user and must outlive the returned dialog, since it would otherwise delete a dialog
    // that the pointer also owns.
    std::unique_ptr<FlatDialog> open(std::optional<qint64> flat_id = std::nullopt, QWidget* parent = nullptr)
    {
        auto settings_service = settings();
        return std::make_unique<FlatDialog>(flats(), owners(), flat_id, acting_user_of(parent), parent, &settings_service);
    }
    // Saves and answers the message box the save may show.
    BoxSeen save(FlatDialog* d)
    {
        BoxSeen seen;
        answer_box(&seen);
        d->save();
        return seen;
    }
    // Reads the labels from the layout's rows and not from what is visible, so a row that was
    // merely hidden would still be listed; a label missing from the result means the row is not in
    // the form. Rows without a label widget are skipped. The page must contain a form layout, as
    // the lookup is used unchecked.
    QStringList form_labels(QWidget* tab_page) const
    {
        QStringList out;
        auto* form = tab_page->findChild<QFormLayout*>();
        for (int r = 0; r < form->rowCount(); ++r)
            if (auto* item = form->itemAt(r, QFormLayout::LabelRole))
                if (auto* label = qobject_cast<QLabel*>(item->widget()))
                    out << label->text();
        return out;
    }
};

// A save meant to succeed: no box, `saved` once, the dialog accepted.
bool save_ok(FlatDialog* d)
{
    // Built before save(), as it counts only later signals. No answer to a box is prepared here,
    // so use this only for saves that should show none.
    QSignalSpy spy(d, &FlatDialog::saved);
    d->save();
    return spy.count() == 1 && d->result() == QDialog::Accepted;
}

TEST_F(FlatDialogTest, AddWithOnlyANumberStoresDefaultsAndNoDates)
{
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Add Flat"));
    EXPECT_EQ(d->header_label()->text(), QStringLiteral("+ Add Flat"));
    EXPECT_FALSE(d->sale_deed_edit()->is_set());
    d->flat_no_edit()->setText(QStringLiteral("  A-101 "));
    ASSERT_TRUE(save_ok(d.get()));

    const auto rows = flats().list_flats();
    ASSERT_EQ(rows.size(), 1);
    const FlatListRow& f = rows[0];
    EXPECT_EQ(f.flat_no, QStringLiteral("A-101"));
    // On an add, a text left blank is stored as NULL. An edit that clears a text stores empty text
    // instead, as the edit test below checks.
    EXPECT_TRUE(f.block.isNull());
    EXPECT_TRUE(f.flat_type.isNull());
    EXPECT_FALSE(f.area_sqft.has_value());
    EXPECT_FALSE(f.built_up_area_sqft.has_value());
    EXPECT_EQ(f.parking_count, 0);
    EXPECT_EQ(f.occupation_status, QStringLiteral("OWNER_OCCUPIED"));
    EXPECT_EQ(f.bill_payer, QStringLiteral("OWNER"));
    // A date nobody set is stored as none, not as today.
    EXPECT_TRUE(f.sale_deed_date.isNull());
    EXPECT_TRUE(f.possession_date.isNull());
    EXPECT_FALSE(f.primary_owner_id.has_value());
    // Adding a flat also creates its ledger, without the form asking for one.
    EXPECT_TRUE(f.ledger_id.has_value());

    const auto log = audit();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].action, QStringLiteral("add_flat"));
    EXPECT_EQ(log[0].entity_id, f.id);
}

TEST_F(FlatDialogTest, RefusalsKeepTheDialogOpenAndWriteNothing)
{
    add_flat(QStringLiteral("A-101"));
    // The blank case of three spaces shows that the number is trimmed before it is checked. The
    // last case clashes with the flat added above.
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"", "Flat number is required."},
        {"   ", "Flat number is required."},
        {"A-101", "Flat 'A-101' already exists."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto d = open();
        QSignalSpy spy(d.get(), &FlatDialog::saved);
        d->flat_no_edit()->setText(QString::fromLatin1(c.typed));
        const BoxSeen box = save(d.get());
        EXPECT_EQ(box.title, QStringLiteral("Cannot save"));
        EXPECT_EQ(box.text, QString::fromUtf8(c.message));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(spy.count(), 0);
        EXPECT_NE(d->result(), QDialog::Accepted);
        // The field keeps exactly what was typed, spaces included, so the trimming applies to the
        // stored value and not to the field.
        EXPECT_EQ(d->flat_no_edit()->text(), QString::fromLatin1(c.typed));
    }
    // The one flat is the one added before the loop.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flats")), 1);
}

TEST_F(FlatDialogTest, OwnerOccupiedAndTenantedUnitsLinkTheirPeople)
{
    const qint64 asha = person(QStringLiteral("Asha"));
    const qint64 ravi = person(QStringLiteral("Ravi"));

    auto d = open();
    d->flat_no_edit()->setText(QStringLiteral("A-101"));
    select_combo_data(d->primary_owner_combo(), asha);
    ASSERT_TRUE(save_ok(d.get()));

    auto t = open();
    t->flat_no_edit()->setText(QStringLiteral("B-202"));
    // Asha is already the primary owner of A-101; one person may be that for several flats.
    select_combo_data(t->primary_owner_combo(), asha);
    select_combo_data(t->primary_tenant_combo(), ravi);
    select_combo_data(t->occupation_combo(), QStringLiteral("RENTED"));
    select_combo_data(t->bill_payer_combo(), QStringLiteral("TENANT"));
    ASSERT_TRUE(save_ok(t.get()));

    // Keyed by flat number, so the checks do not depend on the order of the list.
    QHash<QString, FlatListRow> by_no;
    for (const FlatListRow& f : flats().list_flats())
        by_no.insert(f.flat_no, f);
    EXPECT_EQ(by_no[QStringLiteral("A-101")].primary_owner_name, QStringLiteral("Asha"));
    EXPECT_TRUE(by_no[QStringLiteral("A-101")].primary_tenant_name.isNull());
    EXPECT_EQ(by_no[QStringLiteral("B-202")].primary_tenant_name, QStringLiteral("Ravi"));
    EXPECT_EQ(by_no[QStringLiteral("B-202")].occupation_status, QStringLiteral("RENTED"));
    EXPECT_EQ(by_no[QStringLiteral("B-202")].bill_payer, QStringLiteral("TENANT"));
    const auto links = flats().owners_for_flat(by_no[QStringLiteral("B-202")].id);
    // The two choices in the form become two link rows, with the owner listed before the tenant.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].role, QStringLiteral("OWNER"));
    EXPECT_EQ(links[1].role, QStringLiteral("TENANT"));
    EXPECT_TRUE(links[1].is_primary);
}

TEST_F(FlatDialogTest, ANewUnitWhosePersonCannotBeLinkedLeavesNothingBehind)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    // Compared with a count taken beforehand, because a new flat brings its own ledger and that
    // has to be undone too.
    const qint64 ledgers_before = count(QStringLiteral("SELECT COUNT(*) FROM ledgers"));
    // The trigger fails the save late. A link row needs the flat's id, so the flat is already
    // written when the tenant link is refused, and only a rollback of the whole save can remove
    // it.
    db->execute(QStringLiteral("CREATE TRIGGER refuse_tenant BEFORE INSERT ON rwa_flat_owners "
                               "WHEN NEW.role = 'TENANT' BEGIN SELECT RAISE(ABORT, 'tenant refused'); END"));
    // Committed so that the rollback of the failed save cannot take the trigger away with it.
    db->commit();

    auto d = open();
    d->flat_no_edit()->setText(QStringLiteral("C-303"));
    select_combo_data(d->primary_tenant_combo(), ravi);
    const BoxSeen box = save(d.get());
    // A database failure gives "Error" with the critical icon, unlike the services' own refusals,
    // which give "Cannot save" with a warning.
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flats")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers")), ledgers_before);

    // Once the cause is gone the same dialog saves: nothing half-made is in the way.
    db->execute(QStringLiteral("DROP TRIGGER refuse_tenant"));
    db->commit();
    // The form still holds C-303. Had the failed save left the flat behind, this one would be
    // refused because the number already exists.
    ASSERT_TRUE(save_ok(d.get()));
    EXPECT_EQ(flats().list_flats()[0].primary_tenant_name, QStringLiteral("Ravi"));
}

TEST_F(FlatDialogTest, EditLoadsTheUnitAndWritesWhatChanged)
{
    FlatFields f;
    f.block = QStringLiteral("A");
    f.tower = QStringLiteral("T1");
    f.floor = QStringLiteral("1");
    f.flat_type = QStringLiteral("2BHK");
    f.area_sqft = 1250;
    f.parking_count = 2;
    f.storage_no = QStringLiteral("ST-1");
    f.sale_deed_date = QStringLiteral("2015-06-30");
    const qint64 id = add_flat(QStringLiteral("A-101"), f);

    auto d = open(id);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Flat"));
    EXPECT_EQ(d->header_label()->text(), QStringLiteral("\u270E Edit Flat"));
    EXPECT_EQ(d->block_edit()->text(), QStringLiteral("A"));
    // The combo's entries follow FLAT_TYPES from index 0, so an index in the list is also the
    // index in the combo. Putting another entry in front would break this check.
    EXPECT_EQ(d->flat_type_combo()->currentIndex(), FlatDialog::FLAT_TYPES.indexOf(QStringLiteral("2BHK")));
    EXPECT_DOUBLE_EQ(d->area_box()->value(), 1250);
    EXPECT_EQ(d->parking_box()->value(), 2);
    EXPECT_TRUE(d->sale_deed_edit()->is_set());
    EXPECT_EQ(d->sale_deed_edit()->iso(), QStringLiteral("2015-06-30"));
    EXPECT_FALSE(d->possession_edit()->is_set());
    // Stops the test here when there is no note, because the next line dereferences it.
    ASSERT_NE(d->ledger_note(), nullptr);
    EXPECT_TRUE(d->ledger_note()->text().contains(QStringLiteral("<b>Flat A-101</b>")));

    d->flat_no_edit()->clear();    // a blank number keeps the stored one
    d->block_edit()->clear();      // a cleared text is stored as empty text
    d->tower_edit()->setText(QStringLiteral(" T2 "));
    // Unticking a date that the form did show removes the stored one. This differs from a stored
    // date the form could not read, which an edit keeps.
    d->sale_deed_edit()->set_checked(false);
    d->possession_edit()->set_date(QDate(2016, 1, 15));
    d->area_box()->setValue(0);    // no area
    ASSERT_TRUE(save_ok(d.get()));

    EXPECT_EQ(flat_column(id, "flat_no").toString(), QStringLiteral("A-101"));
    // Both checks are needed: NULL also reads as an empty string, so only the first shows that
    // empty text was stored.
    EXPECT_FALSE(flat_column(id, "block").isNull());
    EXPECT_EQ(flat_column(id, "block").toString(), QString());
    EXPECT_EQ(flat_column(id, "tower").toString(), QStringLiteral("T2"));
    // The floor was loaded and not edited, so it must come through the save as it was.
    EXPECT_EQ(flat_column(id, "floor").toString(), QStringLiteral("1"));
    EXPECT_TRUE(flat_column(id, "sale_deed_date").isNull());
    EXPECT_EQ(flat_column(id, "possession_date").toString(), QStringLiteral("2016-01-15"));
    EXPECT_TRUE(flat_column(id, "area_sqft").isNull());
    EXPECT_EQ(flat_column(id, "parking_count").toInt(), 2);

    const auto log = audit();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].action, QStringLiteral("update_flat"));
    const auto entry = AuditLogService(test_session(*db, cid)).detail(log[0].id);
    ASSERT_TRUE(entry && entry->after_json);
    // The entry records the changed fields only: the tower went from T1 to T2 and is there, the
    // floor stayed the same and is not. The match includes the space after the colon, so it also
    // depends on how the JSON is written.
    EXPECT_TRUE(entry->after_json->contains(QStringLiteral("\"tower\": \"T2\"")));
    EXPECT_FALSE(entry->after_json->contains(QStringLiteral("floor")));
}

TEST_F(FlatDialogTest, StoredValuesBeyondTheFormAreKeptByAnEdit)
{
    const qint64 id = add_flat(QStringLiteral("A-101"));
    // Written with SQL, past the service and the form, to get values that the widgets cannot all
    // hold or show exactly.
    db->execute(QStringLiteral("UPDATE rwa_flats SET area_sqft = 12345678.555, built_up_area_sqft = 3.14159, "
                               "parking_count = 15, flat_type = '3 BHK Corner', sale_deed_date = '30/06/2015' "
                               "WHERE id = ?"),
                {id});
    db->commit();

    auto d = open(id);
    EXPECT_EQ(d->parking_box()->value(), 15);
    EXPECT_EQ(d->flat_type_combo()->currentText(), QStringLiteral("3 BHK Corner"));
    EXPECT_FALSE(d->sale_deed_edit()->is_set()); // unreadable text shows as no date
    // One unrelated field is changed, so the save has something to write while the odd values stay
    // untouched.
    d->storage_edit()->setText(QStringLiteral("L-4"));
    ASSERT_TRUE(save_ok(d.get()));

    // A spin box rounds to its number of decimals, so writing the shown value back could turn
    // 3.14159 into something shorter. An untouched field has to keep its stored value and not take
    // the widget's.
    EXPECT_DOUBLE_EQ(flat_column(id, "area_sqft").toDouble(), 12345678.555);
    EXPECT_DOUBLE_EQ(flat_column(id, "built_up_area_sqft").toDouble(), 3.14159);
    EXPECT_EQ(flat_column(id, "parking_count").toInt(), 15);
    EXPECT_EQ(flat_column(id, "flat_type").toString(), QStringLiteral("3 BHK Corner"));
    // The form showed this date as not set, yet the text survives. The save therefore has to tell
    // a date that was never touched from one the user unticked.
    EXPECT_EQ(flat_column(id, "sale_deed_date").toString(), QStringLiteral("30/06/2015"));
    EXPECT_EQ(flat_column(id, "storage_no").toString(), QStringLiteral("L-4"));
}

TEST_F(FlatDialogTest, InactivePrimaryPeopleAreOfferedAndKept)
{
    const qint64 asha = person(QStringLiteral("Asha"));
    const qint64 ravi = person(QStringLiteral("Ravi"));
    // Meena stays active, which gives the owner list its three entries: the "not set" one, Meena,
    // and Asha as the current owner. Ravi is inactive and not this flat's owner, so he is not
    // offered there.
    person(QStringLiteral("Meena"));
    const qint64 id = add_flat(QStringLiteral("A-101"));
    link(id, asha, QStringLiteral("OWNER"));
    link(id, ravi, QStringLiteral("TENANT"));
    // Deactivated after linking, so the flat still points to two people whom the ordinary list of
    // active people would leave out.
    owners().deactivate_owner(asha);
    owners().deactivate_owner(ravi);

    auto d = open(id);
    EXPECT_EQ(d->primary_owner_combo()->currentText(), QStringLiteral("Asha (inactive)"));
    EXPECT_EQ(d->primary_tenant_combo()->currentText(), QStringLiteral("Ravi (inactive)"));
    // Active people are offered once each, the inactive current one once.
    EXPECT_EQ(d->primary_owner_combo()->count(), 3);
    d->block_edit()->setText(QStringLiteral("A"));
    ASSERT_TRUE(save_ok(d.get()));
    // Only the block was edited. A combo without the inactive person would have nothing to select,
    // and the save could then lose the pointer.
    EXPECT_EQ(flat_column(id, "primary_owner_id").toLongLong(), asha);
    EXPECT_EQ(flat_column(id, "primary_tenant_id").toLongLong(), ravi);
}

TEST_F(FlatDialogTest, TenantChoiceIsWrittenAndNotSetOwnerLeavesTheOwner)
{
    const qint64 asha = person(QStringLiteral("Asha"));
    const qint64 ravi = person(QStringLiteral("Ravi"));
    const qint64 id = add_flat(QStringLiteral("A-101"));
    link(id, asha, QStringLiteral("OWNER"));
    link(id, ravi, QStringLiteral("TENANT"));

    auto d = open(id);
    // The first entry means different things in the two combos: for the owner it leaves the stored
    // person in place, for the tenant it removes them.
    d->primary_owner_combo()->setCurrentIndex(0);  // (not set)
    d->primary_tenant_combo()->setCurrentIndex(0); // (none — owner-occupied)
    EXPECT_EQ(d->primary_tenant_combo()->currentText(), QStringLiteral("(none \u2014 owner-occupied)"));
    ASSERT_TRUE(save_ok(d.get()));
    EXPECT_EQ(flat_column(id, "primary_owner_id").toLongLong(), asha);
    EXPECT_TRUE(flat_column(id, "primary_tenant_id").isNull());
}

TEST_F(FlatDialogTest, DatesAreStoredAsIsoOrNoneBefore1990)
{
    const struct {
        QDate date;
        bool checked;
        const char* stored; // null: none
    } cases[] = {
        {QDate(2020, 2, 29), true, "2020-02-29"},
        {QDate(1990, 1, 1), true, "1990-01-01"},
        {QDate(1989, 12, 31), true, nullptr},
        {QDate(2020, 2, 29), false, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + (c.checked ? " set" : " unset"));
        auto d = open();
        // Each pass adds a flat to the same company file, and a repeated number would be refused,
        // so the passes use D-1 to D-4.
        d->flat_no_edit()->setText(QStringLiteral("D-%1").arg(++n));
        d->possession_edit()->set_date(c.date);
        // Has to come after set_date(), which ticks the date by itself, as the edit test shows by
        // storing a date without ticking it. In the other order the unticked case would be saved
        // as set.
        d->possession_edit()->set_checked(c.checked);
        EXPECT_EQ(d->possession_edit()->date_edit()->isEnabled(), c.checked);
        ASSERT_TRUE(save_ok(d.get()));
        // The numbers rise with each pass, so the last row of the list is the flat just saved.
        const QVariant stored = flats().list_flats().last().possession_date;
        if (c.stored)
            EXPECT_EQ(stored.toString(), QString::fromLatin1(c.stored));
        else
            EXPECT_TRUE(stored.toString().isEmpty());
    }
}

TEST_F(FlatDialogTest, RenameOfAUnitWithPostingsIsRefused)
{
    const qint64 id = add_flat(QStringLiteral("A-101"));
    // The posting is what blocks the rename, since the flat's ledger then has a transaction.
    post_to_flat(id, 500);
    auto d = open(id);
    d->flat_no_edit()->setText(QStringLiteral("A-102"));
    const BoxSeen box = save(d.get());
    EXPECT_EQ(box.title, QStringLiteral("Cannot save"));
    // Only the start of the message is compared, so its ending may change without failing this
    // test.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Cannot rename a flat whose ledger already has transactions")));
    EXPECT_EQ(flat_column(id, "flat_no").toString(), QStringLiteral("A-101"));
}

TEST_F(FlatDialogTest, AUnitThatIsGoneOpensEmptyAndIsRefusedOnSave)
{
    auto d = open(9999);
    // The title goes by whether an id was given and the header by whether a flat was loaded, so
    // for a missing flat the two disagree.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Flat"));
    EXPECT_EQ(d->header_label()->text(), QStringLiteral("+ Add Flat"));
    EXPECT_EQ(d->ledger_note(), nullptr);
    d->flat_no_edit()->setText(QStringLiteral("Z-1"));
    const BoxSeen box = save(d.get());
    EXPECT_EQ(box.text, QStringLiteral("Flat not found."));
    // A save with an id that matches nothing must not turn into an add, even with a valid number
    // typed in.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flats")), 0);
}

TEST_F(FlatDialogTest, APlotSocietyShowsPlotWordsAndHidesFloorAndType)
{
    // Set before the dialog is opened, because it picks its words and rows while it is being
    // built.
    settings().set_unit_type(QStringLiteral("PLOT"));
    settings().set_area_unit(QStringLiteral("SQYD"));
    FlatFields f;
    f.floor = QStringLiteral("G");
    f.flat_type = QStringLiteral("Shop");
    const qint64 id = add_flat(QStringLiteral("P-7"), f);

    auto d = open(id);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Plot"));
    // Tower becomes Phase, and there are no rows for Floor and Type.
    EXPECT_EQ(form_labels(d->tabs()->widget(0)),
              (QStringList{QStringLiteral("Plot Number *"), QStringLiteral("Block"), QStringLiteral("Phase"),
                           QStringLiteral("Built-up area (billed by)"), QStringLiteral("Carpet area")}));
    EXPECT_EQ(d->flat_no_edit()->placeholderText(), QStringLiteral("e.g. 12, B-7, S-201"));
    EXPECT_EQ(d->area_box()->suffix(), QStringLiteral(" sq yd"));
    d->block_edit()->setText(QStringLiteral("B"));
    ASSERT_TRUE(save_ok(d.get()));
    // The form had no field for either value, so a save has to leave both alone and not store them
    // as blank.
    EXPECT_EQ(flat_column(id, "floor").toString(), QStringLiteral("G"));
    EXPECT_EQ(flat_column(id, "flat_type").toString(), QStringLiteral("Shop"));
}

TEST_F(FlatDialogTest, AFlatSocietyShowsEveryBasicRow)
{
    auto d = open();
    // No billing schedule has been saved in this test, so the built-up area is the one marked when
    // nothing else was chosen.
    EXPECT_EQ(form_labels(d->tabs()->widget(0)),
              (QStringList{QStringLiteral("Flat Number *"), QStringLiteral("Block"), QStringLiteral("Tower"),
                           QStringLiteral("Floor"), QStringLiteral("Type"), QStringLiteral("Built-up area (billed by)"),
                           QStringLiteral("Carpet area")}));
    EXPECT_EQ(d->tabs()->tabText(1), QStringLiteral("Owner / Tenant"));
    EXPECT_EQ(d->occupation_combo()->itemText(0), QStringLiteral("Owner Occupied"));
    EXPECT_EQ(d->bill_payer_combo()->itemText(1), QStringLiteral("Tenant pays"));
    EXPECT_TRUE(d->built_up_box()->isVisibleTo(d.get()));
}

// The area the billing schedule bills by is offered, marked, and stored in
// the column the schedule reads.
TEST_F(FlatDialogTest, TheAreaTheScheduleBillsByIsOfferedAndStored)
{
    const struct {
        const char* basis;
        const char* first_label;
        const char* column;
    } cases[] = {{"BUILTUP", "Built-up area (billed by)", "built_up_area_sqft"},
                 {"CARPET", "Carpet area (billed by)", "area_sqft"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basis);
        // Saved before open(), since the dialog marks the billed area from the schedule it finds
        // then.
        BillingRunService({*db, cid}).acting_for(test_admin_actor()).save_schedule({{QStringLiteral("area_basis"), QString::fromLatin1(c.basis)}});
        auto d = open();
        const QStringList labels = form_labels(d->tabs()->widget(0));
        // Five rows come first, from the number to the type, so index 5 is the first area row, and
        // the billed area leads. value() gives empty text when the list is shorter, so a missing
        // row fails the comparison and does not crash.
        EXPECT_EQ(labels.value(5), QString::fromLatin1(c.first_label));
        d->flat_no_edit()->setText(QStringLiteral("Q-%1").arg(++n));
        QDoubleSpinBox* billed = QLatin1String(c.column) == QLatin1String("area_sqft") ? d->area_box()
                                                                                       : d->built_up_box();
        ASSERT_TRUE(billed->isVisibleTo(d.get()));
        billed->setValue(1250);
        ASSERT_TRUE(save_ok(d.get()));
        // The save does not hand back an id, so the flat is found by its number. n was raised when
        // the number was typed, so it still names the same flat here.
        const qint64 id = db->execute(QStringLiteral("SELECT id FROM rwa_flats WHERE flat_no = ?"),
                                      {QStringLiteral("Q-%1").arg(n)})
                              .scalar()
                              .toLongLong();
        EXPECT_DOUBLE_EQ(flat_column(id, c.column).toDouble(), 1250);
    }
}

TEST_F(FlatDialogTest, ARoleWithoutEditFlatsCannotSave)
{
    const qint64 id = add_flat(QStringLiteral("A-101"));
    // Declared before the dialog so that it is destroyed after it.
    auto window = host(QStringLiteral("auditor"));
    auto d = open(id, window.get());
    EXPECT_FALSE(d->save_button()->isEnabled());
    d->block_edit()->setText(QStringLiteral("Z"));
    QSignalSpy spy(d.get(), &FlatDialog::saved);
    // Goes past the disabled button to show that the save checks the permission itself. The block
    // typed above must not reach the table.
    const BoxSeen box = save(d.get());
    EXPECT_EQ(box.title, QStringLiteral("Not allowed"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(flat_column(id, "block").isNull());

    auto treasurer = host(QStringLiteral("treasurer"));
    auto ok = open(id, treasurer.get());
    // The expected value is taken from the role's own permission and not written out, so the test
    // follows a change in what a treasurer may do and checks only that the button agrees with it.
    EXPECT_EQ(ok->save_button()->isEnabled(), AuthSession(1, {}, QStringLiteral("treasurer")).can("edit_flats"));
}

} // namespace
