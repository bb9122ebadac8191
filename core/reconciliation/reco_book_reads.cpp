#include "core/reconciliation/reco_book_reads.h"

#include "core/platform/money.h"
#include "core/platform/row_reader.h"
#include "core/books/ledger_sums.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <memory>
#include <numeric>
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
    // From the sums the file keeps per month and day: the cost is the
    // ledger's months, not its lines.
    if (const auto kept = kept_ledger_sums_before(db, company_id, ledger_id, as_of_date, true))
        return round2(opening + (kept->dr - kept->cr));
    // Where they cannot stand in for the lines (an amount that is not whole
    // paise, a date that is not ISO), every line of the ledger is summed
    // from its amounts index alone; the lines of cancelled vouchers and of
    // vouchers dated after the day are taken off again, found through the
    // vouchers' small partial indexes.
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
    static constexpr qsizetype POOL_LIMIT = 4096;
    static constexpr qsizetype SHORT_TEXT = 15; // packed in a key of 16 bytes with its length

    explicit ColumnTexts(bool whole = false) : whole_(whole) {}

    // The index of the text in texts(); -1 when it is not pooled. A list
    // asks once per row: short texts are found by a packed key in an open
    // table, the row before's text without looking.
    int intern(QByteArrayView utf8)
    {
        if (utf8.size() > SHORT_TEXT)
            return whole_ ? intern_long(utf8) : -1;
        const Key key = pack(utf8);
        if (last_ >= 0 && key == last_key_)
            return last_;
        if (!whole_ && texts_.size() >= POOL_LIMIT)
            return -1;
        size_t slot = find(key);
        if (slots_.empty() || slots_[slot].index < 0) {
            if (2 * (texts_.size() + 1) > qsizetype(slots_.size())) {
                grow();
                slot = find(key);
            }
            slots_[slot] = {key, int(add(utf8))};
        }
        last_key_ = key;
        return last_ = slots_[slot].index;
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
    struct Key {
        quint64 low = 0;
        quint64 high = 0;
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key;
        int index = -1;
    };

    static Key pack(QByteArrayView utf8)
    {
        char bytes[16] = {};
        if (!utf8.isEmpty()) // a null cell has no bytes to copy
            std::memcpy(bytes, utf8.data(), size_t(utf8.size()));
        bytes[15] = char(utf8.size());
        Key key;
        std::memcpy(&key.low, bytes, 8);
        std::memcpy(&key.high, bytes + 8, 8);
        return key;
    }

    // The key's slot, or the empty one where it would go.
    size_t find(const Key& key) const
    {
        if (slots_.empty())
            return 0;
        const size_t mask = slots_.size() - 1;
        // Every byte of the key moves every bit of the slot (MurmurHash3's
        // finish): texts that differ only in their last digits spread out.
        quint64 h = (key.low * 0x9E3779B97F4A7C15ULL) ^ key.high;
        h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDULL;
        h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ULL;
        size_t slot = size_t(h ^ (h >> 33)) & mask;
        while (slots_[slot].index >= 0 && !(slots_[slot].key == key))
            slot = (slot + 1) & mask;
        return slot;
    }

    void grow()
    {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(16, 2 * slots_.size())));
        for (const Slot& s : old)
            if (s.index >= 0)
                slots_[find(s.key)] = s;
    }

    qsizetype add(QByteArrayView utf8)
    {
        texts_.append(utf8.isEmpty() ? QStringLiteral("") : QString::fromUtf8(utf8));
        return texts_.size() - 1;
    }

    int intern_long(QByteArrayView utf8)
    {
        const auto [it, added] = long_.try_emplace(std::string(utf8.begin(), utf8.end()), int(texts_.size()));
        if (added)
            add(utf8);
        last_ = -1;
        return it->second;
    }

    bool whole_;
    int last_ = -1;
    Key last_key_;
    std::vector<Slot> slots_; // a power of two, at most half full
    std::unordered_map<std::string, int> long_;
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

// The rows, each moved to its place.
template <class List>
List in_places(List&& rows, const std::vector<qsizetype>& target)
{
    if (target.empty())
        return std::move(rows);
    std::vector<qsizetype> from(target.size());
    for (size_t i = 0; i < target.size(); ++i)
        from[size_t(target[i])] = qsizetype(i);
    auto* source = rows.data();
    List placed;
    placed.reserve(rows.size());
    for (const qsizetype i : from)
        placed.append(std::move(source[i]));
    return placed;
}

const std::shared_ptr<const QStringList>& book_line_columns()
{
    static const auto columns = std::make_shared<const QStringList>(
        QStringList{QStringLiteral("id"), QStringLiteral("voucher_date"), QStringLiteral("voucher_number"),
                    QStringLiteral("voucher_type"), QStringLiteral("narration"), QStringLiteral("reference"),
                    QStringLiteral("dr_amount"), QStringLiteral("cr_amount")});
    return columns;
}

} // namespace

