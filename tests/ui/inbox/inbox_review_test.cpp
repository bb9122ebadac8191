// The inbox page's review side: the draft panel, approve with the voucher
// written checked line by line, reject, auto-post, the hand-off to the real
// bank reconciliation page in the window, and the mailbox check against the
// IMAP stand-in.

#include "tests/ui/inbox/inbox_page_support.h"

#include "core/books/voucher_engine.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "tests/ui/vouchers/voucher_form_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/vouchers/voucher_form.h"

#include "core/inbox/email_fetcher.h"
#include "core/inbox/mailbox_settings.h"
#include "tests/support/imap_standin.h"
#include "ui/inbox/email_setup_dialog.h"
#include "ui/reconciliation/bank_reconciliation_page.h"
#include "ui/reconciliation/ledger_reconciliation_page.h"
#include "ui/shell/main_window.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

namespace {

QVariantMap vmap(const QJsonObject& o) { return o.toVariantMap(); }

class InboxReviewTest : public InboxPageTest {
protected:
    // A page showing one document whose reading gave `drafts`.
    std::unique_ptr<DocumentInboxPage> page_with(const QList<QVariantMap>& drafts, qint64* doc = nullptr,
                                                 const Actor* actor = nullptr)
    {
        // The reading is staged, not run: the document is marked classified and the drafts are
        // handed to the page directly, so no model reply is needed. The refresh comes before the
        // selection so that the row shows its new state when picked.
        auto page = actor ? make_page(*actor) : make_page();
        // Each call gets its own file name and bytes, so a test can hold several documents apart.
        ++docs_;
        const qint64 id = add_text(*page, QStringLiteral("bill %1.txt").arg(docs_), "bill " + QByteArray::number(docs_));
        make_inbox().set_classified(id, QStringLiteral("purchase_invoice"), 0.9, {});
        page->keep_drafts(id, drafts);
        page->refresh();
        select(*page, id);
        if (doc)
            *doc = id;
        return page;
    }
    int docs_ = 0;
};

} // namespace

TEST_F(InboxReviewTest, ADraftFillsTheFormAsTheReaderMadeIt)
{
    // Each row pairs a draft with the form it must lead to. "payment" and "SALES" match no type as
    // spelled and end as PURCHASE, on a document classified as a purchase invoice. An amount sent
    // as the text "1,234.50" is not read as a number and shows 0.00. Without a raw_line the
    // narration serves as the source. The colour follows the raw confidence, not the rounded one:
    // 0.899 shows as 90% but in the warning colour, while 0.9 is success.
    const struct {
        const char* name;
        QVariantMap draft;
        const char* type;
        const char* dr;
        const char* amount;
        const char* conf;
        const char* colour;
        const char* source;
        bool dr_new;
    } cases[] = {
        {"payment", vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 12, 0.95)), "PAYMENT", "Office Rent", "12.00",
         "95%", "success", "Total due", false},
        // The journal that books a bill is posted as the purchase it is.
        {"lower-case type, new ledger", vmap(voucher("payment", "Rent Expense (NEW)", "HDFC Bank", 1234.5, 0.9)),
         "PURCHASE", "Rent Expense", "1234.50", "90%", "success", "Total due", true},
        {"unknown type, separator in amount",
         QVariantMap{{"voucher_type", "SALES"}, {"amount", "1,234.50"}, {"confidence", 0.899}, {"narration", "n"}},
         "PURCHASE", "", "0.00", "90%", "warning", "n", false},
        {"a name differing in case is new", vmap(voucher("CONTRA", "office rent", "HDFC Bank", 0, 0.7)), "CONTRA",
         "office rent", "0.00", "70%", "warning", "Total due", true},
        {"nothing read", QVariantMap{}, "PURCHASE", "", "0.00", "0%", "danger", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = page_with({c.draft});
        EXPECT_EQ(page->draft_panel().parts().type->currentText(), QLatin1String(c.type));
        EXPECT_EQ(page->draft_panel().parts().dr->currentText(), QLatin1String(c.dr));
        EXPECT_EQ(page->draft_panel().parts().amount->text(), QLatin1String(c.amount));
        EXPECT_EQ(page->draft_panel().parts().confidence->text(), QLatin1String(c.conf));
        EXPECT_TRUE(page->draft_panel().parts().confidence->styleSheet().contains(theme::at(QLatin1String(c.colour))));
        EXPECT_EQ(page->draft_panel().parts().source->toPlainText(), QLatin1String(c.source));
        EXPECT_EQ(page->draft_panel().dr_is_new(), c.dr_new);
        // The page is never shown in this test, so isVisible() would be false throughout;
        // isHidden() tells whether the panel itself hid the row.
        EXPECT_EQ(page->draft_panel().parts().dr_new_row->isHidden(), !c.dr_new);
        // A new ledger needs a group to be created in; an unknown debit side is offered Indirect
        // Expenses.
        if (c.dr_new)
            EXPECT_EQ(page->draft_panel().parts().dr_group->currentText(), QStringLiteral("Indirect Expenses"));
    }
}

