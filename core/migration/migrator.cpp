#include "core/migration/migrator.h"

#include "core/books/bill_wise.h"
#include "core/books/companies.h"
#include "core/books/fy.h"
#include "core/books/fy_manager.h"
#include "core/books/gst_engine.h"
#include "core/books/voucher_engine.h"
#include "core/books/voucher_followers.h"
#include "core/country/money_text.h"
#include "core/migration/run_owner.h"
#include "core/platform/money.h"
#include "core/platform/record_changes.h"
#include "core/platform/row_writer.h"
#include "core/books/kept_sums.h"
#include "core/reports/reports_engine.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace migration {

namespace {

// The draft a migrated voucher would have been posted from, for its
// bill-wise records: its party lines' bill-wise details as allocation lines.
// A sales or purchase voucher takes only the bills it opens.
VoucherDraft migrated_bill_draft(const VoucherSpec& v, const QVector<qint64>& ledgers)
{
    VoucherDraft d;
    d.voucher_type = v.voucher_type;
    d.voucher_date = v.date;
    d.reference = v.reference_number.value_or(QString());
    const bool opens = v.voucher_type == voucher_type::SALES || v.voucher_type == voucher_type::PURCHASE;
    for (qsizetype i = 0; i < v.lines.size(); ++i) {
        const VoucherLineSpec& l = v.lines[i];
        const double amount = round2(l.amount);
        d.lines << (l.dr_cr == QLatin1String("Dr") ? dr_line(ledgers[i], amount) : cr_line(ledgers[i], amount));
        for (const BillAllocationSpec& b : l.bill_allocations) {
            const QString type = b.type.trimmed().toLower();
            Allocation a;
            a.amount = round2(b.amount);
            a.bill_number = b.name.trimmed();
            a.ledger_id = ledgers[i];
            if (type == QLatin1String("new ref"))
                a.alloc_type = bill_wise::NEW_REF;
            else if (type == QLatin1String("agst ref"))
                a.alloc_type = bill_wise::AGAINST;
            else
                a.alloc_type = bill_wise::ON_ACCOUNT;
            if (opens && a.alloc_type != bill_wise::NEW_REF)
                continue;
            d.allocations << a;
        }
    }
    return d;
}


const QString EDIT_ACCOUNTS = QStringLiteral("edit_accounts");
const QString MIGRATE_WHAT = QStringLiteral("bring books in from another program");
const QString STATUS_IN_PROGRESS = QStringLiteral("IN_PROGRESS");
const QString STATUS_COMPLETED = QStringLiteral("COMPLETED");
const QString STATUS_FAILED = QStringLiteral("FAILED");
// The error of a run whose process ended before it closed the run.
const QString INTERRUPTED = QStringLiteral("interrupted");
const QString EMPTY_PAYLOAD = QStringLiteral("Payload is empty — no groups or ledgers to import.");

// The run log's JSON form: ", " and ": ", members in order, non-ASCII escaped.
QString migration_json(const QVariant& value)
{
    json_text::Options o;
    o.ascii = true;
    return json_text::dumps(value, o);
}

// At most six names, the migration warnings' list form.
QString first_six(const QStringList& names)
{
    return names.mid(0, 6).join(QStringLiteral(", "));
}

bool missing(const std::optional<QString>& text)
{
    return !text || text->isEmpty();
}

// Sides and opening types are read ignoring case.
bool is_cr(const QString& side)
{
    return side.compare(QLatin1String("Cr"), Qt::CaseInsensitive) == 0;
}

bool is_dr(const QString& side)
{
    return side.compare(QLatin1String("Dr"), Qt::CaseInsensitive) == 0;
}

// A signed amount for the opening warning: "+1,234.50", "-3.25".
QString signed_amount(double x)
{
    return x < 0 ? fmt_amount(x) : QStringLiteral("+") + fmt_amount(x);
}

// The dry run's word on the payload's own openings, empty when they agree
// within a rupee. An apply reports the books' difference instead.
QString payload_opening_warning(double dr, double cr, double diff)
{
    if (std::abs(diff) <= 1.0)
        return {};
    return QStringLiteral("Opening balances don't balance: Dr %1 vs Cr %2 (diff %3). The trial balance "
                          "will be off by this amount until you correct it.")
        .arg(fmt_amount(dr), fmt_amount(cr), signed_amount(diff));
}

// An amount of whole paise as the run log keeps it: "1180.00", "-3.25", no
// grouping.
QString plain_amount(qint64 cents)
{
    const qint64 whole = (cents < 0 ? -cents : cents) / 100;
    const qint64 part = (cents < 0 ? -cents : cents) % 100;
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(whole) + QLatin1Char('.')
           + QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

// Whether the failure was the store refusing one row, which a savepoint
// undoes alone, rather than the transaction itself failing.
bool refused_by_store(const std::exception& e, const Connection& conn)
{
    if (!conn.in_transaction())
        return false; // the transaction is gone (rolled back by the store)
    if (const auto* s = dynamic_cast<const SqliteError*>(&e))
        return !s->is_file_problem() && !s->is_busy();
    return dynamic_cast<const UserError*>(&e) != nullptr;
}

// Payload groups in parent-first order, one entry a distinct name (its first).
QVector<GroupSpec> sorted_groups(const QVector<GroupSpec>& groups)
{
    QHash<QString, const GroupSpec*> by_name;
    for (const GroupSpec& g : groups)
        if (!by_name.contains(g.name))
            by_name.insert(g.name, &g);
    QSet<QString> visited;
    QVector<GroupSpec> out;
    out.reserve(groups.size());
    // A cycle in the parent chain ends where it meets itself.
    std::function<void(const GroupSpec&, QSet<QString>&)> visit = [&](const GroupSpec& g, QSet<QString>& stack) {
        if (visited.contains(g.name) || stack.contains(g.name))
            return;
        stack.insert(g.name);
        if (!missing(g.parent_name))
            if (const GroupSpec* parent = by_name.value(*g.parent_name))
                visit(*parent, stack);
        stack.remove(g.name);
        visited.insert(g.name);
        out.append(g);
    };
    for (const GroupSpec& g : groups) {
        QSet<QString> stack;
        visit(g, stack);
    }
    return out;
}

// The nature of a group the payload gives none: its payload parent's own
// nature, else that of the company group the parent is or was folded onto,
// else the standard nature of the parent's name, then of its own name,
// "ASSET" last.
QString guess_nature(const MigrationPayload& payload, const GroupSpec& g, const QHash<QString, QString>& company_natures,
                     const QHash<QString, QString>& group_alias)
{
    if (!missing(g.parent_name)) {
        const QString& parent = *g.parent_name;
        const auto in_payload = std::find_if(payload.groups.cbegin(), payload.groups.cend(),
                                             [&](const GroupSpec& p) { return p.name == parent; });
        if (in_payload != payload.groups.cend() && !in_payload->nature.isEmpty())
            return in_payload->nature;
        if (const QString n = company_natures.value(group_alias.value(parent, parent)); !n.isEmpty())
            return n;
        if (const QString n = nature_for_group_name(parent); !n.isEmpty())
            return n;
    }
    const QString own = nature_for_group_name(g.name);
    return own.isEmpty() ? QStringLiteral("ASSET") : own;
}

// The sum of lines of one side, rounded per line, in paise.
struct SideTotals {
    qint64 dr = 0;
    qint64 cr = 0;
    QString bad_line; // why a line cannot be posted, naming its ledger; empty when none
};

SideTotals side_totals(const VoucherSpec& v)
{
    SideTotals t;
    for (const VoucherLineSpec& l : v.lines) {
        // The sentence only for an amount out of range: most lines are not.
        if (!std::isfinite(l.amount) || std::abs(l.amount) > MAX_AMOUNT) {
            t.bad_line =
                amount_range_sentence(l.amount, QStringLiteral("The amount of the line on '%1'").arg(l.ledger_name));
        } else if (!is_dr(l.dr_cr) && !is_cr(l.dr_cr)) {
            t.bad_line = QStringLiteral("the line on '%1' is marked '%2', neither Dr nor Cr").arg(l.ledger_name, l.dr_cr);
        } else if (to_cents(l.amount) < 0) {
            t.bad_line = QStringLiteral("the line on '%1' has a negative amount (%2)")
                             .arg(l.ledger_name, plain_amount(to_cents(l.amount)));
        }
        if (!t.bad_line.isEmpty())
            return t;
        (is_dr(l.dr_cr) ? t.dr : t.cr) += to_cents(l.amount);
    }
    // Lines within the limit can still add up past it, as the posting core also refuses.
    t.bad_line = amount_range_sentence(double(std::max(t.dr, t.cr)) / 100.0, QStringLiteral("The voucher's total"));
    return t;
}

// The posting core's sentence for a date in a closed year or a locked period,
// asked once per date.
class LockCheck {
public:
    // Only reads: nobody acts through this engine.
    LockCheck(const Database& db, qint64 company_id) : engine_(db, company_id, Actor{}) {}
    QString sentence(const QString& date)
    {
        if (auto it = cache_.constFind(date); it != cache_.constEnd())
            return *it;
        QString why;
        try {
            engine_.check_period_lock(date);
        } catch (const PeriodLockedError& e) {
            why = error_text(e);
        }
        cache_.insert(date, why);
        return why;
    }

private:
    VoucherEngine engine_;
    QHash<QString, QString> cache_;
};

QString voucher_tag(const VoucherSpec& v)
{
    return v.voucher_type + QLatin1Char(' ') + stored_voucher_number(v) + QStringLiteral(" (") + v.date
           + QLatin1Char(')');
}

using VoucherKey = std::pair<QString, QString>;

// The GST head (CGST, SGST or IGST) a migrated duty ledger posts to: the
// head its GST type names (Tally's duty head words too), else the one its
// name names as a word; empty for any other ledger and for a name that names
// none or several.
QString migrated_gst_head(const LedgerSpec& l)
{
    static const QRegularExpression igst(QStringLiteral(R"(\bIGST\b|^INTEGRATED( TAX)?$)"));
    static const QRegularExpression cgst(QStringLiteral(R"(\bCGST\b|^CENTRAL( TAX)?$)"));
    static const QRegularExpression sgst(QStringLiteral(R"(\b(SGST|UTGST)\b|^(STATE|UT)( TAX)?$)"));
    const auto head_of = [](const QString& text) {
        const QString t = text.simplified().toUpper();
        QStringList heads;
        if (igst.match(t).hasMatch())
            heads << QStringLiteral("IGST");
        if (cgst.match(t).hasMatch())
            heads << QStringLiteral("CGST");
        if (sgst.match(t).hasMatch())
            heads << QStringLiteral("SGST");
        return heads.size() == 1 ? heads.front() : QString();
    };
    if (!missing(l.gst_type))
        if (const QString head = head_of(*l.gst_type); !head.isEmpty())
            return head;
    return l.is_gst_ledger || !missing(l.gst_type) ? head_of(l.name) : QString();
}

void mark_gst_ledger(const Database& db, qint64 ledger_id, const QString& head)
{
    db.execute(QStringLiteral("UPDATE ledgers SET is_gst_ledger = 1, gst_type = ? WHERE id = ?"), {head, ledger_id});
}

// A company ledger of the payload ledger's name, with no postings and no
// opening of its own, takes the payload's opening and group, and those of its
// details it lacks. A system ledger keeps its group: tax and TDS code find it
// there.
void take_over_ledger(AccountTree& tree, qint64 id, const LedgerSpec& l, const QString& group, bool is_bank,
                      bool is_cash, const QString& opening_type, const QString& gst_head)
{
    const std::optional<LedgerDetail> d = tree.get_ledger(id);
    if (!d)
        throw UserError(QStringLiteral("Ledger %1 not found").arg(id));
    LedgerUpdate u;
    u.opening_balance = l.opening_balance;
    u.opening_type = opening_type;
    if (!d->is_system)
        u.group_name = group;
    if (is_bank && !d->is_bank)
        u.is_bank = true;
    if (is_cash && !d->is_cash)
        u.is_cash = true;
    const auto fill = [](std::optional<QString>& field, const QString& own, const std::optional<QString>& given) {
        if (own.trimmed().isEmpty() && !missing(given))
            field = *given;
    };
    fill(u.gstin, d->gstin, l.gstin);
    fill(u.pan, d->pan, l.pan);
    fill(u.state_code, d->state_code, l.state_code);
    fill(u.bank_name, d->bank_name, l.bank_name);
    fill(u.account_number, d->account_number, l.account_number);
    fill(u.ifsc, d->ifsc, l.ifsc);
    if (d->tds_section.trimmed().isEmpty() && !missing(l.tds_section)) {
        u.tds_section = *l.tds_section;
        u.tds_rate = l.tds_rate;
        u.is_tds_applicable = l.is_tds_applicable;
    }
    tree.update_ledger(id, u);
    if (!gst_head.isEmpty() && !d->is_gst_ledger)
        mark_gst_ledger(tree.db(), id, gst_head);
}

// The company's GST duty ledgers by id with their head, and its income and
// expense ledgers: what a migrated voucher's tax lines and taxable value are
// read from.
class MigratedTaxLedgers {
public:
    MigratedTaxLedgers(const Database& db, qint64 company_id)
    {
        for (const Row& r : db.execute(QStringLiteral("SELECT l.id, l.is_gst_ledger, l.gst_type, g.nature FROM ledgers l "
                                                      "JOIN account_groups g ON g.id = l.group_id WHERE l.company_id = ?"),
                                       {company_id})
                                .rows()) {
            const QString head = r.text(u"gst_type");
            if (r.integer(u"is_gst_ledger") != 0
                && (head == QLatin1String("CGST") || head == QLatin1String("SGST") || head == QLatin1String("IGST")))
                heads_.insert(r.integer(u"id"), head);
            const QString nature = r.text(u"nature");
            if (nature == QLatin1String("INCOME") || nature == QLatin1String("EXPENSE"))
                nominal_.insert(r.integer(u"id"));
        }
    }
    QString head(qint64 ledger_id) const { return heads_.value(ledger_id); }
    bool nominal(qint64 ledger_id) const { return nominal_.contains(ledger_id); }

private:
    QHash<qint64, QString> heads_;
    QSet<qint64> nominal_;
};

// The rate of a migrated tax line the source gave none: the one of the
// form's GST rates (half of it for CGST and SGST) that the tax is of the
// voucher's taxable value, to the paisa either way; absent when it is none
// of them.
std::optional<double> migrated_gst_rate(const QString& head, double tax, double taxable)
{
    if (to_cents(taxable) == 0)
        return std::nullopt;
    const double share = head == QLatin1String("IGST") ? 1.0 : 0.5;
    for (const double rate : GSTEngine::GST_RATES())
        if (rate > 0 && std::llabs(to_cents(taxable * rate * share / 100.0) - to_cents(tax)) <= 1)
            return rate * share;
    return std::nullopt;
}

// The openings of payload ledgers that did not reach the books, each with
// its ledger, amount and side.
struct OpeningsLeftOut {
    QVariantList entries;

    void note(const LedgerSpec& l)
    {
        const bool finite = std::isfinite(l.opening_balance);
        if (finite && to_cents(l.opening_balance) == 0)
            return;
        entries << QVariant::fromValue(json_text::Members{
            {QStringLiteral("ledger"), l.name},
            {QStringLiteral("amount"), finite ? QVariant(round2(l.opening_balance)) : QVariant()},
            {QStringLiteral("side"), is_cr(l.opening_type) ? QStringLiteral("Cr") : QStringLiteral("Dr")}});
    }
};

// The migrated vouchers' lines, written many to a statement: each statement
// opens every index of the table, and a large import writes hundreds of
// thousands of lines.
class MigratedLineWriter {
public:
    struct Line {
        qint64 voucher_id;
        qint64 ledger_id;
        double dr;
        double cr;
        bool tax_line;
        QString tax_type;
        double tax_rate;
        QString narration;
    };
    explicit MigratedLineWriter(Connection& conn) : conn_(conn) { lines_.reserve(ROWS_A_STATEMENT); }
    void add(Line line)
    {
        lines_.push_back(std::move(line));
        if (lines_.size() == ROWS_A_STATEMENT)
            flush();
    }
    void flush()
    {
        if (lines_.empty())
            return;
        RowWriter& w = writer(int(lines_.size()));
        for (const Line& l : lines_)
            w.bind(l.voucher_id)
                .bind(l.ledger_id)
                .bind(l.dr)
                .bind(l.cr)
                .bind(l.tax_line ? 1 : 0)
                .bind(l.tax_type)
                .bind(l.tax_rate)
                .bind(l.narration);
        lines_.clear();
        w.run();
    }
    // Forgets the lines not written yet.
    void drop() { lines_.clear(); }

private:
    static constexpr std::size_t ROWS_A_STATEMENT = 64;
    RowWriter& writer(int rows)
    {
        std::unique_ptr<RowWriter>& w = writers_[rows];
        if (!w) {
            QStringList groups;
            for (int i = 0; i < rows; ++i)
                groups << QStringLiteral("(?, ?, ?, ?, '', '', ?, ?, ?, ?)");
            w = std::make_unique<RowWriter>(
                conn_, QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount, "
                                      "cost_centre, bill_ref, is_tax_line, tax_type, tax_rate, line_narration) VALUES ")
                           + groups.join(QStringLiteral(", ")));
        }
        return *w;
    }

    Connection& conn_;
    std::map<int, std::unique_ptr<RowWriter>> writers_;
    std::vector<Line> lines_;
};

// The secondary indexes of the vouchers and their lines, set aside while an
// import that brings at least as many vouchers as the file holds writes its
// rows, and built again from their own definitions before it commits: built
// from sorted keys, an index costs far less than kept up row by row in
// random order (a line's ledger, a voucher's date). All of it happens in the
// import's transaction, so a failure or a crash leaves the indexes as they
// were. The unique key of the vouchers stays: the import's duplicates rest
// on it. So do the indexes that cost next to nothing to keep up: those led
// by the voucher of a line (lines arrive voucher after voucher, so their keys
// are appended) and those whose condition no imported row meets (a link the
// import leaves empty, a cancelled voucher); building one again would read
// the whole table. The kept ledger sums likewise: their triggers are set
// aside and the company's sums made from its lines at the end.
class DeferredVoucherIndexes {
public:
    // Imports below this keep their indexes: the rebuild would cost more.
    static constexpr qsizetype MIN_VOUCHERS = 500;

