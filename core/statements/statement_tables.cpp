#include "core/statements/statement_tables.h"

#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "core/platform/number_reader.h"
#include "core/statements/statement_values.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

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

// Headers trimmed and in lower case, an underscore read as a blank
// ("transaction_date", as converters of bank formats write them).
QStringList normalised(const QStringList& headers)
{
    QStringList out;
    out.reserve(headers.size());
    for (const QString& h : headers)
        out.append(h.trimmed().toLower().replace(u'_', u' '));
    return out;
}

// The columns whose header names something of the whole statement, not of
// its row: its start, end or closing date, its opening or final balance.
// They are never taken for a row's date or running balance by a part of
// their name.
QSet<int> statement_level(const QStringList& norm, Field field)
{
    static const QSet<QString> date_words{"initial", "start",   "starting", "begin", "beginning", "end", "ending",
                                          "final",   "closing", "opening",  "statement", "period", "from", "to"};
    static const QSet<QString> balance_words{"initial", "start", "starting", "begin", "beginning", "final", "opening"};
    const QSet<QString>* words = field == Field::Date      ? &date_words
                                 : field == Field::Balance ? &balance_words
                                                           : nullptr;
    QSet<int> out;
    if (!words)
        return out;
    static const QRegularExpression apart(QStringLiteral("[^a-z]+"));
    for (int i = 0; i < norm.size(); ++i) {
        for (const QString& w : norm[i].split(apart, Qt::SkipEmptyParts)) {
            if (words->contains(w)) {
                out.insert(i);
                break;
            }
        }
    }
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
    const QStringList* all[FIELD_COUNT] = {&s.date,      &s.debit,      &s.credit,       &s.amount,  &s.narration,
                                           &s.reference, &s.ledger,     &s.opening,      &s.closing, &s.balance,
                                           &s.voucher_no, &s.voucher_type, &s.side};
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

// A header row has a date column, and a date column holds one of the date
// candidates, whole or inside it: a row without one is passed over unread.
bool may_be_header(const QStringList& row, const HeaderSchema& schema)
{
    for (const QString& cell : row)
        if (lower_text_contains_any(cell, schema.date))
            return true;
    return false;
}

bool statement_ascii_only(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool statement_lower_contains(const QString& text, const QString* needles, qsizetype count)
{
    // ASCII text compares caselessly just as its lower case does, and keeps
    // its length in lower case; other text is put in lower case once.
    const bool ascii = statement_ascii_only(text);
    const QStringView trimmed = QStringView(text).trimmed();
    QString lower;
    for (qsizetype i = 0; i < count; ++i) {
        const QString& needle = needles[i];
        if (ascii && statement_ascii_only(needle)) {
            if (trimmed.size() >= needle.size() && trimmed.contains(needle, Qt::CaseInsensitive))
                return true;
            continue;
        }
        if (lower.isNull())
            lower = trimmed.toString().toLower();
        if (lower.contains(needle))
            return true;
    }
    return false;
}

} // namespace

bool lower_text_contains_any(const QString& text, const QStringList& lower_needles)
{
    return statement_lower_contains(text, lower_needles.constData(), lower_needles.size());
}

bool lower_text_contains(const QString& text, const QString& lower_needle)
{
    return statement_lower_contains(text, &lower_needle, 1);
}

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
    for (int f = 0; f < FIELD_COUNT; ++f) {
        if (static_cast<Field>(f) != Field::Side)
            exact.at[f] = exact_column(norm, candidates_of(schema, f));
    }
    ColumnMap out;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        if (static_cast<Field>(f) == Field::Side)
            continue;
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
        barred |= statement_level(norm, static_cast<Field>(f));
        out.at[f] = substring_column(norm, candidates_of(schema, f), barred);
    }
    return out;
}

