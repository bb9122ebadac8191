// Bank statement files imported for a bank ledger: what is stored, when a
// known file only takes a new period, the questions the import asks (which
// account, which bank, does it balance) and what it refuses outright.

#include "core/platform/date_format.h"
#include "tests/core/reconciliation/reconciliation_fixture.h"

#include <functional>
#include <thread>

using namespace bank_reco;

namespace {

// The columns are date, narration, reference, debit and credit. The rows add 1000.00 and take off
// 500.00, so an opening of 1000.00 leads to a closing of 1500.00. Both dates have a day and a
// month of at most 12, which makes them readable in either order.
const QByteArray APRIL_ROWS = "01/04/2024,Salary credit,S1,,1000.00\n"
                              "05/04/2024,Rent paid,R1,500.00,\n";

// The kind of import error `f` throws, with its message; "none" when it
// passes.
std::pair<QString, QString> import_error_of(const std::function<void()>& f)
{
    // Handlers are tried from top to bottom, so UserError has to stay last: placed earlier, it
    // would also catch any kind derived from it and report that under the general name. A new
    // import error needs its own clause above it. An exception of another type is not caught here
    // and fails the test.
    try {
        f();
    } catch (const AccountMismatch& e) {
        return {QStringLiteral("AccountMismatch"), e.message()};
    } catch (const AccountUnsetWithFileNumber& e) {
        return {QStringLiteral("AccountUnsetWithFileNumber"), e.message()};
    } catch (const BankNameMismatch& e) {
        return {QStringLiteral("BankNameMismatch"), e.message()};
    } catch (const UnverifiedStatement& e) {
        return {QStringLiteral("UnverifiedStatement"), e.message()};
    } catch (const BalanceMismatch& e) {
        return {QStringLiteral("BalanceMismatch"), e.message()};
    } catch (const AlreadyImported& e) {
        return {QStringLiteral("AlreadyImported"), e.message()};
    } catch (const RepeatedStatement& e) {
        return {QStringLiteral("RepeatedStatement"), e.message()};
    } catch (const LocalParseFailed& e) {
        return {QStringLiteral("LocalParseFailed"), e.message()};
    } catch (const StatementChoiceNeeded& e) {
        return {QStringLiteral("StatementChoiceNeeded"), e.message()};
    } catch (const OtherLedgersStatement& e) {
        return {QStringLiteral("OtherLedgersStatement"), e.message()};
    } catch (const statements::UnsettledDateOrder& e) {
        return {QStringLiteral("UnsettledDateOrder"), e.message()};
    } catch (const UserError& e) {
        return {QStringLiteral("UserError"), e.message()};
    }
    return {QStringLiteral("none"), QString()};
}

} // namespace

// The tests judge a refusal in two ways: by the kind and sentence that import_error_of returns,
// and by statements(), since an import that throws must leave the table as it was.
class BankImportTest : public ReconciliationFixture {
protected:
    // Counts the whole table, not one ledger's share, so a statement stored under the wrong ledger
    // or company is noticed too.
    qint64 statements() const { return count(QStringLiteral("SELECT COUNT(*) FROM bank_statements")); }
    // A request that takes back the statement of a file imported before.
    StatementImport reopening(const QString& path) const
    {
        // Without open_imported a known file is answered with AlreadyImported. With it the import
        // returns the stored statement's id, and a period given in the request is applied to that
        // statement.
        StatementImport r = request(path);
        r.open_imported = true;
        return r;
    }
    // How a refusal names the stored statement, in the local time of its stamps.
    QString named(qint64 id, const QString& state) const
    {
        // The row is read when this is called, so the text carries the name and period stored at
        // that moment. For a copy under another name, the refusal shows the name of the first
        // import, not that of the copy.
        const Row s = statement_row(id);
        return QStringLiteral("'%1', imported on %2 for %3 to %4, %5")
            .arg(s.text(u"file_name"), date_format::local_time_text(s.text(u"imported_at")), s.text(u"period_from"),
                 s.text(u"period_to"), state);
    }
};

TEST_F(BankImportTest, FileImportStoresHeaderLinesAndWhatTheReaderFound)
{
    const QByteArray head = hdfc_head();
    const QString path = write_statement(QStringLiteral("HDFC_April.CSV"), head, APRIL_ROWS);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is read back from disk because the stored hash covers the complete bytes, including
    // the table header that write_statement puts between the head and the rows.
    const QByteArray bytes = f.readAll();

    const qint64 id = reco->import_statement(request(path));

    const Row h = statement_row(id);
    EXPECT_EQ(h.integer(u"company_id"), company);
    EXPECT_EQ(h.integer(u"bank_ledger_id"), hdfc);
    EXPECT_EQ(h.text(u"file_name"), QStringLiteral("HDFC_April.CSV"));
    EXPECT_EQ(h.text(u"file_hash"), sha256_of(bytes));
    EXPECT_EQ(h.text(u"period_from"), QStringLiteral("2024-04-01"));
    // The head states the period up to 30 April although the last line is dated 5 April: a stated
    // period outranks the span of the lines.
    EXPECT_EQ(h.text(u"period_to"), QStringLiteral("2024-04-30"));
    EXPECT_EQ(h.real(u"statement_opening"), 1000.0);
    EXPECT_EQ(h.real(u"statement_closing"), 1500.0);
    EXPECT_EQ(h.text(u"import_method"), QStringLiteral("LOCAL"));
    EXPECT_EQ(h.integer(u"imported_by_user_id"), clerk_id);
    EXPECT_FALSE(h.text(u"imported_at").isEmpty());
    // Compared as one text, so the order of the keys and the spacing count, not just the values.
    // The account number is kept masked, as the file shows it.
    EXPECT_EQ(h.text(u"raw_meta"),
              QStringLiteral("{\"bank_name\": \"HDFC Bank\", \"account_number\": \"XXXX5678\", "
                             "\"detected_period\": [\"2024-04-01\", \"2024-04-30\"], \"ext\": \".csv\"}"));

    const QVector<Row> lines = statement_lines(id);
    ASSERT_EQ(lines.size(), 2);
    // Line numbers start at 0, while messages to the user count rows from 1.
    EXPECT_EQ(lines[0].integer(u"line_index"), 0);
    EXPECT_EQ(lines[0].text(u"txn_date"), QStringLiteral("2024-04-01"));
    EXPECT_EQ(lines[0].real(u"amount"), 1000.0);
    EXPECT_EQ(lines[0].text(u"sign"), QStringLiteral("CR"));
    EXPECT_EQ(lines[0].text(u"narration"), QStringLiteral("Salary credit"));
    EXPECT_EQ(lines[0].text(u"reference"), QStringLiteral("S1"));
    EXPECT_TRUE(lines[0].text(u"raw_extracted").startsWith(QStringLiteral("{\"raw_row\": [\"01/04/2024\", ")))
        << lines[0].text(u"raw_extracted").toStdString();
    EXPECT_EQ(lines[1].text(u"sign"), QStringLiteral("DR"));
    EXPECT_EQ(lines[1].real(u"amount"), 500.0);
    // A new line starts with no trace of a match or of a user's decision. Matching fills these
    // columns later.
    for (const Row& l : lines) {
        EXPECT_EQ(l.text(u"match_status"), QStringLiteral("UNMATCHED"));
        EXPECT_TRUE(l.is_null(u"matched_voucher_line_id"));
        EXPECT_TRUE(l.is_null(u"resolved_at"));
        EXPECT_TRUE(l.is_null(u"resolved_by_user_id"));
        EXPECT_TRUE(l.is_null(u"notes"));
    }

    // The check is left on the reconciler after the import so the caller can show it: 1000 + 1000
    // - 500 gives 1500, which is what the file states, so the gap is 0.
    ASSERT_TRUE(reco->last_balance_check);
    const BalanceCheck& c = *reco->last_balance_check;
    EXPECT_TRUE(c.checkable);
    EXPECT_TRUE(c.balanced);
    EXPECT_EQ(c.total_credits, 1000.0);
    EXPECT_EQ(c.total_debits, 500.0);
    EXPECT_EQ(c.computed_closing, 1500.0);
    EXPECT_EQ(c.gap, 0.0);
    EXPECT_EQ(c.txn_count, 2);
}

TEST_F(BankImportTest, RawMetaOfAFileThatNamesNothingHoldsNulls)
{
    // No bank, account or period in the text; the user vouches for it and
    // says how its dates are written.
    StatementImport r = request(write_statement(QStringLiteral("PLAIN.CSV"), "", APRIL_ROWS));
    // Two separate answers are needed for this file. This one accepts that neither bank nor
    // account is shown; the date order below settles 01/04/2024, which the text alone cannot.
    r.confirm_unverified = true;
    r.date_order = date_order::Order::DayFirst;
    const qint64 id = reco->import_statement(r);
    // Values the file does not give are written as JSON null with their keys kept, and the
    // detected period stays a pair of two. The date order the user chose is added as a reader
    // note, so the stored statement tells how its dates came about.
    EXPECT_EQ(statement_row(id).text(u"raw_meta"),
              QStringLiteral("{\"bank_name\": null, \"account_number\": null, \"detected_period\": [null, null], "
                             "\"ext\": \".csv\", \"reader_notes\": [\"Dates were read day first (\\\"01/04/2024\\\" as 1 "
                             "April 2024), as chosen at the import.\"]}"));
    // With no period in the file or the request, the first and last line dates take its place: 1
    // to 5 April, not the full month.
    EXPECT_EQ(statement_row(id).text(u"period_from"), QStringLiteral("2024-04-01")) << "the lines' span";
    EXPECT_EQ(statement_row(id).text(u"period_to"), QStringLiteral("2024-04-05"));
    ASSERT_TRUE(reco->last_balance_check);
    // Without an opening and a closing there is nothing to compare, so the import neither asks nor
    // refuses. The columns stay null and are not set to 0, which would be a real balance.
    EXPECT_FALSE(reco->last_balance_check->checkable) << "no balances: stored without a question";
    EXPECT_TRUE(statement_row(id).is_null(u"statement_opening"));
}

