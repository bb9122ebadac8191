/*
 * Loads, checks and saves a society's profile, whose values are split between the company row and
 * the settings. Tables of field, storage name and member pointer drive most of the reading and
 * writing, and the active country edition picks which tables a save uses. Every form passes
 * through normalised() before it is checked, compared or stored, so these three see the same text.
 * A save asks for permission, checks, finds the changed fields and writes just those in one
 * transaction. The payment link is one setting holding a JSON list, which has its own encoder and
 * decoder here.
 */
#include "app/services/society/society_profile.h"

#include "app/services/users/settings.h"
#include "app/services/users/auth.h"
#include "core/books/us_registration.h"
#include "core/country/country.h"
#include "core/platform/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

namespace sk = settings_keys;

namespace {

// The company columns of the profile. Column names in the update come only
// from here.
struct CompanyColumn {
    ProfileField field;
    const char* column;
    QString SocietyProfile::*member;
    // True stores an empty value as NULL; false stores it as an empty text.
    bool null_when_empty;
};
// load() reads through this table under either edition, so a member dropped from it would no
// longer be filled there. Saving goes through company_columns() instead.
const CompanyColumn COMPANY_COLUMNS[] = {
    {ProfileField::Name, "name", &SocietyProfile::name, false},
    {ProfileField::Gstin, "gstin", &SocietyProfile::gstin, true},
    {ProfileField::Pan, "pan", &SocietyProfile::pan, true},
    {ProfileField::StateCode, "state_code", &SocietyProfile::state_code, false},
    {ProfileField::Address, "address", &SocietyProfile::address, true},
};
// The US edition's: the state is the company's registration state, and the
// GST numbers are neither shown nor written.
const CompanyColumn US_COMPANY_COLUMNS[] = {
    {ProfileField::Name, "name", &SocietyProfile::name, false},
    {ProfileField::Ein, "ein", &SocietyProfile::ein, true},
    {ProfileField::State, "us_state", &SocietyProfile::state, true},
    {ProfileField::Address, "address", &SocietyProfile::address, true},
};

// Chosen afresh at each call, so the columns follow the active country profile.
QList<CompanyColumn> company_columns()
{
    if (SocietyProfileService::us_edition())
        return QList<CompanyColumn>(std::begin(US_COMPANY_COLUMNS), std::end(US_COMPANY_COLUMNS));
    return QList<CompanyColumn>(std::begin(COMPANY_COLUMNS), std::end(COMPANY_COLUMNS));
}

// The plain society.* keys, in the order they are written.
struct SettingsKey {
    // Only values that are stored as typed belong here. The payment link, the unit type and the
    // area unit go through their own encoding or setters in save_changes().
    ProfileField field;
    const char* key;
    QString SocietyProfile::*member;
};
const SettingsKey SETTINGS_KEYS[] = {
    {ProfileField::City, sk::SOCIETY_CITY, &SocietyProfile::city},
    {ProfileField::State, sk::SOCIETY_STATE, &SocietyProfile::state},
    {ProfileField::Pincode, sk::SOCIETY_PINCODE, &SocietyProfile::pincode},
    {ProfileField::Phone, sk::SOCIETY_PHONE, &SocietyProfile::phone},
    {ProfileField::Email, sk::SOCIETY_EMAIL, &SocietyProfile::email},
    {ProfileField::PayUpi, sk::SOCIETY_PAY_UPI, &SocietyProfile::pay_upi},
};

// Under the US edition the state lives in the company row.
QList<SettingsKey> settings_keys_of_edition()
{
    // Without the removal a changed US state would be written twice, to us_state and to the
    // society's settings.
    QList<SettingsKey> keys(std::begin(SETTINGS_KEYS), std::end(SETTINGS_KEYS));
    if (SocietyProfileService::us_edition())
        keys.removeIf([](const SettingsKey& k) { return k.field == ProfileField::State; });
    return keys;
}

const QString PIN_REQUIRED_WHY =
    QStringLiteral("We use it to enable geolocation features (resident self-claim, neighbourhood deals) and to "
                   "support address verification.");

// India's 6-digit PIN code, or under the US edition a ZIP code.
std::optional<ProfileProblem> postal_code_problem(const QString& code)
{
    // Expects trimmed text, as normalised() gives it. "110001" passes as a PIN code but not as a
    // ZIP code; "94105-1234" passes only as a ZIP code, and "94105-12" as neither.
    const bool us = SocietyProfileService::us_edition();
    const QString name = SocietyProfileService::postal_code_name();
    if (code.isEmpty())
        return ProfileProblem{ProfileField::Pincode, name + QStringLiteral(" required"),
                              QStringLiteral("Society %1 is required. ").arg(name) + PIN_REQUIRED_WHY};
    static const QRegularExpression six_digits(QStringLiteral("^[0-9]{6}$"));
    static const QRegularExpression zip(QStringLiteral("^[0-9]{5}(-[0-9]{4})?$"));
    if (!(us ? zip : six_digits).match(code).hasMatch())
        return ProfileProblem{ProfileField::Pincode, QStringLiteral("Invalid ") + name,
                              us ? QStringLiteral("A ZIP code has 5 digits, or 5 and 4 as in 94105-1234.")
                                 : QStringLiteral("PIN code must be exactly 6 digits.")};
    return std::nullopt;
}

std::optional<ProfileProblem> india_problem(const SocietyProfile& p)
{
    if (const auto problem = postal_code_problem(p.pincode))
        return problem;
    // normalised() has already tried to take the code from the GSTIN, so an empty code here means
    // that there is no GSTIN or that it does not begin with two digits. The two texts tell these
    // cases apart.
    if (p.state_code.isEmpty()) {
        // The GST engine compares this code with the parties' states, so it
        // is never left blank or guessed.
        const QString text = p.gstin.isEmpty()
            ? QStringLiteral("Enter the 2-digit GST state code of the society, or its GSTIN to take the code "
                             "from.")
            : QStringLiteral("The GSTIN does not begin with a 2-digit state code. Enter the state code.");
        return ProfileProblem{ProfileField::StateCode, QStringLiteral("State code required"), text};
    }
    return std::nullopt;
}

std::optional<ProfileProblem> us_problem(const SocietyProfile& p)
{
    if (const auto problem = postal_code_problem(p.pincode))
        return problem;
    // The registration helpers answer with the reason, and an empty answer means no problem. The
    // postal code is checked first, so it is the one reported when several values are wrong.
    if (const QString why = us_registration::state_problem(p.state); !why.isEmpty())
        return ProfileProblem{ProfileField::State, QStringLiteral("Invalid state"), why};
    if (const QString why = us_registration::ein_problem(p.ein); !why.isEmpty())
        return ProfileProblem{ProfileField::Ein, QStringLiteral("Invalid EIN"), why};
    return std::nullopt;
}

// Shared by normalised() and encode_pay_links(), so that a link without a label is compared and
// stored under the same one.
const QString PAY_ONLINE = QStringLiteral("Pay online");

void append_json_string(QString& out, const QString& s)
{
    out += QLatin1Char('"');
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        default:
            // Outside printable ASCII, one escape per UTF-16 unit: characters
            // beyond the BMP come out as their surrogate pair.
            if (u < 0x20 || u > 0x7e)
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// An absent member, a null, a list or an object gives a null text, so a link with an odd label
// still loads, with that label empty.
QString json_member_text(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return QString::number(v.toDouble());
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return {};
    }
}

} // namespace

