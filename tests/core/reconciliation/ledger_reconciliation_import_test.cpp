// Importing a party's statement file: what is stored, what is refused before
// anything is read or written, the statement period, and a re-import.

#include "core/platform/date_format.h"
#include "tests/core/reconciliation/party_reco_fixture.h"

#include <QCryptographicHash>

#include <thread>

namespace {

// The fixture's import() does the work and these helpers read back what it stored. The tests
// expect exact totals, so they rely on both statement tables starting empty.
class PartyImportTest : public PartyRecoFixture {
protected:
    // Counts across every ledger and company, so a row stored under the wrong ledger would show up
    // here as well.
    qint64 statements() const { return count(QStringLiteral("SELECT COUNT(*) FROM ledger_statements")); }
    qint64 lines() const { return count(QStringLiteral("SELECT COUNT(*) FROM ledger_statement_lines")); }
    // The id must be that of a stored statement: the fetched row is dereferenced without a check.
    Row header(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM ledger_statements WHERE id = ?"), {id}).fetchone();
    }
    // Takes back the statement of a file imported before.
    qint64 reopen(const QString& path, const QString& mode = ledger_reco::MIRROR, qint64 ledger = 0,
                  std::optional<QString> from = std::nullopt, std::optional<QString> to = std::nullopt)
    {
        return import(path, mode, ledger, std::move(from), std::move(to), true);
    }
    QString may_statement() const
    {
        // The columns run date, narration, reference, debit, credit, so the rows come out as DR
        // 1500, CR 500 and DR 100. The first amount is quoted because of its comma, 99.999 is
        // there to be rounded, and "Café" and the upper-case extension test the stored text. The
        // closing lines supply the detected period. Repeated calls give identical bytes, hence the
        // same file hash.
        return csv(QStringLiteral("Acme May.CSV"), {QStringLiteral("02/05/2024,Invoice 17,INV-17,\"1,500.00\","),
                                                    QStringLiteral("10/05/2024,Payment,PAY-3,,500.00"),
                                                    QStringLiteral("31/05/2024,Café dues,CD-1,99.999,")},
                   "Statement period 01/05/2024 to 31/05/2024\nClosing Balance 2000\n");
    }
};

// The fields are filled by position, so this depends on the member order of LineRecord. Date and
// index vary; the period tests need nothing else.
ledger_reco::LineRecord party_line_rec(const char* date, int index = 0) { return {index, QString::fromLatin1(date), 1.0, "DR", {}, {}, {}}; }

} // namespace

TEST_F(PartyImportTest, StoresHeaderAndLinesUnderEitherSignMode)
{
    const QString path = may_statement();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Hashed here from the raw bytes on disk, so the stored value is checked against the file
    // itself and not against parsed text.
    const QString expected_hash = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    // Each mode uses a ledger of its own. The same content imported again for one ledger would be
    // refused as already imported, and the second round would never store anything.
    for (const QString& mode : {ledger_reco::MIRROR, ledger_reco::SAME}) {
        const qint64 party = mode == ledger_reco::MIRROR ? debtor : creditor;
        const qint64 id = import(path, mode, party);
        const Row h = header(id);
        EXPECT_EQ(h.integer(u"company_id"), company);
        EXPECT_EQ(h.integer(u"ledger_id"), party);
        EXPECT_EQ(h.text(u"file_name"), QStringLiteral("Acme May.CSV"));
        EXPECT_EQ(h.text(u"file_hash"), expected_hash);
        EXPECT_EQ(h.text(u"period_from"), QStringLiteral("2024-05-01"));
        EXPECT_EQ(h.text(u"period_to"), QStringLiteral("2024-05-31"));
        EXPECT_EQ(h.text(u"sign_mode"), mode);
        EXPECT_EQ(h.text(u"import_method"), QStringLiteral("LOCAL"));
        EXPECT_EQ(h.integer(u"imported_by_user_id"), CLERK_ID);
        EXPECT_FALSE(h.is_null(u"imported_at"));
        // Compared as exact text, so key order, spacing and the nulls for absent bank details all
        // count. The extension is stored in lower case although the file is named .CSV.
        EXPECT_EQ(h.text(u"raw_meta"), QStringLiteral("{\"bank_name\": null, \"account_number\": null, \"ext\": \".csv\"}"));

        const QVector<qint64> ids = line_ids(id);
        ASSERT_EQ(ids.size(), 3) << mode.toStdString();
        const Row first = line_row(ids[0]);
        EXPECT_EQ(first.integer(u"line_index"), 0);
        EXPECT_EQ(first.text(u"txn_date"), QStringLiteral("2024-05-02"));
        EXPECT_DOUBLE_EQ(first.real(u"amount"), 1500.0);
        EXPECT_EQ(first.text(u"sign"), QStringLiteral("DR"));
        EXPECT_EQ(first.text(u"narration"), QStringLiteral("Invoice 17"));
        EXPECT_EQ(first.text(u"reference"), QStringLiteral("INV-17"));
        EXPECT_EQ(first.text(u"match_status"), QStringLiteral("UNMATCHED"));
        EXPECT_TRUE(first.is_null(u"matched_voucher_line_id") && first.is_null(u"resolved_at"));
        // The file's sign stays whatever the mode.
        EXPECT_EQ(line_row(ids[1]).text(u"sign"), QStringLiteral("CR"));
        // 99.999 is stored rounded to two decimals, as 100.00, while the raw row checked next
        // keeps the text "99.999" as it stood in the file.
        EXPECT_DOUBLE_EQ(line_row(ids[2]).real(u"amount"), 100.0);
        EXPECT_EQ(line_row(ids[2]).text(u"raw_extracted"),
                  QStringLiteral("{\"raw_row\": [\"31/05/2024\", \"Caf\\u00e9 dues\", \"CD-1\", \"99.999\", \"\"]}"));
    }
}

