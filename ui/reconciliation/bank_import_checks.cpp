// The page's answers to the checks an import raises: one question each, and
// for an agreeing answer a new run with the flag that lets it past.

#include "ui/reconciliation/bank_reconciliation_page.h"

#include "core/country/money_text.h"
#include "ui/kit/record_list_page.h"
#include "ui/kit/theme.h"
#include "ui/reconciliation/statement_choice_dialog.h"

#include <QLabel>

#include <cmath>
#include <initializer_list>

namespace {

// A box with its icon, title, texts and buttons (text, role) in that order;
// returns the index of the clicked button, -1 when closed.
int bankcheck_ask(BankReconciliationPage* page, QMessageBox::Icon icon, const QString& title, const QString& text,
                  const QString& informative, const QList<QPair<QString, QMessageBox::ButtonRole>>& buttons,
                  const std::function<QAbstractButton*(QMessageBox&)>& ask)
{
    QMessageBox box(page);
    box.setIcon(icon);
    box.setWindowTitle(title);
    // File names, ledger and bank names and the parser's errors are quoted.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    set_plain_informative_text(box, informative);
    // Kept in the order the buttons were given, because the callers identify an answer by its
    // position and not by its role or text.
    QList<QAbstractButton*> made;
    for (const auto& b : buttons)
        made << box.addButton(b.first, b.second);
    // With the buttons "Try AI parser" and "Cancel" the result is 0 or 1, and -1 if ask returns
    // something that isn't in the list. Callers compare with 0, so both 1 and -1 count as
    // declining; the agreeing button therefore has to stay first.
    return int(made.indexOf(ask(box)));
}

// The flags of the run again that an agreeing answer starts.
bank_page::ImportFlags bankcheck_agreed(std::initializer_list<bool bank_page::ImportFlags::*> agreed)
{
    // Starts from the default flags and turns on just the listed ones, so the new run waives no
    // check beyond those the current question named. Pointers to members let one helper serve
    // every yes-or-no flag.
    bank_page::ImportFlags f;
    for (bool bank_page::ImportFlags::*flag : agreed)
        f.*flag = true;
    return f;
}

} // namespace

// Variadic because the braced button lists contain commas, which the preprocessor would otherwise
// take as argument separators. It uses `this` and the page's ask(), so it works only inside the
// page's member functions.
#define BANKCHECK_ASK(...) bankcheck_ask(this, __VA_ARGS__, [this](QMessageBox& b) { return ask(b); })

