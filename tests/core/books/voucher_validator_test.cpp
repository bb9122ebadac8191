/*
 * Runs drafts through `VoucherValidator::validate` and compares the exact error texts, in order,
 * with the expected ones. The fixture adds two ledgers to the base chart that set a ledger's flag
 * against its group, and a table of cases is turned into drafts by `make`. The remaining tests
 * cover rounding in the balance, date forms, unknown types, ledgers of another company and the
 * ledger cache. Database and company come from `VoucherFixture`, so its `SetUp` must run before
 * anything here touches the chart.
 */
#include "tests/core/books/voucher_fixture.h"

#include "core/books/voucher_validator.h"

#include <vector>

namespace {

// An id that no ledger of the fixture is expected to have. The table below spells it out in
// "Ledger 999999 not found.", so the number and those texts must change together.
constexpr qint64 MISSING = 999999;

// One voucher line by ledger name. Nothing is checked here, so a case can hold what the validator
// must refuse: a negative amount, both sides filled or both zero.
struct VLine {
    const char* ledger; // a name of the fixture's company, or "missing"
    double dr;
    double cr;
    bool tax = false;
};

// `messages` is the full expected list in order, and an empty one means the voucher must be
// accepted. `date` stands last with a valid default, so only a case about dates has to give it.
struct MessageCase {
    const char* name;
    const char* type;
    std::vector<VLine> lines;
    std::vector<const char*> messages;
    const char* date = "2025-05-01";
};

class VoucherValidatorTest : public VoucherFixture {
protected:
    void SetUp() override
    {
        // Must come first: the `AccountTree` on the next line already uses `db` and `company`.
        VoucherFixture::SetUp();
        AccountTree tree(*db, company);
        LedgerFields cash_flag;
        cash_flag.is_cash = true;
        // The ledger sits in an expense group, so nothing but its flag can make it count as cash.
        tree.add_ledger(QStringLiteral("Petty Float"), QStringLiteral("Indirect Expenses"), cash_flag);
        // A sub-group of "Bank Accounts": its ledgers count as bank only by flag.
        exec(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature) "
                            "SELECT company_id, 'Fixed Deposits', id, 'ASSET' FROM account_groups "
                            "WHERE company_id = ? AND name = 'Bank Accounts'"),
             {company});
        tree.add_ledger(QStringLiteral("FD 2025"), QStringLiteral("Fixed Deposits"));
    }

    VoucherDraft make(const MessageCase& c)
    {
        QVector<VoucherLine> lines;
        for (const VLine& l : c.lines) {
            VoucherLine v;
            // Wrapping the name in `QByteArray` makes this a comparison of text; two bare `const
            // char*` would compare addresses. The word "missing" becomes the unknown id and is
            // never looked up by name.
            v.ledger_id = QByteArray(l.ledger) == "missing" ? MISSING : id_of(QString::fromUtf8(l.ledger));
            v.dr_amount = l.dr;
            v.cr_amount = l.cr;
            v.is_tax_line = l.tax;
            lines << v;
        }
        return draft(QString::fromLatin1(c.type), QString::fromLatin1(c.date), lines);
    }
};

