/*
 * Builds the society's table descriptions that rwa_schema.cpp turns into SQL and that tie columns
 * to record members. A table's function keeps its description in a function-local static, built on
 * the first call (which C++ guards against two threads), so the pointers all_rwa_tables() collects
 * stay valid for the process. That list, not the order of functions here, sets the order of the
 * schema script. apply_rwa_schema() runs the script with its indexes first and adds missing
 * columns second, so an index declared here may name only columns that the oldest files already
 * have; others are created there, after the additive pass.
 */
#include "app/models/rwa_tables.h"

// Every society table described once, in the order the schema script makes
// them: its columns with their declarations in the file (and the one older
// files were given a later column with), the record member each column
// reads into, its keys and its indexes. This is a file format: keep the
// tables, columns and their order as they are. A new column is one line at
// the end of its table (with added_as, for the files made before it) and,
// when the record carries it, its member in rwa_tables.h.

namespace rwa_tables {

using namespace table_description;

// Flats, with the ledger each is billed through and its main owner and tenant. Both of those point
// into rwa_owners, so a tenant is a row of that table too. SQLite lets a CREATE TABLE refer to a
// table not made yet, which is why flats can come before owners in the script.
const SocietyTable<FlatRecord>& flats()
{
    using R = FlatRecord;
    // flat_no alone is unique within a company; block and tower are not part of the key. With
    // flat_no "101" stored for block A, a second "101" for block B is refused, while "A-101" and
    // "B-101" both fit. A flat with active = 0 still holds its number. In upgraded files, rows
    // older than the AS_CREATED columns read the declared defaults, such as bill_payer 'OWNER' and
    // parking_count 0, and NULL where there is none.
    static const SocietyTable<FlatRecord> table{"rwa_flats",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"flat_no", "TEXT NOT NULL", &R::flat_no},
            {"block", "TEXT", &R::block},
            {"tower", "TEXT", &R::tower},
            {"floor", "TEXT", &R::floor},
            {"flat_type", "TEXT", &R::flat_type, AS_CREATED},
            {"area_sqft", "REAL", &R::area_sqft},
            {"built_up_area_sqft", "REAL", &R::built_up_area_sqft, AS_CREATED},
            {"parking_count", "INTEGER DEFAULT 0", &R::parking_count, AS_CREATED},
            {"storage_no", "TEXT", &R::storage_no, AS_CREATED},
            {"ownership_type", "TEXT DEFAULT 'OWNED'", &R::ownership_type},
            {"occupation_status", "TEXT DEFAULT 'OWNER_OCCUPIED'", &R::occupation_status, AS_CREATED},
            {"primary_owner_id", "INTEGER REFERENCES rwa_owners(id)", &R::primary_owner_id, AS_CREATED},
            {"primary_tenant_id", "INTEGER REFERENCES rwa_owners(id)", &R::primary_tenant_id, AS_CREATED},
            {"bill_payer", "TEXT DEFAULT 'OWNER'", &R::bill_payer, AS_CREATED},
            {"sale_deed_date", "TEXT", &R::sale_deed_date, AS_CREATED},
            {"possession_date", "TEXT", &R::possession_date, AS_CREATED},
            {"ledger_id", "INTEGER REFERENCES ledgers(id)", &R::ledger_id},
            {"move_in_date", "TEXT", &R::move_in_date},
            {"notes", "TEXT", &R::notes},
            {"active", "INTEGER NOT NULL DEFAULT 1", &R::active},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {"UNIQUE(company_id, flat_no)"},
        {
            {"idx_rwa_flats_company", "company_id, active"},
            // A flat found by its ledger, as each posting to it is set against its bills.
            {"idx_rwa_flats_ledger", "company_id, ledger_id"},
        }};
    return table;
}

// People tied to flats, whatever their role: rwa_flat_owners says who is what in which flat. No
// key stops two rows with the same name or phone, so the id is what identifies a person.
const SocietyTable<OwnerRecord>& owners()
{
    using R = OwnerRecord;
    // is_resident is NOT NULL in new files but may be NULL in upgraded ones, so it has no member
    // here and its reader must take NULL as 1. A query that tests is_resident = 1 alone would drop
    // those older rows. The dates from datetime('now'), here and in the other tables, are in UTC,
    // not local time.
    static const SocietyTable<OwnerRecord> table{"rwa_owners",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"name", "TEXT NOT NULL", &R::name},
            {"primary_phone", "TEXT", &R::primary_phone},
            {"alternate_phone", "TEXT", &R::alternate_phone},
            {"email", "TEXT", &R::email},
            {"pan", "TEXT", &R::pan, AS_CREATED},
            {"aadhaar_last4", "TEXT", &R::aadhaar_last4, AS_CREATED},
            {"kyc_id_type", "TEXT", &R::kyc_id_type},
            {"kyc_id_number", "TEXT", &R::kyc_id_number},
            {"photo_path", "TEXT", &R::photo_path},
            {"correspondence_address", "TEXT", &R::correspondence_address, AS_CREATED},
            {"is_resident", "INTEGER NOT NULL DEFAULT 1", READ_APART, "INTEGER DEFAULT 1"}, // NULL (older files): resident
            {"emergency_name", "TEXT", &R::emergency_name},
            {"emergency_phone", "TEXT", &R::emergency_phone},
            {"preferred_payment_mode", "TEXT", &R::preferred_payment_mode, AS_CREATED},
            {"upi_id", "TEXT", &R::upi_id, AS_CREATED},
            {"bank_account_no", "TEXT", &R::bank_account_no, AS_CREATED},
            {"bank_ifsc", "TEXT", &R::bank_ifsc, AS_CREATED},
            {"bank_account_holder_name", "TEXT", &R::bank_account_holder_name, AS_CREATED},
            {"nach_mandate_ref", "TEXT", &R::nach_mandate_ref, AS_CREATED},
            {"notes", "TEXT", &R::notes},
            {"active", "INTEGER NOT NULL DEFAULT 1", &R::active},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {},
        {
            {"idx_rwa_owners_company", "company_id, active"},
        }};
    return table;
}