// Indexes outside the list are brought back to its ends: of three drafts, -2 gives the first and 7
// the last. Skipping on the last draft stays there but loads it again, so the typed 999 gives way
// to the stored 300.00.
TEST_F(InboxReviewTest, DraftsAreSteppedWithoutWrappingAndEditsAreNotKept)
{
    const QList<QVariantMap> drafts{vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 100)),
                                    vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 200)),
                                    vmap(voucher("RECEIPT", "HDFC Bank", "Sharma Supplies", 300))};
    const auto page = page_with(drafts);
    page->draft_panel().show_draft(-2);
    EXPECT_EQ(page->draft_panel().parts().counter->text(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(page->draft_panel().parts().prev_button->isEnabled());
    EXPECT_TRUE(page->draft_panel().parts().next_button->isEnabled());
    page->draft_panel().show_draft(7);
    EXPECT_EQ(page->draft_panel().parts().counter->text(), QStringLiteral("3 / 3"));
    EXPECT_FALSE(page->draft_panel().parts().next_button->isEnabled());
    page->draft_panel().parts().amount->setText(QStringLiteral("999"));
    page->draft_panel().parts().skip_button->click();
    EXPECT_EQ(page->draft_panel().parts().counter->text(), QStringLiteral("3 / 3"));
    EXPECT_EQ(page->draft_panel().parts().amount->text(), QStringLiteral("300.00"));
    page->draft_panel().parts().prev_button->click();
    EXPECT_EQ(page->draft_panel().parts().amount->text(), QStringLiteral("200.00"));

    // Typing a name the books lack flags it at once; an existing one clears it.
    page->draft_panel().parts().cr->setEditText(QStringLiteral("Axis Bank"));
    // Both checks follow setEditText at once, with no wait and no leaving of the field, so the
    // flag has to hang on the text change itself.
    EXPECT_TRUE(page->draft_panel().cr_is_new());
    EXPECT_FALSE(page->draft_panel().parts().cr_group->isHidden());
    page->draft_panel().parts().cr->setEditText(QStringLiteral("HDFC Bank"));
    EXPECT_FALSE(page->draft_panel().cr_is_new());
    EXPECT_TRUE(page->draft_panel().parts().cr_group->isHidden());
}

TEST_F(InboxReviewTest, TheReadingsKindDecidesWhatThePanelPresents)
{
    // Five usable drafts go with the kinds that must not be posted from here, so an empty panel
    // there comes from the kind and not from a lack of drafts.
    const QList<QVariantMap> five(5, vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 10)));
    // The confidence is optional because 0.0 and no value differ: 0.0 is printed as "0% sure",
    // while nullopt drops the whole phrase. 0.857 is rounded to 86%. A type key without a caption,
    // such as made_up, is shown as it stands.
    const struct {
        const char* type;
        QList<QVariantMap> vouchers;
        std::optional<double> conf;
        QString status;
        bool shown;
    } cases[] = {
        {"ledger_statement", five, 0.9,
         "Detected a ledger statement \u2192 import it in Ledger Reconciliation. Not posted from here.", false},
        {"bank_statement", five, 0.9,
         "Detected a bank statement \u2192 import it in Bank Reconciliation. Not posted from here.", false},
        {"other", five, 0.9, "Detected 'Other' \u2014 nothing to post. Held for manual tagging.", false},
        {"purchase_invoice", {}, 0.9, "No transactions found \u2014 check the document on the left, or reject it.",
         false},
        {"sales_invoice", {five.first()}, 0.857,
         "Sales Invoice (type read by AI, 86% sure) \u2014 1 voucher(s). Review & approve each one.", true},
        {"made_up", {five.first()}, 0.0,
         "made_up (type read by AI, 0% sure) \u2014 1 voucher(s). Review & approve each one.", true},
        // The user chose the type: no figure beside it to stand against the draft's own.
        {"purchase_invoice", {five.first()}, std::nullopt,
         "Purchase Invoice \u2014 1 voucher(s). Review & approve each one.", true},
    };
    // One page serves all cases, so each call also has to undo what the one before it left on
    // screen.
    const auto page = page_with({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        page->present_drafts(QLatin1String(c.type), c.vouchers, c.conf);
        EXPECT_EQ(page->parts().detail_status->text(), c.status);
        EXPECT_EQ(!page->draft_panel().parts().voucher_box->isHidden(), c.shown);
    }
}

TEST_F(InboxReviewTest, ApprovePostsTheDraftAsAVoucherAndCreatesANewLedger)
{
    qint64 doc = 0;
    // Two drafts on one document, so that the state between the first and the last posting can be
    // seen.
    const QList<QVariantMap> drafts{vmap(voucher("JOURNAL", "Office Rent", "Sharma Traders (NEW)", 1180)),
                                    vmap(voucher("PAYMENT", "Ravi Contractors", "HDFC Bank", 50000))};
    const auto page = page_with(drafts, &doc);
    EXPECT_TRUE(page->draft_panel().cr_is_new());
    EXPECT_EQ(page->draft_panel().parts().cr_group->currentText(), QStringLiteral("Sundry Creditors"));
    // Unlike a separator in the reader's draft, one typed into the form is understood: 1,416.00 at
    // 18% gives a base of 1416 / 1.18 = 1200 and a tax of 216, split into 108 and 108.
    page->draft_panel().parts().amount->setText(QStringLiteral("1,416.00"));
    page->draft_panel().parts().approve_button->click();
    EXPECT_TRUE(asked.isEmpty()) << titles().join(", ").toStdString();
    ASSERT_EQ(vouchers(), 1);
    const qint64 v1 = db.execute(QStringLiteral("SELECT MAX(id) FROM vouchers")).rows().first()[0].toLongLong();
    // The bill's total, tax included, booked as a purchase at 18%.
    EXPECT_EQ(lines_of(v1), QStringList({"Office Rent Dr 1200", "Input CGST Dr 108", "Input SGST/UTGST Dr 108",
                                         "Sharma Traders Cr 1416"}));
    const Row voucher_row = db.execute(QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {v1}).rows().first();
    EXPECT_EQ(voucher_row.text(u"source"), QStringLiteral("AI_DOC"));
    EXPECT_EQ(posted_by(v1), user);
    // The (NEW) mark is gone from the name, and the ledger exists exactly once, in the group the
    // form offered.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ledgers l JOIN account_groups g ON g.id=l.group_id "
                                   "WHERE l.name='Sharma Traders' AND g.name='Sundry Creditors'")),
              1);
    EXPECT_EQ(page->draft_panel().parts().approve_button->text(), QString::fromUtf8("\u2713 Posted"));
    EXPECT_FALSE(page->draft_panel().parts().approve_button->isEnabled());
    EXPECT_EQ(page->parts().detail_status->text(),
              QString::fromUtf8("\u2713 Posted voucher 1 of 2  \u2014  pick the next document."));
    EXPECT_EQ(page->draft_panel().parts().amount->text(), QString());
    // With one of two drafts posted the document is still open; POSTED is written once the last
    // draft is in.
    EXPECT_EQ(status_of(doc), QStringLiteral("CLASSIFIED"));

    // Approving the posted draft again posts nothing and shows the next one.
    page->draft_panel().show_draft(0);
    // The button is disabled for a posted draft, so the test calls the page's method directly.
    // That method has to refuse on its own and move to the draft still open.
    page->approve_current();
    EXPECT_EQ(vouchers(), 1);
    EXPECT_EQ(page->draft_panel().index(), 1);

    page->draft_panel().parts().approve_button->click();
    ASSERT_EQ(vouchers(), 2);
    const qint64 v2 = db.execute(QStringLiteral("SELECT MAX(id) FROM vouchers")).rows().first()[0].toLongLong();
    // The contractor is debited in full while the bank pays less: 1% of 50000 is 500, held back as
    // TDS, which leaves 49500.
    EXPECT_EQ(lines_of(v2), QStringList({"Ravi Contractors Dr 50000", "HDFC Bank Cr 49500", "TDS Payable Cr 500"}));
    const inbox::InboxDocument row = *make_inbox().get(doc);
    EXPECT_EQ(row.status, QStringLiteral("POSTED"));
    // With two vouchers from one document the row names the last one posted.
    EXPECT_EQ(row.voucher_id.value_or(0), v2);
    EXPECT_EQ(cell_text(page->parts().queue, row_of(*page, doc), 2), QStringLiteral("POSTED"));
    EXPECT_EQ(page->parts().ai_label->text(), QString::fromUtf8("\u2713 Posted to the books."));
}