TEST_F(PartyImportTest, RowConversionRoundsAmountsAndKeepsEveryRow)
{
    statements::StatementLine a;
    a.line_index = 4;
    a.txn_date = QStringLiteral("2024-05-02");
    a.amount = 1200.004;
    a.sign = QStringLiteral("CR");
    statements::StatementLine b = a;
    b.amount = 99.999;
    b.raw_row = {QStringLiteral("x")};
    // The first record is passed twice, and all three share line_index 4. Three must come back:
    // conversion neither drops duplicates nor renumbers. Amounts go to two decimals, so 1200.004
    // becomes 1200.00 and 99.999 becomes 100.00.
    const QVector<ledger_reco::LineRecord> out = LedgerReconciler::lines_from_parsed({a, b, a});
    ASSERT_EQ(out.size(), 3);
    EXPECT_DOUBLE_EQ(out[0].amount, 1200.0);
    EXPECT_DOUBLE_EQ(out[1].amount, 100.0);
    EXPECT_EQ(out[0].sign, QStringLiteral("CR"));
    EXPECT_EQ(out[0].line_index, 4);
    // A null and an empty QString compare equal, so this accepts either for a line without
    // narration.
    EXPECT_EQ(out[0].narration, QString());
    // A line that carries no raw cells is recorded as null, not as an empty list.
    EXPECT_EQ(out[0].raw_extracted, QStringLiteral("{\"raw_row\": null}"));
    EXPECT_EQ(out[1].raw_extracted, QStringLiteral("{\"raw_row\": [\"x\"]}"));
}

