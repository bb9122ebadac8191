/*
 * Fetches a company's groups, ledgers and vouchers in three requests, one after another, and
 * assembles them into a MigrationPayload. pull shares one deadline among them. Groups and ledgers
 * are read from replies held whole, while vouchers are read one at a time as the Day Book arrives.
 * Entries that lack what they need, such as a name, a date or usable lines, are left out. What
 * pull finds worth telling about a finished pull goes into the payload's notes; a failed request
 * throws, and nothing partial is returned.
 */
#include "core/migration/tally_pull.h"

#include "core/migration/source_cells.h"
#include "core/migration/tally_xml.h"
#include "core/platform/http_client.h"
#include "core/platform/monotonic_clock.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <cmath>

namespace migration::tally_http {

using tally_xml::amount_value;
using tally_xml::first_text;
using tally_xml::non_empty;

// A list and not a hash, because voucher_type_for depends on its order. The keys must be lower
// case, as they are compared with lower-cased text.
const QList<QPair<QString, QString>>& VTYPE_MAP()
{
    static const QList<QPair<QString, QString>> map{
        {QStringLiteral("payment"), QStringLiteral("PAYMENT")},
        {QStringLiteral("receipt"), QStringLiteral("RECEIPT")},
        {QStringLiteral("journal"), QStringLiteral("JOURNAL")},
        {QStringLiteral("contra"), QStringLiteral("CONTRA")},
        {QStringLiteral("sales"), QStringLiteral("SALES")},
        {QStringLiteral("purchase"), QStringLiteral("PURCHASE")},
        {QStringLiteral("debit note"), QStringLiteral("DEBIT_NOTE")},
        {QStringLiteral("credit note"), QStringLiteral("CREDIT_NOTE")},
    };
    return map;
}

// Looks for an exact name in the whole map before it tries names that merely contain a key, so a
// standard type is never taken by an earlier key. Text that matches nothing, empty text included,
// is a JOURNAL.
QString voucher_type_for(const QString& wire_type)
{
    const QString w = wire_type.toLower();
    for (const auto& [key, type] : VTYPE_MAP())
        if (w == key)
            return type;
    // Finds the user's own voucher types: "GST Sales" contains "sales" and becomes SALES. When
    // several keys fit, the first in the map wins, so "Payment Receipt" becomes PAYMENT.
    for (const auto& [key, type] : VTYPE_MAP())
        if (w.contains(key))
            return type;
    return QStringLiteral("JOURNAL");
}

QVector<GroupSpec> _pull_groups(const QString& company, const QString& host, int port, int timeout,
                                const CancelToken* cancel, int deadline)
{
    const TallyReply reply = post(groups_envelope(company), host, port, timeout, MAX_MASTERS_REPLY_BYTES, cancel, deadline);
    QVector<GroupSpec> groups;
    strict_xml::for_each_at_any_depth(reply->root(), "GROUP", [&](pugi::xml_node el) {
        GroupSpec g;
        g.name = tally_xml::master_name(el);
        // A group without a name is dropped without a note.
        if (g.name.isEmpty())
            return;
        g.parent_name = non_empty(first_text(el, {"PARENT"}));
        // The keys are looked up in lower case; a primary group not in the map leaves the nature
        // at its default value.
        g.nature = tally_xml::NATURE_MAP().value(first_text(el, {"PRIMARY", "PRIMARYGROUP"}).toLower());
        g.affects_gross_profit = is_yes(first_text(el, {"AFFECTSGROSSPROFIT"}));
        groups.append(std::move(g));
    });
    return groups;
}

PulledLedgers _pull_ledgers(const QString& company, const QString& host, int port, int timeout,
                            const CancelToken* cancel, int deadline)
{
    const TallyReply reply = post(ledgers_envelope(company), host, port, timeout, MAX_MASTERS_REPLY_BYTES, cancel, deadline);
    PulledLedgers out;
    strict_xml::for_each_at_any_depth(reply->root(), "LEDGER", [&](pugi::xml_node el) {
        LedgerSpec l;
        l.name = tally_xml::master_name(el);
        if (l.name.isEmpty())
            return;
        // Reserved ledgers are not imported, but their names are kept so that pull can list them
        // in a note.
        if (tally_xml::is_tally_reserved(l.name)) {
            out.skipped_reserved.append(l.name);
            return;
        }
        l.group_name = first_text(el, {"PARENT"});
        // Besides the opening balance, this call is given the two lists that pull later turns into
        // notes on unreadable amounts and unknown sides.
        tally_xml::take_opening(l, el, out.unreadable, out.unknown_sides);
        l.gstin = non_empty(first_text(el, {"PARTYGSTIN"}));
        l.pan = non_empty(first_text(el, {"INCOMETAXNUMBER", "PANNUMBER"}));
        l.state_code = tally_xml::state_code_of(first_text(el, {"LEDSTATENAME", "STATENAME"}));
        // The bank fields below are read from this block and not from the ledger element itself.
        // The block may go by either of the two names.
        const pugi::xml_node bank = tally_xml::ledger_block(el, "LEDGERBANKDETAILS.LIST", "LEDGERBANKDETAILS");
        l.bank_name = non_empty(first_text(bank, {"BANKNAME", "BANKERSNAME"}));
        l.account_number = non_empty(first_text(bank, {"BANKACCOUNTNUMBER"}));
        l.ifsc = non_empty(first_text(bank, {"IFSCCODE", "BANKIFSCODE", "BANKIFSC"}));
        // It is given the ledger as filled so far, so any field it is to use has to be set above
        // this call.
        tally_xml::set_kind_flags(l);
        l.tds_section = non_empty(first_text(el, {"TDSDEDUCTEETYPE"}));
        // A deductee type is enough by itself: a ledger that has one counts as TDS applicable even
        // when ISTDSDEDUCTABLE is not yes.
        l.is_tds_applicable = is_yes(first_text(el, {"ISTDSDEDUCTABLE"})) || l.tds_section.has_value();
        out.ledgers.append(std::move(l));
    });
    return out;
}

// Makes one line for each ledger entry that has both a ledger name and an amount other than zero.
// The result can be empty, and read_voucher then drops the voucher.
QVector<VoucherLineSpec> _parse_voucher_lines(pugi::xml_node vel)
{
    QVector<VoucherLineSpec> lines;
    strict_xml::for_each_at_any_depth(vel, "ALLLEDGERENTRIES.LIST", [&](pugi::xml_node entry) {
        VoucherLineSpec line;
        line.ledger_name = first_text(entry, {"LEDGERNAME"});
        if (line.ledger_name.isEmpty())
            return;
        // The amount's sign only repeats the side ISDEEMEDPOSITIVE gives.
        line.amount = std::fabs(amount_value(first_text(entry, {"AMOUNT"})));
        // Entries of zero are left out, together with any bill allocations inside them.
        if (line.amount == 0.0)
            return;
        // An amount read as -5000 with ISDEEMEDPOSITIVE yes becomes Dr 5000. Whatever is_yes does
        // not accept makes the line a credit.
        line.dr_cr = is_yes(first_text(entry, {"ISDEEMEDPOSITIVE"})) ? QStringLiteral("Dr") : QStringLiteral("Cr");
        // The party's bill-wise details: which bills the line opens or settles.
        strict_xml::for_each_at_any_depth(entry, "BILLALLOCATIONS.LIST", [&](pugi::xml_node bill) {
            BillAllocationSpec b;
            b.name = first_text(bill, {"NAME"});
            b.type = first_text(bill, {"BILLTYPE"});
            // Bill amounts lose their sign as the line's does, so the side must be taken from the
            // line. Allocations of zero are left out.
            b.amount = std::fabs(amount_value(first_text(bill, {"AMOUNT"})));
            if (b.amount != 0.0)
                line.bill_allocations.append(std::move(b));
        });
        lines.append(std::move(line));
    });
    // A large Day Book holds a hundred thousand of these: no room to spare.
    lines.squeeze();
    return lines;
}

namespace {

template <class Cause>
bool tally_pull_cause_is(const TallyHTTPError& e)
{
    // The type of a stored exception can only be learnt by throwing it again and seeing which
    // handler takes it. Rethrowing a null pointer is undefined, so an error without a cause is
    // answered first. Classes derived from Cause match too, and the second handler keeps every
    // other type from escaping.
    if (!e.cause())
        return false;
    try {
        std::rethrow_exception(e.cause());
    } catch (const Cause&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The number of a voucher Tally sent without one: the tail of its GUID, or
// empty when it has none either.
QString tally_pull_guid_number(pugi::xml_node vel)
{
    const QString guid = first_text(vel, {"GUID"});
    // With no hyphen lastIndexOf gives -1, so mid(0) keeps the whole text. "abc-0000002a" gives
    // "0000002a", and a longer tail is cut to its first 12 characters.
    return guid.mid(guid.lastIndexOf(QLatin1Char('-')) + 1).left(12);
}

} // namespace

QVector<VoucherSpec> _pull_vouchers(const QString& company, const QDate& fy_from, const QDate& fy_to,
                                    const QString& host, int port, int timeout, const CancelToken* cancel,
                                    int deadline)
{
    // The callbacks fill these locals while the reply is still arriving. If the request fails
    // late, the exception discards them, so vouchers from a faulty reply never reach the caller.
    QVector<VoucherSpec> vouchers;
    // Unnumbered vouchers so far, by type and day.
    QHash<QString, int> unnumbered;
    // A year's vouchers name the same ledgers, days and years over and over:
    // each text is kept once and shared by all that hold it.
    QSet<QString> texts;
    // Copies of a QString share one buffer, so returning the set's own copy lets the buffer just
    // parsed be freed. The set is needed only during the pull; the vouchers keep the texts alive
    // after it.
    const auto shared = [&texts](const QString& text) {
        const auto found = texts.constFind(text);
        return found != texts.constEnd() ? *found : *texts.insert(text);
    };
    const auto shared_optional = [&](const std::optional<QString>& text) {
        return text ? std::optional<QString>(shared(*text)) : std::nullopt;
    };
    const auto read_voucher = [&](pugi::xml_node el) {
        // Cancelled and optional vouchers are dropped before anything is counted, so they do not
        // shift the numbers given to unnumbered ones.
        if (is_yes(first_text(el, {"ISCANCELLED"})) || is_yes(first_text(el, {"ISOPTIONAL"})))
            return;
        VoucherSpec v;
        QString wire = QString::fromUtf8(el.attribute("VCHTYPE").value());
        if (wire.isEmpty())
            wire = first_text(el, {"VOUCHERTYPENAME"});
        v.voucher_type = voucher_type_for(wire.trimmed());
        // A missing date, or one that is not eight digits, comes back empty and drops the voucher.
        // The year and a generated number are both worked out from this text.
        v.date = shared(parse_tally_date(first_text(el, {"DATE"})));
        if (v.date.isEmpty())
            return;
        v.lines = _parse_voucher_lines(el);
        if (v.lines.isEmpty())
            return;
        // _parse_voucher_lines knows nothing of the shared texts, so its ledger names are swapped
        // for the shared copies here.
        for (VoucherLineSpec& line : v.lines)
            line.ledger_name = shared(line.ledger_name);
        // The number is Tally's own if there is one, else the tail of the GUID, else one made from
        // the day and a running count.
        v.voucher_number = first_text(el, {"VOUCHERNUMBER"});
        if (v.voucher_number.isEmpty())
            v.voucher_number = tally_pull_guid_number(el);
        if (v.voucher_number.isEmpty()) {
            // Found again under the same number by a later pull of the same day book.
            const int place = ++unnumbered[v.voucher_type + QLatin1Char('|') + v.date];
            // The count starts at 1 for each type and day, since a new hash entry begins at 0 and
            // is raised before use. The second unnumbered sale of 2025-04-01 gets place 2. The
            // place follows the order of the reply, so it repeats only while Tally sends the
            // vouchers in the same order.
            v.voucher_number = auto_voucher_number(v.date, place);
        }
        v.fy = shared(fy_for(v.date));
        v.narration = first_text(el, {"NARRATION"});
        v.party_ledger = shared_optional(non_empty(first_text(el, {"PARTYLEDGERNAME", "PARTYNAME"})));
        v.reference_number = non_empty(first_text(el, {"REFERENCE"}));
        // A reference date that cannot be read becomes absent and, unlike the voucher's own date,
        // does not drop the voucher.
        v.reference_date = shared_optional(non_empty(parse_tally_date(first_text(el, {"REFERENCEDATE"}))));
        vouchers.append(std::move(v));
    };
    // The Day Book is read as it arrives, a voucher at a time: neither the
    // reply nor its tree is ever held whole.
    try {
        // Each piece is an outermost VOUCHER element, which may hold others of that name.
        // for_each_at_any_depth passes on the piece itself and then those inside it.
        post_each(day_book_envelope(company, fy_from, fy_to), "VOUCHER",
                   [&](pugi::xml_node piece) { strict_xml::for_each_at_any_depth(piece, "VOUCHER", read_voucher); }, host,
                   port, timeout, MAX_REPLY_BYTES, cancel, deadline);
    } catch (const TallyHTTPError& e) {
        // Only a reply over the size cap is helped by a shorter period, so only that message gets
        // the advice. The cause is passed on, so pull can still examine it.
        if (tally_pull_cause_is<http_client::ReplyTooLarge>(e))
            throw TallyHTTPError(e.message() + QStringLiteral(" Pull a shorter period."), e.cause());
        throw;
    }
    vouchers.squeeze();
    return vouchers;
}

MigrationPayload pull(const QString& company, const QDate& fy_from, const QDate& fy_to, const QString& host, int port,
                      int timeout, const CancelToken* cancel, int deadline)
{
    MigrationPayload p;
    p.source_type = QStringLiteral("TALLY_HTTP");
    p.source_label = QStringLiteral("Tally live (") + company + QLatin1Char(')');
    p.file_name = host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + company;
    p.company.name = company;

    // One deadline for the three requests: each gets what is left of it.
    const monotonic_clock::time_point end = monotonic_clock::now() + std::chrono::seconds(std::max(1, deadline));
    // One wording for both ways of running out of time: between two requests, found by `left`, and
    // inside one, reported by the HTTP client.
    const auto over = [&](std::exception_ptr cause) {
        return TallyHTTPError(QStringLiteral("Tally at %1:%2 did not send the company within %3 seconds; the pull was "
                                             "stopped.")
                                  .arg(host)
                                  .arg(port)
                                  .arg(std::max(1, deadline)),
                              std::move(cause));
    };
    const auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - monotonic_clock::now()).count();
        if (ms <= 0)
            throw over(nullptr);
        // Rounds up to whole seconds: 1500 ms gives 2, and 1 ms gives 1 where plain division would
        // give 0. A request can thus run past the common end by less than a second.
        return int((ms + 999) / 1000);
    };
    PulledLedgers ledgers;
    try {
        // `left()` is evaluated anew for each call, so a slow groups reply shortens the time for
        // the ledgers and the vouchers. `timeout` stays the same for all three.
        p.groups = _pull_groups(company, host, port, timeout, cancel, left());
        ledgers = _pull_ledgers(company, host, port, timeout, cancel, left());
        p.vouchers = _pull_vouchers(company, fy_from, fy_to, host, port, timeout, cancel, left());
    } catch (const TallyHTTPError& e) {
        // The client's error names only the seconds its own request was given, perhaps 400 out of
        // 600, so it is replaced by one that names the whole deadline.
        if (tally_pull_cause_is<http_client::DeadlinePassed>(e))
            throw over(e.cause());
        throw;
    }
    // Takes the ledgers alone; the lists of skipped and doubtful ones stay behind for the notes
    // below.
    p.ledgers = std::move(ledgers.ledgers);

