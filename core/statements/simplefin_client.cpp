/*
 * Trades a setup token for an access URL, fetches accounts with it, and turns the JSON reply into
 * summaries or statement records. claim_setup_token yields the URL that fetch_accounts needs; the
 * whole reply then goes to list_accounts, while account_to_parse_result takes a single account
 * object out of it. Failures while sending or reading a reply become SimpleFinError with the known
 * credentials masked. Malformed addresses and dates raise AddressOrDateError, and JSON of the
 * wrong shape raises ReplyShapeError. Nothing is remembered between calls.
 */
#include "core/statements/simplefin_client.h"

#include "core/platform/http_client.h"
#include "core/platform/json_text.h"
#include "core/platform/money.h"
#include "core/statements/statement_values.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>

#include <cmath>

namespace simplefin {

namespace {

std::optional<QString> utf8_text(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end an error; otherwise the decoder would hold
    // its bytes back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The QString type matters: the call returns a proxy that decodes only when converted, so with
    // auto, hasError() would be asked before any byte was read.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Standard-alphabet Base64; other characters (blanks, line breaks) are
// skipped, but a length or padding that does not decode is refused.
std::optional<QByteArray> decode_base64(const QString& text)
{
    QByteArray kept;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            kept.append(char(u));
    }
    // Base64 comes in groups of four characters, each giving up to three bytes; 4 or 8 kept
    // characters pass, 6 do not.
    if (kept.size() % 4 != 0)
        return std::nullopt;
    const int pad = kept.endsWith("==") ? 2 : kept.endsWith('=') ? 1 : 0;
    // Padding may stand only at the very end: QUI=QQ== has a valid length, but its first = lies
    // before the final two and is refused.
    if (kept.left(kept.size() - pad).contains('='))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(kept, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool starts_with_http(const QString& url)
{
    // A prefix test only, which a word like httpx passes too; callers also ask
    // http_client::is_allowed_address before using the address.
    return url.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
}

// The credentials as they may show up in a transport's or parser's words:
// decoded, percent-escaped, and as the Basic-authentication value.
QStringList secrets_of(const QString& url, const AccessParts& parts)
{
    QStringList secrets;
    const QUrl u(url);
    // Empty parts are left out, since replacing an empty string would put the mask between all the
    // characters of a message.
    for (const QString& s : {u.userName(QUrl::FullyEncoded), u.password(QUrl::FullyEncoded), parts.user,
                             parts.password})
        if (!s.isEmpty())
            secrets << s;
    // Built just as fetch_accounts builds its Authorization header (u and p give dTpw), so the two
    // must change together or the header's value is no longer masked.
    if (!parts.user.isEmpty() || !parts.password.isEmpty())
        secrets << QString::fromLatin1((parts.user + QLatin1Char(':') + parts.password).toUtf8().toBase64());
    // Longest first, so a secret holding another is hidden whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return secrets;
}

QString redacted(QString text, const QStringList& secrets)
{
    // Follows the list's order: with abcd and abc both secret, replacing abc first would leave
    // ***d and give away the last letter.
    for (const QString& s : secrets)
        text.replace(s, QStringLiteral("***"));
    return text;
}

// The reply's body as UTF-8 text; a status outside 2xx fails.
QString body_text(const http_client::Response& reply)
{
    // Status 404 with the reason Not Found reads "HTTP 404 Not Found"; without a reason, trimming
    // drops the blank left behind.
    if (reply.status < 200 || reply.status > 299)
        throw std::runtime_error(
            QStringLiteral("HTTP %1 %2").arg(reply.status).arg(reply.reason).trimmed().toStdString());
    auto text = utf8_text(reply.body);
    if (!text)
        throw std::runtime_error("the reply is not UTF-8 text");
    return *text;
}

http_client::Response send_checked(http_client::Request request)
{
    try {
        return http_client::send(request);
    } catch (const http_client::AddressRefused& e) {
        // Same wrapping as a transport failure: nothing was sent.
        throw std::runtime_error(e.what());
    }
}

// The reply as JSON. The parser's own wording (and what it quotes of the
// reply) never reaches the user: what is wrong is said here.
Json parse_feed_reply(const QString& text)
{
    // The specific handlers must stay ahead of Json::exception, their base class, or it would
    // catch everything first.
    try {
        return Json::parse(text.toStdString());
    } catch (const Json::parse_error& e) {
        throw std::runtime_error("the reply is not valid JSON (it breaks off or goes wrong at byte "
                                 + std::to_string(e.byte) + ")");
    } catch (const Json::out_of_range&) {
        // A number such as 1e999 is well-formed JSON but overflows a double, which the library
        // reports as out_of_range, not parse_error.
        throw std::runtime_error("the reply holds a number too large to read");
    } catch (const Json::exception&) {
        throw std::runtime_error("the reply is not JSON the program can read");
    }
}

const Json& object_or_empty(const Json& parent, const char* key)
{
    // Static because a reference is returned: a local would be gone by then. For the same reason a
    // found member is valid only as long as the parent.
    static const Json empty = Json::object();
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null())
        return empty;
    if (!it->is_object())
        throw ReplyShapeError(std::string("The bank feed's \"") + key + "\" is not an object.");
    return *it;
}

// A missing or null list reads as empty, so callers can loop without a test; a value of another
// kind throws. The reference returned lives as long as the parent, or is the shared empty list.
const Json& list_or_empty(const Json& parent, const char* key)
{
    static const Json empty = Json::array();
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null())
        return empty;
    if (!it->is_array())
        throw ReplyShapeError(std::string("The bank feed's \"") + key + "\" is not a list.");
    return *it;
}

void require_object(const Json& value, const char* what)
{
    // find() on a non-object simply finds nothing, so without this check a wrong reply would pass
    // for one with no accounts.
    if (!value.is_object())
        throw ReplyShapeError(std::string("The bank feed's ") + what + " is not an object.");
}

// A member as text: strings as they are, numbers and other values as their
// JSON text; absent when missing or null.
std::optional<QString> text_of(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // A balance sent as the number 12.5 becomes the text 12.5, so it can be handled like one sent
    // as a string.
    return QString::fromStdString(it->dump());
}

QString text_or_empty(const Json& object, const char* key)
{
    return text_of(object, key).value_or(QString());
}

// Converts recursively, so that json_text::dumps can write the value out. Objects become a Members
// list in the order the Json iterates them.
QVariant to_variant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        json_text::Members members;
        for (auto it = value.begin(); it != value.end(); ++it)
            members.append({QString::fromStdString(it.key()), to_variant(it.value())});
        return QVariant::fromValue(members);
    }
    case Json::value_t::array: {
        QVariantList items;
        for (const Json& item : value)
            items.append(to_variant(item));
        return items;
    }
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return qlonglong(value.get<std::int64_t>());
    // The parser stores non-negative integers as unsigned; keeping them so preserves values above
    // the signed 64-bit maximum.
    case Json::value_t::number_unsigned:
        return qulonglong(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return value.get<double>();
    default:
        return QVariant();
    }
}

