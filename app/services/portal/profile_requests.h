#pragma once
// The committee's side of residents' contact-detail changes: cloud sync
// stores each request filed on the portal as PENDING; here it is listed next
// to the member's current details and either applied to the member register
// or rejected. The next push reports the verdict (pushed_at back to null).
// Nothing is cached: every call reads the database afresh.

#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>

#include <optional>

struct ProfileChangeRequest {
    qint64 id = 0;
    qint64 cloud_id = 0;
    std::optional<qint64> owner_id;
    QString status;
    std::optional<QString> requested_at;
    QString name;
    QString primary_phone;
    QString email;
    bool share_phone = false;
    bool share_email = false;
    QString cur_name;
    QString cur_phone;
    QString cur_email;

    bool owner_known() const { return owner_id.has_value(); }
    // "name", "primary_phone", "email" (in that order) whose proposed value
    // differs from the current one, compared exactly.
    QStringList changed_fields() const;
};

namespace profile_requests {
inline constexpr const char* PENDING = "PENDING";
inline constexpr const char* APPLIED = "APPLIED";
inline constexpr const char* REJECTED = "REJECTED";
} // namespace profile_requests

class ProfileRequestService : public SocietyServiceBase<ProfileRequestService> {
public:
    using SocietyServiceBase::SocietyServiceBase;

    // Acting for a signed-in user (acting_for): approve and reject then
    // need "edit_members".

    // Requests of exactly this status, newest requested_at first (then the
    // higher id); those without requested_at last.
    QList<ProfileChangeRequest> list_requests(const QString& status = QString::fromLatin1(profile_requests::PENDING)) const;
    int pending_count() const;

    // Writes the proposed name, phone and e-mail (trimmed, empty as null) on
    // the member and marks the request APPLIED, in one transaction. UserError
    // when it is not found, no longer pending, not linked, its member is gone
    // or the proposed name is blank.
    void approve(qint64 request_id) const;
    // Marks the request REJECTED; the member register stays as it is.
    void reject(qint64 request_id) const;

private:
    Row fetch_request(Transaction& tx, qint64 request_id) const;
};
