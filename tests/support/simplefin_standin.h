#pragma once
// A SimpleFIN bridge on 127.0.0.1, on the scripted HTTP stand-in: it trades
// its setup tokens for an access URL (POST to the claim address) and serves
// GET <access>/accounts to Basic authentication with the access URL's user
// name and password (403 otherwise). Each road answers from its own script
// (status, body, delay, redirect: the last reply repeats); every request is
// recorded with its query and credentials decoded.

#include "tests/support/http_standin.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

struct SimpleFinStandinRequest {
    QString method;
    QString path;                 // without the query
    QMap<QString, QString> query; // decoded
    bool has_query = false;       // a "?" was sent
    QString raw_query;            // as sent, after the "?"
    QMap<QString, QString> headers; // names lower-cased
    QByteArray body;
    // From an "Authorization: Basic" header; absent without one.
    std::optional<QString> user;
    std::optional<QString> password;
};

class SimpleFinStandin {
public:
    static constexpr const char* CLAIM_PATH = "/simplefin/claim/demo-token";
    static constexpr const char* ACCESS_PATH = "/simplefin";
    static constexpr const char* USER = "demo-user";
    static constexpr const char* PASSWORD = "s3cret-pass";

    SimpleFinStandin();

    QString origin() const { return http_.origin(); }
    // Base64 of the claim address on this stand-in.
    QString setup_token() const;
    static QString token_for(const QString& claim_url);
    // What a claim answers unless scripted otherwise:
    // http://USER:PASSWORD@127.0.0.1:<port>/simplefin
    QString access_url() const;
    QString access_url_with(const QString& user, const QString& password) const;

    // The claim's reply; by default 200 with access_url().
    void claim_reply(const HttpStandinReply& r);
    // The accounts' reply; by default 200 with accounts_body().
    void accounts_reply(const HttpStandinReply& r);
    // Accepted Basic credentials of the accounts road (USER and PASSWORD
    // unless told otherwise).
    void expect_credentials(const QString& user, const QString& password);
    // Two accounts: one with a few transactions, one without any.
    static QByteArray accounts_body();

    QList<SimpleFinStandinRequest> requests() const;

    HttpStandin& http() { return http_; }

private:
    std::optional<HttpStandinReply> answer(const HttpStandinRequest& request);

    HttpStandin http_;
    mutable std::mutex mutex_;
    QList<HttpStandinReply> claim_script_;
    QList<HttpStandinReply> accounts_script_;
    int claim_next_ = 0;
    int accounts_next_ = 0;
    QString user_ = QString::fromLatin1(USER);
    QString password_ = QString::fromLatin1(PASSWORD);
};
