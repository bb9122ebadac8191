/*
 * Covers what happens to a voucher after it is posted: the full edit, the constrained edit,
 * cancelling, and the reads used by lists and the edit form. The tests post through the engine,
 * often set clearing dates, locks or statement matches straight in the tables, then call the
 * operation and compare stored rows and audit entries. Refusals are checked by taking a
 * fingerprint of the tables before and after, so it must be taken once all set-up writes are done.
 * Bills that hang on a voucher follow its edits and are undone when it is cancelled.
 */
#include "tests/core/books/voucher_fixture.h"

#include "tests/support/finalised_match_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class EditTest : public VoucherFixture {
protected:
    void SetUp() override
    {
        VoucherFixture::SetUp();
        // The audit checks below expect this 5 as the user_id of each entry.
        e = engine(5);
    }
    PostedVoucher pay_rent(const QString& date = QStringLiteral("2025-05-10"), double amount = 500)
    {
        return e->post(draft(voucher_type::PAYMENT, date, {dr(rent, amount), cr(bank, amount)}));
    }
    // Reads the lines by ascending id, which is the order in which they were inserted, so an index
    // here matches the order of the draft's lines.
    QVector<Row> lines_of(qint64 voucher)
    {
        return db->execute(QStringLiteral("SELECT * FROM voucher_lines WHERE voucher_id = ? ORDER BY id"), {voucher}).rows();
    }
    Row voucher(qint64 id)
    {
        // The row is dereferenced without a check, so the id must exist.
        return *db->execute(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {id}).fetchone();
    }
    // Sets the stamp far back. Without this an edit made within the same second as the posting
    // could leave an equal updated_at, and a test could not tell whether the voucher was stamped.
    void age(qint64 id)
    {
        exec(QStringLiteral("UPDATE vouchers SET updated_at = '2000-01-01 00:00:00' WHERE id = ?"), {id});
    }
    std::optional<Row> last_audit(const char* action)
    {
        // The newest entry for the action is the one with the highest id; the result is empty when
        // there is none.
        return db->execute(QStringLiteral("SELECT * FROM audit_log WHERE action = ? ORDER BY id DESC LIMIT 1"),
                           {QString::fromLatin1(action)})
            .fetchone();
    }
    // The state a refused operation must leave untouched.
    QString fingerprint()
    {
        QStringList parts;
        // Vouchers, lines, bills and allocations are compared by full content, the audit log just
        // by its count. The rows are read in id order so that equal tables give equal text.
        for (const char* sql : {"SELECT * FROM vouchers ORDER BY id", "SELECT * FROM voucher_lines ORDER BY id",
                                "SELECT COUNT(*) FROM audit_log", "SELECT * FROM bill_references ORDER BY id",
                                "SELECT * FROM bill_allocations ORDER BY id"})
            for (const Row& r : db->execute(QString::fromLatin1(sql)).rows())
                parts << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(r.to_map())).toJson());
        return parts.join(QLatin1Char('|'));
    }
    qint64 bill_of(qint64 voucher_id)
    {
        return scalar(QStringLiteral("SELECT id FROM bill_references WHERE voucher_id = ?"), {voucher_id}).toLongLong();
    }
    // Receives money from the party and sets the whole amount against one bill. The party must be
    // the ledger that holds the bill, and the bill's pending amount falls by the amount.
    PostedVoucher settle(qint64 bill_id, qint64 party, double amount)
    {
        VoucherDraft r = e->build_receipt(QStringLiteral("2025-05-20"), party, bank, amount);
        r.allocations << Allocation{bill_id, amount, QStringLiteral("AGAINST")};
        return e->post(r);
    }
    std::unique_ptr<VoucherEngine> e;
};

} // namespace

TEST_F(EditTest, FullEditReplacesLinesAndKeepsNumber)
{
    const PostedVoucher p = pay_rent();
    // Remembered because the edit is expected to delete the old lines, after which this id can no
    // longer be read.
    const qint64 old_line = lines_of(p.voucher_id)[0].integer(u"id");
    age(p.voucher_id);
    VoucherDraft d = draft(voucher_type::PAYMENT, QStringLiteral("2025-05-12"), {dr(rent, 600), cr(bank, 600)});
    d.narration = QStringLiteral("Rent \u20ac May");
    const PostedVoucher q = e->update_voucher(p.voucher_id, d);
    EXPECT_EQ(q.voucher_id, p.voucher_id);
    EXPECT_EQ(q.voucher_number, p.voucher_number);
    EXPECT_DOUBLE_EQ(q.total_amount, 600.0);

    const Row v = voucher(p.voucher_id);
    EXPECT_EQ(v.text(u"voucher_date"), QStringLiteral("2025-05-12"));
    EXPECT_DOUBLE_EQ(v.real(u"total_amount"), 600.0);
    EXPECT_NE(v.text(u"updated_at"), QStringLiteral("2000-01-01 00:00:00"));
    const QVector<Row> lines = lines_of(p.voucher_id);
    ASSERT_EQ(lines.size(), 2);
    // The old lines had the ids old_line and old_line + 1. A greater id shows that the lines were
    // inserted anew and that the old ids were not used again.
    EXPECT_GT(lines[0].integer(u"id"), old_line + 1);
    // Fields that the draft leaves unset are stored as NULL, not as empty text or 0.
    for (const char* col : {"cost_centre", "bill_ref", "tax_type", "line_narration", "tax_rate"})
        EXPECT_TRUE(lines[0].is_null(QString::fromLatin1(col))) << col;

    const auto a = last_audit("EDIT");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->integer(u"user_id"), 5);
    EXPECT_EQ(a->text(u"new_data"),
              QStringLiteral(R"({"voucher_date": "2025-05-12", "narration": "Rent \u20ac May", "reference": "", )"
                             R"("total_amount": 600.0, "lines": [{"ledger_id": %1, "dr_amount": 600.0, "cr_amount": 0.0, )"
                             R"("line_narration": ""}, {"ledger_id": %2, "dr_amount": 0.0, "cr_amount": 600.0, )"
                             R"("line_narration": ""}]})")
                  .arg(rent)
                  .arg(bank));
    const QString old_data = a->text(u"old_data");
    // The old lines start with their id, which the new ones lack: the old state is taken from
    // stored rows, the new one from the draft.
    EXPECT_TRUE(old_data.startsWith(QStringLiteral(R"({"voucher_date": "2025-05-10", "narration": "", "reference": "", )"
                                                   R"("total_amount": 500.0, "lines": [{"id": )")))
        << old_data.toStdString();
    const QJsonObject old = QJsonDocument::fromJson(old_data.toUtf8()).object();
    const QJsonObject first = old[QStringLiteral("lines")].toArray()[0].toObject();
    // Each old line is kept with all columns of the table, since the edit deletes the row and the
    // audit entry is what remains of it. A NULL column stays a JSON null.
    EXPECT_EQ(first.keys().size(), table_columns(*db, QStringLiteral("voucher_lines")).size());
    EXPECT_TRUE(first[QStringLiteral("cleared_date")].isNull());
}