// The edition comes from the active country profile of the process, not from the company being
// edited.
bool SocietyProfileService::us_edition()
{
    return country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX);
}

QString SocietyProfileService::postal_code_name()
{
    return us_edition() ? QStringLiteral("ZIP code") : QStringLiteral("PIN code");
}

SocietyProfile SocietyProfileService::load() const
{
    SocietyProfile p;
    const auto row = db_.execute(QStringLiteral("SELECT name, gstin, pan, state_code, address, ein, us_state "
                                                "FROM companies WHERE id=?"),
                                 {company_id_})
                         .fetchone();
    // Without a company row the company's members stay empty, but the settings below are still
    // read.
    if (row) {
        for (const CompanyColumn& c : COMPANY_COLUMNS)
            p.*c.member = row->text(QString::fromLatin1(c.column));
        p.ein = row->text(u"ein");
    }
    const SettingsService settings(session_);
    for (const SettingsKey& k : SETTINGS_KEYS)
        p.*k.member = settings.get(QLatin1String(k.key)).value_or(QString());
    // Must follow the settings loop, which has just put the address's state into the same member.
    // A registered state replaces it; otherwise the text is kept only in the form
    // normalised_state() gives it.
    if (us_edition()) {
        // The registration state; a file that kept only the address's state
        // shows that while it is a postal code.
        const QString registered = row ? row->text(u"us_state") : QString();
        p.state = !registered.isEmpty() ? registered : us_registration::normalised_state(p.state);
    }
    // A stored text that cannot be decoded leaves both members empty. Since the form then starts
    // empty too, a save leaves that text alone until the user enters a link.
    if (const auto link = decode_pay_links(settings.get(QLatin1String(sk::SOCIETY_PAY_LINKS)).value_or(QString()))) {
        p.pay_link_label = link->first;
        p.pay_link_url = link->second;
    }
    p.unit_type = settings.unit_type();
    p.area_unit = settings.area_unit();
    return p;
}

