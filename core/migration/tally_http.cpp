/*
 * Builds the XML requests, posts them to Tally over HTTP and turns what goes wrong into
 * TallyHTTPError. A call goes from an envelope text through tally_request to http_client::send,
 * then through the status check, the XML check and the check that the root is ENVELOPE. post
 * parses the reply after it has come, while post_each parses it during the send and hands elements
 * out before the later checks have run. tally_call wraps both the transfer and the parsing, so the
 * two word their failures alike. The text and date helpers at the end keep no state.
 */
#include "core/migration/tally_http.h"

#include "core/migration/tally_xml.h"
#include "core/platform/errors.h"
#include "core/platform/http_client.h"


namespace migration::tally_http {

namespace {

// The skeleton shared by all requests. Its arguments go in as they are, without escaping, so text
// from outside must pass through xml_escape before it gets here.
QString tally_envelope(const char* type, const char* id, const QString& static_variables, const QString& tdl = {})
{
    return QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>")
        + QLatin1String(type) + QStringLiteral("</TYPE><ID>") + QLatin1String(id)
        + QStringLiteral("</ID></HEADER><BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>")
        + static_variables + QStringLiteral("</STATICVARIABLES>") + tdl + QStringLiteral("</DESC></BODY></ENVELOPE>");
}

// The company name is free text, so it is escaped: "A & B" goes out as "A &amp; B". Unescaped, the
// ampersand would make the whole request malformed XML.
QString tally_company_variable(const QString& company)
{
    return QStringLiteral("<SVCURRENTCOMPANY>") + xml_escape(company) + QStringLiteral("</SVCURRENTCOMPANY>");
}

// A collection of `type` objects fetching `fields`.
QString tally_collection_tdl(const char* name, const char* type, const char* fields)
{
    return QStringLiteral("<TDL><TDLMESSAGE><COLLECTION NAME=\"") + QLatin1String(name)
        + QStringLiteral("\" ISINITIALIZE=\"Yes\"><TYPE>") + QLatin1String(type) + QStringLiteral("</TYPE><FETCH>")
        + QLatin1String(fields) + QStringLiteral("</FETCH></COLLECTION></TDLMESSAGE></TDL>");
}

QString tally_origin(const QString& host, int port) { return host + QLatin1Char(':') + QString::number(port); }

// Uses a larger unit only when it divides evenly, so a limit is never shown rounded: 268435456
// gives "256 MB", 2048 gives "2 KB" and 1536 stays "1536 bytes".
QString tally_size_text(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    if (bytes >= kib * kib && bytes % (kib * kib) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (kib * kib));
    if (bytes >= kib && bytes % kib == 0)
        return QStringLiteral("%1 KB").arg(bytes / kib);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

// Asks for the value of a function, not for a collection; probe looks for the answer in a RESULT
// element.
QString probe_envelope() { return tally_envelope("Function", "$$CmpName", QString()); }

QString list_companies_envelope()
{
    // The request defines the collection it asks for, so the ID and the COLLECTION NAME must stay
    // the same text. So must the FILTER and the name of the formula that decides which companies
    // pass.
    return tally_envelope(
        "Collection", "List of Companies", QStringLiteral("<SVISLOADED>YES</SVISLOADED>"),
        QStringLiteral("<TDL><TDLMESSAGE><COLLECTION NAME=\"List of Companies\" ISINITIALIZE=\"Yes\"><TYPE>Company</TYPE>"
                       "<NATIVEMETHOD>Name</NATIVEMETHOD><NATIVEMETHOD>StartingFrom</NATIVEMETHOD>"
                       "<NATIVEMETHOD>EndingAt</NATIVEMETHOD><FILTER>IsLoadedCmp</FILTER></COLLECTION>"
                       "<SYSTEM TYPE=\"Formulae\" NAME=\"IsLoadedCmp\">$$IsCurrentCompany:$Name</SYSTEM>"
                       "</TDLMESSAGE></TDL>"));
}

QString groups_envelope(const QString& company)
{
    // _pull_groups reads these fields back as upper-case elements, AffectsGrossProfit as
    // AFFECTSGROSSPROFIT. A field that is to be read there has to be fetched here.
    return tally_envelope("Collection", "List of Groups", tally_company_variable(company),
                          tally_collection_tdl("List of Groups", "Group",
                                               "Name, Parent, Primary, IsRevenue, IsDeemedPositive, IsReserved, "
                                               "AffectsGrossProfit"));
}

QString ledgers_envelope(const QString& company)
{
    // The ID and the collection share one name here too, and _pull_ledgers is the reader of the
    // fetched fields.
    return tally_envelope(
        "Collection", "FullLedgerColl", tally_company_variable(company),
        tally_collection_tdl("FullLedgerColl", "Ledger",
                             "Name, Parent, OpeningBalance, PartyGSTIN, GSTRegistrationType, IncomeTaxNumber, "
                             "LedStateName, MailingName, Address, LedgerBankDetails, BankAccountHolderName, BankName, "
                             "BankAccountNumber, BankIFSCCode, BranchName, TDSDeducteeType, IsTDSDeductable"));
}

QString day_book_envelope(const QString& company, const QDate& from, const QDate& to)
{
    // Both days go out as YYYYMMDD, so 1 April 2025 is 20250401. They hold no character that needs
    // escaping, unlike the company name.
    return tally_envelope("Data", "Day Book",
                          tally_company_variable(company) + QStringLiteral("<SVFROMDATE TYPE=\"Date\">")
                              + fmt_tally_date(from) + QStringLiteral("</SVFROMDATE><SVTODATE TYPE=\"Date\">")
                              + fmt_tally_date(to) + QStringLiteral("</SVTODATE>"));
}

namespace {

// Sets the limits the transfer runs under: `timeout` bounds each wait and `deadline` the whole
// request, so a reply that keeps trickling in is still cut off.
http_client::Request tally_request(const QString& envelope, const QString& where, int timeout, qint64 max_reply_bytes,
                                   const CancelToken* cancel, int deadline)
{
    http_client::Request request;
    request.method = http_client::Request::Method::Post;
    request.url = QStringLiteral("http://") + where + QLatin1Char('/');
    request.body = envelope.toUtf8();
    // The envelope has no XML declaration to name its encoding, so this charset has to agree with
    // the toUtf8() above.
    request.content_type = QStringLiteral("text/xml; charset=utf-8");
    // Tally is on the user's own network and is sent nothing secret.
    request.plain_http_without_credentials = true;
    request.timeout_seconds = timeout;
    request.deadline_seconds = deadline;
    request.max_reply_bytes = max_reply_bytes;
    request.cancel = cancel;
    return request;
}

TallyHTTPError tally_unreachable(const QString& where, const QString& why, std::exception_ptr cause)
{
    return TallyHTTPError(QStringLiteral("Could not reach Tally at ") + where + QStringLiteral(" — ") + why, std::move(cause));
}

// `read` (the call, or the reading of its reply) with its failures said as
// a call to Tally's: the transfer's, and the reply's that is no Tally XML.
template <class Read>
void tally_call(const QString& where, qint64 max_reply_bytes, int deadline, Read&& read)
{
    // The order of the handlers matters. StrictXmlDocTypeError comes before its base
    // StrictXmlError, which would otherwise catch it with the wrong message, and std::exception
    // comes last because it would take them all. The limit and the deadline serve only the wording
    // here; the request carries the ones that apply. Each new error keeps the caught one as its
    // cause, which the pull examines later.
    try {
        read();
    } catch (const http_client::ReplyTooLarge&) {
        throw TallyHTTPError(QStringLiteral("Tally at %1 sent more than %2 in one reply, the most the program takes "
                                            "from Tally.")
                                 .arg(where, tally_size_text(max_reply_bytes)),
                             std::current_exception());
    } catch (const http_client::DeadlinePassed&) {
        throw TallyHTTPError(QStringLiteral("Tally at %1 did not send its whole reply within %2 seconds.").arg(where).arg(deadline),
                             std::current_exception());
    } catch (const StrictXmlDocTypeError&) {
        throw TallyHTTPError(QStringLiteral("Tally at ") + where
                                 + QStringLiteral(" sent a reply with a document type declaration, which is refused: "
                                                  "Tally's own replies never carry one."),
                             std::current_exception());
    } catch (const StrictXmlError&) {
        throw TallyHTTPError(QStringLiteral("Tally at ") + where
                                 + QStringLiteral(" returned non-XML. The port responded but doesn't look like a "
                                                  "Tally HTTP server."),
                             std::current_exception());
    } catch (const TallyHTTPError&) {
        // An error already worded for the user passes unchanged; the next handler would wrap it
        // again as "Could not reach Tally".
        throw;
    } catch (const std::exception& e) {
        // Whatever else the transfer or the parsing throws, a cancelled call included, is told as
        // Tally not being reached, with the original as cause.
        throw tally_unreachable(where, error_text(e), std::current_exception());
    }
}

void tally_require_status(const http_client::Response& response, const QString& where)
{
    // Statuses below 400 go on to the XML checks. A 404 with the reason "Not Found" reads "HTTP
    // 404 Not Found"; with no reason, trimmed() drops the space left at the end. No exception was
    // caught here, so one is made to give the error a cause.
    if (response.status >= 400) {
        const QString status = QStringLiteral("HTTP %1 %2").arg(response.status).arg(response.reason).trimmed();
        throw tally_unreachable(where, status, std::make_exception_ptr(std::runtime_error(status.toStdString())));
    }
}

void tally_require_envelope(const QByteArray& root)
{
    const QString tag = QString::fromUtf8(root);
    // The name must match exactly, case included. A well-formed web page from some other server
    // gets this far and is refused as "got <html>".
    if (tag != QLatin1String("ENVELOPE"))
        throw TallyHTTPError(QStringLiteral("Expected <ENVELOPE> root, got <") + tag
                             + QStringLiteral(">. The port answered but it isn't Tally."));
}

} // namespace

// The status is checked before the body is parsed, so an HTTP error is reported by its status and
// not as a reply that is no XML. The result owns the text and the tree, so nodes taken from it are
// valid only while a TallyReply to it is held.
TallyReply post(const QString& envelope, const QString& host, int port, int timeout, qint64 max_reply_bytes,
                 const CancelToken* cancel, int deadline)
{
    const QString where = tally_origin(host, port);
    const http_client::Request request = tally_request(envelope, where, timeout, max_reply_bytes, cancel, deadline);
    http_client::Response response;
    tally_call(where, max_reply_bytes, deadline, [&] { response = http_client::send(request); });
    tally_require_status(response, where);
    std::shared_ptr<StrictXmlDocument> doc;
    // The body is moved into the document, so response.body must not be read after this.
    tally_call(where, max_reply_bytes, deadline, [&] { doc = std::make_shared<StrictXmlDocument>(std::move(response.body)); });
    tally_require_envelope(doc->root().name());
    return doc;
}

void post_each(const QString& envelope, const char* tag, const StrictXmlStream::Each& each, const QString& host,
                int port, int timeout, qint64 max_reply_bytes, const CancelToken* cancel, int deadline)
{
    const QString where = tally_origin(host, port);
    http_client::Request request = tally_request(envelope, where, timeout, max_reply_bytes, cancel, deadline);
    StrictXmlStream reply(tag, each);
    // The sink refers to `reply` on this stack frame, which outlives the send. XML faults and what
    // `each` throws therefore come up inside the first tally_call, while bytes are still arriving.
    request.body_sink = [&reply](QByteArrayView bytes) { reply.feed(bytes); };
    http_client::Response response;
    tally_call(where, max_reply_bytes, deadline, [&] { response = http_client::send(request); });
    tally_require_status(response, where);
    // A reply cut off halfway can be faultless as far as it goes; only finish() finds that it is
    // not whole. The root's name is judged after that, when `each` may have run many times, so a
    // caller must drop what it gathered if this throws.
    tally_call(where, max_reply_bytes, deadline, [&] { reply.finish(); });
    tally_require_envelope(reply.root_name());
}

QString probe(const QString& host, int port, int timeout, const CancelToken* cancel)
{
    // No deadline is passed, so LIST_DEADLINE applies to the request as a whole, beside the
    // shorter `timeout` for each wait.
    const TallyReply reply = post(probe_envelope(), host, port, timeout, MAX_LIST_REPLY_BYTES, cancel);
    const pugi::xml_node result = strict_xml::find_first(reply->root(), ".//RESULT");
    return result ? strict_xml::text_of(result).trimmed() : QString();
}

QStringList list_companies(const QString& host, int port, int timeout, const CancelToken* cancel)
{
    const TallyReply reply = post(list_companies_envelope(), host, port, timeout, MAX_LIST_REPLY_BYTES, cancel);
    QStringList names;
    strict_xml::for_each_at_any_depth(reply->root(), "COMPANY", [&](pugi::xml_node c) {
        // The NAME attribute is preferred and the child elements are the fallback. An entry with
        // neither, or with white space alone, is left out.
        QString name = QString::fromUtf8(c.attribute("NAME").value());
        if (name.isEmpty())
            name = tally_xml::first_text(c, {"LANGUAGENAME.LIST/NAME.LIST/NAME", "NAME"});
        name = name.trimmed();
        if (!name.isEmpty())
            names.append(name);
    });
    return names;
}

QString xml_escape(const QString& s)
{
    QString out = s;
    // The ampersand has to be replaced first. Done later, it would hit the entities just written:
    // "<" would become "&lt;" and then "&amp;lt;".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return out;
}

bool is_yes(const QString& s) { return tally_xml::is_yes(s); }

QString parse_tally_date(const QString& raw)
{
    // "20250401" gives "2025-04-01". "1-Apr-2025" fails on its length, and eight characters with a
    // letter among them fail in the loop, which takes ASCII digits only. "20251399" passes as
    // "2025-13-99", so a result that is not empty is a date in form only.
    const QString s = raw.trimmed();
    if (s.size() != 8)
        return QString();
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    return s.left(4) + QLatin1Char('-') + s.mid(4, 2) + QLatin1Char('-') + s.mid(6, 2);
}

// Zero padding keeps the eight-digit form that parse_tally_date accepts: 5 April 2025 gives
// "20250405".
QString fmt_tally_date(const QDate& d) { return QString::asprintf("%04d%02d%02d", d.year(), d.month(), d.day()); }

QString fy_for(const QString& date_str)
{
    // Empty text splits into one part, so a date parse_tally_date refused gives an empty year
    // here. The day is never looked at.
    const QStringList parts = date_str.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return QString();
    bool year_ok = false;
    bool month_ok = false;
    const int year = parts[0].trimmed().toInt(&year_ok);
    const int month = parts[1].trimmed().toInt(&month_ok);
    if (!year_ok || !month_ok)
        return QString();
    // Only the month decides; the company's own year start is not consulted.
    const int start = month >= 4 ? year : year - 1;
    // "2025-04-01" starts in 2025 and gives "2025-26"; "2025-03-31" belongs to the year before and
    // gives "2024-25". mid(2) drops the century of the second year, so 2099 gives "2099-00".
    return QString::number(start) + QLatin1Char('-') + QString::number(start + 1).mid(2);
}

} // namespace migration::tally_http
