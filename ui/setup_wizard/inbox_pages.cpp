#include "ui/setup_wizard/inbox_pages.h"

#include "ai/ai_client.h"
#include "core/platform/ai_routing.h"
#include "core/platform/errors.h"
#include "core/platform/user_prefs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWizardInbox, "ui.setup_wizard.inbox")

using namespace setup_wizard;

AIChoicePage::AIChoicePage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("AI document reading"), QStringLiteral("Let AI read invoices and draft the vouchers."));
    add(why_what(QStringLiteral("Drop or email an invoice and the AI reads it, decides its type and drafts the voucher "
                                "for you to approve \u2014 a big time saver on data entry."),
                 QStringLiteral("Pick how the AI is powered. You can change this any time.")));
    // A lone toggle, so a ticked choice can be unticked again.
    byok_ = new ChoiceButton(QStringLiteral("Use my own AI key"));
    const QJsonValue mode = prefs().get(pref_key("ai_mode"));
    was_byok_ = mode.isString() && mode.toString() == QLatin1String("byok");
    byok_->setChecked(was_byok_);
    add(byok_);

    QString stored_key;
    try {
        stored_key = routing().get_own_key();
    } catch (const std::exception& e) {
        qCWarning(lcWizardInbox).noquote() << "own key not read:" << error_text(e);
    }
    key_ = new QLineEdit(stored_key);
    key_->setEchoMode(QLineEdit::Password);
    key_->setPlaceholderText(QString::fromLatin1(AI_KEY_PREFIX) + QStringLiteral("..."));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Your Anthropic key:")));
    row->addWidget(key_, 1);
    add_layout(row);

    // The console address is a setting (with its override), as on the Settings page.
    get_ = new QPushButton(QStringLiteral("Get a key (opens %1)").arg(QUrl(ai::anthropic_console_url()).host()));
    connect(get_, &QPushButton::clicked, this, [this] {
        QUrl url(ai::anthropic_console_url());
        QString base = url.path();
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url.setPath(base + QString::fromLatin1(AI_CONSOLE_KEYS_PATH));
        wiz()->open_url(url);
    });
    add(get_);
    connect(byok_, &QPushButton::toggled, this, &AIChoicePage::sync);
    sync(byok_->isChecked());
}

void AIChoicePage::sync(bool byok_on)
{
    key_->setEnabled(byok_on);
    get_->setEnabled(byok_on);
}

void AIChoicePage::save()
{
    const bool on = byok_->isChecked();
    if (on) {
        prefs().set(pref_key("ai_mode"), QStringLiteral("byok"));
        const QString key = key_->text().trimmed();
        if (!key.isEmpty())
            routing().set_own_key(key);
    } else if (was_byok_) {
        // Unticked after all: the maker's service again.
        prefs().set(pref_key("ai_mode"), QString::fromLatin1(ROUTE_WALLET));
    }
    prefs().set(pref_key("document_inbox_active"), on);
    prefs().set(pref_key("ai_doc_reader_active"), !on);
}

EmailPage::EmailPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Auto-import invoices from email"),
                QStringLiteral("Read-only \u2014 your mailbox, nothing on our servers."));
    add(why_what(QStringLiteral("Point Accounts Qelvo at a folder/label in your own inbox and invoice attachments are "
                                "pulled in automatically for AI processing."),
                 QStringLiteral("A one-time connect (~5 min) \u2014 most providers need an \u201capp password\u201d, "
                                "and the setup screen has step-by-step help per provider. We read only; your "
                                "password is stored only on this PC.")));
    status_ = new QLabel;
    status_->setTextFormat(Qt::PlainText);
    add(status_);
    connect_ = new QPushButton(QStringLiteral("Connect email\u2026"));
    connect(connect_, &QPushButton::clicked, this, &EmailPage::connect_mailbox);
    add(connect_);
    add(skip_note());
    refresh();
}

void EmailPage::refresh()
{
    QString text = QStringLiteral("Not connected yet.");
    try {
        const QString address = wiz()->connected_mailbox();
        if (!address.isEmpty())
            text = QStringLiteral("Connected: ") + address;
    } catch (const std::exception& e) {
        qCWarning(lcWizardInbox).noquote() << "mailbox settings not read:" << error_text(e);
    }
    status_->setText(text);
}

void EmailPage::connect_mailbox()
{
    try {
        wiz()->run_mailbox_setup(this);
    } catch (const std::exception& e) {
        qCWarning(lcWizardInbox).noquote() << "mailbox set-up not run:" << error_text(e);
    }
    refresh();
}

ScannerPage::ScannerPage(SetupWizard* wizard) : WizardPage(wizard)
{
    set_heading(QStringLiteral("Scan paper invoices straight in"), QStringLiteral("Point your scanner at one folder."));
    const QString folder = wiz()->inbox_folder();
    add(why_what(QStringLiteral("Anything your scanner saves into the inbox folder is picked up by the Document Inbox "
                                "automatically \u2014 no importing."),
                 QStringLiteral("Set your scanner software's save location to the folder below, once.")));
    folder_ = new QLabel(folder);
    folder_->setTextFormat(Qt::PlainText);
    folder_->setWordWrap(true);
    folder_->setStyleSheet(QStringLiteral("color:%1; font-weight:bold;").arg(wizard_colour("text_primary")));
    add(folder_);
    open_ = new QPushButton(QStringLiteral("Open this folder"));
    const bool resolved = folder != QLatin1String("(inbox folder)");
    connect(open_, &QPushButton::clicked, this, [this, folder, resolved] {
        if (resolved)
            wiz()->open_url(QUrl::fromLocalFile(folder));
    });
    add(open_);
    add(skip_note());
}