// 01/04/2024 and 05/04/2024 run in date order read either way, and no other
// date of the file settles which: nothing is stored until the user says.
TEST_F(BankImportTest, AFileWhoseDatesReadTwoWaysAsksBeforeStoring)
{
    StatementImport r = request(write_statement(QStringLiteral("PLAIN.CSV"), "", APRIL_ROWS));
    // Answers the ownership question in advance, so that the order of the dates is the one thing
    // left open.
    r.confirm_unverified = true;
    // The country's usual order is mentioned in the message but not applied by itself: the import
    // still stops until date_order is set.
    EXPECT_EQ(import_error_of([&] { reco->import_statement(r); }),
              std::make_pair(QStringLiteral("UnsettledDateOrder"),
                             QStringLiteral("The dates in this file can be read day first or month first: "
                                            "\"01/04/2024\" is 1 April 2024 day first, 4 January 2024 month first. "
                                            "Nothing in the file settles which; the company's country reads them "
                                            "day first.")));
    EXPECT_EQ(statements(), 0);

    // The same request goes through once the order is given. Month first turns 01/04/2024 into 4
    // January and 05/04/2024 into 4 May, so the choice changes each stored date and not just the
    // note.
    r.date_order = date_order::Order::MonthFirst;
    const qint64 id = reco->import_statement(r);
    const QVector<Row> lines = statement_lines(id);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text(u"txn_date"), QStringLiteral("2024-01-04"));
    EXPECT_EQ(lines[1].text(u"txn_date"), QStringLiteral("2024-05-04"));
    // raw_meta is JSON, so the quotes around the date are stored with a backslash and the expected
    // text has to contain them that way.
    EXPECT_TRUE(statement_row(id).text(u"raw_meta").contains(
        QStringLiteral("Dates were read month first (\\\"01/04/2024\\\" as 4 January 2024), as chosen at the import.")))
        << statement_row(id).text(u"raw_meta").toStdString();
}

// A file saved partly in Windows-1252, with a NUL in a narration: every
// narration is stored whole and readable, and the statement says what the
// reader did.
TEST_F(BankImportTest, WhatTheReaderDidToDecodeTheFileIsKeptWithTheStatement)
{
    // \xE9 alone is é in Windows-1252 but not valid UTF-8, while \xC3\xA9 is é in UTF-8. The NUL
    // is added as a separate char because a string literal turned into a QByteArray would end at
    // it and lose the rest of the row.
    StatementImport r = request(write_statement(QStringLiteral("MIXED.CSV"), "",
                                                QByteArray("01/04/2024,Caf\xE9 rent,S1,,1000.00\n05/04/2024,NEFT")
                                                    + '\0' + " r\xC3\xA9sum\xC3\xA9,R1,500.00,\n"));
    r.confirm_unverified = true;
    r.date_order = date_order::Order::DayFirst;
    const qint64 id = reco->import_statement(r);
    const QVector<Row> lines = statement_lines(id);
    ASSERT_EQ(lines.size(), 2);
    // The encoding is settled line by line. Reading the complete file as Windows-1252 would save
    // this narration but spoil the next one, whose two bytes for é would turn into two characters.
    EXPECT_EQ(lines[0].text(u"narration"), QStringLiteral("Caf\u00E9 rent"));
    // The NUL goes without leaving anything in its place, so the space that followed it is the
    // single one between the two words.
    EXPECT_EQ(lines[1].text(u"narration"), QStringLiteral("NEFT r\u00E9sum\u00E9"));
    EXPECT_EQ(statement_row(id).text(u"raw_meta"),
              QStringLiteral("{\"bank_name\": null, \"account_number\": null, \"detected_period\": [null, null], "
                             "\"ext\": \".csv\", \"reader_notes\": [\"Line 2 is not UTF-8 and was read as Windows-1252.\", "
                             "\"A NUL character, which carries no text, was left out.\", \"Dates were read day first "
                             "(\\\"01/04/2024\\\" as 1 April 2024), as chosen at the import.\"]}"));
}

TEST_F(BankImportTest, AKnownFileOnlyTakesTheNewPeriodAndIsNotCheckedAgain)
{
    // Stored with its gap; read again it would raise BalanceMismatch.
    const QByteArray head = hdfc_head("1000.00", "9999.00");
    StatementImport first = request(write_statement(QStringLiteral("a.csv"), head, APRIL_ROWS));
    // The rows come to 1500.00 against a stated 9999.00, so the file is not stored without this
    // answer.
    first.confirm_balance_mismatch = true;
    const qint64 id = reco->import_statement(first);
    ASSERT_TRUE(reco->last_balance_check);

    // The same bytes under another name are the same statement: named, not
    // opened unasked.
    const QString copy = write_statement(QStringLiteral("copy.csv"), head, APRIL_ROWS);
    // A file is recognised by its content, so copy.csv counts as known although a.csv was the name
    // at the first import, and the sentence names a.csv.
    EXPECT_EQ(import_error_of([&] { reco->import_statement(request(copy)); }),
              std::make_pair(QStringLiteral("AlreadyImported"),
                             QString(QStringLiteral("This file was imported before: ")
                                     + named(id, QStringLiteral("in progress (0 of 2 lines done)")) + QStringLiteral("."))));
    // The first import left a check on this same reconciler. Finding none now shows that an import
    // clears the earlier result at its start, so a caller cannot take an old check for the current
    // file's.
    EXPECT_FALSE(reco->last_balance_check) << "a known file never reaches the store step";
    // This request does not confirm the gap, and yet no BalanceMismatch follows: opening a stored
    // statement skips the check that was answered when it was first stored.
    EXPECT_EQ(reco->import_statement(reopening(copy)), id);
    EXPECT_FALSE(reco->last_balance_check);
    EXPECT_EQ(statements(), 1);

    // The same name with other bytes is a new statement (and is checked).
    const QString changed = write_statement(QStringLiteral("a.csv"), hdfc_head("1000.00", "1510.00"),
                                            APRIL_ROWS + "06/04/2024,Interest,I1,,10.00\n");
    // The added interest of 10.00 moves the computed closing to 1510.00, which the new head
    // states, so this import goes through unasked.
    const qint64 other = reco->import_statement(request(changed));
    EXPECT_NE(other, id);

    // The same file for another bank ledger is the first ledger's statement:
    // named as such, and nothing is stored.
    EXPECT_EQ(import_error_of([&] { reco->import_statement(request(changed, sbi)); }).first,
              QStringLiteral("OtherLedgersStatement"));
    // The two are the first a.csv and the changed one. Neither the copy nor the attempt for the
    // other ledger added a third.
    EXPECT_EQ(statements(), 2);
}

TEST_F(BankImportTest, AFinalisedFileIsNamedAsSuchAndKeepsItsPeriod)
{
    const QString path = write_statement(QStringLiteral("fin.csv"), hdfc_head(), APRIL_ROWS);
    const qint64 id = reco->import_statement(request(path));
    // From here on the statement is closed to changes, and the refusal for the same file gives the
    // time it was finalised instead of the count of lines done.
    reco->finalise(id);
    const QString finalised =
        scalar(QStringLiteral("SELECT finalised_at FROM bank_reconciliations WHERE statement_id = ?"), {id}).toString();
    // The expected time passes through local_time_text because the refusal shows local time, not
    // the stamp as it is stored.
    EXPECT_EQ(import_error_of([&] { reco->import_statement(request(path)); }).second,
              QStringLiteral("This file was imported before: ")
                  + named(id, QStringLiteral("finalised on ") + date_format::local_time_text(finalised))
                  + QStringLiteral("."));
    StatementImport narrower = reopening(path);
    // On a statement still in progress this end would remove the line of 5 April. On a finalised
    // one the request still returns the id, but period and lines stay as they are.
    narrower.period_to = QStringLiteral("2024-04-02");
    EXPECT_EQ(reco->import_statement(narrower), id);
    EXPECT_EQ(statement_row(id).text(u"period_to"), QStringLiteral("2024-04-30"));
    EXPECT_EQ(statement_lines(id).size(), 2);
}

