#include "app/models/rwa_schema.h"

#include "app/models/rwa_tables.h"

#include "core/books/gst_engine.h"
#include "core/platform/database.h"

#include <QDebug>
#include <QDir>
#include <QSet>

#include <mutex>

#include <functional>

using table_description::TableShape;

// The society's records live beside the engine's in the company file. Each
// table is described once, in rwa_tables.cpp; the tables, columns and their
// order there are a file format: keep them as they are, and give a column a
// new file gains the declaration older files get it with.
QVector<const TableShape*> all_rwa_tables()
{
    return {
        &rwa_tables::flats(),
        &rwa_tables::owners(),
        &rwa_tables::flat_owners(),
        &rwa_tables::notices(),
        &rwa_tables::complaints(),
        &rwa_tables::polls(),
        &rwa_tables::poll_votes(),
        &rwa_tables::broadcasts(),
        &rwa_tables::broadcast_recipients(),
        &rwa_tables::users(),
        &rwa_tables::audit_log(),
        &rwa_tables::settings(),
        &rwa_tables::visitor_passes(),
        &rwa_tables::facilities(),
        &rwa_tables::facility_bookings(),
        &rwa_tables::invoices(),
        &rwa_tables::invoice_templates(),
        &rwa_tables::billing_schedules(),
        &rwa_tables::flat_billing(),
        &rwa_tables::billing_runs(),
        &rwa_tables::invoice_adjustments(),
        &rwa_tables::demand_receipts(),
        &rwa_tables::late_fees(),
        &rwa_tables::payment_reminders(),
        &rwa_tables::profile_change_requests(),
        &rwa_tables::cloud_claims(),
        &rwa_tables::assets(),
        &rwa_tables::asset_amcs(),
        &rwa_tables::documents(),
        &rwa_tables::vendors(),
        &rwa_tables::gst_replacements(),
    };
}

QString rwa_schema_script()
{
    QStringList statements;
    for (const TableShape* t : all_rwa_tables()) {
        statements << t->create_sql();
        statements << t->index_sql();
    }
    return statements.join(QStringLiteral(";\n")) + QLatin1Char(';');
}

// Columns that older files may lack, added in each table's column order.
// Three of them (rwa_flat_owners.family_relation, rwa_visitor_passes.cloud_id
// and .origin) exist only there, so every file gets them from the additive
// pass; a few carry a looser declaration than the CREATE statement, which
// upgraded files keep.
const QVector<AdditiveColumn>& rwa_additive_columns()
{
    static const QVector<AdditiveColumn> columns = [] {
        QVector<AdditiveColumn> out;
        for (const TableShape* t : all_rwa_tables())
            out << t->additive_columns();
        return out;
    }();
    return columns;
}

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

// Runs `once` for each company of the file that has not had it yet (by
// its key in rwa_settings), and records it done with the value it gives.
void once_per_company(Connection& conn, const QString& done_key, const std::function<QString(qint64)>& once)
{
    for (const Row& c : conn.execute(QStringLiteral("SELECT id FROM companies WHERE id NOT IN "
                                                    "(SELECT company_id FROM rwa_settings WHERE key = ?)"),
                                     {done_key})
                            .rows()) {
        const qint64 company = c[0].toLongLong();
        const QString value = once(company);
        conn.execute(QStringLiteral("INSERT INTO rwa_settings (company_id, key, value) VALUES (?, ?, ?)"),
                     {company, done_key, value});
    }
    conn.commit();
}

// Books written before bills under the housing-society exemption were stored
// as exempt supplies: the income lines of those bills' sales vouchers (tax
// invoices billed, demands converted) take the mark, once per company.
void mark_exempt_bills_once(Connection& conn)
{
    once_per_company(conn, QStringLiteral("gst_exempt_supplies_marked"), [&conn](qint64 company) {
        const int marked =
            conn.execute(QStringLiteral("UPDATE voucher_lines SET tax_type = ? WHERE is_tax_line = 0 AND tax_type IS NULL "
                                        "AND cr_amount > 0 AND voucher_id IN (SELECT i.voucher_id FROM rwa_invoices i "
                                        "JOIN vouchers v ON v.id = i.voucher_id WHERE i.company_id = ? "
                                        "AND i.gst_exempt = 1 AND v.voucher_type = 'SALES') "
                                        "AND ledger_id IN (SELECT l.id FROM ledgers l JOIN account_groups g "
                                        "ON g.id = l.group_id WHERE l.company_id = ? AND g.nature = 'INCOME')"),
                         {GSTEngine::EXEMPT_SUPPLY, company, company})
                .rowcount();
        if (marked > 0)
            qInfo("rwa schema: %d sales line(s) of bills under the GST exemption marked exempt supplies", marked);
        return QString::number(marked);
    });
}

