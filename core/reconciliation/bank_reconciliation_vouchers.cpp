// Vouchers for statement lines that have nothing in the books, posted and
// linked in one transaction, and the contra ledger proposed from earlier
// resolutions.

#include "core/reconciliation/bank_reconciliation.h"

#include "core/books/voucher_engine.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace bank_reco {

namespace {

// Never keywords of the contra suggestion: words of bank narrations that
// say nothing about the other party.
const QSet<QString>& vch_stop_words()
{
    static const QSet<QString> words = [] {
        QSet<QString> out;
        for (const char* w :
             {"ACC",  "ACCOUNT", "AND",  "ATM",   "AUTO",    "BANK", "BANKING", "BIL",     "BILL",    "CARD",
              "CHEQUE", "CHQ",   "COM",  "CREDIT", "DEBIT",  "FOR",  "FROM",    "IMPS",    "INDIA",   "INR",
              "INST", "INTL",    "LIMITED", "LTD", "NEFT",   "ONLINE", "PAID",  "PAY",     "PAYMENT", "POS",
              "PVT",  "RECEIPT", "RECEIVED", "RECVD", "REF", "RTGS", "RUPEE",   "RUPEES",  "SENT",    "THE",
              "TRANSFER", "TRF", "TXN",  "UPI",   "VIA",     "WWW"})
            out.insert(QString::fromLatin1(w));
        return out;
    }();
    return words;
}

// A word the contra suggestion may key on: not a stop word, and not one
// letter repeated ("XXXXXX" masks the digits of cards and accounts alike).
bool vch_is_keyword(const QString& word)
{
    return !vch_stop_words().contains(word) && word.count(word.front()) != word.size();
}

bool vch_is_open(const Row& line)
{
    const QString state = line.text(u"match_status");
    return state == QLatin1String(line_state::UNMATCHED) || state == QLatin1String(line_state::FLAGGED);
}

QString vch_line_label(const Row& line)
{
    return QStringLiteral("Line %1 (%2): ").arg(line.integer(u"id")).arg(line.text(u"txn_date"));
}

// Inside the caller's transaction: the posted voucher's first line on the
// bank ledger cleared against the statement line, and the line marked.
void vch_link(reco_core::ReconcilerCore& lines, Transaction& tx, const PostedVoucher& posted, qint64 bank_ledger_id,
              const Row& line)
{
    const QVariant bank_line = lines.first_line_on(posted.voucher_id, bank_ledger_id);
    if (bank_line.isNull())
        throw UserError(QStringLiteral("Posted voucher has no line for the bank ledger — cannot link."));
    lines.link_voucher_line(tx, line, bank_line);
}

VoucherLine vch_line(qint64 ledger_id, double dr, double cr)
{
    VoucherLine l;
    l.ledger_id = ledger_id;
    l.dr_amount = dr;
    l.cr_amount = cr;
    return l;
}

// The narration of a bulk voucher: "<prefix> — <narration>", stripped of
// blanks and dashes at both ends so an empty part leaves no separator.
QString vch_narration(const QString& prefix, const QString& narration)
{
    const QString text = narration.trimmed();
    if (prefix.isEmpty())
        return text;
    QString joined = prefix.trimmed() + QStringLiteral(" — ") + text;
    const auto strip = [](QChar c) { return c == u' ' || c == QChar(0x2014); };
    qsizetype start = 0;
    qsizetype end = joined.size();
    while (start < end && strip(joined[start]))
        ++start;
    while (end > start && strip(joined[end - 1]))
        --end;
    return joined.mid(start, end - start);
}

// The voucher's line on the bank ledger that a statement line of this
// amount and side could be matched to: live, uncleared and unlinked; 0 when
// there is none.
qint64 vch_booked_bank_line(const Database& db, qint64 voucher_id, qint64 bank_ledger_id, double amount,
                            bool money_in)
{
    const QString side = money_in ? QStringLiteral("dr_amount") : QStringLiteral("cr_amount");
    for (const Row& r : db.execute(QStringLiteral("SELECT vl.id, vl.%1 AS amount FROM voucher_lines vl "
                                                  "JOIN vouchers v ON v.id = vl.voucher_id "
                                                  "WHERE vl.voucher_id = ? AND vl.ledger_id = ? AND v.is_cancelled = 0 "
                                                  "AND (vl.cleared_date IS NULL OR vl.cleared_date = '') "
                                                  "AND vl.bank_statement_line_id IS NULL ORDER BY vl.id")
                                       .arg(side),
                                   {voucher_id, bank_ledger_id})
                            .rows())
        if (to_cents(r.real(u"amount")) == to_cents(amount))
            return r.integer(u"id");
    return 0;
}

} // namespace

PostedVoucher BankReconciler::create_voucher_for_line(qint64 statement_line_id, qint64 bank_ledger_id,
                                                      const VoucherDraft& draft)
{
    require_can_reconcile();
    // The voucher stays only with its link. A line gets at most one voucher:
    // only an open line of this ledger's statements takes one, read under the
    // write lock so that nobody resolves it between the check and the post.
    Transaction tx(db);
    reco_core::ReconcilerCore lines = core();
    const Row line = lines.open_line(statement_line_id, bank_ledger_id);
    VoucherEngine engine(db, company_id, actor);
    const PostedVoucher posted = engine.post(draft);
    vch_link(lines, tx, posted, bank_ledger_id, line);
    tx.commit();
    return posted;
}

