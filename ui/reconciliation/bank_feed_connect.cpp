/*
 * Trades a pasted SimpleFIN setup token for an access URL and lets the user pick one of its
 * accounts. do_connect runs the claim as a job, whose outcome comes back to on_connected or
 * on_failed. on_connected keeps the URL and fills the account box, and do_save copies the choice
 * into account_id and label before accepting, so the result is complete only once the dialog was
 * accepted.
 */
#include "ui/reconciliation/bank_feed_connect.h"

#include "ui/kit/slot_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SimpleFinConnectDialog::SimpleFinConnectDialog(const Actor& actor, QWidget* parent, Claim claim)
    : QDialog(parent), actor_(actor), claim_(std::move(claim))
{
    // An empty claim falls back to the real SimpleFIN exchange; a caller can pass its own function
    // instead. The member is tested because the parameter has been moved from.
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
    token_edit = new QLineEdit;
    token_edit->setPlaceholderText(QStringLiteral("Paste SimpleFIN setup token\u2026"));
    // The token gives access to bank data, so it is masked while typed or pasted.
    token_edit->setEchoMode(QLineEdit::Password);
    v->addWidget(token_edit);
    connect_btn = new QPushButton(QStringLiteral("Connect"));
    v->addWidget(connect_btn);
    status_label = new QLabel;
    status_label->setWordWrap(true);
    status_label->setTextFormat(Qt::PlainText);
    v->addWidget(status_label);
    acct_combo = new QComboBox;
    acct_combo->hide();
    v->addWidget(acct_combo);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    save_btn = new QPushButton(QStringLiteral("Save connection"));
    save_btn->setEnabled(false);
    row->addWidget(cancel);
    row->addWidget(save_btn);
    v->addLayout(row);
    guarded_connect(connect_btn, &QPushButton::clicked, this, [this] { do_connect(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    guarded_connect(save_btn, &QPushButton::clicked, this, [this] { do_save(); });
}

// Stops the job before the members go, because its outcome handler works on this dialog.
SimpleFinConnectDialog::~SimpleFinConnectDialog() { w_.stop(); }

// Blocks until the current job is done, and returns at once when none was started.
void SimpleFinConnectDialog::wait_idle() const
{
    if (w_)
        w_.wait();
}

void SimpleFinConnectDialog::do_connect()
{
    const QString token = token_edit->text().trimmed();
    if (token.isEmpty()) {
        status_label->setText(QStringLiteral("Paste a setup token first."));
        return;
    }
    // A setup token works once, so a second click must not claim it again while the job runs.
    // on_connected and on_failed both enable the button again.
    connect_btn->setEnabled(false);
    status_label->setText(QStringLiteral("Connecting to SimpleFIN\u2026"));
    // The job gets its own copies of claim, actor and token and so never reads the dialog; only
    // the outcome handler touches the widgets.
    w_ = JobRunner::of(this)->run(
        this, QStringLiteral("the SimpleFIN connection"),
        [claim = claim_, actor = actor_, token](const CancelToken&) { return claim(actor, token); },
        [this](JobOutcome<bank_feed::SimpleFinLink> outcome) {
            if (outcome.ok())
                on_connected(*outcome.value);
            else
                on_failed(outcome.error);
        });
}

void SimpleFinConnectDialog::on_connected(const bank_feed::SimpleFinLink& result)
{
    connect_btn->setEnabled(true);
    access_url = result.access_url;
    acct_combo->clear();
    if (result.accounts.isEmpty()) {
        // The list of an earlier access would save an account this one lacks.
        acct_combo->hide();
        save_btn->setEnabled(false);
        status_label->setText(QStringLiteral("Connected, but no accounts were returned."));
        return;
    }
    // Each item carries the account's id as its data, or an empty string if the account has none.
    // The visible text, such as "Bank · Savings (12 txns)", is what do_save keeps as the label.
    for (const simplefin::AccountSummary& a : result.accounts)
        acct_combo->addItem(a.org + QStringLiteral(" \u00B7 ") + a.name + QStringLiteral(" (%1 txns)").arg(a.txn_count),
                             a.id.value_or(QString()));
    acct_combo->show();
    save_btn->setEnabled(true);
    status_label->setText(QStringLiteral("Connected \u2014 %1 account(s). Pick the one that feeds this ledger.")
                         .arg(result.accounts.size()));
}

// The token stays in its field, so the user can correct it and try again.
void SimpleFinConnectDialog::on_failed(const QString& msg)
{
    connect_btn->setEnabled(true);
    status_label->setText(QStringLiteral("Could not connect: ") + msg);
}

void SimpleFinConnectDialog::do_save()
{
    // Without a current item there is no account to save, and the dialog stays open.
    if (acct_combo->currentIndex() < 0)
        return;
    account_id = acct_combo->currentData().toString();
    label = acct_combo->currentText();
    accept();
}
