// The members page on a real company file: the list with its masked numbers,
// payment summary and status, the tiles, the filter, show-inactive, the
// dialogs it opens (add, edit, assign, unassign), deactivation, permissions
// and the time 300 members take to load and filter.

#include "app/pages/register/assign_flat_dialog.h"
#include "app/pages/register/member_dialog.h"
#include "app/pages/register/members_page.h"
#include "tests/app/pages/register_test_support.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "tests/app/pages/page_actor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <iostream>

namespace {

using MemberCol = MembersPage::Column;

// Each test seeds the company through the services first and builds the page afterwards, or calls
// refresh() when it adds data later. Rows are then looked up by member name, so a test does not
// depend on where the page sorts a member.
class MembersPageTest : public RegisterScreenTest {
protected:
    // The parent serves twice: acting_user_of() derives the acting user from it, and the page
    // becomes its child widget. The permission test passes a TestHost here; the other tests pass
    // nothing.
    std::unique_ptr<MembersPage> make_page(QWidget* parent = nullptr)
    {
        AccountTree t = tree();
        return std::make_unique<MembersPage>(test_session(*db, cid, acting_user_of(parent)), parent);
    }
    // A missing row gives a marker text instead of an empty string, so a failed check shows
    // whether the member was absent or the cell was blank. Only shown rows are searched, and the
    // name must match column 0 exactly.
    QString cell(const MembersPage& p, const QString& name, int col) const
    {
        const int r = row_of(p.table(), name);
        return r < 0 ? QStringLiteral("<no row>") : cell_text(p.table(), r, col);
    }
    // A name that is not shown makes row_of() return -1, which yields an invalid index and leaves
    // no row current. The action called next would then behave as if nothing had been picked.
    void select(MembersPage& p, const QString& name)
    {
        p.table()->setCurrentIndex(p.table()->model()->index(row_of(p.table(), name), 0));
    }
    // For members that need more than the name and phone that person() fills in.
    qint64 member(const OwnerFields& f) const { return owners().add_owner(f); }
};

TEST_F(MembersPageTest, AnEmptyDirectoryReadsZero)
{
    auto page = make_page();
    EXPECT_EQ(shown_rows(page->table()), 0);
    // An assertion and not an expectation, because the next check dereferences the hint.
    ASSERT_NE(table_utils::empty_hint(page->table()), nullptr);
    EXPECT_EQ(table_utils::empty_hint(page->table())->text(),
              QStringLiteral("No members to show. Click \u201c+ Add Member\u201d to add one."));
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("0 member(s)"));
    EXPECT_EQ(page->members_tile()->delta_text(), QStringLiteral("active only"));
    EXPECT_EQ(page->owners_tile()->delta_text(), QStringLiteral("0% of members"));
    EXPECT_EQ(page->tenants_tile()->delta_text(), QStringLiteral("0% of members"));
    for (bento::KPITile* t : {page->members_tile(), page->owners_tile(), page->tenants_tile(), page->unlinked_tile()})
        EXPECT_EQ(t->value_text(), QStringLiteral("0"));
    // Both actions run on a page where no row has been picked, so each must stop at a message box
    // and open no dialog. The title is shared; only the text differs.
    const struct {
        void (MembersPage::*action)();
        const char* text;
    } cases[] = {
        {&MembersPage::on_edit, "Pick a row first, then click Edit."},
        {&MembersPage::on_assign, "Pick a member first, then Assign to flat\u2026"},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so the title and text of the previous box cannot satisfy
        // the checks.
        BoxSeen box;
        // The answer has to be armed before the action runs: the message box blocks its caller,
        // and only the polling timer started here can close it.
        answer_box(&box);
        (page.get()->*c.action)();
        EXPECT_EQ(box.title, QStringLiteral("No member selected"));
        EXPECT_EQ(box.text, QString::fromUtf8(c.text));
    }
}

