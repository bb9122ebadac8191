/*
 * Splits the approval of a sign-up into a look and a write. prepare reads the queue item and the
 * register and returns a SignupApproval with notes to show; apply takes that same object later and
 * carries it out. Since the register can change in between, both use holders() and apply compares
 * its fresh answer with the one stored in the approval. The static body functions only build the
 * JSON members that accompany a decision.
 */
#include "app/services/portal/signup_decisions.h"

#include "app/services/users/auth.h"
#include "app/services/portal/cloud_sync_claims.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/services/portal/signup_queue.h"

namespace {

using cloud_sync::comparable_name;

// Accepts a JSON string or number, so a flat label sent as 12 reads "12". A missing, null or other
// value gives empty text.
QString signup_item_text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

// The flat id the sign-up carries; none for no flat.
std::optional<qint64> flat_id_of(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    // Up to 17 significant digits keep a large id whole, so 1234567 is not shortened to exponent
    // form before it is parsed.
    const QString text = v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toString().trimmed();
    return cloud_sync::flat_id_in(text, QStringLiteral("This sign-up's flat id is not a number; nothing was sent."));
}

QString place_of(const QString& role)
{
    // Anything but TENANT reads as owner, which is enough here: holders() finds a flat holder only
    // for OWNER and TENANT, and without one no replacement note is written.
    return role == QLatin1String("TENANT") ? QStringLiteral("primary tenant") : QStringLiteral("primary owner");
}

} // namespace

SignupDecisionService::SignupDecisionService(const CompanySession& session) : SocietyServiceBase(session) {}

SignupDecisionService::Holders SignupDecisionService::holders(const ClaimInput& claim, std::optional<qint64> flat_id) const
{
    Holders h;
    const QString key = cloud_sync::phone_key(claim.phone);
    // Numbers are compared by their key, not as typed. An empty key is not searched for, since it
    // would match a member who has no usable number either. The first match in list order wins.
    if (!key.isEmpty())
        for (const OwnerListRow& o : OwnersService(session_).list_owners(false))
            if (cloud_sync::phone_key(o.primary_phone) == key) {
                h.phone_member_id = o.id;
                h.phone_member_name = o.name;
                break;
            }
    // Only these two roles take a primary place in a flat; a FAMILY claim displaces nobody, so no
    // holder is looked up.
    if (flat_id && (claim.role == QLatin1String("OWNER") || claim.role == QLatin1String("TENANT"))) {
        const FlatsService flats(session_);
        if (const auto flat = flats.get_flat(*flat_id)) {
            const auto holder = claim.role == QLatin1String("OWNER") ? flat->primary_owner_id : flat->primary_tenant_id;
            if (holder) {
                h.flat_holder_id = holder;
                if (const auto person = OwnersService(session_).get_owner(*holder))
                    h.flat_holder_name = person->name;
            }
        }
    }
    return h;
}

SignupApproval SignupDecisionService::prepare(const QJsonObject& item, const std::optional<EditedSignup>& edited) const
{
    SignupApproval a;
    a.claim_id = item.value(u"id");
    a.kind = signup_item_text(item, "pending_kind").trimmed().toUpper();
    // An item that names no kind is treated as a primary sign-up.
    if (a.kind.isEmpty())
        a.kind = QStringLiteral("PRIMARY");
    const bool family = a.kind == signup_queue::KIND_SUB_ACCOUNT;
    a.flat_label = signup_item_text(item, "flat_label").trimmed();

    if (edited) {
        a.claim.name = edited->name.trimmed();
        a.claim.phone = edited->phone.trimmed();
        a.claim.email = edited->email.trimmed();
        // The kind outranks the edited role: a family member's sign-up stays FAMILY whatever role
        // was entered.
        a.claim.role = family ? QStringLiteral("FAMILY") : edited->role.trimmed().toUpper();
        if (a.claim.name.isEmpty())
            throw UserError(QStringLiteral("The name is empty."));
        if (cloud_sync::phone_key(a.claim.phone).isEmpty())
            throw UserError(QStringLiteral("The mobile number has no digits."));
    } else {
        a.claim.name = signup_item_text(item, "submitted_name").trimmed();
        a.claim.phone = signup_item_text(item, "submitted_phone");
        a.claim.email = signup_item_text(item, "submitted_email");
        const QString label_role = signup_item_text(item, "role_label").trimmed().toUpper();
        a.claim.role = family ? QStringLiteral("FAMILY") : (label_role.isEmpty() ? QStringLiteral("OWNER") : label_role);
    }
    if (family)
        a.claim.relation = signup_item_text(item, "family_relation");

    const std::optional<qint64> flat_id = flat_id_of(item.value(u"flat_desktop_id"));
    if (flat_id) {
        const auto flat = FlatsService(session_).get_flat(*flat_id);
        if (!flat)
            throw UserError(QStringLiteral("The flat of this sign-up (%1) is not in your flat register; nothing was sent.")
                                .arg(a.flat_label));
        // Id and label must agree, because the committee sees the label while the member is
        // attached by the id. A mismatch stops here, before anything is sent.
        if (comparable_name(flat->flat_no) != comparable_name(a.flat_label))
            throw UserError(QStringLiteral("This sign-up names flat %1, but its flat record is %2; nothing was sent.")
                                .arg(a.flat_label, flat->flat_no));
        // Without a flat this stays an invalid QVariant, which apply reads back as no flat.
        a.claim.flat_desktop_id = *flat_id;
    }

    const Holders h = holders(a.claim, flat_id);
    a.phone_member_id = h.phone_member_id;
    a.phone_member_name = h.phone_member_name;
    // A shared number alone does not make the same person, as relatives may use one phone; the
    // name must match too.
    const bool same_person = h.phone_member_id && comparable_name(h.phone_member_name) == comparable_name(a.claim.name);
    if (h.phone_member_id && same_person)
        a.notes << QStringLiteral("The mobile number belongs to the existing member %1: approving links that member "
                                  "instead of adding a new one.")
                       .arg(h.phone_member_name);
    else if (h.phone_member_id)
        a.notes << QStringLiteral("The mobile number belongs to the existing member %1, whose name differs: nothing "
                                  "will be linked here until you check it on the Members page.")
                       .arg(h.phone_member_name);
    // Say member 7 holds the place. If the number belongs to nobody, or to member 5 under the same
    // name, 7 is replaced. If it belongs to 7, the place is already theirs. If it belongs to 5
    // under another name, nothing will be linked, so no replacement is announced.
    if (h.flat_holder_id && h.flat_holder_id != h.phone_member_id && (!h.phone_member_id || same_person)) {
        a.replaced_id = h.flat_holder_id;
        a.replaced_name = h.flat_holder_name;
        a.notes << QStringLiteral("%1 is now the %2 of %3; approving makes %4 the %2 in their place.")
                       .arg(h.flat_holder_name, place_of(a.claim.role), a.flat_label, a.claim.name);
    }
    return a;
}