bool heads_table(const QStringList& row, const HeaderSchema& schema)
{
    if (!may_be_header(row, schema))
        return false;
    const ColumnMap m = resolve_columns(row, schema);
    if (!is_header(m))
        return false;
    for (const Field f : {Field::Debit, Field::Credit, Field::Amount, Field::Opening, Field::Closing})
        if (m[f] && *m[f] != *m[Field::Date])
            return true;
    return false;
}

namespace {

// "Txn Date": a header word as a statement prints it.
QString header_words(const QString& lower)
{
    QStringList words = lower.split(u' ', Qt::SkipEmptyParts);
    for (QString& w : words)
        w[0] = w[0].toUpper();
    return QLatin1Char('"') + words.join(u' ') + QLatin1Char('"');
}

// "\"A\", \"B\" or \"C\"".
QString either_of(const QStringList& words)
{
    if (words.size() < 2)
        return words.value(0);
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + words.last();
}

// A row as quoted for the user: its first filled cells, each cut short.
QString quoted_row(const QStringList& row)
{
    QStringList cells;
    for (const QString& c : row) {
        const QString t = c.simplified();
        if (t.isEmpty())
            continue;
        if (cells.size() == 6) {
            cells << QStringLiteral("\u2026");
            break;
        }
        cells << QLatin1Char('"') + (t.size() > 30 ? t.left(29) + QChar(0x2026) : t) + QLatin1Char('"');
    }
    return cells.join(QStringLiteral(", "));
}

} // namespace

QString header_not_found_text(const QVector<Table>& tables, const HeaderSchema& schema, const QString& unit)
{
    QStringList dates{header_words(QStringLiteral("date"))};
    for (const QString& d : schema.date)
        if (d != u"date" && dates.size() < 3)
            dates << header_words(d);
    QStringList money;
    for (const QStringList* list : {&schema.debit, &schema.credit, &schema.debit, &schema.credit, &schema.amount}) {
        for (const QString& m : *list) {
            const QString shown = header_words(m);
            if (!money.contains(shown)) {
                money << shown;
                break;
            }
        }
    }
    const bool several = tables.size() > 1;
    QString text = QStringLiteral("no row among the first %1 %2 names both a date column (such as %3) and a money "
                                  "column (such as %4).")
                       .arg(HEADER_WINDOW)
                       .arg(several ? QStringLiteral("of any %1").arg(unit) : QStringLiteral("of the file"),
                            either_of(dates), either_of(money));
    // What stands nearest: a row with a date column only, else the fullest row.
    const QStringList* nearest = nullptr;
    QString where;
    bool dated = false;
    qsizetype fullest = 0;
    for (qsizetype t = 0; t < tables.size() && !dated; ++t) {
        for (qsizetype i = 0; i < std::min<qsizetype>(tables[t].size(), HEADER_WINDOW); ++i) {
            const QStringList& row = tables[t][i];
            const qsizetype filled =
                std::count_if(row.begin(), row.end(), [](const QString& c) { return !c.trimmed().isEmpty(); });
            const bool names_date = may_be_header(row, schema);
            if (filled == 0 || (!names_date && filled <= fullest))
                continue;
            nearest = &row;
            fullest = filled;
            where = several ? QStringLiteral("Row %1 of %2 %3").arg(i + 1).arg(unit).arg(t + 1)
                            : QStringLiteral("Row %1").arg(i + 1);
            if (names_date) {
                dated = true;
                break;
            }
        }
    }
    if (nearest && dated)
        text += QStringLiteral(" %1 names a date column but no money column: %2.").arg(where, quoted_row(*nearest));
    else if (nearest)
        text += QStringLiteral(" The fullest of those rows, %1, reads: %2.").arg(where.at(0).toLower() + where.mid(1),
                                                                               quoted_row(*nearest));
    return text;
}

