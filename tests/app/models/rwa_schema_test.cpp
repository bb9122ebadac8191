/*
 * Opens SQLite files with the society schema installed and checks what ends up in them: the
 * tables, columns and indexes, the defaults, and which writes the keys refuse. A file is either
 * new, or built by hand in an older shape and then opened so that the set-up upgrades it. The row
 * helpers commit each write on its own, so a write refused later rolls back without taking the
 * seeded rows with it. Expected shapes are spelled out as literal lists, so a change to the schema
 * has to be made here as well.
 */
#include "app/models/rwa_schema.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"
#include "core/platform/schema.h"
#include "tests/support/test_env.h"

#include <QSet>

namespace {

// The pattern is on the name alone, so it finds rwa_flats, idx_rwa_fo_flat and also
// sqlite_autoindex_rwa_flats_1, the index SQLite makes for a UNIQUE clause; a caller that wants
// declared indexes only has to drop the last kind. Names come back sorted, so an expected list
// must be sorted before it is compared.
QStringList names_of(const Database& db, const char* type)
{
    QStringList out;
    for (const Row& r : db.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type=? AND name LIKE "
                                                  "'%rwa%' ORDER BY name"),
                                   {QString::fromLatin1(type)})
                            .rows())
        out << r.text(u"name");
    return out;
}

// OtherError takes every SQLite error that is not one of the three named rules, so a mistyped
// statement cannot pass for the refusal a test expects.
enum class WriteOutcome { Ok, Unique, ForeignKey, NotNull, OtherError };

// Runs one write and commits it, or rolls back and says which rule refused it.
WriteOutcome attempt(const Database& db, const QString& sql, const QVariantList& params = {})
{
    // The commit sits inside the try as well, so a rule that SQLite checks only at commit is
    // reported like one that fails at once.
    try {
        db.execute(sql, params);
        db.commit();
        return WriteOutcome::Ok;
    } catch (const SqliteError& e) {
        // Rolling back before the error is sorted out leaves the connection on its last committed
        // state for every kind of refusal, so the next statement of the test starts afresh.
        db.rollback();
        if (e.is_unique_violation())
            return WriteOutcome::Unique;
        if (e.is_foreign_key_violation())
            return WriteOutcome::ForeignKey;
        if (e.is_not_null_violation())
            return WriteOutcome::NotNull;
        return WriteOutcome::OtherError;
    }
}

// For rows a test needs in place: an SQLite error is not caught here, so it ends the test instead
// of coming back as an outcome. The id is taken from the insert's own result, before the commit.
qint64 insert(const Database& db, const QString& sql, const QVariantList& params = {})
{
    Transaction tx(db);
    const qint64 id = tx.execute(sql, params).lastrowid();
    tx.commit();
    return id;
}

qint64 company(const Database& db, const QString& name = QStringLiteral("Green Park"))
{
    return insert(db, QStringLiteral("INSERT INTO companies(name) VALUES (?)"), {name});
}

qint64 flat(const Database& db, qint64 cid, const QString& no)
{
    return insert(db, QStringLiteral("INSERT INTO rwa_flats(company_id, flat_no) VALUES (?,?)"), {cid, no});
}

qint64 owner(const Database& db, qint64 cid, const QString& name)
{
    return insert(db, QStringLiteral("INSERT INTO rwa_owners(company_id, name) VALUES (?,?)"), {cid, name});
}

// options_json is NOT NULL without a default, so it has to be given; its two entries are the
// options 0 and 1 that votes name by index.
qint64 poll(const Database& db, qint64 cid)
{
    return insert(db, QStringLiteral("INSERT INTO rwa_polls(company_id, title, options_json) VALUES (?, 'Paint?', "
                                     "'[\"Yes\",\"No\"]')"),
                  {cid});
}

const QString kVote =
    QStringLiteral("INSERT INTO rwa_poll_votes(poll_id, flat_id, owner_id, option_index) VALUES (?,?,?,0)");

// The columns an older build declared, before the additive list grew.
const QStringList kOldFlatColumns = {"id",       "company_id",     "flat_no",   "block",        "tower",
                                     "floor",    "area_sqft",      "ownership_type", "ledger_id", "move_in_date",
                                     "notes",    "active",         "created_at"};