// The record lives in the company file: another page, or another reading
// of the same bill, knows which drafts are posted.
TEST_F(InboxReviewTest, APostedDraftStaysPostedForAnotherPageAndAnotherReading)
{
    qint64 doc = 0;
    const QVariantMap rent = vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 500));
    const QVariantMap fees = vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 700));
    {
        // The page goes out of scope with the block, so what the later page knows about the
        // posting must come from the company file.
        const auto page = page_with({rent, fees}, &doc);
        page->draft_panel().parts().approve_button->click();
        ASSERT_EQ(vouchers(), 1);
    }
    const auto later = make_page();
    later->keep_drafts(doc, {fees, rent}); // read again, in another order
    select(*later, doc);
    // The new order puts the unposted 700 first. Its button is open although the draft at this
    // position was posted before, which shows that drafts are matched by what they hold and not by
    // their place.
    EXPECT_EQ(later->draft_panel().parts().approve_button->text(), QString::fromUtf8("\u2713  Approve && Post"));
    later->draft_panel().show_draft(1);
    EXPECT_EQ(later->draft_panel().parts().approve_button->text(), QString::fromUtf8("\u2713 Posted"));
    EXPECT_FALSE(later->draft_panel().parts().approve_button->isEnabled());
    later->approve_current();
    EXPECT_EQ(vouchers(), 1) << "the recorded draft is not posted twice";
    // From the posted draft at 1 the panel goes back to the open one at 0, so the search for open
    // drafts also covers those before it.
    EXPECT_EQ(later->draft_panel().index(), 0);
    later->draft_panel().parts().approve_button->click();
    EXPECT_EQ(vouchers(), 2);
    EXPECT_EQ(status_of(doc), QStringLiteral("POSTED"));
}

// While "Posting…" repaints, a queued outcome (a batch's end) may show
// another document: the draft approved is still the one the form showed.
TEST_F(InboxReviewTest, ApproveRecordsTheDraftShownWhenThePanelMovesOnMeanwhile)
{
    qint64 bill = 0;
    const QVariantMap rent = vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 500));
    const QVariantMap fees = vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 700));
    const auto page = page_with({rent}, &bill);
    ++docs_;
    const qint64 other = add_text(*page, QStringLiteral("bill %1.txt").arg(docs_), "another bill");
    make_inbox().set_classified(other, QStringLiteral("purchase_invoice"), 0.9, {});
    page->keep_drafts(other, {fees});
    page->refresh();
    ASSERT_EQ(page->current_id(), bill);

    // A queued call does not run here. It waits until events are next processed, which happens
    // inside the click below, while the page repaints in the middle of posting.
    QMetaObject::invokeMethod(page.get(), [&] { select(*page, other); }, Qt::QueuedConnection);
    page->draft_panel().parts().approve_button->click();
    // Shows that the panel did move on during the click; without that the checks below would prove
    // nothing.
    ASSERT_EQ(page->current_id(), other);
    ASSERT_EQ(vouchers(), 1);
    // The record is kept under the first document with the draft it held. Had the page read the
    // panel again after the move, it would have recorded the 700 of the other document.
    EXPECT_TRUE(make_inbox().all_drafts_posted(bill, {rent}));
    EXPECT_FALSE(make_inbox().all_drafts_posted(bill, {fees}));
    EXPECT_EQ(status_of(bill), QStringLiteral("POSTED"));
    EXPECT_EQ(status_of(other), QStringLiteral("CLASSIFIED"));
    // The other document's draft is still there to approve.
    EXPECT_EQ(page->draft_panel().parts().amount->text(), QStringLiteral("700.00"));
    EXPECT_TRUE(page->draft_panel().parts().approve_button->isEnabled());
}

