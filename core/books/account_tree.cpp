/*
 * Keeps one company's chart of accounts: seeds the default groups and ledgers, adds and changes
 * ledgers, works out their balances and builds the lists that ledgers are picked from. Apart from
 * the built-in defaults, everything is read from the database when asked for, and no result is
 * kept between calls. The writing methods do their work in one Transaction and raise
 * RecordKind::Ledgers only after the commit, so a failed write announces nothing. Balances, for
 * one ledger or all, end in the same signed sum, which turns an opening amount and two line totals
 * into an amount with a Dr or Cr side.
 */
#include "core/books/account_tree.h"

#include "core/books/party_groups.h"
#include "core/country/country.h"
#include "core/platform/money.h"

#include "core/platform/errors.h"
#include "core/platform/record_changes.h"
#include "core/platform/row_reader.h"
#include "core/books/ledger_sums.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// A default ledger without a GST type carries a null pointer, which has to reach the column as
// NULL and not as an empty text.
QVariant text_or_null(const char* text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); }

// A null QString stored as NULL, not as ''.
QVariant nullable(const QString& text) { return text.isNull() ? QVariant() : QVariant(text); }
// Unset and set-to-a-null-string both end as NULL; an empty but non-null string is stored as ''.
QVariant nullable(const std::optional<QString>& text) { return text ? nullable(*text) : QVariant(); }
QVariant nullable(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }

std::optional<double> optional_real(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

const QString OPENING_FIELD = QStringLiteral("Opening balance");
const QString TDS_RATE_FIELD = QStringLiteral("TDS rate");

QString duplicate_name_message(const QString& name)
{
    return QStringLiteral("A ledger named '%1' already exists.").arg(name);
}

QString group_not_found_message(const QString& group_name)
{
    return QStringLiteral("Group '%1' not found").arg(group_name);
}

// The comparison skips the row `except_id`, so a ledger being changed does not clash with itself.
// A new ledger passes 0, which is below the ids SQLite hands out on its own and so exempts nobody.
// Inactive ledgers are not filtered out: their names stay taken.
bool name_taken(Transaction& tx, qint64 company_id, const QString& name, qint64 except_id)
{
    return !tx.execute(QStringLiteral("SELECT 1 FROM ledgers WHERE company_id=? AND name=? AND id<>?"),
                       {company_id, name, except_id})
                .rows()
                .isEmpty();
}

// The search is limited to the company because two companies may each have a group of the same
// name. No match comes back as a null scalar and leaves as nullopt, which add_ledger and
// update_ledger turn into a message and seed_defaults simply skips.
std::optional<qint64> group_id_by_name(Transaction& tx, qint64 company_id, const QString& name)
{
    const QVariant id = tx.execute(QStringLiteral("SELECT id FROM account_groups WHERE company_id=? AND name=?"),
                                   {company_id, name})
                            .scalar();
    return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
}

// Start of the statements given to pick_list, which reads these six columns by position, so their
// order is fixed. The text stops inside the WHERE clause with a trailing space: callers append
// further "AND ..." conditions and then the ORDER BY. The single placeholder is the company.
const QString PICK_COLUMNS = QStringLiteral(
    "SELECT l.id, l.name, l.is_cash, l.is_bank, g.name AS group_name, g.nature "
    "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
    "WHERE l.company_id = ? AND l.active = 1 ");

// Balances of every date are summed straight off the covering index
// idx_vlines_ledger_amounts (in ledger order: no sort, no table reads) in one
// pass grouped in its own order, and the lines of cancelled vouchers (found
// through the small partial index idx_vouchers_cancelled) are taken away;
// other companies' ledgers are dropped by OPENINGS_SQL.
const QString LINE_TOTALS_SQL = QStringLiteral(
    "SELECT vl.ledger_id, SUM(vl.dr_amount), SUM(vl.cr_amount) "
    "FROM voucher_lines vl INDEXED BY idx_vlines_ledger_amounts GROUP BY vl.ledger_id");
// Decides which ledgers appear in the balances: one row for each of the company's ledgers,
// inactive ones included, whether or not it has voucher lines.
const QString OPENINGS_SQL =
    QStringLiteral("SELECT l.id, l.opening_balance, l.opening_type FROM ledgers l WHERE l.company_id = ?1");
// In SQLite CROSS JOIN fixes the loop order, so the few cancelled vouchers are walked first and
// their lines looked up from them. INDEXED BY makes the statement fail to prepare if the index is
// missing or unusable, and a partial index is usable only while the WHERE clause implies the
// index's own condition, so the test on is_cancelled cannot be reworded freely.
const QString CANCELLED_LINES_SQL = QStringLiteral(
    "SELECT vl.ledger_id, SUM(vl.dr_amount), SUM(vl.cr_amount) "
    "FROM vouchers v INDEXED BY idx_vouchers_cancelled CROSS JOIN voucher_lines vl ON vl.voucher_id = v.id "
    "WHERE v.company_id = ?1 AND v.is_cancelled <> 0 GROUP BY vl.ledger_id");

// Debits count as positive and credits as negative. The sign of a stored opening balance is
// ignored; its side comes from the type alone, where NULL means Dr and any text other than "Dr"
// means credit. An opening of 100 Cr with 250 debited and 40 credited gives -100 + 250 - 40 = 110,
// returned as 110 Dr; with only 30 debited it gives -70, returned as 70 Cr. A net of zero is
// reported as Dr.
LedgerBalance balance_of(const QVariant& opening_balance, const QVariant& opening_type, double dr, double cr)
{
    const double opening = std::abs(opening_balance.isNull() ? 0.0 : opening_balance.toDouble());
    const bool opening_dr = opening_type.isNull() || opening_type.toString() == QLatin1String("Dr");
    const double net = (opening_dr ? opening : -opening) + dr - cr;
    return {std::abs(net), net >= 0 ? QStringLiteral("Dr") : QStringLiteral("Cr")};
}

// An empty date means the same as none: the balance over all dates.
bool has_as_of(const std::optional<QString>& as_of) { return as_of && !as_of->isEmpty(); }

} // namespace

