/*
 * Feeds small CSV texts to parse_cloud_csv and compares the payload it returns, or the sentence it
 * refuses with. Most tests go through read(), which writes the bytes to a file and parses that
 * file, so decoding, header matching and row mapping run together. The tests move from recognising
 * an export and its columns, through refusals, to account types, fallback rows, amounts and text
 * encoding. The last one hands a payload to the migrator and reads the ledgers back from the
 * company. Tables of cases are matched to ledgers by position, which relies on the reader keeping
 * row order.
 */
#include "core/migration/cloud_csv.h"

#include "core/migration/source_cells.h"
#include "tests/core/migration/migration_fixture.h"

#include <QFile>

using namespace migration;

namespace {

class CloudCsvTest : public MigrationFixture {
protected:
    // Each call writes to the same name, chart.csv, so a test that also looks at the file on disk
    // must do so before its next read.
    MigrationPayload read(const QByteArray& bytes, const QString& label = {})
    {
        return parse_cloud_csv(env.write_file("chart.csv", bytes), label);
    }
    // Drops the payload and returns the text of the user error. The tests take an empty string to
    // mean that nothing was refused.
    QString refusal(const QByteArray& bytes)
    {
        return user_error_of([&] { read(bytes); });
    }
};

TEST_F(CloudCsvTest, ZohoAndQuickBooksExportsAreKnownByTheirHeaders)
{
    // The quotes matter: "1,25,000.00" is one cell with Indian digit grouping and must come out as
    // 125000, not as three cells. The second row leaves Account Group empty, so its group has to
    // come from the type.
    const MigrationPayload zoho = read("Account Name,Account Code,Account Type,Account Group,Description,Opening Balance,"
                                       "Opening Balance Type\r\n"
                                       "HDFC Current,1001,Bank,Bank Accounts,main,\"1,25,000.00\",Debit\r\n"
                                       "Acme Supplies,2001,Accounts Payable,,,\"4,500\",Credit\r\n");
    EXPECT_EQ(zoho.source_type, "CLOUD_CSV");
    EXPECT_EQ(zoho.source_label, "Zoho Books export");
    EXPECT_EQ(zoho.file_name, "chart.csv");
    // Hashes the file on disk, so it has to run before the QuickBooks read below writes chart.csv
    // again.
    EXPECT_EQ(zoho.file_hash, Migrator::sha256(env.path("chart.csv")));
    ASSERT_EQ(zoho.ledgers.size(), 2);
    EXPECT_EQ(zoho.ledgers[0], (LedgerSpec{.name = "HDFC Current", .group_name = "Bank Accounts", .opening_balance = 125000,
                                           .opening_type = "Dr", .is_bank = true}));
    EXPECT_EQ(zoho.ledgers[1], (LedgerSpec{.name = "Acme Supplies", .group_name = "Sundry Creditors", .opening_balance = 4500,
                                           .opening_type = "Cr"}));
    // Groups follow the order in which the rows first use them. Their nature comes from the
    // account type, even where the group name was given by the file.
    EXPECT_EQ(zoho.groups, (QVector<GroupSpec>{{.name = "Bank Accounts", .nature = "ASSET"},
                                               {.name = "Sundry Creditors", .nature = "LIABILITY"}}));

    // Here Detail Type names the group while Type gives its meaning: "Checking" becomes the group,
    // and "Bank" still sets the bank flag.
    const MigrationPayload qb = read("Account,Type,Detail Type,Description,Balance\n"
                                     "Checking,Bank,Checking,,-250.00\n"
                                     "Office Supplies,Expenses,Supplies & Materials,,75\n");
    EXPECT_EQ(qb.source_label, "QuickBooks export");
    ASSERT_EQ(qb.ledgers.size(), 2);
    EXPECT_EQ(qb.ledgers[0].group_name, "Checking");
    EXPECT_EQ(qb.ledgers[0].opening_type, "Cr"); // no side column: the sign decides
    EXPECT_EQ(qb.ledgers[0].opening_balance, 250);
    EXPECT_TRUE(qb.ledgers[0].is_bank); // from the group the type means
    EXPECT_EQ(qb.groups[1], (GroupSpec{.name = "Supplies & Materials", .nature = "EXPENSE"}));

    // A file whose headers fit neither product gets the general label. A label passed by the
    // caller is used as it stands.
    EXPECT_EQ(read("Name,Type\nA,Bank\n").source_label, "Cloud accounting CSV");
    EXPECT_EQ(read("Account Name,Account Group\nA,Bank Accounts\n", "My export").source_label, "My export");
}

TEST_F(CloudCsvTest, HeadersMatchExactlyThenAsWholeWords)
{
    // Each row holds two headers that could compete for one role. In the first, "Account #"
    // contains the word "account", but "Account" matches exactly, so the ledger is "Rent" and not
    // "17". In the last, "Opening Balance Type" contains "type", yet "Credit" must not be taken
    // for an account type. An empty pan stands for no value.
    struct Case {
        const char* name;
        QByteArray csv;
        QString ledger, group, pan;
    } cases[] = {
        {"an exact header beats a longer one", "Account #,Account,Type\n17,Rent,Expense\n", "Rent", "Indirect Expenses", ""},
        {"pan is a word, not part of company", "Name,Company,Type\nA,Acme Ltd,Bank\n", "A", "Bank Accounts", ""},
        {"pan as a word of a longer header", "Name,Vendor PAN,Type\nA,AAAPL1234C,Bank\n", "A", "Bank Accounts", "AAAPL1234C"},
        {"the side's exact header is not the type", "Name,Opening Balance Type,Parent\nA,Credit,Sundry Creditors\n", "A",
         "Sundry Creditors", ""},
    };
    for (const Case& c : cases) {
        const MigrationPayload p = read(c.csv);
        ASSERT_EQ(p.ledgers.size(), 1) << c.name;
        EXPECT_EQ(p.ledgers[0].name, c.ledger) << c.name;
        EXPECT_EQ(p.ledgers[0].group_name, c.group) << c.name;
        EXPECT_EQ(p.ledgers[0].pan.value_or(""), c.pan) << c.name;
    }
}

TEST_F(CloudCsvTest, FilesTheReaderRefuses)
{
    // Calls the parser directly, because read() would create the file first.
    EXPECT_EQ(user_error_of([&] { parse_cloud_csv(env.path("none.csv")); }), "File not found: " + env.path("none.csv"));
    // A byte order mark alone counts as empty. A blank first line is not skipped: it becomes a
    // header row with nothing in it, hence the empty list. Headers are quoted back untrimmed, as '
    // Balance ' shows.
    const std::pair<QByteArray, QString> cases[] = {
        {"", "CSV is empty."},
        {"\xEF\xBB\xBF", "CSV is empty."},
        // "accounts" does not hold the word "account"
        {"Chart of Accounts\nName,Type\n", "Could not find an 'Account Name' column. Headers detected: ['Chart of Accounts']"},
        {"\nName,Type\n", "Could not find an 'Account Name' column. Headers detected: []"},
        {"Account Name, Balance \nA,5\n", "Need at least an 'Account Type' or 'Parent Account' column to infer the group "
                                          "hierarchy. Headers detected: ['Account Name', ' Balance ']"},
    };
    for (const auto& [csv, sentence] : cases)
        EXPECT_EQ(refusal(csv), sentence) << csv.toStdString();
    // A folder in place of a file.
    QDir(env.data_dir()).mkpath("folder.csv");
    // Pins only that some message reaches the user, not its wording.
    EXPECT_FALSE(user_error_of([&] { parse_cloud_csv(env.path("folder.csv")); }).isEmpty());
    // A file over the size cap is refused before it is read.
    QFile big(env.path("big.csv"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Sets the length without writing any content; one byte past the limit is the smallest file
    // that must be refused.
    ASSERT_TRUE(big.resize(MAX_SOURCE_BYTES + 1));
    big.close();
    EXPECT_TRUE(user_error_of([&] { parse_cloud_csv(big.fileName()); }).contains("larger than"));
}

TEST_F(CloudCsvTest, AccountTypesMapToAGroupAndItsNature)
{
    // Many types contain words of more than one kind, so these rows fix which word wins: "Bank
    // Loan" is a loan and not a bank, "Cost of Sales" an expense and not sales, and "Cash at Bank"
    // a bank account and not cash. Reordering the matching rules can break such rows while the
    // plain ones still pass.
    struct Case {
        const char* type;
        const char* group;
        const char* nature;
        bool bank, cash;
    } cases[] = {
        {"Other Income", "Other Income", "INCOME", false, false},
        {"Income", "Direct Income", "INCOME", false, false},
        {"Indirect Income", "Direct Income", "INCOME", false, false},
        {"Cost of Sales", "Direct Expenses", "EXPENSE", false, false},
        {"Cost of Goods Sold", "Direct Expenses", "EXPENSE", false, false},
        {"Direct Expenses", "Indirect Expenses", "EXPENSE", false, false},
        {"Bank Loan", "Loans (Liability)", "LIABILITY", false, false},
        {"Long Term Liabilities", "Loans (Liability)", "LIABILITY", false, false},
        {"Current Liabilities", "Current Liabilities", "LIABILITY", false, false},
        {"Other Current Liability", "Current Liabilities", "LIABILITY", false, false},
        {"Liability", "Current Liabilities", "LIABILITY", false, false},
        {"Deposits", "Current Assets", "ASSET", false, false},
        {"Depreciation", "Indirect Expenses", "EXPENSE", false, false},
        {"Cash at Bank", "Bank Accounts", "ASSET", true, false},
        {"Cash", "Cash-in-Hand", "ASSET", false, true},
        {"Accounts Receivable (A/R)", "Sundry Debtors", "ASSET", false, false},
        {"Credit Card", "Sundry Creditors", "LIABILITY", false, false},
        {"Inventory", "Stock-in-Trade", "ASSET", false, false},
        {"Fixed Assets", "Fixed Assets", "ASSET", false, false},
        {"Other Current Assets", "Current Assets", "ASSET", false, false},
        {"Other Assets", "Investments", "ASSET", false, false},
        {"Equity", "Capital Account", "LIABILITY", false, false},
        {"Sales", "Sales Accounts", "INCOME", false, false},
    };
    QByteArray csv = "Name,Type\n";
    // The type doubles as the ledger name, and rows are written in table order, so ledger i
    // belongs to case i below.
    for (const Case& c : cases)
        csv += QByteArray(c.type) + "," + c.type + "\n";
    const MigrationPayload p = read(csv);
    ASSERT_EQ(p.ledgers.size(), int(std::size(cases)));
    // Tells a real mapping from the fallback. "Depreciation" belongs in Indirect Expenses, which
    // is also where unknown types land, so the group name alone would not show a lost rule.
    EXPECT_TRUE(p.notes.isEmpty()) << p.notes.join("\n").toStdString();
    for (int i = 0; i < p.ledgers.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(p.ledgers[i].group_name, c.group) << c.type;
        EXPECT_EQ(p.ledgers[i].is_bank, c.bank) << c.type;
        EXPECT_EQ(p.ledgers[i].is_cash, c.cash) << c.type;
        const auto g = std::find_if(p.groups.cbegin(), p.groups.cend(), [&](const GroupSpec& s) { return s.name == c.group; });
        // Stops the test if a group is absent, because the loop below dereferences the result of
        // the same search.
        ASSERT_NE(g, p.groups.cend()) << c.type;
    }
    // A group's nature is that of the first row using it.
    for (const Case& c : cases) {
        // One side becomes a QString so that text is compared; two const char pointers would
        // compare addresses.
        const auto first = std::find_if(std::begin(cases), std::end(cases), [&](const Case& o) { return QString(o.group) == c.group; });
        const auto g = std::find_if(p.groups.cbegin(), p.groups.cend(), [&](const GroupSpec& s) { return s.name == c.group; });
        EXPECT_EQ(g->nature, first->nature) << c.type;
    }
}

TEST_F(CloudCsvTest, RowsWithoutAGroupFallBackAndAreListed)
{
    // Twelve unmapped rows are two more than the note lists by name.
    QByteArray csv = "Name,Type,Parent\n";
    for (int i = 1; i <= 12; ++i)
        csv += "Odd " + QByteArray::number(i) + ",Weird Kind,\n";
    csv += "Kept,Weird Kind,Fixed Assets\n"; // an explicit parent needs no type
    csv += ",Bank,\n";                        // no name: skipped
    const MigrationPayload p = read(csv);
    // The twelve odd rows and "Kept" make 13; the row without a name adds neither a ledger nor a
    // note.
    EXPECT_EQ(p.ledgers.size(), 13);
    EXPECT_EQ(p.ledgers[0].group_name, "Indirect Expenses");
    ASSERT_EQ(p.notes.size(), 1);
    const QStringList lines = p.notes[0].split('\n');
    EXPECT_EQ(lines.value(0), "Could not auto-map account type for these rows — they were placed under 'Indirect "
                              "Expenses' as a fallback. Edit them via F3 after import:");
    EXPECT_EQ(lines.value(1), "  Odd 1 (type='Weird Kind')");
    EXPECT_EQ(lines.value(11), "  ... and 2 more");
    // One sentence, ten rows and the "more" line.
    EXPECT_EQ(lines.size(), 12);
    // An unknown type yields no nature, and the reader leaves it empty for the fallback group and
    // for a known name such as Fixed Assets alike.
    EXPECT_EQ(p.groups, (QVector<GroupSpec>{{.name = "Indirect Expenses", .nature = ""}, {.name = "Fixed Assets", .nature = ""}}));
}

TEST_F(CloudCsvTest, AmountsAndSides)
{
    // Cases without a side column must all stand before those with one: they go into two files,
    // and the results are joined and compared by index. A null side means the file has no such
    // column, while an empty string means the column is there with a blank cell. Where the side
    // cell is filled it beats the minus sign, so "-500" with "Dr" is 500 Dr.
    struct Case {
        const char* amount;
        const char* side; // nullptr: no side column
        double balance;
        const char* type;
        bool unreadable;
    } cases[] = {
        {"(1,234.50)", nullptr, 1234.5, "Cr", false},
        {"-500", nullptr, 500, "Cr", false},
        {"500 Cr", nullptr, 500, "Cr", false},
        {"Rs. 500", nullptr, 500, "Dr", false},
        {"5-", nullptr, 5, "Cr", false},
        {"\u0967\u0968\u0969", nullptr, 123, "Dr", false}, // Devanagari digits
        {"1e5", nullptr, 100000, "Dr", false}, // an exponent, as spreadsheets write large numbers
        {"1.234,56", nullptr, 0, "Dr", true},
        {"--5", nullptr, 0, "Dr", true},
        {"", nullptr, 0, "Dr", false},
        {"-500", "Dr", 500, "Dr", false},
        {"500", " CR ", 500, "Cr", false},
        {"500", "Credit", 500, "Cr", false},
        {"500", "Cr.", 500, "Cr", false},
        {"500", "C", 500, "Cr", false},
        {"500", "Dr.", 500, "Dr", false},
        {"500", "", 500, "Dr", false},
        {"500 Cr", "", 500, "Cr", false}, // an empty side cell leaves it to the word
    };
    QByteArray no_side = "Name,Type,Balance\n";
    QByteArray with_side = "Name,Type,Balance,Dr/Cr\n";
    for (const Case& c : cases) {
        // Quotes keep an amount such as (1,234.50) in one cell; its comma would otherwise split
        // the row.
        const QByteArray row = QByteArray("x,Bank,\"") + c.amount + "\"";
        if (c.side)
            with_side += row + ",\"" + c.side + "\"\n";
        else
            no_side += row + "\n";
    }
    const MigrationPayload a = read(no_side);
    const MigrationPayload b = parse_cloud_csv(env.write_file("side.csv", with_side));
    // Same order as the table: the cases without a side first, then those with one.
    QVector<LedgerSpec> ledgers = a.ledgers + b.ledgers;
    ASSERT_EQ(ledgers.size(), int(std::size(cases)));
    int unreadable = 0;
    for (int i = 0; i < ledgers.size(); ++i) {
        EXPECT_EQ(ledgers[i].opening_balance, cases[i].balance) << cases[i].amount;
        EXPECT_EQ(ledgers[i].opening_type, cases[i].type) << cases[i].amount << " / " << (cases[i].side ? cases[i].side : "");
        unreadable += cases[i].unreadable;
    }
    // Both bad rows share one note. The blank amount is also 0 but is not listed, since an empty
    // cell is no reading failure.
    EXPECT_EQ(a.notes, QStringList{unreadable_amounts_note({"x (amount='1.234,56')", "x (amount='--5')"})});
    // Ties the flags in the table to the two rows named in the note, so that a new unreadable case
    // cannot be added without extending it.
    EXPECT_EQ(unreadable, 2);
    EXPECT_TRUE(b.notes.isEmpty());
}

TEST_F(CloudCsvTest, TextIsUtf8ElseLatin1AndTheIdentifiersAreKept)
{
    // A lone 0xE9 is not valid UTF-8, so the text is read as Latin-1, where it is "é". The spaces
    // around the GSTIN are trimmed, and the blank PAN becomes no value instead of an empty string.
    const MigrationPayload latin = read("Name,Type,GSTIN,PAN\nCaf\xE9,Bank, 27AAAPL1234C1Z5 ,\n");
    ASSERT_EQ(latin.ledgers.size(), 1);
    EXPECT_EQ(latin.ledgers[0].name, QStringLiteral("Caf\u00E9"));
    EXPECT_EQ(latin.ledgers[0].gstin, QStringLiteral("27AAAPL1234C1Z5"));
    EXPECT_FALSE(latin.ledgers[0].pan.has_value());
    // The byte order mark has to be dropped before headers are matched, or the first one would no
    // longer equal "Name".
    const MigrationPayload utf8 = read("\xEF\xBB\xBFName,Type\nCaf\xC3\xA9,Bank\n");
    EXPECT_EQ(utf8.ledgers.value(0).name, QStringLiteral("Caf\u00E9"));
    // Headers without rows are accepted and give an empty payload, unlike an empty file, which is
    // refused.
    const MigrationPayload header_only = read("Name,Type\n");
    EXPECT_TRUE(header_only.ledgers.isEmpty() && header_only.groups.isEmpty() && header_only.notes.isEmpty());
}

TEST_F(CloudCsvTest, AnExportMigratesIntoTheCompany)
{
    // The openings balance, 10,000 debit against 10,000 credit, which is why opening_diff is
    // expected to be zero below. The third row has a zero balance and a blank side.
    const MigrationPayload p = read("Account Name,Account Type,Opening Balance,Opening Balance Type\n"
                                    "HDFC Current,Bank,\"10,000.00\",Debit\n"
                                    "Members Contribution,Equity,\"10,000.00\",Credit\n"
                                    "Acme Ltd,Accounts Receivable,0,\n");
    const ApplyResult r = migrator().apply(p, accountant());
    EXPECT_EQ(count_value(r.counts, "ledgers_added"), 3);
    EXPECT_EQ(count_value(r.counts, "opening_diff"), 0.0);
    EXPECT_EQ(ledger("HDFC Current")->integer(u"is_bank"), 1);
    EXPECT_EQ(ledger("Members Contribution")->text(u"group_name"), "Capital Account");
    EXPECT_EQ(ledger("Acme Ltd")->text(u"group_name"), "Sundry Debtors");
}

} // namespace
