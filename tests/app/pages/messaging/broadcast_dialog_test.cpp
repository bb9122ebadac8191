// The broadcast composer and the delivery log dialog, driven offscreen.

#include "app/pages/messaging/broadcast_dialog.h"
#include "app/pages/messaging/delivery_log_dialog.h"
#include "tests/app/pages/broadcast_fixture.h"
#include "ui/kit/combo_select.h"
#include "tests/app/pages/page_actor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Drives the broadcast composer and the delivery log against the fixture's store, then checks both
// what the dialogs show and what the database and audit log hold. Composer tests build a dialog
// with no id for a new broadcast or with a stored id for an edit, set its fields and call save()
// directly. save() may open a modal box, so the answer to that box is set up before the call. The
// delivery log tests build on the same fixture, but write their attempts straight into the
// recipients table, so no message is sent.
class BroadcastDialogTest : public BroadcastFixture {
protected:
    // Two members on flat A, one on flat B.
    void members()
    {
        flat_a = add_flat(QStringLiteral("A-1"));
        flat_b = add_flat(QStringLiteral("A-2"));
        link(flat_a, person(QStringLiteral("Asha")));
        // Ravi differs from Asha in role and in the last argument, yet the estimates below count
        // him: 3 for everyone, 2 for flat A.
        link(flat_a, person(QStringLiteral("Ravi")), QStringLiteral("TENANT"), false);
        link(flat_b, person(QStringLiteral("Meena")));
    }
    qint64 broadcasts() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcasts")); }
    void exec_log_row(qint64 bid) const
    {
        // Writes the log row by SQL, with no send run and no owner. One row is enough to show
        // whether an edit disturbs the log.
        exec_sql(QStringLiteral("INSERT INTO rwa_broadcast_recipients (broadcast_id, channel, address, status) "
                                "VALUES (?, 'SMS', '9876543210', 'SENT')"),
                 {bid});
    }
    // Both stay 0 until members() has run, so a test that uses a flat id must call it first.
    qint64 flat_a = 0, flat_b = 0;
};

TEST_F(BroadcastDialogTest, NewDialogStartsEmptyWithTheEstimateForAll)
{
    // Built before members() adds anyone, so the estimate meets an empty society. The second
    // dialog below is built afterwards and counts three.
    BroadcastDialog empty_society(store(), std::nullopt, test_admin_actor());
    EXPECT_EQ(empty_society.windowTitle(), QStringLiteral("New Broadcast"));
    EXPECT_EQ(empty_society.heading()->text(), QStringLiteral("+ New Broadcast"));
    EXPECT_EQ(empty_society.channel_combo()->currentText(), QStringLiteral("None"));
    EXPECT_EQ(empty_society.audience_combo()->currentText(), QStringLiteral("All"));
    EXPECT_EQ(empty_society.audience_count_label()->text(), QStringLiteral("No recipients matched yet."));
    QStringList channels;
    for (int i = 0; i < empty_society.channel_combo()->count(); ++i)
        channels << empty_society.channel_combo()->itemText(i);
    // The order matters as well as the labels: None comes first and is what a new broadcast starts
    // with.
    EXPECT_EQ(channels, (QStringList{"None", "Email", "Sms", "Whatsapp"}));

    members();
    BroadcastDialog d(store(), std::nullopt, test_admin_actor());
    EXPECT_TRUE(d.subject_edit()->text().isEmpty());
    EXPECT_TRUE(d.body_edit()->toPlainText().isEmpty());
    EXPECT_EQ(d.audience_count_label()->text(), QStringLiteral("Estimated recipients: 3"));
}

