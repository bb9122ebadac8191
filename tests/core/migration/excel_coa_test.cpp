/*
 * Builds spreadsheet files on the fly, reads them with parse_excel_coa and checks the resulting
 * payload or refusal. Ordinary workbooks are written from tables of cells by write_book; legacy,
 * web page and hostile files are assembled from raw parts. The early tests cover how sheets, row
 * types and headers are chosen, the middle ones amounts, sides, tax details and natures, and the
 * later ones file kinds and size limits. The last two pass payloads to the migrator, one to be
 * applied and one to be refused, the latter together with a Tally export.
 */
#include "core/migration/excel_coa.h"
#include "core/migration/tally_xml.h"

#include "core/platform/import_limits.h"
#include "tests/core/migration/migration_fixture.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/zip_fixture.h"

#include <QFile>
#include <QVariant>

#include <xlsxwriter.h>

#include <utility>

using namespace migration;

namespace {

// A sheet as rows of cells: text, numbers, true/false; an invalid QVariant is
// an empty cell.
using Cells = QVector<QVariantList>;
using Sheets = QVector<std::pair<QString, Cells>>;

// Writes a workbook with libxlsxwriter and returns the path it was given, so that a call can be
// nested in the parser's argument. Row and column numbers start at 0, as in the library.
QString write_book(const QString& path, const Sheets& sheets)
{
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    for (const auto& [title, rows] : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, title.toUtf8().constData());
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                const QVariant& v = rows[r][c];
                // Decides by the stored type and not by what the value could convert to. Text such
                // as "0012" therefore stays a text cell and keeps its zeros, while 1500 becomes a
                // number cell.
                if (v.typeId() == QMetaType::Bool)
                    worksheet_write_boolean(ws, r, c, v.toBool(), nullptr);
                else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double)
                    worksheet_write_number(ws, r, c, v.toDouble(), nullptr);
                else if (v.isValid())
                    worksheet_write_string(ws, r, c, v.toString().toUtf8().constData(), nullptr);
            }
    }
    // Closing is what writes the file and frees the workbook, so nothing can be read before it.
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
}

class ExcelChartTest : public MigrationFixture {
protected:
    // Without a name, each call writes to chart.xlsx again; a hash of the file belongs to the
    // latest read.
    MigrationPayload read(const Sheets& sheets, const QString& name = QStringLiteral("chart.xlsx"))
    {
        return parse_excel_coa(write_book(env.path(name), sheets));
    }
    // One plain ledger sheet of the given headers and rows.
    MigrationPayload ledgers(const QVariantList& headers, const Cells& rows)
    {
        // Cells{headers} is a table of one row, so the headers become the first row of the sheet
        // and the data follows.
        return read({{"Chart", Cells{headers} + rows}});
    }
    // Takes a path, not content, because several refusals concern the extension or a path that is
    // no readable file.
    QString refusal(const QString& path) { return user_error_of([&] { parse_excel_coa(path); }); }
};

// Keeps payload order, so comparing the list also checks the order of the rows.
QStringList coa_ledger_names(const MigrationPayload& p)
{
    QStringList out;
    for (const LedgerSpec& l : p.ledgers)
        out << l.name;
    return out;
}

TEST_F(ExcelChartTest, ShapeAReadsTheGroupsAndLedgersSheets)
{
    // Sheet titles match without regard to case or outer spaces, as " GROUPS " shows, and the
    // sheet in front of them is passed over.
    const MigrationPayload p =
        read({{"Notes", {{"ignored"}}},
              {" GROUPS ", {{"Name", "Parent", "Nature"}, {"Flat Owners", "Sundry Debtors", ""}, {"Corpus", "", "Liabilities"}}},
              {"ledgers", {{"Name", "Group", "Opening Balance", "Opening Type"}, {"A-101", "Flat Owners", 1500, "Dr"}}}});
    EXPECT_EQ(p.source_type, "EXCEL_COA");
    EXPECT_EQ(p.source_label, "Excel chart of accounts");
    EXPECT_EQ(p.file_name, "chart.xlsx");
    EXPECT_EQ(p.file_hash, Migrator::sha256(env.path("chart.xlsx")));
    // A chart describes no company, so this part of the payload stays at its defaults.
    EXPECT_EQ(p.company, CompanySpec{});
    EXPECT_TRUE(p.vouchers.isEmpty() && p.notes.isEmpty());
    ASSERT_EQ(p.groups.size(), 2);
    EXPECT_EQ(p.groups[0], (GroupSpec{.name = "Flat Owners", .parent_name = QStringLiteral("Sundry Debtors"), .nature = ""}));
    // A blank parent becomes no value, not an empty name, and the plural "Liabilities" is turned
    // into the form the payload uses.
    EXPECT_EQ(p.groups[1], (GroupSpec{.name = "Corpus", .parent_name = std::nullopt, .nature = "LIABILITY"}));
    ASSERT_EQ(p.ledgers.size(), 1);
    EXPECT_EQ(p.ledgers[0].opening_balance, 1500);
}

