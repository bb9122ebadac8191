/*
 * Builds Tally-style XML from fixture structs and serves it over http_. A request reaches
 * answer(), which uses up the next script_ entry if there is one and otherwise has answer_body()
 * parse the envelope and choose the data. Group, ledger and voucher fragments are serialised when
 * a company is built, so a request only selects and joins them. mutex_ guards the companies, the
 * current name and the script; it is not recursive, so no method may call another that locks it
 * while holding it.
 */
#include "tests/support/tally_standin.h"

#include <QXmlStreamReader>

namespace {

// A control character as Tally writes it, a character reference ("&#4;").
QByteArray tally_esc(const QString& s)
{
    // HTML escaping runs first, on the whole string. Done after the loop it would turn the
    // ampersand of "&#4;" into "&amp;" and lose the reference. Tab, LF and CR pass through as they
    // are. XML 1.0 does not allow a reference such as "&#4;", so a strict parser rejects replies
    // that carry one.
    QByteArray out;
    for (const QChar c : s.toHtmlEscaped()) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            out += "&#" + QByteArray::number(c.unicode()) + ';';
        else
            out += QString(c).toUtf8();
    }
    return out;
}

// Only the text is escaped; the tag goes out as given and must already be a valid element name.
// Empty text still gives an element, "<PARENT></PARENT>", where tally_opt_el would leave it out.
QByteArray tally_el(const char* tag, const QString& text)
{
    return QByteArray("<") + tag + ">" + tally_esc(text) + "</" + tag + ">";
}

// Nothing when the text is empty.
QByteArray tally_opt_el(const char* tag, const QString& text) { return text.isEmpty() ? QByteArray() : tally_el(tag, text); }

QByteArray tally_date(const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")).toLatin1(); }

// Two decimals with a point and no digit grouping: 11800 becomes "11800.00".
QByteArray tally_amount(double v) { return QByteArray::number(v, 'f', 2); }

// Reads the request envelope: its ID and static variables.
struct TallyRequestText {
    QString id;
    QMap<QString, QString> variables;
};

// Works on a partial or malformed body too: a parse error makes atEnd() true, and whatever was
// read up to there is returned. If an element comes twice, the later one wins, for the ID as for a
// variable.
TallyRequestText tally_read_request(const QByteArray& body)
{
    TallyRequestText out;
    QXmlStreamReader xml(body);
    QString parent;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Copied into a QString because the reader's own name is a view that the next read
        // invalidates, and readElementText() below moves the reader before the name is used as a
        // key.
        const QString name = xml.name().toString();
        if (name == QLatin1String("STATICVARIABLES")) {
            // Set once and not reset, so from here to the end of the body an element whose name
            // starts with "SV" is taken as a variable.
            parent = name;
            continue;
        }
        if (name == QLatin1String("ID"))
            out.id = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (parent == QLatin1String("STATICVARIABLES") && name.startsWith(QLatin1String("SV")))
            out.variables.insert(name, xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
    }
    return out;
}

// The refusal form: STATUS 0 and a LINEERROR, where envelope() writes STATUS 1. The text is
// escaped here, so callers pass it raw.
QByteArray tally_line_error(const QString& text)
{
    return "<ENVELOPE><HEADER><VERSION>1</VERSION><STATUS>0</STATUS></HEADER><BODY><DATA>"
           + tally_el("LINEERROR", text) + "</DATA></BODY></ENVELOPE>";
}

} // namespace