// An older company file: the engine tables, and rwa_flats / rwa_owners without
// any of their listed columns, each holding one row. Built before the first
// connect on the path, since set-up runs once per file per process.
Database make_old_file(const QString& path)
{
    {
        // A bare Connection does not run the registered set-up, so the file keeps its old shape
        // while it is filled. The inner block closes it before the path is opened as a Database.
        Connection c(path);
        apply_engine_schema(c);
        // The first company gets id 1, which the two inserts below rely on. rwa_flats has 13
        // columns here and rwa_owners 14; each lacks ten that the additive list supplies.
        c.executescript(QStringLiteral(
            "INSERT INTO companies(name) VALUES ('Old Society');"
            "CREATE TABLE rwa_flats (id INTEGER PRIMARY KEY AUTOINCREMENT, company_id INTEGER NOT NULL REFERENCES "
            "companies(id), flat_no TEXT NOT NULL, block TEXT, tower TEXT, floor TEXT, area_sqft REAL, "
            "ownership_type TEXT DEFAULT 'OWNED', ledger_id INTEGER REFERENCES ledgers(id), move_in_date TEXT, "
            "notes TEXT, active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL DEFAULT (datetime('now')), "
            "UNIQUE(company_id, flat_no));"
            "INSERT INTO rwa_flats(company_id, flat_no, area_sqft) VALUES (1, 'A-101', 950);"
            "CREATE TABLE rwa_owners (id INTEGER PRIMARY KEY AUTOINCREMENT, company_id INTEGER NOT NULL REFERENCES "
            "companies(id), name TEXT NOT NULL, primary_phone TEXT, alternate_phone TEXT, email TEXT, kyc_id_type "
            "TEXT, kyc_id_number TEXT, photo_path TEXT, emergency_name TEXT, emergency_phone TEXT, notes TEXT, "
            "active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL DEFAULT (datetime('now')));"
            "INSERT INTO rwa_owners(company_id, name) VALUES (1, 'Asha Rao');"));
    }
    return Database::at_path(path);
}

