// What the portal holds for a society, for people and for tests:
//   GET /                     the registered societies
//   GET /societies/<slug>     its flats with their dues as last pushed (HTML;
//                             ?format=json gives the same as JSON)

#include "portal/portal_server.h"

#include <QLocale>

#include <algorithm>

namespace {

// The JSON bodies a query yields (first column), for one society and one name.
QJsonArray bodies(PortalDb& db, const char* sql, qint64 society_id, const char* name)
{
    // The SQL must take the society id first and the name second, and have the JSON text as its
    // first column; collection and feed below are its two uses.
    QJsonArray out;
    for (const auto& row : db.query(sql, {society_id, QString::fromLatin1(name)}))
        out.append(json_object_from_text(row[0].toString()));
    return out;
}

QJsonArray collection(PortalDb& db, qint64 society_id, const char* name)
{
    return bodies(db, "SELECT body FROM pushed_rows WHERE society_id = ? AND collection = ? ORDER BY row_key",
                  society_id, name);
}

// Oldest change first; the id settles the order of entries that share a stamp.
QJsonArray feed(PortalDb& db, qint64 society_id, const char* kind)
{
    return bodies(db, "SELECT body FROM feed WHERE society_id = ? AND kind = ? ORDER BY changed_at, id", society_id,
                  kind);
}

// Names and slugs are free text from the desktop, so each passes through here before it enters a
// page; otherwise a name such as "A<b>" would be read as markup.
QString esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// The C locale keeps the output independent of the machine's settings: 1234.5 becomes 1234.50,
// with a point and no digit grouping.
QString money(double v)
{
    return QLocale::c().toString(v, 'f', 2);
}

// Flats in a readable order (block, then flat number), each with the names of
// its primary owner and tenant.
QJsonArray flats_with_names(const QJsonObject& state)
{
    // Maps a resident's desktop_id to the name, so each flat finds its people by lookup instead of
    // a search through all residents.
    QHash<qint64, QString> names;
    for (const QJsonValue& r : state["residents"].toArray())
        names.insert(r["desktop_id"].toInteger(), r["name"].toString());
    QList<QJsonObject> flats;
    for (const QJsonValue& f : state["flats"].toArray()) {
        QJsonObject flat = f.toObject();
        // A flat without an owner or tenant falls back to the id -1. As long as no resident has
        // that id, the lookup yields an empty name and the cell stays blank.
        flat["owner_name"] = names.value(flat["primary_owner_desktop_id"].toInteger(-1));
        flat["tenant_name"] = names.value(flat["primary_tenant_desktop_id"].toInteger(-1));
        flats.append(flat);
    }
    std::sort(flats.begin(), flats.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const auto key = [](const QJsonObject& f) {
            // The length of the flat number is compared before its text, which puts plain numbers
            // in numeric order: 9, 10, 101. By text alone 10 and 101 would come before 9. Tower
            // and block are compared first, so each block stays together.
            return std::make_tuple(f["tower"].toString(), f["block"].toString(), f["flat_no"].toString().size(),
                                   f["flat_no"].toString());
        };
        return key(a) < key(b);
    });
    QJsonArray out;
    for (const QJsonObject& f : flats)
        out.append(f);
    return out;
}

// Works purely on the object built by society_state and does no queries of its own.
QString society_page(const QJsonObject& state)
{
    const QJsonArray flats = flats_with_names(state);
    double total = 0;
    QString rows;
    for (const QJsonValue& v : flats) {
        const QJsonObject f = v.toObject();
        const double dues = f["outstanding_inr"].toDouble();
        // Sums the unrounded dues and rounds once for display, so the total can differ by a
        // hundredth from the sum of the printed rows.
        total += dues;
        // A single arg call with all values fills the places in one pass. Chained calls would
        // search inserted text again, and a name containing "%7" would then be taken for a place
        // to fill.
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                               "<td class=\"n\">%6</td><td>%7</td></tr>\n")
                    .arg(esc(f["flat_no"].toString()), esc(f["block"].toString()), esc(f["tower"].toString()),
                         esc(f["owner_name"].toString()), esc(f["tenant_name"].toString()), money(dues),
                         f["active"].toBool(true) ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    const QJsonObject meta = state["society_meta"].toObject();
    // The name from the last pushed society_meta wins; the one given at registration serves until
    // such a name exists.
    const QString name = meta["name"].toString().isEmpty() ? state["name"].toString() : meta["name"].toString();
    // The rows go in as %8 unescaped because they are finished HTML whose values were escaped
    // above; the other texts are escaped here. %1 appears twice and is filled in both places.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
               "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
               "td,th{border:1px solid #ccc;padding:4px 8px}td.n{text-align:right}</style></head><body>"
               "<h1>%1</h1><p>Society <code>%2</code>. Last push: %3. Residents: %4, invoices: %5, "
               "notices: %6, polls: %7.</p>"
               "<table><tr><th>Flat</th><th>Block</th><th>Tower</th><th>Owner</th><th>Tenant</th>"
               "<th>Dues (INR)</th><th>Active</th></tr>\n%8"
               "<tr><th colspan=\"5\">Total</th><th class=\"n\">%9</th><th></th></tr></table>"
               "<p><a href=\"?format=json\">As JSON</a> · <a href=\"/\">All societies</a></p></body></html>")
        .arg(esc(name), esc(state["slug"].toString()),
             esc(state["last_push_at"].toString().isEmpty() ? QStringLiteral("never")
                                                            : state["last_push_at"].toString()),
             QString::number(state["residents"].toArray().size()),
             QString::number(state["invoices"].toArray().size()), QString::number(state["notices"].toArray().size()),
             QString::number(state["polls"].toArray().size()), rows, money(total));
}

} // namespace