namespace {

struct RowMoney {
    std::optional<SignedAmount> money;
    // Why the row's money is not taken: a cell that is not a number, or
    // money that reads two ways; empty when it is taken or there is none.
    QString why;
    // The cell the money came from: 0 debit (or the one column serving
    // both), 1 credit, 2 amount; and whether its figure says its own side
    // (a minus, parentheses, Dr or Cr).
    int from = -1;
    bool stated = false;
    QString raw{};
};

QString money_text(double v)
{
    return QString::number(v, 'f', 2);
}

// "DR" or "CR" for a side word (D, C, Dr, Cr, debit, credit, any case, a
// point after it); none for anything else.
std::optional<QString> statement_side_word(QStringView cell)
{
    QStringView w = cell.trimmed();
    if (w.endsWith(u'.'))
        w.chop(1);
    for (const char* dr : {"d", "dr", "debit"})
        if (w.compare(QLatin1String(dr), Qt::CaseInsensitive) == 0)
            return QStringLiteral("DR");
    for (const char* cr : {"c", "cr", "credit"})
        if (w.compare(QLatin1String(cr), Qt::CaseInsensitive) == 0)
            return QStringLiteral("CR");
    return std::nullopt;
}

// A side cell that says nothing: empty, or a dash.
bool statement_side_blank(QStringView cell)
{
    const QStringView t = cell.trimmed();
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'-'; });
}

RowMoney row_money_of_cells(const QStringList& row, std::optional<int> debit, std::optional<int> credit,
                            std::optional<int> amount)
{
    // One "Debit/Credit" column serves both: its Dr or Cr says which.
    const bool shared = debit && credit && *debit == *credit;
    const struct {
        std::optional<int> index;
        const char* name;
    } cells[] = {{debit, shared ? "debit/credit" : "debit"},
                 {shared ? std::nullopt : credit, "credit"},
                 {amount, "amount"}};
    std::optional<number_reader::Figure> figures[3];
    QString raws[3];
    for (int i = 0; i < 3; ++i) {
        if (!cells[i].index || *cells[i].index >= row.size())
            continue;
        raws[i] = row[*cells[i].index].trimmed();
        if (number_reader::holds_no_figure(raws[i]))
            continue;
        figures[i] = number_reader::read_figure(raws[i], {.side_word = true, .parentheses = true});
        if (!figures[i] && number_reader::rupees_or_paise(raws[i]))
            return {std::nullopt, QStringLiteral("the %1 cell \"%2\" can be read as rupees or as paise")
                                      .arg(QLatin1String(cells[i].name), raws[i].left(40))};
        if (!figures[i])
            return {std::nullopt, QStringLiteral("the %1 cell \"%2\" is not a number")
                                      .arg(QLatin1String(cells[i].name), raws[i].left(40))};
    }
    const auto given = [&](int i) { return figures[i] && figures[i]->value != 0; };
    const auto two_ways = [&](int i) {
        return QStringLiteral("the %1 cell \"%2\" can be read as a debit or as a credit")
            .arg(QLatin1String(cells[i].name), raws[i].left(40));
    };
    if (given(0) && given(1))
        return {std::nullopt, QStringLiteral("it has both a debit (%1) and a credit (%2)")
                                  .arg(money_text(figures[0]->value), money_text(figures[1]->value))};
    // A side word against its column, a minus (a withdrawal of "Rs.-500"),
    // or parentheses, which some banks print around every withdrawal and
    // others around a reversal, leave the side open.
    const char* against[2] = {"Cr", "Dr"};
    for (int i = 0; i < 2; ++i) {
        if (given(i) && !shared
            && (figures[i]->parenthesised || figures[i]->value < 0 || figures[i]->side == QLatin1String(against[i])))
            return {std::nullopt, two_ways(i)};
    }
    if (given(0)) {
        const number_reader::Figure& f = *figures[0];
        if (shared && !f.side.isEmpty())
            return {SignedAmount{f.side == u"Dr" ? QStringLiteral("DR") : QStringLiteral("CR"), std::abs(f.value)},
                    {}, 0, true, raws[0]};
        if (shared && f.parenthesised)
            return {std::nullopt, two_ways(0)};
        const double d = f.value;
        return {d > 0 ? SignedAmount{QStringLiteral("DR"), d} : SignedAmount{QStringLiteral("CR"), -d}, {}, 0, d < 0,
                raws[0]};
    }
    if (given(1))
        return {SignedAmount{QStringLiteral("CR"), figures[1]->value}, {}, 1, false, raws[1]};
    if (!figures[2])
        return {};
    const number_reader::Figure& f = *figures[2];
    const double a = !f.side.isEmpty() ? (f.side == u"Dr" ? -std::abs(f.value) : std::abs(f.value)) : f.signed_value();
    if (a == 0)
        return {};
    return {a < 0 ? SignedAmount{QStringLiteral("DR"), -a} : SignedAmount{QStringLiteral("CR"), a}, {}, 2,
            !f.side.isEmpty() || a < 0, raws[2]};
}

