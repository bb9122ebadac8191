#include "core/reconciliation/reco_book_reads.h"

#include "core/platform/money.h"
#include "core/platform/row_reader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace reco_reads {

double ledger_book_balance(const Database& db, qint64 company_id, qint64 ledger_id, const QString& as_of_date)
{
    const auto ledger = db.execute(QStringLiteral("SELECT opening_balance, opening_type FROM ledgers "
                                                  "WHERE id = ? AND company_id = ?"),
                                   {ledger_id, company_id})
                            .fetchone();
    if (!ledger)
        return 0.0;
    double opening = ledger->real(u"opening_balance");
    if (ledger->text(u"opening_type") == QLatin1String("Cr"))
        opening = -opening;
    // Every line of the ledger is summed from its amounts index alone; the
    // lines of cancelled vouchers and of vouchers dated after the day are
    // taken off again, found through the vouchers' small partial indexes.
    // Walking every voucher of the company by date costs several times more.
    const auto sums =
        db.execute(QStringLiteral("SELECT (SELECT TOTAL(dr_amount) - TOTAL(cr_amount) FROM voucher_lines "
                                  "WHERE ledger_id = ?1) AS all_lines, "
                                  "(SELECT TOTAL(vl.dr_amount) - TOTAL(vl.cr_amount) FROM vouchers v "
                                  "CROSS JOIN voucher_lines vl ON vl.ledger_id = ?1 AND vl.voucher_id = v.id "
                                  "WHERE v.company_id = ?2 AND v.is_cancelled <> 0) AS cancelled, "
                                  "(SELECT TOTAL(vl.dr_amount) - TOTAL(vl.cr_amount) FROM vouchers v "
                                  "CROSS JOIN voucher_lines vl ON vl.ledger_id = ?1 AND vl.voucher_id = v.id "
                                  "WHERE v.company_id = ?2 AND v.is_cancelled = 0 AND v.voucher_date > ?3) AS later"),
                   {ledger_id, company_id, as_of_date})
            .fetchone();
    return round2(opening + (sums->real(u"all_lines") - sums->real(u"cancelled") - sums->real(u"later")));
}

namespace {

// The short texts of one column, each made once. A column of many distinct
// texts (voucher numbers, narrations) soon stops being pooled; the column a
// list is sorted by is pooled whole, its texts being the sort keys.
class ColumnTexts {
public:
    static constexpr size_t POOL_LIMIT = 4096;
    static constexpr qsizetype SHORT_TEXT = 15; // kept in std::string without a heap block

    explicit ColumnTexts(bool whole = false) : whole_(whole) {}

    // The index of the text in texts(); -1 when it is not pooled.
    int intern(QByteArrayView utf8)
    {
        if (!whole_ && (utf8.size() > SHORT_TEXT || texts_.size() >= qsizetype(POOL_LIMIT)))
            return -1;
        const auto [it, added] = index_.try_emplace(std::string(utf8.begin(), utf8.end()), int(texts_.size()));
        if (added)
            texts_.append(utf8.isEmpty() ? QStringLiteral("") : QString::fromUtf8(utf8));
        return it->second;
    }
    const QVector<QString>& texts() const { return texts_; }

