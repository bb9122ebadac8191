#include "ui/inbox/email_setup_dialog.h"

#include "core/inbox/email_fetcher.h"
#include "tests/support/imap_standin.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using inbox::EmailConfig;

namespace {

const QString kSlug = QStringLiteral("green_park");

Actor settings_keeper(bool may_edit_settings = true)
{
    Actor a;
    a.user_id = 1;
    a.name = QStringLiteral("secretary");
    if (may_edit_settings)
        a.permissions.insert(QStringLiteral("edit_settings"));
    return a;
}

// A missing or unreadable file also reads as empty bytes, so comparing with non-empty text proves
// that the file still exists as well as what it holds.
QByteArray settings_file_bytes()
{
    QFile f(inbox::settings_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Types into a field and finishes editing it, as leaving the field would.
void finish_typing(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    // QLineEdit::setText does not emit editingFinished, and the host is filled in on that signal,
    // so it has to be raised by hand.
    Q_EMIT edit->editingFinished();
}

class EmailSetupDialogTest : public TempEnvTest {
protected:
    void save_stored(EmailConfig c) { inbox::save_config(kSlug, c); }
};

} // namespace

// Covers both starts: nothing stored, then stored settings with gaps. A stored port of 0 and an
// empty folder count as not set and show as 993 and INBOX.
TEST_F(EmailSetupDialogTest, OpensWithTheStoredSettingsOrDefaults)
{
    {
        EmailSetupDialog d(kSlug, settings_keeper());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Connect your email — Document Inbox"));
        EXPECT_FALSE(d.parts().enabled_box->isChecked());
        EXPECT_EQ(d.parts().email_edit->text(), QString());
        EXPECT_EQ(d.parts().password_edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.parts().port_box->value(), 993);
        EXPECT_EQ(d.parts().folder_edit->text(), QStringLiteral("INBOX"));
        EXPECT_EQ(d.parts().help_label->text(), EmailSetupDialog::help_for_host(QString()));
        EXPECT_EQ(d.parts().status_label->text(), QString());
        EXPECT_EQ(d.parts().save_and_check_button->objectName(), QStringLiteral("btn_primary"));
        EXPECT_EQ(d.parts().save_and_check_button->text(), QStringLiteral("Save && Check Now"))
            << "an ampersand shown, no shortcut";
    }
    EmailConfig stored;
    stored.enabled = true;
    stored.email = QStringLiteral("books@gmail.com");
    stored.host = QStringLiteral("imap.gmail.com");
    stored.password = QStringLiteral("abcd efgh");
    stored.port = 0;
    stored.folder = QString();
    save_stored(stored);
    EmailSetupDialog d(kSlug, settings_keeper());
    EXPECT_TRUE(d.parts().enabled_box->isChecked());
    EXPECT_EQ(d.parts().password_edit->text(), QStringLiteral("abcd efgh"));
    EXPECT_EQ(d.parts().port_box->value(), 993);
    EXPECT_EQ(d.parts().folder_edit->text(), QStringLiteral("INBOX"));
    EXPECT_TRUE(d.parts().help_label->text().startsWith(QStringLiteral("Gmail: turn on 2-Step Verification")));
}

TEST_F(EmailSetupDialogTest, HostIsFilledFromTheAddress)
{
    struct Case {
        const char* host_before;
        const char* address;
        const char* host_after;
        int port_after;
        const char* help_starts;
    };
    const Case cases[] = {
        {"mail.own.in", "a@gmail.com", "mail.own.in", 1143, "Most providers"},
        {"", "a@gmail.com", "imap.gmail.com", 993, "Gmail:"},
        {"", "a@outlook.com", "outlook.office365.com", 993, "Outlook/Microsoft 365:"},
        {"", "a@yahoo.co.in", "imap.mail.yahoo.com", 993, "Yahoo:"},
        {"", "no-at-sign", "", 1143, "Most providers"},
        {"", " a@Society.IN ", "imap.society.in", 993, "Most providers"},
        {"IMAP.GMAIL.COM", "a@gmail.com", "IMAP.GMAIL.COM", 1143, "Most providers"},
    };
    for (const Case& c : cases) {
        EmailSetupDialog d(kSlug, settings_keeper());
        d.parts().host_edit->setText(QString::fromLatin1(c.host_before));
        // 1143 differs from the default 993, so the check below can tell a port that was reset
        // from one left alone.
        d.parts().port_box->setValue(1143);
        finish_typing(d.parts().email_edit, QString::fromLatin1(c.address));
        EXPECT_EQ(d.parts().host_edit->text(), QString::fromLatin1(c.host_after)) << c.address;
        EXPECT_EQ(d.parts().port_box->value(), c.port_after) << c.address;
        EXPECT_TRUE(d.parts().help_label->text().startsWith(QString::fromLatin1(c.help_starts))) << c.address;
    }
}

// Saves through both buttons and reads the file back. Address and host are trimmed and a folder of
// blanks becomes INBOX, but the password keeps its blanks, since they may be part of it. The
// creation date and the cursor have to survive the save.
TEST_F(EmailSetupDialogTest, SavingStoresTheFormAndSaysWhetherToCheck)
{
    EmailConfig stored;
    stored.email = QStringLiteral("old@x.in");
    stored.host = QStringLiteral("imap.x.in");
    stored.last_uid = 57;
    stored.uid_validity = 3;
    // The cursor records which mailbox last_uid was reached in, so these copies are made after the
    // address and host are set.
    stored.cursor_email = stored.email;
    stored.cursor_host = stored.host;
    stored.cursor_folder = stored.folder;
    stored.created = QStringLiteral("2025-01-02");
    save_stored(stored);

    // The second pass starts from what the first one saved, so it also shows that saving twice
    // loses neither the cursor nor the creation date.
    for (const bool check_now : {false, true}) {
        EmailSetupDialog d(kSlug, settings_keeper());
        d.parts().enabled_box->setChecked(true);
        d.parts().email_edit->setText(QStringLiteral("  books@greenpark.in "));
        d.parts().password_edit->setText(QStringLiteral(" pass with blanks "));
        d.parts().host_edit->setText(QStringLiteral(" imap.greenpark.in "));
        d.parts().folder_edit->setText(QStringLiteral("   "));
        (check_now ? d.parts().save_and_check_button : d.parts().save_button)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.fetch_after(), check_now);

        const EmailConfig now = inbox::load_config(kSlug);
        EXPECT_TRUE(now.enabled);
        EXPECT_EQ(now.email, QStringLiteral("books@greenpark.in"));
        EXPECT_EQ(now.password, QStringLiteral(" pass with blanks "));
        EXPECT_EQ(now.host, QStringLiteral("imap.greenpark.in"));
        EXPECT_EQ(now.folder, QStringLiteral("INBOX"));
        EXPECT_EQ(now.created, QStringLiteral("2025-01-02"));
        // The cursor stays, naming the mailbox it came from, so the next
        // check of the new address starts afresh.
        EXPECT_EQ(now.last_uid, 57);
        EXPECT_EQ(now.cursor_email, QStringLiteral("old@x.in"));
        // The validity 3 equals the stored one, so the answer is no because the address and host
        // now differ from those the cursor names.
        EXPECT_FALSE(now.cursor_belongs(3));
    }

    EmailSetupDialog d(kSlug, settings_keeper());
    // This dialog opens with the address and host saved above, so the password is the one thing
    // missing.
    d.parts().password_edit->clear();
    d.parts().save_button->click();
    EXPECT_EQ(d.result(), QDialog::Accepted) << "the password is not required";
}

// A refusal has to leave three things alone: the dialog stays open, fetch_after() stays false and
// the settings file is not touched. With nothing stored before, that means the file does not even
// come into being.
TEST_F(EmailSetupDialogTest, RefusedSavesKeepTheDialogOpenAndTheFileAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(EmailSetupDialog&)> fill;
        QString status;
    };
    const Case cases[] = {
        {"no address", [](EmailSetupDialog& d) { d.parts().host_edit->setText(QStringLiteral("imap.x.in")); },
         QStringLiteral("✕ Email and IMAP host are required.")},
        {"no host", [](EmailSetupDialog& d) { d.parts().email_edit->setText(QStringLiteral("a@x.in")); },
         QStringLiteral("✕ Email and IMAP host are required.")},
        {"line break in folder",
         [](EmailSetupDialog& d) {
             d.parts().email_edit->setText(QStringLiteral("a@x.in"));
             d.parts().host_edit->setText(QStringLiteral("imap.x.in"));
             // CR LF ends a command in IMAP, so a folder name holding one would send its tail,
             // here "A9 DELETE INBOX", to the server as a second command.
             d.parts().folder_edit->setText(QStringLiteral("INBOX\r\nA9 DELETE INBOX"));
         },
         QStringLiteral("✕ The folder name must not contain line breaks.")},
    };
    for (const Case& c : cases) {
        EmailSetupDialog d(kSlug, settings_keeper());
        c.fill(d);
        d.parts().save_and_check_button->click();
        EXPECT_EQ(d.parts().status_label->text(), c.status) << c.name;
        EXPECT_TRUE(d.parts().status_label->styleSheet().contains(theme::at(QStringLiteral("danger")))) << c.name;
        EXPECT_NE(d.result(), QDialog::Accepted) << c.name;
        EXPECT_FALSE(d.fetch_after()) << c.name;
        EXPECT_FALSE(QFile::exists(inbox::settings_path())) << c.name;
    }

