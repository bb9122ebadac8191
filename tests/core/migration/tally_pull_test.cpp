// The live pull against the Tally stand-in: the three requests in order, a
// fixture company read into the payload (groups, ledgers, two years of
// vouchers numbered afresh each year), the reading rules on crafted replies,
// and a failure part-way through.

#include "core/migration/tally_pull.h"
#include "tests/support/qstring_print.h"
#include "tests/support/tally_standin.h"

#include <gtest/gtest.h>

using namespace migration;

namespace {

// Wraps raw records in the envelope the pull expects and leaves the rest of the reply at its
// defaults. The crafted tests queue one such reply for each request, in the order groups, ledgers,
// Day Book; empty data stands for a collection with no records.
HttpStandinReply tally_pull_reply(const QByteArray& data)
{
    HttpStandinReply r;
    r.body = TallyStandin::envelope(data);
    r.content_type = QStringLiteral("text/xml");
    return r;
}

// Returns the first group whose name matches exactly, or null. The pointer leads into the
// payload's own list, so it is good only while that payload lives and its groups are not changed.
const GroupSpec* pulled_group(const MigrationPayload& p, const QString& name)
{
    for (const GroupSpec& g : p.groups)
        if (g.name == name)
            return &g;
    return nullptr;
}

// Works like the group lookup, with the same limit on how long the pointer is good. Null is also a
// useful answer: it shows that a ledger was left out of the payload.
const LedgerSpec* pulled_ledger(const MigrationPayload& p, const QString& name)
{
    for (const LedgerSpec& l : p.ledgers)
        if (l.name == name)
            return &l;
    return nullptr;
}

TEST(TallyPull, ReadsAFixtureCompanyInThreeRequests)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    const MigrationPayload p = tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1),
                                                QDate(2026, 3, 31), tally.host(), tally.port());

    const QList<HttpStandinRequest> sent = tally.requests();
    // The count is asserted because the lines below index all three requests. It also shows that
    // one pull makes no further calls.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(TallyStandin::request_id(sent[0]), QStringLiteral("List of Groups"));
    EXPECT_EQ(TallyStandin::request_id(sent[1]), QStringLiteral("FullLedgerColl"));
    // Compares the whole body with what the envelope builder gives for the same company and range.
    // This proves that the pull passes its arguments on, while the builder's own output is not
    // examined here.
    EXPECT_EQ(sent[2].body, tally_http::day_book_envelope(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1),
                                                          QDate(2026, 3, 31))
                                .toUtf8());

    EXPECT_EQ(p.source_type, QStringLiteral("TALLY_HTTP"));
    EXPECT_EQ(p.source_label, QStringLiteral("Tally live (Sharma Traders)"));
    EXPECT_EQ(p.file_name, QStringLiteral("127.0.0.1:%1/Sharma Traders").arg(tally.port()));
    // A live pull has no file to hash, so the field stays empty.
    EXPECT_EQ(p.file_hash, QString());
    // Only the name is filled in; comparing whole records shows that the pull sets no other
    // company detail.
    CompanySpec company;
    company.name = QStringLiteral("Sharma Traders");
    EXPECT_EQ(p.company, company);

    ASSERT_EQ(p.groups.size(), 12);
    // A top-level group has no parent value at all, not an empty name. The last field follows the
    // group's mark for affecting gross profit, true for sales and false for capital.
    EXPECT_EQ(p.groups[0], (GroupSpec{QStringLiteral("Capital Account"), std::nullopt, QStringLiteral("LIABILITY"), false}));
    EXPECT_EQ(*pulled_group(p, QStringLiteral("Sales Accounts")),
              (GroupSpec{QStringLiteral("Sales Accounts"), std::nullopt, QStringLiteral("INCOME"), true}));
    // A group made by the user keeps its parent's name and still gets a nature of its own, here
    // that of an asset.
    EXPECT_EQ(*pulled_group(p, QStringLiteral("Delhi Debtors")),
              (GroupSpec{QStringLiteral("Delhi Debtors"), QStringLiteral("Sundry Debtors"), QStringLiteral("ASSET"), false}));

    // Tally's own Profit & Loss A/c is left out and named in a note.
    ASSERT_EQ(p.ledgers.size(), 11);
    EXPECT_EQ(pulled_ledger(p, QStringLiteral("Profit & Loss A/c")), nullptr);
    // The full list is compared, so this also shows that no unreadable amount and no empty range
    // was reported.
    EXPECT_EQ(p.notes, QStringList({QStringLiteral(
                           "Skipped 1 Tally reserved ledger(s) (Profit & Loss A/c) — system fixtures, not user ledgers.")}));

    // The expected ledger is built from a default record and compared whole. Fields not set here
    // must therefore still have their defaults in the payload, so a value read into the wrong
    // field fails the test too.
    LedgerSpec bank;
    bank.name = QStringLiteral("HDFC Bank Current A/c");
    bank.group_name = QStringLiteral("Bank Accounts");
    bank.opening_balance = 325000;
    bank.opening_type = QStringLiteral("Dr");
    bank.is_bank = true;
    bank.bank_name = QStringLiteral("HDFC Bank");
    bank.account_number = QStringLiteral("50200012345678");
    bank.ifsc = QStringLiteral("HDFC0001234");
    EXPECT_EQ(*pulled_ledger(p, bank.name), bank);

    LedgerSpec party;
    party.name = QStringLiteral("Mehta & Sons");
    party.group_name = QStringLiteral("Delhi Debtors");
    party.opening_type = QStringLiteral("Cr"); // no opening: zero, Cr
    party.gstin = QStringLiteral("07AAACM1234F1Z5");
    party.pan = QStringLiteral("AAACM1234F");
    // The state is held as a two-digit code, and it agrees with the start of the GSTIN.
    party.state_code = QStringLiteral("07");
    EXPECT_EQ(*pulled_ledger(p, party.name), party);

    const LedgerSpec* contractor = pulled_ledger(p, QStringLiteral("Kumar Contractors"));
    // The section holds the deductee type as Tally words it, not a section number. The rate stays
    // unset, so a reader must not take a missing rate for zero.
    EXPECT_EQ(contractor->tds_section, QStringLiteral("Contractor - Individual"));
    EXPECT_TRUE(contractor->is_tds_applicable);
    EXPECT_EQ(contractor->tds_rate, std::nullopt);
    EXPECT_EQ(contractor->state_code, QStringLiteral("06"));
    const LedgerSpec* cash = pulled_ledger(p, QStringLiteral("Cash"));
    EXPECT_TRUE(cash->is_cash);
    EXPECT_EQ(cash->opening_balance, 25000);
    EXPECT_EQ(cash->opening_type, QStringLiteral("Dr"));
    EXPECT_EQ(pulled_ledger(p, QStringLiteral("Capital"))->opening_type, QStringLiteral("Cr"));
    EXPECT_TRUE(pulled_ledger(p, QStringLiteral("Output CGST"))->is_gst_ledger);

    // Cancelled and optional vouchers stay out; the rest keep reply order.
    QStringList seen;
    // The year is shown next to the number because the number alone is not unique: 1 appears for a
    // sale in both years.
    for (const VoucherSpec& v : p.vouchers)
        seen << v.voucher_type + QLatin1Char(' ') + v.fy + QLatin1Char(' ') + v.voucher_number;
    // The last two contras had no number in Tally. One takes the tail of its GUID; the other,
    // without a usable GUID, gets its date and its place among that day's vouchers of the type.
    EXPECT_EQ(seen, QStringList({"SALES 2024-25 1", "PAYMENT 2024-25 1", "RECEIPT 2024-25 1", "PURCHASE 2024-25 1",
                                 "SALES 2025-26 1", "PAYMENT 2025-26 1", "CONTRA 2025-26 000000a1",
                                 "CONTRA 2025-26 AUTO-20250506-1"}));
    VoucherSpec sale;
    sale.voucher_type = QStringLiteral("SALES");
    sale.voucher_number = QStringLiteral("1");
    sale.date = QStringLiteral("2024-04-15");
    sale.fy = QStringLiteral("2024-25");
    sale.narration = QStringLiteral("Goods sold");
    sale.party_ledger = QStringLiteral("Mehta & Sons");
    sale.reference_number = QStringLiteral("INV-1");
    sale.reference_date = QStringLiteral("2024-04-15");
    // Lines keep the order of the reply, with amounts unsigned and the side held apart. The debit
    // of 11800 equals 10000 plus 900 plus 900.
    sale.lines = {{QStringLiteral("Mehta & Sons"), 11800, QStringLiteral("Dr")},
                  {QStringLiteral("Sales"), 10000, QStringLiteral("Cr")},
                  {QStringLiteral("Output CGST"), 900, QStringLiteral("Cr")},
                  {QStringLiteral("Output SGST"), 900, QStringLiteral("Cr")}};
    EXPECT_EQ(p.vouchers[0], sale);
    // A missing party or reference date is an absent value, while a missing narration is simply an
    // empty string.
    EXPECT_EQ(p.vouchers[1].party_ledger, std::nullopt);
    EXPECT_EQ(p.vouchers[1].reference_date, std::nullopt);
    EXPECT_EQ(p.vouchers[2].narration, QString());

    // A second pull of the same Day Book finds the same numbers again.
    EXPECT_EQ(tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1), QDate(2026, 3, 31), tally.host(),
                               tally.port()),
              p);
}

