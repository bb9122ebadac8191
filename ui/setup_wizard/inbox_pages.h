#pragma once
// The Quick Setup pages for AI document reading and the document inbox's two
// feeds: the user's own AI key, the mailbox read for invoices, and the
// watched folder a scanner saves into.

#include "ui/setup_wizard/wizard_frame.h"

class QLineEdit;

// The vendor console's page where a user makes an API key.
inline constexpr const char* AI_CONSOLE_KEYS_PATH = "/settings/keys";
// What the vendor's API keys begin with.
inline constexpr const char* AI_KEY_PREFIX = "sk-ant-";

class AIChoicePage : public WizardPage {
    Q_OBJECT
public:
    explicit AIChoicePage(SetupWizard* wizard);
    // Ticked: ai_mode "byok" and a typed key (trimmed; empty keeps the stored
    // one). Unticked: "wallet" when the mode was "byok", else no mode. Then
    // document_inbox_active and ai_doc_reader_active.
    void save() override;

    ChoiceButton* byok() const { return byok_; }
    QLineEdit* key_edit() const { return key_; }
    QPushButton* get_key_button() const { return get_; }

private:
    void sync(bool byok_on);
    ChoiceButton* byok_;
    QLineEdit* key_;
    QPushButton* get_;
    bool was_byok_ = false;
};

class EmailPage : public WizardPage {
    Q_OBJECT
public:
    explicit EmailPage(SetupWizard* wizard);

    QLabel* status_label() const { return status_; }
    QPushButton* connect_button() const { return connect_; }
    // "Connected: <address>" or "Not connected yet.", from the stored mailbox.
    void refresh();

private:
    void connect_mailbox();
    QLabel* status_;
    QPushButton* connect_;
};

class ScannerPage : public WizardPage {
    Q_OBJECT
public:
    explicit ScannerPage(SetupWizard* wizard);

    QLabel* folder_label() const { return folder_; }
    QPushButton* open_button() const { return open_; }

private:
    QLabel* folder_;
    QPushButton* open_;
};
