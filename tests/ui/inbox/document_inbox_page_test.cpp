// The inbox page's queue, intake and reading, offscreen on a real company
// file and folders, its documents read by the LLM stand-in.

#include "ai/ai_client.h"
#include "tests/ui/inbox/inbox_page_support.h"

#include "core/inbox/mailbox_settings.h"
#include "ui/document_review/document_preview.h"

#include <QFile>
#include <QTimeZone>
#include <QTimer>

using inbox_page::percent_text;

namespace {

// Intake turns away content it already holds, so a test that adds this bill more than once to one
// inbox appends something to the text to keep each copy a document of its own.
const QByteArray BILL = "TAX INVOICE INV-7\nSharma Supplies\nOffice rent for May 500.00\n";

// Two lines of heading, a column row and two transactions. The balances chain: 6,000.00 after the
// 1,000.00 deposit, then 5,500.00 after the 500.00 withdrawal. Amounts with a thousands comma are
// quoted so that the comma does not split the column.
const QByteArray BANK_CSV = "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/04/2024 to 30/04/2024\n"
                            "Date,Narration,Chq./Ref.No.,Withdrawal Amt.,Deposit Amt.,Closing Balance\n"
                            "01/04/2024,Salary,S1,,\"1,000.00\",\"6,000.00\"\n"
                            "02/04/2024,Rent,R1,500.00,,\"5,500.00\"\n";

// A reply that carries both the type reading and the drafts. The two vouchers, 500 and 120, add up
// to the 620 given as the document's amount, and no document date is given, so the summary line
// built from it has no date part. The confidence is that of the type, not of a draft.
QString rent_reply(double confidence = 0.9)
{
    return InboxPageTest::auto_reply(
        "purchase_invoice", confidence,
        QJsonArray{InboxPageTest::voucher("PAYMENT", "Office Rent", "HDFC Bank", 500),
                   InboxPageTest::voucher("JOURNAL", "Office Rent", "Sharma Supplies (NEW)", 120)},
        QJsonObject{{"party", "Sharma Supplies"}, {"doc_number", "INV-7"}, {"amount", 620}});
}

} // namespace

TEST_F(InboxPageTest, OpensOnTheCompanysQueueWithTheDetailPanelIdle)
{
    const auto page = make_page();
    EXPECT_EQ(page->company_name(), QStringLiteral("Green Park"));
    EXPECT_EQ(page->doc_inbox().slug(), QStringLiteral("green_park")) << "the company file's slug";
    // One entry without a key, which leaves the type to the model, then the seven types. The loop
    // below therefore starts at 1, and a type's index in the combo is its place in the key list
    // plus one.
    ASSERT_EQ(page->parts().type_combo->count(), 8);
    EXPECT_FALSE(page->parts().type_combo->itemData(0).isValid());
    QStringList keys, labels;
    for (int i = 1; i < 8; ++i) {
        keys << page->parts().type_combo->itemData(i).toString();
        labels << page->parts().type_combo->itemText(i);
    }
    EXPECT_EQ(keys, QStringList({"purchase_invoice", "sales_invoice", "debit_note", "credit_note", "bank_statement",
                                 "ledger_statement", "other"}));
    EXPECT_EQ(labels.last(), QStringLiteral("Other / Hold"));
    QStringList types;
    for (int i = 0; i < page->draft_panel().parts().type->count(); ++i)
        types << page->draft_panel().parts().type->itemText(i);
    // A bank line's four, and the taxed four a bill, an invoice or a note posts as.
    EXPECT_EQ(types, QStringList({"PAYMENT", "RECEIPT", "JOURNAL", "CONTRA", "PURCHASE", "SALES", "DEBIT_NOTE",
                                  "CREDIT_NOTE"}));
    // Nothing has been added or selected yet, so the panel shows its prompt and the buttons that
    // act on documents are off.
    EXPECT_EQ(page->parts().name_label->text(), QStringLiteral("Select a document"));
    for (QWidget* w : std::initializer_list<QWidget*>{page->parts().type_combo, page->parts().process_button, page->parts().process_all_button,
                                                       page->parts().reject_button})
        EXPECT_FALSE(w->isEnabled());
    // isHidden() is asked rather than isVisible(): it tells whether the widget itself was hidden,
    // while isVisible() is also false for a child whose window has not been shown.
    EXPECT_TRUE(page->draft_panel().parts().voucher_box->isHidden());
    EXPECT_TRUE(page->draft_panel().parts().approve_button->isHidden());
    EXPECT_TRUE(page->parts().send_reco_button->isHidden());
    EXPECT_FALSE(page->parts().auto_post_check->isChecked());
    EXPECT_EQ(page->parts().count_label->text(), QString::fromUtf8("0 awaiting review  \u00B7  0 total"));
    // The interval is in milliseconds, so 300000 is five minutes. The timer is already running on
    // a page nobody has touched.
    EXPECT_EQ(page->mail_check().timer()->interval(), 300000);
    EXPECT_TRUE(page->mail_check().timer()->isActive());

    // A company row without a name keeps the page working as "company".
    db.execute(QStringLiteral("UPDATE companies SET name='' WHERE id=?"), {company});
    // The emptied name is looked for on a newly built page; the one made above is not asked again.
    db.commit();
    EXPECT_EQ(make_page()->company_name(), QStringLiteral("company"));
}

