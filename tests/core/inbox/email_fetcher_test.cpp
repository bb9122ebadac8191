#include "core/inbox/email_fetcher.h"

#include "core/inbox/mail_intake.h"
#include "core/platform/date_format.h"
#include "tests/core/inbox/inbox_fixture.h"
#include "tests/support/imap_standin.h"
#include "tests/support/test_clock.h"
#include "tests/support/log_capture.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest-spi.h>

// Inside the namespace rather than using it: files compiled together in one
// batch must not see these names.
namespace inbox {

namespace {

// The tag makes contents differ, so a staged file can be matched to the part it came from:
// `pdf_bytes("bill")` is `%PDF-1.4 bill`.
QByteArray pdf_bytes(const char* tag) { return QByteArray("%PDF-1.4 ") + tag; }

StandinAttachment file_part(const QString& name, const QByteArray& content,
                            const QString& disposition = QStringLiteral("attachment"))
{
    StandinAttachment a;
    a.file_name = name;
    a.content = content;
    a.disposition = disposition;
    return a;
}

// Two dates are kept apart here. `days_ago` moves the internal date, which IMAP's SINCE search
// compares, while the Date header stays fixed, so expectations about a message's details do not
// depend on the day the tests run.
ImapStandinMessage mail_message(qint64 uid, const QList<StandinAttachment>& parts, int days_ago = 0,
                                const QString& subject = QStringLiteral("Bill"))
{
    ImapStandinMessage m;
    m.uid = uid;
    m.internal_date = date_format::local_today().addDays(-days_ago);
    m.raw = standin_mail(QStringLiteral("\"Kestrel Traders\" <k@kestrel.in>"), subject,
                         QStringLiteral("Fri, 05 Jun 2026 10:00:00 +0530"), parts);
    return m;
}

// IMAP wants English month names whatever the machine's language, hence the C locale: 5 June 2026
// becomes `05-Jun-2026`.
QString imap_day(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("dd-MMM-yyyy")); }

// Holds the running server and the helpers that keep the server, the limits and the account config
// in step with each other.
class FetchTest : public InboxTest {
protected:
    // A test's limits (a clock of its own, say) go with it.
    void TearDown() override { set_imap_limits(ImapLimits{}); }

    // Short time-outs, so a silent server costs a second; the stand-in's CA.
    void trust(const ImapStandin& server, int connect_ms = 2000, int command_ms = 1000)
    {
        // Starts from fresh limits rather than the current ones, so a cap or clock set earlier is
        // dropped. A test that wants its own limits has to set them after calling this or `serve`.
        ImapLimits l;
        l.connect = std::chrono::milliseconds(connect_ms);
        l.command = std::chrono::milliseconds(command_ms);
        l.ca_file = server.ca_file();
        set_imap_limits(l);
    }

    // A stand-in whose INBOX holds `messages`, trusted as above.
    ImapStandin& serve(const QList<ImapStandinMessage>& messages, ImapStandinOptions o = {}, qint64 uid_validity = 1)
    {
        // Fills the first folder of the options, which is INBOX unless the caller replaced the
        // list. The list must not be empty, and messages already put in that folder are
        // overwritten.
        o.folders.first().messages = messages;
        o.folders.first().uid_validity = uid_validity;
        // Replaces the previous server, so a reference returned by an earlier call is dead from
        // here on. A test that loops gets an empty command log each round.
        server_ = std::make_unique<ImapStandin>(o);
        trust(*server_);
        return *server_;
    }

    EmailConfig config_for(const ImapStandin& server, const QString& folder = QStringLiteral("INBOX"))
    {
        // The cursor fields stay at their defaults, so a config straight from here stands for a
        // first check. `place_cursor` turns it into a later one.
        EmailConfig c;
        c.email = QStringLiteral("books@example.org");
        c.password = QStringLiteral("app pass 1");
        c.host = QStringLiteral("127.0.0.1");
        c.port = server.port();
        c.folder = folder;
        return c;
    }

    // A cursor taken from this mailbox at `uid`.
    static void place_cursor(EmailConfig& c, qint64 uid, qint64 validity = 1)
    {
        // Copies the owner from the config as it stands now, so the address, host and folder have
        // to be final before the call. Changing one of them afterwards is how a test makes a
        // cursor that no longer belongs. The default validity of 1 matches the default of `serve`.
        c.last_uid = uid;
        c.uid_validity = validity;
        c.cursor_email = c.email;
        c.cursor_host = c.host;
        c.cursor_folder = c.folder;
    }

    // Nothing creates this folder before a check; `fetch_new` has to make it, also after a test
    // has removed it between rounds.
    QString staging() const { return env.path(QStringLiteral("staging")); }
    // An actor with the permission that checking mail needs; the permission test builds one
    // without it.
    Actor clerk() const { return inbox_clerk(user); }

    std::unique_ptr<ImapStandin> server_;
};

// Keeps the order in which the check saved the files, so comparisons with it also pin down the
// order of messages and of parts within a message.
QStringList staged_names(const FetchOutcome& out)
{
    QStringList names;
    for (const FetchedAttachment& a : out.saved)
        names << QFileInfo(a.path).fileName();
    return names;
}

} // namespace