QString raw_row_text(const Json& transaction)
{
    json_text::Options options;
    options.ascii = true;
    options.non_finite = json_text::NonFinite::Literal;
    // The cut can fall in the middle of a value, so the text of a long transaction need not parse
    // as JSON again.
    return json_text::dumps(to_variant(transaction), options).left(RAW_ROW_CHARS);
}

} // namespace

QString user_agent()
{
    return QStringLiteral("Mozilla/5.0 (compatible; AccTarsk-BooksQelvo/1.0; +") + QLatin1String(PRODUCT_SITE)
           + QLatin1Char(')');
}

// Separates the credentials from the address, so that base can be requested and the credentials
// sent in a header. User and password come back decoded, while the path keeps its percent-escapes.
// A query or fragment is not carried into base.
AccessParts split_access_url(const QString& access_url)
{
    const QUrl u(access_url, QUrl::StrictMode);
    // QUrl's own error text would quote the address, credentials and all.
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty())
        throw AddressOrDateError("The bank feed's access address is not a valid address.");
    AccessParts parts;
    parts.user = u.userName(QUrl::FullyDecoded);
    parts.password = u.password(QUrl::FullyDecoded);
    QString host = u.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets; they are put back so that its colons cannot be
    // confused with the one before the port.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    parts.base = u.scheme() + QStringLiteral("://") + host;
    // port() is -1 when the address names none, and base then leaves the port to the scheme's
    // default.
    if (u.port() > 0)
        parts.base += QLatin1Char(':') + QString::number(u.port());
    parts.base += u.path(QUrl::FullyEncoded);
    return parts;
}

qint64 iso_to_epoch(const QString& iso_date)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern settles the written form and QDate the calendar: 30 February fits the pattern
    // but gives an invalid date, which is refused below.
    const QDate date = form.match(iso_date).hasMatch() ? QDate::fromString(iso_date, Qt::ISODate) : QDate();
    if (!date.isValid())
        throw AddressOrDateError(QStringLiteral("Dates must be written YYYY-MM-DD, not \"%1\".").arg(iso_date).toStdString());
    // Midnight UTC at the start of the day, whatever the computer's time zone: the second day of
    // 1970 gives 86400.
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

