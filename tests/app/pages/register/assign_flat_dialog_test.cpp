// The assign-flat and unassign dialogs on a real company file: the flats and
// roles offered, the tenant rows, what a link stores, the refusals, the
// primary pointers, permissions and audit entries.

#include "app/pages/register/assign_flat_dialog.h"
#include "app/pages/common/register_common.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/app/pages/page_actor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Tests drive the real dialog through its widget accessors and then read the tables back, so a
// pass covers both the form and the services behind it. The helpers split saves in two: save_ok()
// for those that must go through without a message box, save_refused() for those that must show
// one.
class AssignFlatDialogTest : public RegisterScreenTest {
protected:
    // The acting user comes from the parent window, so most tests pass no parent and the
    // permission test passes a window hosted under a role. With a parent, the dialog has two
    // owners, this pointer and Qt's parent; the dialog must be destroyed first, which declaring
    // the window before it ensures.
    std::unique_ptr<AssignFlatDialog> open(qint64 owner_id, const QString& name = QStringLiteral("Ravi"),
                                           QWidget* parent = nullptr)
    {
        return std::make_unique<AssignFlatDialog>(flats(), owner_id, name, acting_user_of(parent), parent);
    }
    // findData() gives -1 for a value that is not offered, and setting index -1 clears the
    // selection. A wrong value therefore does not fail here but in the checks that follow.
    static void choose(QComboBox* combo, const QVariant& data) { combo->setCurrentIndex(combo->findData(data)); }
    static bool save_ok(AssignFlatDialog* d)
    {
        // The spy counts only what is emitted after it is built, so it has to exist before save()
        // runs.
        QSignalSpy spy(d, &AssignFlatDialog::saved);
        d->save();
        return spy.count() == 1 && d->result() == QDialog::Accepted;
    }
    BoxSeen save_refused(AssignFlatDialog* d)
    {
        BoxSeen seen;
        // Armed before save(), because a modal box keeps save() from returning until it is
        // answered.
        answer_box(&seen);
        QSignalSpy spy(d, &AssignFlatDialog::saved);
        d->save();
        EXPECT_EQ(spy.count(), 0);
        return seen;
    }
    // One stored link column, empty text for none.
    QString link_text(const char* column) const
    {
        // A column name cannot be bound as a parameter, so it is put into the text; callers pass
        // fixed names only. The highest id is the newest link. COALESCE makes NULL and empty text
        // look the same, so this cannot tell the two apart.
        return db->execute(QStringLiteral("SELECT COALESCE(%1, '') FROM rwa_flat_owners ORDER BY id DESC LIMIT 1")
                               .arg(QLatin1String(column)))
            .scalar()
            .toString();
    }
};

TEST_F(AssignFlatDialogTest, OffersActiveFlatsAndTheThreeRoles)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    // The flats are added out of order and one is deactivated, so the expected A-10, B-2 shows
    // both the sorting and the filter.
    add_flat(QStringLiteral("B-2"));
    add_flat(QStringLiteral("A-10"));
    flats().deactivate_flat(add_flat(QStringLiteral("A-2")));
    auto d = open(ravi);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Assign Ravi to a flat"));
    QStringList offered;
    for (int i = 0; i < d->flat_combo()->count(); ++i)
        offered << d->flat_combo()->itemText(i);
    EXPECT_EQ(offered, (QStringList{"A-10", "B-2"}));
    QStringList roles;
    for (int i = 0; i < d->role_combo()->count(); ++i)
        roles << d->role_combo()->itemText(i);
    EXPECT_EQ(roles, (QStringList{"Owner", "Tenant", "Family"}));
}

TEST_F(AssignFlatDialogTest, PrimaryIsTickedWhenTheFlatHasNoneInThatRole)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    const qint64 asha = person(QStringLiteral("Asha"));
    const qint64 a1 = add_flat(QStringLiteral("A-1"));
    const qint64 b2 = add_flat(QStringLiteral("B-2"));
    link(b2, asha, QStringLiteral("OWNER"), true);
    auto d = open(ravi);
    struct Case {
        qint64 flat;
        const char* role;
        bool ticked;
    };
    // The rows run in order on one dialog, so each starts from the state the last one left. B-2
    // has Asha as primary owner: OWNER is unticked there, while TENANT, still without a primary,
    // is ticked. FAMILY stays unticked even where nobody holds it. The last row repeats the first
    // to show that the tick comes back after FAMILY removed it.
    const Case cases[] = {
        {a1, "OWNER", true},   {b2, "OWNER", false}, {b2, "TENANT", true},
        {b2, "FAMILY", false}, {a1, "FAMILY", false}, {a1, "OWNER", true},
    };
    for (const Case& c : cases) {
        choose(d->flat_combo(), c.flat);
        choose(d->role_combo(), QString::fromLatin1(c.role));
        EXPECT_EQ(d->primary_check()->isChecked(), c.ticked) << c.flat << c.role;
    }
    // The user's own choice stays whatever is picked next.
    d->primary_check()->click();
    ASSERT_FALSE(d->primary_check()->isChecked());
    // B-2 would be unticked for an owner anyway, so the return to A-1 is the real check: the table
    // above showed A-1 with OWNER ticked when the dialog was left to decide.
    choose(d->flat_combo(), b2);
    choose(d->flat_combo(), a1);
    EXPECT_FALSE(d->primary_check()->isChecked());

    // Left as offered, the first owner becomes the flat's owner.
    auto first = open(ravi);
    // Neither the role nor the tick is touched, so the result rests on the dialog opening on Owner
    // and on A-1 still having no primary owner. Nothing was saved from the first dialog.
    choose(first->flat_combo(), a1);
    ASSERT_TRUE(save_ok(first.get()));
    EXPECT_EQ(flat_column(a1, "primary_owner_id").toLongLong(), ravi);
}