// Works on a copy and rejects nothing; a value that is not valid stays for check() to report. A
// member missing here would come out empty and be lost on the way to storage, so a new profile
// field needs its line.
SocietyProfile SocietyProfileService::normalised(const SocietyProfile& form)
{
    SocietyProfile p;
    p.name = form.name.trimmed();
    p.address = form.address.trimmed();
    p.city = form.city.trimmed();
    p.state = form.state.trimmed();
    p.pincode = form.pincode.trimmed();
    p.phone = form.phone.trimmed();
    p.email = form.email.trimmed();
    p.gstin = form.gstin.trimmed();
    p.state_code = form.state_code.trimmed();
    p.pan = form.pan.trimmed().toUpper();
    p.ein = form.ein.trimmed();
    if (us_edition()) {
        // Their written forms when they are valid; check() names what is not.
        if (const QString code = us_registration::normalised_state(p.state); !code.isEmpty())
            p.state = code;
        // An EIN with no valid form keeps the text as typed, so the message concerns what the user
        // entered.
        if (const QString ein = us_registration::normalised_ein(p.ein); !ein.isEmpty())
            p.ein = ein;
    } else if (p.state_code.isEmpty()) {
        // Only a blank code is filled in: a GSTIN beginning "27" gives "27", while a code of "29"
        // typed beside it stays "29".
        p.state_code = state_code_from_gstin(p.gstin);
    }
    p.unit_type = form.unit_type.trimmed().toUpper();
    p.area_unit = form.area_unit.trimmed().toUpper();
    p.pay_upi = form.pay_upi.trimmed();
    p.pay_link_url = form.pay_link_url.trimmed();
    // A label without a URL is dropped, so clearing the URL clears the whole link.
    if (!p.pay_link_url.isEmpty()) {
        p.pay_link_label = form.pay_link_label.trimmed();
        if (p.pay_link_label.isEmpty())
            p.pay_link_label = PAY_ONLINE;
    }
    return p;
}

