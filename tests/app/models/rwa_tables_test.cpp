/*
 * Holds the table descriptions to what the society's schema was before them. The first test builds
 * one file from a frozen copy of the earlier script, another through the set-up alone, and
 * compares what SQLite stores for each. The second compares the additive column lists without
 * opening a file. The last writes a row of made-up values for each of sixteen described records,
 * reads it back through the description's own select list and reader, and compares the result. The
 * script and the column list here are the yardstick, so a deliberate change to the schema has to
 * be settled against them.
 */
#include "app/models/rwa_schema.h"
#include "app/models/rwa_tables.h"
#include "core/platform/database.h"
#include "core/platform/schema.h"
#include "tests/support/test_env.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <variant>

using table_description::SocietyTable;
using table_description::TableShape;

namespace {

// The society schema as the script wrote it before the tables were described
// one by one: a file made by it is what every older file holds.
const char* const SCRIPT_BEFORE_DESCRIPTIONS = R"SQL(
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

// The columns older files were brought up to date with, in the order they were added.
const AdditiveColumn COLUMNS_ADDED_BEFORE_DESCRIPTIONS[] = {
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
    {"rwa_billing_schedules", "gst_exempt_enabled", "INTEGER NOT NULL DEFAULT 0"},
    {"rwa_billing_schedules", "gst_exempt_threshold", "REAL NOT NULL DEFAULT 7500"},
    {"rwa_invoices", "gst_exempt", "INTEGER NOT NULL DEFAULT 0"},
};

// What SQLite keeps of the society's schema: each object's text, and each
// table's columns as it reads them.
QStringList stored_schema(const Database& db)
{
    // One flat list in the order type, then name, so the indexes come first and each table's text
    // is followed by its columns. Two files with the same schema therefore yield the same entries
    // in the same order, however their objects were created.
    QStringList out;
    // The filter is on tbl_name, so an index is found through its table whatever its own name is,
    // and the ones SQLite makes for UNIQUE clauses are taken in too. In LIKE the underscore stands
    // for any one character, so the pattern asks for rwa, one more character and anything after
    // it. SQLite keeps the body of a CREATE as it was typed, spaces and line breaks included, so
    // the descriptions have to lay out their text just as the script did.
    for (const Row& r : db.execute(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                                  "WHERE tbl_name LIKE 'rwa_%' ORDER BY type, name"))
                            .rows()) {
        out << r.text(u"type") + QLatin1Char(' ') + r.text(u"name") + QLatin1Char(' ') + r.text(u"tbl_name") + QLatin1Char('\n')
                   + r.text(u"sql");
        // The columns are listed apart from the text because ADD COLUMN edits the stored text, and
        // this shows how SQLite reads the outcome. In rwa_flats, parking_count gives 9
        // parking_count INTEGER 0 0 0: position 9, its type, NULL allowed, default 0, not in the
        // primary key. A column without a default gets a marker in that place, so it cannot be
        // confused with a default text. Passing all six values to one arg call fills them in a
        // single pass, so a percent sign in a default is not taken for a placeholder.
        if (r.text(u"type") == QLatin1String("table"))
            for (const Row& c : db.execute(QStringLiteral("PRAGMA table_info(%1)").arg(r.text(u"name"))).rows())
                out << QStringLiteral("  %1 %2 %3 %4 %5 %6")
                           .arg(c.text(u"cid"), c.text(u"name"), c.text(u"type"), c.text(u"notnull"),
                                c.value(u"dflt_value").isNull() ? QStringLiteral("<none>") : c.text(u"dflt_value"),
                                c.text(u"pk"));
    }
    return out;
}

class RwaTables : public TempEnvTest {
protected:
    void SetUp() override { install_rwa_schema(); }
};

} // namespace

