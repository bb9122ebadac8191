#include "tests/support/maker_standin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

HttpStandinReply plain(int status, const QByteArray& body)
{
    HttpStandinReply r;
    r.status = status;
    r.body = body;
    r.content_type = QStringLiteral("text/plain");
    return r;
}

// Method and path must both match: a GET of /api/v1/feedback is Other. The API paths are compared
// whole, so callers strip the query first; a download matches by its prefix alone.
MakerStandinRequest::Road road_of(const QString& method, const QString& path)
{
    using Road = MakerStandinRequest::Road;
    const QString base = QLatin1String(MakerStandin::SERVER_BASE_PATH);
    if (method == QLatin1String("GET")) {
        if (path == base + QStringLiteral("/app-version"))
            return Road::AppVersion;
        if (path.startsWith(QStringLiteral("/downloads/")))
            return Road::Download;
    } else if (method == QLatin1String("POST")) {
        if (path == base + QStringLiteral("/install/heartbeat"))
            return Road::Heartbeat;
        if (path == base + QStringLiteral("/feedback"))
            return Road::Feedback;
    }
    return Road::Other;
}

} // namespace

MakerStandin::MakerStandin() { install(); }

MakerStandin::MakerStandin(HttpStandin::Tls tls) : http_(tls) { install(); }

void MakerStandin::install()
{
    // The handler holds a bare `this`, so the object must stay where it is while requests can
    // arrive; the mutex member already rules out copying and moving.
    http_.answer_with([this](const HttpStandinRequest& r) { return answer(r); });
}

void MakerStandin::point_environment_here() const
{
    qputenv("ACCTARSK_SERVER_URL", server_base().toUtf8());
    qputenv("ACCTARSK_MANUAL_SERVER_URL", origin().toUtf8());
    qputenv("ACCTARSK_FEEDBACK_FORM_URL", form_url().toUtf8());
}

void MakerStandin::reply(Road road, const HttpStandinReply& r)
{
    std::lock_guard lock(mutex_);
    scripts_[road].append(r);
}

void MakerStandin::reply(Road road, int status, const QByteArray& body, const QString& content_type)
{
    HttpStandinReply r;
    r.status = status;
    r.body = body;
    r.content_type = content_type;
    // The other overload takes the lock. Taking it here too would lock a non-recursive mutex twice
    // on one thread.
    reply(road, r);
}

void MakerStandin::put_download(const QString& file, const QByteArray& bytes)
{
    std::lock_guard lock(mutex_);
    files_.insert(file, bytes);
}

QByteArray MakerStandin::app_version_body(const QString& latest, const QString& url, const QString& notes)
{
    QJsonObject o;
    // Tested with isNull(), not isEmpty(): an empty but non-null string is still written, as "".
    if (!latest.isNull())
        o.insert(QStringLiteral("latest"), latest);
    if (!url.isNull())
        o.insert(QStringLiteral("url"), url);
    if (!notes.isNull())
        o.insert(QStringLiteral("notes"), notes);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray MakerStandin::pdf_bytes(const QString& text)
{
    // Offsets in the cross-reference table are worked out as the file is built.
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    const QByteArray content = "BT /F1 18 Tf 72 720 Td (" + text.toLatin1() + ") Tj ET";
    // Position gives the object number (i + 1), which references such as "3 0 R" rely on. /Length
    // is counted from the content: 42 bytes for the text "User manual".
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (int i = 0; i < objects.size(); ++i) {
        offsets << int(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = int(out.size());
    // Five objects make six entries, since entry 0 heads the free list. An entry must be exactly
    // 20 bytes, hence the zero padding and the space before the line feed: object 1, after the
    // 9-byte header, gets "0000000009 00000 n ".
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

std::optional<HttpStandinReply> MakerStandin::answer(const HttpStandinRequest& request)
{
    const QString path = path_without_query(request.path);
    const Road road = road_of(request.method, path);

    std::lock_guard lock(mutex_);
    // Returns before the scripts are looked up, so a reply scripted for Other has no effect.
    if (road == Road::Other)
        return plain(404, "Not Found");
    const QList<HttpStandinReply>& script = scripts_[road];
    if (!script.isEmpty()) {
        int& next = next_[road];
        // The counter keeps rising while the index is capped at the last reply: with two replies,
        // successive requests get 0, 1, 1, 1.
        return script.at(std::min(next++, int(script.size()) - 1));
    }
    switch (road) {
    case Road::AppVersion: {
        HttpStandinReply r;
        r.body = app_version_body(QStringLiteral("1.0"));
        return r;
    }
    case Road::Download: {
        // "/downloads/manual.pdf" looks up "manual.pdf", the key given to put_download().
        const QString file = path.mid(QStringLiteral("/downloads/").size());
        if (!files_.contains(file))
            return plain(404, "Not Found");
        HttpStandinReply r;
        r.body = files_.value(file);
        r.content_type = QStringLiteral("application/pdf");
        return r;
    }
    default: return HttpStandinReply{};
    }
}

QList<MakerStandinRequest> MakerStandin::requests() const
{
    QList<MakerStandinRequest> out;
    for (const HttpStandinRequest& r : http_.requests()) {
        MakerStandinRequest m;
        m.method = r.method;
        m.path = path_without_query(r.path);
        // Takes everything after the first "?", later ones included: "/x?a=1?b" gives "a=1?b".
        m.raw_query = r.path.section(QLatin1Char('?'), 1);
        // A name sent twice keeps only its last value in the map; raw_query still shows both.
        for (const auto& [name, value] : QUrlQuery(m.raw_query).queryItems(QUrl::FullyDecoded))
            m.query.insert(name, value);
        m.headers = r.headers;
        m.body = r.body;
        m.road = road_of(m.method, m.path);
        out.append(m);
    }
    return out;
}

QList<MakerStandinRequest> MakerStandin::requests(Road road) const
{
    QList<MakerStandinRequest> out;
    for (const MakerStandinRequest& r : requests())
        if (r.road == road)
            out.append(r);
    return out;
}

void MakerStandin::clear()
{
    {
        std::lock_guard lock(mutex_);
        scripts_.clear();
        next_.clear();
        files_.clear();
    }
    // Runs once mutex_ is released, so the two halves are not one step: a request arriving between
    // them is answered with the defaults.
    http_.clear();
}
