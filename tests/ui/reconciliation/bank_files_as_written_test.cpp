// Bank statements as the banks and programs that write them write them, each
// file made here and dropped on the bank reconciliation page, its questions
// answered: a side column beside a single amount, currency marks and signs
// in a one-sided column, dates with a month name and a two-digit year, an
// empty date column beside a filled one, workbooks as strict Open XML and
// other writers package them, and OFX downloads with comments or the cash of
// an investment account.

#include "tests/support/qstring_print.h"
#include "tests/support/zip_fixture.h"
#include "tests/ui/reconciliation/bank_page_support.h"

#include <string>
#include <vector>

namespace {

// The head of an April 2024 statement of the fixture's HDFC account, with
// no balance of its own: the rows' running balance, where they print one,
// gives it.
const QByteArray HEAD = "HDFC Bank Ltd\nA/c No: XXXX5678\nStatement period 01/04/2024 to 30/04/2024\n";

// ---- workbooks, part by part

const std::string MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string PKG_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string STRICT_NS = "http://purl.oclc.org/ooxml/spreadsheetml/main";
const std::string STRICT_REL_NS = "http://purl.oclc.org/ooxml/officeDocument/relationships";

std::string text_cell(const std::string& ref, const std::string& text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::string number_cell(const std::string& ref, const std::string& v)
{
    return "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
}

// The statement every workbook below holds: HEAD's lines, a header row and
// two rows, salary in and maintenance out, dates as `date_cell` writes them
// and `extra` at the end of each row (a writer's empty styled cells).
std::string statement_rows(const std::function<std::string(const std::string&, const std::string&)>& date_cell,
                           const std::string& extra = {})
{
    const auto row = [&](int r, const std::string& cells) {
        return "<row r=\"" + std::to_string(r) + "\">" + cells + extra + "</row>";
    };
    return row(1, text_cell("A1", "HDFC Bank Ltd")) + row(2, text_cell("A2", "A/c No: XXXX5678"))
           + row(3, text_cell("A3", "Statement period 01/04/2024 to 30/04/2024"))
           + row(4, text_cell("A4", "Date") + text_cell("B4", "Narration") + text_cell("C4", "Debit")
                        + text_cell("D4", "Credit") + text_cell("E4", "Balance"))
           + row(5, date_cell("A5", "2024-04-02") + text_cell("B5", "SALARY APRIL") + number_cell("D5", "25000")
                        + number_cell("E5", "35000"))
           + row(6, date_cell("A6", "2024-04-05") + text_cell("B6", "SOCIETY MAINTENANCE") + number_cell("C6", "18000")
                        + number_cell("E6", "17000"));
}

std::string text_date(const std::string& ref, const std::string& iso)
{
    return text_cell(ref, iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4));
}

std::string worksheet(const std::string& ns, const std::string& rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet xmlns=\"" + ns
           + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

std::string relationships(const std::string& rels)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships xmlns=\"" + PKG_NS + "\">"
           + rels + "</Relationships>";
}

std::string relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

std::string workbook_part(const std::string& ns, const std::string& rel_ns)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\""
           + rel_ns + "\"><sheets><sheet name=\"Statement\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// The parts of a one-sheet workbook as Excel places them, `rows` in the sheet.
zip_fixture::Parts excel_package(const std::string& rows, const std::string& styles = {})
{
    zip_fixture::Parts parts{
        {"_rels/.rels", relationships(relationship("rId1", REL_NS + "/officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml", workbook_part(MAIN_NS, REL_NS)},
        {"xl/_rels/workbook.xml.rels",
         relationships(relationship("rId1", REL_NS + "/worksheet", "worksheets/sheet1.xml")
                       + (styles.empty() ? std::string() : relationship("rId2", REL_NS + "/styles", "styles.xml")))},
        {"xl/worksheets/sheet1.xml", worksheet(MAIN_NS, rows)}};
    if (!styles.empty())
        parts["xl/styles.xml"] = styles;
    return parts;
}

// Excel's "Strict Open XML Spreadsheet": the strict namespaces, and dates
// kept as ISO text in cells of type "d".
zip_fixture::Parts strict_package()
{
    const std::string rows = statement_rows([](const std::string& ref, const std::string& iso) {
        return "<c r=\"" + ref + "\" s=\"1\" t=\"d\"><v>" + iso + "T00:00:00</v></c>";
    });
    const std::string styles = "<styleSheet xmlns=\"" + STRICT_NS + "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                               "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    return {{"_rels/.rels", relationships(relationship("rId1", STRICT_REL_NS + "/officeDocument", "xl/workbook.xml"))},
            {"xl/workbook.xml", workbook_part(STRICT_NS, STRICT_REL_NS)},
            {"xl/_rels/workbook.xml.rels",
             relationships(relationship("rId1", STRICT_REL_NS + "/worksheet", "worksheets/sheet1.xml")
                           + relationship("rId2", STRICT_REL_NS + "/styles", "styles.xml"))},
            {"xl/worksheets/sheet1.xml", worksheet(STRICT_NS, rows)},
            {"xl/styles.xml", styles}};
}

// A statement saved with its formatting carried to the sheet's last column:
// each row ends in empty styled cells out to XFD, as Gnumeric and a bank's
// template write them.
zip_fixture::Parts formatted_to_xfd_package()
{
    const std::string styles = "<styleSheet xmlns=\"" + MAIN_NS + "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                               "<xf numFmtId=\"0\" fillId=\"1\" applyFill=\"1\"/></cellXfs></styleSheet>";
    return excel_package(statement_rows(text_date, "<c r=\"F1\" s=\"1\"/><c r=\"IW1\" s=\"1\"/><c r=\"XFD1\" s=\"1\"/>"),
                         styles);
}

// Part names written with "\" between folders, as some writers on Windows
// write the entries of the archive.
zip_fixture::Parts backslashed_package()
{
    zip_fixture::Parts out;
    for (const auto& [name, body] : excel_package(statement_rows(text_date))) {
        std::string windows = name;
        std::replace(windows.begin(), windows.end(), '/', '\\');
        out[windows] = body;
    }
    return out;
}

// The workbook at the package's root, where its _rels/.rels points.
zip_fixture::Parts root_workbook_package()
{
    return {{"_rels/.rels", relationships(relationship("rId1", REL_NS + "/officeDocument", "/workbook.xml"))},
            {"workbook.xml", workbook_part(MAIN_NS, REL_NS)},
            {"_rels/workbook.xml.rels", relationships(relationship("rId1", REL_NS + "/worksheet", "sheet1.xml"))},
            {"sheet1.xml", worksheet(MAIN_NS, statement_rows(text_date))}};
}

// ---- OFX downloads

QByteArray ofx_download(const QByteArray& messages)
{
    return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nCHARSET:1252\n\n<OFX>\n<SIGNONMSGSRSV1><SONRS><FI>\n<ORG>HDFC Bank\n"
           "</FI></SONRS></SIGNONMSGSRSV1>\n"
           + messages + "</OFX>\n";
}

QByteArray ofx_transaction(const char* type, const char* date, const char* amount, const char* id, const char* name)
{
    return QByteArray("<STMTTRN>\n<TRNTYPE>") + type + "\n<DTPOSTED>" + date + "\n<TRNAMT>" + amount + "\n<FITID>" + id
           + "\n<NAME>" + name + "\n</STMTTRN>\n";
}

QByteArray ofx_bank_statement(const QByteArray& transactions)
{
    return "<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STMTRS>\n<CURDEF>INR\n<BANKACCTFROM>\n<BANKID>HDFC0000001\n"
           "<ACCTID>50100012345678\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240401\n"
           "<DTEND>20240430\n"
           + transactions + "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n";
}

const QByteArray COMMENTED_TRANSACTION = "<!-- test entry, not posted\n"
                                         + ofx_transaction("DEBIT", "20240424", "-90.00", "T9", "TEST ENTRY")
                                         + "-->\n";

} // namespace

class BankFilesAsWrittenTest : public BankPageTest {
protected:
    // The stored lines of the statement under review, as "2024-04-02 CR
    // 25000.00"; none when nothing was stored.
    QStringList stored_lines(const BankReconciliationPage& p) const
    {
        QStringList out;
        if (!p.current_statement_id)
            return out;
        for (const Row& r : statement_lines(*p.current_statement_id))
            out << QStringLiteral("%1 %2 %3")
                       .arg(r.text(u"txn_date"), r.text(u"sign"), QString::number(r.real(u"amount"), 'f', 2));
        return out;
    }

    // Drops `path` on a new page set to HDFC's April, answering `answers`;
    // the lines stored.
    QStringList import_through_page(const QString& path)
    {
        exec(QStringLiteral("DELETE FROM bank_statement_lines"));
        exec(QStringLiteral("DELETE FROM bank_statements"));
        asked.clear();
        auto p = make_page();
        pick_hdfc_april(*p);
        drop_and_settle(*p, path);
        return stored_lines(*p);
    }
};

// Each file is read on the side its writer puts each row's money; a row
// whose money can be read two ways is left out and named, never guessed.
TEST_F(BankFilesAsWrittenTest, EachRowTakesTheSideItsWriterGivesIt)
{
    struct Case {
        const char* writer;
        QString path;
        QStringList lines;
        // The rows named in the "Rows left out" box; none: no box at all.
        QStringList left_out;
    };
    const QStringList salary_and_maintenance{QStringLiteral("2024-04-02 CR 25000.00"),
                                             QStringLiteral("2024-04-05 DR 18000.00")};
    const std::vector<Case> cases = {
        // A personal-finance program's export: every amount positive, its
        // side in "Transaction Type"; the statement's balances say which.
        {"Transaction Type debit/credit",
         env.write_file("pfm.csv", HEAD + "Opening Balance 10000.00\nClosing Balance 17000.00\n"
                                          "Date,Description,Amount,Transaction Type\n"
                                          "02/04/2024,SALARY APRIL,25000.00,credit\n"
                                          "05/04/2024,SOCIETY MAINTENANCE,18000.00,debit\n"),
         salary_and_maintenance,
         {}},
        // An Indian bank's export: DR and CR beside the amount and the balance.
        {"Dr / Cr beside Amount and Balance",
         env.write_file("drcr.csv", HEAD + "Txn Date,Narration,Chq/Ref No,Amount,Dr / Cr,Balance\n"
                                           "02/04/2024,UPI MAINTENANCE A-101,UPI1,\"3,500.00\",CR,\"28,500.00\"\n"
                                           "08/04/2024,NEFT PLUMBING CONTRACTOR,N2,\"18,000.00\",DR,\"10,500.00\"\n"),
         {QStringLiteral("2024-04-02 CR 3500.00"), QStringLiteral("2024-04-08 DR 18000.00")},
         {}},
        // No balance anywhere to catch a wrong side.
        {"D/C without a balance",
         env.write_file("dc.csv", HEAD + "Date,Particulars,Amount,D/C\n"
                                         "03/04/2024,CHEQUE 000123 PLUMBER,\"1,200.00\",D\n"
                                         "09/04/2024,CASH DEPOSIT,\"5,000.00\",C\n"),
         {QStringLiteral("2024-04-03 DR 1200.00"), QStringLiteral("2024-04-09 CR 5000.00")},
         {}},
        // A side column against the amount's own sign.
        {"side against sign",
         env.write_file("against.csv", HEAD + "Date,Narration,Amount,Dr/Cr\n"
                                              "02/04/2024,UPI RECEIPT,-2000.00,CR\n"
                                              "06/04/2024,ATM WITHDRAWAL,-500.00,DR\n"),
         {QStringLiteral("2024-04-06 DR 500.00")},
         {QStringLiteral("Row 5 (02-Apr-2024): the side cell \"CR\" disagrees with the amount cell \"-2000.00\"")}},
        // A converter that writes the rupee sign where the bank printed "Rs.".
        {"currency mark before a point, a sign in the withdrawal column",
         env.write_file("marks.csv", HEAD + "Date,Narration,Withdrawal Amt.,Deposit Amt.\n"
                                            "02/04/2024,WATER TANKER,\u20B9.750,\n"
                                            "04/04/2024,CHEQUE RETURN,Rs.-500,\n"
                                            "07/04/2024,OFFICE TEA,\u20B9.75,\n"),
         {QStringLiteral("2024-04-02 DR 750.00")},
         {QStringLiteral("Row 6 (04-Apr-2024): the debit cell \"Rs.-500\" can be read as a debit or as a credit"),
          QStringLiteral("Row 7 (07-Apr-2024): the debit cell \"\u20B9.75\" can be read as rupees or as paise")}},
        {"DD-Mon-YY dates",
         env.write_file("sbi.csv", HEAD + "Txn Date,Value Date,Description,Ref No./Cheque No.,Debit,Credit,Balance\n"
                                          "05-Apr-24,05-Apr-24,BY TRANSFER-NEFT MAINTENANCE,N1,,\"4,000.00\",\"14,000.00\"\n"
                                          "23-Apr-24,23-Apr-24,TO CHQ 000124,124,\"1,500.00\",,\"12,500.00\"\n"),
         {QStringLiteral("2024-04-05 CR 4000.00"), QStringLiteral("2024-04-23 DR 1500.00")},
         {}},
        {"empty Value Date beside Booking Date",
         env.write_file("booking.csv", HEAD + "Booking Date,Value Date,Description,Debit,Credit,Balance\n"
                                              "02/04/2024,,SALARY,,\"1,000.00\",\"11,000.00\"\n"
                                              "05/04/2024,,RENT,500.00,,\"10,500.00\"\n"),
         {QStringLiteral("2024-04-02 CR 1000.00"), QStringLiteral("2024-04-05 DR 500.00")},
         {}},
        {"strict Open XML, dates of type d", zip_fixture::write(env.path("strict.xlsx"), strict_package()),
         salary_and_maintenance, {}},
        {"formatted to XFD", zip_fixture::write(env.path("xfd.xlsx"), formatted_to_xfd_package()),
         salary_and_maintenance, {}},
        {"part names with backslashes", zip_fixture::write(env.path("backslash.xlsx"), backslashed_package()),
         salary_and_maintenance, {}},
        {"workbook at the root", zip_fixture::write(env.path("root.xlsx"), root_workbook_package()),
         salary_and_maintenance, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        const QStringList lines = import_through_page(c.path);
        EXPECT_EQ(lines, c.lines);
        if (c.left_out.isEmpty()) {
            EXPECT_TRUE(asked.isEmpty()) << titles().join(u'|').toStdString() << ": "
                                         << (asked.isEmpty() ? std::string() : asked[0].text.toStdString() + " / "
                                                                                   + asked[0].informative.toStdString());
            continue;
        }
        EXPECT_EQ(titles(), QStringList{QStringLiteral("Rows left out")})
            << (asked.isEmpty() ? std::string() : asked[0].text.toStdString());
        if (asked.isEmpty())
            continue;
        QStringList named = asked[0].text.split(u'\n').mid(1);
        for (QString& row : named)
            row = row.trimmed();
        EXPECT_EQ(named, c.left_out);
    }
}

// Comments in an OFX download are no data, and an investment account's
// statement of cash rows alone is a bank statement.
TEST_F(BankFilesAsWrittenTest, OfxCommentsAreNoDataAndInvestmentCashIsRead)
{
    const QByteArray two = ofx_transaction("CREDIT", "20240402", "25000.00", "T1", "SALARY APRIL")
                           + ofx_transaction("DEBIT", "20240405", "-18000.00", "T2", "SOCIETY MAINTENANCE");
    // A test entry a bank's system left commented out among the rows.
    EXPECT_EQ(import_through_page(env.write_file(
                  "commented.ofx", ofx_download(ofx_bank_statement(two + COMMENTED_TRANSACTION)))),
              (QStringList{QStringLiteral("2024-04-02 CR 25000.00"), QStringLiteral("2024-04-05 DR 18000.00")}));
    EXPECT_TRUE(asked.isEmpty()) << titles().join(u'|').toStdString();

    // The whole account block inside a comment: nothing to import.
    answers = {QStringLiteral("Cancel")};
    EXPECT_EQ(import_through_page(env.write_file(
                  "all_commented.ofx",
                  ofx_download("<!--\n" + ofx_bank_statement(ofx_transaction("DEBIT", "20240424", "-90.00", "T9",
                                                                             "TEST ENTRY"))
                               + "-->\n"))),
              QStringList());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Local parse failed")});
    if (!asked.isEmpty())
        EXPECT_TRUE(
            asked[0].informative.startsWith(QStringLiteral("No <STMTTRN> transactions found in the OFX/QFX file.")))
            << asked[0].informative.toStdString();

    // A brokerage's cash account: a cheque and a deposit, no trade, no position.
    const QByteArray cash =
        "<INVSTMTMSGSRSV1>\n<INVSTMTTRNRS>\n<TRNUID>1\n<INVSTMTRS>\n<DTASOF>20240430\n<CURDEF>INR\n<INVACCTFROM>\n"
        "<BROKERID>broker.example\n<ACCTID>50100012345678\n</INVACCTFROM>\n<INVTRANLIST>\n<DTSTART>20240401\n"
        "<DTEND>20240430\n<INVBANKTRAN>\n"
        + ofx_transaction("CHECK", "20240410", "-1500.00", "C1", "CHEQUE 000125") + "<SUBACCTFUND>CASH\n</INVBANKTRAN>\n"
        + "<INVBANKTRAN>\n" + ofx_transaction("DEP", "20240415", "7000.00", "D1", "DEPOSIT")
        + "<SUBACCTFUND>CASH\n</INVBANKTRAN>\n</INVTRANLIST>\n</INVSTMTRS>\n</INVSTMTTRNRS>\n</INVSTMTMSGSRSV1>\n";
    answers.clear();
    EXPECT_EQ(import_through_page(env.write_file("cash.ofx", ofx_download(cash))),
              (QStringList{QStringLiteral("2024-04-10 DR 1500.00"), QStringLiteral("2024-04-15 CR 7000.00")}));
    EXPECT_TRUE(asked.isEmpty()) << titles().join(u'|').toStdString() << ": "
                                 << (asked.isEmpty() ? std::string() : asked[0].informative.toStdString());
}