TEST_F(InboxReviewTest, ApproveRefusesAnIncompleteFormAndReportsWhatTheBooksRefuse)
{
    // An empty amount counts as incomplete, but text that is no number gets its own message. The
    // date 10/05/2025 passes the form's check for a filled field and is refused afterwards, so it
    // comes under the title "Could not post". No text is given for that row, and its wording is
    // left unchecked.
    const struct {
        const char* name;
        const char* amount;
        const char* date;
        const char* group;
        const char* title;
        const char* text;
    } cases[] = {
        {"not a number", "12abc", "2025-05-10", "", "Check amount", "Amount must be a number."},
        {"empty", "", "2025-05-10", "", "Incomplete",
         "Date, both ledgers and a positive amount are needed before posting."},
        {"negative", "-5", "2025-05-10", "", "Incomplete",
         "Date, both ledgers and a positive amount are needed before posting."},
        {"no date", "5", "", "", "Incomplete", "Date, both ledgers and a positive amount are needed before posting."},
        {"refused by the engine", "5", "10/05/2025", "", "Could not post", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const auto page = page_with({vmap(voucher("PAYMENT", "Office Rent", "HDFC Bank", 5))});
        page->draft_panel().parts().amount->setText(QLatin1String(c.amount));
        page->draft_panel().parts().date->setText(QLatin1String(c.date));
        page->draft_panel().parts().approve_button->click();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().title, QLatin1String(c.title));
        if (c.text)
            EXPECT_EQ(asked.first().text, QLatin1String(c.text));
        EXPECT_EQ(vouchers(), 0);
        EXPECT_EQ(records(), 0);
        // After a refusal the button is open again under its first caption, so the user can
        // correct the form and retry.
        EXPECT_TRUE(page->draft_panel().parts().approve_button->isEnabled());
        EXPECT_EQ(page->draft_panel().parts().approve_button->text(), QString::fromUtf8("\u2713  Approve && Post"));
    }
}

TEST_F(InboxReviewTest, RejectSetsTheDocumentAsideAndMovesOn)
{
    qint64 doc = 0;
    const auto page = page_with({}, &doc);
    const qint64 next = add_text(*page, "next.txt", "next bill");
    select(*page, doc);
    page->parts().reject_button->click();
    EXPECT_EQ(status_of(doc), QStringLiteral("REJECTED"));
    EXPECT_EQ(selected_id(*page), next);
    // The line survives the move to the next document, although a plain selection clears it, as
    // the check further down shows.
    EXPECT_EQ(page->parts().detail_status->text(), QStringLiteral("Rejected."));
    // Another document's line does not stay on screen once it is shown.
    page->parts().detail_status->setText(QStringLiteral("about the document before"));
    select(*page, doc);
    EXPECT_EQ(page->parts().detail_status->text(), QString());
    select(*page, next);
    page->parts().reject_button->click();
    EXPECT_EQ(status_of(next), QStringLiteral("REJECTED"));
    // No document is left to move to, so the closing line takes the place of "Rejected.".
    EXPECT_EQ(page->parts().detail_status->text(),
              QString::fromUtf8("All caught up \u2014 no more documents to review. \u2713"));
}

TEST_F(InboxReviewTest, AutoPostAsksFirstAndTakesOnlyConfidentInvoicesThatDidNotComeByEmail)
{
    const auto page = make_page();
    page->parts().auto_post_check->setChecked(true); // closed without an answer
    EXPECT_FALSE(page->parts().auto_post_check->isChecked());
    answers = {"No"};
    page->parts().auto_post_check->setChecked(true);
    EXPECT_FALSE(page->parts().auto_post_check->isChecked());
    // Taking the tick back is itself a change of the check box. It must not ask again, so two
    // attempts leave two questions.
    EXPECT_EQ(asked.size(), 2) << "no second prompt when it is unticked again";
    EXPECT_EQ(asked.first().title, QString::fromUtf8("Auto-post \u2014 no review"));
    answers = {"Yes"};
    page->parts().auto_post_check->setChecked(true);
    ASSERT_TRUE(page->parts().auto_post_check->isChecked());
    page->parts().auto_post_check->setChecked(false);
    EXPECT_EQ(asked.size(), 3) << "turning it off asks nothing";
    answers = {"Yes"};
    page->parts().auto_post_check->setChecked(true);

    const QJsonArray fees{voucher("PAYMENT", "Ravi Contractors", "HDFC Bank", 50000)};
    // One row passes and the others each miss on one point: source EMAIL even at 0.99, document
    // confidence 0.6, a type with nothing to post, and a draft at 0.4 inside a document at 0.95.
    // The document's figure and the draft's are judged separately.
    const struct {
        const char* name;
        QString reply;
        const char* source;
        bool posted;
    } cases[] = {
        {"a confident invoice", auto_reply("purchase_invoice", 0.9, fees), "MANUAL", true},
        {"the same, e-mailed", auto_reply("purchase_invoice", 0.99, fees), "EMAIL", false},
        {"a document read below the bar", auto_reply("purchase_invoice", 0.6, fees), "MANUAL", false},
        {"other", auto_reply("other", 0.99, fees), "MANUAL", false},
        {"a draft read below the bar",
         auto_reply("sales_invoice", 0.95, {voucher("PAYMENT", "Office Rent", "HDFC Bank", 10, 0.4)}), "MANUAL",
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const qint64 id = add_text(*page, QStringLiteral("auto %1.txt").arg(n), "bill " + QByteArray::number(n));
        // add_text takes files in by hand, so the source is rewritten in the table to get an
        // e-mailed document without a mailbox.
        db.execute(QStringLiteral("UPDATE inbox_documents SET source=? WHERE id=?"), {QLatin1String(c.source), id});
        db.commit();
        select(*page, id);
        // The queue of replies is emptied first, so an unused one cannot be served to this
        // document.
        llm.clear();
        llm.reply_text(c.reply);
        const qint64 before = vouchers();
        process_as(*page, QString());
        settle(*page, id);
        EXPECT_EQ(status_of(id), c.posted ? QStringLiteral("POSTED") : QStringLiteral("CLASSIFIED"));
        EXPECT_EQ(vouchers(), before + (c.posted ? 1 : 0));
        EXPECT_EQ(page->drafts_of(id).isEmpty(), c.posted) << "held-back drafts stay for review";
        if (c.posted) {
            EXPECT_EQ(page->parts().detail_status->text(), QString::fromUtf8("\u2713 Auto-posted to the books (no review)."));
            const qint64 v = make_inbox().get(id)->voucher_id.value_or(0);
            EXPECT_EQ(lines_of(v),
                      QStringList({"Ravi Contractors Dr 50000", "HDFC Bank Cr 49500", "TDS Payable Cr 500"}));
        }
    }
}

// A model that reads a bill as 1e300 gets nothing into the books: auto-post
// holds the draft back, and approving it as read is refused with the sentence.
TEST_F(InboxReviewTest, AModelReplyBeyondTheBooksIsHeldAndItsApprovalRefused)
{
    const auto page = make_page();
    answers = {"Yes"};
    page->parts().auto_post_check->setChecked(true);
    ASSERT_TRUE(page->parts().auto_post_check->isChecked());
    const qint64 id = add_text(*page, QStringLiteral("huge.txt"), "bill for everything");
    select(*page, id);
    llm.clear();
    // Document and draft have confidences of 0.95 and 0.9, enough for auto-posting in the test
    // above, so the amount is what holds this one back.
    llm.reply_text(auto_reply("purchase_invoice", 0.95, {voucher("PAYMENT", "Ravi Contractors", "HDFC Bank", 1e300)}));
    process_as(*page, QString());
    settle(*page, id);
    EXPECT_EQ(status_of(id), QStringLiteral("CLASSIFIED"));
    EXPECT_EQ(vouchers(), 0);
    ASSERT_EQ(page->drafts_of(id).size(), 1) << "held back for review";

    // The question put when auto-post was ticked is already recorded; clearing it lets the next
    // check count the refusal alone.
    asked.clear();
    page->draft_panel().parts().approve_button->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().title, QStringLiteral("Check amount"));
    // 13 digits reach up to 9,999,999,999,999, while 1e300 has 301 digits. The limit is told as an
    // amount error, and nothing is posted.
    EXPECT_EQ(asked.first().text, QStringLiteral("Amount is larger than the books can hold (at most 13 digits "
                                                 "before the decimal point)."));
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(status_of(id), QStringLiteral("CLASSIFIED"));
}