TEST_F(AssignFlatDialogTest, TenancyRowsShowForATenantOnly)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    add_flat(QStringLiteral("A-1"));
    auto d = open(ravi);
    // Fixes the total, so that 0 and 6 below mean none and all of the rows.
    ASSERT_EQ(d->tenancy_widgets().size(), 6);
    const auto shown = [&] {
        int n = 0;
        for (QWidget* w : d->tenancy_widgets()) {
            // The dialog is never shown, so isVisible() would be false for every widget.
            // isVisibleTo() tells whether the widget would appear if the dialog did.
            const bool visible = w->isVisibleTo(d.get());
            EXPECT_EQ(d->label_for(w)->isVisibleTo(d.get()), visible);
            n += visible;
        }
        return n;
    };
    EXPECT_EQ(shown(), 0);
    choose(d->role_combo(), QStringLiteral("TENANT"));
    EXPECT_EQ(shown(), 6);
    choose(d->role_combo(), QStringLiteral("FAMILY"));
    EXPECT_EQ(shown(), 0);
}

TEST_F(AssignFlatDialogTest, APrimaryTenantLinkStoresTheTenancyAndMarksTheFlatRented)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    const qint64 a1 = add_flat(QStringLiteral("A-1"));
    auto d = open(ravi);
    choose(d->role_combo(), QStringLiteral("TENANT"));
    // Ticked outright, so this test does not depend on what the dialog suggests.
    d->primary_check()->setChecked(true);
    d->tenancy_from_edit()->set_date(QDate(2025, 4, 1));
    d->tenancy_to_edit()->set_date(QDate(1985, 3, 31)); // before 1990: none
    d->police_ref_edit()->setText(QStringLiteral("  PS-VK/2025/0421 "));
    d->rent_box()->setValue(25000);
    ASSERT_TRUE(save_ok(d.get()));

    EXPECT_EQ(link_text("role"), QStringLiteral("TENANT"));
    EXPECT_EQ(link_text("is_primary"), QStringLiteral("1"));
    EXPECT_EQ(link_text("tenancy_from"), QStringLiteral("2025-04-01"));
    EXPECT_EQ(link_text("tenancy_to"), QString());
    EXPECT_EQ(link_text("police_verification_ref"), QStringLiteral("PS-VK/2025/0421"));
    EXPECT_EQ(link_text("police_verification_date"), QString()); // never set
    EXPECT_DOUBLE_EQ(link_text("monthly_rent").toDouble(), 25000);
    EXPECT_EQ(link_text("security_deposit"), QString()); // 0 is no deposit
    // One save writes to two places: the link row, and the flat's own tenant pointer and
    // occupation status.
    EXPECT_EQ(flat_column(a1, "primary_tenant_id").toLongLong(), ravi);
    EXPECT_EQ(flat_column(a1, "occupation_status").toString(), QStringLiteral("RENTED"));

    const auto log = audit();
    // The person and the flat made during setup leave no entry here; the link is the only one.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].action, QStringLiteral("link_member"));
    EXPECT_EQ(log[0].summary, QStringLiteral("Linked Ravi to flat A-1 as TENANT (primary)"));
}