TEST_F(BroadcastDialogTest, BlankSubjectIsRefusedAndTheDialogKeepsTheText)
{
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    BroadcastDialog d(store(), std::nullopt, acting_user_of(h.get()), h.get());
    QSignalSpy saved(&d, &BroadcastDialog::saved);
    // Spaces alone count as blank, so the subject is trimmed before it is checked.
    d.subject_edit()->setText(QStringLiteral("   "));
    d.body_edit()->setPlainText(QStringLiteral("Please keep the taps closed."));
    BoxSeen box;
    // Set up before save(), which does not return until its modal box has been closed.
    answer_box(&box);
    d.save();
    EXPECT_EQ(box.title, QStringLiteral("Cannot save"));
    EXPECT_EQ(box.text, QStringLiteral("Subject is required."));
    // 0 is the result a QDialog starts with, so this shows that the refused save did not accept
    // the dialog.
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.body_edit()->toPlainText(), QStringLiteral("Please keep the taps closed."));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(broadcasts(), 0);
}

TEST_F(BroadcastDialogTest, SavingANewBroadcastStoresCodesAuditsAndCloses)
{
    auto h = host(QLatin1String(auth::ROLE_SECRETARY));
    BroadcastDialog d(store(), std::nullopt, acting_user_of(h.get()), h.get());
    QSignalSpy saved(&d, &BroadcastDialog::saved);
    d.subject_edit()->setText(QStringLiteral("  Water tank cleaning  "));
    // The line break and the angle brackets must come back unchanged, as the body is plain text
    // and not markup.
    d.body_edit()->setPlainText(QStringLiteral("Sunday 9 to 1.\n<no water>"));
    d.selected_flats_edit()->setText(QStringLiteral("  12, 14 ,abc  ")); // kept whatever the audience
    d.save();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QVector<BroadcastRecord> rows = store().list();
    // An ASSERT, because rows[0] below would read out of range on an empty list.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].subject, QStringLiteral("Water tank cleaning"));
    EXPECT_EQ(rows[0].body, QStringLiteral("Sunday 9 to 1.\n<no water>"));
    // The row holds the upper-case codes, not the labels "None" and "All" that the combos show.
    EXPECT_EQ(rows[0].channel, QStringLiteral("NONE"));
    EXPECT_EQ(rows[0].audience, QStringLiteral("ALL"));
    // Only the outer spaces go. The inner spacing and the "abc", which is no flat id, are stored
    // as typed.
    EXPECT_EQ(rows[0].selected_flats, QStringLiteral("12, 14 ,abc"));
    // value(0) gives a default entry when the log is empty, so a missing audit fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(audit().value(0).action, QStringLiteral("add_broadcast"));
    // A second Save edits the same broadcast.
    d.save();
    EXPECT_EQ(broadcasts(), 1);
}

TEST_F(BroadcastDialogTest, TheEstimateFollowsTheAudienceNotTheTyping)
{
    members();
    BroadcastDialog d(store(), std::nullopt, test_admin_actor());
    // SELECTED with no flats typed matches nobody, although the society has three members.
    select_combo_data(d.audience_combo(), QStringLiteral("SELECTED"));
    EXPECT_EQ(d.audience_count_label()->text(), QStringLiteral("No recipients matched yet."));
    // Typed key by key to raise the real edit signals. The label still shows the earlier result,
    // because typing does not start a new count.
    QTest::keyClicks(d.selected_flats_edit(), QStringLiteral("%1, x").arg(flat_a));
    EXPECT_EQ(d.audience_count_label()->text(), QStringLiteral("No recipients matched yet."));
    // Leaving SELECTED and coming back makes the dialog count again. The "x" is passed over and
    // flat A gives its two members.
    select_combo_data(d.audience_combo(), QStringLiteral("ALL"));
    select_combo_data(d.audience_combo(), QStringLiteral("SELECTED"));
    EXPECT_EQ(d.audience_count_label()->text(), QStringLiteral("Estimated recipients: 2"));
}

