// The questions of a refused import, and what their answers ask for.

#include "ui/reconciliation/bank_import_questions.h"

#include "core/country/money_text.h"
#include "core/statements/local_statement_parser.h"
#include "core/statements/statement_formats.h"
#include "ui/kit/record_list_page.h"
#include "ui/reconciliation/reco_page_parts.h"
#include "ui/reconciliation/statement_choice_dialog.h"

#include <QDialog>

#include <cmath>
#include <initializer_list>

namespace bank_page {

namespace {

// The flags of the run again that an agreeing answer starts.
ImportAnswer bankcheck_again(std::initializer_list<bool ImportFlags::*> agreed)
{
    // Starts from the defaults, so the answer waives just the checks listed by the caller and
    // nothing agreed to in an earlier question.
    ImportFlags f;
    for (bool ImportFlags::*flag : agreed)
        f.*flag = true;
    // The first field asks for a new run with these flags, the second for a stored statement to
    // open. A new run on the same ledger leaves the second empty.
    return {f, std::nullopt};
}

} // namespace

// Stores the two functions through which boxes and dialogs are shown. Both have to be callable,
// since they are invoked without a test.
ImportQuestions::ImportQuestions(QWidget* parent, Ask ask, RunDialog run_dialog)
    : parent_(parent), ask_(std::move(ask)), run_dialog_(std::move(run_dialog))
{
}

int ImportQuestions::choose(QMessageBox::Icon icon, const QString& title, const QString& text,
                            const QString& informative,
                            const QList<QPair<QString, QMessageBox::ButtonRole>>& buttons) const
{
    QMessageBox box(parent_);
    box.setIcon(icon);
    box.setWindowTitle(title);
    // File names, ledger and bank names and the parser's errors are quoted.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    set_plain_informative_text(box, informative);
    // Holds the buttons in the order given, so that the click can be returned as a position.
    QList<QAbstractButton*> made;
    for (const auto& b : buttons)
        made << box.addButton(b.first, b.second);
    // The first button gives 0 and the second 1; a result of ask_ that isn't among them gives -1.
    // The callers test against 0, so the agreeing button must come first and everything else
    // declines.
    return int(made.indexOf(ask_(box)));
}

bool ImportQuestions::confirm(const QString& title, const QString& text, QMessageBox::StandardButton def) const
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent_);
    box.setTextFormat(Qt::PlainText); // it names files, ledgers and accounts
    // The default is the button that Enter presses, so the caller decides which answer is the easy
    // one.
    box.setDefaultButton(def);
    // Only the Yes button counts as agreement; No, or no button at all, is false.
    return ask_(box) == box.button(QMessageBox::Yes);
}

// Tells whether an outcome has a question to put, which for some kinds depends on the details it
// carries. answer() relies on this before it dereferences those optionals, so a kind that gains a
// required detail needs its test here.
bool ImportQuestions::asks(const ImportOutcome& o)
{
    using K = ImportOutcome;
    switch (o.kind) {
    case K::Done:
    case K::Error:
        return false;
    case K::DatesUnsettled:
        // The question is about a column's date order, so without that order there is nothing to
        // show.
        return o.dates.has_value();
    case K::BalanceMismatch:
        return o.check.has_value();
    case K::AlreadyImported:
    case K::Repeated:
        return o.prior.has_value();
    // These kinds need no optional detail. OtherLedger belongs here although it may carry a prior
    // statement, because the prior only selects which of its two questions is asked.
    default:
        return true;
    }
}