// An OFX download gives a closing only; the ledger's last finalised
// statement (March, closing 700.00) gives the opening of April.
TEST_F(BankImportTest, AFileWithoutAnOpeningStartsFromTheLastFinalisedClosing)
{
    // 500.00 + 200.00 ties with the stated 700.00, so March is stored without a question. It is
    // imported unfinalised; the tests below depend on the moment at which it is finalised.
    const auto march = [this](const QString& name) {
        return reco->import_statement(
            request(write_statement(name,
                                    "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/03/2024 to 31/03/2024\n"
                                    "Opening Balance 500.00\nClosing Balance 700.00\n",
                                    "10/03/2024,Interest,I1,,200.00\n")));
    };
    // Unfinalised, March does not count.
    const qint64 march_id = march(QStringLiteral("march.csv"));
    // March is stored but open, so its closing is not used as the opening. That leaves the April
    // check without a starting balance, and the file is stored unchecked.
    const qint64 unverified = reco->import_statement(request(april_ofx(QStringLiteral("a1.ofx"), "1200.00")));
    ASSERT_TRUE(reco->last_balance_check);
    EXPECT_FALSE(reco->last_balance_check->checkable);
    EXPECT_FALSE(reco->last_balance_check->opening_carried_from);
    // The files that follow hold the same lines for the same period. If this statement stayed, the
    // last of them would be refused as a repeat.
    reco->delete_statement(unverified);

    // This one step changes the outcome: the 700.00 of March now counts as the opening of an April
    // file that gives none.
    reco->finalise(march_id);
    // 700.00 + 1000.00 - 500.00 is not 1250.00: asked about like any gap.
    try {
        reco->import_statement(request(april_ofx(QStringLiteral("a2.ofx"), "1250.00")));
        ADD_FAILURE() << "no balance question";
    } catch (const BalanceMismatch& e) {
        // The carried opening takes part like a stated one: 700 + 1000 - 500 is 1200, and 1200
        // less the stated 1250 gives a gap of -50. opening_carried_from holds the end date of the
        // statement it came from, which lets the question say where the figure comes from.
        EXPECT_EQ(e.check.opening, 700.0);
        EXPECT_EQ(e.check.gap, -50.0);
        EXPECT_EQ(e.check.opening_carried_from, QStringLiteral("2024-03-31"));
    }
    // The one left is March; the April file that raised the question stored nothing.
    EXPECT_EQ(statements(), 1);

    const qint64 april = reco->import_statement(request(april_ofx(QStringLiteral("a3.ofx"), "1200.00")));
    const BalanceCheck& c = *reco->last_balance_check;
    EXPECT_TRUE(c.checkable);
    EXPECT_TRUE(c.balanced);
    EXPECT_EQ(c.opening, 700.0);
    EXPECT_EQ(c.computed_closing, 1200.0);
    // The source date is set on a check that balances too, not just on one that raises a question.
    EXPECT_EQ(c.opening_carried_from, QStringLiteral("2024-03-31"));
    // The statement keeps what its file said.
    EXPECT_TRUE(statement_row(april).is_null(u"statement_opening"));
    EXPECT_EQ(statement_row(april).real(u"statement_closing"), 1200.0);
}

// The October statement as a spreadsheet and again as a download: other
// bytes, the same lines over the same period.
TEST_F(BankImportTest, TheSameLinesAndPeriodInAnotherFormatAreARepeatReplacedOnlyWhenAsked)
{
    // This receipt pairs with the salary credit. It gives the CSV statement one match, so that the
    // replacement below has a clearing to undo.
    const qint64 book = receipt(QStringLiteral("2024-04-01"), 1000.0);
    const qint64 csv_id = reco->import_statement(request(write_statement(QStringLiteral("hdfc.csv"), hdfc_head(), APRIL_ROWS)));
    // The one match explains the "1 of 2 lines done" in the refusal that follows.
    ASSERT_EQ(reco->auto_match(csv_id).matched, 1);
    const QString ofx = april_ofx(QStringLiteral("hdfc.ofx"));

    // The OFX bytes differ from the CSV's, so the known-file check does not apply. The repeat is
    // found by comparing the lines and the period.
    EXPECT_EQ(import_error_of([&] { reco->import_statement(request(ofx)); }),
              std::make_pair(QStringLiteral("RepeatedStatement"),
                             QString(QStringLiteral("This statement repeats one already imported: ")
                                     + named(csv_id, QStringLiteral("with the same 2 lines, in progress (1 of 2 lines done)"))
                                     + QStringLiteral("."))));
    EXPECT_EQ(statements(), 1);

    // Another period is another statement, whatever its lines.
    StatementImport early = request(ofx);
    early.period_from = QStringLiteral("2024-04-01");
    // Ending on the 29th instead of the 30th keeps both lines, those of 1 and 5 April, so the
    // period alone differs from the stored statement. That is enough for it not to be a repeat.
    early.period_to = QStringLiteral("2024-04-29");
    const qint64 other = reco->import_statement(early);
    EXPECT_NE(other, csv_id);
    // Removed so that the CSV statement is the one left to replace and the count below can be
    // exactly 1.
    reco->delete_statement(other);

    // Replaced: the earlier statement goes with its clearings, in the store's
    // one transaction.
    StatementImport replace = request(ofx);
    // Consent to put the new statement in the place of the repeated one. Without it the same
    // request ends in RepeatedStatement, as above.
    replace.replace_repeat = true;
    const qint64 ofx_id = reco->import_statement(replace);
    EXPECT_EQ(statements(), 1);
    EXPECT_FALSE(reco->get_statement(csv_id));
    EXPECT_EQ(statement_row(ofx_id).text(u"file_name"), QStringLiteral("hdfc.ofx"));
    // The receipt must be free again on both columns. A clearing that outlived its statement line
    // would keep the receipt out of later matching while nothing stood behind it.
    EXPECT_TRUE(book_line(book).is_null(u"bank_statement_line_id"));
    EXPECT_TRUE(book_line(book).is_null(u"cleared_date"));

    // A finalised statement is never replaced.
    reco->finalise(ofx_id);
    // Same head and rows as the first CSV, whose statement is gone. The file is therefore not
    // reported as imported before, but as a repeat of the OFX statement, and consent to replace
    // does not help because that one is finalised.
    StatementImport again = request(write_statement(QStringLiteral("hdfc-again.csv"), hdfc_head(), APRIL_ROWS));
    again.replace_repeat = true;
    EXPECT_EQ(import_error_of([&] { reco->import_statement(again); }).first, QStringLiteral("RepeatedStatement"));
    EXPECT_TRUE(reco->get_statement(ofx_id));
    EXPECT_EQ(statements(), 1);
}

TEST_F(BankImportTest, RefusalsStoreNothing)
{
    // This file imports without a question, so in each case below the refusal is due to the one
    // thing the case changes.
    const QString good = write_statement(QStringLiteral("good.csv"), hdfc_head(), APRIL_ROWS);
    const QString text_only = env.write_file(QStringLiteral("scan.txt"), "HDFC Bank Ltd\nA/c No: XXXX5678\nno table\n");
    const QString missing = env.path(QStringLiteral("gone.csv"));
    const qint64 other_company = new_company(QStringLiteral("Elsewhere CHS"));
    LedgerFields bank_fields;
    bank_fields.is_bank = true;
    // A real bank ledger, but in another company. Its id exists in the same database, so looking
    // it up by id alone would find it; the import has to check the company as well.
    const qint64 foreign_bank =
        AccountTree(*db, other_company).add_ledger(QStringLiteral("Foreign Bank"), QStringLiteral("Bank Accounts"), bank_fields);
    const QString no_table = QStringLiteral(
        "A plain-text statement has no table the local reader can take transactions from; it reads CSV, Excel, Word "
        "and ruled PDF statements. Export the statement as one of those, or try the AI parser.");

    // set edits a fresh request for the good file, and actor decides whose session runs it. The
    // last case edits nothing, which leaves the missing permission as its sole cause.
    struct Case {
        const char* name;
        std::function<void(StatementImport&)> set;
        Actor actor;
        QString kind;
        QString message;
    };
    // A default Actor, with no right to reconcile.
    const Actor nobody;
    const Case cases[] = {
        {"missing file", [&](StatementImport& r) { r.file_path = missing; }, clerk, "UserError",
         QStringLiteral("File not found: ") + missing},
        {"reader fails", [&](StatementImport& r) { r.file_path = text_only; }, clerk, "LocalParseFailed", no_table},
        {"no line in the period",
         [](StatementImport& r) {
             // The file's lines fall on 1 and 5 April, so May leaves none of them. The message
             // repeats the chosen period as the user would read it.
             r.period_from = QStringLiteral("2024-05-01");
             r.period_to = QStringLiteral("2024-05-31");
         },
         clerk, "UserError", QStringLiteral("No transaction rows fell within the selected period (01-May-2024 to 31-May-2024).")},
        {"period the wrong way round",
         [](StatementImport& r) {
             r.period_from = QStringLiteral("2024-04-30");
             r.period_to = QStringLiteral("2024-04-01");
         },
         clerk, "UserError", QStringLiteral("The period start is after its end.")},
        {"period end not a date", [](StatementImport& r) { r.period_to = QStringLiteral("30/04/2024"); }, clerk,
         "UserError", QStringLiteral("The period end is not a date (YYYY-MM-DD).")},
        {"another company's bank ledger", [&](StatementImport& r) { r.bank_ledger_id = foreign_bank; }, clerk,
         "UserError", QStringLiteral("Bank ledger not found.")},
        {"not a bank ledger", [&](StatementImport& r) { r.bank_ledger_id = rent; }, clerk, "UserError",
         QStringLiteral("'Rent' is not a bank ledger.")},
        {"no permission", [](StatementImport&) {}, nobody, "UserError",
         QStringLiteral("You do not have permission to reconcile bank statements.")},
    };
    for (const Case& c : cases) {
        StatementImport r = request(good);
        c.set(r);
        // A new reconciler for each case carries the case's user and starts without a balance
        // check, so finding none afterwards shows that the refusal came before the check.
        BankReconciler as_user(session_for(c.actor));
        const auto [kind, message] = import_error_of([&] { as_user.import_statement(r); });
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_FALSE(as_user.last_balance_check) << c.name;
        // Counted inside the loop, so a case that did store something is named by its own label
        // and not blamed on a later one.
        EXPECT_EQ(statements(), 0) << c.name;
    }

    try {
        reco->import_statement(request(text_only));
        ADD_FAILURE() << "the reader's failure is an error";
    } catch (const LocalParseFailed& e) {
        // The error carries the text read so far, which lets the caller pass it to another reader
        // without opening the file again.
        EXPECT_TRUE(e.file_text.contains(QStringLiteral("no table"))) << "the text goes on to the AI reader";
    }
}