// Compares a file that the earlier script made, then finished by the current set-up, with one the
// set-up made from nothing. The set-up keeps the text of tables it finds already there, so any
// difference between a described table and the script's, down to the spacing, shows up here.
TEST_F(RwaTables, NewFileStoresTheSchemaTheScriptStored)
{
    const QString before_path = env.path(QStringLiteral("before.db"));
    {
        // The steps run on a bare Connection, which leaves the registered set-up out, and their
        // order matters: the script's tables refer to companies and ledgers, which come from the
        // engine's schema, and the column pass needs the tables that it extends. The block ends
        // the connection before the same path is opened as a Database.
        Connection c(before_path);
        apply_engine_schema(c);
        c.executescript(QString::fromUtf8(SCRIPT_BEFORE_DESCRIPTIONS));
        c.commit();
        // All but three of the listed columns are declared by the script already. The pass adds
        // only family_relation to rwa_flat_owners, and cloud_id and origin to rwa_visitor_passes.
        // SQLite writes them into the stored text of those tables, and the new file's text has to
        // match that as well.
        add_missing_columns(c, COLUMNS_ADDED_BEFORE_DESCRIPTIONS, int(std::size(COLUMNS_ADDED_BEFORE_DESCRIPTIONS)));
        c.commit();
    }
    // The script knows neither rwa_gst_replacements nor the indexes ending in _once, so those come
    // from the set-up that runs on this file. It also makes idx_rwa_invoices_flat, which the
    // schema tests do not expect in a new file; the comparison below holds only once the set-up
    // has removed it.
    Database before = Database::at_path(before_path); // the rest of the set-up, on a file made as before
    Database fresh(QStringLiteral("fresh"));

    const QStringList want = stored_schema(before);
    // Two empty lists would match, so this makes sure that there was something to compare. With
    // the counts expected of a new file, 31 tables, their 395 columns and 48 named indexes alone
    // come to 474 entries, well over the limit.
    ASSERT_GT(want.size(), 300);
    // Compared as one std::string each: on a mismatch GoogleTest prints a line-by-line difference
    // of texts like these, which is far easier to read than two long lists.
    EXPECT_EQ(stored_schema(fresh).join(QLatin1Char('\n')).toStdString(), want.join(QLatin1Char('\n')).toStdString());
}

// What counts is the declaration as well as the name, because ADD COLUMN gives an older file
// exactly what the list says: is_resident is INTEGER DEFAULT 1 there, without the NOT NULL of a
// new file, and copying the CREATE's wording would change what upgraded files accept.
TEST_F(RwaTables, OlderFilesGainTheColumnsTheyGainedBefore)
{
    QStringList before, now;
    // An entry reads rwa_flats.parking_count INTEGER DEFAULT 0. The dot matters, since the sort
    // below cuts the table's name off in front of it.
    for (const AdditiveColumn& a : COLUMNS_ADDED_BEFORE_DESCRIPTIONS)
        before << QStringLiteral("%1.%2 %3").arg(QLatin1String(a.table), QLatin1String(a.column), QLatin1String(a.declaration));
    for (const AdditiveColumn& a : rwa_additive_columns())
        now << QStringLiteral("%1.%2 %3").arg(QLatin1String(a.table), QLatin1String(a.column), QLatin1String(a.declaration));
    // Within a table the order is the file's column order; across tables it never mattered.
    const auto by_table = [](const QString& x, const QString& y) { return x.section(QLatin1Char('.'), 0, 0) < y.section(QLatin1Char('.'), 0, 0); };
    // A stable sort is needed: the comparison calls entries of one table equal, and a plain sort
    // could shuffle them and hide or invent a change of order. In the earlier list
    // rwa_billing_runs.kind stands between late_fee_narration and billing_basis of
    // rwa_billing_schedules; sorted, it goes ahead of all of that table's columns, while those
    // keep their own sequence.
    std::stable_sort(before.begin(), before.end(), by_table);
    std::stable_sort(now.begin(), now.end(), by_table);
    EXPECT_EQ(now.join(QLatin1Char('\n')).toStdString(), before.join(QLatin1Char('\n')).toStdString());
}