// Decodes as UTF-8 because the balance message contains a not-equal sign. The order is kept, since
// the lists are compared element by element.
QStringList to_list(const std::vector<const char*>& v)
{
    QStringList out;
    for (const char* s : v)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

TEST_F(VoucherValidatorTest, MessagesAndTheirOrder)
{
    // Messages are collected, not cut off at the first. Several cases balance on purpose so that
    // just the rule in question speaks: the negative debit has Dr 100 - 50 = 50 against Cr 50, and
    // the journal line on both sides has 10 + 5 on each side. The missing ledger is credited
    // twice, 60 + 40, yet reported once. Tax lines are left out when the credit side is judged:
    // 9000 from the bank plus 1000 TDS passes as a payment of 10000.
    const MessageCase cases[] = {
        {"journal with one debit line",
         "JOURNAL",
         {{"Rent", 100, 0}},
         {"JOURNAL requires at least 2 ledger lines.", "Voucher is not balanced: Dr 100.00 \u2260 Cr 0.00",
          "Journal: must have at least one debit line and one credit line."}},
        {"payment on one expense ledger", "PAYMENT", {{"Rent", 500, 0}, {"Rent", 0, 500}},
         {"Payment: credit side must be a bank or cash account."}},
        {"payment of zero lines", "PAYMENT", {{"Rent", 0, 0}, {"Cash", 0, 0}, {"Bank OD Account", 0, 0}},
         {"Voucher contains lines with zero amount.", "Payment: credit side must be a bank or cash account."}},
        {"contra of zero lines", "CONTRA", {{"Cash", 0, 0}, {"Bank OD Account", 0, 0}, {"Cash", 0, 0}},
         {"Voucher contains lines with zero amount."}},
        {"negative debit", "JOURNAL", {{"Rent", 100, 0}, {"Salary", -50, 0}, {"Cash", 0, 50}},
         {"Amounts cannot be negative."}},
        {"payment with TDS credit", "PAYMENT",
         {{"Rent", 10000, 0}, {"Bank OD Account", 0, 9000}, {"TDS Payable", 0, 1000, true}}, {}},
        {"contra between bank and cash", "CONTRA", {{"Bank OD Account", 500, 0}, {"Cash", 0, 500}}, {}},
        {"contra to an expense", "CONTRA", {{"Rent", 500, 0}, {"Cash", 0, 500}},
         {"Contra: both sides must be bank or cash accounts only."}},
        {"cash flag in any group counts", "CONTRA", {{"Petty Float", 500, 0}, {"Cash", 0, 500}}, {}},
        {"sub-group of Bank Accounts without flag", "PAYMENT", {{"Rent", 500, 0}, {"FD 2025", 0, 500}},
         {"Payment: credit side must be a bank or cash account."}},
        {"receipt into an expense", "RECEIPT", {{"Rent", 500, 0}, {"Flat A-101", 0, 500}},
         {"Receipt: debit side must be a bank or cash account."}},
        {"sales to a debtor", "SALES", {{"Flat A-101", 118, 0}, {"Maintenance Charges", 0, 100}, {"CGST", 0, 18, true}},
         {}},
        {"sales debiting an expense", "SALES", {{"Rent", 100, 0}, {"Maintenance Charges", 0, 100}},
         {"Sales: debit side must be a debtor, creditor, bank, or cash account."}},
        {"purchase credited to tax lines only", "PURCHASE", {{"Repairs Purchase", 100, 0}, {"Input CGST", 0, 100, true}},
         {}},
        {"purchase credited to an expense", "PURCHASE", {{"Repairs Purchase", 100, 0}, {"Rent", 0, 100}},
         {"Purchase: credit side must be a creditor, bank, or cash account."}},
        {"debit note to a creditor", "DEBIT_NOTE", {{"Power Co", 100, 0}, {"Repairs Purchase", 0, 100}}, {}},
        {"debit note debiting sales", "DEBIT_NOTE", {{"Maintenance Charges", 100, 0}, {"Repairs Purchase", 0, 100}},
         {"Debit Note: debit side must include a creditor or bank/cash account."}},
        {"credit note to a debtor", "CREDIT_NOTE", {{"Maintenance Charges", 100, 0}, {"Flat A-101", 0, 100}}, {}},
        {"credit note to a creditor", "CREDIT_NOTE", {{"Maintenance Charges", 100, 0}, {"Power Co", 0, 100}},
         {"Credit Note: credit side must include a debtor or bank/cash account."}},
        {"journal on one ledger both sides", "JOURNAL", {{"Rent", 10, 0}, {"Rent", 0, 10}},
         {"Journal: same ledger cannot appear on both debit and credit sides."}},
        {"journal line on both sides", "JOURNAL", {{"Rent", 10, 10}, {"Salary", 5, 0}, {"Cash", 0, 5}},
         {"Journal: same ledger cannot appear on both debit and credit sides.",
          "Journal: a single line cannot have both debit and credit amounts. Use separate lines for Dr and Cr."}},
        {"missing ledger after the date, before the type rule", "PAYMENT",
         {{"Rent", 100, 0}, {"missing", 0, 60}, {"missing", 0, 40}},
         {"Invalid voucher date: 2025-02-30", "Ledger 999999 not found.",
          "Payment: credit side must be a bank or cash account."},
         "2025-02-30"},
        {"a journal on a missing ledger is refused", "JOURNAL", {{"Rent", 100, 0}, {"missing", 0, 100}},
         {"Ledger 999999 not found."}},
    };
    // One validator serves all the cases, so this also shows that no message of one voucher leaks
    // into the next.
    VoucherValidator v(*db, company);
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validation_errors_of([&] { v.validate(make(c)); }), to_list(c.messages));
    }
}

TEST_F(VoucherValidatorTest, BalanceUsesTheStoredLineAmounts)
{
    VoucherValidator v(*db, company);
    // Each total rounds to 200.01, but the lines are stored as 100.00 + 100.00.
    const VoucherDraft d = draft(voucher_type::JOURNAL, QStringLiteral("2025-05-01"),
                                 {dr(rent, 100.004), dr(salary, 100.004), cr(cash, 200.01)});
    EXPECT_EQ(validation_errors_of([&] { v.validate(d); }),
              QStringList{QStringLiteral("Voucher is not balanced: Dr 200.00 \u2260 Cr 200.01")});
    // Two cent-equal totals, one cent apart in doubles.
    const VoucherDraft e = draft(voucher_type::JOURNAL, QStringLiteral("2025-05-01"), {dr(rent, 2.01), cr(cash, 2.00)});
    EXPECT_EQ(validation_errors_of([&] { v.validate(e); }),
              QStringList{QStringLiteral("Voucher is not balanced: Dr 2.01 \u2260 Cr 2.00")});
}