// A field counts as soon as it is set, whatever it holds, so `active` set to false is a change.
// update_ledger returns early when this is false, so a field added to LedgerUpdate must be added
// here too, or an update of that field alone would be silently dropped.
bool LedgerUpdate::any() const
{
    return name || group_name || group_id || opening_balance || opening_type || is_bank || is_cash || gstin
        || pan || state_code || hsn_code || is_tds_applicable || tds_section || tds_rate || schedule_c_line
        || bank_name || account_number || ifsc || active || itc_taxable_only;
}

quint64 AccountTree::ledger_generation() { return RecordChanges::generation(RecordKind::Ledgers); }

// An empty `tax_system` means that of the active country profile. Every system but US sales tax
// gets the full built-in list; US sales tax gets a reduced one with a sales tax ledger of its own
// at the end.
QVector<DefaultLedger> AccountTree::default_ledgers(const QString& tax_system)
{
    const QString system = tax_system.isEmpty() ? country::active_profile().tax_system : tax_system;
    QVector<DefaultLedger> out;
    if (system != QLatin1String(country::TAX_US_SALES_TAX)) {
        return QVector<DefaultLedger>(DEFAULT_LEDGERS.begin(), DEFAULT_LEDGERS.end());
    }
    for (const DefaultLedger& l : DEFAULT_LEDGERS) {
        // The GST ledgers are recognised by their flag, while TDS Payable is left out by its exact
        // name, so renaming it in the defaults would bring it back into the US list.
        if (l.is_gst_ledger || qstrcmp(l.name, "TDS Payable") == 0)
            continue;
        out.append(l);
    }
    out.append(US_SALES_LEDGER);
    return out;
}

// Can be run again on a company that already has some or all of the defaults: rows that would
// break a uniqueness rule are ignored, and existing ones keep their values. Groups go in first
// because each ledger needs the id of its group.
void AccountTree::seed_defaults()
{
    Transaction tx(db_);
    QHash<QString, qint64> group_ids;
    for (const DefaultGroup& g : DEFAULT_GROUPS) {
        const QString name = QString::fromUtf8(g.name);
        QVariant parent_id;
        // A parent is found only if it came earlier in DEFAULT_GROUPS, so parents must be listed
        // before their children; otherwise the group is inserted with no parent.
        if (g.parent) {
            const auto it = group_ids.constFind(QString::fromUtf8(g.parent));
            if (it != group_ids.constEnd())
                parent_id = *it;
        }
        tx.execute(QStringLiteral("INSERT OR IGNORE INTO account_groups "
                                  "(company_id, name, parent_id, nature, affects_gross_profit) VALUES (?,?,?,?,?)"),
                   {company_id_, name, parent_id, QString::fromUtf8(g.nature), g.affects_gross_profit});
        // The company may already hold a group of this name: take it as is.
        if (const auto id = group_id_by_name(tx, company_id_, name))
            group_ids.insert(name, *id);
    }
    for (const DefaultLedger& l : default_ledgers()) {
        // A default ledger whose group has no id here is left out rather than inserted without a
        // group.
        const auto it = group_ids.constFind(QString::fromUtf8(l.group));
        if (it == group_ids.constEnd())
            continue;
        tx.execute(QStringLiteral("INSERT OR IGNORE INTO ledgers "
                                  "(company_id, group_id, name, is_cash, is_bank, is_gst_ledger, gst_type, is_system) "
                                  "VALUES (?,?,?,?,?,?,?,?)"),
                   {company_id_, *it, QString::fromUtf8(l.name), l.is_cash, l.is_bank, l.is_gst_ledger,
                    text_or_null(l.gst_type), l.is_system});
    }
    tx.commit();
    RecordChanges::raise(db_, RecordKind::Ledgers);
}