// The rows are written straight into the table, so that values a reading would not leave, such as
// the status "ODD" and the type "made_up", can be shown as well.
TEST_F(InboxPageTest, TheQueueListsEveryDocumentNewestFirstWithTypeStatusAndConfidence)
{
    const auto page = make_page();
    // Each case pairs stored values with the cells they must give. An unknown type shows the same
    // dash as a null one, and an unknown status keeps its own text in the plain text colour. A
    // null confidence and a confidence of 0.0 both leave the cell blank, although
    // percent_text(0.0) itself gives "0".
    const struct {
        const char* name;
        const char* status;
        QVariant doc_type;
        QVariant confidence;
        const char* type_text;
        QString conf_text;
        const char* colour_key;
    } cases[] = {
        {"a.txt", "PENDING", QVariant(), QVariant(), "\u2014", "", "text_secondary"},
        {"b.txt", "CLASSIFIED", "purchase_invoice", 0.875, "Purchase Invoice", "88%", "warning"},
        {"c.txt", "POSTED", "credit_note", 1.0, "Credit Note", "100%", "success"},
        {"d.txt", "ERROR", "made_up", 0.125, "\u2014", "12%", "danger"},
        {"e.txt", "REJECTED", "other", 0.0, "Other / Hold", "", "text_dim"},
        {"f.txt", "ODD", "bank_statement", 0.5, "Bank Statement", "50%", "text_primary"},
    };
    QList<qint64> ids;
    for (const auto& c : cases) {
        // The file name goes into the content too, so that no two documents have the same bytes
        // and none is refused as a repeat.
        const qint64 id = add_text(*page, QLatin1String(c.name), QByteArray("doc ") + c.name);
        // Arrival times are set a minute apart, from +0 for a.txt to +5 for f.txt, so the order
        // does not rest on how quickly the files were added. ids.size() is read before the new id
        // is put in, which makes the first offset 0.
        db.execute(QStringLiteral("UPDATE inbox_documents SET status=?, doc_type=?, ai_confidence=?, "
                                  "arrived_at=datetime('2026-01-01', ?) WHERE id=?"),
                   {QLatin1String(c.status), c.doc_type, c.confidence, QStringLiteral("+%1 minutes").arg(ids.size()), id});
        // Prepending keeps the ids newest first, so ids[i] is the document expected in row i.
        ids.prepend(id);
    }
    db.commit();
    // The updates went past the page, which has to read the table again before its rows can be
    // compared.
    page->refresh();
    ASSERT_EQ(page->parts().queue->row_count(), 6);
    for (int i = 0; i < 6; ++i) {
        // The cases stand oldest first and the rows newest first: row 0 is cases[5], f.txt, and
        // row 5 is cases[0], a.txt.
        const auto& c = cases[5 - i]; // newest first
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell_data(page->parts().queue, i, 0, Qt::UserRole).toLongLong(), ids[i]);
        // The dash is not a Latin-1 character, so this text is decoded as UTF-8; the status and
        // colour keys are plain ASCII and can go through QLatin1String.
        EXPECT_EQ(cell_text(page->parts().queue, i, 1), QString::fromUtf8(c.type_text));
        EXPECT_EQ(cell_text(page->parts().queue, i, 2), QLatin1String(c.status));
        EXPECT_EQ(cell_colour(page->parts().queue, i, 2), QColor(theme::at(QLatin1String(c.colour_key))));
        EXPECT_EQ(cell_text(page->parts().queue, i, 3), c.conf_text);
    }
    // Only two of the six statuses count as awaiting review, while the total takes in every row,
    // the unknown status included.
    EXPECT_EQ(page->parts().count_label->text(), QString::fromUtf8("2 awaiting review  \u00B7  6 total"));
}

TEST(InboxPageFormats, PercentagesRoundHalvesToEven)
{
    // 12.5 and 87.5 are true ties, because 0.125 and 0.875 are exact in binary: the first goes
    // down to 12, the second up to 88, each to the even neighbour. 85.7 is no tie and simply
    // rounds to 86.
    EXPECT_EQ(percent_text(0.125), QStringLiteral("12"));
    EXPECT_EQ(percent_text(0.875), QStringLiteral("88"));
    EXPECT_EQ(percent_text(0.857), QStringLiteral("86"));
    EXPECT_EQ(percent_text(1.0), QStringLiteral("100"));
    EXPECT_EQ(percent_text(0.0), QStringLiteral("0"));
}

// The row of the document shown is selected again after every refresh, so a
// new arrival above it never turns the selection, and what acts on it, to
// another document.
// The queue is a record table: each row carries its document's id, and the
// current row follows its document when newer ones push it down.
TEST_F(InboxPageTest, TheQueueIsARecordTableKeyedByDocument)
{
    const auto page = make_page();
    const qint64 first = add_text(*page, QStringLiteral("a.txt"), "doc a");
    // The cast gives null if the queue is some other kind of table; the assertion then ends the
    // test before the pointer is used.
    auto* queue = qobject_cast<record_table::RecordTable*>(page->parts().queue);
    ASSERT_NE(queue, nullptr);
    // The current cell is put in column 1, while the id is read from column 0 further down:
    // current_key() has to answer for the row, whichever of its cells is current.
    queue->setCurrentIndex(queue->model()->index(0, 1));
    // The new document takes row 0 and pushes the first to row 1. A table that kept its row number
    // instead of its key would now stand on the second document.
    const qint64 second = add_text(*page, QStringLiteral("b.txt"), "doc b");
    ASSERT_EQ(queue->row_count(), 2);
    EXPECT_EQ(queue->current_key().toLongLong(), first);
    EXPECT_EQ(queue->currentIndex().row(), 1);
    EXPECT_EQ(cell_data(queue, 0, 0, Qt::UserRole).toLongLong(), second);
}