// Takes seconds since 1970 as an integer, a float or a string of digits, and gives the UTC day:
// 86399 is still the first day of 1970, 86400 the second. Anything else gives no value instead of
// an error, so the caller can skip the entry. Zero counts as a real time here.
std::optional<QString> epoch_to_iso(const Json& value)
{
    qint64 seconds = 0;
    if (value.is_number_integer()) {
        seconds = value.get<qint64>();
    } else if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Tested before the cast, because converting a NaN or a double beyond the qint64 range is
        // undefined; 1e15 lies well inside it.
        if (!std::isfinite(d) || std::fabs(d) > 1e15)
            return std::nullopt;
        seconds = qint64(d);
    } else if (value.is_string()) {
        static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
        const QString text = QString::fromStdString(value.get<std::string>());
        bool ok = false;
        // ok stays false when the pattern does not match, and toLongLong clears it on overflow, so
        // 12.5, empty text and an overlong number are all refused.
        seconds = whole.match(text).hasMatch() ? text.trimmed().toLongLong(&ok) : 0;
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).date();
    // Keeps the result to years that fit the four digits of YYYY-MM-DD.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return date.toString(Qt::ISODate);
}

// The token is Base64 of a claim address, and a POST to that address answers with the access URL.
// The checks on the token run before the request, so text that is no token fails without touching
// the network.
QString claim_setup_token(const QString& token, const CancelToken* cancel)
{
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        throw SimpleFinError(QStringLiteral("Empty setup token."));
    const auto bytes = decode_base64(trimmed);
    // Bad Base64 and bytes that are not UTF-8 both end up as no value, and so share one message.
    const auto decoded = bytes ? utf8_text(*bytes) : std::nullopt;
    if (!decoded)
        throw SimpleFinError(QStringLiteral("Setup token is not valid base64."));
    const QString claim_url = decoded->trimmed();
    if (!starts_with_http(claim_url))
        throw SimpleFinError(QStringLiteral("Setup token did not decode to a claim URL."));
    if (!claim_url.contains(QStringLiteral("://")))
        throw AddressOrDateError("The setup token's claim address has no scheme separator.");
    // The claim address is a credential too: https, or http on this computer.
    if (!http_client::is_allowed_address(claim_url))
        throw SimpleFinError(QStringLiteral("Setup token did not decode to a claim URL."));

    const QStringList secrets = secrets_of(claim_url, {});
    QString access_url;
    try {
        http_client::Request request;
        request.method = http_client::Request::Method::Post;
        request.url = claim_url;
        request.headers = {{QStringLiteral("User-Agent"), user_agent()}};
        request.timeout_seconds = CLAIM_TIMEOUT_SECONDS;
        request.cancel = cancel;
        // Trimmed because a line break after the address would otherwise become part of the URL
        // that is returned.
        access_url = body_text(send_checked(request)).trimmed();
    } catch (const std::exception& e) {
        throw SimpleFinError(QStringLiteral("Could not claim the setup token: ")
                             + redacted(QString::fromUtf8(e.what()), secrets));
    }
    // The reply is checked like the claim address was. The message does not quote it, since an
    // access URL can carry credentials.
    if (!starts_with_http(access_url) || !http_client::is_allowed_address(access_url))
        throw SimpleFinError(QStringLiteral("Claim did not return a valid access URL."));
    return access_url;
}

Json fetch_accounts(const QString& access_url, const std::optional<QString>& start_date,
                    const std::optional<QString>& end_date, bool pending, const CancelToken* cancel)
{
    // The address and the dates are read outside the try below, so their AddressOrDateError
    // reaches the caller unwrapped.
    const AccessParts parts = split_access_url(access_url);
    const QStringList secrets = secrets_of(access_url, parts);

    http_client::Request request;
    QString base = parts.base;
    // Trailing slashes go first, so that exactly one stands before accounts.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    request.url = base + QStringLiteral("/accounts");
    // An empty date counts as none. Start and end both on the second day of 1970 ask for 86400 up
    // to 172800, that whole day.
    if (start_date && !start_date->isEmpty())
        request.query.append({QStringLiteral("start-date"), QString::number(iso_to_epoch(*start_date))});
    // The bridge's end bound is exclusive: ask up to the start of the next day.
    if (end_date && !end_date->isEmpty())
        request.query.append({QStringLiteral("end-date"), QString::number(iso_to_epoch(*end_date) + 86400)});
    if (pending)
        request.query.append({QStringLiteral("pending"), QStringLiteral("1")});
    request.headers = {{QStringLiteral("User-Agent"), user_agent()}};
    // The credentials travel only in this header, as split_access_url has taken them out of the
    // URL. One of the two being present is enough to send it.
    if (!parts.user.isEmpty() || !parts.password.isEmpty())
        request.headers.append({QStringLiteral("Authorization"),
                                QStringLiteral("Basic ")
                                    + QString::fromLatin1((parts.user + QLatin1Char(':') + parts.password)
                                                              .toUtf8()
                                                              .toBase64())});
    request.timeout_seconds = FETCH_TIMEOUT_SECONDS;
    request.cancel = cancel;
    // Covers sending, the status, the UTF-8 check and the JSON parse, so each of these failures
    // gets the same opening words and the same masking.
    try {
        const QString text = body_text(send_checked(request));
        return parse_feed_reply(text);
    } catch (const std::exception& e) {
        throw SimpleFinError(QStringLiteral("Could not fetch accounts: ")
                             + redacted(QString::fromUtf8(e.what()), secrets));
    }
}

