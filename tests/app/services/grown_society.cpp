/*
 * Builds the books of a housing society by living through its months with the real services, so
 * that tests can compare the figures of different reports on a realistic file. grow calls start
 * once for the company, flats, schedule and suppliers, then grow_month for each period in order:
 * bill, plan the payments by each flat's habit, and carry them out by date with the late fees in
 * between. Everything is posted by one treasurer through one voucher engine. Afterwards catch_up
 * bills further months, and pay_within_grace and then pay_after_grace pay them. The remaining
 * methods read the books back by separate routes and change nothing, except forget_settlements,
 * which wipes the record of what was paid against what.
 */
#include "tests/app/services/grown_society.h"
#include "tests/app/acting_users.h"

#include "app/models/rwa_schema.h"
#include "app/services/dues/billing_reports.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/services/users/auth.h"
#include "core/books/bill_wise.h"
#include "core/books/companies.h"
#include "core/books/gst_engine.h"
#include "core/books/gstin.h"
#include "core/country/country.h"
#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/reports/reports_aging.h"
#include "core/reports/reports_books.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace {

// How a flat's members pay, by its place in the register.
enum class Habit {
    Prompt,    // in full before the cut-off, now and then late
    Late,      // everything owed, after the cut-off (so a late fee each time)
    Partial,   // half before the cut-off, the rest with the next month's
    Ahead,     // three months at a time, then from that advance
    Defaulter, // seldom, and then only a part
};

// Of each twelve flats one defaults, one is late, one pays in part, one pays ahead and eight are
// prompt, so flat 12 defaults just as flat 0 does. The callers deal with the shop first, because
// its index could land on any habit.
Habit habit_of(int index)
{
    switch (index % 12) {
    case 0:
        return Habit::Defaulter;
    case 5:
        return Habit::Late;
    case 7:
        return Habit::Partial;
    case 9:
        return Habit::Ahead;
    default:
        return Habit::Prompt;
    }
}

// Tries the 36 possible last characters until the checker has no complaint. An empty result means
// that the first fourteen characters are themselves unacceptable.
QString grown_valid_gstin(const QString& first14)
{
    for (const QChar c : QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        if (gstin::gstin_problem(first14 + c).isEmpty())
            return first14 + c;
    return {};
}

// Takes a period such as 2026-02 and a day from 1 up, and cuts the day to the month's length: day
// 30 gives 2026-02-28.
QString day_of(const QString& period, int day)
{
    const QDate first = QDate::fromString(period + QStringLiteral("-01"), Qt::ISODate);
    return first.addDays(std::min(day, first.daysInMonth()) - 1).toString(Qt::ISODate);
}

// One payment of a month, made on its day.
struct Payment {
    // ISO text, so comparing strings compares dates. The sort and the late fee cut-off rely on
    // that.
    QString date;
    // Run later, in date order. A payment that asks what is owed thus sees the payments and late
    // fees before it.
    std::function<void()> make;
};

} // namespace

// Only keeps its arguments; the company and its flats exist once start has run.
GrownSociety::GrownSociety(const Database& db_, const GrownSocietyOptions& options_)
    : db(db_), options(options_)
{
}

std::unique_ptr<GrownSociety> GrownSociety::grow(const Database& db, const GrownSocietyOptions& options)
{
    // The last flat is made the shop, so two is the least that leaves a member.
    if (options.flats < 2)
        throw std::invalid_argument("a grown society needs a flat and the shop");
    std::unique_ptr<GrownSociety> s(new GrownSociety(db, options));
    s->start();
    const int months = options.accrual_months + options.proforma_months;
    for (int m = 0; m < months; ++m) {
        const QString period = auto_billing::add_months(s->first_period, m);
        // The change of basis is saved before the first proforma month is billed. With 12 accrual
        // months, m = 0 to 11 are billed on accrual and m = 12 is the first demand. With no
        // proforma months the loop never gets this far.
        if (m == options.accrual_months)
            s->billing().acting_for(s->treasurer).save_schedule({{QStringLiteral("billing_basis"), auto_billing::BASIS_PROFORMA}});
        s->grow_month(m, period);
        // Called once the month's payments and late fees are all in, so the callback sees a
        // finished month.
        if (options.on_month)
            options.on_month(m, period);
    }
    return s;
}