// Links between flats and people. NoRecord means that no record type is filled from this table, so
// its columns carry no member: where a later argument follows, an empty {} holds the member's
// place. There is no company_id either; the company is reached through the flat or the owner.
const SocietyTable<NoRecord>& flat_owners()
{
    // The role is part of the key, so one person can have two roles in a flat but not the same one
    // twice: (flat 12, owner 5, 'OWNER') is stored once, and (12, 5) with another role still fits.
    // When foreign keys are enforced, deleting a flat or an owner removes its links, but an owner
    // named as a flat's primary_owner_id cannot be deleted first, since that reference has no
    // cascade.
    static const SocietyTable<NoRecord> table{"rwa_flat_owners",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"flat_id", "INTEGER NOT NULL REFERENCES rwa_flats(id) ON DELETE CASCADE"},
            {"owner_id", "INTEGER NOT NULL REFERENCES rwa_owners(id) ON DELETE CASCADE"},
            {"role", "TEXT NOT NULL DEFAULT 'OWNER'"},
            {"is_primary", "INTEGER NOT NULL DEFAULT 0"},
            {"since_date", "TEXT"},
            {"tenancy_from", "TEXT", {}, AS_CREATED},
            {"tenancy_to", "TEXT", {}, AS_CREATED},
            {"police_verification_ref", "TEXT", {}, AS_CREATED},
            {"police_verification_date", "TEXT", {}, AS_CREATED},
            {"monthly_rent", "REAL", {}, AS_CREATED},
            {"security_deposit", "REAL", {}, AS_CREATED},
            {"lease_doc_path", "TEXT", {}, AS_CREATED},
            {"family_relation", ONLY_ADDED, {}, "TEXT"},
        },
        {"UNIQUE(flat_id, owner_id, role)"},
        {
            {"idx_rwa_fo_flat", "flat_id"},
            {"idx_rwa_fo_owner", "owner_id"},
        }};
    return table;
}

// The notice board, one row for a notice, kept apart from rwa_broadcasts, which has its own text
// and a log of recipients.
const SocietyTable<NoticeRecord>& notices()
{
    using R = NoticeRecord;
    // The index runs company, then pinned, then created_at: read backwards, it gives a company's
    // pinned notices first and the newest first within each group, with no sort. expires_on is not
    // in it, so leaving out expired notices is a test on the rows found. NULL there means no
    // expiry date was stored.
    static const SocietyTable<NoticeRecord> table{"rwa_notices",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"title", "TEXT NOT NULL", &R::title},
            {"body", "TEXT NOT NULL DEFAULT ''", &R::body},
            {"posted_by", "TEXT", &R::posted_by},
            {"pinned", "INTEGER NOT NULL DEFAULT 0", &R::pinned},
            {"expires_on", "TEXT", &R::expires_on},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {},
        {
            {"idx_rwa_notices_company", "company_id, pinned, created_at"},
        }};
    return table;
}

// Complaints, entered here or pulled from the portal. flat_id and raised_by_owner may both be
// NULL, so a join to flats or owners has to be an outer join to keep such rows.
const SocietyTable<ComplaintRecord>& complaints()
{
    using R = ComplaintRecord;
    // cloud_id is NULL for a complaint that did not come from the portal. The unique index on
    // (company_id, cloud_id) comes from apply_unique_guards(), not from this list, because older
    // files gain the column only after the script has run. SQLite counts NULLs as distinct, so any
    // number of local complaints pass that index.
    static const SocietyTable<ComplaintRecord> table{"rwa_complaints",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"flat_id", "INTEGER REFERENCES rwa_flats(id)", &R::flat_id},
            {"raised_by_owner", "INTEGER REFERENCES rwa_owners(id)", &R::raised_by_owner},
            {"category", "TEXT", &R::category},
            {"title", "TEXT NOT NULL", &R::title},
            {"description", "TEXT", &R::description},
            {"priority", "TEXT DEFAULT 'NORMAL'", &R::priority},
            {"status", "TEXT NOT NULL DEFAULT 'OPEN'", &R::status},
            {"assigned_to", "TEXT", &R::assigned_to},
            {"resolution_notes", "TEXT", &R::resolution_notes},
            {"raised_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::raised_at},
            {"resolved_at", "TEXT", &R::resolved_at},
            {"cloud_id", "INTEGER", &R::cloud_id, AS_CREATED},
        },
        {},
        {
            {"idx_rwa_complaints_company", "company_id, status, raised_at"},
        }};
    return table;
}

// Polls, with their options held as JSON text in the poll's own row instead of a table of options.
const SocietyTable<PollRecord>& polls()
{
    using R = PollRecord;
    // A vote stores an option_index, not the option's text, so once votes exist the options must
    // keep their order: swapping the first two would swap their counts. A new poll starts as
    // 'DRAFT' and counts one vote for a 'FLAT' unless told otherwise. With no index declared, a
    // company's polls are found by scanning the table.
    static const SocietyTable<PollRecord> table{"rwa_polls",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"title", "TEXT NOT NULL", &R::title},
            {"description", "TEXT", &R::description},
            {"options_json", "TEXT NOT NULL", &R::options_json},
            {"opens_at", "TEXT", &R::opens_at},
            {"closes_at", "TEXT", &R::closes_at},
            {"one_vote_per", "TEXT DEFAULT 'FLAT'", &R::one_vote_per},
            {"status", "TEXT NOT NULL DEFAULT 'DRAFT'", &R::status},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        }};
    return table;
}