    // Both have to be empty for this note. The pull still succeeds, and the note names the likely
    // reasons.
    if (p.groups.isEmpty() && p.ledgers.isEmpty())
        p.notes.append(QStringLiteral("No groups or ledgers returned for company '") + company
                       + QStringLiteral("'. Verify the company is loaded in Tally and the name matches exactly "
                                        "(case-sensitive)."));
    if (!ledgers.skipped_reserved.isEmpty())
        p.notes.append(QStringLiteral("Skipped ") + QString::number(ledgers.skipped_reserved.size())
                       + QStringLiteral(" Tally reserved ledger(s) (") + ledgers.skipped_reserved.join(QStringLiteral(", "))
                       + QStringLiteral(") — system fixtures, not user ledgers."));
    if (!ledgers.unreadable.isEmpty())
        p.notes.append(unreadable_amounts_note(ledgers.unreadable));
    if (!ledgers.unknown_sides.isEmpty())
        p.notes.append(unknown_sides_note(ledgers.unknown_sides));
    // The list is also empty when Tally sent vouchers but read_voucher dropped them all, for
    // instance because each was cancelled.
    if (p.vouchers.isEmpty())
        p.notes.append(QStringLiteral("No vouchers in range ") + fy_from.toString(Qt::ISODate) + QStringLiteral(" -> ")
                       + fy_to.toString(Qt::ISODate) + QLatin1Char('.'));
    return p;
}

} // namespace migration::tally_http
