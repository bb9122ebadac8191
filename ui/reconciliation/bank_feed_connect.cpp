#include "ui/reconciliation/bank_feed_connect.h"

#include "ui/kit/slot_guard.h"
#include "ui/reconciliation/bank_reconciliation_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

SimpleFinConnectDialog::SimpleFinConnectDialog(const Actor& actor, QWidget* parent, Claim claim)
    : QDialog(parent), actor_(actor), claim_(std::move(claim))
{
    if (!claim_)
        claim_ = [](const Actor& a, const QString& token) { return bank_feed::begin_simplefin(a, token); };
    setWindowTitle(QStringLiteral("Connect a bank feed \u2014 SimpleFIN"));
    resize(480, 250);
    auto* v = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Your customer creates a one-time <b>setup token</b> at the SimpleFIN "
                                            "Bridge (https://bridge.simplefin.org), links their bank, and pastes the "
                                            "token here. We store nothing with SimpleFIN \u2014 they pay the Bridge "
                                            "directly."));
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    v->addWidget(intro);
    _token = new QLineEdit;
    _token->setPlaceholderText(QStringLiteral("Paste SimpleFIN setup token\u2026"));
    _token->setEchoMode(QLineEdit::Password);
    v->addWidget(_token);
    _connect_btn = new QPushButton(QStringLiteral("Connect"));
    v->addWidget(_connect_btn);
    _status = new QLabel;
    _status->setWordWrap(true);
    _status->setTextFormat(Qt::PlainText);
    v->addWidget(_status);
    _acct_combo = new QComboBox;
    _acct_combo->hide();
    v->addWidget(_acct_combo);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    _save_btn = new QPushButton(QStringLiteral("Save connection"));
    _save_btn->setEnabled(false);
    row->addWidget(cancel);
    row->addWidget(_save_btn);
    v->addLayout(row);
    guarded_connect(_connect_btn, &QPushButton::clicked, this, [this] { _do_connect(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    guarded_connect(_save_btn, &QPushButton::clicked, this, [this] { _do_save(); });
}

SimpleFinConnectDialog::~SimpleFinConnectDialog() { _w.stop(); }

void SimpleFinConnectDialog::wait_idle() const
{
    if (_w)
        _w.wait();
}

void SimpleFinConnectDialog::_do_connect()
{
    const QString token = _token->text().trimmed();
    if (token.isEmpty()) {
        _status->setText(QStringLiteral("Paste a setup token first."));
        return;
    }
    _connect_btn->setEnabled(false);
    _status->setText(QStringLiteral("Connecting to SimpleFIN\u2026"));
    _w = JobRunner::of(this)->run(
        this, QStringLiteral("the SimpleFIN connection"),
        [claim = claim_, actor = actor_, token](const CancelToken&) { return claim(actor, token); },
        [this](JobOutcome<bank_feed::SimpleFinLink> outcome) {
            if (outcome.ok())
                _on_connected(*outcome.value);
            else
                _on_failed(outcome.error);
        });
}

void SimpleFinConnectDialog::_on_connected(const bank_feed::SimpleFinLink& result)
{
    _connect_btn->setEnabled(true);
    access_url = result.access_url;
    _acct_combo->clear();
    if (result.accounts.isEmpty()) {
        // The list of an earlier access would save an account this one lacks.
        _acct_combo->hide();
        _save_btn->setEnabled(false);
        _status->setText(QStringLiteral("Connected, but no accounts were returned."));
        return;
    }
    for (const simplefin::AccountSummary& a : result.accounts)
        _acct_combo->addItem(a.org + QStringLiteral(" \u00B7 ") + a.name + QStringLiteral(" (%1 txns)").arg(a.txn_count),
                             a.id.value_or(QString()));
    _acct_combo->show();
    _save_btn->setEnabled(true);
    _status->setText(QStringLiteral("Connected \u2014 %1 account(s). Pick the one that feeds this ledger.")
                         .arg(result.accounts.size()));
}

void SimpleFinConnectDialog::_on_failed(const QString& msg)
{
    _connect_btn->setEnabled(true);
    _status->setText(QStringLiteral("Could not connect: ") + msg);
}

void SimpleFinConnectDialog::_do_save()
{
    if (_acct_combo->currentIndex() < 0)
        return;
    account_id = _acct_combo->currentData().toString();
    label = _acct_combo->currentText();
    accept();
}

// ---------------------------------------------------------------- the page

void BankReconciliationPage::_open_feed_connect()
{
    if (busy_)
        return;
    if (!_bank_ledger_id) {
        tell(QMessageBox::Warning, QStringLiteral("Pick a bank first"),
             QStringLiteral("Select a bank ledger before connecting a feed."));
        return;
    }
    if (!may_edit(QStringLiteral("connect a bank feed")))
        return;
    SimpleFinConnectDialog dialog(actor_, this, seams_.claim);
    const bool accepted = seams_.run_connect ? seams_.run_connect(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted || dialog.access_url.isEmpty() || !dialog.account_id || dialog.account_id->isEmpty())
        return;
    // The ledger's earlier links go, so a refresh pulls the account last linked.
    const QVector<bank_feed::FeedConnection> earlier = bank_feed::connections_for(db, company_id, *_bank_ledger_id);
    bank_feed::save_connection(db, actor_, company_id, *_bank_ledger_id, QString::fromLatin1(bank_feed::SIMPLEFIN),
                               dialog.access_url, dialog.account_id, dialog.label);
    for (const bank_feed::FeedConnection& c : earlier)
        bank_feed::remove_connection(db, actor_, company_id, c.id);
    _feed_status->setText(QStringLiteral("Connected: ") + dialog.label +
                          QStringLiteral(". Click \u2018Refresh feed\u2019 to pull transactions."));
}

void BankReconciliationPage::_refresh_feed()
{
    if (busy_)
        return;
    if (!_bank_ledger_id) {
        tell(QMessageBox::Warning, QStringLiteral("Pick a bank first"), QStringLiteral("Select a bank ledger first."));
        return;
    }
    if (!may_edit(QStringLiteral("pull a bank feed")))
        return;
    const QVector<bank_feed::FeedConnection> connections = bank_feed::connections_for(db, company_id, *_bank_ledger_id);
    if (connections.isEmpty()) {
        tell(QMessageBox::Information, QStringLiteral("No feed connected"),
             QStringLiteral("No bank feed is connected for this ledger yet. Click \u2018Connect feed (SimpleFIN)\u2019 "
                            "first."));
        return;
    }
    const auto period = checked_period();
    if (!period)
        return;
    _feed_status->setText(QStringLiteral("Pulling transactions\u2026"));
    set_busy(true);
    struct Pull {
        QVector<bank_feed::RefreshRow> rows;
        std::optional<bank_reco::BalanceCheck> check; // of the last new statement
        std::optional<StatementRecord> statement;
        std::optional<bank_page::ReviewLists> lists; // of that statement, read here
        QString error;
    };
    const Database pull_db = db;
    const qint64 company = company_id;
    const bank_feed::FeedConnection connection = connections.first();
    const Actor actor = actor_;
    const auto ai_reader = reconciler.ai_reader;
    job_ = JobRunner::of(this)->run(
        this, QStringLiteral("the bank feed pull"),
        [=](const CancelToken& token) {
            bank_reco::BankReconciler reco(pull_db, company, AccountTree(pull_db, company));
            reco.ai_reader = ai_reader;
            Pull p;
            try {
                p.rows =
                    bank_feed::refresh(reco, pull_db, company, connection, actor, period->first, period->second, &token);
                for (const bank_feed::RefreshRow& r : p.rows)
                    if (r.statement_id != 0)
                        p.statement = reco.get_statement(r.statement_id);
                // The check of this pull's last store step; none when it stored nothing.
                p.check = p.statement ? reco.last_balance_check : std::nullopt;
                if (p.statement)
                    p.lists = bank_page::read_review_lists(reco, *p.statement);
            } catch (const UserError& e) {
                p.error = e.message();
            } catch (const std::exception& e) {
                p.error = QString::fromUtf8(e.what());
            }
            return p;
        },
        [this](JobOutcome<Pull> outcome) {
            set_busy(false);
            if (!outcome.ok() || !outcome.value->error.isEmpty()) {
                _on_feed_failed(outcome.ok() ? outcome.value->error : outcome.error);
                return;
            }
            pull_check_ = outcome.value->check;
            pulled_statement_ = outcome.value->statement;
            pulled_lists_ = outcome.value->lists;
            _on_feed_refreshed(outcome.value->rows);
        });
}

void BankReconciliationPage::_on_feed_refreshed(const QVector<bank_feed::RefreshRow>& results)
{
    _feed_refresh_btn->setEnabled(true);
    QVector<bank_feed::RefreshRow> fresh;
    for (const bank_feed::RefreshRow& r : results)
        if (r.statement_id != 0)
            fresh.append(r);
    if (fresh.isEmpty()) {
        _feed_status->setText(QStringLiteral("Up to date \u2014 no new transactions."));
        return;
    }
    _feed_status->setText(
        QStringLiteral("Pulled %1 account(s); %2 new statement(s) imported.").arg(results.size()).arg(fresh.size()));
    const bank_feed::RefreshRow& last = fresh.last();
    if (!last.result)
        return;
    if (pulled_statement_)
        take_statement(*pulled_statement_);
    const bool lists_fit = pulled_lists_ && pulled_statement_ && pulled_statement_->id == last.statement_id;
    _on_import_done(last.statement_id, *last.result, pull_check_, lists_fit ? &*pulled_lists_ : nullptr);
}

void BankReconciliationPage::_on_feed_failed(const QString& msg)
{
    _feed_refresh_btn->setEnabled(true);
    // A network failure may quote the access URL, which carries the credential.
    static const QRegularExpression userinfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/@\\s]*@"));
    QString shown = msg;
    shown.replace(userinfo, QStringLiteral("\\1"));
    _feed_status->setText(QStringLiteral("Feed refresh failed: ") + shown);
}
