/*
 * Turns a migration payload into three XML envelopes, one pass each over groups, ledgers and
 * vouchers, and wraps any such body as an HTTP reply.
 */
#pragma once
// A migration payload as the Tally stand-in's three replies (groups,
// ledgers, Day Book), written as Tally writes them, for timing the live pull
// of the same books.

#include "core/migration/payload.h"
#include "tests/support/tally_standin.h"

struct BenchTallyReplies {
    QByteArray groups;
    QByteArray ledgers;
    QByteArray day_book;
};

inline BenchTallyReplies bench_tally_replies(const migration::MigrationPayload& p)
{
    using namespace tally_fixture;
    BenchTallyReplies r;
    QByteArray groups;
    // A group without a parent is written with an empty parent name.
    for (const migration::GroupSpec& g : p.groups)
        groups += group(g.name, g.parent_name.value_or(QString()), QString(), g.affects_gross_profit);
    r.groups = TallyStandin::envelope("<COLLECTION>" + groups + "</COLLECTION>");
    QByteArray ledgers;
    for (const migration::LedgerSpec& l : p.ledgers) {
        // The sign alone carries the opening's side: 100 Dr becomes "-100.00", 100 Cr "100.00".
        // Any type other than "Dr" counts as credit.
        Ledger t;
        t.name = l.name;
        t.parent = l.group_name;
        // Tally writes a debit opening negative.
        t.opening = QString::number(l.opening_type == QLatin1String("Dr") ? -l.opening_balance : l.opening_balance, 'f', 2);
        t.gstin = l.gstin.value_or(QString());
        ledgers += ledger(t);
    }
    r.ledgers = TallyStandin::envelope("<COLLECTION>" + ledgers + "</COLLECTION>");
    QByteArray day_book;
    // 900 bytes per voucher is only a capacity hint; longer vouchers still fit, at the cost of
    // reallocation.
    day_book.reserve(p.vouchers.size() * 900);
    for (const migration::VoucherSpec& v : p.vouchers) {
        Voucher t;
        t.type = v.voucher_type.left(1) + v.voucher_type.mid(1).toLower(); // "SALES" as Tally's "Sales"
        t.number = v.voucher_number;
        t.date = QDate::fromString(v.date, Qt::ISODate);
        t.narration = v.narration;
        // Unlike openings, line amounts keep their sign and the side travels as a flag, true for
        // debit.
        for (const migration::VoucherLineSpec& l : v.lines)
            t.entries.append({l.ledger_name, l.amount, l.dr_cr == QLatin1String("Dr")});
        day_book += "<TALLYMESSAGE>" + voucher(t).xml + "</TALLYMESSAGE>";
    }
    // The day book's messages go straight into the envelope, without the COLLECTION element used
    // for groups and ledgers.
    r.day_book = TallyStandin::envelope(day_book);
    return r;
}

// Sets only the body and content type; the reply's other fields keep their defaults.
inline HttpStandinReply bench_tally_reply(const QByteArray& body)
{
    HttpStandinReply r;
    r.body = body;
    r.content_type = QStringLiteral("text/xml; charset=utf-8");
    return r;
}
