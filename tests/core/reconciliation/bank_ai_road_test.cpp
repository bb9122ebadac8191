// What the AI road does with the reader's answers, whatever reader the
// program hands the reconciler (the model's own road is tested against the
// LLM stand-in in tests/ai).

#include "core/reconciliation/statement_ai_reader.h"
#include "tests/core/reconciliation/bank_books_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {

using bank_reco::AiDocumentText;
using bank_reco::AiStatementReply;
using bank_reco::StatementImport;

// Answers with what the test put in it.
class ScriptedStatementReader : public bank_reco::StatementAiReader {
public:
    AiDocumentText document;
    AiStatementReply reply;
    // Counts requests for lines only; read_document leaves it alone, so a test can tell whether
    // the import went on after reading the document.
    int extractions = 0;

    AiDocumentText read_document(const QString&, const QString&) override { return document; }
    AiStatementReply extract_statement_lines(const QString&, const QString&, const QStringList&, const QString&,
                                             const QString&) override
    {
        ++extractions;
        return reply;
    }
};

// The amount is a QVariant so that cases can pass text, infinity or nothing at all where a number
// belongs.
QVariantMap reply_line(const char* date, const QVariant& amount, const char* sign)
{
    return {{QStringLiteral("txn_date"), QString::fromLatin1(date)},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("sign"), QString::fromLatin1(sign)}};
}

// A line as the model wrote its date, beside the reader's ISO reading of it.
QVariantMap written_line(const char* written, const char* iso, double amount, const char* sign)
{
    // The line carries both forms of the date: txn_date as the reader understood it and date_text
    // as printed. The two may disagree, which the test on date order relies on.
    QVariantMap line = reply_line(iso, amount, sign);
    line.insert(QStringLiteral("date_text"), QString::fromLatin1(written));
    return line;
}

// Prepares a reader that succeeds but does not hand it to anyone: each test sets it as the
// reconciler's own, installs it for the program, or leaves it out.
class BankAiRoadTest : public BankBooksFixture {
protected:
    void SetUp() override
    {
        BankBooksFixture::SetUp();
        // The import needs a real file to point at, but the scripted reader ignores the path and
        // answers with the document set below.
        file = env.write_file(QStringLiteral("scan.txt"), "A statement in words, with no table.\n");
        reader = std::make_shared<ScriptedStatementReader>();
        reader->document.success = true;
        reader->document.file_type = QStringLiteral("text");
        // The two balances lie 112.50 apart, so a single CR line of 112.5 makes the statement
        // balance.
        reader->document.full_text = QStringLiteral("Opening Balance: 500.00\nClosing Balance: 612.50\n");
    }
    // The installed reader is shared by the whole process; left in place, it would also serve
    // later tests, and the one that expects a refusal would find a reader.
    void TearDown() override { bank_reco::install_statement_ai_reader(nullptr); }

    StatementImport request() const
    {
        StatementImport r;
        r.bank_ledger_id = hdfc;
        r.file_path = file;
        r.allow_ai = true;
        r.confirm_unverified = true;
        return r;
    }

    QString file;
    // Shared with the reconciler or the program, so a test can change the reply between imports
    // and read the call count afterwards.
    std::shared_ptr<ScriptedStatementReader> reader;
};

} // namespace

TEST_F(BankAiRoadTest, WithoutAReaderAnAiImportIsRefused)
{
    // SetUp has built a reader, but it is neither installed nor given to the reconciler, so the
    // import finds none and must refuse before storing anything.
    EXPECT_EQ(QStringLiteral("Reading statements with AI is not available in this program."),
              user_error_of([&] { reco->import_statement(request()); }));
    EXPECT_EQ(0, statements_stored());
}

TEST_F(BankAiRoadTest, TheInstalledReaderServesEveryReconcilerThatHasNoneOfItsOwn)
{
    reader->reply.lines = {reply_line("2025-04-02", 112.5, "CR")};
    bank_reco::install_statement_ai_reader(reader);
    const qint64 id = reco->import_statement(request());
    EXPECT_EQ(1, reader->extractions);
    EXPECT_EQ(QStringLiteral("AI"),
              scalar(QStringLiteral("SELECT import_method FROM bank_statements WHERE id = ?"), {id}).toString());
    ASSERT_TRUE(reco->last_balance_check.has_value());
    EXPECT_TRUE(reco->last_balance_check->balanced) << "500 + 112.50 = 612.50, from the text's balances";

    // A reader of the reconciler's own comes first.
    auto own = std::make_shared<ScriptedStatementReader>(*reader);
    // The copy took over the count of 1 from the first import, so it starts again from 0.
    // Afterwards 1 on each side shows that the second import asked only the reconciler's own
    // reader.
    own->extractions = 0;
    own->reply.lines = {reply_line("2025-04-03", 112.5, "CR")};
    reco->ai_reader = own;
    // The same file is imported again, so the first import's statement is removed beforehand.
    exec(QStringLiteral("DELETE FROM bank_statements"));
    reco->import_statement(request());
    EXPECT_EQ(1, own->extractions);
    EXPECT_EQ(1, reader->extractions);
}