void BankReconciliationPage::_on_local_failed(const QString& error_msg)
{
    // Emptied before the question is put, as in the other handlers here. Declining writes nothing
    // afterwards, so the line stays blank after Cancel.
    _status_lbl->setText(QString());
    if (BANKCHECK_ASK(QMessageBox::Warning, QStringLiteral("Local parse failed"),
                      QStringLiteral("The file couldn't be parsed locally."),
                      error_msg + QStringLiteral("\n\nYou can upload a different file (a CSV or Excel export usually "
                                                 "works) or use the AI parser."),
                      {{QStringLiteral("Try AI parser"), QMessageBox::AcceptRole},
                       {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0) {
        // The file isn't sent anywhere by this handler; agreeing starts a new run that is allowed
        // to use the AI parser.
        _fire_import(bankcheck_agreed({&bank_page::ImportFlags::allow_ai}));
    }
}

// Asks whether the account number found in the file may be set on a ledger that has none.
void BankReconciliationPage::_on_account_unset(const QString& file_account)
{
    _status_lbl->setText(QString());
    if (confirm(QStringLiteral("Set ledger account number?"),
                QStringLiteral("This statement is for account ") + file_account + QStringLiteral(".\n\nThe ledger \"") +
                    _bank_ledger_name +
                    QStringLiteral("\" doesn't have an account number set yet. Set it now and continue importing?"),
                QMessageBox::Yes)) {
        // Nothing is written to the ledger here. The yes travels as a flag, and the number is left
        // to the run that receives it.
        _fire_import(bankcheck_agreed({&bank_page::ImportFlags::confirm_account_population}));
    }
}

void BankReconciliationPage::_on_account_mismatch(const QString& ledger_account, const QString& file_account)
{
    _status_lbl->setText(QString());
    // The answer is ignored on purpose: Cancel is the one button, and no flag is offered to get
    // past an account number that contradicts the ledger's. The way on is to change the ledger or
    // the file and import again.
    BANKCHECK_ASK(QMessageBox::Critical, QStringLiteral("Account number mismatch"),
                  QStringLiteral("This statement is for a different account."),
                  QStringLiteral("Ledger \"") + _bank_ledger_name + QStringLiteral("\" account: ") + ledger_account +
                      QStringLiteral("\nStatement file account: ") + file_account +
                      QStringLiteral("\n\nEither correct the account number on the ledger / pick a different ledger, "
                                     "or import a different statement file."),
                  {{QStringLiteral("Cancel"), QMessageBox::RejectRole}});
}

void BankReconciliationPage::_on_bank_name_mismatch(const QString& ledger_name, const QString& file_bank_name)
{
    _status_lbl->setText(QString());
    if (BANKCHECK_ASK(QMessageBox::Warning, QStringLiteral("Different bank?"),
                      QStringLiteral("This statement looks like it's from a different bank."),
                      QStringLiteral("Ledger: ") + ledger_name + QStringLiteral("\nStatement says: ") + file_bank_name +
                          QStringLiteral("\n\nThe file has no account number to verify against. Continue importing "
                                         "anyway, or pick a different ledger / file?"),
                      {{QStringLiteral("Import anyway"), QMessageBox::AcceptRole},
                       {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0) {
        // One yes covers two doubts. The box says both that the bank differs and that there is no
        // account number to check, so the second flag is the same one _on_unverified() sets, and
        // the user has already answered that question.
        _fire_import(bankcheck_agreed(
            {&bank_page::ImportFlags::force_mismatch_override, &bank_page::ImportFlags::confirm_unverified}));
    }
}

void BankReconciliationPage::_on_unverified(const QString& ledger_name)
{
    _status_lbl->setText(QString());
    if (BANKCHECK_ASK(QMessageBox::Question, QStringLiteral("Couldn't verify ownership"),
                      QStringLiteral("This statement file doesn't show a bank name or account number."),
                      QStringLiteral("Are you sure it's for ledger \"") + ledger_name + QStringLiteral("\"?"),
                      {{QStringLiteral("Yes, import it"), QMessageBox::AcceptRole},
                       {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0) {
        // Only the ownership doubt is waived. The file showed no bank name, so there is no name
        // mismatch to override and force_mismatch_override keeps its default.
        _fire_import(bankcheck_agreed({&bank_page::ImportFlags::confirm_unverified}));
    }
}

void BankReconciliationPage::_on_dates_unsettled(const date_order::ColumnOrder& order, const QString& message)
{
    _status_lbl->setText(QString());
    // An empty result means no order was settled on, and then no run starts.
    if (const auto chosen = reco_parts::ask_date_order(this, [this](QMessageBox& b) { return ask(b); }, order, message)) {
        bank_page::ImportFlags f;
        // Set by hand because bankcheck_agreed() takes yes-or-no flags, while this answer is a
        // value: the order in which the dates are to be read.
        f.date_order = chosen;
        _fire_import(f);
    }
}

// Explains the gap between the rows read and the closing balance, then lets the user import
// regardless. The wording depends on whether the opening balance came from the file or was carried
// from an earlier statement.
void BankReconciliationPage::_on_balance_mismatch(const bank_reco::BalanceCheck& check, const QStringList& unread)
{
    _status_lbl->setText(QString());
    // The unread rows bring their own blank line, so with none of them the text runs from the
    // summary to the advice without a hole.
    const QString left_out = unread.isEmpty() ? QString() : QStringLiteral("\n\n") + statements::unread_rows_text(unread);
    // The direction of the gap is dropped: -250 and 250 give the same "off by" amount. A check
    // without a gap shows as zero.
    const QString off_by = fmt_money(std::abs(check.gap.value_or(0)));
    // An opening carried from the last finalised statement may miss a
    // statement in between as well as unread rows.
    const QString headline = check.opening_carried_from
        ? QStringLiteral("The file has no opening balance, and from %1 its transactions don't add up to its closing "
                         "balance \u2014 off by %2.")
              .arg(bank_page::carried_opening_source(check), off_by)
        : QStringLiteral("The transactions read don't add up to the statement's closing balance \u2014 off by %1.")
              .arg(off_by);
    // Follows the same test as the headline, so the two always tell the same story: a carried
    // opening adds a missing statement as a possible cause, while an opening of the file's own
    // leaves unread rows as the usual one.
    const QString advice = check.opening_carried_from
        ? QStringLiteral("\n\nEither some rows weren't read, or transactions between the two statements are "
                         "missing (a statement not imported yet). Import anyway only if you will add the missing "
                         "entries yourself.")
        : QStringLiteral("\n\nThis usually means some rows weren't read. Recommended: Cancel and import a CSV/Excel "
                         "export instead. Import anyway only if you will add the missing entries yourself.");
    if (BANKCHECK_ASK(QMessageBox::Critical, QStringLiteral("Statement doesn't balance"), headline,
                      bank_page::balance_summary_text(check) + left_out + advice,
                      {{QStringLiteral("Import anyway"), QMessageBox::AcceptRole},
                       {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0) {
        // Accepts the gap for this run; the rows aren't changed or completed here, which is why
        // the text leaves the missing entries to the user.
        _fire_import(bankcheck_agreed({&bank_page::ImportFlags::confirm_balance_mismatch}));
    }
}

void BankReconciliationPage::_on_already_imported(const PriorStatement& prior, const QString& message)
{
    _status_lbl->setText(QString());
    // The false leaves this as a question without replacing, unlike the true in _on_repeated().
    // Any answer other than Open ends here with the stored statement untouched.
    if (reco_parts::ask_about_prior(this, [this](QMessageBox& b) { return ask(b); }, prior, message, false) ==
        reco_parts::PriorAnswer::Open)
        open_prior(prior.statement_id);
}

// Shows a statement that is already stored instead of importing; shared by the two handlers that
// meet an earlier import.
void BankReconciliationPage::open_prior(qint64 statement_id)
{
    // No check ran: the banner of an earlier import would not be this one's.
    _show_extract_banner(std::nullopt);
    _on_resume_statement(statement_id);
}

void BankReconciliationPage::_on_repeated(const PriorStatement& prior, const QString& message)
{
    _status_lbl->setText(QString());
    // Replace starts a new run, Open shows the stored statement and imports nothing, and Cancel
    // does neither.
    switch (reco_parts::ask_about_prior(this, [this](QMessageBox& b) { return ask(b); }, prior, message, true)) {
    case reco_parts::PriorAnswer::Replace: {
        _fire_import(bankcheck_agreed({&bank_page::ImportFlags::replace_repeat}));
        return;
    }
    case reco_parts::PriorAnswer::Open:
        open_prior(prior.statement_id);
        return;
    case reco_parts::PriorAnswer::Cancel:
        return;
    }
}

void BankReconciliationPage::_on_choose_statement(const QString& message,
                                                  const QVector<bank_reco::StatementChoice>& choices)
{
    _status_lbl->setText(QString());
    StatementChoiceDialog dialog(message, choices, this);
    // Two conditions, because a dialog can be accepted with nothing chosen; the index below needs
    // a choice to read.
    if (run_dialog(dialog) != QDialog::Accepted || !dialog.chosen())
        return;
    bank_page::ImportFlags chosen;
    // The run is repeated on the same file, this time told which of its statements to take.
    chosen.statement_index = dialog.chosen();
    _fire_import(chosen);
}

// Builds the style from the stored tone alone: a tone t takes its background from the theme entry
// t_bg and its text colour from t. Both entries must exist for each tone that
// extract_banner_look() can return.
QString BankReconciliationPage::_extract_banner_sheet() const
{
    return QStringLiteral("padding:7px 12px; border-radius:6px; font-size:12px; font-weight:600; background:%1; "
                          "color:%2;")
        .arg(theme::at(_extract_tone + QStringLiteral("_bg")), theme::at(_extract_tone));
}

void BankReconciliationPage::_show_extract_banner(const std::optional<bank_reco::BalanceCheck>& check)
{
    // Runs before the test for a check, so hiding the banner passes through it as well as showing
    // it.
    review_step();
    if (!check) {
        _extract_banner->hide();
        return;
    }
    const bank_page::BannerLook look = bank_page::extract_banner_look(*check);
    // Must be stored before the next line, since _extract_banner_sheet() reads the member and
    // would otherwise colour the banner in the previous tone.
    _extract_tone = look.tone;
    _extract_banner->setStyleSheet(_extract_banner_sheet());
    _extract_banner->setText(look.text);
    _extract_banner->show();
}