TEST_F(InboxPageTest, ARefreshKeepsTheShownDocumentSelectedAndRejectActsOnIt)
{
    const auto page = make_page();
    const qint64 shown = add_text(*page, "rent.txt", BILL);
    select(*page, shown);
    ASSERT_EQ(page->current_id(), shown);
    EXPECT_EQ(page->parts().name_label->text(), page->doc_inbox().get(shown)->stored_name);

    // The arrival refreshes the queue and lands in row 0, where the shown document was.
    const qint64 newer = add_text(*page, "newer.txt", "another bill");
    EXPECT_EQ(row_of(*page, newer), 0);
    EXPECT_EQ(selected_id(*page), shown) << "the selection followed its document down";
    EXPECT_EQ(page->current_id(), shown);

    // Rejecting acts on the document shown, not on the top row: the newer one stays PENDING. The
    // user is stored as its reviewer, and the selection then moves to a document that is still
    // open.
    page->parts().reject_button->click();
    EXPECT_EQ(status_of(shown), QStringLiteral("REJECTED"));
    EXPECT_EQ(status_of(newer), QStringLiteral("PENDING"));
    EXPECT_EQ(make_inbox().get(shown)->reviewed_by_user_id, user);
    EXPECT_EQ(selected_id(*page), newer) << "on to the next open document";
}

