#pragma once
// Tally's HTTP-XML server on 127.0.0.1, on the scripted HTTP stand-in:
// answers the export envelopes (the loaded company, the list of companies,
// groups, ledgers, the Day Book between two dates) from fixture companies
// and records every request. A script put in front of the answers replaces
// them one request at a time: an HTTP status, silence, a reply that is not
// XML or not Tally's, or one larger than the client takes.

#include "tests/support/http_standin.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

// One voucher of a fixture company's Day Book.
struct TallyFixtureVoucher {
    QDate date;
    QByteArray xml; // the VOUCHER element as Tally writes it
};

struct TallyFixtureCompany {
    QString name;
    QList<QByteArray> groups;  // GROUP elements
    QList<QByteArray> ledgers; // LEDGER elements
    QList<TallyFixtureVoucher> vouchers;
};

// Tally's elements as its collections and Day Book write them.
namespace tally_fixture {

QByteArray group(const QString& name, const QString& parent, const QString& primary = {},
                 bool affects_gross_profit = false);

struct Ledger {
    QString name;
    QString parent;
    QString opening; // as Tally writes it: "-1500.00" is a debit
    QString gstin;
    QString pan;
    QString state;
    QString bank_name;
    QString account_number;
    QString ifsc;
    QString tds_deductee_type;
    bool tds_deductable = false;
    // More elements, each written as Tally writes it: a control character as
    // a character reference ("\x04 Not Applicable" as "&#4; Not Applicable").
    QList<std::pair<QByteArray, QString>> more;
};
QByteArray ledger(const Ledger& l);

struct Entry {
    QString ledger;
    double amount = 0; // positive; the side is `debit`
    bool debit = false;
};

struct Voucher {
    QString type; // Tally's voucher type name ("Sales")
    QString number;
    QDate date;
    QList<Entry> entries;
    QString narration;
    QString party;
    QString guid;
    QString reference;
    QDate reference_date;
    bool cancelled = false;
    bool optional = false;
};
TallyFixtureVoucher voucher(const Voucher& v);

} // namespace tally_fixture

class TallyStandin {
public:
    // On a given port of 127.0.0.1 (0: any free one).
    explicit TallyStandin(int port = 0);

    // `loaded` companies are listed as loaded; the first loaded one added is
    // the current company until set_current_company says otherwise.
    void add_company(const TallyFixtureCompany& company, bool loaded = true);
    // What the loaded-company probe answers; empty: none.
    void set_current_company(const QString& name);

    // The script, used in order before any fixture answer: the next request
    // gets `r` instead of its answer ...
    void then_reply(const HttpStandinReply& r);
    // ... or its answer from the fixtures.
    void then_answer();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return http_.port(); }
    QList<HttpStandinRequest> requests() const { return http_.requests(); }
    // Forgets the script and the recorded requests (not the companies).
    void clear();

    // The ID of a recorded request ("Day Book"), and one of its static
    // variables ("SVCURRENTCOMPANY"); empty when it has none.
    static QString request_id(const HttpStandinRequest& r);
    static QString request_variable(const HttpStandinRequest& r, const QString& name);

    // Replies for the script.
    static HttpStandinReply status(int code);
    static HttpStandinReply silence(int ms);          // an envelope, after ms of nothing
    static HttpStandinReply not_xml();                // a web server's page
    static HttpStandinReply not_tally();              // well-formed XML of another root
    static HttpStandinReply sized_reply(qint64 bytes); // a well-formed envelope of about that size
    static HttpStandinReply cut_off();                // the connection dropped mid-reply
    // An envelope with `data` inside BODY/DATA, as Tally answers.
    static QByteArray envelope(const QByteArray& data);

    // "Sharma Traders": Tally's usual groups, parties, bank, cash, GST and
    // TDS ledgers, Tally's own Profit & Loss A/c, and two years of vouchers
    // numbered afresh each year (with a cancelled, an optional, a GUID-only
    // and an unnumbered one).
    static TallyFixtureCompany demo_company();
    // A second, small company.
    static TallyFixtureCompany second_company();

    HttpStandin& http() { return http_; }

private:
    std::optional<HttpStandinReply> answer(const HttpStandinRequest& r);
    QByteArray answer_body(const HttpStandinRequest& r) const;

    HttpStandin http_;
    mutable std::mutex mutex_;
    QList<TallyFixtureCompany> companies_;
    QStringList loaded_;
    QString current_;
    bool current_set_ = false;
    QList<std::optional<HttpStandinReply>> script_;
};
