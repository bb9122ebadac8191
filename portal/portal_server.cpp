/*
 * Runs the HTTP side of the portal and passes each handler registered through api_get or api_post
 * through one wrapper. For such a call the wrapper takes a matching queued script, records the
 * request when control is on, sits out any delay and hold, answers from the script or the real
 * handler, and completes the record. Scripts, holds, stamps and the record each have their own
 * mutex, since httplib runs handlers on several threads. bind() must succeed before serve(), which
 * blocks until stop() is called from another thread.
 */
#include "portal/portal_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr size_t RECORD_LIMIT = 2000;                   // calls kept in the record
constexpr size_t PAYLOAD_LIMIT = 64u * 1024u * 1024u;   // largest request body read at all

const char* const MALFORMED_BODY = "<html><body><h1>502 Bad Gateway</h1></body></html>";

} // namespace

void reply_json(httplib::Response& res, int status, const QJsonObject& body)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void reply_error(httplib::Response& res, int status, const QString& error)
{
    reply_json(res, status, QJsonObject{{"ok", false}, {"error", error}});
}

std::optional<QJsonObject> json_object_of(const std::string& body)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &err);
    // Valid JSON is not enough: "[1]" parses but is an array, so it gives nothing, as does an
    // empty body.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString json_text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject json_object_from_text(const QString& text)
{
    // Reports no failure, unlike json_object_of: text that does not parse, or is not an object,
    // gives an empty object.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString sha256_hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString random_text(int n, const char* alphabet)
{
    const int size = int(qstrlen(alphabet));
    QString out;
    out.reserve(n);
    // bounded(size) gives 0 to size - 1, so the terminating NUL is never picked. The alphabet must
    // not be empty and needs one byte per character.
    for (int i = 0; i < n; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(size)]));
    return out;
}