TEST_F(ExcelChartTest, SheetTitlesChooseTheShape)
{
    // The two sheets differ in their ledger name, so the name that comes back tells which sheet
    // was read.
    const Cells ledger_sheet{{"Name", "Group"}, {"From Ledgers", "Cash-in-Hand"}};
    const Cells first_sheet{{"Name", "Group"}, {"From First", "Cash-in-Hand"}};
    // The two-sheet shape needs both plural titles; failing that, the first sheet is read as a
    // ledger list, even when it is titled "Group". In the last case the title line is taken for
    // the header row. No name column is found there, so the payload is empty and no error is
    // raised.
    struct Case {
        const char* name;
        Sheets sheets;
        QStringList ledgers;
        QStringList groups;
    } cases[] = {
        {"singular titles are not the two-sheet shape",
         {{"Group", first_sheet}, {"Ledger", ledger_sheet}}, {"From First"}, {}},
        {"ledgers without groups read the first sheet",
         {{"Anything", first_sheet}, {"Ledgers", ledger_sheet}}, {"From First"}, {}},
        {"the later of two groups sheets wins",
         {{"Groups", {{"Name"}, {"Early"}}}, {"Ledgers", ledger_sheet}, {"groups ", {{"Name"}, {"Late"}}}},
         {"From Ledgers"}, {"Late"}},
        {"a header row alone", {{"Chart", {{"Name", "Group"}}}}, {}, {}},
        {"a title line above the headers", {{"Chart", {{"Chart of accounts of Green Park"}, {"Name", "Group"}, {"X", "Y"}}}}, {}, {}},
    };
    for (const Case& c : cases) {
        const MigrationPayload p = read(c.sheets);
        EXPECT_EQ(coa_ledger_names(p), c.ledgers) << c.name;
        QStringList groups;
        for (const GroupSpec& g : p.groups)
            groups << g.name;
        EXPECT_EQ(groups, c.groups) << c.name;
    }
    // An empty first sheet is an empty workbook, whatever follows.
    EXPECT_EQ(refusal(write_book(env.path("empty.xlsx"), {{"Blank", {}}, {"Data", first_sheet}})), "Workbook is empty.");
}

TEST_F(ExcelChartTest, RowTypeColumnSortsRowsAndIsNeverAField)
{
    // Row types are matched by meaning: "Account Group" and "Group" give groups, "Sub Ledger" and
    // "Bank Account" give ledgers. "Total" and a blank type give neither, which keeps summary
    // lines out of the books.
    const MigrationPayload p = read({{"Chart",
                                      {{"Type", "Name", "Parent", "Opening Balance"},
                                       {"Account Group", "Flat Owners", "Sundry Debtors", ""},
                                       {"Group", "Current Assets", "", ""},
                                       {"Sub Ledger", "A-101", "", 100},
                                       {"Bank Account", "HDFC", "", 200},
                                       {"Total", "Everything", "", 300},
                                       {"", "Nothing", "", 0}}}});
    ASSERT_EQ(p.groups.size(), 2);
    EXPECT_EQ(p.groups[0].parent_name, QStringLiteral("Sundry Debtors"));
    EXPECT_EQ(p.groups[1].nature, "ASSET"); // from the standard names, never from the row type
    EXPECT_EQ(coa_ledger_names(p), (QStringList{"A-101", "HDFC"}));
    // Without a group column the name stays empty here; the chart reader has no fallback group
    // like that of the cloud CSV reader.
    EXPECT_EQ(p.ledgers[0].group_name, ""); // the row type is not the group

    // Only an exact header is the row-type column: "Opening Type" is a side.
    const MigrationPayload plain = ledgers({"Name", "Group", "Opening Balance", "Opening Type"},
                                           {{"Lender", "Sundry Creditors", 900, "Cr"}});
    // Were "Opening Type" taken for the row type, "Cr" would be an unknown kind and the row would
    // be dropped, as "Total" is above.
    ASSERT_EQ(plain.ledgers.size(), 1);
    EXPECT_EQ(plain.ledgers[0].opening_type, "Cr");
}

