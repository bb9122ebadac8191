#pragma once
// A long list of records read as a table asks for them: a window of rows at
// a time around the rows shown, and, once a few windows have been read (a
// sort, the filter or a print-out going through every row), all the rest
// at once. The table's columns read records by their place in the list
// (record_table::RowsOf over the places 0..count-1). GUI thread only.

#include <QHash>
#include <QVector>

#include <functional>
#include <optional>
#include <utility>

namespace record_table {

template <class R>
class RecordWindows {
public:
    // read(first, count): the records at places [first, first + count),
    // fewer past the end.
    using Read = std::function<QVector<R>(qint64 first, qint64 count)>;

    // `window` records are read at a time; after `whole_after` windows, all.
    RecordWindows(qint64 count, Read read, qint64 window = 200, int whole_after = 8)
        : count_(count), window_(window), whole_after_(whole_after), read_(std::move(read))
    {
    }

    qint64 count() const { return count_; }

    // The record at a place; an empty one past what the list holds.
    const R& at(qint64 place)
    {
        if (whole_)
            return place >= 0 && place < whole_->size() ? whole_->at(place) : none_;
        if (place < 0 || place >= count_)
            return none_;
        const qint64 window = place / window_;
        auto found = windows_.constFind(window);
        if (found == windows_.constEnd()) {
            if (windows_.size() >= whole_after_) {
                whole_ = read_(0, count_);
                windows_.clear();
                return at(place);
            }
            found = windows_.insert(window, read_(window * window_, window_));
        }
        const qint64 i = place - window * window_;
        return i < found->size() ? found->at(i) : none_;
    }

    // The places 0..count-1, for RowsOf.
    QVector<int> places() const
    {
        QVector<int> out(static_cast<qsizetype>(count_));
        for (int i = 0; i < out.size(); ++i)
            out[i] = i;
        return out;
    }

private:
    qint64 count_ = 0;
    qint64 window_;
    int whole_after_;
    Read read_;
    QHash<qint64, QVector<R>> windows_;
    std::optional<QVector<R>> whole_;
    R none_{};
};

} // namespace record_table