// The first check looks 14 days back; everything is read with EXAMINE and
// UID commands only (the stand-in fails the test on anything that changes
// the mailbox), and the cursor records the mailbox it belongs to.
TEST_F(FetchTest, FirstCheckReadsTheLastTwoWeeksReadOnly)
{
    // Message 3 is 20 days old and falls outside the 14 days, 7 lies inside with three parts, and
    // 9 has no attachment at all. The folder's validity is 8 rather than the default, so the value
    // recorded later must have come from the server.
    ImapStandin& server = serve({
        mail_message(3, {file_part(QStringLiteral("old.pdf"), pdf_bytes("old"))}, 20),
        mail_message(7, {file_part(QStringLiteral("bill.pdf"), pdf_bytes("bill")),
                         file_part(QStringLiteral("note.txt"), "note"), file_part(QStringLiteral("logo.gif"), "gif")},
                     2),
        mail_message(9, {}, 0),
    }, {}, 8);
    EmailConfig cfg = config_for(server);

    const FetchOutcome out = fetch_new(clerk(), cfg, staging());
    // Counts messages read, not files: 7 and 9, although 9 brought nothing.
    EXPECT_EQ(out.scanned, 2);
    // The GIF is left out by its suffix even though it is marked as an attachment, and that does
    // not make its message a passed one. Each staged name starts with the UID, which keeps equal
    // names from different messages apart.
    EXPECT_EQ(staged_names(out), QStringList({QStringLiteral("u7_bill.pdf"), QStringLiteral("u7_note.txt")}));
    EXPECT_TRUE(out.passed.isEmpty());
    // The whole conversation is compared, so an extra command fails the test. Sizes are asked for
    // all messages in one go, then each message is fetched alone. The log shows the password as
    // `***`.
    EXPECT_EQ(server.commands(),
              QStringList({QStringLiteral("LOGIN books@example.org ***"),
                           QStringLiteral("EXAMINE \"INBOX\""),
                           QStringLiteral("UID SEARCH SINCE ") + imap_day(date_format::local_today().addDays(-14)),
                           QStringLiteral("UID FETCH 7,9 (UID RFC822.SIZE)"), QStringLiteral("UID FETCH 7 (RFC822)"),
                           QStringLiteral("UID FETCH 9 (RFC822)"), QStringLiteral("LOGOUT")}));
    // The cursor goes to 9, past a message without attachments; stopping at 7 would have 9 read
    // again at the next check.
    EXPECT_EQ(cfg.last_uid, 9);
    EXPECT_EQ(cfg.uid_validity, 8);
    EXPECT_EQ(cfg.cursor_email, cfg.email);
    EXPECT_EQ(cfg.cursor_host, cfg.host);
    EXPECT_EQ(cfg.cursor_folder, QStringLiteral("INBOX"));

    // Staged with the message's details beside each file.
    const FetchedAttachment& bill = out.saved.first();
    EXPECT_EQ(bill.path, staging() + QStringLiteral("/u7_bill.pdf"));
    EXPECT_EQ(bill.from, QStringLiteral("k@kestrel.in"));
    EXPECT_EQ(bill.from_name, QStringLiteral("Kestrel Traders"));
    EXPECT_EQ(bill.subject, QStringLiteral("Bill"));
    // Taken from the Date header, not from the internal date, which is two days before today.
    EXPECT_EQ(bill.date, QStringLiteral("2026-06-05"));
    // The details written beside the file must read back equal to those held in memory, since the
    // file is what remains once the outcome is gone.
    EXPECT_EQ(read_staged_meta(bill.path), bill.meta());
    QFile f(bill.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdf_bytes("bill"));
}

TEST_F(FetchTest, LaterChecksStartAfterTheCursor)
{
    // Message 57 equals the cursor, so it must not be fetched again; the search starts one above
    // it, at 58.
    ImapStandin& server = serve({mail_message(57, {file_part(QStringLiteral("seen.pdf"), "seen")}),
                                 mail_message(58, {file_part(QStringLiteral("a.pdf"), "a")}),
                                 mail_message(59, {file_part(QStringLiteral("b.pdf"), "b")})});
    EmailConfig cfg = config_for(server);
    place_cursor(cfg, 57);

    FetchOutcome out = fetch_new(clerk(), cfg, staging());
    EXPECT_EQ(staged_names(out), QStringList({QStringLiteral("u58_a.pdf"), QStringLiteral("u59_b.pdf")}));
    EXPECT_EQ(cfg.last_uid, 59);
    QStringList cmds = server.commands();
    // The login is skipped by `mid(1)`. Neighbouring UIDs are sent as a range, `58:59`, where the
    // first check's 7 and 9 had to be listed as `7,9`.
    EXPECT_EQ(cmds.mid(1), QStringList({QStringLiteral("EXAMINE \"INBOX\""), QStringLiteral("UID SEARCH UID 58:*"),
                                        QStringLiteral("UID FETCH 58:59 (UID RFC822.SIZE)"),
                                        QStringLiteral("UID FETCH 58 (RFC822)"), QStringLiteral("UID FETCH 59 (RFC822)"),
                                        QStringLiteral("LOGOUT")}));

    // Nothing new: "60:*" still names the last message seen, which is dropped.
    const EmailConfig before = cfg;
    // In IMAP `*` is the highest UID present and a range may run either way, so `60:*` here means
    // 59 to 60 and matches message 59. Without dropping it, each idle check would stage the same
    // bill again.
    out = fetch_new(clerk(), cfg, staging());
    EXPECT_EQ(out.scanned, 0);
    EXPECT_TRUE(out.saved.isEmpty());
    EXPECT_EQ(cfg, before);
    // The log runs on over both sessions, so the end of it is what counts: a search followed at
    // once by LOGOUT means neither sizes nor messages were asked for.
    cmds = server.commands();
    EXPECT_EQ(cmds.last(), QStringLiteral("LOGOUT"));
    EXPECT_EQ(cmds[cmds.size() - 2], QStringLiteral("UID SEARCH UID 60:*"));
}