TEST_F(ExcelChartTest, HeadersMatchExactlyThenAsWholeWords)
{
    // Every case puts a tempting but wrong header beside the right one. In the first, "Opening
    // Balance Date" holds the words of an amount header, but the exact "Balance" must win, giving
    // 75 and not the date. In the second, "Ledger Name" is preferred to "Account" although it
    // stands further right. Empty strings mean that the field must not be filled.
    struct Case {
        const char* name;
        QVariantList headers;
        QVariantList row;
        QString ledger, group, pan, account_number;
        double opening;
    } cases[] = {
        {"an exact header beats a longer one", {"Opening Balance Date", "Balance", "Name"}, {"2024-04-01", 75, "A"}, "A", "", "", "", 75},
        {"option order beats column order", {"Account", "Ledger Name"}, {"first", "second"}, "second", "", "", "", 0},
        {"the leftmost of two equal headers", {"Name", "Name"}, {"left", "right"}, "left", "", "", "", 0},
        {"a word inside a word is no match", {"Name", "Panel", "Groupware"}, {"A", "P1", "G1"}, "A", "", "", "", 0},
        {"another role's exact header stays its own", {"Account Number", "Ledger Name", "Group"}, {"0012", "B", "Sundry Debtors"}, "B",
         "Sundry Debtors", "", "0012", 0},
        {"whole words inside a longer header", {"Party PAN", "Ledger Name"}, {"AAAPL1234C", "C"}, "C", "", "AAAPL1234C", "", 0},
    };
    for (const Case& c : cases) {
        const MigrationPayload p = ledgers(c.headers, {c.row});
        // A name column that is not recognised leaves no ledger at all, so this has to hold before
        // the first element is used.
        ASSERT_EQ(p.ledgers.size(), 1) << c.name;
        const LedgerSpec& l = p.ledgers[0];
        EXPECT_EQ(l.name, c.ledger) << c.name;
        EXPECT_EQ(l.group_name, c.group) << c.name;
        EXPECT_EQ(l.pan.value_or(""), c.pan) << c.name;
        EXPECT_EQ(l.account_number.value_or(""), c.account_number) << c.name;
        EXPECT_EQ(l.opening_balance, c.opening) << c.name;
    }
    // "account" inside "Account Number" is not a name: that header is the number's.
    EXPECT_TRUE(ledgers({"Account Number", "Group"}, {{"0012", "Sundry Debtors"}}).ledgers.isEmpty());
}

TEST_F(ExcelChartTest, AmountsKeepTheirSignAndSide)
{
    // Amounts are variants so that text cells and number cells go through the same checks. With a
    // blank side cell, the sign or the word inside the amount decides; a filled side cell
    // overrides that word. A negative figure reverses the given side: "-500" with "Cr" is a credit
    // of minus 500, hence 500 Dr.
    struct Case {
        QVariant amount;
        QVariant side;
        double balance;
        const char* type;
        bool unreadable;
    } cases[] = {
        {"1,250.00", {}, 1250, "Dr", false},
        {"(1,250.00)", {}, 1250, "Cr", false},
        {"-500", {}, 500, "Cr", false},
        {"500-", {}, 500, "Cr", false},
        {"\u20B9 12,500.50 Cr", {}, 12500.5, "Cr", false},
        {"Rs. 500", {}, 500, "Dr", false},
        {"INR 1,25,000", {}, 125000, "Dr", false},
        {"$20 Dr.", {}, 20, "Dr", false},
        {"\u20B9 12,500.50 Cr", "Dr", 12500.5, "Dr", false}, // the side cell decides
        {"-500", "Cr", 500, "Dr", false},                    // a negative balance turns over
        {-75, {}, 75, "Cr", false},
        {0, {}, 0, "Dr", false},
        {{}, {}, 0, "Dr", false},
        {"-", {}, 0, "Dr", true},
        {"1.2.3", {}, 0, "Dr", true},
        {"--5", {}, 0, "Dr", true},
        {"1.234,56", {}, 0, "Dr", true},
    };
    Cells rows;
    int n = 0;
    for (const Case& c : cases)
        rows << QVariantList{QStringLiteral("L%1").arg(++n), c.amount, c.side};
    const MigrationPayload p = ledgers({"Name", "Opening Balance", "Dr/Cr"}, rows);
    ASSERT_EQ(p.ledgers.size(), int(std::size(cases)));
    QStringList unreadable;
    for (int i = 0; i < p.ledgers.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(p.ledgers[i].opening_balance, c.balance) << c.amount.toString().toStdString();
        EXPECT_EQ(p.ledgers[i].opening_type, c.type) << c.amount.toString().toStdString();
        // Such rows are still imported with a balance of zero, so the note is what sets them apart
        // from a real zero.
        if (c.unreadable)
            unreadable << QStringLiteral("L%1 (amount='%2')").arg(i + 1).arg(c.amount.toString());
    }
    // A single note covers all bad rows. A lone "-" is reported, whereas an empty cell and the
    // number 0 are not.
    EXPECT_EQ(p.notes, QStringList{"Could not read the amount of these rows — they were imported as 0.00:\n  "
                                   + unreadable.join("\n  ")});
}

