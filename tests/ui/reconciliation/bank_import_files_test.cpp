// Statement files as the programs that write them write them, dropped on the
// bank reconciliation page: what the import says of a file it cannot take
// (a workbook saved with a password, an OpenDocument spreadsheet, a file
// with text but no header it knows), of the rows it leaves out, and of how
// it read the rest (semicolons, decimal commas), and the strip that shows a
// long read.

#include "tests/support/xls_fixture.h"
#include "tests/support/zip_fixture.h"
#include "tests/ui/reconciliation/bank_page_support.h"
#include "ui/kit/work_progress.h"

#include <QProgressBar>
#include <QSignalSpy>

#include <string>
#include <vector>

namespace {

const std::string SHEET_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string DOC_REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// One cell of a sheet part: a number when `number`, else an inline text.
struct XCell {
    std::string value;
    bool number = false;
};

// A one-sheet .xlsx as a generator writes one: texts inline, numbers as
// stored values (whatever the value's text), part by part.
QString write_xlsx(const QString& path, const std::vector<std::vector<XCell>>& rows)
{
    std::string data;
    for (size_t r = 0; r < rows.size(); ++r) {
        data += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const XCell& cell = rows[r][c];
            if (cell.value.empty())
                continue;
            const std::string ref = std::string(1, char('A' + c)) + std::to_string(r + 1);
            data += cell.number ? "<c r=\"" + ref + "\"><v>" + cell.value + "</v></c>"
                                : "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + cell.value + "</t></is></c>";
        }
        data += "</row>";
    }
    return zip_fixture::write(
        path,
        {{"[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
          "ContentType=\"application/xml\"/></Types>"},
         {"xl/workbook.xml", "<workbook xmlns=\"" + SHEET_NS + "\" xmlns:r=\"" + DOC_REL_NS
                                 + "\"><sheets><sheet name=\"Statement\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"rId1\" Type=\""
              + DOC_REL_NS + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + SHEET_NS + "\"><sheetData>" + data + "</sheetData></worksheet>"}});
}

// The head rows of hdfc_head, one cell each.
std::vector<std::vector<XCell>> hdfc_head_rows(const char* closing)
{
    return {{{"HDFC Bank Ltd"}}, {{"A/c No: XXXX5678"}}, {{"Statement period 01/04/2024 to 30/04/2024"}},
            {{"Opening Balance 1000.00"}}, {{std::string("Closing Balance ") + closing}},
            {{"Date"}, {"Narration"}, {"Chq./Ref.No."}, {"Withdrawal Amt."}, {"Deposit Amt."}}};
}

// What Excel writes for a workbook saved with a password to open it: a
// compound file of the encryption's description and the encrypted package
// (the .xlsx itself, scrambled), whatever the file's name.
QByteArray password_protected_workbook()
{
    std::string info = std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8)
                       + "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<encryption "
                         "xmlns=\"http://schemas.microsoft.com/office/2006/encryption\"><keyData saltSize=\"16\" "
                         "blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
                         "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\"/></encryption>";
    std::string package("\x00\x20\x00\x00\x00\x00\x00\x00", 8);
    for (int i = 0; i < 8192; ++i)
        package.push_back(char((i * 131 + 17) & 0xFF));
    return xls_fixture::compound({{u"EncryptionInfo", info}, {u"EncryptedPackage", package}});
}

// An OpenDocument spreadsheet as LibreOffice Calc saves one: its media type
// first and uncompressed, then the content, styles and manifest.
QString write_ods(const QString& path)
{
    const std::string office = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
    const std::string table = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
    const std::string text = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
    const auto row = [](std::initializer_list<const char*> cells) {
        std::string r = "<table:table-row>";
        for (const char* c : cells)
            r += std::string("<table:table-cell office:value-type=\"string\"><text:p>") + c + "</text:p></table:table-cell>";
        return r + "</table:table-row>";
    };
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content xmlns:office=\"" + office + "\" xmlns:table=\""
        + table + "\" xmlns:text=\"" + text + "\" office:version=\"1.3\"><office:body><office:spreadsheet>"
        + "<table:table table:name=\"Statement\">" + row({"Date", "Narration", "Withdrawal Amt.", "Deposit Amt."})
        + row({"01/04/2024", "Salary credit", "", "1000.00"}) + "</table:table></office:spreadsheet></office:body>"
        + "</office:document-content>";
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/><manifest:file-entry "
        "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
    return zip_fixture::write_in_order(
        path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
               {"content.xml", content},
               {"styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles xmlns:office=\""
                                  + office + "\" office:version=\"1.3\"/>"},
               {"META-INF/manifest.xml", manifest}});
}

} // namespace

