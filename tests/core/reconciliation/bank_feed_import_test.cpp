/*
 * Checks how a pulled bank feed becomes a stored statement of a ledger: which rows are kept, how
 * the batch is hashed, when balances stop it and who may import. Rows go through feed() into a
 * parse result, import() hands that to the reconciler, and the tests read the outcome back from
 * the database and from last_balance_check. That check lives on the shared reconciler and outlasts
 * an import, so the order of imports within a test matters. Earlier imports also decide which
 * later references count as known.
 */
#include "tests/core/reconciliation/bank_books_fixture.h"

#include <QCryptographicHash>

#include <functional>

namespace {

using bank_reco::BalanceCheck;
using bank_reco::BalanceMismatch;

// One transaction of a pull. An empty reference stands for a row the bank gave no id.
struct FeedRow {
    const char* date;
    double amount;
    const char* sign;
    const char* reference;
};

// Builds a parse result in the order given, without sorting by date, so tests can pass rows out of
// order. With no rows, success is false.
statements::ParseResult feed(const QVector<FeedRow>& rows)
{
    statements::ParseResult r;
    r.bank_name = QStringLiteral("First Demo Bank");
    r.account_number = QStringLiteral("ACT-1");
    for (const FeedRow& row : rows) {
        statements::StatementLine l;
        // The size before the append gives zero-based indexes: 0 for the first row, 1 for the
        // second.
        l.line_index = int(r.lines.size());
        l.txn_date = QString::fromLatin1(row.date);
        l.amount = row.amount;
        l.sign = QString::fromLatin1(row.sign);
        l.narration = QStringLiteral("row %1").arg(r.lines.size());
        l.reference = QString::fromLatin1(row.reference);
        // The row's JSON is kept as text in a one-element list, so its quotes come out escaped
        // when the list is stored as JSON in raw_extracted. The reference goes in unescaped and
        // must hold no quotes or backslashes.
        l.raw_row = {QStringLiteral("{\"id\": \"%1\"}").arg(l.reference)};
        r.lines.append(l);
    }
    r.success = !r.lines.isEmpty();
    return r;
}

class BankFeedImportTest : public BankBooksFixture {
protected:
    // Stored as the statement's file_name and also part of the batch hash, so changing it changes
    // which batches count as the same.
    const QString label = QStringLiteral("SimpleFIN · First Demo Bank · Checking");

    // An empty `as` falls back to the fixture's label, and ledger 0 to hdfc.
    qint64 import(const statements::ParseResult& parsed, const QString& as = {}, qint64 ledger = 0)
    {
        return reco->import_feed_account(ledger ? ledger : hdfc, parsed, as.isEmpty() ? label : as);
    }
    QStringList references_of(qint64 statement_id) const
    {
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT reference FROM bank_statement_lines WHERE statement_id = ? "
                                                       "ORDER BY line_index"),
                                        {statement_id})
                                .rows())
            out << r.text(u"reference");
        return out;
    }
    // A check left by an earlier import on the same reconciler.
    void earlier_check()
    {
        BalanceCheck c;
        // The tests look only at whether a check is present, so the count just makes this one a
        // filled-in value.
        c.txn_count = 42;
        reco->last_balance_check = c;
    }
};

} // namespace

// The rows arrive newest first on purpose: the period must come from the earliest and latest
// dates, not from the first and last rows.
TEST_F(BankFeedImportTest, AFeedPullIsStoredAsAStatementOfTheLinkedLedger)
{
    const qint64 id = import(feed({{"2024-03-02", 1200, "CR", "T-2"}, {"2024-03-01", 12.5, "DR", "T-1"}}));
    ASSERT_NE(0, id);
    const auto s = db->execute(QStringLiteral("SELECT * FROM bank_statements WHERE id = ?"), {id}).fetchone();
    ASSERT_TRUE(s);
    EXPECT_EQ(company, s->integer(u"company_id"));
    EXPECT_EQ(hdfc, s->integer(u"bank_ledger_id"));
    EXPECT_EQ(label, s->text(u"file_name"));
    EXPECT_EQ(QStringLiteral("FEED"), s->text(u"import_method"));
    EXPECT_EQ(QStringLiteral("2024-03-01"), s->text(u"period_from"));
    EXPECT_EQ(QStringLiteral("2024-03-02"), s->text(u"period_to"));
    EXPECT_EQ(clerk.user_id, s->integer(u"imported_by_user_id"));
    EXPECT_EQ(QStringLiteral("{\"source\": \"feed\", \"bank_name\": \"First Demo Bank\", \"account_number\": \"ACT-1\"}"),
              s->text(u"raw_meta"));
    // The hash takes the references sorted, T-1 before T-2, although the feed gave T-2 first.
    const QByteArray hashed = QStringLiteral("FEED|%1|T-1|T-2").arg(label).toUtf8();
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex()),
              s->text(u"file_hash"));

    const QVector<qint64> lines = line_ids(id);
    ASSERT_EQ(2, lines.size());
    // Lines keep the feed's order, so index 0 is T-2 even though its date is the later one.
    const Row first = stmt_line(lines[0]);
    EXPECT_EQ(QStringLiteral("T-2"), first.text(u"reference"));
    EXPECT_EQ(QStringLiteral("UNMATCHED"), first.text(u"match_status"));
    EXPECT_EQ(QStringLiteral("{\"raw_row\": [\"{\\\"id\\\": \\\"T-2\\\"}\"]}"), first.text(u"raw_extracted"));
}