namespace tally_fixture {

// PARENT is written even when empty, which is how a top-level group appears; PRIMARY is left out
// when empty.
QByteArray group(const QString& name, const QString& parent, const QString& primary, bool affects_gross_profit)
{
    return "<GROUP NAME=\"" + tally_esc(name) + "\" RESERVEDNAME=\"\">" + tally_el("PARENT", parent)
        + (primary.isEmpty() ? QByteArray() : tally_el("PRIMARY", primary))
        + tally_el("ISREVENUE", QStringLiteral("No"))
        + tally_el("AFFECTSGROSSPROFIT", affects_gross_profit ? QStringLiteral("Yes") : QStringLiteral("No"))
        + "</GROUP>";
}

QByteArray ledger(const Ledger& l)
{
    QByteArray out = "<LEDGER NAME=\"" + tally_esc(l.name) + "\" RESERVEDNAME=\"\">" + tally_el("PARENT", l.parent);
    out += tally_opt_el("OPENINGBALANCE", l.opening);
    out += tally_opt_el("PARTYGSTIN", l.gstin);
    out += tally_opt_el("INCOMETAXNUMBER", l.pan);
    out += tally_opt_el("LEDSTATENAME", l.state);
    out += tally_opt_el("TDSDEDUCTEETYPE", l.tds_deductee_type);
    // Unlike the optional fields above, these are written even when the value is empty. The tag is
    // not escaped.
    for (const auto& [tag, value] : l.more)
        out += tally_el(tag.constData(), value);
    out += tally_el("ISTDSDEDUCTABLE", l.tds_deductable ? QStringLiteral("Yes") : QStringLiteral("No"));
    // One filled bank field is enough to write the whole block, and the other two then appear as
    // empty elements.
    if (!l.bank_name.isEmpty() || !l.account_number.isEmpty() || !l.ifsc.isEmpty())
        out += "<LEDGERBANKDETAILS.LIST>" + tally_el("BANKNAME", l.bank_name)
            + tally_el("BANKACCOUNTNUMBER", l.account_number) + tally_el("IFSCCODE", l.ifsc)
            + "</LEDGERBANKDETAILS.LIST>";
    return out + "</LEDGER>";
}

// The date is returned beside the XML so that answer_body() can filter the Day Book without
// parsing the fragment again. Entries are written in the order given, and nothing checks that
// debits equal credits.
TallyFixtureVoucher voucher(const Voucher& v)
{
    QByteArray out = "<VOUCHER REMOTEID=\"\" VCHTYPE=\"" + tally_esc(v.type) + "\" ACTION=\"Create\">";
    out += tally_el("DATE", QString::fromLatin1(tally_date(v.date)));
    out += tally_opt_el("GUID", v.guid);
    out += tally_opt_el("NARRATION", v.narration);
    out += tally_el("VOUCHERTYPENAME", v.type);
    out += tally_opt_el("VOUCHERNUMBER", v.number);
    out += tally_opt_el("PARTYLEDGERNAME", v.party);
    out += tally_opt_el("REFERENCE", v.reference);
    if (v.reference_date.isValid())
        out += tally_el("REFERENCEDATE", QString::fromLatin1(tally_date(v.reference_date)));
    out += tally_el("ISCANCELLED", v.cancelled ? QStringLiteral("Yes") : QStringLiteral("No"));
    out += tally_el("ISOPTIONAL", v.optional ? QStringLiteral("Yes") : QStringLiteral("No"));
    // The sign follows the side: a debit of 11800 is written as ISDEEMEDPOSITIVE "Yes" with AMOUNT
    // "-11800.00", a credit of 10000 as "No" with "10000.00". Entry amounts must therefore be
    // positive, or sign and flag disagree.
    for (const Entry& e : v.entries)
        out += "<ALLLEDGERENTRIES.LIST>" + tally_el("LEDGERNAME", e.ledger)
            + tally_el("ISDEEMEDPOSITIVE", e.debit ? QStringLiteral("Yes") : QStringLiteral("No"))
            + "<AMOUNT>" + tally_amount(e.debit ? -e.amount : e.amount) + "</AMOUNT></ALLLEDGERENTRIES.LIST>";
    return {v.date, out + "</VOUCHER>"};
}

} // namespace tally_fixture

TallyStandin::TallyStandin(int port) : http_(port)
{
    // The handler keeps `this`. The mutex member makes the class neither copyable nor movable, so
    // the pointer cannot be left behind by a move.
    http_.answer_with([this](const HttpStandinRequest& r) { return answer(r); });
}

