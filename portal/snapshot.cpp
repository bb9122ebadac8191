// POST /api/v1/sync/snapshot: the desktop's own data. Flats and residents
// come as a delta (changed rows) with the full id lists, which drop the rows
// the desktop no longer has; invoices, notices and polls come in full and are
// replaced, unless the content hash equals the previous push's. Join code and
// join token are minted at the first push and returned with every push.

#include "portal/portal_server.h"

#include <QSet>

namespace {

// Leaves out I, O, 0 and 1, which are easily confused when a code is read aloud or typed by hand.
const char* const JOIN_CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
const char* const JOIN_TOKEN_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";

// The rows of one list member, each an object carrying an integer key; an
// error sentence when the member is not such a list.
struct RowList {
    // Kept in the order of the request and not checked for duplicates; when a key occurs twice,
    // the later row wins in upsert_row.
    QList<std::pair<qint64, QJsonObject>> rows;
    QString error;
};

// An absent or null member is a valid empty list. The first bad row ends the loop with error set
// and the earlier rows still in the result, so a caller must look at error before using rows.
RowList rows_of(const QJsonObject& body, const QString& member, const QString& key)
{
    RowList out;
    const QJsonValue v = body.value(member);
    if (v.isUndefined() || v.isNull())
        return out;
    if (!v.isArray()) {
        out.error = member + QStringLiteral(" is not a list.");
        return out;
    }
    for (const QJsonValue& item : v.toArray()) {
        const QJsonValue id = item.toObject().value(key);
        // toInteger gives 0 for a number with a fraction, so 3.5 is compared with 0 and refused,
        // while 3 and 0 equal their integer form and pass.
        if (!item.isObject() || !id.isDouble() || id.toDouble() != double(id.toInteger())) {
            out.error = QStringLiteral("Every row of %1 needs an integer %2.").arg(member, key);
            return out;
        }
        out.rows.append({id.toInteger(), item.toObject()});
    }
    return out;
}

// The id list member, or nothing when it is absent; error set when malformed.
std::optional<QSet<qint64>> ids_of(const QJsonObject& body, const QString& member, QString& error)
{
    // Absent and empty mean different things to the caller: without the member no stored row is
    // dropped, while an empty list drops the whole collection.
    const QJsonValue v = body.value(member);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    QSet<qint64> ids;
    if (!v.isArray()) {
        // The set returned along with an error is empty or partial. Passing it to keep_only would
        // delete rows the desktop still has, so the caller has to check error first.
        error = member + QStringLiteral(" is not a list.");
        return ids;
    }
    for (const QJsonValue& id : v.toArray()) {
        if (!id.isDouble() || id.toDouble() != double(id.toInteger())) {
            error = member + QStringLiteral(" holds something that is not an integer.");
            return ids;
        }
        ids.insert(id.toInteger());
    }
    return ids;
}

// Relies on society_id, collection and row_key being unique together in pushed_rows. A row that is
// already there gets its whole body replaced; members are not merged.
void upsert_row(PortalDb& db, qint64 society_id, const char* collection, qint64 key, const QJsonObject& row)
{
    db.exec("INSERT INTO pushed_rows (society_id, collection, row_key, body) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (society_id, collection, row_key) DO UPDATE SET body = excluded.body",
            {society_id, QString::fromLatin1(collection), key, json_text(row)});
}

// Drops the stored rows of a collection whose keys the desktop no longer lists.
void keep_only(PortalDb& db, qint64 society_id, const char* collection, const QSet<qint64>& keep)
{
    // The keys are compared here rather than in SQL, so the id list never has to fit into a
    // statement. With 1, 2 and 3 stored and 1 and 3 listed, just row 2 is deleted.
    const auto keys = db.query("SELECT row_key FROM pushed_rows WHERE society_id = ? AND collection = ?",
                               {society_id, QString::fromLatin1(collection)});
    for (const auto& k : keys)
        if (!keep.contains(k[0].toLongLong()))
            db.exec("DELETE FROM pushed_rows WHERE society_id = ? AND collection = ? AND row_key = ?",
                    {society_id, QString::fromLatin1(collection), k[0]});
}

// Clearing first is what removes rows missing from the new list. An empty list therefore empties
// the collection, and the caller's transaction has to span both steps.
void replace_all(PortalDb& db, qint64 society_id, const char* collection, const RowList& list)
{
    db.exec("DELETE FROM pushed_rows WHERE society_id = ? AND collection = ?",
            {society_id, QString::fromLatin1(collection)});
    for (const auto& [key, row] : list.rows)
        upsert_row(db, society_id, collection, key, row);
}

} // namespace

