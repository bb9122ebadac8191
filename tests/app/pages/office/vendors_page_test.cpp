// The Vendors screen and form offscreen on a real company file.

#include "app/pages/office/vendor_dialog.h"
#include "app/pages/office/vendors_page.h"
#include "app/services/users/audit.h"
#include "app/pages/common/record_list.h"
#include "tests/app/pages/permission_matrix.h"
#include "tests/app/acting_users.h"
#include "tests/support/widget_test.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using namespace pagetest;

namespace {

class VendorsPageTest : public SocietyPageTest {
protected:
    VendorsService svc() const { return VendorsService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // A form opened outside the page, for a user who may change vendors.
    static RecordRules rules() { return society_rules(test_admin_actor(), auth::EDIT_VENDORS, QStringLiteral("vendor")); }
    // Each vendor gets the same bank account number, which the table test then searches for. An
    // empty rating means not rated.
    qint64 vendor(const QString& name, const QString& category = {}, QVariant rating = {}) const
    {
        VendorFields f;
        f.name = name;
        f.service_category = category;
        f.rating = rating;
        f.bank_account_no = QStringLiteral("50100123456789");
        return svc().add_vendor(f);
    }
    // The page belongs to the window kept in `host`; opening a second one destroys the first page
    // with its window.
    VendorsPage* open_page(const QString& role = QLatin1String(auth::ROLE_SECRETARY))
    {
        host = host_as(role);
        auto* page = new VendorsPage(test_session(*db, company, host_actor(host.get())), host.get());
        page->resize(1100, 700);
        show_and_wait(host.get());
        return page;
    }
    QList<AuditEntry> audit() const { return AuditLogService(test_session(*db, company)).list(); }
    static void select(QTableView* t, const QString& name_cell)
    {
        for (int r = 0; r < held_rows(t); ++r)
            if (held_text(t, r, 0) == name_cell)
                t->setCurrentIndex(t->model()->index(r, 0));
    }

    std::unique_ptr<TestSessionHost> host;
};

TEST(VendorRating, FiveStarsFilledToTheRating)
{
    // Filled stars come first and hollow ones make up five: a rating of 3 gives three filled and
    // two hollow.
    EXPECT_EQ(vendor_rating_text(3), QStringLiteral("\u2605\u2605\u2605\u2606\u2606"));
    EXPECT_EQ(vendor_rating_text(5), QStringLiteral("\u2605\u2605\u2605\u2605\u2605"));
    // No rating, 0 and 7 all give a dash, since only 1 to 5 can be drawn as stars.
    for (const std::optional<int> r : {std::optional<int>(), std::optional<int>(0), std::optional<int>(7)})
        EXPECT_EQ(vendor_rating_text(r), QStringLiteral("\u2014"));
}

TEST_F(VendorsPageTest, TheTableShowsContactsRatingsAndNoBankNumbers)
{
    vendor(QStringLiteral("Sparkle"), QStringLiteral("Housekeeping"), 2);
    vendor(QStringLiteral("ABC Security"), QStringLiteral("Security"), 5);
    vendor(QStringLiteral("Unrated"));
    VendorsPage* page = open_page();
    auto* t = page->table();
    ASSERT_EQ(held_rows(t), 3);
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("3 vendor(s)"));
    // Looks for the first seven digits rather than the whole number, so a cell that hid only the
    // end of it would fail as well.
    for (int r = 0; r < held_rows(t); ++r)
        for (int c = 0; c < t->model()->columnCount(); ++c)
            EXPECT_FALSE(held_text(t, r, c).contains(QStringLiteral("5010012"))) << r << "," << c;