// Everything a set-up could change: the schema text, its version and the rows.
QString snapshot(const Database& db)
{
    QStringList out;
    for (const Row& r : db.execute(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")).rows())
        out << r.text(u"type") + QLatin1Char(' ') + r.text(u"name") + QLatin1Char(' ') + r.text(u"sql");
    // SQLite raises this number on every schema change, so an index dropped and made again with
    // the same text still alters the snapshot.
    out << db.execute(QStringLiteral("PRAGMA schema_version")).scalar().toString();
    // A NULL is marked as such, because its toString() is empty and it would otherwise look the
    // same as an empty text. Reading every column by position takes in added columns too, whatever
    // they are called.
    for (const char* t : {"rwa_flats", "rwa_owners", "companies"})
        for (const Row& r : db.execute(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(t)).rows())
            for (int i = 0; i < r.size(); ++i)
                out << r[i].toString() + (r[i].isNull() ? QStringLiteral("<null>") : QString());
    return out.join(QLatin1Char('\n'));
}

class RwaSchema : public TempEnvTest {
protected:
    // Has to run before a test opens its first Database: a file that was set up without the
    // society step would not get it later in the same process.
    void SetUp() override { install_rwa_schema(); }
};

} // namespace

TEST_F(RwaSchema, NewFileGetsEveryTableIndexAndColumn)
{
    Database db(QStringLiteral("green_park")); // set up through the registered step alone

    // Column counts of a new file, after the additive pass.
    const QVector<QPair<QString, int>> tables = {
        {"rwa_flats", 23},           {"rwa_owners", 24},          {"rwa_flat_owners", 14},
        {"rwa_users", 10},           {"rwa_audit_log", 11},       {"rwa_settings", 5},
        {"rwa_notices", 8},          {"rwa_complaints", 14},      {"rwa_polls", 10},
        {"rwa_poll_votes", 6},       {"rwa_broadcasts", 10},      {"rwa_broadcast_recipients", 9},
        {"rwa_visitor_passes", 16},  {"rwa_profile_change_requests", 15},
        {"rwa_invoices", 25},        {"rwa_invoice_adjustments", 11},
        {"rwa_invoice_templates", 7}, {"rwa_billing_schedules", 27},
        {"rwa_flat_billing", 7},     {"rwa_billing_runs", 10},    {"rwa_late_fees", 8},
        {"rwa_payment_reminders", 12}, {"rwa_facilities", 13},    {"rwa_facility_bookings", 14},
        {"rwa_assets", 16},          {"rwa_asset_amcs", 12},      {"rwa_documents", 13},
        {"rwa_vendors", 18},         {"rwa_cloud_claims", 13},    {"rwa_demand_receipts", 6},
        {"rwa_gst_replacements", 8}};
    ASSERT_EQ(tables.size(), 31);
    QStringList expected_tables;
    for (const auto& [table, count] : tables) {
        expected_tables << table;
        const QStringList cols = table_columns(db, table);
        EXPECT_EQ(cols.size(), count) << table.toStdString();
        // value(0) gives an empty string for an empty list, so a table that does not exist fails
        // the check instead of running off the end.
        EXPECT_EQ(cols.value(0), "id") << table.toStdString();
    }
    expected_tables.sort();
    EXPECT_EQ(names_of(db, "table"), expected_tables);

    QStringList indexes = {
        "idx_rwa_flats_company", "idx_rwa_flats_ledger", "idx_rwa_owners_company", "idx_rwa_fo_flat", "idx_rwa_fo_owner",
        "idx_rwa_notices_company", "idx_rwa_complaints_company", "idx_rwa_audit_company", "idx_rwa_audit_entity",
        "idx_rwa_bcast_recipients", "idx_rwa_visitor_passes_company", "idx_rwa_invoices_company",
        "idx_rwa_invoices_flat_dates", "idx_rwa_inv_adj_invoice", "idx_rwa_inv_adj_company",
        "idx_rwa_billing_sched_company", "idx_rwa_flat_billing_company", "idx_rwa_billing_runs_company",
        "idx_rwa_late_fees_company", "idx_rwa_pcr_cloud", "idx_rwa_pcr_status", "idx_rwa_facilities_company",
        "idx_rwa_facility_bookings_lookup", "idx_rwa_assets_company", "idx_rwa_asset_amcs_asset",
        "idx_rwa_asset_amcs_enddate", "idx_rwa_documents_category", "idx_rwa_vendors_company",
        "idx_rwa_vendors_category", "idx_rwa_payment_reminders_company", "idx_rwa_demand_receipts_invoice",
        "idx_rwa_demand_receipts_voucher", "idx_rwa_gst_replacements_original", "idx_rwa_gst_replacements_credit_note",
        "idx_rwa_gst_replacements_invoice"};
    ASSERT_EQ(indexes.size(), 35);
    // These thirteen join the 35 above for 48 in all. Among them is idx_rwa_poll_votes_flat_once,
    // which the set-up leaves out of a file whose votes already break it.
    indexes << "idx_rwa_poll_votes_flat_once" << "idx_rwa_poll_votes_owner_once" << "idx_rwa_invoices_number_once"
            << "idx_rwa_invoices_tax_number_once" << "idx_rwa_complaints_cloud_once"
            << "idx_rwa_visitor_passes_cloud_once" << "idx_rwa_visitor_passes_code_once"
            << "idx_rwa_invoices_proforma_dues" << "idx_rwa_invoices_lifecycle" << "idx_rwa_invoices_collected"
            << "idx_rwa_invoices_period" << "idx_rwa_invoices_voucher" << "idx_rwa_invoices_open_demands";
    indexes.sort();
    QStringList found = names_of(db, "index");
    found.removeIf([](const QString& n) { return n.startsWith(QLatin1String("sqlite_autoindex")); });
    EXPECT_EQ(found, indexes);

    // Listed-only columns come last, after everything the CREATE declares.
    EXPECT_EQ(table_columns(db, QStringLiteral("rwa_flat_owners")).last(), "family_relation");
    // The CREATE declares 14 of the 16 columns, created_at being the last at position 13; cloud_id
    // and origin are appended by the additive pass even in a new file.
    EXPECT_EQ(table_columns(db, QStringLiteral("rwa_visitor_passes")).mid(13),
              QStringList({"created_at", "cloud_id", "origin"}));
    // flat_type is on the additive list too, but the CREATE already places it after floor, so the
    // pass finds it present and adds nothing. An upgraded file has it behind created_at instead,
    // at position 13.
    const QStringList flats = table_columns(db, QStringLiteral("rwa_flats"));
    EXPECT_EQ(flats.indexOf("flat_type"), 6) << "listed columns keep their declared place in a new file";
    EXPECT_EQ(flats.last(), "created_at");

    const qint64 cid = company(db);
    insert(db, QStringLiteral("INSERT INTO rwa_visitor_passes(company_id, visitor_name) VALUES (?, 'Courier')"), {cid});
    const Row pass = db.execute(QStringLiteral("SELECT * FROM rwa_visitor_passes")).rows().first();
    EXPECT_EQ(pass.text(u"origin"), "DESKTOP");
    EXPECT_TRUE(pass.is_null(u"cloud_id"));
}

TEST_F(RwaSchema, ApplyingAgainChangesNothing)
{
    struct Case {
        const char* name;
        Database db;
    };
    const Case cases[] = {{"new", Database(QStringLiteral("fresh"))},
                          {"upgraded", make_old_file(env.path(QStringLiteral("old.db")))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The upgraded file brings its own company and flat, the new one has none; this gives it a
        // row of each, so the comparison covers data in both.
        if (c.db.execute(QStringLiteral("SELECT COUNT(*) FROM companies")).scalar().toInt() == 0)
            flat(c.db, company(c.db), QStringLiteral("B-2"));
        const QString before = snapshot(c.db);
        apply_rwa_schema(c.db);
        apply_rwa_schema(c.db);
        EXPECT_EQ(snapshot(c.db), before);
        // The return value counts the columns added, so 0 says nothing on the list is still
        // missing.
        EXPECT_EQ(add_missing_columns(c.db.connect(), rwa_additive_columns().constData(),
                                      int(rwa_additive_columns().size())),
                  0);
        // A transaction left open by the schema pass would swallow the caller's next writes, and a
        // rollback would then undo more than the caller started.
        EXPECT_FALSE(c.db.connect().in_transaction());
    }
}

TEST_F(RwaSchema, OlderFileGainsListedColumnsInListOrderWithDefaults)
{
    Database db = make_old_file(env.path(QStringLiteral("old.db")));

    // ADD COLUMN can only append, so the additive columns follow created_at in list order. The
    // count, 13 + 10 = 23, equals a new file's but the positions do not, so code that reads these
    // tables must go by name.
    EXPECT_EQ(table_columns(db, QStringLiteral("rwa_flats")),
              kOldFlatColumns + QStringList({"flat_type", "built_up_area_sqft", "parking_count", "storage_no",
                                             "occupation_status", "primary_owner_id", "primary_tenant_id",
                                             "bill_payer", "sale_deed_date", "possession_date"}));
    EXPECT_EQ(table_columns(db, QStringLiteral("rwa_owners")).mid(14),
              QStringList({"pan", "aadhaar_last4", "correspondence_address", "is_resident",
                           "preferred_payment_mode", "upi_id", "bank_account_no", "bank_ifsc",
                           "bank_account_holder_name", "nach_mandate_ref"}));
    // Tables the old file lacked come in their current form.
    EXPECT_EQ(table_columns(db, QStringLiteral("rwa_flat_owners")).size(), 14);
    EXPECT_EQ(names_of(db, "table").size(), 31);

    const Row f = db.execute(QStringLiteral("SELECT * FROM rwa_flats")).rows().first();
    EXPECT_EQ(f.text(u"flat_no"), "A-101");
    EXPECT_EQ(f.real(u"area_sqft"), 950.0);
    // The row was written before these columns existed; SQLite gives it the default from the added
    // declaration without an update.
    EXPECT_EQ(f[u"parking_count"], QVariant(qlonglong(0)));
    EXPECT_EQ(f.text(u"occupation_status"), "OWNER_OCCUPIED");
    EXPECT_EQ(f.text(u"bill_payer"), "OWNER");
    for (const char* empty : {"flat_type", "built_up_area_sqft", "storage_no", "primary_owner_id",
                              "primary_tenant_id", "sale_deed_date", "possession_date"})
        EXPECT_TRUE(f.is_null(QString::fromLatin1(empty))) << empty;

    const Row o = db.execute(QStringLiteral("SELECT * FROM rwa_owners")).rows().first();
    EXPECT_EQ(o.integer(u"is_resident"), 1);
    EXPECT_TRUE(o.is_null(u"pan"));

    // An added reference is enforced like a declared one.
    EXPECT_EQ(attempt(db, QStringLiteral("UPDATE rwa_flats SET primary_owner_id=99")), WriteOutcome::ForeignKey);
}

// A new file declares is_resident as INTEGER NOT NULL DEFAULT 1, while the additive list adds it
// as INTEGER DEFAULT 1. An upgraded file therefore takes an explicit NULL, and a reader has to be
// ready for one.
TEST_F(RwaSchema, IsResidentIsNotNullOnlyInNewFiles)
{
    struct Case {
        const char* name;
        Database db;
        WriteOutcome explicit_null;
    };
    const Case cases[] = {{"new", Database(QStringLiteral("fresh")), WriteOutcome::NotNull},
                          {"upgraded", make_old_file(env.path(QStringLiteral("old.db"))), WriteOutcome::Ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 cid = company(c.db, QStringLiteral("Lake View"));
        EXPECT_EQ(attempt(c.db,
                          QStringLiteral("INSERT INTO rwa_owners(company_id, name, is_resident) VALUES (?, 'N', NULL)"),
                          {cid}),
                  c.explicit_null);
        const qint64 id = owner(c.db, cid, QStringLiteral("Omitted"));
        EXPECT_EQ(c.db.execute(QStringLiteral("SELECT is_resident FROM rwa_owners WHERE id=?"), {id}).scalar(),
                  QVariant(qlonglong(1)));
    }
}

TEST_F(RwaSchema, DeletesCascadeOnlyWhereDeclared)
{
    Database db(QStringLiteral("cascade"));
    const qint64 cid = company(db);
    auto count = [&](const char* table) {
        return db.execute(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)).scalar().toInt();
    };

    // Links go with their flat, and with their person.
    const qint64 f1 = flat(db, cid, QStringLiteral("101"));
    const qint64 f2 = flat(db, cid, QStringLiteral("102"));
    const qint64 o1 = owner(db, cid, QStringLiteral("Asha"));
    const qint64 o2 = owner(db, cid, QStringLiteral("Ravi"));
    const QString link = QStringLiteral("INSERT INTO rwa_flat_owners(flat_id, owner_id) VALUES (?,?)");
    // Three links: (f1, o1), (f2, o2) and (f2, o1). Deleting f1 takes the first and leaves 2;
    // deleting o1 then takes the third and leaves only f2 with o2.
    insert(db, link, {f1, o1});
    insert(db, link, {f2, o2});
    insert(db, link, {f2, o1});
    EXPECT_EQ(attempt(db, QStringLiteral("DELETE FROM rwa_flats WHERE id=?"), {f1}), WriteOutcome::Ok);
    EXPECT_EQ(count("rwa_flat_owners"), 2);
    EXPECT_EQ(attempt(db, QStringLiteral("DELETE FROM rwa_owners WHERE id=?"), {o1}), WriteOutcome::Ok);
    EXPECT_EQ(count("rwa_flat_owners"), 1);

    // Votes go with their poll, recipient rows with their broadcast.
    const qint64 p = poll(db, cid);
    insert(db, kVote, {p, f2, o2});
    const qint64 b = insert(db, QStringLiteral("INSERT INTO rwa_broadcasts(company_id, subject) VALUES (?, 'Water')"),
                            {cid});
    insert(db, QStringLiteral("INSERT INTO rwa_broadcast_recipients(broadcast_id, flat_id, channel, address) "
                              "VALUES (?, ?, 'SMS', '+919800000000')"),
           {b, f2});
    EXPECT_EQ(attempt(db, QStringLiteral("DELETE FROM rwa_polls WHERE id=?"), {p}), WriteOutcome::Ok);
    EXPECT_EQ(count("rwa_poll_votes"), 0);
    EXPECT_EQ(attempt(db, QStringLiteral("DELETE FROM rwa_broadcasts WHERE id=?"), {b}), WriteOutcome::Ok);
    EXPECT_EQ(count("rwa_broadcast_recipients"), 0);

    // Any other reference to a flat blocks its deletion.
    struct Blocker {
        const char* name;
        QString sql; // binds (company, flat)
    };
    // Each statement uses both ?1 and ?2, so one parameter list fits them all, even where the
    // company appears only inside the subquery.
    const Blocker blockers[] = {
        {"complaint", QStringLiteral("INSERT INTO rwa_complaints(company_id, flat_id, title) VALUES (?1, ?2, 'Leak')")},
        {"visitor pass",
         QStringLiteral("INSERT INTO rwa_visitor_passes(company_id, flat_id, visitor_name) VALUES (?1, ?2, 'Guest')")},
        {"vote", QStringLiteral("INSERT INTO rwa_poll_votes(poll_id, flat_id, option_index) "
                                "VALUES ((SELECT MAX(id) FROM rwa_polls WHERE company_id=?1), ?2, 1)")},
        {"recipient", QStringLiteral("INSERT INTO rwa_broadcast_recipients(broadcast_id, flat_id, channel, address) "
                                     "VALUES ((SELECT MAX(id) FROM rwa_broadcasts WHERE company_id=?1), ?2, "
                                     "'EMAIL', 'a@example.org')")},
        {"invoice", QStringLiteral("INSERT INTO rwa_invoices(company_id, flat_id, invoice_number, invoice_date) "
                                   "VALUES (?1, ?2, 'INV-1', '2025-04-01')")},
    };
    // The poll and the broadcast made earlier are gone, and the subqueries above need one of each:
    // with none, MAX(id) is NULL and the NOT NULL reference would refuse the insert.
    poll(db, cid);
    insert(db, QStringLiteral("INSERT INTO rwa_broadcasts(company_id, subject) VALUES (?, 'Lift')"), {cid});
    for (const Blocker& blk : blockers) {
        SCOPED_TRACE(blk.name);
        // Each blocker has a flat of its own, so the refusal can come only from the row inserted
        // next.
        const qint64 f = flat(db, cid, QString::fromLatin1(blk.name));
        insert(db, blk.sql, {cid, f});
        EXPECT_EQ(attempt(db, QStringLiteral("DELETE FROM rwa_flats WHERE id=?"), {f}), WriteOutcome::ForeignKey);
        EXPECT_EQ(db.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_flats WHERE id=?"), {f}).scalar().toInt(), 1);
    }
}

TEST_F(RwaSchema, UniqueKeysArePerSociety)
{
    Database db(QStringLiteral("unique"));
    const qint64 a = company(db, QStringLiteral("A"));
    const qint64 b = company(db, QStringLiteral("B"));

    struct Case {
        const char* name;
        QString sql; // binds (company)
    };
    const Case cases[] = {
        {"flat number", QStringLiteral("INSERT INTO rwa_flats(company_id, flat_no) VALUES (?, 'A-203')")},
        {"portal request",
         QStringLiteral("INSERT INTO rwa_profile_change_requests(company_id, cloud_id) VALUES (?, 4711)")},
        {"portal complaint", QStringLiteral("INSERT INTO rwa_complaints(company_id, title, cloud_id) VALUES (?, 'x', 9)")},
        {"portal pass",
         QStringLiteral("INSERT INTO rwa_visitor_passes(company_id, visitor_name, cloud_id) VALUES (?, 'x', 9)")},
    };
    // The same values go in for society a, are refused a second time there, and go in again for b.
    // The last step proves that company_id is part of the key. Each case writes to a table of its
    // own, so they cannot disturb one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attempt(db, c.sql, {a}), WriteOutcome::Ok);
        EXPECT_EQ(attempt(db, c.sql, {a}), WriteOutcome::Unique);
        EXPECT_EQ(attempt(db, c.sql, {b}), WriteOutcome::Ok);
    }
}

TEST_F(RwaSchema, EachFlatOrPersonVotesOncePerPoll)
{
    Database db(QStringLiteral("votes"));
    const qint64 cid = company(db);
    const qint64 f = flat(db, cid, QStringLiteral("101"));
    const qint64 o = owner(db, cid, QStringLiteral("Asha"));
    const qint64 o2 = owner(db, cid, QStringLiteral("Ravi"));
    const QVariant none;

    struct Case {
        const char* name;
        QVariant flat_id, owner_id;
    };
    // Each case: a first vote, the same vote again (refused), the same voter in
    // another poll (accepted).
    const Case cases[] = {{"flat and person", f, o}, {"flat alone", f, none}, {"person alone", none, o}};
    // UNIQUE(poll_id, flat_id, owner_id) alone would let a flat vote again without a person, since
    // SQLite holds NULLs in a unique key to be distinct; the two _once indexes on the votes close
    // that gap. Fresh polls for each case keep its votes apart from the others'.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 p1 = poll(db, cid);
        const qint64 p2 = poll(db, cid);
        EXPECT_EQ(attempt(db, kVote, {p1, c.flat_id, c.owner_id}), WriteOutcome::Ok);
        EXPECT_EQ(attempt(db, kVote, {p1, c.flat_id, c.owner_id}), WriteOutcome::Unique);
        EXPECT_EQ(attempt(db, kVote, {p2, c.flat_id, c.owner_id}), WriteOutcome::Ok);
    }
    // The same flat may still vote through two different people.
    const qint64 p = poll(db, cid);
    // Both votes name flat f, so the flat's guard must pass over votes that also name a person;
    // here the full three-column key decides, and (p, f, o) differs from (p, f, o2).
    EXPECT_EQ(attempt(db, kVote, {p, f, o}), WriteOutcome::Ok);
    EXPECT_EQ(attempt(db, kVote, {p, f, o2}), WriteOutcome::Ok);
}

TEST_F(RwaSchema, RepeatedVotesInAnOldFileLeaveItsGuardOut)
{
    const QString path = env.path(QStringLiteral("votes.db"));
    {
        // The script is run by itself, without the later steps of the set-up, because the flat's
        // vote guard is not in it: with the guard in place the second vote below could not be
        // inserted.
        Connection c(path);
        apply_engine_schema(c);
        c.executescript(rwa_schema_script());
        // Company, flat and poll each get id 1. The votes differ only in option_index and name no
        // person, so the table's own UNIQUE clause accepts both.
        c.executescript(QStringLiteral(
            "INSERT INTO companies(name) VALUES ('Old');"
            "INSERT INTO rwa_flats(company_id, flat_no) VALUES (1, '101');"
            "INSERT INTO rwa_polls(company_id, title, options_json) VALUES (1, 'Gym?', '[]');"
            "INSERT INTO rwa_poll_votes(poll_id, flat_id, option_index) VALUES (1, 1, 0);"
            "INSERT INTO rwa_poll_votes(poll_id, flat_id, option_index) VALUES (1, 1, 1);"));
    }
    Database db = Database::at_path(path);
    // Connecting runs the set-up, where the guard cannot be made over the repeated votes; that
    // must not keep the user out of the file.
    ASSERT_NO_THROW(db.connect()) << "the file still opens";
    const QStringList indexes = names_of(db, "index");
    EXPECT_FALSE(indexes.contains("idx_rwa_poll_votes_flat_once"));
    // The other vote guard is made as usual, and both votes are kept, as the set-up does not
    // choose between them.
    EXPECT_TRUE(indexes.contains("idx_rwa_poll_votes_owner_once"));
    EXPECT_EQ(db.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_poll_votes")).scalar().toInt(), 2);

    // Once the repeat is cleared, the next set-up adds the guard.
    db.execute(QStringLiteral("DELETE FROM rwa_poll_votes WHERE option_index=1"));
    db.commit();
    // Called directly, because opening the same path again in this process would not repeat the
    // set-up.
    apply_rwa_schema(db);
    EXPECT_TRUE(names_of(db, "index").contains("idx_rwa_poll_votes_flat_once"));
}