TEST(TallyPull, TheDayBookIsAskedForTheRangeGiven)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    const MigrationPayload p = tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2025, 4, 1),
                                                QDate(2026, 3, 31), tally.host(), tally.port());
    // Half of the fixture's eight vouchers lie in the later year; the loop then makes sure that
    // they are the right half.
    EXPECT_EQ(p.vouchers.size(), 4);
    for (const VoucherSpec& v : p.vouchers)
        EXPECT_EQ(v.fy, QStringLiteral("2025-26"));
    // Index 2 is the Day Book, the third request. The start date travels as eight digits without
    // separators, unlike the dashed form kept in the payload.
    EXPECT_EQ(TallyStandin::request_variable(tally.requests().value(2), QStringLiteral("SVFROMDATE")),
              QStringLiteral("20250401"));

    // A range without vouchers is not an error. The pull returns normally, and the note comes
    // last, after the one about the reserved ledger, because groups and ledgers are still read.
    const MigrationPayload none = tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2030, 4, 1),
                                                   QDate(2031, 3, 31), tally.host(), tally.port());
    EXPECT_TRUE(none.vouchers.isEmpty());
    EXPECT_EQ(none.notes.last(), QStringLiteral("No vouchers in range 2030-04-01 -> 2031-03-31."));
}

