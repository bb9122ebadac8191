/*
 * Stores, edits and lists the notices of one society, each statement here being bound to
 * company_id_. Writes pass require_can_edit first, then the title and date checks, and only then
 * reach the record_fields helpers that change the table, so a refused value leaves the stored
 * notice as it was. Reads select NOTICE_COLUMNS and turn rows into records with read_notice; both
 * come from the same table description, which keeps columns and reader in step.
 */
#include "app/services/community/notices.h"

#include "app/services/users/auth.h"
#include "app/services/common/record_fields.h"
#include "core/platform/date_format.h"

#include <QDate>

namespace {

using record_fields::empty_if_null;
using record_fields::null_if_empty;

const QString NOTICE_GONE = QStringLiteral("This notice no longer exists.");
const QString BAD_EXPIRY = QStringLiteral("Expiry date must be a date (YYYY-MM-DD).");

const QString NOTICE_COLUMNS = rwa_tables::notices().select_list();

NoticeRecord read_notice(const Row& r) { return rwa_tables::notices().read(r); }

QVariant expiry_value(const QString& given) { return record_fields::optional_date(given, BAD_EXPIRY); }

} // namespace

void NoticesService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_NOTICES), QStringLiteral("change notices"));
}

QString NoticesService::today() { return date_format::local_today().toString(Qt::ISODate); }

QVector<NoticeRecord> NoticesService::list(bool include_expired, const QString& on) const
{
    QString sql = QStringLiteral("SELECT %1 FROM rwa_notices WHERE company_id=? ").arg(NOTICE_COLUMNS);
    QVariantList params{company_id_};
    if (!include_expired) {
        // Dates are compared as text, which works because yyyy-MM-dd sorts in calendar order. A
        // notice expiring on the 10th is still listed when `on` is the 10th and drops out on the
        // 11th. A blank date counts as unset, just like NULL.
        sql += QStringLiteral("AND (expires_on IS NULL OR expires_on = '' OR expires_on >= ?) ");
        params << on;
    }
    // The id settles the order of notices that share a created_at.
    sql += QStringLiteral("ORDER BY pinned DESC, created_at DESC, id DESC");
    return record_fields::records_of(db_.execute(sql, params), read_notice);
}

std::optional<NoticeRecord> NoticesService::get(qint64 notice_id) const
{
    return record_by_id(QStringLiteral("SELECT %1 FROM rwa_notices WHERE id=? AND company_id=?").arg(NOTICE_COLUMNS),
                        notice_id, read_notice);
}

qint64 NoticesService::add(const NoticeFields& f) const
{
    require_can_edit();
    const QString title = record_fields::required_title(f.title);
    const QVariant expires = expiry_value(f.expires_on);
    return record_fields::insert_row(db_, "rwa_notices",
        {{"company_id", company_id_}, {"title", title}, {"body", empty_if_null(f.body)},
         {"posted_by", null_if_empty(f.posted_by)}, {"pinned", int(f.pinned)}, {"expires_on", expires}});
}

int NoticesService::update(qint64 notice_id, const NoticeEdit& e) const
{
    require_can_edit();
    record_fields::ColumnSets c;
    if (e.title)
        c.set("title", record_fields::required_title(*e.title));
    if (e.body)
        c.set("body", empty_if_null(*e.body));
    c.text("posted_by", e.posted_by);
    c.flag("pinned", e.pinned);
    if (e.expires_on)
        c.set("expires_on", expiry_value(*e.expires_on));

    // An empty edit runs no UPDATE that could find the id missing, so the notice is looked up
    // here; otherwise an unknown id would return 0 like a known one.
    if (c.empty()) {
        if (!get(notice_id))
            throw UserError(NOTICE_GONE);
        return 0;
    }
    return record_fields::update_row(db_, "rwa_notices", c, notice_id, company_id_, NOTICE_GONE);
}

int NoticesService::delete_notice(qint64 notice_id) const
{
    require_can_edit();
    return record_fields::delete_row(db_, "rwa_notices", notice_id, company_id_);
}