TEST_F(BankFeedImportTest, ReferencesAlreadyOnTheLedgerAreDropped)
{
    // A reference stored from a file counts as known on hdfc just as one from a feed does, while
    // B2-1 is known only on sbi and must not block an hdfc import.
    statement({{"2024-02-20", 50, "DR", "from a file", "F-9"}});
    statement({{"2024-02-20", 50, "DR", "on the other bank", "B2-1"}}, sbi);
    const qint64 first = import(feed({{"2024-03-01", 10, "DR", "T-1"}, {"2024-03-02", 20, "DR", "T-2"}}));
    ASSERT_NE(0, first);

    // The same window again brings nothing new.
    EXPECT_EQ(0, import(feed({{"2024-03-01", 10, "DR", "T-1"}, {"2024-03-02", 20, "DR", "T-2"}})));
    // An overlapping window stores the new ones only, over their own dates.
    const qint64 second = import(feed({{"2024-03-02", 20, "DR", "T-2"},
                                       {"2024-03-05", 30, "DR", "T-3"},
                                       {"2024-02-20", 50, "DR", "F-9"},
                                       {"2024-02-21", 60, "DR", "B2-1"},
                                       {"2024-03-06", 70, "DR", "t-3"},
                                       {"2024-03-07", 80, "DR", "T-4"},
                                       {"2024-03-08", 90, "DR", "T-4"}}));
    // Of seven rows four stay: T-2 and F-9 are known on hdfc, and the second T-4 repeats the
    // first. B2-1 belongs to another ledger, and t-3 differs from T-3 because case counts.
    ASSERT_NE(0, second);
    // An id given twice in one pull is one transaction.
    EXPECT_EQ(QStringList({"T-3", "B2-1", "t-3", "T-4"}), references_of(second));
    const auto s = db->execute(QStringLiteral("SELECT period_from, period_to FROM bank_statements WHERE id = ?"), {second})
                       .fetchone();
    EXPECT_EQ(QStringLiteral("2024-02-21"), s->text(u"period_from"));
    // The 8 March row was the repeated T-4, so the period ends on 7 March with the one that was
    // kept.
    EXPECT_EQ(QStringLiteral("2024-03-07"), s->text(u"period_to"));
}

// Without references there is nothing to drop row by row, so a repeat is recognised by the hash of
// the whole batch and gives back the earlier statement's id, not 0.
TEST_F(BankFeedImportTest, RowsWithoutReferencesAreOneBatchPerLabel)
{
    const auto rows = feed({{"2024-03-01", 10, "DR", ""}, {"2024-03-02", 20, "CR", ""}});
    const qint64 first = import(rows);
    ASSERT_NE(0, first);
    const qint64 stored = statements_stored();
    EXPECT_EQ(first, import(rows)) << "the same label: the earlier statement";
    EXPECT_EQ(stored, statements_stored());
    const qint64 other = import(rows, QStringLiteral("SimpleFIN · First Demo Bank · Savings"));
    EXPECT_NE(0, other);
    EXPECT_NE(first, other);

    // Keys are sorted before hashing: rows with references in any order.
    const qint64 ordered = import(feed({{"2024-04-01", 1, "DR", "b"}, {"2024-04-02", 2, "DR", "a"},
                                        {"2024-04-03", 3, "DR", ""}}),
                                  QStringLiteral("L"));
    // The third row has no reference and enters the key as its zero-based index, 2. Sorted as
    // text, the digit comes before the letters, giving 2, a, b.
    const QByteArray hashed = QByteArrayLiteral("FEED|L|2|a|b");
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex()),
              scalar(QStringLiteral("SELECT file_hash FROM bank_statements WHERE id = ?"), {ordered}).toString());
}