TEST_F(BroadcastDialogTest, EditingKeepsWhatWasNotChangedAndTheSendStamp)
{
    const qint64 id = store().add({QStringLiteral("Meeting"), QStringLiteral("Line 1\n\n  Line 3 <b>"),
                                   QStringLiteral("SMS"), QStringLiteral("SELECTED"), QStringLiteral("3, 7")});
    // Only the two send fields are set. The update leaves the subject, body, channel and audience
    // as added, which the checks below depend on.
    BroadcastEdit sent;
    sent.sent_at = QStringLiteral("2026-05-01T07:00:00");
    sent.sent_count = 9;
    store().update(id, sent);
    exec_log_row(id);

    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    BroadcastDialog d(store(), id, acting_user_of(h.get()), h.get());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit Broadcast"));
    EXPECT_EQ(d.heading()->text(), QStringLiteral("\u270E Edit Broadcast"));
    EXPECT_EQ(d.body_edit()->toPlainText(), QStringLiteral("Line 1\n\n  Line 3 <b>"));
    EXPECT_EQ(d.channel_combo()->currentText(), QStringLiteral("Sms"));
    EXPECT_EQ(d.audience_combo()->currentText(), QStringLiteral("Selected"));
    // Saved with nothing touched, so each value makes the full trip from row to widget and back,
    // for example "SMS" to "Sms" to "SMS".
    d.save();
    const BroadcastRecord r = *store().get(id);
    EXPECT_EQ(r.subject, QStringLiteral("Meeting"));
    EXPECT_EQ(r.body, QStringLiteral("Line 1\n\n  Line 3 <b>"));
    EXPECT_EQ(r.channel, QStringLiteral("SMS"));
    EXPECT_EQ(r.audience, QStringLiteral("SELECTED"));
    EXPECT_EQ(r.selected_flats, QStringLiteral("3, 7"));
    // The composer has no part in the send stamp, so a save must write back neither an empty time
    // nor a zero count.
    EXPECT_EQ(r.sent_at, QStringLiteral("2026-05-01T07:00:00"));
    EXPECT_EQ(r.sent_count, 9);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_broadcast_recipients")), 1);
    EXPECT_EQ(audit().value(0).action, QStringLiteral("update_broadcast"));
}

TEST_F(BroadcastDialogTest, AnUnknownStoredCodeLeavesTheFirstItem)
{
    const qint64 id = store().add({QStringLiteral("Old")});
    // Written by SQL, past the store, to get codes that no combo item carries.
    exec_sql(QStringLiteral("UPDATE rwa_broadcasts SET channel = 'FAX', audience = 'VIPS' WHERE id = ?"), {id});
    BroadcastDialog d(store(), id, test_admin_actor());
    // No item matches FAX or VIPS, so each combo stays on its first item, whose data is NONE or
    // ALL.
    EXPECT_EQ(d.channel_combo()->currentData().toString(), QStringLiteral("NONE"));
    EXPECT_EQ(d.audience_combo()->currentData().toString(), QStringLiteral("ALL"));
}

// Deleted while the composer was open: the save warns and offers to keep the
// text as a new broadcast, instead of closing as if it had saved.
TEST_F(BroadcastDialogTest, ABroadcastDeletedMeanwhileIsOfferedAsNew)
{
    const qint64 id = store().add({QStringLiteral("Lift repair"), QStringLiteral("Thursday")});
    auto h = host(QLatin1String(auth::ROLE_ADMIN));
    BroadcastDialog d(store(), id, acting_user_of(h.get()), h.get());
    QSignalSpy saved(&d, &BroadcastDialog::saved);
    // The dialog has already loaded the row and still holds its id, so only the save can find out
    // that the row is gone.
    store().remove(id);
    d.body_edit()->setPlainText(QStringLiteral("Thursday and Friday"));

    BoxSeen box;
    // Cancel must leave everything as it was: no signal, dialog still open, no row written.
    answer_box(&box, QMessageBox::Cancel);
    d.save();
    EXPECT_EQ(box.text, QStringLiteral("This broadcast no longer exists."));
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(broadcasts(), 0);

    // "Save as new" is not a standard button, so it is found by its label.
    when_modal<QMessageBox>([](QMessageBox* b) {
        for (QAbstractButton* button : b->buttons())
            if (button->text() == QStringLiteral("Save as new"))
                button->click();
    });
    // The same dialog saves again, which shows that the edited text outlived the cancelled
    // attempt.
    d.save();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QVector<BroadcastRecord> rows = store().list();
    ASSERT_EQ(rows.size(), 1);
    // The text goes into a new row with its own id; the deleted id is not brought back.
    EXPECT_NE(rows[0].id, id);
    EXPECT_EQ(rows[0].subject, QStringLiteral("Lift repair"));
    EXPECT_EQ(rows[0].body, QStringLiteral("Thursday and Friday"));
}

