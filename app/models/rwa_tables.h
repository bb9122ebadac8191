#pragma once
// The society's tables: each one's record (the struct its rows read into) and
// its description, made once in rwa_tables.cpp, from which the schema, the
// select list and the row reader come.

#include "app/models/table_description.h"
#include "core/platform/database.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Every column of one rwa_flats row. Texts that are NULL in the store read as
// null QStrings.
struct FlatRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString flat_no;
    QString block;
    QString tower;
    QString floor;
    QString flat_type;
    std::optional<double> area_sqft;
    std::optional<double> built_up_area_sqft;
    qint64 parking_count = 0;
    QString storage_no;
    QString ownership_type;
    QString occupation_status;
    std::optional<qint64> primary_owner_id;
    std::optional<qint64> primary_tenant_id;
    QString bill_payer;
    QString sale_deed_date;
    QString possession_date;
    std::optional<qint64> ledger_id;
    QString move_in_date;
    QString notes;
    bool active = true;
    QString created_at;
};

// Every column of one rwa_owners row. Texts that are NULL in the store read
// as null QStrings.
struct OwnerRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString name;
    QString primary_phone;
    QString alternate_phone;
    QString email;
    QString pan;
    QString aadhaar_last4;
    QString kyc_id_type;
    QString kyc_id_number;
    QString photo_path;
    QString correspondence_address;
    bool is_resident = true;
    QString emergency_name;
    QString emergency_phone;
    QString preferred_payment_mode;
    QString upi_id;
    QString bank_account_no;
    QString bank_ifsc;
    QString bank_account_holder_name;
    QString nach_mandate_ref;
    QString notes;
    bool active = true;
    QString created_at;
};

// Every column of one rwa_notices row; NULL texts read as null QStrings.
struct NoticeRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString title;
    QString body;
    QString posted_by;
    bool pinned = false;
    QString expires_on; // "yyyy-MM-dd", null: never expires
    QString created_at; // UTC
};

// Every column of one rwa_complaints row; the list adds the flat's number and
// the raiser's name. NULL texts read as null QStrings.
struct ComplaintRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    std::optional<qint64> flat_id;
    std::optional<qint64> raised_by_owner;
    QString category;
    QString title;
    QString description;
    QString priority;
    QString status;
    QString assigned_to;
    QString resolution_notes;
    QString raised_at;   // UTC
    QString resolved_at; // UTC, null while unresolved
    std::optional<qint64> cloud_id;
    QString flat_no;        // list only
    QString raised_by_name; // list only
};

// Every column of one rwa_polls row with its decoded options. The list fills
// vote_count; get fills tally (votes per option, in option order).
struct PollRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString title;
    QString description;
    QString options_json;
    QString opens_at;  // "yyyy-MM-dd" or null: not set
    QString closes_at; // "yyyy-MM-dd" or null: not set
    QString one_vote_per;
    QString status;
    QString created_at; // UTC
    QStringList options;
    int vote_count = 0;
    QVector<int> tally;
};

// One rwa_broadcasts row. Null texts read as null QStrings.
struct BroadcastRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString subject;
    QString body;
    QString channel;
    QString audience;
    QString selected_flats; // null when none
    QString sent_at;        // null while never sent; "YYYY-MM-DDTHH:MM:SS" UTC
    qint64 sent_count = 0;
    QString created_at; // "YYYY-MM-DD HH:MM:SS" UTC
    // Members whose latest attempt failed (from the delivery log).
    qint64 failed_count = 0;

    bool is_sent() const { return !sent_at.isEmpty(); }
};

// One user as listed; nulls are absent values. The password record never
// leaves the service.
struct UserRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString username;
    QString role;
    std::optional<QString> full_name;
    std::optional<QString> email;
    bool active = true;
    std::optional<QString> last_login_at;
    QString created_at;
};

// Every column of one pass; the list adds the flat's number. NULL texts read
// as null QStrings.
struct VisitorPassRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    std::optional<qint64> flat_id;
    QString visitor_name;
    QString visitor_phone;
    QString vehicle_no;
    QString purpose;
    QString expected_at; // local date-time, "YYYY-MM-DDTHH:MM:SS"
    QString valid_until; // local date-time, same form
    QString entry_time;  // UTC stamp
    QString exit_time;   // UTC stamp
    QString pass_code;
    QString issued_by;
    QString created_at; // UTC stamp
    std::optional<qint64> cloud_id;
    QString origin;
    QString flat_no; // list only
};

// Every column of one rwa_facilities row; NULL texts read as null QStrings.
struct FacilityRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString name;
    QString description;
    std::optional<qint64> capacity;
    double booking_fee = 0.0;
    double deposit = 0.0;
    std::optional<double> max_hours;
    bool requires_approval = false;
    QString open_time;
    QString close_time;
    bool active = true;
    QString created_at;
};

// One booking with the name of its facility and the number of its flat
// (null when there is no such row to join).
struct BookingRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    qint64 facility_id = 0;
    std::optional<qint64> flat_id;
    QString booking_date;
    QString start_time;
    QString end_time;
    QString purpose;
    QString status;
    QString notes;
    QString booked_by;
    double fee_charged = 0.0;
    double deposit_collected = 0.0;
    QString created_at;
    QString facility_name;
    QString flat_no;
};