// The row's money with its side column: the side cell's word gives the side
// of an amount that does not say its own, and must agree with one that does
// and with a debit or credit column.
RowMoney row_money(const QStringList& row, std::optional<int> debit, std::optional<int> credit,
                   std::optional<int> amount, std::optional<int> side)
{
    RowMoney out = row_money_of_cells(row, debit, credit, amount);
    if (!side || !out.money)
        return out;
    const QString cell = *side < row.size() && !statement_side_blank(row[*side]) ? row[*side].trimmed() : QString();
    const std::optional<QString> word = statement_side_word(cell);
    // A debit or a credit column is its own side; one serving both, or a
    // single amount, is not.
    const bool shared = debit && debit == credit;
    const bool own_column = (out.from == 0 && !shared) || out.from == 1;
    const char* name = out.from == 0 ? (shared ? "debit/credit" : "debit") : out.from == 1 ? "credit" : "amount";
    if (!word) {
        if (!cell.isEmpty())
            return {std::nullopt,
                    QStringLiteral("the side cell \"%1\" is neither a debit nor a credit").arg(cell.left(40))};
        if (!out.stated && !own_column)
            return {std::nullopt, QStringLiteral("the side cell is empty, so the %1 cell \"%2\" can be read as a "
                                                 "debit or as a credit")
                                      .arg(QLatin1String(name), out.raw.left(40))};
        return out;
    }
    if ((out.stated || own_column) && out.money->sign != *word)
        return {std::nullopt, QStringLiteral("the side cell \"%1\" disagrees with the %2 cell \"%3\"")
                                  .arg(cell.left(40), QLatin1String(name), out.raw.left(40))};
    out.money->sign = *word;
    return out;
}

// Whether a row holds money at all: a figure, readable or not, in a money cell.
bool holds_money(const QStringList& row, const ColumnMap& columns)
{
    for (const Field f : {Field::Debit, Field::Credit, Field::Amount}) {
        const auto at = columns[f];
        if (at && *at < row.size() && !number_reader::holds_no_figure(row[*at])) {
            const auto figure = number_reader::read_figure(row[*at], {.side_word = true, .parentheses = true});
            if (!figure || figure->value != 0)
                return true;
        }
    }
    return false;
}

// Why a row with money has no date to be taken with.
QString undated_reason(const date_order::Readings& date, date_order::Order order)
{
    if (date.text.isEmpty())
        return QStringLiteral("it has no date");
    if (date.reads())
        return QStringLiteral("the date \"%1\" does not read %2, as the file's dates do")
            .arg(date.text.left(40), date_order::order_words(order));
    return QStringLiteral("the date \"%1\" is not a date").arg(date.text.left(40));
}

} // namespace

std::optional<SignedAmount> row_sign_amount(const QStringList& row, std::optional<int> debit,
                                            std::optional<int> credit, std::optional<int> amount,
                                            std::optional<int> side)
{
    return row_money(row, debit, credit, amount, side).money;
}