// One document is put through the statuses in turn by rewriting its row, and the panel is compared
// after each new selection.
TEST_F(InboxPageTest, SelectingADocumentFillsThePanelByItsStatus)
{
    const auto page = make_page();
    const qint64 id = add_text(*page, "bill.txt", BILL);
    // type_index is the place in the type combo, with 0 for the automatic reading, which a null or
    // unknown type falls back to. POSTED and REJECTED are closed, so Process and Reject are off
    // for them.
    const struct {
        const char* status;
        QVariant doc_type;
        QVariant error;
        QVariant meta;
        bool enabled;
        QString summary;
        int type_index;
    } cases[] = {
        // Not read yet: the automatic reading is offered, not "Other / Hold".
        {"PENDING", QVariant(), QVariant(), QVariant(), true,
         "It's shown on the left. Click \u201CProcess with AI\u201D to draft the voucher(s) for review.", 0},
        {"POSTED", "purchase_invoice", QVariant(), QVariant(), false, "\u2713 Posted to the books.", 1},
        {"REJECTED", "other", QVariant(), QVariant(), false, "Rejected \u2014 not posted.", 7},
        {"ERROR", QVariant(), "The service cannot be reached.", QVariant(), true,
         "\u26A0 The service cannot be reached.", 0},
        {"ERROR", "sales_invoice", "", R"({"party":"Acme"})", true, "Party: Acme", 2},
        {"CLASSIFIED", "made_up", QVariant(), R"({"party":"Acme","doc_number":"A-1","amount":0,"doc_date":null})",
         true, "Party: Acme   \u00B7   No: A-1", 0},
        {"CLASSIFIED", "purchase_invoice", QVariant(), R"({"amount":1180.5,"doc_date":"2025-05-10"})", true,
         "Date: 10-May-2025   \u00B7   Amount: 1180.5", 1},
        {"CLASSIFIED", "bank_statement", QVariant(), "not json", true,
         "Processed \u2014 review and approve each voucher.", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        db.execute(QStringLiteral("UPDATE inbox_documents SET status=?, doc_type=?, error=?, ai_meta=? WHERE id=?"),
                   {QLatin1String(c.status), c.doc_type, c.error, c.meta, id});
        db.commit();
        // Clearing first makes the select below a real change of selection. Without it the
        // document would already be selected, and the panel could go on showing the previous case.
        page->parts().queue->clearSelection();
        EXPECT_FALSE(page->current_id());
        select(*page, id);
        // An ERROR row shows its error, but with an empty error text the summary of ai_meta takes
        // its place. Parts with nothing to say are left out, as with the amount 0 and the null
        // date of "A-1", and a meta that is not JSON gives the general sentence.
        EXPECT_EQ(page->parts().ai_label->text(), c.summary);
        EXPECT_EQ(page->parts().process_button->isEnabled(), c.enabled);
        EXPECT_EQ(page->parts().reject_button->isEnabled(), c.enabled);
        EXPECT_EQ(page->parts().type_combo->currentIndex(), c.type_index);
        // The status alone brings up no drafts: CLASSIFIED was written into the row here without
        // any reading, so there is no voucher to show.
        EXPECT_TRUE(page->draft_panel().parts().voucher_box->isHidden());
    }
    // A statement type offers the hand-off without a reading.
    EXPECT_FALSE(page->parts().send_reco_button->isHidden());
    EXPECT_EQ(page->parts().send_reco_button->text(), QString::fromUtf8("\u27A1  Send to Bank Reconciliation"));
    ASSERT_TRUE(page->handoff());
    // The first element is the path of the stored copy, which is the file the bank page would
    // import.
    EXPECT_EQ(std::get<0>(*page->handoff()), make_inbox().get(id)->stored_path);
    EXPECT_EQ(std::get<2>(*page->handoff()), QString());
}

// The steps build on one another: the queue grows from 0 to 2 by a scan and to 4 by hand, and the
// later files repeat content taken in by the earlier steps.
TEST_F(InboxPageTest, FilesComeInFromTheWatchedFolderAndByHand)
{
    const auto page = make_page();
    page->parts().scan_button->click();
    EXPECT_EQ(page->parts().count_label->text(), QStringLiteral("No new files in the inbox folder."));

    const QString incoming = page->doc_inbox().incoming_dir();
    // These files are old enough to count as finished, so a single scan can take them. Of the
    // three, the .exe is not a document type and is passed over, which leaves 2.
    write_aged(incoming + "/scan 1.pdf", "%PDF-1.4 one");
    write_aged(incoming + "/bill.txt", "bill two");
    write_aged(incoming + "/notes.exe", "not a document");
    page->parts().scan_button->click();
    EXPECT_EQ(page->parts().count_label->text(), QStringLiteral("Picked up 2 new file(s)."));
    EXPECT_EQ(page->parts().queue->row_count(), 2);
    EXPECT_EQ(make_inbox().list().first().source, QStringLiteral("SCAN"));

    // By hand: a copy is taken, the chosen file stays; known content is not added twice.
    picked = {env.write_file("mine/a.txt", "alpha"), env.write_file("mine/b.csv", "beta"),
              env.write_file("mine/again.txt", "bill two")};
    // again.txt has the same bytes as the bill.txt that the scan took in, so two of the three
    // picked files are added. The check for repeats looks at content, and across both ways in.
    page->parts().add_button->click();
    EXPECT_EQ(page->parts().count_label->text(), QStringLiteral("Added 2 of 3 file(s)."));
    EXPECT_EQ(page->parts().queue->row_count(), 4);
    EXPECT_TRUE(QFile::exists(picked.first()));
    // An empty pick is what a cancelled file dialog gives. The count line then returns to the
    // ordinary totals instead of reporting 0 files added.
    picked.clear();
    page->parts().add_button->click();
    EXPECT_EQ(page->parts().count_label->text(), QString::fromUtf8("4 awaiting review  \u00B7  4 total")) << "a cancelled pick";

    // The same bill copied in under another name is neither taken nor lost:
    // the scan names the document it repeats and where the file went.
    write_aged(incoming + "/patel_invoice_again.txt", "bill two");
    // Messages recorded so far are dropped, so that the one counted below can only come from this
    // scan.
    asked.clear();
    page->parts().scan_button->click();
    EXPECT_EQ(page->parts().count_label->text(),
              QStringLiteral("No new files in the inbox folder. 1 file(s) repeat a document already in the inbox."));
    EXPECT_EQ(page->parts().queue->row_count(), 4);
    const QString aside = page->doc_inbox().duplicates_dir() + "/patel_invoice_again.txt";
    EXPECT_TRUE(QFile::exists(aside));
    EXPECT_FALSE(QFile::exists(incoming + "/patel_invoice_again.txt"));
    // The message names the stored copy, whose name is given at intake, so it is looked up through
    // the name the file had when the user supplied it.
    QString bill_stored;
    for (const inbox::InboxDocument& r : make_inbox().list())
        if (r.orig_name == QStringLiteral("bill.txt"))
            bill_stored = r.stored_name;
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().title, QStringLiteral("Already in the inbox"));
    // The text gives the repeated file, the stored copy, the user's own name for it, and the place
    // the file was moved to. The path is written with the platform's separators, so the expected
    // text converts it too.
    EXPECT_EQ(asked.first().text, QString::fromUtf8("\u201Cpatel_invoice_again.txt\u201D repeats \u201C") + bill_stored +
                                      QString::fromUtf8("\u201D (your file \u201Cbill.txt\u201D, in the queue), so it "
                                                        "was not taken in again. It was moved to ") +
                                      QDir::toNativeSeparators(aside) + ".");

    // The folder opened is the one the scan reads.
    page->parts().open_button->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(incoming));
}