// payment_summary() is called directly on a bare record, so no page or database row is involved.
// An empty mode gives an empty text here; the dash in the table is checked in the next test.
TEST_F(MembersPageTest, PaymentSummaryFollowsTheModeAndItsDetails)
{
    // A mode's own detail comes first: the UPI id, or the first 12 characters of the NACH
    // reference, so UMRN1234567890123456 becomes UMRN12345678. Without it the bank account's last
    // four digits are shown, as in 99887766 giving 7766, and the mode is written Upi, not UPI. An
    // IFSC without an account number gives the four dots alone. With no detail at all only the
    // mode's name is left.
    const struct {
        const char* mode;
        const char* upi;
        const char* nach;
        const char* account;
        const char* ifsc;
        const char* shown;
    } cases[] = {
        {"", "", "", "", "", ""},
        {"UPI", "asha@okhdfc", "", "", "", "UPI \u00B7 asha@okhdfc"},
        {"NACH", "", "UMRN1234567890123456", "", "", "NACH \u00B7 UMRN12345678"},
        {"CASH", "", "", "", "", "Cash"},
        {"TRANSFER", "", "", "", "HDFC0001234", "Transfer \u00B7 \u00B7\u00B7\u00B7\u00B7"},
        {"CHEQUE", "", "", "001122334455", "", "Cheque \u00B7 \u00B7\u00B7\u00B7\u00B74455"},
        {"UPI", "", "", "99887766", "", "Upi \u00B7 \u00B7\u00B7\u00B7\u00B77766"},
        {"UPI", "", "", "", "", "Upi"},
        {"NACH", "", "", "", "", "Nach"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        OwnerRecord r;
        r.preferred_payment_mode = QString::fromLatin1(c.mode);
        r.upi_id = QString::fromLatin1(c.upi);
        r.nach_mandate_ref = QString::fromLatin1(c.nach);
        r.bank_account_no = QString::fromLatin1(c.account);
        r.bank_ifsc = QString::fromLatin1(c.ifsc);
        // The expected texts hold middle dots, which take two bytes in UTF-8; reading them as
        // Latin-1 would give two characters for each dot. The inputs above are plain ASCII, so
        // Latin-1 is enough for them.
        EXPECT_EQ(MembersPage::payment_summary(r), QString::fromUtf8(c.shown));
    }
}

TEST_F(MembersPageTest, RowsMaskNumbersAndShowFlatsAndStatus)
{
    OwnerFields f;
    f.name = QStringLiteral("Asha Rao");
    f.primary_phone = QStringLiteral("9811122233");
    f.email = QStringLiteral("asha@example.com");
    f.pan = QStringLiteral("ABCDE1234F");
    f.preferred_payment_mode = QStringLiteral("TRANSFER");
    f.bank_account_no = QStringLiteral("001122334455");
    const qint64 asha = member(f);
    OwnerFields g;
    g.name = QStringLiteral("Vikram");
    g.is_resident = false;
    const qint64 vikram = member(g);
    const qint64 a101 = add_flat(QStringLiteral("A-101"));
    const qint64 b202 = add_flat(QStringLiteral("B-202"));
    link(a101, asha);
    link(b202, asha, QStringLiteral("TENANT"));
    link(b202, vikram, QStringLiteral("FAMILY"), false);
    // Asha keeps one link to an active flat, while Vikram's only link goes to this one. The same
    // step therefore tests a shortened list for her and the dash for him.
    flats().deactivate_flat(b202);

    auto page = make_page();
    EXPECT_EQ(cell(*page, "Asha Rao", MemberCol::COL_PHONE), QStringLiteral("9811122233"));
    // Four bullets and the last four characters: ABCDE1234F ends in 234F.
    EXPECT_EQ(cell(*page, "Asha Rao", MemberCol::COL_PAN), QStringLiteral("\u2022\u2022\u2022\u2022234F"));
    EXPECT_EQ(cell(*page, "Asha Rao", MemberCol::COL_PAYMENT), QStringLiteral("Transfer \u00B7 \u00B7\u00B7\u00B7\u00B74455"));
    // Links to a deactivated flat are not listed.
    EXPECT_EQ(cell(*page, "Asha Rao", MemberCol::COL_FLATS), QStringLiteral("A-101 (OWNER)"));
    EXPECT_EQ(cell(*page, "Vikram", MemberCol::COL_FLATS), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(*page, "Vikram", MemberCol::COL_PAYMENT), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(*page, "Asha Rao", MemberCol::COL_STATUS), QStringLiteral("Active"));
    EXPECT_EQ(cell(*page, "Vikram", MemberCol::COL_STATUS), QStringLiteral("Absentee"));
    // Goes through every column, so the full PAN may not turn up in any other cell of the row
    // either.
    for (int c = 0; c < MemberCol::COLUMN_COUNT; ++c)
        EXPECT_FALSE(cell_text(page->table(), row_of(page->table(), "Asha Rao"), c).contains("ABCDE1234F"));

    // Deactivated through the service, behind the page's back. The click on show-inactive has to
    // read the members again for the new status to appear.
    owners().deactivate_owner(vikram);
    page->show_inactive_button()->click();
    EXPECT_EQ(cell(*page, "Vikram", MemberCol::COL_STATUS), QStringLiteral("Absentee (inactive)"));
    EXPECT_EQ(cell_colour(page->table(), row_of(page->table(), "Vikram"), MemberCol::COL_STATUS),
              QColor(theme::THEME().value(QStringLiteral("text_dim"))));
    // The count includes Vikram, although only Asha is still active.
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("2 member(s)  \u00B7  showing inactive too"));
    EXPECT_EQ(page->members_tile()->delta_text(), QStringLiteral("showing inactive too"));
    // The second click switches back to active members, so Vikram's row must be gone altogether.
    page->show_inactive_button()->click();
    EXPECT_EQ(row_of(page->table(), "Vikram"), -1);
}

