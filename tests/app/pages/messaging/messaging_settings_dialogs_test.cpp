// The e-mail/SMS and WhatsApp settings dialogs offscreen: what they show,
// what each Save writes, secrets never shown and never stored in clear, and
// the test sends on a worker against local stand-ins.

#include "app/pages/messaging/broadcast_settings_dialog.h"
#include "app/pages/society/society_settings_page.h"
#include "app/pages/messaging/whatsapp_settings_dialog.h"
#include "app/services/users/settings.h"
#include "app/services/messaging/sms_sender.h"
#include "app/services/messaging/smtp_sender.h"
#include "core/platform/paths.h"
#include "tests/app/pages/permission_matrix.h"
#include "tests/support/http_standin.h"
#include "tests/support/smtp_standin.h"
#include "tests/app/acting_users.h"
#include "tests/app/pages/page_actor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace pagetest;
namespace sk = settings_keys;

// A file that cannot be opened reads as an empty array, so a search in it finds nothing. That
// suits the journal file, which need not exist beside the company file.
QByteArray bytes_of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sends real key events, so the field emits textEdited and counts as modified, which setText and
// clear do not bring about. The tests fill secret fields this way, because there the difference
// between edited and untouched matters.
void type_into(QLineEdit* e, const QString& text)
{
    e->clear();
    QTest::keyClicks(e, text);
}

// The base fixture supplies the company file (db, company, env); this class adds an admin host and
// readers that look at the result without going through a dialog. Tests drive a dialog, then
// compare what stored(), raw(), keys_with() or db_fingerprint() report.
class MessagingDialogsTest : public SocietyPageTest {
protected:
    void SetUp() override
    {
        SocietyPageTest::SetUp();
        host = host_as(QLatin1String(auth::ROLE_ADMIN));
    }
    void TearDown() override
    {
        SMTPSender::set_test_ca_file(QString());
        Fast2SMSSender::set_test_endpoint(QString());
        SocietyPageTest::TearDown();
    }

    // Acts as the test admin whoever the dialog under test acts for, so what a test stores or
    // reads does not depend on that dialog's user.
    SettingsService settings() const { return SettingsService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // The marker separates a key that was never written from one written as empty text. Comparing
    // with QString() therefore passes only when the key is there with an empty value.
    QString stored(const char* key) const { return settings().get(QLatin1String(key)).value_or(QStringLiteral("<absent>")); }
    // The raw stored text, as it sits in the file.
    QString raw(const char* key) const
    {
        // Goes past SettingsService on purpose: stored() gives back the readable value of a
        // secret, while this shows the protected form. An empty result can mean an empty value as
        // well as no row.
        return db->execute(QStringLiteral("SELECT value FROM rwa_settings WHERE company_id=? AND key=?"),
                           {company, QString::fromLatin1(key)})
            .scalar()
            .toString();
    }
    // The prefix goes into a LIKE pattern with "%" added, so "smtp." finds every key that starts
    // with it. An underscore or percent sign in the prefix would act as a wildcard; the prefixes
    // used here have neither.
    QStringList keys_with(const QString& prefix) const
    {
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT key FROM rwa_settings WHERE company_id=? AND key LIKE ? "
                                                       "ORDER BY key"),
                                        {company, QString(prefix + QLatin1Char('%'))})
                                .rows())
            out << r.text(u"key");
        return out;
    }
    // The company file and its journal hold none of these texts.
    void expect_not_in_files(const QStringList& secrets) const
    {
        // In SQLite's write-ahead mode a fresh commit can sit in the -wal file until a checkpoint
        // copies it over, so searching the main file alone could miss a secret just saved.
        const QString base = env.path(QStringLiteral("society.db"));
        const QString wal = base + QStringLiteral("-wal");
        for (const QString& file : {base, wal}) {
            const QByteArray bytes = bytes_of(file);
            for (const QString& s : secrets)
                EXPECT_FALSE(bytes.contains(s.toUtf8())) << file.toStdString();
        }
    }

    // Waits for a running test send to finish (its result box is then up).
    static void wait_idle(BroadcastSettingsDialog& d)
    {
        // A timeout here leaves only this helper: the test is marked as failed, but its following
        // lines still run.
        ASSERT_EVENTUALLY(!d.is_busy());
        drain_events();
    }

    // Destroyed with the fixture object, after TearDown, so dialogs made on the stack of a test
    // body are gone before their host.
    std::unique_ptr<TestSessionHost> host;
};