QString bearer_token(const httplib::Request& req)
{
    // Trimming comes first, so a header of "Bearer " with no token loses its space, fails the
    // prefix test and gives an empty string. "bearer  abc " gives "abc".
    const QString header = QString::fromStdString(req.get_header_value("Authorization")).trimmed();
    if (!header.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return {};
    return header.mid(7).trimmed();
}

// options_ is declared before db_ and so is initialised first; db_ reads the path from the member
// because the parameter has been moved from by then.
PortalServer::PortalServer(PortalOptions options)
    : options_(std::move(options)), db_(options_.db_path)
{
    http_.set_payload_max_length(PAYLOAD_LIMIT);
    add_registration_routes(*this);
    add_snapshot_routes(*this);
    add_change_routes(*this);
    add_claim_routes(*this);
    add_signup_routes(*this);
    add_image_routes(*this);
    add_diagnostics_routes(*this);
    add_verification_routes(*this);
    add_visitor_pass_routes(*this);
    add_society_view_routes(*this);
    if (options_.control)
        add_control_routes(*this);
}

int PortalServer::bind(int port)
{
    if (port == 0)
        return http_.bind_to_any_port("127.0.0.1");
    // bind_to_port only tells success or failure, so the port is put back in here to match what
    // bind_to_any_port returns.
    return http_.bind_to_port("127.0.0.1", port) ? port : -1;
}

bool PortalServer::serve()
{
    return http_.listen_after_bind();
}

void PortalServer::stop()
{
    {
        // The flag changes under the lock so that a waiter between its test and its sleep cannot
        // miss the notification. Held calls are woken before the HTTP server stops, because a
        // worker still waiting would keep serve() from returning.
        std::lock_guard lock(hold_mutex_);
        stopping_ = true;
    }
    hold_cv_.notify_all();
    http_.stop();
}

quint64 PortalServer::take_hold_ticket()
{
    std::lock_guard lock(hold_mutex_);
    // Tickets start at 1, which leaves 0 to mean that a call is not held.
    return ++holds_taken_;
}

void PortalServer::wait_for_release(quint64 ticket)
{
    std::unique_lock lock(hold_mutex_);
    // The condition is tested before sleeping, so a release that came during the call's delay lets
    // it straight through.
    hold_cv_.wait(lock, [&] { return stopping_ || released_up_to_ >= ticket; });
}

void PortalServer::release_held()
{
    {
        std::lock_guard lock(hold_mutex_);
        // Covers just the tickets handed out so far. With tickets 1 and 2 taken this becomes 2,
        // and a later call with ticket 3 waits for the next release; a release with nothing held
        // is not saved up.
        released_up_to_ = holds_taken_;
    }
    hold_cv_.notify_all();
}

void PortalServer::api_get(const std::string& path, Handler handler)
{
    http_.Get(path, wrap(path, std::move(handler)));
}

void PortalServer::api_post(const std::string& path, Handler handler)
{
    http_.Post(path, wrap(path, std::move(handler)));
}

PortalServer::Handler PortalServer::wrap(const std::string& path, Handler handler)
{
    return [this, path, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        // A held call takes its place in the queue before it shows in the
        // record, so a release that follows what the test saw lets it go.
        const std::optional<ScriptedReply> script = take_script(path, req.path);
        const quint64 ticket = script && script->hold ? take_hold_ticket() : 0;
        // Only a test that can read the record pays for keeping it.
        const size_t seq = options_.control ? record_begin(req) : 0;
        // The sleep occupies one of httplib's worker threads, as a hold does.
        if (script && script->delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(script->delay_ms));
        if (ticket)
            wait_for_release(ticket);
        // A script with only a delay or a hold leaves this false, and the real handler answers
        // afterwards. A body that is set but empty still counts as a reply.
        const bool replaced = script && (script->status > 0 || script->malformed || script->body);
        if (replaced) {
            // A script with a body but no status answers 200. When both malformed and body are
            // set, malformed wins.
            res.status = script->status > 0 ? script->status : 200;
            if (script->malformed)
                res.set_content(MALFORMED_BODY, "text/html");
            else if (script->body)
                res.set_content(*script->body, script->content_type);
            else
                res.set_content(
                    QJsonDocument(QJsonObject{{"ok", false}, {"error", QStringLiteral("scripted status %1").arg(res.status)}})
                        .toJson(QJsonDocument::Compact)
                        .toStdString(),
                    "application/json");
        } else {
            // Turns a failure such as a PortalDbError into a JSON 500; its details go to standard
            // error and not to the client.
            try {
                handler(req, res);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "portal: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
                reply_error(res, 500, QStringLiteral("The portal could not handle the request."));
            }
        }
        if (seq)
            record_end(seq, res.status, replaced);
    };
}

std::optional<PortalSociety> PortalServer::society_of_token(const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    // The table stores only the token's hash, so the incoming token is hashed the same way to find
    // its row.
    const auto rows = db_.query("SELECT s.id, s.slug FROM tokens t JOIN societies s ON s.id = t.society_id "
                                "WHERE t.token_hash = ? AND t.revoked = 0",
                                {sha256_hex(token.toUtf8())});
    if (rows.isEmpty())
        return std::nullopt;
    return PortalSociety{rows[0][0].toLongLong(), rows[0][1].toString()};
}

std::optional<PortalSociety> PortalServer::society_by_slug(const QString& slug)
{
    const auto rows = db_.query("SELECT id, slug FROM societies WHERE slug = ?", {slug});
    if (rows.isEmpty())
        return std::nullopt;
    return PortalSociety{rows[0][0].toLongLong(), rows[0][1].toString()};
}

std::optional<PortalSociety> PortalServer::require_society(const httplib::Request& req, httplib::Response& res)
{
    // When this gives nothing the 401 is already written, so the caller must return without
    // touching the response.
    auto society = society_of_token(bearer_token(req));
    if (!society)
        reply_error(res, 401, QStringLiteral("invalid_token"));
    return society;
}

QString PortalServer::next_stamp()
{
    std::lock_guard lock(stamp_mutex_);
    const qint64 now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // Keeps stamps strictly rising even when two calls fall in one microsecond or the clock steps
    // back: if the last was 5000000 and the clock says 4999990, the result is 5000001.
    last_stamp_us_ = std::max(now_us, last_stamp_us_ + 1);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(last_stamp_us_ / 1000, Qt::UTC);
    // The fraction is padded to six digits, so 42 microseconds becomes ".000042Z". The fixed width
    // makes text order equal time order, which matters because the stamps are stored and indexed
    // as TEXT.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral(".%1Z").arg(last_stamp_us_ % 1000000, 6, 10, QLatin1Char('0'));
}

void PortalServer::add_script(const ScriptedReply& script)
{
    std::lock_guard lock(script_mutex_);
    scripts_.push_back(script);
}

void PortalServer::clear_scripts()
{
    std::lock_guard lock(script_mutex_);
    scripts_.clear();
}

std::optional<ScriptedReply> PortalServer::take_script(const std::string& path, const std::string& request_path)
{
    std::lock_guard lock(script_mutex_);
    // The oldest matching script wins, so scripts for one path are used up in the order they were
    // queued.
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
        if (!it->path.empty() && it->path != path && it->path != request_path)
            continue;
        // Copied before the count drops, since erase destroys the queued one. With times = 2 the
        // first call leaves 1 and the second removes it; a count of 0 or less still answers one
        // call.
        ScriptedReply taken = *it;
        if (--it->times <= 0)
            scripts_.erase(it);
        return taken;
    }
    return std::nullopt;
}

