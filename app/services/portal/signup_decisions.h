#pragma once
// The member register's side of the committee's decision on a resident
// sign-up from the portal's queue. Before an approval is sent, `prepare`
// works out exactly what it will do here (which member, which flat, whose
// primary place it takes) so the committee can see and confirm it; once the
// portal has accepted it, `apply` does that and nothing else.

#include "app/services/common/society_service.h"
#include "app/services/portal/cloud_sync.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/platform/json_text.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

// The details the committee corrected before approving.
struct EditedSignup {
    QString name;
    QString phone;
    QString email;
    QString role; // OWNER or TENANT; a family member's sign-up stays FAMILY
};

// What approving one sign-up does in the member register.
struct SignupApproval {
    QJsonValue claim_id;
    QString kind;     // PRIMARY or SUB_ACCOUNT
    ClaimInput claim; // the decided details, flat and role
    QString flat_label;
    // The member who already has this mobile number.
    std::optional<qint64> phone_member_id;
    QString phone_member_name;
    // The flat's present primary owner or tenant that approving replaces.
    std::optional<qint64> replaced_id;
    QString replaced_name;
    // Sentences shown before approving (phone match, replacement).
    QStringList notes;
};

class SignupDecisionService : public SocietyServiceBase<SignupDecisionService> {
public:
    explicit SignupDecisionService(const CompanySession& session);
    // Acting for a signed-in user (acting_for): apply then needs "edit_members".

    // The approval of a queue item, as submitted or as corrected. UserError
    // (nothing to send) when the item's flat id is unknown here or names
    // another flat than its label, or a corrected name is blank or a
    // corrected mobile number has no digits.
    SignupApproval prepare(const QJsonObject& item, const std::optional<EditedSignup>& edited = std::nullopt) const;

    // Adds or links the member as prepared, after the portal accepted the
    // approval, and records the sign-up so the next pull leaves it alone.
    // When the register changed since `prepare` in a way the committee did
    // not see, nothing is linked and the outcome is review.
    ClaimResult apply(const SignupApproval& approval) const;

    // The decision bodies, members in the portal's order.
    static json_text::Members approve_body();
    static json_text::Members reject_body(const QString& reason);
    static json_text::Members edit_body(const EditedSignup& edited);

private:
    struct Holders {
        std::optional<qint64> phone_member_id;
        QString phone_member_name;
        std::optional<qint64> flat_holder_id;
        QString flat_holder_name;
    };
    Holders holders(const ClaimInput& claim, std::optional<qint64> flat_id) const;
};