TEST_F(PartyImportTest, RefusalsComeBeforeAnythingIsReadOrStored)
{
    const QString good = may_statement();
    const qint64 other_company = new_company(QStringLiteral("Other CHS"));
    // The ledger belongs to an ordinary debtors' group, so the company is what sets it apart from
    // a ledger that would be accepted.
    const qint64 foreign_party = AccountTree(*db, other_company).add_ledger(QStringLiteral("Their debtor"),
                                                                            QStringLiteral("Sundry Debtors"));
    struct Case {
        const char* name;
        qint64 ledger;
        QString path;
        QString mode;
        std::optional<QString> from, to;
        Actor actor;
        QString error;
    };
    // A default Actor holds no user and no permissions.
    const Actor nobody{};
    // Most rows carry a single fault, so the message shows which check fired. The row with mode
    // "same" and a missing file has two and expects the mode's message, which fixes the order of
    // those checks. The last row differs in kind: that no transaction falls in April is known once
    // the May file has been read, so there the rule is that nothing is stored.
    const Case cases[] = {
        {"sign mode in lower case", debtor, good, "mirror", {}, {}, clerk, "Invalid sign_mode: mirror"},
        {"empty sign mode", debtor, good, "", {}, {}, clerk, "Invalid sign_mode: "},
        {"bad mode before missing file", debtor, env.path("gone.csv"), "same", {}, {}, clerk, "Invalid sign_mode: same"},
        {"missing file", debtor, env.path("gone.csv"), "SAME", {}, {}, clerk, "File not found: " + env.path("gone.csv")},
        {"another company's ledger", foreign_party, good, "MIRROR", {}, {}, clerk, "Ledger not found."},
        {"a ledger that does not exist", 99999, good, "MIRROR", {}, {}, clerk, "Ledger not found."},
        {"bank ledger", bank, good, "MIRROR", {}, {}, clerk,
         "Bank OD Account is a bank or cash ledger: reconcile it with its bank statement, not as a party."},
        {"cash ledger", cash, good, "MIRROR", {}, {}, clerk,
         "Cash is a bank or cash ledger: reconcile it with its bank statement, not as a party."},
        {"period start after its end", debtor, good, "MIRROR", "2024-05-31", "2024-05-01", clerk,
         "The period start is after its end."},
        {"period end not a date", debtor, good, "MIRROR", {}, "31/05/2024", clerk,
         "The period end must be a date (YYYY-MM-DD), not \"31/05/2024\"."},
        {"nobody known", debtor, good, "MIRROR", {}, {}, nobody,
         "You do not have permission to reconcile party statements."},
        {"no edit_accounts", debtor, good, "MIRROR", {}, {}, Actor{CLERK_ID, "viewer", {"view_accounts"}},
         "You do not have permission to reconcile party statements."},
        {"no row in the period", debtor, good, "MIRROR", "2024-04-01", "2024-04-30", clerk,
         "No transaction rows fell within the selected period (01-Apr-2024 to 30-Apr-2024)."},
    };
    for (const Case& c : cases) {
        // A reconciler is built for each case because the actor comes with the session. Request
        // fields not named here keep their defaults.
        EXPECT_EQ(user_error_of([&] {
                      LedgerReconciler(session_for(c.actor))
                          .import_statement({.ledger_id = c.ledger, .file_path = c.path, .sign_mode = c.mode,
                                             .period_from = c.from, .period_to = c.to});
                  }),
                  c.error)
            << c.name;
        // Checked inside the loop so that a stray statement is reported with the case that stored
        // it.
        EXPECT_EQ(statements(), 0) << c.name;
    }
    // Lines are counted apart from headers, since a line left without its header would not show in
    // the count above. One check at the end will do, as nothing in the loop deletes lines.
    EXPECT_EQ(lines(), 0);
}

TEST_F(PartyImportTest, AReaderFailureCarriesItsSentenceAndTheFileText)
{
    const QString path = env.write_file(QStringLiteral("letter.txt"), "Dear Sir,\nPlease find our dues.\n");
    try {
        import(path);
        // FAIL() records the failure and returns from the test. It is not expected to throw, so
        // the handler below does not swallow it.
        FAIL() << "a text without a table was taken";
    } catch (const ledger_reco::LocalParseFailed& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("A plain-text statement has no table"))) << e.what();
        // The exception carries the text that was read, so a caller still has the letter's content
        // after the parse has failed.
        EXPECT_TRUE(e.file_text().contains(QStringLiteral("Please find our dues."))) << e.file_text().toStdString();
        // The family's base catches it too.
        const ledger_reco::LedgerImportError& base = e;
        EXPECT_EQ(base.message(), e.message());
    }
    EXPECT_EQ(statements(), 0);
}

