// The AI road of the hdfc statement import, end to end: a file the local
// reader cannot read goes through the program's AI reader to the LLM
// stand-in and comes back as a stored statement.

#include "ai/bank_statement_ai_reader.h"
#include "core/platform/ai_routing.h"
#include "core/platform/user_prefs.h"
#include "core/reconciliation/statement_ai_reader.h"
#include "tests/core/reconciliation/bank_books_fixture.h"
#include "tests/support/llm_standin.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using bank_reco::StatementImport;

// Prose the local reader finds no table in; the header detector still
// finds its balances.
const QByteArray PROSE_STATEMENT = "Sunrise Cooperative Society statement of account\n"
                                   "Opening Balance: 1,000.00\n"
                                   "Closing Balance: 2,230.00\n"
                                   "The month's entries are described in words below.\n";

class BankStatementAiImport : public BankBooksFixture {
protected:
    void SetUp() override
    {
        BankBooksFixture::SetUp();
        llm.clear();
        routing().reload();
        ai::use_bank_statement_ai_reader();
        QDir().mkpath(env.path(QStringLiteral("statements")));
        file = env.write_file(QStringLiteral("statements/april.txt"), PROSE_STATEMENT);
    }
    void TearDown() override { bank_reco::install_statement_ai_reader(nullptr); }

    StatementImport request(const QString& key = QStringLiteral("sk-passed")) const
    {
        StatementImport r;
        r.bank_ledger_id = hdfc;
        r.file_path = file;
        r.allow_ai = true;
        r.api_key = key;
        r.confirm_unverified = true;
        r.confirm_balance_mismatch = true;
        return r;
    }
    // The model's reply: one hdfc-statement voucher per element.
    void model_says(const QStringList& vouchers) { llm.reply_text(QLatin1Char('[') + vouchers.join(u',') + QLatin1Char(']')); }
    QVector<Row> stored_lines(qint64 statement_id) const
    {
        return db->execute(QStringLiteral("SELECT * FROM bank_statement_lines WHERE statement_id = ? ORDER BY line_index"),
                           {statement_id})
            .rows();
    }

    LlmStandin& llm = process_llm_standin();
    QString file;
};

const QStringList APRIL = {
    R"({"date":"2025-04-03","voucher_type":"RECEIPT","dr_ledger":"Bank OD Account","cr_ledger":"Flat A-101",
        "amount":1250.125,"narration":"Maintenance A-101","reference":"UTR1"})",
    R"({"date":"2025-04-10","voucher_type":"PAYMENT","dr_ledger":"Rent","cr_ledger":"Bank OD Account",
        "amount":"12.50"})",
    R"({"date":"2025-04-28","voucher_type":"RECEIPT","dr_ledger":"Bank OD Account","cr_ledger":"Flat B-202",
        "amount":0.375,"narration":"Part payment"})",
};

} // namespace