// ------------------------------------------------------------ e-mail and SMS

TEST_F(MessagingDialogsTest, NothingStoredOpensEmptyWithTheDefaults)
{
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Broadcast — Email & SMS settings"));
    EXPECT_EQ(d.tabs()->currentIndex(), 0);
    EXPECT_EQ(d.tabs()->tabText(1), QStringLiteral("SMS (Fast2SMS)"));
    // 465 is the usual port for SMTP with TLS from the first byte, so it belongs with the ticked
    // SSL box. The save test below changes both together, to 587 and unticked.
    EXPECT_EQ(d.smtp_port()->value(), 465);
    EXPECT_TRUE(d.smtp_ssl()->isChecked());
    for (QLineEdit* e : {d.field(sk::SMTP_HOST), d.field(sk::SMTP_USER), d.field(sk::SMTP_PASSWORD), d.field(sk::SMTP_FROM_NAME), d.field(sk::SMTP_FROM_EMAIL),
                         d.field(sk::SMS_API_KEY), d.field(sk::SMS_SENDER_ID), d.smtp_actions().to, d.sms_actions().to})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(d.field(sk::SMTP_PASSWORD)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.field(sk::SMS_API_KEY)->echoMode(), QLineEdit::Password);
}

TEST_F(MessagingDialogsTest, StoredSecretsAreAnnouncedNeverShownAndKeptWhenNotEdited)
{
    // The values are picked to reach the fallbacks: a port of 0, a user name but no from address,
    // and two secrets that must survive a save.
    settings().set_many({{QLatin1String(sk::SMTP_HOST), QStringLiteral("mail.example.org")},
                         {QLatin1String(sk::SMTP_PORT), QStringLiteral("0")},
                         {QLatin1String(sk::SMTP_USER), QStringLiteral("rwa@example.org")},
                         {QLatin1String(sk::SMTP_PASSWORD), QStringLiteral("pw-on-file")},
                         {QLatin1String(sk::SMS_API_KEY), QStringLiteral("key-on-file")}});
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    // A stored 0 is no usable port, so the box shows the default 465 instead.
    EXPECT_EQ(d.smtp_port()->value(), 465);
    // With no from address stored, the dialog offers the SMTP user. The save further down then
    // writes that offer as a value of its own.
    EXPECT_EQ(d.field(sk::SMTP_FROM_EMAIL)->text(), QStringLiteral("rwa@example.org"));
    EXPECT_TRUE(d.field(sk::SMTP_PASSWORD)->text().isEmpty());
    EXPECT_TRUE(d.field(sk::SMS_API_KEY)->text().isEmpty());
    EXPECT_TRUE(d.field(sk::SMTP_PASSWORD)->placeholderText().contains(QLatin1String("saved")));

    // Has to exist before the first call that can open a message box: it deals with the boxes as
    // they open and keeps their title, icon and text for the checks afterwards.
    ModalScript modals;
    // Both secret fields are empty at this point, so an untouched empty field must mean "keep what
    // is stored". Writing the field's text as it stands would wipe "pw-on-file" and "key-on-file".
    d.save_smtp();
    d.save_sms();
    EXPECT_EQ(stored(sk::SMTP_PASSWORD), QStringLiteral("pw-on-file"));
    EXPECT_EQ(stored(sk::SMS_API_KEY), QStringLiteral("key-on-file"));
    EXPECT_EQ(stored(sk::SMTP_FROM_EMAIL), QStringLiteral("rwa@example.org"));
    ASSERT_EQ(modals.messages().size(), 2);
    EXPECT_EQ(modals.messages().at(0).text, QStringLiteral("SMTP settings saved."));
    EXPECT_EQ(modals.messages().at(1).text, QStringLiteral("SMS settings saved."));
}