// Takes the form as typed and returns the first problem found, or none when the form may be saved.
// save_changes() calls it again, so a caller that skips it still cannot store a bad form.
std::optional<ProfileProblem> SocietyProfileService::check(const SocietyProfile& form)
{
    const SocietyProfile p = normalised(form);
    if (p.name.isEmpty())
        return ProfileProblem{ProfileField::Name, QStringLiteral("Society name required"),
                              QStringLiteral("Society name cannot be empty.")};
    if (const auto problem = us_edition() ? us_problem(p) : india_problem(p))
        return problem;
    // The link is optional: an empty one is accepted here, although payment_link_problem() itself
    // refuses an empty text.
    if (!p.pay_link_url.isEmpty()) {
        const QString why = payment_link_problem(p.pay_link_url);
        if (!why.isEmpty())
            return ProfileProblem{ProfileField::PayLink, QStringLiteral("Invalid payment link"), why};
    }
    // The unit type and the area unit were upper-cased by normalised(), so they are matched in
    // capitals.
    if (!SettingsService::UNIT_TYPES.contains(p.unit_type))
        return ProfileProblem{ProfileField::UnitType, QStringLiteral("Invalid unit type"),
                              QStringLiteral("Choose flats or plots.")};
    if (!SettingsService::AREA_UNITS.contains(p.area_unit))
        return ProfileProblem{ProfileField::AreaUnit, QStringLiteral("Invalid area unit"),
                              QStringLiteral("Choose an area unit from the list.")};
    return std::nullopt;
}

QList<ProfileField> SocietyProfileService::changed_fields(const SocietyProfile& loaded, const SocietyProfile& form)
{
    // Both sides normalised: a value stored in an older form (a PAN in lower
    // case, a link without a label) is not rewritten unless the user edits it.
    const SocietyProfile a = normalised(loaded);
    const SocietyProfile b = normalised(form);
    QList<ProfileField> out;
    // Fields are noted in the fixed order below, each at most once. A field without a line here
    // would not be saved, because save_changes() writes only what this list contains.
    auto note = [&](ProfileField f, bool differs) {
        if (differs)
            out.append(f);
    };
    note(ProfileField::Name, a.name != b.name);
    note(ProfileField::Address, a.address != b.address);
    note(ProfileField::City, a.city != b.city);
    note(ProfileField::State, a.state != b.state);
    note(ProfileField::Pincode, a.pincode != b.pincode);
    note(ProfileField::Phone, a.phone != b.phone);
    note(ProfileField::Email, a.email != b.email);
    note(ProfileField::Gstin, a.gstin != b.gstin);
    note(ProfileField::StateCode, a.state_code != b.state_code);
    note(ProfileField::Pan, a.pan != b.pan);
    note(ProfileField::Ein, a.ein != b.ein);
    note(ProfileField::UnitType, a.unit_type != b.unit_type);
    note(ProfileField::AreaUnit, a.area_unit != b.area_unit);
    note(ProfileField::PayUpi, a.pay_upi != b.pay_upi);
    // Label and URL are one field because they are stored together in one setting; a change to
    // either rewrites both.
    note(ProfileField::PayLink, a.pay_link_label != b.pay_link_label || a.pay_link_url != b.pay_link_url);
    return out;
}