void GrownSociety::start()
{
    country::set_active(QStringLiteral("IN"));
    const int months = options.accrual_months + options.proforma_months;
    // With no period given, the history ends with the month before the current one: in June, three
    // months run from March to May.
    first_period = !options.first_period.isEmpty()
                       ? options.first_period
                       : auto_billing::add_months(auto_billing::period_of_date(QDate::currentDate()), -months);
    last_period = auto_billing::add_months(first_period, months - 1);
    // Stays empty when there are no proforma months.
    if (options.proforma_months > 0)
        first_proforma_period = auto_billing::add_months(first_period, options.accrual_months);

    // As the society's own window makes one.
    apply_rwa_schema(db);
    companies::NewCompany company;
    company.name = QStringLiteral("Grown Park CHS");
    company.gstin = grown_valid_gstin(QStringLiteral("07AABCG1234C1Z"));
    company.state_code = QStringLiteral("07");
    company_id = companies::create_company(db, company);

    username = QStringLiteral("tara");
    role = QString::fromLatin1(auth::ROLE_TREASURER);
    {
        Transaction tx(db);
        // The user needs a real row because its id goes into the actor that all later postings
        // carry.
        user_id = tx.execute(QStringLiteral("INSERT INTO rwa_users (company_id, username, password_hash, role, "
                                            "full_name) VALUES (?, ?, 'x', ?, 'Tara Treasurer')"),
                             {company_id, username, role})
                      .lastrowid();
        tx.commit();
    }
    treasurer = AuthSession(user_id, username, role, QStringLiteral("Tara Treasurer")).actor();
    tree_ = std::make_shared<AccountTree>(db, company_id);
    // The one engine for the whole history; the billing and late fee posters are built on it
    // through CompanySession::through.
    engine_ = std::make_shared<VoucherEngine>(db, company_id, treasurer);

    LedgerFields bank_fields;
    bank_fields.is_bank = true;
    bank_fields.bank_name = QStringLiteral("State Bank");
    bank_fields.account_number = QStringLiteral("000123456789");
    bank = tree_->add_ledger(QStringLiteral("Society Bank A/c"), QStringLiteral("Bank Accounts"), bank_fields);

    FlatsService register_ = FlatsService(test_session(db, company_id)).acting_for(treasurer);
    const OwnersService people = OwnersService(test_session(db, company_id)).acting_for(treasurer);
    for (int i = 0; i < options.flats; ++i) {
        // The shop has to be the last entry: one_off_flats leaves it out by position.
        const bool shop = i == options.flats - 1;
        const QString tower = QString(QChar(u'A' + i % 4));
        // Four towers take turns, and the number rises after each round: index 0 is A-101, 3 is
        // D-101 and 4 is A-102.
        const QString no = shop ? QStringLiteral("SHOP-1") : QStringLiteral("%1-%2").arg(tower).arg(101 + i / 4);
        // Index 2 of each four is tower C, so all of tower C is rented and its tenants are billed
        // instead of the owners.
        const bool rented = !shop && i % 4 == 2;
        FlatFields f;
        f.tower = shop ? QString() : tower;
        f.flat_type = shop ? QStringLiteral("SHOP") : QString();
        // Spreads the areas between 550 and 1449 without randomness: flat 1 has 587, and flat 25
        // wraps round to 575.
        f.area_sqft = 550 + (i * 37) % 900;
        if (rented) {
            f.occupation_status = FlatsService::RENTED;
            f.bill_payer = FlatsService::ROLE_TENANT;
        }
        OwnerFields owner;
        owner.name = QStringLiteral("Owner of %1").arg(no);
        owner.primary_phone = QStringLiteral("98100%1").arg(10000 + i);
        std::optional<qint64> tenant;
        if (rented) {
            OwnerFields t;
            t.name = QStringLiteral("Tenant of %1").arg(no);
            t.primary_phone = QStringLiteral("98200%1").arg(10000 + i);
            tenant = people.add_owner(t);
        }
        const qint64 id = register_.add_flat_with_people(no, f, people.add_owner(owner), tenant);
        // Both dereferences count on the flat just added being found and having a ledger of its
        // own. Later methods reach the flat's books through this ledger id.
        flats << Flat{id, no, *register_.get_flat(id)->ledger_id, rented, shop};
    }

    const AutoBillingService svc = billing();
    // One schedule serves the whole history, and only its billing basis changes later. A society
    // without accrual months starts on proforma at once.
    svc.acting_for(treasurer).save_schedule({{QStringLiteral("enabled"), 1},
                       {QStringLiteral("rate_per_sqft"), 3.5},
                       {QStringLiteral("area_basis"), QStringLiteral("CARPET")},
                       {QStringLiteral("default_amount"), 2500},
                       {QStringLiteral("gst_rate"), 18},
                       {QStringLiteral("gst_exempt_enabled"), 1},
                       {QStringLiteral("gst_exempt_threshold"), auto_billing::RWA_GST_EXEMPT_THRESHOLD},
                       {QStringLiteral("late_fee_enabled"), options.late_fees ? 1 : 0},
                       {QStringLiteral("late_fee_type"), QStringLiteral("FLAT")},
                       {QStringLiteral("late_fee_value"), LATE_FEE},
                       {QStringLiteral("late_fee_grace_days"), GRACE_DAYS},
                       {QStringLiteral("late_fee_min_dues"), 500},
                       {QStringLiteral("billing_basis"), options.accrual_months > 0 ? auto_billing::BASIS_ACCRUAL
                                                                                     : auto_billing::BASIS_PROFORMA},
                       {QStringLiteral("anchor_period"), first_period}});
    // The shop pays a fixed charge instead of the schedule's. This has to follow the loop above,
    // because shop() searches the flats.
    FlatBillingFields shop_rate;
    shop_rate.amount = SHOP_CHARGE;
    svc.acting_for(treasurer).save_flat_billing(shop().id, shop_rate);

    if (options.purchases) {
        common_expense = tree_->add_ledger(COMMON_EXPENSE, QStringLiteral("Indirect Expenses"));
        // The shop's upkeep serves its taxable supplies alone.
        LedgerFields shop_only;
        shop_only.itc_taxable_only = true;
        shop_expense = tree_->add_ledger(SHOP_EXPENSE, QStringLiteral("Indirect Expenses"), shop_only);
        // Suppliers carry the society's own state code, 07, both in the GSTIN and in the ledger.
        // Their purchases are therefore within the state, where GST is split into a central and a
        // state half.
        const auto supplier = [&](const QString& name, const QString& pan) {
            LedgerFields f;
            f.gstin = grown_valid_gstin(QStringLiteral("07") + pan + QStringLiteral("1Z"));
            f.state_code = QStringLiteral("07");
            return tree_->add_ledger(name, QStringLiteral("Sundry Creditors"), f);
        };
        common_supplier_ = supplier(QStringLiteral("Guardian Security Pvt Ltd"), QStringLiteral("AAGCG4321K"));
        shop_supplier_ = supplier(QStringLiteral("Shopfront Care"), QStringLiteral("ABSFS5678L"));
    }
}

