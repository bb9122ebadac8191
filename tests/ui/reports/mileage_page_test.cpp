// The mileage log page under the US profile, on a company file: adding,
// listing, filtering and deleting trips, and who may change the log.

#include "core/country/country.h"
#include "core/platform/date_format.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/ui/reports/report_pages_support.h"
#include "ui/reports/mileage_page.h"

#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QPushButton>

namespace {

// Fixes the US profile, a May 2025 period and a known actor, so that the page's lists and totals
// can be compared with literals. Tests drive the page through the widgets in parts() and then look
// at two places: the table and status line for what the user sees, and the mileage_log table for
// what was really stored. Trips placed with store() do not reach an open page by themselves; the
// page has to refresh first, which make_mileage() does at its end. Delete questions are answered
// by a ModalDriver, whose answer is queued before the click.
class MileagePageTest : public ReportPageTest {
protected:
    void SetUp() override
    {
        ReportPageTest::SetUp();
        // Set after the base set-up, so that nothing done there can replace the US profile.
        country::set_active(QStringLiteral("US"));
    }

    // The two kinds of person differ in edit_accounts alone, so a difference in what they may do
    // comes from that one permission.
    static Actor person(bool may_edit)
    {
        Actor a;
        a.user_id = 21;
        a.name = QStringLiteral("Sam");
        a.permissions.insert(QStringLiteral("view_reports"));
        if (may_edit)
            a.permissions.insert(QStringLiteral("edit_accounts"));
        return a;
    }
    std::unique_ptr<MileagePage> make_mileage(const Actor& a = person(true))
    {
        auto p = std::make_unique<MileagePage>(CompanySession(*db, company, {}, {}, a));
        p->resize(1100, 700);
        p->parts().from_edit->setDate(date("2025-05-01"));
        p->parts().to_edit->setDate(date("2025-05-31"));
        // Setting the dates lists nothing by itself; without this call the table would still hold
        // what the constructor listed for its own default period.
        p->refresh();
        return p;
    }
    // A trip stored through the page's entry bar.
    static void enter(MileagePage& p, const char* iso, double miles, const QString& purpose = {},
                      const QString& vehicle = {})
    {
        p.parts().trip_date_edit->setDate(date(iso));
        p.parts().miles_edit->setValue(miles);
        p.parts().purpose_edit->setText(purpose);
        p.parts().vehicle_edit->setText(vehicle);
        // A click does nothing on a disabled button, so this path also depends on the actor's
        // right to add. Tests of the refusal itself call add_trip() directly.
        p.parts().add_button->click();
    }
    // Works as the books' owner whatever actor the page has, so trips can be prepared and read
    // back even while the page's own actor may not edit.
    MileageLog store() const { return MileageLog(CompanySession(*db, company, {}, {}, Actor::books_owner())); }
    // Counts the whole table with no period or filter, which tells a trip that was stored but not
    // listed from one that was never stored.
    qint64 trips_stored() const { return count(QStringLiteral("SELECT COUNT(*) FROM mileage_log")); }
    static void select_row(MileagePage& p, int row)
    {
        // The row is a position in the view as it is now sorted, so look it up after sorting and
        // not before.
        p.parts().table->setCurrentIndex(p.parts().table->model()->index(row, 0));
        p.parts().table->selectRow(row);
    }
    static void answer(ModalDriver& d, QMessageBox::StandardButton b)
    {
        // The dialog must be a QMessageBox that has the button b; the cast gives null for other
        // widgets. Queue the answer before the click, because a modal question holds the click
        // until it is closed.
        d.then_any([b](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(b)->click(); });
    }
};

} // namespace