// Each end of the period is settled on its own: the user's value, else the detected one, else the
// earliest or latest row date. Rows are trimmed once the user has given at least one end, and then
// to both resolved ends. With user start 1 May and detected end 15 May, the rows of 31 May and 1
// June go; with a detected period alone, all five stay.
TEST_F(PartyImportTest, PeriodResolutionTakesUserThenDetectedThenRowDates)
{
    struct Case {
        const char* name;
        std::optional<QString> user_from, user_to, detected_from, detected_to;
        QString from, to;
        QStringList kept; // dates of the records left
    };
    // A day before May, its first day, a middle day, its last day and a day after, so a boundary
    // that is off by one changes the kept list.
    const QStringList all = {"2024-04-30", "2024-05-01", "2024-05-15", "2024-05-31", "2024-06-01"};
    const Case cases[] = {
        {"nothing given: row dates", {}, {}, {}, {}, "2024-04-30", "2024-06-01", all},
        {"detected only: every row kept", {}, {}, "2024-05-01", "2024-05-31", "2024-05-01", "2024-05-31", all},
        {"empty texts count as absent", "", "", "", "", "2024-04-30", "2024-06-01", all},
        {"user period: ends included", "2024-05-01", "2024-05-31", {}, {}, "2024-05-01", "2024-05-31",
         {"2024-05-01", "2024-05-15", "2024-05-31"}},
        {"user from, detected to", "2024-05-01", {}, "2024-04-01", "2024-05-15", "2024-05-01", "2024-05-15",
         {"2024-05-01", "2024-05-15"}},
        {"user from, latest row as to", "2024-05-15", {}, {}, {}, "2024-05-15", "2024-06-01",
         {"2024-05-15", "2024-05-31", "2024-06-01"}},
        {"user to, detected from", {}, "2024-05-01", "2024-04-30", {}, "2024-04-30", "2024-05-01",
         {"2024-04-30", "2024-05-01"}},
    };
    for (const Case& c : cases) {
        // Built afresh for each case because resolve_period removes records from the vector it is
        // given.
        QVector<ledger_reco::LineRecord> records;
        // The temporary byte array lives until the end of the statement, and party_line_rec has
        // copied the date into a QString by then.
        for (int i = 0; i < all.size(); ++i)
            records << party_line_rec(all[i].toLatin1().constData(), i);
        const auto [from, to] =
            LedgerReconciler::resolve_period(records, c.user_from, c.user_to, c.detected_from, c.detected_to);
        EXPECT_EQ(from, c.from) << c.name;
        EXPECT_EQ(to, c.to) << c.name;
        QStringList kept;
        for (const ledger_reco::LineRecord& r : records)
            kept << r.txn_date;
        EXPECT_EQ(kept, c.kept) << c.name;
    }
    // With no rows there is no date to fall back on, so this is an error and not an empty period.
    // The vector has a name because the function changes its argument and cannot take a temporary.
    QVector<ledger_reco::LineRecord> none;
    EXPECT_EQ(user_error_of([&] { LedgerReconciler::resolve_period(none, {}, {}, {}, {}); }),
              QStringLiteral("No transaction rows could be parsed."));
}

TEST_F(PartyImportTest, AUserPeriodTrimsTheStoredLinesKeepingTheirIndexes)
{
    // Only the start is given, so the end comes from the period detected in the file, 31 May.
    const qint64 id = import(may_statement(), ledger_reco::MIRROR, debtor, QStringLiteral("2024-05-10"), {});
    EXPECT_EQ(header(id).text(u"period_from"), QStringLiteral("2024-05-10"));
    EXPECT_EQ(header(id).text(u"period_to"), QStringLiteral("2024-05-31"));
    const QVector<qint64> ids = line_ids(id);
    ASSERT_EQ(ids.size(), 2);
    // The line of 2 May, index 0, is dropped and the others keep 1 and 2. The index is the place
    // in the file, not in the stored set.
    EXPECT_EQ(line_row(ids[0]).integer(u"line_index"), 1);
    EXPECT_EQ(line_row(ids[1]).integer(u"line_index"), 2);
}

TEST_F(PartyImportTest, ADetectedPeriodRunningBackwardsIsRefused)
{
    // The row itself is valid; the refusal comes from the period printed in the file, which meets
    // the same start-before-end rule as one the user types.
    const QString path = csv(QStringLiteral("odd.csv"), {QStringLiteral("10/05/2024,Payment,P,,500")},
                             "Statement period 31/05/2024 to 01/05/2024\n");
    EXPECT_EQ(user_error_of([&] { import(path); }), QStringLiteral("The period start is after its end."));
    EXPECT_EQ(statements(), 0);
}