// A caller reading last_balance_check after an import that stored nothing must not see the result
// of a previous one, so each case plants a check first and expects it gone.
TEST_F(BankFeedImportTest, NothingNewLeavesNoBalanceCheckOfAnEarlierImport)
{
    statements::ParseResult failed = feed({{"2024-03-01", 10, "DR", "T-1"}});
    failed.success = false;
    const auto rows = feed({{"2024-03-01", 10, "DR", "T-1"}});
    import(rows);
    struct Case {
        const char* what;
        statements::ParseResult parsed;
    };
    const Case cases[] = {
        {"a failed read, rows or not", failed},
        {"no rows", statements::ParseResult{}},
        {"every reference known", rows},
    };
    // Counted after the first import, so the cases below must add no statement to it.
    const qint64 stored = statements_stored();
    for (const Case& c : cases) {
        earlier_check();
        EXPECT_EQ(0, import(c.parsed)) << c.what;
        EXPECT_FALSE(reco->last_balance_check.has_value()) << c.what;
    }
    EXPECT_EQ(stored, statements_stored());
    // A batch stored before gives its id back and no check either.
    const auto free_rows = feed({{"2024-03-01", 10, "DR", ""}});
    // This row shares its date and amount with T-1 but has no reference, so it is not dropped as
    // known and is stored as a batch of its own.
    const qint64 id = import(free_rows);
    earlier_check();
    EXPECT_EQ(id, import(free_rows));
    EXPECT_FALSE(reco->last_balance_check.has_value());
}

TEST_F(BankFeedImportTest, BalancesThatDoNotTieOutStopTheImport)
{
    statements::ParseResult parsed = feed({{"2024-03-01", 10, "DR", "T-1"}, {"2024-03-02", 25, "CR", "T-2"}});
    // Opening 100, less the 10 debit, plus the 25 credit, makes 115, so a closing of 120 is off by
    // 5.
    parsed.statement_opening = 100;
    parsed.statement_closing = 120;
    EXPECT_THROW(import(parsed), BalanceMismatch);
    EXPECT_EQ(0, statements_stored());
    // Unlike an import with nothing new, a mismatch leaves its check behind, so the caller can
    // still read why it was refused.
    ASSERT_TRUE(reco->last_balance_check.has_value());
    EXPECT_FALSE(reco->last_balance_check->balanced);

    parsed.statement_closing = 115;
    // The same references go in now because the refused import stored none of them; otherwise they
    // would be known and the result would be 0.
    EXPECT_NE(0, import(parsed));
    EXPECT_TRUE(reco->last_balance_check->balanced);

    statements::ParseResult no_opening = feed({{"2024-03-03", 10, "DR", "T-3"}});
    // A closing balance alone cannot be tied out. The import goes ahead, the check is marked not
    // checkable, and the closing is still stored.
    no_opening.statement_closing = 5000;
    const qint64 id = import(no_opening);
    EXPECT_NE(0, id);
    EXPECT_FALSE(reco->last_balance_check->checkable);
    EXPECT_DOUBLE_EQ(5000, scalar(QStringLiteral("SELECT statement_closing FROM bank_statements WHERE id = ?"), {id})
                               .toDouble());
}

TEST_F(BankFeedImportTest, OnlyABankLedgerOfThisCompanyAndAnEditorMayImport)
{
    const auto rows = feed({{"2024-03-01", 10, "DR", "T-1"}});
    // Three separate reasons to refuse: a ledger that is no bank, a bank of the other company, and
    // a user without edit rights. The last uses a good ledger and good rows, so only the viewer's
    // session can cause the refusal.
    const std::function<void()> refused[] = {
        [&] { import(rows, {}, rent); },
        [&] { import(rows, {}, other_bank); },
        [&] { bank_reco::BankReconciler(session_for(viewer)).import_feed_account(hdfc, rows, label); },
    };
    for (const auto& f : refused)
        EXPECT_NE(QString(), user_error_of(f));
    EXPECT_EQ(0, statements_stored());
}