TEST_F(MessagingDialogsTest, EachSaveWritesItsOwnKeysTrimmedAndSecretsProtected)
{
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    show_and_wait(&d);
    type_into(d.field(sk::SMTP_HOST), QStringLiteral("  smtp.example.org "));
    d.smtp_port()->setValue(587);
    d.smtp_ssl()->setChecked(false);
    type_into(d.field(sk::SMTP_USER), QStringLiteral(" rwa@example.org "));
    // The outer spaces test a difference between fields: host, user and from name are trimmed, but
    // a password may really begin or end with a space and is kept exactly.
    type_into(d.field(sk::SMTP_PASSWORD), QStringLiteral(" app pass 42 "));
    type_into(d.field(sk::SMTP_FROM_NAME), QStringLiteral(" Green Park RWA "));

    ModalScript modals;
    d.save_smtp();
    // Seven keys although the from address was never touched: a save writes the whole e-mail page,
    // blank fields included. The SMS keys stay absent because each tab saves alone.
    EXPECT_EQ(keys_with(QStringLiteral("smtp.")).size(), 7);
    EXPECT_TRUE(keys_with(QStringLiteral("sms.")).isEmpty());
    EXPECT_EQ(stored(sk::SMTP_HOST), QStringLiteral("smtp.example.org"));
    EXPECT_EQ(stored(sk::SMTP_PORT), QStringLiteral("587"));
    EXPECT_EQ(stored(sk::SMTP_USE_SSL), QStringLiteral("false"));
    EXPECT_EQ(stored(sk::SMTP_PASSWORD), QStringLiteral(" app pass 42 ")); // as typed
    EXPECT_EQ(stored(sk::SMTP_FROM_NAME), QStringLiteral("Green Park RWA"));
    // After the save the field is empty again and says a password is saved.
    EXPECT_TRUE(d.field(sk::SMTP_PASSWORD)->text().isEmpty());

    type_into(d.field(sk::SMS_API_KEY), QStringLiteral(" F2S-KEY-9 "));
    // Seven letters are typed and the field holds six, so "rwagrnx" becomes "rwagrn" while typing.
    // Upper case comes only with the save, which stores "RWAGRN".
    type_into(d.field(sk::SMS_SENDER_ID), QStringLiteral("rwagrnx"));
    EXPECT_EQ(d.field(sk::SMS_SENDER_ID)->text(), QStringLiteral("rwagrn"));
    d.save_sms();
    EXPECT_EQ(keys_with(QStringLiteral("sms.")).size(), 4);
    EXPECT_EQ(stored(sk::SMS_API_KEY), QStringLiteral("F2S-KEY-9"));
    EXPECT_EQ(stored(sk::SMS_SENDER_ID), QStringLiteral("RWAGRN"));
    EXPECT_EQ(stored(sk::SMS_ROUTE), QStringLiteral("q"));

    // stored() returned the readable secrets above, while the rows themselves carry the "sb1:"
    // prefix. Together this shows that protection happens on writing and is undone on reading.
    EXPECT_TRUE(raw(sk::SMTP_PASSWORD).startsWith(QLatin1String("sb1:")));
    EXPECT_TRUE(raw(sk::SMS_API_KEY).startsWith(QLatin1String("sb1:")));
    // The password is searched for without its outer spaces, so it would be found whether it had
    // been written trimmed or as typed.
    expect_not_in_files({QStringLiteral("app pass 42"), QStringLiteral("F2S-KEY-9")});
}

