#include "app/models/rwa_schema.h"

#include "core/books/gst_engine.h"
#include "core/platform/database.h"

#include <QDebug>

// The society's records live beside the engine's in the company file. The
// script below is a file format: keep its tables, columns and their order as
// they are; older files are brought up to date by the additive list.
const char* const RWA_SCHEMA = R"SQL(
-- Register: flats, people and the links between them
CREATE TABLE IF NOT EXISTS rwa_flats (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    flat_no TEXT NOT NULL,
    block TEXT,
    tower TEXT,
    floor TEXT,
    flat_type TEXT,
    area_sqft REAL,
    built_up_area_sqft REAL,
    parking_count INTEGER DEFAULT 0,
    storage_no TEXT,
    ownership_type TEXT DEFAULT 'OWNED',
    occupation_status TEXT DEFAULT 'OWNER_OCCUPIED',
    primary_owner_id INTEGER REFERENCES rwa_owners(id),
    primary_tenant_id INTEGER REFERENCES rwa_owners(id),
    bill_payer TEXT DEFAULT 'OWNER',
    sale_deed_date TEXT,
    possession_date TEXT,
    ledger_id INTEGER REFERENCES ledgers(id),
    move_in_date TEXT,
    notes TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(company_id, flat_no)
);
CREATE TABLE IF NOT EXISTS rwa_owners (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    primary_phone TEXT,
    alternate_phone TEXT,
    email TEXT,
    pan TEXT,
    aadhaar_last4 TEXT,
    kyc_id_type TEXT,
    kyc_id_number TEXT,
    photo_path TEXT,
    correspondence_address TEXT,
    is_resident INTEGER NOT NULL DEFAULT 1,
    emergency_name TEXT,
    emergency_phone TEXT,
    preferred_payment_mode TEXT,
    upi_id TEXT,
    bank_account_no TEXT,
    bank_ifsc TEXT,
    bank_account_holder_name TEXT,
    nach_mandate_ref TEXT,
    notes TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS rwa_flat_owners (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    flat_id INTEGER NOT NULL REFERENCES rwa_flats(id) ON DELETE CASCADE,
    owner_id INTEGER NOT NULL REFERENCES rwa_owners(id) ON DELETE CASCADE,
    role TEXT NOT NULL DEFAULT 'OWNER',
    is_primary INTEGER NOT NULL DEFAULT 0,
    since_date TEXT,
    tenancy_from TEXT,
    tenancy_to TEXT,
    police_verification_ref TEXT,
    police_verification_date TEXT,
    monthly_rent REAL,
    security_deposit REAL,
    lease_doc_path TEXT,
    UNIQUE(flat_id, owner_id, role)
);
CREATE INDEX IF NOT EXISTS idx_rwa_flats_company ON rwa_flats(company_id, active);
-- A flat found by its ledger, as each posting to it is set against its bills.
CREATE INDEX IF NOT EXISTS idx_rwa_flats_ledger ON rwa_flats(company_id, ledger_id);
CREATE INDEX IF NOT EXISTS idx_rwa_owners_company ON rwa_owners(company_id, active);
CREATE INDEX IF NOT EXISTS idx_rwa_fo_flat ON rwa_flat_owners(flat_id);
CREATE INDEX IF NOT EXISTS idx_rwa_fo_owner ON rwa_flat_owners(owner_id);

-- Notice board
CREATE TABLE IF NOT EXISTS rwa_notices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    title TEXT NOT NULL,
    body TEXT NOT NULL DEFAULT '',
    posted_by TEXT,
    pinned INTEGER NOT NULL DEFAULT 0,
    expires_on TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_notices_company ON rwa_notices(company_id, pinned, created_at);

-- Complaints
CREATE TABLE IF NOT EXISTS rwa_complaints (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    flat_id INTEGER REFERENCES rwa_flats(id),
    raised_by_owner INTEGER REFERENCES rwa_owners(id),
    category TEXT,
    title TEXT NOT NULL,
    description TEXT,
    priority TEXT DEFAULT 'NORMAL',
    status TEXT NOT NULL DEFAULT 'OPEN',
    assigned_to TEXT,
    resolution_notes TEXT,
    raised_at TEXT NOT NULL DEFAULT (datetime('now')),
    resolved_at TEXT,
    cloud_id INTEGER
);
CREATE INDEX IF NOT EXISTS idx_rwa_complaints_company ON rwa_complaints(company_id, status, raised_at);

-- Broadcasts, polls and desktop users
CREATE TABLE IF NOT EXISTS rwa_broadcasts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    subject TEXT NOT NULL,
    body TEXT NOT NULL DEFAULT '',
    channel TEXT DEFAULT 'NONE',
    audience TEXT DEFAULT 'ALL',
    selected_flats TEXT,
    sent_at TEXT,
    sent_count INTEGER DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS rwa_polls (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    title TEXT NOT NULL,
    description TEXT,
    options_json TEXT NOT NULL,
    opens_at TEXT,
    closes_at TEXT,
    one_vote_per TEXT DEFAULT 'FLAT',
    status TEXT NOT NULL DEFAULT 'DRAFT',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS rwa_poll_votes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    poll_id INTEGER NOT NULL REFERENCES rwa_polls(id) ON DELETE CASCADE,
    flat_id INTEGER REFERENCES rwa_flats(id),
    owner_id INTEGER REFERENCES rwa_owners(id),
    option_index INTEGER NOT NULL,
    voted_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(poll_id, flat_id, owner_id)
);
CREATE TABLE IF NOT EXISTS rwa_users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    username TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    role TEXT NOT NULL DEFAULT 'admin',
    full_name TEXT,
    email TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    last_login_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(company_id, username)
);