BulkVoucherResult BankReconciler::bulk_create_simple_vouchers(const QVector<qint64>& statement_line_ids,
                                                              qint64 bank_ledger_id, qint64 contra_ledger_id,
                                                              const QString& narration_prefix,
                                                              const QHash<qint64, qint64>& post_anyway)
{
    require_can_reconcile();
    BulkVoucherResult result;
    if (statement_line_ids.isEmpty())
        return result;
    VoucherEngine engine(db, company_id, actor);
    reco_core::ReconcilerCore lines = core();
    for (qint64 id : statement_line_ids) {
        // Each line is read, posted and linked in a transaction of its own,
        // so its state is the one it has under the write lock.
        Transaction tx(db);
        const auto line = lines.company_line(id);
        if (!line) {
            result.errors << QStringLiteral("Line %1: not found.").arg(id);
            continue;
        }
        const QString label = vch_line_label(*line);
        if (line->integer(u"ledger_id") != bank_ledger_id) {
            result.errors << label + QStringLiteral("belongs to another bank ledger.");
            continue;
        }
        if (!vch_is_open(*line)) {
            result.errors << label + QStringLiteral("already resolved.");
            continue;
        }
        const double amount = line->real(u"amount");
        const QString sign = line->text(u"sign").toUpper();
        if (sign != QLatin1String("CR") && sign != QLatin1String("DR")) {
            result.errors << label + QStringLiteral("unknown sign '%1'.").arg(sign);
            continue;
        }
        const bool money_in = sign == QLatin1String("CR");
        VoucherDraft draft;
        draft.voucher_type = money_in ? QStringLiteral("RECEIPT") : QStringLiteral("PAYMENT");
        draft.voucher_date = line->text(u"txn_date");
        draft.narration = vch_narration(narration_prefix, line->text(u"narration"));
        draft.reference = line->text(u"reference");
        draft.lines = {vch_line(bank_ledger_id, money_in ? amount : 0.0, money_in ? 0.0 : amount),
                       vch_line(contra_ledger_id, money_in ? 0.0 : amount, money_in ? amount : 0.0)};
        draft.same_bill_accepted = post_anyway.value(id);
        // Each line's post and link stand or fall together; the run goes on.
        try {
            const PostedVoucher posted = engine.post(draft);
            vch_link(lines, tx, posted, bank_ledger_id, *line);
            tx.commit();
            ++result.posted;
        } catch (const SameBillBooked& e) {
            result.held.append({id, draft.voucher_date, amount, draft.reference, e.same,
                                vch_booked_bank_line(db, e.same.voucher_id, bank_ledger_id, amount, money_in)});
        } catch (const VoucherValidationError& e) {
            result.errors << label + e.message();
        } catch (const std::exception& e) {
            result.errors << label + error_text(e);
        }
    }
    return result;
}

std::optional<ContraSuggestion> BankReconciler::suggest_contra_ledger(qint64 bank_ledger_id, const QString& narration,
                                                                      const QString& reference)
{
    const QString text = (narration + QLatin1Char(' ') + reference).toUpper();
    static const QRegularExpression word_re(QStringLiteral("[A-Z]{3,}"));
    QStringList words;
    for (auto it = word_re.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured();
        if (vch_is_keyword(word))
            words << word;
    }
    // Longest first; words of one length keep their order in the text.
    std::stable_sort(words.begin(), words.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& word : words.mid(0, 5)) {
        const auto best =
            db.execute(QStringLiteral("SELECT o.ledger_id, g.name AS ledger_name, COUNT(*) AS hits, "
                                      "MAX(l.narration) AS sample, MAX(l.resolved_at) AS recency "
                                      "FROM bank_statement_lines l "
                                      "JOIN bank_statements s ON s.id = l.statement_id "
                                      "JOIN voucher_lines m ON m.id = l.matched_voucher_line_id "
                                      "JOIN voucher_lines o ON o.voucher_id = m.voucher_id AND o.ledger_id <> ? "
                                      "JOIN ledgers g ON g.id = o.ledger_id "
                                      "WHERE s.company_id = ? AND s.bank_ledger_id = ? "
                                      "AND l.match_status IN ('MANUAL_MATCHED', 'VOUCHER_CREATED') "
                                      "AND UPPER(l.narration) LIKE ? "
                                      "GROUP BY o.ledger_id, g.name ORDER BY hits DESC, recency DESC LIMIT 1"),
                       {bank_ledger_id, company_id, bank_ledger_id, QString(QLatin1Char('%') + word + QLatin1Char('%'))})
                .fetchone();
        if (!best)
            continue;
        ContraSuggestion s;
        s.ledger_id = best->integer(u"ledger_id");
        s.ledger_name = best->text(u"ledger_name");
        s.hits = int(best->integer(u"hits"));
        s.matched_on = word;
        s.sample_narration = best->text(u"sample");
        return s;
    }
    return std::nullopt;
}

} // namespace bank_reco
