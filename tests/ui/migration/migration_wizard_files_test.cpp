// Chart files as the programs that write them write them, previewed and
// applied through the migration wizard: a Zoho export a spreadsheet program
// saved with semicolons, a workbook whose opening cell holds a number no
// books hold, and the workbooks no reader takes (saved with a password, an
// OpenDocument spreadsheet), each refused with what to do.

#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "tests/support/xls_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tests/ui/migration/migration_wizard_support.h"

#include <QPlainTextEdit>

#include <string>
#include <vector>

namespace {

const std::string COA_SHEET_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string COA_REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A one-sheet chart workbook, its cells given as inline texts.
QString coa_text_workbook(const QString& path, const std::vector<std::vector<std::string>>& rows)
{
    std::string data;
    for (size_t r = 0; r < rows.size(); ++r) {
        data += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (size_t c = 0; c < rows[r].size(); ++c)
            data += "<c r=\"" + std::string(1, char('A' + c)) + std::to_string(r + 1) + "\" t=\"inlineStr\"><is><t>"
                    + rows[r][c] + "</t></is></c>";
        data += "</row>";
    }
    return zip_fixture::write(
        path,
        {{"xl/workbook.xml", "<workbook xmlns=\"" + COA_SHEET_NS + "\" xmlns:r=\"" + COA_REL_NS
                                 + "\"><sheets><sheet name=\"Chart\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" Type=\"" + COA_REL_NS + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml",
          "<worksheet xmlns=\"" + COA_SHEET_NS + "\"><sheetData>" + data + "</sheetData></worksheet>"}});
}

} // namespace

class MigrationWizardFilesTest : public MigrationWizardTest {
protected:
    // The preview of `path` read by `code`'s reader refused: the box's text.
    QString refusal_of(const QString& code, const QString& path)
    {
        told.clear();
        auto w = wizard();
        preview_file(*w, code, path);
        EXPECT_EQ(step(*w), 1);
        EXPECT_EQ(runs(), 0);
        if (told.size() != 1)
            return {};
        EXPECT_EQ(told[0].title, QStringLiteral("Could not parse"));
        return told[0].text;
    }
};

// Saved by a spreadsheet program whose list separator is a semicolon, the
// export is read by its semicolons: previewed with a note saying so, and
// applied with its openings.
TEST_F(MigrationWizardFilesTest, AZohoExportSavedWithSemicolonsIsPreviewedAndAppliedByItsSeparator)
{
    const QString path = env.write_file("accounts.csv",
                                        "Account Name;Account Type;Opening Balance;Opening Balance Type\r\n"
                                        "HDFC Current;Bank;10000;Debit\r\n"
                                        "\"Members; Contribution\";Equity;10000;Credit\r\n");
    auto w = wizard();
    preview_file(*w, "CLOUD_CSV", path);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    ASSERT_EQ(step(*w), 2);
    ASSERT_EQ(held_rows(w->preview_table), 2);
    EXPECT_EQ(cell_text(w->preview_table, 0, 0), "HDFC Current");
    EXPECT_EQ(cell_text(w->preview_table, 1, 0), "Members; Contribution");
    EXPECT_TRUE(w->warnings_box->toPlainText().contains(
        "The file separates its fields with semicolons (as a spreadsheet program set to that list separator saves "
        "it); it was read that way."))
        << w->warnings_box->toPlainText().toStdString();

    next(*w);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    EXPECT_EQ(step(*w), 3);
    const std::optional<Row> bank = ledger("HDFC Current");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->real(u"opening_balance"), 10000.0);
    EXPECT_EQ(bank->text(u"opening_type"), "Dr");
    EXPECT_EQ(bank->text(u"group_name"), "Bank Accounts");
    EXPECT_TRUE(ledger("Members; Contribution").has_value());
}