TEST_F(EditTest, FullEditValidatesWithTheStoredType)
{
    const PostedVoucher p = pay_rent();
    // As a journal these lines would pass; the voucher is a payment.
    const VoucherDraft d = draft(voucher_type::JOURNAL, QStringLiteral("2025-05-10"), {dr(rent, 50), cr(salary, 50)});
    // Salary is neither bank nor cash, so the payment rule fails even though the draft calls
    // itself a journal.
    EXPECT_EQ(validation_errors_of([&] { e->update_voucher(p.voucher_id, d); }),
              QStringList{QStringLiteral("Payment: credit side must be a bank or cash account.")});
    // The draft still says journal, but with cash on the credit side it meets the payment rule.
    // The edit goes through and the type in the draft is ignored.
    const PostedVoucher q = e->update_voucher(
        p.voucher_id, draft(voucher_type::JOURNAL, QStringLiteral("2025-05-10"), {dr(rent, 50), cr(cash, 50)}));
    EXPECT_EQ(q.voucher_type, voucher_type::PAYMENT);
    EXPECT_EQ(voucher(p.voucher_id).text(u"voucher_type"), voucher_type::PAYMENT);
}

TEST_F(EditTest, FullEditRefusals)
{
    const PostedVoucher cancelled = pay_rent();
    e->cancel_voucher(cancelled.voucher_id);
    const PostedVoucher cleared = pay_rent();
    // One cleared line is enough to block the full edit, since that edit would delete the line the
    // bank match rests on.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-31' WHERE voucher_id = ? AND ledger_id = ?"),
         {cleared.voucher_id, bank});
    const PostedVoucher matched = pay_rent();
    exec(QStringLiteral("INSERT INTO ledger_statements (company_id, ledger_id, file_name, file_hash, period_from, "
                        "period_to, import_method) VALUES (?, ?, 's.csv', 'h', '2025-05-01', '2025-05-31', 'CSV')"),
         {company, rent});
    // Matches through the statement line alone; the voucher's own lines get no clearing date.
    // Statement id 1 is the row inserted just above, the first in a fresh database, and MIN(id)
    // picks the rent line.
    exec(QStringLiteral("INSERT INTO ledger_statement_lines (statement_id, line_index, txn_date, amount, sign, "
                        "matched_voucher_line_id) SELECT 1, 0, '2025-05-10', 500, 'DR', MIN(id) FROM voucher_lines "
                        "WHERE voucher_id = ?"),
         {matched.voucher_id});
    // Has both a bad date and no lines. For a cancelled voucher the message must still be about
    // the cancelling, so that state is looked at before the draft is validated.
    const VoucherDraft invalid = draft(voucher_type::PAYMENT, QStringLiteral("bad"), {});
    const VoucherDraft good = draft(voucher_type::PAYMENT, QStringLiteral("2025-05-10"), {dr(rent, 1), cr(bank, 1)});

    const QString before = fingerprint();
    const struct {
        const char* name;
        qint64 id;
        // A reference, so the two drafts above have to outlive the table.
        const VoucherDraft& draft;
        QString message;
    } cases[] = {
        {"missing", 999, good, QStringLiteral("Voucher 999 not found.")},
        {"cancelled beats invalid", cancelled.voucher_id, invalid, QStringLiteral("Voucher is cancelled and cannot be edited.")},
        {"bank-cleared", cleared.voucher_id, good,
         QStringLiteral("This voucher has bank-reconciled lines. Unmatch in Bank Reconciliation first, then edit.")},
        {"statement-matched", matched.voucher_id, good,
         QStringLiteral("This voucher has lines matched to statement lines. Unmatch them in reconciliation first, then edit.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(user_error_of([&] { e->update_voucher(c.id, c.draft); }), c.message) << c.name;
    EXPECT_EQ(fingerprint(), before);
    // A voucher that does not exist counts as not locked; the question is answered without an
    // error.
    EXPECT_FALSE(e->is_voucher_locked(999));
    EXPECT_TRUE(e->is_voucher_locked(cleared.voucher_id));

    // An empty clearing date is no clearing.
    const PostedVoucher blank = pay_rent();
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '' WHERE voucher_id = ?"), {blank.voucher_id});
    EXPECT_FALSE(e->is_voucher_locked(blank.voucher_id));
    EXPECT_NO_THROW(e->update_voucher(blank.voucher_id, good));
}

TEST_F(EditTest, FullEditIntoOrOutOfALockIsRefused)
{
    const PostedVoucher open = pay_rent(QStringLiteral("2025-05-10"));
    const PostedVoucher locked = pay_rent(QStringLiteral("2025-06-10"));
    // The lock is added after both vouchers are posted.
    exec(QStringLiteral("INSERT INTO period_locks (company_id, lock_from, lock_to) VALUES (?, '2025-06-01', '2025-06-30')"),
         {company});
    const QString msg = QStringLiteral("Period 2025-06-01 to 2025-06-30 is locked. Remove the lock first.");
    auto to = [&](const char* date) {
        return draft(voucher_type::PAYMENT, QString::fromLatin1(date), {dr(rent, 10), cr(bank, 10)});
    };
    // Both dates are checked. This edit would move a voucher into June; the next takes one out of
    // June to an open date and is refused as well, because its stored date is locked.
    EXPECT_EQ(validation_errors_of([&] { e->update_voucher(open.voucher_id, to("2025-06-15")); }), QStringList{msg});
    EXPECT_EQ(validation_errors_of([&] { e->update_voucher(locked.voucher_id, to("2025-07-15")); }), QStringList{msg});
    // From May to July neither date lies in the lock, and passing over the locked month does not
    // matter.
    EXPECT_NO_THROW(e->update_voucher(open.voucher_id, to("2025-07-15")));
}

TEST_F(EditTest, FullEditUpdatesTheSurvivingBill)
{
    const PostedVoucher s = e->post(e->build_sales(QStringLiteral("2025-05-10"), debtor, sales, 1000, 18.0, {},
                                                   QStringLiteral("INV-1")));
    // The bill's id is kept to show later that the edit changes the same row. A new row would lose
    // the settlement made against the old one.
    const qint64 bill = bill_of(s.voucher_id);
    settle(bill, debtor, 500);

    VoucherDraft bigger = e->build_sales(QStringLiteral("2025-05-11"), debtor, sales, 2000, 18.0, {}, QStringLiteral("INV-1A"));
    e->update_voucher(s.voucher_id, bigger);
    const QVector<Row> bills =
        db->execute(QStringLiteral("SELECT * FROM bill_references WHERE voucher_id = ?"), {s.voucher_id}).rows();
    ASSERT_EQ(bills.size(), 1);
    EXPECT_EQ(bills[0].integer(u"id"), bill);
    // 2000 plus 18% is 2360. The 500 already received stays settled, so 2360 - 500 = 1860 is
    // pending.
    EXPECT_DOUBLE_EQ(bills[0].real(u"bill_amount"), 2360.0);
    EXPECT_DOUBLE_EQ(bills[0].real(u"pending_amount"), 1860.0);

    // Below what is settled: the whole edit is refused.
    const QString before = fingerprint();
    const QString msg = user_error_of([&] {
        // 100 plus 18% is 118, less than the 500 received.
        e->update_voucher(s.voucher_id, e->build_sales(QStringLiteral("2025-05-11"), debtor, sales, 100));
    });
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_EQ(fingerprint(), before);
    // A refusal in the middle of the edit must roll back and leave no transaction open on the
    // connection.
    EXPECT_FALSE(db->connect().in_transaction());
}

TEST_F(EditTest, ConstrainedEditRepointsAndRenarrates)
{
    const PostedVoucher p = pay_rent();
    const QVector<Row> lines = lines_of(p.voucher_id);
    const qint64 rent_line = lines[0].integer(u"id"), bank_line = lines[1].integer(u"id");
    // With a cleared line the full edit would be refused. The constrained edit still works, as it
    // changes neither amounts nor dates.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-31' WHERE id = ?"), {bank_line});
    age(p.voucher_id);

    ConstrainedEdit edit;
    edit.ledger_changes.insert(rent_line, salary);
    // The narration of a cleared line may change; its ledger may not, as the refusal cases show.
    edit.line_narrations.insert(bank_line, QStringLiteral("Cheque 1234"));
    edit.narration = QStringLiteral("Guard salary, not rent");
    e->update_voucher_constrained(p.voucher_id, edit);

    const QVector<Row> after = lines_of(p.voucher_id);
    // The same ids as before: lines are updated in place, so the clearing date and any match that
    // points to a line survive.
    EXPECT_EQ(after[0].integer(u"id"), rent_line);
    EXPECT_EQ(after[0].integer(u"ledger_id"), salary);
    EXPECT_EQ(after[1].text(u"line_narration"), QStringLiteral("Cheque 1234"));
    EXPECT_EQ(after[1].text(u"cleared_date"), QStringLiteral("2025-05-31"));
    const Row v = voucher(p.voucher_id);
    EXPECT_EQ(v.text(u"narration"), QStringLiteral("Guard salary, not rent"));
    EXPECT_EQ(v.text(u"reference"), QString());

    const auto a = last_audit("EDIT_CONSTRAINED");
    ASSERT_TRUE(a);
    // Both lines appear under their ids, with ledger and narration, though each had just one of
    // the two changed. Amounts are left out because this edit can't alter them.
    EXPECT_EQ(a->text(u"old_data"),
              QStringLiteral(R"({"narration": "", "reference": "", "lines": {"%1": {"ledger_id": %2, "line_narration": ""}, )"
                             R"("%3": {"ledger_id": %4, "line_narration": ""}}})")
                  .arg(rent_line)
                  .arg(rent)
                  .arg(bank_line)
                  .arg(bank));
    EXPECT_EQ(a->text(u"new_data"),
              QStringLiteral(R"({"narration": "Guard salary, not rent", "reference": "", "lines": {"%1": {"ledger_id": %2, )"
                             R"("line_narration": ""}, "%3": {"ledger_id": %4, "line_narration": "Cheque 1234"}}})")
                  .arg(rent_line)
                  .arg(salary)
                  .arg(bank_line)
                  .arg(bank));

    // An empty narration clears the column.
    ConstrainedEdit clear;
    clear.line_narrations.insert(bank_line, QString());
    e->update_voucher_constrained(p.voucher_id, clear);
    // Stored as NULL, just like a line posted without a narration.
    EXPECT_TRUE(lines_of(p.voucher_id)[1].is_null(u"line_narration"));
}

TEST_F(EditTest, ConstrainedEditAlwaysStampsTheVoucher)
{
    const PostedVoucher p = pay_rent();
    // The empty edit runs first on purpose: the queries after the loop take the lowest audit id
    // and so read the entry of that edit.
    for (bool with_change : {false, true}) {
        // Repeated in each pass, because the pass before has just stamped the voucher.
        age(p.voucher_id);
        ConstrainedEdit edit;
        if (with_change)
            edit.ledger_changes.insert(lines_of(p.voucher_id)[0].integer(u"id"), salary);
        e->update_voucher_constrained(p.voucher_id, edit);
        EXPECT_NE(voucher(p.voucher_id).text(u"updated_at"), QStringLiteral("2000-01-01 00:00:00")) << with_change;
    }
    const auto a = db->execute(QStringLiteral("SELECT old_data FROM audit_log WHERE action = 'EDIT_CONSTRAINED' ORDER BY id "
                                              "LIMIT 1"))
                       .fetchone();
    const auto b = db->execute(QStringLiteral("SELECT new_data FROM audit_log WHERE action = 'EDIT_CONSTRAINED' ORDER BY id "
                                              "LIMIT 1"))
                       .fetchone();
    // An edit that changes nothing is still audited, with equal old and new states.
    EXPECT_EQ(a->text(u"old_data"), b->text(u"new_data"));
}

TEST_F(EditTest, ConstrainedEditRefusals)
{
    const PostedVoucher p = pay_rent();
    const PostedVoucher other = pay_rent();
    const qint64 other_line = lines_of(other.voucher_id)[0].integer(u"id");
    const QVector<Row> lines = lines_of(p.voucher_id);
    const qint64 rent_line = lines[0].integer(u"id"), bank_line = lines[1].integer(u"id");
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-31' WHERE id = ?"), {bank_line});
    // A clearing against the party's statement, unlike the bank's cleared_date, does not tie the
    // line to its ledger. The last part of the test re-points this very line.
    exec(QStringLiteral("UPDATE voucher_lines SET party_cleared_date = '2025-05-31' WHERE id = ?"), {rent_line});
    // A ledger that exists, but in another company. It must be reported as not found, as if the id
    // were unknown.
    const qint64 foreign_ledger = id_of(QStringLiteral("Salary"), new_company(QStringLiteral("Blue Ridge CHS")));
    const PostedVoucher gone = pay_rent();
    e->cancel_voucher(gone.voucher_id);

    auto change = [](qint64 line, qint64 ledger) {
        ConstrainedEdit c;
        c.ledger_changes.insert(line, ledger);
        return c;
    };
    const QString before = fingerprint();
    const struct {
        const char* name;
        qint64 voucher;
        ConstrainedEdit edit;
        QString message;
    } cases[] = {
        {"missing voucher", 999, {}, QStringLiteral("Voucher 999 not found.")},
        {"cancelled voucher", gone.voucher_id, {}, QStringLiteral("Voucher is cancelled and cannot be edited.")},
        {"line of another voucher", p.voucher_id, change(other_line, salary),
         QStringLiteral("Line %1 is not on voucher %2.").arg(other_line).arg(p.voucher_id)},
        {"bank-cleared line", p.voucher_id, change(bank_line, cash),
         QStringLiteral("Can't change the reconciled (bank) line's ledger \u2014 re-point the other (party) line instead.")},
        {"ledger of another company", p.voucher_id, change(rent_line, foreign_ledger),
         QStringLiteral("Ledger %1 not found.").arg(foreign_ledger)},
    };
    // All cases run against one fingerprint, so none of them may write anything, an audit entry
    // included.
    for (const auto& c : cases)
        EXPECT_EQ(user_error_of([&] { e->update_voucher_constrained(c.voucher, c.edit); }), c.message) << c.name;
    EXPECT_EQ(fingerprint(), before);

    // A narration aimed at another voucher's line changes nothing; a line
    // cleared only against a party statement can be re-pointed.
    ConstrainedEdit ok = change(rent_line, salary);
    ok.line_narrations.insert(other_line, QStringLiteral("not mine"));
    e->update_voucher_constrained(p.voucher_id, ok);
    // An unknown line in ledger_changes is refused, but one in line_narrations is passed over, and
    // the rest of the edit is still applied.
    EXPECT_TRUE(lines_of(other.voucher_id)[0].text(u"line_narration").isEmpty());
    EXPECT_EQ(lines_of(p.voucher_id)[0].integer(u"ledger_id"), salary);
}

TEST_F(EditTest, ConstrainedEditHonoursLocksOnTheStoredDate)
{
    // Posted while 2024-25 is still open; the year is closed just afterwards. A constrained edit
    // carries no date of its own, so the voucher's stored date decides.
    const PostedVoucher p = pay_rent(QStringLiteral("2024-06-10"));
    exec(QStringLiteral("UPDATE financial_years SET is_closed = 1 WHERE fy = '2024-25'"));
    ConstrainedEdit edit;
    edit.narration = QStringLiteral("late fix");
    EXPECT_EQ(validation_errors_of([&] { e->update_voucher_constrained(p.voucher_id, edit); }),
              QStringList{QStringLiteral(
                  "Financial year 2024-25 is closed. Re-open it from Period Locks before editing 2024-06-10.")});
    EXPECT_EQ(voucher(p.voucher_id).text(u"narration"), QString());
}

TEST_F(EditTest, ConstrainedEditMovesTheBillWithItsParty)
{
    const PostedVoucher s = e->post(e->build_sales(QStringLiteral("2025-05-10"), debtor, sales, 1000));
    // A sale has the party on its first line, and this is the line its bill belongs to.
    const qint64 party_line = lines_of(s.voucher_id)[0].integer(u"id");
    ConstrainedEdit edit;
    edit.ledger_changes.insert(party_line, debtor2);
    e->update_voucher_constrained(s.voucher_id, edit);
    // The bill has to move along with the line; otherwise the old debtor would still owe it in the
    // bill-wise records.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ledger_id FROM bill_references WHERE voucher_id = ?"), {s.voucher_id}).toLongLong(),
              debtor2);

    // Once another voucher has settled the bill, the party stays.
    settle(bill_of(s.voucher_id), debtor2, 100);
    // The bill now carries an allocation from a receipt of debtor2. Moving it back to debtor would
    // leave that receipt set against another party's bill.
    const QString before = fingerprint();
    ConstrainedEdit back;
    back.ledger_changes.insert(party_line, debtor);
    EXPECT_FALSE(user_error_of([&] { e->update_voucher_constrained(s.voucher_id, back); }).isEmpty());
    EXPECT_EQ(fingerprint(), before);
}

TEST_F(EditTest, CancelMarksAndAudits)
{
    const PostedVoucher p = pay_rent();
    age(p.voucher_id);
    e->cancel_voucher(p.voucher_id, QStringLiteral("Entered twice"));
    const Row v = voucher(p.voucher_id);
    EXPECT_EQ(v.integer(u"is_cancelled"), 1);
    EXPECT_NE(v.text(u"updated_at"), QStringLiteral("2000-01-01 00:00:00"));
    // Cancelling flags the voucher and keeps its lines, so it can still be read and its number
    // stays accounted for.
    EXPECT_EQ(lines_of(p.voucher_id).size(), 2);
    const auto a = last_audit("CANCEL");
    ASSERT_TRUE(a);
    // The reason and the number are held in old_data, and new_data stays NULL because there is no
    // new state.
    EXPECT_EQ(a->text(u"old_data"),
              QStringLiteral(R"({"reason": "Entered twice", "voucher_number": "PMT/2025-26/00001"})"));
    EXPECT_TRUE(a->is_null(u"new_data"));
    EXPECT_EQ(a->integer(u"user_id"), 5);

    EXPECT_EQ(user_error_of([&] { e->cancel_voucher(p.voucher_id); }), QStringLiteral("Voucher is already cancelled."));
    EXPECT_EQ(user_error_of([&] { e->cancel_voucher(999); }), QStringLiteral("Voucher 999 not found."));

    const PostedVoucher q = pay_rent();
    EXPECT_EQ(q.voucher_number, QStringLiteral("PMT/2025-26/00002")); // a cancelled number stays used
    e->cancel_voucher(q.voucher_id);
    // Without a reason the key is still written, with an empty text.
    EXPECT_EQ(last_audit("CANCEL")->text(u"old_data"),
              QStringLiteral(R"({"reason": "", "voucher_number": "PMT/2025-26/00002"})"));
}

TEST_F(EditTest, CancelRefusals)
{
    // Three different reasons to refuse: a closed year, a bank-cleared line, and a bill of 1180 of
    // which another voucher has settled 300.
    const PostedVoucher closed = pay_rent(QStringLiteral("2024-06-10"));
    exec(QStringLiteral("UPDATE financial_years SET is_closed = 1 WHERE fy = '2024-25'"));
    const PostedVoucher cleared = pay_rent();
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-31' WHERE voucher_id = ? AND ledger_id = ?"),
         {cleared.voucher_id, bank});
    const PostedVoucher s = e->post(e->build_sales(QStringLiteral("2025-05-10"), debtor, sales, 1000));
    settle(bill_of(s.voucher_id), debtor, 300);

    const QString before = fingerprint();
    // A closed year is raised as a validation error, the two other refusals as user errors, so a
    // caller has to handle both kinds.
    EXPECT_EQ(validation_errors_of([&] { e->cancel_voucher(closed.voucher_id); }),
              QStringList{QStringLiteral(
                  "Financial year 2024-25 is closed. Re-open it from Period Locks before editing 2024-06-10.")});
    EXPECT_EQ(user_error_of([&] { e->cancel_voucher(cleared.voucher_id); }),
              QStringLiteral("This voucher has bank-reconciled lines. Unmatch in Bank Reconciliation first."));
    EXPECT_EQ(user_error_of([&] { e->cancel_voucher(s.voucher_id); }),
              QStringLiteral("Other vouchers have settled this voucher's bill. Cancel or edit those vouchers first."));
    EXPECT_EQ(fingerprint(), before);
}