class BankImportFilesTest : public BankPageTest {
protected:
    // Drops the file on a page set to HDFC and April 2024, the box it puts
    // up answered with Cancel; the box's informative text, or "" when none.
    QString refusal_of(const QString& path)
    {
        auto p = make_page();
        pick_hdfc_april(*p);
        answers = {QStringLiteral("Cancel")};
        drop_and_settle(*p, path);
        EXPECT_EQ(statements(), 0);
        if (asked.isEmpty())
            return {};
        EXPECT_EQ(asked.last().title, QStringLiteral("Local parse failed"));
        return asked.last().informative;
    }
};

// A numeric cell whose stored value spells no number the books can hold
// drops no row in silence: the row is named with its reason, as a text cell's.
TEST_F(BankImportFilesTest, ANumberCellThatSpellsNoNumberNamesItsRow)
{
    std::vector<std::vector<XCell>> rows = hdfc_head_rows("2000.00");
    rows.push_back({{"01/04/2024"}, {"Salary credit"}, {"S1"}, {}, {"1000", true}});
    rows.push_back({{"05/04/2024"}, {"Rent paid"}, {"R1"}, {"1e400", true}});
    rows.push_back({{"06/04/2024"}, {"Water"}, {"W1"}, {"0x10", true}});
    const QString path = write_xlsx(env.path(QStringLiteral("hdfc_april.xlsx")), rows);

    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, path);
    ASSERT_TRUE(p->current_statement_id);
    ASSERT_EQ(titles(), QStringList{QStringLiteral("Rows left out")});
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("2 rows of the statement could not be read")));
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("Row 8 (05-Apr-2024): the debit cell \"1e400\" is not a number")))
        << asked[0].text.toStdString();
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("Row 9 (06-Apr-2024): the debit cell \"0x10\" is not a number")))
        << asked[0].text.toStdString();
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), 1);
}

// A workbook saved with a password is a compound file whatever its name:
// the refusal says it is protected and to save it without the password,
// never that it is no .xls workbook. So is an .xls saved with one.
TEST_F(BankImportFilesTest, AWorkbookSavedWithAPasswordSaysSoAndHowToImportIt)
{
    const QString xlsx = refusal_of(env.write_file(QStringLiteral("hdfc_april.xlsx"), password_protected_workbook()));
    EXPECT_TRUE(xlsx.startsWith(QStringLiteral(
        "Could not read file: This file can't be read as a statement .xlsx workbook: it is a workbook protected by a "
        "password. Open it in a spreadsheet program, save it without the password, then import that file.")))
        << xlsx.toStdString();
    EXPECT_FALSE(xlsx.contains(QStringLiteral("not a readable")));

    // An .xls whose records are scrambled under a password says it has one.
    QByteArray biff = xls_fixture::build({{"S", {{0, 0, std::string("Date")}}}});
    using namespace xls_fixture::detail;
    std::string filepass;
    record(filepass, 0x002F, std::string(54, '\x01'));
    // Just after the stream's first record, its BOF (20 bytes); the stream's
    // zeros past its end make room, so every sector keeps its place.
    constexpr qsizetype stream_at = 512, after_bof = stream_at + 20, padded_to = stream_at + 4096;
    biff.insert(after_bof, filepass.data(), qsizetype(filepass.size()));
    biff.remove(padded_to, qsizetype(filepass.size()));
    const QString xls = refusal_of(env.write_file(QStringLiteral("hdfc_april.xls"), biff));
    EXPECT_TRUE(xls.startsWith(QStringLiteral("Could not read file: This file can't be read as a statement .xls "
                                              "workbook: it is an .xls workbook protected by a password.")))
        << xls.toStdString();
}

// LibreOffice Calc's spreadsheet, whether named .ods or given an Excel name,
// is told for what it is, with what to save it as.
TEST_F(BankImportFilesTest, AnOpenDocumentSpreadsheetSaysWhatItIsAndToSaveItAsXlsx)
{
    const QString says = QStringLiteral("it is an OpenDocument spreadsheet (.ods, as LibreOffice Calc saves one), "
                                        "which this program does not read. Open it in that program, save it as an "
                                        "Excel workbook (.xlsx), then import that file.");
    const struct {
        const char* name;
        const char* read_as;
    } cases[] = {{"hdfc_april.ods", "a statement workbook"},
                 {"hdfc_april.xlsx", "a statement .xlsx workbook"},
                 {"hdfc_april.xls", "a statement .xls workbook"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const QString refusal = refusal_of(write_ods(env.path(QString::fromLatin1(c.name))));
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Could not read file: This file can't be read as %1: ")
                                           .arg(QLatin1String(c.read_as))
                                       + says))
            << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("Unsupported file type")));
        EXPECT_FALSE(refusal.contains(QStringLiteral("xl/workbook.xml")));
    }
}

