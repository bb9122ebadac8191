/*
 * Sets up a company with two bank ledgers and a clerk, then lets tests build both sides of a bank
 * reconciliation. The book side comes from receipt and payment, which post vouchers and return the
 * id of the voucher line on the bank ledger. The statement side is either a CSV or OFX file, whose
 * path goes through request into the reconciler's import, or rows handed straight to
 * persist_statement by stored_statement. The row readers and set_state work on the ids these steps
 * return. SetUp has to run first, since the helpers rely on the ledger ids, the clerk and the
 * reconciler it fills in.
 */
#pragma once
// A company with two bank ledgers, a clerk who may edit accounts, vouchers
// posted through the posting engine, and bank statements written as CSV
// files for the real statement reader.

#include "core/reconciliation/bank_reconciliation.h"
#include "tests/core/books/voucher_fixture.h"

#include <QCryptographicHash>

#include <memory>
#include <optional>

// Ledger arguments in the helpers default to 0, which stands for the HDFC ledger; pass sbi to work
// on the second one.
class ReconciliationFixture : public VoucherFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use its db and company.
        VoucherFixture::SetUp();
        AccountTree tree(*db, company);
        LedgerFields hdfc_fields;
        hdfc_fields.is_bank = true;
        hdfc_fields.bank_name = QStringLiteral("HDFC Bank");
        // The last four digits are the 5678 that hdfc_head prints after its mask, and the OFX
        // helpers write the number out in full. Change it in those places together, or the files
        // no longer name this ledger's account.
        hdfc_fields.account_number = QStringLiteral("50100012345678");
        hdfc = tree.add_ledger(QStringLiteral("HDFC Current A/c"), QStringLiteral("Bank Accounts"), hdfc_fields);
        // This ledger is a bank ledger without a bank name or account number, so a statement's
        // head has nothing on it to agree or disagree with.
        LedgerFields sbi_fields;
        sbi_fields.is_bank = true;
        sbi = tree.add_ledger(QStringLiteral("SBI Savings"), QStringLiteral("Bank Accounts"), sbi_fields);
        // The user row is inserted before the Actor is made, because the Actor carries the id the
        // database gave.
        clerk_id = add_user(company, QStringLiteral("clerk"));
        clerk = Actor{clerk_id, QStringLiteral("clerk"), {QStringLiteral("edit_accounts")}};
        // Built last: the session is opened for the clerk, whose one listed permission is
        // edit_accounts.
        reco = std::make_unique<bank_reco::BankReconciler>(session_for(clerk));
    }

    // Adds a user to whichever company is named, so a test can also have a user outside the
    // fixture's own company.
    qint64 add_user(qint64 in_company, const QString& name)
    {
        Transaction tx(*db);
        // The id is taken from the insert's own result, inside the transaction, so no second
        // lookup by name is needed.
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO users (company_id, username, password) VALUES (?, ?, 'x')"),
                                     {in_company, name})
                              .lastrowid();
        tx.commit();
        return id;
    }

    // A bank CSV: the head text above the table, then the rows
    // ("dd/mm/yyyy,narration,reference,withdrawal,deposit").
    QString write_statement(const QString& name, const QByteArray& head, const QByteArray& rows) const
    {
        // The pieces are joined as they stand. A head that is not empty must end with a newline,
        // or the column titles run on from its last line, and each row brings its own newline too.
        return env.write_file(name, head + "Date,Narration,Chq./Ref.No.,Withdrawal Amt.,Deposit Amt.\n" + rows);
    }

    // The head of an HDFC statement of April 2024 for the fixture's account.
    static QByteArray hdfc_head(const QByteArray& opening = "1000.00", const QByteArray& closing = "1500.00")
    {
        // The default balances agree with the two lines of april_ofx: 1000.00 opening + 1000.00 in
        // - 500.00 out = 1500.00 closing. A test with other rows passes its own figures, as
        // 1000.00 and 1300.00 for deposits of 100 and 200.
        return "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/04/2024 to 30/04/2024\nOpening Balance "
               + opening + "\nClosing Balance " + closing + "\n";
    }

    // The April statement of hdfc_head's account as an OFX download: the
    // lines "01/04/2024 Salary credit 1000 in" and "05/04/2024 Rent paid 500
    // out", and no balance unless `ledger_balance` is given (set after the
    // statement's end tag, as some banks write it).
    QString april_ofx(const QString& name, const QByteArray& ledger_balance = {}) const
    {
        // An empty argument leaves the whole balance block out, which is different from a balance
        // of zero: for that, pass "0.00".
        const QByteArray balance =
            ledger_balance.isEmpty() ? QByteArray() : "<LEDGERBAL>\n<BALAMT>" + ledger_balance + "\n</LEDGERBAL>\n";
        // Money out is told by a negative TRNAMT, so the rent is -500.00. The value tags are left
        // unclosed, as the SGML form of OFX allows.
        return env.write_file(name, "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX>\n<SIGNONMSGSRSV1><SONRS><FI>\n<ORG>HDFC Bank\n"
                                    "</FI></SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS><STMTRS>\n<BANKACCTFROM>\n"
                                    "<ACCTID>50100012345678\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240401\n"
                                    "<DTEND>20240430\n<STMTTRN>\n<DTPOSTED>20240401\n<TRNAMT>1000.00\n<NAME>SALARY\n"
                                    "</STMTTRN>\n<STMTTRN>\n<DTPOSTED>20240405\n<TRNAMT>-500.00\n<NAME>RENT\n"
                                    "</STMTTRN>\n</BANKTRANLIST>\n</STMTRS>\n" + balance
                                    + "</STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n");
    }

    // A download of three accounts' April statements, as a bank writes one:
    // a savings account with no transaction, the current account of
    // april_ofx with its two lines, and a credit card with one purchase.
    QString three_accounts_ofx(const QString& name, const QByteArray& savings = "000111222") const
    {
        // Builds one account's block. Here the balance sits inside STMTRS, whereas april_ofx puts
        // it after the end tag.
        const auto account = [](const QByteArray& id, const QByteArray& transactions,
                                const QByteArray& balance) -> QByteArray {
            return "<STMTRS>\n<CURDEF>INR\n<BANKACCTFROM>\n<BANKID>HDFC0000001\n<ACCTID>" + id
                   + "\n<ACCTTYPE>SAVINGS\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240401\n<DTEND>20240430\n"
                   + transactions + "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>" + balance
                   + "\n<DTASOF>20240430\n</LEDGERBAL>\n</STMTRS>\n";
        };
        // The same two movements as april_ofx. They add up to +500, so the 1500.00 balance given
        // below implies an opening balance of 1000.
        const QByteArray current_lines = "<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20240401\n<TRNAMT>1000.00\n<NAME>SALARY\n"
                                         "</STMTTRN>\n<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240405\n<TRNAMT>-500.00\n"
                                         "<NAME>RENT\n</STMTTRN>\n";
        QByteArray card = account("4111XXXXXXXX1111",
                                  "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240412\n<TRNAMT>-2300.50\n<FITID>K1\n"
                                  "<NAME>CARD PURCHASE\n</STMTTRN>\n",
                                  "-2300.50");
        // The helper writes bank account tags, so the card's block is renamed to the credit card
        // ones afterwards.
        card.replace("<STMTRS>", "<CCSTMTRS>").replace("</STMTRS>", "</CCSTMTRS>");
        // Leaving the "<" out of the pattern lets one replacement change both the opening and the
        // closing tag.
        card.replace("BANKACCTFROM>", "CCACCTFROM>");
        // The fixture's account is the second of the three, so code that simply takes the first
        // statement in the file gets the savings account instead.
        return env.write_file(
            name, "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<SIGNONMSGSRSV1><SONRS><FI>\n<ORG>HDFC Bank\n"
                  "</FI></SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n"
                  + account(savings, "", "250.00") + "</STMTTRNRS>\n<STMTTRNRS>\n<TRNUID>2\n"
                  + account("50100012345678", current_lines, "1500.00")
                  + "</STMTTRNRS>\n</BANKMSGSRSV1>\n<CREDITCARDMSGSRSV1>\n<CCSTMTTRNRS>\n<TRNUID>3\n" + card
                  + "</CCSTMTTRNRS>\n</CREDITCARDMSGSRSV1>\n</OFX>\n");
    }

    // Gives the digest as 64 lower-case hex digits, for comparing with a stored file hash.
    static QString sha256_of(const QByteArray& bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // Sets just the ledger and the path; the remaining fields keep the defaults of
    // StatementImport, and a test changes them on the returned value.
    bank_reco::StatementImport request(const QString& path, qint64 ledger = 0) const
    {
        bank_reco::StatementImport r;
        r.bank_ledger_id = ledger ? ledger : hdfc;
        r.file_path = path;
        return r;
    }

    // Posts a receipt into (dr) or a payment out of (cr) a bank ledger and
    // returns the bank ledger's voucher line.
    qint64 receipt(const QString& date, double amount, qint64 bank_ledger = 0)
    {
        // Posted as the clerk, against the debtor. The default ledger is worked out again for the
        // lookup, so the line returned is on the same bank ledger the voucher was posted to.
        auto e = engine(clerk_id);
        return bank_line_of(e->post(e->build_receipt(date, debtor, bank_ledger ? bank_ledger : hdfc, amount)),
                            bank_ledger ? bank_ledger : hdfc);
    }
    qint64 payment(const QString& date, double amount, qint64 bank_ledger = 0)
    {
        auto e = engine(clerk_id);
        // The other side here is rent, where receipt uses the debtor.
        return bank_line_of(e->post(e->build_payment(date, rent, bank_ledger ? bank_ledger : hdfc, amount, {}, {}, false)),
                            bank_ledger ? bank_ledger : hdfc);
    }
    // MIN picks the earliest line if the voucher has several on that ledger. With none it yields
    // NULL, which is returned as 0.
    qint64 bank_line_of(const PostedVoucher& v, qint64 bank_ledger) const
    {
        return scalar(QStringLiteral("SELECT MIN(id) FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                      {v.voucher_id, bank_ledger})
            .toLongLong();
    }
    // The way back from a line id, as receipt and payment return it, to the voucher that holds it.
    qint64 voucher_of(qint64 voucher_line) const
    {
        return scalar(QStringLiteral("SELECT voucher_id FROM voucher_lines WHERE id = ?"), {voucher_line}).toLongLong();
    }

    // The id must belong to a stored statement, since the fetched result is dereferenced at once.
    // The same holds for stmt_line and book_line.
    Row statement_row(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM bank_statements WHERE id = ?"), {id}).fetchone();
    }
    // Sorted by running number, so for a statement from stored_statement the position in the
    // result equals line_index.
    QVector<Row> statement_lines(qint64 statement) const
    {
        return db->execute(QStringLiteral("SELECT * FROM bank_statement_lines WHERE statement_id = ? ORDER BY line_index"),
                           {statement})
            .rows();
    }
    Row stmt_line(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM bank_statement_lines WHERE id = ?"), {id}).fetchone();
    }
    // Shows the book side of a match: cleared_date and bank_statement_line_id are columns of this
    // row.
    Row book_line(qint64 id) const
    {
        return *db->execute(QStringLiteral("SELECT * FROM voucher_lines WHERE id = ?"), {id}).fetchone();
    }
    // The id of the statement line with that running number.
    qint64 line_id(qint64 statement, int line_index) const
    {
        return scalar(QStringLiteral("SELECT id FROM bank_statement_lines WHERE statement_id = ? AND line_index = ?"),
                      {statement, line_index})
            .toLongLong();
    }

    // A statement stored straight through the store step: lines given as
    // (date, amount, sign), numbered from 0.
    struct LineSpec {
        // Plain C strings let a test write its lines as a short braced list; stored_statement
        // turns them into QString. The direction is given by sign, apart from the amount.
        const char* date;
        double amount;
        const char* sign;
    };
    // Skips the file reader, so a test decides the exact lines. The hash is a plain label here;
    // pass different ones when two statements should count as different files.
    qint64 stored_statement(const QVector<LineSpec>& specs, const QString& from = QStringLiteral("2024-04-01"),
                            const QString& to = QStringLiteral("2024-04-30"), qint64 ledger = 0,
                            const QString& hash = QStringLiteral("h"))
    {
        QVector<bank_reco::LineRecord> lines;
        for (const LineSpec& s : specs) {
            bank_reco::LineRecord r;
            // Taken before the append, so three specs are numbered 0, 1 and 2.
            r.line_index = int(lines.size());
            r.txn_date = QString::fromLatin1(s.date);
            r.amount = s.amount;
            r.sign = QString::fromLatin1(s.sign);
            // Well-formed JSON with a null row, as no file row stands behind these lines.
            r.raw_extracted = QStringLiteral("{\"raw_row\": null}");
            lines.append(r);
        }
        return reco->persist_statement(header(ledger ? ledger : hdfc, hash, from, to), lines);
    }

    // Dates are in ISO form, unlike the day-first dates of the CSV files.
    static bank_reco::StatementHeader header(qint64 ledger, const QString& hash,
                                             const QString& from = QStringLiteral("2024-04-01"),
                                             const QString& to = QStringLiteral("2024-04-30"))
    {
        bank_reco::StatementHeader h;
        h.bank_ledger_id = ledger;
        h.file_name = QStringLiteral("s.csv");
        h.file_hash = hash;
        h.period_from = from;
        h.period_to = to;
        h.import_method = QStringLiteral("LOCAL");
        h.raw_meta = QStringLiteral("{}");
        return h;
    }

    // A journal line of another company that names `ledger` of this one.
    void foreign_line_on(qint64 ledger, const QString& date, double amount)
    {
        // The journal is first posted properly between the other company's own ledgers, and one of
        // its lines is moved afterwards.
        const qint64 other_company = new_company(QStringLiteral("Elsewhere CHS"));
        VoucherEngine other_engine(*db, other_company, Actor::books_owner());
        const qint64 other_cash = id_of(QStringLiteral("Cash"), other_company);
        // The cash side is the credit, so the line that ends up on `ledger` is a credit of
        // `amount`.
        const PostedVoucher foreign = other_engine.post(
            draft(QStringLiteral("JOURNAL"), date, {dr(id_of(QStringLiteral("Rent"), other_company), amount), cr(other_cash, amount)}));
        // The condition on other_cash moves that one side; the Rent line stays with the other
        // company's ledger.
        exec(QStringLiteral("UPDATE voucher_lines SET ledger_id = ? WHERE voucher_id = ? AND ledger_id = ?"),
             {ledger, foreign.voucher_id, other_cash});
    }

    // Sets a statement line's state as another operation would have left it.
    void set_state(qint64 line, const QString& state, std::optional<qint64> book = std::nullopt)
    {
        // Without `book` the statement line's link is set to NULL, and no voucher line is touched.
        exec(QStringLiteral("UPDATE bank_statement_lines SET match_status = ?, matched_voucher_line_id = ? WHERE id = ?"),
             {state, book ? QVariant(*book) : QVariant(), line});
        // A match is recorded on both rows, so the voucher line gets the link back and takes the
        // statement line's date as its cleared date.
        if (book)
            exec(QStringLiteral("UPDATE voucher_lines SET cleared_date = (SELECT txn_date FROM bank_statement_lines "
                                "WHERE id = ?), bank_statement_line_id = ? WHERE id = ?"),
                 {line, line, *book});
    }

    // Zero until SetUp has run.
    qint64 hdfc = 0, sbi = 0, clerk_id = 0;
    Actor clerk;
    // Members of this class are destroyed before those of the base, so the reconciler goes before
    // anything the base still holds.
    std::unique_ptr<bank_reco::BankReconciler> reco;
};