TEST_F(ExcelChartTest, UnreadableAmountsNoteListsTenRows)
{
    // Two rows more than the note names.
    Cells rows;
    for (int i = 1; i <= 12; ++i)
        rows << QVariantList{QStringLiteral("L%1").arg(i), "n/a"};
    const MigrationPayload p = ledgers({"Name", "Amount"}, rows);
    ASSERT_EQ(p.notes.size(), 1);
    const QStringList lines = p.notes[0].split('\n');
    // One sentence, ten rows and the closing count.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[10], "  L10 (amount='n/a')");
    EXPECT_EQ(lines[11], "  ... and 2 more");
    // With exactly ten rows the closing count disappears, leaving the sentence and ten rows: 11
    // lines.
    rows.resize(10);
    EXPECT_EQ(ledgers({"Name", "Amount"}, rows).notes.value(0).split('\n').size(), 11);
}

TEST_F(ExcelChartTest, SidesReadAlikeWithOrWithoutAPoint)
{
    // The whole cell has to be a known word: "credit balance" is not one, so it falls back to Dr,
    // as an empty cell does. The amount is a plain 10, so neither a sign nor a word in it can
    // influence the result.
    const std::pair<QVariant, const char*> cases[] = {
        {"CR", "Cr"}, {"Credit", "Cr"}, {"c", "Cr"}, {"Cr.", "Cr"}, {"Dr.", "Dr"}, {"d", "Dr"},
        {"debit", "Dr"}, {"credit balance", "Dr"}, {{}, "Dr"},
    };
    Cells rows;
    // All rows carry the same name. The reader keeps one ledger for each row instead of merging
    // duplicates, and the comparison by index depends on that.
    for (const auto& [side, _] : cases)
        rows << QVariantList{"L", 10, side};
    const MigrationPayload p = ledgers({"Name", "Opening Balance", "Side"}, rows);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(p.ledgers.value(i).opening_type, cases[i].second) << cases[i].first.toString().toStdString();
}

TEST_F(ExcelChartTest, StatutoryDetailsAsWrittenStateCodesPadded)
{
    // Row A mixes cell kinds: the number 7 must become "07", and the number 123456 an account
    // number without a decimal part. A percent sign is just dropped, so "2%" is 2.0, while a bare
    // 0.02 stays 0.02 and is not scaled up to 2.
    const MigrationPayload p =
        ledgers({"Name", "GSTIN", "State Code", "TDS Section", "TDS Rate", "IFSC", "Bank Name", "A/c No"},
                {{"A", "07aaapl1234c1z5", 7, "194C", "2%", "hdfc0000001", "HDFC", 123456},
                 {"B", {}, "27", "194J", 0.02, {}, {}, {}},
                 {"C", {}, {}, "194I", 0, {}, {}, {}},
                 {"D", {}, {}, {}, {}, {}, {}, {}}});
    ASSERT_EQ(p.ledgers.size(), 4);
    // The letter case is kept as typed; the reader does not convert the GSTIN or the IFSC to
    // capitals.
    EXPECT_EQ(p.ledgers[0].gstin, QStringLiteral("07aaapl1234c1z5"));
    EXPECT_EQ(p.ledgers[0].state_code, QStringLiteral("07"));
    EXPECT_EQ(p.ledgers[0].tds_rate, 2.0);
    EXPECT_EQ(p.ledgers[0].ifsc, QStringLiteral("hdfc0000001"));
    EXPECT_EQ(p.ledgers[0].account_number, QStringLiteral("123456"));
    EXPECT_EQ(p.ledgers[1].state_code, QStringLiteral("27"));
    EXPECT_EQ(p.ledgers[1].tds_rate, 0.02);
    // A section is enough to mark the ledger for TDS. A rate of 0 is read as no rate given, not as
    // a rate of zero.
    EXPECT_TRUE(p.ledgers[2].is_tds_applicable);
    EXPECT_FALSE(p.ledgers[2].tds_rate.has_value());
    // Comparing the whole record shows that blank cells leave the optional fields without a value;
    // an empty string in one of them would make the two unequal.
    EXPECT_EQ(p.ledgers[3], (LedgerSpec{.name = "D", .group_name = ""}));
}