namespace {

// A value for every column the table reads into a member, each unlike the
// others, so a column read into another column's member shows.
template <class Record>
QVariantMap distinct_values(const SocietyTable<Record>& table)
{
    // Keyed by column name, and a QVariantMap keeps its keys sorted; round_trip relies on that
    // order when it pairs names with values.
    QVariantMap out;
    int n = 0;
    for (const auto& f : table.fields()) {
        ++n;
        // f.member holds one of several kinds of target, and visit compiles this lambda for each
        // of them. That is why the tests are if constexpr: a branch that cannot work for a given
        // type is dropped for it instead of failing to compile.
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                // Only a pointer to a data member can be given a value here. A field whose member
                // is of another kind is left out of the map and so is not compared; round_trip
                // fills its column in if the table insists on a value.
                if constexpr (std::is_member_object_pointer_v<M>) {
                    using V = std::decay_t<decltype(std::declval<Record&>().*member)>;
                    // The value follows the member's type so that it comes back unchanged. A fifth
                    // field would get the column's name with #5 as text, 1 as a bool, 1005.25 as a
                    // real or 705 as a whole number. A bool has just 0 and 1 to choose from and
                    // takes them by even and odd place. The quarter is exact in binary, so reals
                    // can be compared as they are, and it shows if a real passes through an
                    // integer on the way. Optional members get a value as well.
                    if constexpr (std::is_same_v<V, QString> || std::is_same_v<V, std::optional<QString>>)
                        out.insert(f.column, QStringLiteral("%1 #%2").arg(f.column).arg(n));
                    else if constexpr (std::is_same_v<V, bool>)
                        out.insert(f.column, qint64(n % 2));
                    else if constexpr (std::is_same_v<V, double> || std::is_same_v<V, std::optional<double>>)
                        out.insert(f.column, 1000.25 + n);
                    else
                        out.insert(f.column, qint64(700 + n));
                }
            },
            f.member);
    }
    return out;
}

// Puts a map into comparable text, one line per column in key order, such as active=1 qlonglong.
// The type name is part of it, because QVariant converts between numbers when it compares, and 1
// as a real would then equal 1 as an integer.
std::string shown_values(const QVariantMap& values)
{
    QStringList out;
    for (auto it = values.begin(); it != values.end(); ++it)
        out << it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(' ') + QLatin1String(it.value().typeName());
    return out.join(QLatin1Char('\n')).toStdString();
}

// The records are of different types, so their tables cannot share an array as they are. This
// keeps what the loop needs from each: the description without its record type, and a function
// that has the type built in.
struct RoundTrip {
    const TableShape* table;
    // The record's stored values; the same values read back and stored again.
    std::function<std::pair<QVariantMap, QVariantMap>(Connection&)> run;
};