// Amount cells are read whole, never by deleting what is not a digit; a
// dated row whose amount is no number, or more than the books hold, is left
// out and named, the rest are imported.
TEST_F(BankImportTest, AmountsAreReadWholeAndRowsThatCannotBeTakenAreNamed)
{
    // The first four rows hold amounts that can be read: a quoted grouped number and three
    // exponent forms, 1.5E05 being 150000 and 2e3 being 2000. The other five must be left out.
    // Turning "12 34" into 1234 or "0x10" into 10 by dropping characters would put invented
    // amounts into the books.
    const QByteArray rows = "01/04/2024,Salary credit,S1,,\"1,000.00\"\n"
                            "02/04/2024,Excel export,E1,,1.5E05\n"
                            "03/04/2024,Short form,E2,2e3,\n"
                            "04/04/2024,Signed exponent,E3,,1.23E+05\n"
                            "05/04/2024,Spaced,X1,12 34,\n"
                            "06/04/2024,Hexadecimal,X2,0x10,\n"
                            "07/04/2024,Not a number,X3,NaN,\n"
                            "08/04/2024,Infinite,X4,,inf\n"
                            "09/04/2024,Beyond the books,X5,1e308,\n";
    // 1000 + 1000 + 150000 - 2000 + 123000: what the readable rows come to.
    const QString path = write_statement(QStringLiteral("hostile.csv"), hdfc_head("1000.00", "273000.00"), rows);
    const qint64 id = reco->import_statement(request(path));

    QStringList stored;
    // Written with two decimals and date and sign in front, so one list comparison shows which
    // rows were kept, in which direction and with what value.
    for (const Row& l : statement_lines(id))
        stored << QStringLiteral("%1 %2 %3").arg(l.text(u"txn_date"), l.text(u"sign")).arg(l.real(u"amount"), 0, 'f', 2);
    EXPECT_EQ(stored, QStringList({"2024-04-01 CR 1000.00", "2024-04-02 CR 150000.00", "2024-04-03 DR 2000.00",
                                   "2024-04-04 CR 123000.00"}));
    ASSERT_TRUE(reco->last_balance_check);
    // The check runs over the rows that were kept, and the stated closing was chosen to fit them.
    // A left-out row that still counted with some amount would break the tie.
    EXPECT_TRUE(reco->last_balance_check->balanced);

    // Rows of the file (its five head lines and the header come first).
    const QStringList named{
        QStringLiteral("Row 11 (05-Apr-2024): the debit cell \"12 34\" is not a number"),
        QStringLiteral("Row 12 (06-Apr-2024): the debit cell \"0x10\" is not a number"),
        QStringLiteral("Row 13 (07-Apr-2024): the debit cell \"NaN\" is not a number"),
        QStringLiteral("Row 14 (08-Apr-2024): the credit cell \"inf\" is not a number"),
        QStringLiteral("Row 15 (09-Apr-2024): the amount is larger than the books can hold (at most 13 digits before "
                       "the decimal point)."),
    };
    // Five head lines and the table header take rows 1 to 6, so the first transaction is row 7 and
    // the fifth, of 5 April, is row 11. The last row differs in kind: 1e308 is a valid number but
    // too large, so its message is about size and not about the cell.
    EXPECT_EQ(reco->last_unread_rows, named);
    // The list is also kept with the statement, so it can still be seen after the reconciler that
    // did the import is gone.
    EXPECT_TRUE(statement_row(id).text(u"raw_meta").contains(QStringLiteral("\"unread_rows\": [\"Row 11 (05-Apr-2024)")))
        << statement_row(id).text(u"raw_meta").toStdString();
    // Takes the first line of the text, which is the summary; the rows themselves follow it.
    EXPECT_EQ(statements::unread_rows_text(named).section(u'\n', 0, 0),
              QStringLiteral("5 rows of the statement could not be read and were left out:"));

    // The next import starts clean.
    reco->import_statement(request(write_statement(QStringLiteral("clean.csv"), hdfc_head(), APRIL_ROWS)));
    // last_unread_rows describes the latest import. Rows left from the file before would otherwise
    // be shown as missing from this one.
    EXPECT_TRUE(reco->last_unread_rows.isEmpty());
}

// The store step refuses what the books cannot hold, whichever road brought it.
TEST_F(BankImportTest, TheStoreStepRefusesAmountsBeyondTheBooks)
{
    // The header is built by hand to enter the store step directly, without a reader in front of
    // it that could drop the oversized row first.
    StatementHeader header;
    header.bank_ledger_id = hdfc;
    header.file_name = QStringLiteral("feed");
    header.file_hash = QStringLiteral("h");
    header.import_method = QStringLiteral("LOCAL");
    header.raw_meta = QStringLiteral("{}");
    LineRecord line;
    // Counted from 0, so the message speaks of row 3.
    line.line_index = 2;
    line.txn_date = QStringLiteral("2024-04-01");
    // 1e20 has 21 digits before the decimal point, against a limit of 13.
    line.amount = 1e20;
    line.sign = QStringLiteral("CR");
    EXPECT_EQ(user_error_of([&] { reco->persist_statement(header, {line}, true); }),
              QStringLiteral("Statement row 3's amount is larger than the books can hold (at most 13 digits before "
                             "the decimal point)."));
    // 15 digits with a minus sign: the limit applies to the size of the amount, so a large
    // overdrawn balance is refused like a large positive one.
    header.statement_closing = -1e14;
    // Brought back to an acceptable amount, because otherwise the line could be refused again and
    // the balance would never be reached.
    line.amount = 5;
    EXPECT_EQ(user_error_of([&] { reco->persist_statement(header, {line}, true); }),
              QStringLiteral("The statement's closing balance is larger than the books can hold (at most 13 digits "
                             "before the decimal point)."));
    EXPECT_EQ(statements(), 0);
}

TEST_F(BankImportTest, AReversedPeriodIsRefusedBeforeAnyWrite)
{
    // Fresh import: the ledger has no account number, and population was
    // confirmed; the refusal comes before that write.
    StatementImport fresh = request(write_statement(QStringLiteral("s.csv"), hdfc_head(), APRIL_ROWS), sbi);
    // With this answer the import would write the file's number to the ledger. That makes the null
    // account number below a real test of the order: the period has to be looked at before the
    // write.
    fresh.confirm_account_population = true;
    fresh.period_from = QStringLiteral("2024-04-30");
    fresh.period_to = QStringLiteral("2024-04-01");
    EXPECT_EQ(user_error_of([&] { reco->import_statement(fresh); }),
              QStringLiteral("The period start is after its end."));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT account_number FROM ledgers WHERE id = ?"), {sbi}).isNull());

    // Re-import of a stored file: both ends given the wrong way round, or a
    // new end alone that falls before the stored start.
    const qint64 book = receipt(QStringLiteral("2024-04-01"), 1000.0);
    const QString path = write_statement(QStringLiteral("t.csv"), hdfc_head(), APRIL_ROWS);
    const qint64 id = reco->import_statement(request(path));
    // A matched line gives the re-import something to lose, since applying a new period undoes
    // automatic matches.
    ASSERT_EQ(reco->auto_match(id).matched, 1);
    StatementImport both = reopening(path);
    both.period_from = QStringLiteral("2024-04-20");
    both.period_to = QStringLiteral("2024-04-02");
    StatementImport end_only = reopening(path);
    // No start is given, so the stored start of 1 April applies and an end of 15 March falls
    // before it. Checking just the two dates of the request would not notice this.
    end_only.period_to = QStringLiteral("2024-03-15");
    for (const StatementImport& again : {both, end_only}) {
        EXPECT_EQ(user_error_of([&] { reco->import_statement(again); }),
                  QStringLiteral("The period start is after its end."));
        // Lines, period and clearing are looked at together because a re-import changes all three.
        // The refusal must come before the first of those changes.
        EXPECT_EQ(statement_lines(id).size(), 2);
        EXPECT_EQ(statement_row(id).text(u"period_to"), QStringLiteral("2024-04-30"));
        EXPECT_EQ(book_line(book).text(u"cleared_date"), QStringLiteral("2024-04-01")) << "the match stays";
    }
}

