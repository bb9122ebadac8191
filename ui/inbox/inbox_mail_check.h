#pragma once
// The inbox page's mailbox intake: the Check / Connect Email button, the
// mailbox set-up dialog, a check every EMAIL_POLL_MS while the mailbox is
// set up and the user may change the books, and the check itself, run as a
// job of the window's runner; the attachments it staged go into the inbox
// when it ends, and only then is the mailbox's cursor stored. One check runs
// at a time. GUI thread only.

#include "core/inbox/doc_inbox.h"
#include "core/platform/actor.h"
#include "ui/kit/job_runner.h"

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

class EmailSetupDialog;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

class InboxMailCheck : public QObject {
    Q_OBJECT
public:
    // What the check asks of the page it serves.
    struct Host {
        std::function<inbox::DocInbox&()> inbox;
        std::function<const Actor&()> actor;
        // Refuses with a warning unless the acting user may change the books.
        std::function<bool(const QString& what)> may_edit;
        std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)> tell;
        // Runs the mailbox dialog; its QDialog result. Empty: exec().
        std::function<int(EmailSetupDialog& dialog)> run_setup;
        // A check has ended; `took` when it took documents in (the queue is
        // to be read again), false when it failed.
        std::function<void(bool took)> ended;
    };

    // `button` and `status` are the page's; the check writes their texts.
    InboxMailCheck(QWidget* page, QPushButton* button, QLabel* status, Host host);

    bool configured() const;
    // A check is under way, until its outcome is applied.
    bool checking() const { return checking_; }
    // The timer of the automatic checks.
    QTimer* timer() const { return timer_; }

    // The button's caption and tip, as the mailbox is set up now.
    void update_button();
    // The mailbox dialog ("edit_settings"); checks at once when asked to.
    void open_setup();
    // The button: a check when set up, else the dialog.
    void clicked();
    // The timer's check: only when enabled, set up, and the user may.
    void auto_poll();
    // `manual` reports every outcome in a box.
    void fetch(bool manual);

private:
    // `left`: what the check left in the mailbox, one sentence each.
    void on_fetched(int added, bool manual, const QStringList& left);
    void on_error(const QString& msg, bool manual);

    QWidget* page_;
    QPushButton* button_;
    QLabel* status_;
    Host host_;
    QTimer* timer_ = nullptr;
    Job job_;
    bool checking_ = false;
};