TEST_F(MessagingDialogsTest, BlankTestRecipientsWarnAndWriteNothing)
{
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    // A test send saves the form first, so this unsaved edit is the probe: if the recipient were
    // checked after the save, the new host would change the fingerprint.
    d.field(sk::SMTP_HOST)->setText(QStringLiteral("changed.example.org"));
    // Spaces alone count as blank. The SMS recipient is left empty, so the two calls cover both
    // forms of a missing recipient.
    d.smtp_actions().to->setText(QStringLiteral("   "));
    const QString before = db_fingerprint();
    ModalScript modals;
    d.test_smtp();
    d.test_sms();
    EXPECT_EQ(db_fingerprint(), before);
    ASSERT_EQ(modals.messages().size(), 2);
    EXPECT_EQ(modals.messages().at(0).title, QStringLiteral("Test email"));
    EXPECT_EQ(modals.messages().at(0).text, QStringLiteral("Enter a recipient email first."));
    EXPECT_EQ(modals.messages().at(1).text, QStringLiteral("Enter a 10-digit mobile number first."));
    EXPECT_FALSE(d.is_busy());
}

TEST_F(MessagingDialogsTest, TestEmailSavesThenSendsOnAWorker)
{
    SmtpStandinOptions o;
    SmtpStandin server(o);
    SMTPSender::set_test_ca_file(server.ca_file());
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    show_and_wait(&d);
    d.field(sk::SMTP_HOST)->setText(QStringLiteral("127.0.0.1"));
    d.smtp_port()->setValue(server.port());
    d.field(sk::SMTP_USER)->setText(o.user);
    type_into(d.field(sk::SMTP_PASSWORD), o.password);
    d.smtp_actions().to->setText(QStringLiteral(" treasurer@example.org "));

    ModalScript modals;
    QTest::mouseClick(d.smtp_actions().test, Qt::LeftButton);
    // The click returns while the send is still under way, so the busy state can be checked here,
    // before wait_idle lets events run. The tabs are disabled meanwhile, which keeps the form from
    // changing during the send.
    EXPECT_TRUE(d.is_busy());
    EXPECT_TRUE(d.busy_bar()->isVisible());
    EXPECT_FALSE(d.tabs()->isEnabled());
    wait_idle(d);
    EXPECT_FALSE(d.busy_bar()->isVisible());

    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().at(0).title, QStringLiteral("Test sent"));
    // The recipient was entered with a space on either side; the message names the trimmed
    // address.
    EXPECT_EQ(modals.messages().at(0).text, QStringLiteral("Test email sent to treasurer@example.org."));
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_TRUE(server.messages().at(0).data.contains("This is a test from RWA Qelvo."));
    // Save was never pressed, so the stored host can only come from the save that the test button
    // does before sending.
    EXPECT_EQ(stored(sk::SMTP_HOST), QStringLiteral("127.0.0.1"));
}

TEST_F(MessagingDialogsTest, AFailedTestShowsTheSendersSentenceAsPlainTextAndKeepsTheSave)
{
    SmtpStandinOptions o;
    SmtpStandin server(o);
    SMTPSender::set_test_ca_file(server.ca_file());
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    d.field(sk::SMTP_HOST)->setText(QStringLiteral("127.0.0.1"));
    d.smtp_port()->setValue(server.port());
    d.field(sk::SMTP_USER)->setText(o.user);
    // A wrong password that contains markup serves two checks: its text must not turn up in the
    // error, and the box must not treat its message as rich text.
    type_into(d.field(sk::SMTP_PASSWORD), QStringLiteral("<b>wrong</b>"));
    d.smtp_actions().to->setText(QStringLiteral("treasurer@example.org"));

    QMessageBox* seen = nullptr;
    Qt::TextFormat format = Qt::AutoText;
    ModalScript modals;
    // The text format can only be read while the box is open, as the recorded message is looked at
    // later. The handler closes the box itself, and the pointer is not used after that.
    modals.on_message([&](QWidget* w) {
        seen = qobject_cast<QMessageBox*>(w);
        format = seen->textFormat();
        seen->accept();
    });
    d.test_smtp();
    wait_idle(d);
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().at(0).title, QStringLiteral("Test failed"));
    EXPECT_EQ(modals.messages().at(0).icon, QMessageBox::Critical);
    // Only the fixed start is compared; what follows "SMTP: " depends on the server's answer.
    EXPECT_TRUE(modals.messages().at(0).text.startsWith(QLatin1String("SMTP test failed:\n\nSMTP: ")));
    EXPECT_FALSE(modals.messages().at(0).text.contains(QLatin1String("wrong")));
    EXPECT_EQ(format, Qt::PlainText);
    // The save comes before the send, and a refused login does not roll it back.
    EXPECT_EQ(stored(sk::SMTP_PASSWORD), QStringLiteral("<b>wrong</b>"));
}