// Picks two prompt flats and a late one; index 6 is also a rented flat. Indexes at or past the
// shop's are dropped, so a society of six entries, with the shop at index 5, has only flat 1 here.
QVector<GrownSociety::Flat> GrownSociety::one_off_flats() const
{
    QVector<Flat> out;
    for (const int i : {1, 5, 6})
        if (i < flats.size() - 1)
            out << flats[i];
    return out;
}

// The third month of each basis, if that basis lasts so long. Starting 2025-04 with 12 accrual and
// 6 proforma months, these are 2025-06 and 2026-06.
QStringList GrownSociety::one_off_periods() const
{
    QStringList out;
    if (!options.one_offs)
        return out;
    if (options.accrual_months > 2)
        out << auto_billing::add_months(first_period, 2);
    if (options.proforma_months > 2)
        out << auto_billing::add_months(first_period, options.accrual_months + 2);
    return out;
}

// Works in two steps. First the month is billed and each flat's payment is planned as a dated
// action, then the actions are run in date order. Months must come in order, because later
// payments depend on the dues and credits left by earlier ones.
void GrownSociety::grow_month(int index, const QString& period)
{
    const AutoBillingService svc = billing();
    const bool proforma = index >= options.accrual_months;
    // Billed on its billing day.
    RunOptions on_the_day;
    // The run is told that today is the invoice date, so a past month is billed as it would have
    // been then and not as seen from the real clock.
    on_the_day.today = QDate::fromString(svc.invoice_date_for(period), Qt::ISODate);
    const RunSummary run =
        svc.acting_for(treasurer).run_period(period, make_voucher_poster(CompanySession::through(*engine_)), on_the_day);
    // Stops at once, since a month left unbilled would upset all later figures.
    if (run.status != auto_billing::RUN_OK)
        throw std::runtime_error(QStringLiteral("billing %1: %2 %3").arg(period, run.status, run.message).toStdString());

    // The month's documents: a tax invoice (its gross from its voucher) or a demand.
    struct Billed {
        qint64 invoice_id = 0;
        double gross = 0.0;
    };
    QHash<qint64, Billed> billed;
    // A demand may have no voucher yet, hence the left join. Its payable is the settled amount
    // where there is one, otherwise the billed amount; a tax invoice takes its total, tax
    // included, from the voucher.
    for (const Row& r : db.execute(QStringLiteral("SELECT i.id, i.flat_id, i.doc_type, "
                                                  "COALESCE(i.settled_amount, i.amount) AS payable, v.total_amount "
                                                  "FROM rwa_invoices i LEFT JOIN vouchers v ON v.id = i.voucher_id "
                                                  "WHERE i.company_id = ? AND i.period_from = ? ORDER BY i.id"),
                                   {company_id, svc.period_dates(period).first})
                            .rows())
        billed.insert(r.integer(u"flat_id"),
                      Billed{r.integer(u"id"), round2(r.text(u"doc_type") == QLatin1String("PROFORMA")
                                                          ? r.real(u"payable")
                                                          : r.real(u"total_amount"))});

    // Each month has its own seed, so its draws do not depend on how many numbers earlier months
    // used: seed 7 and month 3 give 7003.
    std::mt19937 rng(options.seed * 1000u + unsigned(index));
    std::uniform_real_distribution<double> chance(0, 1);
    // Days of the month on either side of the grace. A range must not be upside down, so
    // GRACE_DAYS has to lie between 4 and 25.
    std::uniform_int_distribution<int> early(3, GRACE_DAYS - 1);
    std::uniform_int_distribution<int> late(GRACE_DAYS + 2, 27);
    const int proforma_index = index - options.accrual_months;
    // Only the very last month leaves advances standing; an earlier one would be used up by the
    // months after it.
    const bool leave_open =
        options.advances_left_open && index == options.accrual_months + options.proforma_months - 1;
    // A bank transfer the treasurer puts on account (a receipt naming no bill
    // would pay the flat's dues), so the credit stands beside what is owed.
    const auto plain_receipt = [&](const Flat& f, double amount, const QString& date) {
        VoucherDraft draft = engine_->build_receipt(date, f.ledger_id, bank, round2(amount),
                                                    QStringLiteral("Bank transfer from %1").arg(f.no),
                                                    QStringLiteral("NEFT-%1").arg(f.no));
        // Replaces the draft's own allocations with a single one on account for the full amount.
        draft.allocations = {Allocation{std::nullopt, round2(amount), bill_wise::ON_ACCOUNT}};
        engine_->post(draft);
    };
    const FlatDuesService dues(db, company_id);
    // Asks the books on each call instead of keeping a figure, so the answer includes whatever was
    // posted earlier in the month.
    const auto owed = [&](qint64 flat_id) { return dues.for_flat(flat_id).owed; };
    const auto lump_sum = [&](qint64 flat_id, double amount, const QString& date) {
        // Nothing is posted for zero or less, as when a flat that pays all it owes owes nothing.
        // The test is in cents, so a stray fraction does not count as money.
        if (to_cents(amount) > 0)
            svc.acting_for(treasurer).dues().apply_payment_fifo(flat_id, round2(amount), date, bank);
    };
    // Pays one named document, where lump_sum gives the flat's payment without naming any.
    const auto pay_demand = [&](qint64 invoice_id, double amount, const QString& date) {
        if (to_cents(amount) > 0)
            svc.acting_for(treasurer).dues().record_payment(invoice_id, round2(amount), date, bank,
                               QStringLiteral("UPI-%1").arg(invoice_id));
    };
    const auto open_demands = [&](qint64 flat_id) {
        QVector<DuesRegisterRow> out;
        for (const DuesRegisterRow& row : BillingReports(billing().session()).dues_register().rows)
            if (row.flat_id == flat_id && to_cents(row.outstanding) > 0)
                out << row;
        return out;
    };

    // The actions hold references to the helpers above. That is sound because they are run at the
    // end of this same call and not kept beyond it.
    QVector<Payment> payments;
    for (int i = 0; i < flats.size(); ++i) {
        const Flat& f = flats[i];
        const Billed bill = billed.value(f.id);
        // A flat not billed this month comes back from the look-up with invoice id 0.
        if (!bill.invoice_id)
            continue;
        const Habit habit = f.shop ? Habit::Prompt : habit_of(i);
        // All three draws are made before the habit is looked at, so changing what one habit does
        // leaves the random figures of the flats after it as they were.
        const double roll = chance(rng);
        const QString on_time = day_of(period, early(rng));
        const QString after_cutoff = day_of(period, late(rng));
        // One waiver, on a demand of the first flat that pays promptly.
        if (proforma && proforma_index == 2 && i == 1) {
            // The waiver is entered right away, while planning, so the demand is already 500 lower
            // when its payment of the remainder runs.
            svc.acting_for(treasurer).dues().adjust(bill.invoice_id, QStringLiteral("WAIVER"), 500.0,
                       QStringLiteral("Water leak repair paid by the member"));
            payments << Payment{on_time, [=, &pay_demand] { pay_demand(bill.invoice_id, bill.gross - 500.0, on_time); }};
            continue;
        }
        // Both positions are prompt flats by habit, and the continue below keeps them from paying
        // in the usual way as well.
        if (leave_open && !f.shop && (i % 12 == 3 || i % 12 == 11)) {
            // A part of what is owed, or a year ahead in round thousands.
            const double amount = i % 12 == 3 ? 1000.0 : std::ceil(12 * bill.gross / 1000) * 1000;
            payments << Payment{on_time, [=, &plain_receipt] { plain_receipt(f, amount, on_time); }};
            continue;
        }
        switch (habit) {
        case Habit::Prompt:
            // In 85 of 100 cases the bill is paid on time and in 10 the whole of what is owed is
            // paid late. In the other 5 nothing is paid, and the bill waits for a later payment.
            if (roll < 0.85) {
                payments << Payment{on_time, [=, &pay_demand, &lump_sum] {
                                        proforma ? pay_demand(bill.invoice_id, bill.gross, on_time)
                                                 : lump_sum(f.id, bill.gross, on_time);
                                    }};
            } else if (roll < 0.95) {
                payments << Payment{after_cutoff, [=, &lump_sum, &owed] { lump_sum(f.id, owed(f.id), after_cutoff); }};
            }
            break;
        case Habit::Late:
            // The sum is read when the payment is made, so a late fee already charged by then is
            // part of it.
            payments << Payment{after_cutoff, [=, &lump_sum, &owed] { lump_sum(f.id, owed(f.id), after_cutoff); }};
            break;
        case Habit::Partial:
            payments << Payment{on_time, [=, &pay_demand, &lump_sum, &open_demands] {
                                    // Half the bill, cut to whole rupees: 2951 gives 1475. In
                                    // proforma months the demands are paid one by one instead, by
                                    // the loop below.
                                    if (!proforma) {
                                        lump_sum(f.id, std::floor(bill.gross / 2), on_time);
                                        return;
                                    }
                                    // Last month's rest first, then half of this one.
                                    for (const DuesRegisterRow& row : open_demands(f.id))
                                        pay_demand(row.id,
                                                   row.id == bill.invoice_id ? std::floor(row.outstanding / 2)
                                                                             : row.outstanding,
                                                   on_time);
                                }};
            break;
        case Habit::Ahead:
            // In the month that leaves advances open, this flat does nothing, so its credit stays
            // unused beside the new demand.
            if (leave_open)
                break;
            payments << Payment{on_time, [=, &svc, &lump_sum, &owed, this] {
                                    // The flat's own credit, its demands' part payments aside.
                                    const double credit = -flat_dues(f.id).own_balance;
                                    // A credit smaller than one bill is topped up with all that is
                                    // owed and two more bills: owing 3000 on a bill of 3000, the
                                    // flat pays 9000. A sufficient credit needs no money, but a
                                    // demand must be settled from it explicitly.
                                    if (to_cents(credit) < to_cents(bill.gross))
                                        lump_sum(f.id, owed(f.id) + 2 * bill.gross, on_time);
                                    else if (proforma)
                                        svc.acting_for(treasurer).dues().settle_from_advance(bill.invoice_id, on_time);
                                }};
            break;
        case Habit::Defaulter:
            // In about three months of ten a third of the bill is paid, cut to whole rupees;
            // otherwise nothing.
            if (roll < 0.3)
                payments << Payment{after_cutoff, [=, &pay_demand, &lump_sum] {
                                        proforma ? pay_demand(bill.invoice_id, std::floor(bill.gross / 3), after_cutoff)
                                                 : lump_sum(f.id, std::floor(bill.gross / 3), after_cutoff);
                                    }};
            break;
        }
    }

    if (options.purchases) {
        // The society's suppliers bill it on the 10th.
        const QString on_10th = day_of(period, 10);
        // Holds its date and period by value and is itself copied into the action. The reference
        // joins the first three letters of the expense to the period, which tells one month's
        // purchase from the next.
        const auto buy = [this, on_10th, period](qint64 supplier, qint64 expense, double base, const QString& what) {
            engine_->post(engine_->build_purchase(on_10th, supplier, expense, base, PURCHASE_GST_RATE,
                                                  what + QStringLiteral(" for ") + period,
                                                  QStringLiteral("%1/%2").arg(what.left(3).toUpper(), period)));
        };
        payments << Payment{on_10th, [=, this] {
                                buy(common_supplier_, common_expense, COMMON_PURCHASE, COMMON_EXPENSE);
                                buy(shop_supplier_, shop_expense, SHOP_PURCHASE, SHOP_EXPENSE);
                            }};
    }
    if (one_off_periods().contains(period)) {
        const QString on_day = day_of(period, ONE_OFF_DAY);
        payments << Payment{on_day, [=, this, &svc] {
                                RunOptions one_off;
                                // The optional list must hold a vector before it can be appended
                                // to. Filled, it limits this second run of the period to the
                                // chosen flats.
                                one_off.flat_ids = QVector<qint64>{};
                                for (const Flat& f : one_off_flats())
                                    one_off.flat_ids->append(f.id);
                                one_off.amount_override = ONE_OFF_CHARGE;
                                one_off.narration_override = QStringLiteral("Lift replacement contribution");
                                one_off.invoice_date_override = on_day;
                                one_off.today = QDate::fromString(on_day, Qt::ISODate);
                                const RunSummary r = svc.acting_for(treasurer).run_period(
                                    period, make_voucher_poster(CompanySession::through(*engine_)),
                                    one_off);
                                // A bill fewer than asked for stops the build, since tests expect
                                // one on each of these flats.
                                if (r.invoices_created != one_off.flat_ids->size())
                                    throw std::runtime_error(
                                        QStringLiteral("one-off bills of %1: %2").arg(period, r.message).toStdString());
                            }};
    }

    // In the order of their days; the late fees fall between, charged on
    // the first day after the grace.
    std::stable_sort(payments.begin(), payments.end(),
                     [](const Payment& a, const Payment& b) { return a.date < b.date; });
    const QString cutoff = svc.dues().late_fee_cutoff_date(period);
    const QDate overdue = QDate::fromString(cutoff, Qt::ISODate).addDays(1);
    // Starts as done when late fees are off, which closes both places that could charge them.
    bool charged = !options.late_fees;
    for (const Payment& p : payments) {
        // A payment on the cut-off day itself is still in time. With the cut-off on the 15th, one
        // of the 15th goes before the fees and one of the 16th after them.
        if (!charged && p.date > cutoff) {
            svc.acting_for(treasurer).dues().run_late_fees(period, make_late_fee_voucher_poster(CompanySession::through(*engine_)),
                              std::nullopt, overdue);
            charged = true;
        }
        p.make();
    }
    // When no payment fell after the cut-off the loop never reached the charge, so it is made
    // here.
    if (!charged)
        svc.acting_for(treasurer).dues().run_late_fees(period, make_late_fee_voucher_poster(CompanySession::through(*engine_)),
                          std::nullopt, overdue);
}

