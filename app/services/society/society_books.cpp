/*
 * Puts the society's schema and rules in place for the process by calling each service's own entry
 * point in turn.
 */
#include "app/services/society/society_books.h"

#include "app/models/rwa_schema.h"
#include "app/services/billing/billing.h"
#include "app/services/billing/member_month.h"
#include "app/services/dues/dues_service.h"
#include "app/services/dues/dues_settlement.h"
#include "app/services/register/flat_dues.h"
#include "app/services/register/flats_service.h"
#include "app/services/society/restore_keep.h"

namespace society_books {

void install()
{
    install_rwa_schema();
    // Each rule asks whether the file is a society's before it acts.
    FlatsService::guard_flat_ledgers();
    FlatDuesService::note_unbooked_demands();
    // Only registers the step by name here; its work waits until a restore runs.
    society_restore::keep_installation_on_restore();
    DuesSettlement::follow_cancellations();
    DuesService::follow_receipts();
    BillingService::number_sales_documents();
    MemberMonthGst::follow_sales();
}

} // namespace society_books
