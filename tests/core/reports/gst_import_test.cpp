// Reading GSTR-2B statements: workbooks and CSV files written here, and
// hostile workbooks that must be refused.

#include "core/country/india.h"
#include "core/platform/errors.h"
#include "core/reports/gst_import.h"
#include "tests/support/test_env.h"
#include "tests/support/xls_fixture.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

namespace {

using Parts = std::map<std::string, std::string>;

// A minimal workbook: sheets by name, each given as its <sheetData> inner XML.
Parts workbook(const std::vector<std::pair<std::string, std::string>>& sheets, const std::string& shared = {})
{
    Parts p;
    std::string list, rels;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\" Type=\"ws\"/>";
        p["xl/worksheets/sheet" + n + ".xml"] =
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            + sheets[i].second + "</sheetData></worksheet>";
    }
    p["xl/workbook.xml"] = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                           + list + "</sheets></workbook>";
    p["xl/_rels/workbook.xml.rels"] = "<Relationships>" + rels + "</Relationships>";
    p["xl/styles.xml"] = "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    if (!shared.empty())
        p["xl/sharedStrings.xml"] = "<sst>" + shared + "</sst>";
    return p;
}

std::string is(const std::string& ref, const std::string& text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
std::string n(const std::string& ref, const std::string& value, int style = 0)
{
    return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + value + "</v></c>";
}
std::string row(int r, const std::string& cells) { return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>"; }
std::string header_row(int r)
{
    const std::string s = std::to_string(r);
    return row(r, is("A" + s, "GSTIN of supplier") + is("B" + s, "Invoice number") + is("C" + s, "Invoice Date")
                      + is("D" + s, "Invoice Value") + is("E" + s, "Taxable Value") + is("F" + s, "Integrated Tax")
                      + is("G" + s, "Central Tax") + is("H" + s, "State/UT Tax"));
}

} // namespace

class GstImportTest : public TempEnvTest {
protected:
    QString write_zip(const QString& name, const Parts& parts) const
    {
        const QString path = env.path(name);
        int err = 0;
        zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        for (const auto& [part, body] : parts) {
            zip_source_t* s = zip_source_buffer(z, body.data(), body.size(), 0);
            zip_file_add(z, part.c_str(), s, ZIP_FL_OVERWRITE);
        }
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }
    QString write_text(const QString& name, const QByteArray& bytes) const
    {
        const QString path = env.path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QString refusal(const QString& path)
    {
        try {
            gst_import::parse_gstr2b(path);
        } catch (const UserError& e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(GstImportTest, WorkbookReadsTheFirstB2bSheetBelowItsTitleRows)
{
    const std::string data =
        row(1, is("A1", "Goods and Services Tax - GSTR-2B")) + header_row(3)
        + row(4, is("A4", " 07aaacr5055k1z5 ") + is("B4", " inv-001 ") + n("C4", "45397", 1) + n("D4", "1180")
                     + n("E4", "1000") + n("G4", "90") + n("H4", "90"))
        // a formula: only the stored value counts
        + row(5, is("A5", "27AAACR5055K1Z1") + n("B5", "1500") + is("C5", "15/04/2024")
                     + "<c r=\"E5\"><f>SUM(1,2)</f><v>2500.456</v></c>" + "<c r=\"F5\"><f>E5*0.18</f></c>")
        + row(6, is("A6", "GSTIN of supplier") + is("B6", "Invoice number") + is("E6", "Taxable Value"))
        + row(7, is("A7", "Total") + n("E7", "3500"))
        + row(8, is("A8", "   ") + is("B8", "X-9") + is("E8", "1,23,456.50"));
    const QString path = write_zip(QStringLiteral("2b.XLSX"),
                                   workbook({{"Summary", row(1, is("A1", "nothing"))},
                                             {"Notes", ""},
                                             {"B2B", data},
                                             {"b2b-cdnr", header_row(1) + row(2, is("A2", "X") + is("B2", "Y"))}}));
    const QVector<Gstr2bRow> rows = gst_import::parse_gstr2b(path);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].gstin, QStringLiteral("07AAACR5055K1Z5"));
    EXPECT_EQ(rows[0].invoice_no, QStringLiteral("inv-001"));
    EXPECT_EQ(rows[0].invoice_date, QStringLiteral("2024-04-15 00:00:00"));
    EXPECT_EQ(rows[0].taxable, 1000.0);
    EXPECT_EQ(rows[0].cgst, 90.0);
    EXPECT_EQ(rows[0].igst, 0.0);
    EXPECT_EQ(rows[1].invoice_no, QStringLiteral("1500"));
    EXPECT_EQ(rows[1].invoice_date, QStringLiteral("15/04/2024"));
    EXPECT_EQ(rows[1].taxable, 2500.46);
    EXPECT_EQ(rows[1].igst, 0.0); // a formula with no stored value is empty
    EXPECT_EQ(rows[2].gstin, QString()); // blanks are kept, trimmed to nothing
    EXPECT_EQ(rows[2].taxable, 123456.5);
}

TEST_F(GstImportTest, LegacyXlsWorkbookReadsItsB2bSheet)
{
    using xls_fixture::Cell;
    const std::vector<std::string> titles = {"GSTIN of supplier", "Invoice number", "Invoice Date", "Taxable Value",
                                             "Integrated Tax", "Central Tax", "State/UT Tax"};
    std::vector<Cell> b2b = {{0, 0, std::string("GSTR-2B statement")}};
    for (int c = 0; c < int(titles.size()); ++c)
        b2b.push_back({2, c, titles[size_t(c)]});
    const std::vector<Cell> invoice = {{3, 0, std::string(" 07aaacr5055k1z5 ")},
                                       {3, 1, 1500.0},
                                       {3, 2, 45397.0, true},
                                       {3, 3, 2500.456},
                                       {3, 4, 450.0}};
    b2b.insert(b2b.end(), invoice.begin(), invoice.end());
    const QString path = write_text(QStringLiteral("2b.XLS"),
                                    xls_fixture::build({{"Read me", {{0, 0, std::string("nothing")}}}, {"B2B", b2b}}));
    const QVector<Gstr2bRow> rows = gst_import::parse_gstr2b(path);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].gstin, QStringLiteral("07AAACR5055K1Z5"));
    EXPECT_EQ(rows[0].invoice_no, QStringLiteral("1500"));
    EXPECT_EQ(rows[0].invoice_date, QStringLiteral("2024-04-15 00:00:00"));
    EXPECT_EQ(rows[0].taxable, 2500.46);
    EXPECT_EQ(rows[0].igst, 450.0);
    EXPECT_EQ(rows[0].cgst, 0.0);

    EXPECT_FALSE(refusal(write_text(QStringLiteral("fake.xls"), "not a compound file")).isEmpty());
}

TEST_F(GstImportTest, HeaderIsSearchedInTheFirst25RowsOnly)
{
    auto at = [&](int r) {
        return write_zip(QStringLiteral("h%1.xlsx").arg(r),
                         workbook({{"Sheet1", header_row(r) + row(r + 1, is("A" + std::to_string(r + 1), "07X")
                                                                              + is("B" + std::to_string(r + 1), "1"))}}));
    };
    EXPECT_EQ(gst_import::parse_gstr2b(at(25)).size(), 1);
    EXPECT_TRUE(refusal(at(26)).startsWith(QStringLiteral("Couldn't find a GSTR-2B header row.")));
    // GSTIN and invoice number without a taxable value is no header.
    const QString csv = write_text(QStringLiteral("no-taxable.csv"), "GSTIN,Invoice No.\n07X,1\n");
    EXPECT_TRUE(refusal(csv).startsWith(QStringLiteral("Couldn't find a GSTR-2B header row.")));
}

TEST_F(GstImportTest, CsvWithByteOrderMarkQuotesAndShortRows)
{
    const QString path = write_text(
        QStringLiteral("2b.txt"),
        "\xEF\xBB\xBFGSTIN,GSTIN (again),Invoice No.,Taxable Value,Integrated Tax,Central Tax,State/UT Tax\r\n"
        "07ABC,ignored,\"A,1\",\"" + country::INDIA.currency_symbol.toUtf8() + " 1,000\",-250.456,(100),\n"
        "27XYZ,,\"B \"\"2\"\"\n\",500\n"
        "29PQR,,,700\n"
        "GSTIN,,X,1\n");
    const QVector<Gstr2bRow> rows = gst_import::parse_gstr2b(path);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].gstin, QStringLiteral("07ABC"));
    EXPECT_EQ(rows[0].invoice_no, QStringLiteral("A,1"));
    EXPECT_EQ(rows[0].taxable, 1000.0);
    EXPECT_EQ(rows[0].igst, -250.46);
    EXPECT_EQ(rows[0].cgst, 0.0);
    EXPECT_EQ(rows[0].sgst, 0.0);
    EXPECT_EQ(rows[1].invoice_no, QStringLiteral("B \"2\""));
    EXPECT_EQ(rows[1].taxable, 500.0);
    EXPECT_EQ(rows[1].igst, 0.0); // short row
    EXPECT_TRUE(gst_import::parse_gstr2b(write_text(QStringLiteral("empty.csv"), "GSTIN,Invoice No,Taxable\n")).isEmpty());
    EXPECT_FALSE(refusal(write_text(QStringLiteral("latin1.csv"), "GSTIN,Invoice No,Taxable\n07\xE9,1,2\n")).isEmpty());
}