size_t PortalServer::record_begin(const httplib::Request& req)
{
    QJsonObject entry;
    entry["method"] = QString::fromStdString(req.method);
    entry["path"] = QString::fromStdString(req.path);
    const auto q = req.target.find('?');
    entry["query_string"] = q == std::string::npos ? QString() : QString::fromStdString(req.target.substr(q + 1));
    // Only the address's own query (httplib also files form fields as params).
    httplib::Params params;
    if (q != std::string::npos)
        httplib::detail::parse_query_text(req.target.substr(q + 1), params);
    // A key given twice keeps one value here, while query_string holds the text in full.
    QJsonObject query;
    for (const auto& [key, value] : params)
        query[QString::fromStdString(key)] = QString::fromStdString(value);
    entry["query"] = query;
    // A missing header is recorded as null, which tells it apart from one sent empty.
    entry["authorization"] = req.has_header("Authorization")
                                 ? QJsonValue(QString::fromStdString(req.get_header_value("Authorization")))
                                 : QJsonValue();
    entry["content_type"] = QString::fromStdString(req.get_header_value("Content-Type"));
    if (req.is_multipart_form_data()) {
        QJsonArray files;
        // Uploads are recorded by size and digest, so the record does not keep their contents in
        // memory.
        for (const auto& [name, part] : req.files) {
            const QByteArray content = QByteArray::fromStdString(part.content);
            files.append(QJsonObject{{"name", QString::fromStdString(name)},
                                     {"filename", QString::fromStdString(part.filename)},
                                     {"content_type", QString::fromStdString(part.content_type)},
                                     {"size", qint64(content.size())},
                                     {"sha256", sha256_hex(content)}});
        }
        entry["files"] = files;
    } else if (!req.body.empty()) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &err);
        if (err.error == QJsonParseError::NoError)
            entry["json"] = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        else
            entry["body"] = QString::fromStdString(req.body);
    }
    // Locked only now, so parsing and hashing above do not block other calls. Numbering and
    // appending share the lock, which keeps the record in seq order; the first seq is 1, as wrap()
    // takes 0 to mean not recorded.
    std::lock_guard lock(record_mutex_);
    const size_t seq = ++record_seq_;
    entry["seq"] = qint64(seq);
    record_.push_back(entry);
    while (record_.size() > RECORD_LIMIT)
        record_.pop_front();
    return seq;
}

void PortalServer::record_end(size_t seq, int status, bool scripted)
{
    std::lock_guard lock(record_mutex_);
    // Searched from the newest end, where a call just finished is likely to be. An entry already
    // dropped or cleared is passed over silently. Until this runs an entry has no status, which
    // marks a call still in progress or held.
    for (auto it = record_.rbegin(); it != record_.rend(); ++it) {
        if (size_t((*it)["seq"].toInteger()) == seq) {
            (*it)["status"] = status;
            (*it)["scripted"] = scripted;
            return;
        }
    }
}

QJsonArray PortalServer::recorded_requests(const std::string& path_filter) const
{
    const QString filter = QString::fromStdString(path_filter);
    std::lock_guard lock(record_mutex_);
    QJsonArray out;
    // Compares the call's actual path without its query, not the route pattern, and the whole of
    // it must match.
    for (const QJsonObject& entry : record_)
        if (filter.isEmpty() || entry["path"].toString() == filter)
            out.append(entry);
    return out;
}

void PortalServer::clear_recorded_requests()
{
    std::lock_guard lock(record_mutex_);
    // record_seq_ is not reset, so a call that began before the clearing cannot write its status
    // into a newer entry.
    record_.clear();
}
