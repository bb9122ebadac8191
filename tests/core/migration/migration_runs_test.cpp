/*
 * Checks what surrounds an import rather than the import itself: which company may be migrated
 * into, what the run log stores, when a chart counts as already in place, and how open runs are
 * closed. Each migrator() call builds a new object, so the database is what one step hands to the
 * next. Runs are either inserted by SQL, to reach states that are hard to produce, or made by
 * apply() and apply_vouchers(), and are then read back with run(). Tests that share one database
 * between cases depend on their order of deletes and inserts.
 */
#include "tests/core/migration/migration_fixture.h"

#include "core/migration/run_owner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLockFile>
#include <QUuid>

using namespace migration;

namespace {

using MigrationRunsTest = MigrationFixture;

TEST_F(MigrationRunsTest, TargetCheckCountsEveryVoucherCancelledOnesToo)
{
    // A chart alone does not count.
    EXPECT_NO_THROW(migrator().check_target_compatible());

    // Both vouchers are cancelled, so a check that passed over cancelled ones would find none and
    // let the company through. The message below has to report 2.
    exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, is_cancelled) "
                        "VALUES (?, 'JOURNAL', '1', '2024-04-01', 1)"),
         {company});
    exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, is_cancelled) "
                        "VALUES (?, 'JOURNAL', '2', '2024-04-01', 1)"),
         {company});
    // The text of the error matters as well as its type, hence the try block. FAIL() covers the
    // case where nothing is thrown.
    try {
        migrator().check_target_compatible();
        FAIL() << "no error";
    } catch (const MigrationError& e) {
        EXPECT_EQ(e.message(), "This company already has 2 voucher(s). Migration only runs on companies with no "
                               "vouchers yet — create a fresh company to migrate into.");
    }
    // A company's check sees its own vouchers only.
    const qint64 other = add_company(*db, QStringLiteral("Other"));
    // The first company still holds its two vouchers in the same database, so a count without a
    // company filter would throw here.
    EXPECT_NO_THROW(Migrator(CompanySession(*db, other)).check_target_compatible());
    // The check leaves no run row behind, whether it passes or refuses; runs() counts the rows of
    // all companies.
    EXPECT_EQ(runs(), 0);
}

TEST_F(MigrationRunsTest, RunRowsRecordTheSourceAndTheOutcome)
{
    EXPECT_TRUE(migrator().history().isEmpty());

    MigrationPayload p = payload(QStringLiteral("TALLY_HTTP"));
    p.source_label.clear();
    p.file_name = QStringLiteral("127.0.0.1:9000/Acme");
    p.file_hash.clear();
    // The first voucher can be posted. The second names a ledger the chart does not have, and its
    // number is in Devanagari to bring out the escaping in the stored JSON. One added and one
    // skipped still makes a COMPLETED run.
    p.vouchers << voucher("JOURNAL", "1", "2024-04-01", "Rent", "Cash", 100)
               << voucher("JOURNAL", QStringLiteral("न१"), "2024-04-02", "Rent", "Nowhere", 5);
    const ApplyResult r = migrator().apply_vouchers(p, accountant());
    const Row row = run(r.run_id);
    EXPECT_EQ(row.text(u"source_type"), "TALLY_HTTP");
    EXPECT_EQ(row.text(u"source_label"), "TALLY_HTTP"); // an empty label logs the type
    EXPECT_EQ(row.text(u"file_name"), "127.0.0.1:9000/Acme");
    EXPECT_EQ(row.text(u"file_hash"), "");
    EXPECT_EQ(row.text(u"status"), "COMPLETED");
    EXPECT_FALSE(row.is_null(u"completed_at"));
    EXPECT_TRUE(row.is_null(u"error_log")); // empty is stored as absent
    // The counts in the run log's JSON form, non-ASCII escaped.
    EXPECT_EQ(row.text(u"counts"),
              R"({"vouchers_in_payload": 2, "vouchers_added": 1, "duplicate": 0, "skipped": ["JOURNAL \u0928\u0967 (2024-04-02): unknown ledger(s) Nowhere"]})");

    // Each run is audited with who ran it.
    const auto audit = db->execute(QStringLiteral("SELECT * FROM audit_log WHERE table_name = 'migration_runs'"))
                           .fetchone();
    // A failed ASSERT leaves the test here, before the empty optional would be dereferenced.
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->integer(u"record_id"), r.run_id);
    EXPECT_EQ(audit->integer(u"user_id"), 7);
    EXPECT_EQ(audit->text(u"action"), "MIGRATION_VOUCHERS");
    // The audit row holds the number of skipped vouchers, here 1, where the run row keeps the list
    // with its reasons.
    EXPECT_EQ(audit->text(u"new_data"),
              R"({"status": "COMPLETED", "vouchers_in_payload": 2, "vouchers_added": 1, "duplicate": 0, "skipped": 1})");
}

