/*
 * Reads a Tally masters export from disk into a MigrationPayload, and holds the field readers that
 * do the work. parse_tally_xml loads and hashes the bytes, parses them strictly, picks the element
 * to search under, then walks its groups and after them its ledgers. Each ledger's opening passes
 * through opening_of and read_amount to take_opening, which fills the ledger and lists what could
 * not be read. Those lists become notes on the payload, so a bad opening does not stop the import.
 * The name tables are built on first use and only read afterwards.
 */
#include "core/migration/tally_xml.h"

#include "core/migration/source_cells.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace migration::tally_xml {

// Matched as whole names, so a key has to be trimmed and lower-cased before the lookup, as
// is_tally_reserved does. "Profit & Loss A/c" is found; a longer name that merely contains it is
// not.
const QSet<QString>& TALLY_RESERVED_NAMES()
{
    static const QSet<QString> names{QStringLiteral("profit & loss a/c"), QStringLiteral("profit and loss a/c"),
                                     QStringLiteral("stock-in-hand"), QStringLiteral("stock in hand")};
    return names;
}

const QHash<QString, QString>& NATURE_MAP()
{
    static const QHash<QString, QString> map{
        {QStringLiteral("assets"), QStringLiteral("ASSET")},       {QStringLiteral("asset"), QStringLiteral("ASSET")},
        {QStringLiteral("liabilities"), QStringLiteral("LIABILITY")}, {QStringLiteral("liability"), QStringLiteral("LIABILITY")},
        {QStringLiteral("income"), QStringLiteral("INCOME")},      {QStringLiteral("revenue"), QStringLiteral("INCOME")},
        {QStringLiteral("expenses"), QStringLiteral("EXPENSE")},   {QStringLiteral("expense"), QStringLiteral("EXPENSE")},
    };
    return map;
}

const QHash<QString, QString>& STATE_CODE()
{
    // Filled by a lambda that runs once, on the first call, so the map can be const from then on.
    // The codes are kept as text because a number would lose the leading zero: "delhi" gives "07".
    static const QHash<QString, QString> map = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"jammu and kashmir", "01"}, {"himachal pradesh", "02"}, {"punjab", "03"},
            {"chandigarh", "04"},        {"uttarakhand", "05"},      {"haryana", "06"},
            {"delhi", "07"},             {"rajasthan", "08"},        {"uttar pradesh", "09"},
            {"bihar", "10"},             {"sikkim", "11"},           {"arunachal pradesh", "12"},
            {"nagaland", "13"},          {"manipur", "14"},          {"mizoram", "15"},
            {"tripura", "16"},           {"meghalaya", "17"},        {"assam", "18"},
            {"west bengal", "19"},       {"jharkhand", "20"},        {"odisha", "21"},
            {"chhattisgarh", "22"},      {"madhya pradesh", "23"},   {"gujarat", "24"},
            {"daman and diu", "25"},     {"dadra and nagar haveli", "26"}, {"maharashtra", "27"},
            {"karnataka", "29"},         {"goa", "30"},              {"lakshadweep", "31"},
            {"kerala", "32"},            {"tamil nadu", "33"},       {"puducherry", "34"},
            {"andaman and nicobar islands", "35"}, {"telangana", "36"}, {"andhra pradesh", "37"},
            {"ladakh", "38"},            {"other territory", "97"},
        };
        QHash<QString, QString> m;
        for (const auto& [name, code] : rows)
            m.insert(QString::fromLatin1(name), QString::fromLatin1(code));
        return m;
    }();
    return map;
}

// The order of the paths is their priority: a later one is tried only when the earlier element is
// missing or has no text.
QString first_text(pugi::xml_node el, std::initializer_list<const char*> paths)
{
    // A null element reads as empty text. tally_xml_ledger relies on this: a ledger without bank
    // or TDS details hands over a null block and its fields come out absent.
    if (!el)
        return QString();
    for (const char* path : paths) {
        const pugi::xml_node found = strict_xml::find_first(el, path);
        // Text of white space alone still decides.
        if (found && strict_xml::has_text(found))
            return strict_xml::text_of(found).trimmed();
    }
    return QString();
}

