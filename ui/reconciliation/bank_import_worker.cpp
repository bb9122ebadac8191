/*
 * Carries out one statement import on a reconciler built for that run, and words the balance check
 * that comes out of it. run_statement_import copies the request into the engine's import, pairs
 * the stored lines, and returns either a finished outcome or the refusal that stopped it, with the
 * fields its question shows. The text functions work from a BalanceCheck, or the match counts, and
 * keep no state between calls. A missing amount prints as zero, so the status line and the banner
 * look at `balanced` and `checkable` before they word a gap.
 */
#include "ui/reconciliation/bank_import_worker.h"

#include "core/country/money_text.h"
#include "core/platform/date_format.h"


#include <cmath>

namespace bank_page {

// Merges by OR, so a false in `more` leaves an earlier yes standing: a file let past first with
// allow_ai and then with confirm_balance_mismatch runs the third time with both. Nothing here
// takes a flag back; for another file the page assigns an empty ImportFlags.
void ImportFlags::add(const ImportFlags& more)
{
    allow_ai = allow_ai || more.allow_ai;
    confirm_account_population = confirm_account_population || more.confirm_account_population;
    force_mismatch_override = force_mismatch_override || more.force_mismatch_override;
    confirm_unverified = confirm_unverified || more.confirm_unverified;
    confirm_balance_mismatch = confirm_balance_mismatch || more.confirm_balance_mismatch;
    replace_repeat = replace_repeat || more.replace_repeat;
    // The optional is tested, not its number, so a chosen index of 0 is taken over too. An empty
    // one keeps the earlier choice.
    if (more.statement_index)
        statement_index = more.statement_index;
    if (more.date_order)
        date_order = more.date_order;
}

ReviewLists read_review_lists(bank_reco::BankReconciler& reco, const StatementRecord& statement)
{
    return reco_parts::read_review_lists(reco, statement);
}

// C++ takes the first handler that fits, so the specific refusals stand before UserError and
// std::exception; a refusal derived from a broader type would come out as a plain Error if it were
// caught below it. A new refusal needs a handler here, a Kind, and a question on the page.
ImportOutcome run_statement_import(const ImportRequest& request)
{
    ImportOutcome out;
    out.file_path = request.file_path;
    // A session of the run's own, its chart read on this thread.
    bank_reco::BankReconciler reco(request.session.for_worker());
    reco.ai_reader = request.ai_reader;
    try {
        bank_reco::StatementImport r;
        r.bank_ledger_id = request.bank_ledger_id;
        r.file_path = request.file_path;
        r.period_from = request.period_from;
        r.period_to = request.period_to;
        r.allow_ai = request.flags.allow_ai;
        r.confirm_account_population = request.flags.confirm_account_population;
        r.force_mismatch_override = request.flags.force_mismatch_override;
        r.confirm_unverified = request.flags.confirm_unverified;
        r.confirm_balance_mismatch = request.flags.confirm_balance_mismatch;
        r.replace_repeat = request.flags.replace_repeat;
        r.statement_index = request.flags.statement_index;
        r.date_order = request.flags.date_order;
        r.progress = request.progress;
        // `kind` starts as Error and turns to Done in the last step of the block, so a throw from
        // the import, the pairing or the reading of the lists cannot leave an outcome marked Done.
        const qint64 id = reco.import_statement(r);
        out.check = reco.last_balance_check;
        out.unread = reco.last_unread_rows;
        out.result = reco.auto_match(id);
        out.statement = reco.get_statement(id);
        // Without a statement the lists stay unset, and the page then reads them itself.
        if (out.statement)
            out.lists = read_review_lists(reco, *out.statement);
        out.statement_id = id;
        out.kind = ImportOutcome::Done;
    } catch (const bank_reco::LocalParseFailed& e) {
        out.kind = ImportOutcome::LocalFailed;
        out.first = e.message();
    } catch (const bank_reco::AccountUnsetWithFileNumber& e) {
        out.kind = ImportOutcome::AccountUnset;
        out.first = e.file_account;
    } catch (const bank_reco::AccountMismatch& e) {
        out.kind = ImportOutcome::AccountMismatch;
        out.first = e.ledger_account;
        out.second = e.file_account;
    } catch (const bank_reco::BankNameMismatch& e) {
        out.kind = ImportOutcome::BankNameMismatch;
        out.first = e.ledger_name;
        out.second = e.file_bank_name;
    } catch (const bank_reco::UnverifiedStatement& e) {
        out.kind = ImportOutcome::Unverified;
        out.first = e.ledger_name;
    } catch (const bank_reco::AlreadyImported& e) {
        out.kind = ImportOutcome::AlreadyImported;
        out.first = e.message();
        out.prior = e.prior;
    } catch (const bank_reco::RepeatedStatement& e) {
        out.kind = ImportOutcome::Repeated;
        out.first = e.message();
        out.prior = e.prior;
    } catch (const bank_reco::OtherLedgersStatement& e) {
        out.kind = ImportOutcome::OtherLedger;
        out.first = e.message();
        out.second = e.owner_name;
        out.owner_ledger_id = e.owner_ledger_id;
        out.prior = e.prior;
    } catch (const bank_reco::StatementChoiceNeeded& e) {
        out.kind = ImportOutcome::ChooseStatement;
        out.first = e.message();
        out.second = e.ledger_name;
        out.choices = e.choices;
    } catch (const statements::UnsettledDateOrder& e) {
        out.kind = ImportOutcome::DatesUnsettled;
        out.first = e.message();
        out.dates = e.order;
    } catch (const bank_reco::BalanceMismatch& e) {
        out.kind = ImportOutcome::BalanceMismatch;
        out.check = e.check;
        // The check comes with the exception, but the unread rows are taken from the reconciler,
        // which is declared outside the try block so that it still exists here.
        out.unread = reco.last_unread_rows;
    } catch (const UserError& e) {
        out.kind = ImportOutcome::Error;
        out.first = e.message();
    } catch (const std::exception& e) {
        out.kind = ImportOutcome::Error;
        out.first = QString::fromUtf8(e.what());
    }
    return out;
}

QString carried_opening_source(const bank_reco::BalanceCheck& c)
{
    // The phrase has no brackets or lead-in, as its three callers each set it in a frame of their
    // own. They take the empty string to mean that the file gave the opening.
    if (!c.opening_carried_from)
        return {};
    return QStringLiteral("the closing of the statement finalised to %1")
        .arg(date_format::format_iso(*c.opening_carried_from));
}

QString balance_summary_text(const bank_reco::BalanceCheck& c)
{
    // Nothing is added up here; the check's own figures are set out. With opening 1000, credits
    // 500, debits 200 and a stated closing of 1250, the computed line shows 1300. The gap keeps
    // the sign the check gave it, unlike in the status line and the banner. The labels are padded
    // by hand to one width, so a changed label needs its spaces counted again.
    const auto m = [](const std::optional<double>& v) { return fmt_money(v.value_or(0)); };
    const QString carried = carried_opening_source(c);
    return QStringList{
        QStringLiteral("Transactions read:  %1").arg(c.txn_count),
        QStringLiteral("Opening balance:    ") + m(c.opening) +
            (carried.isEmpty() ? QString() : QStringLiteral("  (none on the file: ") + carried + QLatin1Char(')')),
        QStringLiteral("+ Credits:          ") + fmt_money(c.total_credits),
        QStringLiteral("\u2212 Debits:           ") + fmt_money(c.total_debits),
        QStringLiteral("= Computed closing: ") + m(c.computed_closing),
        QStringLiteral("Statement closing:  ") + m(c.stated_closing),
        QStringLiteral("Difference:         ") + m(c.gap),
    }
        .join(QLatin1Char('\n'));
}

namespace {

// Which balances of the file a tie-out that cannot be made lacks: "no
// opening/closing on the file", or the one it has ("closing ... on the
// file, no opening").
QString importworker_missing_balances(const bank_reco::BalanceCheck& c)
{
    // Called for a check that is not checkable. An opening of 400 without a closing passes over
    // this test and gives the second text; with neither balance the last one is used.
    if (c.stated_closing && !c.opening)
        return QStringLiteral("closing ") + fmt_money(*c.stated_closing) + QStringLiteral(" on the file, no opening");
    if (c.opening && !c.stated_closing)
        return QStringLiteral("opening ") + fmt_money(*c.opening) + QStringLiteral(" on the file, no closing");
    return QStringLiteral("no opening/closing on the file");
}

} // namespace

QString import_done_text(const bank_reco::AutoMatchResult& r, const std::optional<bank_reco::BalanceCheck>& check)
{
    QString msg = QStringLiteral("Imported. Matched %1, %2 stmt unmatched, %3 book unmatched.")
                      .arg(r.matched)
                      .arg(r.unmatched_stmt)
                      .arg(r.unmatched_book);
    if (r.ambiguous_skipped != 0)
        msg += QStringLiteral(" %1 ambiguous \u2014 left for manual review.").arg(r.ambiguous_skipped);
    // The order of the tests matters: a gap is worded just for a check that could be made and did
    // not balance. With no check, the line ends after the counts.
    if (check) {
        if (check->balanced)
            msg += QStringLiteral("  |  \u2713 Balanced \u2014 %1 txns, closing %2%3.")
                       .arg(check->txn_count)
                       .arg(fmt_money(check->stated_closing.value_or(0)))
                       .arg(check->opening_carried_from
                                ? QStringLiteral(", from ") + carried_opening_source(*check)
                                : QString());
        else if (check->checkable)
            msg += QStringLiteral("  |  \u26A0 Imported with a balance gap of %1.")
                       .arg(fmt_money(std::abs(check->gap.value_or(0))));
        else
            msg += QStringLiteral("  |  \u26A0 %1 txns read \u2014 balance not verified (%2).")
                       .arg(check->txn_count)
                       .arg(importworker_missing_balances(*check));
    }
    return msg;
}

BannerLook extract_banner_look(const bank_reco::BalanceCheck& c)
{
    const auto m = [](const std::optional<double>& v) { return fmt_money(v.value_or(0)); };
    // Settled first, because the sum further down needs both balances. The tones returned here are
    // theme keys, and the page also looks up the tone with _bg added, so a new tone needs both
    // colours in the theme.
    if (!c.checkable) {
        QString missing = importworker_missing_balances(c);
        // The helper returns a non-empty text in its three cases, so there is a first character to
        // change.
        missing[0] = missing[0].toUpper();
        // The first arg fills %1; the three-string form then fills %2 to %4 in one pass, so a
        // percent sign inside those texts is not taken for a marker.
        return {QStringLiteral("\u2139\uFE0F Read %1 transactions \u00B7 Credits %2 \u2212 Debits %3 \u00B7 %4 "
                               "\u2014 tie-out not verified")
                    .arg(c.txn_count)
                    .arg(fmt_money(c.total_credits), fmt_money(c.total_debits), missing),
                QStringLiteral("warn")};
    }
    // An opening the file did not give says where it came from.
    const QString opening = c.opening_carried_from
        ? m(c.opening) + QStringLiteral(" (") + carried_opening_source(c) + QLatin1Char(')')
        : m(c.opening);
    const QString body = QStringLiteral("Read %1 transactions \u00B7 Opening %2 + Credits %3 \u2212 Debits %4 = %5")
                             .arg(c.txn_count)
                             .arg(opening, fmt_money(c.total_credits), fmt_money(c.total_debits),
                                  m(c.computed_closing));
    if (c.balanced)
        return {QStringLiteral("\u2705 ") + body + QStringLiteral(" = Closing ") + m(c.stated_closing) +
                    QStringLiteral(" \u00B7 BALANCED"),
                QStringLiteral("good")};
    // A computed 1300 against a stated 1250 reads "OFF BY" 50, and so would 1200: the sign is
    // dropped, and the two closings show the direction.
    return {QStringLiteral("\u26A0\uFE0F ") + body + QStringLiteral(" \u2260 Closing ") + m(c.stated_closing) +
                QStringLiteral(" \u00B7 OFF BY ") + fmt_money(std::abs(c.gap.value_or(0))),
            QStringLiteral("bad")};
}

} // namespace bank_page