// Each statement goes to its own reconciliation page of the window, with the
// stored file waiting there for its import.
TEST_F(InboxReviewTest, AStatementIsHandedToTheRealReconciliationPageOfTheWindow)
{
    // The whole window is built, since the hand-off crosses from one page to another. The inbox
    // page belongs to it, so the test holds that one by a plain pointer.
    std::unique_ptr<MainWindow> w(MainWindow::create(CompanyContext(db, company)));
    auto* page = dynamic_cast<DocumentInboxPage*>(w->page_widget(QStringLiteral("AI Documents Inbox")));
    ASSERT_NE(page, nullptr);
    const struct {
        const char* type;
        const char* label;
    } cases[] = {{"bank_statement", "Bank Reconciliation"}, {"ledger_statement", "Ledger Reconciliation"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const QString label = QLatin1String(c.label);
        // The hand-off of the round before left another page in front, so the inbox is brought
        // back first.
        w->select_page_by_label(QStringLiteral("AI Documents Inbox"));
        const qint64 id = add_text(*page, QStringLiteral("%1.csv").arg(QLatin1String(c.type)),
                                   QByteArray("Date,Narration,Debit,Credit\n") + c.type);
        make_inbox().set_classified(id, QLatin1String(c.type), 1.0, {});
        page->refresh();
        select(*page, id);
        ASSERT_FALSE(page->parts().send_reco_button->isHidden());
        EXPECT_EQ(page->parts().send_reco_button->text(), QString::fromUtf8("\u27A1  Send to ") + label);
        page->parts().send_reco_button->click();

        EXPECT_EQ(w->pages().at(size_t(w->current_index())).label, label);
        const QString stored = make_inbox().get(id)->stored_path;
        QWidget* target = w->page_widget(label);
        QString pending;
        QLabel* status = nullptr;
        QPushButton* import = nullptr;
        // The two pages have their own classes with members of the same names, so each is cast and
        // read separately. If neither cast fits, status stays null and the assertion below stops
        // the test.
        if (auto* bank = dynamic_cast<BankReconciliationPage*>(target)) {
            pending = bank->pending_file_path;
            status = bank->status_lbl;
            import = bank->import_handoff_btn;
        } else if (auto* ledger = dynamic_cast<LedgerReconciliationPage*>(target)) {
            pending = ledger->pending_file_path;
            status = ledger->status_lbl;
            import = ledger->import_handoff_btn;
        }
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(pending, stored);
        EXPECT_TRUE(status->text().contains(QFileInfo(stored).fileName()));
        EXPECT_FALSE(import->isHidden());
        EXPECT_EQ(status_of(id), QStringLiteral("CLASSIFIED")) << "statements stay classified";
    }
}

namespace {

class InboxMailTest : public InboxReviewTest {
protected:
    void SetUp() override
    {
        InboxReviewTest::SetUp();
        ImapStandinOptions o;
        ImapStandinMessage m;
        m.uid = 41;
        m.raw = standin_mail(QStringLiteral("\"Kestrel Traders\" <k@kestrel.in>"), QStringLiteral("Invoice K-9"),
                             QStringLiteral("Fri, 05 Jun 2026 10:00:00 +0530"),
                             {StandinAttachment{QStringLiteral("K-9.pdf"), "%PDF-1.4 kestrel"},
                              StandinAttachment{QStringLiteral("stmt.csv"), "a,b\n1,2\n", "attachment", "text/csv"}});
        o.folders.first().messages = {m};
        server = std::make_unique<ImapStandin>(o);
        inbox::ImapLimits l;
        l.connect = std::chrono::milliseconds(2000);
        l.command = std::chrono::milliseconds(2000);
        l.ca_file = server->ca_file();
        inbox::set_imap_limits(l);
    }
    void TearDown() override
    {
        inbox::set_imap_limits(inbox::ImapLimits{});
        InboxReviewTest::TearDown();
    }
    // Only writes the settings. A page that is already open learns of them through
    // update_button(). With enabled false the timer leaves the mailbox alone, but a click still
    // checks it.
    void connect_mailbox(bool enabled, const QString& password = QStringLiteral("app pass 1"))
    {
        inbox::EmailConfig c;
        c.enabled = enabled;
        c.email = QStringLiteral("books@example.org");
        c.password = password;
        c.host = QStringLiteral("127.0.0.1");
        c.port = server->port();
        inbox::save_config(QStringLiteral("green_park"), c);
    }
    std::unique_ptr<ImapStandin> server;
};

} // namespace

TEST_F(InboxMailTest, CheckingTheMailboxQueuesItsAttachmentsAsEmailedDocuments)
{
    // The page is made before a mailbox is stored, so its button offers to connect one; after
    // saving, update_button() has to turn it into the check.
    const auto page = make_page();
    EXPECT_EQ(page->parts().email_button->text(), QString::fromUtf8("\U0001F4E7  Connect Email"));
    connect_mailbox(false);
    page->mail_check().update_button();
    EXPECT_EQ(page->parts().email_button->text(), QString::fromUtf8("\U0001F4E7  Check Email"));
    EXPECT_EQ(page->parts().email_button->toolTip(), QStringLiteral("Pull new attachments from books@example.org"));

    // Switched off for the timer: only a click checks.
    page->mail_check().auto_poll();
    EXPECT_FALSE(page->email_checking());
    // Not a single session was opened, so the timer's call stopped before it reached the server.
    EXPECT_EQ(server->sessions(), 0);

    page->parts().email_button->click();
    // The check runs in the background: right after the click the button is locked and the line
    // says so, and both change back when it ends.
    EXPECT_FALSE(page->parts().email_button->isEnabled());
    EXPECT_EQ(page->parts().count_label->text(), QString::fromUtf8("Checking mailbox\u2026"));
    ASSERT_EVENTUALLY(!page->email_checking());
    EXPECT_EQ(page->parts().count_label->text(), QString::fromUtf8("\U0001F4E7 2 new document(s) from email."));
    EXPECT_TRUE(page->parts().email_button->isEnabled());
    const QList<inbox::InboxDocument> rows = make_inbox().list();
    ASSERT_EQ(rows.size(), 2);
    for (const inbox::InboxDocument& r : rows) {
        EXPECT_EQ(r.source, QStringLiteral("EMAIL"));
        EXPECT_TRUE(r.email_meta.value_or(QString()).contains(QStringLiteral("Invoice K-9")));
    }
    EXPECT_EQ(inbox::load_config(QStringLiteral("green_park")).last_uid, 41) << "the cursor, after the files";
    // SELECT opens a folder for changes, so a check that is to leave the mailbox as it was must
    // not send it.
    for (const QString& c : server->commands())
        EXPECT_FALSE(c.startsWith(QStringLiteral("SELECT"))) << c.toStdString();

    page->parts().email_button->click();
    ASSERT_EVENTUALLY(!page->email_checking());
    // The message is still in the mailbox; the cursor at 41 keeps the second check from taking it
    // again.
    EXPECT_EQ(page->parts().count_label->text(), QStringLiteral("No new email attachments."));
    EXPECT_EQ(make_inbox().list().size(), 2);
}

// What a check left in the mailbox is said beside what it took.
TEST_F(InboxMailTest, TheCountLineSaysWhatACheckLeft)
{
    QList<StandinAttachment> parts;
    // The limit is 50, so the loop makes 53 parts. The count line then adds up as 50 from this
    // message and 2 from message 41, 52 in all, with 3 left behind.
    for (int i = 1; i <= inbox::MAX_ATTACHMENTS_PER_MESSAGE + 3; ++i)
        parts << StandinAttachment{QStringLiteral("scan-%1.pdf").arg(i), "%PDF-1.4 scan " + QByteArray::number(i)};
    ImapStandinMessage m;
    m.uid = 42;
    m.raw = standin_mail(QStringLiteral("scanner@green-park.in"), QStringLiteral("<b>Scans</b>"),
                         QStringLiteral("Fri, 05 Jun 2026 10:00:00 +0530"), parts);
    server->add_message(QStringLiteral("INBOX"), m);
    connect_mailbox(false);
    const auto page = make_page();
    page->mail_check().update_button();
    page->parts().email_button->click();
    ASSERT_EVENTUALLY(!page->email_checking());
    EXPECT_EQ(page->parts().count_label->text(),
              QString::fromUtf8("\U0001F4E7 52 new document(s) from email. The message \"<b>Scans</b>\" has 53 "
                                "attachments: the first 50 were taken, the other 3 left in the mailbox."));
    // The subject comes from the sender and holds markup, which has to appear as typed characters
    // and not as bold text.
    EXPECT_EQ(page->parts().count_label->textFormat(), Qt::PlainText);
}

TEST_F(InboxMailTest, TheTimersCheckIsSilentAndNeedsTheRightToEditTheBooks)
{
    // The wrong password makes a check fail once it runs, so the timer's and the click's ways of
    // reporting can be compared.
    connect_mailbox(true, QStringLiteral("wrong"));
    {
        // The mailbox is switched on here, so the missing right is what stops the timer's check.
        const auto clerk_without = make_page(inbox_clerk(user, false));
        clerk_without->mail_check().auto_poll();
        EXPECT_FALSE(clerk_without->email_checking());
        EXPECT_EQ(server->sessions(), 0);
    }
    const auto page = make_page();
    page->mail_check().auto_poll();
    ASSERT_TRUE(page->email_checking());
    ASSERT_EVENTUALLY(!page->email_checking());
    EXPECT_EQ(page->parts().count_label->text(), QStringLiteral("Email check failed."));
    EXPECT_TRUE(asked.isEmpty()) << "a timer's check shows no box";
    // A failed check leaves the cursor at 0, so the messages are still there for the next one.
    EXPECT_EQ(inbox::load_config(QStringLiteral("green_park")).last_uid, 0);

    page->parts().email_button->click();
    ASSERT_EVENTUALLY(!page->email_checking());
    // The same failure after a click does open a box, since a user is waiting for the answer.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().title, QStringLiteral("Email"));
    EXPECT_TRUE(asked.first().text.startsWith(QStringLiteral("Could not check email:\n\n")));
}

// "Connect Email" opens the mailbox dialog; "Save & Check Now" there saves,
// relabels the button and checks at once. Without "edit_settings" the
// dialog is not opened at all.
TEST_F(InboxMailTest, ConnectingTheMailboxFromThePageSavesAndChecksAtOnce)
{
    int dialogs = 0;
    DocumentInboxPage::Seams s = seams();
    // Stands where the dialog would be run modally: it fills in the fields, clicks and hands back
    // the result the page acts on.
    s.run_setup = [&](EmailSetupDialog& d) {
        ++dialogs;
        d.parts().email_edit->setText(QStringLiteral("books@example.org"));
        Q_EMIT d.parts().email_edit->editingFinished();
        d.parts().password_edit->setText(QStringLiteral("app pass 1"));
        d.parts().host_edit->setText(QStringLiteral("127.0.0.1"));
        d.parts().port_box->setValue(server->port());
        d.parts().save_and_check_button->click();
        return d.result();
    };
    Actor clerk = inbox_clerk(user);
    DocumentInboxPage refused(CompanySession(db, company, {}, {}, clerk), nullptr, s);
    refused.parts().email_button->click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(titles(), QStringList({"Not allowed"}));

    clerk.permissions.insert(QStringLiteral("edit_settings"));
    DocumentInboxPage page(CompanySession(db, company, {}, {}, clerk), nullptr, s);
    page.parts().email_button->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(page.parts().email_button->text(), QString::fromUtf8("\U0001F4E7  Check Email"));
    ASSERT_TRUE(page.email_checking());
    ASSERT_EVENTUALLY(!page.email_checking());
    EXPECT_EQ(page.parts().count_label->text(), QString::fromUtf8("\U0001F4E7 2 new document(s) from email."));
    EXPECT_EQ(page.parts().queue->row_count(), 2);
}

// A bill read as "Total (incl. GST 18%): 2,360.00" books the same voucher
// whichever road it takes: Approve & Post in the inbox, or the voucher
// form's AI fill of the same document. The pane shows the tax, and the user
// may change it before posting.
TEST_F(InboxReviewTest, ABillPostsWithItsTaxAsTheFormsAiFillPostsIt)
{
    const QDate today = date_format::local_today();
    // Dated today, so no note about another year appears. The amount is the total with tax: 2360 /
    // 1.18 = 2000, leaving 360, booked as 180 and 180.
    const QJsonObject bill{{"date", today.toString(Qt::ISODate)}, {"voucher_type", "JOURNAL"},
                           {"dr_ledger", "Office Rent"},         {"cr_ledger", "Sharma Supplies"},
                           {"amount", 2360},                     {"narration", "Stationery"},
                           {"reference", "SOS/2025/0412"},       {"confidence", 0.95},
                           {"raw_line", "Total (incl. GST 18%): 2,360.00"}};
    const auto page = make_page();
    const qint64 id = add_text(*page, QStringLiteral("sharma.txt"), "Total (incl. GST 18%): 2,360.00");
    select(*page, id);
    llm.reply_text(auto_reply("purchase_invoice", 0.95, {bill}));
    process_as(*page, QString());
    settle(*page, id);
    ASSERT_FALSE(page->draft_panel().parts().voucher_box->isHidden());
    EXPECT_EQ(page->draft_panel().parts().type->currentText(), QStringLiteral("PURCHASE"));
    EXPECT_FALSE(page->draft_panel().parts().tax->isHidden());
    EXPECT_EQ(page->draft_panel().parts().tax->currentText(), QStringLiteral("18%"));
    EXPECT_EQ(page->draft_panel().parts().tax_note->text(), fmt_money(2000) + " + tax " + fmt_money(360) + " = " + fmt_money(2360));
    EXPECT_TRUE(page->draft_panel().parts().date_note->isHidden()) << "today's date is this year's";
    // The tax is the user's to change: at 5% the same total holds a larger base.
    page->draft_panel().parts().tax->setCurrentIndex(page->draft_panel().parts().tax->findText(QStringLiteral("5%")));
    // The total stays fixed and the base is worked out from it: 2360 / 1.05 = 2247.62, and the tax
    // is the rest, 112.38.
    EXPECT_EQ(page->draft_panel().parts().tax_note->text(), fmt_money(2247.62) + " + tax " + fmt_money(112.38) + " = " + fmt_money(2360));
    page->draft_panel().parts().tax->setCurrentIndex(page->draft_panel().parts().tax->findText(QStringLiteral("18%")));
    page->draft_panel().parts().approve_button->click();
    EXPECT_TRUE(asked.isEmpty()) << titles().join(", ").toStdString();
    ASSERT_EQ(vouchers(), 1);
    const qint64 from_inbox = make_inbox().get(id)->voucher_id.value_or(0);
    const QStringList booked{"Office Rent Dr 2000", "Input CGST Dr 180", "Input SGST/UTGST Dr 180",
                             "Sharma Supplies Cr 2360"};
    EXPECT_EQ(lines_of(from_inbox), booked);
    // The reader said JOURNAL; what is stored is the type the form showed.
    EXPECT_EQ(db.execute(QStringLiteral("SELECT voucher_type FROM vouchers WHERE id=?"), {from_inbox}).scalar(),
              QStringLiteral("PURCHASE"));

    // The voucher form's AI fill of the same document, posted: the same
    // voucher, after the form names the one the inbox booked.
    const CompanySession clerk_session(db, company, {}, {}, inbox_clerk(user));
    VoucherEntryPage form(clerk_session, nullptr);
    // The reader hands over the same bill without looking at the request, so the path chosen below
    // is never opened by it.
    form.set_ai_fill_reader([bill](const AiFillRequest&, const CancelToken&) { return QList<QJsonObject>{bill}; });
    form.set_file_chooser([](QWidget*, const QString&, const QString&) { return QStringLiteral("/tmp/sharma.pdf"); });
    form.select_type(QStringLiteral("PURCHASE"));
    ModalScript modals;
    form.ai_fill_from_document();
    ASSERT_EVENTUALLY(modals.titles().contains(QStringLiteral("AI fill done")));
    // The form holds the amount before tax, where the draft panel holds the total.
    EXPECT_EQ(form.parts().amount_edit->value(), 2000.0);
    // Set up before post(), which waits on the box about the same bill: the handler has to be
    // there to press the button that posts anyway.
    modals.then_any([](QWidget* w) {
        for (QAbstractButton* b : qobject_cast<QMessageBox*>(w)->buttons())
            if (b->text() == QLatin1String(page_parts::SAME_BILL_POST))
                b->click();
    });
    form.post();
    ASSERT_EQ(vouchers(), 2);
    EXPECT_TRUE(modals.titles().contains(QString::fromUtf8(page_parts::SAME_BILL_TITLE)));
    const qint64 from_form = db.execute(QStringLiteral("SELECT MAX(id) FROM vouchers")).scalar().toLongLong();
    EXPECT_EQ(lines_of(from_form), booked);
}

// The same supplier bill met again in the inbox: Approve & Post names the
// voucher that books it and posts only when the user says so.
TEST_F(InboxReviewTest, ApproveNamesTheVoucherThatBooksTheSameBillAndTheUserChooses)
{
    VoucherEngine engine(db, company, inbox_clerk(user));
    // 2000 at 18% makes 2360, the draft's total, and INV-7 is the reference voucher() gives, so
    // the draft below is the same bill of the same supplier.
    VoucherDraft booked = engine.build_purchase(QStringLiteral("2025-05-10"), supplier, rent, 2000, 18);
    booked.reference = QStringLiteral("INV-7");
    const PostedVoucher first = engine.post(booked);
    qint64 doc = 0;
    const auto page = page_with({vmap(voucher("JOURNAL", "Office Rent", "Sharma Supplies", 2360))}, &doc);
    answers = {"Don't post"};
    page->draft_panel().parts().approve_button->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().title, QStringLiteral("Bill already in the books"));
    EXPECT_TRUE(asked.first().text.startsWith(first.voucher_number)) << asked.first().text.toStdString();
    EXPECT_TRUE(asked.first().text.contains("already books bill INV-7 of Sharma Supplies"))
        << asked.first().text.toStdString();
    // Declining leaves everything open: no second voucher, the document still classified and the
    // button back under its caption, so the second click can go through.
    EXPECT_EQ(vouchers(), 1);
    EXPECT_EQ(status_of(doc), QStringLiteral("CLASSIFIED"));
    EXPECT_EQ(page->draft_panel().parts().approve_button->text(), QString::fromUtf8(inbox_page::APPROVE_CAPTION));
    answers = {"Post anyway"};
    page->draft_panel().parts().approve_button->click();
    EXPECT_EQ(vouchers(), 2);
    EXPECT_EQ(status_of(doc), QStringLiteral("POSTED"));
}