    // A settings file that does not parse is never overwritten.
    QFile damaged(inbox::settings_path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The cut-off JSON belongs to another slug. Writing a new file over it would lose those
    // settings, so the bytes must stay exactly as they are.
    damaged.write("{ \"blue_hills\": ");
    damaged.close();
    EmailSetupDialog d(kSlug, settings_keeper());
    d.parts().email_edit->setText(QStringLiteral("a@x.in"));
    d.parts().host_edit->setText(QStringLiteral("imap.x.in"));
    d.parts().save_button->click();
    EXPECT_TRUE(d.parts().status_label->text().startsWith(QStringLiteral("✕ The mailbox settings were not saved:")));
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(settings_file_bytes(), QByteArray("{ \"blue_hills\": "));
}

// The test runs on a worker: the dialog answers while it waits, and a silent
// server ends in a failure line at the time-out.
TEST_F(EmailSetupDialogTest, TestConnectionRunsOnAWorker)
{
    ImapStandin server;
    ImapStandinOptions silent;
    silent.stall_on = {QStringLiteral("EXAMINE")};
    ImapStandin stalling(silent);
    inbox::ImapLimits limits;
    limits.connect = std::chrono::milliseconds(2000);
    // One second keeps the silent case short, and it is the figure that appears in the expected
    // time-out line.
    limits.command = std::chrono::milliseconds(1000);
    limits.ca_file = server.ca_file();
    inbox::set_imap_limits(limits);

    EmailSetupDialog d(kSlug, settings_keeper());
    d.parts().email_edit->setText(QStringLiteral("books@example.org"));
    d.parts().password_edit->setText(QStringLiteral("app pass 1"));
    d.parts().host_edit->setText(QStringLiteral("127.0.0.1"));
    d.parts().port_box->setValue(server.port());
    d.parts().test_button->click();
    // The click returns before the worker is done, and its answer is taken in by the event loop
    // during the waiting check below. The in-between text and the disabled button can therefore be
    // seen here.
    EXPECT_EQ(d.parts().status_label->text(), QStringLiteral("Testing…"));
    EXPECT_FALSE(d.parts().test_button->isEnabled());
    EXPECT_EVENTUALLY_EQ(d.parts().status_label->text(), QStringLiteral("✓ Connected. Folder 'INBOX' is reachable."));
    EXPECT_EQ(d.parts().status_label->textFormat(), Qt::PlainText) << "the server's words are shown as plain text";
    EXPECT_TRUE(d.parts().status_label->styleSheet().contains(theme::at(QStringLiteral("success"))));
    EXPECT_TRUE(d.parts().test_button->isEnabled());
    // EXAMINE opens a folder read-only while SELECT opens it for changes, so trying the connection
    // must not use SELECT.
    EXPECT_FALSE(server.commands().contains(QStringLiteral("SELECT \"INBOX\"")));

    // The stalling server is signed with another throwaway CA: trust it for this part.
    limits.ca_file = stalling.ca_file();
    inbox::set_imap_limits(limits);
    d.parts().port_box->setValue(stalling.port());
    d.parts().test_button->click();
    EXPECT_TRUE(d.test_running()) << "the dialog is free while the server is silent";
    EXPECT_EVENTUALLY_EQ(d.parts().status_label->text(),
                         QStringLiteral("✕ The mail server did not answer for 1 seconds."));

    d.parts().host_edit->clear();
    d.parts().test_button->click();
    EXPECT_EVENTUALLY_EQ(d.parts().status_label->text(), QStringLiteral("✕ No IMAP host set."));
    EXPECT_TRUE(d.parts().status_label->styleSheet().contains(theme::at(QStringLiteral("danger"))));

    d.parts().cancel_button->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(inbox::settings_path())) << "testing saves nothing";
}