// Bills what has fallen due by that day, on the basis last saved. Call it before the two pay
// methods below, which work on the bills it makes.
QVector<RunSummary> GrownSociety::catch_up(const QDate& day)
{
    return billing().acting_for(treasurer).run_due(make_voucher_poster(CompanySession::through(*engine_)), day);
}

// Takes the first bill of the period by id, which is the regular one, as a one-off is billed later
// in the month. The gross is chosen as in grow_month, and a month without a bill gives 0.
double GrownSociety::billed_gross(qint64 flat_id, const QString& period) const
{
    const std::optional<Row> r =
        db.execute(QStringLiteral("SELECT i.doc_type, COALESCE(i.settled_amount, i.amount), v.total_amount "
                                  "FROM rwa_invoices i LEFT JOIN vouchers v ON v.id = i.voucher_id "
                                  "WHERE i.company_id = ? AND i.flat_id = ? AND i.period_from = ? ORDER BY i.id LIMIT 1"),
                   {company_id, flat_id, billing().period_dates(period).first})
            .fetchone();
    if (!r)
        return 0.0;
    return round2((*r)[0].toString() == QLatin1String("PROFORMA") ? (*r)[1].toDouble() : (*r)[2].toDouble());
}

// Pays the bills of catch_up, a few days after the given day and by habit. The periods are counted
// from last_period, which catch_up does not move.
void GrownSociety::pay_within_grace(const QDate& day)
{
    const AutoBillingService svc = billing();
    const QString first_caught_up = auto_billing::add_months(last_period, 1);
    const auto pay = [&](const Flat& f, double amount, int after) {
        if (to_cents(amount) > 0)
            svc.acting_for(treasurer).dues().apply_payment_fifo(f.id, round2(amount), day.addDays(after).toString(Qt::ISODate), bank);
    };
    for (int i = 0; i < flats.size(); ++i) {
        const Flat& f = flats[i];
        switch (f.shop ? Habit::Prompt : habit_of(i)) {
        case Habit::Prompt:
            pay(f, dues_of(f.id), 5);
            break;
        case Habit::Partial:
            // Leaves the second and third caught-up bills open and pays the rest: owing 9000 with
            // three bills of 3000, the flat pays 3000. A result below zero is passed over by pay.
            pay(f,
                dues_of(f.id) - billed_gross(f.id, auto_billing::add_months(first_caught_up, 1))
                    - billed_gross(f.id, auto_billing::add_months(first_caught_up, 2)),
                7);
            break;
        case Habit::Ahead:
            // Clears everything and adds three more bills of the first caught-up month, which
            // leaves an advance.
            pay(f, dues_of(f.id) + 3 * billed_gross(f.id, first_caught_up), 3);
            break;
        // Late flats wait for pay_after_grace, and defaulters pay nothing at all.
        case Habit::Late:
        case Habit::Defaulter:
            break;
        }
    }
}