TEST_F(MigrationRunsTest, ChartCountsAsInPlaceOnVouchersOrACompletedChartRunOfTheSameSource)
{
    const MigrationPayload p = payload(); // EXCEL_COA, chart.xlsx, hash abc
    const QString insert = QStringLiteral("INSERT INTO migration_runs (company_id, source_type, file_name, file_hash, "
                                          "status, counts) VALUES (?, ?, ?, ?, ?, ?)");
    // The cases "completed chart run" and "a voucher run" below differ in nothing but these
    // counts, so the keys inside the JSON are what tells a chart run from a voucher run. The last
    // case holds the bare word groups_added, which a plain text search would wrongly accept.
    const QString chart_counts = QStringLiteral(R"({"groups_added": 0, "ledgers_added": 3})");
    const QString voucher_counts = QStringLiteral(R"({"vouchers_in_payload": 2, "vouchers_added": 2})");
    const qint64 other = add_company(*db, QStringLiteral("Other"));
    struct Case {
        const char* name;
        QVariantList run; // company, source_type, file_name, file_hash, status, counts; empty: no run
        bool in_place;
    } cases[] = {
        {"no run", {}, false},
        {"completed chart run of the same source", {company, "EXCEL_COA", "chart.xlsx", "abc", "COMPLETED", chart_counts}, true},
        {"failed chart run", {company, "EXCEL_COA", "chart.xlsx", "abc", "FAILED", chart_counts}, false},
        {"open chart run", {company, "EXCEL_COA", "chart.xlsx", "abc", "IN_PROGRESS", QVariant()}, false},
        {"a voucher run of the same source", {company, "EXCEL_COA", "chart.xlsx", "abc", "COMPLETED", voucher_counts}, false},
        {"another file hash", {company, "EXCEL_COA", "chart.xlsx", "abd", "COMPLETED", chart_counts}, false},
        {"another file name", {company, "EXCEL_COA", "other.xlsx", "abc", "COMPLETED", chart_counts}, false},
        {"another source type", {company, "CLOUD_CSV", "chart.xlsx", "abc", "COMPLETED", chart_counts}, false},
        {"another company", {other, "EXCEL_COA", "chart.xlsx", "abc", "COMPLETED", chart_counts}, false},
        {"counts that are not JSON", {company, "EXCEL_COA", "chart.xlsx", "abc", "COMPLETED", "groups_added"}, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty run log; otherwise the matching run of the second case
        // would make the later ones true.
        exec(QStringLiteral("DELETE FROM migration_runs"));
        if (!c.run.isEmpty())
            exec(insert, c.run);
        EXPECT_EQ(migrator().chart_in_place(p), c.in_place) << c.name;
    }

    // A run the migrator itself completed counts; so does any voucher of the company.
    exec(QStringLiteral("DELETE FROM migration_runs"));
    MigrationPayload chart = p;
    chart.ledgers << migration::LedgerSpec{.name = "Rent Deposit", .group_name = "Current Assets"};
    // The payload applied has a ledger and p has none, yet p is recognised afterwards: the match
    // rests on the source type, file name and hash, not on what the payload contains.
    migrator().apply(chart, accountant());
    EXPECT_TRUE(migrator().chart_in_place(p));
    exec(QStringLiteral("DELETE FROM migration_runs"));
    // The run log was emptied first, so this one cancelled voucher is the sole reason for the
    // answer to be true.
    exec(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, is_cancelled) "
                        "VALUES (?, 'JOURNAL', '1', '2024-04-01', 1)"),
         {company});
    EXPECT_TRUE(migrator().chart_in_place(p));
}