// Votes cast in polls. A row may carry a flat, an owner or both, which is why both columns accept
// NULL; the company is known only through the poll.
const SocietyTable<NoRecord>& poll_votes()
{
    // The three-part key stops an exact repeat only when both ids are filled: (poll 3, flat 12,
    // owner 5) is refused the second time, but (3, 12, NULL) would pass again. The partial indexes
    // of apply_unique_guards() hold the rows with one id missing. Deleting a poll takes its votes
    // with it when foreign keys are enforced.
    static const SocietyTable<NoRecord> table{"rwa_poll_votes",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"poll_id", "INTEGER NOT NULL REFERENCES rwa_polls(id) ON DELETE CASCADE"},
            {"flat_id", "INTEGER REFERENCES rwa_flats(id)"},
            {"owner_id", "INTEGER REFERENCES rwa_owners(id)"},
            {"option_index", "INTEGER NOT NULL"},
            {"voted_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {"UNIQUE(poll_id, flat_id, owner_id)"}};
    return table;
}

// Messages to members, one row for a message; who it went to and how that ended is in
// rwa_broadcast_recipients.
const SocietyTable<BroadcastRecord>& broadcasts()
{
    using R = BroadcastRecord;
    // selected_flats is text in the message's own row, with no foreign key, so removing a flat
    // leaves its mention there. sent_at has no default: a row inserted without it stays NULL,
    // which tells a message not yet sent from one sent to nobody (sent_count 0).
    static const SocietyTable<BroadcastRecord> table{"rwa_broadcasts",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"subject", "TEXT NOT NULL", &R::subject},
            {"body", "TEXT NOT NULL DEFAULT ''", &R::body},
            {"channel", "TEXT DEFAULT 'NONE'", &R::channel},
            {"audience", "TEXT DEFAULT 'ALL'", &R::audience},
            {"selected_flats", "TEXT", &R::selected_flats},
            {"sent_at", "TEXT", &R::sent_at},
            {"sent_count", "INTEGER DEFAULT 0", &R::sent_count},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        }};
    return table;
}

// Per-recipient delivery log of broadcasts
const SocietyTable<NoRecord>& broadcast_recipients()
{
    // channel and address are required and have no default, so a log row states where the message
    // went even if the owner's phone or email is changed later. owner_id and flat_id may be NULL.
    // No key limits a recipient to one row, so a second attempt can be logged beside the first.
    // The rows go with their broadcast when foreign keys are enforced.
    static const SocietyTable<NoRecord> table{"rwa_broadcast_recipients",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"broadcast_id", "INTEGER NOT NULL REFERENCES rwa_broadcasts(id) ON DELETE CASCADE"},
            {"owner_id", "INTEGER REFERENCES rwa_owners(id)"},
            {"flat_id", "INTEGER REFERENCES rwa_flats(id)"},
            {"channel", "TEXT NOT NULL"},
            {"address", "TEXT NOT NULL"},
            {"status", "TEXT NOT NULL DEFAULT 'PENDING'"},
            {"error", "TEXT"},
            {"attempted_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {},
        {
            {"idx_rwa_bcast_recipients", "broadcast_id"},
        }};
    return table;
}

// Logins of a company. The same username may exist in two companies of one file, so a lookup needs
// company_id as well as the name.
const SocietyTable<UserRecord>& users()
{
    using R = UserRecord;
    // password_hash has no member, so reading a UserRecord cannot carry the hash into lists or
    // screens; code that checks a password has to select it by itself. The key compares usernames
    // by SQLite's default rule, in which case matters: "Ravi" and "ravi" are two users.
    static const SocietyTable<UserRecord> table{"rwa_users",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"username", "TEXT NOT NULL", &R::username},
            {"password_hash", "TEXT NOT NULL"}, // never read into the record
            {"role", "TEXT NOT NULL DEFAULT 'admin'", &R::role},
            {"full_name", "TEXT", &R::full_name},
            {"email", "TEXT", &R::email},
            {"active", "INTEGER NOT NULL DEFAULT 1", &R::active},
            {"last_login_at", "TEXT", &R::last_login_at},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {"UNIQUE(company_id, username)"}};
    return table;
}

// Audit trail (append-only)
const SocietyTable<NoRecord>& audit_log()
{
    // entity_id has no foreign key, since entity_type says which kind of row it means, and an
    // entry has to outlive the row it tells of. username is stored beside user_id so that an entry
    // names its user without a join, and also when user_id is NULL. AUTOINCREMENT never hands out
    // a deleted id again, so an old entity_id cannot come to point at a newer row of the same
    // table.
    static const SocietyTable<NoRecord> table{"rwa_audit_log",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"user_id", "INTEGER REFERENCES rwa_users(id)"},
            {"username", "TEXT"},
            {"action", "TEXT NOT NULL"},
            {"entity_type", "TEXT"},
            {"entity_id", "INTEGER"},
            {"summary", "TEXT"},
            {"before_json", "TEXT"},
            {"after_json", "TEXT"},
            {"at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {},
        {
            {"idx_rwa_audit_company", "company_id, at DESC"},
            {"idx_rwa_audit_entity", "company_id, entity_type, entity_id"},
        }};
    return table;
}