TEST_F(PartyImportTest, TheSameContentIsOneStatementPerLedger)
{
    const QString path = may_statement();
    const qint64 first = import(path);
    // Same bytes under another name: the statement is recognised by its content, and the name
    // first stored is kept.
    QFile::copy(path, env.path(QStringLiteral("renamed.csv")));
    EXPECT_EQ(reopen(env.path(QStringLiteral("renamed.csv"))), first);
    EXPECT_EQ(header(first).text(u"file_name"), QStringLiteral("Acme May.CSV"));
    EXPECT_EQ(statements(), 1);
    // The same file for a second ledger is a statement of its own, with three more lines, which
    // makes six in total.
    const qint64 second = import(path, ledger_reco::MIRROR, debtor2);
    EXPECT_NE(second, first);
    EXPECT_EQ(statements(), 2);
    EXPECT_EQ(lines(), 6);
}

// A file imported before is named with its state, never reopened unasked;
// the same lines and period from another format are a repeat, stored in
// place of the first only when asked and only while it is not finalised.
TEST_F(PartyImportTest, AStatementMetAgainIsNamedAndAReplaceIsAsked)
{
    // Under MIRROR a debit in the books faces a credit in the party's file, so this entry fits the
    // line of 10 May. It is the one entry posted, which gives the "1 of 3 lines done" in the
    // messages below.
    const qint64 entry = post_party(QStringLiteral("2024-05-10"), 500, 0); // faces the "CR" line
    const QString path = may_statement();
    const qint64 id = import(path);
    ASSERT_EQ(reco->auto_match(id).matched, 1);
    const Row h = header(id);
    // The part shared by the refusals for a same file and for a repeat. The import time is read
    // from the stored header and formatted as local time, so the expected text does not depend on
    // the clock or time zone.
    const QString first = QStringLiteral("'Acme May.CSV', imported on %1 for 2024-05-01 to 2024-05-31")
                              .arg(date_format::local_time_text(h.text(u"imported_at")));
    EXPECT_EQ(user_error_of([&] { import(path); }),
              QStringLiteral("This file was imported before: ") + first + QStringLiteral(", in progress (1 of 3 lines done)."));
    // The import is tried again to look at the exception's own fields, which the message text does
    // not show. The refused attempt above stored nothing, so the outcome is the same.
    try {
        import(path);
        ADD_FAILURE() << "a file imported before is refused";
    } catch (const ledger_reco::AlreadyImported& e) {
        EXPECT_EQ(e.prior.statement_id, id);
        EXPECT_FALSE(e.prior.finalised());
    }

    // Other bytes, so the file hash does not catch it, but the same dates, signs and amounts:
    // -1500.00 is the DR 1500, 500 the CR, and -100.00 equals the rounded 99.999. The narrations
    // differ from the CSV's, so they cannot be part of what makes a repeat.
    const QString ofx = env.write_file(
        QStringLiteral("acme.ofx"),
        "<OFX><STMTRS><BANKTRANLIST><DTSTART>20240501<DTEND>20240531"
        "<STMTTRN><DTPOSTED>20240502<TRNAMT>-1500.00<NAME>INV 17</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240510<TRNAMT>500<NAME>PAYMENT</STMTTRN>"
        "<STMTTRN><DTPOSTED>20240531<TRNAMT>-100.00<NAME>DUES</STMTTRN></BANKTRANLIST></STMTRS></OFX>");
    const QString repeat = QStringLiteral("This statement repeats one already imported: ") + first +
                           QStringLiteral(", with the same 3 lines, in progress (1 of 3 lines done).");
    EXPECT_EQ(user_error_of([&] { import(ofx); }), repeat);
    EXPECT_EQ(statements(), 1);
    // Another ledger's statement is no repeat of this one.
    EXPECT_NE(import(ofx, ledger_reco::MIRROR, debtor2), id);

    // The request is kept in a variable because it is used again further down with another file
    // and the same replace_repeat.
    ledger_reco::ImportRequest replace{.ledger_id = debtor, .file_path = ofx, .replace_repeat = true};
    const qint64 replaced = reco->import_statement(replace);
    EXPECT_FALSE(reco->get_statement(id));
    EXPECT_EQ(header(replaced).text(u"file_name"), QStringLiteral("acme.ofx"));
    // Without this release the entry would stay tied to a line that no longer exists and could not
    // be matched again.
    EXPECT_EQ(link_of(entry), 0) << "the first statement's links went with it";
    // The replacement plus the second debtor's statement; the first one is gone.
    EXPECT_EQ(statements(), 2);

    reco->finalise(replaced);
    // The CSV's own statement was deleted by the replacement, so this file is no longer one
    // imported before. It is now a repeat of the OFX statement, and as that one is finalised,
    // replace_repeat does not help.
    replace.file_path = path;
    EXPECT_TRUE(user_error_of([&] { reco->import_statement(replace); })
                    .startsWith(QStringLiteral("This statement repeats one already imported: 'acme.ofx'")));
    EXPECT_TRUE(reco->get_statement(replaced));
    EXPECT_EQ(statements(), 2);
}