-- Audit trail (append-only)
CREATE TABLE IF NOT EXISTS rwa_audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    user_id INTEGER REFERENCES rwa_users(id),
    username TEXT,
    action TEXT NOT NULL,
    entity_type TEXT,
    entity_id INTEGER,
    summary TEXT,
    before_json TEXT,
    after_json TEXT,
    at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_audit_company ON rwa_audit_log(company_id, at DESC);
CREATE INDEX IF NOT EXISTS idx_rwa_audit_entity ON rwa_audit_log(company_id, entity_type, entity_id);

-- Per-society settings
CREATE TABLE IF NOT EXISTS rwa_settings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    key TEXT NOT NULL,
    value TEXT,
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(company_id, key)
);

-- Per-recipient delivery log of broadcasts
CREATE TABLE IF NOT EXISTS rwa_broadcast_recipients (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    broadcast_id INTEGER NOT NULL REFERENCES rwa_broadcasts(id) ON DELETE CASCADE,
    owner_id INTEGER REFERENCES rwa_owners(id),
    flat_id INTEGER REFERENCES rwa_flats(id),
    channel TEXT NOT NULL,
    address TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'PENDING',
    error TEXT,
    attempted_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_bcast_recipients ON rwa_broadcast_recipients(broadcast_id);

-- Visitor passes
CREATE TABLE IF NOT EXISTS rwa_visitor_passes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    flat_id INTEGER REFERENCES rwa_flats(id),
    visitor_name TEXT NOT NULL,
    visitor_phone TEXT,
    vehicle_no TEXT,
    purpose TEXT,
    expected_at TEXT,
    valid_until TEXT,
    entry_time TEXT,
    exit_time TEXT,
    pass_code TEXT,
    issued_by TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_visitor_passes_company ON rwa_visitor_passes(company_id, entry_time);

-- Maintenance invoices and proforma demands
CREATE TABLE IF NOT EXISTS rwa_invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    flat_id INTEGER NOT NULL REFERENCES rwa_flats(id),
    invoice_number TEXT NOT NULL,
    invoice_date TEXT NOT NULL,
    period_from TEXT,
    period_to TEXT,
    amount REAL NOT NULL DEFAULT 0,
    narration TEXT,
    status TEXT NOT NULL DEFAULT 'GENERATED',
    sent_at TEXT,
    sent_to TEXT,
    error TEXT,
    schedule_id INTEGER REFERENCES rwa_billing_schedules(id),
    source TEXT DEFAULT 'MANUAL',
    voucher_id INTEGER,
    doc_type TEXT DEFAULT 'TAX_INVOICE',
    lifecycle TEXT DEFAULT 'BOOKED',
    settled_amount REAL,
    paid_amount REAL DEFAULT 0,
    tax_invoice_number TEXT,
    gst_amount REAL DEFAULT 0,
    converted_at TEXT,
    gst_exempt INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_invoices_company ON rwa_invoices(company_id, invoice_date);
CREATE INDEX IF NOT EXISTS idx_rwa_invoices_flat ON rwa_invoices(flat_id);

-- Adjustments of proforma demands
CREATE TABLE IF NOT EXISTS rwa_invoice_adjustments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    invoice_id INTEGER NOT NULL REFERENCES rwa_invoices(id),
    type TEXT NOT NULL,
    amount REAL NOT NULL DEFAULT 0,
    reason TEXT,
    status TEXT NOT NULL DEFAULT 'APPLIED',
    created_by TEXT,
    approved_by TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    decided_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_rwa_inv_adj_invoice ON rwa_invoice_adjustments(invoice_id);
CREATE INDEX IF NOT EXISTS idx_rwa_inv_adj_company ON rwa_invoice_adjustments(company_id, status);

-- Which receipt paid how much of a demand: a demand is outside the books
-- until it is paid, so its receipts wait for its tax invoice, and a cancelled
-- receipt takes what it paid off the demand.
CREATE TABLE IF NOT EXISTS rwa_demand_receipts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    invoice_id INTEGER NOT NULL REFERENCES rwa_invoices(id),
    voucher_id INTEGER NOT NULL,
    amount REAL NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_demand_receipts_invoice ON rwa_demand_receipts(invoice_id);
CREATE INDEX IF NOT EXISTS idx_rwa_demand_receipts_voucher ON rwa_demand_receipts(company_id, voucher_id);

-- Templates, billing schedule, per-flat overrides, runs and late fees
CREATE TABLE IF NOT EXISTS rwa_invoice_templates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    html TEXT NOT NULL DEFAULT '',
    is_default INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(company_id, name)
);
CREATE TABLE IF NOT EXISTS rwa_billing_schedules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL DEFAULT 'Maintenance billing',
    enabled INTEGER NOT NULL DEFAULT 0,
    frequency TEXT NOT NULL DEFAULT 'MONTHLY',
    day_of_month INTEGER NOT NULL DEFAULT 1,
    rate_per_sqft REAL,
    area_basis TEXT DEFAULT 'BUILTUP',
    default_amount REAL NOT NULL DEFAULT 0,
    default_narration TEXT DEFAULT 'Maintenance charges',
    gst_rate REAL NOT NULL DEFAULT 0,
    template_id INTEGER REFERENCES rwa_invoice_templates(id),
    anchor_period TEXT,
    last_run_period TEXT,
    last_run_at TEXT,
    late_fee_enabled INTEGER DEFAULT 0,
    late_fee_type TEXT DEFAULT 'FLAT',
    late_fee_value REAL DEFAULT 0,
    late_fee_grace_days INTEGER DEFAULT 0,
    late_fee_min_dues REAL DEFAULT 0,
    late_fee_narration TEXT,
    billing_basis TEXT NOT NULL DEFAULT 'ACCRUAL',
    waiver_requires_approval INTEGER NOT NULL DEFAULT 0,
    waiver_cap_amount REAL NOT NULL DEFAULT 0,
    gst_exempt_enabled INTEGER NOT NULL DEFAULT 0,
    gst_exempt_threshold REAL NOT NULL DEFAULT 7500,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_billing_sched_company ON rwa_billing_schedules(company_id);