TEST_F(BankStatementAiImport, AnUnreadableFileIsReadByTheModelAndStored)
{
    model_says(APRIL);
    const qint64 id = reco->import_statement(request());

    const QList<HttpStandinRequest> seen = llm.requests();
    ASSERT_EQ(1, seen.size()) << "the text is read here; one extraction call";
    EXPECT_EQ(QStringLiteral("sk-passed"), seen[0].headers.value(QStringLiteral("x-api-key")));
    const QString prompt = QJsonDocument::fromJson(seen[0].body)
                               .object()
                               .value(QStringLiteral("messages"))
                               .toArray()
                               .at(0)
                               .toObject()
                               .value(QStringLiteral("content"))
                               .toString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("Green Park CHS"))) << "the company's name";
    EXPECT_TRUE(prompt.contains(QStringLiteral("Flat B-202"))) << "the company's ledgers";

    const auto s = db->execute(QStringLiteral("SELECT * FROM bank_statements WHERE id = ?"), {id}).fetchone();
    ASSERT_TRUE(s);
    EXPECT_EQ(QStringLiteral("AI"), s->text(u"import_method"));
    EXPECT_EQ(QStringLiteral("april.txt"), s->text(u"file_name"));
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(PROSE_STATEMENT, QCryptographicHash::Sha256).toHex()),
              s->text(u"file_hash"));
    EXPECT_EQ(QStringLiteral("2025-04-03"), s->text(u"period_from"));
    EXPECT_EQ(QStringLiteral("2025-04-28"), s->text(u"period_to"));
    EXPECT_DOUBLE_EQ(1000.0, s->real(u"statement_opening"));
    EXPECT_DOUBLE_EQ(2230.0, s->real(u"statement_closing"));
    EXPECT_EQ(QStringLiteral("{\"file_type\": \"text\", \"bank_name\": null, \"account_number\": null}"),
              s->text(u"raw_meta"));
    EXPECT_EQ(clerk.user_id, s->integer(u"imported_by_user_id"));

    const QVector<Row> lines = stored_lines(id);
    ASSERT_EQ(3, lines.size());
    struct Expected {
        int index;
        const char* date;
        double amount;
        const char* sign;
        const char* narration;
        const char* reference;
    };
    const Expected expected[] = {
        {0, "2025-04-03", 1250.12, "CR", "Maintenance A-101", "UTR1"},
        {1, "2025-04-10", 12.5, "DR", "", ""},
        {2, "2025-04-28", 0.38, "CR", "Part payment", ""},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i].index, lines[i].integer(u"line_index"));
        EXPECT_EQ(QString::fromLatin1(expected[i].date), lines[i].text(u"txn_date"));
        EXPECT_DOUBLE_EQ(expected[i].amount, lines[i].real(u"amount"));
        EXPECT_EQ(QString::fromLatin1(expected[i].sign), lines[i].text(u"sign"));
        EXPECT_EQ(QString::fromLatin1(expected[i].narration), lines[i].text(u"narration"));
        EXPECT_EQ(QString::fromLatin1(expected[i].reference), lines[i].text(u"reference"));
        EXPECT_EQ(QStringLiteral("UNMATCHED"), lines[i].text(u"match_status"));
    }
    // The model's own record of the line, as extraction kept it.
    const QJsonObject raw = QJsonDocument::fromJson(lines[1].text(u"raw_extracted").toUtf8()).object();
    EXPECT_EQ(QStringLiteral("PAYMENT"), raw.value(QStringLiteral("voucher_type")).toString());
    EXPECT_EQ(QStringLiteral("Rent"), raw.value(QStringLiteral("dr_ledger")).toString());

    // The lines do not tie out to the text's closing: stored because the
    // user said so, and the check says by how much.
    ASSERT_TRUE(reco->last_balance_check.has_value());
    EXPECT_TRUE(reco->last_balance_check->checkable);
    EXPECT_FALSE(reco->last_balance_check->balanced);
}

TEST_F(BankStatementAiImport, AStatementThatDoesNotBalanceWaitsForTheUser)
{
    model_says(APRIL);
    StatementImport r = request();
    r.confirm_balance_mismatch = false;
    EXPECT_THROW(reco->import_statement(r), bank_reco::BalanceMismatch);
    EXPECT_EQ(0, statements_stored());
    ASSERT_TRUE(reco->last_balance_check.has_value());
}

