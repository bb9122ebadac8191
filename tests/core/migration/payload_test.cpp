/*
 * Checks the record a migration fills and the text rules for its group names and voucher numbers.
 * The name tests run tables of input and expected text through three free functions: one folds
 * blanks and case, one makes a key that also loses a final s, and one finds the nature of a group.
 * The record tests build payloads field by field, look at their defaults, and turn one into
 * ordered members whose JSON text is compared. Each test builds its own values, so none depends on
 * another having run.
 */
#include "core/migration/payload.h"

#include <gtest/gtest.h>

#include <QVariantList>

using namespace migration;

namespace {

// One row of the three group name tables. The expected text is a key in the first two and a nature
// in the third, where an empty text means that no nature was found.
struct NameCase {
    QString input;
    QString expected;
};

TEST(GroupNameRules, CanonicalKeyTrimsLowersAndFoldsWhiteSpace)
{
    // QString's == takes null and empty as equal, so the first two rows ask for an empty key
    // without saying which of the two it is.
    const NameCase cases[] = {
        {QString(), ""},
        {"", ""},
        {"  Sundry\tDebtors  ", "sundry debtors"},
        {"Current\n\r Liabilities", "current liabilities"},      // no plural handling here
        {QStringLiteral("Reserves\u00A0&\u2003Surplus"), "reserves & surplus"}, // Unicode blanks
        {QStringLiteral("\u00C9PARGNE"), QStringLiteral("\u00E9pargne")},        // Unicode lower case
    };
    for (const auto& c : cases)
        EXPECT_EQ(canon_group_name(c.input), c.expected) << c.input.toStdString();
}

TEST(GroupNameRules, DedupKeyDropsOneFinalS)
{
    // "Direct Incomes" and "direct  income" meet in one key, while "Current Liabilities" and
    // "Current Liability" stay two. "surplu" shows that the key is for comparing, not for display.
    const NameCase cases[] = {
        {"address", "address"},                    // "ss" stays
        {"Loans", "loan"},
        {"s", ""},                                 // a lone s goes
        {"", ""},
        {"Direct Incomes", "direct income"},
        {"direct  income", "direct income"},
        {"Current Liabilities", "current liabilitie"}, // never "ies" -> "y"
        {"Current Liability", "current liability"},
        {"Reserves & Surplus", "reserves & surplu"},
        {"Business", "business"},
        {"Sundry Debtors", "sundry debtor"},
        {"sundry  debtor", "sundry debtor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(group_dedup_key(c.input), c.expected) << c.input.toStdString();
}

TEST(GroupNameRules, NatureOfStandardNames)
{
    // A singular such as "Purchase Account" has a nature while "Fixed Asset" has none, so a
    // singular works only where the lookup knows that spelling.
    const NameCase cases[] = {
        {"Other Incomes", "INCOME"},          // singular fallback
        {"Fixed Asset", ""},                  // the fallback never adds a plural
        {"Misc. Expenses (ASSET)", "ASSET"},
        {"BANK OD A/c", "LIABILITY"},
        {"Primary", ""},
        {"", ""},
        {"Sales Accounts", "INCOME"},
        {"Indirect Expenses", "EXPENSE"},
        {"Duties & Taxes", "LIABILITY"},
        {"Branch / Divisions", "LIABILITY"},
        {"  cash-in-hand ", "ASSET"},
        {"Loans & Advances (Asset)", "ASSET"},
        {"Current Liabilities", "LIABILITY"},
        {"Sundry  Creditor", "LIABILITY"},
        {"Purchase Account", "EXPENSE"},
        {"Stock in Hand", "ASSET"},
        {"Capital", "LIABILITY"},
        {"Revenues", "INCOME"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nature_for_group_name(c.input), c.expected) << c.input.toStdString();
}

TEST(VoucherNumbers, StoredNumberCarriesTheYearWhenTheSourceRestartsEachYear)
{
    // With a year, 12 is stored as 2024-25/12 and cannot meet the 12 of another year; with an
    // empty year it stays 12.
    VoucherSpec v{.voucher_type = "SALES", .voucher_number = "12", .date = "2024-04-05", .fy = "2024-25"};
    EXPECT_EQ(stored_voucher_number(v), "2024-25/12");
    v.fy.clear();
    EXPECT_EQ(stored_voucher_number(v), "12");

    // The date loses its hyphens and the counter is added without padding.
    EXPECT_EQ(auto_voucher_number("2024-04-05", 1), "AUTO-20240405-1");
    EXPECT_EQ(auto_voucher_number("2025-12-31", 14), "AUTO-20251231-14");
}

TEST(MigrationPayloadRecord, NewPayloadsStartEmptyAndShareNothing)
{
    MigrationPayload a{.source_type = "EXCEL_COA"};
    MigrationPayload b{.source_type = "EXCEL_COA"};
    EXPECT_EQ(a.company, CompanySpec{});
    // An optional holding an empty text would count as set, so this asks for fields never given a
    // value.
    EXPECT_FALSE(a.company.name || a.company.gstin || a.company.pan || a.company.state_code ||
                 a.company.address || a.company.fy_start);
    EXPECT_TRUE(a.groups.isEmpty() && a.ledgers.isEmpty() && a.vouchers.isEmpty() && a.notes.isEmpty());
    a.groups.append(GroupSpec{.name = "Sundry Debtors"});
    a.notes.append("note");
    EXPECT_TRUE(b.groups.isEmpty());
    EXPECT_TRUE(b.notes.isEmpty());
    EXPECT_NE(a, b);

    const VoucherSpec v{.voucher_type = "JOURNAL", .voucher_number = "1", .date = "2024-04-01", .fy = "2024-25"};
    EXPECT_TRUE(v.lines.isEmpty());
    const LedgerSpec l{.name = "Cash", .group_name = "Cash-in-Hand"};
    EXPECT_EQ(l.opening_type, "Dr");
    EXPECT_EQ(l.opening_balance, 0.0);
    EXPECT_FALSE(l.tds_rate.has_value());
}

TEST(MigrationPayloadRecord, AsDictHoldsEveryFieldInOrder)
{
    MigrationPayload p{.source_type = "TALLY_HTTP", .source_label = "Tally live (Acme)"};
    p.company.gstin = "27AAAAA0000A1Z5";
    p.groups.append(GroupSpec{.name = "Sundry Debtors", .nature = "ASSET"});
    p.ledgers.append(LedgerSpec{.name = "Acme", .group_name = "Sundry Debtors", .opening_balance = 10.5});
    VoucherSpec v{.voucher_type = "SALES", .voucher_number = "1", .date = "2024-04-05", .fy = "2024-25"};
    v.lines.append(VoucherLineSpec{.ledger_name = "Acme", .amount = 100, .dr_cr = "Dr"});
    v.lines.append(VoucherLineSpec{.ledger_name = "Sales", .amount = 100, .dr_cr = "Cr", .gst_rate = 18.0});
    p.vouchers.append(v);
    p.notes.append("hello");

    // Members keeps the order of its pairs, which a QVariantMap would lose by sorting its keys.
    const json_text::Members d = p.as_dict();
    QStringList keys;
    for (const auto& [k, _] : d)
        keys << k;
    EXPECT_EQ(keys, (QStringList{"source_type", "source_label", "file_name", "file_hash", "company", "groups",
                                 "ledgers", "vouchers", "notes"}));
    const QVariantList vouchers = d.at(7).second.toList();
    ASSERT_EQ(vouchers.size(), 1);
    // value() gives an empty Members when the variant holds another type, so the sizes below check
    // the type as well.
    const auto voucher = vouchers.at(0).value<json_text::Members>();
    // An ASSERT, because at(8) below needs all nine members.
    ASSERT_EQ(voucher.size(), 9);
    const QVariantList lines = voucher.at(8).second.toList();
    ASSERT_EQ(lines.size(), 2);
    for (const QVariant& line : lines)
        EXPECT_EQ(line.value<json_text::Members>().size(), 9);
    EXPECT_EQ(d.at(5).second.toList().at(0).value<json_text::Members>().size(), 4);
    EXPECT_EQ(d.at(6).second.toList().at(0).value<json_text::Members>().size(), 17);

    EXPECT_EQ(json_text::dumps(d.at(4).second),
              R"({"name": null, "gstin": "27AAAAA0000A1Z5", "pan": null, "state_code": null, "address": null, "fy_start": null})");
    // The whole number 100 is written as 100.0, an unset field as null rather than left out, and
    // no allocations as an empty list.
    EXPECT_EQ(json_text::dumps(QVariant::fromValue(v.lines.at(1).as_dict())),
              R"({"ledger_name": "Sales", "amount": 100.0, "dr_cr": "Cr", "narration": null, "gst_type": null, "gst_rate": 18.0, "tds_section": null, "tds_rate": null, "bill_allocations": []})");
}

} // namespace