TEST_F(BroadcastDialogTest, ARoleWithoutEditBroadcastsCannotSave)
{
    auto h = host(QLatin1String(auth::ROLE_AUDITOR));
    BroadcastDialog d(store(), std::nullopt, acting_user_of(h.get()), h.get());
    EXPECT_FALSE(d.save_button()->isEnabled());
    // A valid subject is filled in, so the role is the only reason left for a refusal.
    d.subject_edit()->setText(QStringLiteral("Sneaky"));
    BoxSeen box;
    answer_box(&box);
    // Called directly, past the disabled button, because save() has to check the role itself.
    d.save();
    EXPECT_EQ(box.title, QStringLiteral("Not allowed"));
    EXPECT_EQ(broadcasts(), 0);
}

// ---------------------------------------------------------------------------
// Delivery log

class DeliveryLogTest : public BroadcastDialogTest {
protected:
    // Adds one attempt on the EMAIL channel. A missing owner and an empty error are both stored as
    // NULL. Rows share one time unless `at` is given.
    void log(qint64 bid, std::optional<qint64> owner, const QString& address, const QString& status,
             const QString& error = {}, const QString& at = QStringLiteral("2026-05-01 07:00:00"))
    {
        exec_sql(QStringLiteral("INSERT INTO rwa_broadcast_recipients (broadcast_id, owner_id, channel, address, "
                                "status, error, attempted_at) VALUES (?, ?, 'EMAIL', ?, ?, ?, ?)"),
                 {bid, owner ? QVariant(*owner) : QVariant(), address, status,
                  error.isEmpty() ? QVariant() : QVariant(error), at});
    }
};

TEST_F(DeliveryLogTest, ANeverSentBroadcastShowsNoAttempts)
{
    const qint64 id = store().add({QStringLiteral("Quiet"), {}, QStringLiteral("SMS")});
    DeliveryLogDialog d(store(), id);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Delivery log"));
    EXPECT_EQ(d.heading()->text(), QStringLiteral("\U0001F4CB Quiet  \u00B7  Sms"));
    EXPECT_EQ(held_rows(d.table()), 0);
    EXPECT_EQ(d.summary_label()->text(), QStringLiteral("No attempts recorded yet."));

    // No broadcast has this id. The heading falls back to "?" with an empty channel, and the
    // dialog still opens.
    DeliveryLogDialog missing(store(), 4242);
    EXPECT_EQ(missing.heading()->text(), QStringLiteral("\U0001F4CB ?  \u00B7  "));
}

