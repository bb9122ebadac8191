// The member dialog on a real company file: adding and editing a person, the
// refusals (name, vanished member, malformed Aadhaar), the Aadhaar last four,
// stored values the form cannot offer, permissions and audit entries.

#include "app/pages/register/member_dialog.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/app/pages/page_actor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

namespace {

// The tests fill the fields directly and call save() themselves. The two save helpers check the
// saved signal and the dialog result together, since a caller may go by either.
class MemberDialogTest : public RegisterScreenTest {
protected:
    // Without an id the dialog adds a person, with one it edits that person. The acting user comes
    // from the parent window, as on the flats page.
    std::unique_ptr<MemberDialog> open(std::optional<qint64> id = std::nullopt, QWidget* parent = nullptr)
    {
        return std::make_unique<MemberDialog>(owners(), id, acting_user_of(parent), parent);
    }
    // For a save that must fail: no saved signal, and the dialog is not accepted, so the user can
    // correct the input. The message box is returned for the caller to check its wording.
    BoxSeen save_refused(MemberDialog* d)
    {
        BoxSeen seen;
        answer_box(&seen);
        QSignalSpy spy(d, &MemberDialog::saved);
        d->save();
        EXPECT_EQ(spy.count(), 0);
        EXPECT_NE(d->result(), QDialog::Accepted);
        return seen;
    }
    // Returns the outcome so that callers can wrap it in ASSERT_TRUE and stop before reading a
    // record that was never written.
    static bool save_ok(MemberDialog* d)
    {
        QSignalSpy spy(d, &MemberDialog::saved);
        d->save();
        return spy.count() == 1 && d->result() == QDialog::Accepted;
    }
};

TEST_F(MemberDialogTest, AddWithOnlyANameStoresNullsAndAResident)
{
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Add Member"));
    EXPECT_EQ(d->header_label()->text(), QStringLiteral("+ Add Member"));
    EXPECT_TRUE(d->is_resident_check()->isChecked());
    EXPECT_EQ(d->mode_combo()->currentText(), QStringLiteral("(not set)"));
    EXPECT_EQ(d->mode_combo()->itemText(3), QStringLiteral("Transfer"));
    // The spaces around the name are there to be trimmed before it is stored.
    d->name_edit()->setText(QStringLiteral("  Asha Rao "));
    ASSERT_TRUE(save_ok(d.get()));

    const auto rows = owners().list_owners();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("Asha Rao"));
    EXPECT_TRUE(rows[0].is_resident);
    // On add, a field left empty is stored as null. Clearing a field on edit is different and
    // stores empty text, as a later test shows.
    for (const char* column : {"email", "pan", "kyc_id_type", "preferred_payment_mode", "notes", "aadhaar_last4"})
        EXPECT_TRUE(owner_column(rows[0].id, column).isNull()) << column;
    ASSERT_EQ(audit().size(), 1);
    EXPECT_EQ(audit()[0].action, QStringLiteral("add_member"));
    // The audit viewer's "owner" choice finds member changes.
    AuditFilter owners_only;
    owners_only.entity_type = QStringLiteral("owner");
    EXPECT_EQ(AuditLogService(test_session(*db, cid)).list(owners_only).size(), 1);
}

TEST_F(MemberDialogTest, AllFieldsAreSavedNormalisedOnAdd)
{
    auto d = open();
    d->name_edit()->setText(QStringLiteral("Ravi"));
    // PAN and IFSC are typed in small letters and must be stored in capitals.
    d->pan_edit()->setText(QStringLiteral("abcde1234f"));
    d->ifsc_edit()->setText(QStringLiteral("hdfc0001234"));
    // Only the whitespace at the ends goes; the line break inside the address is kept.
    d->address_edit()->setPlainText(QStringLiteral("  12 Park Road\nSector 5\n"));
    d->is_resident_check()->setChecked(false);
    d->kyc_type_combo()->setCurrentText(QStringLiteral("PASSPORT"));
    d->kyc_number_edit()->setText(QStringLiteral("Z1234567"));
    d->mode_combo()->setCurrentIndex(d->mode_combo()->findData(QStringLiteral("NACH")));
    d->nach_edit()->setText(QStringLiteral("UMRN0001"));
    ASSERT_TRUE(save_ok(d.get()));
    const qint64 id = owners().list_owners()[0].id;
    EXPECT_EQ(owner_column(id, "pan").toString(), QStringLiteral("ABCDE1234F"));
    EXPECT_EQ(owner_column(id, "bank_ifsc").toString(), QStringLiteral("HDFC0001234"));
    EXPECT_EQ(owner_column(id, "correspondence_address").toString(), QStringLiteral("12 Park Road\nSector 5"));
    EXPECT_EQ(owner_column(id, "is_resident").toInt(), 0);
    EXPECT_EQ(owner_column(id, "kyc_id_type").toString(), QStringLiteral("PASSPORT"));
    EXPECT_EQ(owner_column(id, "preferred_payment_mode").toString(), QStringLiteral("NACH"));
}