void GrownSociety::pay_after_grace(const QDate& day)
{
    const AutoBillingService svc = billing();
    // The first day past the grace, counted from the same day as in pay_within_grace. The dues are
    // read now, so charges posted since then are paid too.
    const QString overdue = day.addDays(GRACE_DAYS + 1).toString(Qt::ISODate);
    for (int i = 0; i < flats.size(); ++i)
        if (!flats[i].shop && habit_of(i) == Habit::Late && to_cents(dues_of(flats[i].id)) > 0)
            svc.acting_for(treasurer).dues().apply_payment_fifo(flats[i].id, dues_of(flats[i].id), overdue, bank);
}

// The reference points into flats, so it holds only while that list is unchanged. A missing shop
// throws, because an empty answer would make the sums wrong without a sign.
const GrownSociety::Flat& GrownSociety::shop() const
{
    for (const Flat& f : flats)
        if (f.shop)
            return f;
    throw std::logic_error("the grown society has no shop");
}

const GrownSociety::Flat& GrownSociety::flat(qint64 flat_id) const
{
    for (const Flat& f : flats)
        if (f.id == flat_id)
            return f;
    throw std::invalid_argument("no such flat in the grown society");
}

// The first day after the history: a last period of 2026-03 gives 2026-04-01. The reports below
// use it when no date is given.
QString GrownSociety::end_date() const
{
    return QDate::fromString(auto_billing::add_months(last_period, 1) + QStringLiteral("-01"), Qt::ISODate)
        .toString(Qt::ISODate);
}