TEST_F(BankAiRoadTest, EveryReplyLineNeedsADateASideAndAnAmountAboveZero)
{
    reco->ai_reader = reader;
    struct Case {
        const char* what;
        QVariantMap bad;
        const char* refusal;
    };
    // The side is case-sensitive and the date must be in ISO form. Infinity counts as no amount,
    // while 1e300 is a finite number above 0 and so reaches the separate limit on size.
    const Case cases[] = {
        {"no date", reply_line("", 10, "DR"), "Line 2 of the AI reading has no valid date (YYYY-MM-DD)."},
        {"a date written day first", reply_line("02/04/2025", 10, "DR"),
         "Line 2 of the AI reading has no valid date (YYYY-MM-DD)."},
        {"a side in small letters", reply_line("2025-04-02", 10, "dr"), "Line 2 of the AI reading has no side DR or CR."},
        {"no side", reply_line("2025-04-02", 10, ""), "Line 2 of the AI reading has no side DR or CR."},
        {"a negative amount", reply_line("2025-04-02", -10, "DR"), "Line 2 of the AI reading has no amount above 0."},
        {"a zero amount", reply_line("2025-04-02", 0, "DR"), "Line 2 of the AI reading has no amount above 0."},
        {"an amount that is no number", reply_line("2025-04-02", QStringLiteral("ten"), "DR"),
         "Line 2 of the AI reading has no amount above 0."},
        {"no amount", reply_line("2025-04-02", QVariant(), "DR"), "Line 2 of the AI reading has no amount above 0."},
        {"an infinite amount", reply_line("2025-04-02", std::numeric_limits<double>::infinity(), "DR"),
         "Line 2 of the AI reading has no amount above 0."},
        {"an amount beyond the books", reply_line("2025-04-02", 1e300, "DR"),
         "Line 2 of the AI reading: the amount is larger than the books can hold (at most 13 digits before the "
         "decimal point)."},
    };
    for (const Case& c : cases) {
        reader->reply.lines = {reply_line("2025-04-01", 5, "CR"), c.bad};
        EXPECT_EQ(QString::fromLatin1(c.refusal), user_error_of([&] { reco->import_statement(request()); }))
            << c.what;
        EXPECT_EQ(0, statements_stored()) << c.what;
    }
}

TEST_F(BankAiRoadTest, ReplyValuesBecomeLineRecordsAndBalances)
{
    reco->ai_reader = reader;
    // The amount comes as text with spaces around it. 100.125 is exact in binary, so it is a true
    // tie: half to even gives 100.12, where rounding up would give 100.13.
    QVariantMap with_own_record = reply_line("2025-04-02", QStringLiteral(" 100.125 "), "CR");
    with_own_record.insert(QStringLiteral("narration"), QStringLiteral("Dues"));
    with_own_record.insert(QStringLiteral("raw_extracted"), QVariantMap{{QStringLiteral("voucher_type"), QStringLiteral("RECEIPT")}});
    QVariantMap bare = reply_line("2025-04-05", 12.5, "CR");
    // An empty record counts as none, so this line falls back to keeping the reply line itself.
    bare.insert(QStringLiteral("raw_extracted"), QVariantMap());
    reader->reply.lines = {with_own_record, bare};
    // A reply opening of 0 is no opening: the text's 500.00 stands. A reply
    // closing wins over the text's.
    reader->reply.statement_opening = 0.0;
    // Fits only the rounded amount: 500.00 + 100.12 + 12.50 = 612.62. It also differs from the
    // text's 612.50, so the stored value shows which of the two was taken.
    reader->reply.statement_closing = 612.62;

    const qint64 id = reco->import_statement(request());

    const auto s = db->execute(QStringLiteral("SELECT * FROM bank_statements WHERE id = ?"), {id}).fetchone();
    EXPECT_DOUBLE_EQ(500.0, s->real(u"statement_opening"));
    EXPECT_DOUBLE_EQ(612.62, s->real(u"statement_closing"));
    EXPECT_TRUE(reco->last_balance_check->balanced);
    const QVector<qint64> lines = line_ids(id);
    ASSERT_EQ(2, lines.size());
    const Row first = stmt_line(lines[0]);
    EXPECT_DOUBLE_EQ(100.12, first.real(u"amount")) << "text read as a number, then rounded half to even";
    EXPECT_EQ(QStringLiteral("Dues"), first.text(u"narration"));
    EXPECT_EQ(QString(), first.text(u"reference"));
    // A reference the reply does not give is stored as empty text, not as NULL.
    EXPECT_FALSE(first.is_null(u"reference"));
    EXPECT_EQ(QStringLiteral("{\"voucher_type\": \"RECEIPT\"}"), first.text(u"raw_extracted"));
    // Without a record of its own, the reply line itself is kept.
    const QJsonObject bare_raw = QJsonDocument::fromJson(stmt_line(lines[1]).text(u"raw_extracted").toUtf8()).object();
    // The kept line is parsed and checked by field, so the test does not depend on the order of
    // its keys.
    EXPECT_EQ(QStringLiteral("2025-04-05"), bare_raw.value(QStringLiteral("txn_date")).toString());
    EXPECT_EQ(QStringLiteral("CR"), bare_raw.value(QStringLiteral("sign")).toString());
}