template <class R>
reco_records::Records<R> read_records(const Database& db, const QString& sql, const QVariantList& params)
{
    RowReader reader(db, sql, params);
    reco_records::Records<R> records;
    records.columns = std::make_shared<const QStringList>(reader.columns());
    std::vector<const reco_records::Member<R>*> members;
    for (const QString& column : *records.columns) {
        const reco_records::Member<R>* member = nullptr;
        for (const reco_records::Field<R>& f : reco_records::fields<R>())
            if (column == QLatin1String(f.column))
                member = &f.member;
        if (!member)
            throw std::logic_error("a reconciliation record has no column " + column.toStdString());
        members.push_back(member);
    }
    std::vector<ColumnTexts> pools(members.size());
    while (reader.next()) {
        R& record = records.emplaceBack();
        for (size_t c = 0; c < members.size(); ++c) {
            const int column = int(c);
            std::visit(
                [&](auto m) {
                    auto& v = record.*m;
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, QString>)
                        v = pools[c].read(reader, column);
                    else if constexpr (std::is_same_v<V, qint64>)
                        v = reader.integer(column);
                    else if constexpr (std::is_same_v<V, double>)
                        v = reader.real(column);
                    else if (!reader.is_null(column)) {
                        if constexpr (std::is_same_v<V, std::optional<qint64>>)
                            v = reader.integer(column);
                        else
                            v = reader.real(column);
                    }
                },
                *members[c]);
        }
    }
    return records;
}

template reco_records::Records<OpenBookLine> read_records(const Database&, const QString&, const QVariantList&);
template reco_records::Records<StatementLineRecord> read_records(const Database&, const QString&, const QVariantList&);
template reco_records::Records<StatementRecord> read_records(const Database&, const QString&, const QVariantList&);
template reco_records::Records<ImportedStatement> read_records(const Database&, const QString&, const QVariantList&);
template reco_records::Records<ReconciliationRecord> read_records(const Database&, const QString&,
                                                                  const QVariantList&);

QVector<qint64> read_book_line_ids(const Database& db, const QString& sql, const QVariantList& params)
{
    RowReader reader(db, sql, params);
    ColumnTexts dates(true);
    std::vector<int> day_of;
    QVector<qint64> ids;
    while (reader.next()) {
        int day = 0;
        ids.append(reader.integer(0));
        dates.read(reader, 1, &day);
        day_of.push_back(day);
    }
    return in_places(std::move(ids), places_by_key(day_of, dates.texts()));
}

QVector<std::pair<qint64, QString>> read_line_states_by_day(const Database& db, const QString& sql,
                                                           const QVariantList& params)
{
    RowReader reader(db, sql, params);
    ColumnTexts states;
    ColumnTexts days(true);
    QVector<std::pair<qint64, QString>> lines;
    std::vector<int> day_of;
    std::vector<qint64> number_of;
    while (reader.next()) {
        int day = 0;
        lines.append({reader.integer(0), states.read(reader, 1)});
        days.read(reader, 2, &day);
        day_of.push_back(day);
        number_of.push_back(reader.integer(3));
    }
    // The days ranked once (ISO dates: their UTF-16 order is SQLite's
    // byte order), then the lines by rank and number.
    std::vector<int> by_text(size_t(days.texts().size()));
    std::iota(by_text.begin(), by_text.end(), 0);
    std::sort(by_text.begin(), by_text.end(), [&](int a, int b) { return days.texts()[a] < days.texts()[b]; });
    std::vector<int> rank(by_text.size());
    for (size_t r = 0; r < by_text.size(); ++r)
        rank[size_t(by_text[r])] = int(r);
    std::vector<qsizetype> from(size_t(lines.size()));
    std::iota(from.begin(), from.end(), 0);
    std::stable_sort(from.begin(), from.end(), [&](qsizetype a, qsizetype b) {
        const int ra = rank[size_t(day_of[size_t(a)])];
        const int rb = rank[size_t(day_of[size_t(b)])];
        return ra != rb ? ra < rb : number_of[size_t(a)] < number_of[size_t(b)];
    });
    QVector<std::pair<qint64, QString>> placed;
    placed.reserve(lines.size());
    for (const qsizetype i : from)
        placed.append(std::move(lines[i]));
    return placed;
}

template <class R>
QVector<R> read_records_by_id(const Database& db, const QString& sql, const QVariantList& params,
                              const QVector<qint64>& ids)
{
    // In blocks, well inside SQLite's limit on bound values.
    constexpr qsizetype BLOCK = 500;
    QHash<qint64, qsizetype> place;
    place.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i)
        place.insert(ids[i], i);
    QVector<R> out(ids.size());
    for (qsizetype first = 0; first < ids.size(); first += BLOCK) {
        const qsizetype n = std::min(BLOCK, ids.size() - first);
        QVariantList bound = params;
        QString marks;
        for (qsizetype i = 0; i < n; ++i) {
            marks += i == 0 ? QStringLiteral("(?") : QStringLiteral(", ?");
            bound.append(ids[first + i]);
        }
        marks += QLatin1Char(')');
        for (R& r : read_records<R>(db, sql + marks, bound))
            if (const auto at = place.constFind(r.id); at != place.constEnd())
                out[*at] = std::move(r);
    }
    return out;
}

template QVector<OpenBookLine> read_records_by_id(const Database&, const QString&, const QVariantList&,
                                                  const QVector<qint64>&);
template QVector<StatementLineRecord> read_records_by_id(const Database&, const QString&, const QVariantList&,
                                                         const QVector<qint64>&);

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
    OpenBookLines sorted = in_places(std::move(lines), places_by_key(day_of, dates.texts()));
    sorted.columns = book_line_columns();
    return sorted;
}

} // namespace reco_reads