// A CSV a spreadsheet program saved with semicolons between its fields is
// read by them, and the status line says so.
TEST_F(BankImportFilesTest, ACsvSeparatedBySemicolonsIsReadByItsSeparator)
{
    QByteArray head = hdfc_head();
    head.replace('\n', "\r\n");
    const QString path = env.write_file(QStringLiteral("hdfc_april.csv"),
                                        head + "Date;Narration;Chq./Ref.No.;Withdrawal Amt.;Deposit Amt.\r\n"
                                               "01/04/2024;Salary credit; rent, April;;1000.00\r\n"
                                               "05/04/2024;\"Rent; April\";R1;500.00;\r\n");
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, path);
    ASSERT_TRUE(p->current_statement_id) << titles().join(u'|').toStdString();
    EXPECT_TRUE(asked.isEmpty()) << titles().join(u'|').toStdString();
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), 2);
    EXPECT_TRUE(p->status_lbl->text().endsWith(QStringLiteral(
        "  |  The file separates its fields with semicolons (as a spreadsheet program set to that list separator "
        "saves it); it was read that way.")))
        << p->status_lbl->text().toStdString();
}

// A file with text but no header row the reader knows says which header it
// looked for and what it found nearest; "scanned image" is said only of a
// file with no text at all.
TEST_F(BankImportFilesTest, AFileWithTextButNoKnownHeaderSaysWhatHeaderItLookedFor)
{
    const QString looked_for =
        QStringLiteral("Could not locate a transaction table: no row among the first 30 of the file names both a "
                       "date column (such as \"Date\", \"Txn Date\" or \"Transaction Date\") and a money column "
                       "(such as \"Debit\", \"Credit\", \"Withdrawal\", \"Deposit\" or \"Amount\").");
    const struct {
        const char* name;
        QByteArray bytes;
        QString says;
    } cases[] = {
        {"export.csv",
         "HDFC Bank Ltd\nA/c No: XXXX5678\nTran Dt,Particulars,Chq No,Dr Amt,Cr Amt\n01/04/2024,Salary,S1,,1000.00\n",
         looked_for + QStringLiteral(" The fullest of those rows, row 3, reads: \"Tran Dt\", \"Particulars\", "
                                     "\"Chq No\", \"Dr Amt\", \"Cr Amt\".")},
        {"dated.csv", "Statement\nValue Date,Particulars,Remarks\n01/04/2024,Salary,paid\n",
         looked_for + QStringLiteral(" Row 2 names a date column but no money column: \"Value Date\", "
                                     "\"Particulars\", \"Remarks\".")},
        {"empty.csv", "\n\n", QStringLiteral("Could not locate a transaction table: the file holds no text.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const QString refusal = refusal_of(env.write_file(QString::fromLatin1(c.name), c.bytes));
        EXPECT_TRUE(refusal.startsWith(c.says + QStringLiteral(" Try the AI parser."))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("scanned image")));
    }

    // A workbook is told the same, by its sheet.
    asked.clear();
    const QString xlsx = refusal_of(write_xlsx(env.path(QStringLiteral("export.xlsx")),
                                               {{{"Tran Dt"}, {"Particulars"}, {"Dr Amt"}}, {{"01/04/2024"}, {"x"}, {"5", true}}}));
    EXPECT_TRUE(xlsx.startsWith(looked_for + QStringLiteral(" The fullest of those rows, row 1, reads: \"Tran Dt\", "
                                                            "\"Particulars\", \"Dr Amt\".")))
        << xlsx.toStdString();
}

// A refused file is given one piece of advice, true of it: the AI parser is
// offered once, and a CSV is never told to import a CSV export instead.
TEST_F(BankImportFilesTest, ARefusalGivesOneAdviceTrueOfTheFile)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } unread[] = {
        {"letter.csv", "Dear customer,\nplease pay.\n"},
        {"statement.txt", "HDFC Bank Ltd\nA/c No: XXXX5678\nno table\n"},
        {"scan.png", "not really a picture"},
    };
    for (const auto& c : unread) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const QString refusal = refusal_of(env.write_file(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(refusal.count(QStringLiteral("AI parser")), 1) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("upload a different file"))) << refusal.toStdString();
    }

    // A CSV that does not add up to its closing is not sent to a CSV export.
    asked.clear();
    answers = {QStringLiteral("Cancel")};
    auto p = make_page();
    pick_hdfc_april(*p);
    drop_and_settle(*p, april_file(hdfc_head("1000.00", "1600.00"), QStringLiteral("unbalanced.csv")));
    ASSERT_EQ(titles(), QStringList{QStringLiteral("Statement doesn't balance")});
    EXPECT_FALSE(asked[0].informative.contains(QStringLiteral("CSV/Excel"))) << asked[0].informative.toStdString();
    EXPECT_TRUE(asked[0].informative.contains(QStringLiteral("export the whole period again")))
        << asked[0].informative.toStdString();
    EXPECT_EQ(statements(), 0);
}