TEST_F(AssignFlatDialogTest, TenancyValuesAreDroppedForOtherRoles)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    const qint64 a1 = add_flat(QStringLiteral("A-1"));
    auto d = open(ravi);
    choose(d->role_combo(), QStringLiteral("TENANT"));
    // The values are entered as a tenant and the role is changed afterwards, so the save has to go
    // by the role at that moment and not by what was typed earlier.
    d->tenancy_from_edit()->set_date(QDate(2025, 4, 1));
    d->police_ref_edit()->setText(QStringLiteral("PS-1"));
    d->deposit_box()->setValue(50000);
    choose(d->role_combo(), QStringLiteral("OWNER"));
    // A-1 has no primary owner, so the switch to OWNER would offer the tick; it is removed to get
    // a link that is not primary.
    d->primary_check()->setChecked(false);
    ASSERT_TRUE(save_ok(d.get()));
    for (const char* column : {"tenancy_from", "police_verification_ref", "security_deposit"})
        EXPECT_EQ(link_text(column), QString()) << column;
    // A link that is not primary leaves the flat's pointers alone.
    EXPECT_TRUE(flat_column(a1, "primary_owner_id").isNull());
}

TEST_F(AssignFlatDialogTest, RefusalsLeaveEverythingAsItWas)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    // Opened before any flat exists, so there is nothing to pick.
    auto empty = open(ravi);
    const BoxSeen no_flat = save_refused(empty.get());
    EXPECT_EQ(no_flat.title, QStringLiteral("Pick a flat"));
    EXPECT_EQ(no_flat.text, QStringLiteral("Add a flat first."));

    const qint64 asha = person(QStringLiteral("Asha"));
    const qint64 a1 = add_flat(QStringLiteral("A-1"));
    link(a1, asha, QStringLiteral("OWNER"), true);
    link(a1, ravi, QStringLiteral("OWNER"), false);
    auto d = open(ravi);
    // Ravi already has a plain OWNER link here. Asking for primary as well makes the order of work
    // matter: if the save moved the pointer before it met the duplicate, Asha would lose her
    // place, which the two checks after the message would catch.
    d->primary_check()->setChecked(true);
    const BoxSeen twice = save_refused(d.get());
    EXPECT_EQ(twice.title, QStringLiteral("Cannot assign"));
    EXPECT_EQ(twice.text, QStringLiteral("This person is already assigned to this flat in that role."));
    EXPECT_EQ(flat_column(a1, "primary_owner_id").toLongLong(), asha);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners WHERE is_primary = 1")), 1);

    // The same person as family of the flat they own is a second link.
    choose(d->role_combo(), QStringLiteral("FAMILY"));
    d->primary_check()->setChecked(false);
    // The dialog that was just refused is used again, so a refusal must leave it able to save.
    ASSERT_TRUE(save_ok(d.get()));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners WHERE owner_id = ?"), {ravi}), 2);
}

TEST_F(AssignFlatDialogTest, UnassigningThePrimaryTenantFreesTheFlat)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    const qint64 a1 = add_flat(QStringLiteral("A-1"));
    const qint64 b2 = add_flat(QStringLiteral("B-2"));
    link(a1, ravi, QStringLiteral("TENANT"), true);
    link(b2, ravi, QStringLiteral("OWNER"), true);
    // Ravi is the only person on file, so the first row is his.
    const QString csv = owners().list_owners()[0].flats_csv;
    const QVector<MemberLink> links = links_of_member(flats(), ravi, csv);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].flat_no, QStringLiteral("A-1"));
    EXPECT_EQ(links[0].role, QStringLiteral("TENANT"));

    UnassignFlatDialog d(flats(), ravi, QStringLiteral("Ravi"), links, test_admin_actor());
    QSignalSpy spy(&d, &UnassignFlatDialog::saved);
    // The combo follows the order of the links passed in, so index 0 is the tenancy of A-1.
    d.link_combo()->setCurrentIndex(0);
    d.save();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(flat_column(a1, "primary_tenant_id").isNull());
    // The status falls back to OWNER_OCCUPIED although A-1 has no owner linked. The link to B-2 is
    // not touched.
    EXPECT_EQ(flat_column(a1, "occupation_status").toString(), QStringLiteral("OWNER_OCCUPIED"));
    EXPECT_EQ(flat_column(b2, "primary_owner_id").toLongLong(), ravi);
    const auto log = audit();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].action, QStringLiteral("unlink_member"));
    EXPECT_EQ(log[0].summary, QStringLiteral("Unlinked Ravi from flat A-1 (TENANT)"));
}

TEST_F(AssignFlatDialogTest, ARoleWithoutEditMembersCannotLink)
{
    const qint64 ravi = person(QStringLiteral("Ravi"));
    add_flat(QStringLiteral("A-1"));
    auto window = host(QStringLiteral("auditor"));
    auto d = open(ravi, QStringLiteral("Ravi"), window.get());
    EXPECT_FALSE(d->save_button()->isEnabled());
    // save() is called directly, past the disabled button, so this shows that the save itself
    // refuses and does not lean on the button's state.
    EXPECT_EQ(save_refused(d.get()).title, QStringLiteral("Not allowed"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_owners")), 0);
}

} // namespace
