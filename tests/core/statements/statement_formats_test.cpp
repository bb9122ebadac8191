// The one list of statement kinds: each listed extension reaches its kind's
// reader through the local parser, and the open-file filter and the drop
// zone's hint name every kind.

#include "core/formats/workbook.h"
#include "core/platform/errors.h"
#include "core/statements/local_statement_parser.h"
#include "core/statements/statement_formats.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

using namespace statements;

namespace {

// Readable as a CSV or text statement, and nothing else: every other reader
// refuses it in its own words.
const QByteArray kStatementBytes = "Date,Narration,Debit,Credit,Balance\n01/04/2024,UPI RENT,1500,,58500\n"
                                   "20/04/2024,NEFT SALARY,,60000,118500\n";

// Reduces an extraction to one string so that two of them can be compared with a single EXPECT_EQ.
// The number of tables and the whole text are compared, while the cells inside the tables are not.
QString outcome_of(const Extraction& ex)
{
    if (ex.error_result)
        return QStringLiteral("error: ") + ex.error_result->error.value_or(QString());
    // The count is put in before the text, so a percent sign and digit inside the text cannot be
    // taken for the place marker of a later arg call.
    return QStringLiteral("read: %1 tables, text %2").arg(ex.content.tables.size()).arg(ex.content.text);
}

// Compares parses by line count and error only, for example "2 lines, no error"; a difference
// inside the lines would not show here.
QString outcome_of(const ParseResult& r)
{
    return QStringLiteral("%1 lines, %2").arg(r.lines.size()).arg(r.error.value_or(QStringLiteral("no error")));
}

} // namespace

class StatementFormatsTest : public TempEnvTest {};

// Each kind's every extension, in any letter case, goes to the reader its row
// names: the parser's outcome is the one that reader gives for the same file.
TEST_F(StatementFormatsTest, EveryListedExtensionReachesItsKindsReader)
{
    const LocalDocumentParser parser;
    int checked = 0;
    // Taken by reference because the lookup below is checked by address: a copy of the row would
    // have another address and fail the ASSERT.
    for (const StatementFormat& format : statement_formats()) {
        // also_read extensions must reach the same reader, though the file filter, as the last
        // test here builds it, lists only those in extensions.
        for (const QString& ext : format.extensions + format.also_read) {
            // Extensions carry their own dot, so ".csv" gives "statement.csv" and "UPPER.CSV".
            const QStringList names{QStringLiteral("statement") + ext, QStringLiteral("UPPER") + ext.toUpper()};
            for (const QString& name : names) {
                SCOPED_TRACE(QString(format.label + QStringLiteral(": ") + name).toStdString());
                const QString path = env.write_file(name, kStatementBytes);
                ASSERT_EQ(statement_format_for(file_type(path)), &format);
                const Extraction got = parser.extract_with_meta(path);
                // A row takes one of three ways: it has a reader, or it has a refusal sentence of
                // its own, or it has neither and gets the general "Unsupported file type" error.
                if (format.read) {
                    Extraction direct;
                    // Repeats by hand what the parser does with a throwing reader, so that
                    // refusals can be compared too. Handlers are tried in order: UserError comes
                    // first and gives its message as a QString, and other exceptions give what(),
                    // read as UTF-8. The prefix must match the parser's to the letter.
                    try {
                        direct.content = format.read(path, {});
                    } catch (const UserError& e) {
                        direct.error_result = failed(QStringLiteral("Could not read file: ") + e.message());
                    } catch (const std::exception& e) {
                        direct.error_result =
                            failed(QStringLiteral("Could not read file: ") + QString::fromUtf8(e.what()));
                    }
                    EXPECT_EQ(outcome_of(got), outcome_of(direct));
                } else if (!format.refusal.isEmpty()) {
                    EXPECT_EQ(outcome_of(got), QStringLiteral("error: ") + format.refusal);
                } else {
                    // The expected message uses the row's own spelling of the extension, so
                    // "UPPER" names must be reported in that spelling as well, not in capitals.
                    EXPECT_EQ(outcome_of(got), QStringLiteral("error: Unsupported file type: ") + ext);
                }
                // Where a row has a parse function, the bank statement and the ledger entry points
                // must both give what that function gives for the file.
                if (format.parse) {
                    EXPECT_EQ(outcome_of(parser.parse_bank_statement(path)), outcome_of(format.parse(path)));
                    EXPECT_EQ(outcome_of(parser.parse_ledger(path)), outcome_of(format.parse(path)));
                }
                ++checked;
            }
        }
    }
    // With an empty list the loops would check nothing and the test would pass, so at least one
    // file must have gone through.
    EXPECT_GT(checked, 0);
}