// A cursor taken from another mailbox, folder or numbering of the folder
// means nothing: the check starts afresh with the first-run rule.
TEST_F(FetchTest, ACursorFromAnotherMailboxStartsAfresh)
{
    // Each entry breaks one thing that `place_cursor` made agree: the folder's numbering on the
    // server, the address, the host or the folder. The last clears all three owner fields, leaving
    // a UID that belongs to no known mailbox.
    const std::function<void(EmailConfig&, ImapStandin&)> changes[] = {
        [](EmailConfig&, ImapStandin& s) { s.set_uid_validity(QStringLiteral("INBOX"), 2); },
        [](EmailConfig& c, ImapStandin&) { c.cursor_email = QStringLiteral("old@example.org"); },
        [](EmailConfig& c, ImapStandin&) { c.cursor_host = QStringLiteral("imap.old.example.org"); },
        [](EmailConfig& c, ImapStandin&) { c.cursor_folder = QStringLiteral("Old"); },
        [](EmailConfig& c, ImapStandin&) { c.cursor_email.clear(), c.cursor_host.clear(), c.cursor_folder.clear(); },
    };
    int n = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(n++);
        ImapStandin& server = serve({mail_message(3, {file_part(QStringLiteral("a.pdf"), "a")}, 1)});
        EmailConfig cfg = config_for(server);
        // Far above the only message. If this cursor were believed, the search would start at 501
        // and message 3 would never be staged.
        place_cursor(cfg, 500);
        // Has to follow `place_cursor`, which would otherwise overwrite the change.
        change(cfg, server);
        // Each round stages the same file name, so the folder is emptied to keep one round's
        // result out of the next.
        QDir(staging()).removeRecursively();

        const FetchOutcome out = fetch_new(clerk(), cfg, staging());
        EXPECT_TRUE(server.commands().contains(QStringLiteral("UID SEARCH SINCE ")
                                               + imap_day(date_format::local_today().addDays(-14))));
        EXPECT_EQ(staged_names(out), QStringList{QStringLiteral("u3_a.pdf")});
        EXPECT_EQ(cfg.last_uid, 3);
        EXPECT_TRUE(cfg.cursor_belongs(cfg.uid_validity));
    }
}

TEST_F(FetchTest, AttachmentsAreTakenByNameAndSuffix)
{
    // Has no multipart wrapper, so there is no separate part to find: the name sits on the
    // message's own Content-Type.
    ImapStandinMessage single; // the whole body is one named file
    single.uid = 46;
    single.raw = "From: a@b.in\r\nSubject: scan\r\nMIME-Version: 1.0\r\nContent-Type: application/pdf; name=\"scan.pdf\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\n"
                 + pdf_bytes("single").toBase64() + "\r\n";
    // 204 characters with its suffix, so it has to be shortened.
    const QString long_name = QString(200, QLatin1Char('n')) + QStringLiteral(".pdf");
    ImapStandin& server = serve({
        mail_message(41, {file_part(QStringLiteral("bill.pdf"), "one"), file_part(QStringLiteral("bill.pdf"), "two")}),
        mail_message(42, {file_part(QStringLiteral("INVOICE.PDF"), "upper")}),
        mail_message(43, {file_part(QStringLiteral(".."), "dots")}),
        mail_message(44, {file_part(QString(), "no name")}),
        mail_message(45, {file_part(QStringLiteral("logo.png"), "png", QStringLiteral("inline"))}),
        single,
        mail_message(47, {file_part(QStringLiteral("empty.pdf"), QByteArray())}),
        mail_message(48, {file_part(QStringLiteral("a:b|c.csv"), "csv")}),
        mail_message(49, {file_part(long_name, "long")}),
    });
    EmailConfig cfg = config_for(server);

    const FetchOutcome out = fetch_new(clerk(), cfg, staging());
    // `u49_` and `.pdf` take four characters each, which leaves the limit less 8 for the stem. The
    // cut is taken from the stem, so the suffix that tells the file's type survives.
    const QString cut = QStringLiteral("u49_") + QString(MAX_STAGED_NAME_CHARS - 8, QLatin1Char('n')) + QStringLiteral(".pdf");
    // A repeated name within one message gets ` (2)`, suffixes match in either case, and a name of
    // dots alone falls back to `attachment.pdf`. An inline part counts if it has a name and a
    // wanted suffix. Messages 44, with no file name, and 47, with no content, yield nothing.
    EXPECT_EQ(staged_names(out),
              QStringList({QStringLiteral("u41_bill.pdf"), QStringLiteral("u41_bill (2).pdf"),
                           QStringLiteral("u42_INVOICE.PDF"), QStringLiteral("u43_attachment.pdf"),
                           QStringLiteral("u45_logo.png"), QStringLiteral("u46_scan.pdf"), QStringLiteral("u48_a_b_c.csv"), cut}));
    EXPECT_EQ(cut.size(), MAX_STAGED_NAME_CHARS);
    // All nine count as read, including the two that gave no file, and the cursor passes them as
    // well.
    EXPECT_EQ(out.scanned, 9);
    EXPECT_EQ(cfg.last_uid, 49);
    // Looks at the folder itself, not at the outcome, so a half-written file left behind would
    // show up here.
    for (const QString& name : file_names_in(staging()))
        EXPECT_TRUE(name.endsWith(QStringLiteral(".meta")) || staged_names(out).contains(name)) << name.toStdString();
}

