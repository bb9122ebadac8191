#pragma once
// The chart of accounts of one company: the default groups and ledgers, adding
// and editing ledgers, the pick lists screens choose ledgers from, and ledger
// balances.
//
// Groups and ledgers are unique by name within a company, and other code finds
// the default ones by name ("Sundry Debtors", "Cash-in-Hand", "CGST", "TDS
// Payable", ...), so the default names below must not change.

#include "core/platform/database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

// One row of the default group tree. `parent` is null for a top-level group.
struct DefaultGroup {
    const char* name;
    const char* parent;
    const char* nature; // "ASSET", "LIABILITY", "INCOME" or "EXPENSE"
    int affects_gross_profit;
};

// One default ledger. `gst_type` is null for a ledger that is not a GST ledger.
struct DefaultLedger {
    const char* name;
    const char* group;
    int is_cash;
    int is_bank;
    int is_gst_ledger;
    const char* gst_type;
    int is_system;
};

// A ledger as listed by get_all_ledgers. Null texts read as null QStrings.
struct LedgerRecord {
    qint64 id = 0;
    QString name;
    QString code;
    double opening_balance = 0.0;
    QString opening_type;
    bool is_bank = false;
    bool is_cash = false;
    bool is_gst_ledger = false;
    QString gst_type;
    QString gstin;
    QString pan;
    QString state_code;
    bool is_tds_applicable = false;
    QString tds_section;
    std::optional<double> tds_rate;
    QString group_name;
    QString nature; // the group's nature
};

// Every column of one ledger, plus its group's name and nature.
struct LedgerDetail {
    qint64 id = 0;
    qint64 company_id = 0;
    qint64 group_id = 0;
    QString name;
    QString code;
    double opening_balance = 0.0;
    QString opening_type;
    QString gstin;
    QString pan;
    QString state_code;
    QString hsn_code;
    bool is_tds_applicable = false;
    QString tds_section;
    std::optional<double> tds_rate;
    QString bank_name;
    QString account_number;
    QString ifsc;
    bool is_bank = false;
    bool is_cash = false;
    bool is_gst_ledger = false;
    QString gst_type;
    bool is_system = false;
    bool active = true;
    QString schedule_c_line;
    // An expense whose input tax serves only taxable supplies (none of it is
    // reversed for exempt ones); otherwise its input tax is common credit.
    bool itc_taxable_only = false;
    QString group_name;
    QString group_nature;
};

// One entry of a pick list.
struct PickListEntry {
    qint64 id = 0;
    QString name;
    bool is_cash = false;
    bool is_bank = false;
    QString group_name;
    QString nature; // the group's nature
};

// A balance as an amount with its side. Zero is "Dr". Not rounded.
struct LedgerBalance {
    double balance = 0.0;
    QString type = QStringLiteral("Dr");
};

// The optional details of a new ledger; what is not given takes the value
// below (null texts are stored as NULL). A new ledger is always active, has no
// code and is neither a GST nor a system ledger. Here and in LedgerUpdate every
// member has a default, so callers can name just the fields they give.
struct LedgerFields {
    double opening_balance = 0.0;
    QString opening_type = QStringLiteral("Dr");
    bool is_bank = false;
    bool is_cash = false;
    std::optional<QString> gstin = std::nullopt;
    std::optional<QString> pan = std::nullopt;
    std::optional<QString> state_code = std::nullopt;
    std::optional<QString> hsn_code = std::nullopt;
    bool is_tds_applicable = false;
    std::optional<QString> tds_section = std::nullopt;
    std::optional<double> tds_rate = std::nullopt;
    std::optional<QString> schedule_c_line = std::nullopt;
    std::optional<QString> bank_name = std::nullopt;
    std::optional<QString> account_number = std::nullopt;
    std::optional<QString> ifsc = std::nullopt;
    bool itc_taxable_only = false;
};

// The columns update_ledger may change; only the members that are set are
// written. A text member set to a null QString clears the column; `tds_rate`
// set to an empty optional clears it. `group_name` picks the new group by name
// and wins over `group_id`. Code, GST flags and the system flag cannot be
// changed here.
struct LedgerUpdate {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> group_name = std::nullopt;
    std::optional<qint64> group_id = std::nullopt;
    std::optional<double> opening_balance = std::nullopt;
    std::optional<QString> opening_type = std::nullopt;
    std::optional<bool> is_bank = std::nullopt;
    std::optional<bool> is_cash = std::nullopt;
    std::optional<QString> gstin = std::nullopt;
    std::optional<QString> pan = std::nullopt;
    std::optional<QString> state_code = std::nullopt;
    std::optional<QString> hsn_code = std::nullopt;
    std::optional<bool> is_tds_applicable = std::nullopt;
    std::optional<QString> tds_section = std::nullopt;
    std::optional<std::optional<double>> tds_rate = std::nullopt;
    std::optional<QString> schedule_c_line = std::nullopt;
    std::optional<QString> bank_name = std::nullopt;
    std::optional<QString> account_number = std::nullopt;
    std::optional<QString> ifsc = std::nullopt;
    std::optional<bool> active = std::nullopt;
    std::optional<bool> itc_taxable_only = std::nullopt;

