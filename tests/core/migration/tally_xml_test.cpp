// The Tally XML masters export read from real files: company, groups and
// ledgers with their openings, bank, TDS and tax details, the notes, where
// the masters are looked for, and hostile or broken files (external entity,
// entity expansion, forbidden characters, over the size cap).

#include "core/migration/tally_xml.h"
#include "tests/support/qstring_print.h"

#include <QCryptographicHash>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace migration;

namespace {

// Writes small exports to a temporary folder and runs parse_tally_xml on them, then checks the
// MigrationPayload it returns or the error it throws. GoogleTest builds a new fixture for each
// test, so no test sees another's files. Inputs range from a full masters export to single
// elements that isolate one rule. Unreadable amounts and reserved ledgers come back as notes in
// the payload, while a file that cannot be opened or parsed ends in an exception.
class TallyXmlFile : public ::testing::Test {
protected:
    // Returns the full path for the parser. A second call with the same name replaces the earlier
    // content, which the loops below rely on when they write case after case to Master.xml.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("Master.xml"))
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        // A non-fatal check, because GoogleTest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Without the Text flag the bytes reach the disk unchanged, as the hash checks need. The
        // file is flushed and closed when f goes out of scope, before the caller can parse it.
        f.write(bytes);
        return path;
    }
    // Deletes the folder and its files when the fixture is destroyed, also after a failed check.
    QTemporaryDir dir_;
};

// An export as Tally writes it: masters in TALLYMESSAGE elements, no DATA.
const QByteArray TALLY_EXPORT = R"(<ENVELOPE>
 <HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER>
 <BODY>
  <IMPORTDATA>
   <REQUESTDESC><REPORTNAME>All Masters</REPORTNAME></REQUESTDESC>
   <REQUESTDATA>
    <TALLYMESSAGE xmlns:UDF="TallyUDF">
     <COMPANY NAME="Sharma Traders">
      <NAME>Sharma Traders</NAME>
      <PARTYGSTIN>27AAACS1234A1Z1</PARTYGSTIN>
      <INCOMETAXNUMBER>AAACS1234A</INCOMETAXNUMBER>
      <STATENAME>Maharashtra</STATENAME>
      <ADDRESS.LIST><ADDRESS>Not this one</ADDRESS></ADDRESS.LIST>
     </COMPANY>
    </TALLYMESSAGE>
    <TALLYMESSAGE>
     <GROUP NAME="Sundry Debtors"><PARENT/><AFFECTSGROSSPROFIT>No</AFFECTSGROSSPROFIT></GROUP>
     <GROUP NAME=""><NAME>Bank OD Loans</NAME><PARENT>Loans (Liability)</PARENT><PRIMARYGROUP>Liabilities</PRIMARYGROUP></GROUP>
     <GROUP NAME="Stock Items"><PARENT>Current Assets</PARENT><PRIMARYGROUP>Current Assets</PRIMARYGROUP><ISTRADINGITEM>Yes</ISTRADINGITEM></GROUP>
     <GROUP NAME="  "><NAME>Blank attribute wins</NAME></GROUP>
     <GROUP NAME="Sundry Debtors"><PARENT/></GROUP>
    </TALLYMESSAGE>
    <TALLYMESSAGE>
     <LEDGER NAME="HDFC Bank"><PARENT>Bank Accounts</PARENT><OPENINGBALANCE>-1,234.50</OPENINGBALANCE></LEDGER>
     <LEDGER NAME="Patel Suppliers"><PARENT>Sundry Creditors</PARENT><OPENINGBALANCE>1,234.50 Cr</OPENINGBALANCE>
      <PARTYGSTIN>27AAFCP5678K1Z2</PARTYGSTIN><PANNUMBER>AAFCP5678K</PANNUMBER><STATENAME> andhra pradesh </STATENAME>
      <BANKDETAILS.LIST><BANKIFSCODE>SBIN0000001</BANKIFSCODE></BANKDETAILS.LIST>
      <TDSDETAILS.LIST><SECTIONREFERENCE>194C</SECTIONREFERENCE><RATEOFTDS>2</RATEOFTDS></TDSDETAILS.LIST>
     </LEDGER>
     <LEDGER NAME="Deep Bank"><PARENT>Loans (Liability)</PARENT><OPENINGBALANCE>500 Dr</OPENINGBALANCE>
      <BANKDETAILS.LIST></BANKDETAILS.LIST>
      <X><BANKDETAILS><BANKNAME>ICICI</BANKNAME><BANKACCOUNTNUMBER>0011</BANKACCOUNTNUMBER><BANKIFSC>ICIC0000002</BANKIFSC></BANKDETAILS></X>
      <TDSDETAILS><RATE>1</RATE></TDSDETAILS>
     </LEDGER>
     <LEDGER><NAME>Petty Cash</NAME><PARENT>Cash-in-Hand</PARENT><OPENINGBALANCE>1,234.50 DR</OPENINGBALANCE>
      <TDSDETAILS.LIST><SECTION>194J</SECTION><RATEOFTDS>0</RATEOFTDS></TDSDETAILS.LIST></LEDGER>
     <LEDGER NAME="CGST"><PARENT>Duties &amp; Taxes</PARENT><STATENAME>Orissa</STATENAME></LEDGER>
     <LEDGER NAME="Orphan"/>
     <LEDGER NAME="Profit &amp; Loss A/c"><PARENT>Primary</PARENT></LEDGER>
     <LEDGER NAME=" "><NAME>Skipped silently</NAME></LEDGER>
     <LEDGER NAME="Odd Amount"><PARENT>Sundry Debtors</PARENT><OPENINGBALANCE>Rs. 1,000 Dr</OPENINGBALANCE></LEDGER>
    </TALLYMESSAGE>
   </REQUESTDATA>
  </IMPORTDATA>
 </BODY>