    DeferredVoucherIndexes(Connection& conn, qint64 company_id, qsizetype incoming)
        : conn_(conn), company_id_(company_id)
    {
        if (incoming < MIN_VOUCHERS)
            return;
        if (conn_.execute(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM vouchers")).scalar().toLongLong() > incoming)
            return;
        set_aside_ledger_sums(conn_);
        sums_set_aside_ = true;
        for (const Row& r : conn_.execute(QStringLiteral("SELECT name, sql, tbl_name FROM sqlite_master WHERE type = "
                                                         "'index' AND tbl_name IN ('vouchers', 'voucher_lines') "
                                                         "AND sql IS NOT NULL ORDER BY rowid"))
                                .rows())
            if (!cheap_to_keep(r.text(u"name"), r.text(u"sql"), r.text(u"tbl_name")))
                indexes_.append({r.text(u"name"), r.text(u"sql")});
        // Planner statistics of a dropped index go with it: kept to be put back.
        if (conn_.execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'")).fetchone())
            for (const auto& [name, sql] : std::as_const(indexes_))
                for (const Row& r :
                     conn_.execute(QStringLiteral("SELECT tbl, idx, stat FROM sqlite_stat1 WHERE idx = ?"), {name}).rows())
                    stats_.append({r[0], r[1], r[2]});
        for (const auto& [name, sql] : std::as_const(indexes_)) {
            QString quoted = name;
            conn_.execute(QStringLiteral("DROP INDEX \"%1\"").arg(quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        }
    }
    // Builds them again; call before the transaction commits.
    void rebuild()
    {
        for (const auto& [name, sql] : std::as_const(indexes_))
            conn_.execute(sql);
        for (const QVariantList& stat : std::as_const(stats_))
            conn_.execute(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)"), stat);
        if (sums_set_aside_)
            restore_ledger_sums(conn_, company_id_);
    }

private:
    bool cheap_to_keep(const QString& name, const QString& sql, const QString& table)
    {
        QString quoted = name;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const std::optional<Row> lead =
            conn_.execute(QStringLiteral("SELECT name FROM pragma_index_info(\"%1\") WHERE seqno = 0").arg(quoted)).fetchone();
        if (table == QLatin1String("voucher_lines") && lead && lead->text(u"name") == QLatin1String("voucher_id"))
            return true;
        // The columns the import writes; the rest keep their defaults (no
        // link, not cancelled).
        static const QStringList written = {
            QStringLiteral("company_id"), QStringLiteral("voucher_type"), QStringLiteral("voucher_number"),
            QStringLiteral("voucher_date"), QStringLiteral("narration"), QStringLiteral("reference"),
            QStringLiteral("total_amount"), QStringLiteral("source"), QStringLiteral("voucher_id"),
            QStringLiteral("ledger_id"), QStringLiteral("dr_amount"), QStringLiteral("cr_amount"),
            QStringLiteral("cost_centre"), QStringLiteral("bill_ref"), QStringLiteral("is_tax_line"),
            QStringLiteral("tax_type"), QStringLiteral("tax_rate"), QStringLiteral("line_narration")};
        static const QRegularExpression never_met(
            QStringLiteral(R"(\bWHERE\s+(\w+)\s+(?:IS\s+NOT\s+NULL|<>\s*0)\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = never_met.match(sql);
        return m.hasMatch() && !written.contains(m.captured(1), Qt::CaseInsensitive);
    }

    Connection& conn_;
    qint64 company_id_;
    bool sums_set_aside_ = false;
    QVector<std::pair<QString, QString>> indexes_;
    QVector<QVariantList> stats_;
};

} // namespace

QVariant count_value(const Counts& counts, const QString& key)
{
    for (const auto& [k, v] : counts)
        if (k == key)
            return v;
    return {};
}

Migrator::Migrator(const CompanySession& session) : session_(session) {}

void Migrator::check_target_compatible() const
{
    const qint64 n =
        session_.db
            .execute(QStringLiteral("SELECT COUNT(*) AS c FROM vouchers WHERE company_id=?"), {session_.company_id})
            .scalar()
            .toLongLong();
    if (n != 0)
        throw MigrationError(QStringLiteral("This company already has %1 voucher(s). Migration only runs on companies "
                                            "with no vouchers yet — create a fresh company to migrate into.")
                                 .arg(n));
}

bool Migrator::chart_in_place(const MigrationPayload& payload) const
{
    if (session_.db
            .execute(QStringLiteral("SELECT COUNT(*) AS c FROM vouchers WHERE company_id=?"), {session_.company_id})
            .scalar()
            .toLongLong()
        != 0)
        return true;
    // A chart run's counts hold "groups_added"; a voucher run's do not.
    return session_.db
        .execute(QStringLiteral("SELECT 1 FROM migration_runs WHERE company_id=? AND status=? AND source_type=? "
                                "AND file_name=? AND file_hash=? AND CASE WHEN json_valid(counts) THEN "
                                "json_type(counts, '$.groups_added') END IS NOT NULL LIMIT 1"),
                 {session_.company_id, STATUS_COMPLETED, payload.source_type, payload.file_name, payload.file_hash})
        .fetchone()
        .has_value();
}

// ------------------------------------------------------------------ run log

qint64 Migrator::open_run(const MigrationPayload& payload, const QString& status)
{
    Transaction tx(session_.db);
    const qint64 id =
        tx.execute(QStringLiteral("INSERT INTO migration_runs (company_id, source_type, source_label, file_name, "
                                  "file_hash, status, run_owner) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {session_.company_id, payload.source_type,
                    payload.source_label.isEmpty() ? payload.source_type : payload.source_label, payload.file_name,
                    payload.file_hash, status, run_owner::this_process()})
            .lastrowid();
    tx.commit();
    return id;
}

void Migrator::close_run(qint64 run_id, const QString& status, const Counts& counts, const QString& error_log,
                         const Actor& actor, const QString& action)
{
    Transaction tx(session_.db);
    tx.execute(QStringLiteral("UPDATE migration_runs SET status=?, counts=?, error_log=?, completed_at=datetime('now') "
                              "WHERE id=?"),
               {status, migration_json(QVariant::fromValue(counts)), error_log.isEmpty() ? QVariant() : error_log,
                run_id});
    // The audit row names who ran it and what came of it; the run row holds the detail.
    json_text::Members summary{{QStringLiteral("status"), status}};
    for (const auto& [k, v] : counts)
        summary.append({k, v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList
                               ? QVariant(int(v.toList().size()))
                               : v});
    tx.execute(QStringLiteral("INSERT INTO audit_log (company_id, user_id, action, table_name, record_id, old_data, "
                              "new_data) VALUES (?, ?, ?, 'migration_runs', ?, NULL, ?)"),
               {session_.company_id, actor.user_id > 0 ? QVariant(actor.user_id) : QVariant(), action, run_id,
                migration_json(QVariant::fromValue(summary))});
    tx.commit();
}

QVector<MigrationRun> Migrator::history() const
{
    close_interrupted_runs();
    QVector<MigrationRun> runs;
    for (const Row& r :
         session_.db
             .execute(QStringLiteral("SELECT id, source_type, source_label, file_name, status, started_at, "
                                     "completed_at, counts, error_log, notes FROM migration_runs WHERE company_id=? "
                                     "ORDER BY started_at DESC, id DESC"),
                      {session_.company_id})
             .rows())
        runs.append({.id = r.integer(u"id"),
                     .source_type = r.text(u"source_type"),
                     .source_label = r.text(u"source_label"),
                     .file_name = r.text(u"file_name"),
                     .status = r.text(u"status"),
                     .started_at = r.text(u"started_at"),
                     .completed_at = r.optional_text(u"completed_at"),
                     .counts = r.optional_text(u"counts"),
                     .error_log = r.text(u"error_log"),
                     .notes = r.text(u"notes")});
    return runs;
}

void Migrator::close_interrupted_runs() const
{
    QVariantList gone;
    for (const Row& row : session_.db
                              .execute(QStringLiteral("SELECT id, run_owner FROM migration_runs WHERE company_id=? "
                                                      "AND status=?"),
                                       {session_.company_id, STATUS_IN_PROGRESS})
                              .rows())
        if (!run_owner::alive(row.text(u"run_owner")))
            gone << row.integer(u"id");
    if (gone.isEmpty())
        return;
    Transaction tx(session_.db);
    for (const QVariant& id : gone)
        tx.execute(QStringLiteral("UPDATE migration_runs SET status=?, error_log=COALESCE(error_log, ?) "
                                  "WHERE id=? AND status=?"),
                   {STATUS_FAILED, INTERRUPTED, id, STATUS_IN_PROGRESS});
    tx.commit();
}

QString Migrator::sha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Could not read %1: %2").arg(path, f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block;
    for (;;) {
        block = f.read(65536);
        if (block.isEmpty())
            break;
        hash.addData(block);
    }
    if (f.error() != QFileDevice::NoError)
        throw UserError(QStringLiteral("Could not read %1: %2").arg(path, f.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

// ------------------------------------------------------------------ chart

ValidationResult Migrator::validate(const MigrationPayload& payload) const
{
    ValidationResult r;
    if (payload.ledgers.isEmpty() && payload.groups.isEmpty())
        r.errors << EMPTY_PAYLOAD;

    QSet<QString> seen;
    int nameless = 0;
    QStringList no_group, dup_ledgers, bad_optype;
    for (const LedgerSpec& l : payload.ledgers) {
        if (l.name.isEmpty()) {
            ++nameless;
            continue;
        }
        if (seen.contains(l.name))
            dup_ledgers << l.name;
        seen.insert(l.name);
        if (l.group_name.isEmpty())
            no_group << l.name;
        if (!l.opening_type.isEmpty() && !is_dr(l.opening_type) && !is_cr(l.opening_type))
            bad_optype << QStringLiteral("%1 ('%2')").arg(l.name, l.opening_type);
        // An opening the books cannot hold refuses the payload before anything is applied.
        if (const QString why = amount_range_sentence(l.opening_balance, QStringLiteral("Opening balance"));
            !why.isEmpty())
            r.errors << QStringLiteral("Ledger '%1': %2").arg(l.name, why);
    }
    if (nameless)
        r.warnings << QStringLiteral("%1 ledger row(s) had no name — those rows will be skipped.").arg(nameless);
    if (!no_group.isEmpty()) {
        QString w = QStringLiteral("%1 ledger(s) have no parent group and will be skipped on apply: %2")
                        .arg(no_group.size())
                        .arg(first_six(no_group));
        if (no_group.size() > 6)
            w += QStringLiteral(", … and %1 more").arg(no_group.size() - 6);
        r.warnings << w;
    }
    if (!dup_ledgers.isEmpty())
        r.warnings << QStringLiteral("%1 duplicate ledger name(s) — first occurrence wins: %2")
                          .arg(dup_ledgers.size())
                          .arg(first_six(dup_ledgers));
    if (!bad_optype.isEmpty())
        r.warnings << QStringLiteral("%1 ledger(s) had a non-Dr/Cr opening type — defaulting to Dr: %2")
                          .arg(bad_optype.size())
                          .arg(first_six(bad_optype));

    QSet<QString> gseen;
    int nameless_groups = 0;
    QStringList dup_groups;
    for (const GroupSpec& g : payload.groups) {
        if (g.name.isEmpty()) {
            ++nameless_groups;
            continue;
        }
        if (gseen.contains(g.name))
            dup_groups << g.name;
        gseen.insert(g.name);
    }
    if (nameless_groups)
        r.warnings << QStringLiteral("%1 group(s) had no name — those entries will be skipped.").arg(nameless_groups);
    if (!dup_groups.isEmpty())
        r.warnings << QStringLiteral("%1 duplicate group name(s) — first wins: %2")
                          .arg(dup_groups.size())
                          .arg(first_six(dup_groups));

    QSet<QString> known = gseen;
    QSet<QString> company_groups;
    for (const Row& row :
         session_.db
             .execute(QStringLiteral("SELECT name FROM account_groups WHERE company_id=?"), {session_.company_id})
             .rows())
        company_groups.insert(row.text(u"name"));
    known.unite(company_groups);
    // The groups apply would add: not the company's by name, nor by the
    // written form apply takes as the same group.
    int new_groups = 0;
    {
        QSet<QString> taken;
        for (const QString& name : company_groups)
            taken.insert(group_dedup_key(name));
        QSet<QString> counted;
        for (const GroupSpec& g : payload.groups) {
            if (g.name.isEmpty() || counted.contains(g.name) || company_groups.contains(g.name))
                continue;
            counted.insert(g.name);
            const QString key = group_dedup_key(g.name);
            if (taken.contains(key))
                continue;
            taken.insert(key);
            ++new_groups;
        }
    }
    // The file's groups (listed, or only named by its ledgers) are all in
    // `known` with the books': a group outside it is nobody's to create.
    QSet<QString> named = gseen;
    named.remove(QString());
    for (const LedgerSpec& l : payload.ledgers) {
        if (l.group_name.isEmpty())
            continue;
        named.insert(l.group_name);
        if (!known.contains(l.group_name))
            r.warnings << QStringLiteral("Ledger '%1' is under group '%2', which neither the file nor the books hold "
                                         "— the ledger will be skipped on apply.")
                              .arg(l.name, l.group_name);
    }

    // Totals by the side apply stores: Cr ignoring case, anything else Dr.
    double dr = 0, cr = 0;
    for (const LedgerSpec& l : payload.ledgers) {
        if (!amount_range_sentence(l.opening_balance, QString()).isEmpty())
            continue; // refused above with its sentence
        (is_cr(l.opening_type) ? cr : dr) += l.opening_balance;
    }
    const double diff = round2(dr - cr);
    if (const QString w = payload_opening_warning(dr, cr, diff); !w.isEmpty())
        r.warnings << w;

    r.counts = {{QStringLiteral("groups"), int(payload.groups.size())},
                {QStringLiteral("new_groups"), new_groups},
                {QStringLiteral("groups_named"), int(named.size())},
                {QStringLiteral("ledgers"), int(payload.ledgers.size())},
                {QStringLiteral("opening_total_dr"), round2(dr)},
                {QStringLiteral("opening_total_cr"), round2(cr)},
                {QStringLiteral("opening_diff"), diff}};
    r.ok = r.errors.isEmpty();
    return r;
}

ApplyResult Migrator::apply(const MigrationPayload& payload, const Actor& actor)
{
    require_permission(actor, EDIT_ACCOUNTS, MIGRATE_WHAT);
    check_target_compatible();
    const ValidationResult v = validate(payload);
    if (!v.ok)
        throw MigrationError(v.errors.join(QLatin1Char('\n')));

    const qint64 run_id = open_run(payload, STATUS_IN_PROGRESS);
    int groups_added = 0;
    int ledgers_added = 0;
    int ledgers_updated = 0;
    double opening_diff = 0.0;
    OpeningsLeftOut left_out;
    QStringList skipped, errors;
    const QString action = QStringLiteral("MIGRATION_CHART");
    try {
        Transaction tx(session_.db);

        QHash<QString, QString> existing; // company group name -> nature
        for (const Row& row : tx.execute(QStringLiteral("SELECT name, nature FROM account_groups WHERE company_id=?"),
                                         {session_.company_id})
                                  .rows())
            existing.insert(row.text(u"name"), row.text(u"nature"));
        const QHash<QString, QString> company_natures = existing; // as the company held them
        QHash<QString, QString> by_canon;
        for (auto it = existing.cbegin(); it != existing.cend(); ++it)
            by_canon.insert(group_dedup_key(it.key()), it.key());
        QHash<QString, QString> alias;
        QSet<QString> seen_groups;

        for (const GroupSpec& g : sorted_groups(payload.groups)) {
            if (g.name.isEmpty() || seen_groups.contains(g.name))
                continue;
            seen_groups.insert(g.name);
            if (existing.contains(g.name))
                continue;
            const QString canon = group_dedup_key(g.name);
            if (const QString twin = by_canon.value(canon); !twin.isNull()) {
                alias.insert(g.name, twin);
                skipped << QStringLiteral("group '%1' (already present as '%2')").arg(g.name, twin);
                continue;
            }
            QVariant parent_id;
            if (!missing(g.parent_name)) {
                const QString wanted = alias.value(*g.parent_name, *g.parent_name);
                parent_id = tx.execute(QStringLiteral("SELECT id FROM account_groups WHERE company_id=? AND name=?"),
                                       {session_.company_id, wanted})
                                .scalar();
                if (parent_id.isNull())
                    errors << QStringLiteral("Group '%1' references unknown parent '%2' — created as top-level.")
                                  .arg(g.name, *g.parent_name);
            }
            const QString nature = g.nature.isEmpty() ? guess_nature(payload, g, company_natures, alias) : g.nature;
            tx.execute(QStringLiteral("INSERT INTO account_groups (company_id, name, parent_id, nature, "
                                      "affects_gross_profit) VALUES (?, ?, ?, ?, ?)"),
                       {session_.company_id, g.name, parent_id, nature, g.affects_gross_profit ? 1 : 0});
            existing.insert(g.name, nature);
            by_canon.insert(canon, g.name);
            ++groups_added;
        }

        // The company's ledgers by name: one with no postings and no opening
        // of its own (a seeded one) takes the payload's opening and group.
        struct CompanyLedger {
            qint64 id = 0;
            bool blank = false;
        };
        QHash<QString, CompanyLedger> company_ledgers;
        for (const Row& row : tx.execute(QStringLiteral("SELECT l.id, l.name, ROUND(COALESCE(l.opening_balance, 0), 2) "
                                                        "= 0 AND NOT EXISTS (SELECT 1 FROM voucher_lines vl WHERE "
                                                        "vl.ledger_id = l.id) AS blank FROM ledgers l "
                                                        "WHERE l.company_id = ?"),
                                         {session_.company_id})
                                  .rows())
            company_ledgers.insert(row.text(u"name"), {row.integer(u"id"), row.integer(u"blank") != 0});

        QSet<QString> seen_ledgers;
        for (const LedgerSpec& l : payload.ledgers) {
            // Whatever leaves the loop early leaves the opening out.
            bool carried = false;
            const auto note_left_out = qScopeGuard([&] {
                if (!carried)
                    left_out.note(l);
            });
            if (l.name.isEmpty())
                continue;
            if (seen_ledgers.contains(l.name)) {
                skipped << QStringLiteral("%1 (duplicate name)").arg(l.name);
                continue;
            }
            seen_ledgers.insert(l.name);
            if (l.group_name.isEmpty()) {
                skipped << QStringLiteral("%1 (no parent group in source)").arg(l.name);
                continue;
            }
            const QString grp = alias.value(l.group_name, l.group_name);
            if (!existing.contains(grp)) {
                skipped << QStringLiteral("%1 (unknown group %2)").arg(l.name, l.group_name);
                continue;
            }
            const bool is_bank = l.is_bank || grp.toLower().contains(QLatin1String("bank accounts"));
            const bool is_cash = l.is_cash || grp.toLower().contains(QLatin1String("cash-in-hand"));
            const QString opening_type = is_cr(l.opening_type) ? QStringLiteral("Cr") : QStringLiteral("Dr");
            const QString gst_head = migrated_gst_head(l);
            const auto found = company_ledgers.constFind(l.name);
            if (found != company_ledgers.constEnd() && !found->blank) {
                skipped << QStringLiteral("%1 (already in the books with an opening or postings of its own)")
                               .arg(l.name);
                continue;
            }
            try {
                // A savepoint inside our transaction: a refused ledger is undone alone.
                Transaction one(tx.conn());
                if (found != company_ledgers.constEnd()) {
                    take_over_ledger(*session_.tree, found->id, l, grp, is_bank, is_cash, opening_type, gst_head);
                    ++ledgers_updated;
                } else {
                    LedgerFields f;
                    f.opening_balance = l.opening_balance;
                    f.opening_type = opening_type;
                    f.is_bank = is_bank;
                    f.is_cash = is_cash;
                    f.gstin = l.gstin;
                    f.pan = l.pan;
                    f.state_code = l.state_code;
                    f.is_tds_applicable = l.is_tds_applicable;
                    f.tds_section = l.tds_section;
                    f.tds_rate = l.tds_rate;
                    f.bank_name = l.bank_name;
                    f.account_number = l.account_number;
                    f.ifsc = l.ifsc;
                    const qint64 id = session_.tree->add_ledger(l.name, grp, f);
                    if (!gst_head.isEmpty())
                        mark_gst_ledger(session_.db, id, gst_head);
                    ++ledgers_added;
                }
                one.commit();
                carried = true;
            } catch (const std::exception& e) {
                if (!refused_by_store(e, tx.conn()))
                    throw;
                errors << QStringLiteral("Could not add ledger '%1': %2").arg(l.name, error_text(e));
            }
        }

        fill_company_metadata(payload.company);
        // What the trial balance will carry, whatever was left out.
        opening_diff = ReportsEngine(session_).opening_difference();
        tx.commit();
    } catch (const std::exception& e) {
        close_run(run_id, STATUS_FAILED,
                  {{QStringLiteral("groups_added"), groups_added}, {QStringLiteral("ledgers_added"), ledgers_added}},
                  error_text(e), actor, action);
        throw;
    }
    RecordChanges::raise(session_.db, RecordKind::Ledgers);

    // The payload's own opening difference is not what the books carry: the
    // result names the books' figure alone, with the openings left out.
    QStringList warnings = v.warnings;
    warnings.removeAll(payload_opening_warning(count_value(v.counts, QStringLiteral("opening_total_dr")).toDouble(),
                                               count_value(v.counts, QStringLiteral("opening_total_cr")).toDouble(),
                                               count_value(v.counts, QStringLiteral("opening_diff")).toDouble()));
    ApplyResult result{run_id,
                       {{QStringLiteral("groups_added"), groups_added},
                        {QStringLiteral("ledgers_added"), ledgers_added},
                        {QStringLiteral("ledgers_updated"), ledgers_updated},
                        {QStringLiteral("skipped"), skipped},
                        {QStringLiteral("warnings"), warnings},
                        {QStringLiteral("opening_diff"), opening_diff},
                        {QStringLiteral("openings_left_out"), left_out.entries}},
                       errors};
    close_run(run_id, STATUS_COMPLETED, result.counts, errors.join(QLatin1Char('\n')), actor, action);
    return result;
}

void Migrator::fill_company_metadata(const CompanySpec& spec)
{
    const auto row = session_.db
                         .execute(QStringLiteral("SELECT gstin, pan, state_code, address, fy_start FROM companies "
                                                 "WHERE id=?"),
                                  {session_.company_id})
                         .fetchone();
    if (!row)
        return;
    QList<QPair<QString, QVariant>> fields;
    const auto fill = [&](const char* column, const std::optional<QString>& value, bool company_unset) {
        if (!missing(value) && company_unset)
            fields.append({QString::fromLatin1(column), *value});
    };
    const auto blank = [&](const char* column) { return row->text(QString::fromLatin1(column)).trimmed().isEmpty(); };
    fill("gstin", spec.gstin, blank("gstin"));
    fill("pan", spec.pan, blank("pan"));
    // "07" is the column's default: unset unless the company's own GSTIN says Delhi.
    const QString state = row->text(u"state_code");
    fill("state_code", spec.state_code,
         state.trimmed().isEmpty()
             || (state == QLatin1String("07") && !row->text(u"gstin").startsWith(QLatin1String("07"))));
    fill("address", spec.address, blank("address"));
    // A new company starts on its profile's default (1 January in the US edition).
    const QString fy_start = row->text(u"fy_start");
    fill("fy_start", spec.fy_start, fy_start == QLatin1String("04-01") || fy_start == companies::default_fy_start());
    // The Settings card's road: a new year start remakes the financial years.
    companies::update_setup_fields(session_.db, session_.company_id, fields);
}

// ------------------------------------------------------------------ vouchers

ValidationResult Migrator::validate_vouchers(const MigrationPayload& payload) const
{
    ValidationResult r;
    r.ok = true;
    if (payload.vouchers.isEmpty()) {
        r.counts = {{QStringLiteral("vouchers"), 0}};
        return r;
    }
    QSet<QString> known;
    for (const Row& row :
         session_.db.execute(QStringLiteral("SELECT name FROM ledgers WHERE company_id=?"), {session_.company_id})
             .rows())
        known.insert(row.text(u"name"));
    for (const LedgerSpec& l : payload.ledgers)
        if (!l.name.isEmpty())
            known.insert(l.name);

    QStringList missing_order;
    QHash<QString, int> missing_count;
    json_text::Members by_type;
    QHash<QString, int> type_index;
    int unbalanced = 0, no_lines = 0, duplicates = 0, locked = 0, bad_dates = 0;
    QString earliest, latest;
    QSet<VoucherKey> seen;
    LockCheck locks(session_.db, session_.company_id);

    for (const VoucherSpec& v : payload.vouchers) {
        auto at = type_index.constFind(v.voucher_type);
        if (at == type_index.constEnd()) {
            at = type_index.insert(v.voucher_type, int(by_type.size()));
            by_type.append({v.voucher_type, 0});
        }
        by_type[*at].second = by_type[*at].second.toInt() + 1;
        if (!v.date.isEmpty()) {
            if (earliest.isEmpty() || v.date < earliest)
                earliest = v.date;
            if (latest.isEmpty() || v.date > latest)
                latest = v.date;
        }
        const VoucherKey key{v.voucher_type, stored_voucher_number(v)};
        if (seen.contains(key))
            ++duplicates;
        seen.insert(key);
        if (!::is_iso_date(v.date))
            ++bad_dates;
        else if (!locks.sentence(v.date).isEmpty())
            ++locked;
        if (v.lines.isEmpty()) {
            ++no_lines;
            continue;
        }
        for (const VoucherLineSpec& l : v.lines) {
            if (known.contains(l.ledger_name))
                continue;
            if (!missing_count.contains(l.ledger_name))
                missing_order << l.ledger_name;
            ++missing_count[l.ledger_name];
        }
        const SideTotals t = side_totals(v);
        if (!t.bad_line.isEmpty() || t.dr != t.cr)
            ++unbalanced;
    }

    if (!missing_order.isEmpty()) {
        QStringList most_used = missing_order;
        std::stable_sort(most_used.begin(), most_used.end(),
                         [&](const QString& a, const QString& b) { return missing_count[a] > missing_count[b]; });
        QStringList shown;
        for (const QString& name : most_used.mid(0, 6))
            shown << QStringLiteral("'%1' (%2x)").arg(name).arg(missing_count[name]);
        r.warnings << QStringLiteral("%1 ledger name(s) referenced by vouchers are not in the target or in the ledger "
                                     "master being imported — vouchers using them will be skipped: %2")
                          .arg(missing_order.size())
                          .arg(shown.join(QStringLiteral(", ")));
    }
    if (unbalanced)
        r.warnings << QStringLiteral("%1 voucher(s) don't balance (Dr != Cr) and will be skipped.").arg(unbalanced);
    if (no_lines)
        r.warnings << QStringLiteral("%1 voucher(s) have no accounting lines and will be skipped.").arg(no_lines);
    if (duplicates)
        r.warnings << QStringLiteral("%1 duplicate (voucher_type, voucher_number) pair(s) within the payload — first "
                                     "wins.")
                          .arg(duplicates);
    if (bad_dates)
        r.warnings << QStringLiteral("%1 voucher(s) have no date in the form YYYY-MM-DD and will be skipped.")
                          .arg(bad_dates);
    if (locked)
        r.warnings << QStringLiteral("%1 voucher(s) fall in a closed year or a locked period and will be skipped.")
                          .arg(locked);

    r.counts = {{QStringLiteral("vouchers"), int(payload.vouchers.size())},
                {QStringLiteral("by_type"), QVariant::fromValue(by_type)},
                {QStringLiteral("date_range"), QStringList{earliest, latest}},
                {QStringLiteral("missing_ledger_refs"), int(missing_order.size())},
                {QStringLiteral("unbalanced"), unbalanced},
                {QStringLiteral("no_lines"), no_lines}};
    return r;
}

ApplyResult Migrator::apply_vouchers(const MigrationPayload& payload, const Actor& actor)
{
    require_permission(actor, EDIT_ACCOUNTS, MIGRATE_WHAT);
    if (payload.vouchers.isEmpty())
        return {0,
                {{QStringLiteral("vouchers_in_payload"), 0},
                 {QStringLiteral("vouchers_added"), 0},
                 {QStringLiteral("duplicate"), 0},
                 {QStringLiteral("skipped"), QStringList()}},
                {}};

    const qint64 run_id = open_run(payload, STATUS_IN_PROGRESS);
    const QString action = QStringLiteral("MIGRATION_VOUCHERS");
    int added = 0;
    int duplicate = 0;
    QStringList skipped;
    try {
        QHash<QString, qint64> ledger_ids;
        for (const Row& row :
             session_.db
                 .execute(QStringLiteral("SELECT id, name FROM ledgers WHERE company_id=?"), {session_.company_id})
                 .rows())
            ledger_ids.insert(row.text(u"name"), row.integer(u"id"));
        const MigratedTaxLedgers tax_ledgers(session_.db, session_.company_id);
        const QString fy_start = fy_manager::company_fy_start(session_.db, session_.company_id);
        LockCheck locks(session_.db, session_.company_id);
        QSet<VoucherKey> seen_in_run;
        QSet<int> fy_years; // start years of the vouchers stored
        QHash<QString, int> fy_year_of_date;

        Connection& conn = session_.db.connect();
        // Prepared once: a large import runs each of them for every voucher.
        RowWriter insert_header(conn, QStringLiteral(
            "INSERT OR IGNORE INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, narration, "
            "reference, total_amount, source) VALUES (?, ?, ?, ?, ?, ?, ?, 'MIGRATION')"));
        MigratedLineWriter lines(conn);
        QVector<qint64> line_ledgers;
        BillWiseEngine bill_wise(session_.db, session_.company_id);
        bill_wise.read_party_groups();
        // The receipts stored, for the records above the books that follow
        // a receipt as they follow one posted on the form.
        QVector<std::pair<qint64, VoucherDraft>> receipts;
        const bool receipts_followed = voucher_followers::posts_followed();

        // The voucher's checks, then its header and lines. Alone, it has a
        // savepoint of its own, so the store refusing it undoes it alone and
        // skips it with its reason; otherwise the refusal reaches the caller.
        const auto import_one = [&](const VoucherSpec& v, bool alone) {
            if (v.lines.isEmpty()) {
                skipped << voucher_tag(v) + QStringLiteral(": no lines");
                return;
            }
            const SideTotals t = side_totals(v);
            if (!t.bad_line.isEmpty()) {
                skipped << voucher_tag(v) + QStringLiteral(": ") + t.bad_line;
                return;
            }
            QStringList unknown;
            line_ledgers.clear();
            for (const VoucherLineSpec& l : v.lines) {
                const auto found = ledger_ids.constFind(l.ledger_name);
                if (found != ledger_ids.constEnd())
                    line_ledgers << *found;
                else if (!unknown.contains(l.ledger_name))
                    unknown << l.ledger_name;
            }
            if (!unknown.isEmpty()) {
                std::sort(unknown.begin(), unknown.end());
                skipped << voucher_tag(v) + QStringLiteral(": unknown ledger(s) ")
                               + unknown.mid(0, 3).join(QStringLiteral(", "));
                return;
            }
            if (t.dr != t.cr) {
                skipped << voucher_tag(v)
                               + QStringLiteral(": unbalanced Dr %1 != Cr %2").arg(plain_amount(t.dr), plain_amount(t.cr));
                return;
            }
            if (!::is_iso_date(v.date)) {
                skipped << voucher_tag(v) + QStringLiteral(": the date is not a date in the form YYYY-MM-DD");
                return;
            }
            if (const QString why = locks.sentence(v.date); !why.isEmpty()) {
                skipped << voucher_tag(v) + QStringLiteral(": ") + why;
                return;
            }
            const QString number = stored_voucher_number(v);
            // Without savepoints every voucher written stays, so the unique
            // key finds an earlier one of the payload as it finds the books'
            // own. Alone, a voucher the store refused is undone, yet a later
            // one of its type and number is still a duplicate of it.
            if (alone) {
                const qsizetype seen_before = seen_in_run.size();
                seen_in_run.insert(VoucherKey{v.voucher_type, number});
                if (seen_in_run.size() == seen_before) {
                    ++duplicate;
                    return;
                }
            }

            std::optional<Transaction> own;
            try {
                if (alone)
                    own.emplace(conn);
                insert_header.bind(session_.company_id)
                    .bind(v.voucher_type)
                    .bind(number)
                    .bind(v.date)
                    .bind(v.narration)
                    .bind(v.reference_number ? QStringView(*v.reference_number) : QStringView())
                    .bind(double(t.dr) / 100);
                if (insert_header.run() == 0) {
                    ++duplicate;
                    return; // nothing written
                }
                const qint64 voucher_id = insert_header.last_insert_id();
                // Lines on the books' GST ledgers are tax lines of their head,
                // as the voucher form records them, whatever the source said.
                const auto head_of = [&](const VoucherLineSpec& l, qint64 ledger) {
                    return !missing(l.gst_type) ? *l.gst_type
                           : missing(l.tds_section) ? tax_ledgers.head(ledger)
                                                    : QString();
                };
                double taxable = 0.0;
                for (qsizetype i = 0; i < v.lines.size(); ++i) {
                    const VoucherLineSpec& l = v.lines[i];
                    if (head_of(l, line_ledgers[i]).isEmpty() && missing(l.tds_section)
                        && tax_ledgers.nominal(line_ledgers[i]))
                        taxable += round2(l.amount);
                }
                for (qsizetype i = 0; i < v.lines.size(); ++i) {
                    const VoucherLineSpec& l = v.lines[i];
                    const double amount = round2(l.amount);
                    const QString head = head_of(l, line_ledgers[i]);
                    const bool gst = !head.isEmpty();
                    const bool tax = gst || !missing(l.tds_section);
                    const std::optional<double> rate = !missing(l.gst_type) ? l.gst_rate
                                                       : gst ? migrated_gst_rate(head, amount, taxable)
                                                             : l.tds_rate;
                    lines.add({voucher_id, line_ledgers[i], is_dr(l.dr_cr) ? amount : 0.0,
                               is_cr(l.dr_cr) ? amount : 0.0, tax,
                               gst ? head : tax ? QStringLiteral("TDS") : QString(), rate.value_or(0.0),
                               l.narration.value_or(QString())});
                }
                // It opens and settles bills as a voucher posted on the form does.
                const bool has_bills = std::any_of(v.lines.begin(), v.lines.end(), [](const VoucherLineSpec& l) {
                    return !l.bill_allocations.isEmpty();
                });
                if (has_bills || v.voucher_type == voucher_type::SALES || v.voucher_type == voucher_type::PURCHASE)
                    bill_wise.on_voucher_posted(voucher_id, migrated_bill_draft(v, line_ledgers));
                if (own) {
                    lines.flush();
                    own->commit();
                }
                if (receipts_followed && v.voucher_type == voucher_type::RECEIPT)
                    receipts.append({voucher_id, migrated_bill_draft(v, line_ledgers)});
            } catch (const std::exception& e) {
                if (!own || !refused_by_store(e, conn))
                    throw;
                lines.drop();
                own.reset(); // undone alone
                skipped << voucher_tag(v) + QStringLiteral(": ") + error_text(e);
                return;
            }
            ++added;
            auto year = fy_year_of_date.constFind(v.date);
            if (year == fy_year_of_date.constEnd())
                year = fy_year_of_date.insert(v.date,
                                              fy::fy_start_year(fy_start, QDate::fromString(v.date, Qt::ISODate)));
            fy_years.insert(*year);
        };

        // The first pass takes every voucher without a savepoint of its own:
        // a savepoint keeps a copy of each page its writes touch, and on a
        // large import that cost more than the inserts. Should the store
        // refuse a voucher, the pass is undone and the import done again
        // with one savepoint a voucher, so only that voucher is skipped.
        bool alone = false;
        for (;;) {
            Transaction tx(conn);
            try {
                DeferredVoucherIndexes indexes(conn, session_.company_id, payload.vouchers.size());
                for (const VoucherSpec& v : payload.vouchers)
                    import_one(v, alone);
                lines.flush();
                indexes.rebuild();
                if (!receipts.isEmpty()) {
                    // In the order of their days, as they were taken.
                    std::stable_sort(receipts.begin(), receipts.end(), [](const auto& a, const auto& b) {
                        return a.second.voucher_date < b.second.voucher_date;
                    });
                    VoucherEngine engine(session_.db, session_.company_id, actor);
                    for (const auto& [id, draft] : std::as_const(receipts))
                        voucher_followers::after_post(engine, id, draft);
                }
            } catch (const std::exception& e) {
                if (alone || !refused_by_store(e, conn))
                    throw;
                alone = true;
                lines.drop();
                added = 0;
                duplicate = 0;
                skipped.clear();
                seen_in_run.clear();
                receipts.clear();
                fy_years.clear();
                continue; // `tx` undoes the pass
            }
            for (int year : fy_years) {
                const auto [start, end] = fy::fy_bounds(fy_start, year);
                conn.execute(QStringLiteral("INSERT OR IGNORE INTO financial_years (company_id, fy, start_date, "
                                            "end_date) VALUES (?, ?, ?, ?)"),
                             {session_.company_id, fy::fy_label(fy_start, year), start, end});
            }
            tx.commit();
            break;
        }
    } catch (const std::exception& e) {
        close_run(run_id, STATUS_FAILED,
                  {{QStringLiteral("vouchers_added"), added}, {QStringLiteral("duplicate"), duplicate}}, error_text(e),
                  actor, action);
        throw;
    }
    if (added > 0)
        RecordChanges::raise(session_.db, RecordKind::Vouchers);

    ApplyResult result{run_id,
                       {{QStringLiteral("vouchers_in_payload"), int(payload.vouchers.size())},
                        {QStringLiteral("vouchers_added"), added},
                        {QStringLiteral("duplicate"), duplicate},
                        {QStringLiteral("skipped"), skipped}},
                       {}};
    close_run(run_id, STATUS_COMPLETED, result.counts, QString(), actor, action);
    return result;
}

} // namespace migration