// The percentages are shares of all 8 members, rounded: 3 / 8 = 37.5% shows as 38%, and 2 / 8 as
// 25%. Both C counts in the owners and in the tenants tile. Family E counts in neither, yet is not
// unlinked, so the three tiles need not add up to the number of members.
TEST_F(MembersPageTest, TilesCountOwnerAndTenantLinksAndTheUnlinked)
{
    // 8 members: 2 owners, 1 owner and tenant, 1 tenant, 1 family only, 3 unlinked.
    QVector<qint64> flat_ids;
    for (int i = 0; i < 4; ++i)
        flat_ids << add_flat(QStringLiteral("F-%1").arg(i));
    const struct {
        const char* name;
        QStringList roles;
    } people[] = {
        {"Owner A", {"OWNER"}}, {"Owner B", {"OWNER"}}, {"Both C", {"OWNER", "TENANT"}}, {"Tenant D", {"TENANT"}},
        {"Family E", {"FAMILY"}}, {"Loose F", {}},     {"Loose G", {}},                  {"Loose H", {}},
    };
    int n = 0;
    for (const auto& p : people) {
        const qint64 id = person(QString::fromLatin1(p.name));
        // The counter runs on across people, so the six links are dealt round the four flats: Both
        // C gets F-2 as owner and F-3 as tenant, then Tenant D starts again at F-0.
        for (const QString& role : p.roles)
            link(flat_ids[n++ % 4], id, role, false);
    }
    auto page = make_page();
    const struct {
        bento::KPITile* tile;
        const char* value;
        const char* delta;
    } tiles[] = {
        {page->members_tile(), "8", "active only"},
        {page->owners_tile(), "3", "38% of members"},
        {page->tenants_tile(), "2", "25% of members"},
        {page->unlinked_tile(), "3", "not yet assigned to a flat"},
    };
    for (const auto& t : tiles) {
        SCOPED_TRACE(t.tile->label_text().toStdString());
        EXPECT_EQ(t.tile->value_text(), QString::fromLatin1(t.value));
        EXPECT_EQ(t.tile->delta_text(), QString::fromLatin1(t.delta));
    }
}

