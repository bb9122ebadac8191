// Closing years and locking ranges through the service, and the posting
// core refusing what they cover.

#include "core/books/period_locks.h"
#include "tests/core/reports/reports_fixture.h"

// The tests change years and locks through PeriodLocks and then try to post, edit or cancel
// through the engine on the same database, so they show that the posting core obeys what the
// service stored. The audit_log rows are read back to check who did what.
class PeriodLocksTest : public ReportsFixture {
protected:
    void SetUp() override
    {
        // Must run first: the posting below needs the database, company and ledgers that the base
        // fixture prepares.
        ReportsFixture::SetUp();
        v_may = jv(QStringLiteral("2025-05-10"), rent, bank, 100); // makes the 2025-26 row
        fy_id = count(QStringLiteral("SELECT id FROM financial_years WHERE company_id = ? AND fy = '2025-26'"),
                      {company});
        // A fatal failure in SetUp keeps the test body from running, so no test works on a year
        // row that was not found.
        ASSERT_GT(fy_id, 0);
    }
    static Actor actor(qint64 id, bool may_edit)
    {
        // edit_accounts is the only permission ever granted, so the two kinds of actor differ in
        // nothing else. The id is what the audit rows are later compared with.
        Actor a;
        a.user_id = id;
        a.name = QStringLiteral("Asha");
        if (may_edit)
            a.permissions.insert(QStringLiteral("edit_accounts"));
        return a;
    }
    QVector<Row> audit_rows(const QString& table) const
    {
        // Ordering by id gives the rows in the order they were written, so audit[0] is the
        // earliest change. The table filter keeps voucher entries out of the sizes the tests
        // check.
        return db->execute(QStringLiteral("SELECT * FROM audit_log WHERE table_name = ? ORDER BY id"), {table}).rows();
    }
    // The message of the lock refusal `f` throws; empty when it goes through.
    static QString refusal(const std::function<void()>& f)
    {
        // Catches the lock error alone. A draft refused for some other reason throws past this and
        // fails the test, so it is not mistaken for a lock.
        try {
            f();
        } catch (const PeriodLockedError& e) {
            return e.message();
        }
        return {};
    }
    VoucherDraft rent_draft(const char* date) const
    {
        // Balanced at 10 on each side, so the date is the only thing that can get it refused.
        return draft(QStringLiteral("JOURNAL"), QString::fromLatin1(date), {dr(rent, 10), cr(bank, 10)});
    }

    // Voucher dated 2025-05-10, inside both the 2025-26 year and the May locks, so editing or
    // cancelling it has to be refused while either is in force.
    qint64 v_may = 0;
    qint64 fy_id = 0;
};

TEST_F(PeriodLocksTest, ClosingAYearRefusesPostEditAndCancelUntilItIsReopened)
{
    PeriodLocks locks{CompanySession(*db, company, {}, {}, actor(7, true))};
    // The second argument is the state the caller believes the year is in, not the state wanted:
    // false closes an open year, true re-opens a closed one.
    ASSERT_TRUE(locks.toggle_year(fy_id, false));
    const QString closed = QStringLiteral("Financial year 2025-26 is closed. Re-open it from Period Locks before "
                                          "editing 2025-06-01.");
    EXPECT_EQ(refusal([&] { engine()->post(rent_draft("2025-06-01")); }), closed);
    EXPECT_TRUE(refusal([&] { engine()->update_voucher(v_may, rent_draft("2025-05-11")); }).startsWith("Financial year"));
    EXPECT_TRUE(refusal([&] { engine()->cancel_voucher(v_may); }).startsWith("Financial year"));
    EXPECT_TRUE(locks.financial_years().constFirst().closed);

    ASSERT_TRUE(locks.toggle_year(fy_id, true));
    // The same draft that was refused above now posts, so the closed year was the only obstacle.
    EXPECT_EQ(refusal([&] { engine()->post(rent_draft("2025-06-01")); }), QString());

    const QVector<Row> audit = audit_rows(QStringLiteral("financial_years"));
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[0].text(u"action"), "CLOSE_FY");
    EXPECT_EQ(audit[0].integer(u"record_id"), fy_id);
    EXPECT_EQ(audit[0].integer(u"user_id"), 7);
    EXPECT_TRUE(audit[0].is_null(u"old_data"));
    // The JSON is compared as text, so key order and the space after each colon and comma are part
    // of what is checked.
    EXPECT_EQ(audit[0].text(u"new_data"), R"({"fy": "2025-26", "is_closed": 1})");
    EXPECT_EQ(audit[1].text(u"action"), "REOPEN_FY");
    EXPECT_EQ(audit[1].text(u"new_data"), R"({"fy": "2025-26", "is_closed": 0})");
}