TEST_F(DeliveryLogTest, RowsKeepTheirOwnValuesAndTheSummaryKeepsAttemptOrder)
{
    const qint64 id = store().add({QStringLiteral("Dues"), {}, QStringLiteral("EMAIL")});
    const qint64 zara = person(QStringLiteral("Zara"));
    // Zara is inserted first but carries the latest time, 07:00:01 against 07:00:00. She is still
    // expected on top, so the rows are not in ascending order of time.
    log(id, zara, QStringLiteral("zara@example.org"), QStringLiteral("SKIPPED"), QStringLiteral("No email on record"),
        QStringLiteral("2026-05-01 07:00:01"));
    log(id, person(QStringLiteral("Anil")), QStringLiteral("anil@example.org"), QStringLiteral("SENT"));
    // With no owner there is no name to look up, and the recipient cell shows "(unknown)".
    log(id, std::nullopt, QStringLiteral("gone@example.org"), QStringLiteral("SENT"));
    log(id, person(QStringLiteral("Mala")), QStringLiteral("<b>mala</b>"), QStringLiteral("SENT"));

    DeliveryLogDialog d(store(), id);
    auto* t = d.table();
    EXPECT_EQ(column_texts(t, DeliveryLogDialog::COL_RECIPIENT),
              (QStringList{"Zara", "Anil", "(unknown)", "Mala"})); // attempt order
    // Statuses appear in the order they are first met: SKIPPED from Zara's row, then SENT.
    // Alphabetical order would put SENT first.
    EXPECT_EQ(d.summary_label()->text(), QStringLiteral("SKIPPED: 1  \u00B7  SENT: 3"));
    EXPECT_EQ(d.heading()->text(), QStringLiteral("\U0001F4CB Dues  \u00B7  Email"));

    t->sortByColumn(DeliveryLogDialog::COL_RECIPIENT, Qt::AscendingOrder);
    // Sorting moves the rows, so Zara's row is looked up again. Her address, status and error must
    // have moved with her name.
    const int z = row_of(t, QStringLiteral("Zara"));
    ASSERT_GE(z, 0);
    EXPECT_EQ(cell_text(t, z, DeliveryLogDialog::COL_ADDRESS), QStringLiteral("zara@example.org"));
    EXPECT_EQ(cell_text(t, z, DeliveryLogDialog::COL_STATUS), QStringLiteral("SKIPPED"));
    EXPECT_EQ(cell_text(t, z, DeliveryLogDialog::COL_ERROR), QStringLiteral("No email on record"));
    EXPECT_EQ(cell_text(t, row_of(t, QStringLiteral("Mala")), DeliveryLogDialog::COL_ADDRESS),
              QStringLiteral("<b>mala</b>"));
    // The summary follows the attempts and not the view, so sorting leaves it alone.
    EXPECT_EQ(d.summary_label()->text(), QStringLiteral("SKIPPED: 1  \u00B7  SENT: 3"));
}

// The log is the kit's record table: every cell of a row carries its
// attempt's id, whatever the sort.
TEST_F(DeliveryLogTest, RowsKeepTheirAttemptWhenSorted)
{
    const qint64 id = store().add({QStringLiteral("Dues"), {}, QStringLiteral("EMAIL")});
    log(id, person(QStringLiteral("Zara")), QStringLiteral("zara@example.org"), QStringLiteral("SENT"));
    log(id, person(QStringLiteral("Anil")), QStringLiteral("anil@example.org"), QStringLiteral("SENT"));
    QVector<DeliveryLogEntry> entries = store().delivery_log(id);
    ASSERT_EQ(entries.size(), 2);
    // Works out the expected order apart from the table. Zara was added before Anil, so a table
    // that ignored the sort would fail.
    std::sort(entries.begin(), entries.end(),
              [](const DeliveryLogEntry& a, const DeliveryLogEntry& b) { return a.recipient < b.recipient; });
    DeliveryLogDialog d(store(), id);
    const auto* records = qobject_cast<const record_table::RecordTable*>(d.table());
    ASSERT_NE(records, nullptr);
    d.table()->sortByColumn(DeliveryLogDialog::COL_RECIPIENT, Qt::AscendingOrder);
    // Checks each column, since any cell may be the one used to find the attempt behind a row.
    for (int r = 0; r < entries.size(); ++r)
        for (int c = 0; c < records->column_count(); ++c)
            EXPECT_EQ(cell_data(records, r, c, Qt::UserRole).toLongLong(), entries[r].id) << r << "," << c;
}

} // namespace