void TallyStandin::add_company(const TallyFixtureCompany& company, bool loaded)
{
    // A company added with `loaded` false is stored, but answer_body() refuses requests for it
    // just as for an unknown name.
    std::lock_guard lock(mutex_);
    companies_.append(company);
    if (loaded) {
        loaded_.append(company.name);
        // Only the first loaded company gets here, and only if no name was set before. An explicit
        // choice, even an empty one, survives later additions.
        if (!current_set_ && loaded_.size() == 1)
            current_ = company.name;
    }
}

// Changes only the answer to "$$CmpName". Other requests name their company in SVCURRENTCOMPANY,
// and the name given here is not checked against the loaded ones.
void TallyStandin::set_current_company(const QString& name)
{
    std::lock_guard lock(mutex_);
    current_ = name;
    current_set_ = true;
}

void TallyStandin::then_reply(const HttpStandinReply& r)
{
    std::lock_guard lock(mutex_);
    script_.append(r);
}

void TallyStandin::then_answer()
{
    std::lock_guard lock(mutex_);
    // An empty optional holds a place in the queue: then_answer() followed by
    // then_reply(status(500)) lets the first request have its fixture answer and gives the second
    // the 500.
    script_.append(std::nullopt);
}

void TallyStandin::clear()
{
    {
        // The inner scope lets go of mutex_ before http_ is called, since the handler that http_
        // runs takes the same mutex.
        std::lock_guard lock(mutex_);
        script_.clear();
    }
    http_.clear();
}

QString TallyStandin::request_id(const HttpStandinRequest& r) { return tally_read_request(r.body).id; }

QString TallyStandin::request_variable(const HttpStandinRequest& r, const QString& name)
{
    return tally_read_request(r.body).variables.value(name);
}

std::optional<HttpStandinReply> TallyStandin::answer(const HttpStandinRequest& r)
{
    {
        std::lock_guard lock(mutex_);
        if (!script_.isEmpty()) {
            // The entry is removed whether or not it holds a reply; an empty one falls through to
            // the fixture answer. The lock must end with this block, because answer_body() locks
            // mutex_ again.
            const std::optional<HttpStandinReply> scripted = script_.takeFirst();
            if (scripted)
                return scripted;
        }
    }
    HttpStandinReply reply;
    reply.content_type = QStringLiteral("text/xml; charset=utf-8");
    reply.body = answer_body(r);
    return reply;
}

QByteArray TallyStandin::answer_body(const HttpStandinRequest& r) const
{
    const TallyRequestText req = tally_read_request(r.body);
    // Held until return, because `found` below points into companies_ and an append could move its
    // elements.
    std::lock_guard lock(mutex_);
    if (req.id == QLatin1String("$$CmpName"))
        return envelope("<RESULT TYPE=\"String\">" + tally_esc(current_) + "</RESULT>");
    if (req.id == QLatin1String("List of Companies")) {
        QByteArray data = "<COLLECTION>";
        for (const QString& name : loaded_)
            data += "<COMPANY NAME=\"" + tally_esc(name) + "\" RESERVEDNAME=\"\">" + tally_el("NAME", name)
                + "<STARTINGFROM TYPE=\"Date\">20240401</STARTINGFROM></COMPANY>";
        return envelope(data + "</COLLECTION>");
    }
    // A missing variable gives an empty name, which ends in the "Could not set" error unless a
    // loaded company has that name. The match is exact, and of two companies with the same name
    // the one added last is used.
    const QString company = req.variables.value(QStringLiteral("SVCURRENTCOMPANY"));
    const TallyFixtureCompany* found = nullptr;
    for (const TallyFixtureCompany& c : companies_)
        if (c.name == company && loaded_.contains(c.name))
            found = &c;
    const bool known = req.id == QLatin1String("List of Groups") || req.id == QLatin1String("FullLedgerColl")
        || req.id == QLatin1String("Day Book");
    // Checked before the company, so an unknown ID gets the report error even when the company is
    // wrong as well.
    if (!known)
        return tally_line_error(QStringLiteral("Could not find Report '%1'!").arg(req.id));
    if (!found)
        return tally_line_error(QStringLiteral("Could not set 'SVCurrentCompany' to '%1'").arg(company));
    if (req.id == QLatin1String("List of Groups"))
        return envelope("<COLLECTION>" + found->groups.join() + "</COLLECTION>");
    if (req.id == QLatin1String("FullLedgerColl"))
        return envelope("<COLLECTION>" + found->ledgers.join() + "</COLLECTION>");
    // A missing or unreadable date is invalid and leaves that end of the range open.
    const QDate from = QDate::fromString(req.variables.value(QStringLiteral("SVFROMDATE")), QStringLiteral("yyyyMMdd"));
    const QDate to = QDate::fromString(req.variables.value(QStringLiteral("SVTODATE")), QStringLiteral("yyyyMMdd"));
    QByteArray data;
    // Both ends are inclusive and only the date counts, so cancelled and optional vouchers are
    // sent too. For the demo company, 20250401 to 20250505 gives three vouchers: 2 April, 30 April
    // and 5 May. With no match the reply is still a success, with empty DATA.
    for (const TallyFixtureVoucher& v : found->vouchers)
        if ((!from.isValid() || v.date >= from) && (!to.isValid() || v.date <= to))
            data += "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">" + v.xml + "</TALLYMESSAGE>";
    return envelope(data);
}

