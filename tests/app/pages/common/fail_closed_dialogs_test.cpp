// A society dialog opened outside any window and handed nobody as its user
// refuses its save with the permission sentence and leaves the whole company
// file as it was: without a known user, nothing is allowed.

#include "app/pages/billing/named_template_dialog.h"
#include "app/pages/dues/invoice_send_dialog.h"
#include "app/pages/dues/invoice_template_dialog.h"
#include "app/pages/messaging/broadcast_dialog.h"
#include "app/pages/messaging/broadcast_settings_dialog.h"
#include "app/pages/messaging/whatsapp_settings_dialog.h"
#include "app/pages/register/assign_flat_dialog.h"
#include "app/pages/register/flat_dialog.h"
#include "app/pages/register/member_dialog.h"
#include "app/pages/register/unit_settings_dialog.h"
#include "app/pages/users/users_page.h"
#include "app/services/billing/billing.h"
#include "app/services/messaging/broadcasts.h"
#include "app/services/users/auth.h"
#include "tests/app/acting_users.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/support/db_fingerprint.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <string>

namespace {

// DialogCase names the fixture in a function signature and the fixture names DialogCase as its
// parameter type, so one of them has to be declared ahead. A reference to the incomplete class is
// enough here.
class FailClosedDialogs;

// One dialog under test. make runs after SetUp and may use the fixture's ids; save gets the same
// dialog back as a plain QDialog. The name becomes the end of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>(FailClosedDialogs&)> make;
    // Fills in what a valid save needs and asks for the save.
    std::function<void(QDialog*)> save;
};

class FailClosedDialogs : public RegisterPageTest, public ::testing::WithParamInterface<DialogCase> {
protected:
    void SetUp() override
    {
        RegisterPageTest::SetUp();
        flat = add_flat(QStringLiteral("A-1"));
        // A-2 stays without an owner, so there is a flat that Asha does not hold yet for the
        // assign case, while her link to A-1 serves the unassign case.
        add_flat(QStringLiteral("A-2"));
        asha = person(QStringLiteral("Asha"));
        link(flat, asha);
    }

public:
    using RegisterPageTest::cid;
    using RegisterPageTest::db;
    using RegisterPageTest::flats;
    using RegisterPageTest::owners;
    using RegisterPageTest::settings;
    // Public, like the names above, because the functions in dialogs() are not members of the
    // fixture and could not reach protected ones. Both ids are 0 until SetUp has run.
    qint64 flat = 0;
    qint64 asha = 0;
};

// The cast is unchecked: D must be the very class that make of the same case builds, or the
// behaviour is undefined.
template <class D>
D* as(QDialog* d)
{
    return static_cast<D*>(d);
}