// Named values for a company. once_per_company() also keeps its marks here: it is the presence of
// a row, not its value, that says a step was done, so deleting 'gst_exempt_supplies_marked' makes
// that step run again the next time the schema is applied.
const SocietyTable<NoRecord>& settings()
{
    // One row for a company and key, so a changed value needs an UPDATE or an upsert; a second
    // plain INSERT fails. The default of updated_at acts on insert alone, so an UPDATE must set
    // the time itself.
    static const SocietyTable<NoRecord> table{"rwa_settings",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"key", "TEXT NOT NULL"},
            {"value", "TEXT"},
            {"updated_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {"UNIQUE(company_id, key)"}};
    return table;
}

// Visitor passes, issued here or pulled from the portal, with the times of entry and exit filled
// in on the same row.
const SocietyTable<VisitorPassRecord>& visitor_passes()
{
    using R = VisitorPassRecord;
    // cloud_id and origin come from the additive pass even in a new file, so nothing that runs
    // before it, such as an index listed here, may name them. Passes older than origin read
    // 'DESKTOP', as do inserts that leave it out. pass_code may be NULL or empty on many passes:
    // the unique index for it, made in apply_unique_guards(), covers only passes that have a code.
    static const SocietyTable<VisitorPassRecord> table{"rwa_visitor_passes",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"flat_id", "INTEGER REFERENCES rwa_flats(id)", &R::flat_id},
            {"visitor_name", "TEXT NOT NULL", &R::visitor_name},
            {"visitor_phone", "TEXT", &R::visitor_phone},
            {"vehicle_no", "TEXT", &R::vehicle_no},
            {"purpose", "TEXT", &R::purpose},
            {"expected_at", "TEXT", &R::expected_at},
            {"valid_until", "TEXT", &R::valid_until},
            {"entry_time", "TEXT", &R::entry_time},
            {"exit_time", "TEXT", &R::exit_time},
            {"pass_code", "TEXT", &R::pass_code},
            {"issued_by", "TEXT", &R::issued_by},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
            {"cloud_id", ONLY_ADDED, &R::cloud_id, "INTEGER"},
            {"origin", ONLY_ADDED, &R::origin, "TEXT DEFAULT 'DESKTOP'"},
        },
        {},
        {
            {"idx_rwa_visitor_passes_company", "company_id, entry_time"},
        }};
    return table;
}

// Things that flats can book, with the rules and charges that apply to new bookings.
const SocietyTable<FacilityRecord>& facilities()
{
    using R = FacilityRecord;
    // capacity and max_hours have no default, so NULL (not stated) can be told from 0, while
    // booking_fee and deposit start at 0. A facility with active = 0 keeps its name in the unique
    // key; another one of that name in the company is refused.
    static const SocietyTable<FacilityRecord> table{"rwa_facilities",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"name", "TEXT NOT NULL", &R::name},
            {"description", "TEXT", &R::description},
            {"capacity", "INTEGER", &R::capacity},
            {"booking_fee", "REAL DEFAULT 0", &R::booking_fee},
            {"deposit", "REAL DEFAULT 0", &R::deposit},
            {"max_hours", "REAL", &R::max_hours},
            {"requires_approval", "INTEGER DEFAULT 0", &R::requires_approval},
            {"open_time", "TEXT", &R::open_time},
            {"close_time", "TEXT", &R::close_time},
            {"active", "INTEGER NOT NULL DEFAULT 1", &R::active},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {"UNIQUE(company_id, name)"},
        {
            {"idx_rwa_facilities_company", "company_id, active"},
        }};
    return table;
}

// Bookings of facilities. The fee and deposit are stored with the booking, so changing a
// facility's charges later leaves past bookings as they were.
const SocietyTable<BookingRecord>& facility_bookings()
{
    using R = BookingRecord;
    // The lookup index finds one facility's bookings on one date, which is what a test for
    // overlapping hours has to read. The table itself accepts two bookings for the same hour, as
    // no key covers the times. flat_id may be NULL, but the facility may not, and a facility with
    // bookings cannot be deleted while foreign keys are enforced.
    static const SocietyTable<BookingRecord> table{"rwa_facility_bookings",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"facility_id", "INTEGER NOT NULL REFERENCES rwa_facilities(id)", &R::facility_id},
            {"flat_id", "INTEGER REFERENCES rwa_flats(id)", &R::flat_id},
            {"booking_date", "TEXT NOT NULL", &R::booking_date},
            {"start_time", "TEXT NOT NULL", &R::start_time},
            {"end_time", "TEXT NOT NULL", &R::end_time},
            {"purpose", "TEXT", &R::purpose},
            {"status", "TEXT NOT NULL DEFAULT 'CONFIRMED'", &R::status},
            {"notes", "TEXT", &R::notes},
            {"booked_by", "TEXT", &R::booked_by},
            {"fee_charged", "REAL DEFAULT 0", &R::fee_charged},
            {"deposit_collected", "REAL DEFAULT 0", &R::deposit_collected},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {},
        {
            {"idx_rwa_facility_bookings_lookup", "company_id, facility_id, booking_date"},
        }};
    return table;
}