TEST(TallyPull, ACompanyTallyDoesNotHaveComesBackEmptyWithNotes)
{
    TallyStandin tally;
    tally.add_company(TallyStandin::demo_company());
    const QString name = TallyStandin::second_company().name; // not loaded here
    const MigrationPayload p = tally_http::pull(name, QDate(2024, 4, 1), QDate(2025, 3, 31), tally.host(), tally.port());
    // An unknown company gives empty lists rather than an exception, so a caller has to look at
    // the notes to learn why nothing came.
    EXPECT_TRUE(p.groups.isEmpty());
    EXPECT_TRUE(p.ledgers.isEmpty());
    EXPECT_TRUE(p.vouchers.isEmpty());
    // There are two separate notes, one for the missing chart and one for the empty range. The
    // first quotes the name as it was asked for.
    EXPECT_EQ(p.notes, QStringList({QStringLiteral("No groups or ledgers returned for company '") + name
                                        + QStringLiteral("'. Verify the company is loaded in Tally and the name matches "
                                                         "exactly (case-sensitive)."),
                                    QStringLiteral("No vouchers in range 2024-04-01 -> 2025-03-31.")}));
    // The name reached Tally escaped and came back whole.
    EXPECT_EQ(TallyStandin::request_variable(tally.requests().value(0), QStringLiteral("SVCURRENTCOMPANY")), name);
}