// An opening cell stored as a number that spells none the books hold
// ("0x10", "1e400") is named in the preview and comes in as 0.00, as a
// text cell would.
TEST_F(MigrationWizardFilesTest, ANumberCellThatSpellsNoNumberIsNamedInThePreview)
{
    const auto text = [](const char* ref, const char* t) {
        return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
    };
    const auto number = [](const char* ref, const char* v) {
        return std::string("<c r=\"") + ref + "\"><v>" + v + "</v></c>";
    };
    const std::string rows = "<row r=\"1\">" + text("A1", "Name") + text("B1", "Group") + text("C1", "Opening Balance")
                             + "</row><row r=\"2\">" + text("A2", "A-101") + text("B2", "Sundry Debtors")
                             + number("C2", "1500") + "</row><row r=\"3\">" + text("A3", "A-102")
                             + text("B3", "Sundry Debtors") + number("C3", "0x10") + "</row><row r=\"4\">"
                             + text("A4", "A-103") + text("B4", "Sundry Debtors") + number("C4", "1e400") + "</row>";
    const QString path = zip_fixture::write(
        env.path("chart.xlsx"),
        {{"xl/workbook.xml", "<workbook xmlns=\"" + COA_SHEET_NS + "\" xmlns:r=\"" + COA_REL_NS
                                 + "\"><sheets><sheet name=\"Chart\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" Type=\"" + COA_REL_NS + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml",
          "<worksheet xmlns=\"" + COA_SHEET_NS + "\"><sheetData>" + rows + "</sheetData></worksheet>"}});
    auto w = wizard();
    preview_file(*w, "EXCEL_COA", path);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    ASSERT_EQ(step(*w), 2);
    EXPECT_TRUE(w->warnings_box->toPlainText().contains(
        "Could not read the amount of these rows — they were imported as 0.00:\n  A-102 (amount='0x10')\n"
        "  A-103 (amount='1e400')"))
        << w->warnings_box->toPlainText().toStdString();

    next(*w);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    EXPECT_EQ(ledger("A-101")->real(u"opening_balance"), 1500.0);
    EXPECT_EQ(ledger("A-102")->real(u"opening_balance"), 0.0);
}

// A sheet of ledgers alone names its groups in a column: the preview counts
// them, calls none new (apply adds no group the file does not list), and
// says of a group neither the file nor the books hold that its ledger is
// skipped, not that it may be created.
TEST_F(MigrationWizardFilesTest, ASheetOfLedgersIsPreviewedWithTheGroupsItNames)
{
    const QString path = coa_text_workbook(env.path("ledgers.xlsx"), {{"Name", "Group", "Opening Balance"},
                                                                      {"A-101", "Sundry Debtors", "1500"},
                                                                      {"A-102", "Sundry Debtors", "900"},
                                                                      {"HDFC Current", "Bank Accounts", "20000"},
                                                                      {"Electricity", "Indirect Expenses", "0"},
                                                                      {"Lift repairs", "Lift Fund", "0"}});
    auto w = wizard();
    preview_file(*w, "EXCEL_COA", path);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    ASSERT_EQ(step(*w), 2);
    EXPECT_TRUE(w->preview_summary->text().startsWith("<b>5 ledger(s)</b> in <b>4 group(s)</b>, 0 new"))
        << w->preview_summary->text().toStdString();
    const QString findings = w->warnings_box->toPlainText();
    EXPECT_TRUE(findings.contains("Ledger 'Lift repairs' is under group 'Lift Fund', which neither the file nor the "
                                  "books hold — the ledger will be skipped on apply."))
        << findings.toStdString();
    EXPECT_FALSE(findings.contains("if the parser supplied it")) << findings.toStdString();
    w->resize(1366, 768);
    w->show();
    save_theme_shots(w.get(), QStringLiteral("migration_ledger_sheet_preview"));

    // Applied, it does as it said.
    next(*w);
    ASSERT_TRUE(told.isEmpty()) << told.first();
    EXPECT_TRUE(ledger("A-101").has_value());
    EXPECT_FALSE(ledger("Lift repairs").has_value());
}

// What no workbook reader takes is refused at the preview with what the
// file is and what to do: a workbook saved with a password, and LibreOffice
// Calc's spreadsheet, as .ods or under an Excel name.
TEST_F(MigrationWizardFilesTest, WorkbooksNoReaderTakesAreRefusedWithWhatToDo)
{
    const QString password = refusal_of(
        "EXCEL_COA", env.write_file("chart.xlsx", xls_fixture::compound({{u"EncryptionInfo", std::string(64, '\x04')},
                                                                         {u"EncryptedPackage", std::string(8192, 'x')}})));
    EXPECT_EQ(password, "This file can't be read as an Excel workbook: it is a workbook protected by a password. "
                        "Open it in a spreadsheet program, save it without the password, then import that file.");

    const QString ods_says = "This file can't be read as an Excel workbook: it is an OpenDocument spreadsheet (.ods, "
                             "as LibreOffice Calc saves one), which this program does not read. Open it in that "
                             "program, save it as an Excel workbook (.xlsx), then import that file.";
    for (const char* name : {"chart.ods", "chart-ods.xlsx"}) {
        SCOPED_TRACE(name);
        const QString path = zip_fixture::write_in_order(
            env.path(name), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                             {"content.xml", "<office:document-content xmlns:office=\"urn:oasis:names:tc:"
                                             "opendocument:xmlns:office:1.0\"/>"},
                             {"META-INF/manifest.xml", "<manifest/>"}});
        EXPECT_EQ(refusal_of("EXCEL_COA", path), ods_says);
    }
}