    // The text cell of the reader's current row: pooled, or made afresh; a
    // null cell is a null string. `index` receives the pooled index.
    QString read(const RowReader& reader, int column, int* index = nullptr)
    {
        const QByteArrayView utf8 = reader.utf8(column);
        const int pooled = utf8.data() ? intern(utf8) : (whole_ ? intern({}) : -1);
        if (index)
            *index = pooled;
        if (!utf8.data())
            return QString();
        return pooled >= 0 ? texts_[pooled] : QString::fromUtf8(utf8);
    }

private:
    bool whole_;
    std::unordered_map<std::string, int> index_;
    QVector<QString> texts_;
};

// Where each row goes so that rows come in order of their keys' texts, rows
// with one key keeping their order; empty when they already do. Each
// distinct text's place among them is found first, then the rows are dealt
// out by it: a few hundred texts compared instead of one per row.
std::vector<qsizetype> places_by_key(const std::vector<int>& keys, const QVector<QString>& key_texts)
{
    std::vector<int> by_text(size_t(key_texts.size()));
    for (size_t i = 0; i < by_text.size(); ++i)
        by_text[i] = int(i);
    std::sort(by_text.begin(), by_text.end(), [&](int a, int b) { return key_texts[a] < key_texts[b]; });
    std::vector<qsizetype> rank(by_text.size());
    for (size_t r = 0; r < by_text.size(); ++r)
        rank[size_t(by_text[r])] = qsizetype(r);
    std::vector<qsizetype> place(rank.size() + 1, 0);
    bool sorted = true;
    for (size_t i = 0; i < keys.size(); ++i) {
        const qsizetype r = rank[size_t(keys[i])];
        ++place[size_t(r) + 1];
        sorted = sorted && (i == 0 || rank[size_t(keys[i - 1])] <= r);
    }
    if (sorted)
        return {};
    for (size_t r = 1; r < place.size(); ++r)
        place[r] += place[r - 1];
    std::vector<qsizetype> target(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        target[i] = place[size_t(rank[size_t(keys[i])])]++;
    return target;
}

// Moves each row to its place, in place, one cycle at a time.
template <class List>
void move_to_places(List& rows, std::vector<qsizetype> target)
{
    for (qsizetype i = 0; i < qsizetype(target.size()); ++i)
        while (target[size_t(i)] != i) {
            const qsizetype j = target[size_t(i)];
            std::swap(rows[i], rows[j]);
            std::swap(target[size_t(i)], target[size_t(j)]);
        }
}

const std::shared_ptr<const QStringList>& book_line_columns()
{
    static const auto columns = std::make_shared<const QStringList>(
        QStringList{QStringLiteral("id"), QStringLiteral("voucher_date"), QStringLiteral("voucher_number"),
                    QStringLiteral("voucher_type"), QStringLiteral("narration"), QStringLiteral("reference"),
                    QStringLiteral("dr_amount"), QStringLiteral("cr_amount")});
    return columns;
}

QVariant text_cell(const QString& text) { return text.isNull() ? QVariant() : QVariant(text); }

} // namespace

QVector<Row> read_list(const Database& db, const QString& sql, const QVariantList& params)
{
    RowReader reader(db, sql, params);
    const auto columns = std::make_shared<const QStringList>(reader.columns());
    const int n = int(columns->size());
    std::vector<ColumnTexts> pools(static_cast<size_t>(n));
    QVector<Row> rows;
    while (reader.next()) {
        QVariantList cells;
        cells.reserve(n);
        for (int c = 0; c < n; ++c)
            cells.append(reader.cell(c) == RowReader::Cell::text ? QVariant(pools[size_t(c)].read(reader, c))
                                                                  : reader.value(c));
        rows.emplaceBack(columns, std::move(cells));
    }
    return rows;
}

OpenBookLines read_book_lines(const Database& db, const QString& sql, const QVariantList& params)
{
    RowReader reader(db, sql, params);
    ColumnTexts dates(true);
    ColumnTexts numbers;
    ColumnTexts types;
    ColumnTexts narrations;
    ColumnTexts references;
    std::vector<int> day_of;
    OpenBookLines lines;
    while (reader.next()) {
        OpenBookLine& line = lines.emplaceBack();
        int day = 0;
        line.id = reader.integer(0);
        line.voucher_date = dates.read(reader, 1, &day);
        line.voucher_number = numbers.read(reader, 2);
        line.voucher_type = types.read(reader, 3);
        line.narration = narrations.read(reader, 4);
        line.reference = references.read(reader, 5);
        line.dr_amount = reader.real(6);
        line.cr_amount = reader.real(7);
        day_of.push_back(day);
    }
    move_to_places(lines, places_by_key(day_of, dates.texts()));
    return lines;
}

} // namespace reco_reads

OpenBookLines::operator QVector<Row>() const
{
    QVector<Row> rows;
    rows.reserve(size());
    for (const OpenBookLine& l : *this)
        rows.emplaceBack(reco_reads::book_line_columns(),
                         QVariantList{l.id, reco_reads::text_cell(l.voucher_date), reco_reads::text_cell(l.voucher_number),
                                      reco_reads::text_cell(l.voucher_type), reco_reads::text_cell(l.narration), reco_reads::text_cell(l.reference),
                                      l.dr_amount, l.cr_amount});
    return rows;
}
