/*
 * Links the picked bank ledger to a feed account and pulls that account's transactions on a job.
 * Both entry points pass the same gates first: page not busy, ledger picked, editing allowed.
 * connect_feed() finishes on the calling thread, while refresh() hands copies of its inputs to a
 * worker, which returns one Pull. The completion callback stores the Pull's check, statement and
 * lists in the panel and then calls refreshed(), which reads them, or calls failed() with the
 * error text.
 */
#include "ui/reconciliation/bank_feed_panel.h"

#include "ui/reconciliation/bank_feed_connect.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace bank_page {

FeedPanel::FeedPanel(QWidget* page, CompanySession session,
                     const bank_reco::BankReconciler& reconciler, QPushButton* connect_button,
                     QPushButton* refresh_button, QLabel* status, Host host, Claim claim, RunConnect run_connect)
    : QObject(page), page_(page), session_(std::move(session)),
      reconciler_(reconciler), connect_btn_(connect_button), refresh_btn_(refresh_button), status_(status),
      host_(std::move(host)), claim_(std::move(claim)), run_connect_(std::move(run_connect))
{
}

void FeedPanel::connect_feed()
{
    if (host_.busy())
        return;
    // Read once and kept for the whole call, so the link is saved to the ledger picked at the
    // start, even if the page's choice changes while the dialog is open.
    const std::optional<qint64> ledger = host_.ledger();
    if (!ledger) {
        host_.tell(QMessageBox::Warning, QStringLiteral("Pick a bank first"),
             QStringLiteral("Select a bank ledger before connecting a feed."));
        return;
    }
    if (!host_.may_edit(QStringLiteral("connect a bank feed")))
        return;
    SimpleFinConnectDialog dialog(session_.actor, page_, claim_);
    // A supplied run_connect_ takes the place of exec(), so its return value alone counts as
    // acceptance.
    const bool accepted = run_connect_ ? run_connect_(dialog) : dialog.exec() == QDialog::Accepted;
    // Acceptance is not enough: without both an access URL and an account id there is nothing to
    // pull from, and the earlier links stay as they are.
    if (!accepted || dialog.access_url.isEmpty() || !dialog.account_id || dialog.account_id->isEmpty())
        return;
    // The ledger's earlier links go, so a refresh pulls the account last linked.
    const QVector<bank_feed::FeedConnection> earlier = bank_feed::connections_for(session_.db, session_.company_id, *ledger);
    // The earlier links were read before this save, so the list cannot contain the new one and the
    // loop below leaves it alone. Saving before removing also means that a save that throws leaves
    // the old links in place.
    bank_feed::save_connection(session_.db, session_.actor, session_.company_id, *ledger, QString::fromLatin1(bank_feed::SIMPLEFIN),
                               dialog.access_url, dialog.account_id, dialog.label);
    for (const bank_feed::FeedConnection& c : earlier)
        bank_feed::remove_connection(session_.db, session_.actor, session_.company_id, c.id);
    status_->setText(QStringLiteral("Connected: ") + dialog.label +
                          QStringLiteral(". Click \u2018Refresh feed\u2019 to pull transactions."));
}