TEST_F(ExcelChartTest, GroupNatures)
{
    // A written nature is brought to one form, "Revenue" becoming INCOME. A blank one is looked up
    // by the group's name, which works for Sundry Debtors and leaves "Own Words" empty. "Equity"
    // stays EQUITY here, whereas the cloud CSV reader gives an Equity account the nature
    // LIABILITY. The Ledgers sheet holds just a header because both titles are needed for the
    // groups to be read.
    const MigrationPayload p = read({{"Groups",
                                      {{"Name", "Nature"},
                                       {"G1", "Assets"},
                                       {"G2", "Revenue"},
                                       {"Sundry Debtors", ""},
                                       {"Own Words", ""},
                                       {"G3", "Equity"}}},
                                     {"Ledgers", {{"Name"}}}});
    QStringList natures;
    for (const GroupSpec& g : p.groups)
        natures << g.nature;
    EXPECT_EQ(natures, (QStringList{"ASSET", "INCOME", "ASSET", "", "EQUITY"}));
}

// The chart import takes the spreadsheet files a statement import takes:
// every Office Open XML kind, a legacy workbook, and a web page of a table
// saved as ".xls".
TEST_F(ExcelChartTest, TakesTheSpreadsheetFilesAStatementImportTakes)
{
    // One chart with one ledger, repeated in each format, so that a single set of checks fits all
    // the files.
    const Sheets chart{{"Chart", Cells{{"Name", "Group", "Opening Balance"}, {"Cash", "Cash-in-Hand", 500}}}};
    QStringList files;
    // The content is the same kind of workbook each time; only the suffix changes, including one
    // in capitals.
    for (const char* suffix : {"xlsx", "xlsm", "xltx", "xltm", "XLSM"})
        files << write_book(env.path(QStringLiteral("chart.") + QLatin1String(suffix)), chart);
    using xls_fixture::Cell;
    // Cells are given as row, column and value, counted from 0. The balance is a true number here.
    files << env.write_file("legacy.xls", xls_fixture::build({{"Chart",
                                                               {{0, 0, std::string("Name")},
                                                                {0, 1, std::string("Group")},
                                                                {0, 2, std::string("Opening Balance")},
                                                                {1, 0, std::string("Cash")},
                                                                {1, 1, std::string("Cash-in-Hand")},
                                                                {1, 2, 500.0}}}}));
    // The name says .xls but the content is HTML, so the reader has to look past the extension.
    // The balance is text in this file and must still give 500.
    files << env.write_file("page.xls", "<html><body><table><tr><td>Name</td><td>Group</td><td>Opening Balance</td></tr>"
                                        "<tr><td>Cash</td><td>Cash-in-Hand</td><td>500.00</td></tr></table></body></html>");
    for (const QString& file : files) {
        const MigrationPayload p = parse_excel_coa(file);
        ASSERT_EQ(p.ledgers.size(), 1) << file.toStdString();
        EXPECT_EQ(p.ledgers[0].name, QStringLiteral("Cash")) << file.toStdString();
        EXPECT_EQ(p.ledgers[0].group_name, QStringLiteral("Cash-in-Hand")) << file.toStdString();
        EXPECT_EQ(p.ledgers[0].opening_balance, 500) << file.toStdString();
    }
    // The sentence lists the accepted extensions, so it has to change together with them.
    EXPECT_EQ(refusal(env.write_file("chart.ods", "PK")),
              QStringLiteral("This file can't be read as an Excel workbook: only .xlsx, .xlsm, .xltx, .xltm and .xls "
                             "workbooks are read."));
}

