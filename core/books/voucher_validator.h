#pragma once
// Checks a draft before it is written: general rules first, then the debit and
// credit rules of its voucher type. Every failing rule is reported at once.

#include "core/platform/database.h"
#include "core/books/voucher_types.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class VoucherValidator {
public:
    struct Rule {
        const char* desc;
        int min_lines;
    };
    // Keyed by voucher type; a type outside the eight has no entry.
    static const QHash<QString, Rule>& RULES();

    // What the rules need to know of one ledger. `found` is false for an id
    // that names no ledger of the company.
    struct LedgerInfo {
        bool found = false;
        qint64 id = 0;
        QString name;
        bool is_bank = false;
        bool is_cash = false;
        bool is_gst_ledger = false;
        QString group_name;
        QString nature;
    };

    VoucherValidator(Database db, qint64 company_id);

    // Returns when the draft passes; otherwise throws VoucherValidationError
    // with every message in order. An unknown voucher type is a UserError
    // ("Unknown voucher type: <type>") raised before anything is checked.
    void validate(const VoucherDraft& draft);

    // The messages of the voucher type's own rules (empty when it passes).
    QStringList type_rules(const VoucherDraft& draft);

    // The ledger of an id within the company, read once and then cached until
    // a ledger is added or changed through AccountTree.
    LedgerInfo get_ledger(qint64 ledger_id);

    static bool is_bank_cash(const LedgerInfo& ledger);

    void clear_cache();

private:
    void refresh_cache_if_stale();

    Database db_;
    qint64 company_id_;
    QHash<qint64, LedgerInfo> ledger_cache_;
    quint64 cache_generation_ = 0;
};