TEST(TallyPull, AFailedRequestEndsThePullThere)
{
    for (const HttpStandinReply& fault : {TallyStandin::status(503), TallyStandin::not_xml(), TallyStandin::not_tally()}) {
        TallyStandin tally;
        tally.add_company(TallyStandin::demo_company());
        // The first queued step lets the group request be answered normally, and the second puts
        // the fault on the ledger request. Swapping them would make the pull fail one request
        // earlier.
        tally.then_answer();
        tally.then_reply(fault);
        EXPECT_THROW(tally_http::pull(QStringLiteral("Sharma Traders"), QDate(2024, 4, 1), QDate(2025, 3, 31),
                                      tally.host(), tally.port(), 1),
                     TallyHTTPError);
        // Two requests also means that the failed one was not sent again.
        ASSERT_EQ(tally.requests().size(), 2); // no Day Book asked for
        EXPECT_EQ(TallyStandin::request_id(tally.requests()[1]), QStringLiteral("FullLedgerColl"));
    }
}

TEST(TallyPull, GroupsAndLedgersAsTallyMayWriteThem)
{
    TallyStandin tally;
    // The first group has spaces round its name and an empty parent, to be trimmed and left unset.
    // The third has a name attribute of spaces only: it is not empty, so the name element is not
    // consulted, and after trimming nothing is left. That group and the wholly nameless one are
    // dropped, leaving two.
    tally.then_reply(tally_pull_reply(
        "<GROUP><NAME> Loans (Liability) </NAME><PARENT/><PRIMARYGROUP>Liabilities</PRIMARYGROUP>"
        "<AFFECTSGROSSPROFIT>Yes</AFFECTSGROSSPROFIT></GROUP>"
        "<GROUP NAME=\"Odd\"><PRIMARY>Capital</PRIMARY></GROUP>"
        "<GROUP NAME=\"   \"><NAME>Blank attribute wins</NAME></GROUP>"
        "<GROUP NAME=\"\"><NAME></NAME></GROUP>"));
    // Nine ledgers go in and six come out: two are reserved and one has no name. The third holds a
    // blank bank block followed by a filled one nested deeper under another tag, so the reader has
    // to look past the first block and below the top level.
    tally.then_reply(tally_pull_reply(
        "<LEDGER NAME=\"Drawings\"><PARENT>Capital Account</PARENT><OPENINGBALANCE>-1000.00</OPENINGBALANCE>"
        "<STATENAME>Maharashtra</STATENAME><PANNUMBER>AAAPD1234E</PANNUMBER></LEDGER>"
        "<LEDGER NAME=\"Petty Bank\"><PARENT>Bank OD A/c</PARENT><OPENINGBALANCE></OPENINGBALANCE></LEDGER>"
        "<LEDGER NAME=\"Deep Bank\"><PARENT>Bank OD A/c</PARENT><LEDGERBANKDETAILS.LIST> </LEDGERBANKDETAILS.LIST>"
        "<X><LEDGERBANKDETAILS><BANKERSNAME>SBI</BANKERSNAME><BANKIFSC>SBIN0000001</BANKIFSC></LEDGERBANKDETAILS></X>"
        "</LEDGER>"
        "<LEDGER NAME=\"IFSC Only\"><PARENT>Sundry Creditors</PARENT><LEDGERBANKDETAILS.LIST>"
        "<IFSCCODE>ICIC0000002</IFSCCODE></LEDGERBANKDETAILS.LIST></LEDGER>"
        "<LEDGER NAME=\"Deductee\"><PARENT>Sundry Creditors</PARENT><ISTDSDEDUCTABLE>Yes</ISTDSDEDUCTABLE></LEDGER>"
        "<LEDGER NAME=\"Typed\"><PARENT>Sundry Creditors</PARENT><TDSDEDUCTEETYPE>Company</TDSDEDUCTEETYPE>"
        "<ISTDSDEDUCTABLE>No</ISTDSDEDUCTABLE></LEDGER>"
        "<LEDGER NAME=\" Profit &amp; Loss A/c \"/><LEDGER><NAME>Stock-in-Hand</NAME></LEDGER>"
        "<LEDGER NAME=\"\"/>"));
    // An empty Day Book ends the queue; it is the source of the second note expected below.
    tally.then_reply(tally_pull_reply(QByteArray()));
    const MigrationPayload p =
        tally_http::pull(QStringLiteral("X"), QDate(2025, 4, 1), QDate(2026, 3, 31), tally.host(), tally.port());

    EXPECT_EQ(p.groups, (QVector<GroupSpec>{
                            {QStringLiteral("Loans (Liability)"), std::nullopt, QStringLiteral("LIABILITY"), true},
                            {QStringLiteral("Odd"), std::nullopt, QString(), false}, // no nature word
                        }));
    ASSERT_EQ(p.ledgers.size(), 6);
    const LedgerSpec& drawings = p.ledgers[0];
    // The sign decides the side and is then dropped: -1000.00 becomes 1000 Dr.
    EXPECT_EQ(drawings.opening_balance, 1000);
    EXPECT_EQ(drawings.opening_type, QStringLiteral("Dr"));
    // The state arrives as a name and is turned into its code, Maharashtra to 27.
    EXPECT_EQ(drawings.state_code, QStringLiteral("27"));
    EXPECT_EQ(drawings.pan, QStringLiteral("AAAPD1234E"));
    EXPECT_EQ(p.ledgers[1].opening_balance, 0);
    EXPECT_EQ(p.ledgers[1].opening_type, QStringLiteral("Cr")); // not the record's default Dr
    EXPECT_FALSE(p.ledgers[1].is_bank); // a bank-like group without details
    // It shares its group with the ledger before it, so the bank name and details make the
    // difference, not the group.
    EXPECT_TRUE(p.ledgers[2].is_bank);
    EXPECT_EQ(p.ledgers[2].bank_name, QStringLiteral("SBI"));
    EXPECT_EQ(p.ledgers[2].ifsc, QStringLiteral("SBIN0000001"));
    EXPECT_FALSE(p.ledgers[3].is_bank); // an IFSC alone
    EXPECT_EQ(p.ledgers[3].ifsc, QStringLiteral("ICIC0000002"));
    // The deductable mark is enough by itself, and the section then stays unset.
    EXPECT_TRUE(p.ledgers[4].is_tds_applicable);
    EXPECT_EQ(p.ledgers[4].tds_section, std::nullopt);
    // A deductee type makes the ledger applicable even though its own mark says No.
    EXPECT_TRUE(p.ledgers[5].is_tds_applicable);
    EXPECT_EQ(p.ledgers[5].tds_section, QStringLiteral("Company"));
    // Reserved names are recognised after trimming and unescaping, and the name may come from the
    // attribute or the element. The nameless ledger is dropped without being counted, hence 2 and
    // not 3.
    EXPECT_EQ(p.notes, QStringList({QStringLiteral("Skipped 2 Tally reserved ledger(s) (Profit & Loss A/c, "
                                                   "Stock-in-Hand) — system fixtures, not user ledgers."),
                                    QStringLiteral("No vouchers in range 2025-04-01 -> 2026-03-31.")}));
}

