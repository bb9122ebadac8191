#pragma once
// The society's polls (rwa_polls) and their votes (rwa_poll_votes). A poll
// puts one question with two or more options; votes refer to an option by its
// position, so once voting has started options can only be appended.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A new poll. The title is trimmed and required; blank options are dropped and
// two must remain; empty dates are stored as NULL (not set).
struct PollFields {
    QString title;
    QStringList options;
    QString description = {};
    QString opens_at = {};
    QString closes_at = {};
    QString one_vote_per = QStringLiteral("FLAT");
    QString status = QStringLiteral("DRAFT");
};

// An edit: only the members that are set are written, with the checks of an add.
struct PollEdit {
    std::optional<QString> title = std::nullopt;
    std::optional<QStringList> options = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<QString> opens_at = std::nullopt;
    std::optional<QString> closes_at = std::nullopt;
    std::optional<QString> one_vote_per = std::nullopt;
    std::optional<QString> status = std::nullopt;
};

class PollsService : public SocietyServiceBase<PollsService> {
public:
    inline static const QString STATUS_DRAFT = QStringLiteral("DRAFT");
    inline static const QString STATUS_OPEN = QStringLiteral("OPEN");
    inline static const QString STATUS_CLOSED = QStringLiteral("CLOSED");
    inline static const QString STATUS_ARCHIVED = QStringLiteral("ARCHIVED");
    inline static const QStringList VALID_STATUS = {QStringLiteral("DRAFT"), QStringLiteral("OPEN"),
                                                    QStringLiteral("CLOSED"), QStringLiteral("ARCHIVED")};
    inline static const QStringList VALID_VOTE_PER = {QStringLiteral("FLAT"), QStringLiteral("OWNER")};

    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_polls".

    // The option texts of stored JSON; empty for null, empty or malformed text.
    static QStringList decode_options(const QString& options_json);

    // Open first, then draft, closed, the rest; newest first within each.
    // Only polls of exactly that status (upper-cased) when one is given.
    QVector<PollRecord> list(const QString& status = {}) const;
    std::optional<PollRecord> get(qint64 poll_id) const;
    qint64 add(const PollFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "This poll no
    // longer exists." for an id of no poll of this society.
    int update(qint64 poll_id, const PollEdit& edit) const;
    // Rows deleted (0 for an id of no poll of this society); its votes go too.
    int delete_poll(qint64 poll_id) const;
    // Records one vote on an OPEN poll of this society: flat_id for a poll
    // counted per flat, owner_id for one counted per owner.
    qint64 cast_vote(qint64 poll_id, int option_index, std::optional<qint64> flat_id = std::nullopt,
                     std::optional<qint64> owner_id = std::nullopt) const;

    int count_votes(qint64 poll_id) const;
    // Votes per option for the first n_options options; votes for indexes
    // outside that range are left out.
    QVector<int> tally_votes(qint64 poll_id, int n_options) const;

private:
    void require_can_edit() const;
};
