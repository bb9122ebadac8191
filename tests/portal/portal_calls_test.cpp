// Claim list, image uploads, diagnostics, scripted replies, the record of
// calls and the society page of the portal stand-in, through real HTTP.

#include "tests/portal/portal_test_support.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>

namespace {

// The lengths are given because the second piece starts with zero bytes, and without a length it
// would end at the first of them. The whole is 8 + 25 = 33 bytes, which the size checks below
// build on.
const QByteArray PNG = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\0\0\rIHDR-rest-of-a-picture", 25);

// Keeps the order of the reply, so the paging tests check order as well as content. A reply
// without an "items" array gives an empty list, the same as an empty page.
QStringList names_of(const QJsonObject& reply)
{
    QStringList out;
    for (const QJsonValue& item : reply["items"].toArray())
        out << item["submitted_name"].toString();
    return out;
}

// A multipart upload as the desktop sends it.
httplib::Result upload(const PortalStandIn& portal, const std::string& path, const QByteArray& content,
                       const QString& bearer, const std::string& part = "file")
{
    httplib::Client client("127.0.0.1", portal.port());
    httplib::Headers headers;
    // Without a bearer the header is left out altogether, not sent with nothing in it.
    if (!bearer.isEmpty())
        headers.emplace("Authorization", "Bearer " + bearer.toStdString());
    // File name and content type are the same whatever the content, so a refusal cannot come from
    // them. The part name can be changed to test a form the server does not accept.
    const httplib::MultipartFormDataItems items{{part, content.toStdString(), "society_logo.png", "image/png"}};
    // The result holds no response when the connection failed, so it must be tested before it is
    // read through.
    return client.Post(path, headers, items);
}

using PortalCalls = PortalTest;

TEST_F(PortalCalls, ClaimListPagesWithOffsetAndFiltersByStatus)
{
    const QString token = register_society("green-park");
    const QString other = register_society("blue-hills");
    // The third status is in lower case on purpose: R2 must still be found by the APPROVED filter
    // below.
    const char* statuses[] = {"APPROVED", "PENDING", "approved", "REJECTED", "APPROVED"};
    for (int i = 0; i < 5; ++i)
        portal.add_claim("green-park", {{"submitted_name", QStringLiteral("R%1").arg(i)}, {"status", statuses[i]}});
    // A claim of another society, which must not show up in the lists or the total of the first
    // one.
    portal.add_claim("blue-hills", {{"submitted_name", "Elsewhere"}, {"status", "APPROVED"}});

    auto page = [&](const QString& query) {
        const auto reply = portal.call("GET", "/api/v1/pending?" + query, {}, token);
        EXPECT_EQ(reply.status, 200);
        return reply.json();
    };
    // Five claims in pages of two: offset 0 gives R0 and R1, offset 2 gives R2 and R3, offset 4
    // only R4. Offset 6 is past the end and is an empty page with status 200, not an error.
    EXPECT_EQ(names_of(page("status_filter=ALL&limit=2&offset=0")), (QStringList{"R0", "R1"}));
    EXPECT_EQ(names_of(page("status_filter=ALL&limit=2&offset=2")), (QStringList{"R2", "R3"}));
    EXPECT_EQ(names_of(page("status_filter=ALL&limit=2&offset=4")), (QStringList{"R4"}));
    EXPECT_TRUE(names_of(page("status_filter=ALL&limit=2&offset=6")).isEmpty());
    EXPECT_EQ(page("status_filter=ALL&limit=500")["total"], 5);
    EXPECT_EQ(names_of(page("status_filter=APPROVED&limit=500")), (QStringList{"R0", "R2", "R4"}));
    // A limit that is too high is lowered to 500 and the reply says so, whereas the values below
    // the range in the next lines are refused with 400.
    EXPECT_EQ(page("limit=9999")["limit"], 500);
    for (const char* bad : {"limit=0", "limit=x", "offset=-1"})
        EXPECT_EQ(portal.call("GET", QStringLiteral("/api/v1/pending?") + bad, {}, token).status, 400) << bad;

    // Approving on the portal replaces the claim in place.
    const QJsonObject second = page("limit=500")["items"][1].toObject();
    // A copy of the claim as the server returned it, id included. That id is what makes the next
    // call replace R1 instead of adding a sixth claim.
    QJsonObject approved = second;
    approved["status"] = "APPROVED";
    EXPECT_EQ(portal.add_claim("green-park", approved), second["id"].toInteger());
    // R1 appears between R0 and R2, so the changed claim kept its old place in the order.
    EXPECT_EQ(names_of(page("status_filter=APPROVED&limit=500")), (QStringList{"R0", "R1", "R2", "R4"}));
    EXPECT_EQ(names_of(portal.call("GET", "/api/v1/pending?status_filter=ALL&limit=500", {}, other).json()),
              QStringList{"Elsewhere"});
}

TEST(PortalImages, UploadsNeedTheTokenArePngWithinTheCapAndBelongToTheTokensSociety)
{
    // Starts its own server instead of using the fixture's, because the cap is an argument of the
    // program. At 100 bytes, the 33-byte picture fits and the same picture with 100 more bytes
    // does not.
    PortalStandIn portal({"--max-image-bytes", "100"});
    auto token_of = [&](const QString& slug) {
        return portal.call("POST", "/api/v1/sync/bootstrap", {{"society_slug", slug}}).json()["sync_token"].toString();
    };
    const QString green = token_of("green-park");
    const QString blue = token_of("blue-hills");

    auto ok = upload(portal, "/api/v1/society/logo", PNG, green);
    // Stops the test if no response came at all, since the next line reads through the result.
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    ok = upload(portal, "/api/v1/society/payqr", PNG + "qr", blue);
    EXPECT_EQ(ok->status, 200);

    // Each upload breaks one condition: no token gives 401, content that is no PNG 415, 133 bytes
    // against a cap of 100 gives 413, and a part not named "file" 400.
    EXPECT_EQ(upload(portal, "/api/v1/society/logo", PNG, {})->status, 401);
    // The upload still claims to be image/png with a .png name, so the 415 comes from looking at
    // the bytes.
    EXPECT_EQ(upload(portal, "/api/v1/society/logo", QByteArray("GIF89a-not-a-png"), green)->status, 415);
    EXPECT_EQ(upload(portal, "/api/v1/society/logo", PNG + QByteArray(100, 'x'), green)->status, 413);
    EXPECT_EQ(upload(portal, "/api/v1/society/logo", PNG, green, "picture")->status, 400);

    const QJsonObject green_images = portal.society("green-park")["images"].toObject();
    // An equal hash shows that the bytes, zeros included, arrived unchanged, and that the refused
    // uploads after the first did not replace the stored logo.
    EXPECT_EQ(green_images["logo"]["sha256"],
              QString::fromLatin1(QCryptographicHash::hash(PNG, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(green_images["logo"]["filename"], "society_logo.png");
    // The upload paths name no society; the token alone decides. The logo went to one society and
    // the payment picture to the other, and neither may show up on the wrong side.
    EXPECT_FALSE(green_images.contains("payqr"));
    EXPECT_FALSE(portal.society("blue-hills")["images"].toObject().contains("logo"));
    const QJsonObject blue_images = portal.society("blue-hills")["images"].toObject();
    // 33 bytes of picture plus the two of "qr" make 35.
    EXPECT_EQ(blue_images["payqr"]["size"], PNG.size() + 2);

    const QJsonArray recorded = portal.requests("/api/v1/society/logo");
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_EQ(recorded[0]["files"][0]["name"], "file");
    EXPECT_EQ(recorded[0]["files"][0]["content_type"], "image/png");
}

TEST_F(PortalCalls, DiagnosticsGetAReferenceWithOrWithoutAToken)
{
    const QString token = register_society("green-park");
    const auto with = portal.call("POST", "/api/v1/diag", {{"app_version", "1.3"}}, token);
    // An unknown token does not stop a report: it is accepted like the other one, but is not tied
    // to any society.
    const auto without = portal.call("POST", "/api/v1/diag", {{"app_version", "1.3"}}, "stale-token");
    EXPECT_EQ(with.status, 200);
    EXPECT_EQ(without.status, 200);
    EXPECT_TRUE(with.json()["ref"].toString().startsWith("DG-"));
    // Both reports have the same content, yet each gets its own reference.
    EXPECT_NE(with.json()["ref"], without.json()["ref"]);
    const QJsonArray tied = portal.society("green-park")["diagnostics"].toArray();
    // Only the report sent with the valid token is listed under the society.
    ASSERT_EQ(tied.size(), 1);
    EXPECT_EQ(tied[0]["ref"], with.json()["ref"]);
}

TEST_F(PortalCalls, ScriptedRepliesAnswerInPlaceOfTheCallAndRunOut)
{
    const QString token = register_society("green-park");
    // The last argument is how many calls are answered this way. Two pushes fail, and the third
    // reaches the real handler.
    portal.script_status("/api/v1/sync/snapshot", 500, 2);
    portal.script_malformed("/api/v1/sync/changes", 401);
    portal.script(PortalScript{.path = "/api/v1/sync/bootstrap", .body = QByteArray("{\"ok\": false}")});

    for (int i = 0; i < 2; ++i) {
        const auto failed = portal.call("POST", "/api/v1/sync/snapshot", {{"flats", QJsonArray{QJsonObject{
                                                                                        {"desktop_id", 1}}}}},
                                        token);
        EXPECT_EQ(failed.status, 500);
        EXPECT_EQ(failed.json()["ok"], false);
    }
    EXPECT_TRUE(portal.society("green-park")["flats"].toArray().isEmpty()); // the scripted push stored nothing
    // The two scripted replies are used up, so this push is handled for real with the same token.
    EXPECT_EQ(portal.call("POST", "/api/v1/sync/snapshot", {}, token).status, 200);

    // The malformed reply is an HTML page where the caller expects JSON, and it comes with the
    // scripted status.
    const auto html = portal.call("GET", "/api/v1/sync/changes", {}, token);
    EXPECT_EQ(html.status, 401);
    EXPECT_TRUE(html.body.startsWith("<html>"));
    EXPECT_EQ(portal.call("GET", "/api/v1/sync/changes", {}, token).status, 200);

    // The scripted body is returned exactly as given. A real registration of this new slug would
    // have brought a token.
    EXPECT_EQ(portal.call("POST", "/api/v1/sync/bootstrap", registration("new-one", "k")).body, "{\"ok\": false}");

    // Scripted calls are recorded beside real ones, oldest first: two failed pushes, then the one
    // that went through.
    const QJsonArray pushes = portal.requests("/api/v1/sync/snapshot");
    ASSERT_EQ(pushes.size(), 3);
    EXPECT_EQ(pushes[0]["scripted"], true);
    EXPECT_EQ(pushes[0]["status"], 500);
    EXPECT_EQ(pushes[2]["scripted"], false);
    EXPECT_EQ(pushes[2]["status"], 200);
    // A scripted call never reaches its handler, but its header and body are recorded all the
    // same, so a test can check what was sent during a failure.
    EXPECT_EQ(pushes[0]["authorization"], QString("Bearer " + token));
    EXPECT_EQ(pushes[0]["json"]["flats"][0]["desktop_id"], 1);
}

TEST_F(PortalCalls, DelayHoldsTheReplyAndThenTheRealCallRuns)
{
    const QString token = register_society("green-park");
    // A delay without a status does not replace the reply: the call is held for 600 ms and then
    // handled normally.
    portal.script_delay("/api/v1/sync/changes", 600);
    portal.script_status({}, 503); // any other call
    QElapsedTimer timer;
    timer.start();
    // The script for this path is used and the one for any other call is left alone, which is why
    // the 503 is still there for the next call.
    const auto slow = portal.call("GET", "/api/v1/sync/changes", {}, token);
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_EQ(slow.status, 200);
    EXPECT_TRUE(slow.json().contains("server_time"));
    EXPECT_EQ(portal.call("GET", "/api/v1/pending", {}, token).status, 503);

    // Five failures are lined up and then dropped unused. Had any remained, the call after the
    // clearing would get 500.
    portal.script_status("/api/v1/pending", 500, 5);
    portal.clear_scripts();
    EXPECT_EQ(portal.call("GET", "/api/v1/pending", {}, token).status, 200);
}

TEST_F(PortalCalls, RecordKeepsTheQueryAsSentAndCanBeCleared)
{
    const QString token = register_society("green-park");
    portal.call("GET", "/api/v1/pending?status_filter=ALL&limit=500&offset=0", {}, token);
    const QJsonArray calls = portal.requests("/api/v1/pending");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0]["method"], "GET");
    // The query is recorded twice: as the text that was sent, with its order, and split into
    // values. The split values stay text, so limit is "500" and not a number.
    EXPECT_EQ(calls[0]["query_string"], "status_filter=ALL&limit=500&offset=0");
    EXPECT_EQ(calls[0]["query"]["limit"], "500");
    // Reading the record adds nothing to it: the earlier read of the pending calls is not counted.
    EXPECT_EQ(portal.requests().size(), 2); // with the registration
    // A call without the header is recorded with null. The registration is the first call and had
    // no token to show yet.
    EXPECT_TRUE(portal.requests().first()["authorization"].isNull());
    portal.clear_requests();
    EXPECT_TRUE(portal.requests().isEmpty());
}

TEST_F(PortalCalls, SocietyPageShowsFlatsWithDuesAsPushed)
{
    const QString token = register_society("green-park");
    // The first flat names its owner by the resident's id, 7, so the page has to join the two
    // lists to show a name. The second flat has no owner. The dues add up to 1500.5 + 99.5 = 1600.
    portal.call("POST", "/api/v1/sync/snapshot",
                {{"flats", QJsonArray{QJsonObject{{"desktop_id", 1}, {"flat_no", "101"}, {"outstanding_inr", 1500.5},
                                                  {"primary_owner_desktop_id", 7}},
                                      QJsonObject{{"desktop_id", 2}, {"flat_no", "102"}, {"outstanding_inr", 99.5}}}},
                 {"residents", QJsonArray{QJsonObject{{"desktop_id", 7}, {"name", "Asha <Rao>"}}}},
                 {"flat_ids", QJsonArray{1, 2}},
                 {"resident_ids", QJsonArray{7}}},
                token);
    const auto page = portal.call("GET", "/societies/green-park");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<td>101</td>"));
    EXPECT_TRUE(page.body.contains("1500.50"));
    EXPECT_TRUE(page.body.contains("1600.00")); // the total
    // The angle brackets in the name must be escaped in the page, or the browser would take
    // "<Rao>" for a tag. The JSON form below carries the name unescaped.
    EXPECT_TRUE(page.body.contains("Asha &lt;Rao&gt;"));
    EXPECT_FALSE(page.body.contains("<Rao>"));

    const QJsonObject json = portal.call("GET", "/societies/green-park?format=json").json();
    EXPECT_EQ(json["flats"][0]["owner_name"], "Asha <Rao>");
    EXPECT_DOUBLE_EQ(json["total_outstanding_inr"].toDouble(), 1600.0);
    EXPECT_TRUE(portal.call("GET", "/").body.contains("/societies/green-park"));
    EXPECT_EQ(portal.call("GET", "/societies/nobody").status, 404);

    // A stored slug is used whatever its characters.
    register_society(QStringLiteral("green park/\u00e9"));
    // The slug holds a blank, a slash and a letter outside ASCII, so the helper has to encode it
    // to ask for this society.
    EXPECT_EQ(portal.society(QStringLiteral("green park/\u00e9"))["slug"], QStringLiteral("green park/\u00e9"));
    // %20 is the blank, %2F the slash and %C3%A9 the UTF-8 form of the accented letter. The
    // encoded slash must stay part of the slug and not divide the path.
    EXPECT_EQ(portal.call("GET", "/societies/green%20park%2F%C3%A9").status, 200);
}

TEST(PortalProgram, ControlApiIsOffUnlessAskedForAndDataOutlivesARestart)
{
    // Both runs use the database in this folder. It is declared before the processes, so it is
    // removed only after they are gone.
    QTemporaryDir dir;
    const QString db = dir.filePath("portal.sqlite");
    // Port 0 lets the system choose a free port, and the program prints the one it got as its
    // first line. If no number comes, the result is 0, which the check after the first start
    // catches.
    auto start = [&](QProcess& p, const QStringList& more) {
        p.start(PortalStandIn::program_path(), QStringList{"--port", "0", "--db", db, "--exit-on-stdin-eof"} + more);
        EXPECT_TRUE(p.waitForReadyRead(60000));
        return p.readLine().trimmed().toInt();
    };
    QProcess plain;
    const int port = start(plain, {});
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const auto reg = client.Post("/api/v1/sync/bootstrap", R"({"society_slug":"kept"})", "application/json");
    ASSERT_TRUE(reg);
    // The control paths answer 404, as if they did not exist, unless the program is started with
    // them switched on.
    EXPECT_EQ(client.Get("/_control/requests")->status, 404);
    EXPECT_EQ(client.Post("/_control/replies", R"({"status":500})", "application/json")->status, 404);
    // Closing its standard input is what ends the program, because of --exit-on-stdin-eof.
    plain.closeWriteChannel();
    // The first run must be over before the second one opens the same database.
    ASSERT_TRUE(plain.waitForFinished(60000));

    QProcess again;
    // The second run chooses its own port, so it needs a new client.
    httplib::Client client2("127.0.0.1", start(again, {}));
    // The society was registered in the first run only, so finding it here proves that it was read
    // back from the database file.
    EXPECT_EQ(client2.Get("/societies/kept")->status, 200);
    again.closeWriteChannel();
    EXPECT_TRUE(again.waitForFinished(60000));
}

TEST(PortalProgram, RefusesBadArguments)
{
    // A port above 65535, an unknown option and a cap of zero are all refused at the start.
    for (const QStringList& args : {QStringList{"--port", "70000"}, QStringList{"--bogus"},
                                    QStringList{"--max-image-bytes", "0"}}) {
        QProcess p;
        p.start(PortalStandIn::program_path(), args);
        // No input is closed here, so the program has to end by itself. The exit code has a
        // meaning only after that.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}

} // namespace
