// The SMTP sender against the local stand-in: implicit TLS and STARTTLS with a
// certificate made for the test, the message as it arrives, refusals and a
// dropped connection.

#include "app/services/messaging/smtp_sender.h"
#include "core/platform/errors.h"
#include "tests/support/smtp_standin.h"
#include "tests/support/test_env.h"

#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/qstring_print.h"

namespace {

class SmtpSenderTest : public TempEnvTest {
protected:
    void TearDown() override { SMTPSender::set_test_ca_file(QString()); }

    // A stand-in with these options and a sender configured for it.
    SmtpConfig start(SmtpStandinOptions o = {})
    {
        // The server has to exist first: its CA file and its port are read from it below.
        server = std::make_unique<SmtpStandin>(o);
        SMTPSender::set_test_ca_file(server->ca_file());
        SmtpConfig c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = server->port();
        // With implicit TLS off, the sender is expected to upgrade the connection through STARTTLS
        // instead.
        c.use_ssl = o.implicit_tls;
        // User and password come from the server's own options, so a login succeeds unless a test
        // changes the returned copy.
        c.user = o.user;
        c.password = o.password;
        return c;
    }

    // Returns the part before the first blank line. The line break that ends the last header is
    // cut off with it.
    QString headers_of(int i = 0) const
    {
        const QByteArray data = server->messages().at(i).data;
        return QString::fromUtf8(data.left(data.indexOf("\r\n\r\n")));
    }