// Writes a row of distinct values, reads it back through the select list and
// the reader, and gives what was written and what the record then holds.
template <class Record>
RoundTrip round_trip(const SocietyTable<Record>& table)
{
    // The case keeps a pointer and a reference to the table, and the lambda runs only after this
    // function has returned. The caller therefore has to pass a description that lives on; a
    // temporary would be gone by then.
    return {&table, [&table](Connection& db) {
                const QVariantMap values = distinct_values(table);
                // A copy, so that values stays the list of what the record can hold. The fillers
                // added below go into the row but must not enter the comparison, as the record
                // read back has no place for them.
                QVariantMap row_values = values; // and a value for a required column no member holds
                // Looks for columns that an INSERT may not leave out: NOT NULL, no default and no
                // value yet. password_hash of rwa_users is declared like that, and the select list
                // does not carry it. The filler is text even where the column is declared as
                // INTEGER, which SQLite accepts in an ordinary table. id is no such case: for an
                // INTEGER PRIMARY KEY declared this way table_info reports notnull as 0, so its
                // value has to come from the record.
                for (const Row& c : db.execute(QStringLiteral("PRAGMA table_info(%1)").arg(table.name())).rows())
                    if (c.integer(u"notnull") && c.is_null(u"dflt_value") && !values.contains(c.text(u"name")))
                        row_values.insert(c.text(u"name"), QStringLiteral("kept apart"));
                // keys() and the values() passed to the insert both follow the map's key order, so
                // the nth name meets the nth value.
                const QStringList columns = row_values.keys();
                // One question mark per column, so three columns give VALUES (?, ?, ?). The names
                // are put into the text since they cannot be bound; the values are bound and keep
                // their types.
                db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table.name(), columns.join(QStringLiteral(", ")),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                           row_values.values());
                // Selects by the id that was written, under the alias t, so the form of the select
                // list that takes an alias is tried here; the plain form is checked in the test
                // itself.
                const std::optional<Row> row =
                    db.execute(QStringLiteral("SELECT %1 FROM %2 t WHERE t.id = ?").arg(table.select_list(u"t"), table.name()),
                               {values.value(QStringLiteral("id"))})
                        .fetchone();
                // read() makes a record of the row and values_of() turns the record back into
                // column values, so a slip in either direction shows. No row gives an empty map,
                // which fails the comparison with every column missing instead of reading an empty
                // optional.
                QVariantMap read = row ? table.values_of(table.read(*row)) : QVariantMap();
                // The whole numbers were written as 64-bit integers and shown_values prints the
                // type, so a member of type int would differ by name alone; widening it leaves
                // only the value to differ. The loop takes references, as it changes the map in
                // place.
                for (QVariant& v : read) // bools come back as 0 or 1, numbers as their type
                    if (v.typeId() == QMetaType::Int)
                        v = v.toLongLong();
                return std::pair{values, read};
            }};
}

} // namespace

// Checks two promises for each description: the select list names the file's columns in the file's
// order, and a row survives select list, reader and values_of without a value changing place.
// Reading a column into its neighbour's member gives, say, 706 where 705 was written.
TEST_F(RwaTables, SelectListAndReaderRoundTripEveryDescribedRecord)
{
    Connection db(env.path(QStringLiteral("round_trip.db")));
    apply_engine_schema(db);
    apply_rwa_schema(db);
    db.execute(QStringLiteral("PRAGMA foreign_keys=OFF")); // the records hold made-up ids
    // Each case writes one row to a table of its own, so the ids cannot clash and the order is
    // free. A record described later is covered only once it is added to this array.
    const RoundTrip cases[] = {
        round_trip(rwa_tables::flats()),          round_trip(rwa_tables::owners()),
        round_trip(rwa_tables::notices()),        round_trip(rwa_tables::complaints()),
        round_trip(rwa_tables::polls()),          round_trip(rwa_tables::broadcasts()),
        round_trip(rwa_tables::visitor_passes()), round_trip(rwa_tables::facilities()),
        round_trip(rwa_tables::facility_bookings()), round_trip(rwa_tables::assets()),
        round_trip(rwa_tables::asset_amcs()),     round_trip(rwa_tables::documents()),
        round_trip(rwa_tables::vendors()),        round_trip(rwa_tables::users()),
        round_trip(rwa_tables::invoices()),       round_trip(rwa_tables::billing_runs()),
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.table->name().toStdString());
        // The select list is every column the file holds, in its order, but a user's password.
        QStringList stored;
        // table_info lists the columns in the file's order, so both a changed order and a column
        // missing from the description fail the comparison. The test on the name runs for every
        // table but changes the list only where a password_hash column exists.
        for (const Row& r : db.execute(QStringLiteral("PRAGMA table_info(%1)").arg(c.table->name())).rows())
            if (r.text(u"name") != QLatin1String("password_hash"))
                stored << r.text(u"name");
        EXPECT_EQ(c.table->select_list(), stored.join(QStringLiteral(", ")));

        // Runs the insert as well as the read, so calling it a second time for the same case would
        // break on the id already in the table.
        const auto [written, read] = c.run(db);
        EXPECT_EQ(shown_values(read), shown_values(written));
    }
}