// What the members are charged (maintenance and late fees) is the society's
// service of SAC 999598, the code its invoices print: the income ledgers its
// billing made before they were coded take it, once per company, so the HSN
// summary names them.
void code_member_income_once(Connection& conn)
{
    once_per_company(conn, QStringLiteral("member_income_sac_set"), [&conn](qint64 company) {
        conn.execute(QStringLiteral("UPDATE ledgers SET hsn_code = '999598' WHERE company_id = ? AND name IN "
                                    "('Maintenance Income', 'Late Fee Income') AND TRIM(COALESCE(hsn_code, '')) = ''"),
                     {company});
        return QStringLiteral("1");
    });
}

} // namespace

namespace {

// The files this process set up as a society's books, by path.
struct SocietyFiles {
    std::mutex mutex;
    QSet<QString> paths;
};

SocietyFiles& society_files()
{
    static SocietyFiles files;
    return files;
}

QString society_file_key(const QString& path) { return QDir::cleanPath(path); }

} // namespace

bool is_society_file(const Database& db)
{
    SocietyFiles& files = society_files();
    const QString key = society_file_key(db.path());
    const std::lock_guard lock(files.mutex);
    return files.paths.contains(key);
}

void apply_rwa_schema(Connection& conn)
{
    // Left by earlier versions: the index by flat and date serves it, and
    // without the date SQLite read a flat's bills by the society's index of
    // every bill by date instead.
    conn.execute(QStringLiteral("DROP INDEX IF EXISTS idx_rwa_invoices_flat"));
    conn.executescript(rwa_schema_script());
    conn.commit();
    const QVector<AdditiveColumn>& added = rwa_additive_columns();
    add_missing_columns(conn, added.constData(), int(added.size()));
    apply_unique_guards(conn);
    // The flats' dues read every open demand with these columns: a few
    // thousand proforma rows from this index alone, instead of every invoice
    // of the society's years from the table.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_proforma_dues ON rwa_invoices(company_id, "
                                "invoice_date, flat_id, lifecycle, converted_at, settled_amount, amount, paid_amount, "
                                "doc_type) WHERE doc_type = 'PROFORMA'"));
    // The demands still open (and the written-off ones) by lifecycle, with
    // what the receivables' notes and held part payments sum: those few
    // thousand off this index alone, instead of every demand of the years.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_open_demands ON rwa_invoices(company_id, "
                                "lifecycle, flat_id, invoice_date, paid_amount, settled_amount, amount, doc_type) "
                                "WHERE doc_type = 'PROFORMA'"));
    // The dues register, its aging and the collection read the demands of one
    // lifecycle (open, or converted in a period): a township's thousands
    // from this index, instead of every invoice of its years.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_lifecycle ON rwa_invoices(company_id, "
                                "lifecycle, converted_at)"));
    // The collection lists the converted demands of a period in the order
    // they were converted: every column it shows from this index alone, in
    // its order, instead of a look into the table for each demand.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_collected ON rwa_invoices(company_id, "
                                "converted_at, tax_invoice_number, invoice_number, flat_id, paid_amount, gst_amount) "
                                "WHERE lifecycle = 'CONVERTED'"));
    // A billing run (and its preview) passes the flats already billed for
    // the period: the period's rows, not the society's years.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_period ON rwa_invoices(company_id, "
                                "period_from, period_to)"));
    // GSTR-1 numbers the period's sales documents from their invoices: found
    // by the voucher, with the numbers, off this index alone.
    conn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_rwa_invoices_voucher ON rwa_invoices(voucher_id, "
                                "company_id, doc_type, invoice_number, tax_invoice_number) WHERE voucher_id IS NOT NULL"));
    conn.commit();
    mark_exempt_bills_once(conn);
    code_member_income_once(conn);
    SocietyFiles& files = society_files();
    const std::lock_guard lock(files.mutex);
    files.paths.insert(society_file_key(conn.path()));
}

void apply_rwa_schema(const Database& db) { apply_rwa_schema(db.connect()); }

void install_rwa_schema()
{
    Database::register_schema_step(QStringLiteral("rwa_schema"),
                                   [](Connection& conn) { apply_rwa_schema(conn); });
}