    std::unique_ptr<SmtpStandin> server;
};

// No open() is called: the first send() connects and logs in, and the second reuses that session.
// The null body of the second message is accepted.
TEST_F(SmtpSenderTest, ImplicitTlsDeliversOneMessagePerSendOverOneLogin)
{
    SmtpConfig cfg = start();
    SMTPSender sender(cfg);
    sender.send(QStringLiteral("a@example.com"), QStringLiteral("Water cut"), QStringLiteral("Line one\nLine two"));
    sender.send(QStringLiteral("b@example.com"), QStringLiteral("Water cut"), QString());
    sender.close();

    ASSERT_EQ(server->messages().size(), 2);
    EXPECT_EQ(server->sessions(), 1);
    EXPECT_EQ(server->logins(), 1);
    const SmtpStandinMessage m = server->messages().at(0);
    // No from_email is set, so the login name serves as the envelope sender.
    EXPECT_EQ(m.mail_from, cfg.user);
    EXPECT_EQ(m.rcpt_to, QStringList{QStringLiteral("a@example.com")});
    // Subject, From, To in that order; no Date or Message-ID of our own.
    const QString h = headers_of();
    EXPECT_LT(h.indexOf(QLatin1String("Subject: Water cut")), h.indexOf(QLatin1String("From: ")));
    EXPECT_LT(h.indexOf(QLatin1String("From: ")), h.indexOf(QLatin1String("To: a@example.com")));
    EXPECT_TRUE(h.contains(QLatin1String("From: mailer@example.org\r\n")));
    EXPECT_FALSE(h.contains(QLatin1String("Date:"), Qt::CaseInsensitive));
    EXPECT_FALSE(h.contains(QLatin1String("Message-Id:"), Qt::CaseInsensitive));
    EXPECT_TRUE(h.contains(QLatin1String("text/plain"))) << h.toStdString();
    // The bare \n given to send() must arrive as \r\n, the line ending SMTP uses; the second
    // alternative allows for text after the body.
    EXPECT_TRUE(m.data.endsWith("Line one\r\nLine two\r\n") || m.data.contains("Line one\r\nLine two"));
    // Every command after the greeting went over TLS; QUIT ended the session.
    for (const QString& c : server->commands())
        EXPECT_TRUE(c.startsWith(QLatin1String("1:tls:"))) << c.toStdString();
    EXPECT_TRUE(server->commands().last().endsWith(QLatin1String("QUIT")));
}

// Recorded commands start with the session number, followed by "tls:" once the connection is
// encrypted. STARTTLS itself therefore appears as "1:STARTTLS", while AUTH and MAIL must carry
// "1:tls:".
TEST_F(SmtpSenderTest, StartTlsComesBeforeTheLogin)
{
    SmtpStandinOptions o;
    o.implicit_tls = false;
    SMTPSender sender(start(o));
    sender.open();
    sender.send(QStringLiteral("a@example.com"), QStringLiteral("Hi"), QStringLiteral("Body"));
    sender.close();

    const QStringList cmds = server->commands();
    const qsizetype starttls = cmds.indexOf(QStringLiteral("1:STARTTLS"));
    // Without this check the loop below would not show that an upgrade took place.
    ASSERT_GE(starttls, 0) << cmds.join(QLatin1Char('|')).toStdString();
    for (const QString& c : cmds) {
        if (c.contains(QLatin1String("AUTH")) || c.contains(QLatin1String("MAIL"))) {
            EXPECT_TRUE(c.startsWith(QLatin1String("1:tls:"))) << c.toStdString();
        }
    }
    EXPECT_EQ(server->messages().size(), 1);
}

// When encryption is required but not offered, open() must fail instead of going on in plain text,
// and must leave the sender closed.
TEST_F(SmtpSenderTest, NoStartTlsOnOfferMeansNoLoginAndNoMessage)
{
    SmtpStandinOptions o;
    o.implicit_tls = false;
    o.offer_starttls = false; // the stand-in still offers AUTH in the clear
    SMTPSender sender(start(o));
    const QString err = user_error_of([&] { sender.open(); });
    EXPECT_TRUE(err.startsWith(QLatin1String("SMTP: "))) << err.toStdString();
    EXPECT_FALSE(sender.is_open());
    for (const QString& c : server->commands())
        EXPECT_FALSE(c.contains(QLatin1String("AUTH"))) << c.toStdString();
    // Failed logins are counted too, so zero means the credentials were not even tried.
    EXPECT_EQ(server->logins() + server->failed_logins(), 0);
}

TEST_F(SmtpSenderTest, AnUntrustedCertificateIsRefused)
{
    SmtpConfig cfg = start();
    SMTPSender::set_test_ca_file(QString()); // back to the system roots
    SMTPSender sender(cfg);
    EXPECT_TRUE(user_error_of([&] { sender.open(); }).startsWith(QLatin1String("SMTP: ")));
    EXPECT_EQ(server->logins() + server->failed_logins(), 0);
    EXPECT_TRUE(server->messages().isEmpty());
}

TEST_F(SmtpSenderTest, ACertificateForAnotherHostIsRefused)
{
    SmtpStandinOptions o;
    o.cert_san = QStringLiteral("DNS:mail.example.org"); // signed by the trusted CA, but not for 127.0.0.1
    SMTPSender sender(start(o));
    EXPECT_TRUE(user_error_of([&] { sender.open(); }).startsWith(QLatin1String("SMTP: ")));
    EXPECT_EQ(server->logins() + server->failed_logins(), 0);
}

TEST_F(SmtpSenderTest, AWrongPasswordFailsWithTheServersReplyAndNoSecret)
{
    SmtpConfig cfg = start();
    // Changes the client's copy alone; the server still expects the password from its options.
    cfg.password = QStringLiteral("wrong-and-secret");
    SMTPSender sender(cfg);
    const QString err = user_error_of([&] { sender.open(); });
    // 535 is the SMTP reply code for rejected credentials. The server's reply must reach the user,
    // but the password must not.
    EXPECT_TRUE(err.contains(QLatin1String("535"))) << err.toStdString();
    EXPECT_FALSE(err.contains(cfg.password));
    EXPECT_EQ(server->failed_logins(), 1);
    // Closing after a failed login, and then closing again, must not throw: an exception here
    // would fail the test.
    sender.close();
    sender.close();
}

TEST_F(SmtpSenderTest, MissingSettingsAreRefusedBeforeAnyConnection)
{
    SmtpConfig cfg = start();
    // Goes through pointers to members, blanking one setting per round while the other two stay
    // filled. One missing value is enough to get the full sentence that names all three.
    for (QString SmtpConfig::*field : {&SmtpConfig::host, &SmtpConfig::user, &SmtpConfig::password}) {
        SmtpConfig c = cfg;
        c.*field = QString();
        SMTPSender sender(c);
        EXPECT_EQ(user_error_of([&] { sender.send(QStringLiteral("a@example.com"), QString(), QString()); }),
                  QStringLiteral("SMTP not configured \u2014 fill in Host, Username and Password under Society Settings "
                                 "\u203A Messaging \u203A Broadcast settings."));
    }
    // Checked on the server side: the refusal came before a connection was made.
    EXPECT_EQ(server->sessions(), 0);
}

TEST_F(SmtpSenderTest, ABadRecipientFailsAloneAndTheSessionGoesOn)
{
    SmtpStandinOptions o;
    o.refuse_rcpt = {QStringLiteral("gone@example.com")};
    SMTPSender sender(start(o));
    // Covers a missing @, two addresses in one string, a display name, a line break followed by
    // another RCPT command, an empty domain and a space in the local part. One call stands for one
    // recipient, so a list is refused as well.
    const QStringList bad = {QStringLiteral("no-at-sign"), QStringLiteral("a@b.com, c@d.com"),
                             QStringLiteral("Name <a@b.com>"), QStringLiteral("a@b.com\r\nRCPT TO:<x@y.com>"),
                             QStringLiteral("a@"), QStringLiteral("a b@c.com")};
    // The same sender is used for all the bad addresses and for the good one at the end, so a
    // refusal must not leave it unusable.
    for (const QString& to : bad) {
        const QString err = user_error_of([&] { sender.send(to, QStringLiteral("S"), QStringLiteral("B")); });
        EXPECT_FALSE(err.isEmpty()) << to.toStdString();
    }
    // Refused by the server: that message fails, the next one goes through.
    const QString refused =
        user_error_of([&] { sender.send(QStringLiteral("gone@example.com"), QStringLiteral("S"), QStringLiteral("B")); });
    // 550 is the server's own reply, which shows that this address passed the local checks and was
    // refused at RCPT.
    EXPECT_TRUE(refused.contains(QLatin1String("550"))) << refused.toStdString();
    sender.send(QStringLiteral("ok@example.com"), QStringLiteral("S"), QStringLiteral("B"));
    ASSERT_EQ(server->messages().size(), 1);
    EXPECT_EQ(server->messages().at(0).rcpt_to, QStringList{QStringLiteral("ok@example.com")});
    for (const QString& c : server->commands())
        EXPECT_FALSE(c.contains(QLatin1String("x@y.com")));
}

// A line break in a header value would start a new header, here a Bcc. Both \r\n in the subject
// and a lone \n in the sender name must be refused, each with its own message.
TEST_F(SmtpSenderTest, LineBreaksInHeaderValuesAreRefused)
{
    SmtpConfig cfg = start();
    {
        SMTPSender sender(cfg);
        EXPECT_EQ(user_error_of([&] {
                      sender.send(QStringLiteral("a@example.com"), QStringLiteral("Hi\r\nBcc: x@y.com"), QString());
                  }),
                  QStringLiteral("The subject must not contain line breaks."));
    }
    // The name comes from the configuration and not from a send() argument, hence the second
    // sender.
    cfg.from_name = QStringLiteral("RWA\nBcc: x@y.com");
    SMTPSender sender(cfg);
    EXPECT_EQ(user_error_of([&] { sender.send(QStringLiteral("a@example.com"), QStringLiteral("Hi"), QString()); }),
              QStringLiteral("The sender name must not contain line breaks."));
    EXPECT_TRUE(server->messages().isEmpty());
}

TEST_F(SmtpSenderTest, NonAsciiSubjectAndNameAreEncodedAndAttachmentsFollowTheText)
{
    SmtpConfig cfg = start();
    cfg.from_name = QStringLiteral("Sunrise Apartments RWA");
    // Differs from the login name; it must then be used both in the From header and as the
    // envelope sender.
    cfg.from_email = QStringLiteral("office@sunrise.example");
    SMTPSender sender(cfg);
    // The length is given because the data contains a zero byte, at which the constructor would
    // otherwise stop: 13 characters of text and 3 binary bytes make 16.
    const QByteArray pdf("%PDF-1.4 fake\x00\x01\x02", 16);
    sender.send(QStringLiteral("a@example.com"), QStringLiteral("Rechnung € 1,200 — März"), QStringLiteral("Namaste 🙏"),
                {{QStringLiteral("INV-7.pdf"), pdf, QStringLiteral("application"), QStringLiteral("pdf")}});

    const SmtpStandinMessage m = server->messages().at(0);
    EXPECT_EQ(m.mail_from, cfg.from_email);
    const QString h = headers_of();
    EXPECT_TRUE(h.contains(QLatin1String("From: Sunrise Apartments RWA <office@sunrise.example>"))) << h.toStdString();
    // Only the part that needs it is encoded: "Rechnung" stays readable and the encoded word
    // starts after it.
    EXPECT_TRUE(h.contains(QLatin1String("Subject: Rechnung =?utf-8?"), Qt::CaseInsensitive)) << h.toStdString();
    // The cast matters: where char is signed, a byte of 0x80 or more would be negative and pass
    // the comparison.
    for (char ch : m.data.left(m.data.indexOf("\r\n\r\n")))
        EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
    EXPECT_TRUE(h.contains(QLatin1String("multipart/mixed")));
    const qsizetype text = m.data.indexOf("text/plain");
    const qsizetype att = m.data.indexOf("application/pdf");
    ASSERT_GT(text, 0);
    EXPECT_GT(att, text);
    EXPECT_TRUE(m.data.contains("filename=INV-7.pdf") || m.data.contains("filename=\"INV-7.pdf\""));
    // Twelve Base64 characters stand for the first nine bytes, "%PDF-1.4 " with its space, enough
    // to recognise the attachment.
    EXPECT_TRUE(m.data.contains(pdf.toBase64().left(12)));
}

TEST_F(SmtpSenderTest, ADroppedConnectionIsReconnectedOnce)
{
    SmtpStandinOptions o;
    // The server cuts the connection at the second MAIL FROM. Nothing of that message has been
    // accepted by then, so sending it again cannot produce a duplicate.
    o.drop_on_mail_from = 2;
    SMTPSender sender(start(o));
    sender.send(QStringLiteral("a@example.com"), QStringLiteral("S"), QStringLiteral("1"));
    sender.send(QStringLiteral("b@example.com"), QStringLiteral("S"), QStringLiteral("2"));
    sender.send(QStringLiteral("c@example.com"), QStringLiteral("S"), QStringLiteral("3"));

    const QList<SmtpStandinMessage> msgs = server->messages();
    ASSERT_EQ(msgs.size(), 3);
    EXPECT_EQ(msgs.at(0).session, 1);
    EXPECT_EQ(msgs.at(1).rcpt_to, QStringList{QStringLiteral("b@example.com")});
    EXPECT_EQ(msgs.at(1).session, 2);
    // The third message stays on the new connection, which is why two logins cover three messages.
    EXPECT_EQ(msgs.at(2).session, 2);
    EXPECT_EQ(server->logins(), 2);
}

TEST_F(SmtpSenderTest, AnIdleConnectionTheServerClosedIsOpenedAgain)
{
    SmtpStandinOptions o;
    // The loop below polls until the server reports the hang-up. Without that wait the second send
    // might still find the connection open and would not test an idle one.
    o.hang_up_after_message = 1;
    SMTPSender sender(start(o));
    sender.send(QStringLiteral("a@example.com"), QStringLiteral("S"), QStringLiteral("1"));
    // The server has closed the connection before the next message.
    while (server->hang_ups() == 0)
        QThread::msleep(2);
    sender.send(QStringLiteral("b@example.com"), QStringLiteral("S"), QStringLiteral("2"));
    ASSERT_EQ(server->messages().size(), 2);
    EXPECT_EQ(server->messages().at(1).session, 2);
}

// Limits the retry to one. Two sessions for a single send mean the first attempt and one
// reconnect, with no third try.
TEST_F(SmtpSenderTest, ASecondDropInTheSameSendIsThatMessagesFailure)
{
    SmtpStandinOptions o;
    o.drop_on_mail_from = 1;
    o.drop_count = 2; // the first attempt and its one retry
    SMTPSender sender(start(o));
    const QString err = user_error_of([&] { sender.send(QStringLiteral("a@example.com"), QStringLiteral("S"), QStringLiteral("1")); });
    EXPECT_TRUE(err.startsWith(QLatin1String("SMTP: "))) << err.toStdString();
    EXPECT_EQ(server->sessions(), 2);
    // The sender must recover from a failed send: the next message connects afresh, and it is the
    // only one delivered.
    sender.send(QStringLiteral("b@example.com"), QStringLiteral("S"), QStringLiteral("2"));
    ASSERT_EQ(server->messages().size(), 1);
    EXPECT_EQ(server->messages().at(0).rcpt_to, QStringList{QStringLiteral("b@example.com")});
}

// The server stored the message but the connection ended before its "250":
// the send says so and does not send it again; the next message goes on a
// new connection.
TEST_F(SmtpSenderTest, AMessageSentButNotConfirmedIsNeverSentAgain)
{
    SmtpStandinOptions o;
    // The second message is stored, but its confirmation does not arrive. Unlike a drop at MAIL
    // FROM, a retry here would deliver it twice.
    o.drop_before_queued = 2;
    SMTPSender sender(start(o));
    sender.send(QStringLiteral("a@example.com"), QStringLiteral("S"), QStringLiteral("1"));
    // Written as try and catch because the exact error type matters: it tells "sent but
    // unconfirmed" from an ordinary failure. Another exception type would escape and fail the
    // test.
    try {
        sender.send(QStringLiteral("b@example.com"), QStringLiteral("S"), QStringLiteral("2"));
        ADD_FAILURE() << "no error";
    } catch (const SmtpUnconfirmedError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("The message was sent, but the connection ended")))
            << e.message().toStdString();
    }
    sender.send(QStringLiteral("c@example.com"), QStringLiteral("S"), QStringLiteral("3"));
    QStringList to;
    for (const SmtpStandinMessage& m : server->messages())
        to << m.rcpt_to;
    EXPECT_EQ(to, (QStringList{"a@example.com", "b@example.com", "c@example.com"}));
    EXPECT_EQ(server->messages().at(2).session, 2);
}

} // namespace