TEST_F(MileagePageTest, BuildsTheEntryAndFilterBarsAndListsOnConstruction)
{
    store().add(QStringLiteral("2025-05-03"), 4.5);
    MileagePage p{CompanySession(*db, company, {}, {}, person(true))};
    // Filled by the constructor, so the first visit need not refresh again.
    EXPECT_TRUE(p.loads_when_built());
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("page_title"))->text(), QStringLiteral("Mileage Log"));
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("page_subtitle"))->text(),
              QStringLiteral("Business miles for the standard-mileage deduction (Schedule C line 9)"));
    EXPECT_EQ(p.parts().add_button->text(), QStringLiteral("\u2795  Add trip"));
    EXPECT_EQ(p.parts().refresh_button->text(), QStringLiteral("\u21BB  Refresh"));
    EXPECT_EQ(p.parts().delete_button->text(), QStringLiteral("\U0001F5D1  Delete"));
    EXPECT_EQ(p.parts().purpose_edit->placeholderText(), QStringLiteral("e.g. client visit"));
    EXPECT_EQ(p.parts().vehicle_edit->placeholderText(), QStringLiteral("optional"));
    EXPECT_EQ(p.parts().search_box->placeholderText(), QStringLiteral("\U0001F50D Filter rows\u2026"));
    EXPECT_EQ(p.parts().miles_edit->decimals(), 1);
    EXPECT_EQ(p.parts().miles_edit->maximum(), 100000.0);
    // The field starts at zero, the value with which Add stores nothing, so a trip needs a
    // distance typed in.
    EXPECT_EQ(p.parts().miles_edit->value(), 0.0);
    QStringList headers;
    // Fixes the column order too: the other tests address date, miles, purpose and vehicle by the
    // numbers 0 to 3.
    for (int c = 0; c < p.parts().table->model()->columnCount(); ++c)
        headers << p.parts().table->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Date", "Miles", "Purpose", "Vehicle"}));
    EXPECT_EQ(p.parts().table->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    EXPECT_EQ(p.parts().to_edit->date(), date_format::local_today());
    EXPECT_EQ(p.parts().trip_date_edit->date(), date_format::local_today());
    // Schedule C's calendar year, though this company's books open on 1 April.
    EXPECT_EQ(p.parts().from_edit->date(), QDate(date_format::local_today().year(), 1, 1));
    EXPECT_TRUE(p.parts().status_label->styleSheet().contains(theme::at(QStringLiteral("text_secondary"))));
}

