#include "core/statements/statement_tables.h"

#include "core/platform/money.h"
#include "core/statements/statement_values.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace statements {

namespace {

bool contains_candidate(const QString& header, const QString& candidate)
{
    if (candidate.size() > 3)
        return header.contains(candidate);
    // Short candidates ("dr", "cr", "ref") hide inside ordinary words.
    for (qsizetype at = header.indexOf(candidate); at >= 0; at = header.indexOf(candidate, at + 1)) {
        const qsizetype end = at + candidate.size();
        const bool open = at == 0 || !header.at(at - 1).isLetterOrNumber();
        const bool close = end >= header.size() || !header.at(end).isLetterOrNumber();
        if (open && close)
            return true;
    }
    return false;
}

QStringList normalised(const QStringList& headers)
{
    QStringList out;
    out.reserve(headers.size());
    for (const QString& h : headers)
        out.append(h.trimmed().toLower());
    return out;
}

std::optional<int> exact_column(const QStringList& norm, const QStringList& candidates)
{
    for (const QString& c : candidates) {
        const qsizetype at = norm.indexOf(c);
        if (at >= 0)
            return int(at);
    }
    return std::nullopt;
}

std::optional<int> substring_column(const QStringList& norm, const QStringList& candidates, const QSet<int>& barred)
{
    for (const QString& c : candidates) {
        for (int i = 0; i < norm.size(); ++i) {
            if (!barred.contains(i) && contains_candidate(norm[i], c))
                return i;
        }
    }
    return std::nullopt;
}

const QStringList& candidates_of(const HeaderSchema& s, int field)
{
    const QStringList* all[FIELD_COUNT] = {&s.date,      &s.debit,  &s.credit,  &s.amount,  &s.narration,  &s.reference,
                                           &s.ledger,    &s.opening, &s.closing, &s.balance, &s.voucher_no, &s.voucher_type};
    return *all[field];
}

bool is_money_field(int field)
{
    const auto f = static_cast<Field>(field);
    return f == Field::Debit || f == Field::Credit || f == Field::Amount || f == Field::Balance;
}

std::optional<double> cell_value(const QStringList& row, std::optional<int> index, bool marked)
{
    if (!index || *index >= row.size())
        return std::nullopt;
    return marked ? parse_marked_amount(row[*index]) : parse_amount(row[*index]);
}

QString cell_text(const QStringList& row, std::optional<int> index)
{
    return index && *index < row.size() ? row[*index].trimmed() : QString();
}

bool blank(const QStringList& row)
{
    return std::all_of(row.begin(), row.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
}

bool is_header(const ColumnMap& m)
{
    return m[Field::Date]
           && (m[Field::Debit] || m[Field::Credit] || m[Field::Amount] || m[Field::Opening] || m[Field::Closing]);
}

constexpr int HEADER_WINDOW = 30;

} // namespace

std::optional<int> pick_header(const QStringList& headers, const QStringList& candidates, const QSet<int>& barred)
{
    if (candidates.isEmpty())
        return std::nullopt;
    const QStringList norm = normalised(headers);
    if (const auto exact = exact_column(norm, candidates))
        return exact;
    return substring_column(norm, candidates, barred);
}

ColumnMap resolve_columns(const QStringList& headers, const HeaderSchema& schema)
{
    const QStringList norm = normalised(headers);
    ColumnMap exact;
    for (int f = 0; f < FIELD_COUNT; ++f)
        exact.at[f] = exact_column(norm, candidates_of(schema, f));
    ColumnMap out;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        if (exact.at[f]) {
            out.at[f] = exact.at[f];
            continue;
        }
        QSet<int> barred;
        if (is_money_field(f)) {
            for (int g = 0; g < FIELD_COUNT; ++g) {
                if (g != f && exact.at[g])
                    barred.insert(*exact.at[g]);
            }
        }
        out.at[f] = substring_column(norm, candidates_of(schema, f), barred);
    }
    return out;
}

namespace {

struct RowMoney {
    std::optional<SignedAmount> money;
    QString unreadable; // why a money cell could not be read; empty when all could
};

RowMoney row_money(const QStringList& row, std::optional<int> debit, std::optional<int> credit,
                   std::optional<int> amount)
{
    const struct {
        std::optional<int> index;
        bool marked;
        const char* name;
    } cells[] = {{debit, false, "debit"}, {credit, false, "credit"}, {amount, true, "amount"}};
    std::optional<double> values[3];
    for (int i = 0; i < 3; ++i) {
        if (!cells[i].index || *cells[i].index >= row.size())
            continue;
        const QString& raw = row[*cells[i].index];
        const AmountCell cell = read_amount_cell(raw, cells[i].marked);
        if (cell.unreadable)
            return {std::nullopt, QStringLiteral("the %1 cell \"%2\" is not a number")
                                      .arg(QLatin1String(cells[i].name), raw.trimmed().left(40))};
        values[i] = cell.value;
    }
    if (const auto d = values[0]; d && *d != 0)
        return {*d > 0 ? SignedAmount{QStringLiteral("DR"), *d} : SignedAmount{QStringLiteral("CR"), -*d}, {}};
    if (const auto c = values[1]; c && *c != 0)
        return {*c > 0 ? SignedAmount{QStringLiteral("CR"), *c} : SignedAmount{QStringLiteral("DR"), -*c}, {}};
    const auto a = values[2];
    if (!a || *a == 0)
        return {};
    return {*a < 0 ? SignedAmount{QStringLiteral("DR"), -*a} : SignedAmount{QStringLiteral("CR"), *a}, {}};
}

} // namespace