// The kinds read today, by extension: a row dropped from the list, or an
// extension moved to another kind, shows here.
TEST_F(StatementFormatsTest, TheKindsReadTodayKeepTheirExtensions)
{
    // Pairs an extension with the label of its row. A kind added to the list does not fail here,
    // but it does fail the exact filter text in the last test of these formats.
    const std::pair<const char*, const char*> expected[] = {{".pdf", "PDF"},
                                                            {".xlsx", "Excel"},
                                                            {".xls", "Excel"},
                                                            {".csv", "CSV"},
                                                            {".ofx", "Bank statement / OFX"},
                                                            {".qfx", "Bank statement / OFX"},
                                                            {".jpg", "Images"},
                                                            {".jpeg", "Images"},
                                                            {".png", "Images"},
                                                            {".docx", "Word"},
                                                            {".txt", "Text"}};
    for (const auto& [ext, label] : expected) {
        const StatementFormat* format = statement_format_for(QString::fromLatin1(ext));
        // Stops the test before a null row is dereferenced on the next line.
        ASSERT_NE(format, nullptr) << ext;
        EXPECT_EQ(format->label, QString::fromLatin1(label)) << ext;
    }
    // Every workbook kind the workbook readers take is read as a workbook.
    for (const QString& suffix : formats::workbook_suffixes()) {
        // Workbook suffixes come without a dot, while the lookup wants one, so it is put in front.
        const StatementFormat* format = statement_format_for(QLatin1Char('.') + suffix);
        ASSERT_NE(format, nullptr) << suffix.toStdString();
        EXPECT_EQ(format->read, &read_statement_excel) << suffix.toStdString();
    }
    // An unknown extension and an empty one both give no row, which callers have to check for.
    EXPECT_EQ(statement_format_for(QStringLiteral(".odt")), nullptr);
    EXPECT_EQ(statement_format_for(QString()), nullptr);
}

TEST(StatementFormatsFilterTest, TheFilterAndTheHintNameEveryKind)
{
    const QString filter = statement_file_filter();
    const QStringList groups = filter.split(QStringLiteral(";;"));
    // The first group is "All supported" and the rest follow the list in its order, so the row at
    // index i is found in group i + 1.
    ASSERT_EQ(groups.size(), statement_formats().size() + 1);
    const QString hint = statement_format_hint();
    for (qsizetype i = 0; i < statement_formats().size(); ++i) {
        const StatementFormat& format = statement_formats()[i];
        QStringList patterns;
        for (const QString& ext : format.extensions) {
            patterns << QLatin1Char('*') + ext;
            // The pattern must be followed by a space or the closing bracket. A plain search for
            // "*.xls" would also succeed inside "*.xlsx" and hide a missing extension.
            EXPECT_TRUE(groups[0].contains(QLatin1Char('*') + ext + QLatin1Char(' ')) ||
                        groups[0].contains(QLatin1Char('*') + ext + QLatin1Char(')')))
                << ext.toStdString();
        }
        EXPECT_EQ(groups[i + 1],
                  format.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
        for (const QString& word : format.hint)
            EXPECT_TRUE(hint.contains(word)) << word.toStdString();
    }
    // The dialog and the drop zone read as they always have.
    EXPECT_EQ(filter, QStringLiteral("All supported (*.pdf *.xlsx *.xls *.csv *.ofx *.qfx *.jpg *.jpeg *.png *.docx "
                                     "*.txt);;PDF (*.pdf);;Excel (*.xlsx *.xls);;CSV (*.csv);;Bank statement / OFX "
                                     "(*.ofx *.qfx);;Images (*.jpg *.jpeg *.png);;Word (*.docx);;Text (*.txt)"));
    // The wording, the order and the two spaces on both sides of the dots are fixed here. Hint
    // words are not the extensions: Images shows JPG and PNG but not JPEG.
    EXPECT_EQ(hint, QString::fromUtf8("PDF  \u00b7  Excel  \u00b7  CSV  \u00b7  OFX/QFX  \u00b7  JPG  \u00b7  PNG  "
                                      "\u00b7  Word  \u00b7  TXT"));
}