// Leaves the vouchers but removes what says which payment settled which bill: late fee references
// go and the others return to their full amount. The statements name no company, so they act on
// the whole file. One transaction holds them, as allocations deleted with the pending amounts
// still reduced would contradict each other.
void GrownSociety::forget_settlements() const
{
    Transaction tx(db);
    tx.execute(QStringLiteral("DELETE FROM bill_allocations"));
    tx.execute(QStringLiteral("DELETE FROM bill_references WHERE voucher_id IN (SELECT voucher_id FROM rwa_late_fees)"));
    tx.execute(QStringLiteral("UPDATE bill_references SET pending_amount = bill_amount"));
    tx.execute(QStringLiteral("DELETE FROM rwa_demand_receipts"));
    tx.execute(QStringLiteral("DELETE FROM rwa_settings WHERE key LIKE 'books.%'"));
    tx.commit();
}

// Lists each charge before tax with the month it is for, whether it is in the books and the month
// it was booked in. A demand is booked once converted, a tax invoice once it has a voucher. For a
// demand the tax is taken off its payable amount, while the invoice's amount is used as it is.
QVector<GrownSociety::Charge> GrownSociety::charges() const
{
    QVector<Charge> out;
    for (const Row& r : db.execute(QStringLiteral("SELECT i.flat_id, SUBSTR(i.invoice_date, 1, 7), CASE WHEN "
                                                  "i.doc_type = 'PROFORMA' THEN COALESCE(i.settled_amount, i.amount) "
                                                  "- i.gst_amount ELSE i.amount END, (i.doc_type = 'TAX_INVOICE' AND "
                                                  "v.id IS NOT NULL) OR (i.doc_type = 'PROFORMA' AND i.lifecycle = "
                                                  "'CONVERTED'), SUBSTR(v.voucher_date, 1, 7) FROM rwa_invoices i "
                                                  "LEFT JOIN vouchers v ON v.id = i.voucher_id WHERE i.company_id = ? "
                                                  "AND i.source = 'AUTO' AND i.lifecycle NOT IN ('CANCELLED', "
                                                  "'WRITTEN_OFF')"),
                                   {company_id})
                            .rows())
        out << Charge{r[0].toLongLong(), r[1].toString(), round2(r[2].toDouble()), r[3].toInt() != 0, r[4].toString()};
    // The inner join leaves only fees that have a voucher, so these count as booked, and both
    // months are the voucher's.
    for (const Row& r : db.execute(QStringLiteral("SELECT f.flat_id, SUBSTR(v.voucher_date, 1, 7), f.amount "
                                                  "FROM rwa_late_fees f JOIN vouchers v ON v.id = f.voucher_id "
                                                  "WHERE f.company_id = ?"),
                                   {company_id})
                            .rows())
        out << Charge{r[0].toLongLong(), r[1].toString(), round2(r[2].toDouble()), true, r[1].toString()};
    return out;
}