    // Unrated sorts below every rated vendor, by the number not the stars.
    t->sortByColumn(VendorsPage::COL_RATING, Qt::AscendingOrder);
    EXPECT_EQ(held_text(t, 0, 0), QStringLiteral("Unrated"));
    EXPECT_EQ(held_text(t, 0, VendorsPage::COL_RATING), QStringLiteral("\u2014"));
    // Compared by character code, the star texts would sort the other way: at the third character
    // the filled star of a 5 comes before the hollow star of a 2. Sorting by number puts 2 in row
    // 1 and 5 in row 2.
    EXPECT_EQ(held_text(t, 2, 0), QStringLiteral("ABC Security"));
    EXPECT_EQ(held_text(t, 0, VendorsPage::COL_SERVICE), QStringLiteral("\u2014"));
}

TEST_F(VendorsPageTest, DeactivateTogglesAndTheListFollowsShowInactive)
{
    vendor(QStringLiteral("ABC Security"), QStringLiteral("Security"));
    VendorsPage* page = open_page();
    ModalScript modals;
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    page->on_toggle_active();
    // The list starts with active vendors only, so deactivating the one vendor empties it.
    EXPECT_EQ(held_rows(page->table()), 0);
    // The category of an inactive vendor stays on offer.
    EXPECT_EQ(page->category_filter()->count(), 2);

    page->show_all_button()->setChecked(true);
    EXPECT_EQ(held_text(page->table(), 0, 0), QStringLiteral("ABC Security  (inactive)"));
    // The filter matches the "(inactive)" suffix shown in the name cell, whatever the case of the
    // letters.
    page->filter_edit()->setText(QStringLiteral("INACTIVE"));
    EXPECT_FALSE(!held_row_shown(page->table(), 0));
    // The earlier selection went when the list emptied, so the row is selected again.
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    page->on_toggle_active();
    EXPECT_EQ(page->toggle_button()->text(), QStringLiteral("Deactivate"));
    // Reactivating removes the suffix, so the row no longer matches "INACTIVE" and is hidden,
    // though the table still holds it.
    EXPECT_TRUE(!held_row_shown(page->table(), 0)); // the filter still applies after the reload
    // Toggling can be undone, and neither direction asks for confirmation.
    EXPECT_TRUE(modals.seen().isEmpty());

    const QList<AuditEntry> log = audit();
    ASSERT_EQ(log.size(), 2);
    QStringList actions{log[0].action, log[1].action};
    // Sorted so that the check does not depend on the order in which the log lists the two
    // entries.
    actions.sort();
    EXPECT_EQ(actions, (QStringList{QStringLiteral("deactivate_vendor"), QStringLiteral("reactivate_vendor")}));
    for (const AuditEntry& e : log) {
        EXPECT_EQ(e.summary, QStringLiteral("ABC Security"));
        // A toggle logs the vendor's name alone, without a copy of the record before or after.
        EXPECT_FALSE(e.before_json || e.after_json);
    }
}

TEST_F(VendorsPageTest, DeleteAsksFirstAndNoLeavesEverythingAsItWas)
{
    vendor(QStringLiteral("ABC Security"), QStringLiteral("Security"));
    VendorsPage* page = open_page();
    page->category_filter()->setCurrentIndex(1);
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    ModalScript modals;
    modals.answer(QMessageBox::No);
    // Taken after the selection and just before the action, so any difference comes from
    // on_delete().
    const QString before = db_fingerprint();
    page->on_delete();
    EXPECT_EQ(db_fingerprint(), before);
    modals.answer(QMessageBox::Yes);
    page->on_delete();
    EXPECT_TRUE(svc().list_vendors(false).isEmpty());
    // The deleted vendor was the last in the chosen category. That entry disappears, and the
    // filter falls back to entry 0, the only one left.
    EXPECT_EQ(page->category_filter()->currentIndex(), 0);
    EXPECT_EQ(page->category_filter()->count(), 1);
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("delete_vendor"));
}

TEST_F(VendorsPageTest, TheFormAddsOnceAndAnEditSendsOnlyWhatChanged)
{
    VendorsPage* page = open_page();
    ModalScript modals;
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<VendorDialog*>(w);
        EXPECT_EQ(d->field<QSpinBox>(QStringLiteral("rating"))->text(), QStringLiteral("Not rated"));
        // The spaces around the name are there to be trimmed; the stored name is compared without
        // them below.
        d->field<QLineEdit>(QStringLiteral("name"))->setText(QStringLiteral("  Sparkle Housekeeping "));
        d->field<QComboBox>(QStringLiteral("service_category"))->setCurrentText(QStringLiteral("Deep cleaning"));
        d->field<QLineEdit>(QStringLiteral("bank_account_no"))->setText(QStringLiteral("50100123456789"));
        // The form does not check the format of an email address: this text is stored as typed.
        d->field<QLineEdit>(QStringLiteral("email"))->setText(QStringLiteral("no-at-sign"));
        d->field<QSpinBox>(QStringLiteral("rating"))->setValue(4);
        EXPECT_EQ(d->field<QSpinBox>(QStringLiteral("rating"))->text(), QStringLiteral("4 \u2605"));
        d->save();
    });
    page->on_add();
    const QVector<VendorRecord> all = svc().list_vendors();
    ASSERT_EQ(all.size(), 1);
    const qint64 id = all[0].id;
    EXPECT_EQ(all[0].name, QStringLiteral("Sparkle Housekeeping"));
    EXPECT_EQ(all[0].email, QStringLiteral("no-at-sign"));
    EXPECT_EQ(all[0].rating, 4);
    EXPECT_EQ(page->category_filter()->itemText(1), QStringLiteral("Deep cleaning"));
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("add_vendor"));
    // The audit summary must not carry the account number, not even its first digits.
    EXPECT_FALSE(audit()[0].summary.contains(QStringLiteral("5010")));

    // A rating stored by other means outside 1-5 is kept while the rating is not touched.
    db->execute(QStringLiteral("UPDATE rwa_vendors SET rating=9 WHERE id=?"), {id});
    db->commit();
    // The form reads the vendor when it is built, so it has to come after the direct update to see
    // the rating of 9.
    VendorDialog edit(svc(), rules(), id);
    EXPECT_EQ(edit.field<QLineEdit>(QStringLiteral("bank_account_no"))->text(), QStringLiteral("50100123456789"));
    edit.field<QLineEdit>(QStringLiteral("phone"))->setText(QStringLiteral("98450 12345"));
    edit.save();
    // An edit that sent every field would overwrite the 9 with whatever the rating box holds. Only
    // the phone number was changed, so only that is written.
    EXPECT_EQ(svc().get_vendor(id)->rating, 9);
    EXPECT_EQ(svc().get_vendor(id)->phone, QStringLiteral("98450 12345"));
}