CREATE TABLE IF NOT EXISTS rwa_flat_billing (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    flat_id INTEGER NOT NULL REFERENCES rwa_flats(id),
    amount REAL,
    template_id INTEGER REFERENCES rwa_invoice_templates(id),
    narration TEXT,
    exclude INTEGER NOT NULL DEFAULT 0,
    UNIQUE(flat_id)
);
CREATE INDEX IF NOT EXISTS idx_rwa_flat_billing_company ON rwa_flat_billing(company_id);
CREATE TABLE IF NOT EXISTS rwa_billing_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    schedule_id INTEGER REFERENCES rwa_billing_schedules(id),
    period TEXT NOT NULL,
    ran_at TEXT NOT NULL DEFAULT (datetime('now')),
    invoices_created INTEGER NOT NULL DEFAULT 0,
    vouchers_posted INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'OK',
    message TEXT,
    kind TEXT NOT NULL DEFAULT 'BILLING'
);
CREATE INDEX IF NOT EXISTS idx_rwa_billing_runs_company ON rwa_billing_runs(company_id, period);
CREATE TABLE IF NOT EXISTS rwa_late_fees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    flat_id INTEGER NOT NULL REFERENCES rwa_flats(id),
    period TEXT NOT NULL,
    amount REAL NOT NULL DEFAULT 0,
    outstanding_at_assessment REAL,
    voucher_id INTEGER,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(company_id, flat_id, period)
);
CREATE INDEX IF NOT EXISTS idx_rwa_late_fees_company ON rwa_late_fees(company_id, period);