TEST_F(MessagingDialogsTest, TestSmsGoesToTheGatewayOrSaysWhyNot)
{
    HttpStandin gateway;
    gateway.reply(200, R"({"return": true, "message": ["SMS sent successfully."]})");
    // Must be set before the first test send, or the request would go to the real gateway address.
    Fast2SMSSender::set_test_endpoint(gateway.origin() + QStringLiteral("/dev/bulkV2"));
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    show_and_wait(&d);
    type_into(d.field(sk::SMS_API_KEY), QStringLiteral("F2S-KEY"));
    // The space shows two treatments of one number: the message repeats "98765 43210" as entered,
    // while the request body carries 9876543210.
    d.sms_actions().to->setText(QStringLiteral("98765 43210"));

    ModalScript modals;
    d.test_sms();
    wait_idle(d);
    // Five digits are not a mobile number. The sender refuses it before any request, which is why
    // the gateway has seen one request after two test sends.
    d.sms_actions().to->setText(QStringLiteral("12345"));
    d.test_sms();
    wait_idle(d);

    ASSERT_EQ(modals.messages().size(), 2);
    EXPECT_EQ(modals.messages().at(0).text, QStringLiteral("Test SMS sent to 98765 43210."));
    EXPECT_EQ(modals.messages().at(1).text, QStringLiteral("SMS test failed:\n\nInvalid Indian mobile number: '12345'"));
    ASSERT_EQ(gateway.requests().size(), 1);
    EXPECT_EQ(gateway.requests().at(0).headers.value(QStringLiteral("authorization")), QStringLiteral("F2S-KEY"));
    EXPECT_TRUE(gateway.requests().at(0).body.contains("numbers=9876543210"));
    // The test's own save leaves the route alone.
    EXPECT_EQ(raw(sk::SMS_ROUTE), QString());
}

TEST_F(MessagingDialogsTest, ClosingWithoutSavingWritesNothing)
{
    // Taken before the dialogs are built, so the comparison covers opening them as well as editing
    // and rejecting. The inner block destroys both before the second fingerprint.
    const QString before = db_fingerprint();
    {
        BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
        d.field(sk::SMTP_HOST)->setText(QStringLiteral("x"));
        d.reject();
        WhatsAppSettingsDialog w(test_session(*db, company, acting_user_of(host.get())), host.get());
        w.field(sk::WHATSAPP_TEMPLATE_NAME)->setText(QStringLiteral("y"));
        w.reject();
    }
    EXPECT_EQ(db_fingerprint(), before);
}

TEST_F(MessagingDialogsTest, WithoutEditBroadcastsNothingCanBeSavedOrTested)
{
    // Declared before the dialogs, so it is destroyed after them.
    auto auditor = host_as(QLatin1String(auth::ROLE_AUDITOR));
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(auditor.get())), auditor.get());
    WhatsAppSettingsDialog w(test_session(*db, company, acting_user_of(auditor.get())), auditor.get());
    for (QPushButton* b : {d.smtp_actions().save, d.smtp_actions().test, d.sms_actions().save, d.sms_actions().test,
                           w.save_button()})
        EXPECT_FALSE(b->isEnabled());
    // With both recipients filled in, the blank-recipient warning cannot come up in place of the
    // permission message.
    d.field(sk::SMTP_HOST)->setText(QStringLiteral("x"));
    d.smtp_actions().to->setText(QStringLiteral("a@example.org"));
    d.sms_actions().to->setText(QStringLiteral("9876543210"));
    const QString before = db_fingerprint();
    ModalScript modals;
    // Calling the handlers directly passes by the disabled buttons, so each handler has to check
    // the permission itself. Five calls must give five refusals, no write and no running send.
    d.save_smtp();
    d.test_smtp();
    d.save_sms();
    d.test_sms();
    w.on_save();
    EXPECT_EQ(db_fingerprint(), before);
    ASSERT_EQ(modals.messages().size(), 5);
    for (const SeenModal& m : modals.messages())
        EXPECT_TRUE(m.text.startsWith(QLatin1String("You do not have permission"))) << m.text.toStdString();
    EXPECT_FALSE(d.is_busy());
}

