#pragma once
// A society with the default chart, a few flats with companion ledgers, the
// voucher engine of a manager who may edit the accounts, and the billing
// services, all on one company file.

#include "app/services/dues/auto_billing_service.h"
#include "app/services/billing/billing.h"
#include "core/country/country.h"
#include "core/books/voucher_engine.h"
#include "tests/app/services/register_fixture.h"

#include <memory>

class BillingFixture : public RegisterFixture {
protected:
    void SetUp() override
    {
        RegisterFixture::SetUp();
        country::set_active(QStringLiteral("IN"));
        tree = std::make_shared<AccountTree>(*db, cid);
        engine = std::make_shared<VoucherEngine>(*db, cid, manager);
        svc = std::make_unique<AutoBillingService>(CompanySession(*db, cid, tree, engine));
        bank = ledger_named(QStringLiteral("Bank OD Account"));
        cash = ledger_named(QStringLiteral("Cash"));
    }

    void schedule(const ScheduleItems& items) { svc->acting_for(manager).save_schedule(items); }
    // A monthly schedule of a fixed amount, on from the anchor; its GST
    // applies to every charge (the housing-society exemption is off).
    void monthly(double amount, const QString& anchor = QStringLiteral("2026-01"), double gst = 0.0,
                 const QString& basis = QStringLiteral("ACCRUAL"))
    {
        schedule({{QStringLiteral("enabled"), 1},
                  {QStringLiteral("default_amount"), amount},
                  {QStringLiteral("anchor_period"), anchor},
                  {QStringLiteral("gst_rate"), gst},
                  {QStringLiteral("billing_basis"), basis},
                  {QStringLiteral("gst_exempt_enabled"), 0}});
    }

    VoucherPoster poster() { return make_voucher_poster(CompanySession::through(*engine)); }
    VoucherPoster fee_poster() { return make_late_fee_voucher_poster(CompanySession::through(*engine)); }

    qint64 vouchers(const QString& type = {}) const
    {
        return type.isEmpty() ? count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ?"), {cid})
                              : count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ? "
                                                     "AND voucher_type = ?"),
                                      {cid, type});
    }
    qint64 invoices() const { return count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoices")); }
    // The flat's ledger balance (Dr positive) over every voucher.
    double net(qint64 flat_id) const { return svc->dues().flat_ledger_net(ledger_of(flat_id), QStringLiteral("9999-12-31")); }
    InvoiceRecord invoice(qint64 id) const
    {
        return InvoiceRecord::from_row(
            *db->execute(QStringLiteral("SELECT * FROM rwa_invoices WHERE id = ?"), {id}).fetchone());
    }
    qint64 demand_of(qint64 flat_id) const
    {
        return scalar(QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ? AND doc_type = 'PROFORMA' "
                                     "ORDER BY id DESC LIMIT 1"),
                      {flat_id})
            .toLongLong();
    }
    // Raises one proforma demand of `amount` (+GST at the schedule's rate) for
    // the flat, for the period.
    qint64 raise_demand(qint64 flat_id, double amount, const QString& period = QStringLiteral("2026-01"))
    {
        RunOptions o;
        o.flat_ids = QVector<qint64>{flat_id};
        o.amount_override = amount;
        o.basis_override = QStringLiteral("PROFORMA");
        svc->acting_for(manager).run_period(period, {}, o);
        return demand_of(flat_id);
    }

    Actor manager{1, QStringLiteral("manager"), {QStringLiteral("edit_accounts")}};
    Actor treasurer{2, QStringLiteral("treasurer"), {QStringLiteral("edit_accounts"), QStringLiteral("approve_adjustments")}};
    Actor auditor{3, QStringLiteral("auditor"), {QStringLiteral("view_audit")}};
    std::shared_ptr<AccountTree> tree;
    std::shared_ptr<VoucherEngine> engine;
    std::unique_ptr<AutoBillingService> svc;
    qint64 bank = 0;
    qint64 cash = 0;
};