// A file copied in and scanned at once is still being written: the scan says
// so and takes it by itself once it has settled; the queue and the detail
// name the user's own file beside the stored name.
TEST_F(InboxPageTest, AFileStillBeingWrittenIsNamedAndTakenOnceSettled)
{
    const auto page = make_page();
    const QDateTime written(QDate(2026, 12, 19), QTime(1, 28, 20), Qt::UTC);
    // The clock handed to the page reads this variable by reference, so assigning to it later
    // moves the page's time without any waiting. It starts one second after the file's last write.
    QDateTime now = written.addSecs(1);
    page->doc_inbox().set_settle_clock([&now] { return now; });
    const QString path = write_aged(page->doc_inbox().incoming_dir() + "/Invoice.PDF", "%PDF-1.4 the user's bill");
    {
        // The modification time can only be set on an open file. ReadWrite is used because it
        // keeps the content, where WriteOnly alone would truncate it, and the block closes the
        // file before the scan looks at it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    page->parts().scan_button->click();
    EXPECT_EQ(page->parts().count_label->text(),
              QStringLiteral("No new files yet: 1 file is still being written; it will be picked up in a few seconds."));
    EXPECT_EQ(page->parts().queue->row_count(), 0);
    // The page keeps this timer to itself, so it is found by its object name; renaming it there
    // breaks this lookup.
    auto* rescan = page->findChild<QTimer*>(QStringLiteral("inbox_settle_rescan"));
    ASSERT_TRUE(rescan);
    EXPECT_TRUE(rescan->isActive());
    EXPECT_TRUE(rescan->isSingleShot());
    // The wait has to be longer than the settling time, or the repeated scan could come while the
    // file still counts as being written.
    EXPECT_GT(rescan->interval(), inbox::SCAN_SETTLE_SECONDS * 1000);

    // Settled: the timer's own scan takes it.
    now = written.addSecs(inbox::SCAN_SETTLE_SECONDS + 1);
    // start(0) replaces the interval, so the timer fires as soon as events are handled. The scan
    // still runs through the timer's own connection, which is what is being checked, and not
    // through the button.
    rescan->start(0);
    ASSERT_EVENTUALLY(page->parts().queue->row_count() == 1);
    EXPECT_EQ(page->parts().count_label->text(), QStringLiteral("Picked up 1 new file(s)."));
    // With no unsettled file left, the scan does not start the timer again.
    EXPECT_FALSE(rescan->isActive());

    // The stored name is made at intake and is not the user's "Invoice.PDF", which is why the
    // tooltip and the second label carry that name.
    const QString stored = cell_text(page->parts().queue, 0, 0);
    EXPECT_TRUE(stored.contains(QStringLiteral(" scan "))) << stored.toStdString();
    EXPECT_EQ(cell_data(page->parts().queue, 0, 0, Qt::ToolTipRole).toString(), QStringLiteral("Your file: Invoice.PDF"));
    page->parts().queue->selectRow(0);
    EXPECT_EQ(page->parts().name_label->text(), stored);
    EXPECT_FALSE(page->parts().orig_label->isHidden());
    EXPECT_EQ(page->parts().orig_label->text(), QStringLiteral("Your file: Invoice.PDF"));

    // Added by hand under its own name: nothing to add.
    picked = {env.write_file("mine/rent.txt", "rent")};
    page->parts().add_button->click();
    page->parts().queue->selectRow(0); // newest first
    ASSERT_EQ(page->parts().name_label->text(), QStringLiteral("rent.txt"));
    EXPECT_TRUE(page->parts().orig_label->isHidden());
    EXPECT_TRUE(cell_data(page->parts().queue, 0, 0, Qt::ToolTipRole).toString().isEmpty());

    // The arguments are the files taken and the files still being written. With some taken, the
    // wait is a second sentence; with none, it becomes the reason for the empty result. One file
    // takes "is" and "it", three take "are" and "they".
    EXPECT_EQ(inbox_scan_text(2, 1), QStringLiteral("Picked up 2 new file(s). 1 file is still being written; it will "
                                                    "be picked up in a few seconds."));
    EXPECT_EQ(inbox_scan_text(0, 3), QStringLiteral("No new files yet: 3 files are still being written; they will be "
                                                    "picked up in a few seconds."));
}

TEST_F(InboxPageTest, ProcessReadsTheShownDocumentIntoDraftsForReview)
{
    const auto page = make_page();
    const qint64 id = add_text(*page, "rent.txt", BILL);
    select(*page, id);
    // The reply is queued before the reading starts, because the request may go out as soon as
    // Process is pressed.
    llm.reply_text(rent_reply(0.857));
    // A null type leaves the combo on the automatic entry, so the model settles the type.
    process_as(*page, QString());
    // Process returns before the answer is in: the panel says it is reading and the button is off
    // until settle() has waited the run out.
    EXPECT_EQ(page->parts().detail_status->text(), QString::fromUtf8("Reading the document\u2026"));
    EXPECT_FALSE(page->parts().process_button->isEnabled());
    settle(*page, id);

    // One request brings both the type and the vouchers; no second call follows once the type is
    // known.
    ASSERT_EQ(llm.requests().size(), 1);
    const inbox::InboxDocument row = *make_inbox().get(id);
    EXPECT_EQ(row.status, QStringLiteral("CLASSIFIED"));
    EXPECT_EQ(row.doc_type, QStringLiteral("purchase_invoice"));
    EXPECT_TRUE(page->parts().process_button->isEnabled());
    EXPECT_EQ(page->parts().type_combo->currentData().toString(), QStringLiteral("purchase_invoice"));
    EXPECT_EQ(page->parts().ai_label->text(), QString::fromUtf8("Party: Sharma Supplies   \u00B7   No: INV-7   \u00B7   Amount: 620"));
    // The 0.857 of the reply is shown as 86%, and the figure appears because the type came from
    // the model.
    EXPECT_EQ(page->parts().detail_status->text(),
              QString::fromUtf8("Purchase Invoice (type read by AI, 86% sure) \u2014 2 voucher(s). Review & approve "
                                "each one."));
    EXPECT_FALSE(page->draft_panel().parts().voucher_box->isHidden());
    EXPECT_EQ(page->draft_panel().parts().counter->text(), QStringLiteral("1 / 2"));
    EXPECT_EQ(cell_text(page->parts().queue, row_of(*page, id), 1), QStringLiteral("Purchase Invoice"));
}

// A model address that answers 404 is told as such, with the address and
// where it is set, not as a bare "API error 404: ".
TEST_F(InboxPageTest, AModelAddressNotFoundSaysSoAndWhereItIsSet)
{
    const auto page = make_page();
    EXPECT_EQ(ai::anthropic_url(), llm.messages_url());
    // The type read by the model first, and the type the user chose.
    for (const QString& type : {QString(), QStringLiteral("purchase_invoice")}) {
        SCOPED_TRACE(type.toStdString());
        // The type goes into both the name and the content; with the same bytes, the second
        // round's document would be refused as a repeat of the first.
        const qint64 id = add_text(*page, type + QStringLiteral("rent.txt"), BILL + type.toUtf8());
        select(*page, id);
        // Replies and requests of the previous round are dropped, so that this round gets its own
        // 404.
        llm.clear();
        llm.reply(404, "{\"type\":\"error\",\"error\":{\"type\":\"not_found_error\"}}");
        process_as(*page, type);
        settle(*page, id);
        EXPECT_EQ(page->parts().detail_status->text(),
                  QString::fromUtf8("\u26A0 The AI service's address was not found: ") + llm.messages_url() +
                      QStringLiteral(" answered HTTP 404. That address is set by the environment variable "
                                     "ACCTARSK_ANTHROPIC_URL; correct it, or remove it to use Anthropic's own."));
        EXPECT_EQ(status_of(id), QStringLiteral("ERROR"));
    }
    page->resize(1366, 768);
    page->show();
    save_theme_shots(page.get(), QStringLiteral("inbox_model_address_not_found"));
}

// The user chose the type: the model gave no figure for it, so none stands
// above the draft's own confidence.
TEST_F(InboxPageTest, ADocumentOfAChosenTypeShowsOnlyItsDraftsConfidence)
{
    const auto page = make_page();
    const qint64 id = add_text(*page, "rent.txt", BILL);
    select(*page, id);
    // For a chosen type the model answers with a bare array of vouchers. There is no object around
    // it with a type or a confidence, as there is in rent_reply().
    llm.reply_text(QString::fromUtf8(
        QJsonDocument(QJsonArray{voucher("JOURNAL", "Office Rent", "Sharma Supplies (NEW)", 2360, 0.92)}).toJson()));
    process_as(*page, QStringLiteral("purchase_invoice"));
    settle(*page, id);
    EXPECT_EQ(page->parts().detail_status->text(),
              QString::fromUtf8("Purchase Invoice \u2014 1 voucher(s). Review & approve each one."));
    EXPECT_EQ(page->draft_panel().parts().confidence->text(), QStringLiteral("92%"));
    // Its colour is the theme's "success", after a switch too.
    for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
        switch_theme(mode);
        EXPECT_TRUE(page->draft_panel().parts().confidence->styleSheet().contains(QStringLiteral("color:") + theme::at("success")))
            << mode.toStdString() << ": " << page->draft_panel().parts().confidence->styleSheet().toStdString();
    }
    // The application's style sheet belongs to qApp and outlives this page, so it is emptied here
    // before the pictures are taken.
    qApp->setStyleSheet(QString());
    page->resize(1366, 768);
    page->show();
    save_theme_shots(page.get(), QStringLiteral("inbox_chosen_type"));
}