// Maintenance invoices and proforma demands
const SocietyTable<InvoiceRecord>& invoices()
{
    using R = InvoiceRecord;
    // One table holds both kinds of bill: doc_type tells a 'TAX_INVOICE' from a 'PROFORMA' demand,
    // and lifecycle says how far it has come. Rows older than these columns read 'TAX_INVOICE' and
    // 'BOOKED', which keeps them out of the partial indexes on demands. Those indexes are made in
    // apply_rwa_schema(), since here they would name doc_type before an older file has it. The
    // unique number indexes are made there too, after a check for repeats. schedule_id has its
    // foreign key only in files created with it; upgraded files have a plain INTEGER.
    static const SocietyTable<InvoiceRecord> table{"rwa_invoices",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"flat_id", "INTEGER NOT NULL REFERENCES rwa_flats(id)", &R::flat_id},
            {"invoice_number", "TEXT NOT NULL", &R::invoice_number},
            {"invoice_date", "TEXT NOT NULL", &R::invoice_date},
            {"period_from", "TEXT", &R::period_from},
            {"period_to", "TEXT", &R::period_to},
            {"amount", "REAL NOT NULL DEFAULT 0", &R::amount},
            {"narration", "TEXT", &R::narration},
            {"status", "TEXT NOT NULL DEFAULT 'GENERATED'", &R::status},
            {"sent_at", "TEXT", &R::sent_at},
            {"sent_to", "TEXT", &R::sent_to},
            {"error", "TEXT", &R::error},
            {"schedule_id", "INTEGER REFERENCES rwa_billing_schedules(id)", &R::schedule_id, "INTEGER"},
            {"source", "TEXT DEFAULT 'MANUAL'", &R::source, AS_CREATED},
            {"voucher_id", "INTEGER", &R::voucher_id, AS_CREATED},
            {"doc_type", "TEXT DEFAULT 'TAX_INVOICE'", &R::doc_type, AS_CREATED},
            {"lifecycle", "TEXT DEFAULT 'BOOKED'", &R::lifecycle, AS_CREATED},
            {"settled_amount", "REAL", &R::settled_amount, AS_CREATED},
            {"paid_amount", "REAL DEFAULT 0", &R::paid_amount, AS_CREATED},
            {"tax_invoice_number", "TEXT", &R::tax_invoice_number, AS_CREATED},
            {"gst_amount", "REAL DEFAULT 0", &R::gst_amount, AS_CREATED},
            {"converted_at", "TEXT", &R::converted_at, AS_CREATED},
            {"gst_exempt", "INTEGER NOT NULL DEFAULT 0", READ_APART, AS_CREATED}, // a number in any form
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {},
        {
            {"idx_rwa_invoices_company", "company_id, invoice_date"},
            // A flat's own bills by date: its list, what a payment settles
            // first, the bill a late fee follows.
            {"idx_rwa_invoices_flat_dates", "flat_id, invoice_date"},
        }};
    return table;
}

// Page templates for invoices, stored as HTML. A billing schedule and a flat's own billing row can
// each point to one.
const SocietyTable<NoRecord>& invoice_templates()
{
    // Both references to this table lack a delete rule, so when foreign keys are enforced a
    // template still in use cannot be deleted until those rows let go of it. Names are unique
    // within a company. updated_at is set on insert only, so saving an edited template must write
    // it.
    static const SocietyTable<NoRecord> table{"rwa_invoice_templates",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"name", "TEXT NOT NULL"},
            {"html", "TEXT NOT NULL DEFAULT ''"},
            {"is_default", "INTEGER NOT NULL DEFAULT 0"},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
            {"updated_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {"UNIQUE(company_id, name)"}};
    return table;
}

// How a company's maintenance is billed: when, by what rate or amount, and with which late fee,
// waiver and GST exemption terms. The index on company_id is not unique, so a company may have
// more than one schedule.
const SocietyTable<NoRecord>& billing_schedules()
{
    // The columns added later have defaults that leave an existing schedule as it was: late fees,
    // approval of waivers and the exemption start at 0 (off), and the basis is 'ACCRUAL'. The NOT
    // NULL ones could not be added without such a default, as SQLite refuses it. billing_basis may
    // be NULL in upgraded files, where it was added without NOT NULL. rate_per_sqft may be NULL,
    // unlike default_amount, so no rate can be told from a rate of 0.
    static const SocietyTable<NoRecord> table{"rwa_billing_schedules",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"name", "TEXT NOT NULL DEFAULT 'Maintenance billing'"},
            {"enabled", "INTEGER NOT NULL DEFAULT 0"},
            {"frequency", "TEXT NOT NULL DEFAULT 'MONTHLY'"},
            {"day_of_month", "INTEGER NOT NULL DEFAULT 1"},
            {"rate_per_sqft", "REAL"},
            {"area_basis", "TEXT DEFAULT 'BUILTUP'"},
            {"default_amount", "REAL NOT NULL DEFAULT 0"},
            {"default_narration", "TEXT DEFAULT 'Maintenance charges'"},
            {"gst_rate", "REAL NOT NULL DEFAULT 0"},
            {"template_id", "INTEGER REFERENCES rwa_invoice_templates(id)"},
            {"anchor_period", "TEXT"},
            {"last_run_period", "TEXT"},
            {"last_run_at", "TEXT"},
            {"late_fee_enabled", "INTEGER DEFAULT 0", {}, AS_CREATED},
            {"late_fee_type", "TEXT DEFAULT 'FLAT'", {}, AS_CREATED},
            {"late_fee_value", "REAL DEFAULT 0", {}, AS_CREATED},
            {"late_fee_grace_days", "INTEGER DEFAULT 0", {}, AS_CREATED},
            {"late_fee_min_dues", "REAL DEFAULT 0", {}, AS_CREATED},
            {"late_fee_narration", "TEXT", {}, AS_CREATED},
            {"billing_basis", "TEXT NOT NULL DEFAULT 'ACCRUAL'", {}, "TEXT DEFAULT 'ACCRUAL'"},
            {"waiver_requires_approval", "INTEGER NOT NULL DEFAULT 0", {}, AS_CREATED},
            {"waiver_cap_amount", "REAL NOT NULL DEFAULT 0", {}, AS_CREATED},
            {"gst_exempt_enabled", "INTEGER NOT NULL DEFAULT 0", {}, AS_CREATED},
            {"gst_exempt_threshold", "REAL NOT NULL DEFAULT 7500", {}, AS_CREATED},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {},
        {
            {"idx_rwa_billing_sched_company", "company_id"},
        }};
    return table;
}