// ------------------------------------------------------------------ WhatsApp

TEST_F(MessagingDialogsTest, WhatsAppNothingStoredOpensOnMetaAndSavesTheDefaults)
{
    WhatsAppSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    EXPECT_EQ(d.provider()->currentData().toString(), QStringLiteral("meta"));
    EXPECT_EQ(d.stack()->currentIndex(), 0);
    EXPECT_EQ(d.field(WhatsAppSettingsDialog::META_LANG_KEY)->text(), QStringLiteral("en"));
    ModalScript modals;
    d.on_save();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(stored(sk::WHATSAPP_PROVIDER), QStringLiteral("meta"));
    EXPECT_EQ(stored(sk::WHATSAPP_META_TEMPLATE_LANG), QStringLiteral("en"));
    // These fields were left blank, and the save still writes each as an empty value. A key left
    // out would read "<absent>" and fail. The list spans the Meta and the Twilio page, as one save
    // covers both.
    for (const char* key : {sk::WHATSAPP_META_PHONE_NUMBER_ID, sk::WHATSAPP_TEMPLATE_NAME,
                            sk::WHATSAPP_VISITOR_PASS_TEMPLATE_NAME, sk::WHATSAPP_ACCOUNT_SID, sk::WHATSAPP_FROM,
                            sk::WHATSAPP_TEMPLATE_SID})
        EXPECT_EQ(stored(key), QString()) << key;
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().at(0).text, QStringLiteral("WhatsApp settings saved."));
}

TEST_F(MessagingDialogsTest, WhatsAppOpensOnTheStoredProviderOrMeta)
{
    // Spaces and case are ignored, so " TWILIO " selects index 1. A provider the dialog does not
    // offer, such as "gupshup", falls back to Meta at index 0.
    for (const auto& [stored_provider, index] :
         QList<QPair<QString, int>>{{QStringLiteral("twilio"), 1}, {QStringLiteral(" TWILIO "), 1},
                                    {QStringLiteral("gupshup"), 0}, {QStringLiteral("meta"), 0}}) {
        // Stored before the dialog is built, because the constructor reads the settings. Each
        // round overwrites the same key.
        settings().set(QLatin1String(sk::WHATSAPP_PROVIDER), stored_provider);
        WhatsAppSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
        EXPECT_EQ(d.provider()->currentIndex(), index) << stored_provider.toStdString();
        // The combo box and the page stack are separate widgets, and a mismatch would show one
        // provider's name above the other's fields.
        EXPECT_EQ(d.stack()->currentIndex(), index);
    }
}

