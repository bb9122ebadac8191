#pragma once
// The bank feed row of the reconciliation setup step: linking the picked
// bank ledger to a SimpleFIN account, pulling its transactions on a job and
// saying how the pull went. A pull that stored a statement hands it to the
// page to review; the page keeps the one job slot and the busy state.

#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/reconciliation/bank_feed_refresh.h"
#include "core/reconciliation/bank_reconciliation.h"
#include "core/statements/bank_feed.h"
#include "ui/kit/job_runner.h"
#include "ui/reconciliation/bank_import_worker.h"

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QWidget;
class SimpleFinConnectDialog;

namespace bank_page {

class FeedPanel : public QObject {
    Q_OBJECT
public:
    // What the panel asks of the page it sits on.
    struct Host {
        std::function<bool()> busy;
        // The bank ledger picked, none before one is.
        std::function<std::optional<qint64>()> ledger;
        // Refuses with a warning unless the user may change the books.
        std::function<bool(const QString& what)> may_edit;
        std::function<void(QMessageBox::Icon, const QString& title, const QString& text)> tell;
        // The chosen period as ISO texts, none after saying it is reversed.
        std::function<std::optional<std::pair<QString, QString>>()> period;
        std::function<void(bool)> set_busy;
        // The page's one job slot, where the pull runs.
        Job* job = nullptr;
        // A pull's last new statement to review: its stored row when read,
        // its id, the auto-match, the balance check and the lists when read.
        std::function<void(const std::optional<StatementRecord>& statement, qint64 statement_id,
                           const bank_reco::AutoMatchResult& result,
                           const std::optional<bank_reco::BalanceCheck>& check, const ReviewLists* lists)>
            review;
    };
    // The feed dialog's claim of a setup token, and running the dialog
    // (tests script both).
    using Claim = std::function<bank_feed::SimpleFinLink(const Actor&, const QString& token)>;
    using RunConnect = std::function<bool(SimpleFinConnectDialog& dialog)>;

    // On the page's books; the buttons and status line are the page's, laid
    // out in its setup step. `reconciler` lends its AI reader to pulls.
    FeedPanel(QWidget* page, CompanySession session, const bank_reco::BankReconciler& reconciler,
              QPushButton* connect_button, QPushButton* refresh_button, QLabel* status, Host host, Claim claim,
              RunConnect run_connect);

    QPushButton* connect_button() const { return connect_btn_; }
    QPushButton* refresh_button() const { return refresh_btn_; }
    QLabel* status() const { return status_; }

    // Links the picked ledger to one feed account (the ledger's earlier links go).
    void connect_feed();
    // Pulls the linked account's transactions over the chosen period.
    void refresh();

private:
    void refreshed(const QVector<bank_feed::RefreshRow>& results);
    void failed(const QString& msg);

    QWidget* page_;
    CompanySession session_;
    const bank_reco::BankReconciler& reconciler_;
    QPushButton* connect_btn_;
    QPushButton* refresh_btn_;
    QLabel* status_;
    Host host_;
    Claim claim_;
    RunConnect run_connect_;
    // What the last pull computed, for the status and banner of its statement.
    std::optional<bank_reco::BalanceCheck> pull_check_;
    std::optional<StatementRecord> pulled_statement_;
    std::optional<ReviewLists> pulled_lists_;
};

} // namespace bank_page