TEST_F(PartyImportTest, AReimportReappliesPeriodAndSignMode)
{
    // Entries for the statement's lines: 2 May debit 1500 (faces the DR line
    // under SAME), 10 May credit 500 (faces the CR line under SAME).
    const qint64 sale = post_party(QStringLiteral("2024-05-02"), 1500, 0);
    // The third entry, just below, is a debit of 100 that faces the last line, whose 99.999 was
    // stored as 100.00. Under SAME a debit faces DR, so all three lines find a partner.
    const qint64 receipt = post_party(QStringLiteral("2024-05-10"), 0, 500);
    const qint64 later = post_party(QStringLiteral("2024-05-31"), 100, 0);
    const QString path = may_statement();
    const qint64 id = import(path, ledger_reco::SAME);
    ASSERT_EQ(reco->auto_match(id).matched, 3);
    const QVector<qint64> ids = line_ids(id);

    // The same period and mode: nothing changes, the matches stay.
    EXPECT_EQ(reopen(path, ledger_reco::SAME), id);
    EXPECT_EQ(status(ids[0]), QStringLiteral("AUTO_MATCHED"));

    // A hand match stays through a re-import; the automatic ones go back.
    reco->unmatch(ids[1]);
    // The line goes back to the same receipt, so the pair is unchanged and only its status
    // differs. That status is what decides whether the mode change below keeps it.
    reco->manual_match(ids[1], receipt);
    // Without a mode the import's default MIRROR is stored.
    EXPECT_EQ(reco->import_statement({.ledger_id = debtor, .file_path = path, .open_imported = true}), id);
    EXPECT_EQ(header(id).text(u"sign_mode"), ledger_reco::MIRROR);
    // The mode went from SAME to MIRROR, so automatic matches made under the old signs no longer
    // hold. Both sides must be released: the line's matched entry, and the entry's cleared date
    // and link to the line.
    EXPECT_EQ(status(ids[0]), QStringLiteral("UNMATCHED"));
    EXPECT_TRUE(line_row(ids[0]).is_null(u"matched_voucher_line_id"));
    EXPECT_TRUE(entry_row(sale).is_null(u"party_cleared_date"));
    EXPECT_TRUE(entry_row(later).is_null(u"ledger_statement_line_id"));
    EXPECT_EQ(status(ids[1]), QStringLiteral("MANUAL_MATCHED"));
    EXPECT_EQ(link_of(receipt), ids[1]);

    // A narrower period deletes the open lines outside it, never a resolved one.
    reco->mark_ignored(ids[2], QStringLiteral("dup"));
    // Of the three lines, 2 May is open and outside the period, so it is deleted. 10 May lies
    // inside. 31 May lies outside but was marked ignored, which counts as resolved, so it stays.
    EXPECT_EQ(reopen(path, ledger_reco::MIRROR, debtor, QStringLiteral("2024-05-05"), QStringLiteral("2024-05-20")), id);
    EXPECT_EQ(line_ids(id), (QVector<qint64>{ids[1], ids[2]}));
    EXPECT_EQ(header(id).text(u"period_from"), QStringLiteral("2024-05-05"));

    // A wider one widens the header and brings nothing back.
    reopen(path, ledger_reco::MIRROR, debtor, QStringLiteral("2024-04-01"), QStringLiteral("2024-06-30"));
    EXPECT_EQ(header(id).text(u"period_to"), QStringLiteral("2024-06-30"));
    // The line of 2 May would fit the wider period again, but a re-import does not store deleted
    // lines anew.
    EXPECT_EQ(line_ids(id).size(), 2);

    // A start after the stored end is refused before anything changes.
    EXPECT_EQ(user_error_of([&] { reopen(path, ledger_reco::SAME, debtor, QStringLiteral("2024-07-01"), {}); }),
              QStringLiteral("The period start is after its end."));
    EXPECT_EQ(header(id).text(u"period_from"), QStringLiteral("2024-04-01"));
    // SAME was asked for along with the bad period, so an unchanged MIRROR shows that the period
    // is checked before the mode is written.
    EXPECT_EQ(header(id).text(u"sign_mode"), ledger_reco::MIRROR);
}