ClaimResult SignupDecisionService::apply(const SignupApproval& approval) const
{
    require_permission(actor_, QString::fromLatin1(auth::EDIT_MEMBERS), QStringLiteral("approve a resident's sign-up"));
    ClaimInput claim = approval.claim;
    // Passes on the holder named in the note, or none, so the write knows which replacement was
    // confirmed.
    claim.confirmed_replace = approval.replaced_id;
    const std::optional<qint64> flat_id =
        claim.flat_desktop_id.isValid() ? std::optional<qint64>(claim.flat_desktop_id.toLongLong()) : std::nullopt;

    CloudSyncService sync(session_);
    const QJsonValue id = approval.claim_id;
    // Only a whole number can serve as the record's key. For 41.5 toInteger() gives its default 0,
    // the comparison fails, and the claim is neither looked up nor recorded.
    const bool has_id = id.isDouble() && id.toDouble() == double(id.toInteger());
    // Held until return, so the look-up, the second check, the write and the record are one step
    // to other users of this mutex.
    const QMutexLocker lock(&cloud_sync::claims_mutex());
    // A sync cycle may have imported it meanwhile.
    if (has_id)
        if (const auto done = sync.recorded_claim(id.toInteger()))
            return *done;
    ClaimResult result;
    // Both sides are optional, so a match that appeared (none, now 5), moved (5, now 8) or
    // vanished (5, now none) counts as a change.
    if (holders(claim, flat_id).phone_member_id != approval.phone_member_id) {
        result.outcome = ClaimResult::Outcome::review;
        result.reason = QStringLiteral("The member register changed after you confirmed: another member now has this "
                                       "mobile number. Link the resident on the Members page.");
    } else {
        result = sync.upsert_local_member(claim);
    }
    // A review outcome is recorded too, not just a successful link.
    if (has_id)
        sync.record_claim(id.toInteger(), claim, result);
    return result;
}

json_text::Members SignupDecisionService::approve_body()
{
    return {{QStringLiteral("decided_by"), QString::fromLatin1(signup_queue::DECIDED_BY)}};
}

json_text::Members SignupDecisionService::reject_body(const QString& reason)
{
    return {{QStringLiteral("reason"), reason.trimmed()},
            {QStringLiteral("decided_by"), QString::fromLatin1(signup_queue::DECIDED_BY)}};
}

json_text::Members SignupDecisionService::edit_body(const EditedSignup& edited)
{
    // Name, phone and e-mail are trimmed as in prepare, so the portal and the register get the
    // same text for them.
    return {{QStringLiteral("name"), edited.name.trimmed()},
            {QStringLiteral("phone"), edited.phone.trimmed()},
            {QStringLiteral("email"), edited.email.trimmed()},
            {QStringLiteral("role"), edited.role},
            {QStringLiteral("decided_by"), QString::fromLatin1(signup_queue::DECIDED_BY)}};
}
