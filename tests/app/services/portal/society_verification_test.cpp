// The verification document calls against the portal stand-in: the state,
// the upload's multipart body, and each way a call can fail.

#include "app/services/users/auth.h"
#include "app/services/portal/society_verification.h"
#include "tests/app/services/cloud_sync_fixture.h"
#include "tests/support/http_standin.h"

using verification::Call;
using verification::Outcome;

// Every helper here reads svc and portal from the base fixture, so Calls can be built only after
// SetUp has run. The token is read from svc at the moment a Call is made, not stored in the
// fixture.
class SocietyVerification : public CloudSyncFixture {
protected:
    void SetUp() override
    {
        CloudSyncFixture::SetUp();
        svc->bootstrap();
    }
    Call status_call(const QString& base = {}) const
    {
        return Call{base.isEmpty() ? portal->base_url() : base, svc->sync_token(), QStringLiteral("GET"), {}, {}, {}};
    }
    Call upload_call(const QString& file_name, const QByteArray& bytes, const QString& kind) const
    {
        Call c = status_call();
        c.method = QStringLiteral("POST");
        // The part's content type is worked out from the file name alone; the bytes play no part
        // in it.
        c.file = http_client::FilePart{QStringLiteral("file"), file_name, verification::content_type_for(file_name), bytes};
        c.data = {{QStringLiteral("doc_kind"), kind}};
        return c;
    }
    qsizetype calls() const { return portal->requests().size(); }
};

TEST_F(SocietyVerification, UploadThenStatusShowsTheDocument)
{
    // The base address ends in two extra slashes here, and the recorded path must still begin with
    // a single one.
    Outcome before = verification::perform(status_call(portal->base_url() + QStringLiteral("//")));
    ASSERT_EQ(before.error, QString());
    EXPECT_EQ(before.result->toObject().value("kyc_status").toString(), QStringLiteral("NOT_UPLOADED"));
    EXPECT_EQ(portal->requests().last().toObject().value("path").toString(), QStringLiteral("/api/v1/society/kyc-status"));

    Call up = upload_call(QStringLiteral("Reg Cert.PDF"), QByteArray("%PDF-1.4 test"), QStringLiteral("SOCIETY_PAN"));
    up.actor = AuthSession(1, QStringLiteral("sec"), QString::fromLatin1(auth::ROLE_SECRETARY), QStringLiteral("S")).actor();
    const Outcome after = verification::perform(up);
    ASSERT_EQ(after.error, QString());
    const QJsonObject state = after.result->toObject();
    EXPECT_EQ(state.value("kyc_status").toString(), QStringLiteral("UPLOADED"));
    EXPECT_EQ(state.value("kyc_doc_filename").toString(), QStringLiteral("Reg Cert.PDF"));
    EXPECT_EQ(state.value("kyc_doc_kind").toString(), QStringLiteral("SOCIETY_PAN"));
    // The log also holds the status request made above, hence the filter by path before last() is
    // taken.
    const QJsonObject sent = portal->requests(QStringLiteral("/api/v1/society/kyc-upload")).last().toObject();
    EXPECT_EQ(sent.value("authorization").toString(), QStringLiteral("Bearer ") + svc->sync_token());
    // Without this flag an upload that carried no file part would pass, because the loop would
    // then check nothing.
    bool saw_file = false;
    for (const QJsonValue& f : sent.value("files").toArray())
        if (f.toObject().value("name") == QStringLiteral("file")) {
            saw_file = true;
            EXPECT_EQ(f.toObject().value("content_type").toString(), QStringLiteral("application/pdf"));
            // "%PDF-1.4" is 8 bytes, the space 1 and "test" 4, which makes 13: the bytes arrive
            // whole.
            EXPECT_EQ(f.toObject().value("size").toInt(), 13);
        }
    EXPECT_TRUE(saw_file);
    // A fresh status request shows that the portal kept the document, where the checks above read
    // only the upload's own reply.
    EXPECT_EQ(verification::perform(status_call()).result->toObject().value("kyc_doc_kind").toString(),
              QStringLiteral("SOCIETY_PAN"));
}