    // True when at least one member is set.
    bool any() const;
};

class AccountTree {
public:
    AccountTree(Database db, qint64 company_id) : db_(std::move(db)), company_id_(company_id) {}

    static constexpr std::array<DefaultGroup, 25> DEFAULT_GROUPS{{
        {"Capital Account", nullptr, "LIABILITY", 0},
        {"Reserves & Surplus", "Capital Account", "LIABILITY", 0},
        {"Loans (Liability)", nullptr, "LIABILITY", 0},
        {"Secured Loans", "Loans (Liability)", "LIABILITY", 0},
        {"Unsecured Loans", "Loans (Liability)", "LIABILITY", 0},
        {"Current Liabilities", nullptr, "LIABILITY", 0},
        {"Sundry Creditors", "Current Liabilities", "LIABILITY", 0},
        {"Duties & Taxes", "Current Liabilities", "LIABILITY", 0},
        {"Provisions", "Current Liabilities", "LIABILITY", 0},
        {"Fixed Assets", nullptr, "ASSET", 0},
        {"Investments", nullptr, "ASSET", 0},
        {"Current Assets", nullptr, "ASSET", 0},
        {"Stock-in-Trade", "Current Assets", "ASSET", 1},
        {"Sundry Debtors", "Current Assets", "ASSET", 0},
        {"Cash-in-Hand", "Current Assets", "ASSET", 0},
        {"Bank Accounts", "Current Assets", "ASSET", 0},
        {"Loans & Advances (A)", "Current Assets", "ASSET", 0},
        {"Deposits (Asset)", "Current Assets", "ASSET", 0},
        {"Tax Assets", "Current Assets", "ASSET", 0},
        {"Sales Accounts", nullptr, "INCOME", 1},
        {"Other Income", nullptr, "INCOME", 0},
        {"Direct Income", nullptr, "INCOME", 1},
        {"Purchase Accounts", nullptr, "EXPENSE", 1},
        {"Direct Expenses", nullptr, "EXPENSE", 1},
        {"Indirect Expenses", nullptr, "EXPENSE", 0},
    }};

    static constexpr std::array<DefaultLedger, 25> DEFAULT_LEDGERS{{
        {"Cash", "Cash-in-Hand", 1, 0, 0, nullptr, 1},
        {"Bank OD Account", "Bank Accounts", 0, 1, 0, nullptr, 0},
        {"CGST", "Duties & Taxes", 0, 0, 1, "CGST", 1},
        {"SGST/UTGST", "Duties & Taxes", 0, 0, 1, "SGST", 1},
        {"IGST", "Duties & Taxes", 0, 0, 1, "IGST", 1},
        {"GST Cess", "Duties & Taxes", 0, 0, 1, "CESS", 1},
        {"Input CGST", "Tax Assets", 0, 0, 1, "CGST", 1},
        {"Input SGST/UTGST", "Tax Assets", 0, 0, 1, "SGST", 1},
        {"Input IGST", "Tax Assets", 0, 0, 1, "IGST", 1},
        {"TDS Payable", "Duties & Taxes", 0, 0, 0, nullptr, 1},
        {"Capital Account", "Capital Account", 0, 0, 0, nullptr, 1},
        {"Retained Earnings", "Reserves & Surplus", 0, 0, 0, nullptr, 1},
        {"Opening Stock", "Stock-in-Trade", 0, 0, 0, nullptr, 1},
        {"Closing Stock", "Stock-in-Trade", 0, 0, 0, nullptr, 1},
        {"Depreciation", "Indirect Expenses", 0, 0, 0, nullptr, 0},
        {"Salary", "Indirect Expenses", 0, 0, 0, nullptr, 0},
        {"Rent", "Indirect Expenses", 0, 0, 0, nullptr, 0},
        {"Interest on Loan", "Indirect Expenses", 0, 0, 0, nullptr, 0},
        {"Telephone & Internet", "Indirect Expenses", 0, 0, 0, nullptr, 0},
        {"Travelling Expenses", "Indirect Expenses", 0, 0, 0, nullptr, 0},
        {"Misc Expenses", "Indirect Expenses", 0, 0, 0, nullptr, 0},
        {"Commission Received", "Other Income", 0, 0, 0, nullptr, 0},
        {"Interest Received", "Other Income", 0, 0, 0, nullptr, 0},
        {"Discount Allowed", "Direct Expenses", 0, 0, 0, nullptr, 0},
        {"Discount Received", "Other Income", 0, 0, 0, nullptr, 0},
    }};