// `data` goes in as it is, so text in it must already have been escaped.
QByteArray TallyStandin::envelope(const QByteArray& data)
{
    return "<ENVELOPE><HEADER><VERSION>1</VERSION><STATUS>1</STATUS></HEADER><BODY><DESC></DESC><DATA>" + data
        + "</DATA></BODY></ENVELOPE>";
}

HttpStandinReply TallyStandin::status(int code)
{
    HttpStandinReply r;
    r.status = code;
    r.body = "<html><body>Error</body></html>";
    r.content_type = QStringLiteral("text/html");
    return r;
}

HttpStandinReply TallyStandin::silence(int ms)
{
    HttpStandinReply r;
    r.delay_ms = ms;
    r.body = envelope(QByteArray());
    r.content_type = QStringLiteral("text/xml");
    return r;
}

HttpStandinReply TallyStandin::not_xml()
{
    HttpStandinReply r;
    r.body = "<!doctype html><html><head><title>Router</title></head><body><p>Welcome<br></body></html>";
    r.content_type = QStringLiteral("text/html");
    return r;
}

HttpStandinReply TallyStandin::not_tally()
{
    HttpStandinReply r;
    r.body = "<?xml version=\"1.0\"?><RESPONSE><STATUS>ok</STATUS></RESPONSE>";
    r.content_type = QStringLiteral("text/xml");
    return r;
}

HttpStandinReply TallyStandin::sized_reply(qint64 bytes)
{
    QByteArray body = envelope("<NARRATION>@</NARRATION>");
    // The "@" is replaced by the filler, hence the minus one. The fixed part is 138 bytes, so
    // asking for 4096 adds 3958 and the body is exactly 4096 bytes; a request below 138 gets the
    // bare 138.
    const qsizetype filler = std::max<qsizetype>(0, qsizetype(bytes) - (body.size() - 1));
    HttpStandinReply r;
    r.body = body.replace("@", QByteArray(filler, 'x'));
    r.content_type = QStringLiteral("text/xml");
    return r;
}

HttpStandinReply TallyStandin::cut_off()
{
    HttpStandinReply r = sized_reply(4096);
    // Far below the 4096-byte body, so the reply cannot be complete when the connection is reset.
    r.reset_after_bytes = 100;
    return r;
}