TEST_F(MemberDialogTest, TheNameIsRequiredOnAddAndOnEdit)
{
    const qint64 asha = person(QStringLiteral("Asha"));
    // The empty optional opens the dialog for adding, the other one for editing Asha. A name made
    // of spaces counts as empty in both.
    for (std::optional<qint64> id : {std::optional<qint64>(), std::optional<qint64>(asha)}) {
        for (const char* typed : {"", "   "}) {
            SCOPED_TRACE(std::string(id ? "edit" : "add") + " '" + typed + "'");
            auto d = open(id);
            d->name_edit()->setText(QString::fromLatin1(typed));
            const BoxSeen box = save_refused(d.get());
            EXPECT_EQ(box.title, QStringLiteral("Cannot save"));
            EXPECT_EQ(box.text, QStringLiteral("Owner name is required."));
        }
    }
    // The refused edits left the old name in place and the refused adds created nobody.
    EXPECT_EQ(owner_column(asha, "name").toString(), QStringLiteral("Asha"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_owners")), 1);
}

TEST_F(MemberDialogTest, AMemberThatIsGoneIsReportedAndTheDialogStaysOpen)
{
    const qint64 asha = person(QStringLiteral("Asha"));
    auto d = open(asha);
    EXPECT_EQ(d->header_label()->text(), QStringLiteral("\u270E Edit Member"));
    // The record goes away after the dialog has loaded it, as when it is deleted elsewhere while
    // the form is open.
    db->execute(QStringLiteral("DELETE FROM rwa_owners WHERE id = ?"), {asha});
    db->commit();
    d->email_edit()->setText(QStringLiteral("asha@example.com"));
    EXPECT_EQ(save_refused(d.get()).text, QStringLiteral("Member not found."));

    // An id that never existed: the window title follows the id that was passed in and says Edit,
    // while the header follows the record found and says Add. Saving still counts as an edit, so
    // it is refused and must not create a new person.
    auto never = open(4242);
    EXPECT_EQ(never->windowTitle(), QStringLiteral("Edit Member"));
    EXPECT_EQ(never->header_label()->text(), QStringLiteral("+ Add Member"));
    never->name_edit()->setText(QStringLiteral("Nobody"));
    EXPECT_EQ(save_refused(never.get()).text, QStringLiteral("Member not found."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_owners")), 0);
}

TEST_F(MemberDialogTest, AadhaarKeepsOnlyTheLastFourDigits)
{
    // Spaces, dashes and a masked beginning are accepted as long as four digits stand at the end:
    // "XXXX-XXXX-4321" keeps 4321. "12ab" and "123" have fewer than four digits and are refused.
    const struct {
        const char* typed;
        const char* stored; // null: refused
    } cases[] = {
        {"1234 5678 9012", "9012"},
        {"123456789012", "9012"},
        {"XXXX-XXXX-4321", "4321"},
        {" 5678 ", "5678"},
        {"12ab", nullptr},
        {"123", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto d = open();
        d->name_edit()->setText(QStringLiteral("P%1").arg(++n));
        d->aadhaar_edit()->setText(QString::fromLatin1(c.typed));
        if (c.stored) {
            ASSERT_TRUE(save_ok(d.get()));
            // The field is cut to the last four as well, so the full number does not stay on the
            // form after saving.
            EXPECT_EQ(d->aadhaar_edit()->text(), QString::fromLatin1(c.stored));
            // The four accepted cases come first and are named P1 to P4, so the newest is last
            // whether the list goes by name or by id.
            const qint64 id = owners().list_owners().last().id;
            EXPECT_EQ(owner_column(id, "aadhaar_last4").toString(), QString::fromLatin1(c.stored));
        } else {
            EXPECT_EQ(save_refused(d.get()).text, QStringLiteral("Aadhaar must be given as its last 4 digits."));
        }
    }
    // Leaving the field shows what will be kept.
    auto d = open();
    d->aadhaar_edit()->setText(QStringLiteral("2345 6789 0123"));
    // setText() does not emit this signal and no focus moves here, so leaving the field is
    // imitated by emitting it.
    Q_EMIT d->aadhaar_edit()->editingFinished();
    EXPECT_EQ(d->aadhaar_edit()->text(), QStringLiteral("0123"));
}

TEST_F(MemberDialogTest, EditWritesOnlyWhatChangedAndKeepsUnknownChoices)
{
    const qint64 id = person(QStringLiteral("Asha"));
    // Written straight to the table to get values the form would not store itself: a PAN in small
    // letters, and an identity type and a payment mode that are not among its choices.
    db->execute(QStringLiteral("UPDATE rwa_owners SET email = 'old@example.com', pan = 'abcde1234fxy', "
                               "kyc_id_type = 'Ration Card', kyc_id_number = 'RC-998877', "
                               "preferred_payment_mode = 'BARTER', notes = 'line one\nline two', "
                               "photo_path = '/photos/asha.png' WHERE id = ?"),
                {id});
    db->commit();

    auto d = open(id);
    EXPECT_EQ(d->pan_edit()->text(), QStringLiteral("ABCDE1234FXY")); // shown whole, in capitals
    // An unknown stored value is shown as the current choice. Falling back to a listed one would
    // change the record at the next save.
    EXPECT_EQ(d->kyc_type_combo()->currentText(), QStringLiteral("Ration Card"));
    EXPECT_EQ(d->mode_combo()->currentData().toString(), QStringLiteral("BARTER"));
    EXPECT_EQ(d->notes_edit()->toPlainText(), QStringLiteral("line one\nline two"));
    d->email_edit()->clear();
    d->primary_phone_edit()->setText(QStringLiteral("9800000001"));
    ASSERT_TRUE(save_ok(d.get()));

    EXPECT_FALSE(owner_column(id, "email").isNull()); // cleared on edit: empty text
    EXPECT_EQ(owner_column(id, "email").toString(), QString());
    EXPECT_EQ(owner_column(id, "primary_phone").toString(), QStringLiteral("9800000001"));
    // The field shows capitals, but nobody edited it, so the stored small letters stay. Showing a
    // value in another form must not count as a change.
    EXPECT_EQ(owner_column(id, "pan").toString(), QStringLiteral("abcde1234fxy"));
    EXPECT_EQ(owner_column(id, "kyc_id_type").toString(), QStringLiteral("Ration Card"));
    EXPECT_EQ(owner_column(id, "preferred_payment_mode").toString(), QStringLiteral("BARTER"));
    // The photo path is not touched in this test and has to survive the update.
    EXPECT_EQ(owner_column(id, "photo_path").toString(), QStringLiteral("/photos/asha.png"));
    EXPECT_EQ(owner_column(id, "active").toInt(), 1);

    const auto log = audit();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].action, QStringLiteral("update_member"));
    const auto entry = AuditLogService(test_session(*db, cid)).detail(log[0].id);
    // The checks on the way also guard the lines below, which dereference the entry and both of
    // its texts.
    ASSERT_TRUE(entry && entry->before_json && entry->after_json);
    EXPECT_TRUE(entry->before_json->contains(QStringLiteral("old@example.com")));
    // The audit entry lists changed fields only, so a PAN here would mean that its capitals on the
    // form were taken for an edit.
    EXPECT_FALSE(entry->after_json->contains(QStringLiteral("pan")));
}

TEST_F(MemberDialogTest, ChoosingKnownValuesReplacesUnknownOnes)
{
    const qint64 id = person(QStringLiteral("Asha"));
    db->execute(QStringLiteral("UPDATE rwa_owners SET kyc_id_type = 'aadhar', preferred_payment_mode = 'BARTER', "
                               "pan = 'abcde1234f' WHERE id = ?"),
                {id});
    db->commit();
    auto d = open(id);
    d->mode_combo()->setCurrentIndex(0); // (not set)
    // The first entry of both lists means not set and is stored as null, unlike a cleared text
    // field, which becomes empty text.
    d->kyc_type_combo()->setCurrentIndex(0);
    // This time the PAN really is edited, so it is stored in capitals.
    d->pan_edit()->setText(QStringLiteral("fghij5678k"));
    ASSERT_TRUE(save_ok(d.get()));
    EXPECT_TRUE(owner_column(id, "preferred_payment_mode").isNull());
    EXPECT_TRUE(owner_column(id, "kyc_id_type").isNull());
    EXPECT_EQ(owner_column(id, "pan").toString(), QStringLiteral("FGHIJ5678K"));
}

TEST_F(MemberDialogTest, ARoleWithoutEditMembersCannotSave)
{
    const qint64 id = person(QStringLiteral("Asha"));
    auto window = host(QStringLiteral("auditor"));
    auto d = open(id, window.get());
    EXPECT_FALSE(d->save_button()->isEnabled());
    // The fields can still be filled and save() is called directly, so the refusal has to come
    // from save() and not just from the disabled button.
    d->email_edit()->setText(QStringLiteral("x@example.com"));
    const BoxSeen box = save_refused(d.get());
    EXPECT_EQ(box.title, QStringLiteral("Not allowed"));
    EXPECT_TRUE(owner_column(id, "email").isNull());
    EXPECT_TRUE(audit().isEmpty());
}

} // namespace