// Works in steps: split off a side word, drop the commas, check the shape of the figure, convert
// it, then apply the side. "1,234.50 DR" becomes side dr and "1234.50", and returns -1234.5,
// readable, side "Dr".
TallyAmount read_amount(const QString& raw)
{
    QString s = raw.trimmed();
    if (s.isEmpty())
        return {};
    // A side word after the figure, in any case: "1,234.50 DR", "500Cr", "12 dr.".
    static const QRegularExpression side_word(QStringLiteral(R"(^(.*?)\s*(dr|cr)\.?$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    enum class Side { none, dr, cr } side = Side::none;
    // The figure is captured lazily, so blanks before the side word stay out of it: "500 Cr"
    // leaves "500". A bare "Dr" leaves nothing, which the number pattern then rejects as
    // unreadable.
    if (const auto m = side_word.match(s); m.hasMatch()) {
        side = m.captured(2).compare(QLatin1String("cr"), Qt::CaseInsensitive) == 0 ? Side::cr : Side::dr;
        s = m.captured(1);
    }
    // Commas go wherever they stand, so both "123,456" and "1,23,456" read as 123456.
    s.remove(QLatin1Char(','));
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(s).hasMatch())
        return {0.0, false};
    // The pattern does not limit the exponent: "1e999" gets this far and converts to infinity,
    // which the next test turns away.
    const double v = s.toDouble();
    // An amount out of range is as unreadable as a word.
    if (!std::isfinite(v))
        return {0.0, false};
    // The word outranks any sign on the figure. Taking the magnitude first makes "-500 Dr" -500
    // rather than +500, and "-500 Cr" +500.
    if (side == Side::dr)
        return {-std::fabs(v), true, QStringLiteral("Dr")};
    if (side == Side::cr)
        return {std::fabs(v), true, QStringLiteral("Cr")};
    // A minus counts as the text naming Dr, while a plain figure names no side. opening_of needs
    // that difference to tell a contradiction from an amount whose flag may still set the sign.
    return {v, true, v < 0 ? QStringLiteral("Dr") : QString()};
}

// Unreadable text and a true zero both come back as 0 here; a caller that must tell them apart
// uses read_amount.
double amount_value(const QString& raw)
{
    return read_amount(raw).value;
}

std::optional<QString> state_code_of(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const auto it = STATE_CODE().constFind(name.trimmed().toLower());
    if (it == STATE_CODE().constEnd())
        return std::nullopt;
    return *it;
}

// Anything else is false, empty text included, so a false result does not prove that the element
// said No. opening_flags therefore tests the words for No itself.
bool is_yes(const QString& s)
{
    const QString v = s.trimmed().toLower();
    return v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1");
}

bool is_tally_reserved(const QString& name) { return TALLY_RESERVED_NAMES().contains(name.trimmed().toLower()); }

std::optional<QString> non_empty(const QString& s)
{
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// A missing attribute and an empty one look the same here, and both fall back to the child. The
// test comes before the trimming, so an attribute of blanks does not fall back; it yields an empty
// name, and parse_tally_xml skips the element.
QString master_name(pugi::xml_node el)
{
    const QString given = QString::fromUtf8(el.attribute("NAME").value());
    return (given.isEmpty() ? first_text(el, {"NAME"}) : given).trimmed();
}

pugi::xml_node ledger_block(pugi::xml_node ledger, const char* list_tag, const char* tag)
{
    const pugi::xml_node list = ledger.child(list_tag);
    // Text or white space inside the list does not count as content; without a child element the
    // search below takes over.
    if (list && list.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
        return list;
    // The temporary byte array holding the path lives until the call has returned, so the pointer
    // passed stays valid. Storing that pointer for later use would leave it dangling.
    return strict_xml::find_first(ledger, QByteArray(QByteArrayLiteral(".//") + tag).constData());
}

// The sign moves into opening_type and the balance is stored without it: -1500 becomes Dr 1500,
// 1500 becomes Cr 1500, and 0 becomes Cr 0.
void set_opening(LedgerSpec& l, double signed_amount)
{
    l.opening_type = signed_amount < 0 ? QStringLiteral("Dr") : QStringLiteral("Cr");
    l.opening_balance = std::fabs(signed_amount);
}

namespace {

// The side flags of an opening written as an element, as TallyPrime writes
// them beside its AMOUNT: the side they give ("Dr", "Cr"), empty when there
// is none, and whether they can be read at all. What they hold is added to
// `written`.
struct OpeningFlags {
    // Means something only while `known` is true; after a conflict it merely holds what the last
    // flag gave.
    QString side;
    bool known = true;
};

OpeningFlags opening_flags(pugi::xml_node opening, QString& written)
{
    OpeningFlags out;
    for (const char* name : {"ISDEBIT", "ISDEEMEDPOSITIVE"}) {
        const QString text = first_text(opening, {name});
        if (text.isEmpty())
            continue;
        const QString v = text.toLower();
        const QString side = is_yes(text)                                          ? QStringLiteral("Dr")
                             : v == u"no" || v == u"false" || v == u"0" ? QStringLiteral("Cr")
                                                                                   : QString();
        // The odd quoting fits the frame in unreadable_opening, which supplies the first and last
        // quote. An amount of 500 with one flag comes out as (amount='500', ISDEBIT='Yes').
        written += QStringLiteral("', %1='%2").arg(QLatin1String(name), text);
        // Once false, `known` is not set back, so a good second flag cannot hide an unreadable
        // first one.
        if (side.isEmpty() || (!out.side.isEmpty() && out.side != side))
            out.known = false;
        out.side = side;
    }
    return out;
}

} // namespace

// Three shapes are told apart in order: absent or plain text, an element with an AMOUNT, and an
// element without one. Only the second consults the side flags.
TallyOpening opening_of(pugi::xml_node ledger)
{
    const pugi::xml_node el = strict_xml::find_first(ledger, "OPENINGBALANCE");
    if (!el || strict_xml::has_text(el)) {
        const QString text = first_text(ledger, {"OPENINGBALANCE"});
        return {read_amount(text), text};
    }
    // An AMOUNT directly below is preferred to one nested deeper.
    if (const QString amount = first_text(el, {"AMOUNT", ".//AMOUNT"}); !amount.isEmpty()) {
        TallyOpening out{read_amount(amount), amount};
        const OpeningFlags flags = opening_flags(el, out.written);
        // With no flag the sign from read_amount stands. Otherwise "500" with ISDEBIT Yes becomes
        // -500, and "-500" with ISDEEMEDPOSITIVE No is a contradiction, because the minus already
        // says Dr, so the side is marked unknown.
        if (!flags.known || !out.amount.readable || flags.side.isEmpty())
            out.side_known = flags.known;
        else if (!out.amount.side.isEmpty() && out.amount.side != flags.side)
            out.side_known = false;
        else
            out.amount.value = flags.side == u"Dr" ? -std::fabs(out.amount.value) : std::fabs(out.amount.value);
        return out;
    }
    if (!el.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
        return {};
    // Children but no amount: named with what they hold, never taken as a silent 0.
    QStringList parts;
    strict_xml::walk_elements(el, nullptr, [&](pugi::xml_node n) {
        if (const QString t = strict_xml::text_of(n).trimmed(); !t.isEmpty())
            parts.append(t);
        return true;
    });
    // side_known keeps its default of true, so take_opening lists this as unreadable and not as an
    // unknown side.
    return {{0.0, false}, parts.join(u' ')};
}

QString unreadable_opening(const QString& ledger, const TallyOpening& opening)
{
    // Both values go in through one arg call, so a "%1" or "%2" inside a ledger name is not taken
    // for a placeholder.
    return QStringLiteral("%1 (amount='%2')").arg(ledger, opening.written);
}

// l.name must be set before this call, since the notes identify the ledger by it. An opening
// enters at most one list, with unreadable checked first.
void take_opening(LedgerSpec& l, pugi::xml_node ledger, QStringList& unreadable, QStringList& unknown_sides)
{
    const TallyOpening opening = opening_of(ledger);
    if (!opening.amount.readable)
        unreadable << unreadable_opening(l.name, opening);
    else if (!opening.side_known)
        unknown_sides << unreadable_opening(l.name, opening);
    // An unreadable amount already carries the value 0.0, so both failures end as Cr 0.00.
    set_opening(l, opening.side_known ? opening.amount.value : 0.0);
}

// Needs group_name, bank_name and account_number filled in beforehand. The group words are matched
// anywhere in the name, so "Bank Accounts - Branch" counts too, and more than one flag may be set
// on the same ledger.
void set_kind_flags(LedgerSpec& l)
{
    const QString group = l.group_name.toLower();
    // An IFSC alone does not make a bank ledger.
    l.is_bank = group.contains(QLatin1String("bank accounts")) || l.bank_name || l.account_number;
    l.is_cash = group.contains(QLatin1String("cash-in-hand")) || group.contains(QLatin1String("cash in hand"));
    l.is_gst_ledger = group.contains(QLatin1String("duties & taxes")) || group.contains(QLatin1String("duties and taxes"));
}

namespace {

// The masters sit in the first DATA that holds elements, else in a DATA
// under a BODY, else anywhere below the root.
pugi::xml_node tally_xml_container(pugi::xml_node root)
{
    const auto holds_elements = [](pugi::xml_node n) {
        return n && n.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; });
    };
    if (const pugi::xml_node data = strict_xml::find_first(root, ".//DATA"); holds_elements(data))
        return data;
    if (const pugi::xml_node data = strict_xml::find_first(root, ".//BODY/DATA"); holds_elements(data))
        return data;
    return root;
}

GroupSpec tally_xml_group(pugi::xml_node el, const QString& name)
{
    GroupSpec g;
    g.name = name;
    g.parent_name = non_empty(first_text(el, {"PARENT"}));
    const QString primary = first_text(el, {"PRIMARYGROUP"});
    // The nature is sought from the surest source to the weakest: the exact primary-group word,
    // then the general name rule on that word, then the same rule on the group's own name.
    // "Income" is settled at the first step; an empty primary group finds no entry and moves on.
    g.nature = NATURE_MAP().value(primary.toLower());
    if (g.nature.isEmpty())
        g.nature = nature_for_group_name(primary);
    if (g.nature.isEmpty())
        g.nature = nature_for_group_name(name);
    // The first element with text decides: a No in AFFECTSGROSSPROFIT means ISTRADINGITEM is not
    // looked at.
    g.affects_gross_profit = is_yes(first_text(el, {"AFFECTSGROSSPROFIT", "ISTRADINGITEM"}));
    return g;
}

LedgerSpec tally_xml_ledger(pugi::xml_node el, const QString& name, QStringList& unreadable,
                            QStringList& unknown_sides)
{
    LedgerSpec l;
    l.name = name;
    l.group_name = first_text(el, {"PARENT"});
    take_opening(l, el, unreadable, unknown_sides);

    const pugi::xml_node bank = ledger_block(el, "BANKDETAILS.LIST", "BANKDETAILS");
    l.account_number = non_empty(first_text(bank, {"BANKACCOUNTNUMBER"}));
    l.ifsc = non_empty(first_text(bank, {"BANKIFSCODE", "BANKIFSC"}));
    l.bank_name = non_empty(first_text(bank, {"BANKERSNAME", "BANKNAME"}));

    // Has to follow the bank fields above, because a bank name or account number marks the ledger
    // as a bank even when its group does not.
    set_kind_flags(l);

    const pugi::xml_node tds = ledger_block(el, "TDSDETAILS.LIST", "TDSDETAILS");
    l.tds_section = non_empty(first_text(tds, {"SECTIONREFERENCE", "SECTION"}));
    // A rate that is absent, unreadable or zero leaves tds_rate untouched, since amount_value
    // gives 0 for all three.
    if (const double rate = amount_value(first_text(tds, {"RATEOFTDS", "RATE"})); rate != 0.0)
        l.tds_rate = rate;
    // The section alone decides; a rate without a section does not make TDS applicable.
    l.is_tds_applicable = l.tds_section.has_value();

    l.gstin = non_empty(first_text(el, {"PARTYGSTIN"}));
    l.pan = non_empty(first_text(el, {"INCOMETAXNUMBER", "PANNUMBER"}));
    l.state_code = state_code_of(first_text(el, {"STATENAME"}));
    return l;
}

CompanySpec tally_xml_company(pugi::xml_node c)
{
    CompanySpec spec;
    spec.name = first_text(c, {"NAME"}); // empty, not absent, when the export has none
    spec.gstin = non_empty(first_text(c, {"GSTREGISTRATIONNUMBER", "PARTYGSTIN"}));
    spec.pan = non_empty(first_text(c, {"INCOMETAXNUMBER"}));
    spec.state_code = state_code_of(first_text(c, {"STATENAME"}));
    spec.address = non_empty(first_text(c, {"ADDRESS"}));
    return spec;
}

// Failures of the platform leave as std::runtime_error and the size cap as TallyXmlError, so a
// caller can tell the two apart.
QByteArray tally_xml_read_file(const QString& file_path)
{
    QFile f(file_path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString(f.errorString() + QStringLiteral(": ") + file_path).toStdString());
    // Tested before reading, so that an oversized file is refused without being loaded into
    // memory.
    if (f.size() > MAX_SOURCE_BYTES)
        throw TallyXmlError(QStringLiteral("The file is larger than 1 GiB, the most a Tally export may be."));
    // Asks for one byte beyond the cap. Reading just the cap would cut a grown file short
    // unnoticed; the extra byte makes the size test below fail instead, while a file of exactly
    // the cap still passes.
    QByteArray bytes = f.read(MAX_SOURCE_BYTES + 1);
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QString(f.errorString() + QStringLiteral(": ") + file_path).toStdString());
    // A file that grew while it was read.
    if (bytes.size() > MAX_SOURCE_BYTES)
        throw TallyXmlError(QStringLiteral("The file is larger than 1 GiB, the most a Tally export may be."));
    return bytes;
}

} // namespace

MigrationPayload parse_tally_xml(const QString& file_path)
{
    if (!QFileInfo::exists(file_path))
        throw TallyXmlError(QStringLiteral("File not found: ") + file_path);
    QByteArray bytes = tally_xml_read_file(file_path);
    // The hash must be taken before the bytes are moved into the document below, and it covers the
    // file exactly as read.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // Declared outside the try block because pugi nodes are only handles into their document: it
    // has to outlive `container` and every node visited below.
    std::optional<StrictXmlDocument> doc;
    try {
        doc.emplace(std::move(bytes));
    } catch (const StrictXmlError& e) {
        throw TallyXmlError(QStringLiteral("Could not parse Tally XML: ") + e.message());
    }
    const pugi::xml_node container = tally_xml_container(doc->root());

    MigrationPayload p;
    p.source_type = QStringLiteral("TALLY_XML");
    p.source_label = QStringLiteral("Tally Prime / ERP 9 export");
    p.file_name = QFileInfo(file_path).fileName();
    p.file_hash = digest;
    if (const pugi::xml_node company = strict_xml::find_first(container, ".//COMPANY"))
        p.company = tally_xml_company(company);

    // Groups keep the order of the document, and repeated names are appended again rather than
    // merged.
    strict_xml::for_each_at_any_depth(container, "GROUP", [&](pugi::xml_node el) {
        if (const QString name = master_name(el); !name.isEmpty())
            p.groups.append(tally_xml_group(el, name));
    });
    QStringList reserved, unreadable, unknown_sides;
    strict_xml::for_each_at_any_depth(container, "LEDGER", [&](pugi::xml_node el) {
        const QString name = master_name(el);
        if (name.isEmpty())
            return;
        // Decided before the ledger is read, so a reserved ledger's opening does not appear in the
        // notes about amounts or sides.
        if (is_tally_reserved(name))
            reserved.append(name);
        else
            p.ledgers.append(tally_xml_ledger(el, name, unreadable, unknown_sides));
    });

    // A well-formed file without masters is not an error: the payload is still returned, with this
    // note to explain why it is empty.
    if (p.groups.isEmpty() && p.ledgers.isEmpty())
        p.notes.append(QStringLiteral("No <GROUP> or <LEDGER> elements found. Verify the file is a Tally master export "
                                      "(Display More Reports → List of Accounts → Alt+E → Export → Format: XML)."));
    if (!reserved.isEmpty())
        p.notes.append(QStringLiteral("Skipped %1 Tally reserved ledger(s) (%2) — these are system fixtures, not user "
                                      "ledgers. The company's chart of accounts already has the equivalent under "
                                      "Reserves & Surplus.")
                           .arg(reserved.size())
                           .arg(reserved.join(QStringLiteral(", "))));
    if (!unreadable.isEmpty())
        p.notes.append(unreadable_amounts_note(unreadable));
    if (!unknown_sides.isEmpty())
        p.notes.append(unknown_sides_note(unknown_sides));
    return p;
}

} // namespace migration::tally_xml