TEST_F(PeriodLocksTest, ALockBitesInsideItsRangeAndIsRecordedWithItsAuthor)
{
    PeriodLocks locks{CompanySession(*db, company, {}, {}, actor(7, true))};
    // The spaces around the reason are there to be trimmed; the refusal message and the stored row
    // below both show it without them.
    const qint64 id = locks.add_lock(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"),
                                     QStringLiteral("  GST filed \u20AC "));
    // The last day of the range is itself locked, and the post on 2025-06-01 below goes through,
    // which together fix the end of the range as inclusive.
    EXPECT_EQ(refusal([&] { engine()->post(rent_draft("2025-05-31")); }),
              QStringLiteral("Period 2025-05-01 to 2025-05-31 is locked (GST filed \u20AC). Remove the lock first."));
    EXPECT_FALSE(refusal([&] { engine()->cancel_voucher(v_may); }).isEmpty());
    EXPECT_EQ(refusal([&] { engine()->post(rent_draft("2025-06-01")); }), QString());

    const QVector<PeriodLockRow> shown = locks.locks();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].reason, QStringLiteral("GST filed \u20AC"));
    // 19 characters is the length of a date and a time to the second: 10 + 1 + 8.
    EXPECT_EQ(shown[0].locked_at.size(), 19);
    QVector<Row> audit = audit_rows(QStringLiteral("period_locks"));
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit[0].text(u"action"), "ADD_PERIOD_LOCK");
    EXPECT_EQ(audit[0].integer(u"record_id"), id);
    EXPECT_EQ(audit[0].integer(u"user_id"), 7);
    EXPECT_EQ(audit[0].text(u"new_data"),
              R"({"from": "2025-05-01", "to": "2025-05-31", "reason": "GST filed \u20ac"})");

    ASSERT_TRUE(locks.delete_lock(id));
    EXPECT_EQ(refusal([&] { engine()->post(rent_draft("2025-05-31")); }), QString());
    audit = audit_rows(QStringLiteral("period_locks"));
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[1].text(u"action"), "DELETE_PERIOD_LOCK");
    // The entry for a deletion keeps the range but not the reason.
    EXPECT_EQ(audit[1].text(u"old_data"), R"({"from": "2025-05-01", "to": "2025-05-31"})");
    EXPECT_TRUE(audit[1].is_null(u"new_data"));
}