// One run per document: a second Process while the first reads it is
// refused, and the model is asked once.
TEST_F(InboxPageTest, ADocumentIsReadByOneRunAtATime)
{
    const auto page = make_page();
    const qint64 id = add_text(*page, "rent.txt", BILL);
    const qint64 other = add_text(*page, "other.txt", "another bill");
    select(*page, id);
    // The 800 ms delay keeps the first run open while the selection moves away and back and the
    // other attempts are made.
    llm.reply_text(rent_reply(), 800);
    process_as(*page, QString());
    ASSERT_TRUE(page->reading(id));

    // Away and back: the selection does not offer Process again.
    select(*page, other);
    // The button follows the document shown: a run on one document does not hold back another.
    EXPECT_TRUE(page->parts().process_button->isEnabled());
    select(*page, id);
    EXPECT_FALSE(page->parts().process_button->isEnabled());
    // Called directly, because click() does nothing on a disabled button. The refusal has to come
    // from process() itself.
    page->process();
    EXPECT_EQ(page->parts().detail_status->text(),
              QString::fromUtf8("This document is being read already \u2014 wait for that run."));
    // A batch started meanwhile leaves it to its run.
    page->process_all();
    // The batch and the single run end in either order, so both are waited for before the requests
    // are counted: one came from the run on the first document, the other from the batch on the
    // second.
    ASSERT_EVENTUALLY(!page->batch_running());
    settle(*page, id);
    EXPECT_EQ(llm.requests().size(), 2) << "one for each document";
    EXPECT_EQ(status_of(id), QStringLiteral("CLASSIFIED"));
    EXPECT_EQ(status_of(other), QStringLiteral("CLASSIFIED"));
}

// An outcome re-reads its document and applies only while it is open.
TEST_F(InboxPageTest, AReadingOfADocumentClosedMeanwhileIsDropped)
{
    // Both ways a reading can end are tried, since a late failure could overwrite the closed
    // status with ERROR just as a late result could with CLASSIFIED.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failure" : "result");
        const auto page = make_page();
        // The database is shared by the two rounds, so the name and the content differ between
        // them.
        const qint64 id = add_text(*page, fails ? "b.txt" : "a.txt", BILL + (fails ? "b" : "a"));
        select(*page, id);
        llm.clear();
        if (fails) {
            // The delay is set on the failure too: it must arrive after the document has been
            // rejected, or the round would prove nothing.
            HttpStandinReply refused;
            refused.status = 400;
            refused.body = R"({"error":{"message":"bad request"}})";
            refused.delay_ms = 500;
            llm.reply(refused);
        } else
            llm.reply_text(rent_reply(), 500);
        process_as(*page, QString());
        // Reject stays available during a reading. The assertion after it makes sure the document
        // was closed before the answer is waited for.
        page->parts().reject_button->click();
        ASSERT_EQ(status_of(id), QStringLiteral("REJECTED"));
        settle(*page, id);
        const inbox::InboxDocument row = *make_inbox().get(id);
        EXPECT_EQ(row.status, QStringLiteral("REJECTED"));
        // Asked in SQL, because a null and an empty QString compare equal and the column has to be
        // still null, not merely blank.
        EXPECT_TRUE(db.execute(QStringLiteral("SELECT doc_type IS NULL FROM inbox_documents WHERE id=?"), {id})
                        .scalar()
                        .toBool());
        EXPECT_FALSE(row.error);
        // The page's own drafts are checked as well as the row: a dropped result must not come
        // back when the document is selected again.
        EXPECT_TRUE(page->drafts_of(id).isEmpty());
    }
}