TEST_F(MembersPageTest, TheFilterMatchesShownTextAndSurvivesAReload)
{
    const qint64 asha = person(QStringLiteral("Asha"), QStringLiteral("9811100000"));
    const qint64 ravi = person(QStringLiteral("Ravi"));
    person(QStringLiteral("Meena"));
    const qint64 a101 = add_flat(QStringLiteral("A-101"));
    link(a101, asha);
    link(a101, ravi, QStringLiteral("TENANT"));
    auto page = make_page();
    // The first needle shows that outer spaces and letter case are ignored. "tenant" finds Ravi by
    // the role in his flats cell, and "98111" finds Asha by her phone. The names are expected in
    // alphabetical order, though Meena was added last.
    const struct {
        const char* needle;
        QStringList visible;
    } cases[] = {
        {" a-101 ", {"Asha", "Ravi"}}, {"tenant", {"Ravi"}}, {"98111", {"Asha"}},
        {"active", {"Asha", "Meena", "Ravi"}}, {"", {"Asha", "Meena", "Ravi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        page->filter_edit()->setText(QString::fromLatin1(c.needle));
        EXPECT_EQ(column_texts(page->table(), MemberCol::COL_NAME, true), c.visible);
        // The summary counts the members loaded, not those the filter leaves visible.
        EXPECT_EQ(page->summary_label()->text(), QStringLiteral("3 member(s)"));
    }
    // Deepa is added while the filter is set. After the reload she must appear because her name
    // matches, while Asha and Ravi stay hidden; a filter lost in the reload would show all four.
    page->filter_edit()->setText(QStringLiteral("ee"));
    person(QStringLiteral("Deepa"));
    page->refresh();
    EXPECT_EQ(column_texts(page->table(), MemberCol::COL_NAME, true), (QStringList{"Deepa", "Meena"}));
}

// One member is taken through the whole cycle, each step relying on the one before. The dialogs
// run modally inside the page's own methods, so the code that fills and saves each one is queued
// before the call that opens it.
TEST_F(MembersPageTest, AddEditAssignAndUnassignThroughThePage)
{
    add_flat(QStringLiteral("A-101"));
    auto page = make_page();

    when_modal<MemberDialog>([](MemberDialog* d) {
        EXPECT_FALSE(d->is_edit());
        d->name_edit()->setText(QStringLiteral("Asha"));
        d->save();
    });
    page->on_add();
    // Stops the test if the new row is missing, as the later steps all work on it. The page has
    // reloaded by itself, for no refresh() is called here.
    ASSERT_EQ(column_texts(page->table(), MemberCol::COL_NAME), (QStringList{"Asha"}));

    when_modal<MemberDialog>([](MemberDialog* d) {
        EXPECT_EQ(d->name_edit()->text(), QStringLiteral("Asha"));
        d->email_edit()->setText(QStringLiteral("asha@example.com"));
        d->save();
    });
    // Emitting doubleClicked by hand does not move the current row as a real click would, so it is
    // set first. The phone column is used to show that editing does not depend on clicking the
    // name.
    page->table()->setCurrentIndex(page->table()->model()->index(0, MemberCol::COL_PHONE));
    Q_EMIT page->table()->doubleClicked(page->table()->model()->index(0, MemberCol::COL_PHONE));
    EXPECT_EQ(cell(*page, "Asha", MemberCol::COL_EMAIL), QStringLiteral("asha@example.com"));

    // The row is picked again before each action, so the test does not rely on the selection
    // outliving a reload.
    select(*page, QStringLiteral("Asha"));
    when_modal<AssignFlatDialog>([](AssignFlatDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Assign Asha to a flat"));
        // The role is found by its stored code, not by its caption, which reads "Tenant". The flat
        // is left as the dialog offers it, A-101 being the only one.
        d->role_combo()->setCurrentIndex(d->role_combo()->findData(QStringLiteral("TENANT")));
        d->primary_check()->setChecked(true);
        d->save();
    });
    page->on_assign();
    EXPECT_EQ(cell(*page, "Asha", MemberCol::COL_FLATS), QStringLiteral("A-101 (TENANT)"));
    EXPECT_EQ(page->tenants_tile()->value_text(), QStringLiteral("1"));

    select(*page, QStringLiteral("Asha"));
    when_modal<UnassignFlatDialog>([](UnassignFlatDialog* d) {
        ASSERT_EQ(d->link_combo()->count(), 1);
        EXPECT_EQ(d->link_combo()->itemText(0), QStringLiteral("A-101 \u2014 Tenant (primary)"));
        d->save();
    });
    page->on_unassign();
    EXPECT_EQ(cell(*page, "Asha", MemberCol::COL_FLATS), QStringLiteral("\u2014"));
    EXPECT_EQ(page->unlinked_tile()->value_text(), QStringLiteral("1"));

    // Nothing left to unassign: told so, no dialog.
    select(*page, QStringLiteral("Asha"));
    BoxSeen box;
    answer_box(&box);
    page->on_unassign();
    EXPECT_EQ(box.title, QStringLiteral("No flat links"));

    QStringList actions;
    // Prepending turns the newest-first log into the order in which things happened. Neither the
    // flat added directly through the service nor the last, refused unassign may have left an
    // entry.
    for (const AuditEntry& e : audit())
        actions.prepend(e.action);
    EXPECT_EQ(actions, (QStringList{"add_member", "update_member", "link_member", "unlink_member"}));
}

TEST_F(MembersPageTest, DeactivateAndReactivateAMember)
{
    const qint64 asha = person(QStringLiteral("Asha"));
    auto page = make_page();
    select(*page, QStringLiteral("Asha"));
    BoxSeen asked;
    // Answering No must leave the member active, and the audit check at the end shows that it
    // leaves no entry either.
    answer_box(&asked, QMessageBox::No);
    page->on_deactivate();
    EXPECT_EQ(asked.title, QStringLiteral("Deactivate member?"));
    EXPECT_EQ(owner_column(asha, "active").toInt(), 1);

    select(*page, QStringLiteral("Asha"));
    answer_box(&asked, QMessageBox::Yes);
    page->on_deactivate();
    EXPECT_EQ(owner_column(asha, "active").toInt(), 0);
    EXPECT_EQ(shown_rows(page->table()), 0);

    // A deactivated member is hidden by default, so the row must be brought back before it can be
    // selected and reactivated.
    page->show_inactive_button()->click();
    select(*page, QStringLiteral("Asha"));
    // No answer is armed here, since reactivating is expected to ask nothing.
    page->on_reactivate();
    EXPECT_EQ(owner_column(asha, "active").toInt(), 1);
    EXPECT_EQ(cell(*page, "Asha", MemberCol::COL_STATUS), QStringLiteral("Active"));
    QStringList actions;
    for (const AuditEntry& e : audit())
        actions.prepend(e.action);
    EXPECT_EQ(actions, (QStringList{"deactivate_member", "reactivate_member"}));
}

TEST_F(MembersPageTest, ARoleWithoutEditMembersIsRefused)
{
    const qint64 asha = person(QStringLiteral("Asha"));
    add_flat(QStringLiteral("A-101"));
    // The window is declared before the page so that it is destroyed after it. The page is its
    // child and also held by a unique_ptr; were the window to go first, it would delete the page
    // and the pointer would delete it again.
    auto window = host(QStringLiteral("auditor"));
    auto page = make_page(window.get());
    for (QPushButton* b : {page->add_button(), page->assign_button(), page->unassign_button(),
                           page->deactivate_button(), page->reactivate_button()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Edit stays enabled for this role, unlike the other buttons, and is therefore not among the
    // refused actions below.
    EXPECT_TRUE(page->edit_button()->isEnabled());

    select(*page, QStringLiteral("Asha"));
    // The methods are called directly because a disabled button would swallow a click. This checks
    // that each action refuses by itself and does not lean on the button's state.
    for (void (MembersPage::*action)() :
         {&MembersPage::on_add, &MembersPage::on_assign, &MembersPage::on_unassign, &MembersPage::on_deactivate}) {
        BoxSeen box;
        answer_box(&box);
        (page.get()->*action)();
        EXPECT_EQ(box.text, QStringLiteral("You do not have permission to change members."));
    }
    // The table rows behind the page are checked too: the member is still active, no link was made
    // and no second member was added.
    EXPECT_EQ(owner_column(asha, "active").toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_owners")), 1);
}

TEST_F(MembersPageTest, ThreeHundredMembersLoadAndFilterQuickly)
{
    {
        // One transaction spans all the inserts, and the block ends it before the page is built
        // and timed.
        Transaction tx(*db);
        for (int i = 1; i <= 300; ++i) {
            OwnerFields f;
            // Numbers are padded with zeros to a fixed width, so member 7 is "Member 007" with
            // phone 9800000007, PAN ABCDE0007F and flat F-007. The fixed width is what makes the
            // filter "F-01" match exactly ten flats.
            f.name = QStringLiteral("Member %1").arg(i, 3, 10, QLatin1Char('0'));
            f.primary_phone = QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'));
            f.pan = QStringLiteral("ABCDE%1F").arg(i, 4, 10, QLatin1Char('0'));
            f.preferred_payment_mode = QStringLiteral("UPI");
            f.upi_id = QStringLiteral("m%1@okbank").arg(i);
            const qint64 id = member(f);
            const qint64 flat = add_flat(QStringLiteral("F-%1").arg(i, 3, 10, QLatin1Char('0')));
            // Every fourth member is a tenant: 300 / 4 gives the 75 expected on the tile.
            link(flat, id, i % 4 == 0 ? QStringLiteral("TENANT") : QStringLiteral("OWNER"));
        }
        tx.commit();
    }
    auto page = make_page();
    show_and_wait(page.get());
    const PerfTimes times = time_refresh_and_typing(page.get(), page->filter_edit(), QStringLiteral("F-01"));
    // Counts the rows the table holds, including those hidden by the filter just typed. The times
    // themselves are only printed, with no limit set on them.
    ASSERT_EQ(held_rows(page->table()), 300);
    EXPECT_EQ(page->tenants_tile()->value_text(), QStringLiteral("75"));
    EXPECT_EQ(column_texts(page->table(), MemberCol::COL_NAME, true).size(), 10); // F-010 .. F-019
    std::cout << "[ perf ] members page, 300 members: " << times.text() << "\n";
    // A key typed filters the rows in place; it does not build the table
    // again (how long either takes is bench_society_screens' to measure).
    QSignalSpy rebuilt(page->table()->model(), &QAbstractItemModel::modelReset);
    // The key is added to the text already typed, giving "F-019". The spy is set up just before,
    // so resets from the timed reloads are not counted.
    QTest::keyClicks(page->filter_edit(), QStringLiteral("9"));
    EXPECT_EQ(rebuilt.count(), 0);
}

} // namespace