// What differs for a single flat from the company's schedule: its amount, template or narration,
// or being left out of billing.
const SocietyTable<NoRecord>& flat_billing()
{
    // UNIQUE(flat_id) allows one row for a flat, and its index also serves the lookup by flat, so
    // none is listed for that. amount may be NULL, which is not the same as 0: a reader has to
    // keep "no amount of its own" apart from "billed nothing". A flat without a row here has no
    // settings of its own.
    static const SocietyTable<NoRecord> table{"rwa_flat_billing",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"flat_id", "INTEGER NOT NULL REFERENCES rwa_flats(id)"},
            {"amount", "REAL"},
            {"template_id", "INTEGER REFERENCES rwa_invoice_templates(id)"},
            {"narration", "TEXT"},
            {"exclude", "INTEGER NOT NULL DEFAULT 0"},
        },
        {"UNIQUE(flat_id)"},
        {
            {"idx_rwa_flat_billing_company", "company_id"},
        }};
    return table;
}

// The log of billing runs, with what each one created and how it ended.
const SocietyTable<BillingRunRecord>& billing_runs()
{
    using R = BillingRunRecord;
    // No key covers company and period, so several rows can stand for one period, for example runs
    // of a different kind or a repeated run; a test for "already run" must look at kind and status
    // as well. message and kind have no member because their NULLs need turning into empty text,
    // so the code that fills the record selects them itself.
    static const SocietyTable<BillingRunRecord> table{"rwa_billing_runs",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"schedule_id", "INTEGER REFERENCES rwa_billing_schedules(id)", &R::schedule_id},
            {"period", "TEXT NOT NULL", &R::period},
            {"ran_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::ran_at},
            {"invoices_created", "INTEGER NOT NULL DEFAULT 0", &R::invoices_created},
            {"vouchers_posted", "INTEGER NOT NULL DEFAULT 0", &R::vouchers_posted},
            {"status", "TEXT NOT NULL DEFAULT 'OK'", &R::status},
            {"message", "TEXT", READ_APART}, // NULL reads as empty text
            {"kind", "TEXT NOT NULL DEFAULT 'BILLING'", READ_APART, "TEXT DEFAULT 'BILLING'"}, // as message
        },
        {},
        {
            {"idx_rwa_billing_runs_company", "company_id, period"},
        }};
    return table;
}

// Ties a sales voucher to the credit note raised against it and to the voucher that took its
// place. all_rwa_tables() lists it last, so the script creates it after the tables it refers to.
const SocietyTable<NoRecord>& gst_replacements()
{
    // The three voucher ids are required but have no foreign key, so SQLite does not check that
    // the vouchers exist. The indexes find a row from any of the three; the one named ..._invoice
    // is on replacement_voucher_id. CREATE INDEX IF NOT EXISTS goes by the name alone, so a
    // changed column list under an old name never reaches files that already have that index: give
    // it a new name and drop the old one, as apply_rwa_schema() does with idx_rwa_invoices_flat.
    static const SocietyTable<NoRecord> table{"rwa_gst_replacements",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"flat_id", "INTEGER NOT NULL REFERENCES rwa_flats(id)"},
            {"original_voucher_id", "INTEGER NOT NULL"},
            {"credit_note_id", "INTEGER NOT NULL"},
            {"replacement_voucher_id", "INTEGER NOT NULL"},
            {"invoice_id", "INTEGER REFERENCES rwa_invoices(id)"},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {},
        {
            {"idx_rwa_gst_replacements_original", "company_id, original_voucher_id"},
            {"idx_rwa_gst_replacements_credit_note", "credit_note_id"},
            {"idx_rwa_gst_replacements_invoice", "replacement_voucher_id"},
        }};
    return table;
}

// Adjustments of proforma demands
const SocietyTable<NoRecord>& invoice_adjustments()
{
    // The default status is 'APPLIED', so an adjustment that has to wait for approval must be
    // inserted with its own status, or it counts at once. decided_at and approved_by stay NULL
    // until they are written. A demand may have several adjustments, found by invoice_id; the
    // index on company and status finds those in one state without reading the rest.
    static const SocietyTable<NoRecord> table{"rwa_invoice_adjustments",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"invoice_id", "INTEGER NOT NULL REFERENCES rwa_invoices(id)"},
            {"type", "TEXT NOT NULL"},
            {"amount", "REAL NOT NULL DEFAULT 0"},
            {"reason", "TEXT"},
            {"status", "TEXT NOT NULL DEFAULT 'APPLIED'"},
            {"created_by", "TEXT"},
            {"approved_by", "TEXT"},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
            {"decided_at", "TEXT"},
        },
        {},
        {
            {"idx_rwa_inv_adj_invoice", "invoice_id"},
            {"idx_rwa_inv_adj_company", "company_id, status"},
        }};
    return table;
}