// Gives one summary per account, in the reply's order. One account of the wrong shape fails the
// whole list.
QVector<AccountSummary> list_accounts(const Json& reply)
{
    require_object(reply, "reply");
    QVector<AccountSummary> out;
    for (const Json& account : list_or_empty(reply, "accounts")) {
        require_object(account, "account");
        const Json& org = object_or_empty(account, "org");
        AccountSummary s;
        // Id and balance stay unset when the feed omits them; the other texts fall back to empty.
        s.id = text_of(account, "id");
        s.name = text_or_empty(account, "name");
        s.org = text_or_empty(org, "name");
        if (s.org.isEmpty())
            s.org = text_or_empty(org, "domain");
        s.currency = text_or_empty(account, "currency");
        s.balance = text_of(account, "balance");
        // Counts the entries as sent, including those account_to_parse_result would skip.
        s.txn_count = int(list_or_empty(account, "transactions").size());
        out.append(s);
    }
    return out;
}

// Builds a statement record from one account of the reply. Transactions without a usable amount or
// date are skipped, whereas a wrong JSON shape throws.
statements::ParseResult account_to_parse_result(const Json& account)
{
    require_object(account, "account");
    const Json& org = object_or_empty(account, "org");
    statements::ParseResult result;
    result.bank_name = text_of(org, "name");
    result.account_number = text_or_empty(account, "id");

    int index = -1;
    for (const Json& txn : list_or_empty(account, "transactions")) {
        // Raised before any skip, so line_index is the position in the feed: if entry 0 is
        // skipped, the first row has index 1.
        ++index;
        require_object(txn, "transaction");
        const std::optional<double> amount = statements::parse_amount(text_or_empty(txn, "amount"));
        const auto posted = txn.find("posted");
        // A posted time that is missing, null, 0 or empty text counts as not set, and
        // transacted_at is used. One that is set but unreadable does not fall back; the entry is
        // skipped for want of a date.
        const bool use_posted = posted != txn.end() && !posted->is_null()
                                && !(posted->is_number() && posted->get<double>() == 0)
                                && !(posted->is_string() && posted->get<std::string>().empty());
        // A null value stands in for an absent transacted_at, and epoch_to_iso turns it into no
        // date.
        const Json none;
        const auto transacted = txn.find("transacted_at");
        const std::optional<QString> date =
            epoch_to_iso(use_posted ? *posted : (transacted != txn.end() ? *transacted : none));
        if (!amount || *amount == 0 || !date)
            continue;
        QString narration;
        for (const char* key : {"description", "payee", "memo"}) {
            const QString t = text_or_empty(txn, key);
            if (!t.isEmpty()) {
                narration = t;
                break;
            }
        }
        statements::StatementLine row;
        row.line_index = index;
        row.txn_date = *date;
        // The direction moves into sign and the amount is kept positive: -12.34 becomes 12.34 with
        // DR, 12.34 stays so with CR.
        row.amount = round2(std::fabs(*amount));
        row.sign = *amount < 0 ? QStringLiteral("DR") : QStringLiteral("CR");
        row.narration = narration.trimmed();
        row.reference = text_or_empty(txn, "id");
        row.raw_row = QStringList{raw_row_text(txn)};
        result.lines.append(row);
    }
    // Having no rows is reported in the record, not thrown; bank name and account number stay
    // filled in.
    if (result.lines.isEmpty()) {
        result.success = false;
        result.error = QString::fromLatin1(NO_TRANSACTIONS);
        return result;
    }
    result.success = true;
    result.statement_closing = statements::parse_amount(text_or_empty(account, "balance"));
    return result;
}

} // namespace simplefin