std::optional<StatementLine> bank_row_to_line(const QStringList& row, const ColumnMap& columns, int line_index,
                                              QString* unread, date_order::Order order)
{
    const auto date_col = columns[Field::Date];
    const date_order::Readings readings =
        date_order::read(date_col && *date_col < row.size() ? row[*date_col] : QString());
    const auto date = readings.in(order);
    if (!date) {
        if (unread && holds_money(row, columns))
            *unread = undated_reason(readings, order);
        return std::nullopt;
    }
    const RowMoney read =
        row_money(row, columns[Field::Debit], columns[Field::Credit], columns[Field::Amount], columns[Field::Side]);
    QString why = read.why;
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

namespace {

struct TableLayout {
    std::optional<ColumnMap> columns;
    std::optional<int> ncols;
    qsizetype body_from = 0;
};

// The columns a field's candidates name, best first: whole, then inside the
// header, as pick_header orders them.
QVector<int> named_columns(const QStringList& headers, const QStringList& candidates, const QSet<int>& barred)
{
    const QStringList norm = normalised(headers);
    QVector<int> out;
    for (const QString& c : candidates)
        for (int i = 0; i < norm.size(); ++i)
            if (norm[i] == c && !out.contains(i))
                out.append(i);
    for (const QString& c : candidates)
        for (int i = 0; i < norm.size(); ++i)
            if (!barred.contains(i) && !out.contains(i) && contains_candidate(norm[i], c))
                out.append(i);
    return out;
}

// Whether any body row holds a date in the column.
bool column_holds_dates(const Table& rows, qsizetype body_from, int col)
{
    for (qsizetype r = body_from; r < rows.size(); ++r)
        if (col < rows[r].size() && !rows[r][col].trimmed().isEmpty() && date_order::read(rows[r][col]).reads())
            return true;
    return false;
}

// Whether the column's cells are side words, one at least, the rest empty.
bool column_holds_sides(const Table& rows, qsizetype body_from, int col)
{
    bool any = false;
    for (qsizetype r = body_from; r < rows.size(); ++r) {
        if (col >= rows[r].size() || statement_side_blank(rows[r][col]))
            continue;
        if (!statement_side_word(rows[r][col]))
            return false;
        any = true;
    }
    return any;
}

// The header row's columns read with what its body holds: of the date
// columns the first that holds dates, and a side column whose cells are
// side words, which is then no money column.
ColumnMap columns_with_body(const Table& rows, qsizetype header, const HeaderSchema& schema, ColumnMap m)
{
    const QStringList& headers = rows[header];
    const qsizetype body_from = header + 1;
    if (const auto date = m[Field::Date]; date && !column_holds_dates(rows, body_from, *date)) {
        const QSet<int> barred = statement_level(normalised(headers), Field::Date);
        for (const int col : named_columns(headers, schema.date, barred)) {
            if (col != *date && column_holds_dates(rows, body_from, col)) {
                m.at[int(Field::Date)] = col;
                break;
            }
        }
    }
    for (const int col : named_columns(headers, schema.side, {})) {
        if (col == m[Field::Date] || !column_holds_sides(rows, body_from, col))
            continue;
        QStringList without = headers;
        without[col].clear();
        ColumnMap sided = resolve_columns(without, schema);
        sided.at[int(Field::Date)] = m[Field::Date];
        sided.at[int(Field::Side)] = col;
        // Beside a debit and a credit column, Dr and Cr words are the
        // running balance's, not the rows'.
        const bool both_sides =
            sided[Field::Debit] && sided[Field::Credit] && sided[Field::Debit] != sided[Field::Credit];
        if (is_header(sided) && !both_sides)
            return sided;
    }
    return m;
}

TableLayout table_layout(const Table& rows, const HeaderSchema& schema,
                         const std::optional<ColumnMap>& fallback_columns, std::optional<int> fallback_ncols)
{
    TableLayout out;
    if (rows.isEmpty())
        return out;
    for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), HEADER_WINDOW); ++i) {
        if (!may_be_header(rows[i], schema))
            continue;
        const ColumnMap m = resolve_columns(rows[i], schema);
        if (is_header(m)) {
            out.columns = columns_with_body(rows, i, schema, m);
            out.ncols = int(rows[i].size());
            out.body_from = i + 1;
            return out;
        }
    }
    if (!fallback_columns || !fallback_ncols || *fallback_ncols == 0)
        return out;
    qsizetype width = 0;
    for (const QStringList& r : rows)
        width = std::max(width, r.size());
    if (std::abs(width - *fallback_ncols) > 1)
        return out;
    out.columns = fallback_columns;
    out.ncols = fallback_ncols;
    return out;
}

