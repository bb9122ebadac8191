/*
 * Interrupts a goods receipt at chosen points of its posting and checks that the store file and
 * the company books still agree. The tests set the global hook store::frame_fault to a callback
 * that throws at one step: an ordinary exception is undone within the call, while FrameCrash
 * leaves things as they lie until settle_pending runs on a reopened store. Later tests hand
 * settle_pending intents written by the test itself, and check the store's write lock.
 */
#include "tests/core/store/store_fixture.h"
#include "tests/support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

using store::FrameStep;

class PostingFrameTest : public StoreFixture, public ::testing::WithParamInterface<FrameStep> {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        a = item(QStringLiteral("A"));
        sup = supplier();
        // This receipt is posted with no fault set, so it takes GRN-00001 and leaves one live
        // voucher. The counts of 1 or 2 in the tests start from it.
        se->receive_grn(sup, {{a, 10, 2}}, QStringLiteral("2026-04-01"));
    }
    qint64 a = 0, sup = 0;
};

TEST_P(PostingFrameTest, AFailureAfterAnyStepLeavesBothFilesInAgreement)
{
    const FrameStep failing = GetParam();
    // The hook is global and this lambda captures a local by reference, so it has to be cleared
    // before the next posting and before the test returns.
    store::frame_fault = [&](FrameStep step) {
        if (step == failing)
            throw std::runtime_error("injected");
    };
    EXPECT_THROW(se->receive_grn(sup, {{a, 5, 4}}, QStringLiteral("2026-04-02")), std::runtime_error);
    store::frame_fault = nullptr;
    // Relies on the order of the FrameStep values: store_committed and the steps after it count as
    // landed. On an earlier failure, even one after the company's commit, the call has taken its
    // work back by the time the exception arrives here.
    const bool landed = failing >= FrameStep::store_committed;
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_grns")), landed ? 2 : 1);
    EXPECT_EQ(live_vouchers(), landed ? 2 : 1);
    expect_books_agree();
    // A failure before the company commits uses no number.
    const QString next = se->receive_grn(sup, {{a, 1, 1}}, QStringLiteral("2026-04-03")).grn_no;
    EXPECT_EQ(next, landed ? QStringLiteral("GRN-00003") : QStringLiteral("GRN-00002"));
    expect_books_agree();
}

INSTANTIATE_TEST_SUITE_P(Steps, PostingFrameTest, every_frame_step());

// Takes over the fixture but not the tests of PostingFrameTest, since googletest registers a
// TEST_P under the suite it names. So it can run with its own, shorter set of steps.
class FrameCrashTest : public PostingFrameTest {};

