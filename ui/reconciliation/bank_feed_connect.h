#pragma once
// The dialog that links a bank ledger to one account of a SimpleFIN feed:
// the user pastes a setup token, the claim runs on a job, the accounts are
// listed and one is picked.

#include "core/platform/actor.h"
#include "core/statements/bank_feed.h"
#include "ui/kit/job_runner.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class SimpleFinConnectDialog : public QDialog {
    Q_OBJECT
public:
    // `claim` defaults to begin_simplefin; tests keep it.
    using Claim = std::function<bank_feed::SimpleFinLink(const Actor&, const QString& token)>;
    explicit SimpleFinConnectDialog(const Actor& actor, QWidget* parent = nullptr, Claim claim = {});
    ~SimpleFinConnectDialog() override;

    // Readable once accepted; access_url carries the feed's credential.
    QString access_url;
    std::optional<QString> account_id;
    QString label;

    QLineEdit* token_edit = nullptr;
    QPushButton* connect_btn = nullptr;
    QLabel* status_label = nullptr;
    QComboBox* acct_combo = nullptr;
    QPushButton* save_btn = nullptr;

    void do_connect();
    void on_connected(const bank_feed::SimpleFinLink& result);
private:
    void on_failed(const QString& msg);
    void do_save();
public:
    void wait_idle() const;

private:
    Actor actor_;
    Claim claim_;
    Job w_;
};