// Which receipt paid how much of a demand: a demand is outside the books
// until it is paid, so its receipts wait for its tax invoice, and a cancelled
// receipt takes what it paid off the demand.
const SocietyTable<NoRecord>& demand_receipts()
{
    // A demand of 1000 paid by receipts of 600 and 400 has two rows here, and one receipt spread
    // over two demands has two as well, so neither id is unique. The index by invoice gives the
    // receipts to add up for a demand; the one by company and voucher finds what a cancelled
    // receipt had paid. voucher_id has no foreign key to the engine's vouchers.
    static const SocietyTable<NoRecord> table{"rwa_demand_receipts",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"invoice_id", "INTEGER NOT NULL REFERENCES rwa_invoices(id)"},
            {"voucher_id", "INTEGER NOT NULL"},
            {"amount", "REAL NOT NULL DEFAULT 0"},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {},
        {
            {"idx_rwa_demand_receipts_invoice", "invoice_id"},
            {"idx_rwa_demand_receipts_voucher", "company_id, voucher_id"},
        }};
    return table;
}

// Late fees charged, with the dues they were worked out on, so that a fee can still be explained
// after those dues are paid.
const SocietyTable<NoRecord>& late_fees()
{
    // The key allows one fee for a flat in a period, so assessing the same period twice cannot
    // charge twice: the second insert for that company, flat and period fails. It compares period
    // as text, so the period must be written in the same form each time. voucher_id may be NULL,
    // for a fee with no voucher recorded.
    static const SocietyTable<NoRecord> table{"rwa_late_fees",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"flat_id", "INTEGER NOT NULL REFERENCES rwa_flats(id)"},
            {"period", "TEXT NOT NULL"},
            {"amount", "REAL NOT NULL DEFAULT 0"},
            {"outstanding_at_assessment", "REAL"},
            {"voucher_id", "INTEGER"},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {"UNIQUE(company_id, flat_id, period)"},
        {
            {"idx_rwa_late_fees_company", "company_id, period"},
        }};
    return table;
}

// Payment reminders to flats. The phone, amount and message are kept as they were for that
// reminder, whatever the flat owes later.
const SocietyTable<NoRecord>& payment_reminders()
{
    // No key limits how often a flat is reminded. sent_at stays NULL until it is written, and
    // SQLite sorts NULL first, so in the index the unsent reminders of a company stand before the
    // sent ones. A query by sent_at for a range of dates leaves them out.
    static const SocietyTable<NoRecord> table{"rwa_payment_reminders",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"flat_id", "INTEGER NOT NULL REFERENCES rwa_flats(id)"},
            {"channel", "TEXT DEFAULT 'WHATSAPP'"},
            {"phone", "TEXT"},
            {"amount", "REAL"},
            {"message", "TEXT"},
            {"status", "TEXT DEFAULT 'PENDING'"},
            {"provider_message_id", "TEXT"},
            {"error", "TEXT"},
            {"sent_at", "TEXT"},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {},
        {
            {"idx_rwa_payment_reminders_company", "company_id, sent_at"},
        }};
    return table;
}

// Residents' profile change requests from the portal
const SocietyTable<NoRecord>& profile_change_requests()
{
    // The requested values wait in this row's own columns and do not touch rwa_owners, so a
    // refused request changes nothing there. owner_id may be NULL when no owner is matched to the
    // resident. Deciding a request and telling the portal are two steps with a time each: a row
    // with resolved_at set and pushed_at NULL is decided but not yet sent back.
    static const SocietyTable<NoRecord> table{"rwa_profile_change_requests",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"cloud_id", "INTEGER NOT NULL"},
            {"resident_cloud_id", "INTEGER"},
            {"owner_id", "INTEGER REFERENCES rwa_owners(id)"},
            {"name", "TEXT"},
            {"primary_phone", "TEXT"},
            {"email", "TEXT"},
            {"share_phone", "INTEGER DEFAULT 0"},
            {"share_email", "INTEGER DEFAULT 0"},
            {"status", "TEXT NOT NULL DEFAULT 'PENDING'"},
            {"requested_at", "TEXT"},
            {"resolved_at", "TEXT"},
            {"pushed_at", "TEXT"},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {},
        {
            {"idx_rwa_pcr_cloud", "company_id, cloud_id", true},
            {"idx_rwa_pcr_status", "company_id, status"},
        }};
    return table;
}

// Residents' self-claims from the portal that were dealt with: applied once,
// refused, or waiting for the committee's review
const SocietyTable<NoRecord>& cloud_claims()
{
    // One row for a claim in a company: a claim pulled again is found by its claim_id and not
    // handled twice, and a claim that was waiting changes outcome by UPDATE, since a second INSERT
    // fails. outcome has no default, so the code that stores a claim must say how it ended.
    // flat_id has no foreign key, unlike owner_id, so SQLite does not check it against rwa_flats.
    static const SocietyTable<NoRecord> table{"rwa_cloud_claims",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)"},
            {"claim_id", "INTEGER NOT NULL"},
            {"outcome", "TEXT NOT NULL"},
            {"owner_id", "INTEGER REFERENCES rwa_owners(id)"},
            {"flat_id", "INTEGER"},
            {"role", "TEXT"},
            {"name", "TEXT"},
            {"phone", "TEXT"},
            {"email", "TEXT"},
            {"relation", "TEXT"},
            {"reason", "TEXT"},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
        },
        {"UNIQUE(company_id, claim_id)"}};
    return table;
}

