#include "tests/support/simplefin_standin.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

HttpStandinReply next_reply(QList<HttpStandinReply>& script, int& next, const HttpStandinReply& fallback)
{
    if (script.isEmpty())
        return fallback;
    return script.at(std::min(next++, int(script.size()) - 1));
}

} // namespace

SimpleFinStandin::SimpleFinStandin()
{
    http_.answer_with([this](const HttpStandinRequest& r) { return answer(r); });
}

QString SimpleFinStandin::token_for(const QString& claim_url)
{
    return QString::fromLatin1(claim_url.toUtf8().toBase64());
}

QString SimpleFinStandin::setup_token() const
{
    return token_for(origin() + QLatin1String(CLAIM_PATH));
}

QString SimpleFinStandin::access_url_with(const QString& user, const QString& password) const
{
    QUrl u(origin() + QLatin1String(ACCESS_PATH));
    u.setUserName(user);
    u.setPassword(password);
    return u.toString(QUrl::FullyEncoded);
}

QString SimpleFinStandin::access_url() const
{
    return access_url_with(QString::fromLatin1(USER), QString::fromLatin1(PASSWORD));
}

void SimpleFinStandin::claim_reply(const HttpStandinReply& r)
{
    std::lock_guard lock(mutex_);
    claim_script_.append(r);
}

void SimpleFinStandin::accounts_reply(const HttpStandinReply& r)
{
    std::lock_guard lock(mutex_);
    accounts_script_.append(r);
}

void SimpleFinStandin::expect_credentials(const QString& user, const QString& password)
{
    std::lock_guard lock(mutex_);
    user_ = user;
    password_ = password;
}

QByteArray SimpleFinStandin::accounts_body()
{
    return R"({"errors": [], "accounts": [
  {"org": {"domain": "bank.example", "name": "First Demo Bank"}, "id": "ACT-1", "name": "Checking",
   "currency": "USD", "balance": "1520.75", "balance-date": 1709251200,
   "transactions": [
     {"id": "T-1", "posted": 1709251200, "amount": "-12.50", "description": "Coffee shop"},
     {"id": "T-2", "posted": 1709337600, "amount": "1,200.00", "payee": "Payroll", "description": ""}
   ]},
  {"org": {"domain": "credit.example"}, "id": "ACT-2", "name": "Card", "currency": "USD",
   "balance": "-5.00", "transactions": []}
]})";
}

std::optional<HttpStandinReply> SimpleFinStandin::answer(const HttpStandinRequest& request)
{
    const QString path = request.path.section(QLatin1Char('?'), 0, 0);
    std::lock_guard lock(mutex_);
    if (request.method == QLatin1String("POST") && path == QLatin1String(CLAIM_PATH)) {
        HttpStandinReply ok;
        ok.body = access_url().toUtf8();
        ok.content_type = QStringLiteral("text/plain");
        return next_reply(claim_script_, claim_next_, ok);
    }
    if (request.method == QLatin1String("GET") && path == QLatin1String(ACCESS_PATH) + QLatin1String("/accounts")) {
        const QByteArray expected =
            "Basic " + (user_ + QLatin1Char(':') + password_).toUtf8().toBase64();
        if (request.headers.value(QStringLiteral("authorization")).toUtf8() != expected) {
            HttpStandinReply refused;
            refused.status = 403;
            refused.body = "Forbidden";
            refused.content_type = QStringLiteral("text/plain");
            return refused;
        }
        HttpStandinReply ok;
        ok.body = accounts_body();
        return next_reply(accounts_script_, accounts_next_, ok);
    }
    HttpStandinReply missing;
    missing.status = 404;
    missing.body = "Not found";
    missing.content_type = QStringLiteral("text/plain");
    return missing;
}

QList<SimpleFinStandinRequest> SimpleFinStandin::requests() const
{
    QList<SimpleFinStandinRequest> out;
    for (const HttpStandinRequest& r : http_.requests()) {
        SimpleFinStandinRequest s;
        s.method = r.method;
        s.path = r.path.section(QLatin1Char('?'), 0, 0);
        s.has_query = r.path.contains(QLatin1Char('?'));
        s.raw_query = r.path.section(QLatin1Char('?'), 1);
        const QUrlQuery query(s.raw_query);
        for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
            s.query.insert(name, value);
        s.headers = r.headers;
        s.body = r.body;
        const QString auth = r.headers.value(QStringLiteral("authorization"));
        if (auth.startsWith(QLatin1String("Basic "))) {
            const QString pair = QString::fromUtf8(QByteArray::fromBase64(auth.mid(6).toLatin1()));
            s.user = pair.section(QLatin1Char(':'), 0, 0);
            s.password = pair.section(QLatin1Char(':'), 1);
        }
        out.append(s);
    }
    return out;
}