// Called while the tests are being registered, before any fixture exists. The list can therefore
// hold only functions; ids and services are read from the fixture when a function runs.
std::vector<DialogCase> dialogs()
{
    // Captured by value below, since this local is gone by the time the functions are called.
    const Actor nobody = test_nobody_actor();
    return {
        {"new_flat",
         [nobody](FailClosedDialogs& f) {
             return std::make_unique<FlatDialog>(f.flats(), f.owners(), std::nullopt, nobody);
         },
         [](QDialog* d) {
             as<FlatDialog>(d)->flat_no_edit()->setText(QStringLiteral("B-7"));
             as<FlatDialog>(d)->save();
         }},
        {"edited_flat",
         [nobody](FailClosedDialogs& f) {
             // The flat's id in place of nullopt opens an existing flat, so changing a row is
             // covered as well as adding one.
             return std::make_unique<FlatDialog>(f.flats(), f.owners(), f.flat, nobody);
         },
         [](QDialog* d) {
             as<FlatDialog>(d)->block_edit()->setText(QStringLiteral("Z"));
             as<FlatDialog>(d)->save();
         }},
        {"member",
         [nobody](FailClosedDialogs& f) { return std::make_unique<MemberDialog>(f.owners(), std::nullopt, nobody); },
         [](QDialog* d) {
             as<MemberDialog>(d)->name_edit()->setText(QStringLiteral("Neel"));
             as<MemberDialog>(d)->save();
         }},
        {"assign_flat",
         [nobody](FailClosedDialogs& f) {
             return std::make_unique<AssignFlatDialog>(f.flats(), f.asha, QStringLiteral("Asha"), nobody);
         },
         [](QDialog* d) { as<AssignFlatDialog>(d)->save(); }},
        {"unassign_flat",
         [nobody](FailClosedDialogs& f) {
             // This dialog works on links that already exist, which is why SetUp has to join Asha
             // to A-1.
             return std::make_unique<UnassignFlatDialog>(f.flats(), f.asha, QStringLiteral("Asha"),
                                                         links_of_member(f.flats(), f.asha, QStringLiteral("A-1")),
                                                         nobody);
         },
         [](QDialog* d) { as<UnassignFlatDialog>(d)->save(); }},
        {"unit_settings",
         [nobody](FailClosedDialogs& f) { return std::make_unique<UnitSettingsDialog>(f.settings(), nobody); },
         [](QDialog* d) {
             QComboBox* unit = as<UnitSettingsDialog>(d)->unit_type_combo();
             // Moves to the next unit and wraps at the end: with 3 units and index 2, (2 + 1) % 3
             // gives 0. With two or more units the choice always differs from the stored one, so
             // the save has something to write.
             unit->setCurrentIndex((unit->currentIndex() + 1) % unit->count());
             as<UnitSettingsDialog>(d)->save();
         }},
        {"user",
         [nobody](FailClosedDialogs& f) {
             return std::make_unique<UserDialog>(UserService(test_session(*f.db, f.cid)), std::nullopt, nobody);
         },
         [](QDialog* d) {
             as<UserDialog>(d)->username_edit()->setText(QStringLiteral("neel"));
             as<UserDialog>(d)->password_edit()->setText(QStringLiteral("neel long pass 42"));
             as<UserDialog>(d)->save();
         }},
        {"named_invoice_template",
         [nobody](FailClosedDialogs& f) {
             return std::make_unique<NamedTemplateDialog>(BillingService(*f.db, f.cid), std::nullopt, nobody);
         },
         [](QDialog* d) {
             as<NamedTemplateDialog>(d)->name->setText(QStringLiteral("Plain"));
             as<NamedTemplateDialog>(d)->editor->setPlainText(QStringLiteral("<p>{{flat_no}}</p>"));
             as<NamedTemplateDialog>(d)->on_save();
         }},
        {"invoice_template",
         [nobody](FailClosedDialogs& f) {
             return std::make_unique<InvoiceTemplateDialog>(BillingService(*f.db, f.cid), nobody);
         },
         [](QDialog* d) {
             as<InvoiceTemplateDialog>(d)->name->setText(QStringLiteral("Green Park"));
             as<InvoiceTemplateDialog>(d)->on_save();
         }},
        {"invoice_send_without_booked_invoices",
         [nobody](FailClosedDialogs& f) {
             // Here the user travels inside the session, as in the settings dialogs below, and not
             // as an argument of its own.
             return std::make_unique<InvoiceSendDialog>(test_session(*f.db, f.cid, nobody), QVector<qint64>{f.flat});
         },
         [](QDialog* d) { as<InvoiceSendDialog>(d)->send_all(); }},
        {"broadcast",
         [nobody](FailClosedDialogs& f) {
             return std::make_unique<BroadcastDialog>(BroadcastsService(test_session(*f.db, f.cid)), std::nullopt, nobody);
         },
         [](QDialog* d) {
             as<BroadcastDialog>(d)->subject_edit()->setText(QStringLiteral("Water cut"));
             as<BroadcastDialog>(d)->save();
         }},
        {"email_settings",
         [nobody](FailClosedDialogs& f) { return std::make_unique<BroadcastSettingsDialog>(test_session(*f.db, f.cid, nobody)); },
         [](QDialog* d) {
             as<BroadcastSettingsDialog>(d)->field(settings_keys::SMTP_HOST)->setText(QStringLiteral("smtp.example.org"));
             as<BroadcastSettingsDialog>(d)->save_smtp();
         }},
        {"sms_settings",
         [nobody](FailClosedDialogs& f) { return std::make_unique<BroadcastSettingsDialog>(test_session(*f.db, f.cid, nobody)); },
         [](QDialog* d) {
             // The same dialog as in the case before, but its e-mail and SMS parts are saved by
             // separate methods, so each needs its own refusal.
             as<BroadcastSettingsDialog>(d)->field(settings_keys::SMS_API_KEY)->setText(QStringLiteral("key"));
             as<BroadcastSettingsDialog>(d)->save_sms();
         }},
        {"whatsapp_settings",
         [nobody](FailClosedDialogs& f) { return std::make_unique<WhatsAppSettingsDialog>(test_session(*f.db, f.cid, nobody)); },
         [](QDialog* d) {
             as<WhatsAppSettingsDialog>(d)->field(settings_keys::WHATSAPP_META_ACCESS_TOKEN)->setText(QStringLiteral("token"));
             as<WhatsAppSettingsDialog>(d)->on_save();
         }},
    };
}

} // namespace

// Runs once for each entry of dialogs(): make the dialog, note the state of the file, ask for the
// save, then compare.
TEST_P(FailClosedDialogs, RefuseTheirSaveAndWriteNothing)
{
    const DialogCase& c = GetParam();
    std::unique_ptr<QDialog> dialog = c.make(*this);
    // With a parent, the dialog might find a signed-in user by climbing to a window.
    ASSERT_EQ(dialog->parentWidget(), nullptr);
    // Taken after the dialog was built, so the comparison covers the save alone.
    const QString before = db_fingerprint(*db);
    BoxSeen box;
    // Arranged before the save, because a modal box holds the call until it is answered.
    answer_box(&box);
    c.save(dialog.get());
    // An unchanged file is not enough: a save that stopped silently, for instance over a missing
    // field, would leave it unchanged too. The box and its sentence show that permission was the
    // reason.
    EXPECT_TRUE(box.shown) << c.name;
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("You do not have permission to "))) << box.text.toStdString();
    EXPECT_EQ(db_fingerprint(*db), before) << c.name;
    // The dialog must not report success to its caller; a QDialog that was never accepted keeps
    // the result Rejected.
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // A transaction still open would mean that a write was begun and left hanging.
    EXPECT_FALSE(db->connect().in_transaction());
}

INSTANTIATE_TEST_SUITE_P(SocietyDialogs, FailClosedDialogs, ::testing::ValuesIn(dialogs()),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });
