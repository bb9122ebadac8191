#include "core/reports/reports_gst.h"

#include "core/books/gst_engine.h"
#include "core/books/party_groups.h"
#include "core/platform/errors.h"
#include "core/platform/kept.h"
#include "core/platform/money.h"
#include "core/platform/row_reader.h"
#include "core/books/voucher_types.h"
#include "core/reports/document_numbers.h"
#include "core/books/ledger_sums.h"
#include "core/platform/sql_scan.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// The only column names ever written into a statement's text.
const QString& checked_column(const QString& col)
{
    static const QString dr = QStringLiteral("dr_amount");
    static const QString cr = QStringLiteral("cr_amount");
    if (col == dr)
        return dr;
    if (col == cr)
        return cr;
    throw UserError(QStringLiteral("'%1' is not an amount column.").arg(col));
}

QString placeholders(qsizetype n)
{
    QStringList q;
    for (qsizetype i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QLatin1Char(','));
}

// company, the voucher types, from, to: the binding order of the period
// filter below.
QVariantList period_params(qint64 company_id, const QStringList& vtypes, const QString& from_date,
                           const QString& to_date)
{
    QVariantList p{company_id};
    for (const QString& t : vtypes)
        p << t;
    p << from_date << to_date;
    return p;
}

QString period_filter(qsizetype n_types)
{
    return QStringLiteral("v.company_id = ? AND v.voucher_type IN (%1) AND v.voucher_date >= ? "
                          "AND v.voucher_date <= ? AND v.is_cancelled = 0")
        .arg(placeholders(n_types));
}

// A read's company (?1) and period (?2, ?3, ISO dates).
template <class Read>
void bind_period(Read& q, qint64 company_id, const QString& from_date, const QString& to_date)
{
    q.bind(1, company_id);
    q.bind(2, from_date.toUtf8());
    q.bind(3, to_date.toUtf8());
}

const QString GST_HEADS_SQL = QStringLiteral("('CGST','SGST','IGST')");

// The GST heads in the order of their text, as SQL sorts them.
constexpr std::array<const char*, 3> GST_HEADS_BY_TEXT{"CGST", "IGST", "SGST"};

int gst_head_index(QByteArrayView t)
{
    for (int i = 0; i < int(GST_HEADS_BY_TEXT.size()); ++i)
        if (t == QByteArrayView(GST_HEADS_BY_TEXT[size_t(i)]))
            return i;
    return -1;
}

enum GstDocKind { GST_SALES, GST_CREDIT_NOTE, GST_PURCHASE, GST_DEBIT_NOTE, GST_DOC_KINDS };

int gst_doc_kind(QByteArrayView t)
{
    static const QByteArray kinds[GST_DOC_KINDS] = {voucher_type::SALES.toLatin1(),
                                                    voucher_type::CREDIT_NOTE.toLatin1(),
                                                    voucher_type::PURCHASE.toLatin1(),
                                                    voucher_type::DEBIT_NOTE.toLatin1()};
    for (int i = 0; i < GST_DOC_KINDS; ++i)
        if (t == kinds[i])
            return i;
    return -1;
}

enum GstSide { GST_DR, GST_CR };
enum GstNature { GST_INCOME, GST_EXPENSE, GST_NATURES };

// Income and expense ledgers by id, each with its HSN/SAC code.
struct GstNominalLedgers {
    QHash<qint64, QString> nature_of[GST_NATURES];
};

GstNominalLedgers gst_nominal_ledgers(const Database& db)
{
    GstNominalLedgers out;
    for (const Row& r : db.execute(QStringLiteral("SELECT l.id, g.nature, COALESCE(l.hsn_code, '') FROM ledgers l "
                                                  "JOIN account_groups g ON g.id = l.group_id "
                                                  "WHERE g.nature IN ('INCOME','EXPENSE')"))
                            .rows())
        out.nature_of[r[1].toString() == QLatin1String("INCOME") ? GST_INCOME : GST_EXPENSE].insert(
            r[0].toLongLong(), r[2].toString());
    return out;
}

// A line's tax type that marks the value of a supply exempt from GST.
bool is_exempt_supply(QByteArrayView tax_type)
{
    static const QByteArray exempt = GSTEngine::EXEMPT_SUPPLY.toLatin1();
    return tax_type == exempt;
}

// What the GST returns add up over one period's live vouchers: the tax
// lines per head and rate (every voucher type), per document type and head,
// and the non-tax lines on income and expense ledgers per document type,
// income lines of exempt supplies apart. In rupees, or in whole paise while
// kept sums are added up.
template <class Amount>
struct GstSumsOf {
    // (head, has a rate, rate) -> {credits, debits}; a missing rate sorts first.
    std::map<std::tuple<int, bool, double>, std::pair<Amount, Amount>> by_rate;
    Amount tax[GST_DOC_KINDS][3][2] = {};
    Amount base[GST_DOC_KINDS][GST_NATURES][2] = {};
    Amount exempt[GST_DOC_KINDS][2] = {};

    // One line, or the kept sum of like lines, of a voucher of `kind` (-1:
    // not a document).
    void add(const GstNominalLedgers& nominal, int kind, bool tax_line, QByteArrayView tax_type, bool rated,
             double rate, qint64 ledger, Amount dr, Amount cr)
    {
        if (tax_line) {
            const int head = gst_head_index(tax_type);
            if (head < 0)
                return;
            auto& r = by_rate[{head, rated, rated ? rate : 0.0}];
            r.first += cr;
            r.second += dr;
            if (kind >= 0) {
                tax[kind][head][GST_DR] += dr;
                tax[kind][head][GST_CR] += cr;
            }
            return;
        }
        if (kind < 0)
            return;
        if (nominal.nature_of[GST_INCOME].contains(ledger) && is_exempt_supply(tax_type)) {
            exempt[kind][GST_DR] += dr;
            exempt[kind][GST_CR] += cr;
            return;
        }
        for (int n = 0; n < GST_NATURES; ++n)
            if (nominal.nature_of[n].contains(ledger)) {
                base[kind][n][GST_DR] += dr;
                base[kind][n][GST_CR] += cr;
            }
    }
};
using GstPeriodSums = GstSumsOf<double>;

// The same sums off the period's lines, in one pass off the covering index.
GstPeriodSums gst_lines_period_sums(const Database& db, const GstNominalLedgers& nominal, qint64 company_id,
                                    const QString& from_date, const QString& to_date, bool documents_only)
{
    const QByteArray sql =
        QByteArrayLiteral("SELECT v.voucher_type, vl.is_tax_line, vl.tax_type, vl.tax_rate, vl.tax_rate IS NULL, "
                          "vl.ledger_id, vl.dr_amount, vl.cr_amount FROM vouchers v "
                          "CROSS JOIN voucher_lines vl ON vl.voucher_id = v.id "
                          "WHERE v.company_id = ?1 AND v.is_cancelled = 0 AND v.voucher_date >= ?2 "
                          "AND v.voucher_date <= ?3")
        + (documents_only ? QByteArrayLiteral(" AND v.voucher_type IN ('SALES','CREDIT_NOTE','PURCHASE','DEBIT_NOTE')")
                          : QByteArray());
    SqlScan q(db.connect(), sql.constData());
    bind_period(q, company_id, from_date, to_date);
    GstPeriodSums s;
    while (q.next()) {
        const qint64 is_tax = q.integer(1);
        if (is_tax == 0 || is_tax == 1)
            s.add(nominal, gst_doc_kind(q.text(0)), is_tax == 1, q.text(2), q.integer(4) == 0, q.real(3),
                  q.integer(5), q.real(6), q.real(7));
    }
    return s;
}

// The period's sums off the kept per-day rows (core/books/kept_gst_sums.cpp),
// or nothing where they cannot stand in for the lines: a file without them,
// or an amount in the period that is not whole paise.
std::optional<GstPeriodSums> kept_gst_period_sums(const Database& db, const GstNominalLedgers& nominal,
                                                  qint64 company_id, const QString& from_date,
                                                  const QString& to_date, bool documents_only)
{
    Connection& h = db.connect();
    {
        SqlScan table(h, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'gst_day_sums'");
        if (!table.next() || table.integer(0) == 0)
            return std::nullopt;
    }
    const QByteArray sql =
        QByteArrayLiteral("SELECT voucher_type, ledger_id, tax_type, rated, tax_rate, SUM(dr), SUM(cr), SUM(odd) "
                          "FROM gst_day_sums WHERE company_id = ?1 AND day >= ?2 AND day <= ?3")
        + (documents_only ? QByteArrayLiteral(" AND voucher_type IN ('SALES','CREDIT_NOTE','PURCHASE','DEBIT_NOTE')")
                          : QByteArray())
        + QByteArrayLiteral(" GROUP BY 1, 2, 3, 4, 5");
    SqlScan q(h, sql.constData());
    bind_period(q, company_id, from_date, to_date);
    // In whole paise until the end: the sums of the lines to the paisa.
    GstSumsOf<qint64> p;
    while (q.next()) {
        if (q.integer(7) != 0)
            return std::nullopt;
        // The tax lines are kept under ledger 0.
        p.add(nominal, gst_doc_kind(q.text(0)), q.integer(1) == 0, q.text(2), q.integer(3) != 0, q.real(4),
              q.integer(1), q.integer(5), q.integer(6));
    }
    const auto rupees = [](qint64 paise) { return double(paise) / 100.0; };
    GstPeriodSums s;
    for (const auto& [key, sums] : p.by_rate)
        s.by_rate[key] = {rupees(sums.first), rupees(sums.second)};
    for (int k = 0; k < GST_DOC_KINDS; ++k)
        for (int side = 0; side < 2; ++side) {
            for (int h = 0; h < 3; ++h)
                s.tax[k][h][side] = rupees(p.tax[k][h][side]);
            for (int n = 0; n < GST_NATURES; ++n)
                s.base[k][n][side] = rupees(p.base[k][n][side]);
            s.exempt[k][side] = rupees(p.exempt[k][side]);
        }
    return s;
}

// `documents_only` reads just sales, purchases and their notes: all that
// by_rate misses then is the tax of other voucher types.
GstPeriodSums gst_period_sums(const Database& db, qint64 company_id, const QString& from_date,
                              const QString& to_date, bool documents_only)
{
    const GstNominalLedgers nominal = gst_nominal_ledgers(db);
    if (std::optional<GstPeriodSums> kept =
            kept_gst_period_sums(db, nominal, company_id, from_date, to_date, documents_only))
        return std::move(*kept);
    return gst_lines_period_sums(db, nominal, company_id, from_date, to_date, documents_only);
}

// Whether the file keeps a row per sales document and credit note
// (core/books/kept_gst_sums.cpp); an older file's reports read the lines.
bool has_kept_documents(Connection& h)
{
    SqlScan table(h, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'gst_doc_sums'");
    return table.next() && table.integer(0) != 0;
}

// The period's live sales documents and credit notes joined to their lines
// by `select` (all of a statement before its WHERE), stepped by `read`.
template <class Read>
void read_period_documents(Connection& h, const char* select, qint64 company_id, const QString& from_date,
                           const QString& to_date, Read&& read)
{
    const QByteArray sql = QByteArray(select) + "WHERE v.company_id = ?1 AND v.is_cancelled = 0 "
                                                "AND v.voucher_type IN ('SALES','CREDIT_NOTE') "
                                                "AND v.voucher_date >= ?2 AND v.voucher_date <= ?3";
    SqlScan q(h, sql.constData());
    bind_period(q, company_id, from_date, to_date);
    read(q);
}

// The same for the documents `ids` one by one.
template <class Read>
void read_documents(Connection& h, const char* select, const std::vector<qint64>& ids, Read&& read)
{
    if (ids.empty())
        return;
    const QByteArray sql = QByteArray(select) + "WHERE v.id = ?1";
    SqlScan q(h, sql.constData());
    for (const qint64 id : ids) {
        q.reset();
        q.bind(1, id);
        read(q);
    }
}

// Records by a row id, found by the id as an index while the ids are dense
// (a file's ledgers), by hashing past that.
template <class T>
class IdTable {
public:
    void insert(qint64 id, T value)
    {
        const int at = int(values_.size());
        values_.push_back(std::move(value));
        if (id >= 0 && id < DENSE_LIMIT) {
            if (size_t(id) >= slots_.size())
                slots_.resize(size_t(id) + 1, -1);
            slots_[size_t(id)] = at;
        } else {
            sparse_.insert(id, at);
        }
    }
    const T* find(qint64 id) const
    {
        int at = -1;
        if (id >= 0 && size_t(id) < slots_.size())
            at = slots_[size_t(id)];
        else if (!sparse_.isEmpty())
            at = sparse_.value(id, -1);
        return at < 0 ? nullptr : &values_[size_t(at)];
    }

private:
    static constexpr qint64 DENSE_LIMIT = 1 << 22;
    std::vector<T> values_;
    std::vector<int> slots_;
    QHash<qint64, int> sparse_;
};

// One sales document of the register as its lines (or its kept row) give
// it, without texts of its own: a year's documents are tens of thousands,
// and each text is an allocation to make and to free.
struct Gstr1DocSums {
    qint64 id = 0;
    int date = 0; // its place among the register's dates
    bool credit_note = false;
    double taxable = 0.0;
    double exempt = 0.0; // the value of exempt supplies on it
    double heads[3] = {0.0, 0.0, 0.0}; // CGST, SGST, IGST
    qint64 party = 0;
    double party_dr = 0.0;
    qint64 party_line = 0;
};

// The register's dates, each text made once: a period's documents share a
// few hundred, and come mostly a date's documents together.
class Gstr1Dates {
public:
    int place(QByteArrayView utf8)
    {
        if (last_ >= 0 && utf8 == QByteArrayView(last_text_))
            return last_;
        const QByteArray key = QByteArray::fromRawData(utf8.data(), utf8.size());
        auto at = places_.constFind(key);
        if (at == places_.constEnd()) {
            texts_.push_back(QString::fromUtf8(utf8));
            at = places_.insert(QByteArray(utf8.data(), utf8.size()), int(texts_.size()) - 1);
        }
        last_ = *at;
        last_text_ = at.key();
        return last_;
    }
    // The texts by place.
    const std::vector<QString>& texts() const { return texts_; }
    // Each date's rank in the order of its text.
    std::vector<int> ranks() const
    {
        std::vector<int> by_text(texts_.size());
        std::iota(by_text.begin(), by_text.end(), 0);
        std::sort(by_text.begin(), by_text.end(), [&](int a, int b) { return texts_[size_t(a)] < texts_[size_t(b)]; });
        std::vector<int> out(texts_.size());
        for (size_t r = 0; r < by_text.size(); ++r)
            out[size_t(by_text[r])] = int(r);
        return out;
    }

private:
    std::vector<QString> texts_;
    QHash<QByteArray, int> places_;
    int last_ = -1;
    QByteArray last_text_;
};

// Places 0..n-1 in the order of `key(place)` (distinct ids): by a table over
// the keys' span while it is dense, as a year's vouchers are, by a sort past that.
template <class Key>
std::vector<int> places_by_id(int n, Key&& key)
{
    std::vector<int> out;
    out.reserve(size_t(n));
    if (n == 0)
        return out;
    qint64 low = key(0), high = key(0);
    bool ascending = true;
    for (int i = 1; i < n; ++i) {
        const qint64 k = key(i);
        ascending = ascending && k > key(i - 1);
        low = std::min(low, k);
        high = std::max(high, k);
    }
    if (ascending) {
        for (int i = 0; i < n; ++i)
            out.push_back(i);
        return out;
    }
    if (high - low < qint64(n) * 8) {
        std::vector<int> table(size_t(high - low + 1), -1);
        for (int i = 0; i < n; ++i)
            table[size_t(key(i) - low)] = i;
        for (const int at : table)
            if (at >= 0)
                out.push_back(at);
        return out;
    }
    for (int i = 0; i < n; ++i)
        out.push_back(i);
    std::sort(out.begin(), out.end(), [&](int a, int b) { return key(a) < key(b); });
    return out;
}

} // namespace

double Gstr1Exempt::total() const
{
    return round2(inter_registered + intra_registered + inter_unregistered + intra_unregistered);
}

double GstHeads::value(const QString& head) const
{
    if (head == QLatin1String("IGST"))
        return igst;
    if (head == QLatin1String("CGST"))
        return cgst;
    if (head == QLatin1String("SGST"))
        return sgst;
    return 0.0;
}

void GstHeads::set(const QString& head, double v)
{
    if (head == QLatin1String("IGST"))
        igst = v;
    else if (head == QLatin1String("CGST"))
        cgst = v;
    else if (head == QLatin1String("SGST"))
        sgst = v;
}

QMap<QString, double> GstReports::gst_tax_by_type(const QStringList& vtypes, const QString& col,
                                                  const QString& from_date, const QString& to_date) const
{
    const QString& column = checked_column(col);
    const QString sql = QStringLiteral("SELECT vl.tax_type, TOTAL(vl.%1) FROM voucher_lines vl "
                                       "JOIN vouchers v ON v.id = vl.voucher_id "
                                       "WHERE %2 AND vl.is_tax_line = 1 AND vl.tax_type IN %3 "
                                       "GROUP BY vl.tax_type")
                            .arg(column, period_filter(vtypes.size()), GST_HEADS_SQL);
    QMap<QString, double> out;
    for (const Row& r :
         engine_.db().execute(sql, period_params(engine_.company_id(), vtypes, from_date, to_date)).rows())
        out.insert(r[0].toString(), r[1].toDouble());
    return out;
}

double GstReports::base_on(const QString& nature, const QStringList& vtypes, const QString& col,
                           const QString& from_date, const QString& to_date) const
{
    const QString& column = checked_column(col);
    const QString sql = QStringLiteral("SELECT TOTAL(vl.%1) FROM voucher_lines vl "
                                       "JOIN vouchers v ON v.id = vl.voucher_id "
                                       "JOIN ledgers l ON l.id = vl.ledger_id "
                                       "JOIN account_groups g ON g.id = l.group_id "
                                       "WHERE %2 AND vl.is_tax_line = 0 AND g.nature = ? "
                                       "AND (vl.tax_type IS NULL OR vl.tax_type <> ?)")
                            .arg(column, period_filter(vtypes.size()));
    QVariantList params = period_params(engine_.company_id(), vtypes, from_date, to_date);
    params << nature << GSTEngine::EXEMPT_SUPPLY;
    return engine_.db().execute(sql, params).scalar().toDouble();
}

double GstReports::gst_base(const QStringList& vtypes, const QString& col, const QString& from_date,
                            const QString& to_date) const
{
    return base_on(QStringLiteral("INCOME"), vtypes, col, from_date, to_date);
}

GstSummaryReport GstReports::gst_summary(const QString& from_date, const QString& to_date) const
{
    GstSummaryReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    const GstPeriodSums sums = gst_period_sums(engine_.db(), engine_.company_id(), from_date, to_date, false);
    double out = 0.0;
    double in = 0.0;
    for (const auto& [key, amounts] : sums.by_rate) {
        GstTaxRow row{QString::fromLatin1(GST_HEADS_BY_TEXT[size_t(std::get<0>(key))]), std::get<2>(key),
                      amounts.first, amounts.second};
        out += row.output_tax;
        in += row.input_tax;
        rep.tax_lines << row;
    }
    rep.total_output = round2(out);
    rep.total_input = round2(in);
    rep.net_gst_payable = round2(out - in);

    // Bases are taxable values only: the party's gross never counts, and
    // returns reduce what they return.
    rep.sales_base = sums.base[GST_SALES][GST_INCOME][GST_CR] - sums.base[GST_CREDIT_NOTE][GST_INCOME][GST_DR];
    rep.exempt_sales = sums.exempt[GST_SALES][GST_CR] - sums.exempt[GST_CREDIT_NOTE][GST_DR];
    rep.purchase_base =
        sums.base[GST_PURCHASE][GST_EXPENSE][GST_DR] - sums.base[GST_DEBIT_NOTE][GST_EXPENSE][GST_CR];
    return rep;
}

namespace {

// The input tax of a month's purchases less their debit notes, per head
// (GST_HEADS_BY_TEXT order), and the part of it on expenses that serve
// taxable supplies alone: a document's tax goes with its expense lines, in
// the share of their value on such expenses.
struct MonthCredit {
    double all[3] = {0.0, 0.0, 0.0};
    double taxable_only[3] = {0.0, 0.0, 0.0};
};

std::map<QString, MonthCredit> input_credit_by_month(const Database& db, qint64 company_id, const QString& from_date,
                                                     const QString& to_date)
{
    std::map<QString, MonthCredit> out;
    SqlScan q(db.connect(),
              "SELECT v.id, SUBSTR(v.voucher_date, 1, 7), v.voucher_type = 'DEBIT_NOTE', vl.is_tax_line, vl.tax_type, "
              "vl.dr_amount, vl.cr_amount, g.nature = 'EXPENSE', COALESCE(l.itc_taxable_only, 0) "
              "FROM vouchers v CROSS JOIN voucher_lines vl ON vl.voucher_id = v.id "
              "JOIN ledgers l ON l.id = vl.ledger_id JOIN account_groups g ON g.id = l.group_id "
              "WHERE v.company_id = ?1 AND v.is_cancelled = 0 AND v.voucher_type IN ('PURCHASE','DEBIT_NOTE') "
              "AND v.voucher_date >= ?2 AND v.voucher_date <= ?3 ORDER BY v.id");
    bind_period(q, company_id, from_date, to_date);
    qint64 current = -1;
    QString month;
    double sign = 1.0, tax[3] = {}, base = 0.0, base_taxable_only = 0.0;
    const auto finish = [&] {
        if (current < 0)
            return;
        MonthCredit& m = out[month];
        const double share = base == 0.0 ? 0.0 : base_taxable_only / base;
        for (int h = 0; h < 3; ++h) {
            m.all[h] += sign * tax[h];
            m.taxable_only[h] += sign * tax[h] * share;
            tax[h] = 0.0;
        }
        base = base_taxable_only = 0.0;
    };
    while (q.next()) {
        if (q.integer(0) != current) {
            finish();
            current = q.integer(0);
            month = QString::fromUtf8(q.text(1));
            sign = q.integer(2) != 0 ? -1.0 : 1.0;
        }
        // A purchase carries its amounts on the debit side, a debit note on the credit side.
        const double amount = sign > 0 ? q.real(5) : q.real(6);
        if (q.integer(3) == 1) {
            const int head = gst_head_index(q.text(4));
            if (head >= 0)
                tax[head] += amount;
        } else if (q.integer(7) == 1) {
            base += amount;
            if (q.integer(8) != 0)
                base_taxable_only += amount;
        }
    }
    finish();
    return out;
}

// The value of a period's outward supplies: taxable and exempt.
std::pair<double, double> outward_values(const GstPeriodSums& sums)
{
    return {sums.base[GST_SALES][GST_INCOME][GST_CR] - sums.base[GST_CREDIT_NOTE][GST_INCOME][GST_DR],
            sums.exempt[GST_SALES][GST_CR] - sums.exempt[GST_CREDIT_NOTE][GST_DR]};
}

} // namespace

Gstr3bReport GstReports::gstr3b(const QString& from_date, const QString& to_date) const
{
    // Credit notes carry their reversed tax and base on the debit side, debit
    // notes on the credit side.
    const GstPeriodSums sums = gst_period_sums(engine_.db(), engine_.company_id(), from_date, to_date, true);
    const auto& tax = sums.tax;

    Gstr3bReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    const auto [taxable, exempt] = outward_values(sums);
    rep.outward.taxable = round2(taxable);
    rep.exempt_outward = round2(exempt);

    // Rule 42, a return period (a month) at a time: the common credit, the
    // input tax not on expenses that serve taxable supplies alone, is
    // reversed in the share of exempt supplies in the month's turnover. A
    // month without turnover reverses nothing.
    GstHeads reversed;
    if (to_cents(rep.exempt_outward) != 0) {
        for (const auto& [month, credit] :
             input_credit_by_month(engine_.db(), engine_.company_id(), from_date, to_date)) {
            const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
            if (!first.isValid())
                continue;
            const QString m_from = std::max(from_date, first.toString(Qt::ISODate));
            const QString m_to = std::min(to_date, first.addDays(first.daysInMonth() - 1).toString(Qt::ISODate));
            const auto [m_taxable, m_exempt] =
                outward_values(gst_period_sums(engine_.db(), engine_.company_id(), m_from, m_to, true));
            const double turnover = m_taxable + m_exempt;
            if (to_cents(turnover) <= 0 || to_cents(m_exempt) == 0)
                continue;
            for (const char* type : ReportsEngine::GST_TYPES) {
                const QString head = QString::fromLatin1(type);
                const int h = gst_head_index(QByteArrayView(type));
                const double common = credit.all[h] - credit.taxable_only[h];
                reversed.set(head, reversed.value(head) + round2(common * m_exempt / turnover));
            }
        }
    }

    for (const char* type : ReportsEngine::GST_TYPES) {
        const QString head = QString::fromLatin1(type);
        const int h = gst_head_index(QByteArrayView(type));
        const double o = round2(tax[GST_SALES][h][GST_CR] - tax[GST_CREDIT_NOTE][h][GST_DR]);
        const double available = round2(tax[GST_PURCHASE][h][GST_DR] - tax[GST_DEBIT_NOTE][h][GST_CR]);
        const double r = round2(reversed.value(head));
        const double i = round2(available - r);
        rep.outward.set(head, o);
        rep.itc_available.set(head, available);
        rep.itc_reversed.set(head, r);
        rep.itc.set(head, i);
        rep.net_payable.set(head, round2(o - i));
    }
    rep.total_output = round2(rep.outward.total());
    rep.total_itc_available = round2(rep.itc_available.total());
    rep.total_itc_reversed = round2(rep.itc_reversed.total());
    rep.total_itc = round2(rep.itc.total());
    rep.total_payable = round2(rep.net_payable.total());
    return rep;
}

namespace {

// Every ledger's group and party fields, read once, found by the ledger's
// id in a table (a look-up per line of every document).
// Its name is read with the invoices that show it: a township's books hold
// a ledger per flat, and a window shows a few of them.
struct Gstr1Ledger {
    qint64 id = 0;
    bool debtor = false; // a party at or below "Sundry Debtors"
    bool income = false; // its group's nature is INCOME
    QString gstin; // trimmed: a GSTIN of blanks is no registration, the supply B2C
    QString state;
};

// One invoice of a register without texts of its own: its texts are its
// party's and its date's, made once for the register. Amounts in whole
// paise, signed as shown.
struct Gstr1Entry {
    qint64 id = 0;
    const Gstr1Ledger* party = nullptr;
    int date = 0;           // a place among the register's dates
    int voucher_number = -1; // a place in voucher_numbers; -1: not read
    bool credit_note = false;
    qint64 taxable = 0;
    qint64 cgst = 0;
    qint64 sgst = 0;
    qint64 igst = 0;
};

// A document of the register, its amounts in whole paise signed as shown:
// the invoice, its exempt supplies in table 8.
struct Gstr1Doc {
    qint64 id = 0;
    int date = 0;
    bool credit_note = false;
    const Gstr1Ledger* party = nullptr;
    qint64 taxable = 0, exempt = 0, heads[3] = {0, 0, 0};
    // A document of exempt supplies alone is no invoice of B2B or B2C.
    bool listed() const { return exempt == 0 || taxable != 0 || heads[0] != 0 || heads[1] != 0 || heads[2] != 0; }
    Gstr1Entry entry(const Gstr1Ledger& no_party, int voucher_number) const
    {
        return Gstr1Entry{id, party ? party : &no_party, date, voucher_number, credit_note, taxable, heads[0],
                          heads[1], heads[2]};
    }
};

// A day of a register read from the kept day rows: where its invoices
// start among the register's, how many it lists, and where they are held
// (-1: read from the day's kept documents when they are shown).
struct Gstr1Day {
    int date = 0;
    qint64 first = 0;
    qint64 count = 0;
    int held = -1;
    // Each of the day's kept documents is an invoice: a place is a row's.
    bool every_row = false;
};

double rupees_of(qint64 paise) { return double(paise) / 100.0; }

// The names of the parties of `entries`, by ledger id, each read once.
IdTable<QString> party_names(Connection& h, const Gstr1Entry* entries, int size)
{
    IdTable<QString> names;
    SqlScan one(h, "SELECT name FROM ledgers WHERE id = ?1");
    for (int i = 0; i < size; ++i) {
        const qint64 id = entries[i].party->id;
        if (id == 0 || names.find(id))
            continue;
        one.reset();
        one.bind(1, id);
        names.insert(id, one.next() ? QString::fromUtf8(one.text(0)) : QString());
    }
    return names;
}

// The period's documents and their lines as read_period_documents() and
// read_documents() join them.
const char* const GSTR1_LINES_SQL =
    "SELECT v.id, v.voucher_number, v.voucher_date, v.voucher_type, vl.id, vl.ledger_id, "
    "vl.dr_amount, vl.cr_amount, vl.is_tax_line = 0, vl.tax_type "
    "FROM vouchers v LEFT JOIN voucher_lines vl ON vl.voucher_id = v.id ";

// The documents `q` (over GSTR1_LINES_SQL) reads, a document's lines summed
// together, each handed to `each(doc, its voucher number)` once its lines
// are in; `place` gives a date text's place. The customer is the debtor's
// line with the largest debit (ties: the first line).
template <class Place, class Each>
void documents_from_lines(SqlScan& q, const IdTable<Gstr1Ledger>& ledgers, Place&& place, Each&& each)
{
    Gstr1DocSums d;
    QString number;
    bool open = false;
    const auto finish = [&] {
        if (!open)
            return;
        // Each figure rounded to the paisa as the document shows it.
        const double sign = d.credit_note ? -1.0 : 1.0;
        Gstr1Doc doc;
        doc.id = d.id;
        doc.date = d.date;
        doc.credit_note = d.credit_note;
        doc.party = d.party ? ledgers.find(d.party) : nullptr;
        doc.taxable = to_cents(sign * d.taxable);
        doc.exempt = to_cents(sign * d.exempt);
        for (int head = 0; head < 3; ++head)
            doc.heads[head] = to_cents(sign * d.heads[head]);
        each(doc, std::move(number));
    };
    while (q.next()) {
        const qint64 id = q.integer(0);
        // The documents are the outer side of the LEFT JOIN, which SQLite
        // never reorders: each comes once, with all its lines together.
        if (!open || id != d.id) {
            finish();
            d = Gstr1DocSums{};
            d.id = id;
            d.date = place(q.text(2));
            d.credit_note = q.text(3) == QByteArrayView("CREDIT_NOTE");
            number = QString::fromUtf8(q.text(1));
            open = true;
        }
        if (!q.is_integer(4))
            continue; // a document without lines
        const qint64 line = q.integer(4);
        const qint64 ledger = q.integer(5);
        const double dr = q.real(6);
        // A document's amounts sit on the debit side for a credit note, on
        // the credit side for a sale.
        const double amount = d.credit_note ? dr : q.real(7);
        const QByteArrayView type = q.text(9);
        if (const Gstr1Ledger* l = ledgers.find(ledger)) {
            if (l->debtor && (d.party == 0 || dr > d.party_dr || (dr == d.party_dr && line < d.party_line))) {
                d.party = ledger;
                d.party_dr = dr;
                d.party_line = line;
            }
            if (q.integer(8) == 1 && l->income)
                (is_exempt_supply(type) ? d.exempt : d.taxable) += amount;
        }
        if (type == "CGST")
            d.heads[0] += amount;
        else if (type == "SGST")
            d.heads[1] += amount;
        else if (type == "IGST")
            d.heads[2] += amount;
    }
    finish();
}

// The columns of a kept document's row kept_document() reads.
const char* const KEPT_DOC_COLUMNS =
    "voucher_id, credit_note, party_ledger, key_a, amount_a, key_b, amount_b, cgst, sgst, igst, odd";

// The document of a kept row (KEPT_DOC_COLUMNS), dated `date`; none where
// the row cannot stand in for its lines (`odd`), or its line of the largest
// debit is not a debtor's: the document is read from its lines.
std::optional<Gstr1Doc> kept_document(const SqlScan& k, const IdTable<Gstr1Ledger>& ledgers, int date)
{
    const bool has_party = k.is_integer(2);
    const Gstr1Ledger* party = has_party ? ledgers.find(k.integer(2)) : nullptr;
    if (k.integer(10) != 0 || (has_party && !(party && party->debtor)))
        return std::nullopt;
    Gstr1Doc d;
    d.id = k.integer(0);
    d.date = date;
    d.credit_note = k.integer(1) != 0;
    d.party = party;
    for (const int at : {3, 5})
        if (k.is_integer(at)) {
            const qint64 key = k.integer(at);
            const Gstr1Ledger* l = ledgers.find(key / 2);
            if (l && l->income)
                ((key & 1) ? d.exempt : d.taxable) += k.integer(at + 1);
        }
    for (int head = 0; head < 3; ++head)
        d.heads[head] = k.integer(7 + head);
    if (d.credit_note) {
        d.taxable = -d.taxable;
        d.exempt = -d.exempt;
        for (qint64& head : d.heads)
            head = -head;
    }
    return d;
}

// The documents of one day of the company, the `date`-th of the register,
// as their kept rows give them in the order of their ids (from the
// `offset`-th row, `limit` rows at most, -1 for all), a row that cannot
// stand in read from its lines: `each(doc, voucher number)` for every one
// (the number read only from the lines), until it returns false.
template <class Each>
void kept_day_documents(Connection& h, const IdTable<Gstr1Ledger>& ledgers, qint64 company_id, const QByteArray& day,
                        int date, qint64 offset, qint64 limit, Each&& each)
{
    const QByteArray sql = QByteArrayLiteral("SELECT ") + KEPT_DOC_COLUMNS
                           + " FROM gst_doc_sums WHERE company_id = ?1 AND voucher_date = ?2 "
                             "ORDER BY voucher_id LIMIT ?3 OFFSET ?4";
    SqlScan k(h, sql.constData());
    k.bind(1, company_id);
    k.bind(2, day);
    k.bind(3, limit);
    k.bind(4, offset);
    std::optional<SqlScan> lines;
    while (k.next()) {
        if (std::optional<Gstr1Doc> d = kept_document(k, ledgers, date)) {
            if (!each(*d, QString()))
                return;
            continue;
        }
        if (!lines)
            lines.emplace(h, QByteArray(QByteArray(GSTR1_LINES_SQL) + "WHERE v.id = ?1").constData());
        lines->reset();
        lines->bind(1, k.integer(0));
        bool more = true;
        documents_from_lines(*lines, ledgers, [date](QByteArrayView) { return date; },
                             [&](const Gstr1Doc& doc, QString&& number) { more = more && each(doc, std::move(number)); });
        if (!more)
            return;
    }
}

// Whether the file keeps the register's day rows beside the documents'
// (core/books/kept_gst_sums.cpp).
bool has_kept_days(Connection& h)
{
    SqlScan table(h, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('gst_doc_sums', "
                     "'gst_doc_days')");
    return table.next() && table.integer(0) == 2;
}

} // namespace

struct Gstr1Register::Parts {
    Gstr1Report figures; // without invoices
    IdTable<Gstr1Ledger> ledgers;
    Gstr1Ledger no_party;
    std::vector<QString> dates;
    // In the register's order, or, when it was read by its days, the
    // invoices of the days held; grown in place (plain values, moved as bytes).
    QVector<Gstr1Entry> entries;
    QVector<QString> voucher_numbers;
    // The register's days in order, when it was read by them.
    std::vector<Gstr1Day> days;
    qint64 size = 0;
    QString unregistered = QString::fromLatin1(GstReports::UNREGISTERED);
    // The company's own state: the place of supply to a customer whose state
    // is on record neither on its ledger nor in a GSTIN.
    QString home_state;
    // The place of supply of a document to `party`.
    QString place_of_supply(const Gstr1Ledger& party) const
    {
        if (!party.state.isEmpty())
            return party.state;
        // A GSTIN opens with its holder's state code.
        if (party.gstin.size() >= 2 && party.gstin.at(0).isDigit() && party.gstin.at(1).isDigit())
            return party.gstin.left(2);
        return home_state;
    }
};

const Gstr1Report& Gstr1Register::figures() const
{
    static const Gstr1Report none;
    return parts_ ? parts_->figures : none;
}

qint64 Gstr1Register::count() const { return parts_ ? parts_->size : 0; }

QVector<Gstr1Invoice> Gstr1Register::invoices(qint64 first, qint64 n) const
{
    QVector<Gstr1Invoice> out;
    const qint64 end = std::min(count(), first + std::max<qint64>(n, 0));
    if (first < 0 || first >= end)
        return out;
    const Parts& p = *parts_;
    const QString sale = voucher_type::SALES, credit_note = voucher_type::CREDIT_NOTE;
    const QString b2b = QStringLiteral("B2B"), b2c = QStringLiteral("B2C");
    Connection& h = db_->connect();
    const OneRead read(h);
    // The window's entries: held, or read from the kept rows of their days.
    std::vector<Gstr1Entry> window;
    // Read by days, the held entries are only those of the days read from
    // their lines, not in the register's order: the window is made below.
    const Gstr1Entry* entries = p.days.empty() ? p.entries.data() + first : nullptr;
    if (!p.days.empty()) {
        window.reserve(size_t(end - first));
        auto day = std::upper_bound(p.days.begin(), p.days.end(), first,
                                    [](qint64 at, const Gstr1Day& d) { return at < d.first + d.count; });
        for (; day != p.days.end() && day->first < end; ++day) {
            const qint64 from = std::max(first, day->first) - day->first;
            const qint64 to = std::min(end, day->first + day->count) - day->first;
            if (day->held >= 0) {
                window.insert(window.end(), p.entries.begin() + day->held + from, p.entries.begin() + day->held + to);
                continue;
            }
            // A day whose every row is an invoice starts at the window's row.
            qint64 skip = day->every_row ? 0 : from;
            qint64 wanted = to - from;
            kept_day_documents(h, p.ledgers, company_id_, p.dates[size_t(day->date)].toUtf8(), day->date,
                               day->every_row ? from : 0, day->every_row ? wanted : -1,
                               [&](const Gstr1Doc& d, QString&&) {
                                   if (!d.listed())
                                       return true;
                                   if (skip > 0) {
                                       --skip;
                                       return true;
                                   }
                                   window.push_back(d.entry(p.no_party, -1));
                                   return --wanted > 0;
                               });
        }
        entries = window.data();
    }
    const int size = p.days.empty() ? int(end - first) : int(window.size());
    const IdTable<QString> names = party_names(h, entries, size);
    out.reserve(size);
    for (int i = 0; i < size; ++i) {
        const Gstr1Entry& e = entries[i];
        const Gstr1Ledger& party = *e.party;
        const QString* name = names.find(party.id);
        // Made in place with its texts, each a share of one made once.
        out.push_back(Gstr1Invoice{QString(), p.dates[size_t(e.date)], e.credit_note ? credit_note : sale,
                                   !name || name->isEmpty() ? p.unregistered : *name, party.gstin,
                                   p.place_of_supply(party),
                                   rupees_of(e.taxable), rupees_of(e.cgst), rupees_of(e.sgst), rupees_of(e.igst),
                                   party.gstin.isEmpty() ? b2c : b2b});
    }
    // The numbers a layer above gives the invoices' documents, asked once
    // for them all in the order of their ids; a document none numbers keeps
    // its voucher's (read here for a kept row).
    Gstr1Invoice* invoices = out.data();
    const std::vector<int> by_id = places_by_id(size, [&](int i) { return entries[i].id; });
    std::vector<qint64> ids;
    ids.reserve(by_id.size());
    for (const int i : by_id)
        ids.push_back(entries[i].id);
    std::vector<QString> numbers = document_numbers::numbers(*db_, company_id_, ids);
    std::vector<int> unnumbered;
    for (size_t k = 0; k < by_id.size(); ++k) {
        const int i = by_id[k];
        if (!numbers[k].isEmpty())
            invoices[i].invoice_no = std::move(numbers[k]);
        else if (entries[i].voucher_number < 0)
            unnumbered.push_back(i);
        else
            invoices[i].invoice_no = p.voucher_numbers[entries[i].voucher_number];
    }
    if (!unnumbered.empty()) {
        SqlScan q(h, "SELECT voucher_number FROM vouchers WHERE id = ?1");
        for (const int i : unnumbered) {
            q.reset();
            q.bind(1, entries[i].id);
            if (q.next())
                invoices[i].invoice_no = QString::fromUtf8(q.text(0));
        }
    }
    return out;
}

namespace {

// What a kept GSTR-1 was read for: the company, the period and the layers'
// numbers it was read with.
using Gstr1Key = std::tuple<qint64, QString, QString, quint64>;
Gstr1Key gstr1_key(qint64 company_id, const QString& from_date, const QString& to_date)
{
    return {company_id, from_date, to_date, document_numbers::generation()};
}

} // namespace

Gstr1Register GstReports::gstr1_register(const QString& from_date, const QString& to_date) const
{
    Connection& h = engine_.db().connect();
    // A refresh of the same period over a file nobody has changed since
    // reads none of it again.
    thread_local Kept<Gstr1Key, std::shared_ptr<const Gstr1Register::Parts>, 1> kept;
    const std::optional<ChangeStamp> stamp = keeping_stamp(h);
    const Gstr1Key key = gstr1_key(engine_.company_id(), from_date, to_date);
    if (stamp)
        if (const auto* parts = kept.find(*stamp, key))
            return Gstr1Register(engine_.db(), engine_.company_id(), *parts);
    // Made in place: the entries point into its ledgers.
    auto parts = std::make_shared<Gstr1Register::Parts>();
    {
        Gstr1Register::Parts& p = *parts;
        // The ledgers and the documents in one read of the file.
        const OneRead read(h);
        IdTable<Gstr1Ledger>& ledgers = p.ledgers;
        {
            // The groups first (a few dozen), then each ledger's flags from
            // its group's, without a join per ledger.
            QHash<qint64, std::pair<bool, bool>> groups; // debtor, income
            SqlScan g(h, QStringLiteral("SELECT id, id IN %1, nature = 'INCOME' FROM account_groups")
                             .arg(party_groups::ids_under(party_groups::DEBTORS))
                             .toUtf8()
                             .constData());
            while (g.next())
                groups.insert(g.integer(0), {g.integer(1) != 0, g.integer(2) != 0});
            SqlScan l(h, "SELECT id, group_id, gstin, state_code FROM ledgers");
            while (l.next()) {
                const auto group = groups.constFind(l.integer(1));
                if (group == groups.constEnd())
                    continue;
                const QByteArrayView gstin = l.text(2), state = l.text(3);
                ledgers.insert(l.integer(0),
                               Gstr1Ledger{l.integer(0), group->first, group->second,
                                           gstin.isEmpty() ? QString() : QString::fromUtf8(gstin).trimmed(),
                                           state.isEmpty() ? QString() : QString::fromUtf8(state)});
            }
        }
        Gstr1Report& rep = p.figures;
        rep.from_date = from_date;
        rep.to_date = to_date;
        Gstr1Dates dates;
        const QString home_state =
            GSTEngine::normalise_state_code(GSTEngine(engine_.db(), engine_.company_id()).company_state());
        p.home_state = home_state;
        // Whether a customer of state `state` (as its ledger holds it) is
        // in another state than the company's.
        const auto inter_state = [&](const QString& state) {
            const QString s = GSTEngine::normalise_state_code(state);
            return !s.isEmpty() && s != home_state;
        };
        // The buckets in whole paise, the same in any order.
        struct Paise {
            qint64 taxable = 0, cgst = 0, sgst = 0, igst = 0, count = 0;
        } b2b, b2c;
        qint64 exempt_cells[2][2] = {}; // [registered][inter-state]
        const auto add_document = [&](const Gstr1Doc& d, int voucher_number) {
            const Gstr1Ledger& party = d.party ? *d.party : p.no_party;
            const bool registered = !party.gstin.isEmpty();
            if (d.exempt != 0) {
                exempt_cells[registered][inter_state(party.state)] += d.exempt;
                ++rep.exempt.count;
            }
            if (!d.listed())
                return;
            Paise& b = registered ? b2b : b2c;
            b.taxable += d.taxable;
            b.cgst += d.heads[0];
            b.sgst += d.heads[1];
            b.igst += d.heads[2];
            ++b.count;
            p.entries.push_back(d.entry(p.no_party, voucher_number));
        };
        // A document read from its lines, with its voucher number.
        const auto add_numbered = [&](const Gstr1Doc& d, QString&& number) {
            if (number.isNull()) {
                add_document(d, -1);
                return true;
            }
            p.voucher_numbers.append(std::move(number));
            add_document(d, int(p.voucher_numbers.size()) - 1);
            return true;
        };
        if (!has_kept_days(h)) {
            // Every document from its lines.
            read_period_documents(h, GSTR1_LINES_SQL, engine_.company_id(), from_date, to_date, [&](SqlScan& q) {
                documents_from_lines(q, ledgers, [&](QByteArrayView text) { return dates.place(text); }, add_numbered);
            });
            // By date, then id: each document's date as its rank among the
            // texts, the keys side by side (numbers compare faster than the
            // texts).
            const std::vector<int> ranks = dates.ranks();
            const auto by_date = [&](const Gstr1Entry& a, const Gstr1Entry& b) {
                return std::tie(ranks[size_t(a.date)], a.id) < std::tie(ranks[size_t(b.date)], b.id);
            };
            if (!std::is_sorted(p.entries.begin(), p.entries.end(), by_date))
                std::sort(p.entries.begin(), p.entries.end(), by_date);
            p.size = p.entries.size();
        } else {
            // The period's figures from its days' rows, in the order of the
            // days; a day holding a document its row cannot stand in for is
            // read from its documents, the others' invoices only as they are
            // shown.
            struct DayRow {
                bool registered = false;
                QString state;
                qint64 lines = 0, invoices = 0, taxable = 0, heads[3] = {0, 0, 0}, exempt = 0, exempt_docs = 0,
                       docs = 0;
            };
            std::vector<DayRow> rows;
            QByteArray day;
            const auto end_day = [&] {
                if (rows.empty())
                    return;
                qint64 lines = 0, invoices = 0, docs = 0, exempt_docs = 0;
                for (const DayRow& r : rows) {
                    lines += r.lines;
                    invoices += r.invoices;
                    docs += r.docs;
                    exempt_docs += r.exempt_docs;
                }
                const int date = dates.place(day);
                Gstr1Day d{date, p.size, 0, -1, exempt_docs == 0 && docs == invoices};
                if (lines != 0) {
                    d.held = int(p.entries.size());
                    kept_day_documents(h, ledgers, engine_.company_id(), day, date, 0, -1, add_numbered);
                    d.count = p.entries.size() - d.held;
                } else {
                    for (const DayRow& r : rows) {
                        Paise& b = r.registered ? b2b : b2c;
                        b.taxable += r.taxable;
                        b.cgst += r.heads[0];
                        b.sgst += r.heads[1];
                        b.igst += r.heads[2];
                        b.count += r.invoices;
                        exempt_cells[r.registered][inter_state(r.state)] += r.exempt;
                        rep.exempt.count += r.exempt_docs;
                    }
                    d.count = invoices;
                }
                if (d.count > 0) {
                    p.days.push_back(d);
                    p.size += d.count;
                }
                rows.clear();
            };
            SqlScan k(h, "SELECT day, registered, state, lines, invoices, taxable, cgst, sgst, igst, exempt, "
                         "exempt_docs, docs FROM gst_doc_days WHERE company_id = ?1 AND day >= ?2 AND day <= ?3 "
                         "AND docs <> 0");
            bind_period(k, engine_.company_id(), from_date, to_date);
            while (k.next()) {
                if (k.text(0) != QByteArrayView(day)) {
                    end_day();
                    day = k.text(0).toByteArray();
                }
                DayRow& r = rows.emplace_back();
                r.registered = k.integer(1) != 0;
                r.state = QString::fromUtf8(k.text(2));
                r.lines = k.integer(3);
                r.invoices = k.integer(4);
                r.taxable = k.integer(5);
                for (int head = 0; head < 3; ++head)
                    r.heads[head] = k.integer(6 + head);
                r.exempt = k.integer(9);
                r.exempt_docs = k.integer(10);
                r.docs = k.integer(11);
            }
            end_day();
        }
        const auto bucket = [](Gstr1Bucket& out, const Paise& b) {
            out = Gstr1Bucket{rupees_of(b.taxable), rupees_of(b.cgst), rupees_of(b.sgst), rupees_of(b.igst), b.count};
        };
        bucket(rep.b2b, b2b);
        bucket(rep.b2c, b2c);
        rep.exempt.inter_registered = rupees_of(exempt_cells[1][1]);
        rep.exempt.intra_registered = rupees_of(exempt_cells[1][0]);
        rep.exempt.inter_unregistered = rupees_of(exempt_cells[0][1]);
        rep.exempt.intra_unregistered = rupees_of(exempt_cells[0][0]);
        rep.total_taxable = rupees_of(b2b.taxable + b2c.taxable);
        rep.total_tax = rupees_of(b2b.cgst + b2c.cgst + b2b.sgst + b2c.sgst + b2b.igst + b2c.igst);
        p.dates = dates.texts();
    }
    if (stamp)
        kept.keep(*stamp, key, parts);
    return Gstr1Register(engine_.db(), engine_.company_id(), std::move(parts));
}

Gstr1Report GstReports::gstr1(const QString& from_date, const QString& to_date) const
{
    Connection& h = engine_.db().connect();
    thread_local Kept<Gstr1Key, Gstr1Report, 1> kept;
    return kept.get(h, gstr1_key(engine_.company_id(), from_date, to_date), [&] {
        Gstr1Report rep;
        // The documents and their numbers in one read of the file.
        const OneRead read(h);
        const Gstr1Register reg = gstr1_register(from_date, to_date);
        rep = reg.figures();
        rep.invoices = reg.invoices(0, reg.count());
        return rep;
    });
}

HsnSummaryReport GstReports::hsn_summary(const QString& from_date, const QString& to_date) const
{
    // One pass over the period's sales and credit notes, a voucher's lines
    // together: its tax per head, then each taxable income line's share of
    // it; the value of an exempt supply is its code's apart, and carries no
    // tax, as GSTR-1 keeps it apart.
    const QHash<qint64, QString> income = gst_nominal_ledgers(engine_.db()).nature_of[GST_INCOME];
    QMap<QString, HsnRow> agg; // ordered by the code text
    double sign = 1.0;
    double vtax[3] = {};
    struct IncomeLine {
        QString code;
        double amount = 0.0;
        bool exempt = false;
    };
    QVector<IncomeLine> lines;
    const auto flush = [&] {
        double total = 0.0;
        for (const IncomeLine& l : lines)
            if (!l.exempt)
                total += l.amount;
        for (const IncomeLine& l : lines) {
            HsnRow& row = agg[l.code];
            row.hsn = l.code;
            if (l.exempt) {
                row.exempt += sign * l.amount;
                continue;
            }
            const double share = total == 0.0 ? 0.0 : l.amount / total;
            row.taxable += sign * l.amount;
            row.cgst += sign * vtax[0] * share;
            row.sgst += sign * vtax[2] * share;
            row.igst += sign * vtax[1] * share;
        }
        lines.clear();
        vtax[0] = vtax[1] = vtax[2] = 0.0;
    };
    const QString no_hsn = QString::fromLatin1(NO_HSN);
    const auto code_of = [&](const QString& code) { return code.isEmpty() ? no_hsn : code; };
    const auto read_lines = [&](SqlScan& q) {
        qint64 current = -1;
        while (q.next()) {
            const qint64 id = q.integer(0);
            if (id != current) {
                flush();
                current = id;
                sign = gst_doc_kind(q.text(1)) == GST_CREDIT_NOTE ? -1.0 : 1.0;
            }
            // A document's amounts sit on the debit side for a credit note.
            const double amount = sign < 0 ? q.real(5) : q.real(6);
            const qint64 is_tax = q.integer(2);
            if (is_tax == 1) {
                const int head = gst_head_index(q.text(3));
                if (head >= 0)
                    vtax[head] += amount;
            } else if (is_tax == 0) {
                const auto it = income.constFind(q.integer(4));
                if (it != income.constEnd())
                    lines.append({code_of(*it), amount, is_exempt_supply(q.text(3))});
            }
        }
        flush();
    };
    const char* const lines_sql =
        "SELECT v.id, v.voucher_type, vl.is_tax_line, vl.tax_type, vl.ledger_id, vl.dr_amount, vl.cr_amount "
        "FROM vouchers v CROSS JOIN voucher_lines vl ON vl.voucher_id = v.id ";
    Connection& h = engine_.db().connect();
    if (!has_kept_documents(h)) {
        read_period_documents(h, lines_sql, engine_.company_id(), from_date, to_date, read_lines);
    } else {
        // A row per document: its tax per head and its non-tax lines per
        // ledger (a key of twice the ledger, plus one for an exempt supply),
        // shared out as its lines would be.
        OneRead read(h);
        std::vector<qint64> from_lines;
        SqlScan k(h, "SELECT voucher_id, credit_note, key_a, amount_a, key_b, amount_b, cgst, sgst, igst, odd "
                     "FROM gst_doc_sums WHERE company_id = ?1 AND voucher_date >= ?2 AND voucher_date <= ?3");
        bind_period(k, engine_.company_id(), from_date, to_date);
        while (k.next()) {
            if (k.integer(9) != 0) {
                from_lines.push_back(k.integer(0));
                continue;
            }
            sign = k.integer(1) != 0 ? -1.0 : 1.0;
            // The heads in the order of their text: CGST, IGST, SGST.
            vtax[0] = double(k.integer(6)) / 100.0;
            vtax[1] = double(k.integer(8)) / 100.0;
            vtax[2] = double(k.integer(7)) / 100.0;
            for (const int key : {2, 4})
                if (k.is_integer(key)) {
                    const qint64 ledger_key = k.integer(key);
                    const auto it = income.constFind(ledger_key / 2);
                    if (it != income.constEnd())
                        lines.append({code_of(*it), double(k.integer(key + 1)) / 100.0, (ledger_key & 1) != 0});
                }
            flush();
        }
        read_documents(h, lines_sql, from_lines, read_lines);
    }

    HsnSummaryReport rep;
    rep.from_date = from_date;
    rep.to_date = to_date;
    double taxable = 0.0;
    double exempt = 0.0;
    double tax = 0.0;
    for (HsnRow row : agg) {
        row.taxable = round2(row.taxable);
        row.exempt = round2(row.exempt);
        row.cgst = round2(row.cgst);
        row.sgst = round2(row.sgst);
        row.igst = round2(row.igst);
        taxable += row.taxable;
        exempt += row.exempt;
        tax += row.cgst + row.sgst + row.igst;
        rep.rows << row;
    }
    rep.total_taxable = round2(taxable);
    rep.total_exempt = round2(exempt);
    rep.total_tax = round2(tax);
    return rep;
}