    const Database& db() const { return db_; }
    qint64 company_id() const { return company_id_; }

    // The sales ledger the US edition's chart holds in place of India's tax
    // ledgers.
    static constexpr DefaultLedger US_SALES_LEDGER{"Sales", "Sales Accounts", 0, 0, 0, nullptr, 0};

    // The default ledgers under the given tax system ("IN_GST" or
    // "US_SALES_TAX"; empty: the active country's). The US chart leaves out
    // the GST and TDS ledgers, which no US voucher posts to, and holds a sales
    // ledger; its sales-tax ledgers are made on first use.
    static QVector<DefaultLedger> default_ledgers(const QString& tax_system = QString());

    // Writes the default chart of the active country for the company, adding
    // only the default groups and ledgers whose names it lacks; existing rows
    // are never changed (a US company made before keeps its GST ledgers). One
    // transaction.
    void seed_defaults();

    // The company's ledgers with their group's name and nature, ordered by
    // nature, group name, ledger name.
    QVector<LedgerRecord> get_all_ledgers(bool active_only = true) const;

    // Every ledger of the company (active or not) with its balance: opening
    // balance plus the lines of non-cancelled vouchers dated on or before
    // `as_of` ("YYYY-MM-DD"; all lines when absent or empty). One query.
    QHash<qint64, LedgerBalance> get_all_ledger_balances(const std::optional<QString>& as_of = {}) const;

    // The balance of one ledger by the same rule; a ledger the company does
    // not hold counts as 0 "Dr".
    LedgerBalance get_ledger_balance(qint64 ledger_id, const std::optional<QString>& as_of = {}) const;

    // Adds a ledger to the company's group `group_name` and returns its id.
    // Throws UserError for an unknown group or a name already in use.
    qint64 add_ledger(const QString& name, const QString& group_name, const LedgerFields& fields = {});

    // The company's ledger of that id, or nullopt.
    std::optional<LedgerDetail> get_ledger(qint64 ledger_id) const;

    // Changes the given columns of one ledger. Throws UserError for an unknown
    // ledger or group, a name already in use, or renaming, regrouping or
    // deactivating a system ledger; nothing is written then. Nothing is
    // written either when no member of `fields` is set.
    void update_ledger(qint64 ledger_id, const LedgerUpdate& fields);

    // Pick lists: active ledgers only; a ledger's own group decides, not an
    // ancestor, except for the parties.
    QVector<PickListEntry> get_income_ledgers() const;
    QVector<PickListEntry> get_expense_ledgers() const;
    // Ledgers of "Sundry Debtors" and "Sundry Creditors" and of the groups
    // below them (party_groups).
    QVector<PickListEntry> get_party_ledgers() const;
    // Cash ledgers first, then by name.
    QVector<PickListEntry> get_bank_cash_ledgers() const;
    // Bank, cash, party, "Loans & Advances (A)" and "Capital Account" ledgers:
    // cash first, then bank, then by group and name.
    QVector<PickListEntry> get_party_and_bank_cash() const;

    // The five lists above from one read of the ledgers, each as its own
    // call gives it.
    struct PickLists {
        QVector<PickListEntry> income;
        QVector<PickListEntry> expense;
        QVector<PickListEntry> party;
        QVector<PickListEntry> bank_cash;
        QVector<PickListEntry> party_bank_cash;
    };
    PickLists get_pick_lists() const;

    // Ids of the company's groups whose own nature is INCOME / EXPENSE.
    QVector<qint64> get_income_group_ids() const;
    QVector<qint64> get_expense_group_ids() const;
    // The names of the company's groups, by name; a non-empty `only_ids`
    // keeps the names that one of those groups carries.
    QStringList group_names(const QVector<qint64>& only_ids = {}) const;

    // The company's own sales-tax rate in percent (US profile); 0 when the
    // company has none or no row.
    double company_sales_tax_rate() const;

    // Moves on every time any AccountTree adds or changes a ledger, in any
    // thread; holders of ledger caches compare it to drop stale entries.
    static quint64 ledger_generation();

private:
    QVector<PickListEntry> pick_list(const QString& sql) const;
    QVector<qint64> group_ids_of_nature(const QString& nature) const;

    Database db_;
    qint64 company_id_;
};