// Works out the taxable and exempt supplies apart from the billing code, as a check on it. The
// sums per flat and month must be complete before a single charge is judged, hence two passes over
// the same list.
GrownSociety::Supplies GrownSociety::supplies_by_month_limit(const QString& first, const QString& last) const
{
    const QVector<Charge> all = charges();
    QHash<QPair<qint64, QString>, double> month;
    for (const Charge& c : all)
        month[{c.flat, c.month}] += c.base;
    // Compared in cents, and a month exactly at the limit is still exempt. Were the limit 7500,
    // charges of 5000 and 3000 in one month would both be taxed in full, not just the 500 above
    // it.
    const qint64 limit = to_cents(auto_billing::RWA_GST_EXEMPT_THRESHOLD);
    const double rate = billing().get_schedule().gst_rate;
    GSTEngine gst(db, company_id);
    Supplies out;
    for (const Charge& c : all) {
        const bool over = to_cents(month.value({c.flat, c.month})) > limit;
        // Noted before the filter below, so it also covers months with unbooked charges and months
        // outside the asked range. The shop is left out.
        if (over && c.flat != shop().id)
            out.months_over.insert({c.flat, c.month});
        // The range goes by the month of booking, while the limit goes by the month charged. An
        // empty bound leaves that side open.
        if (!c.booked || (!first.isEmpty() && c.booked_month < first) || (!last.isEmpty() && c.booked_month > last))
            continue;
        if (!over) {
            out.exempt = round2(out.exempt + c.base);
            continue;
        }
        out.taxable = round2(out.taxable + c.base);
        // The tax is computed charge by charge, so its rounding falls on each charge and not once
        // on the total.
        for (const VoucherLine& l : gst.tax_shares(c.base, rate, flat(c.flat).ledger_id, true))
            out.tax = round2(out.tax + l.cr_amount);
    }
    return out;
}