// The society's equipment; its maintenance contracts are in rwa_asset_amcs.
const SocietyTable<AssetRecord>& assets()
{
    using R = AssetRecord;
    // status and active are separate: status is a text that starts as 'ACTIVE', while active is
    // the number that the index and lists by company go by, so changing one does not change the
    // other. Serial numbers are not unique, and may be NULL.
    static const SocietyTable<AssetRecord> table{"rwa_assets",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"name", "TEXT NOT NULL", &R::name},
            {"category", "TEXT", &R::category},
            {"make", "TEXT", &R::make},
            {"model", "TEXT", &R::model},
            {"serial_no", "TEXT", &R::serial_no},
            {"location", "TEXT", &R::location},
            {"purchase_date", "TEXT", &R::purchase_date},
            {"purchase_cost", "REAL DEFAULT 0", &R::purchase_cost},
            {"warranty_until", "TEXT", &R::warranty_until},
            {"supplier_name", "TEXT", &R::supplier_name},
            {"status", "TEXT DEFAULT 'ACTIVE'", &R::status},
            {"notes", "TEXT", &R::notes},
            {"active", "INTEGER NOT NULL DEFAULT 1", &R::active},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {},
        {
            {"idx_rwa_assets_company", "company_id, active"},
        }};
    return table;
}

// Maintenance contracts of assets. An asset may have several, so a renewal can be a new row that
// leaves the old contract in place.
const SocietyTable<AmcRecord>& asset_amcs()
{
    using R = AmcRecord;
    // The index on end_date finds the contracts that run out in a span of days. The dates are TEXT
    // and compare as text, so they sort correctly only when written year first: "2025-04-01" comes
    // after "2024-12-31", but "01-04-2025" comes before "31-12-2024". vendor_name is plain text
    // with no link to rwa_vendors, so renaming a vendor there leaves contracts as they are.
    static const SocietyTable<AmcRecord> table{"rwa_asset_amcs",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"asset_id", "INTEGER NOT NULL REFERENCES rwa_assets(id)", &R::asset_id},
            {"vendor_name", "TEXT", &R::vendor_name},
            {"vendor_contact", "TEXT", &R::vendor_contact},
            {"contract_ref", "TEXT", &R::contract_ref},
            {"start_date", "TEXT", &R::start_date},
            {"end_date", "TEXT", &R::end_date},
            {"amc_cost", "REAL DEFAULT 0", &R::amc_cost},
            {"coverage", "TEXT", &R::coverage},
            {"notes", "TEXT", &R::notes},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {},
        {
            {"idx_rwa_asset_amcs_asset", "company_id, asset_id"},
            {"idx_rwa_asset_amcs_enddate", "company_id, end_date"},
        }};
    return table;
}

// The register of stored documents. It holds what describes a file, not its contents, so deleting
// a row does not delete a file.
const SocietyTable<DocumentRecord>& documents()
{
    using R = DocumentRecord;
    // original_name and stored_name are kept apart, so a file can be stored under one name and
    // shown under another; neither is unique, and either may be NULL. related_to is free text, not
    // a foreign key. The index serves a company's documents by category.
    static const SocietyTable<DocumentRecord> table{"rwa_documents",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"title", "TEXT NOT NULL", &R::title},
            {"category", "TEXT", &R::category},
            {"original_name", "TEXT", &R::original_name},
            {"stored_name", "TEXT", &R::stored_name},
            {"file_size", "INTEGER DEFAULT 0", &R::file_size},
            {"file_ext", "TEXT", &R::file_ext},
            {"related_to", "TEXT", &R::related_to},
            {"notes", "TEXT", &R::notes},
            {"uploaded_by", "TEXT", &R::uploaded_by},
            {"uploaded_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::uploaded_at},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {},
        {
            {"idx_rwa_documents_category", "company_id, category"},
        }};
    return table;
}

// Vendors the society deals with, with their tax and bank details. Names are not unique within a
// company, so other rows should go by the id.
const SocietyTable<VendorRecord>& vendors()
{
    using R = VendorRecord;
    // rating has no member because files may hold it as a number or as text; SQLite's column types
    // do not force one form, so its reader converts it. A vendor with active = 0 stays in the
    // table, and the first index lets lists pass over it. The category index does not hold active,
    // so a list by category tests that on the rows it finds.
    static const SocietyTable<VendorRecord> table{"rwa_vendors",
        {
            {"id", "INTEGER PRIMARY KEY AUTOINCREMENT", &R::id},
            {"company_id", "INTEGER NOT NULL REFERENCES companies(id)", &R::company_id},
            {"name", "TEXT NOT NULL", &R::name},
            {"service_category", "TEXT", &R::service_category},
            {"contact_person", "TEXT", &R::contact_person},
            {"phone", "TEXT", &R::phone},
            {"alternate_phone", "TEXT", &R::alternate_phone},
            {"email", "TEXT", &R::email},
            {"address", "TEXT", &R::address},
            {"gstin", "TEXT", &R::gstin},
            {"pan", "TEXT", &R::pan},
            {"bank_account_no", "TEXT", &R::bank_account_no},
            {"bank_ifsc", "TEXT", &R::bank_ifsc},
            {"bank_account_holder", "TEXT", &R::bank_account_holder},
            {"rating", "INTEGER", READ_APART}, // a number stored in any form
            {"notes", "TEXT", &R::notes},
            {"active", "INTEGER NOT NULL DEFAULT 1", &R::active},
            {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))", &R::created_at},
        },
        {},
        {
            {"idx_rwa_vendors_company", "company_id, active"},
            {"idx_rwa_vendors_category", "company_id, service_category"},
        }};
    return table;
}

} // namespace rwa_tables