TEST_F(FetchTest, MessageDetailsAreDecoded)
{
    ImapStandinMessage encoded;
    encoded.uid = 1;
    // The subject is two encoded words in different encodings. The blank between neighbouring
    // encoded words belongs to the encoding and is not part of the text. The time is late in the
    // evening seven hours behind UTC, so converting it to UTC would give 6 June.
    encoded.raw = standin_mail(QStringLiteral("=?utf-8?q?K=C3=A9strel?= <k@kestrel.in>"),
                               QStringLiteral("=?utf-8?q?Invoice_=E2=82=B9_500?= =?utf-8?b?IGZvciBNYXk=?="),
                               QStringLiteral("Fri, 05 Jun 2026 23:30:00 -0700"), {file_part(QStringLiteral("a.pdf"), "a")});
    ImapStandinMessage bare;
    bare.uid = 2;
    // The charset is unknown to the decoder, and the `FF` byte is not valid UTF-8 either, so both
    // fallbacks are exercised in one subject.
    bare.raw = standin_mail(QStringLiteral("plain@kestrel.in"), QStringLiteral("=?x-unknown-charset?q?caf=C3=A9_=FF?="),
                            QString(), {file_part(QStringLiteral("b.pdf"), "b")});
    ImapStandin& server = serve({encoded, bare});
    EmailConfig cfg = config_for(server);

    const FetchOutcome out = fetch_new(clerk(), cfg, staging());
    ASSERT_EQ(out.saved.size(), 2);
    EXPECT_EQ(out.saved[0].from_name, QString::fromUtf8("Késtrel"));
    EXPECT_EQ(out.saved[0].subject, QString::fromUtf8("Invoice ₹ 500 for May"));
    EXPECT_EQ(out.saved[0].date, QStringLiteral("2026-06-05")) << "the header's own calendar date";
    EXPECT_EQ(out.saved[1].from, QStringLiteral("plain@kestrel.in"));
    // Without a display name the address serves as the name, so the field is not left empty.
    EXPECT_EQ(out.saved[1].from_name, QStringLiteral("plain@kestrel.in"));
    EXPECT_EQ(out.saved[1].subject, QString::fromUtf8("café \uFFFD")) << "an unknown charset reads as UTF-8";
    // This message was built without a date, so the day of the check is used instead.
    EXPECT_EQ(out.saved[1].date, date_format::local_today().toString(Qt::ISODate));
}

// A message that cannot be handled is logged and passed by the cursor;
// nothing blocks later mail. Sizes are asked once, and a message over 50 MB
// is never downloaded.
TEST_F(FetchTest, MessagesThatCannotBeHandledArePassed)
{
    ImapStandinMessage huge = mail_message(1, {file_part(QStringLiteral("huge.pdf"), "x")});
    // The content is tiny; the told size alone is over the limit. That shows the decision is made
    // from the size reply, before a download.
    huge.size = MAX_MESSAGE_BYTES + 1;
    ImapStandinMessage refused = mail_message(2, {file_part(QStringLiteral("r.pdf"), "r")});
    // The server answers this fetch with a refusal, unlike message 3 below, which has no content
    // at all.
    refused.refuse_fetch = true;
    ImapStandinMessage empty;
    empty.uid = 3;
    ImapStandin& server = serve({huge, refused, empty, mail_message(4, {file_part(QStringLiteral("w.pdf"), "w")}),
                                 mail_message(5, {file_part(QStringLiteral("ok.pdf"), "ok")})});
    EmailConfig cfg = config_for(server);
    // A directory sits where the details file belongs, so writing that file fails after the
    // message itself was read without trouble.
    QDir().mkpath(staging() + QStringLiteral("/u4_w.pdf.meta")); // the details of message 4 cannot be written

    LogCapture log;
    const FetchOutcome out = fetch_new(clerk(), cfg, staging());
    EXPECT_EQ(staged_names(out), QStringList{QStringLiteral("u5_ok.pdf")});
    EXPECT_EQ(out.scanned, 5);
    // The cursor ends at 5, beyond all four troubled messages, so none of them is tried again at
    // the next check.
    EXPECT_EQ(cfg.last_uid, 5);
    QList<qint64> passed;
    for (const PassedMessage& p : out.passed)
        passed << p.uid;
    EXPECT_EQ(passed, QList<qint64>({1, 3, 4})) << "a refused fetch is passed over without a word";
    EXPECT_TRUE(out.passed[0].reason.startsWith(QStringLiteral("larger than 50 MB")));
    EXPECT_TRUE(log.all().contains(QStringLiteral("message UID 3 passed over")));
    EXPECT_TRUE(log.all().contains(QStringLiteral("message UID 4 passed over")));
    EXPECT_FALSE(log.all().contains(QStringLiteral("Kestrel"))) << "no personal details in the log";

    const QStringList cmds = server.commands();
    // One size command covers all five messages.
    EXPECT_EQ(cmds.filter(QStringLiteral("RFC822.SIZE")).size(), 1);
    EXPECT_FALSE(cmds.contains(QStringLiteral("UID FETCH 1 (RFC822)")));
    // A file without its details must not stay behind. When the details cannot be written the
    // attachment goes too, under its final name and its temporary one.
    EXPECT_FALSE(QFileInfo::exists(staging() + QStringLiteral("/u4_w.pdf")));
    EXPECT_FALSE(QFileInfo::exists(staging() + QStringLiteral("/u4_w.pdf.part")));
}

// A server that tells a smaller size than it sends: the message is read
// and let go without being kept, and the session goes on.
TEST_F(FetchTest, AMessageLargerThanItsToldSizeIsDropped)
{
    // The told 10 bytes pass the size check, so the download starts and the cap on what is held in
    // memory has to catch the 4000.
    ImapStandinMessage lying = mail_message(1, {file_part(QStringLiteral("big.pdf"), QByteArray(4000, 'x'))});
    lying.size = 10;
    ImapStandin& server = serve({lying, mail_message(2, {file_part(QStringLiteral("ok.pdf"), "ok")})});
    ImapLimits small = imap_limits();
    small.literal_cap = 2000;
    set_imap_limits(small);
    EmailConfig cfg = config_for(server);
    const FetchOutcome out = fetch_new(clerk(), cfg, staging());
    // Message 2 can arrive only if the oversized reply was read to its end; bytes left on the
    // connection would be taken for the answer to the next command.
    EXPECT_EQ(staged_names(out), QStringList{QStringLiteral("u2_ok.pdf")});
    ASSERT_EQ(out.passed.size(), 1);
    EXPECT_EQ(out.passed[0].uid, 1);
    EXPECT_EQ(cfg.last_uid, 2);
}