// A table read up to its layout, for the one date order of its file.
struct LaidTable {
    const Table* rows = nullptr;
    int number = 0; // from 0 over the file's tables
    TableLayout layout;
};

// The order of the dates of every laid table together.
date_order::ColumnOrder file_date_order(const QVector<LaidTable>& tables, const DateChoice& dates)
{
    QVector<date_order::Readings> column;
    QVector<date_order::BalanceStep> steps;
    for (const LaidTable& t : tables) {
        const ColumnMap& columns = *t.layout.columns;
        const int date_col = *columns[Field::Date];
        for (qsizetype i = t.layout.body_from; i < t.rows->size(); ++i) {
            const QStringList& row = (*t.rows)[i];
            if (date_col >= row.size())
                continue;
            date_order::Readings r = date_order::read(row[date_col]);
            if (!r.reads())
                continue;
            column.append(std::move(r));
            const RowMoney money = row_money(row, columns[Field::Debit], columns[Field::Credit],
                                             columns[Field::Amount], columns[Field::Side]);
            if (money.money)
                steps.append({money.money->amount, cell_value(row, columns[Field::Balance], true)});
        }
    }
    for (const QString& text : dates.file_dates) {
        date_order::Readings r = date_order::read(text);
        if (r.reads() && !r.two_ways() && r.day_first != r.month_first)
            column.append(std::move(r));
    }
    date_order::ColumnOrder order = date_order::decide(column, date_order::oldest_first(steps), dates.country);
    // The user's order stands where the file itself leaves it open.
    if (dates.chosen && order.unsettled()) {
        order.order = *dates.chosen;
        order.basis = date_order::Basis::Chosen;
    }
    return order;
}

// An undated row that totals the table ("Total", "Grand Total"), or the
// labels of the summary block some banks print below it ("Opening Balance",
// "Dr Count", "Closing Bal"), which the import reads for the balances.
bool summary_row(const QStringList& row)
{
    static const QRegularExpression words(QStringLiteral("^(?:grand |page |sub ?)?totals?\\b|opening bal"),
                                          QRegularExpression::CaseInsensitiveOption);
    return std::any_of(row.begin(), row.end(), [](const QString& c) { return words.match(c.trimmed()).hasMatch(); });
}

TableLines read_laid_table(const LaidTable& t, date_order::Order order)
{
    TableLines out;
    out.columns = t.layout.columns;
    out.ncols = t.layout.ncols;
    const Table& rows = *t.rows;
    const ColumnMap& columns = *t.layout.columns;
    // The rows of the summary block stand just below its labels.
    qsizetype summary_until = -1;
    for (qsizetype i = t.layout.body_from; i < rows.size(); ++i) {
        if (blank(rows[i]))
            continue;
        QString why;
        if (auto line = bank_row_to_line(rows[i], columns, int(i - t.layout.body_from), &why, order)) {
            out.lines.append(std::move(*line));
            continue;
        }
        const auto date_col = columns[Field::Date];
        const auto date = date_order::read(date_col && *date_col < rows[i].size() ? rows[i][*date_col] : QString())
                              .in(order);
        if (!date && summary_row(rows[i]))
            summary_until = i + 3;
        if (why.isEmpty() || (!date && i <= summary_until))
            continue;
        out.unread.append(date ? QStringLiteral("row %1 (%2): %3").arg(i + 1).arg(date_format::format_iso(*date), why)
                               : QStringLiteral("row %1: %2").arg(i + 1).arg(why));
    }
    return out;
}

} // namespace