-- Residents' profile change requests from the portal
CREATE TABLE IF NOT EXISTS rwa_profile_change_requests (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    cloud_id INTEGER NOT NULL,
    resident_cloud_id INTEGER,
    owner_id INTEGER REFERENCES rwa_owners(id),
    name TEXT,
    primary_phone TEXT,
    email TEXT,
    share_phone INTEGER DEFAULT 0,
    share_email INTEGER DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'PENDING',
    requested_at TEXT,
    resolved_at TEXT,
    pushed_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_rwa_pcr_cloud ON rwa_profile_change_requests(company_id, cloud_id);
CREATE INDEX IF NOT EXISTS idx_rwa_pcr_status ON rwa_profile_change_requests(company_id, status);

-- Residents' self-claims from the portal that were dealt with: applied once,
-- refused, or waiting for the committee's review
CREATE TABLE IF NOT EXISTS rwa_cloud_claims (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    claim_id INTEGER NOT NULL,
    outcome TEXT NOT NULL,
    owner_id INTEGER REFERENCES rwa_owners(id),
    flat_id INTEGER,
    role TEXT,
    name TEXT,
    phone TEXT,
    email TEXT,
    relation TEXT,
    reason TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(company_id, claim_id)
);

-- Facilities, assets, documents, vendors and payment reminders
CREATE TABLE IF NOT EXISTS rwa_facilities (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    description TEXT,
    capacity INTEGER,
    booking_fee REAL DEFAULT 0,
    deposit REAL DEFAULT 0,
    max_hours REAL,
    requires_approval INTEGER DEFAULT 0,
    open_time TEXT,
    close_time TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    UNIQUE(company_id, name)
);
CREATE INDEX IF NOT EXISTS idx_rwa_facilities_company ON rwa_facilities(company_id, active);
CREATE TABLE IF NOT EXISTS rwa_facility_bookings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    facility_id INTEGER NOT NULL REFERENCES rwa_facilities(id),
    flat_id INTEGER REFERENCES rwa_flats(id),
    booking_date TEXT NOT NULL,
    start_time TEXT NOT NULL,
    end_time TEXT NOT NULL,
    purpose TEXT,
    status TEXT NOT NULL DEFAULT 'CONFIRMED',
    notes TEXT,
    booked_by TEXT,
    fee_charged REAL DEFAULT 0,
    deposit_collected REAL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_facility_bookings_lookup ON rwa_facility_bookings(company_id, facility_id, booking_date);
CREATE TABLE IF NOT EXISTS rwa_assets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    category TEXT,
    make TEXT,
    model TEXT,
    serial_no TEXT,
    location TEXT,
    purchase_date TEXT,
    purchase_cost REAL DEFAULT 0,
    warranty_until TEXT,
    supplier_name TEXT,
    status TEXT DEFAULT 'ACTIVE',
    notes TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_assets_company ON rwa_assets(company_id, active);
CREATE TABLE IF NOT EXISTS rwa_asset_amcs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    asset_id INTEGER NOT NULL REFERENCES rwa_assets(id),
    vendor_name TEXT,
    vendor_contact TEXT,
    contract_ref TEXT,
    start_date TEXT,
    end_date TEXT,
    amc_cost REAL DEFAULT 0,
    coverage TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_asset_amcs_asset ON rwa_asset_amcs(company_id, asset_id);
CREATE INDEX IF NOT EXISTS idx_rwa_asset_amcs_enddate ON rwa_asset_amcs(company_id, end_date);
CREATE TABLE IF NOT EXISTS rwa_documents (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    title TEXT NOT NULL,
    category TEXT,
    original_name TEXT,
    stored_name TEXT,
    file_size INTEGER DEFAULT 0,
    file_ext TEXT,
    related_to TEXT,
    notes TEXT,
    uploaded_by TEXT,
    uploaded_at TEXT NOT NULL DEFAULT (datetime('now')),
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_documents_category ON rwa_documents(company_id, category);
CREATE TABLE IF NOT EXISTS rwa_vendors (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    service_category TEXT,
    contact_person TEXT,
    phone TEXT,
    alternate_phone TEXT,
    email TEXT,
    address TEXT,
    gstin TEXT,
    pan TEXT,
    bank_account_no TEXT,
    bank_ifsc TEXT,
    bank_account_holder TEXT,
    rating INTEGER,
    notes TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_vendors_company ON rwa_vendors(company_id, active);
CREATE INDEX IF NOT EXISTS idx_rwa_vendors_category ON rwa_vendors(company_id, service_category);
CREATE TABLE IF NOT EXISTS rwa_payment_reminders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    flat_id INTEGER NOT NULL REFERENCES rwa_flats(id),
    channel TEXT DEFAULT 'WHATSAPP',
    phone TEXT,
    amount REAL,
    message TEXT,
    status TEXT DEFAULT 'PENDING',
    provider_message_id TEXT,
    error TEXT,
    sent_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_rwa_payment_reminders_company ON rwa_payment_reminders(company_id, sent_at);
)SQL";

// Columns that older files may lack, added in this order. Three of them
// (rwa_flat_owners.family_relation, rwa_visitor_passes.cloud_id and .origin)
// exist only here, so every file gets them from the additive pass; a few carry
// a looser declaration than the CREATE statement, which upgraded files keep.
const AdditiveColumn RWA_ADDITIVE_COLUMNS[] = {
    {"rwa_flats", "flat_type", "TEXT"},
    {"rwa_flats", "built_up_area_sqft", "REAL"},
    {"rwa_flats", "parking_count", "INTEGER DEFAULT 0"},
    {"rwa_flats", "storage_no", "TEXT"},
    {"rwa_flats", "occupation_status", "TEXT DEFAULT 'OWNER_OCCUPIED'"},
    {"rwa_flats", "primary_owner_id", "INTEGER REFERENCES rwa_owners(id)"},
    {"rwa_flats", "primary_tenant_id", "INTEGER REFERENCES rwa_owners(id)"},
    {"rwa_flats", "bill_payer", "TEXT DEFAULT 'OWNER'"},
    {"rwa_flats", "sale_deed_date", "TEXT"},
    {"rwa_flats", "possession_date", "TEXT"},
    {"rwa_owners", "pan", "TEXT"},
    {"rwa_owners", "aadhaar_last4", "TEXT"},
    {"rwa_owners", "correspondence_address", "TEXT"},
    {"rwa_owners", "is_resident", "INTEGER DEFAULT 1"},
    {"rwa_owners", "preferred_payment_mode", "TEXT"},
    {"rwa_owners", "upi_id", "TEXT"},
    {"rwa_owners", "bank_account_no", "TEXT"},
    {"rwa_owners", "bank_ifsc", "TEXT"},
    {"rwa_owners", "bank_account_holder_name", "TEXT"},
    {"rwa_owners", "nach_mandate_ref", "TEXT"},
    {"rwa_flat_owners", "tenancy_from", "TEXT"},
    {"rwa_flat_owners", "tenancy_to", "TEXT"},
    {"rwa_flat_owners", "police_verification_ref", "TEXT"},
    {"rwa_flat_owners", "police_verification_date", "TEXT"},
    {"rwa_flat_owners", "monthly_rent", "REAL"},
    {"rwa_flat_owners", "security_deposit", "REAL"},
    {"rwa_flat_owners", "lease_doc_path", "TEXT"},
    {"rwa_flat_owners", "family_relation", "TEXT"},
    {"rwa_complaints", "cloud_id", "INTEGER"},
    {"rwa_visitor_passes", "cloud_id", "INTEGER"},
    {"rwa_visitor_passes", "origin", "TEXT DEFAULT 'DESKTOP'"},
    {"rwa_invoices", "schedule_id", "INTEGER"},
    {"rwa_invoices", "source", "TEXT DEFAULT 'MANUAL'"},
    {"rwa_invoices", "voucher_id", "INTEGER"},
    {"rwa_billing_schedules", "late_fee_enabled", "INTEGER DEFAULT 0"},
    {"rwa_billing_schedules", "late_fee_type", "TEXT DEFAULT 'FLAT'"},
    {"rwa_billing_schedules", "late_fee_value", "REAL DEFAULT 0"},
    {"rwa_billing_schedules", "late_fee_grace_days", "INTEGER DEFAULT 0"},
    {"rwa_billing_schedules", "late_fee_min_dues", "REAL DEFAULT 0"},
    {"rwa_billing_schedules", "late_fee_narration", "TEXT"},
    {"rwa_billing_runs", "kind", "TEXT DEFAULT 'BILLING'"},
    {"rwa_billing_schedules", "billing_basis", "TEXT DEFAULT 'ACCRUAL'"},
    {"rwa_invoices", "doc_type", "TEXT DEFAULT 'TAX_INVOICE'"},
    {"rwa_invoices", "lifecycle", "TEXT DEFAULT 'BOOKED'"},
    {"rwa_invoices", "settled_amount", "REAL"},
    {"rwa_invoices", "paid_amount", "REAL DEFAULT 0"},
    {"rwa_invoices", "tax_invoice_number", "TEXT"},
    {"rwa_invoices", "gst_amount", "REAL DEFAULT 0"},
    {"rwa_invoices", "converted_at", "TEXT"},
    {"rwa_billing_schedules", "waiver_requires_approval", "INTEGER NOT NULL DEFAULT 0"},
    {"rwa_billing_schedules", "waiver_cap_amount", "REAL NOT NULL DEFAULT 0"},
    // Files from before the housing-society exemption keep billing as they did.
    {"rwa_billing_schedules", "gst_exempt_enabled", "INTEGER NOT NULL DEFAULT 0"},
    {"rwa_billing_schedules", "gst_exempt_threshold", "REAL NOT NULL DEFAULT 7500"},
    {"rwa_invoices", "gst_exempt", "INTEGER NOT NULL DEFAULT 0"},
};
const int RWA_ADDITIVE_COLUMN_COUNT = int(sizeof(RWA_ADDITIVE_COLUMNS) / sizeof(RWA_ADDITIVE_COLUMNS[0]));

namespace {

// Unique indexes added to existing tables. The UNIQUE(poll_id, flat_id,
// owner_id) key lets a flat (or a person) vote twice when the other column is
// empty, since SQLite treats NULLs as distinct; two partial indexes close that
// gap. Invoice and demand numbers are unique per company, and so is a complaint
// or visitor pass pulled from the portal (by its portal id), and a visitor
// pass's code (the gatekeeper checks it). A file that already
// holds such duplicates keeps working without the index rather than failing
// to open.
struct UniqueGuard {
    const char* index;
    const char* create;
    const char* duplicates;
};

const UniqueGuard UNIQUE_GUARDS[] = {
    {"idx_rwa_poll_votes_flat_once",
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_rwa_poll_votes_flat_once "
     "ON rwa_poll_votes(poll_id, flat_id) WHERE owner_id IS NULL",
     "SELECT 1 FROM rwa_poll_votes WHERE owner_id IS NULL AND flat_id IS NOT NULL "
     "GROUP BY poll_id, flat_id HAVING COUNT(*) > 1 LIMIT 1"},
    {"idx_rwa_poll_votes_owner_once",
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_rwa_poll_votes_owner_once "
     "ON rwa_poll_votes(poll_id, owner_id) WHERE flat_id IS NULL",
     "SELECT 1 FROM rwa_poll_votes WHERE flat_id IS NULL AND owner_id IS NOT NULL "
     "GROUP BY poll_id, owner_id HAVING COUNT(*) > 1 LIMIT 1"},
    {"idx_rwa_invoices_number_once",
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_rwa_invoices_number_once ON rwa_invoices(company_id, invoice_number)",
     "SELECT 1 FROM rwa_invoices GROUP BY company_id, invoice_number HAVING COUNT(*) > 1 LIMIT 1"},
    {"idx_rwa_complaints_cloud_once",
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_rwa_complaints_cloud_once ON rwa_complaints(company_id, cloud_id)",
     "SELECT 1 FROM rwa_complaints WHERE cloud_id IS NOT NULL GROUP BY company_id, cloud_id HAVING COUNT(*) > 1 LIMIT 1"},
    {"idx_rwa_visitor_passes_cloud_once",
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_rwa_visitor_passes_cloud_once ON rwa_visitor_passes(company_id, cloud_id)",
     "SELECT 1 FROM rwa_visitor_passes WHERE cloud_id IS NOT NULL GROUP BY company_id, cloud_id HAVING COUNT(*) > 1 "
     "LIMIT 1"},
    {"idx_rwa_invoices_tax_number_once",
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_rwa_invoices_tax_number_once "
     "ON rwa_invoices(company_id, tax_invoice_number)",
     "SELECT 1 FROM rwa_invoices WHERE tax_invoice_number IS NOT NULL "
     "GROUP BY company_id, tax_invoice_number HAVING COUNT(*) > 1 LIMIT 1"},
    {"idx_rwa_visitor_passes_code_once",
     "CREATE UNIQUE INDEX IF NOT EXISTS idx_rwa_visitor_passes_code_once ON rwa_visitor_passes(company_id, pass_code) "
     "WHERE pass_code IS NOT NULL AND pass_code <> ''",
     "SELECT 1 FROM rwa_visitor_passes WHERE pass_code IS NOT NULL AND pass_code <> '' "
     "GROUP BY company_id, pass_code HAVING COUNT(*) > 1 LIMIT 1"},
};

void apply_unique_guards(Connection& conn)
{
    for (const UniqueGuard& g : UNIQUE_GUARDS) {
        const QString name = QString::fromLatin1(g.index);
        const bool exists = conn.execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?"),
                                         {name})
                                .fetchone()
                                .has_value();
        if (exists)
            continue;
        if (conn.execute(QString::fromLatin1(g.duplicates)).fetchone()) {
            qWarning("rwa schema: repeated values already stored; %s not created", g.index);
            continue;
        }
        conn.execute(QString::fromLatin1(g.create));
    }
}

// Books written before bills under the housing-society exemption were stored
// as exempt supplies: the income lines of those bills' sales vouchers (tax
// invoices billed, demands converted) take the mark, once per company.
void mark_exempt_bills_once(Connection& conn)
{
    const QString done_key = QStringLiteral("gst_exempt_supplies_marked");
    for (const Row& c : conn.execute(QStringLiteral("SELECT id FROM companies WHERE id NOT IN "
                                                    "(SELECT company_id FROM rwa_settings WHERE key = ?)"),
                                     {done_key})
                            .rows()) {
        const qint64 company = c[0].toLongLong();
        const int marked =
            conn.execute(QStringLiteral("UPDATE voucher_lines SET tax_type = ? WHERE is_tax_line = 0 AND tax_type IS NULL "
                                        "AND cr_amount > 0 AND voucher_id IN (SELECT i.voucher_id FROM rwa_invoices i "
                                        "JOIN vouchers v ON v.id = i.voucher_id WHERE i.company_id = ? "
                                        "AND i.gst_exempt = 1 AND v.voucher_type = 'SALES') "
                                        "AND ledger_id IN (SELECT l.id FROM ledgers l JOIN account_groups g "
                                        "ON g.id = l.group_id WHERE l.company_id = ? AND g.nature = 'INCOME')"),
                         {GSTEngine::EXEMPT_SUPPLY, company, company})
                .rowcount();
        conn.execute(QStringLiteral("INSERT INTO rwa_settings (company_id, key, value) VALUES (?, ?, ?)"),
                     {company, done_key, QString::number(marked)});
        if (marked > 0)
            qInfo("rwa schema: %d sales line(s) of bills under the GST exemption marked exempt supplies", marked);
    }
    conn.commit();
}

} // namespace

void apply_rwa_schema(Connection& conn)
{
    conn.executescript(QString::fromUtf8(RWA_SCHEMA));
    conn.commit();
    add_missing_columns(conn, RWA_ADDITIVE_COLUMNS, RWA_ADDITIVE_COLUMN_COUNT);
    apply_unique_guards(conn);
    // The flats' dues read every open demand with these columns: a few
    // thousand proforma rows from this index alone, instead of every invoice
    // of the society's years from the table.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_proforma_dues ON rwa_invoices(company_id, "
                                "invoice_date, flat_id, lifecycle, converted_at, settled_amount, amount, paid_amount, "
                                "doc_type) WHERE doc_type = 'PROFORMA'"));
    // The dues register, its aging and the collection read the demands of one
    // lifecycle (open, or converted in a period): a township's thousands
    // from this index, instead of every invoice of its years.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_lifecycle ON rwa_invoices(company_id, "
                                "lifecycle, converted_at)"));
    // A billing run (and its preview) passes the flats already billed for
    // the period: the period's rows, not the society's years.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_period ON rwa_invoices(company_id, "
                                "period_from, period_to)"));
    conn.commit();
    mark_exempt_bills_once(conn);
}

void apply_rwa_schema(const Database& db) { apply_rwa_schema(db.connect()); }

void install_rwa_schema()
{
    Database::register_schema_step(QStringLiteral("rwa_schema"),
                                   [](Connection& conn) { apply_rwa_schema(conn); });
}