TEST_F(ExcelChartTest, FilesTheReaderRefuses)
{
    EXPECT_EQ(refusal(env.path("missing.xlsx")), "File not found: " + env.path("missing.xlsx"));
    // Any letter case of the extension opens.
    EXPECT_EQ(parse_excel_coa(write_book(env.path("UPPER.XLSX"), {{"S", {{"Name"}, {"A"}}}})).ledgers.size(), 1);
    QDir(env.data_dir()).mkpath("folder.xlsx");
    // These files fail for different reasons: broken content, an unsupported extension, a folder,
    // and plain text under an .xlsx name. Only the presence of a message is checked, so its
    // wording may change freely.
    const QString cases[] = {
        env.write_file("old.xls", QByteArray("\xD0\xCF\x11\xE0", 4)),
        env.write_file("binary.xlsb", "PK"),
        env.path("folder.xlsx"),
        env.write_file("notzip.xlsx", "Name,Group\nA,B\n"),
    };
    for (const QString& path : cases)
        EXPECT_FALSE(refusal(path).isEmpty()) << path.toStdString();
}

TEST_F(ExcelChartTest, HostileWorkbooksStopAtTheSharedCaps)
{
    using Parts = zip_fixture::Parts;
    // A minimal workbook part with one sheet. Its r:id has to match the Id in the relationships
    // below; otherwise the reader would fail before it reached the sheet with the hostile content.
    const std::string book = R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                             R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                             R"(<sheets><sheet name="Chart" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // The target is relative to the xl folder and leads to xl/worksheets/sheet1.xml, the part that
    // the two packages below fill differently.
    const std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                             R"(<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
    // A sheet that inflates past the part cap (a zip bomb).
    const QString bomb = zip_fixture::write(
        env.path("bomb.xlsx"), Parts{{"xl/workbook.xml", book},
                                     {"xl/_rels/workbook.xml.rels", rels},
                                     {"xl/worksheets/sheet1.xml", std::string(size_t(import_limits::MAX_PART_BYTES) + 1, ' ')}});
    // A run of equal characters compresses very well. The check proves that the file is under 1
    // MiB on disk although its sheet inflates to one byte more than MAX_PART_BYTES.
    EXPECT_LT(QFileInfo(bomb).size(), 1024 * 1024);
    EXPECT_FALSE(refusal(bomb).isEmpty());
    // Entities declared in a document type are refused, not expanded.
    const std::string entity_sheet =
        R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">]>)"
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row></sheetData></worksheet>)";
    // Expanded, the cell would hold six times ten letters, just 60. Size therefore cannot be the
    // reason for the refusal, which leaves the declaration itself.
    const QString entities = zip_fixture::write(env.path("entities.xlsx"),
                                                Parts{{"xl/workbook.xml", book},
                                                      {"xl/_rels/workbook.xml.rels", rels},
                                                      {"xl/worksheets/sheet1.xml", entity_sheet}});
    EXPECT_FALSE(refusal(entities).isEmpty());
    // A file over the size cap is refused before it is read.
    QFile big(env.path("big.xlsx"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Extends the file to one byte over the limit without writing any content.
    ASSERT_TRUE(big.resize(import_limits::MAX_FILE_BYTES + 1));
    big.close();
    EXPECT_TRUE(refusal(big.fileName()).contains("larger than")) << refusal(big.fileName()).toStdString();
}

TEST_F(ExcelChartTest, AWorkbookMigratesIntoTheCompany)
{
    // "(1,500.00)" with a blank side is a credit, and it balances the 1,500.00 debit of A-101. The
    // new group hangs under Sundry Debtors, and the ledger then refers to it by name.
    const MigrationPayload p =
        read({{"Groups", {{"Name", "Parent"}, {"Flat Owners", "Sundry Debtors"}}},
              {"Ledgers",
               {{"Name", "Group", "Opening Balance", "Dr/Cr", "State Code"},
                {"A-101", "Flat Owners", "1,500.00", "Dr", 7},
                {"Members Corpus", "Capital Account", "(1,500.00)", "", {}}}}});
    const ValidationResult check = migrator().validate(p);
    EXPECT_TRUE(check.ok);
    // The warnings are printed on failure, since a bare false would not tell which check spoke up.
    EXPECT_TRUE(check.warnings.isEmpty()) << check.warnings.join("\n").toStdString();
    const ApplyResult r = migrator().apply(p, accountant());
    EXPECT_EQ(count_value(r.counts, "ledgers_added"), 2);
    // From here on the values are read back from the company and not from the payload, so they
    // show what was stored.
    EXPECT_EQ(ledger("A-101")->text(u"group_name"), "Flat Owners");
    EXPECT_EQ(ledger("A-101")->text(u"state_code"), "07");
    EXPECT_EQ(ledger("Members Corpus")->text(u"opening_type"), "Cr");
    // The run record keeps the hash of the source file, which ties a migration to the exact
    // workbook it came from.
    EXPECT_EQ(run(r.run_id).text(u"file_hash"), p.file_hash);
}

// An opening the books cannot hold, from a Tally export or an Excel chart,
// refuses the migration with a sentence naming the ledger; nothing is applied.
TEST_F(ExcelChartTest, AnOpeningBeyondTheBooksRefusesTheMigrationFromTallyOrExcel)
{
    // In the Tally file the sign carries the side: the positive figure is a credit and -500 a
    // debit, matching "Cr" and "Dr" in the Excel versions below.
    QFile tally(env.path("Master.xml"));
    ASSERT_TRUE(tally.open(QIODevice::WriteOnly));
    tally.write("<ENVELOPE><BODY><IMPORTDATA><REQUESTDATA><TALLYMESSAGE>"
                "<LEDGER NAME=\"Proprietor Capital\"><PARENT>Capital Account</PARENT>"
                "<OPENINGBALANCE>1e308</OPENINGBALANCE></LEDGER>"
                "<LEDGER NAME=\"Cash Box\"><PARENT>Cash-in-Hand</PARENT><OPENINGBALANCE>-500</OPENINGBALANCE></LEDGER>"
                "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>");
    // Closing flushes the text to disk; the parser opens the file by name later, inside the loop.
    tally.close();
    // Each source is a function, so its file is parsed only when the loop reaches it and a failure
    // is reported under its name. The lambdas capture by reference, so tally has to outlive the
    // loop.
    const struct {
        const char* source;
        std::function<MigrationPayload()> read_source;
    } sources[] = {
        {"Tally XML", [&] { return tally_xml::parse_tally_xml(tally.fileName()); }},
        {"Excel number cell",
         [&] {
             return ledgers({"Name", "Group", "Opening Balance", "Dr/Cr"},
                            {{"Proprietor Capital", "Capital Account", 1e308, "Cr"}, {"Cash Box", "Cash-in-Hand", 500, "Dr"}});
         }},
        {"Excel text cell",
         [&] {
             return ledgers({"Name", "Group", "Opening Balance", "Dr/Cr"},
                            {{"Proprietor Capital", "Capital Account", "1E+308", "Cr"}, {"Cash Box", "Cash-in-Hand", "500", "Dr"}});
         }},
    };
    // One sentence for all the sources: the limit is applied to the payload by the migrator,
    // whichever reader produced it.
    const QString sentence = QStringLiteral("Ledger 'Proprietor Capital': Opening balance is larger than the books can "
                                            "hold (at most 13 digits before the decimal point).");
    for (const auto& s : sources) {
        SCOPED_TRACE(s.source);
        const MigrationPayload p = s.read_source();
        const ValidationResult check = migrator().validate(p);
        // 1e308 still fits in a double, so the readers accept it as a number and do not list it as
        // unreadable. It is validation that turns it down.
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.errors, QStringList{sentence});
        // The oversized balance is the only credit, so leaving it out brings the credit total to
        // exactly 0.
        EXPECT_EQ(count_value(check.counts, "opening_total_cr").toDouble(), 0.0) << "left out of the totals";
        // Applying refuses with the same sentence as validation, so a caller that ignores a failed
        // check still cannot import the data.
        EXPECT_EQ(user_error_of([&] { migrator().apply(p, accountant()); }), sentence);
        EXPECT_FALSE(ledger("Proprietor Capital"));
        // The cash ledger has a valid opening of 500, so its absence shows that a refusal leaves
        // no partial import behind.
        EXPECT_FALSE(ledger("Cash Box"));
    }
}

} // namespace
