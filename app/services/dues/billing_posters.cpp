// The income ledgers of billing and the standard voucher posters.

#include "app/services/dues/dues_service.h"

#include "app/services/billing/billing_common.h"
#include "app/services/billing/member_month.h"
#include "app/services/dues/dues_settlement.h"
#include "core/books/bill_wise.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"

#include <QHash>

#include <memory>

using namespace billing_detail;
using namespace auto_billing;

namespace {

qint64 ensure_income_ledger(const Database& db, AccountTree& tree, qint64 company_id, const QString& name)
{
    const QVariant found =
        db.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ? ORDER BY id LIMIT 1"),
                   {company_id, name})
            .scalar();
    if (!found.isNull())
        return found.toLongLong();
    const QVariant group =
        db.execute(QStringLiteral("SELECT name FROM account_groups WHERE company_id = ? AND nature = 'INCOME' "
                                  "ORDER BY CASE name WHEN ? THEN 0 WHEN 'Other Income' THEN 1 "
                                  "WHEN 'Sales Accounts' THEN 2 ELSE 3 END, id LIMIT 1"),
                   {company_id, INCOME_GROUP})
            .scalar();
    // What the members are charged is the society's service of one code.
    LedgerFields fields;
    fields.hsn_code = RWA_MAINTENANCE_SAC;
    return tree.add_ledger(name, group.isNull() ? INCOME_GROUP : group.toString(), fields);
}

VoucherEngine& engine_of(VoucherEngine* engine)
{
    if (!engine)
        throw UserError(QStringLiteral("The accounting engine isn't available — vouchers can't be posted."));
    return *engine;
}

qint64 companion_ledger(const FlatRecord& flat)
{
    if (!flat.ledger_id || *flat.ledger_id == 0)
        throw UserError(QStringLiteral("flat has no companion ledger"));
    return *flat.ledger_id;
}

} // namespace

qint64 ensure_maintenance_income_ledger(const Database& db, AccountTree& tree, qint64 company_id)
{
    return ensure_income_ledger(db, tree, company_id, MAINTENANCE_INCOME_LEDGER);
}

qint64 ensure_late_fee_income_ledger(const Database& db, AccountTree& tree, qint64 company_id)
{
    return ensure_income_ledger(db, tree, company_id, LATE_FEE_INCOME_LEDGER);
}

VoucherPoster make_voucher_poster(const CompanySession& books)
{
    const Database& db = books.db;
    const qint64 company_id = books.company_id;
    const qint64 income = ensure_maintenance_income_ledger(db, *books.tree, company_id);
    const BillingSchedule schedule = BillingRunService(books).get_schedule();
    const MemberMonthGst rule(books, schedule);
    // Every flat's charges of a month, read at its first bill: a run bills a
    // flat once in its period, so what it bills adds to them flat by flat.
    const auto charged = std::make_shared<QHash<QString, QHash<qint64, double>>>();
    return [engine = books.engine, income, schedule, rule, charged, db, company_id](const FlatListRow& flat, double amount,
                                                                     const QString& narration, const QString& period,
                                                                     const QString& invoice_date) -> qint64 {
        const qint64 party = companion_ledger(flat);
        require_amount(amount, QStringLiteral("The amount"));
        VoucherEngine& e = engine_of(engine.get());
        const double base = round2(amount);
        const QString reference = QStringLiteral("AUTO-BILL ") + period;
        // A charge under the housing-society exemption (the member's month
        // with it within the limit) is an exempt supply in the books, as the
        // run marks its document; the run makes a month it passes taxable.
        bool exempt = false;
        if (rule.applies()) {
            const MemberMonthGst::Month month = rule.month_of(invoice_date);
            auto it = charged->find(month.from);
            if (it == charged->end())
                it = charged->insert(month.from, rule.charges_by_flat(month));
            exempt = MemberMonthGst::within(month, it->value(flat.id) + base);
        }
        const VoucherDraft draft =
            exempt ? e.build_exempt_sales(invoice_date, party, income, base, narration, reference)
                   : e.build_sales(invoice_date, party, income, base, schedule.gst_rate, narration, reference);
        const member_month::OwnPosting own_rule;
        Transaction tx(db);
        const qint64 id = e.post(draft).voucher_id;
        // An advance the flat paid settles its new bill.
        DuesSettlement(db, company_id).settle_flat(party);
        tx.commit();
        return id;
    };
}

VoucherPoster make_late_fee_voucher_poster(const CompanySession& books)
{
    const Database& db = books.db;
    const qint64 company_id = books.company_id;
    const qint64 income = ensure_late_fee_income_ledger(db, *books.tree, company_id);
    const DuesService svc(books);
    const BillingSchedule schedule = svc.runs().get_schedule();
    return [engine = books.engine, income, svc, schedule, db, company_id](const FlatListRow& flat, double fee,
                                                           const QString& narration, const QString& period,
                                                           const QString& as_of_date) -> qint64 {
        const qint64 party = companion_ledger(flat);
        require_amount(fee, QStringLiteral("The late fee"));
        const double amount = round2(fee);
        VoucherEngine& e = engine_of(engine.get());
        const QString number = QStringLiteral("LATE-FEE ") + period;
        VoucherDraft draft;
        // A late fee is part of the value of the supply it is charged on; a
        // sale opens its bill itself.
        const LateFeeTax tax = svc.late_fee_tax(schedule, flat.id, as_of_date, amount);
        if (tax.supply) {
            draft = tax.exempt ? e.build_exempt_sales(as_of_date, party, income, amount, narration, number)
                               : e.build_sales(as_of_date, party, income, amount, tax.rate, narration, number);
        } else {
            VoucherLine dr;
            dr.ledger_id = party;
            dr.dr_amount = amount;
            VoucherLine cr;
            cr.ledger_id = income;
            cr.cr_amount = amount;
            draft = e.build_journal(as_of_date, {dr, cr}, narration, number);
            // The charge is a bill of the flat, paid like any other.
            draft.allocations = {Allocation{std::nullopt, amount, bill_wise::NEW_REF, number, party}};
        }
        const member_month::OwnPosting own_rule;
        Transaction tx(db);
        const PostedVoucher posted = e.post(draft);
        if (tax.supply && !tax.exempt) {
            // A taxable fee is a supply of its own the member holds a tax
            // invoice of the society's series for.
            double gst = 0.0;
            for (const VoucherLine& l : posted.lines)
                if (l.is_tax_line)
                    gst += l.cr_amount;
            InvoiceFields f;
            f.flat_id = flat.id;
            f.invoice_date = as_of_date;
            f.amount = amount;
            f.narration = narration;
            f.source = QStringLiteral("LATE_FEE");
            f.voucher_id = posted.voucher_id;
            f.settled_amount = amount;
            f.gst_amount = round2(gst);
            BillingService(db, company_id).insert_invoice(f);
        }
        DuesSettlement(db, company_id).settle_flat(party);
        // A taxable fee may be what takes the member's month past the limit
        // (an exempt one leaves it within): the month is taxable then.
        if (tax.supply && !tax.exempt)
            MemberMonthGst(e, schedule).make_month_taxable(flat.id, as_of_date);
        tx.commit();
        return posted.voucher_id;
    };
}