TEST_F(VendorsPageTest, AVendorDeletedMeanwhileCannotBeSaved)
{
    const qint64 id = vendor(QStringLiteral("Gone"));
    VendorDialog d(svc(), rules(), id);
    // Deleted after the form has loaded the vendor, as if another user had done it meanwhile.
    svc().delete_vendor(id);
    ModalScript modals;
    d.save();
    QApplication::processEvents();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages()[0].title, QStringLiteral("Cannot save"));
    EXPECT_EQ(modals.messages()[0].text, QStringLiteral("This vendor no longer exists."));
    // The refused save must not bring the vendor back as a new row.
    EXPECT_TRUE(svc().list_vendors(false).isEmpty());
}

// Adds the vendor as administrator, because the roles under test cannot, and builds the page for
// the window's signed-in user. The row is selected so that toggle and delete have something to
// refuse.
QWidget* make_vendors_filled(const PageEnv& env)
{
    VendorFields f;
    f.name = QStringLiteral("ABC Security");
    VendorsService(test_session(env.db, env.company_id)).acting_for(test_admin_actor()).add_vendor(f);
    auto* page = new VendorsPage(test_session(env.db, env.company_id, env.actor), env.host);
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    return page;
}

// Unchecked cast, valid only for pages built by make_vendors_filled().
VendorsPage* as_vendors_page(QWidget* w) { return static_cast<VendorsPage*>(w); }

// Two roles times three actions gives six cases. Each names the button that starts the action,
// which must be disabled or hidden, and calls the handler directly, which must refuse by itself.
std::vector<PermissionCase> vendor_cases()
{
    const QString perm = QLatin1String(auth::EDIT_VENDORS);
    std::vector<PermissionCase> out;
    for (const char* role : {auth::ROLE_TREASURER, auth::ROLE_AUDITOR}) {
        const QString r = QLatin1String(role);
        out.push_back({"add_vendor", perm, r, make_vendors_filled, [](QWidget* w) { as_vendors_page(w)->on_add(); },
                       [](QWidget* w) { return QList<QWidget*>{as_vendors_page(w)->add_button()}; }});
        out.push_back({"deactivate_vendor", perm, r, make_vendors_filled, [](QWidget* w) { as_vendors_page(w)->on_toggle_active(); },
                       [](QWidget* w) { return QList<QWidget*>{as_vendors_page(w)->toggle_button()}; }});
        out.push_back({"delete_vendor", perm, r, make_vendors_filled, [](QWidget* w) { as_vendors_page(w)->on_delete(); },
                       [](QWidget* w) { return QList<QWidget*>{as_vendors_page(w)->delete_button()}; }});
    }
    return out;
}

class VendorsPermissions : public PermissionMatrixTest {};
// run_case() first asserts that the role lacks the permission, so granting it to one of these
// roles later fails here at once, with a message naming both.
TEST_P(VendorsPermissions, RefusedWithASentenceAndNothingWritten) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(ReadOnlyRoles, VendorsPermissions, ::testing::ValuesIn(vendor_cases()), permission_case_name);

} // namespace