TableLines lines_from_table(const Table& rows, const HeaderSchema& schema,
                            const std::optional<ColumnMap>& fallback_columns, std::optional<int> fallback_ncols,
                            const DateChoice& dates)
{
    const LaidTable t{&rows, 0, table_layout(rows, schema, fallback_columns, fallback_ncols)};
    if (!t.layout.columns)
        return {};
    const date_order::ColumnOrder order = file_date_order({t}, dates);
    TableLines out = read_laid_table(t, order.order);
    out.date_order = order;
    return out;
}

StatementRows read_statement_rows(const QVector<Table>& tables, const HeaderSchema& schema, const DateChoice& dates)
{
    QHash<size_t, QVector<qsizetype>> seen; // hash of a table -> tables read with it
    std::optional<ColumnMap> last_columns;
    std::optional<int> last_ncols;
    QVector<LaidTable> laid;
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const Table& table = tables[t];
        QVector<qsizetype>& same_hash = seen[qHash(table)];
        if (std::any_of(same_hash.begin(), same_hash.end(), [&](qsizetype s) { return tables[s] == table; }))
            continue;
        same_hash.append(t);
        LaidTable one{&table, int(t), table_layout(table, schema, last_columns, last_ncols)};
        if (!one.layout.columns)
            continue;
        last_columns = one.layout.columns;
        last_ncols = one.layout.ncols;
        laid.append(one);
    }
    StatementRows out;
    out.date_order = file_date_order(laid, dates);
    for (const LaidTable& t : laid) {
        TableLines read = read_laid_table(t, out.date_order.order);
        out.lines.append(std::move(read.lines));
        for (const QString& row : read.unread)
            out.unread.append(tables.size() > 1 ? QStringLiteral("Table %1, %2").arg(t.number + 1).arg(row)
                                                : row.at(0).toUpper() + row.mid(1));
    }
    for (qsizetype i = 0; i < out.lines.size(); ++i)
        out.lines[i].line_index = int(i);
    return out;
}

QVector<StatementLine> extract_lines(const QVector<Table>& tables, const HeaderSchema& schema, QStringList* unread)
{
    StatementRows read = read_statement_rows(tables, schema);
    if (unread)
        unread->append(read.unread);
    return read.lines;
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
    const auto credit_signed = [](const StatementLine* l) { return l->sign == u"CR" ? l->amount : -l->amount; };
    // Balances marked Dr/Cr are read credit positive, as a bank prints them; a
    // party's ledger printing its debit balance bare ("1,534.50" after a
    // debit of 500) rises with each debit instead. The rows tell which: each
    // neighbour in time moves the balance by its own amount, one way or the
    // other; the reading is credit positive unless they say otherwise.
    QVector<const StatementLine*> in_time = cand;
    std::sort(in_time.begin(), in_time.end(), [oldest_first](const StatementLine* a, const StatementLine* b) {
        return oldest_first ? a->line_index < b->line_index : a->line_index > b->line_index;
    });
    int credit_raises = 0, debit_raises = 0;
    for (qsizetype i = 1; i < in_time.size(); ++i) {
        const qint64 moved = to_cents(*in_time[i]->balance - *in_time[i - 1]->balance);
        const qint64 by = to_cents(credit_signed(in_time[i]));
        if (by == 0)
            continue;
        credit_raises += moved == by;
        debit_raises += moved == -by;
    }
    const double credit_positive = debit_raises > credit_raises ? -1.0 : 1.0;
    return {round2(credit_positive * *start->balance - credit_signed(start)),
            round2(credit_positive * *end->balance)};
}

} // namespace statements