TEST_F(MessagingDialogsTest, WhatsAppTemplateNameFollowsTheProviderAndBothPagesAreKept)
{
    // One stored template name fills a field on each page, so both start as "dues_v1" and can then
    // be edited apart.
    settings().set_many({{QLatin1String(sk::WHATSAPP_TEMPLATE_NAME), QStringLiteral("dues_v1")},
                         {QLatin1String(sk::WHATSAPP_META_TEMPLATE_LANG), QStringLiteral("hi")}});
    WhatsAppSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    EXPECT_EQ(d.field(sk::WHATSAPP_TEMPLATE_NAME)->text(), QStringLiteral("dues_v1"));
    EXPECT_EQ(d.field(WhatsAppSettingsDialog::TWILIO_TEMPLATE_NAME)->text(), QStringLiteral("dues_v1"));
    EXPECT_EQ(d.field(WhatsAppSettingsDialog::META_LANG_KEY)->text(), QStringLiteral("hi"));
    // The two fields now differ but share one key, and the provider chosen at save time decides.
    // With Twilio selected, "twilio_edit" is stored, trimmed, and "meta_edit" is dropped.
    d.field(sk::WHATSAPP_TEMPLATE_NAME)->setText(QStringLiteral("meta_edit"));
    d.field(WhatsAppSettingsDialog::TWILIO_TEMPLATE_NAME)->setText(QStringLiteral("  twilio_edit "));
    d.field(sk::WHATSAPP_ACCOUNT_SID)->setText(QStringLiteral(" AC1 "));
    // A blank language does not clear the setting or keep the old "hi"; it is saved as the default
    // "en", even with the other provider selected.
    d.field(WhatsAppSettingsDialog::META_LANG_KEY)->setText(QStringLiteral("   "));
    d.provider()->setCurrentIndex(1);
    EXPECT_EQ(d.stack()->currentIndex(), 1);
    ModalScript modals;
    d.on_save();
    EXPECT_EQ(stored(sk::WHATSAPP_PROVIDER), QStringLiteral("twilio"));
    EXPECT_EQ(stored(sk::WHATSAPP_TEMPLATE_NAME), QStringLiteral("twilio_edit"));
    EXPECT_EQ(stored(sk::WHATSAPP_ACCOUNT_SID), QStringLiteral("AC1"));
    EXPECT_EQ(stored(sk::WHATSAPP_META_TEMPLATE_LANG), QStringLiteral("en"));
}

TEST_F(MessagingDialogsTest, WhatsAppTokensAreNeverShownAndStoredOnlyProtected)
{
    settings().set(QLatin1String(sk::WHATSAPP_META_ACCESS_TOKEN), QStringLiteral("EAAG-old-token"));
    {
        WhatsAppSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
        show_and_wait(&d);
        EXPECT_TRUE(d.field(sk::WHATSAPP_META_ACCESS_TOKEN)->text().isEmpty());
        EXPECT_TRUE(d.field(sk::WHATSAPP_META_ACCESS_TOKEN)->placeholderText().contains(QLatin1String("saved")));
        EXPECT_TRUE(d.field(sk::WHATSAPP_AUTH_TOKEN)->text().isEmpty());
        ModalScript modals;
        d.on_save(); // nothing typed: the stored token stays
    }
    EXPECT_EQ(stored(sk::WHATSAPP_META_ACCESS_TOKEN), QStringLiteral("EAAG-old-token"));
    {
        WhatsAppSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
        show_and_wait(&d);
        // Tokens are trimmed on saving, unlike the SMTP password: the stored value is
        // "EAAG-new-token".
        type_into(d.field(sk::WHATSAPP_META_ACCESS_TOKEN), QStringLiteral(" EAAG-new-token "));
        // Switches pages so that the second token is typed into a visible field. Twilio is then
        // the provider on saving, yet the Meta token typed before must be stored too.
        d.provider()->setCurrentIndex(1);
        type_into(d.field(sk::WHATSAPP_AUTH_TOKEN), QStringLiteral("twilio-auth-xyz"));
        ModalScript modals;
        d.on_save();
    }
    EXPECT_EQ(stored(sk::WHATSAPP_META_ACCESS_TOKEN), QStringLiteral("EAAG-new-token"));
    EXPECT_EQ(stored(sk::WHATSAPP_AUTH_TOKEN), QStringLiteral("twilio-auth-xyz"));
    // The old token is searched for as well: it was stored through the service, so it must not
    // have left a readable copy even after being replaced.
    expect_not_in_files({QStringLiteral("EAAG-new-token"), QStringLiteral("EAAG-old-token"),
                         QStringLiteral("twilio-auth-xyz")});
}