TEST_F(FetchTest, FailuresLeaveTheCursorAndSayWhy)
{
    ImapStandinOptions o;
    ImapStandin server(o);
    struct Case {
        const char* name;
        std::function<void(EmailConfig&)> setup;
        // Compared as the whole text in this test, despite the name.
        QString starts;
    };
    // A host of blanks counts as none. The folder with a line break would end the EXAMINE line
    // early, and the server would read the rest as a command of its own.
    const Case cases[] = {
        {"no host", [](EmailConfig& c) { c.host = QStringLiteral("  "); }, QStringLiteral("No IMAP host set.")},
        {"wrong password", [](EmailConfig& c) { c.password = QStringLiteral("nope"); },
         QStringLiteral("Login failed: [AUTHENTICATIONFAILED] Invalid credentials. If this is Gmail/Yahoo/Outlook, use an "
                        "app-password (not your normal password) and enable IMAP.")},
        {"missing folder", [](EmailConfig& c) { c.folder = QStringLiteral("Bills"); }, QStringLiteral("Folder 'Bills' not found.")},
        {"line break in folder", [](EmailConfig& c) { c.folder = QStringLiteral("INBOX\r\nA2 DELETE INBOX"); },
         QStringLiteral("The folder name must not contain line breaks.")},
    };
    trust(server);
    for (const Case& c : cases) {
        EmailConfig cfg = config_for(server);
        // A real cursor is placed first, so that a failure that reset or moved it would show in
        // the comparison below.
        place_cursor(cfg, 4);
        c.setup(cfg);
        const EmailConfig before = cfg;
        EXPECT_EQ(user_error_of([&] { fetch_new(clerk(), cfg, staging()); }), c.starts) << c.name;
        EXPECT_EQ(cfg, before) << c.name;
    }
    // No part of the folder name may have reached the server as a command.
    EXPECT_EQ(server.commands().filter(QStringLiteral("DELETE")), QStringList());
    EXPECT_EQ(server.commands().last(), QStringLiteral("LOGOUT")) << "a missing folder still logs out";

    // Unreachable: a closed port, or a certificate nobody vouches for.
    EmailConfig closed = config_for(server);
    {
        // Lives just long enough to be given a port. Leaving the block closes it, so the port kept
        // in `closed` has no listener.
        ImapStandin gone;
        closed.port = gone.port();
    }
    EXPECT_TRUE(user_error_of([&] { fetch_new(clerk(), closed, staging()); })
                    .startsWith(QStringLiteral("Could not reach 127.0.0.1:%1: ").arg(closed.port)));
    closed.port = 0; // reaches for 993, and says the port as configured
    EXPECT_TRUE(user_error_of([&] { fetch_new(clerk(), closed, staging()); })
                    .startsWith(QStringLiteral("Could not reach 127.0.0.1:0: ")));
    set_imap_limits(ImapLimits{});
    EmailConfig untrusted = config_for(server);
    EXPECT_TRUE(user_error_of([&] { fetch_new(clerk(), untrusted, staging()); }).startsWith(QStringLiteral("Could not reach")));
}

// A server that falls silent ends the check at the time-out (settable), at
// the connection or during a command.
TEST_F(FetchTest, ASilentServerEndsTheCheck)
{
    struct Case {
        const char* name;
        ImapStandinOptions options;
        QString starts;
    };
    ImapStandinOptions stall_search;
    // The server takes the search and never answers, so the limit on a command applies.
    stall_search.stall_on = {QStringLiteral("UID SEARCH")};
    ImapStandinOptions silent_tls;
    // The TCP connection opens but the TLS handshake gets no reply, so the limit on connecting
    // applies and the message is the one for an unreachable server.
    silent_tls.silent_tls = true;
    const Case cases[] = {
        {"command", stall_search, QStringLiteral("The mail server did not answer for 1 seconds.")},
        {"connection", silent_tls, QStringLiteral("Could not reach 127.0.0.1:")},
    };
    for (const Case& c : cases) {
        // The silence passes on the test's clock, once the server has gone
        // quiet, as the check looks at the time.
        TestClock clock;
        ImapStandin server(c.options);
        trust(server, 1000, 1000);
        EmailConfig cfg = config_for(server);
        const EmailConfig before = cfg;
        // Written by the test's thread and read by the helper thread, hence atomic. It also frees
        // the helper if the check ends before the server goes quiet.
        std::atomic<bool> over{false};
        // Tells when the stage under test has begun. With no command to stall on, an open session
        // is enough; otherwise the stalled command must have arrived. Letting time pass sooner
        // could expire an earlier stage and give the wrong message.
        const auto quiet = [&] {
            if (server.sessions() == 0)
                return false;
            if (c.options.stall_on.isEmpty())
                return true;
            const QStringList seen = server.commands();
            return std::any_of(seen.begin(), seen.end(),
                               [&](const QString& cmd) { return cmd.startsWith(c.options.stall_on.first()); });
        };
        std::thread silence([&] {
            while (!over && !quiet())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Offers 4000 ms against limits of 1000 ms, and stops as soon as the check is over.
            clock.pass(std::chrono::milliseconds(4000), [&] { return over.load(); });
        });
        const QString why = user_error_of([&] { fetch_new(clerk(), cfg, staging()); });
        // Must come before the join: the helper loops until it sees this flag or the quiet, and
        // would otherwise keep the join waiting.
        over = true;
        silence.join();
        EXPECT_TRUE(why.startsWith(c.starts)) << c.name << ": " << why.toStdString();
        // Less than the full 4000 ms means the check gave up while time was still passing, not
        // after it had run out.
        EXPECT_LT(clock.elapsed_ms(), 4000) << c.name;
        EXPECT_EQ(cfg, before) << c.name;
    }
}