TEST_F(BankImportTest, OwnershipQuestionsFollowAccountNumberThenBankName)
{
    // Null pointers stand for values that are not there, on the ledger or in the file. outcome is
    // the name import_error_of returns, with "none" for a statement that is let through.
    struct Case {
        const char* name;
        const char* ledger_name;
        const char* ledger_account; // nullptr: none stored
        const char* ledger_bank;
        const char* file_account;
        const char* file_bank;
        OwnershipConfirmations confirm;
        const char* outcome;
    };
    const OwnershipConfirmations none;
    // The three flags are, in order, storing the file's number on the ledger, overriding a
    // mismatch, and accepting a statement that shows neither bank nor account. One answers just
    // its own question: an override does not help with an unset number or an unverified file.
    const OwnershipConfirmations populate{true, false, false};
    const OwnershipConfirmations override_{false, true, false};
    const OwnershipConfirmations unverified{false, false, true};
    // Numbers come first. XXXXXXXXXX5678 fits 50100012345678 by its last four digits; XXX678 shows
    // three, which is too few, although a short number passes when both sides are equal as with
    // 123. Separators are ignored. The bank names are compared when no number decides: the
    // ledger's stored bank name or the first word of its own name may fit, so "HDFC Savings A/c"
    // goes with "HDFC Bank", while "Current Account Axis Bank" starts with another word and is
    // questioned.
    const Case cases[] = {
        {"masked last four", "HDFC One", "50100012345678", nullptr, "XXXXXXXXXX5678", nullptr, none, "none"},
        {"masked three digits", "HDFC Two", "50100012345678", nullptr, "XXX678", nullptr, none, "AccountMismatch"},
        {"masked three digits, overridden", "HDFC Three", "50100012345678", nullptr, "XXX678", nullptr, override_, "none"},
        {"separators differ", "HDFC Four", "1234-5678 90", nullptr, "1234/567890", nullptr, none, "none"},
        {"equal three digits", "HDFC Five", "123", nullptr, "123", nullptr, none, "none"},
        {"mask only against a number", "HDFC Six", "50100012345678", nullptr, "XXXX", nullptr, none, "AccountMismatch"},
        {"mask only, none stored", "HDFC Seven", nullptr, nullptr, "XXXX", nullptr, none, "AccountUnsetWithFileNumber"},
        {"none stored, override is no answer", "HDFC Eight", nullptr, nullptr, "1234", nullptr, override_,
         "AccountUnsetWithFileNumber"},
        {"matching number outranks the bank name", "HDFC Nine", "5678", "HDFC Bank", "5678", "Axis Bank", none, "none"},
        {"first word of the ledger name", "HDFC Savings A/c", nullptr, nullptr, nullptr, "HDFC Bank", none, "none"},
        {"generic first word", "Bank Account", nullptr, nullptr, nullptr, "State Bank of India", none, "none"},
        {"ledger name holds the short bank name", "Canara Bank Main", nullptr, nullptr, nullptr, "Canara", none, "none"},
        {"stored bank name inside the file's", "Main account", nullptr, "ICICI Bank", nullptr, "icici bank ltd", none,
         "none"},
        {"bank name after another word", "Current Account Axis Bank", nullptr, nullptr, nullptr, "Axis Bank Limited",
         none, "BankNameMismatch"},
        {"bank name mismatch overridden", "Current Account Axis", nullptr, nullptr, nullptr, "Axis Bank Limited",
         override_, "none"},
        {"nothing shown", "Yes Bank", nullptr, nullptr, nullptr, nullptr, none, "UnverifiedStatement"},
        {"nothing shown, override is no answer", "Yes Bank Two", nullptr, nullptr, "  ", " ", override_,
         "UnverifiedStatement"},
        {"nothing shown, confirmed", "Yes Bank Three", nullptr, nullptr, nullptr, nullptr, unverified, "none"},
        {"number stored on confirmation", "Kotak", nullptr, nullptr, " XX-4321 ", nullptr, populate, "none"},
    };
    AccountTree tree(*db, company);
    for (const Case& c : cases) {
        LedgerFields f;
        f.is_bank = true;
        // Left unset for a null pointer, so the case gets a ledger with no number and not one with
        // an empty text.
        if (c.ledger_account)
            f.account_number = QString::fromLatin1(c.ledger_account);
        if (c.ledger_bank)
            f.bank_name = QString::fromLatin1(c.ledger_bank);
        // A ledger of its own for each case, under its own name, so a number written by the
        // confirmed case cannot influence another case's ledger.
        const qint64 ledger = tree.add_ledger(QString::fromLatin1(c.ledger_name), QStringLiteral("Bank Accounts"), f);
        // Turns a null pointer into an absent value but keeps blanks as text. The case with "  "
        // and " " depends on this: it shows that blank text counts as nothing shown.
        auto opt = [](const char* s) { return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt; };
        const auto [kind, message] = import_error_of(
            [&] { reco->validate_statement_ownership(ledger, opt(c.file_account), opt(c.file_bank), c.confirm); });
        EXPECT_EQ(kind, QString::fromLatin1(c.outcome)) << c.name << ": " << message.toStdString();
    }
    // The population stores the trimmed text as read, mask and dash included.
    EXPECT_EQ(scalar(QStringLiteral("SELECT account_number FROM ledgers WHERE name = 'Kotak'")).toString(),
              QStringLiteral("XX-4321"));
}

// A download of several accounts: the statement of the ledger's account is
// imported; when the ledger's number picks none, or more than one, the user
// says which.
TEST_F(BankImportTest, AFileOfSeveralStatementsImportsTheLedgersOne)
{
    const QString three = three_accounts_ofx(QStringLiteral("hdfc_all.ofx"));
    // The ledger's number points to one statement of the file, so there is no need to ask, and
    // statement_index stays unset in the request.
    const qint64 id = reco->import_statement(request(three));
    const QVector<Row> lines = statement_lines(id);
    ASSERT_EQ(lines.size(), 2);
    // Salary and rent belong to the bank account. Seeing exactly these two shows that the card's
    // line was not mixed in.
    EXPECT_EQ(lines[0].text(u"narration"), QStringLiteral("SALARY"));
    EXPECT_EQ(lines[1].text(u"narration"), QStringLiteral("RENT"));
    EXPECT_EQ(statement_row(id).real(u"statement_closing"), 1500.0);
    // The note tells a later reader that the file held more than was imported.
    EXPECT_TRUE(statement_row(id).text(u"raw_meta").contains(
        QStringLiteral("only bank account 50100012345678's was read")));

    // A ledger without a number: the two statements with transactions to choose from.
    const std::pair<QString, QString> asked = {
        QStringLiteral("StatementChoiceNeeded"),
        QStringLiteral("Choose which statement of the file to import for ledger 'SBI Savings'.")};
    EXPECT_EQ(import_error_of([&] { reco->import_statement(request(three, sbi)); }), asked);
    try {
        // The same import is run again to read the error's fields, which import_error_of does not
        // pass on.
        reco->import_statement(request(three, sbi));
    } catch (const StatementChoiceNeeded& e) {
        const QString april = QStringLiteral("2024-04-01"), end = QStringLiteral("2024-04-30");
        EXPECT_EQ(e.ledger_name, QStringLiteral("SBI Savings"));
        // The fields are the index in the file, name, period, number of transactions and closing.
        // Index 0 is missing because that statement is empty, and so the indexes on offer begin at
        // 1.
        const QVector<StatementChoice> offered{
            {1, QStringLiteral("bank account 50100012345678"), april, end, 2, 1500.0},
            {2, QStringLiteral("credit card 4111XXXXXXXX1111"), april, end, 1, -2300.5}};
        EXPECT_EQ(e.choices, offered);
    }
    // The answer goes through the ownership questions like any statement.
    StatementImport card = request(three, sbi);
    // This is the statement's index in the file as offered above, not its place in the list of
    // choices, where the card comes second at position 1.
    card.statement_index = 2;
    // Choosing a statement does not vouch for its account. The ledger has no number and the card
    // has one, so that question still has to be answered.
    EXPECT_EQ(import_error_of([&] { reco->import_statement(card); }).first,
              QStringLiteral("AccountUnsetWithFileNumber"));
    card.confirm_account_population = true;
    const qint64 card_id = reco->import_statement(card);
    // One line instead of two shows that the card's statement was taken and not the bank account's
    // from the same file.
    ASSERT_EQ(statement_lines(card_id).size(), 1);
    EXPECT_EQ(statement_lines(card_id)[0].text(u"reference"), QStringLiteral("K1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT account_number FROM ledgers WHERE id = ?"), {sbi}).toString(),
              QStringLiteral("4111XXXXXXXX1111"));

    // A ledger whose number is in none of them: refused, naming the file's accounts.
    AccountTree tree(*db, company);
    LedgerFields axis;
    axis.is_bank = true;
    // A number that fits none of the file's accounts. Unlike a ledger without a number, this
    // leaves nothing to choose from, so the import refuses instead of asking.
    axis.account_number = QStringLiteral("9988776655");
    const qint64 other = tree.add_ledger(QStringLiteral("Axis Current"), QStringLiteral("Bank Accounts"), axis);
    EXPECT_EQ(import_error_of([&] { reco->import_statement(request(three, other)); }),
              std::make_pair(QStringLiteral("AccountMismatch"),
                             QStringLiteral("Statement is for account 50100012345678 or 4111XXXXXXXX1111; the picked "
                                            "ledger has account 9988776655.")));

    // Two statements of the ledger's number (the last four digits): asked,
    // empty one included.
    const QString twice = three_accounts_ofx(QStringLiteral("hdfc_twice.ofx"), "XXXXXXXXXX5678");
    // Clears the statements stored above, so that earlier imports play no part in what follows and
    // the count at the end has to be 0.
    exec(QStringLiteral("DELETE FROM bank_statements"));
    try {
        reco->import_statement(request(twice));
        ADD_FAILURE() << "no question";
    } catch (const StatementChoiceNeeded& e) {
        // Both statements fit the ledger by their last four digits, so the number cannot decide.
        // The empty one at index 0 is offered too, whereas for a ledger without a number it was
        // left out.
        ASSERT_EQ(e.choices.size(), 2);
        EXPECT_EQ(e.choices[0].name, QStringLiteral("bank account XXXXXXXXXX5678"));
        EXPECT_EQ(e.choices[0].transactions, 0);
        EXPECT_EQ(e.choices[1].index, 1);
    }
    StatementImport empty = request(twice);
    // An empty statement can be chosen but not imported: the refusal comes after the choice and
    // names the account.
    empty.statement_index = 0;
    EXPECT_EQ(import_error_of([&] { reco->import_statement(empty); }),
              std::make_pair(QStringLiteral("LocalParseFailed"),
                             QStringLiteral("The statement of bank account XXXXXXXXXX5678 in this file holds no "
                                            "transactions.")));
    EXPECT_EQ(statements(), 0);
}

TEST_F(BankImportTest, ImportErrorsCarryTheirSentencesAndValues)
{
    // The arguments are the ledger's number first and the file's second, while the sentence
    // mentions the file's first. Swapped arguments would still give a fluent sentence, so the two
    // fields are checked as well.
    const AccountMismatch mismatch(QStringLiteral("5010"), QStringLiteral("XX99"));
    EXPECT_EQ(mismatch.message(), QStringLiteral("Statement is for account XX99; the picked ledger has account 5010."));
    EXPECT_EQ(mismatch.ledger_account, QStringLiteral("5010"));
    EXPECT_EQ(mismatch.file_account, QStringLiteral("XX99"));
    EXPECT_EQ(AccountUnsetWithFileNumber(QStringLiteral("XX99")).message(),
              QStringLiteral("This bank ledger has no account number set, but the statement file says it's for account XX99."));
    EXPECT_EQ(BankNameMismatch(QStringLiteral("Main"), QStringLiteral("Axis Bank")).message(),
              QStringLiteral("Statement looks like it's from Axis Bank, but the picked ledger is 'Main'."));
    EXPECT_EQ(UnverifiedStatement(QStringLiteral("Main")).message(),
              QStringLiteral("The statement file doesn't show a recognisable bank name or account number. "
                             "Confirm it's for ledger 'Main'."));
    const LocalParseFailed failed(QStringLiteral("Could not read."), QStringLiteral("text"));
    EXPECT_EQ(failed.message(), QStringLiteral("Could not read."));
    EXPECT_EQ(failed.file_text, QStringLiteral("text"));
    // Every member is an ImportError, which the screen may catch as one.
    const ImportError& base = failed;
    EXPECT_EQ(base.message(), QStringLiteral("Could not read."));

    // The gap is shown without its sign, grouped, with two decimals.
    BalanceCheck check;
    // The minus means that the computed closing is below the stated one. The sentence leaves the
    // sign out, and the check inside the error keeps it.
    check.gap = -1500.0;
    // The expected sentence is written with the general currency sign and passed through
    // in_currency, so the test does not settle on a currency itself.
    EXPECT_EQ(BalanceMismatch(check).message(), in_currency(QStringLiteral("Statement does not balance (off by \u00A4 1,500.00).")));
    EXPECT_EQ(BalanceMismatch(check).check, check);
}