// Ordered by nature, then group, then name. The join drops a ledger whose group row does not
// exist. The column numbers used in the loop follow the SELECT list, so a column added in the
// middle shifts every later one.
QVector<LedgerRecord> AccountTree::get_all_ledgers(bool active_only) const
{
    const QString sql = QStringLiteral(
        "SELECT l.id, l.name, l.code, l.opening_balance, l.opening_type, l.is_bank, l.is_cash, "
        "       l.is_gst_ledger, l.gst_type, l.gstin, l.pan, l.state_code, l.is_tds_applicable, "
        "       l.tds_section, l.tds_rate, g.name AS group_name, g.nature "
        "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
        "WHERE l.company_id = ? %1"
        "ORDER BY g.nature, g.name, l.name")
                            .arg(active_only ? QStringLiteral("AND l.active = 1 ") : QString());
    // Stepped straight into the records: a society's list holds every flat.
    QVector<LedgerRecord> out;
    SharedTexts shared;
    RowReader r(db_, sql, {company_id_});
    // The few texts that many ledgers repeat, made once; null stays null.
    const auto repeated = [&](int column) { return r.is_null(column) ? QString() : shared.text(r.utf8(column)); };
    while (r.next()) {
        LedgerRecord& rec = out.emplaceBack();
        rec.id = r.integer(0);
        rec.name = r.text(1);
        rec.code = r.text(2);
        rec.opening_balance = r.real(3);
        rec.opening_type = repeated(4);
        rec.is_bank = r.integer(5) != 0;
        rec.is_cash = r.integer(6) != 0;
        rec.is_gst_ledger = r.integer(7) != 0;
        rec.gst_type = repeated(8);
        rec.gstin = r.text(9);
        rec.pan = r.text(10);
        rec.state_code = repeated(11);
        rec.is_tds_applicable = r.integer(12) != 0;
        rec.tds_section = repeated(13);
        // No rate stays empty, distinct from a rate of 0.
        rec.tds_rate = r.is_null(14) ? std::nullopt : std::optional<double>(r.real(14));
        rec.group_name = repeated(15);
        rec.nature = repeated(16);
    }
    return out;
}