std::optional<SignedAmount> row_sign_amount(const QStringList& row, std::optional<int> debit,
                                            std::optional<int> credit, std::optional<int> amount)
{
    return row_money(row, debit, credit, amount).money;
}

std::optional<StatementLine> bank_row_to_line(const QStringList& row, const ColumnMap& columns, int line_index,
                                              QString* unread)
{
    const auto date_col = columns[Field::Date];
    if (!date_col || *date_col >= row.size())
        return std::nullopt;
    const auto date = parse_date(row[*date_col]);
    if (!date)
        return std::nullopt;
    const RowMoney read = row_money(row, columns[Field::Debit], columns[Field::Credit], columns[Field::Amount]);
    QString why = read.unreadable;
    if (why.isEmpty() && read.money)
        why = amount_range_sentence(read.money->amount, QStringLiteral("the amount"));
    if (!why.isEmpty()) {
        if (unread)
            *unread = why;
        return std::nullopt;
    }
    const auto& money = read.money;
    if (!money || !(money->amount > 0))
        return std::nullopt;
    StatementLine line;
    line.line_index = line_index;
    line.txn_date = *date;
    line.amount = round2(money->amount);
    line.sign = money->sign;
    line.narration = cell_text(row, columns[Field::Narration]);
    line.reference = cell_text(row, columns[Field::Reference]);
    line.balance = cell_value(row, columns[Field::Balance], true);
    line.raw_row = row;
    return line;
}

TableLines lines_from_table(const Table& rows, const HeaderSchema& schema,
                            const std::optional<ColumnMap>& fallback_columns, std::optional<int> fallback_ncols)
{
    if (rows.isEmpty())
        return {};
    std::optional<ColumnMap> columns;
    std::optional<int> ncols;
    qsizetype body_from = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), HEADER_WINDOW); ++i) {
        const ColumnMap m = resolve_columns(rows[i], schema);
        if (is_header(m)) {
            columns = m;
            ncols = int(rows[i].size());
            body_from = i + 1;
            break;
        }
    }
    if (!columns) {
        if (!fallback_columns || !fallback_ncols || *fallback_ncols == 0)
            return {};
        qsizetype width = 0;
        for (const QStringList& r : rows)
            width = std::max(width, r.size());
        if (std::abs(width - *fallback_ncols) > 1)
            return {};
        columns = fallback_columns;
        ncols = fallback_ncols;
    }
    TableLines out;
    out.columns = columns;
    out.ncols = ncols;
    for (qsizetype i = body_from; i < rows.size(); ++i) {
        if (blank(rows[i]))
            continue;
        QString why;
        if (auto line = bank_row_to_line(rows[i], *columns, int(i - body_from), &why))
            out.lines.append(std::move(*line));
        else if (!why.isEmpty())
            out.unread.append(QStringLiteral("row %1 (%2): %3")
                                  .arg(i + 1)
                                  .arg(parse_date(rows[i][*(*columns)[Field::Date]]).value_or(QString()), why));
    }
    return out;
}

QVector<StatementLine> extract_lines(const QVector<Table>& tables, const HeaderSchema& schema, QStringList* unread)
{
    QVector<StatementLine> out;
    QHash<size_t, QVector<qsizetype>> seen; // hash of a table -> tables read with it
    std::optional<ColumnMap> last_columns;
    std::optional<int> last_ncols;
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const Table& table = tables[t];
        QVector<qsizetype>& same_hash = seen[qHash(table)];
        if (std::any_of(same_hash.begin(), same_hash.end(), [&](qsizetype s) { return tables[s] == table; }))
            continue;
        same_hash.append(t);
        TableLines read = lines_from_table(table, schema, last_columns, last_ncols);
        if (read.columns) {
            last_columns = read.columns;
            last_ncols = read.ncols;
        }
        out.append(std::move(read.lines));
        if (unread) {
            for (const QString& row : read.unread)
                unread->append(tables.size() > 1 ? QStringLiteral("Table %1, %2").arg(t + 1).arg(row)
                                                 : row.at(0).toUpper() + row.mid(1));
        }
    }
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].line_index = int(i);
    return out;
}

std::pair<std::optional<double>, std::optional<double>> derive_running_balances(const QVector<StatementLine>& lines)
{
    QVector<const StatementLine*> cand;
    for (const StatementLine& l : lines) {
        if (l.balance && !l.txn_date.isEmpty())
            cand.append(&l);
    }
    if (cand.size() < 2)
        return {};
    QString first = cand[0]->txn_date, last = cand[0]->txn_date;
    for (const StatementLine* l : cand) {
        first = std::min(first, l->txn_date);
        last = std::max(last, l->txn_date);
    }
    if (first == last)
        return {};
    // The earliest and latest rows, each as (smallest, largest) print position.
    const StatementLine *early_lo = nullptr, *early_hi = nullptr, *late_lo = nullptr, *late_hi = nullptr;
    for (const StatementLine* l : cand) {
        if (l->txn_date == first) {
            if (!early_lo || l->line_index < early_lo->line_index)
                early_lo = l;
            if (!early_hi || l->line_index > early_hi->line_index)
                early_hi = l;
        }
        if (l->txn_date == last) {
            if (!late_lo || l->line_index < late_lo->line_index)
                late_lo = l;
            if (!late_hi || l->line_index > late_hi->line_index)
                late_hi = l;
        }
    }
    const bool oldest_first = early_lo->line_index < late_lo->line_index;
    const StatementLine* start = oldest_first ? early_lo : early_hi;
    const StatementLine* end = oldest_first ? late_hi : late_lo;
    const double signed_amount = start->sign == u"CR" ? start->amount : -start->amount;
    return {round2(*start->balance - signed_amount), round2(*end->balance)};
}

} // namespace statements