// A server that drips its reply two bytes at a time never falls silent, but
// the reply and the whole check still end at their deadlines. They are
// measured here on a clock that leaps ahead once the dripping message is
// asked for, so the verdict does not hang on how fast the machine is. What
// the check finished is kept and the cursor stops there; a message whose own
// reply ran too long is passed, so it holds up no later mail.
TEST_F(FetchTest, ADrippingServerIsCutAtTheDeadlines)
{
    using std::chrono::minutes;
    // Keeps the real deadlines at hand, so the cases run against the values the program uses.
    const ImapLimits defaults;
    // A leap of 4 minutes passes the 3 for one reply but not the 10 for the check: message 2 is to
    // blame, is passed, and 1 message is left. A leap of 11 minutes passes both, and the check's
    // own limit decides: message 2 is not blamed, the cursor stays at 1, and 2 are left.
    const struct {
        const char* name;
        minutes leap;
        qint64 cursor;
        QList<qint64> passed;
        QString note;
    } cases[] = {
        {"the reply of one command", minutes(4), 2, {2},
         QStringLiteral("1 new message(s) were left for the next check: the mail server did not send a message within 180 "
                        "seconds.")},
        {"the whole check", minutes(11), 1, {},
         QStringLiteral("2 new message(s) were left for the next check: the check reached its time limit of 600 seconds.")},
    };
    // The leaps prove something only while 3 < 4 < 10 < 11 holds. If a default changes, this stops
    // the test instead of letting it check the wrong deadline.
    ASSERT_EQ(defaults.command_deadline, minutes(3));
    ASSERT_EQ(defaults.session_deadline, minutes(10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImapStandinMessage dripping = mail_message(2, {file_part(QStringLiteral("slow.pdf"), QByteArray(4000, 's'))});
        dripping.drip_ms = 20; // a minute to send it all
        ImapStandin& server = serve({mail_message(1, {file_part(QStringLiteral("a.pdf"), "a")}), dripping,
                                     mail_message(3, {file_part(QStringLiteral("c.pdf"), "c")})});
        ImapLimits l = imap_limits();
        l.command = std::chrono::seconds(30); // the drip never falls silent this long
        l.command_deadline = defaults.command_deadline;
        l.session_deadline = defaults.session_deadline;
        // Looks at the server's log on each reading: real time until message 2 is asked for, real
        // time plus the leap from then on. Message 1 is therefore always finished before the leap.
        l.clock = [&server, leap = c.leap] {
            const bool asked = server.commands().contains(QStringLiteral("UID FETCH 2 (RFC822)"));
            return std::chrono::steady_clock::now() + (asked ? leap : minutes(0));
        };
        set_imap_limits(l);
        QDir(staging()).removeRecursively();
        EmailConfig cfg = config_for(server);

        LogCapture log;
        const FetchOutcome out = fetch_new(clerk(), cfg, staging());
        EXPECT_EQ(staged_names(out), QStringList{QStringLiteral("u1_a.pdf")});
        QList<qint64> passed;
        for (const PassedMessage& p : out.passed)
            passed << p.uid;
        EXPECT_EQ(passed, c.passed);
        EXPECT_EQ(cfg.last_uid, c.cursor);
        // With UIDs 1 to 3, what lies beyond the cursor is 3 less the cursor: 1 in the first case,
        // 2 in the second.
        EXPECT_EQ(out.left, int(3 - c.cursor));
        EXPECT_EQ(out.notes, QStringList{c.note});
        EXPECT_TRUE(log.all().contains(QStringLiteral("left for the next check")));
        // Holds in both cases. Once a reply is cut short the connection is in the middle of it and
        // cannot carry another command, so even the first case ends the session.
        EXPECT_FALSE(server.commands().contains(QStringLiteral("UID FETCH 3 (RFC822)")));
    }
}

// Nothing gained before the deadline: the check fails and keeps its cursor.
TEST_F(FetchTest, ACheckCutBeforeAnyMessageKeepsItsCursor)
{
    ImapStandinMessage dripping = mail_message(5, {file_part(QStringLiteral("slow.pdf"), QByteArray(4000, 's'))});
    dripping.drip_ms = 20;
    ImapStandin& server = serve({dripping});
    ImapLimits l = imap_limits();
    l.command = std::chrono::seconds(30);
    // An hour is beyond the limit of the reply and that of the whole check, so the check's limit
    // decides and message 5 is not passed over.
    l.clock = [&server] {
        const bool asked = server.commands().contains(QStringLiteral("UID FETCH 5 (RFC822)"));
        return std::chrono::steady_clock::now() + (asked ? std::chrono::hours(1) : std::chrono::hours(0));
    };
    set_imap_limits(l);
    EmailConfig cfg = config_for(server);
    const EmailConfig before = cfg;
    // Returns an outcome rather than raising a user error, with the message counted as left.
    const FetchOutcome out = fetch_new(clerk(), cfg, staging());
    EXPECT_TRUE(out.saved.isEmpty());
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(cfg, before) << "a first check cut short still looks two weeks back next time";
}

// One message may bring 50 attachments and one check 500: the rest of a
// message is left in the mailbox and said so; a check stops before the
// message that would take it past its cap, and the next check takes that.
TEST_F(FetchTest, AttachmentsAreCappedPerMessageAndPerCheck)
{
    // Numbers from 1, so `scan-50.pdf` is the fiftieth file and the last one taken, and gives each
    // file its own content.
    const auto files = [](const QString& stem, int n) {
        QList<StandinAttachment> parts;
        for (int i = 1; i <= n; ++i)
            parts << file_part(QStringLiteral("%1-%2.pdf").arg(stem).arg(i), "%PDF-1.4 " + stem.toLatin1() + QByteArray::number(i));
        return parts;
    };
    // Ten files over the limit for one message, 60 in all.
    QList<ImapStandinMessage> messages{mail_message(1, files(QStringLiteral("scan"), MAX_ATTACHMENTS_PER_MESSAGE + 10), 0,
                                                    QStringLiteral("Scans"))};
    // 500 / 50 = 10. Message 1 gives 50 of its 60 and messages 2 to 10 give 50 each, which fills
    // the check exactly; message 11 is the one left over.
    const int full = MAX_ATTACHMENTS_PER_CHECK / MAX_ATTACHMENTS_PER_MESSAGE; // messages that fill a check
    for (int uid = 2; uid <= full + 1; ++uid)
        messages << mail_message(uid, files(QStringLiteral("m%1").arg(uid), MAX_ATTACHMENTS_PER_MESSAGE));
    ImapStandin& server = serve(messages);
    EmailConfig cfg = config_for(server);

    LogCapture log;
    FetchOutcome out = fetch_new(clerk(), cfg, staging());
    EXPECT_EQ(out.saved.size(), MAX_ATTACHMENTS_PER_CHECK);
    // The left message is not counted as read, and the cursor stops just before it at 10. Taking
    // part of it would lose the rest, because the cursor moves by whole messages.
    EXPECT_EQ(out.scanned, full);
    EXPECT_EQ(cfg.last_uid, full);
    EXPECT_EQ(out.left, 1);
    EXPECT_EQ(out.notes,
              QStringList({QStringLiteral("The message \"Scans\" has 60 attachments: the first 50 were taken, the other 10 "
                                          "left in the mailbox."),
                           QStringLiteral("1 new message(s) were left for the next check: the check reached its limit of "
                                          "500 attachments.")}));
    EXPECT_TRUE(staged_names(out).contains(QStringLiteral("u1_scan-50.pdf")));
    EXPECT_FALSE(staged_names(out).contains(QStringLiteral("u1_scan-51.pdf")));
    EXPECT_EQ(file_names_in(staging()).size(), 2 * MAX_ATTACHMENTS_PER_CHECK) << "each file and its details";
    EXPECT_FALSE(log.all().contains(QStringLiteral("Scans"))) << "no personal details in the log";

    // Only message 11 is new. The ten surplus files of message 1 do not come back, because the
    // cursor is past it; that is why the first check has to mention them.
    out = fetch_new(clerk(), cfg, staging());
    EXPECT_EQ(out.saved.size(), MAX_ATTACHMENTS_PER_MESSAGE);
    EXPECT_EQ(cfg.last_uid, full + 1);
    EXPECT_EQ(out.left, 0);
    // Exactly 50 attachments is within the limit, so no note is due.
    EXPECT_TRUE(out.notes.isEmpty());
}

// Staged files and their details are the user's alone, as the company file is.
TEST_F(FetchTest, StagedFilesAreTheUsersAlone)
{
    ImapStandin& server = serve({mail_message(1, {file_part(QStringLiteral("a.pdf"), "a"), file_part(QStringLiteral("b.csv"), "b")})});
    EmailConfig cfg = config_for(server);
    ASSERT_EQ(fetch_new(clerk(), cfg, staging()).saved.size(), 2);
    const QStringList names = file_names_in(staging());
    // Two attachments and a details file for each, so the checks below cover both kinds.
    ASSERT_EQ(names.size(), 4);
    for (const QString& name : names) {
        const QString path = QDir(staging()).filePath(name);
        // No permission at all for anyone but the owner; the next check makes sure the owner can
        // still read the file.
        EXPECT_EQ(others_may(path), QFileDevice::Permissions()) << name.toStdString();
        EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner) << name.toStdString();
    }
}