// Two routes to the same kind of result. With a date, the lines of live vouchers are summed up to
// that date. Without one, all lines are totalled first and those of cancelled vouchers subtracted
// afterwards, which avoids looking up the voucher of every line. Both finish by walking the
// company's ledgers, so one without lines still gets its opening balance.
QHash<qint64, LedgerBalance> AccountTree::get_all_ledger_balances(const std::optional<QString>& as_of) const
{
    struct Sums {
        double dr = 0.0;
        double cr = 0.0;
    };
    if (has_as_of(as_of)) {
        // The live vouchers up to the date marked off their date index, then
        // every line summed off the covering line index in ledger order: no
        // lookup of a voucher per line and no sort of the lines by ledger.
        const QHash<qint64, SplitSums> sums =
            sum_ledger_lines(db_, company_id_, QString(), *as_of, QString(), LedgerScope::All);
        QHash<qint64, LedgerBalance> out;
        for (const Row& r : db_.execute(OPENINGS_SQL, {company_id_}).rows()) {
            // A ledger without lines gets default sums of zero. Both parts of the split are added
            // together, since a balance needs the whole debit and the whole credit.
            const SplitSums s = sums.value(r[0].toLongLong());
            out.insert(r[0].toLongLong(),
                       balance_of(r[1], r[2], round2(s.dr[0] + s.dr[1]), round2(s.cr[0] + s.cr[1])));
        }
        return out;
    }
    // Totals of cancelled vouchers per ledger. The first access through operator[] creates a zero
    // entry, so amounts can be added straight away.
    QHash<qint64, Sums> excluded;
    auto take_away = [&](const QString& sql, const QVariantList& params) {
        for (const Row& r : db_.execute(sql, params).rows()) {
            Sums& s = excluded[r[0].toLongLong()];
            s.dr += r[1].toDouble();
            s.cr += r[2].toDouble();
        }
    };
    take_away(CANCELLED_LINES_SQL, {company_id_});

    QHash<qint64, Sums> totals;
    // Totals already kept by the database are used when there are any; otherwise every line is
    // summed. Either source has to include the lines of cancelled vouchers, because these are
    // subtracted below; totals without them would have them taken away twice.
    if (const auto kept = kept_line_totals(db_, company_id_)) {
        for (auto it = kept->constBegin(); it != kept->constEnd(); ++it)
            totals.insert(it.key(), {it->dr, it->cr});
    } else {
        for (const Row& r : db_.execute(LINE_TOTALS_SQL).rows())
            totals.insert(r[0].toLongLong(), {r[1].toDouble(), r[2].toDouble()});
    }
    const QVector<Row> rows = db_.execute(OPENINGS_SQL, {company_id_}).rows();
    QHash<qint64, LedgerBalance> out;
    out.reserve(rows.size());
    for (const Row& r : rows) {
        const qint64 id = r[0].toLongLong();
        const Sums t = totals.value(id);
        double dr = t.dr;
        double cr = t.cr;
        if (auto it = excluded.constFind(id); it != excluded.constEnd()) {
            // Stored amounts are whole cents, so the true difference is too.
            dr = round2(dr - it->dr);
            cr = round2(cr - it->cr);
        }
        out.insert(id, balance_of(r[1], r[2], dr, cr));
    }
    return out;
}

// Sums one ledger's lines directly and skips cancelled vouchers in the query itself, so nothing
// has to be subtracted as in get_all_ledger_balances. A date is inclusive. An id that is not one
// of this company's ledgers is no error: its opening counts as 0 Dr.
LedgerBalance AccountTree::get_ledger_balance(qint64 ledger_id, const std::optional<QString>& as_of) const
{
    const auto ledger = db_.execute(QStringLiteral("SELECT opening_balance, opening_type FROM ledgers "
                                                   "WHERE id = ? AND company_id = ?"),
                                    {ledger_id, company_id_})
                            .fetchone();
    const bool dated = has_as_of(as_of);
    // CROSS JOIN: walk this ledger's lines by idx_vlines_ledger, not every voucher of the company.
    const QString sql = QStringLiteral(
                            "SELECT COALESCE(SUM(vl.dr_amount), 0.0), COALESCE(SUM(vl.cr_amount), 0.0) "
                            "FROM voucher_lines vl CROSS JOIN vouchers v ON v.id = vl.voucher_id "
                            "WHERE vl.ledger_id = ?1 AND v.company_id = ?2 AND v.is_cancelled = 0 %1")
                            .arg(dated ? QStringLiteral("AND v.voucher_date <= ?3") : QString());
    QVariantList params{ledger_id, company_id_};
    if (dated)
        params.append(*as_of);
    // An aggregate without GROUP BY returns exactly one row even when no line matches, so `sums`
    // can be dereferenced unchecked; COALESCE turns the NULL that SUM gives for no rows into 0.0.
    const auto sums = db_.execute(sql, params).fetchone();
    const QVariant opening = ledger ? (*ledger)[0] : QVariant(0.0);
    const QVariant type = ledger ? (*ledger)[1] : QVariant(QStringLiteral("Dr"));
    return balance_of(opening, type, (*sums)[0].toDouble(), (*sums)[1].toDouble());
}