TEST_F(GstImportTest, HostileWorkbooksAreRefusedWithASentence)
{
    Parts entity = workbook({{"B2B", header_row(1)}});
    entity["xl/worksheets/sheet1.xml"] =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>&e;</t></is></c></row></sheetData></worksheet>";
    EXPECT_FALSE(refusal(write_zip(QStringLiteral("entity.xlsx"), entity)).isEmpty());

    // A part that unpacks far beyond the cap (compresses to almost nothing).
    Parts bomb = workbook({{"B2B", header_row(1)}});
    bomb["xl/sharedStrings.xml"] = std::string(size_t(gst_import::MAX_PART_BYTES) + 1, ' ');
    EXPECT_FALSE(refusal(write_zip(QStringLiteral("bomb.xlsx"), bomb)).isEmpty());

    const std::string far = std::to_string(gst_import::MAX_ROWS + 1);
    EXPECT_FALSE(refusal(write_zip(QStringLiteral("rows.xlsx"),
                                   workbook({{"B2B", header_row(1) + row(gst_import::MAX_ROWS + 1, is("A" + far, "x"))}})))
                     .isEmpty());
    EXPECT_FALSE(refusal(write_text(QStringLiteral("fake.xlsx"), "not a zip")).isEmpty());
    EXPECT_FALSE(refusal(write_text(QStringLiteral("big.csv"), QByteArray(int(gst_import::MAX_FILE_BYTES) + 1, 'a'))).isEmpty());
}