TEST_F(MigrationRunsTest, HistoryListsNewestFirstTiesByIdAndKeepsOpenRuns)
{
    // Neither status nor run_owner is given, so these rows stand as open runs that name no
    // process. The start time is explicit because the order under test depends on it.
    const QString insert = QStringLiteral("INSERT INTO migration_runs (company_id, source_type, file_name, file_hash, "
                                          "started_at) VALUES (?, ?, 'f', 'h', ?)");
    exec(insert, {company, "EXCEL_COA", "2024-05-01 10:00:00"});
    exec(insert, {company, "CLOUD_CSV", "2024-05-02 10:00:00"});
    exec(insert, {company, "TALLY_XML", "2024-05-02 10:00:00"}); // same second as the one before
    const qint64 other = add_company(*db, QStringLiteral("Other"));
    exec(insert, {other, "TALLY_HTTP", "2024-06-01 10:00:00"});

    const QVector<MigrationRun> h = migrator().history();
    ASSERT_EQ(h.size(), 3);
    QStringList order;
    for (const MigrationRun& r : h)
        order << r.source_type;
    // TALLY_XML and CLOUD_CSV start in the same second, and the later insert, with the higher id,
    // comes first. The other company's run is the newest of all and must be absent.
    EXPECT_EQ(order, (QStringList{"TALLY_XML", "CLOUD_CSV", "EXCEL_COA"}));
    // Each run carries these stored columns as they are stored.
    const auto nullable = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    // Read after history(), which writes the interrupted outcome to the table. A row read before
    // that call would still be open and would not match h[0].
    const Row stored = run(h[0].id);
    const QList<std::pair<QString, QVariant>> members = {
        {"id", h[0].id},
        {"source_type", h[0].source_type},
        {"source_label", h[0].source_label},
        {"file_name", h[0].file_name},
        {"status", h[0].status},
        {"started_at", h[0].started_at},
        {"completed_at", nullable(h[0].completed_at)},
        {"counts", nullable(h[0].counts)},
        {"error_log", h[0].error_log},
        {"notes", h[0].notes},
    };
    QStringList names;
    for (const auto& [name, value] : members) {
        names << name;
        // Both sides are compared as text, where a null looks the same as an empty string. The
        // null checks at the end of the test settle that difference.
        EXPECT_EQ(value.toString(), stored.text(name)) << name.toStdString();
    }
    EXPECT_EQ(names, (QStringList{"id", "source_type", "source_label", "file_name", "status", "started_at",
                                  "completed_at", "counts", "error_log", "notes"}));
    // A run left open by a program that logged no process reads as interrupted.
    EXPECT_EQ(h[0].status, "FAILED");
    EXPECT_EQ(h[0].error_log, "interrupted");
    EXPECT_TRUE(!h[0].completed_at && !h[0].counts);
    EXPECT_TRUE(stored.is_null(u"completed_at") && stored.is_null(u"counts"));
}

// An open run is taken for interrupted only when the process that opened it
// has ended: another program still running holds its token's lock.
TEST_F(MigrationRunsTest, AnOpenRunIsInterruptedOnlyWhenItsProcessHasEnded)
{
    const QString running = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The lock stands in for a second running program. It is released when this object is
    // destroyed, so it has to stay in scope until history() has looked at the runs.
    QLockFile other_program(run_owner::lock_path(running));
    ASSERT_TRUE(other_program.tryLock(0));
    struct Case {
        const char* name;
        QVariant owner;
        QString status;
        QString error_log;
    } cases[] = {
        {"this process", run_owner::this_process(), "IN_PROGRESS", ""},
        {"another program, running", running, "IN_PROGRESS", ""},
        {"a program that has ended", QUuid::createUuid().toString(QUuid::WithoutBraces), "FAILED", "interrupted"},
        {"a program that logged no process", QVariant(), "FAILED", "interrupted"},
    };
    QList<qint64> ids;
    for (const Case& c : cases)
        ids << db->execute(QStringLiteral("INSERT INTO migration_runs (company_id, source_type, file_name, file_hash, "
                                          "run_owner) VALUES (?, 'TALLY_XML', 'f', 'h', ?)"),
                           {company, c.owner})
                   .lastrowid();
    // The inserts go straight through execute() because exec() does not hand back lastrowid(), so
    // the commit has to be made here.
    db->commit();
    // Called for its effect on the table. The result is dropped and the rows are read afresh,
    // which shows that the outcome is stored and not merely reported.
    migrator().history();
    for (int i = 0; i < ids.size(); ++i) {
        const Row r = run(ids[i]);
        EXPECT_EQ(r.text(u"status"), cases[i].status) << cases[i].name;
        EXPECT_EQ(r.text(u"error_log"), cases[i].error_log) << cases[i].name;
    }

    // A run of this process carries its token and is closed by it alone.
    MigrationPayload p = payload();
    p.ledgers << LedgerSpec{.name = "Rent Deposit", .group_name = "Current Assets"};
    const ApplyResult applied = migrator().apply(p, accountant());
    EXPECT_EQ(run(applied.run_id).text(u"run_owner"), run_owner::this_process());
    EXPECT_EQ(run(applied.run_id).text(u"status"), "COMPLETED");
}

TEST_F(MigrationRunsTest, Sha256ReadsTheWholeFileInBlocks)
{
    // The reference digest is taken over all bytes at once and written as lower-case hex, the form
    // sha256() has to return.
    const auto digest = [](const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    // The files are 0, 65536 and 131076 bytes long. A reader that stopped after its first block,
    // or dropped a short last read, would get the longest one wrong.
    const QByteArray block(65536, 'x');
    const QByteArray longer = block + block + QByteArray("tail");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"empty", {}}, {"one block", block}, {"blocks and a tail", longer}};
    for (const Case& c : cases) {
        const QString path = env.write_file(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(Migrator::sha256(path), digest(c.bytes)) << c.name;
    }
    // A literal digest of empty input, so that this check does not lean on the same Qt class as
    // the reference above.
    EXPECT_EQ(Migrator::sha256(env.write_file("e", {})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A file that cannot be opened has to raise an error with a message, not yield the digest of
    // empty input.
    EXPECT_FALSE(user_error_of([&] { Migrator::sha256(env.path("missing.csv")); }).isEmpty());
}

} // namespace