TEST_F(BankStatementAiImport, TheUsersPeriodKeepsTheLinesInsideIt)
{
    struct Case {
        const char* what;
        std::optional<QString> from;
        std::optional<QString> to;
        QVector<int> kept; // line indexes; empty: refused
        const char* period;
    };
    const Case cases[] = {
        {"a start alone: the end is the last line", QStringLiteral("2025-04-10"), std::nullopt, {1, 2},
         "2025-04-10|2025-04-28"},
        {"both ends are inside", QStringLiteral("2025-04-03"), QStringLiteral("2025-04-10"), {0, 1},
         "2025-04-03|2025-04-10"},
        {"an end alone", std::nullopt, QStringLiteral("2025-04-09"), {0}, "2025-04-03|2025-04-09"},
        {"nothing inside", QStringLiteral("2025-05-01"), QStringLiteral("2025-05-31"), {},
         "No transaction rows fell within the selected period (01-May-2025 to 31-May-2025)."},
    };
    for (const Case& c : cases) {
        exec(QStringLiteral("DELETE FROM bank_statements"));
        llm.clear();
        model_says(APRIL);
        StatementImport r = request();
        r.period_from = c.from;
        r.period_to = c.to;
        if (c.kept.isEmpty()) {
            EXPECT_EQ(QString::fromLatin1(c.period), user_error_of([&] { reco->import_statement(r); }))
                << c.what;
            EXPECT_EQ(0, statements_stored()) << c.what;
            continue;
        }
        const qint64 id = reco->import_statement(r);
        QVector<int> kept;
        for (const Row& l : stored_lines(id))
            kept << int(l.integer(u"line_index"));
        EXPECT_EQ(c.kept, kept) << c.what;
        const auto s = db->execute(QStringLiteral("SELECT period_from || '|' || period_to FROM bank_statements WHERE id = ?"),
                                   {id})
                           .scalar()
                           .toString();
        EXPECT_EQ(QString::fromLatin1(c.period), s) << c.what;
    }
}

TEST_F(BankStatementAiImport, AReplyLineWithoutADateOrAnAmountRefusesTheImport)
{
    struct Case {
        const char* what;
        QStringList reply;
        const char* refusal;
    };
    const Case cases[] = {
        {"a date that is no date", {APRIL[0], R"({"date":"early April","voucher_type":"PAYMENT","amount":5})"},
         "Line 2 of the AI reading has no valid date (YYYY-MM-DD)."},
        {"an impossible date", {R"({"date":"2025-02-30","voucher_type":"PAYMENT","amount":5})", APRIL[1]},
         "Line 1 of the AI reading has no valid date (YYYY-MM-DD)."},
        {"an amount that rounds to nothing", {APRIL[0], APRIL[1], R"({"date":"2025-04-12","voucher_type":"PAYMENT","amount":0.004})"},
         "Line 3 of the AI reading has no amount above 0."},
        {"no lines at all", {}, "AI extraction returned no transaction lines."},
    };
    for (const Case& c : cases) {
        llm.clear();
        model_says(c.reply);
        EXPECT_EQ(QString::fromLatin1(c.refusal), user_error_of([&] { reco->import_statement(request()); }))
            << c.what;
        EXPECT_EQ(0, statements_stored()) << c.what;
    }
}

TEST_F(BankStatementAiImport, AStatementOfAnotherAccountCostsNoExtraction)
{
    exec(QStringLiteral("UPDATE ledgers SET account_number = '50100012345678' WHERE id = ?"), {hdfc});
    file = env.write_file(QStringLiteral("statements/other.txt"),
                          PROSE_STATEMENT + "Account No: 99988877766\n");
    model_says(APRIL);
    EXPECT_THROW(reco->import_statement(request()), bank_reco::AccountMismatch);
    EXPECT_TRUE(llm.requests().isEmpty());
    EXPECT_EQ(0, statements_stored());
}

TEST_F(BankStatementAiImport, TheModelIsAskedUnderTheStatementFeature)
{
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("wallet"));
    model_says(APRIL);
    // No key passed: the routing picks the maker's service.
    reco->import_statement(request(QString()));
    const QList<HttpStandinRequest> seen = llm.requests();
    ASSERT_EQ(1, seen.size());
    EXPECT_EQ(QStringLiteral("bank_statement_ai"), seen[0].headers.value(QStringLiteral("x-feature")));
}

TEST_F(BankStatementAiImport, AFileTheDocumentReaderCannotReadStopsBeforeTheModel)
{
    file = env.write_file(QStringLiteral("statements/april.bin"), "\x01\x02\x03");
    model_says(APRIL);
    const QString refusal = user_error_of([&] { reco->import_statement(request()); });
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_TRUE(llm.requests().isEmpty());
    EXPECT_EQ(0, statements_stored());
}