void FeedPanel::refresh()
{
    if (host_.busy())
        return;
    const std::optional<qint64> ledger = host_.ledger();
    if (!ledger) {
        host_.tell(QMessageBox::Warning, QStringLiteral("Pick a bank first"),
                   QStringLiteral("Select a bank ledger first."));
        return;
    }
    if (!host_.may_edit(QStringLiteral("pull a bank feed")))
        return;
    const QVector<bank_feed::FeedConnection> connections = bank_feed::connections_for(session_.db, session_.company_id, *ledger);
    if (connections.isEmpty()) {
        host_.tell(QMessageBox::Information, QStringLiteral("No feed connected"),
             QStringLiteral("No bank feed is connected for this ledger yet. Click \u2018Connect feed (SimpleFIN)\u2019 "
                            "first."));
        return;
    }
    // The last exit before any state changes: up to here neither the status line nor the busy
    // state has been touched, so an early return has nothing to undo.
    const auto period = host_.period();
    if (!period)
        return;
    status_->setText(QStringLiteral("Pulling transactions\u2026"));
    // Set before the job starts, so a second connect or refresh stops at its busy() check; the
    // completion callback clears it.
    host_.set_busy(true);
    // Everything the worker hands back in one value. An empty error means the pull succeeded; the
    // three optionals stay none when no statement was stored.
    struct Pull {
        QVector<bank_feed::RefreshRow> rows;
        std::optional<bank_reco::BalanceCheck> check; // of the last new statement
        std::optional<StatementRecord> statement;
        std::optional<bank_page::ReviewLists> lists; // of that statement, read here
        QString error;
    };
    // These locals are captured by value, so the worker uses its own copies and never reaches into
    // the panel.
    const CompanySession books = session_;
    // One connection is pulled, the first listed; connect_feed() removes the others when it links.
    const bank_feed::FeedConnection connection = connections.first();
    const auto ai_reader = reconciler_.ai_reader;
    *host_.job = JobRunner::of(page_)->run(
        this, QStringLiteral("the bank feed pull"),
        [=](const CancelToken& token) {
            // A session of the pull's own, its chart read on this thread.
            bank_reco::BankReconciler reco(books.for_worker());
            reco.ai_reader = ai_reader;
            Pull p;
            try {
                // Rows with a statement id of 0 stored nothing. The loop below overwrites
                // p.statement each time, so ids 0, 41, 42 leave statement 42, the same one
                // refreshed() picks as last.
                p.rows = bank_feed::refresh(reco, connection, period->first, period->second, &token);
                for (const bank_feed::RefreshRow& r : p.rows)
                    if (r.statement_id != 0)
                        p.statement = reco.get_statement(r.statement_id);
                // The check of this pull's last store step; none when it stored nothing.
                p.check = p.statement ? reco.last_balance_check : std::nullopt;
                if (p.statement)
                    p.lists = bank_page::read_review_lists(reco, *p.statement);
            } catch (const UserError& e) {
                // Exceptions become text inside the worker, so a refused or broken pull still
                // arrives as a normal outcome with its error filled.
                p.error = e.message();
            } catch (const std::exception& e) {
                p.error = QString::fromUtf8(e.what());
            }
            return p;
        },
        [this](JobOutcome<Pull> outcome) {
            // Comes first so the page is released on the failing path too.
            host_.set_busy(false);
            // Two ways to fail: the job itself gave no value, or it ran and carried an error text.
            // The value is read only when ok() holds.
            if (!outcome.ok() || !outcome.value->error.isEmpty()) {
                failed(outcome.ok() ? outcome.value->error : outcome.error);
                return;
            }
            // All three are overwritten even with none, so nothing of an earlier pull survives,
            // and this must happen before refreshed() reads them.
            pull_check_ = outcome.value->check;
            pulled_statement_ = outcome.value->statement;
            pulled_lists_ = outcome.value->lists;
            refreshed(outcome.value->rows);
        });
}

void FeedPanel::refreshed(const QVector<bank_feed::RefreshRow>& results)
{
    refresh_btn_->setEnabled(true);
    QVector<bank_feed::RefreshRow> fresh;
    for (const bank_feed::RefreshRow& r : results)
        if (r.statement_id != 0)
            fresh.append(r);
    if (fresh.isEmpty()) {
        status_->setText(QStringLiteral("Up to date \u2014 no new transactions."));
        return;
    }
    // The first number counts every row, the second those with a new statement: rows with ids 0,
    // 41, 42 read as 3 accounts and 2 statements.
    status_->setText(
        QStringLiteral("Pulled %1 account(s); %2 new statement(s) imported.").arg(results.size()).arg(fresh.size()));
    const bank_feed::RefreshRow& last = fresh.last();
    // Without an auto-match result there is nothing to pass to the review, so the pull ends with
    // the status text alone.
    if (!last.result)
        return;
    // The lists are handed over only if they belong to the statement under review; otherwise the
    // page gets a null pointer. The pointer aims into pulled_lists_, which the next successful
    // pull overwrites.
    const bool lists_fit = pulled_lists_ && pulled_statement_ && pulled_statement_->id == last.statement_id;
    host_.review(pulled_statement_, last.statement_id, *last.result, pull_check_,
                 lists_fit ? &*pulled_lists_ : nullptr);
}

void FeedPanel::failed(const QString& msg)
{
    refresh_btn_->setEnabled(true);
    // A network failure may quote the access URL, which carries the credential.
    static const QRegularExpression userinfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/@\\s]*@"));
    QString shown = msg;
    shown.replace(userinfo, QStringLiteral("\\1"));
    status_->setText(QStringLiteral("Feed refresh failed: ") + shown);
}

} // namespace bank_page
