// The flats page on a real company file: the list and its cells, tiles,
// filter, show-inactive, add / edit / deactivate / reactivate through the
// page, the plot wording, the unit settings dialog, permissions and the time
// a society of 300 flats takes to load and filter.

#include "app/pages/register/flat_dialog.h"
#include "app/pages/register/flats_page.h"
#include "app/pages/register/unit_settings_dialog.h"
#include "app/services/billing/auto_billing.h"
#include "tests/app/acting_users.h"
#include "tests/app/pages/register_test_support.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "tests/app/pages/page_actor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <iostream>

namespace {

using Col = FlatsPage::Column;

// Helpers shared by the tests below. They find a row by its flat number and not by position, so a
// check keeps its meaning after sorting, filtering or a reload.
class FlatsPageTest : public RegisterScreenTest {
protected:
    // The acting user is taken from the parent window: the permission test passes a window opened
    // for a role, the other tests pass none. The page holds the rows it last read, so flats must
    // be added before this call or be followed by refresh().
    std::unique_ptr<FlatsPage> make_page(QWidget* parent = nullptr)
    {
        AccountTree t = tree();
        return std::make_unique<FlatsPage>(test_session(*db, cid, acting_user_of(parent)), parent);
    }
    // A flat with no row gives a marker text. Several checks expect an empty cell, and without the
    // marker a missing row could pass for a blank one.
    QString cell(const FlatsPage& p, const QString& flat_no, int col) const
    {
        const int r = row_of(p.table(), flat_no);
        return r < 0 ? QStringLiteral("<no row>") : cell_text(p.table(), r, col);
    }
    // The row number is passed on unchecked, so the flat has to be in the table when this is
    // called.
    QColor colour_of(const FlatsPage& p, const QString& flat_no, int col) const
    {
        return cell_colour(p.table(), row_of(p.table(), flat_no), col);
    }
    // Makes the flat's row current, which is what on_edit, on_delete and on_reactivate act on. The
    // flat must have a row at that moment: an inactive one has none until inactive flats are
    // shown.
    void select(FlatsPage& p, const QString& flat_no)
    {
        p.table()->setCurrentIndex(p.table()->model()->index(row_of(p.table(), flat_no), 0));
    }
};

// Looks the colour up by its theme key, so the tests state the meaning of a colour (danger,
// success, warning) and hold when its shade is changed.
QColor theme_colour(const char* key) { return QColor(theme::THEME().value(QString::fromLatin1(key))); }

TEST_F(FlatsPageTest, AnEmptyRegisterReadsZeroEverywhere)
{
    auto page = make_page();
    EXPECT_EQ(page->title_label()->text(), QStringLiteral("Flats"));
    EXPECT_EQ(page->subtitle_label()->text(), QStringLiteral("All flats in the society. Each flat has its own "
                                                             "ledger under Sundry Debtors for maintenance billing."));
    EXPECT_EQ(shown_rows(page->table()), 0);
    EXPECT_EQ(page->summary_label()->text(), in_currency(QStringLiteral("0 flat(s)  \u00B7  Total outstanding: \u00A4 0.00")));
    // With no flats the occupied share is 0 of 0 and has to read 0%, so the page must handle the
    // zero divisor itself.
    const struct {
        bento::KPITile* tile;
        const char* label;
        QString value;
        const char* delta;
    } tiles[] = {
        {page->total_tile(), "TOTAL FLATS", QStringLiteral("0"), "active only"},
        {page->occupied_tile(), "OCCUPIED", QStringLiteral("0%"), "0 of 0"},
        {page->dues_tile(), "MAINTENANCE DUES", in_currency("\u00A4 0.00"), "0 flat(s) with dues"},
        {page->inactive_tile(), "INACTIVE", QStringLiteral("0"), "deactivated / archived"},
    };
    for (const auto& t : tiles) {
        // ASSERT and not EXPECT, because the next lines dereference the pointer; the empty hint
        // further down is guarded the same way.
        ASSERT_NE(t.tile, nullptr);
        EXPECT_EQ(t.tile->label_text(), QString::fromUtf8(t.label));
        EXPECT_EQ(t.tile->value_text(), t.value);
        EXPECT_EQ(t.tile->delta_text(), QString::fromUtf8(t.delta));
    }
    EXPECT_EQ(page->table_headers(),
              (QStringList{"Flat #", "Block", "Type", "Built-up area (sq ft)", "Owner", "Tenant", "Bill Payer",
                           "Outstanding", "Status"}));
    EXPECT_EQ(page->add_button()->text(), QStringLiteral("+ Add Flat"));
    ASSERT_NE(table_utils::empty_hint(page->table()), nullptr);
    EXPECT_EQ(table_utils::empty_hint(page->table())->text(),
              QStringLiteral("No flats to show. Click \u201c+ Add Flat\u201d to add one."));

    // Pointers to the page's methods let one loop run all three actions. Each one has its own
    // advice in the text, while title and icon are the same.
    const struct {
        void (FlatsPage::*action)();
        const char* text;
    } no_selection[] = {
        {&FlatsPage::on_edit, "Pick a row first, then click Edit."},
        {&FlatsPage::on_delete, "Pick a row first, then click Delete."},
        {&FlatsPage::on_reactivate, "Click 'Show inactive', pick the row to reactivate, then click Reactivate."},
    };
    for (const auto& c : no_selection) {
        BoxSeen box;
        // The answer is arranged before the action runs, since a message box is modal and the
        // action would not return until something closes it. What the box said is left in the
        // BoxSeen passed in.
        answer_box(&box);
        (page.get()->*c.action)();
        EXPECT_EQ(box.title, QStringLiteral("No flat selected"));
        EXPECT_EQ(box.text, QString::fromUtf8(c.text));
        EXPECT_EQ(box.icon, QMessageBox::Information);
    }
}

TEST_F(FlatsPageTest, RowsShowTheUnitItsPeopleBalanceAndStatus)
{
    const qint64 asha = person(QStringLiteral("Asha"));
    const qint64 ravi = person(QStringLiteral("Ravi"));
    FlatFields a;
    a.block = QStringLiteral("A");
    a.flat_type = QStringLiteral("2BHK");
    // Only the carpet area is given here, and it ends in exactly one half, as does C-303's 1251.5.
    // The pair shows how the area cell rounds once the schedule bills by carpet area.
    a.area_sqft = 1250.5;
    const qint64 a101 = add_flat(QStringLiteral("A-101"), a);
    FlatFields b;
    // A carpet area of zero beside a real built-up area: this flat shows an area under one basis
    // and a blank cell under the other.
    b.area_sqft = 0;
    b.built_up_area_sqft = 1100;
    b.bill_payer = QStringLiteral("TENANT");
    const qint64 b202 = add_flat(QStringLiteral("B-202"), b);
    FlatFields c;
    c.occupation_status = QStringLiteral("VACANT");
    c.area_sqft = 1251.5;
    const qint64 c303 = add_flat(QStringLiteral("C-303"), c);
    link(a101, asha);
    link(b202, asha);
    // No occupation status is set on B-202. With a tenant linked it is expected to read Rented,
    // while A-101, with an owner alone, reads Owner-Occupied.
    link(b202, ravi, QStringLiteral("TENANT"));
    // A positive posting is money the flat owes and a negative one is an advance, so the three
    // flats cover a debt, a credit and a balance just large enough to be shown.
    post_to_flat(a101, 2360);
    post_to_flat(b202, -1500);
    post_to_flat(c303, 0.02);

    auto page = make_page();
    ASSERT_EQ(shown_rows(page->table()), 3);
    EXPECT_EQ(cell(*page, "A-101", Col::COL_BLOCK), QStringLiteral("A"));
    EXPECT_EQ(cell(*page, "A-101", Col::COL_TYPE), QStringLiteral("2BHK"));
    // The area column is the one billed: the built-up area unless the
    // schedule bills by carpet area, and its header says which.
    EXPECT_EQ(page->table()->model()->headerData(Col::COL_AREA, Qt::Horizontal).toString(),
              QStringLiteral("Built-up area (sq ft)"));
    // No built-up area was entered for this flat. The cell stays blank and does not fall back on
    // the carpet area of 1250.5, which would be a figure the society does not bill by.
    EXPECT_EQ(cell(*page, "A-101", Col::COL_AREA), QString());
    EXPECT_EQ(cell(*page, "B-202", Col::COL_AREA), QStringLiteral("1,100"));
    EXPECT_EQ(cell(*page, "C-303", Col::COL_AREA), QString());
    EXPECT_EQ(cell(*page, "A-101", Col::COL_OWNER), QStringLiteral("Asha"));
    // A missing person is shown as a dash, unlike a missing area, which is blank. The filter test
    // relies on this dash being real cell text.
    EXPECT_EQ(cell(*page, "A-101", Col::COL_TENANT), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(*page, "C-303", Col::COL_OWNER), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(*page, "B-202", Col::COL_TENANT), QStringLiteral("Ravi"));
    EXPECT_EQ(cell(*page, "B-202", Col::COL_PAYER), QStringLiteral("Tenant"));
    EXPECT_EQ(cell(*page, "A-101", Col::COL_PAYER), QStringLiteral("Owner"));

    EXPECT_EQ(cell(*page, "A-101", Col::COL_OUTSTANDING), in_currency(QStringLiteral("\u00A4 2,360.00")));
    EXPECT_EQ(colour_of(*page, "A-101", Col::COL_OUTSTANDING), theme_colour("danger"));
    // The sign is not printed: a credit shows its plain amount with "(advance)" after it, and the
    // colour changes from danger to success.
    EXPECT_EQ(cell(*page, "B-202", Col::COL_OUTSTANDING), in_currency(QStringLiteral("\u00A4 1,500.00 (advance)")));
    EXPECT_EQ(colour_of(*page, "B-202", Col::COL_OUTSTANDING), theme_colour("success"));
    EXPECT_EQ(cell(*page, "C-303", Col::COL_OUTSTANDING), in_currency(QStringLiteral("\u00A4 0.02")));

    EXPECT_EQ(cell(*page, "A-101", Col::COL_STATUS), QStringLiteral("Owner-Occupied"));
    EXPECT_EQ(cell(*page, "B-202", Col::COL_STATUS), QStringLiteral("Rented"));
    EXPECT_EQ(cell(*page, "C-303", Col::COL_STATUS), QStringLiteral("Vacant"));
    EXPECT_EQ(colour_of(*page, "C-303", Col::COL_STATUS), theme_colour("warning"));
    // The warning colour marks the status cell alone and must not spread over the rest of the row.
    EXPECT_NE(colour_of(*page, "C-303", Col::COL_BLOCK), theme_colour("warning"));

    // The total adds up only what is owed: 2,360.00 + 0.02 = 2,360.02. Taking off B-202's advance
    // of 1,500 would give 860.02 and hide part of the dues.
    EXPECT_EQ(page->summary_label()->text(),
              in_currency(QStringLiteral("3 flat(s)  \u00B7  Total outstanding: \u00A4 2,360.02")));
    EXPECT_EQ(page->dues_tile()->value_text(), in_currency(QStringLiteral("\u00A4 2,360.02")));
    EXPECT_EQ(page->dues_tile()->delta_text(), QStringLiteral("2 flat(s) with dues"));
    // The rented flat counts as occupied along with the owner-occupied one: 2 of 3 is 66.7%, shown
    // as 67%.
    EXPECT_EQ(page->occupied_tile()->value_text(), QStringLiteral("67%"));
    EXPECT_EQ(page->occupied_tile()->delta_text(), QStringLiteral("2 of 3"));

    // The schedule is changed behind the page's back, so refresh() has to read the area basis
    // again and update the column header as well as the cells.
    BillingRunService({*db, cid}).acting_for(test_admin_actor()).save_schedule({{QStringLiteral("area_basis"), QStringLiteral("CARPET")}});
    page->refresh();
    EXPECT_EQ(page->table()->model()->headerData(Col::COL_AREA, Qt::Horizontal).toString(),
              QStringLiteral("Carpet area (sq ft)"));
    // Halves round to the even neighbour: 1250.5 becomes 1,250 and 1251.5 becomes 1,252. Rounding
    // halves up would show 1,251 for the first.
    EXPECT_EQ(cell(*page, "A-101", Col::COL_AREA), QStringLiteral("1,250"));
    // A stored zero counts as no area and leaves the cell blank.
    EXPECT_EQ(cell(*page, "B-202", Col::COL_AREA), QString());
    EXPECT_EQ(cell(*page, "C-303", Col::COL_AREA), QStringLiteral("1,252"));
    page->resize(1366 - 220, 768 - 40);
    page->show();
    save_theme_shots(page.get(), QStringLiteral("flats_carpet_rows"));

    // Ascending by Outstanding: the advance first, the largest amount owed last.
    page->table()->sortByColumn(Col::COL_OUTSTANDING, Qt::AscendingOrder);
    // The order follows the signed balance: -1500, 0.02, 2360. Sorting the shown text would put
    // C-303 first, because "0.02" comes before "1,500.00 (advance)".
    EXPECT_EQ(column_texts(page->table(), Col::COL_NO), (QStringList{"B-202", "C-303", "A-101"}));
    // The selected id follows its row through sorting.
    select(*page, QStringLiteral("C-303"));
    EXPECT_EQ(page->selected_flat_id(), c303);
}

TEST_F(FlatsPageTest, TinyBalancesShowNothingAndTheOccupancyRoundsHalfToEven)
{
    // One of eight is 12.5% and reads 12%, three of eight is 37.5% and reads 38%: a half goes to
    // the even number. Rounding up would make the first 13%, and cutting off would make the second
    // 37%.
    const struct {
        int occupied;
        const char* percent;
    } cases[] = {{1, "12%"}, {3, "38%"}, {8, "100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.occupied);
        // The cases share one company file, so the flats of the case before are removed; otherwise
        // the tile would not read "of 8".
        db->execute(QStringLiteral("DELETE FROM rwa_flats"));
        db->commit();
        for (int i = 0; i < 8; ++i) {
            FlatFields f;
            // The first c.occupied flats are occupied and the rest are vacant.
            f.occupation_status = i < c.occupied ? QStringLiteral("OWNER_OCCUPIED") : QStringLiteral("VACANT");
            add_flat(QStringLiteral("F-%1-%2").arg(c.occupied).arg(i), f);
        }
        auto page = make_page();
        EXPECT_EQ(page->occupied_tile()->value_text(), QString::fromLatin1(c.percent));
        EXPECT_EQ(page->occupied_tile()->delta_text(), QStringLiteral("%1 of 8").arg(c.occupied));
    }
    // The eight flats of the last case are still there, and one of them is given the tiny balance.
    const qint64 id = flats().list_flats().first().id;
    post_to_flat(id, 0.01);
    auto page = make_page();
    // 0.01 is left blank and not counted as dues, while the rows test expects 0.02 to be shown and
    // counted. The limit therefore lies between the two.
    EXPECT_EQ(cell(*page, flats().list_flats().first().flat_no, Col::COL_OUTSTANDING), QString());
    EXPECT_EQ(page->dues_tile()->delta_text(), QStringLiteral("0 flat(s) with dues"));
}

TEST_F(FlatsPageTest, TheFilterMatchesShownTextAndSurvivesAReload)
{
    const qint64 asha = person(QStringLiteral("Asha Rao"));
    const qint64 a203 = add_flat(QStringLiteral("A-203"));
    add_flat(QStringLiteral("B-101"));
    const qint64 c1 = add_flat(QStringLiteral("C-1"));
    link(a203, asha);
    // The tenant turns A-203 to Rented and fills its last empty person cell, so neither
    // "owner-occ" nor the dash matches it below.
    link(a203, person(QStringLiteral("Ravi")), QStringLiteral("TENANT"));
    // A credit puts the word "advance" into C-1's outstanding cell and into no other row.
    post_to_flat(c1, -200);

    auto page = make_page();
    // Kept to show that filtering hides rows but leaves the totals of the whole list as they were.
    const QString summary = page->summary_label()->text();
    // Spaces around the typed text and the case of letters are ignored, and any shown cell may
    // match: flat number, owner, outstanding or status. An empty filter brings every row back.
    const struct {
        const char* needle;
        QStringList visible;
    } cases[] = {
        {"  a-203 ", {"A-203"}},
        {"ASHA", {"A-203"}},
        {"advance", {"C-1"}},
        {"\u2014", {"B-101", "C-1"}},
        {"owner-occ", {"B-101", "C-1"}},
        {"rented", {"A-203"}},
        {"nothing like it", {}},
        {"", {"A-203", "B-101", "C-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        page->filter_edit()->setText(QString::fromUtf8(c.needle));
        // The last argument leaves out the rows that the filter has hidden.
        EXPECT_EQ(column_texts(page->table(), Col::COL_NO, true), c.visible);
        EXPECT_EQ(page->summary_label()->text(), summary);
    }
    page->filter_edit()->setText(QStringLiteral("b-1"));
    add_flat(QStringLiteral("B-102"));
    // The reload must apply the typed filter again to the new rows: B-102 appears because it
    // matches "b-1", while A-203 and C-1 stay hidden.
    page->refresh();
    EXPECT_EQ(column_texts(page->table(), Col::COL_NO, true), (QStringList{"B-101", "B-102"}));
}

TEST_F(FlatsPageTest, DeactivateAndReactivateThroughThePage)
{
    const qint64 a = add_flat(QStringLiteral("A-101"));
    add_flat(QStringLiteral("B-202"));
    auto page = make_page();
    // The page itself is never shown in this test, so isVisible() would be false whatever the
    // button's state. isVisibleTo() tells whether the button would appear along with the page.
    EXPECT_FALSE(page->reactivate_button()->isVisibleTo(page.get()));

    // Declined: nothing changes.
    select(*page, QStringLiteral("A-101"));
    BoxSeen asked;
    answer_box(&asked, QMessageBox::No);
    page->on_delete();
    EXPECT_EQ(asked.title, QStringLiteral("Delete flat?"));
    EXPECT_TRUE(asked.text.startsWith(QStringLiteral("Deactivate flat A-101?\n\nThe flat will be hidden")));
    // Read from the company file and not from the table, so it shows that declining wrote nothing.
    EXPECT_EQ(flat_column(a, "active").toInt(), 1);

    select(*page, QStringLiteral("A-101"));
    answer_box(&asked, QMessageBox::Yes);
    page->on_delete();
    EXPECT_EQ(flat_column(a, "active").toInt(), 0);
    // The test does not call refresh() here: on_delete has to reload the list itself after the
    // change.
    EXPECT_EQ(column_texts(page->table(), Col::COL_NO), (QStringList{"B-202"}));
    // The tile reads 0 although A-101 is now inactive, because the list leaves inactive flats out.
    // Once they are shown it reads 1, and the total goes from the one active flat to 2.
    EXPECT_EQ(page->inactive_tile()->value_text(), QStringLiteral("0"));

    page->show_inactive_button()->click();
    EXPECT_TRUE(page->reactivate_button()->isVisibleTo(page.get()));
    EXPECT_EQ(cell(*page, "A-101", Col::COL_STATUS), QStringLiteral("Inactive"));
    EXPECT_EQ(colour_of(*page, "A-101", Col::COL_STATUS), theme_colour("text_dim"));
    EXPECT_TRUE(page->summary_label()->text().endsWith(QStringLiteral("  \u00B7  showing inactive too")));
    EXPECT_EQ(page->total_tile()->delta_text(), QStringLiteral("showing inactive too"));
    EXPECT_EQ(page->inactive_tile()->value_text(), QStringLiteral("1"));
    EXPECT_EQ(page->total_tile()->value_text(), QStringLiteral("2"));

    select(*page, QStringLiteral("A-101"));
    // No answer is arranged before this call: reactivating, unlike deactivating, is expected to go
    // ahead without a question.
    page->on_reactivate();
    EXPECT_EQ(flat_column(a, "active").toInt(), 1);
    // The status goes back to the occupation that was hidden behind "Inactive" while the flat was
    // off.
    EXPECT_EQ(cell(*page, "A-101", Col::COL_STATUS), QStringLiteral("Owner-Occupied"));

    // audit() gives the newest entry first, so prepending puts them in the order they happened.
    // Just two are expected: the declined attempt leaves no entry.
    QStringList actions;
    for (const AuditEntry& e : audit())
        actions.prepend(e.action + QStringLiteral(" ") + e.summary);
    EXPECT_EQ(actions, (QStringList{"deactivate_flat Deactivated flat A-101", "reactivate_flat Reactivated flat A-101"}));
}

TEST_F(FlatsPageTest, AddAndEditGoThroughTheFlatDialog)
{
    auto page = make_page();
    // Set before adding, so the new flat has to turn up in a list that is already filtered.
    page->filter_edit()->setText(QStringLiteral("a-"));
    // The steps are registered first and run while the dialog is open, because on_add does not
    // return until the dialog closes.
    when_modal<FlatDialog>([](FlatDialog* d) {
        EXPECT_FALSE(d->is_edit());
        d->flat_no_edit()->setText(QStringLiteral("A-7"));
        d->save();
    });
    page->on_add();
    EXPECT_EQ(column_texts(page->table(), Col::COL_NO, true), (QStringList{"A-7"}));

    // A double click opens the row's unit; cancelling writes nothing.
    page->filter_edit()->clear();
    const int row = row_of(page->table(), QStringLiteral("A-7"));
    // Stays empty if the dialog never opens or opens without a flat, and either way the comparison
    // with the real id fails.
    std::optional<qint64> opened;
    when_modal<FlatDialog>([&opened](FlatDialog* d) {
        opened = d->existing() ? std::optional<qint64>(d->existing()->id) : std::nullopt;
        d->block_edit()->setText(QStringLiteral("Q"));
        d->reject();
    });
    // Emitting the signal by hand does not move the current row as a real double click would, so
    // the row is chosen first.
    page->table()->setCurrentIndex(page->table()->model()->index(row, Col::COL_TYPE));
    Q_EMIT page->table()->doubleClicked(page->table()->model()->index(row, Col::COL_TYPE));
    EXPECT_EQ(opened, flats().list_flats().first().id);
    // The "Q" typed before cancelling must not have reached the list.
    EXPECT_EQ(cell(*page, "A-7", Col::COL_BLOCK), QString());

    when_modal<FlatDialog>([](FlatDialog* d) {
        d->block_edit()->setText(QStringLiteral("A"));
        d->save();
    });
    // A-7's row is still the current one after the cancelled dialog, so on_edit opens the same
    // flat without a new selection.
    page->on_edit();
    EXPECT_EQ(cell(*page, "A-7", Col::COL_BLOCK), QStringLiteral("A"));
}

TEST_F(FlatsPageTest, APlotSocietySpeaksOfPlotsWhereTheUnitIsNamed)
{
    // Written in small letters on purpose: the setting has to be understood whatever its case.
    settings().set_unit_type(QStringLiteral("plot"));
    settings().set_area_unit(QStringLiteral("SQM"));
    auto page = make_page();
    EXPECT_EQ(page->title_label()->text(), QStringLiteral("Plots"));
    EXPECT_EQ(page->table()->model()->headerData(Col::COL_NO, Qt::Horizontal).toString(), QStringLiteral("Plot #"));
    EXPECT_EQ(page->table()->model()->headerData(Col::COL_AREA, Qt::Horizontal).toString(), QStringLiteral("Built-up area (sq m)"));
    EXPECT_EQ(page->add_button()->text(), QStringLiteral("+ Add Plot"));
    EXPECT_EQ(table_utils::empty_hint(page->table())->text(),
              QStringLiteral("No plots to show. Click \u201c+ Add Plot\u201d to add one."));
    EXPECT_TRUE(page->filter_edit()->placeholderText().contains(QStringLiteral("plot no")));
    EXPECT_EQ(page->total_tile()->label_text(), QStringLiteral("TOTAL PLOTS"));
    // The summary line says "flat(s)" in a plot society too; only the places checked above follow
    // the unit type.
    EXPECT_TRUE(page->summary_label()->text().contains(QStringLiteral("flat(s)")));
    BoxSeen box;
    answer_box(&box);
    page->on_edit();
    EXPECT_EQ(box.title, QStringLiteral("No plot selected"));
}

TEST_F(FlatsPageTest, UnitSettingsFallbackDialogRelabelsThePage)
{
    auto page = make_page();
    when_modal<UnitSettingsDialog>([](UnitSettingsDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Society Settings"));
        EXPECT_EQ(d->unit_type_combo()->currentData().toString(), QStringLiteral("FLAT"));
        EXPECT_EQ(d->area_unit_combo()->currentText(), QStringLiteral("sq ft"));
        d->unit_type_combo()->setCurrentIndex(1);
        // Found by its stored code, so the test depends neither on the order of the list nor on
        // the label shown for it.
        d->area_unit_combo()->setCurrentIndex(d->area_unit_combo()->findData(QStringLiteral("ACRE")));
        d->save();
    });
    page->on_settings();
    EXPECT_EQ(settings().unit_type(), QStringLiteral("PLOT"));
    EXPECT_EQ(settings().area_unit(), QStringLiteral("ACRE"));
    // The page takes up the new wording as soon as the dialog has saved, with no refresh() from
    // the test.
    EXPECT_EQ(page->title_label()->text(), QStringLiteral("Plots"));
    EXPECT_EQ(page->add_button()->text(), QStringLiteral("+ Add Plot"));
    EXPECT_EQ(page->table()->model()->headerData(Col::COL_AREA, Qt::Horizontal).toString(), QStringLiteral("Built-up area (acre)"));
    // The tile label keeps the wording it was built with.
    EXPECT_EQ(page->total_tile()->label_text(), QStringLiteral("TOTAL FLATS"));
}

TEST_F(FlatsPageTest, UnitSettingsDialogPreselectsAndWritesBoth)
{
    // Known codes are recognised in any case. An unset value and an unknown one such as VILLA or
    // HECTARE both fall back to flats and square feet.
    const struct {
        const char* stored_type; // null: unset
        const char* stored_area;
        const char* type_shown;
        const char* area_shown;
    } cases[] = {
        {"plot", "sqm", "Plots (plot owners association)", "sq m"},
        {nullptr, nullptr, "Flats (apartments / units)", "sq ft"},
        {"VILLA", "HECTARE", "Flats (apartments / units)", "sq ft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type_shown);
        db->execute(QStringLiteral("DELETE FROM rwa_settings"));
        db->commit();
        if (c.stored_type) {
            settings().set(QStringLiteral("society.unit_type"), QString::fromLatin1(c.stored_type));
            settings().set(QStringLiteral("society.area_unit"), QString::fromLatin1(c.stored_area));
        }
        UnitSettingsDialog d(settings(), test_admin_actor());
        EXPECT_EQ(d.unit_type_combo()->currentText(), QString::fromLatin1(c.type_shown));
        EXPECT_EQ(d.area_unit_combo()->currentText(), QString::fromLatin1(c.area_shown));
        QSignalSpy spy(&d, &UnitSettingsDialog::saved);
        // Saved without touching a field. Both settings are still written with the codes of the
        // choices shown, so an unknown stored value is replaced by the default one.
        d.save();
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(settings().get(QStringLiteral("society.unit_type")), d.unit_type_combo()->currentData().toString());
        EXPECT_EQ(settings().get(QStringLiteral("society.area_unit")), d.area_unit_combo()->currentData().toString());
    }
    // Starting from no settings at all, cancelling must leave the key absent and not even store a
    // default.
    db->execute(QStringLiteral("DELETE FROM rwa_settings"));
    db->commit();
    UnitSettingsDialog cancelled(settings(), test_admin_actor());
    cancelled.unit_type_combo()->setCurrentIndex(1);
    cancelled.reject();
    EXPECT_FALSE(settings().get(QStringLiteral("society.unit_type")).has_value());
}

TEST_F(FlatsPageTest, ARoleWithoutEditFlatsIsRefused)
{
    const qint64 a = add_flat(QStringLiteral("A-101"));
    auto window = host(QStringLiteral("auditor"));
    auto page = make_page(window.get());
    for (QPushButton* b : {page->add_button(), page->delete_button(), page->reactivate_button()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(page->edit_button()->isEnabled()); // opens read-only

    select(*page, QStringLiteral("A-101"));
    // The actions are called directly because a disabled button ignores clicks. Each action has to
    // check the permission itself and refuse before it opens a dialog or asks a question.
    for (void (FlatsPage::*action)() : {&FlatsPage::on_add, &FlatsPage::on_delete, &FlatsPage::on_reactivate}) {
        BoxSeen box;
        answer_box(&box);
        (page.get()->*action)();
        EXPECT_EQ(box.title, QStringLiteral("Not allowed"));
        EXPECT_EQ(box.text, QStringLiteral("You do not have permission to change flats."));
    }
    // The refusals must leave no trace: the flat is still active, no second one was added and the
    // audit log is empty.
    EXPECT_EQ(flat_column(a, "active").toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flats")), 1);
    EXPECT_TRUE(audit().isEmpty());

    // The counter-check: with an admin as acting user the same button is enabled, so the role is
    // what disabled it.
    auto admin = host(QStringLiteral("admin"));
    auto allowed = make_page(admin.get());
    EXPECT_TRUE(allowed->add_button()->isEnabled());
}

TEST_F(FlatsPageTest, ThreeHundredFlatsLoadAndFilterQuickly)
{
    {
        // All 300 flats go into one transaction, which is committed and closed before the page
        // reads them.
        Transaction tx(*db);
        for (int i = 1; i <= 300; ++i) {
            FlatFields f;
            f.block = QStringLiteral("B%1").arg(i % 12);
            f.area_sqft = 900 + i;
            // The number is padded to three digits, F-001 to F-300. Without the padding flat 27
            // would be "F-27" and match the filter as an eleventh row.
            const qint64 flat = add_flat(QStringLiteral("F-%1").arg(i, 3, 10, QLatin1Char('0')), f);
            link(flat, person(QStringLiteral("Owner %1").arg(i)));
            if (i % 3 == 0)
                post_to_flat(flat, 1000 + i);
        }
        tx.commit();
    }
    auto page = make_page();
    show_and_wait(page.get());
    // Leaves "F-27" in the filter, which the checks below depend on.
    const PerfTimes times = time_refresh_and_typing(page.get(), page->filter_edit(), QStringLiteral("F-27"));
    // Counts the rows the table holds, hidden ones included: filtering must not drop any of them.
    ASSERT_EQ(held_rows(page->table()), 300);
    // Every row with the text in any shown cell stays, every other row goes.
    for (int r = 0; r < held_rows(page->table()); ++r) {
        bool any = false;
        for (int c = 0; c < Col::COLUMN_COUNT; ++c)
            any = any || held_text(page->table(), r, c).contains(QStringLiteral("F-27"));
        // Compared as an equality, so a matching row that is hidden fails as well as a shown row
        // that does not match.
        EXPECT_EQ(!held_row_shown(page->table(), r), !any);
    }
    EXPECT_EQ(column_texts(page->table(), Col::COL_NO, true).size(), 10); // F-270 .. F-279
    std::cout << "[ perf ] flats page, 300 flats: " << times.text() << "\n";
    // A key typed filters the rows in place; it does not build the table
    // again (how long either takes is bench_society_screens' to measure).
    QSignalSpy rebuilt(page->table()->model(), &QAbstractItemModel::modelReset);
    // The filter now reads "F-279". The spy was set up after the load, so it counts only a model
    // reset caused by this key.
    QTest::keyClicks(page->filter_edit(), QStringLiteral("9"));
    EXPECT_EQ(rebuilt.count(), 0);
}

} // namespace