// Without the permission the dialog still opens, but locked, with the reason in the status line.
// Cancel has to stay enabled so that the user can leave.
TEST_F(EmailSetupDialogTest, ChangingTheMailboxNeedsThePermissionToEditSettings)
{
    EmailSetupDialog d(kSlug, settings_keeper(false));
    EXPECT_EQ(d.parts().status_label->text(),
              QStringLiteral("You do not have permission to change the mailbox settings."));
    const EmailSetupDialog::Parts& ui = d.parts();
    for (QWidget* w : std::initializer_list<QWidget*>{ui.email_edit, ui.host_edit, ui.folder_edit, ui.test_button,
                                                      ui.save_button, ui.save_and_check_button})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(d.parts().cancel_button->isEnabled());
    d.parts().email_edit->setText(QStringLiteral("a@x.in"));
    d.parts().host_edit->setText(QStringLiteral("imap.x.in"));
    // setText still works on a disabled field, so the form is complete here, but click() does
    // nothing on a disabled button. Neither acceptance nor a file can follow.
    d.parts().save_button->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_FALSE(QFile::exists(inbox::settings_path()));
}

// The port box shows every digit of a five-digit port, in both themes and
// with the program's style sheet on (its padding and buttons take room).
TEST_F(EmailSetupDialogTest, ThePortBoxShowsAFiveDigitPortWhole)
{
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme::set_theme_mode(QString::fromLatin1(mode));
        const AppStyleSheet sheet(theme::get_stylesheet());
        EmailSetupDialog d(kSlug, settings_keeper());
        d.resize(1366 / 2, d.sizeHint().height());
        show_and_wait(&d);
        d.parts().port_box->setValue(39399);
        // The spin box keeps the accessor of its text field protected, so the test finds the field
        // as a child widget.
        auto* field = d.parts().port_box->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_GE(d.parts().port_box->width(), d.parts().port_box->sizeHint().width());
        // The digits fit the box's text field, its margins left over.
        const QMargins m = field->textMargins();
        // Text margins and 4 spare pixels come off the field's content width. With a content width
        // of 60 and margins of 2 on either side, the digits may take at most 52.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(QStringLiteral("39399")),
                  field->contentsRect().width() - m.left() - m.right() - 4)
            << "field " << field->width();
    }
    theme::set_theme_mode(QStringLiteral("light"));
}