TEST_F(VoucherValidatorTest, OnlyExtendedCalendarDatesPass)
{
    // The compact and week forms are valid ISO 8601 and are still refused, as are days without
    // padding. 2024 is a leap year, so its 29 February passes, while 30 February 2025 has the
    // right shape but is no day.
    const struct {
        const char* date;
        bool ok;
    } cases[] = {
        {"2025-05-01", true}, {"2024-02-29", true},  {"20250501", false}, {"2025-W18-4", false},
        {"2025W184", false},  {"2025-02-30", false}, {"01-05-2025", false}, {"", false},
        {"2025-5-1", false},
    };
    VoucherValidator v(*db, company);
    for (const auto& c : cases) {
        const QString date = QString::fromLatin1(c.date);
        // The rest of the voucher is a valid payment of 5 in cash, so a message can only come from
        // the date. For the empty date the text ends right after the colon and space.
        const QStringList expected =
            c.ok ? QStringList{} : QStringList{QStringLiteral("Invalid voucher date: ") + date};
        EXPECT_EQ(validation_errors_of([&] { v.validate(draft(voucher_type::PAYMENT, date, {dr(rent, 5), cr(cash, 5)})); }),
                  expected)
            << c.date;
    }
}

TEST_F(VoucherValidatorTest, UnknownTypeIsRefusedBeforeAnyCheck)
{
    VoucherValidator v(*db, company);
    for (const char* type : {"Payment", "", "REFUND"}) {
        // Everything else is wrong too: the date, the ledger, the zero amount and the single line.
        // If any of those checks ran before the type was known, a validation error would come out
        // instead. "Payment" shows that the type is matched with its case.
        const VoucherDraft d = draft(QString::fromLatin1(type), QStringLiteral("bad"), {dr(MISSING, 0)});
        try {
            v.validate(d);
            ADD_FAILURE() << "accepted " << type;
        } catch (const VoucherValidationError&) {
            ADD_FAILURE() << "refused as a validation error: " << type;
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Unknown voucher type: ") + QString::fromLatin1(type));
        }
    }
}

TEST_F(VoucherValidatorTest, LedgerOfAnotherCompanyIsNotFound)
{
    const qint64 other = new_company(QStringLiteral("Blue Ridge CHS"));
    // A real ledger in the same database with the name of a bank account, so the lookup must
    // filter by company and not by id alone. As it stays unresolved it cannot count as a bank
    // either, hence the second message.
    const qint64 their_bank = id_of(QStringLiteral("Bank OD Account"), other);
    VoucherValidator v(*db, company);
    EXPECT_EQ(validation_errors_of([&] {
                  v.validate(draft(voucher_type::PAYMENT, QStringLiteral("2025-05-01"), {dr(rent, 5), cr(their_bank, 5)}));
              }),
              (QStringList{QStringLiteral("Ledger %1 not found.").arg(their_bank),
                           QStringLiteral("Payment: credit side must be a bank or cash account.")}));
}

TEST_F(VoucherValidatorTest, CacheIsDroppedWhenTheChartChanges)
{
    AccountTree tree(*db, company);
    const qint64 fund = tree.add_ledger(QStringLiteral("Sinking Fund Account"), QStringLiteral("Investments"));
    VoucherValidator v(*db, company);
    const VoucherDraft d = draft(voucher_type::CONTRA, QStringLiteral("2025-05-01"), {dr(fund, 5), cr(cash, 5)});
    const QStringList refused{QStringLiteral("Contra: both sides must be bank or cash accounts only.")};
    // This first run puts the ledger into the cache; without it the next validation would read the
    // changed flag from the table.
    EXPECT_EQ(validation_errors_of([&] { v.validate(d); }), refused);

    // A write behind the chart's back is not seen: the ledger stays cached.
    exec(QStringLiteral("UPDATE ledgers SET is_bank = 1 WHERE id = ?"), {fund});
    EXPECT_EQ(validation_errors_of([&] { v.validate(d); }), refused);

    // A change through the chart drops the cache.
    LedgerUpdate u;
    u.is_bank = true;
    // The raw write has already set `is_bank` in the row, so the stored flag does not change here.
    // What changes the verdict is that an update through the chart drops the cache, even though
    // `tree` and the validator are separate objects.
    tree.update_ledger(fund, u);
    EXPECT_EQ(validation_errors_of([&] { v.validate(d); }), QStringList{});
}