TEST_F(BankAiRoadTest, AReaderFailureOrAnEmptyReplyStoresNothing)
{
    reco->ai_reader = reader;
    struct Case {
        const char* what;
        bool read;
        QString error;
        const char* refusal;
    };
    // The reader's own message is passed on when there is one; a failure without a message gets a
    // general text. The third case reads well but returns no lines, which is refused too.
    const Case cases[] = {
        {"the reader's own words", false, QStringLiteral("Unsupported file type: .bin"), "Unsupported file type: .bin"},
        {"a reader without words", false, QString(), "Document parsing failed."},
        {"a reply without lines", true, QString(), "AI extraction returned no transaction lines."},
    };
    for (const Case& c : cases) {
        reader->document.success = c.read;
        reader->document.error = c.error;
        reader->reply.lines.clear();
        EXPECT_EQ(QString::fromLatin1(c.refusal), user_error_of([&] { reco->import_statement(request()); }))
            << c.what;
    }
    // Only the third of the three cases gets past the reading, so one request is the total for the
    // loop.
    EXPECT_EQ(1, reader->extractions) << "a failed read asks for no lines";
    EXPECT_EQ(0, statements_stored());
}

// The model copies the document's dates as it printed them: they take one
// order for the whole reading, and where nothing in them settles which, the
// import asks before it stores anything.
TEST_F(BankAiRoadTest, TheDatesTheModelWroteTakeOneOrder)
{
    reco->ai_reader = reader;
    // The reader's own readings cell by cell: the first two day first.
    reader->reply.lines = {written_line("3/4/2016", "2016-04-03", 10, "CR"),
                           written_line("3/5/2016", "2016-05-03", 5, "DR"),
                           written_line("3/14/2016", "2016-03-14", 2, "DR")};
    // Without text there are no balances to compare; these lines would give 500 + 10 - 5 - 2 =
    // 503, not the 612.50 of the prepared text.
    reader->document.full_text = QString();
    const qint64 id = reco->import_statement(request());
    QStringList dates;
    for (const Row& r : db->execute(QStringLiteral("SELECT txn_date FROM bank_statement_lines WHERE statement_id = ? "
                                                   "ORDER BY line_index"),
                                    {id})
                            .rows())
        dates << r.text(u"txn_date");
    EXPECT_EQ(dates, (QStringList{"2016-03-04", "2016-03-05", "2016-03-14"}));

    file = env.write_file(QStringLiteral("scan2.txt"), "Another statement in words.\n");
    // Every day and month here is 12 or less, so both orders give real dates and nothing in the
    // reply decides between them. The reader's day-first readings do not count as a decision.
    reader->reply.lines = {written_line("01/02/2017", "2017-02-01", 10, "CR"),
                           written_line("03/02/2017", "2017-02-03", 5, "DR")};
    reader->reply.period_from = QStringLiteral("2017-02-01");
    reader->reply.period_to = QStringLiteral("2017-02-03");
    EXPECT_EQ(QStringLiteral("The dates in this file can be read day first or month first: \"01/02/2017\" is 1 "
                             "February 2017 day first, 2 January 2017 month first. Nothing in the file settles "
                             "which; the company's country reads them day first."),
              user_error_of([&] { reco->import_statement(request()); }));
    // The one statement is the first import's; the question was raised before anything of the
    // second file was stored.
    EXPECT_EQ(1, statements_stored());

    StatementImport chosen = request();
    // The caller's choice answers the question, and the same reply is now accepted. Month first,
    // the lines fall on 2 January and 2 March, and the stored period has to follow them instead of
    // the reply's 1 to 3 February.
    chosen.date_order = date_order::Order::MonthFirst;
    const qint64 second = reco->import_statement(chosen);
    const StatementRecord s = *reco->get_statement(second);
    EXPECT_EQ(s.period_from, QStringLiteral("2017-01-02")) << "the reply's period was read the other way";
    EXPECT_EQ(s.period_to, QStringLiteral("2017-03-02"));
}
