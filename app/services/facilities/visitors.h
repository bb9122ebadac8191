#pragma once
// The society's visitor passes (rwa_visitor_passes): gate passes with a
// six-symbol code the gatekeeper checks, stamped on entry and exit. Passes
// residents make on the portal arrive through the cloud sync (origin "WEB");
// this register carries their cloud_id and origin but never writes them.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <stdexcept>

// A new pass. The name is trimmed and required; a purpose outside the list
// becomes OTHER (empty: GUEST); empty texts are stored as NULL.
struct VisitorPassFields {
    QString visitor_name;
    std::optional<qint64> flat_id = std::nullopt;
    QString visitor_phone = {};
    QString vehicle_no = {};
    QString purpose = QStringLiteral("GUEST");
    QString expected_at = {};
    QString valid_until = {};
    QString issued_by = {};
};

// An edit: only the members that are set are written, with the checks of an
// add (name required, purpose normalised when it changes, empty texts NULL, a
// new code unique among the society's passes). flat_id set to nullopt inside
// clears the link.
struct VisitorPassEdit {
    std::optional<QString> visitor_name = std::nullopt;
    std::optional<std::optional<qint64>> flat_id = std::nullopt;
    std::optional<QString> visitor_phone = std::nullopt;
    std::optional<QString> vehicle_no = std::nullopt;
    std::optional<QString> purpose = std::nullopt;
    std::optional<QString> expected_at = std::nullopt;
    std::optional<QString> valid_until = std::nullopt;
    std::optional<QString> entry_time = std::nullopt;
    std::optional<QString> exit_time = std::nullopt;
    std::optional<QString> pass_code = std::nullopt;
    std::optional<QString> issued_by = std::nullopt;
};

// All candidate codes of an add were in use.
class PassCodeExhausted : public std::runtime_error {
public:
    PassCodeExhausted() : std::runtime_error("Could not generate unique pass code.") {}
};

class VisitorPassesService : public SocietyServiceBase<VisitorPassesService> {
public:
    inline static const QStringList VALID_PURPOSES = {QStringLiteral("GUEST"), QStringLiteral("DELIVERY"),
                                                      QStringLiteral("SERVICE"), QStringLiteral("STAFF"),
                                                      QStringLiteral("OTHER")};
    // No 0, 1, I or O: nothing a gatekeeper can misread.
    inline static const QString PASS_ALPHABET = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    static constexpr int PASS_CODE_LENGTH = 6;
    static constexpr int PASS_CODE_ATTEMPTS = 10;

    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_visitors".

    // Newest first by entry stamp, else expected arrival, else creation.
    // active_only: passes not exited, or exited within the last 7 days.
    QVector<VisitorPassRecord> list(bool active_only = true) const;
    std::optional<VisitorPassRecord> get(qint64 pass_id) const;
    // The stored pass, with its generated code. Throws PassCodeExhausted when
    // every candidate code is taken.
    VisitorPassRecord add(const VisitorPassFields& fields) const;
    // Rows changed (0 when nothing was to be written). "Pass not found." for
    // an id of no pass of this society.
    int update(qint64 pass_id, const VisitorPassEdit& edit) const;
    // Stamp now (UTC), replacing an earlier stamp. "Pass not found." as above.
    void mark_entered(qint64 pass_id) const;
    void mark_exited(qint64 pass_id) const;
    // Rows deleted: 0 for an id of no pass of this society.
    int delete_pass(qint64 pass_id) const;

    // One candidate code from the system's secure random source.
    static QString generate_pass_code();
    // Tests put a predictable source of candidates here.
    void set_code_source(std::function<QString()> source) { code_source_ = std::move(source); }

    // The local calendar day a pass is expected: the date as written for a
    // local date-time, converted for one carrying a zone; none when unreadable.
    // The page's "Expected today" and the dashboard both count by it.
    static std::optional<QDate> expected_day(const QString& expected_at);
    // The local calendar day of a stored UTC stamp (also with "T", fractions
    // or a zone); none when unreadable.
    static std::optional<QDate> local_day_of_stamp(const QString& utc_stamp);

private:
    void require_can_edit() const;
    void stamp(qint64 pass_id, const char* column) const;
    bool code_in_use(Transaction& tx, const QString& code, qint64 except_id) const;

    std::function<QString()> code_source_;
};