TEST_F(BankImportTest, BalanceCheckAddsTheLinesFromTheOpening)
{
    // computed needs an opening; gap needs both balances. With the closing absent the computed
    // figure is still given, and with the opening absent both are empty.
    struct Case {
        const char* name;
        std::optional<double> opening;
        std::optional<double> closing;
        QVector<LineSpec> lines;
        std::optional<double> computed;
        std::optional<double> gap;
        bool checkable;
        bool balanced;
    };
    // The gap is the computed closing less the stated one: 100 + 50 - 149.50 is 0.50. A gap of
    // 0.50 in either direction still balances and 0.51 does not. In the last case "cr" adds
    // nothing, so 100 + 0.1 + 0.2 gives 100.3, yet that line is counted among the transactions.
    const Case cases[] = {
        {"no lines", 100.0, 100.0, {}, 100.0, 0.0, true, true},
        {"gap of exactly +0.50", 100.0, 149.50, {{"2024-04-01", 50.0, "CR"}}, 150.0, 0.5, true, true},
        {"gap of exactly -0.50", 100.0, 50.50, {{"2024-04-01", 50.0, "DR"}}, 50.0, -0.5, true, true},
        {"gap of 0.51", 100.0, 149.49, {{"2024-04-01", 50.0, "CR"}}, 150.0, 0.51, true, false},
        {"closing absent", 100.0, std::nullopt, {{"2024-04-01", 50.0, "CR"}}, 150.0, std::nullopt, false, false},
        {"opening absent", std::nullopt, 100.0, {{"2024-04-01", 50.0, "CR"}}, std::nullopt, std::nullopt, false, false},
        {"a line of 10^20 against balances of 0", 0.0, 0.0, {{"2024-04-01", 1e20, "CR"}}, 1e20, 1e20, true, false},
        {"a line of 10^20 out against balances of 0", 0.0, 0.0, {{"2024-04-01", 1e20, "DR"}}, -1e20, -1e20, true, false},
        {"a line of 10^20 that ties", 0.0, 1e20, {{"2024-04-01", 1e20, "CR"}}, 1e20, 0.0, true, true},
        {"a sign in lower case counts in neither total", 100.0, 100.0,
         {{"2024-04-01", 50.0, "cr"}, {"2024-04-02", 0.1, "CR"}, {"2024-04-03", 0.2, "CR"}}, 100.3, 0.3, true, true},
    };
    for (const Case& c : cases) {
        QVector<LineRecord> lines;
        // Builds full records from date, amount and sign. The index is 0 throughout and the texts
        // are empty, as the sums do not depend on them.
        for (const LineSpec& s : c.lines)
            lines.append({0, QString::fromLatin1(s.date), s.amount, QString::fromLatin1(s.sign), {}, {}, {}});
        const BalanceCheck check = BankReconciler::compute_balance_check(c.opening, c.closing, lines);
        EXPECT_EQ(check.computed_closing, c.computed) << c.name;
        EXPECT_EQ(check.gap, c.gap) << c.name;
        EXPECT_EQ(check.checkable, c.checkable) << c.name;
        EXPECT_EQ(check.balanced, c.balanced) << c.name;
        EXPECT_EQ(check.txn_count, c.lines.size()) << c.name;
    }
    // In binary floating point 0.1 + 0.2 is slightly more than 0.3, so the exact comparison below
    // holds just because the totals are rounded.
    const BalanceCheck sums = BankReconciler::compute_balance_check(
        0.0, 0.0, {{0, "d", 0.1, "CR", {}, {}, {}}, {1, "d", 0.2, "CR", {}, {}, {}}, {2, "d", 0.7, "DR", {}, {}, {}}});
    EXPECT_EQ(sums.total_credits, 0.3) << "rounded to cents";
    EXPECT_EQ(sums.total_debits, 0.7);
}

TEST_F(BankImportTest, AStatementThatDoesNotBalanceAsksFirst)
{
    // 1000 + 1000 - 500 = 1500, stated 1500.51.
    const QString path = write_statement(QStringLiteral("gap.csv"), hdfc_head("1000.00", "1500.51"), APRIL_ROWS);
    // A try block is used here in place of import_error_of, because the figures inside the error
    // are needed as well as its kind.
    try {
        reco->import_statement(request(path));
        ADD_FAILURE() << "a gap over the tolerance is a question";
    } catch (const BalanceMismatch& e) {
        ASSERT_TRUE(reco->last_balance_check);
        // The check carried by the error and the one left on the reconciler must agree, so a
        // caller gets the same figures from either.
        EXPECT_EQ(*reco->last_balance_check, e.check);
        // 1500 - 1500.51 gives -0.51, one cent beyond the tolerance of 0.50.
        EXPECT_EQ(e.check.gap, -0.51);
    }
    EXPECT_EQ(statements(), 0);

    StatementImport confirmed = request(path);
    confirmed.confirm_balance_mismatch = true;
    const qint64 id = reco->import_statement(confirmed);
    EXPECT_EQ(statement_lines(id).size(), 2);
    // Confirming the gap lets the statement in but does not alter the result: the check still
    // reports it as not balanced.
    EXPECT_FALSE(reco->last_balance_check->balanced);

    // A stated balance of 0 is a balance: the check is made.
    const QString zero = write_statement(QStringLiteral("zero.csv"), hdfc_head("0.00", "0.00"),
                                         APRIL_ROWS + "06/04/2024,Interest,I1,,10.00\n");
    // 0 + 1000 - 500 + 10 is 510 against a stated 0. If a balance of 0 were taken for a missing
    // one, the file could not be checked and would be stored without a question.
    EXPECT_EQ(import_error_of([&] { reco->import_statement(request(zero)); }).first,
              QStringLiteral("BalanceMismatch"));
    EXPECT_EQ(reco->last_balance_check->opening, 0.0);

    // A user period narrower than the file drops lines before the check, so
    // the file's own balances no longer tie.
    const QString narrow_file = write_statement(QStringLiteral("narrow.csv"), hdfc_head(), APRIL_ROWS);
    StatementImport narrow = request(narrow_file);
    // Starting on 2 April drops the salary of the 1st: 1000 - 500 is 500, while the file still
    // states 1500 for the complete month.
    narrow.period_from = QStringLiteral("2024-04-02");
    EXPECT_EQ(import_error_of([&] { reco->import_statement(narrow); }).first, QStringLiteral("BalanceMismatch"));
}

TEST_F(BankImportTest, AccountNumberStoredOnConfirmationOutlivesALaterFailure)
{
    // The stated closing of 9.00 is far from the computed 1500.00, so the import is sure to stop
    // at the balance question, which comes after the ownership question.
    QByteArray head = hdfc_head("1000.00", "9.00");
    head.replace("XXXX5678", "XXXX9012"); // an account no ledger holds yet
    const QString path = write_statement(QStringLiteral("sbi.csv"), head, APRIL_ROWS);
    EXPECT_EQ(import_error_of([&] { reco->import_statement(request(path, sbi)); }).first,
              QStringLiteral("AccountUnsetWithFileNumber"));
    StatementImport populate = request(path, sbi);
    populate.confirm_account_population = true;
    // The ownership question is passed this time and the number is written. The import then fails
    // on the balance.
    EXPECT_EQ(import_error_of([&] { reco->import_statement(populate); }).first, QStringLiteral("BalanceMismatch"));
    // The number stays although no statement was stored: the user confirmed it, and that answer
    // holds by itself.
    EXPECT_EQ(scalar(QStringLiteral("SELECT account_number FROM ledgers WHERE id = ?"), {sbi}).toString(),
              QStringLiteral("XXXX9012"));
    StatementImport next = request(path, sbi);
    // The population flag is not set again. With the number stored, the file and the ledger agree
    // and the balance is the one question left.
    next.confirm_balance_mismatch = true;
    EXPECT_GT(reco->import_statement(next), 0) << "the stored number now matches the file";
}