TEST_F(FetchTest, ARefusedSearchFindsNothing)
{
    ImapStandinOptions o;
    // A NO to the search is taken as an empty result, not as an error for the user. The cursor
    // must stay put, or the message that is really there would be skipped later.
    o.replies = {{QStringLiteral("UID SEARCH"), QStringLiteral("NO [UNAVAILABLE] try later")}};
    ImapStandin& server = serve({mail_message(1, {file_part(QStringLiteral("a.pdf"), "a")})}, o);
    EmailConfig cfg = config_for(server);
    place_cursor(cfg, 0);
    const EmailConfig before = cfg;
    const FetchOutcome out = fetch_new(clerk(), cfg, staging());
    EXPECT_EQ(out.scanned, 0);
    EXPECT_TRUE(out.saved.isEmpty());
    EXPECT_EQ(cfg, before);
}

// The folder goes out as a quoted string; a password outside ASCII as a literal.
TEST_F(FetchTest, FolderAndPasswordAreSentAsStrings)
{
    ImapStandinFolder folder;
    // Holds both characters that need escaping inside an IMAP quoted string, the quote and the
    // backslash.
    folder.name = QStringLiteral("Bills \"2026\" \\ paid");
    folder.messages = {mail_message(1, {file_part(QStringLiteral("a.pdf"), "a")})};
    ImapStandinOptions o;
    o.password = QString::fromUtf8("pässwort \"x\"");
    // Replaces the whole list, so this folder becomes the first one, the one `serve` fills.
    o.folders = {folder};
    ImapStandin& server = serve(folder.messages, o);
    EmailConfig cfg = config_for(server, folder.name);
    cfg.password = o.password;
    EXPECT_EQ(fetch_new(clerk(), cfg, staging()).saved.size(), 1);
    EXPECT_TRUE(server.commands().contains(QStringLiteral("EXAMINE \"Bills \\\"2026\\\" \\\\ paid\"")));
}