TEST_F(SocietyVerification, ContentTypeBySuffix)
{
    EXPECT_EQ(verification::content_type_for(QStringLiteral("a.JPEG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(verification::content_type_for(QStringLiteral("a.jpg")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(verification::content_type_for(QStringLiteral("scan.Png")), QStringLiteral("image/png"));
    // A name without a suffix gets the general binary type.
    EXPECT_EQ(verification::content_type_for(QStringLiteral("deed")), QStringLiteral("application/octet-stream"));
    // Only the last suffix counts, so the ".pdf" in the middle does not make this a PDF.
    EXPECT_EQ(verification::content_type_for(QStringLiteral("deed.pdf.exe")), QStringLiteral("application/octet-stream"));
}

// One scripted reply and the outcome expected of it. An empty error means the call succeeds;
// result_null marks the one success whose result is present but holds a JSON null.
struct ErrorCase {
    const char* name;
    int status;
    const char* body; // nullptr: the stand-in's HTML page
    const char* error;
    bool result_null = false;
};

class VerificationErrors : public SocietyVerification, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(VerificationErrors, MapsTheReply)
{
    const ErrorCase& c = GetParam();
    PortalScript s;
    s.path = QStringLiteral("/api/v1/society/kyc-status");
    s.status = c.status;
    // A null body and an empty one are different cases: nullptr asks for the malformed page, while
    // "" scripts a reply with no content.
    if (c.body)
        s.body = QByteArray(c.body);
    else
        s.malformed = true;
    portal->script(s);
    const Outcome out = verification::perform(status_call());
    EXPECT_EQ(out.error, QString::fromUtf8(c.error).replace(QStringLiteral("<html200>"),
                                                           QStringLiteral("<html><body><h1>502 Bad Gateway</h1></body></html>")));
    if (c.result_null) {
        // Dereferencing an empty optional is undefined behaviour, so this has to stop the test
        // before the next line.
        ASSERT_TRUE(out.result.has_value());
        EXPECT_TRUE(out.result->isNull());
    } else if (*c.error) {
        EXPECT_FALSE(out.result.has_value());
    }
}

// A detail is shown only when it is a non-empty string, and its markup is passed on untouched. An
// empty, null, list or absent detail falls back to the HTTP status. With status 200 an empty body
// is still an error because it is not JSON, while "null" and "{}" are valid and succeed.
INSTANTIATE_TEST_SUITE_P(
    Replies, VerificationErrors,
    ::testing::Values(ErrorCase{"html500", 500, nullptr, "Non-JSON: <html200>"},
                      ErrorCase{"detail403", 403, R"({"detail": "Society suspended <b>now</b>"})",
                                "Society suspended <b>now</b>"},
                      ErrorCase{"emptyDetail", 403, R"({"detail": ""})", "HTTP 403"},
                      ErrorCase{"nullDetail", 403, R"({"detail": null})", "HTTP 403"},
                      ErrorCase{"listDetail", 422, R"({"detail": [{"msg": "x"}]})", "HTTP 422"},
                      ErrorCase{"noDetail", 401, R"({"error": "invalid_token"})", "HTTP 401"},
                      ErrorCase{"emptyBody", 200, "", "Non-JSON: "},
                      ErrorCase{"jsonNull", 200, "null", "", true},
                      ErrorCase{"emptyObject", 200, "{}", ""}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(SocietyVerification, NothingIsSentWithoutATokenOrToAnotherComputerOverHttp)
{
    const qsizetype before = calls();
    Call blank = status_call();
    // A token of spaces only counts as no token.
    blank.sync_token = QStringLiteral("   ");
    EXPECT_EQ(verification::perform(blank).error, QString::fromUtf8(cloud_sync::NOT_BOOTSTRAPPED_TEXT));
    Call remote = status_call(QStringLiteral("http://portal.example.com"));
    EXPECT_EQ(verification::perform(remote).error, QString::fromUtf8(cloud_sync::ADDRESS_REFUSED_TEXT));
    Call no_base = status_call();
    // A lone slash leaves nothing once trailing slashes are dropped, so it is reported as no
    // server and not as a refused address.
    no_base.base_url = QStringLiteral("/");
    EXPECT_EQ(verification::perform(no_base).error, QString::fromUtf8(cloud_sync::NO_SERVER_TEXT));
    // An upload for a user without edit_members is refused before sending.
    Call up = upload_call(QStringLiteral("a.pdf"), "x", QStringLiteral("OTHER"));
    up.actor = AuthSession(2, QStringLiteral("aud"), QString::fromLatin1(auth::ROLE_AUDITOR), QStringLiteral("A")).actor();
    EXPECT_EQ(verification::perform(up).error,
              QStringLiteral("You do not have permission to upload the verification document."));
    EXPECT_EQ(calls(), before);

    // Nobody listening: a network failure.
    Call closed = status_call(QStringLiteral("http://127.0.0.1:1"));
    // Plain http to this computer passes the address check, so the failure comes from the
    // connection itself. Only the prefix is compared because the rest is the network layer's
    // wording.
    EXPECT_TRUE(verification::perform(closed).error.startsWith(QStringLiteral("Network: ")));
}

TEST_F(SocietyVerification, ARedirectIsNotFollowedWithTheToken)
{
    HttpStandin other;
    other.reply(HttpStandinReply::redirect(302, other.origin() + QStringLiteral("/elsewhere")));
    const Outcome out = verification::perform(status_call(other.origin()));
    // The 302 is treated as the final reply, and its empty body is not JSON.
    EXPECT_EQ(out.error, QStringLiteral("Non-JSON: "));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_EQ(other.requests().first().path, QStringLiteral("/api/v1/society/kyc-status"));
}