TEST_F(MessagingDialogsTest, AFailingSaveWritesNoneOfTheDialogsKeys)
{
    WhatsAppSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    show_and_wait(&d);
    // A plain value that could be saved without trouble. If the keys were written one by one, it
    // would reach the file before the token failed.
    d.field(sk::WHATSAPP_META_PHONE_NUMBER_ID)->setText(QStringLiteral("123"));
    type_into(d.field(sk::WHATSAPP_META_ACCESS_TOKEN), QStringLiteral("EAAG-token"));
    // The secret store cannot be created: the token cannot be protected.
    ASSERT_TRUE(QDir().mkpath(paths::config_dir() + QStringLiteral("/secret.key")));
    const QString before = db_fingerprint();
    ModalScript modals;
    // The failure leaves on_save as an exception, so there is no message box, the dialog is not
    // accepted, and the unchanged fingerprint shows that the phone number ID was not written
    // either.
    EXPECT_ANY_THROW(d.on_save());
    EXPECT_EQ(db_fingerprint(), before);
    EXPECT_TRUE(modals.messages().isEmpty());
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(MessagingDialogsTest, TheSocietySettingsPageOpensBothDialogs)
{
    auto* page = new SocietySettingsPage(test_session(*db, company, acting_user_of(host.get())), host.get());
    show_and_wait(host.get());
    ModalScript modals;
    QStringList titles;
    // The title is read while the dialog is still open. Rejecting it lets the click that opened it
    // return, so the next button can be clicked.
    auto close_it = [&titles](QWidget* w) {
        titles << w->windowTitle();
        static_cast<QDialog*>(w)->reject();
    };
    // Registered twice, once for each dialog that the two clicks open.
    modals.on_dialog(close_it);
    modals.on_dialog(close_it);
    QTest::mouseClick(page->broadcast_settings_btn(), Qt::LeftButton);
    QTest::mouseClick(page->whatsapp_settings_btn(), Qt::LeftButton);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Broadcast — Email & SMS settings"),
                                   QStringLiteral("WhatsApp delivery settings")}));

    // The same page for a role without the right to edit: after a refresh both buttons are
    // disabled, so neither dialog can be reached from here.
    auto auditor = host_as(QLatin1String(auth::ROLE_AUDITOR));
    auto* read_only = new SocietySettingsPage(test_session(*db, company, acting_user_of(auditor.get())), auditor.get());
    read_only->refresh();
    EXPECT_FALSE(read_only->broadcast_settings_btn()->isEnabled());
    EXPECT_FALSE(read_only->whatsapp_settings_btn()->isEnabled());
}

// Renders both dialogs for a look (ACCTARSK_PNG_DIR, when set).
TEST_F(MessagingDialogsTest, DialogsRender)
{
    BroadcastSettingsDialog d(test_session(*db, company, acting_user_of(host.get())), host.get());
    WhatsAppSettingsDialog w(test_session(*db, company, acting_user_of(host.get())), host.get());
    show_and_wait(&d);
    show_and_wait(&w);
    const QString dir = qEnvironmentVariable("ACCTARSK_PNG_DIR");
    const QImage a = d.grab().toImage();
    d.tabs()->setCurrentIndex(1);
    // Lets the layout and paint events of the page change run before the picture is taken.
    drain_events();
    const QImage b = d.grab().toImage();
    const QImage c = w.grab().toImage();
    w.provider()->setCurrentIndex(1);
    drain_events();
    const QImage e = w.grab().toImage();
    // The check asks only that each picture exists, not what it looks like; judging the appearance
    // is left to someone viewing the files.
    for (const QImage& img : {a, b, c, e})
        EXPECT_FALSE(img.isNull());
    // An unset variable reads as an empty string, so an ordinary run writes no pictures.
    if (!dir.isEmpty()) {
        a.save(dir + QStringLiteral("/broadcast_email.png"));
        b.save(dir + QStringLiteral("/broadcast_sms.png"));
        c.save(dir + QStringLiteral("/whatsapp_meta.png"));
        e.save(dir + QStringLiteral("/whatsapp_twilio.png"));
    }
}

} // namespace
