#pragma once
// The society's complaint tickets (rwa_complaints), raised at the desk or
// pulled from the residents' portal, and followed from OPEN to CLOSED. The
// resolution stamp is kept in step with the status.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A new ticket; it starts OPEN. The title is trimmed and required, a category
// outside the list becomes OTHER, an empty assignee is stored as NULL.
struct ComplaintFields {
    QString title;
    std::optional<qint64> flat_id = std::nullopt;
    std::optional<qint64> raised_by_owner = std::nullopt;
    QString category = QStringLiteral("OTHER");
    QString description = {};
    QString priority = QStringLiteral("NORMAL");
    QString assigned_to = {};
};

// An edit: only the members that are set are written, with the checks of an
// add. A code equal to the stored one is kept as it is, even one outside the
// lists (portal tickets carry their own). flat_id / raised_by_owner set to
// nullopt inside clear the link.
struct ComplaintEdit {
    std::optional<std::optional<qint64>> flat_id = std::nullopt;
    std::optional<std::optional<qint64>> raised_by_owner = std::nullopt;
    std::optional<QString> category = std::nullopt;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<QString> priority = std::nullopt;
    std::optional<QString> status = std::nullopt;
    std::optional<QString> assigned_to = std::nullopt;
    std::optional<QString> resolution_notes = std::nullopt;
};

// The page's counters.
struct ComplaintStats {
    int open = 0;
    int in_progress = 0;
    int resolved = 0;
    int urgent_open = 0;  // URGENT and OPEN or IN_PROGRESS
    int resolved_30d = 0; // resolved within the last 30 days
};

class ComplaintsService : public SocietyServiceBase<ComplaintsService> {
public:
    inline static const QStringList VALID_CATEGORIES = {
        QStringLiteral("PLUMBING"), QStringLiteral("ELECTRICAL"),   QStringLiteral("NOISE"),
        QStringLiteral("SECURITY"), QStringLiteral("CIVIL"),        QStringLiteral("HOUSEKEEPING"),
        QStringLiteral("GARDEN"),   QStringLiteral("PARKING"),      QStringLiteral("OTHER")};
    inline static const QStringList VALID_PRIORITIES = {QStringLiteral("LOW"), QStringLiteral("NORMAL"),
                                                        QStringLiteral("HIGH"), QStringLiteral("URGENT")};
    inline static const QString STATUS_OPEN = QStringLiteral("OPEN");
    inline static const QString STATUS_IN_PROGRESS = QStringLiteral("IN_PROGRESS");
    inline static const QString STATUS_RESOLVED = QStringLiteral("RESOLVED");
    inline static const QString STATUS_CLOSED = QStringLiteral("CLOSED");
    inline static const QStringList VALID_STATUSES = {QStringLiteral("OPEN"), QStringLiteral("IN_PROGRESS"),
                                                      QStringLiteral("RESOLVED"), QStringLiteral("CLOSED")};

    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_complaints".

    // Open first, then in progress, resolved, the rest; within that urgent
    // first, then high, normal, the rest; then newest first. Only tickets of
    // exactly that status (upper-cased) when one is given.
    QVector<ComplaintRecord> list(const QString& status = {}) const;
    std::optional<ComplaintRecord> get(qint64 complaint_id) const;
    qint64 add(const ComplaintFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "This complaint
    // no longer exists." for an id of no ticket of this society. resolved_at
    // is stamped when the ticket becomes RESOLVED and cleared when it is
    // reopened; any other save leaves it alone.
    int update(qint64 complaint_id, const ComplaintEdit& edit) const;
    // Rows deleted (0 for an id of no ticket of this society).
    int delete_complaint(qint64 complaint_id) const;
    ComplaintStats stats() const;

private:
    void require_can_edit() const;
    void require_own_links(const std::optional<qint64>& flat_id, const std::optional<qint64>& owner_id) const;
};