// Every column of one rwa_invoices row.
struct InvoiceRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    qint64 flat_id = 0;
    QString invoice_number;
    QString invoice_date;
    QString period_from;
    QString period_to;
    double amount = 0.0;
    QString narration;
    QString status;
    QString sent_at;
    QString sent_to;
    QString error;
    std::optional<qint64> schedule_id;
    QString source;
    std::optional<qint64> voucher_id;
    QString doc_type; // null when the stored value is null
    QString lifecycle;
    std::optional<double> settled_amount;
    double paid_amount = 0.0;
    QString tax_invoice_number;
    double gst_amount = 0.0;
    QString converted_at;
    bool gst_exempt = false; // no GST under the housing-society exemption
    QString created_at;

    static InvoiceRecord from_row(const Row& r);
    // settled_amount when it holds a value (0 included), else amount.
    double payable() const;
    double outstanding() const;
    // A proforma demand's lifecycle RAISED or DISPUTED (any letter case).
    bool is_open() const;
};

// One rwa_billing_runs row.
struct BillingRunRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    std::optional<qint64> schedule_id;
    QString period;
    QString ran_at;
    int invoices_created = 0;
    int vouchers_posted = 0;
    QString status;
    QString message;
    QString kind;
};

// Every column of one rwa_assets row; NULL texts read as null QStrings.
struct AssetRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString name;
    QString category;
    QString make;
    QString model;
    QString serial_no;
    QString location;
    QString purchase_date;
    double purchase_cost = 0.0;
    QString warranty_until;
    QString supplier_name;
    QString status;
    QString notes;
    bool active = true;
    QString created_at;
};

// One contract with the name and category of its asset (null when the asset
// row is missing). `amc_status` is filled by expiring_amcs only.
struct AmcRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    qint64 asset_id = 0;
    QString vendor_name;
    QString vendor_contact;
    QString contract_ref;
    QString start_date;
    QString end_date;
    double amc_cost = 0.0;
    QString coverage;
    QString notes;
    QString created_at;
    QString asset_name;
    QString asset_category;
    QString amc_status;
};

// Every column of one rwa_documents row; NULL texts read as null QStrings.
struct DocumentRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString title;
    QString category;
    QString original_name;
    QString stored_name;
    qint64 file_size = 0;
    QString file_ext;
    QString related_to;
    QString notes;
    QString uploaded_by;
    QString uploaded_at; // UTC, "YYYY-MM-DD HH:MM:SS"
    QString created_at;
};

// Every column of one rwa_vendors row; NULL texts read as null QStrings.
struct VendorRecord {
    qint64 id = 0;
    qint64 company_id = 0;
    QString name;
    QString service_category;
    QString contact_person;
    QString phone;
    QString alternate_phone;
    QString email;
    QString address;
    QString gstin;
    QString pan;
    QString bank_account_no;
    QString bank_ifsc;
    QString bank_account_holder;
    std::optional<int> rating;
    QString notes;
    bool active = true;
    QString created_at;
};

namespace rwa_tables {

// The register's tables: flats, the people of the society and the links between them.
const table_description::SocietyTable<FlatRecord>& flats();
const table_description::SocietyTable<OwnerRecord>& owners();
const table_description::SocietyTable<table_description::NoRecord>& flat_owners();

// The community's tables: notices, complaints, polls and their votes.
const table_description::SocietyTable<NoticeRecord>& notices();
const table_description::SocietyTable<ComplaintRecord>& complaints();
const table_description::SocietyTable<PollRecord>& polls();
const table_description::SocietyTable<table_description::NoRecord>& poll_votes();

// The broadcasts' tables: each broadcast and its per-recipient delivery log.
const table_description::SocietyTable<BroadcastRecord>& broadcasts();
const table_description::SocietyTable<table_description::NoRecord>& broadcast_recipients();

// The desktop users' tables: the users and the audit trail.
const table_description::SocietyTable<UserRecord>& users();
const table_description::SocietyTable<table_description::NoRecord>& audit_log();

// The per-society settings table.
const table_description::SocietyTable<table_description::NoRecord>& settings();

// The facilities' tables: visitor passes, facilities and their bookings.
const table_description::SocietyTable<VisitorPassRecord>& visitor_passes();
const table_description::SocietyTable<FacilityRecord>& facilities();
const table_description::SocietyTable<BookingRecord>& facility_bookings();

// The billing tables: invoices and proforma demands, templates, the schedule, per-flat overrides and runs.
const table_description::SocietyTable<InvoiceRecord>& invoices();
const table_description::SocietyTable<table_description::NoRecord>& invoice_templates();
const table_description::SocietyTable<table_description::NoRecord>& billing_schedules();
const table_description::SocietyTable<table_description::NoRecord>& flat_billing();
const table_description::SocietyTable<BillingRunRecord>& billing_runs();
// Exempt supplies made taxable once their member's month passed the
// exemption limit: each withdrawn by a credit note and billed again by a
// taxable invoice.
const table_description::SocietyTable<table_description::NoRecord>& gst_replacements();

// The dues tables: adjustments of demands, the receipts that paid them, late fees and payment reminders.
const table_description::SocietyTable<table_description::NoRecord>& invoice_adjustments();
const table_description::SocietyTable<table_description::NoRecord>& demand_receipts();
const table_description::SocietyTable<table_description::NoRecord>& late_fees();
const table_description::SocietyTable<table_description::NoRecord>& payment_reminders();

// The portal's tables: residents' profile change requests and their self-claims dealt with.
const table_description::SocietyTable<table_description::NoRecord>& profile_change_requests();
const table_description::SocietyTable<table_description::NoRecord>& cloud_claims();

// The office's tables: assets and their maintenance contracts, documents and vendors.
const table_description::SocietyTable<AssetRecord>& assets();
const table_description::SocietyTable<AmcRecord>& asset_amcs();
const table_description::SocietyTable<DocumentRecord>& documents();
const table_description::SocietyTable<VendorRecord>& vendors();

} // namespace rwa_tables