TallyFixtureCompany TallyStandin::demo_company()
{
    using namespace tally_fixture;
    TallyFixtureCompany c;
    c.name = QStringLiteral("Sharma Traders");
    const auto g = [&](const char* name, const char* parent, const char* primary, bool gp = false) {
        c.groups.append(group(QString::fromUtf8(name), QString::fromUtf8(parent), QString::fromUtf8(primary), gp));
    };
    g("Capital Account", "", "Liabilities");
    g("Current Assets", "", "Assets");
    g("Current Liabilities", "", "Liabilities");
    g("Sales Accounts", "", "Income", true);
    g("Purchase Accounts", "", "Expenses", true);
    g("Indirect Expenses", "", "Expenses");
    g("Bank Accounts", "Current Assets", "Assets");
    g("Cash-in-Hand", "Current Assets", "Assets");
    g("Sundry Debtors", "Current Assets", "Assets");
    g("Sundry Creditors", "Current Liabilities", "Liabilities");
    g("Duties & Taxes", "Current Liabilities", "Liabilities");
    // A group two levels below Current Assets, so finding its top group by PARENT takes more than
    // one step.
    g("Delhi Debtors", "Sundry Debtors", "Assets");

    // Values are matched to Ledger's fields by position, with {} for a skipped one, so a field
    // added mid-struct shifts them. Opening balances sum to zero: 350000 credit against 25000 and
    // 325000 debit.
    QList<Ledger> ledgers = {
        {QStringLiteral("Capital"), QStringLiteral("Capital Account"), QStringLiteral("350000.00")},
        {QStringLiteral("Cash"), QStringLiteral("Cash-in-Hand"), QStringLiteral("-25000.00")},
        {QStringLiteral("HDFC Bank Current A/c"), QStringLiteral("Bank Accounts"), QStringLiteral("-325000.00"), {}, {},
         {}, QStringLiteral("HDFC Bank"), QStringLiteral("50200012345678"), QStringLiteral("HDFC0001234")},
        {QStringLiteral("Mehta & Sons"), QStringLiteral("Delhi Debtors"), {}, QStringLiteral("07AAACM1234F1Z5"),
         QStringLiteral("AAACM1234F"), QStringLiteral("Delhi")},
        {QStringLiteral("Patel Suppliers"), QStringLiteral("Sundry Creditors"), {}, QStringLiteral("27AAFCP5678K1Z2"),
         QStringLiteral("AAFCP5678K"), QStringLiteral("Maharashtra")},
        {QStringLiteral("Kumar Contractors"), QStringLiteral("Sundry Creditors"), {}, {}, QStringLiteral("ABCPK4321L"),
         QStringLiteral("Haryana"), {}, {}, {}, QStringLiteral("Contractor - Individual"), true},
        {QStringLiteral("Sales"), QStringLiteral("Sales Accounts")},
        {QStringLiteral("Purchases"), QStringLiteral("Purchase Accounts")},
        {QStringLiteral("Output CGST"), QStringLiteral("Duties & Taxes")},
        {QStringLiteral("Output SGST"), QStringLiteral("Duties & Taxes")},
        {QStringLiteral("Rent"), QStringLiteral("Indirect Expenses")},
        {QStringLiteral("Profit & Loss A/c"), QString()},
    };
    // TallyPrime marks the values it keeps for itself with a control character.
    const QList<std::pair<QByteArray, QString>> gst_fields{{"GSTAPPLICABLE", QStringLiteral("\x04 Applicable")},
                                                           {"TAXCLASSIFICATIONNAME", QStringLiteral("\x04 Not Applicable")}};
    // Must run before the ledgers are serialised below. In the "\x04 ..." literals the space ends
    // the hex escape; without it the "A" of "Applicable" would be read as another hex digit.
    for (Ledger& l : ledgers) {
        if (l.parent == u"Sales Accounts" || l.parent == u"Purchase Accounts")
            l.more = gst_fields;
        if (l.parent == u"Indirect Expenses")
            l.more = {{"SERVICECATEGORY", QStringLiteral("\x04 Not Applicable")}, {"LEDGERFBTCATEGORY", QStringLiteral("\x04 Any")}};
    }
    for (const Ledger& l : ledgers)
        c.ledgers.append(ledger(l));

    const auto d = [](int y, int m, int day) { return QDate(y, m, day); };
    // Each voucher balances, e.g. 11800 = 10000 + 900 + 900. Type and number repeat (Sales 1 in
    // April 2024 and April 2025), so they do not identify a voucher without its date.
    const QList<Voucher> vouchers = {
        {QStringLiteral("Sales"), QStringLiteral("1"), d(2024, 4, 15),
         {{QStringLiteral("Mehta & Sons"), 11800, true}, {QStringLiteral("Sales"), 10000, false},
          {QStringLiteral("Output CGST"), 900, false}, {QStringLiteral("Output SGST"), 900, false}},
         QStringLiteral("Goods sold"), QStringLiteral("Mehta & Sons"), {}, QStringLiteral("INV-1"), d(2024, 4, 15)},
        {QStringLiteral("Payment"), QStringLiteral("1"), d(2024, 5, 1),
         {{QStringLiteral("Rent"), 15000, true}, {QStringLiteral("HDFC Bank Current A/c"), 15000, false}},
         QStringLiteral("Rent for May")},
        {QStringLiteral("Receipt"), QStringLiteral("1"), d(2024, 6, 10),
         {{QStringLiteral("HDFC Bank Current A/c"), 11800, true}, {QStringLiteral("Mehta & Sons"), 11800, false}}},
        {QStringLiteral("Purchase"), QStringLiteral("1"), d(2025, 3, 20),
         {{QStringLiteral("Purchases"), 20000, true}, {QStringLiteral("Patel Suppliers"), 20000, false}},
         QStringLiteral("Stock bought"), QStringLiteral("Patel Suppliers"), {}, QStringLiteral("PS/771"), d(2025, 3, 18)},
        {QStringLiteral("Payment"), QStringLiteral("2"), d(2025, 3, 25),
         {{QStringLiteral("Rent"), 15000, true}, {QStringLiteral("Cash"), 15000, false}},
         QStringLiteral("Cancelled rent"), {}, {}, {}, {}, true},
        // A new year: Tally numbers afresh.
        {QStringLiteral("Sales"), QStringLiteral("1"), d(2025, 4, 2),
         {{QStringLiteral("Mehta & Sons"), 5900, true}, {QStringLiteral("Sales"), 5000, false},
          {QStringLiteral("Output CGST"), 450, false}, {QStringLiteral("Output SGST"), 450, false}},
         QStringLiteral("Goods sold"), QStringLiteral("Mehta & Sons")},
        {QStringLiteral("Payment"), QStringLiteral("1"), d(2025, 4, 30),
         {{QStringLiteral("Kumar Contractors"), 30000, true}, {QStringLiteral("HDFC Bank Current A/c"), 30000, false}}},
        {QStringLiteral("Journal"), QStringLiteral("1"), d(2025, 5, 5),
         {{QStringLiteral("Rent"), 1000, true}, {QStringLiteral("Cash"), 1000, false}}, QStringLiteral("Memo entry"),
         {}, {}, {}, {}, false, true},
        {QStringLiteral("Contra"), QString(), d(2025, 5, 6),
         {{QStringLiteral("Cash"), 5000, true}, {QStringLiteral("HDFC Bank Current A/c"), 5000, false}},
         QStringLiteral("Cash withdrawn"), {}, QStringLiteral("4f1c2b7e-0d1a-4c55-9a0e-3b9e2d1c0a77-000000a1")},
        {QStringLiteral("Contra"), QString(), d(2025, 5, 6),
         {{QStringLiteral("HDFC Bank Current A/c"), 2000, true}, {QStringLiteral("Cash"), 2000, false}},
         QStringLiteral("Cash deposited")},
    };
    for (const Voucher& v : vouchers)
        c.vouchers.append(voucher(v));
    return c;
}

TallyFixtureCompany TallyStandin::second_company()
{
    using namespace tally_fixture;
    TallyFixtureCompany c;
    // The name holds characters that need escaping, so it comes back right only if both sides
    // escape and unescape it. With no vouchers, its Day Book is an empty success.
    c.name = QStringLiteral("Gupta & \"Sons\" <Retail>");
    c.groups = {group(QStringLiteral("Current Assets"), QString(), QStringLiteral("Assets"))};
    c.ledgers = {ledger({QStringLiteral("Cash"), QStringLiteral("Cash-in-Hand"), QStringLiteral("1000.00")})};
    return c;
}
