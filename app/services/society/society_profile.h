#pragma once
// The society's profile: the company's own row in `companies` (name, GSTIN,
// PAN, state code, address; under the US edition the EIN and the state's
// postal code instead of the GST numbers) and the society.* keys of the
// settings store.
// The settings page edits it as a whole form but writes back only the fields
// the user changed, so a save never overwrites what another screen or the
// cloud sync stored meanwhile in a field the user left alone.

#include "app/services/common/society_service.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One profile as the form holds it: plain text per field, nothing null.
struct SocietyProfile {
    QString name;
    QString address;
    QString city;
    QString state;
    QString pincode;
    QString phone;
    QString email;
    QString gstin;
    QString state_code;
    QString pan;
    QString ein; // US edition
    QString unit_type = QStringLiteral("FLAT");
    QString area_unit = QStringLiteral("SQFT");
    QString pay_upi;
    QString pay_link_label;
    QString pay_link_url;

    bool operator==(const SocietyProfile&) const = default;
};

enum class ProfileField {
    Name,
    Address,
    City,
    State,
    Pincode,
    Phone,
    Email,
    Gstin,
    StateCode,
    Pan,
    Ein,
    UnitType,
    AreaUnit,
    PayUpi,
    PayLink, // label and URL together: they are stored as one value
};

// Why a form cannot be saved: the box title, the sentence, and the field that
// takes the focus.
struct ProfileProblem {
    ProfileField field;
    QString title;
    QString text;
};

class SocietyProfileService : public SocietyServiceBase<SocietyProfileService> {
public:
    using SocietyServiceBase::SocietyServiceBase;
    // Acting for a signed-in user (acting_for): save_changes then needs
    // "edit_settings" (UserError otherwise, nothing written).

    // The profile follows the company's country: under the US sales-tax
    // profile the state is the company's registration state (a postal code
    // such as CA), the PIN code field holds a ZIP code, and the EIN stands
    // where India has the GSTIN, state code and PAN, which are kept as stored.
    static bool us_edition();

    // The stored profile. A missing company row leaves the company fields
    // empty; an unreadable payment links value reads as no link.
    SocietyProfile load() const;

    // The form as it would be stored: every field trimmed (the address at
    // both ends only), the PAN upper-cased, a blank state code taken from the
    // GSTIN (US: the state and EIN in their written forms), a link label "Pay
    // online" when a URL has none, and no label without a URL.
    static SocietyProfile normalised(const SocietyProfile& form);

    // The first reason the form cannot be saved, in form order; none when it
    // can. Looks at the normalised form.
    static std::optional<ProfileProblem> check(const SocietyProfile& form);
    // "ZIP code" under the US edition, else "PIN code".
    static QString postal_code_name();

    // The fields whose normalised values differ between the two forms.
    static QList<ProfileField> changed_fields(const SocietyProfile& loaded, const SocietyProfile& form);

    // Checks the form (UserError with the problem's sentence), then writes the
    // normalised values of the fields that differ from `loaded`, all in one
    // transaction. Returns those fields; nothing is written when none differ.
    QList<ProfileField> save_changes(const SocietyProfile& loaded, const SocietyProfile& form) const;

    // The stored payment links value: "" without a URL, else the JSON array
    // of one {"label", "url"} object, ", " and ": " separators, every
    // character outside ASCII as a \u escape.
    static QString encode_pay_links(const QString& label, const QString& url);
    // (label, url) of the first link; none for "", text that is not JSON, an
    // empty array or anything but an array of objects.
    static std::optional<std::pair<QString, QString>> decode_pay_links(const QString& text);

    // Empty when the URL is an absolute https:// address with a host (and no
    // user name or password in it); otherwise the sentence saying so.
    static QString payment_link_problem(const QString& url);
    // The GSTIN's first two characters when both are digits; else empty.
    static QString state_code_from_gstin(const QString& gstin);

};