// Ledgers as TallyPrime's own collection writes them: its values marked
// with "&#4;", and openings written as an element holding an AMOUNT. An
// opening with children but no amount is named in the notes, never a silent
// 0.00.
TEST(TallyPull, LedgersAsTallyPrimeWritesThem)
{
    TallyStandin tally;
    // Groups may be empty without the note about an unknown company, because the ledgers that
    // follow are not.
    tally.then_reply(tally_pull_reply(QByteArray()));
    // The character behind "&#4;" is not allowed in XML 1.0, so a strict parser would refuse this
    // reply outright. The pull must get past it and still read the values around it.
    tally.then_reply(tally_pull_reply(
        "<LEDGER NAME=\"Rent\" RESERVEDNAME=\"\"><PARENT>Indirect Expenses</PARENT>"
        "<OPENINGBALANCE><AMOUNT>-1000.00</AMOUNT></OPENINGBALANCE>"
        "<GSTAPPLICABLE>&#4; Applicable</GSTAPPLICABLE><LEDGERFBTCATEGORY>&#4; Any</LEDGERFBTCATEGORY>"
        "<LEDSTATENAME>&#4; Not Applicable</LEDSTATENAME></LEDGER>"
        "<LEDGER NAME=\"Deposits\"><PARENT>Current Assets</PARENT>"
        "<OPENINGBALANCE>\n <AMOUNT TYPE=\"Amount\">2,500.00</AMOUNT>\n</OPENINGBALANCE></LEDGER>"
        "<LEDGER NAME=\"Odd Opening\"><PARENT>Current Assets</PARENT>"
        "<OPENINGBALANCE><RATE>12</RATE><UNIT>Nos</UNIT></OPENINGBALANCE></LEDGER>"
        "<LEDGER NAME=\"&#4; Primary Cash\"><PARENT>Cash-in-Hand</PARENT><OPENINGBALANCE/></LEDGER>"));
    tally.then_reply(tally_pull_reply(QByteArray()));
    const MigrationPayload p =
        tally_http::pull(QStringLiteral("X"), QDate(2025, 4, 1), QDate(2026, 3, 31), tally.host(), tally.port());

    ASSERT_EQ(p.ledgers.size(), 4);
    EXPECT_EQ(p.ledgers[0].opening_balance, 1000);
    EXPECT_EQ(p.ledgers[0].opening_type, QStringLiteral("Dr"));
    // The marked words for "not applicable" count as no state, not as a state name to look up.
    EXPECT_EQ(p.ledgers[0].state_code, std::nullopt);
    // The amount is read despite the comma, the type attribute and the line breaks around the
    // element; being positive, it falls on the credit side.
    EXPECT_EQ(p.ledgers[1].opening_balance, 2500);
    EXPECT_EQ(p.ledgers[1].opening_type, QStringLiteral("Cr"));
    EXPECT_EQ(p.ledgers[2].opening_balance, 0);
    // The marker and the space after it are taken off the name, or vouchers naming this ledger
    // plainly would not find it.
    EXPECT_EQ(p.ledgers[3].name, QStringLiteral("Primary Cash"));
    EXPECT_EQ(p.ledgers[3].opening_balance, 0);
    // Only the opening with unreadable children is reported, with their texts joined as "12 Nos".
    // The empty opening of the last ledger is a plain zero and gets no note.
    EXPECT_EQ(p.notes, QStringList({QStringLiteral("Could not read the amount of these rows — they were imported as "
                                                   "0.00:\n  Odd Opening (amount='12 Nos')"),
                                    QStringLiteral("No vouchers in range 2025-04-01 -> 2026-03-31.")}));
}