// A voucher matched in a finalised reconciliation, where Unmatch is off:
// the refusal says which reconciliation holds it, that it was finalised,
// and what to do instead; one not finalised still says to unmatch first.
TEST_F(EditTest, AVoucherOfAFinalisedReconciliationIsRefusedNamingItAndWhatToDo)
{
    const PostedVoucher cleared = pay_rent();
    // The bank match is built by hand in three steps: the statement, its line pointing to the
    // voucher's bank line, and then the voucher line pointing back with a clearing date. Each step
    // needs the id made by the one before it.
    exec(QStringLiteral("INSERT INTO bank_statements (company_id, bank_ledger_id, file_name, file_hash, period_from, "
                        "period_to, import_method) VALUES (?, ?, 'may.csv', 'b', '2025-05-01', '2025-05-31', 'LOCAL')"),
         {company, bank});
    const qint64 bank_statement = scalar(QStringLiteral("SELECT MAX(id) FROM bank_statements")).toLongLong();
    exec(QStringLiteral("INSERT INTO bank_statement_lines (statement_id, line_index, txn_date, amount, sign, "
                        "match_status, matched_voucher_line_id) SELECT ?, 0, '2025-05-12', 500, 'DR', 'MANUAL_MATCHED', "
                        "id FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
         {bank_statement, cleared.voucher_id, bank});
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-12', bank_statement_line_id = "
                        "(SELECT MAX(id) FROM bank_statement_lines) WHERE voucher_id = ? AND ledger_id = ?"),
         {cleared.voucher_id, bank});

    // The second voucher is matched through a ledger statement line alone and has no clearing
    // date, so it takes the other route to a refusal.
    const PostedVoucher matched = pay_rent();
    exec(QStringLiteral("INSERT INTO ledger_statements (company_id, ledger_id, file_name, file_hash, period_from, "
                        "period_to, import_method) VALUES (?, ?, 'rent.csv', 'p', '2025-04-01', '2025-05-31', 'CSV')"),
         {company, rent});
    exec(QStringLiteral("INSERT INTO ledger_statement_lines (statement_id, line_index, txn_date, amount, sign, "
                        "match_status, matched_voucher_line_id) SELECT (SELECT MAX(id) FROM ledger_statements), 0, "
                        "'2025-05-10', 500, 'DR', 'MANUAL_MATCHED', MIN(id) FROM voucher_lines WHERE voucher_id = ?"),
         {matched.voucher_id});
    const VoucherDraft good = draft(voucher_type::PAYMENT, QStringLiteral("2025-05-10"), {dr(rent, 1), cr(bank, 1)});

    // Not finalised yet: unmatch first, as before.
    EXPECT_EQ(user_error_of([&] { e->cancel_voucher(cleared.voucher_id); }),
              QStringLiteral("This voucher has bank-reconciled lines. Unmatch in Bank Reconciliation first."));

    // This row with its finalised_at is all that changes for the first voucher. The same cancel
    // that has just asked to unmatch must now name the finalised reconciliation.
    exec(QStringLiteral("INSERT INTO bank_reconciliations (company_id, bank_ledger_id, statement_id, as_of_date, "
                        "book_balance, statement_balance, reconciled_balance, finalised_at) "
                        "VALUES (?, ?, ?, '2025-05-31', 0, 0, 0, '2025-06-02 10:00:00')"),
         {company, bank, bank_statement});
    exec(QStringLiteral("INSERT INTO ledger_reconciliations (company_id, ledger_id, statement_id, as_of_date, "
                        "book_balance, statement_balance, finalised_at) "
                        "SELECT ?, ?, MAX(id), '2025-05-31', 0, 0, '2025-06-03 09:30:00' FROM ledger_statements"),
         {company, rent});
    const QString before = fingerprint();
    EXPECT_EQ(user_error_of([&] { e->cancel_voucher(cleared.voucher_id); }),
              finalised_match_text("bank reconciliation", "Bank OD Account", "2025-05-01", "2025-05-31",
                                   "2025-06-02 10:00:00", "cancelled", "reversing"));
    // The same match, but the sentence follows the operation: "edited" and "correcting" here,
    // "cancelled" and "reversing" for a cancel.
    EXPECT_EQ(user_error_of([&] { e->update_voucher(cleared.voucher_id, good); }),
              finalised_match_text("bank reconciliation", "Bank OD Account", "2025-05-01", "2025-05-31",
                                   "2025-06-02 10:00:00", "edited", "correcting"));
    // The period named is that of the statement, from 2025-04-01, and not the month of the
    // voucher.
    EXPECT_EQ(user_error_of([&] { e->update_voucher(matched.voucher_id, good); }),
              finalised_match_text("statement reconciliation", "Rent", "2025-04-01", "2025-05-31",
                                   "2025-06-03 09:30:00", "edited", "correcting"));
    EXPECT_EQ(fingerprint(), before);
}