TEST_F(InboxPageTest, AnOutcomeForADocumentNoLongerShownReachesOnlyTheStoreAndTheCache)
{
    const auto page = make_page();
    const qint64 id = add_text(*page, "rent.txt", BILL);
    const qint64 other = add_text(*page, "other.txt", "another bill");
    select(*page, id);
    // The delay leaves time to select the other document before the answer arrives.
    llm.reply_text(rent_reply(), 300);
    process_as(*page, QString());
    select(*page, other);
    settle(*page, id);
    EXPECT_EQ(status_of(id), QStringLiteral("CLASSIFIED"));
    EXPECT_EQ(page->current_id(), other);
    EXPECT_TRUE(page->draft_panel().parts().voucher_box->isHidden());
    // The two drafts are kept under the document's id, while the panel, which shows the other
    // document, stays without a voucher.
    EXPECT_EQ(page->drafts_of(id).size(), 2);
    select(*page, id);
    EXPECT_FALSE(page->draft_panel().parts().voucher_box->isHidden()) << "its drafts come up when it is shown again";
    EXPECT_EQ(page->draft_panel().parts().dr->currentText(), QStringLiteral("Office Rent"));
}

TEST_F(InboxPageTest, AFailedReadingMarksTheDocumentAndALockedRouteAsksForAKey)
{
    const auto page = make_page();
    const qint64 id = add_text(*page, "rent.txt", BILL);
    select(*page, id);
    // The key is refused by the service, so here the request does go out and its failure is stored
    // on the document. No message box opens for it: the titles counted further down hold only the
    // two later ones.
    llm.reply(401, R"({"error":{"message":"invalid x-api-key"}})");
    process_as(*page, QString());
    settle(*page, id);
    const inbox::InboxDocument row = *make_inbox().get(id);
    EXPECT_EQ(row.status, QStringLiteral("ERROR"));
    EXPECT_FALSE(row.error.value_or(QString()).isEmpty());
    EXPECT_EQ(page->parts().detail_status->text(), QString::fromUtf8("\u26A0 ") + row.error.value_or(QString()));

    // The user's own key is chosen but none is saved: nothing starts.
    routing().clear_own_key();
    llm.clear();
    // The label still holds the failure from above; it is emptied so that any text set by the
    // refused attempts would be seen.
    page->parts().detail_status->clear();
    process_as(*page, QString());
    // The single reading and the batch are both tried, as each has to check for a key before it
    // starts. Each gives one message, and no request is sent.
    page->parts().process_all_button->click();
    EXPECT_EQ(titles(), QStringList({"AI key needed", "AI key needed"}));
    EXPECT_FALSE(page->reading(id));
    EXPECT_FALSE(page->batch_running());
    EXPECT_EQ(page->parts().detail_status->text(), QString());
    EXPECT_TRUE(llm.requests().isEmpty());
}

TEST_F(InboxPageTest, ProcessAllReadsPendingAndFailedDocumentsOneBatchAtATime)
{
    const auto page = make_page();
    const qint64 pending = add_text(*page, "a.txt", "bill a");
    const qint64 failed = add_text(*page, "b.txt", "bill b");
    const qint64 classified = add_text(*page, "c.txt", "bill c");
    const qint64 posted = add_text(*page, "d.txt", "bill d");
    // The states are set through a second inbox on the same store, behind the page's back, which
    // is why the page is refreshed before anything is selected.
    inbox::DocInbox box = make_inbox();
    box.mark_error(failed, QStringLiteral("earlier failure"));
    box.set_classified(classified, QStringLiteral("sales_invoice"), 0.8, {});
    box.mark_posted(posted);
    page->refresh();
    select(*page, classified);
    // The delay holds the batch open long enough to look at it halfway. The one reply serves both
    // documents.
    llm.reply_text(rent_reply(), 300);
    page->parts().process_all_button->click();
    EXPECT_TRUE(page->batch_running());
    EXPECT_FALSE(page->parts().process_all_button->isEnabled());
    // The batch counts 2 of the 4 documents: the pending one and the failed one, which gets
    // another try. Those classified or posted are not part of it.
    EXPECT_TRUE(page->parts().count_label->text().startsWith("Processing 1 of 2"));
    // The button is off while the batch runs, so the method is called directly to reach its own
    // refusal.
    page->process_all();
    EXPECT_EQ(page->parts().detail_status->text(),
              QString::fromUtf8("Documents are being read already \u2014 wait for that batch."));
    ASSERT_EVENTUALLY(!page->batch_running());
    EXPECT_EQ(llm.requests().size(), 2) << "one batch, each document once";
    EXPECT_EQ(status_of(pending), QStringLiteral("CLASSIFIED"));
    EXPECT_EQ(status_of(failed), QStringLiteral("CLASSIFIED"));
    EXPECT_EQ(box.get(classified)->doc_type, QStringLiteral("sales_invoice")) << "left alone";
    EXPECT_EQ(status_of(posted), QStringLiteral("POSTED"));
    EXPECT_EQ(page->parts().detail_status->text(),
              QStringLiteral("Processed 2 document(s). Review & approve down the queue."));
    EXPECT_EQ(page->drafts_of(pending).size(), 2);
    EXPECT_TRUE(page->parts().process_all_button->isEnabled());
    // From the top the queue holds d, c, b and a. The posted d is passed over, so c comes first,
    // ahead of the two documents just read.
    EXPECT_EQ(selected_id(*page), classified) << "the first row still to be reviewed, from the top";

    llm.clear();
    // Both documents are now CLASSIFIED, and that status is not read again: the button works, but
    // it finds nothing to do and sends nothing.
    page->parts().process_all_button->click();
    EXPECT_EQ(page->parts().detail_status->text(), QStringLiteral("Nothing pending to process."));
    EXPECT_TRUE(llm.requests().isEmpty());
}

