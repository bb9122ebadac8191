// POST /api/v1/society/logo and /api/v1/society/payqr: one multipart file
// part "file", a PNG image within the size cap. The bearer token decides
// which society's picture it replaces.

#include "portal/portal_server.h"

namespace {

// The array is nine bytes long because the literal adds a terminating NUL, so the comparison below
// passes the length 8 explicitly; with the NUL included no real PNG would match.
const char PNG_SIGNATURE[] = "\x89PNG\r\n\x1a\n";

// The handler outlives this call, so it keeps its own copy of kind; server is held by reference
// and must live as long as its routes.
void add_image_route(PortalServer& server, const std::string& path, const QString& kind)
{
    server.api_post(path, [&server, kind](const httplib::Request& req, httplib::Response& res) {
        const auto society = server.require_society(req, res);
        if (!society)
            return;
        if (!req.is_multipart_form_data() || !req.has_file("file"))
            return reply_error(res, 400, QStringLiteral("The upload needs one file part named \"file\"."));
        const httplib::MultipartFormData part = req.get_file_value("file");
        const QByteArray data = QByteArray::fromStdString(part.content);
        // A file of exactly the cap passes: with the default cap, 2097152 bytes are taken and
        // 2097153 get 413.
        if (data.size() > server.options().max_image_bytes)
            return reply_error(res, 413, QStringLiteral("The image is larger than %1 bytes.")
                                             .arg(server.options().max_image_bytes));
        // An empty upload ends here too, since it cannot start with the eight bytes.
        if (!data.startsWith(QByteArray(PNG_SIGNATURE, 8)))
            return reply_error(res, 415, QStringLiteral("The image is not a PNG file."));
        // Hashing happens before the transaction so that it does not lengthen the time the
        // database lock is held.
        const QString digest = sha256_hex(data);
        PortalDb& db = server.db();
        db.transaction([&] {
            // The table's key is (society_id, kind), so a second logo overwrites the first row
            // instead of adding one, and the payqr row stays as it was.
            db.exec("INSERT INTO images (society_id, kind, filename, sha256, size, data, uploaded_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (society_id, kind) DO UPDATE SET "
                    "filename = excluded.filename, sha256 = excluded.sha256, size = excluded.size, "
                    "data = excluded.data, uploaded_at = excluded.uploaded_at",
                    {society->id, kind, QString::fromStdString(part.filename).left(200), digest,
                     qint64(data.size()), data, server.next_stamp()});
        });
        reply_json(res, 200, QJsonObject{{"ok", true}, {"sha256", digest}, {"size", qint64(data.size())}});
    });
}

} // namespace

void add_image_routes(PortalServer& server)
{
    add_image_route(server, "/api/v1/society/logo", QStringLiteral("logo"));
    add_image_route(server, "/api/v1/society/payqr", QStringLiteral("payqr"));
}
