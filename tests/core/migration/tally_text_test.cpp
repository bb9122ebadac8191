// Tally's field, text and date functions, each as a table: amounts with their
// Dr/Cr marks, state names, yes-flags, reserved ledgers, the element text
// look-up, escaping, Tally's dates, financial years and voucher types.

#include "core/migration/tally_pull.h"
#include "core/migration/tally_xml.h"
#include "tests/support/qstring_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace migration;

namespace {

// Runs tables of input and expected output through the text helpers of tally_xml and tally_http.
// The tables share no state, so a row can be added to one without touching the others. Some
// helpers meet in the data they pass on: read_amount gives the signed value that set_opening
// splits into amount and side, and parse_tally_date gives the dashed date form that fy_for takes.
TEST(TallyText, AmountsReadWithTheirDrCrMarks)
{
    // A positive value is a credit, a negative one a debit. The readable flag tells a real zero
    // from text that gave no number, because value is 0.0 for both: "0.00 Dr" is readable, "Nil"
    // is not.
    struct Case {
        QString raw;
        double value;
        bool readable;
        const char* opening_type; // what an opening of this text becomes
    };
    // A side word overrules the sign instead of combining with it: "-1,234.50 Cr" gives +1234.5,
    // and "-500.00 Dr" stays -500. Empty, blank and null text count as a readable zero, while a
    // currency prefix, a space between digits or a side word alone makes the text unreadable.
    const Case cases[] = {
        {"1,234.50", 1234.5, true, "Cr"},
        {"-1,234.50", -1234.5, true, "Dr"},
        {"1,234.50 Dr", -1234.5, true, "Dr"},
        {"1,234.50Dr", -1234.5, true, "Dr"},
        {"1,234.50 Cr", 1234.5, true, "Cr"},
        {"-1,234.50 Cr", 1234.5, true, "Cr"},
        {"  -500.00 Dr  ", -500.0, true, "Dr"},
        {"1,234.50 DR", -1234.5, true, "Dr"}, // the side word in any case
        {"1,234.50 cr", 1234.5, true, "Cr"},
        {"500 dr.", -500.0, true, "Dr"},
        {"", 0.0, true, "Cr"},
        {"   ", 0.0, true, "Cr"},
        {QString(), 0.0, true, "Cr"},
        {"Nil", 0.0, false, "Cr"},
        {"0.00 Dr", 0.0, true, "Cr"},
        {"+7", 7.0, true, "Cr"},
        {".5", 0.5, true, "Cr"},
        {"1e3", 1000.0, true, "Cr"},
        {"1e999", 0.0, false, "Cr"}, // out of range reads as unreadable
        {"inf", 0.0, false, "Cr"},
        {"nan", 0.0, false, "Cr"},
        {"1 234", 0.0, false, "Cr"},
        {"Rs. 1,000 Dr", 0.0, false, "Cr"},
        {"Dr", 0.0, false, "Cr"},
    };
    for (const Case& c : cases) {
        const tally_xml::TallyAmount a = tally_xml::read_amount(c.raw);
        // The doubles are compared exactly, which suits values such as 1234.5 and 0.5 that have an
        // exact binary form. A negative zero from "0.00 Dr" would pass too, as -0.0 equals 0.0.
        EXPECT_EQ(a.value, c.value) << c.raw.toStdString();
        EXPECT_EQ(a.readable, c.readable) << c.raw.toStdString();
        EXPECT_EQ(tally_xml::amount_value(c.raw), c.value) << c.raw.toStdString();
        LedgerSpec l;
        // The sign turns into the side and the balance keeps only the magnitude: -1234.5 becomes
        // Dr with 1234.5. Zero lands on Cr, so the unreadable rows expect Cr as well.
        tally_xml::set_opening(l, a.value);
        EXPECT_EQ(l.opening_type, QString::fromLatin1(c.opening_type)) << c.raw.toStdString();
        EXPECT_EQ(l.opening_balance, std::fabs(c.value)) << c.raw.toStdString();
    }
}

TEST(TallyText, StateNamesGiveTheirGstCodes)
{
    // Names match whole, after trimming and in any case. An older or differently written name
    // ("Orissa", "&" for "and") gives nullopt rather than a near match, so the caller can tell an
    // unknown state from a code.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"Maharashtra", "27"},
        {"  MAHARASHTRA  ", "27"},
        {"Andhra Pradesh", "37"},
        {"Delhi", "07"},
        {"Jammu and Kashmir", "01"},
        {"Other Territory", "97"},
        {"Orissa", std::nullopt},
        {"Pondicherry", std::nullopt},
        {"Jammu & Kashmir", std::nullopt},
        {"", std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(tally_xml::state_code_of(name), code) << name.toStdString();
    EXPECT_EQ(tally_xml::STATE_CODE().size(), 38);
    // Andhra Pradesh has to give 37, and no other name may lead to 28 either.
    EXPECT_FALSE(tally_xml::STATE_CODE().values().contains(QStringLiteral("28")));
}

TEST(TallyText, YesFlagsAndReservedLedgers)
{
    const std::pair<QString, bool> flags[] = {
        {"Yes", true}, {" TRUE ", true}, {"1", true}, {"No", false}, {"Y", false}, {"2", false}, {"", false}, {QString(), false},
    };
    // Both namespaces have their own is_yes. Running one table through the two keeps them in step:
    // a word added to one alone fails here.
    for (const auto& [text, yes] : flags) {
        EXPECT_EQ(tally_xml::is_yes(text), yes) << text.toStdString();
        EXPECT_EQ(tally_http::is_yes(text), yes) << text.toStdString();
    }
    // The whole name has to match once trimmed and lowered, so "Stock" or "Profit & Loss" without
    // its ending remains an ordinary user ledger.
    const std::pair<QString, bool> names[] = {
        {"Profit & Loss A/c", true}, {"  PROFIT & LOSS A/C ", true}, {"Profit and Loss A/c", true},
        {"Stock-in-Hand", true},     {"stock in hand", true},        {"Profit & Loss", false},
        {"Stock", false},            {"", false},
    };
    for (const auto& [name, reserved] : names)
        EXPECT_EQ(tally_xml::is_tally_reserved(name), reserved) << name.toStdString();
}

TEST(TallyText, NatureWordsOfPrimaryGroups)
{
    const std::pair<const char*, const char*> cases[] = {
        {"assets", "ASSET"},     {"asset", "ASSET"},     {"liabilities", "LIABILITY"}, {"liability", "LIABILITY"},
        {"income", "INCOME"},    {"revenue", "INCOME"},  {"expenses", "EXPENSE"},      {"expense", "EXPENSE"},
    };
    // The keys are lower case and value() matches exactly, so a caller has to lower its text
    // first. A missing key would give an empty string and fail the row.
    for (const auto& [word, nature] : cases)
        EXPECT_EQ(tally_xml::NATURE_MAP().value(QString::fromLatin1(word)), QString::fromLatin1(nature)) << word;
    // Equals the number of rows above, so a word added to the map fails until it has a row here.
    EXPECT_EQ(tally_xml::NATURE_MAP().size(), 8);
}

TEST(TallyText, ElementTextOfTheFirstPathThatHasText)
{
    const StrictXmlDocument doc(QByteArrayLiteral(
        "<L><EMPTY/><BLANK> </BLANK><A>  first  </A><A>second</A><B><C><D>deep</D></C></B>"
        "<M>mixed<X/>after</M><CD><![CDATA[ <raw> ]]></CD><P><Q/></P><P><Q>later</Q></P></L>"));
    // The node is only a handle into doc, which therefore has to outlive it. Paths are relative to
    // this <L> element.
    const pugi::xml_node root = doc.root();
    struct Case {
        // The list does not own its strings' array. Case is an aggregate initialised with braces,
        // which keeps that array alive as long as cases; a constructor taking the list would end
        // that.
        std::initializer_list<const char*> paths;
        const char* text;
    };
    const Case cases[] = {
        {{"A"}, "first"},             // the first match, trimmed
        {{"EMPTY", "A"}, "first"},    // no text: the next path
        {{"BLANK", "A"}, ""},         // white space is text: it decides
        {{"MISSING", "A"}, "first"},
        {{"MISSING"}, ""},
        {{"B/C/D"}, "deep"},
        {{".//D"}, "deep"},
        {{".//C/D"}, "deep"},
        {{"M"}, "mixed"},             // text before the first child only
        {{"CD"}, "<raw>"},
        {{"P/Q"}, ""},                // the first P/Q has no text: not the later one
    };
    for (const Case& c : cases)
        EXPECT_EQ(tally_xml::first_text(root, c.paths), QString::fromLatin1(c.text)) << *c.paths.begin();
    // A null node is accepted and gives no text. QString counts null and empty as equal, so this
    // check does not tell them apart.
    EXPECT_EQ(tally_xml::first_text(pugi::xml_node(), {"A"}), QString());
}

TEST(TallyText, EscapingDatesAndFinancialYears)
{
    const std::pair<QString, QString> escapes[] = {
        {"Mehta & Sons", "Mehta &amp; Sons"},
        {"<A> \"B\" 'C'", "&lt;A&gt; &quot;B&quot; &apos;C&apos;"},
        {"Tom &amp; Co", "Tom &amp;amp; Co"}, // an entity already there is escaped once more
        {"", ""},
    };
    for (const auto& [in, out] : escapes)
        EXPECT_EQ(tally_http::xml_escape(in), out);

    const std::pair<QString, QString> dates[] = {
        {"20250415", "2025-04-15"}, {"  20250415 ", "2025-04-15"}, {"20251399", "2025-13-99"}, // ranges not checked
        {"2025041", ""},            {"202504150", ""},             {"2025-0415", ""},
        {"", ""},                   {QString(), ""},               {"2025O415", ""},
    };
    // The text must be exactly eight digits after trimming, which are then cut 4-2-2. Anything
    // else gives an empty string, such as "2025O415", which has a letter O in place of a zero.
    for (const auto& [raw, iso] : dates)
        EXPECT_EQ(tally_http::parse_tally_date(raw), iso) << raw.toStdString();

    // Month and day are padded with zeros, so the result always has the eight digits
    // parse_tally_date asks for.
    EXPECT_EQ(tally_http::fmt_tally_date(QDate(2025, 1, 5)), QStringLiteral("20250105"));
    EXPECT_EQ(tally_http::fmt_tally_date(QDate(2024, 12, 31)), QStringLiteral("20241231"));

    // The year starts in April: month 3 of 2025 belongs to 2024-25, month 4 to 2025-26. The end
    // year keeps two digits, so 1999 gives "00". The date must have three parts split by dashes,
    // with a number for the year.
    const std::pair<QString, QString> years[] = {
        {"2025-04-01", "2025-26"}, {"2025-03-31", "2024-25"}, {"2026-01-10", "2025-26"},
        {"2025-04-15", "2025-26"}, {"1999-06-01", "1999-00"}, {"2025-12-99", "2025-26"}, // the day is not looked at
        {"", ""},                  {"2025-04", ""},           {"2025-04-01-02", ""},
        {"year-04-01", ""},        {"20250401", ""},
    };
    for (const auto& [date, fy] : years)
        EXPECT_EQ(tally_http::fy_for(date), fy) << date.toStdString();
}

TEST(TallyText, VoucherTypesByNameOrByTheFirstNameInside)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Sales", "SALES"},
        {"SALES", "SALES"},
        {"GST Sales", "SALES"},
        {"Sales Payment", "PAYMENT"}, // the earlier row wins
        {"Debit Note", "DEBIT_NOTE"},
        {"credit note", "CREDIT_NOTE"},
        {"Stock Journal", "JOURNAL"},
        {"Contra", "CONTRA"},
        {"Purchase Order", "PURCHASE"},
        {"Receipt", "RECEIPT"},
        {"Delivery Note", "JOURNAL"},
        {"", "JOURNAL"},
    };
    // A name that contains no known type falls back to JOURNAL, as "Delivery Note" and the empty
    // name do. "Debit Note" has to match as a whole phrase, since "Note" alone decides nothing.
    for (const auto& [wire, type] : cases)
        EXPECT_EQ(tally_http::voucher_type_for(QString::fromLatin1(wire)), QString::fromLatin1(type)) << wire;
}

} // namespace
