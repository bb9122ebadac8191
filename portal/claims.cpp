// GET /api/v1/pending?status_filter=&limit=&offset=: the society's resident
// self-claims in the order they were made, one page at a time. "ALL" (or no
// filter) lists every claim, "ALL_OPEN" those not yet approved or rejected;
// any other filter the claims of that status.

#include "portal/portal_server.h"

namespace {

constexpr qint64 DEFAULT_LIMIT = 100;
constexpr qint64 MAX_LIMIT = 500;

// A whole number query parameter; nothing when present but not a number >= 0.
std::optional<qint64> count_param(const httplib::Request& req, const char* name, qint64 fallback)
{
    if (!req.has_param(name))
        return fallback;
    bool ok = false;
    const qint64 n = QString::fromStdString(req.get_param_value(name)).trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

} // namespace

void add_claim_routes(PortalServer& server)
{
    server.api_get("/api/v1/pending", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto society = server.require_society(req, res);
        if (!society)
            return;
        const auto limit = count_param(req, "limit", DEFAULT_LIMIT);
        const auto offset = count_param(req, "offset", 0);
        if (!limit || !offset || *limit == 0)
            return reply_error(res, 400, QStringLiteral("limit and offset must be whole numbers (limit at least 1)."));
        const qint64 page = std::min(*limit, MAX_LIMIT);
        QString filter = QString::fromStdString(req.get_param_value("status_filter")).trimmed().toUpper();
        if (filter == QLatin1String("ALL"))
            filter.clear();

        PortalDb& db = server.db();
#define CLAIM_FILTER "society_id = ? AND (? = '' OR upper(status) = ? OR (? = 'ALL_OPEN' AND upper(status) NOT IN " \
                     "('APPROVED', 'REJECTED')))"
        const auto rows = db.query("SELECT id, body FROM claims WHERE " CLAIM_FILTER " ORDER BY id LIMIT ? OFFSET ?",
                                   {society->id, filter, filter, filter, page, *offset});
        const qint64 total =
            db.value("SELECT count(*) FROM claims WHERE " CLAIM_FILTER, {society->id, filter, filter, filter}).toLongLong();
#undef CLAIM_FILTER
        QJsonArray items;
        for (const auto& row : rows) {
            QJsonObject item = json_object_from_text(row[1].toString());
            if (!item.contains("id"))
                item["id"] = row[0].toLongLong();
            items.append(item);
        }
        reply_json(res, 200,
                   QJsonObject{{"items", items}, {"offset", *offset}, {"limit", page}, {"total", total},
                               {"society_name", db.value("SELECT name FROM societies WHERE id = ?", {society->id}).toString()}});
    });
}