TEST(TallyPull, VouchersAsTallyMayWriteThem)
{
    // The sign and the deemed-positive mark are given separately so that they can disagree, and a
    // null mark leaves the element out altogether.
    const auto entry = [](const char* ledger, const char* amount, const char* deemed_positive) -> QByteArray {
        QByteArray e = QByteArray("<ALLLEDGERENTRIES.LIST><LEDGERNAME>") + ledger + "</LEDGERNAME>";
        if (deemed_positive)
            e += QByteArray("<ISDEEMEDPOSITIVE>") + deemed_positive + "</ISDEEMEDPOSITIVE>";
        return e + "<AMOUNT>" + amount + "</AMOUNT></ALLLEDGERENTRIES.LIST>";
    };
    // A balanced pair of lines, debit 500 and credit 500, for the vouchers where only the heading
    // is being tested.
    const QByteArray pair = entry("Rent", "-500.00", "Yes") + entry("Cash", "500.00", "No");
    TallyStandin tally;
    // Empty groups and ledgers; vouchers are read even when the ledgers they name did not come
    // with them.
    tally.then_reply(tally_pull_reply(QByteArray()));
    tally.then_reply(tally_pull_reply(QByteArray()));
    tally.then_reply(tally_pull_reply(
        // Type from VOUCHERTYPENAME; a positive amount marked deemed positive is still Dr; no mark is Cr;
        // zero amounts, nameless ledgers and other entry lists give no line; entries at any depth do.
        "<VOUCHER><VOUCHERTYPENAME>Credit Note</VOUCHERTYPENAME><DATE>20250410</DATE><VOUCHERNUMBER>CN-1</VOUCHERNUMBER>"
        + entry("Sales", "250.00", "Yes") + entry("Mehta", "250.00", nullptr) + entry("Zero", "0.00", "Yes")
        + entry(" ", "10.00", "Yes") + "<LEDGERENTRIES.LIST><LEDGERNAME>Other</LEDGERNAME><AMOUNT>5</AMOUNT></LEDGERENTRIES.LIST>"
        + "<INVENTORYENTRIES.LIST>" + entry("Stock", "-1.00", "Yes") + "</INVENTORYENTRIES.LIST></VOUCHER>"
        // Dropped: no date, a date not of eight digits, only empty lines.
        + "<VOUCHER VCHTYPE=\"Payment\"><VOUCHERNUMBER>9</VOUCHERNUMBER>" + pair + "</VOUCHER>"
        + "<VOUCHER VCHTYPE=\"Payment\"><DATE>2025-04-11</DATE>" + pair + "</VOUCHER>"
        + "<VOUCHER VCHTYPE=\"Payment\"><DATE>20250411</DATE>" + entry("Zero", "0", "Yes") + "</VOUCHER>"
        // Unnumbered: by GUID tail (at most 12 characters), else by place among that day's of its type.
        + "<VOUCHER VCHTYPE=\"Journal\"><DATE>20250412</DATE><GUID>abcdefabcdefabcdef</GUID>" + pair + "</VOUCHER>"
        + "<VOUCHER VCHTYPE=\"Journal\"><DATE>20250412</DATE>" + pair + "</VOUCHER>"
        + "<VOUCHER VCHTYPE=\"Stock Journal\"><DATE>20250412</DATE><GUID> </GUID>" + pair + "</VOUCHER>"
        + "<VOUCHER VCHTYPE=\"Payment\"><DATE>20250412</DATE>" + pair + "</VOUCHER>"
        + "<VOUCHER VCHTYPE=\"Journal\"><DATE>20250413</DATE>" + pair + "</VOUCHER>"
        + "<VOUCHER VCHTYPE=\"Receipt\"><DATE>20250414</DATE><VOUCHERNUMBER>R/7</VOUCHERNUMBER>"
        + "<PARTYNAME>Mehta</PARTYNAME><REFERENCE>Chq 1</REFERENCE><REFERENCEDATE>2025041</REFERENCEDATE>" + pair
        + "</VOUCHER>"));
    const MigrationPayload p =
        tally_http::pull(QStringLiteral("X"), QDate(2025, 4, 1), QDate(2026, 3, 31), tally.host(), tally.port());

    QStringList seen;
    for (const VoucherSpec& v : p.vouchers)
        seen << v.voucher_type + QLatin1Char(' ') + v.voucher_number + QLatin1Char(' ') + v.date;
    // The journal numbered by GUID takes no place in the day's count, so the next one is 1. A
    // stock journal is stored as a journal and shares that count, and its blank GUID is treated as
    // none, giving 2. The payment of the same day counts by itself from 1, and the next day starts
    // again at 1.
    EXPECT_EQ(seen, QStringList({"CREDIT_NOTE CN-1 2025-04-10", "JOURNAL abcdefabcdef 2025-04-12",
                                 "JOURNAL AUTO-20250412-1 2025-04-12", "JOURNAL AUTO-20250412-2 2025-04-12",
                                 "PAYMENT AUTO-20250412-1 2025-04-12", "JOURNAL AUTO-20250413-1 2025-04-13",
                                 "RECEIPT R/7 2025-04-14"}));
    // The debits come to 251 and the credit to 250, so the pull passes an unbalanced voucher on as
    // read instead of refusing it.
    EXPECT_EQ(p.vouchers[0].lines, (QVector<VoucherLineSpec>{{QStringLiteral("Sales"), 250, QStringLiteral("Dr")},
                                                              {QStringLiteral("Mehta"), 250, QStringLiteral("Cr")},
                                                              {QStringLiteral("Stock"), 1, QStringLiteral("Dr")}}));
    const VoucherSpec& receipt = p.vouchers.last();
    EXPECT_EQ(receipt.party_ledger, QStringLiteral("Mehta"));
    EXPECT_EQ(receipt.reference_number, QStringLiteral("Chq 1"));
    // Seven digits are not a date, so the reference date is left unset and the voucher kept. A bad
    // date on the voucher itself, as in the payment above, drops the whole voucher.
    EXPECT_EQ(receipt.reference_date, std::nullopt);
    // The year is worked out from the voucher's own date, as the crafted reply states none.
    EXPECT_EQ(receipt.fy, QStringLiteral("2025-26"));
    EXPECT_EQ(receipt.lines, (QVector<VoucherLineSpec>{{QStringLiteral("Rent"), 500, QStringLiteral("Dr")},
                                                       {QStringLiteral("Cash"), 500, QStringLiteral("Cr")}}));
}

} // namespace