QList<ProfileField> SocietyProfileService::save_changes(const SocietyProfile& loaded, const SocietyProfile& form) const
{
    // Permission is asked before the form is looked at.
    require_permission(actor_, QLatin1String(auth::EDIT_SETTINGS), QStringLiteral("change the society settings"));
    if (const auto problem = check(form))
        throw UserError(problem->text);
    // An unchanged form ends here with an empty list, before a transaction is opened.
    const QList<ProfileField> changed = changed_fields(loaded, form);
    if (changed.isEmpty())
        return changed;
    const SocietyProfile p = normalised(form);

    Transaction tx(db_);
    QStringList sets;
    QVariantList params;
    // The assignments and their values grow in step, and the company id goes last for the WHERE. A
    // changed name and PAN give "name=?, pan=?" with the values name, PAN, id.
    for (const CompanyColumn& c : company_columns()) {
        if (!changed.contains(c.field))
            continue;
        const QString& v = p.*c.member;
        sets << QLatin1String(c.column) + QLatin1String("=?");
        params << ((c.null_when_empty && v.isEmpty()) ? QVariant() : QVariant(v));
    }
    // When only settings have changed there is nothing to set, and an UPDATE with an empty SET
    // list would be a syntax error.
    if (!sets.isEmpty()) {
        params << company_id_;
        tx.execute(QStringLiteral("UPDATE companies SET %1 WHERE id=?").arg(sets.join(QLatin1String(", "))), params);
    }

    // The settings writes join this transaction (as savepoints), so the
    // profile is stored whole or not at all.
    const SettingsService settings = SettingsService(session_).acting_for(actor_);
    SettingsService::Items items;
    // The members are read from the normalised profile, not from the form, so what is stored is
    // exactly what was checked and compared.
    for (const SettingsKey& k : settings_keys_of_edition()) {
        if (changed.contains(k.field))
            items.append({QLatin1String(k.key), p.*k.member});
    }
    // A cleared link encodes to an empty text, which overwrites the old list and later decodes as
    // no link.
    if (changed.contains(ProfileField::PayLink))
        items.append({QLatin1String(sk::SOCIETY_PAY_LINKS), encode_pay_links(p.pay_link_label, p.pay_link_url)});
    if (!items.isEmpty())
        settings.set_many(items);
    if (changed.contains(ProfileField::UnitType))
        settings.set_unit_type(p.unit_type);
    if (changed.contains(ProfileField::AreaUnit))
        settings.set_area_unit(p.area_unit);
    // Commits only after the settings and both units are written; an exception before this point
    // leaves the company row unchanged as well.
    tx.commit();
    return changed;
}

// Gives a list with a single object of label and url, in the shape decode_pay_links() reads back.
// An empty URL gives an empty text rather than an empty list, whatever the label says.
QString SocietyProfileService::encode_pay_links(const QString& label, const QString& url)
{
    const QString u = url.trimmed();
    if (u.isEmpty())
        return {};
    QString l = label.trimmed();
    if (l.isEmpty())
        l = PAY_ONLINE;
    QString out = QStringLiteral("[{\"label\": ");
    append_json_string(out, l);
    out += QLatin1String(", \"url\": ");
    append_json_string(out, u);
    out += QLatin1String("}]");
    return out;
}

// Returns the label and URL of the first link. Empty text, broken JSON, a top level that is not a
// list and an empty list all give none.
std::optional<std::pair<QString, QString>> SocietyProfileService::decode_pay_links(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray links = doc.array();
    if (links.isEmpty())
        return std::nullopt;
    // One entry that is not an object rejects the whole list, even when the first entry is sound.
    for (const QJsonValue& v : links) {
        if (!v.isObject())
            return std::nullopt;
    }
    // Further links in the list are not shown, and saving a changed link replaces the list with
    // that one alone.
    const QJsonObject first = links.first().toObject();
    return std::make_pair(json_member_text(first.value(QLatin1String("label"))),
                          json_member_text(first.value(QLatin1String("url"))));
}

QString SocietyProfileService::payment_link_problem(const QString& url)
{
    const QString t = url.trimmed();
    const QUrl u(t, QUrl::StrictMode);
    // A site name typed without its scheme counts as relative and is refused, as are plain http, a
    // missing host and a user name or password before the host. White space is looked for in the
    // text itself, since the parsed URL may hold it in another form.
    const bool ok = !t.isEmpty() && u.isValid() && !u.isRelative()
        && u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !u.host().isEmpty()
        && u.userInfo().isEmpty() && !t.contains(QRegularExpression(QStringLiteral("\\s")));
    if (ok)
        return {};
    return QStringLiteral("The payment link must be a full https:// address with a site name, for example "
                          "https://rzp.io/l/society-dues.");
}

// Looks at the first two characters only: "27" and whatever follows gives "27", while "2A" or an
// empty text gives a null text, which leaves the code blank for india_problem() to report.
QString SocietyProfileService::state_code_from_gstin(const QString& gstin)
{
    static const QRegularExpression two_digits(QStringLiteral("^[0-9]{2}"));
    const QString g = gstin.trimmed();
    return two_digits.match(g).hasMatch() ? g.left(2) : QString();
}
