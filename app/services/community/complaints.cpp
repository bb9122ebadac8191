/*
 * Keeps a society's complaint tickets in rwa_complaints: lists, reads, adds, edits, deletes and
 * counts them. Writes first check the edit permission, then pass through the shared record_fields
 * helpers, while the reads ask for no permission here. Every query is bound to company_id_, so an
 * id of another society behaves like one that does not exist. resolved_at follows the status
 * changes made in update(), and stats() relies on it for its 30-day count.
 */
#include "app/services/community/complaints.h"

#include "app/services/users/auth.h"
#include "app/services/common/record_fields.h"

namespace {

using record_fields::empty_if_null;
using record_fields::id_value;
using record_fields::null_if_empty;
using record_fields::text_of;

const QString COMPLAINT_GONE = QStringLiteral("This complaint no longer exists.");
const QString MEMBER_NOT_FOUND = QStringLiteral("Member not found.");

const QString COMPLAINT_COLUMNS = rwa_tables::complaints().select_list(u"c");

// Serves both list(), whose joins supply flat_no and raised_by_name, and get(), which selects
// neither. The has() checks let the same reader take both row shapes, so a record from get()
// leaves the two names at their defaults.
ComplaintRecord read_complaint(const Row& r)
{
    ComplaintRecord c = rwa_tables::complaints().read(r);
    if (r.has(u"flat_no"))
        c.flat_no = text_of(r, u"flat_no");
    if (r.has(u"raised_by_name"))
        c.raised_by_name = text_of(r, u"raised_by_name");
    return c;
}

QString checked_priority(const QString& given)
{
    return record_fields::checked_code(given, ComplaintsService::VALID_PRIORITIES,
                                       QStringLiteral("priority must be one of"));
}

QString checked_status(const QString& given)
{
    return record_fields::checked_code(given, ComplaintsService::VALID_STATUSES, QStringLiteral("status must be one of"));
}

// Unlike priority and status, an unknown or blank category is not refused but filed as OTHER: "
// xyz " becomes "XYZ", is not in the list, and is stored as "OTHER".
QString clean_category(const QString& given)
{
    const QString c = given.trimmed().toUpper();
    return ComplaintsService::VALID_CATEGORIES.contains(c) ? c : QStringLiteral("OTHER");
}

} // namespace

void ComplaintsService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_COMPLAINTS), QStringLiteral("change complaints"));
}

// A ticket links only to this society's flats and members.
void ComplaintsService::require_own_links(const std::optional<qint64>& flat_id,
                                          const std::optional<qint64>& owner_id) const
{
    require_own_flat(flat_id);
    require_own_row("rwa_owners", owner_id, MEMBER_NOT_FOUND);
}

QVector<ComplaintRecord> ComplaintsService::list(const QString& status) const
{
    // Left joins keep a ticket that has no flat or no member; an inner join would drop it from the
    // list.
    QString sql = QStringLiteral("SELECT %1, f.flat_no AS flat_no, o.name AS raised_by_name FROM rwa_complaints c "
                                 "LEFT JOIN rwa_flats f ON f.id = c.flat_id "
                                 "LEFT JOIN rwa_owners o ON o.id = c.raised_by_owner "
                                 "WHERE c.company_id=? ")
                      .arg(COMPLAINT_COLUMNS);
    QVariantList params{company_id_};
    // A blank filter lists every status. An unknown one is not refused; it simply matches no row.
    if (!status.trimmed().isEmpty()) {
        sql += QStringLiteral("AND c.status=? ");
        params << status.trimmed().toUpper();
    }
    // Open work comes first, then urgency within a status, then the newest. CLOSED falls to the
    // ELSE rank 3, and the id settles the order of tickets raised in the same second.
    sql += QStringLiteral(
        "ORDER BY CASE c.status WHEN 'OPEN' THEN 0 WHEN 'IN_PROGRESS' THEN 1 WHEN 'RESOLVED' THEN 2 ELSE 3 END, "
        "CASE c.priority WHEN 'URGENT' THEN 0 WHEN 'HIGH' THEN 1 WHEN 'NORMAL' THEN 2 ELSE 3 END, "
        "c.raised_at DESC, c.id DESC");
    return record_fields::records_of(db_.execute(sql, params), read_complaint);
}

std::optional<ComplaintRecord> ComplaintsService::get(qint64 complaint_id) const
{
    return record_by_id(
        QStringLiteral("SELECT %1 FROM rwa_complaints c WHERE c.id=? AND c.company_id=?").arg(COMPLAINT_COLUMNS),
        complaint_id, read_complaint);
}

