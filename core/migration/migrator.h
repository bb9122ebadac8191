#pragma once
// Brings a migration payload into one company's books: checks that the
// company holds no vouchers yet, dry-runs the chart and the vouchers, applies
// them and logs every apply as a run in migration_runs (with an audit row).

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/migration/payload.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/json_text.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace migration {

// A migration that cannot go on (target check, validation, apply).
class MigrationError : public UserError {
public:
    using UserError::UserError;
};

// Figures of a dry run or an apply, keys in the order they are written; stored
// in the run log as JSON text.
using Counts = json_text::Members;

// The value of `key` in `counts`; a null QVariant when it is absent.
QVariant count_value(const Counts& counts, const QString& key);

// The outcome of a dry run; nothing is written.
struct ValidationResult {
    bool ok = false;
    QStringList errors{};   // blocking problems
    QStringList warnings{}; // what applying will skip or default
    Counts counts{};
};

// The outcome of an apply.
struct ApplyResult {
    qint64 run_id = 0; // 0 when nothing was applied and no run was logged
    Counts counts{};
    QStringList errors{}; // per-row problems that did not stop the apply
};

// One logged run as the history lists it. An open run has no completion
// time and no counts yet: those tell absent from empty.
struct MigrationRun {
    qint64 id = 0;
    QString source_type;
    QString source_label;
    QString file_name;
    QString status;
    QString started_at;                  // UTC, "YYYY-MM-DD HH:MM:SS"
    std::optional<QString> completed_at; // none while the run is open
    std::optional<QString> counts;       // JSON text; none until the run closes
    QString error_log;
    QString notes;
};

class Migrator {
public:
    // Keeps the session; touches nothing.
    explicit Migrator(const CompanySession& session);

    const Database& db() const { return session_.db; }
    qint64 company_id() const { return session_.company_id; }
    const AccountTree& tree() const { return *session_.tree; }

    // Throws MigrationError when the company holds any voucher (cancelled
    // ones too).
    void check_target_compatible() const;

    // True when the chart of this payload counts as already in the books: the
    // company holds vouchers, or a COMPLETED chart run of the same source
    // (source_type, file_name, file_hash) is logged. Applying again after a
    // failed voucher import then skips the chart instead of doubling it.
    bool chart_in_place(const MigrationPayload& payload) const;

    // Dry run of the chart (groups, ledgers, opening balances).
    ValidationResult validate(const MigrationPayload& payload) const;
    // Writes the chart and the company's missing details in one commit; a
    // ledger the books refuse lands in `errors`. Needs "edit_accounts".
    // Throws MigrationError for a company with vouchers or an invalid
    // payload (no run then); any other failure leaves nothing of the payload,
    // closes the run "FAILED" and reaches the caller.
    ApplyResult apply(const MigrationPayload& payload, const Actor& actor);

    // Dry run of the vouchers.
    ValidationResult validate_vouchers(const MigrationPayload& payload) const;
    // Writes the vouchers in one transaction (one durable commit), a savepoint
    // each: a voucher that cannot or may not be stored is skipped with its
    // reason; only a failure of the transaction itself rolls the call back,
    // closes the run "FAILED" and reaches the caller. Needs "edit_accounts".
    ApplyResult apply_vouchers(const MigrationPayload& payload, const Actor& actor);

    // The company's runs, newest first (ties by id). A run left open by a
    // process that has ended is closed "FAILED", error "interrupted", first.
    QVector<MigrationRun> history() const;

    // The SHA-256 of the file's bytes as 64 lower-case hex digits. Throws
    // UserError when the file cannot be read.
    static QString sha256(const QString& path);

private:
    qint64 open_run(const MigrationPayload& payload, const QString& status);
    void close_run(qint64 run_id, const QString& status, const Counts& counts, const QString& error_log,
                   const Actor& actor, const QString& action);
    void fill_company_metadata(const CompanySpec& spec);
    void close_interrupted_runs() const;

    CompanySession session_;
};

} // namespace migration