// Puts the one question that fits the outcome and returns what should happen next. It starts no
// import and opens no statement itself: an empty answer means leave things as they are, and the
// caller acts on the rest.
ImportAnswer ImportQuestions::answer(const ImportOutcome& o, const QString& bank_ledger_name) const
{
    using K = ImportOutcome;
    // Past this line the dates, check and prior of the kinds that use them are known to be
    // present, which is what allows the plain dereferences below.
    if (!asks(o))
        return {};
    switch (o.kind) {
    case K::LocalFailed:
        // The reader's sentence holds the one piece of advice that fits the file.
        if (choose(QMessageBox::Warning, QStringLiteral("Local parse failed"),
                   QStringLiteral("The file couldn't be parsed locally."), o.first,
                   {{QStringLiteral("Try AI parser"), QMessageBox::AcceptRole},
                    {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0)
            return bankcheck_again({&ImportFlags::allow_ai});
        return {};
    case K::AccountUnset:
        // Yes is the default button here. Agreeing returns a flag for the next run; the ledger
        // isn't changed at this point.
        if (confirm(QStringLiteral("Set ledger account number?"),
                    QStringLiteral("This statement is for account ") + o.first + QStringLiteral(".\n\nThe ledger \"") +
                        bank_ledger_name +
                        QStringLiteral("\" doesn't have an account number set yet. Set it now and continue "
                                       "importing?"),
                    QMessageBox::Yes))
            return bankcheck_again({&ImportFlags::confirm_account_population});
        return {};
    case K::AccountMismatch:
        // The result is dropped because Cancel is the sole button: a contradicting account number
        // can't be waived, so the answer is empty whatever is clicked.
        choose(QMessageBox::Critical, QStringLiteral("Account number mismatch"),
               QStringLiteral("This statement is for a different account."),
               QStringLiteral("Ledger \"") + bank_ledger_name + QStringLiteral("\" account: ") + o.first +
                   QStringLiteral("\nStatement file account: ") + o.second +
                   QStringLiteral("\n\nEither correct the account number on the ledger / pick a different ledger, "
                                  "or import a different statement file."),
               {{QStringLiteral("Cancel"), QMessageBox::RejectRole}});
        return {};
    case K::BankNameMismatch:
        // Agreeing sets two flags, since the box states both that the bank differs and that no
        // account number can confirm the ledger. The second is the one the Unverified question
        // sets too.
        if (choose(QMessageBox::Warning, QStringLiteral("Different bank?"),
                   QStringLiteral("This statement looks like it's from a different bank."),
                   QStringLiteral("Ledger: ") + o.first + QStringLiteral("\nStatement says: ") + o.second +
                       QStringLiteral("\n\nThe file has no account number to verify against. Continue importing "
                                      "anyway, or pick a different ledger / file?"),
                   {{QStringLiteral("Import anyway"), QMessageBox::AcceptRole},
                    {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0)
            return bankcheck_again({&ImportFlags::force_mismatch_override, &ImportFlags::confirm_unverified});
        return {};
    case K::Unverified:
        if (choose(QMessageBox::Question, QStringLiteral("Couldn't verify ownership"),
                   QStringLiteral("This statement file doesn't show a bank name or account number."),
                   QStringLiteral("Are you sure it's for ledger \"") + o.first + QStringLiteral("\"?"),
                   {{QStringLiteral("Yes, import it"), QMessageBox::AcceptRole},
                    {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0)
            return bankcheck_again({&ImportFlags::confirm_unverified});
        return {};
    case K::DatesUnsettled:
        // The chosen order is a value and not a yes, so the flags are filled here instead of
        // through bankcheck_again(). No choice falls through to the empty answer.
        if (const auto chosen = reco_parts::ask_date_order(parent_, ask_, *o.dates, o.first)) {
            ImportFlags f;
            f.date_order = chosen;
            return {f, std::nullopt};
        }
        return {};
    case K::BalanceMismatch:
        return balance_mismatch(*o.check, o.unread, o.file_path);
    case K::AlreadyImported:
        // This kind and the next share a helper; the last argument tells it whether the statement
        // is a repeat.
        return met_prior(*o.prior, o.first, false);
    case K::Repeated:
        return met_prior(*o.prior, o.first, true);
    case K::OtherLedger:
        return other_ledger(o);
    case K::ChooseStatement: {
        StatementChoiceDialog dialog(o.first, o.choices, parent_);
        // Accepting without a choice is treated like cancelling, so the index below is always one
        // the user picked.
        if (run_dialog_(dialog) != QDialog::Accepted || !dialog.chosen())
            return {};
        ImportFlags chosen;
        chosen.statement_index = dialog.chosen();
        return {chosen, std::nullopt};
    }
    // Done and Error have left through asks() already; a kind added without a question of its own
    // ends here and asks for nothing.
    default:
        return {};
    }
}

// The file path serves only to choose the advice; the figures come from the check.
ImportAnswer ImportQuestions::balance_mismatch(const bank_reco::BalanceCheck& check, const QStringList& unread,
                                               const QString& file_path) const
{
    // Carries its own leading blank line, so an empty list adds no gap between the summary and the
    // advice.
    const QString left_out = unread.isEmpty() ? QString() : QStringLiteral("\n\n") + statements::unread_rows_text(unread);
    // Shown without a sign, so gaps of -250 and 250 read alike; a missing gap shows as zero.
    const QString off_by = fmt_money(std::abs(check.gap.value_or(0)));
    // An opening carried from the last finalised statement may miss a
    // statement in between as well as unread rows.
    const QString headline = check.opening_carried_from
        ? QStringLiteral("The file has no opening balance, and from %1 its transactions don't add up to its closing "
                         "balance \u2014 off by %2.")
              .arg(carried_opening_source(check), off_by)
        : QStringLiteral("The transactions read don't add up to the statement's closing balance \u2014 off by %1.")
              .arg(off_by);
    // The order of the tests matters. A carried opening comes first, so an export without an
    // opening balance is told about a possibly missing statement. An export with its own opening
    // is told to export the whole period again, because advising an export would be pointless.
    // Other files are pointed to a CSV or Excel export.
    const QString advice = check.opening_carried_from
        ? QStringLiteral("\n\nEither some rows weren't read, or transactions between the two statements are "
                         "missing (a statement not imported yet). Import anyway only if you will add the missing "
                         "entries yourself.")
        : statements::is_bank_export(statements::file_type(file_path))
        // An export is what the advice to other files names: what is left
        // is that it stops short of the statement.
        ? QStringLiteral("\n\nThis usually means some rows weren't read, or the export leaves out part of the "
                         "statement's period. Recommended: Cancel and export the whole period again. Import anyway "
                         "only if you will add the missing entries yourself.")
        : QStringLiteral("\n\nThis usually means some rows weren't read. Recommended: Cancel and import a CSV/Excel "
                         "export instead. Import anyway only if you will add the missing entries yourself.");
    // Import anyway is the first button, so it alone returns the flag that accepts the gap.
    if (choose(QMessageBox::Critical, QStringLiteral("Statement doesn't balance"), headline,
               balance_summary_text(check) + left_out + advice,
               {{QStringLiteral("Import anyway"), QMessageBox::AcceptRole},
                {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0)
        return bankcheck_again({&ImportFlags::confirm_balance_mismatch});
    return {};
}

// Words the status for an import that the user chose not to carry on with. It looks at the outcome
// alone and not at the answer, so it is true only after an answer that asked for nothing.
QString ImportQuestions::turned_down_text(const ImportOutcome& o)
{
    using K = ImportOutcome;
    switch (o.kind) {
    case K::AccountUnset:
        // Here `first` is the account number found in the file, the same field answer() quotes in
        // its question.
        return QStringLiteral("Not imported: the statement is for account %1, and this ledger's account number "
                              "was left unset.")
            .arg(o.first);
    case K::OtherLedger:
        // For this kind the owning ledger's name is in `second`; `first` holds the message shown
        // in the box.
        return QStringLiteral("Not imported: the statement is the bank ledger \u201C%1\u201D's.").arg(o.second);
    case K::AlreadyImported:
    case K::Repeated:
        // A statement from before exists in both cases, so the text says that it remains instead
        // of saying that nothing was stored.
        return QStringLiteral("Not imported again: the statement stored before is kept as it is.");
    default:
        return QStringLiteral("Not imported: nothing of the file was stored.");
    }
}

// Handles a statement that belongs to another bank ledger. With a prior it offers to open what is
// stored there; without one it offers to import the file for that ledger.
ImportAnswer ImportQuestions::other_ledger(const ImportOutcome& o) const
{
    const QString owner = o.second;
    // The same file: its statement is offered where it was stored.
    if (o.prior) {
        if (choose(QMessageBox::Information, QStringLiteral("Imported for another bank ledger"), o.first,
                   QStringLiteral("Nothing was imported for this ledger. Open the statement under \"") + owner +
                       QStringLiteral("\"?"),
                   {{QStringLiteral("Open it in ") + owner, QMessageBox::AcceptRole},
                    {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) != 0)
            return {};
        // `again` stays empty, so no import runs. With prior statement 42 and owner ledger 7, the
        // answer is to open 42 and switch to ledger 7.
        ImportAnswer a;
        a.open_statement = o.prior->statement_id;
        // The switch goes with the statement to open because that statement lies under the other
        // ledger, not the one now picked.
        a.switch_ledger = std::pair{o.owner_ledger_id, owner};
        return a;
    }
    // Another file of that ledger's account: offered to it.
    if (choose(QMessageBox::Warning, QStringLiteral("Another ledger's account"), o.first,
               QStringLiteral("Nothing was imported, and this ledger's account number was left as it was. Import "
                              "the statement for \"") +
                   owner + QStringLiteral("\" instead?"),
               {{QStringLiteral("Import for ") + owner, QMessageBox::AcceptRole},
                {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) != 0)
        return {};
    ImportAnswer a;
    // Default flags are not the same as none: a present value asks for a new run, an empty one for
    // no run. Nothing is waived, so the checks apply afresh against the other ledger.
    a.again = ImportFlags{};
    // Without this the new run would be for the ledger now picked, the one the statement doesn't
    // belong to.
    a.switch_ledger = std::pair{o.owner_ledger_id, owner};
    return a;
}

// Turns the answer about an earlier import into either a new run or a statement to open, never
// both.
ImportAnswer ImportQuestions::met_prior(const PriorStatement& prior, const QString& message, bool repeat) const
{
    switch (reco_parts::ask_about_prior(parent_, ask_, prior, message, repeat)) {
    case reco_parts::PriorAnswer::Replace:
        return bankcheck_again({&ImportFlags::replace_repeat});
    case reco_parts::PriorAnswer::Open:
        // The empty first field means no new run; the stored statement is opened on the current
        // ledger, so no switch is set.
        return {std::nullopt, prior.statement_id};
    case reco_parts::PriorAnswer::Cancel:
        // Leaves the switch for the empty answer below, which keeps the stored statement as it is.
        break;
    }
    return {};
}

} // namespace bank_page