qint64 ComplaintsService::add(const ComplaintFields& f) const
{
    require_can_edit();
    const QString title = record_fields::required_title(f.title);
    const QString priority = checked_priority(f.priority);
    const QString category = clean_category(f.category);
    require_own_links(f.flat_id, f.raised_by_owner);
    // A missing description is stored as "" but a missing assignee as NULL. A new ticket starts as
    // STATUS_OPEN whatever the caller holds.
    return record_fields::insert_row(db_, "rwa_complaints",
        {{"company_id", company_id_}, {"flat_id", id_value(f.flat_id)}, {"raised_by_owner", id_value(f.raised_by_owner)},
         {"category", category}, {"title", title}, {"description", empty_if_null(f.description)},
         {"priority", priority}, {"status", STATUS_OPEN}, {"assigned_to", null_if_empty(f.assigned_to)}});
}

int ComplaintsService::update(qint64 complaint_id, const ComplaintEdit& e) const
{
    require_can_edit();
    // The stored row is needed to tell which codes really change. It also makes an edit of a
    // missing ticket fail even when the edit sets nothing, a case update_row() would answer with
    // 0.
    const std::optional<ComplaintRecord> stored = get(complaint_id);
    if (!stored)
        throw UserError(COMPLAINT_GONE);

    record_fields::ColumnSets c;
    // A code left as stored is kept as it is; only a changed one is checked.
    const auto changed = [](const std::optional<QString>& given, const QString& current) {
        return given && *given != current;
    };
    if (e.title)
        c.set("title", record_fields::required_title(*e.title));
    if (changed(e.priority, stored->priority))
        c.set("priority", checked_priority(*e.priority));
    // Holds the status the row will have after the edit, in its checked spelling, for the
    // resolved_at step below.
    QString status = stored->status;
    if (changed(e.status, stored->status)) {
        status = checked_status(*e.status);
        c.set("status", status);
    }
    if (changed(e.category, stored->category))
        c.set("category", clean_category(*e.category));
    // Each link is an optional within an optional: the outer one empty leaves the column alone,
    // the inner one empty clears it to NULL. Only a link given with an id is looked up.
    if (e.flat_id || e.raised_by_owner)
        require_own_links(e.flat_id ? *e.flat_id : std::nullopt,
                          e.raised_by_owner ? *e.raised_by_owner : std::nullopt);
    if (e.flat_id)
        c.set("flat_id", id_value(*e.flat_id));
    if (e.raised_by_owner)
        c.set("raised_by_owner", id_value(*e.raised_by_owner));
    if (e.description)
        c.set("description", empty_if_null(*e.description));
    c.text("assigned_to", e.assigned_to);
    c.text("resolution_notes", e.resolution_notes);

    // Compares the checked code, so "resolved" sent for a stored RESOLVED keeps the first
    // resolved_at. Moving RESOLVED to CLOSED keeps the time too, while reopening clears it.
    if (status != stored->status) {
        // These fragments go straight into sets because they bind no value; adding a parameter
        // here would shift the ones update_row() appends for id and company_id.
        if (status == QLatin1String("RESOLVED"))
            c.sets << QStringLiteral("resolved_at=datetime('now')");
        else if (status == QLatin1String("OPEN") || status == QLatin1String("IN_PROGRESS"))
            c.sets << QStringLiteral("resolved_at=NULL");
    }
    return record_fields::update_row(db_, "rwa_complaints", c, complaint_id, company_id_, COMPLAINT_GONE);
}

int ComplaintsService::delete_complaint(qint64 complaint_id) const
{
    require_can_edit();
    // An unknown id gives 0 rather than an error, unlike update().
    return record_fields::delete_row(db_, "rwa_complaints", complaint_id, company_id_);
}

ComplaintStats ComplaintsService::stats() const
{
    // Each comparison yields 1 or 0, so SUM counts the matching rows; over no rows SUM is NULL,
    // which COALESCE turns into 0. A ticket closed without ever being resolved has no resolved_at
    // and stays out of resolved_30d.
    const auto r = db_.execute(QStringLiteral(
                                   "SELECT COALESCE(SUM(status='OPEN'),0) AS open, "
                                   "COALESCE(SUM(status='IN_PROGRESS'),0) AS in_progress, "
                                   "COALESCE(SUM(status='RESOLVED'),0) AS resolved, "
                                   "COALESCE(SUM(priority='URGENT' AND status IN ('OPEN','IN_PROGRESS')),0) AS urgent_open, "
                                   "COALESCE(SUM(resolved_at IS NOT NULL AND status IN ('RESOLVED','CLOSED') "
                                   "AND resolved_at >= datetime('now','-30 days')),0) AS resolved_30d "
                                   "FROM rwa_complaints WHERE company_id=?"),
                               {company_id_})
                       .fetchone();
    ComplaintStats s;
    if (r) {
        s.open = int(r->integer(u"open"));
        s.in_progress = int(r->integer(u"in_progress"));
        s.resolved = int(r->integer(u"resolved"));
        s.urgent_open = int(r->integer(u"urgent_open"));
        s.resolved_30d = int(r->integer(u"resolved_30d"));
    }
    return s;
}