void add_snapshot_routes(PortalServer& server)
{
    server.api_post("/api/v1/sync/snapshot", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto society = server.require_society(req, res);
        if (!society)
            return;
        const auto body = json_object_of(req.body);
        if (!body)
            return reply_error(res, 400, QStringLiteral("The snapshot is not a JSON object."));

        // The whole request is parsed and checked before the transaction opens, so a malformed
        // member is answered with a 400 and no part of the push is stored.
        const RowList flats = rows_of(*body, "flats", "desktop_id");
        const RowList residents = rows_of(*body, "residents", "desktop_id");
        const RowList invoices = rows_of(*body, "invoices", "desktop_id");
        const RowList notices = rows_of(*body, "notices", "desktop_id");
        const RowList polls = rows_of(*body, "polls", "desktop_id");
        const RowList complaints = rows_of(*body, "complaint_updates", "cloud_id");
        const RowList verdicts = rows_of(*body, "profile_resolutions", "cloud_id");
        // One sentence is reported even if several members are bad. The id lists come first, then
        // the row lists in the order of the loop, then society_meta; ids_of writes to error on
        // failure only, so a good second list does not wipe out the first one's error.
        QString error;
        const auto flat_ids = ids_of(*body, "flat_ids", error);
        const auto resident_ids = ids_of(*body, "resident_ids", error);
        for (const RowList* list : {&flats, &residents, &invoices, &notices, &polls, &complaints, &verdicts})
            if (error.isEmpty())
                error = list->error;
        const QJsonValue meta = body->value("society_meta");
        if (error.isEmpty() && !meta.isUndefined() && !meta.isNull() && !meta.isObject())
            error = QStringLiteral("society_meta is not an object.");
        if (!error.isEmpty())
            return reply_error(res, 400, error);
        const QString content_hash = body->value("content_hash").toString();

        PortalDb& db = server.db();
        QJsonObject reply{{"ok", true}};
        db.transaction([&] {
            const qint64 sid = society->id;
            const QString stored_hash = db.value("SELECT content_hash FROM societies WHERE id = ?", {sid}).toString();
            // A push without a hash never counts as unchanged, even when the stored hash is empty
            // as well. With "a1" stored, a push of "a1" skips the three full collections, and "b2"
            // replaces them.
            const bool unchanged = !content_hash.isEmpty() && content_hash == stored_hash;

            // Changed rows go in before the id list is applied, so the list has the last word: a
            // flat that is sent but not listed is gone again at the end. This runs whatever the
            // content hash says.
            for (const auto& [key, row] : flats.rows)
                upsert_row(db, sid, "flats", key, row);
            if (flat_ids)
                keep_only(db, sid, "flats", *flat_ids);
            for (const auto& [key, row] : residents.rows)
                upsert_row(db, sid, "residents", key, row);
            if (resident_ids)
                keep_only(db, sid, "residents", *resident_ids);
            if (!unchanged) {
                replace_all(db, sid, "invoices", invoices);
                replace_all(db, sid, "notices", notices);
                replace_all(db, sid, "polls", polls);
            }
            // The desktop's answers to complaints show on the residents' copy.
            for (const auto& [cloud_id, row] : complaints.rows) {
                // The answer is stored even when no matching complaint is in the feed; just the
                // copy in the feed is then skipped.
                upsert_row(db, sid, "complaint_updates", cloud_id, row);
                const auto stored = db.query("SELECT id, body FROM feed WHERE society_id = ? AND kind = 'complaints' "
                                             "AND cloud_id = ?",
                                             {sid, cloud_id});
                if (stored.isEmpty())
                    continue;
                QJsonObject complaint = json_object_from_text(stored[0][1].toString());
                // Three members are copied over and the rest of the complaint stays as the
                // resident sent it.
                for (const char* member : {"status", "resolution_notes", "resolved_at"})
                    complaint[QLatin1String(member)] = row.value(QLatin1String(member));
                db.exec("UPDATE feed SET body = ? WHERE id = ?", {json_text(complaint), stored[0][0]});
            }
            for (const auto& [cloud_id, row] : verdicts.rows)
                upsert_row(db, sid, "profile_resolutions", cloud_id, row);

            const auto codes = db.query("SELECT join_code, join_token FROM societies WHERE id = ?", {sid});
            QString join_code = codes[0][0].toString();
            QString join_token = codes[0][1].toString();
            // Minted only while the column is empty or NULL. The UPDATE below writes the values
            // back, so later pushes return the same code and token.
            if (join_code.isEmpty())
                join_code = random_text(8, JOIN_CODE_ALPHABET);
            if (join_token.isEmpty())
                join_token = random_text(32, JOIN_TOKEN_ALPHABET);
            // The hash is stored in the same transaction as the content it describes; stored apart
            // from it, a failed push could make the next one look unchanged. The CASE keeps the
            // earlier meta when the bound text is '', and it needs that text twice, once to test
            // and once to store.
            db.exec("UPDATE societies SET join_code = ?, join_token = ?, content_hash = ?, "
                    "meta = CASE WHEN ? = '' THEN meta ELSE ? END, last_push_at = ? WHERE id = ?",
                    {join_code, join_token, content_hash, meta.isObject() ? json_text(meta.toObject()) : QString(),
                     meta.isObject() ? json_text(meta.toObject()) : QString(), server.next_stamp(), sid});

            reply["join_code"] = join_code;
            reply["join_token"] = join_token;
            reply["flats_upserted"] = qint64(flats.rows.size());
            reply["residents_upserted"] = qint64(residents.rows.size());
            // Zero tells the desktop that the rows were skipped, even though the request carried
            // them.
            reply["notices_upserted"] = unchanged ? 0 : qint64(notices.rows.size());
            reply["polls_upserted"] = unchanged ? 0 : qint64(polls.rows.size());
            reply["invoices_upserted"] = unchanged ? 0 : qint64(invoices.rows.size());
            // Counts the answers received, including those without a complaint in the feed.
            reply["complaints_updated"] = qint64(complaints.rows.size());
            reply["profile_requests_resolved"] = qint64(verdicts.rows.size());
            reply["content_unchanged"] = unchanged;
        });
        reply_json(res, 200, reply);
    });
}