// A bill dated in an earlier financial year says so under its date.
TEST_F(InboxReviewTest, ADateOfAnEarlierFinancialYearIsSaid)
{
    const QDate today = date_format::local_today();
    // One year back always lands in the financial year before, whatever day the test runs.
    const QDate last_year = today.addYears(-1);
    QJsonObject old_bill = voucher("PAYMENT", "Office Rent", "HDFC Bank", 500);
    old_bill["date"] = last_year.toString(Qt::ISODate);
    const auto page = page_with({vmap(old_bill)});
    ASSERT_FALSE(page->draft_panel().parts().date_note->isHidden());
    // The financial year starts in April: February 2025 belongs to 2024-25, June 2025 to 2025-26.
    // The label takes the last two digits of the end year, padded to two places, so a year ending
    // in 2100 would read 2099-00.
    const int start = last_year.month() >= 4 ? last_year.year() : last_year.year() - 1;
    const QString label = QStringLiteral("%1-%2").arg(start).arg((start + 1) % 100, 2, 10, QLatin1Char('0'));
    const QString current = QStringLiteral("%1-%2").arg(start + 1).arg((start + 2) % 100, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(page->draft_panel().parts().date_note->text(),
              QString::fromUtf8("\u26A0 Dated ") + date_format::format_iso(last_year.toString(Qt::ISODate)) +
                  ": this posts into FY " + label + ", an earlier financial year than the current one (" + current +
                  ").");
    // The note follows the text of the field: with today's date in it the current year is meant,
    // and the note goes away.
    page->draft_panel().parts().date->setText(today.toString(Qt::ISODate));
    EXPECT_TRUE(page->draft_panel().parts().date_note->isHidden());
}

// The draft's date reads in the company's format, and what is typed in that
// format posts on that day.
TEST_F(InboxReviewTest, TheDraftsDateReadsInTheCompanysFormat)
{
    QJsonObject bill = voucher("PAYMENT", "Office Rent", "HDFC Bank", 500);
    const QDate day = date_format::local_today().addDays(-3);
    bill["date"] = day.toString(Qt::ISODate);
    const auto page = page_with({vmap(bill)});
    QLineEdit* date = page->draft_panel().parts().date;
    EXPECT_EQ(date->text(), day.toString(date_format::qt_format()));
    // Guards the check above: if the company's format were the ISO one, the test could not tell a
    // converted date from a raw one.
    EXPECT_NE(date->text(), day.toString(Qt::ISODate));
    EXPECT_EQ(date->placeholderText(), date_format::qt_format().toUpper());
    page->resize(1366, 768);
    page->show();
    save_theme_shots(page.get(), QStringLiteral("inbox_draft_date"));

    // One day earlier than the draft, so the stored date can only come from what was typed.
    const QDate typed = day.addDays(-1);
    date->setText(typed.toString(date_format::qt_format()));
    page->draft_panel().parts().approve_button->click();
    ASSERT_EQ(vouchers(), 1);
    // The typed text is turned back into an ISO date on its way into the table.
    EXPECT_EQ(db.execute(QStringLiteral("SELECT voucher_date FROM vouchers")).scalar().toString(),
              typed.toString(Qt::ISODate));
}

