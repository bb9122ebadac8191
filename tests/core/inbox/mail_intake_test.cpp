#include "core/inbox/mail_intake.h"

#include "core/inbox/email_fetcher.h"
#include "tests/core/inbox/inbox_fixture.h"
#include "tests/support/imap_standin.h"
#include "tests/support/log_capture.h"

// Inside the namespace rather than using it: files compiled together in one
// batch must not see these names.
namespace inbox {

namespace {

// The uid also goes into the subject, so message 4 is "Invoice 4" and can be recognised later in
// the document's details and stored name.
ImapStandinMessage intake_message(qint64 uid, const QString& name, const QByteArray& content)
{
    StandinAttachment a;
    a.file_name = name;
    a.content = content;
    ImapStandinMessage m;
    m.uid = uid;
    m.raw = standin_mail(QStringLiteral("Kestrel Traders <k@kestrel.in>"), QStringLiteral("Invoice %1").arg(uid),
                         QStringLiteral("Fri, 05 Jun 2026 10:00:00 +0530"), {a});
    return m;
}

class IntakeTest : public InboxTest {
protected:
    ImapStandinFolder folder_of(const QList<ImapStandinMessage>& messages)
    {
        ImapStandinFolder f;
        f.messages = messages;
        return f;
    }

    // The company's mailbox saved in its settings, pointing at `server`.
    EmailConfig connect_mailbox(const ImapStandin& server)
    {
        ImapLimits l;
        l.connect = std::chrono::milliseconds(2000);
        l.command = std::chrono::milliseconds(1000);
        l.ca_file = server.ca_file();
        set_imap_limits(l);
        EmailConfig c;
        c.email = QStringLiteral("books@example.org");
        c.password = QStringLiteral("app pass 1");
        c.host = QStringLiteral("127.0.0.1");
        c.port = server.port();
        save_config(db.slug(), c);
        // Loaded back rather than returning c, so the tests start from what a real check would
        // read from the settings.
        return load_config(db.slug());
    }
};

} // namespace

TEST_F(IntakeTest, ACheckTakesTheStagedFilesInThenStoresTheCursor)
{
    ImapStandinOptions o;
    // The uids leave a gap on purpose: the cursor must end at 6, the highest uid, not at 2, the
    // number of messages.
    o.folders = {folder_of({intake_message(4, QStringLiteral("bill.pdf"), "bill"), intake_message(6, QStringLiteral("sheet.csv"), "a,b")})};
    ImapStandin server(o);
    DocInbox box = make_inbox();
    EmailConfig cfg = connect_mailbox(server);

    fetch_new(box.actor(), cfg, box.mail_staging_dir());
    // Needs the same cfg that fetch_new was given, because the new cursor is in it.
    const MailIntakeResult r = finish_mail_check(box, cfg);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(file_names_in(box.mail_staging_dir()), QStringList()) << "the files and their details are gone";

    const QList<InboxDocument> docs = box.list();
    ASSERT_EQ(docs.size(), 2);
    // Message 4 comes last here, so the list runs from the newest document to the oldest.
    const InboxDocument& bill = docs.last();
    EXPECT_EQ(bill.source, QStringLiteral("EMAIL"));
    EXPECT_EQ(bill.orig_name, QStringLiteral("u4_bill.pdf"));
    // Compared as text, so member order and spacing count. The mail's long date header is reduced
    // to the day.
    EXPECT_EQ(bill.email_meta.value_or(QString()), QStringLiteral(R"({"from": "k@kestrel.in", "from_name": "Kestrel Traders", )"
                                                       R"("subject": "Invoice 4", "date": "2026-06-05"})"));
    EXPECT_TRUE(bill.stored_name.endsWith(QStringLiteral(" Kestrel Traders Invoice 4.pdf")));

    const EmailConfig stored = load_config(db.slug());
    EXPECT_EQ(stored.last_uid, 6);
    EXPECT_TRUE(stored.cursor_belongs(1));
    EXPECT_EQ(stored.password, QStringLiteral("app pass 1"));
}

// A check that fails part-way leaves its staged files and the cursor; the
// next check fetches the same messages again, takes the left files in with
// their details, and the repeated content is absorbed by its hash.
TEST_F(IntakeTest, FilesAFailedCheckLeftAreTakenInOnce)
{
    // Message 1 arrives whole and message 2 stalls until the command limit, so the failed check
    // leaves exactly one finished file behind.
    ImapStandinMessage stalls = intake_message(2, QStringLiteral("b.pdf"), "b");
    stalls.stall_fetch = true;
    ImapStandinOptions o;
    o.folders = {folder_of({intake_message(1, QStringLiteral("a.pdf"), "a"), stalls})};
    ImapStandin server(o);
    DocInbox box = make_inbox();
    EmailConfig cfg = connect_mailbox(server);

    // A copy goes into the failing check, so cfg keeps the old values to compare with.
    EmailConfig first = cfg;
    EXPECT_ANY_THROW(fetch_new(box.actor(), first, box.mail_staging_dir()));
    EXPECT_EQ(first, cfg) << "the cursor stays";
    EXPECT_EQ(file_names_in(box.mail_staging_dir()), QStringList({QStringLiteral("u1_a.pdf"), QStringLiteral("u1_a.pdf.meta")}));

    server.set_folder(folder_of({intake_message(1, QStringLiteral("a.pdf"), "a"), intake_message(2, QStringLiteral("b.pdf"), "b")}));
    EmailConfig second = load_config(db.slug());
    const FetchOutcome out = fetch_new(box.actor(), second, box.mail_staging_dir());
    // The stored cursor never moved, so message 1 is fetched again. With the file left earlier
    // there are two copies of "a", yet only two documents are added.
    EXPECT_EQ(out.saved.size(), 2);
    const MailIntakeResult r = finish_mail_check(box, second);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(box.list().size(), 2);
    EXPECT_EQ(file_names_in(box.mail_staging_dir()), QStringList());
    for (const InboxDocument& doc : box.list())
        EXPECT_EQ(doc.source, QStringLiteral("EMAIL"));
    EXPECT_EQ(load_config(db.slug()).last_uid, 2);
}

// The files are taken in before the cursor is stored: when the cursor cannot
// be stored the documents are in the inbox all the same.
TEST_F(IntakeTest, StagedFilesAreTakenInBeforeTheCursorIsStored)
{
    ImapStandinOptions o;
    o.folders = {folder_of({intake_message(1, QStringLiteral("a.pdf"), "a")})};
    ImapStandin server(o);
    DocInbox box = make_inbox();
    EmailConfig cfg = connect_mailbox(server);
    fetch_new(box.actor(), cfg, box.mail_staging_dir());

    // Damaged after the fetch and before the finish, so that storing the cursor is the step that
    // fails.
    QFile settings(settings_path());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("{ damaged");
    settings.close();
    EXPECT_FALSE(user_error_of([&] { finish_mail_check(box, cfg); }).isEmpty());
    EXPECT_EQ(box.list().size(), 1);
}

TEST_F(IntakeTest, AFileThatCannotBeTakenInStaysStaged)
{
    DocInbox box = make_inbox();
    const QString staged = box.mail_staging_dir();
    write_aged(staged + QStringLiteral("/u1_a.pdf"), "a");
    // Only u1 gets a details file; u2 has none and is still taken in.
    write_staged_meta(staged + QStringLiteral("/u1_a.pdf"), {QStringLiteral("a@x.in"), QString(), QStringLiteral("A"), QString()});
    write_aged(staged + QStringLiteral("/u2_b.pdf"), "b");
    // The .part file counts neither as added nor as failed and stays where it is.
    write_aged(staged + QStringLiteral("/u3_c.pdf.part"), "still being written");
    // The trigger refuses the insert for this one name, so u1 fails while u2 goes through in the
    // same run.
    db.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_u1 BEFORE INSERT ON inbox_documents "
                              "WHEN NEW.orig_name = 'u1_a.pdf' BEGIN SELECT RAISE(ABORT, 'no room'); END"));

    LogCapture log;
    const MailIntakeResult r = take_in_staged(box);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.failed, 1);
    // The refused file keeps its details file beside it, so a later run can still take it in with
    // its sender.
    EXPECT_EQ(file_names_in(staged),
              QStringList({QStringLiteral("u1_a.pdf"), QStringLiteral("u1_a.pdf.meta"), QStringLiteral("u3_c.pdf.part")}));
    EXPECT_TRUE(log.all().contains(QStringLiteral("was not taken in")));

    EXPECT_TRUE(user_error_of([&] {
                    // Made inside the lambda so that a refusal is caught whether it comes from
                    // building the inbox or from the intake.
                    DocInbox nobody = make_inbox(false);
                    take_in_staged(nobody);
                }).startsWith(QStringLiteral("You do not have permission")));
}

} // namespace inbox
