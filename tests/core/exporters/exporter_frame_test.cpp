// What every export shares: amount text, sheet names, the heading, literal
// texts, and replacing the target file only when the export succeeds.
#include "core/country/country.h"
#include "core/exporters/export_common.h"
#include "core/exporters/xlsx_sheet.h"
#include "core/reports/reports_books.h"
#include "core/platform/money.h"
#include "tests/core/exporters/export_fixture.h"

#include <cmath>
#include <limits>

using exporters::amount_text;

// The rules shared by the Excel and PDF writers are pinned down here: how an amount, a rate and a
// sheet name are spelled, how the heading and column headers look, and what happens to the target
// file when an export fails. The parameterised tests run tables of cases; those that depend on
// currency or grouping set the active country profile, which is shared state, and put it back in
// TearDown. The file tests write into the fixture's temporary folder and use its listing to show
// that nothing was left behind.
struct FmtCase {
    const char* country;
    double value;
    const char* text;
};

// GoogleTest calls PrintTo to name a case in its messages; without it the struct would be printed
// as raw bytes.
void PrintTo(const FmtCase& c, std::ostream* os) { *os << c.country << " " << c.text; }

class FmtTest : public ::testing::TestWithParam<FmtCase> {
protected:
    // TearDown also runs after a failed check, so a case cannot pass its profile on to the next
    // test.
    void TearDown() override { country::reset_active(); }
};

TEST_P(FmtTest, TheProfilesGroupingAndTwoDecimals)
{
    country::set_active(QString::fromLatin1(GetParam().country));
    EXPECT_EQ(amount_text(GetParam().value), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, FmtTest,
    ::testing::Values(FmtCase{"US", 0, "0.00"}, FmtCase{"US", 1234567.891, "1,234,567.89"},
                      FmtCase{"US", -1234.5, "-1,234.50"}, FmtCase{"US", 999.999, "1,000.00"},
                      FmtCase{"US", -50, "-50.00"}, FmtCase{"US", 100, "100.00"}, FmtCase{"US", -0.001, "0.00"},
                      FmtCase{"US", 123456789012.5, "123,456,789,012.50"}, FmtCase{"IN", 1234567.891, "12,34,567.89"},
                      FmtCase{"IN", -0.001, "0.00"}, FmtCase{"IN", 123456789012.5, "1,23,45,67,89,012.50"}));

// Amount columns name the profile's currency; the "Rs." of the invoice
// templates is theirs alone.
struct HeaderCase {
    const char* country;
    const char* header;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.country; }

// ExportTest is already a GoogleTest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AmountHeaderTest : public ExportTest, public ::testing::WithParamInterface<HeaderCase> {
protected:
    void TearDown() override { country::reset_active(); }
};