// A bank that writes its OFX amounts with a decimal comma is quoted in the
// note as it writes them, with what each was read as.
TEST_F(BankImportFilesTest, TheDecimalCommaNoteQuotesTheFile)
{
    const QString path = april_ofx(QStringLiteral("hdfc_april.ofx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray ofx = f.readAll();
    f.close();
    ofx.replace("<TRNAMT>1000.00", "<TRNAMT>1.000,00").replace("<TRNAMT>-500.00", "<TRNAMT>-500,00");
    env.write_file(QStringLiteral("hdfc_april.ofx"), ofx);

    auto p = make_page();
    pick_hdfc_april(*p);
    answers = {QStringLiteral("Continue")};
    drop_and_settle(*p, path);
    ASSERT_TRUE(p->current_statement_id) << titles().join(u'|').toStdString();
    EXPECT_TRUE(p->status_lbl->text().contains(QStringLiteral(
        "The file writes its amounts with a decimal comma (\"1.000,00\" for 1000.00 in); they were read that way.")))
        << p->status_lbl->text().toStdString();
    EXPECT_FALSE(p->status_lbl->text().contains(QStringLiteral("-200,00")));
}

// A long legacy workbook is read with the strip showing how far the reading
// has come, its bar moving by the workbook's records to the end; the strip
// goes when the import is done.
TEST_F(BankImportFilesTest, AnXlsStatementShowsItsReadingOnTheStrip)
{
    std::vector<xls_fixture::Cell> cells;
    const auto put = [&cells](int row, int col, const QString& text) {
        xls_fixture::Cell& c = cells.emplace_back();
        c.row = row;
        c.col = col;
        c.value = text.toStdString();
    };
    int row = 0;
    for (const char* line : {"HDFC Bank Ltd", "A/c No: XXXX5678", "Statement period 01/04/2024 to 30/04/2024",
                             "Opening Balance 1000.00", "Closing Balance 4000.00"})
        put(row++, 0, QString::fromLatin1(line));
    const QStringList header{"Date", "Narration", "Chq./Ref.No.", "Withdrawal Amt.", "Deposit Amt."};
    for (int c = 0; c < header.size(); ++c)
        put(row, c, header[c]);
    ++row;
    constexpr int lines = 3000;
    for (int n = 0; n < lines; ++n, ++row) {
        xls_fixture::Cell& date = cells.emplace_back();
        date.row = row;
        date.col = 0;
        date.value = double(45383 + n % 30); // April 2024, as a date the sheet formats
        date.date = true;
        put(row, 1, QStringLiteral("UPI maintenance flat %1").arg(n));
        put(row, 2, QStringLiteral("R%1").arg(n));
        xls_fixture::Cell& deposit = cells.emplace_back();
        deposit.row = row;
        deposit.col = 4;
        deposit.value = 1.0;
    }
    const QString path = env.write_file(QStringLiteral("hdfc_april.xls"), xls_fixture::build({{"Statement", cells}}));

    auto p = make_page();
    pick_hdfc_april(*p);
    QVector<int> bar;
    QObject::connect(p->import_progress->bar(), &QProgressBar::valueChanged, p.get(), [&bar](int v) { bar << v; });
    p->on_file_dropped(path);
    EXPECT_TRUE(p->import_progress->isVisibleTo(p.get()));
    EXPECT_EQ(p->import_progress->label()->text(), QStringLiteral("Reading hdfc_april.xls\u2026"));
    settle(*p);
    ASSERT_TRUE(p->current_statement_id) << titles().join(u'|').toStdString();
    EXPECT_EQ(p->unmatched_stmt_table->row_count(), lines);
    EXPECT_FALSE(p->import_progress->isVisibleTo(p.get()));
    ASSERT_GE(bar.size(), 3) << bar.size();
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](int v) { return v > 0 && v < 1000; }));
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end() - 1));
    EXPECT_EQ(bar[bar.size() - 2], 1000); // the last told, before the strip is put away
}
