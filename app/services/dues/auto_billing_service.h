#pragma once
// AutoBillingService, the maintenance billing engine whole: its billing half
// (the schedule, overrides and billing runs, billing/auto_billing.h) with its
// dues half (payments, adjustments and late fees, dues_service.h) as a member,
// both on one session and acting for its user. Screens and tools that work
// on both hold this one; what works on one half may hold that half alone.

#include "app/services/billing/auto_billing.h"
#include "app/services/dues/dues_service.h"
#include "core/books/company_session.h"

class AutoBillingService : public BillingRunService {
public:
    explicit AutoBillingService(const CompanySession& session) : BillingRunService(session), dues_(session) {}

    // The same engine acting for `who`: both halves check, post and name that user.
    AutoBillingService acting_for(const Actor& who) const { return AutoBillingService(session_.acting_for(who)); }

    // The dues half, on the same session.
    const DuesService& dues() const { return dues_; }

private:
    DuesService dues_;
};