TEST_F(FetchTest, CheckingNeedsThePermissionToEditAccounts)
{
    ImapStandin server;
    trust(server);
    EmailConfig cfg = config_for(server);
    EXPECT_TRUE(user_error_of([&] { fetch_new(inbox_clerk(user, false), cfg, staging()); })
                    .startsWith(QStringLiteral("You do not have permission")));
    // The permission is checked before connecting, so no session was ever opened.
    EXPECT_EQ(server.sessions(), 0);
}

TEST_F(FetchTest, ConnectionTestAndFolderList)
{
    ImapStandinOptions o;
    // F01 to F14, together with INBOX, make 15 folders, more than the message about a missing
    // folder will list.
    for (int i = 1; i <= 14; ++i) {
        ImapStandinFolder f;
        f.name = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
        o.folders << f;
    }
    ImapStandin server(o);
    trust(server);
    EXPECT_EQ(test_connection(config_for(server)),
              std::make_pair(true, QStringLiteral("Connected. Folder 'INBOX' is reachable.")));
    const auto [ok, text] = test_connection(config_for(server, QStringLiteral("Bills")));
    EXPECT_FALSE(ok);
    // The text stops after twelve names, INBOX and F01 to F11, while `list_folders` below returns
    // all 15.
    EXPECT_EQ(text, QStringLiteral("Folder 'Bills' not found.  Available: INBOX, F01, F02, F03, F04, F05, F06, F07, F08, "
                                   "F09, F10, F11"));
    EmailConfig no_host = config_for(server);
    no_host.host.clear();
    EXPECT_EQ(test_connection(no_host), std::make_pair(false, QStringLiteral("No IMAP host set.")));
    // Two of the three calls reached the server and each said goodbye, including the one whose
    // folder was missing. The one without a host never connected.
    EXPECT_EQ(server.commands().filter(QStringLiteral("LOGOUT")).size(), 2);

    EXPECT_EQ(list_folders(config_for(server)).size(), 15);
    EmailConfig wrong = config_for(server);
    wrong.password = QStringLiteral("nope");
    // A failed login gives an empty list here and not an error, so a caller cannot tell the two
    // apart from the result.
    EXPECT_EQ(list_folders(wrong), QStringList());
}

// The program trusts its own roots for a server on this computer only, so the
// stand-in can be tried by hand; the limits are the ones asked for.
TEST_F(FetchTest, AServerOnThisComputerMayBeTrustedByHand)
{
    ImapStandin& server = serve({mail_message(1, {file_part(QStringLiteral("a.pdf"), "a")})});
    // Drops the CA that `serve` had just made trusted, so the first check below must fail and the
    // second can succeed only through the environment variable.
    set_imap_limits(ImapLimits{});
    EXPECT_EQ(imap_limits().connect, std::chrono::seconds(20));
    EXPECT_EQ(imap_limits().command, std::chrono::seconds(60));
    EmailConfig cfg = config_for(server);
    EXPECT_TRUE(user_error_of([&] { fetch_new(clerk(), cfg, staging()); }).startsWith(QStringLiteral("Could not reach")));
    qputenv(LOOPBACK_CA_ENV, server.ca_file().toUtf8());
    cfg.host = QStringLiteral("localhost");
    EXPECT_EQ(fetch_new(clerk(), cfg, staging()).saved.size(), 1);
    // The variable belongs to the whole process, so it is removed again to keep later tests from
    // trusting this CA.
    qunsetenv(LOOPBACK_CA_ENV);
}

// The stand-in's guard: a command that would change the mailbox fails the
// running test.
TEST_F(FetchTest, TheStandInFailsATestOnACommandThatChangesTheMailbox)
{
    ImapStandin& server = serve({});
    // The gtest macro below runs its statement inside a static function, which cannot see the
    // test's local variables; a static pointer is the way to hand it the connection.
    static ImapConnection* conn = nullptr;
    ImapConnection c(QStringLiteral("127.0.0.1"), server.port(), imap_limits());
    c.open();
    conn = &c;
    // Logs in first, so that the refusal below is about the command and not about a missing login.
    EXPECT_TRUE(c.run({ImapArg::atom("LOGIN"), ImapArg::string(QStringLiteral("books@example.org")),
                       ImapArg::string(QStringLiteral("app pass 1"))})
                    .ok());
    // SELECT opens a folder for writing, where EXAMINE opens it read-only. The macro wants exactly
    // one failure with this text, on whichever thread it is raised, so the inner check that the
    // command was refused has to hold as well.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        EXPECT_FALSE(conn->run({ImapArg::atom("SELECT"), ImapArg::quoted(QStringLiteral("INBOX"))}).ok()),
        "changes the mailbox");
    // The static pointer outlives `c`, so it is cleared before the connection goes.
    conn = nullptr;
    c.logout();
}

TEST(MailNames, SafeFileNames)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Blanks and dots are stripped at both ends, and a name with nothing left becomes
    // `attachment.pdf`. Nine characters each turn into an underscore, while CR and LF each turn
    // into a blank, hence two blanks. The `c` in the last result is written `\x63` because a plain
    // `c` would be read as another digit of the hex escape before it.
    const Case cases[] = {
        {"bill.pdf", "bill.pdf"},       {"  ..bill.pdf.. ", "bill.pdf"}, {"...", "attachment.pdf"},
        {"", "attachment.pdf"},         {"a<b>c:d\"e/f\\g|h?i*j.pdf", "a_b_c_d_e_f_g_h_i_j.pdf"},
        {"two\r\nlines.txt", "two  lines.txt"}, {"=?utf-8?q?R=C3=A9cu.pdf?=", "R\xc3\xa9\x63u.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safe_filename(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // An empty answer means the name is usable. A NUL character is refused, as a line break is in
    // the failure test above.
    EXPECT_EQ(folder_problem(QStringLiteral("Invoices")), QString());
    EXPECT_FALSE(folder_problem(QString(QChar(0))).isEmpty());
}

} // namespace inbox