TEST_P(AmountHeaderTest, BothWritersNameTheProfilesCurrency)
{
    country::set_active(QString::fromLatin1(GetParam().country));
    // Read as UTF-8 because the rupee sign is not in Latin-1.
    const QString header = QString::fromUtf8(GetParam().header);
    // No income or expense rows, zero totals, and the period: enough to get the headers printed.
    const ProfitAndLossReport pnl{{}, {}, 0, 0, 0, QStringLiteral("2025-04-01"), QStringLiteral("2026-03-31")};
    xl.write(report_export::profit_and_loss_export(pnl), company, file("pnl.xlsx"));
    xl.write(report_export::receipts_payments_export(ReceiptsPaymentsReport{}), company, file("rp.xlsx"));
    pdf.write(report_export::profit_and_loss_export(pnl), company, file("pnl.pdf"));
    pdf.write(report_export::receipts_payments_export(ReceiptsPaymentsReport{}), company, file("rp.pdf"));
    // Both reports have their amount in the third column and their headers in row 4.
    EXPECT_EQ(read_xlsx(file("pnl.xlsx")).first().at("C4").text, header);
    EXPECT_EQ(read_xlsx(file("rp.xlsx")).first().at("C4").text, header);
    for (const char* name : {"pnl.pdf", "rp.pdf"}) {
        const QString text = read_pdf(file(QString::fromLatin1(name))).text();
        EXPECT_TRUE(text.contains(header)) << name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Rs"))) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, AmountHeaderTest,
                         ::testing::Values(HeaderCase{"IN", "Amount (\u20B9)"}, HeaderCase{"US", "Amount ($)"}));

// NaN and infinity have no amount text, so they must end in an error message for the user and
// never in a printed figure.
TEST(FmtTest, RefusesNonFiniteAmountsWithASentence)
{
    EXPECT_FALSE(user_error_of([] { amount_text(std::nan("")); }).isEmpty());
    EXPECT_FALSE(user_error_of([] { amount_text(std::numeric_limits<double>::infinity()); }).isEmpty());
}

// A whole rate keeps one decimal, 18.0%, while 0.1 is printed as typed and without the extra
// digits of its binary value.
TEST(RateTextTest, ShortestDecimalWithAFraction)
{
    EXPECT_EQ(exporters::rate_text(18.0), QStringLiteral("18.0%"));
    EXPECT_EQ(exporters::rate_text(2.5), QStringLiteral("2.5%"));
    EXPECT_EQ(exporters::rate_text(0.1), QStringLiteral("0.1%"));
    EXPECT_EQ(exporters::rate_text(0), QStringLiteral("0.0%"));
}

// The wanted name, the names already used in the workbook, and the name that must come out.
struct SheetNameCase {
    const char* wanted;
    QStringList taken;
    const char* name;
};

void PrintTo(const SheetNameCase& c, std::ostream* os) { *os << '"' << c.wanted << '"'; }

class SheetNameTest : public ::testing::TestWithParam<SheetNameCase> {};

// The limit is 28 here. Forbidden characters and outer apostrophes become underscores, and an
// empty name becomes "Sheet". An emoji takes two UTF-16 units but counts once, so 28 of them
// survive the cut. The comparison with taken names comes last and ignores case: "Cash" beside
// "cash" gives Cash1, and if Cash1 is taken too, Cash2. "Cash A/c" clashes only after it has
// become "Cash A_c".
TEST_P(SheetNameTest, SanitisedThenCutThenMadeUnique)
{
    const SheetNameCase& c = GetParam();
    EXPECT_EQ(xlsx_sheet_name(QString::fromUtf8(c.wanted), c.taken, 28), QString::fromUtf8(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Names, SheetNameTest,
    ::testing::Values(SheetNameCase{"HDFC Bank A/c", {}, "HDFC Bank A_c"},
                      SheetNameCase{"a\\b/c?d*e:f[g]h", {}, "a_b_c_d_e_f_g_h"}, SheetNameCase{"", {}, "Sheet"},
                      SheetNameCase{"'Quoted'", {}, "_Quoted_"},
                      // The cut comes after the sanitising and counts code points.
                      SheetNameCase{"A very long ledger name that goes on", {}, "A very long ledger name that"},
                      SheetNameCase{"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", {},
                                    "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
                      SheetNameCase{"Cash", {"cash"}, "Cash1"}, SheetNameCase{"Cash", {"Cash", "Cash1"}, "Cash2"},
                      SheetNameCase{"Cash A/c", {"Cash A_c"}, "Cash A_c1"}));

TEST_F(ExportTest, BothWritersAreAvailable)
{
    EXPECT_TRUE(xl.available());
    EXPECT_TRUE(pdf.available());
}

TEST_F(ExportTest, HeadingPrintsTheCompanyNameLiterallyOrCompany)
{
    const ProfitAndLossReport pnl{{}, {}, 0, 0, 0, QStringLiteral("2025-04-01"), QStringLiteral("2026-03-31")};
    // The ampersand and angle brackets have a meaning in the XML inside a workbook and in rich
    // text, so they show whether the name is escaped on its way into each file.
    const CompanyRecord traders = company_named(QStringLiteral("A&B <Traders>"));
    xl.write(report_export::profit_and_loss_export(pnl), traders, file("pnl.xlsx"));
    pdf.write(report_export::profit_and_loss_export(pnl), traders, file("pnl.pdf"));
    // A record without columns has no name to print, and the heading falls back to "Company".
    xl.write(report_export::profit_and_loss_export(pnl), CompanyRecord{}, file("anon.xlsx"));
    pdf.write(report_export::profit_and_loss_export(pnl), CompanyRecord{}, file("anon.pdf"));

    const XlsxSheetRead s = read_xlsx(file("pnl.xlsx")).sheet(QStringLiteral("P and L"));
    EXPECT_EQ(s.at("A1").text, QStringLiteral("A&B <Traders>"));
    EXPECT_TRUE(s.at("A1").bold);
    EXPECT_EQ(s.at("A1").font_size, 13);
    EXPECT_EQ(s.at("A2").text, QStringLiteral("Profit & Loss: 2025-04-01 to 2026-03-31"));
    EXPECT_EQ(s.at("A2").font_size, 10);
    EXPECT_FALSE(s.at("A3").present);
    const QString text = read_pdf(file("pnl.pdf")).text();
    EXPECT_TRUE(text.contains(QStringLiteral("A&B <Traders>"))) << text.toStdString();
    // The PDF's heading is shortened to "P&L", unlike the workbook's "Profit & Loss".
    EXPECT_TRUE(text.contains(QStringLiteral("P&L: 2025-04-01 to 2026-03-31"))) << text.toStdString();

    EXPECT_EQ(read_xlsx(file("anon.xlsx")).first().at("A1").text, QStringLiteral("Company"));
    EXPECT_TRUE(read_pdf(file("anon.pdf")).text().trimmed().startsWith(QStringLiteral("Company")));
}

TEST_F(ExportTest, ColumnHeadersAreBoldWhiteOnTheDarkFill)
{
    xl.write(report_export::receipts_payments_export(ReceiptsPaymentsReport{}), company, file("rp.xlsx"));
    const XlsxSheetRead s = read_xlsx(file("rp.xlsx")).first();
    EXPECT_EQ(s.row(4), (QStringList{"Voucher Type", "Count", in_currency("Amount (\u00A4)")}));
    for (const char* ref : {"A4", "B4", "C4"}) {
        EXPECT_TRUE(s.at(ref).bold) << ref;
        // Colours are read as ARGB with the opacity first, so this is opaque white.
        EXPECT_EQ(s.at(ref).font_rgb, QStringLiteral("FFFFFFFF")) << ref;
        EXPECT_EQ(s.at(ref).fill_rgb, QStringLiteral("FF1A3A5C")) << ref;
    }
    // The styling must stop at the last header and not create empty cells beyond it.
    EXPECT_FALSE(s.at("D4").present);
    EXPECT_NEAR(s.widths.value(1), 24, 1);
    EXPECT_NEAR(s.widths.value(3), 18, 1);
}

TEST_F(ExportTest, AFailedExportLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const QString xlsx = file("tb.xlsx");
    const QString pdf_path = file("tb.pdf");
    const QVector<TrialBalanceRow> good{{"Cash", "Cash-in-Hand", "ASSET", 100, 0, 0, 0, 100, 0}};
    xl.write(report_export::trial_balance_export(good, QStringLiteral("2026-03-31")), company, xlsx);
    pdf.write(report_export::trial_balance_export(good, QStringLiteral("2026-03-31")), company, pdf_path);
    QFile a(xlsx), b(pdf_path);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The full bytes are kept, so that even a rewrite with equal content but other bytes would be
    // noticed.
    const QByteArray old_xlsx = a.readAll(), old_pdf = b.readAll();
    // Closed before the next export, so no open handle stands in the way of replacing the files,
    // and so that the same objects can be opened again below.
    a.close();
    b.close();

    QVector<TrialBalanceRow> bad = good;
    // One NaN is enough to make the export fail, because an amount that is not finite is refused.
    bad[0].txn_cr = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(user_error_of([&] {
                     xl.write(report_export::trial_balance_export(bad, QStringLiteral("2026-03-31")), company, xlsx);
                 }).isEmpty());
    EXPECT_FALSE(user_error_of([&] {
                     pdf.write(report_export::trial_balance_export(bad, QStringLiteral("2026-03-31")), company,
                               pdf_path);
                 }).isEmpty());

    // Opening again looks the path up anew, so this reads whatever file stands there after the
    // failed exports.
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), old_xlsx);
    EXPECT_EQ(b.readAll(), old_pdf);
    // The listing includes hidden files, so a temporary file with a leading dot would show up too.
    EXPECT_EQ(listing(), (QStringList{"tb.pdf", "tb.xlsx"}));
}

TEST_F(ExportTest, AFolderInTheWayIsRefusedAndLeftAsItWas)
{
    // Folders take the very names of the target files, so neither export can put its file in
    // place.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("busy.xlsx")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("busy.pdf")));
    const QString sentence_x =
        user_error_of([&] { xl.write(report_export::receipts_payments_export({}), company, file("busy.xlsx")); });
    const QString sentence_p =
        user_error_of([&] { pdf.write(report_export::receipts_payments_export({}), company, file("busy.pdf")); });
    // The message must name the target, so the user can tell which path was refused.
    EXPECT_TRUE(sentence_x.contains(QStringLiteral("busy.xlsx"))) << sentence_x.toStdString();
    EXPECT_TRUE(sentence_p.contains(QStringLiteral("busy.pdf"))) << sentence_p.toStdString();
    EXPECT_TRUE(QFileInfo(file("busy.xlsx")).isDir());
    // listing() returns files and not folders, so the two folders do not appear and an entry could
    // only be a leftover.
    EXPECT_TRUE(listing().isEmpty()) << listing().join(' ').toStdString();
}

TEST_F(ExportTest, AMissingFolderIsRefusedWithASentence)
{
    // None of the folders on this path exists; the writer must refuse and not create them.
    const QString path = file("no/such/folder/rp.xlsx");
    EXPECT_FALSE(
        user_error_of([&] { xl.write(report_export::receipts_payments_export({}), company, path); }).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ExportTest, ExportingTwiceReplacesTheFirstFile)
{
    ReceiptsPaymentsReport rp;
    rp.from_date = QStringLiteral("2025-04-01");
    rp.to_date = QStringLiteral("2026-03-31");
    xl.write(report_export::receipts_payments_export(rp), company_named(QStringLiteral("First")), file("rp.xlsx"));
    xl.write(report_export::receipts_payments_export(rp), company_named(QStringLiteral("Second")), file("rp.xlsx"));
    EXPECT_EQ(read_xlsx(file("rp.xlsx")).first().at("A1").text, QStringLiteral("Second"));
    // One entry: the second export took the place of the first and left no backup or temporary
    // file.
    EXPECT_EQ(listing(), QStringList{"rp.xlsx"});
}

TEST_F(ExportTest, AWorkbookWriterWithoutATemporaryFolderIsUnavailableAndRefuses)
{
    // A temporary "folder" that is a file: nothing can be made inside it.
    QFile blocker(file("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The variable belongs to the whole process, so its value is kept and put back for the tests
    // that follow.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(blocker.fileName()));
    // Built after TMPDIR was changed, and both asked and used before it is restored, so the
    // exporter meets the unusable folder at each step.
    const ExcelExporter cannot_start;
    const bool available = cannot_start.available();
    const QString sentence = user_error_of(
        [&] { cannot_start.write(report_export::receipts_payments_export({}), company, file("rp.xlsx")); });
    // Restored before the checks, so that later code has a working temporary folder whatever they
    // find.
    qputenv("TMPDIR", saved);
    EXPECT_FALSE(available);
    EXPECT_FALSE(sentence.isEmpty());
    EXPECT_EQ(listing(), QStringList{"not-a-folder"});
}