// The checking account's file chosen again for the savings ledger: the
// import knows whose account it is. The same file is named where it is
// stored; another file of that account is named as that ledger's. No
// answer lets it in, and the savings ledger never takes the number.
TEST_F(BankImportTest, AFileOfAnotherLedgersAccountIsRefusedNamingThatLedger)
{
    const QString december = april_ofx(QStringLiteral("checking.ofx"));
    const qint64 stored = reco->import_statement(request(december));
    StatementImport again = request(december, sbi);
    // The three ownership answers are given at once. None of them may get the file past the fact
    // that it belongs to another ledger.
    again.confirm_account_population = true;
    again.force_mismatch_override = true;
    again.confirm_unverified = true;
    EXPECT_EQ(import_error_of([&] { reco->import_statement(again); }),
              std::make_pair(QStringLiteral("OtherLedgersStatement"),
                             QString(QStringLiteral("This file was imported already for the bank ledger 'HDFC Current "
                                                    "A/c': ")
                                     + named(stored, QStringLiteral("in progress (0 of 2 lines done)"))
                                     + QStringLiteral(". A statement file belongs to one bank account."))));
    // Run once more for the fields of the error, which let a caller lead the user to the ledger
    // and statement concerned.
    try {
        reco->import_statement(again);
    } catch (const OtherLedgersStatement& e) {
        EXPECT_EQ(e.owner_ledger_id, hdfc);
        EXPECT_EQ(e.owner_name, QStringLiteral("HDFC Current A/c"));
        // prior is filled because this very file is stored already, under the other ledger.
        ASSERT_TRUE(e.prior);
        EXPECT_EQ(e.prior->statement_id, stored);
    }

    // Another file of the checking account, on a savings ledger with no number
    // or another number of its own, whatever was answered.
    const QString csv = write_statement(QStringLiteral("checking.csv"), hdfc_head(), APRIL_ROWS);
    // The sentence differs from the one above because this file was not imported before. It is
    // refused for its account alone, XXXX5678 fitting the first ledger by the last four digits.
    const std::pair<QString, QString> theirs{
        QStringLiteral("OtherLedgersStatement"),
        QStringLiteral("This statement is for account XXXX5678, which is the account of the bank ledger 'HDFC Current "
                       "A/c', not of 'SBI Savings'.")};
    StatementImport other_file = request(csv, sbi);
    other_file.confirm_account_population = true;
    EXPECT_EQ(import_error_of([&] { reco->import_statement(other_file); }), theirs);
    // The population was confirmed, so the null shows that the other ledger's claim is checked
    // before the number is written.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT account_number FROM ledgers WHERE id = ?"), {sbi}).isNull());
    // Gives the second ledger a number of its own, which turns the question from an unset number
    // into a mismatch. The override set below would settle an ordinary mismatch, but not one where
    // the account is another ledger's.
    exec(QStringLiteral("UPDATE ledgers SET account_number = '3300112299' WHERE id = ?"), {sbi});
    other_file.force_mismatch_override = true;
    EXPECT_EQ(import_error_of([&] { reco->import_statement(other_file); }), theirs);
    EXPECT_EQ(statements(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT account_number FROM ledgers WHERE id = ?"), {sbi}).toString(),
              QStringLiteral("3300112299"));
}

TEST_F(BankImportTest, PeriodResolutionKeepsLinesInsideTheUsersPeriod)
{
    using Period = std::optional<QString>;
    // Three lines, on 3, 10 and 28 April, numbered 0 to 2, so the kept indexes tell which dates
    // survived.
    const QVector<LineRecord> base = {
        {0, QStringLiteral("2024-04-03"), 1, QStringLiteral("CR"), {}, {}, {}},
        {1, QStringLiteral("2024-04-10"), 1, QStringLiteral("CR"), {}, {}, {}},
        {2, QStringLiteral("2024-04-28"), 1, QStringLiteral("CR"), {}, {}, {}},
    };
    struct Case {
        const char* name;
        Period user_from, user_to, detected_from, detected_to;
        QString from, to;
        QVector<int> kept; // line_index of the kept lines
    };
    const Period none;
    // For each end the user's date comes first, then the one the file states, then the lines' own.
    // Lines are dropped just when the user gave at least one end, but then both ends count: from 4
    // April with a stated end of 10 April, index 2 of the 28th goes too. With no user date, lines
    // outside the stated period stay.
    const Case cases[] = {
        {"stated period, lines outside kept", none, none, QStringLiteral("2024-04-05"), QStringLiteral("2024-04-20"),
         "2024-04-05", "2024-04-20", {0, 1, 2}},
        {"nothing stated: the lines' span", none, none, none, none, "2024-04-03", "2024-04-28", {0, 1, 2}},
        {"user start only, nothing stated", QStringLiteral("2024-04-10"), none, none, none, "2024-04-10", "2024-04-28",
         {1, 2}},
        {"user start, stated end", QStringLiteral("2024-04-04"), none, none, QStringLiteral("2024-04-10"), "2024-04-04",
         "2024-04-10", {1}},
        {"bounds are inside", QStringLiteral("2024-04-03"), QStringLiteral("2024-04-28"), none, none, "2024-04-03",
         "2024-04-28", {0, 1, 2}},
        {"empty texts count as absent", QStringLiteral(""), QStringLiteral(""), none, none, "2024-04-03", "2024-04-28",
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // resolve_period removes lines from the list it is given, so each case works on its own
        // copy.
        QVector<LineRecord> lines = base;
        const auto [from, to] = BankReconciler::resolve_period(lines, c.user_from, c.user_to, c.detected_from, c.detected_to);
        EXPECT_EQ(from, c.from) << c.name;
        EXPECT_EQ(to, c.to) << c.name;
        QVector<int> kept;
        for (const LineRecord& l : lines)
            kept.append(l.line_index);
        EXPECT_EQ(kept, c.kept) << c.name;
    }

    QVector<LineRecord> lines = base;
    // The last line is of 28 April, so a period from the 29th holds none. The refusal must come
    // before the list is changed, as the size check below shows.
    EXPECT_EQ(user_error_of([&] {
                  BankReconciler::resolve_period(lines, QStringLiteral("2024-04-29"), none, none,
                                                  QStringLiteral("2024-04-30"));
              }),
              QStringLiteral("No transaction rows fell within the selected period (29-Apr-2024 to 30-Apr-2024)."));
    EXPECT_EQ(lines.size(), 3) << "the list is left as it was";
    QVector<LineRecord> empty;
    // An empty list gets its own message: the trouble lies in the reading, and another period
    // would not help.
    EXPECT_EQ(user_error_of([&] {
                  BankReconciler::resolve_period(empty, QStringLiteral("2024-04-01"), QStringLiteral("2024-04-30"),
                                                  none, none);
              }),
              QStringLiteral("No transaction rows could be parsed."));
}

TEST_F(BankImportTest, ANarrowerUserPeriodStoresOnlyItsLinesWithTheirRunningNumbers)
{
    const QByteArray rows = "01/04/2024,a,A,,10.00\n"
                            "12/04/2024,b,,,20.00\n"
                            "20/04/2024,c,C,5.00,\n";
    // The full file ties: 1000 + 10 + 20 - 5 is 1025. A gap in this test therefore comes from the
    // period and not from the file.
    StatementImport r = request(write_statement(QStringLiteral("n.csv"), hdfc_head("1000.00", "1025.00"), rows));
    r.period_from = QStringLiteral("2024-04-10");
    r.period_to = QStringLiteral("2024-04-30");
    // Needed because the narrower period takes away a line that the stated closing includes.
    r.confirm_balance_mismatch = true;
    const qint64 id = reco->import_statement(r);
    const QVector<Row> lines = statement_lines(id);
    ASSERT_EQ(lines.size(), 2);
    // The line of 1 April had index 0. The others keep 1 and 2 and are not numbered again, so they
    // still point to their place in the file.
    EXPECT_EQ(lines[0].integer(u"line_index"), 1) << "gaps stay where lines were dropped";
    EXPECT_EQ(lines[1].integer(u"line_index"), 2);
    EXPECT_EQ(statement_row(id).text(u"period_from"), QStringLiteral("2024-04-10"));
    // 1000 + 20 - 5 is 1015 against the stated 1025.
    EXPECT_EQ(reco->last_balance_check->gap, -10.0) << "the dropped credit of 10 is missing";
    // The raw value is compared because text() might hide the difference between null and empty
    // text, and this test is about exactly that.
    EXPECT_EQ(lines[0].value(u"reference"), QVariant(QStringLiteral(""))) << "a missing reference is empty text";
}

TEST_F(BankImportTest, ReimportWithANewPeriodRedoesAutomaticMatchesOnly)
{
    // Five lines: 02 auto, 05 manual, 10 auto, 20 unmatched, 25 auto.
    const QByteArray rows = "02/04/2024,a,A,,100.00\n"
                            "05/04/2024,b,B,,200.00\n"
                            "10/04/2024,c,C,,300.00\n"
                            "20/04/2024,d,D,,400.00\n"
                            "25/04/2024,e,E,,500.00\n";
    const QString path = write_statement(QStringLiteral("p.csv"), hdfc_head("0.00", "1500.00"), rows);
    const qint64 b02 = receipt(QStringLiteral("2024-04-02"), 100.0);
    // Dated a day after its statement line and left out by the automatic matching, which pairs the
    // other three. That makes it the book line for the manual match below.
    const qint64 b05 = receipt(QStringLiteral("2024-04-06"), 200.0);
    const qint64 b10 = receipt(QStringLiteral("2024-04-10"), 300.0);
    const qint64 b25 = receipt(QStringLiteral("2024-04-25"), 500.0);
    const qint64 id = reco->import_statement(request(path));
    ASSERT_EQ(reco->auto_match(id).matched, 3);
    // Puts the line of 5 April in the state a user's own match would leave, so the test can tell
    // how the re-import treats the two kinds of match.
    set_state(line_id(id, 1), QStringLiteral("MANUAL_MATCHED"), b05);

    // The same period again, or none, changes nothing.
    StatementImport same = reopening(path);
    same.period_from = QStringLiteral("2024-04-01");
    same.period_to = QStringLiteral("2024-04-30");
    // Neither request changes the stored period, so the automatic matches must survive. Redoing
    // them would lose work for nothing.
    for (const StatementImport& again : {reopening(path), same}) {
        EXPECT_EQ(reco->import_statement(again), id);
        EXPECT_EQ(stmt_line(line_id(id, 0)).text(u"match_status"), QStringLiteral("AUTO_MATCHED"));
    }

    // A new end alone keeps the stored start: 25 falls out with its match,
    // 20 falls out unmatched, the rest of the automatic matches start over.
    StatementImport narrower = reopening(path);
    // Narrows the period to 1 to 15 April. The matched line of the 25th goes, and its book line
    // has to be released with it.
    narrower.period_to = QStringLiteral("2024-04-15");
    EXPECT_EQ(reco->import_statement(narrower), id);
    EXPECT_EQ(statement_row(id).text(u"period_from"), QStringLiteral("2024-04-01"));
    EXPECT_EQ(statement_row(id).text(u"period_to"), QStringLiteral("2024-04-15"));
    QStringList states;
    for (const Row& l : statement_lines(id))
        states << l.text(u"txn_date") + QLatin1Char(' ') + l.text(u"match_status");
    // The lines of the 2nd and the 10th are inside the new period but lose their automatic match,
    // so matching can run afresh on what is left. The manual one is untouched.
    EXPECT_EQ(states, QStringList({"2024-04-02 UNMATCHED", "2024-04-05 MANUAL_MATCHED", "2024-04-10 UNMATCHED"}));
    // The three receipts of the automatic matches are free again, whether their statement line was
    // dropped or merely reset.
    for (qint64 b : {b02, b10, b25})
        EXPECT_TRUE(book_line(b).is_null(u"cleared_date")) << b;
    // The clearing date is that of the statement line, 5 April, and not the receipt's own date of
    // 6 April.
    EXPECT_EQ(book_line(b05).text(u"cleared_date"), QStringLiteral("2024-04-05")) << "a user's match stays";
    EXPECT_TRUE(stmt_line(line_id(id, 0)).is_null(u"matched_voucher_line_id"));

    // Wider again: no line comes back, the period widens.
    StatementImport wider = reopening(path);
    wider.period_from = QStringLiteral("2024-03-01");
    wider.period_to = QStringLiteral("2024-05-31");
    // The dropped lines were deleted and the re-import does not read them back, so a wider period
    // changes the header and still leaves three lines.
    reco->import_statement(wider);
    EXPECT_EQ(statement_lines(id).size(), 3);
    EXPECT_EQ(statement_row(id).text(u"period_from"), QStringLiteral("2024-03-01"));

    // A user-resolved line outside the new period stays with its cleared line.
    StatementImport past_manual = reopening(path);
    // No end is given, so 31 May stays. The unmatched line of 2 April falls out, and the manual
    // match of the 5th is outside as well but is kept.
    past_manual.period_from = QStringLiteral("2024-04-08");
    reco->import_statement(past_manual);
    // The two that remain are the manual match of 5 April and the line of 10 April.
    EXPECT_EQ(statement_lines(id).size(), 2);
    EXPECT_EQ(book_line(b05).text(u"cleared_date"), QStringLiteral("2024-04-05"));
}

TEST_F(BankImportTest, RowsBecomeLineRecords)
{
    statements::StatementLine with_cells;
    with_cells.line_index = 4;
    with_cells.txn_date = QStringLiteral("2024-04-01");
    // 0.125 and the 0.375 below are exact in binary, so both are true halves at the second
    // decimal. Rounding to even takes one down to 0.12 and the other up to 0.38; rounding half up
    // would give 0.13 for the first.
    with_cells.amount = 0.125;
    with_cells.sign = QStringLiteral("CR");
    with_cells.raw_row = QStringList{QStringLiteral("01/04/2024"), QStringLiteral("Caf\u00e9")};
    statements::StatementLine bare = with_cells;
    bare.amount = 0.375;
    // Stands for a line that came without table cells, which is recorded as null and not as an
    // empty list.
    bare.raw_row.clear();
    const QVector<LineRecord> lines = BankReconciler::lines_from_parsed({with_cells, bare});
    ASSERT_EQ(lines.size(), 2);
    // The reader's own index of 4 is kept and not replaced by the position in the list.
    EXPECT_EQ(lines[0].line_index, 4);
    EXPECT_EQ(lines[0].amount, 0.12) << "half to even";
    EXPECT_EQ(lines[1].amount, 0.38);
    EXPECT_EQ(lines[0].raw_extracted, QStringLiteral("{\"raw_row\": [\"01/04/2024\", \"Caf\\u00e9\"]}"));
    EXPECT_EQ(lines[1].raw_extracted, QStringLiteral("{\"raw_row\": null}"));
    EXPECT_EQ(lines[1].narration, QString());
    // The comparison above cannot tell the two apart, because Qt treats a null QString and an
    // empty one as equal. A null one could reach the database as NULL.
    EXPECT_FALSE(lines[1].narration.isNull()) << "stored as empty text, not null";

    statements::StatementLine no_date = with_cells;
    // A line without a date cannot be placed in a period, so the conversion refuses it instead of
    // storing an empty date. The infinite amount below is refused in the same way.
    no_date.txn_date.clear();
    EXPECT_FALSE(user_error_of([&] { BankReconciler::lines_from_parsed({no_date}); }).isEmpty());
    statements::StatementLine infinite = with_cells;
    infinite.amount = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(user_error_of([&] { BankReconciler::lines_from_parsed({infinite}); }).isEmpty());
}

TEST_F(BankImportTest, DateAndAmountTexts)
{
    struct DateCase {
        const char* text;
        std::optional<QString> iso;
    };
    // Slashed dates are read day first, and month first when that is impossible: 03/04/2024 is 3
    // April, while 04/13/2024 can only be 13 April. Two-digit years fall in either century, 24
    // giving 2024 and 69 giving 1969. The text has to be a date from end to end, apart from blanks
    // around it, and has to exist: 31 April gives no value.
    const DateCase dates[] = {
        {"2024-04-03", QStringLiteral("2024-04-03")},
        {"03/04/2024", QStringLiteral("2024-04-03")},
        {"13/04/2024", QStringLiteral("2024-04-13")},
        {"04/13/2024", QStringLiteral("2024-04-13")},
        {"03-04-24", QStringLiteral("2024-04-03")},
        {"03/04/69", QStringLiteral("1969-04-03")},
        {"03-apr-2024", QStringLiteral("2024-04-03")},
        {"3 APRIL 2024", QStringLiteral("2024-04-03")},
        {"23-Jan-15", QStringLiteral("2015-01-23")},
        {"05 April 24", QStringLiteral("2024-04-05")},
        {"03  Apr   2024", QStringLiteral("2024-04-03")},
        {"  2024/04/03  ", QStringLiteral("2024-04-03")},
        {"31/04/2024", std::nullopt},
        {"", std::nullopt},
        {"2024-04-03 extra", std::nullopt},
    };
    for (const DateCase& c : dates)
        EXPECT_EQ(_parse_date(QString::fromLatin1(c.text)), c.iso) << c.text;
    // An absent text gives an absent date, the same answer as for one that cannot be read.
    EXPECT_EQ(_parse_date(std::nullopt), std::nullopt);

    struct AmountCase {
        // A QVariant, because a cell may arrive as text, as a number or as nothing at all.
        QVariant raw;
        std::optional<double> value;
    };
    // Currency marks, grouping commas and a trailing Cr or Dr are taken off, and 1,25,000.50
    // becomes 125000.5. A leading minus is kept. What remains must be one complete number: "12 34"
    // and "5-3" give no value instead of a guess, and so does "-" with no digits.
    const AmountCase amounts[] = {
        {QStringLiteral("\u20b9 1,25,000.50"), 125000.5},
        {QStringLiteral("500.00 Cr"), 500.0},
        {QStringLiteral("250 Dr"), 250.0},
        {QStringLiteral("-75.25"), -75.25},
        {QStringLiteral("(1,000.00)"), 1000.0},
        {QStringLiteral("Rs. 500.00"), 500.0},
        {QStringLiteral("1e308x"), std::nullopt},
        {QStringLiteral("12 34"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("5-3"), std::nullopt},
        {QVariant(), std::nullopt},
        {QVariant(12.5), 12.5},
    };
    for (const AmountCase& c : amounts)
        EXPECT_EQ(_parse_amount(c.raw), c.value) << c.raw.toString().toStdString();
}

TEST_F(BankImportTest, ImportRunsOnAWorkerWithThatThreadsConnection)
{
    // Building a reconciler opens nothing (its session comes with a chart
    // and an engine made already).
    const QString fresh = env.path(QStringLiteral("fresh.db"));
    // A path at which no file exists yet. Opening a connection would create the file, so its
    // absence below shows that building the reconciler touched nothing.
    const Database unopened = Database::at_path(fresh);
    const CompanySession session(unopened, 1, std::make_shared<AccountTree>(unopened, 1),
                                 std::make_shared<VoucherEngine>(*db, company, clerk), clerk);
    const BankReconciler untouched(session);
    EXPECT_FALSE(QFile::exists(fresh));

    // Built on this thread, importing and pairing on a worker, as the import
    // screen does; read back here.
    const qint64 book = receipt(QStringLiteral("2024-04-01"), 1000.0);
    const QString path = write_statement(QStringLiteral("w.csv"), hdfc_head(), APRIL_ROWS);
    // The worker writes these three and this thread reads them after join(), which orders the
    // accesses, so no lock is needed.
    qint64 id = 0;
    AutoMatchResult result;
    QString error;
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the whole program. It is caught here
        // and handed over as text, so the test can fail with a message.
        try {
            id = reco->import_statement(request(path));
            result = reco->auto_match(id);
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        // Called on the worker so that it closes the connection this thread opened. It stands
        // after the try block and so runs as well when an exception was caught.
        db->close();
    });
    worker.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(result.matched, 1);
    // Read on the main thread after the worker closed its connection, so the match can be seen
    // here just because it was really written to the database.
    const QVector<Row> matched = reco->matched_lines(id);
    ASSERT_EQ(matched.size(), 1);
    EXPECT_EQ(matched[0].integer(u"matched_voucher_line_id"), book);
}