// Splits the input tax of uncancelled purchases by whether the voucher also has a line on the
// shop's expense ledger: if so the tax belongs to the shop, otherwise to the common costs.
GrownSociety::PurchaseTax GrownSociety::purchase_tax() const
{
    PurchaseTax out;
    for (const Row& r : db.execute(QStringLiteral("SELECT SUBSTR(v.voucher_date, 1, 7), t.tax_type, t.dr_amount, "
                                                  "EXISTS (SELECT 1 FROM voucher_lines e WHERE e.voucher_id = v.id "
                                                  "AND e.ledger_id = ?) FROM vouchers v JOIN voucher_lines t "
                                                  "ON t.voucher_id = v.id AND t.is_tax_line = 1 WHERE v.company_id = ? "
                                                  "AND v.voucher_type = 'PURCHASE' AND v.is_cancelled = 0"),
                                   {shop_expense, company_id})
                            .rows()) {
        const double tax = r[2].toDouble();
        if (r[3].toInt() != 0) {
            out.shop = round2(out.shop + tax);
            continue;
        }
        out.common = round2(out.common + tax);
        // Only the central half is kept by month, so these figures are not the month's whole
        // common tax.
        if (r[1].toString() == QLatin1String("CGST"))
            out.common_head_by_month[r[0].toString()] += tax;
    }
    return out;
}

DuesTotals GrownSociety::dues_totals() const { return FlatDuesService(db, company_id).totals(); }

double GrownSociety::dues_of(qint64 flat_id) const { return flat_dues(flat_id).owed; }

FlatDues GrownSociety::flat_dues(qint64 flat_id) const { return FlatDuesService(db, company_id).for_flat(flat_id); }

// A positive own balance is money owed and a negative one a credit, which counts here as no dues.
// Demands not yet in the books are outside this figure, unlike dues_of.
double GrownSociety::booked_dues_of(qint64 flat_id) const
{
    const double own = flat_dues(flat_id).own_balance;
    return own > 0 ? round2(own) : 0.0;
}

double GrownSociety::booked_dues_total() const
{
    // Credits are left out and not set off, so one flat's advance does not hide another's debt:
    // 3000 owed and 1000 in credit give 3000.
    double total = 0.0;
    for (const FlatDues& d : FlatDuesService(db, company_id).for_flats())
        if (d.own_balance > 0)
            total += d.own_balance;
    return round2(total);
}

double GrownSociety::unbooked_demands() const
{
    double total = 0.0;
    for (const FlatDues& d : FlatDuesService(db, company_id).for_flats())
        total += d.open_demands;
    return round2(total);
}

BillOutstanding GrownSociety::bill_wise() const { return BillWiseEngine(db, company_id).bill_outstanding(); }

// The bills are kept by ledger, so the flat id is translated first; an unknown flat throws.
QVector<OpenBill> GrownSociety::open_bills_of(qint64 flat_id) const
{
    return BillWiseEngine(db, company_id).open_bills(flat(flat_id).ledger_id);
}

double GrownSociety::bill_wise_of(qint64 flat_id) const
{
    double total = 0.0;
    for (const OpenBill& b : open_bills_of(flat_id))
        total += b.pending_amount;
    return round2(total);
}

// What is left on the month's first bill, read where that kind of bill is tracked: a demand in the
// dues register, a tax invoice among the open bills by its voucher. One that is not listed there
// has nothing outstanding and gives 0, as does a month without a bill.
double GrownSociety::bill_still_asks(qint64 flat_id, const QString& period) const
{
    const std::optional<Row> bill =
        db.execute(QStringLiteral("SELECT id, voucher_id, doc_type FROM rwa_invoices WHERE company_id = ? "
                                  "AND flat_id = ? AND period_from = ? ORDER BY id LIMIT 1"),
                   {company_id, flat_id, billing().period_dates(period).first})
            .fetchone();
    if (!bill)
        return 0.0;
    if ((*bill)[2].toString() == QLatin1String("PROFORMA")) {
        for (const DuesRegisterRow& r : BillingReports(billing().session()).dues_register().rows)
            if (r.id == (*bill)[0].toLongLong())
                return r.outstanding;
        return 0.0;
    }
    for (const OpenBill& b : open_bills_of(flat_id))
        if (b.voucher_id == (*bill)[1].toLongLong())
            return b.pending_amount;
    return 0.0;
}

// Adds up the four age bands, so the result can be held against the other totals of what is owed.
double GrownSociety::receivables_aging_total(const QString& as_of) const
{
    const AgingReport r = PartyAging(ReportsEngine(CompanySession(db, company_id)))
                              .receivables_aging(as_of.isEmpty() ? end_date() : as_of);
    return round2(r.totals.b0_30 + r.totals.b31_60 + r.totals.b61_90 + r.totals.b90p);
}

double GrownSociety::ledger_closing(qint64 flat_id, const QString& from, const QString& to) const
{
    // Empty dates mean the whole history, from 1900 to the day after the last period. If no report
    // comes back the closing counts as 0.
    const std::optional<LedgerAccountReport> r =
        LedgerBooks(ReportsEngine(CompanySession(db, company_id)))
            .ledger_account(flat(flat_id).ledger_id, from.isEmpty() ? QStringLiteral("1900-01-01") : from,
                            to.isEmpty() ? end_date() : to);
    return r ? round2(r->closing) : 0.0;
}