</ENVELOPE>
)";

TEST_F(TallyXmlFile, ReadsTheCompanyGroupsAndLedgersOfAnExport)
{
    // The name differs from the default so that the file_name check below shows it comes from the
    // path.
    const QString path = write(TALLY_EXPORT, QStringLiteral("Sharma Masters.xml"));
    const MigrationPayload p = tally_xml::parse_tally_xml(path);

    EXPECT_EQ(p.source_type, QStringLiteral("TALLY_XML"));
    EXPECT_EQ(p.source_label, QStringLiteral("Tally Prime / ERP 9 export"));
    EXPECT_EQ(p.file_name, QStringLiteral("Sharma Masters.xml"));
    // The hash is taken over the file's bytes, not over the parsed content, so a change of white
    // space alone gives another hash.
    EXPECT_EQ(p.file_hash, QString::fromLatin1(QCryptographicHash::hash(TALLY_EXPORT, QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(p.vouchers.isEmpty());

    // The expected structs are built in full and compared as one, so a field that is not set here
    // is expected to keep its default. The state name arrives as its code, "Maharashtra" as 27.
    CompanySpec company;
    company.name = QStringLiteral("Sharma Traders");
    company.gstin = QStringLiteral("27AAACS1234A1Z1");
    company.pan = QStringLiteral("AAACS1234A");
    company.state_code = QStringLiteral("27");
    EXPECT_EQ(p.company, company); // ADDRESS only as a direct child; fy_start never read

    // Five GROUP elements give four rows in file order. An empty NAME attribute falls back to the
    // NAME child, but one holding only spaces is taken as it is, trims to nothing and drops the
    // group. The repeated Sundry Debtors stays, as duplicates are not merged here. An empty PARENT
    // becomes nullopt, not an empty string.
    EXPECT_EQ(p.groups, (QVector<GroupSpec>{
                            {QStringLiteral("Sundry Debtors"), std::nullopt, QStringLiteral("ASSET"), false},
                            {QStringLiteral("Bank OD Loans"), QStringLiteral("Loans (Liability)"), QStringLiteral("LIABILITY"), false},
                            {QStringLiteral("Stock Items"), QStringLiteral("Current Assets"), QStringLiteral("ASSET"), true},
                            {QStringLiteral("Sundry Debtors"), std::nullopt, QStringLiteral("ASSET"), false},
                        }));

    // Nine LEDGER elements leave seven: the reserved Profit & Loss A/c and the one with a blank
    // NAME attribute are dropped. The check is fatal because the indexes below would otherwise run
    // past the end. They follow file order without the dropped two, so Odd Amount is 6.
    ASSERT_EQ(p.ledgers.size(), 7);
    LedgerSpec hdfc;
    hdfc.name = QStringLiteral("HDFC Bank");
    hdfc.group_name = QStringLiteral("Bank Accounts");
    // "-1,234.50" has no side word, so the minus sign alone makes it a debit, and the balance is
    // stored without the sign.
    hdfc.opening_balance = 1234.5;
    hdfc.opening_type = QStringLiteral("Dr");
    hdfc.is_bank = true; // by its group, without bank details
    EXPECT_EQ(p.ledgers[0], hdfc);

    LedgerSpec patel;
    patel.name = QStringLiteral("Patel Suppliers");
    patel.group_name = QStringLiteral("Sundry Creditors");
    patel.opening_balance = 1234.5;
    patel.opening_type = QStringLiteral("Cr");
    patel.gstin = QStringLiteral("27AAFCP5678K1Z2");
    patel.pan = QStringLiteral("AAFCP5678K");
    // From " andhra pradesh ", trimmed and matched in any case.
    patel.state_code = QStringLiteral("37");
    patel.ifsc = QStringLiteral("SBIN0000001"); // an IFSC alone is no bank ledger
    // Section and rate are both present here. The Deep Bank ledger below has a rate alone and is
    // not applicable.
    patel.is_tds_applicable = true;
    patel.tds_section = QStringLiteral("194C");
    patel.tds_rate = 2.0;
    EXPECT_EQ(p.ledgers[1], patel);

    // Its group is Loans (Liability), so the bank flag has to come from the bank name or account
    // number and not from the group, the reverse of HDFC Bank. Its IFSC sits in BANKIFSC and its
    // rate in RATE, where Patel Suppliers uses BANKIFSCODE and RATEOFTDS: both spellings are read.
    const LedgerSpec& deep = p.ledgers[2];
    EXPECT_EQ(deep.opening_type, QStringLiteral("Dr"));
    EXPECT_EQ(deep.opening_balance, 500);
    EXPECT_EQ(deep.bank_name, QStringLiteral("ICICI")); // the empty list gives way to the block deeper down
    // Kept as text, since a number would lose the leading zeros.
    EXPECT_EQ(deep.account_number, QStringLiteral("0011"));
    EXPECT_EQ(deep.ifsc, QStringLiteral("ICIC0000002"));
    EXPECT_TRUE(deep.is_bank);
    EXPECT_EQ(deep.tds_rate, 1.0); // a rate without a section
    EXPECT_FALSE(deep.is_tds_applicable);

    // This ledger has no NAME attribute at all, so the name comes from the child element.
    const LedgerSpec& cash = p.ledgers[3];
    EXPECT_EQ(cash.name, QStringLiteral("Petty Cash"));
    EXPECT_TRUE(cash.is_cash);
    EXPECT_EQ(cash.opening_balance, 1234.5); // the side word in any case
    EXPECT_EQ(cash.opening_type, QStringLiteral("Dr"));
    EXPECT_EQ(cash.tds_section, QStringLiteral("194J"));
    // The section is still kept, so a rate of zero clears only the rate.
    EXPECT_EQ(cash.tds_rate, std::nullopt); // a rate of 0
    EXPECT_TRUE(p.ledgers[4].is_gst_ledger);
    // "Orissa" is not in the state table. The ledger is kept without a code, and no note mentions
    // it.
    EXPECT_EQ(p.ledgers[4].state_code, std::nullopt);
    EXPECT_EQ(p.ledgers[5].group_name, QString()); // no parent: kept for the migrator to judge
    // "Rs. 1,000 Dr" cannot be read, yet the ledger stays with a zero balance. The notes are
    // compared as an ordered list: reserved ledgers first, then unread amounts. The ledger with
    // the blank name appears in neither.
    EXPECT_EQ(p.ledgers[6].opening_balance, 0);

    // An amount that cannot be read is named, as the Excel reader names its rows.
    EXPECT_EQ(p.notes, QStringList({QStringLiteral("Skipped 1 Tally reserved ledger(s) (Profit & Loss A/c) — these are "
                                                   "system fixtures, not user ledgers. The company's chart of accounts "
                                                   "already has the equivalent under Reserves & Surplus."),
                                    QStringLiteral("Could not read the amount of these rows — they were imported as "
                                                   "0.00:\n  Odd Amount (amount='Rs. 1,000 Dr')")}));
}

// A masters export as TallyPrime writes it: "&#4;" before the values it
// keeps for itself (its demo company has 31 such ledgers), and an opening
// written as an element holding its AMOUNT. The whole file is read; an
// opening whose children hold no amount is named, not taken as 0.00 unsaid.
TEST_F(TallyXmlFile, TallyPrimeExportsAreRead)
{
    // A raw literal ends at the first closing bracket followed directly by a double quote. An
    // attribute value that ends in a bracket, such as a group named "Loans (Liability)", would
    // therefore cut the text short, and the literal would need a delimiter.
    const QByteArray xml = R"(<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>
<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME></REQUESTDESC><REQUESTDATA>
<TALLYMESSAGE xmlns:UDF="TallyUDF">
 <LEDGER NAME="Electricity" RESERVEDNAME="">
  <PARENT>Indirect Expenses</PARENT>
  <TAXCLASSIFICATIONNAME>&#4; Not Applicable</TAXCLASSIFICATIONNAME>
  <LEDGERFBTCATEGORY>&#4; Any</LEDGERFBTCATEGORY>
  <OPENINGBALANCE>
   <AMOUNT>-1000.00</AMOUNT>
  </OPENINGBALANCE>
 </LEDGER>
 <LEDGER NAME="Kumar &amp; Co" RESERVEDNAME="">
  <PARENT>Sundry Creditors</PARENT>
  <GSTAPPLICABLE>&#4; Applicable</GSTAPPLICABLE>
  <STATENAME>&#4; Not Applicable</STATENAME>
  <OPENINGBALANCE><AMOUNT>750.50</AMOUNT></OPENINGBALANCE>
 </LEDGER>
 <LEDGER NAME="Stock Opening" RESERVEDNAME="">
  <PARENT>Current Assets</PARENT>
  <OPENINGBALANCE><RATE>12</RATE><UNIT>Nos</UNIT></OPENINGBALANCE>
 </LEDGER>
</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>
)";
    const MigrationPayload p = tally_xml::parse_tally_xml(write(xml));
    ASSERT_EQ(p.ledgers.size(), 3);
    // Here a line break and spaces stand between OPENINGBALANCE and its AMOUNT, while the next
    // ledger has them side by side. White space in front of the child must not be taken for the
    // amount itself.
    EXPECT_EQ(p.ledgers[0].opening_balance, 1000);
    EXPECT_EQ(p.ledgers[0].opening_type, QStringLiteral("Dr"));
    EXPECT_EQ(p.ledgers[1].name, QStringLiteral("Kumar & Co"));
    EXPECT_EQ(p.ledgers[1].opening_balance, 750.5);
    EXPECT_EQ(p.ledgers[1].opening_type, QStringLiteral("Cr"));
    // The marked "Not Applicable" is no state name, so the code stays unset and the marker
    // character does no harm to the rest of the ledger.
    EXPECT_EQ(p.ledgers[1].state_code, std::nullopt);
    // The opening has only RATE and UNIT children. Their texts, joined by a space, make the "12
    // Nos" quoted in the note, so the user can find the row.
    EXPECT_EQ(p.ledgers[2].opening_balance, 0);
    EXPECT_EQ(p.notes, QStringList({QStringLiteral("Could not read the amount of these rows — they were imported as "
                                                   "0.00:\n  Stock Opening (amount='12 Nos')")}));
}

TEST_F(TallyXmlFile, UnicodeExportsOfTallyAreRead)
{
    QString text = QString::fromUtf8(TALLY_EXPORT);
    // Replaces both the NAME attribute and the NAME child of the company. The new characters lie
    // outside Latin-1, so a decoder that handled only single bytes would spoil the name.
    text.replace(QStringLiteral("Sharma Traders"), QStringLiteral("\u0936\u0930\u094d\u092e\u093e Traders \u20b9"));
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // The encoder's call gives a lazy result, and storing it as QByteArray performs the
    // conversion, byte order mark included. The declaration has to say UTF-16 to agree with the
    // bytes that follow.
    const QByteArray bytes = utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n") + text);
    const MigrationPayload p = tally_xml::parse_tally_xml(write(bytes));
    EXPECT_EQ(p.company.name, QStringLiteral("\u0936\u0930\u094d\u092e\u093e Traders \u20b9"));
    EXPECT_EQ(p.ledgers.size(), 7);
    // Taken over the UTF-16 bytes with their mark, so the same masters saved in another encoding
    // have a different hash.
    EXPECT_EQ(p.file_hash, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

TEST_F(TallyXmlFile, MastersAreLookedForInTheirDataElement)
{
    struct Case {
        const char* name;
        QByteArray xml;
        QStringList groups;
        // nullopt means that no COMPANY was found in the searched part, while an empty string
        // means that one was found without a name. The optional keeps the two apart.
        std::optional<QString> company;
    };
    // Once a DATA element with child elements is found, only its content counts: "Out" and the
    // company "Outside" are ignored. A DATA that is empty or holds only white space is passed
    // over, and without a usable one the search starts at the root, which may itself be a master.
    // Groups are found at any depth, as "B" inside X shows.
    const Case cases[] = {
        {"first DATA with elements", "<ENVELOPE><COMPANY><NAME>Outside</NAME></COMPANY><BODY><DATA>"
                                     "<GROUP NAME=\"In\"/></DATA></BODY><GROUP NAME=\"Out\"/></ENVELOPE>",
         {"In"}, std::nullopt},
        {"empty DATA: the root", "<ENVELOPE><DATA/><COMPANY><NAME>Root Co</NAME></COMPANY><GROUP NAME=\"A\"/>"
                                 "<X><GROUP NAME=\"B\"/></X></ENVELOPE>",
         {"A", "B"}, QStringLiteral("Root Co")},
        {"DATA under BODY after an empty DATA", "<E><DATA> </DATA><BODY><DATA><GROUP NAME=\"C\"/></DATA></BODY></E>",
         {"C"}, std::nullopt},
        {"a master as the root", "<GROUP NAME=\"Alone\"/>", {"Alone"}, std::nullopt},
        {"a company without a name", "<E><COMPANY/></E>", {}, QString()},
    };
    for (const Case& c : cases) {
        const MigrationPayload p = tally_xml::parse_tally_xml(write(c.xml));
        QStringList names;
        for (const GroupSpec& g : p.groups)
            names << g.name;
        // The order is checked too, and it is that of the document: "A" comes before the nested
        // "B".
        EXPECT_EQ(names, c.groups) << c.name;
        EXPECT_EQ(p.company.name, c.company) << c.name;
    }
}

TEST_F(TallyXmlFile, NotesWhenNothingButTallysOwnLedgersIsThere)
{
    // Both ledgers are reserved: names match in any case and with spaces around them. The "none
    // found" note still comes first, as nothing is left to import. The second note quotes each
    // name trimmed but in its own case.
    const MigrationPayload p = tally_xml::parse_tally_xml(
        write("<ENVELOPE><LEDGER NAME=\"Profit &amp; Loss A/c\"/><LEDGER NAME=\"profit &amp; loss a/c \"/></ENVELOPE>"));
    EXPECT_TRUE(p.groups.isEmpty());
    EXPECT_TRUE(p.ledgers.isEmpty());
    EXPECT_EQ(p.notes,
              QStringList({QStringLiteral("No <GROUP> or <LEDGER> elements found. Verify the file is a Tally master export "
                                          "(Display More Reports → List of Accounts → Alt+E → Export → Format: XML)."),
                           QStringLiteral("Skipped 2 Tally reserved ledger(s) (Profit & Loss A/c, profit & loss a/c) — "
                                          "these are system fixtures, not user ledgers. The company's chart of "
                                          "accounts already has the equivalent under Reserves & Surplus.")}));
    // Well-formed XML of another kind is not an error. It gives the hint alone, with no note on
    // reserved ledgers because none were skipped.
    const MigrationPayload other = tally_xml::parse_tally_xml(write("<html><body/></html>"));
    EXPECT_EQ(other.notes.size(), 1);
    EXPECT_TRUE(other.notes[0].startsWith(QStringLiteral("No <GROUP> or <LEDGER> elements found.")));
}

TEST_F(TallyXmlFile, BrokenOrHostileFilesAreRefused)
{
    // The entity case stays small: a has 10 characters, b holds 8 of it for 80, c holds 8 of those
    // for 640. Its refusal thus cannot hang on the size of the result. The reference to character
    // 0 is refused, although the &#4; of TallyPrime exports is read.
    const std::pair<const char*, QByteArray> cases[] = {
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE ENVELOPE [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                            "<ENVELOPE><LEDGER NAME=\"&x;\"/></ENVELOPE>"},
        {"entity expansion", "<!DOCTYPE E [<!ENTITY a \"xxxxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                             "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><E><GROUP NAME=\"&c;\"/></E>"},
        {"forbidden character reference", "<E><LEDGER NAME=\"Cash&#x0;\"/></E>"},
        {"forbidden character", QByteArray("<E><LEDGER NAME=\"Cash\x1B\"/></E>")},
        {"cut off", "<ENVELOPE><LEDGER NAME=\"Cash\"><PARENT>Cash-in-Hand</PAR"},
        {"empty", ""},
    };
    for (const auto& [name, xml] : cases) {
        try {
            tally_xml::parse_tally_xml(write(xml));
            // Reached only if the parser returned normally. An exception of another type is not
            // caught here; it fails the test and leaves the remaining cases unrun.
            ADD_FAILURE() << name << ": accepted";
        } catch (const TallyXmlError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not parse Tally XML: "))) << name;
            // Even the empty file has to name a line, so a message without a position fails for it
            // as well.
            EXPECT_TRUE(e.message().contains(QStringLiteral("(line "))) << name;
        }
    }
}

TEST_F(TallyXmlFile, MissingFoldersAndOversizedFiles)
{
    // The parent folder does not exist either. The message has to quote the path exactly as it was
    // passed in.
    const QString missing = dir_.filePath(QStringLiteral("nowhere/Master.xml"));
    try {
        tally_xml::parse_tally_xml(missing);
        ADD_FAILURE() << "accepted";
    } catch (const TallyXmlError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("File not found: ") + missing);
    }

    // A folder fails with the platform's error, not as missing.
    try {
        tally_xml::parse_tally_xml(dir_.path());
        ADD_FAILURE() << "accepted";
    } catch (const TallyXmlError& e) {
        // This handler comes first and fails the test, so only another exception type can reach
        // the check below.
        ADD_FAILURE() << e.message().toStdString();
    } catch (const std::exception& e) {
        // Only the end of the text is compared, because the words before the path differ between
        // platforms.
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(dir_.path())) << e.what();
    }

    // One byte over the cap, as a sparse file: refused before it is read.
    const QString big = dir_.filePath(QStringLiteral("Huge.xml"));
    {
        // The inner scope closes the file before the parser opens it.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing the file sets its length without writing content, so the test needs no gigabyte
        // of data in memory. The length is 1073741825 bytes.
        ASSERT_TRUE(f.resize(MAX_SOURCE_BYTES + 1));
    }
    try {
        tally_xml::parse_tally_xml(big);
        ADD_FAILURE() << "accepted";
    } catch (const TallyXmlError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The file is larger than 1 GiB, the most a Tally export may be."));
    }
    // Ties the constant to the message above, which names 1 GiB in words: 1024 * 1024 * 1024 is
    // 1073741824. If the cap changes, this line fails as a reminder that the text has to change
    // with it.
    EXPECT_EQ(MAX_SOURCE_BYTES, qint64(1024) * 1024 * 1024);
}

} // namespace
