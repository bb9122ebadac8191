#pragma once
// A long list of records read as a table asks for them: a window of rows at
// a time around the rows shown, and, once a few windows have been read (a
// sort, the filter or a print-out going through every row), all the rest
// at once. The table's columns read records by their place in the list
// (record_table::RowsOf over the places 0..count-1). GUI thread only.
//
// A read as the table is painted that fails (the file locked, gone or
// damaged) is caught here, never let out into the paint that asked: the
// records not read come out empty, nothing more is read from that list (a
// refresh makes a new one), and the page hears of it once, from the event
// loop, to show it as it shows a failed load.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace record_table {

// Who is told of a failed read: `report`, once for all the lists given
// copies of it, later from the event loop, and only while `context` lives.
struct ReadFailure {
    QPointer<QObject> context;
    std::function<void(const std::exception_ptr&)> report;
    std::shared_ptr<bool> told = std::make_shared<bool>(false);
};

template <class R>
class RecordWindows {
public:
    // read(first, count): the records at places [first, first + count),
    // fewer past the end; may throw.
    using Read = std::function<QVector<R>(qint64 first, qint64 count)>;

    // `window` records are read at a time; after `whole_after` windows, all.
    RecordWindows(qint64 count, Read read, ReadFailure failure, qint64 window = 200, int whole_after = 8)
        : count_(count), window_(window), whole_after_(whole_after), read_(std::move(read)),
          failure_(std::move(failure))
    {
    }

    qint64 count() const { return count_; }

    // Who is told of a failed read from now on (a list read on a worker is
    // handed to its page afterwards).
    void tell_failures_to(ReadFailure failure) { failure_ = std::move(failure); }

    // The record at a place, read now; throws when the read fails (a page's
    // load, whose failure is its own).
    const R& read_at(qint64 place)
    {
        if (whole_)
            return place >= 0 && place < whole_->size() ? whole_->at(place) : none_;
        if (place < 0 || place >= count_)
            return none_;
        const qint64 window = place / window_;
        auto found = windows_.constFind(window);
        if (found == windows_.constEnd()) {
            if (failed_)
                return none_;
            if (windows_.size() >= whole_after_) {
                whole_ = read_(0, count_);
                windows_.clear();
                return read_at(place);
            }
            found = windows_.insert(window, read_(window * window_, window_));
        }
        const qint64 i = place - window * window_;
        return i < found->size() ? found->at(i) : none_;
    }

    // The record at a place, as a table's cell asks for it; an empty one
    // past what the list holds, or when it could not be read.
    const R& at(qint64 place)
    {
        try {
            return read_at(place);
        } catch (...) {
            give_up(std::current_exception());
            return none_;
        }
    }

    // Whether the record at a place is read, reading it now if it can:
    // for RowsOf::blank_unless, so a record that could not be read shows
    // as a blank row.
    bool readable(qint64 place)
    {
        (void)at(place);
        return whole_ || windows_.contains(place / window_);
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
    void give_up(const std::exception_ptr& failure)
    {
        failed_ = true;
        if (!failure_.context || !failure_.report || *failure_.told)
            return;
        *failure_.told = true;
        // Not from inside the paint or the sort that asked: a box opened
        // there would paint the half-drawn table under it.
        QTimer::singleShot(0, failure_.context.data(),
                           [report = failure_.report, failure] { report(failure); });
    }

    qint64 count_ = 0;
    qint64 window_;
    int whole_after_;
    Read read_;
    ReadFailure failure_;
    QHash<qint64, QVector<R>> windows_;
    std::optional<QVector<R>> whole_;
    bool failed_ = false;
    R none_{};
};

} // namespace record_table