TEST_F(PartyImportTest, ANarrowerReimportReleasesTheAutoMatchesItDeletes)
{
    // A credit of 1500 faces the file's DR line of 2 May under MIRROR.
    const qint64 sale = post_party(QStringLiteral("2024-05-02"), 0, 1500);
    const QString path = may_statement();
    const qint64 id = import(path);
    ASSERT_EQ(reco->auto_match(id).matched, 1);
    EXPECT_EQ(link_of(sale), line_ids(id)[0]);
    // The mode stays MIRROR here, so no mode change releases the match beforehand. Deleting the
    // matched line has to free its entry, or the entry would remain cleared against a line that is
    // gone.
    reopen(path, ledger_reco::MIRROR, debtor, QStringLiteral("2024-05-05"), {});
    EXPECT_EQ(line_ids(id).size(), 2);
    EXPECT_TRUE(entry_row(sale).is_null(u"party_cleared_date"));
    EXPECT_EQ(link_of(sale), 0);
}

TEST_F(PartyImportTest, AReconcilerBuiltOnOneThreadImportsOnAWorker)
{
    // The screen builds the reconciler on its thread and imports on a worker,
    // which must work on its own connection.
    const qint64 entry = post_party(QStringLiteral("2024-05-10"), 500, 0); // faces the "CR" line
    const QString path = may_statement();
    // The worker writes these three through references and the test reads them after join(), which
    // orders the accesses, so no lock is needed.
    qint64 id = 0;
    LedgerReconciler::AutoMatchResult matched;
    QString failure;
    std::thread worker([&] {
        // An exception leaving a thread's function would end the whole test program, so it is
        // turned into text and checked on the main thread.
        try {
            id = import(path);
            matched = reco->auto_match(id);
        } catch (const std::exception& e) {
            failure = error_text(e);
        }
        // Called on the worker itself and after the handler, so it runs whether the import
        // succeeded or failed.
        db->close();
    });
    // The join must come before the first ASSERT: a failed one returns from the test, and
    // destroying a thread that is still joinable terminates the program.
    worker.join();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(matched.matched, 1);
    // The entry's partner is the CR line of 10 May, second in the file, which leaves the two DR
    // lines unmatched.
    EXPECT_EQ(link_of(entry), line_ids(id)[1]);
    EXPECT_EQ(reco->unmatched_statement_lines(id).size(), 2);
}

// A party's statement whose dates read both ways, with nothing to settle
// which, is stored only once the order is chosen.
TEST_F(PartyImportTest, DatesThatReadTwoWaysWaitForTheUsersOrder)
{
    // Every date has both numbers at 12 or below: 02/05 is 2 May or 5 February. There is no period
    // line either, whereas the May statement has 31/05, which can be read in one way only.
    const QString path = csv(QStringLiteral("Acme.csv"), {QStringLiteral("02/05/2024,Invoice 17,INV-17,1500.00,"),
                                                         QStringLiteral("03/05/2024,Payment,PAY-3,,500.00")});
    try {
        reco->import_statement({.ledger_id = debtor, .file_path = path});
        ADD_FAILURE() << "imported without asking";
    } catch (const statements::UnsettledDateOrder& e) {
        // The exception carries a suggested order and a date that reads both ways, so the caller
        // has something to put to the user.
        EXPECT_EQ(e.order.order, date_order::Order::DayFirst);
        EXPECT_EQ(e.order.example.text, QStringLiteral("02/05/2024"));
    }
    EXPECT_EQ(statements(), 0);
    // The same file with the order stated. MonthFirst is the opposite of the suggestion, so the
    // stored 5 February and 5 March show that the user's choice was used.
    const qint64 id = reco->import_statement(
        {.ledger_id = debtor, .file_path = path, .date_order = date_order::Order::MonthFirst});
    const QVector<qint64> ids = line_ids(id);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(line_row(ids[0]).text(u"txn_date"), QStringLiteral("2024-02-05"));
    EXPECT_EQ(line_row(ids[1]).text(u"txn_date"), QStringLiteral("2024-03-05"));
}