TEST_F(PeriodLocksTest, BlankReasonIsStoredAsNullAndOneDayLocksAndOverlapsAreKept)
{
    PeriodLocks locks{CompanySession(*db, company, {}, {}, Actor::books_owner())};
    // From and to may be the same day. This lock lies wholly inside the next one, and both must be
    // stored as separate rows.
    locks.add_lock(QStringLiteral("2025-05-10"), QStringLiteral("2025-05-10"), QStringLiteral("   "));
    locks.add_lock(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM period_locks WHERE reason IS NULL")), 2);
    EXPECT_EQ(locks.locks().size(), 2);
    // The May lock was added second but is listed first, so the list is not in the order of
    // adding.
    EXPECT_EQ(locks.locks().constFirst().lock_from, "2025-05-01");
    const QVector<Row> audit = audit_rows(QStringLiteral("period_locks"));
    // The books owner has no user id, so the audit row holds NULL there and not 0.
    EXPECT_TRUE(audit[0].is_null(u"user_id"));
    // A blank reason is NULL in period_locks but an empty string in the audit JSON.
    EXPECT_EQ(audit[0].text(u"new_data"), R"({"from": "2025-05-10", "to": "2025-05-10", "reason": ""})");
}

TEST_F(PeriodLocksTest, RefusedChangesWriteNothing)
{
    PeriodLocks viewer{CompanySession(*db, company, {}, {}, actor(9, false))};
    EXPECT_THROW(viewer.toggle_year(fy_id, false), UserError);
    EXPECT_THROW(viewer.add_lock(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"), {}), UserError);

    PeriodLocks locks{CompanySession(*db, company, {}, {}, actor(7, true))};
    const qint64 id = locks.add_lock(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"), {});
    // The id belongs to a real lock, so the refusal comes from the missing permission and not from
    // a row that is not there.
    EXPECT_THROW(viewer.delete_lock(id), UserError);
    // Three valid-looking calls with one fault each are refused across these lines and the
    // viewer's add; here it is a range that ends before it starts, and next a date written day
    // first.
    EXPECT_THROW(locks.add_lock(QStringLiteral("2025-05-31"), QStringLiteral("2025-05-01"), {}), UserError);
    EXPECT_THROW(locks.add_lock(QStringLiteral("31-05-2025"), QStringLiteral("2025-06-01"), {}), UserError);

    EXPECT_EQ(count(QStringLiteral("SELECT is_closed FROM financial_years WHERE id = ?"), {fy_id}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM period_locks")), 1);
    // The one entry belongs to the lock that was added with permission. Voucher entries are left
    // out because SetUp posts a voucher of its own.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE table_name <> 'vouchers'")), 1);
}

TEST_F(PeriodLocksTest, AStaleRowChangesNothingAndWritesNoAuditRow)
{
    // Two services over the same database stand for two open windows, one of which acts on a state
    // the other has already changed.
    PeriodLocks here{CompanySession(*db, company, {}, {}, Actor::books_owner())};
    PeriodLocks elsewhere{CompanySession(*db, company, {}, {}, Actor::books_owner())};
    ASSERT_TRUE(elsewhere.toggle_year(fy_id, false));
    // A stale request returns false and does not throw.
    EXPECT_FALSE(here.toggle_year(fy_id, false)); // the button still said "Close"
    EXPECT_FALSE(here.toggle_year(fy_id + 100, true));

    const qint64 id = here.add_lock(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"), {});
    ASSERT_TRUE(elsewhere.delete_lock(id));
    EXPECT_FALSE(here.delete_lock(id));

    // Still closed. Had the second call simply flipped the flag, the year would be open again and
    // this would read 0.
    EXPECT_EQ(count(QStringLiteral("SELECT is_closed FROM financial_years WHERE id = ?"), {fy_id}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = 'CLOSE_FY'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = 'DELETE_PERIOD_LOCK'")), 1);
}

TEST_F(PeriodLocksTest, AChangeWhoseAuditRowFailsIsRolledBack)
{
    // RAISE(ABORT) undoes only the failing insert and leaves the surrounding transaction open, so
    // the lock or year change made with it disappears only if the service rolls back. Voucher
    // entries are exempt, which limits the failure to the changes under test.
    exec(QStringLiteral("CREATE TRIGGER no_lock_audit BEFORE INSERT ON audit_log WHEN NEW.table_name <> 'vouchers' "
                        "BEGIN SELECT RAISE(ABORT, 'audit refused'); END"));
    PeriodLocks locks{CompanySession(*db, company, {}, {}, Actor::books_owner())};
    EXPECT_ANY_THROW(locks.add_lock(QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"), {}));
    EXPECT_ANY_THROW(locks.toggle_year(fy_id, false));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM period_locks")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT is_closed FROM financial_years WHERE id = ?"), {fy_id}), 0);
}