TEST_F(InboxPageTest, AStatementReadLocallyIsHandedToTheBankPage)
{
    const auto page = make_page();
    const qint64 id = add_text(*page, "hdfc.csv", BANK_CSV);
    select(*page, id);
    process_as(*page, QStringLiteral("bank_statement"));
    settle(*page, id);
    EXPECT_TRUE(llm.requests().isEmpty()) << "read on this machine";
    const inbox::InboxDocument row = *make_inbox().get(id);
    EXPECT_EQ(row.status, QStringLiteral("CLASSIFIED"));
    EXPECT_EQ(row.doc_type, QStringLiteral("bank_statement"));
    // A local parse is stored with full confidence, where a reading by the model carries the
    // model's own figure.
    EXPECT_EQ(cell_text(page->parts().queue, row_of(*page, id), 3), QStringLiteral("100%"));
    // The note is kept as JSON in the row, with the count of the two transaction lines in
    // BANK_CSV.
    EXPECT_EQ(QJsonDocument::fromJson(row.ai_meta.toUtf8()).object().value("note").toString(),
              QString::fromUtf8("Parsed locally \u2014 2 transaction(s). Import from Bank Reconciliation."));
    EXPECT_EQ(page->parts().detail_status->text(),
              QString::fromUtf8("\u2713  Read 2 transaction(s) from this bank statement locally \u2014 no AI used."));
    EXPECT_EQ(page->parts().send_reco_button->text(), QString::fromUtf8("\u27A1  Send to Bank Reconciliation"));
    ASSERT_TRUE(page->handoff());
    EXPECT_EQ(std::get<0>(*page->handoff()), row.stored_path);
    EXPECT_EQ(std::get<1>(*page->handoff()), QStringLiteral("bank_statement"));

    // Outside a window there is no page to hand it to.
    page->parts().send_reco_button->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().title, QStringLiteral("Reconciliation"));
    EXPECT_EQ(asked.first().text,
              QString::fromUtf8("Open \u201CBank Reconciliation\u201D from the menu, then import the file yourself."));
    EXPECT_EQ(status_of(id), QStringLiteral("CLASSIFIED")) << "a hand-off changes nothing in the inbox";
}

TEST_F(InboxPageTest, EveryChangeNeedsTheRightToEditTheBooks)
{
    // The clerk may look at the inbox but not change it. The document and the waiting file are put
    // in place by the test, so that there is something each refused action could have changed.
    const auto page = make_page(inbox_clerk(user, false));
    const qint64 id = add_text(*page, "rent.txt", BILL);
    write_aged(page->doc_inbox().incoming_dir() + "/scan.txt", "scanned");
    page->refresh();
    select(*page, id);
    for (QWidget* w : std::initializer_list<QWidget*>{page->parts().scan_button, page->parts().add_button, page->parts().email_button,
                                                       page->parts().process_button, page->parts().process_all_button,
                                                       page->parts().reject_button, page->parts().auto_post_check,
                                                       page->parts().email_setup_button})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    // The buttons are off, so the methods are called directly: each has to check the right itself,
    // as it can be reached by other ways than its button. Three refusals give three messages.
    page->scan_folder();
    page->process();
    page->reject();
    EXPECT_EQ(titles(), QStringList({"Not allowed", "Not allowed", "Not allowed"}));
    // The file waiting in the folder was not taken in: the queue still holds only the document
    // added above.
    EXPECT_EQ(page->parts().queue->row_count(), 1);
    EXPECT_EQ(status_of(id), QStringLiteral("PENDING"));
    EXPECT_TRUE(llm.requests().isEmpty());

    // Handed a user who may: the controls follow.
    Actor keeper = inbox_clerk(user);
    keeper.permissions.insert(QStringLiteral("edit_settings"));
    page->act_for(keeper);
    select(*page, id);
    EXPECT_TRUE(page->parts().scan_button->isEnabled());
    EXPECT_TRUE(page->parts().reject_button->isEnabled());
    EXPECT_TRUE(page->parts().email_setup_button->isEnabled());
    // The same file the refused scan left in the folder is now taken, which brings the queue to 2.
    page->parts().scan_button->click();
    EXPECT_EQ(page->parts().queue->row_count(), 2);
}