// Collects everything held for one society into one object, from which the HTML page and the JSON
// answer are both made. The society must still have its row: the first result is taken without a
// check.
QJsonObject society_state(PortalServer& server, const PortalSociety& society)
{
    PortalDb& db = server.db();
    QJsonObject state;
    // All reads share one transaction, so that the society's row, its collections and its token
    // count describe the same moment.
    db.transaction([&] {
        const auto row = db.query("SELECT slug, name, state_code, app_version, account_key_hash, device_id, "
                                  "registered_at, join_code, join_token, content_hash, meta, last_push_at "
                                  "FROM societies WHERE id = ?",
                                  {society.id})[0];
        state["slug"] = row[0].toString();
        state["name"] = row[1].toString();
        state["state_code"] = row[2].toString();
        state["app_version"] = row[3].toString();
        // Says whether a key is set and leaves its hash out of the state.
        state["has_account_key"] = !row[4].toString().isEmpty();
        state["device_id"] = row[5].toString();
        state["registered_at"] = row[6].toString();
        // NULL in the database becomes JSON null, which keeps "not minted yet" apart from an empty
        // text.
        state["join_code"] = row[7].isNull() ? QJsonValue() : QJsonValue(row[7].toString());
        state["join_token"] = row[8].isNull() ? QJsonValue() : QJsonValue(row[8].toString());
        state["content_hash"] = row[9].toString();
        state["society_meta"] = json_object_from_text(row[10].toString());
        state["last_push_at"] = row[11].isNull() ? QJsonValue() : QJsonValue(row[11].toString());
        state["valid_tokens"] =
            db.value("SELECT count(*) FROM tokens WHERE society_id = ? AND revoked = 0", {society.id}).toLongLong();
        for (const char* name : {"flats", "residents", "invoices", "notices", "polls", "complaint_updates",
                                 "profile_resolutions"})
            state[QLatin1String(name)] = collection(db, society.id, name);
        // The prefix keeps what residents sent apart from what the desktop pushed: "complaints"
        // from the feed becomes "feed_complaints", next to the desktop's "complaint_updates".
        for (const char* kind : {"complaints", "visitor_passes", "profile_requests"})
            state[QStringLiteral("feed_") + QLatin1String(kind)] = feed(db, society.id, kind);
        QJsonObject images;
        // Keyed by kind, so the object holds one entry per kind.
        for (const auto& img : db.query("SELECT kind, filename, sha256, size FROM images WHERE society_id = ?",
                                        {society.id}))
            images[img[0].toString()] = QJsonObject{
                {"filename", img[1].toString()}, {"sha256", img[2].toString()}, {"size", img[3].toLongLong()}};
        state["images"] = images;
        QJsonArray diagnostics;
        for (const auto& d : db.query("SELECT ref, body FROM diagnostics WHERE society_id = ? ORDER BY received_at",
                                      {society.id}))
            diagnostics.append(QJsonObject{{"ref", d[0].toString()}, {"bundle", json_object_from_text(d[1].toString())}});
        state["diagnostics"] = diagnostics;
    });
    return state;
}

void add_society_view_routes(PortalServer& server)
{
    httplib::Server& http = server.http();
    http.Get("/", [&server](const httplib::Request&, httplib::Response& res) {
        QString items;
        // The slug is percent-encoded for the link but HTML-escaped for display: "a b" is linked
        // as a%20b. The single arg call matters here too, as %20 in the link must not be taken for
        // a place to fill.
        for (const auto& row : server.db().query("SELECT slug, name FROM societies ORDER BY slug"))
            items += QStringLiteral("<li><a href=\"/societies/%1\">%2</a> (<code>%3</code>)</li>\n")
                         .arg(QString::fromUtf8(QUrl::toPercentEncoding(row[0].toString())),
                              esc(row[1].toString().isEmpty() ? row[0].toString() : row[1].toString()),
                              esc(row[0].toString()));
        if (items.isEmpty())
            items = QStringLiteral("<li>No society has registered yet.</li>");
        res.status = 200;
        res.set_content(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Residents' portal "
                                       "(stand-in)</title></head><body><h1>Residents' portal (stand-in)</h1><ul>%1"
                                       "</ul></body></html>")
                            .arg(items)
                            .toStdString(),
                        "text/html; charset=utf-8");
    });
    // The pattern takes the whole rest of the path, slashes included, so a slug such as "a/b" can
    // still be opened through its encoded link.
    http.Get("/societies/(.+)", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto society = server.society_by_slug(QString::fromStdString(req.matches[1].str()));
        if (!society) {
            res.status = 404;
            res.set_content("No such society.", "text/plain; charset=utf-8");
            return;
        }
        QJsonObject state = society_state(server, *society);
        // A missing parameter reads as an empty text, so HTML is the default.
        if (req.get_param_value("format") == "json") {
            // Picks out a few members instead of sending the whole state, which also holds the
            // join code and join token.
            QJsonObject out{{"slug", state["slug"]}, {"name", state["name"]}, {"last_push_at", state["last_push_at"]},
                            {"society_meta", state["society_meta"]}, {"flats", flats_with_names(state)}};
            double total = 0;
            // A flat without outstanding_inr counts as 0, as it does on the page.
            for (const QJsonValue& f : state["flats"].toArray())
                total += f["outstanding_inr"].toDouble();
            out["total_outstanding_inr"] = total;
            return reply_json(res, 200, out);
        }
        res.status = 200;
        res.set_content(society_page(state).toStdString(), "text/html; charset=utf-8");
    });
}
