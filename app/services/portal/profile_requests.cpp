/*
 * Lists residents' requested contact changes beside the member's current details and settles them
 * one at a time. Approving and rejecting follow the same path: permission check, transaction,
 * fetch_request to prove the request is still pending, the updates, then commit. A UserError
 * thrown on the way leaves before the commit is reached. Both verdicts clear pushed_at, which
 * marks the row for the next push.
 */
#include "app/services/portal/profile_requests.h"

#include "app/services/users/auth.h"
#include "app/services/portal/cloud_sync.h"
#include "core/platform/errors.h"
#include "core/platform/record_changes.h"

using namespace profile_requests;

namespace {

// Turns blank text into a database null, so "  " and "" are stored alike.
QVariant trimmed_or_null(const QString& value)
{
    const QString t = value.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

void require_edit_members(const Actor& actor)
{
    require_permission(actor, QString::fromLatin1(auth::EDIT_MEMBERS), QStringLiteral("change members"));
}

ProfileChangeRequest read_request(const Row& r)
{
    using P = ProfileChangeRequest;
    P p;
    // The keys are the column names and aliases of the SELECT in list_requests; a renamed alias
    // such as cur_phone must change in both places.
    record_fields::read_columns(r, p, {{u"id", &P::id}, {u"cloud_id", &P::cloud_id}, {u"owner_id", &P::owner_id},
        {u"status", &P::status}, {u"requested_at", &P::requested_at}, {u"name", &P::name},
        {u"primary_phone", &P::primary_phone}, {u"email", &P::email}, {u"share_phone", &P::share_phone},
        {u"share_email", &P::share_email}, {u"cur_name", &P::cur_name}, {u"cur_phone", &P::cur_phone},
        {u"cur_email", &P::cur_email}});
    return p;
}

} // namespace

QStringList ProfileChangeRequest::changed_fields() const
{
    QStringList out;
    // Nothing is trimmed before comparing, so "Asha " against "Asha" is listed as a change
    // although approve would store the same name.
    if (name != cur_name)
        out << QStringLiteral("name");
    if (primary_phone != cur_phone)
        out << QStringLiteral("primary_phone");
    if (email != cur_email)
        out << QStringLiteral("email");
    return out;
}

QList<ProfileChangeRequest> ProfileRequestService::list_requests(const QString& status) const
{
    // The left join keeps requests with no linked member or whose member is gone; their current
    // details are then null. "requested_at IS NULL" sorts as 0 or 1, which puts undated requests
    // last, and the id settles equal times.
    return record_fields::records_of(
        db_.execute(
            QStringLiteral("SELECT r.id, r.cloud_id, r.owner_id, r.status, r.requested_at, r.name, r.primary_phone, "
                           "r.email, r.share_phone, r.share_email, o.name AS cur_name, o.primary_phone AS cur_phone, "
                           "o.email AS cur_email FROM rwa_profile_change_requests r "
                           "LEFT JOIN rwa_owners o ON o.id = r.owner_id "
                           "WHERE r.company_id = ? AND r.status = ? "
                           "ORDER BY r.requested_at IS NULL, r.requested_at DESC, r.id DESC"),
            {company_id_, status}),
        read_request);
}

int ProfileRequestService::pending_count() const
{
    const auto row = db_.execute(QStringLiteral("SELECT COUNT(*) AS n FROM rwa_profile_change_requests "
                                                "WHERE company_id = ? AND status = ?"),
                                 {company_id_, QString::fromLatin1(PENDING)})
                         .fetchone();
    return row ? int(row->integer(u"n")) : 0;
}

// Reads inside the caller's transaction, so the check and the update that follows belong together.
// The company is part of the condition: another society's request id counts as not found. A
// settled request is refused with its status, for example "already applied".
Row ProfileRequestService::fetch_request(Transaction& tx, qint64 request_id) const
{
    const auto row = tx.execute(QStringLiteral("SELECT * FROM rwa_profile_change_requests WHERE id = ? AND company_id = ?"),
                                {request_id, company_id_})
                         .fetchone();
    if (!row)
        throw UserError(QStringLiteral("Profile-change request not found."));
    const QString status = row->text(u"status");
    if (status != QLatin1String(PENDING))
        throw UserError(QStringLiteral("This request was already %1.").arg(status.toLower()));
    return *row;
}

void ProfileRequestService::approve(qint64 request_id) const
{
    require_edit_members(actor_);
    // Member and request change together or not at all.
    Transaction tx(db_);
    const Row req = fetch_request(tx, request_id);
    if (req.is_null(u"owner_id"))
        throw UserError(QStringLiteral("This request isn't linked to a member on this device \u2014 sync the member "
                                       "register first, then retry."));
    const qint64 owner_id = req.integer(u"owner_id");
    // An UPDATE that matches no row raises no error, so without this look-up a request for a
    // deleted member would be marked APPLIED with nothing changed.
    if (!tx.execute(QStringLiteral("SELECT id FROM rwa_owners WHERE id = ? AND company_id = ?"), {owner_id, company_id_})
             .fetchone())
        throw UserError(QStringLiteral("The member this request points to no longer exists."));
    const QVariant name = trimmed_or_null(req.text(u"name"));
    // A member must keep a name, so a blank one stops the approval before anything is written.
    if (name.isNull())
        throw UserError(QStringLiteral("The requested name is empty."));
    const QString now = cloud_sync::utc_stamp();
    // A blank phone or e-mail in the request clears the one on the member; these two are not
    // refused like the name.
    tx.execute(QStringLiteral("UPDATE rwa_owners SET name = ?, primary_phone = ?, email = ? WHERE id = ? AND company_id = ?"),
               {name, trimmed_or_null(req.text(u"primary_phone")), trimmed_or_null(req.text(u"email")), owner_id,
                company_id_});
    tx.execute(QStringLiteral("UPDATE rwa_profile_change_requests SET status = ?, resolved_at = ?, pushed_at = NULL "
                              "WHERE id = ? AND company_id = ?"),
               {QString::fromLatin1(APPLIED), now, request_id, company_id_});
    RecordChanges::raise(db_, RecordKind::Members);
    RecordChanges::raise(db_, RecordKind::Flats);
    tx.commit();
}

void ProfileRequestService::reject(qint64 request_id) const
{
    require_edit_members(actor_);
    Transaction tx(db_);
    // Called for its checks alone: it throws when the request is missing or already settled, and
    // the row itself is not needed.
    fetch_request(tx, request_id);
    tx.execute(QStringLiteral("UPDATE rwa_profile_change_requests SET status = ?, resolved_at = ?, pushed_at = NULL "
                              "WHERE id = ? AND company_id = ?"),
               {QString::fromLatin1(REJECTED), cloud_sync::utc_stamp(), request_id, company_id_});
    tx.commit();
}
