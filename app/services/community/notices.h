#pragma once
// The society's notice board (rwa_notices): announcements that are pinned or
// left to expire on a date. An expired notice stays in the table until it is
// deleted; the default list hides it.

#include "app/models/rwa_tables.h"
#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QVector>

#include <optional>

// A new notice: the title is trimmed and required; the body is kept as typed;
// an empty poster or expiry date is stored as NULL.
struct NoticeFields {
    QString title;
    QString body = {};
    QString posted_by = {};
    bool pinned = false;
    QString expires_on = {};
};

// An edit: only the members that are set are written, with the checks of an add.
struct NoticeEdit {
    std::optional<QString> title = std::nullopt;
    std::optional<QString> body = std::nullopt;
    std::optional<QString> posted_by = std::nullopt;
    std::optional<bool> pinned = std::nullopt;
    std::optional<QString> expires_on = std::nullopt;
};

class NoticesService : public SocietyServiceBase<NoticesService> {
public:
    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): its writes then need
    // "edit_notices".

    // The local calendar date, "yyyy-MM-dd": the one "today" of the notice
    // board, for the list, the page and the portal push alike.
    static QString today();

    // Pinned first, then newest first. Unless include_expired, only notices
    // whose expiry date is unset or not before `on` (a "yyyy-MM-dd" date).
    QVector<NoticeRecord> list(bool include_expired = false, const QString& on = today()) const;
    std::optional<NoticeRecord> get(qint64 notice_id) const;
    qint64 add(const NoticeFields& fields) const;
    // Rows changed: 0 when nothing was to be written. Throws "This notice no
    // longer exists." for an id of no notice of this society.
    int update(qint64 notice_id, const NoticeEdit& edit) const;
    // Rows deleted (0 for an id of no notice of this society).
    int delete_notice(qint64 notice_id) const;

private:
    void require_can_edit() const;
};