TEST_F(EditTest, CancelUndoesBillWise)
{
    const PostedVoucher s = e->post(e->build_sales(QStringLiteral("2025-05-10"), debtor, sales, 1000));
    const qint64 bill = bill_of(s.voucher_id);
    // Receiving 600 leaves 580 of the 1180 pending. Cancelling the receipt deletes its allocation
    // and brings the full 1180 back.
    const PostedVoucher r = settle(bill, debtor, 600);
    e->cancel_voucher(r.voucher_id);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT pending_amount FROM bill_references WHERE id = ?"), {bill}).toDouble(),
                     1180.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bill_allocations")), 0);
    // The order matters: with the receipt still in force this cancel would be refused, as
    // CancelRefusals shows. Now the bill row goes along with the sale.
    e->cancel_voucher(s.voucher_id); // nobody holds the bill any more
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM bill_references")), 0);
}

TEST_F(EditTest, ReadingVouchers)
{
    const PostedVoucher a = pay_rent(QStringLiteral("2025-05-10"));
    // The same date as the voucher before it, so that the lists have a tie to settle.
    const PostedVoucher b = e->post(e->build_receipt(QStringLiteral("2025-05-10"), debtor, bank, 300));
    // Two lines on the same ledger, to show that a search by ledger lists the voucher once and
    // that its lines come back in the order entered.
    const PostedVoucher c = e->post(draft(voucher_type::JOURNAL, QStringLiteral("2025-06-01"),
                                          {dr(rent, 20), dr(rent, 5), cr(cash, 25)}));
    const PostedVoucher d = pay_rent(QStringLiteral("2025-04-02"));
    e->cancel_voucher(d.voucher_id);

    const auto rec = e->get_voucher(c.voucher_id);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->voucher.text(u"voucher_number"), c.voucher_number);
    // The voucher row has exactly the table's columns in the table's order, so a newly added
    // column is read without a change here.
    EXPECT_EQ(rec->voucher.keys(), table_columns(*db, QStringLiteral("vouchers")));
    ASSERT_EQ(rec->lines.size(), 3);
    EXPECT_EQ(rec->lines[0].text(u"ledger_name"), QStringLiteral("Rent"));
    EXPECT_EQ(rec->lines[2].text(u"ledger_name"), QStringLiteral("Cash"));
    EXPECT_LT(rec->lines[0].integer(u"id"), rec->lines[1].integer(u"id"));
    EXPECT_EQ(rec->to_map().value(QStringLiteral("lines")).toList().size(), 3);
    // Cancelled vouchers can still be read by id; just the list leaves them out unless asked.
    EXPECT_EQ(e->get_voucher(d.voucher_id)->voucher.integer(u"is_cancelled"), 1);
    EXPECT_FALSE(e->get_voucher(999).has_value());
    // An engine of another company does not find the voucher, though the id exists.
    EXPECT_FALSE(VoucherEngine(*db, new_company(QStringLiteral("Other CHS")), Actor::books_owner()).get_voucher(a.voucher_id).has_value());

    auto ids = [](const QVector<VoucherListEntry>& rows) {
        QVector<qint64> out;
        for (const VoucherListEntry& r : rows)
            out << r.id;
        return out;
    };
    using V = QVector<qint64>;
    // Newest date first, and on the same date the higher id first: b comes before a. The cancelled
    // d is missing.
    EXPECT_EQ(ids(e->list_vouchers()), (V{c.voucher_id, b.voucher_id, a.voucher_id}));
    EXPECT_EQ(ids(e->list_vouchers({}, {}, {}, 0, true)), (V{c.voucher_id, b.voucher_id, a.voucher_id, d.voucher_id}));
    // The end date is inclusive: both vouchers of 10 May are in.
    EXPECT_EQ(ids(e->list_vouchers({}, QStringLiteral("2025-05-10"))), (V{b.voucher_id, a.voucher_id}));
    EXPECT_EQ(ids(e->list_vouchers(QStringLiteral("2025-05-11"))), (V{c.voucher_id}));
    EXPECT_EQ(ids(e->list_vouchers({}, {}, voucher_type::RECEIPT)), (V{b.voucher_id}));
    EXPECT_EQ(ids(e->list_vouchers({}, {}, {}, rent)), (V{c.voucher_id, a.voucher_id}));
    // A limit of 1 and an offset of 1 skip c and return b. In the next line a limit of 0 means no
    // rows, not all of them.
    EXPECT_EQ(ids(e->list_vouchers({}, {}, {}, 0, false, 1, 1)), (V{b.voucher_id}));
    EXPECT_TRUE(e->list_vouchers({}, {}, {}, 0, false, 0).isEmpty());
    EXPECT_TRUE(e->list_vouchers({}, {}, {}, 0, false, 500, 10).isEmpty());

    // Each entry holds what the voucher's row holds.
    for (const VoucherListEntry& v : e->list_vouchers({}, {}, {}, 0, true)) {
        const Row row = e->get_voucher(v.id)->voucher;
        EXPECT_EQ(v.voucher_date, row.text(u"voucher_date"));
        EXPECT_EQ(v.voucher_number, row.text(u"voucher_number"));
        EXPECT_EQ(v.voucher_type, row.text(u"voucher_type"));
        EXPECT_EQ(v.narration, row.text(u"narration"));
        EXPECT_EQ(v.reference, row.text(u"reference"));
        EXPECT_EQ(v.total_amount, row.real(u"total_amount"));
        EXPECT_EQ(v.cancelled, v.id == d.voucher_id);
    }

    // The form's edit read holds what the stored rows hold, a cleared line's
    // date and a GST sale's tax lines included.
    const PostedVoucher s = e->post(e->build_sales(QStringLiteral("2025-05-12"), debtor, sales, 1000, 18.0,
                                                   QStringLiteral("May dues"), QStringLiteral("INV-7")));
    // Gives the debtor line a clearing date and a cost centre, so the comparison below also meets
    // filled values. The sale is posted after the list checks, whose expected ids would otherwise
    // change.
    exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = '2025-05-20', cost_centre = 'Wing A' "
                        "WHERE voucher_id = ? AND ledger_id = ?"),
         {s.voucher_id, debtor});
    // Five kinds of voucher go through both reads: payment, receipt, journal, a cancelled one and
    // a taxed sale. The typed read must match the plain row field by field, and a NULL column has
    // to come out the same in both.
    for (const PostedVoucher& p : {a, b, c, d, s}) {
        const std::optional<VoucherRecord> row = e->get_voucher(p.voucher_id);
        const std::optional<VoucherForEdit> v = e->voucher_for_edit(p.voucher_id);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->voucher.id, p.voucher_id);
        EXPECT_EQ(v->voucher.voucher_number, row->voucher.text(u"voucher_number"));
        EXPECT_EQ(v->voucher.voucher_type, row->voucher.text(u"voucher_type"));
        EXPECT_EQ(v->voucher.voucher_date, row->voucher.text(u"voucher_date"));
        EXPECT_EQ(v->voucher.narration, row->voucher.text(u"narration"));
        EXPECT_EQ(v->voucher.reference, row->voucher.text(u"reference"));
        EXPECT_EQ(v->voucher.cancelled, row->voucher.integer(u"is_cancelled") != 0);
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(v->lines.size(), row->lines.size());
        for (qsizetype i = 0; i < v->lines.size(); ++i) {
            const VoucherForEdit::Line& l = v->lines[i];
            const Row& r = row->lines[i];
            EXPECT_EQ(l.id, r.integer(u"id"));
            EXPECT_EQ(l.line.ledger_id, r.integer(u"ledger_id"));
            EXPECT_EQ(l.line.ledger_name, r.text(u"ledger_name"));
            EXPECT_EQ(l.line.dr_amount, r.real(u"dr_amount"));
            EXPECT_EQ(l.line.cr_amount, r.real(u"cr_amount"));
            EXPECT_EQ(l.line.line_narration, r.text(u"line_narration"));
            EXPECT_EQ(l.cleared_date, r.text(u"cleared_date"));
            EXPECT_EQ(l.line.cost_centre, r.text(u"cost_centre"));
            EXPECT_EQ(l.line.bill_ref, r.text(u"bill_ref"));
            EXPECT_EQ(l.line.is_tax_line, r.integer(u"is_tax_line") != 0);
            EXPECT_EQ(l.line.tax_type, r.text(u"tax_type"));
            EXPECT_EQ(l.line.tax_rate, r.real(u"tax_rate"));
        }
    }
    const std::optional<VoucherForEdit> sale = e->voucher_for_edit(s.voucher_id);
    EXPECT_EQ(sale->voucher.reference, QStringLiteral("INV-7"));
    // The two tax lines are the CGST and SGST halves of the 18%.
    EXPECT_EQ(std::count_if(sale->lines.begin(), sale->lines.end(),
                            [](const VoucherForEdit::Line& l) { return l.line.is_tax_line; }),
              2);
    // Just the debtor line was cleared, so the date must not spread to the voucher's other lines.
    EXPECT_EQ(std::count_if(sale->lines.begin(), sale->lines.end(),
                            [](const VoucherForEdit::Line& l) { return l.cleared_date == "2025-05-20"; }),
              1);
    EXPECT_TRUE(e->voucher_for_edit(d.voucher_id)->voucher.cancelled);
    EXPECT_FALSE(e->voucher_for_edit(999).has_value());
    EXPECT_FALSE(VoucherEngine(*db, new_company(QStringLiteral("Other Two CHS")), Actor::books_owner())
                     .voucher_for_edit(a.voucher_id)
                     .has_value());
}

TEST_F(EditTest, ListingPagesAtFiveHundred)
{
    // The rows are written directly, in one transaction, without the cost of 501 postings. They
    // have no voucher lines, which the plain list does not require.
    Transaction tx(*db);
    // One more than a page holds. All rows share one date, so the id decides the order: JNL/500,
    // inserted last, comes first and JNL/0 falls off the page.
    for (int i = 0; i < 501; ++i)
        tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date) "
                                  "VALUES (?, 'JOURNAL', ?, '2025-05-01')"),
                   {company, QStringLiteral("JNL/%1").arg(i)});
    tx.commit();
    const QVector<VoucherListEntry> page = e->list_vouchers();
    // Called without a limit, the list stops at 500. The assertion also ends the test before
    // first() could be called on an empty page.
    ASSERT_EQ(page.size(), 500);
    EXPECT_EQ(page.first().voucher_number, QStringLiteral("JNL/500"));
}
