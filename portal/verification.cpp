// The society's verification document: GET /api/v1/society/kyc-status and
// POST /api/v1/society/kyc-upload (multipart: field "doc_kind", file part
// "file"). The portal does not review the document; it keeps the latest one
// as its paper trail. Both calls answer the verification state; errors carry
// "detail", the sentence meant for the manager.

#include "portal/portal_server.h"

#include <algorithm>

namespace {

// 5,242,880 bytes. A document of exactly this size is accepted; one byte more gets a 413.
constexpr qint64 MAX_DOCUMENT_BYTES = 5 * 1024 * 1024;
// The match is exact and case-sensitive, so "other" is refused while "OTHER" passes.
const char* const DOC_KINDS[] = {"REGISTRATION_CERT", "SOCIETY_PAN", "COMMITTEE_RES", "OTHER"};

void reply_detail(httplib::Response& res, int status, const QString& detail)
{
    reply_json(res, status, QJsonObject{{"detail", detail}});
}

// There are two states, told apart by whether the society has a row. Both replies carry the same
// four members, with null for the document's details before the first upload, so a client can read
// them without testing for presence.
QJsonObject state_of(PortalServer& server, qint64 society_id)
{
    const auto rows = server.db().query("SELECT kind, filename, uploaded_at FROM verification_documents "
                                        "WHERE society_id = ?",
                                        {society_id});
    if (rows.isEmpty())
        return QJsonObject{{"kyc_status", "NOT_UPLOADED"},
                           {"kyc_doc_filename", QJsonValue()},
                           {"kyc_doc_kind", QJsonValue()},
                           {"kyc_uploaded_at", QJsonValue()}};
    return QJsonObject{{"kyc_status", "UPLOADED"},
                       {"kyc_doc_filename", rows[0][1].toString()},
                       {"kyc_doc_kind", rows[0][0].toString()},
                       {"kyc_uploaded_at", rows[0][2].toString()}};
}

} // namespace

void add_verification_routes(PortalServer& server)
{
    // The table is created while the routes are being added, so it exists before either handler
    // can query it, and IF NOT EXISTS keeps the documents of earlier runs. With society_id as the
    // primary key a society has at most one row, which the upsert below depends on and which lets
    // state_of read just the first row.
    server.db().exec("CREATE TABLE IF NOT EXISTS verification_documents ("
                     "society_id INTEGER PRIMARY KEY REFERENCES societies(id), kind TEXT NOT NULL, "
                     "filename TEXT NOT NULL, content_type TEXT NOT NULL, size INTEGER NOT NULL, "
                     "sha256 TEXT NOT NULL, data BLOB NOT NULL, uploaded_at TEXT NOT NULL)");

    server.api_get("/api/v1/society/kyc-status", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto society = server.require_society(req, res);
        if (!society)
            return;
        reply_json(res, 200, state_of(server, society->id));
    });

    server.api_post("/api/v1/society/kyc-upload", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto society = server.require_society(req, res);
        if (!society)
            return;
        if (!req.is_multipart_form_data() || !req.has_file("file"))
            return reply_detail(res, 400, QStringLiteral("The upload needs one file part named \"file\"."));
        // A missing doc_kind gives an empty text, which is not in the list, so it ends in the same
        // 400 as an unknown kind.
        const QString kind =
            req.has_file("doc_kind") ? QString::fromStdString(req.get_file_value("doc_kind").content) : QString();
        if (std::none_of(std::begin(DOC_KINDS), std::end(DOC_KINDS),
                         [&kind](const char* k) { return kind == QLatin1String(k); }))
            return reply_detail(res, 400, QStringLiteral("Unknown document kind."));
        const httplib::MultipartFormData part = req.get_file_value("file");
        // The bytes are copied with their length, so zero bytes inside a PDF or an image do not
        // cut the document short.
        const QByteArray data = QByteArray::fromStdString(part.content);
        if (data.isEmpty())
            return reply_detail(res, 400, QStringLiteral("The document is empty."));
        if (data.size() > MAX_DOCUMENT_BYTES)
            return reply_detail(res, 413, QStringLiteral("The document is larger than 5 MB."));
        PortalDb& db = server.db();
        db.transaction([&] {
            // A second upload meets the society's existing row and overwrites its columns in one
            // statement, so the file name, size and hash always belong to the stored bytes. The
            // earlier document is not kept.
            db.exec("INSERT INTO verification_documents (society_id, kind, filename, content_type, size, sha256, "
                    "data, uploaded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (society_id) DO UPDATE SET "
                    "kind = excluded.kind, filename = excluded.filename, content_type = excluded.content_type, "
                    "size = excluded.size, sha256 = excluded.sha256, data = excluded.data, "
                    "uploaded_at = excluded.uploaded_at",
                    {society->id, kind, QString::fromStdString(part.filename).left(200),
                     QString::fromStdString(part.content_type), qint64(data.size()), sha256_hex(data), data,
                     server.next_stamp()});
        });
        // The state is read back from the table after the transaction, so the upload answers in
        // the same form as kyc-status and shows what was stored.
        reply_json(res, 200, state_of(server, society->id));
    });
}