TEST_P(FrameCrashTest, ACrashAfterTheCompanyCommitIsSettledOnTheNextOpen)
{
    const FrameStep failing = GetParam();
    store::frame_fault = [&](FrameStep step) {
        if (step == failing)
            throw store::FrameCrash();
    };
    EXPECT_THROW(se->receive_grn(sup, {{a, 5, 4}}, QStringLiteral("2026-04-02")), store::FrameCrash);
    store::frame_fault = nullptr;
    // A receipt's stamped row is its anchor: the intent went with the books' commit.
    EXPECT_FALSE(QFile::exists(s->pending_path()));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM store_posting_intents")), 1);
    // The program starts again: a fresh store handle and posting engine.
    open_store();
    EXPECT_TRUE(store::settle_pending(*s, *books));
    // True means that an unfinished record was dealt with, so the second call must find nothing:
    // settling again changes no more.
    EXPECT_FALSE(store::settle_pending(*s, *books));
    // Before the store's commit there is no receipt row, so the voucher stands alone and is
    // cancelled. After it both sides exist and the voucher is kept.
    const bool landed = failing == FrameStep::store_committed;
    EXPECT_EQ(live_vouchers(), landed ? 2 : 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE is_cancelled = 1")), landed ? 0 : 1);
    expect_books_agree();
    if (!landed) {
        const QString reason = db->execute(QStringLiteral("SELECT old_data FROM audit_log WHERE action = 'CANCEL'"))
                                   .scalar()
                                   .toString();
        EXPECT_TRUE(reason.contains(QStringLiteral("GRN"))) << reason.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FrameCrashTest,
                         ::testing::Values(FrameStep::company_committed, FrameStep::store_committed));

// The record of a finished posting costs no commit of its own: the next
// posting's transaction takes it out of the books, and so does the store's
// close; none is left to settle.
TEST_F(StoreFixture, TheRecordOfAFinishedPostingGoesWithTheNextPostingOrTheStoresClose)
{
    const qint64 a = item(QStringLiteral("A"));
    const qint64 sup = supplier();
    const auto records = [&] {
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT intent FROM store_posting_intents")).rows())
            out << r.text(u"intent");
        return out;
    };
    const store::GrnReceived first = se->receive_grn(sup, {{a, 10, 2}}, QStringLiteral("2026-04-01"));
    ASSERT_EQ(records().size(), 1);
    EXPECT_TRUE(records()[0].contains(first.voucher_no)) << records()[0].toStdString();
    EXPECT_FALSE(QFile::exists(s->pending_path()));
    const store::GrnReceived second = se->receive_grn(sup, {{a, 1, 2}}, QStringLiteral("2026-04-02"));
    // Still one record, now naming the second voucher: the second posting took the first record
    // out as it wrote its own.
    ASSERT_EQ(records().size(), 1);
    EXPECT_TRUE(records()[0].contains(second.voucher_no)) << records()[0].toStdString();
    open_store(); // the store closes, as when the program does
    EXPECT_EQ(records(), QStringList());
    EXPECT_FALSE(store::settle_pending(*s, *books));
    EXPECT_EQ(live_vouchers(), 2);
    expect_books_agree();
}

TEST_F(StoreFixture, SettlingCancelsOnlyAVoucherThatMatchesItsEntryInEveryField)
{
    const qint64 a = item(QStringLiteral("A"));
    const store::GrnReceived g = se->receive_grn(supplier(), {{a, 10, 2}}, QStringLiteral("2026-04-01"));
    const Row v = *db->execute(QStringLiteral("SELECT * FROM vouchers")).fetchone();
    auto write_intent = [&](const QString& narration) {
        // Only one receipt exists, so id 999 names no row in store_grns and the posting looks
        // unfinished in the store. That makes its voucher a candidate for cancelling, and the
        // narration alone decides the outcome.
        const QJsonObject intent{
            {"document", "GRN"},
            {"anchor", QJsonObject{{"table", "store_grns"}, {"id", 999}, {"number", g.voucher_no}}},
            {"vouchers", QJsonArray{QJsonObject{{"id", v.integer(u"id")},
                                                {"type", v.text(u"voucher_type")},
                                                {"number", v.text(u"voucher_number")},
                                                {"narration", narration},
                                                {"amount", v.real(u"total_amount")}}}}};
        QFile f(s->pending_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(intent).toJson());
    };
    // Same id and number, another voucher: left alone.
    write_intent(QStringLiteral("something else"));
    // True although nothing was cancelled: the intent itself was dealt with and its file removed.
    EXPECT_TRUE(store::settle_pending(*s, *books));
    EXPECT_EQ(live_vouchers(), 1);
    EXPECT_FALSE(QFile::exists(s->pending_path()));
    write_intent(v.text(u"narration"));
    EXPECT_TRUE(store::settle_pending(*s, *books));
    EXPECT_EQ(live_vouchers(), 0);
}

TEST_F(StoreFixture, AnUnreadableIntentIsKeptAsideWithAWarningAndCancelsNothing)
{
    const qint64 a = item(QStringLiteral("A"));
    se->receive_grn(supplier(), {{a, 10, 2}}, QStringLiteral("2026-04-01"));
    // Three ways to be unreadable: JSON cut off midway, valid JSON that is no object, and an
    // object without its anchor and vouchers.
    const QByteArray unreadable[] = {"{\"document\": \"GRN\", \"vouch", "[1, 2]", "{\"document\": \"GRN\"}"};
    // The first file kept aside has the bare suffix; the next two end in .unreadable.2 and
    // .unreadable.3, from i + 1.
    QString kept = s->pending_path() + QStringLiteral(".unreadable");
    for (std::size_t i = 0; i < std::size(unreadable); ++i) {
        QFile f(s->pending_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(unreadable[i]);
        f.close();
        LogCapture log;
        EXPECT_TRUE(store::settle_pending(*s, *books));
        EXPECT_FALSE(QFile::exists(s->pending_path()));
        // An earlier one kept aside is not overwritten.
        if (i > 0)
            kept = s->pending_path() + QStringLiteral(".unreadable.") + QString::number(i + 1);
        QFile back(kept);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly)) << kept.toStdString();
        EXPECT_EQ(back.readAll(), unreadable[i]);
        EXPECT_TRUE(log.all().contains(QStringLiteral("unreadable store posting intent"))) << log.all().toStdString();
        EXPECT_EQ(live_vouchers(), 1);
    }
}

TEST_F(StoreFixture, TheWriteLockHoldsOtherWritersOffWhileTheCopyIsTaken)
{
    item(QStringLiteral("A"));
    bool other_could_write = true;
    store::with_store_write_lock(*s, [&] {
        Connection other(s->path());
        // With no busy timeout the insert fails at once. Waiting would be pointless, since this
        // same thread holds the lock until the callback returns.
        sqlite3_busy_timeout(other.handle(), 0);
        try {
            other.execute(QStringLiteral("INSERT INTO store_categories (name) VALUES ('x')"));
            other.commit();
        } catch (const SqliteError&) {
            other_could_write = false;
        }
    });
    EXPECT_FALSE(other_could_write);
}