// Amounts are checked before the transaction opens. The group and the name are then looked up
// inside it, so the user gets a sentence about what is wrong instead of a constraint error.
// Returns the new ledger's id.
qint64 AccountTree::add_ledger(const QString& name, const QString& group_name, const LedgerFields& f)
{
    require_amount(f.opening_balance, OPENING_FIELD);
    if (f.tds_rate)
        require_finite(*f.tds_rate, TDS_RATE_FIELD);
    qint64 id = 0;
    try {
        Transaction tx(db_);
        const auto group_id = group_id_by_name(tx, company_id_, group_name);
        if (!group_id)
            throw UserError(group_not_found_message(group_name));
        if (name_taken(tx, company_id_, name, 0))
            throw UserError(duplicate_name_message(name));
        id = tx.execute(QStringLiteral(
                            "INSERT INTO ledgers (company_id, group_id, name, opening_balance, opening_type, "
                            "is_bank, is_cash, gstin, pan, state_code, hsn_code, is_tds_applicable, tds_section, "
                            "tds_rate, schedule_c_line, bank_name, account_number, ifsc, itc_taxable_only) "
                            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {company_id_, *group_id, name, round2(f.opening_balance), f.opening_type, int(f.is_bank),
                         int(f.is_cash), nullable(f.gstin), nullable(f.pan), nullable(f.state_code),
                         nullable(f.hsn_code), int(f.is_tds_applicable), nullable(f.tds_section),
                         nullable(f.tds_rate), nullable(f.schedule_c_line), nullable(f.bank_name),
                         nullable(f.account_number), nullable(f.ifsc), int(f.itc_taxable_only)})
                 .lastrowid();
        tx.commit();
    } catch (const SqliteError& e) {
        // Another connection may have taken the name since the check.
        if (e.is_unique_violation())
            throw UserError(duplicate_name_message(name));
        throw;
    }
    RecordChanges::raise(db_, RecordKind::Ledgers);
    return id;
}

// Returns nullopt for an unknown id and for a ledger of another company alike. Columns are read by
// name because `l.*` follows the table's own column order; the group's name and nature have
// aliases so that they cannot be confused with the ledger's own columns.
std::optional<LedgerDetail> AccountTree::get_ledger(qint64 ledger_id) const
{
    const auto row = db_.execute(QStringLiteral("SELECT l.*, g.name AS group_name, g.nature AS group_nature "
                                                "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                                "WHERE l.id = ? AND l.company_id = ?"),
                                 {ledger_id, company_id_})
                         .fetchone();
    if (!row)
        return std::nullopt;
    const Row& r = *row;
    LedgerDetail d;
    d.id = r.integer(u"id");
    d.company_id = r.integer(u"company_id");
    d.group_id = r.integer(u"group_id");
    d.name = r.text(u"name");
    d.code = r.text(u"code");
    d.opening_balance = r.real(u"opening_balance");
    d.opening_type = r.text(u"opening_type");
    d.gstin = r.text(u"gstin");
    d.pan = r.text(u"pan");
    d.state_code = r.text(u"state_code");
    d.hsn_code = r.text(u"hsn_code");
    d.is_tds_applicable = r.integer(u"is_tds_applicable") != 0;
    d.tds_section = r.text(u"tds_section");
    d.tds_rate = optional_real(r[u"tds_rate"]);
    d.bank_name = r.text(u"bank_name");
    d.account_number = r.text(u"account_number");
    d.ifsc = r.text(u"ifsc");
    d.is_bank = r.integer(u"is_bank") != 0;
    d.is_cash = r.integer(u"is_cash") != 0;
    d.is_gst_ledger = r.integer(u"is_gst_ledger") != 0;
    d.gst_type = r.text(u"gst_type");
    d.is_system = r.integer(u"is_system") != 0;
    d.active = r.integer(u"active") != 0;
    d.schedule_c_line = r.text(u"schedule_c_line");
    d.itc_taxable_only = r.integer(u"itc_taxable_only") != 0;
    d.group_name = r.text(u"group_name");
    d.group_nature = r.text(u"group_nature");
    return d;
}

// Changes only the fields that are set. The order matters: amounts are checked first, then the
// ledger, its target group, the system-ledger rules and the name, and only then is the UPDATE put
// together, so a refusal comes before anything is written.
void AccountTree::update_ledger(qint64 ledger_id, const LedgerUpdate& f)
{
    static const QString find_ledger =
        QStringLiteral("SELECT name, group_id, is_system, active FROM ledgers WHERE id = ? AND company_id = ?");
    const QString not_found = QStringLiteral("Ledger %1 not found").arg(ledger_id);
    if (f.opening_balance)
        require_amount(*f.opening_balance, OPENING_FIELD);
    // The rate is an optional inside an optional: the outer one says whether to change it, the
    // inner one whether there is a value. Set but empty inside clears the column to NULL, so there
    // is no number to check.
    if (f.tds_rate && *f.tds_rate)
        require_finite(**f.tds_rate, TDS_RATE_FIELD);

    // With nothing to change there would be no assignments and the UPDATE would not be valid SQL.
    // An unknown id is still an error, as it is with changes; a known one returns without a write
    // or a change notice.
    if (!f.any()) {
        if (!db_.execute(find_ledger, {ledger_id, company_id_}).fetchone())
            throw UserError(not_found);
        return;
    }

    try {
        Transaction tx(db_);
        const auto current = tx.execute(find_ledger, {ledger_id, company_id_}).fetchone();
        if (!current)
            throw UserError(not_found);
        const QString current_name = current->text(u"name");
        const bool is_system = current->integer(u"is_system") != 0;

        std::optional<qint64> group_id;
        // When both a group name and a group id are given, the name wins and the id is not looked
        // at.
        if (f.group_name) {
            group_id = group_id_by_name(tx, company_id_, *f.group_name);
            if (!group_id)
                throw UserError(group_not_found_message(*f.group_name));
        } else if (f.group_id) {
            // A bare id must still be one of this company's groups.
            if (tx.execute(QStringLiteral("SELECT 1 FROM account_groups WHERE id = ? AND company_id = ?"),
                           {*f.group_id, company_id_})
                    .rows()
                    .isEmpty())
                throw UserError(QStringLiteral("Group %1 not found").arg(*f.group_id));
            group_id = f.group_id;
        }

        // Giving the current name again is not a rename, so a form that sends back all its fields
        // can still save a system ledger. The group and active rules below work the same way:
        // repeating the present value is accepted.
        const bool renames = f.name && *f.name != current_name;
        // Tax and TDS code finds system ledgers by name and group.
        if (is_system) {
            if (renames)
                throw UserError(QStringLiteral("'%1' is a system ledger and cannot be renamed.").arg(current_name));
            if (group_id && *group_id != current->integer(u"group_id"))
                throw UserError(
                    QStringLiteral("'%1' is a system ledger and cannot be moved to another group.").arg(current_name));
            if (f.active && !*f.active && current->integer(u"active") != 0)
                throw UserError(QStringLiteral("'%1' is a system ledger and cannot be deactivated.").arg(current_name));
        }
        if (renames && name_taken(tx, company_id_, *f.name, ledger_id))
            throw UserError(duplicate_name_message(*f.name));

        QStringList sets;
        QVariantList params;
        // Adds the column and its value together, keeping both lists in step, since the
        // placeholders are matched by position. Setting name and active gives "name = ?, active =
        // ?" with two values, and the ledger and company ids must follow last for the WHERE
        // clause. Column names are literals from this function; values are always bound.
        const auto set = [&](const char* column, const QVariant& value) {
            sets.append(QLatin1String(column) + QStringLiteral(" = ?"));
            params.append(value);
        };
        if (f.name) set("name", *f.name);
        if (group_id) set("group_id", *group_id);
        if (f.opening_balance) set("opening_balance", round2(*f.opening_balance));
        if (f.opening_type) set("opening_type", nullable(*f.opening_type));
        if (f.is_bank) set("is_bank", int(*f.is_bank));
        if (f.is_cash) set("is_cash", int(*f.is_cash));
        if (f.gstin) set("gstin", nullable(*f.gstin));
        if (f.pan) set("pan", nullable(*f.pan));
        if (f.state_code) set("state_code", nullable(*f.state_code));
        if (f.hsn_code) set("hsn_code", nullable(*f.hsn_code));
        if (f.is_tds_applicable) set("is_tds_applicable", int(*f.is_tds_applicable));
        if (f.tds_section) set("tds_section", nullable(*f.tds_section));
        if (f.tds_rate) set("tds_rate", nullable(*f.tds_rate));
        if (f.schedule_c_line) set("schedule_c_line", nullable(*f.schedule_c_line));
        if (f.bank_name) set("bank_name", nullable(*f.bank_name));
        if (f.account_number) set("account_number", nullable(*f.account_number));
        if (f.ifsc) set("ifsc", nullable(*f.ifsc));
        if (f.active) set("active", int(*f.active));
        if (f.itc_taxable_only) set("itc_taxable_only", int(*f.itc_taxable_only));
        params.append(ledger_id);
        params.append(company_id_);
        tx.execute(QStringLiteral("UPDATE ledgers SET ") + sets.join(QStringLiteral(", "))
                       + QStringLiteral(" WHERE id = ? AND company_id = ?"),
                   params);
        tx.commit();
    } catch (const SqliteError& e) {
        // A uniqueness failure is blamed on the name only when this update sets one; otherwise the
        // message would name a ledger the caller never mentioned.
        if (e.is_unique_violation() && f.name)
            throw UserError(duplicate_name_message(*f.name));
        throw;
    }
    RecordChanges::raise(db_, RecordKind::Ledgers);
}

// `sql` must begin with PICK_COLUMNS, or select the same six columns in that order, and take the
// company id as its only parameter. Group name and nature repeat across many ledgers, so they go
// through SharedTexts; ledger names do not.
QVector<PickListEntry> AccountTree::pick_list(const QString& sql) const
{
    // Stepped straight into the entries: a party list holds every flat.
    QVector<PickListEntry> out;
    SharedTexts shared;
    RowReader r(db_, sql, {company_id_});
    while (r.next())
        out.append({r.integer(0), r.text(1), r.integer(2) != 0, r.integer(3) != 0, shared.text(r.utf8(4)),
                    shared.text(r.utf8(5))});
    return out;
}

// Gives in one query what the five separate list methods below give in five. The conditions and
// sort orders are written twice, here in C++ and there in SQL, so a change to one has to be made
// in the other for the lists to stay equal.
AccountTree::PickLists AccountTree::get_pick_lists() const
{
    // One read of the active ledgers in group and name order; each list
    // keeps that order or sorts its few by the keys its own read puts first.
    struct Picked {
        PickListEntry entry;
        qint64 cash = 0;
        qint64 bank = 0;
        bool party = false;
        bool loans = false;
        QByteArray name; // the name's bytes, as SQLite orders them
    };
    QVector<Picked> all;
    {
        SharedTexts shared;
        // The last two columns are truth values worked out by SQLite: whether the group is among
        // the party groups, and whether it is one of the two named groups that also belong in the
        // combined list.
        RowReader r(db_,
                    QStringLiteral("SELECT l.id, l.name, l.is_cash, l.is_bank, g.name, g.nature, g.id IN ") +
                        party_groups::ids_under_either() +
                        QStringLiteral(", g.name IN ('Loans & Advances (A)', 'Capital Account') "
                                       "FROM ledgers l JOIN account_groups g ON g.id = l.group_id "
                                       "WHERE l.company_id = ? AND l.active = 1 ORDER BY g.name, l.name"),
                    {company_id_});
        while (r.next()) {
            Picked& p = all.emplaceBack();
            p.cash = r.integer(2);
            p.bank = r.integer(3);
            p.entry = {r.integer(0), r.text(1), p.cash != 0, p.bank != 0, shared.text(r.utf8(4)),
                       shared.text(r.utf8(5))};
            p.party = r.integer(6) != 0;
            p.loans = r.integer(7) != 0;
            p.name = r.utf8(1).toByteArray();
        }
    }
    PickLists out;
    // These hold pointers into `all`, which must not grow or be copied from here on. Sorting
    // pointers also avoids moving whole entries about.
    QVector<const Picked*> bank_cash, party_bank_cash;
    for (const Picked& p : std::as_const(all)) {
        if (p.entry.nature == QLatin1String("INCOME"))
            out.income.append(p.entry);
        if (p.entry.nature == QLatin1String("EXPENSE"))
            out.expense.append(p.entry);
        if (p.party)
            out.party.append(p.entry);
        // Compares with 1, as the SQL of the separate methods does, while the flags in the entry
        // accept any non-zero value.
        const bool money = p.bank == 1 || p.cash == 1;
        if (money)
            bank_cash.append(&p);
        // One test for all three reasons, so a ledger that is both a party and a bank account
        // appears once in this list, though it is also in the party list and the bank and cash
        // list.
        if (money || p.party || p.loans)
            party_bank_cash.append(&p);
    }
    // Cash first, then by name.
    std::stable_sort(bank_cash.begin(), bank_cash.end(), [](const Picked* a, const Picked* b) {
        return a->cash != b->cash ? a->cash > b->cash : a->name < b->name;
    });
    // Cash first, then bank, each in group and name order.
    std::stable_sort(party_bank_cash.begin(), party_bank_cash.end(), [](const Picked* a, const Picked* b) {
        // Ledgers with equal flags compare as equal, and the stable sort leaves them in the group
        // and name order of the query. With a plain std::sort that order could be lost.
        return a->cash != b->cash ? a->cash > b->cash : a->bank > b->bank;
    });
    for (const Picked* p : std::as_const(bank_cash))
        out.bank_cash.append(p->entry);
    for (const Picked* p : std::as_const(party_bank_cash))
        out.party_bank_cash.append(p->entry);
    return out;
}

QVector<PickListEntry> AccountTree::get_income_ledgers() const
{
    return pick_list(PICK_COLUMNS + QStringLiteral("AND g.nature = 'INCOME' ORDER BY g.name, l.name"));
}

QVector<PickListEntry> AccountTree::get_expense_ledgers() const
{
    return pick_list(PICK_COLUMNS + QStringLiteral("AND g.nature = 'EXPENSE' ORDER BY g.name, l.name"));
}

// Takes the ledgers whose group is among the ids chosen by the party_groups subquery, the same one
// used by the combined lists.
QVector<PickListEntry> AccountTree::get_party_ledgers() const
{
    return pick_list(PICK_COLUMNS + QStringLiteral("AND g.id IN ") + party_groups::ids_under_either()
                     + QStringLiteral(" ORDER BY g.name, l.name"));
}

QVector<PickListEntry> AccountTree::get_bank_cash_ledgers() const
{
    return pick_list(PICK_COLUMNS + QStringLiteral("AND (l.is_bank = 1 OR l.is_cash = 1) ORDER BY l.is_cash DESC, l.name"));
}

QVector<PickListEntry> AccountTree::get_party_and_bank_cash() const
{
    return pick_list(PICK_COLUMNS + QStringLiteral("AND (l.is_bank = 1 OR l.is_cash = 1 OR g.id IN ")
                     + party_groups::ids_under_either()
                     + QStringLiteral(" OR g.name IN ('Loans & Advances (A)', 'Capital Account')) "
                                      "ORDER BY l.is_cash DESC, l.is_bank DESC, g.name, l.name"));
}

// The ids come in no promised order, as the query has no ORDER BY.
QVector<qint64> AccountTree::group_ids_of_nature(const QString& nature) const
{
    QVector<qint64> out;
    for (const Row& r : db_.execute(QStringLiteral("SELECT id FROM account_groups WHERE company_id = ? AND nature = ?"),
                                    {company_id_, nature})
                            .rows())
        out.append(r[0].toLongLong());
    return out;
}

// Names of the company's groups in name order. An empty `only_ids` means no filter, not no groups,
// so it returns them all.
QStringList AccountTree::group_names(const QVector<qint64>& only_ids) const
{
    QStringList names;
    for (const Row& r : db_.execute(QStringLiteral("SELECT name FROM account_groups WHERE company_id=? ORDER BY name"),
                                    {company_id_})
                            .rows())
        names.append(r.text(u"name"));
    if (only_ids.isEmpty())
        return names;

    // One placeholder per id, joined with commas: three ids give "IN (?,?,?)". Repeated ids do no
    // harm, as the names are gathered in a set.
    QStringList marks;
    QVariantList params;
    for (qint64 id : only_ids) {
        marks.append(QStringLiteral("?"));
        params.append(id);
    }
    QSet<QString> allowed;
    for (const Row& r : db_.execute(QStringLiteral("SELECT name FROM account_groups WHERE id IN (%1)")
                                        .arg(marks.join(QLatin1Char(','))),
                                    params)
                            .rows())
        allowed.insert(r.text(u"name"));
    // A QSet has no order, so the sorted list is walked and filtered instead of returning the set;
    // this also drops any name that is not a group of this company.
    QStringList kept;
    for (const QString& n : names)
        if (allowed.contains(n))
            kept.append(n);
    return kept;
}

QVector<qint64> AccountTree::get_income_group_ids() const { return group_ids_of_nature(QStringLiteral("INCOME")); }

QVector<qint64> AccountTree::get_expense_group_ids() const { return group_ids_of_nature(QStringLiteral("EXPENSE")); }

// Returns the stored number as it is, without scaling. A missing company, a NULL rate and a value
// that is not finite all give 0.0, so callers can calculate with the result without testing it for
// NaN or infinity.
double AccountTree::company_sales_tax_rate() const
{
    const QVariant v =
        db_.execute(QStringLiteral("SELECT sales_tax_rate FROM companies WHERE id = ?"), {company_id_}).scalar();
    if (v.isNull())
        return 0.0;
    const double rate = v.toDouble();
    return std::isfinite(rate) ? rate : 0.0;
}