TEST_F(MileagePageTest, AddStoresTheTrimmedTripResetsTheFieldsAndListsThePeriod)
{
    auto p = make_mileage();
    EXPECT_EQ(held_rows(p->parts().table), 0);
    EXPECT_EQ(p->parts().status_label->text(), QStringLiteral("0 trips  |  Total 0.0 business miles"));

    // Blanks surround both texts, so the cells and the stored entry below show that trimming
    // happens before storing and not just on display.
    enter(*p, "2025-05-10", 12.3, QStringLiteral("  client visit  "), QStringLiteral(" van "));
    ASSERT_EQ(held_rows(p->parts().table), 1);
    // Compared through format_iso because the display format is a setting, which another test here
    // changes.
    EXPECT_EQ(column(p->parts().table, 0), QStringList{date_format::format_iso(QStringLiteral("2025-05-10"))});
    EXPECT_EQ(column(p->parts().table, 1), QStringList{"12.3"});
    EXPECT_EQ(column(p->parts().table, 2), QStringList{"client visit"});
    EXPECT_EQ(column(p->parts().table, 3), QStringList{"van"});
    EXPECT_TRUE(cell_data(p->parts().table, 0, 1, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // The date cell carries the trip's database id, which ties a row to its record wherever
    // sorting puts it.
    EXPECT_EQ(cell_data(p->parts().table, 0, 0, Qt::UserRole).toLongLong(),
              scalar(QStringLiteral("SELECT id FROM mileage_log")).toLongLong());
    // One trip: the word stays plural.
    EXPECT_EQ(p->parts().status_label->text(), QStringLiteral("1 trips  |  Total 12.3 business miles"));
    EXPECT_EQ(p->parts().miles_edit->value(), 0.0);
    EXPECT_TRUE(p->parts().purpose_edit->text().isEmpty());
    EXPECT_TRUE(p->parts().vehicle_edit->text().isEmpty());
    // The date is the one entry that stays, so several trips of one day can be entered in a row.
    EXPECT_EQ(p->parts().trip_date_edit->date(), date("2025-05-10"));
    // The same day at both ends finds the trip, so both ends of the range are inclusive.
    const QVector<MileageEntry> stored = store().entries(QStringLiteral("2025-05-10"), QStringLiteral("2025-05-10"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].purpose, QStringLiteral("client visit"));
    EXPECT_EQ(stored[0].vehicle, QStringLiteral("van"));

    // Outside the period: stored, fields reset, not listed.
    enter(*p, "2025-06-02", 99, QStringLiteral("later"));
    EXPECT_EQ(trips_stored(), 2);
    EXPECT_EQ(held_rows(p->parts().table), 1);
    EXPECT_TRUE(p->parts().purpose_edit->text().isEmpty());
    EXPECT_EQ(p->parts().status_label->text(), QStringLiteral("1 trips  |  Total 12.3 business miles"));

    // Two more on one day, listed before the later trip: 0.1 + 0.1 + 12.3.
    enter(*p, "2025-05-04", 0.1);
    // An identical trip on the same day is a trip of its own, not a duplicate to be merged.
    enter(*p, "2025-05-04", 0.1);
    EXPECT_EQ(column(p->parts().table, 1), (QStringList{"0.1", "0.1", "12.3"}));
    EXPECT_EQ(p->parts().status_label->text(), QStringLiteral("3 trips  |  Total 12.5 business miles"));
}

TEST_F(MileagePageTest, ZeroMilesStoresNothingAndKeepsTheFields)
{
    auto p = make_mileage();
    // The miles are left at zero while both texts are filled, so the distance is the sole thing
    // missing.
    enter(*p, "2025-05-10", 0, QStringLiteral("forgot miles"), QStringLiteral("car"));
    EXPECT_EQ(trips_stored(), 0);
    // Kept so that the user can add the distance without typing the texts again. A successful add
    // would have emptied them.
    EXPECT_EQ(p->parts().purpose_edit->text(), QStringLiteral("forgot miles"));
    EXPECT_EQ(p->parts().vehicle_edit->text(), QStringLiteral("car"));
    EXPECT_EQ(held_rows(p->parts().table), 0);
}

TEST_F(MileagePageTest, ChangingTheDatesListsNothingNewUntilRefresh)
{
    // Lies before the 1 May start that make_mileage() sets, so it is stored but not listed at
    // first.
    store().add(QStringLiteral("2025-04-20"), 7);
    auto p = make_mileage();
    EXPECT_EQ(held_rows(p->parts().table), 0);
    p->parts().from_edit->setDate(date("2025-04-01"));
    // The period now covers 20 April, yet the list is still the old one; the query runs on
    // Refresh, not on a date change.
    EXPECT_EQ(held_rows(p->parts().table), 0);
    p->parts().refresh_button->click();
    EXPECT_EQ(held_rows(p->parts().table), 1);
    EXPECT_EQ(p->parts().status_label->text(), QStringLiteral("1 trips  |  Total 7.0 business miles"));
}

TEST_F(MileagePageTest, DateAndMilesSortByValue)
{
    // Stored out of date order, so the first check below cannot pass by showing the trips in the
    // order they were added.
    store().add(QStringLiteral("2025-05-11"), 100);
    store().add(QStringLiteral("2025-04-30"), 9.5);
    store().add(QStringLiteral("2025-05-03"), 10);
    // With the day first, text order and date order differ, which the sort by date below relies
    // on.
    date_format::set_format(QStringLiteral("dd/MM/yyyy"));
    auto p = make_mileage();
    // Brings in the trip of 30 April, which the May period leaves out.
    p->parts().from_edit->setDate(date("2025-04-01"));
    p->refresh();
    // By date, as stored.
    EXPECT_EQ(column(p->parts().table, 1), (QStringList{"9.5", "10.0", "100.0"}));
    // As text "100.0" would come before "9.5".
    p->parts().table->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(column(p->parts().table, 1), (QStringList{"100.0", "10.0", "9.5"}));
    // As text "30/04/2025" would come first.
    p->parts().table->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(column(p->parts().table, 0), (QStringList{"11/05/2025", "03/05/2025", "30/04/2025"}));
    // A refresh keeps the user's sort.
    p->refresh();
    // The sort kept is the last one, date descending: 11 May 100.0, 3 May 10.0, 30 April 9.5.
    // Falling back to the stored order would put 9.5 first.
    EXPECT_EQ(column(p->parts().table, 1), (QStringList{"100.0", "10.0", "9.5"}));
}

TEST_F(MileagePageTest, FilterHidesRowsWithoutTheTextAndEveryRefreshAppliesItAgain)
{
    // The word sought stands in the vehicle column in two spellings, while the checks read the
    // purpose column: a match in one cell must show the whole row.
    store().add(QStringLiteral("2025-05-02"), 5, QStringLiteral("Client Visit"), QStringLiteral("Van"));
    store().add(QStringLiteral("2025-05-03"), 6, QStringLiteral("bank"), QStringLiteral("car"));
    store().add(QStringLiteral("2025-05-04"), 7, QStringLiteral("supplies"), QStringLiteral("VAN 2"));
    auto p = make_mileage();
    // The blanks are trimmed before matching; taken literally, they would match none of these
    // cells.
    p->parts().search_box->setText(QStringLiteral("  van "));
    EXPECT_EQ(column(p->parts().table, 2, true), (QStringList{"Client Visit", "supplies"}));
    // The status counts every trip of the period, shown or not.
    EXPECT_EQ(p->parts().status_label->text(), QStringLiteral("3 trips  |  Total 18.0 business miles"));

    // A new trip that lacks the text stays hidden after the refresh that lists it.
    enter(*p, "2025-05-05", 8, QStringLiteral("post office"), QStringLiteral("bike"));
    // Four rows are held but two are shown: the filter hides rows and does not remove them from
    // the table.
    EXPECT_EQ(held_rows(p->parts().table), 4);
    EXPECT_EQ(column(p->parts().table, 2, true), (QStringList{"Client Visit", "supplies"}));
    p->refresh();
    EXPECT_EQ(column(p->parts().table, 2, true), (QStringList{"Client Visit", "supplies"}));

    p->parts().search_box->clear();
    EXPECT_EQ(column(p->parts().table, 2, true), (QStringList{"Client Visit", "bank", "supplies", "post office"}));
}

TEST_F(MileagePageTest, DeleteAsksFirstAndRemovesTheSelectedTripWhateverTheSort)
{
    // The id is kept so that the end of the test can ask for this very trip instead of trusting a
    // count.
    const qint64 short_trip = store().add(QStringLiteral("2025-05-02"), 3, QStringLiteral("short"));
    store().add(QStringLiteral("2025-05-03"), 30, QStringLiteral("long"));
    auto p = make_mileage();
    p->parts().table->sortByColumn(1, Qt::DescendingOrder); // "long" on top
    const int row = row_of(p->parts().table, 2, QStringLiteral("short"));
    // By date the short trip would be row 0. Row 1 proves that the sort moved it, so a delete that
    // took the row number as a position in date order would hit "long".
    ASSERT_EQ(row, 1);
    select_row(*p, row);

    ModalDriver d;
    // Refusing comes first: the trip must survive, and the selection with it, since the second
    // click below relies on the same chosen row.
    answer(d, QMessageBox::No);
    p->parts().delete_button->click();
    ASSERT_EQ(d.messages().size(), 1);
    EXPECT_EQ(d.messages()[0].title, QStringLiteral("Delete trip?"));
    EXPECT_TRUE(d.messages()[0].text.contains(QStringLiteral("3.0 miles")));
    EXPECT_TRUE(d.messages()[0].text.contains(QStringLiteral("short")));
    EXPECT_EQ(trips_stored(), 2);

    answer(d, QMessageBox::Yes);
    p->parts().delete_button->click();
    // The driver keeps its messages, so this is the total of both questions.
    EXPECT_EQ(d.messages().size(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM mileage_log WHERE id = ?"), {short_trip}), 0);
    EXPECT_EQ(column(p->parts().table, 2), QStringList{"long"});
    EXPECT_EQ(p->parts().status_label->text(), QStringLiteral("1 trips  |  Total 30.0 business miles"));
    // The refresh leaves no row chosen: a second Delete asks nothing.
    p->parts().delete_button->click();
    EXPECT_EQ(d.messages().size(), 2);
    EXPECT_EQ(trips_stored(), 1);
}

TEST_F(MileagePageTest, DeleteActsOnlyOnASelectedRowTheFilterShows)
{
    store().add(QStringLiteral("2025-05-02"), 3, QStringLiteral("short"));
    store().add(QStringLiteral("2025-05-03"), 30, QStringLiteral("long"));
    auto p = make_mileage();
    // Each case brings the page into a state where Delete has no visible, selected row to act on.
    const struct {
        const char* what;
        std::function<void(MileagePage&)> arrange;
    } cases[] = {
        {"nothing chosen", [](MileagePage&) {}},
        {"current row without selection",
         [](MileagePage& pg) {
             // Qt keeps the current cell and the selection apart. Clearing the selection leaves
             // the current cell in place, and that alone must not be enough to delete.
             pg.parts().table->setCurrentIndex(pg.parts().table->model()->index(0, 0));
             pg.parts().table->clearSelection();
         }},
        {"selected row hidden by the filter",
         [](MileagePage& pg) {
             // Chosen while visible and filtered out afterwards, so Delete must not act on a trip
             // the user can no longer see.
             select_row(pg, row_of(pg.parts().table, 2, QStringLiteral("short")));
             pg.parts().search_box->setText(QStringLiteral("long"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One page serves all the cases. The filter is emptied and a refresh drops the chosen row,
        // so that no case inherits state from the one before.
        p->parts().search_box->clear();
        p->refresh();
        c.arrange(*p);
        // New for each case, so its message list starts empty.
        ModalDriver d;
        answer(d, QMessageBox::Yes); // would confirm, were anything asked
        p->parts().delete_button->click();
        EXPECT_TRUE(d.messages().isEmpty());
        EXPECT_EQ(trips_stored(), 2);
    }
}

TEST_F(MileagePageTest, OnlyWhoMayEditAccountsAddsAndDeletes)
{
    const qint64 kept = store().add(QStringLiteral("2025-05-02"), 3, QStringLiteral("kept"));
    auto p = make_mileage(person(false));
    EXPECT_FALSE(p->parts().add_button->isEnabled());
    EXPECT_FALSE(p->parts().delete_button->isEnabled());
    // Listing and filtering stay for everyone.
    EXPECT_TRUE(p->parts().refresh_button->isEnabled());
    EXPECT_EQ(held_rows(p->parts().table), 1);

    // The handlers refuse too, before anything is asked or stored.
    p->parts().miles_edit->setValue(5);
    EXPECT_FALSE(user_error_of([&] { p->add_trip(); }).isEmpty());
    // With a row selected, the refusal cannot be put down to there being nothing to delete.
    select_row(*p, 0);
    ModalDriver d;
    EXPECT_FALSE(user_error_of([&] { p->delete_trip(); }).isEmpty());
    EXPECT_TRUE(d.messages().isEmpty());
    EXPECT_EQ(trips_stored(), 1);
    // The refused add leaves the entry alone; the allowed add further down stores these same 5
    // miles.
    EXPECT_EQ(p->parts().miles_edit->value(), 5.0);

    // Changes the actor on the open page. The buttons must follow at once, and the handler called
    // next must go by the new actor as well.
    p->act_for(person(true));
    EXPECT_TRUE(p->parts().add_button->isEnabled());
    EXPECT_TRUE(p->parts().delete_button->isEnabled());
    p->add_trip();
    EXPECT_EQ(trips_stored(), 2);
    p->act_for(person(false));
    EXPECT_FALSE(p->parts().add_button->isEnabled());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM mileage_log WHERE id = ?"), {kept}), 1);
}
