#pragma once
// Checksums of the pages SQLite writes into a new database file, taken from
// SQLite's own buffers on their way to the file (through a VFS of ours that
// hands everything else to the default one), and the check that the file on
// the disk reads back with them.

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace backup {

// Shares the disk between a long run of a backup's reads or writes and the
// books' commits. Each commit syncs, and a sync waits for whatever the disk
// has queued: with a whole copy in the queue, posting all but stops. Done a
// piece at a time, with the disk left free after a piece for a multiple of
// what the piece took whenever somebody else has committed since the last
// one, the commits go through between the pieces, on a fast disk or a slow
// one alike; with nobody writing, the pieces follow one another at once.
//
// Paced, the work also has a time to be done by: where the bytes left, at
// the rate the pieces have gone so far, would not be done by then with the
// full rests, the rests are cut to what still ends in time. A fast disk
// then leaves the commits most of its time, and a slow one still ends the
// work in time.
class DiskShare {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    // Never pauses.
    DiskShare() = default;
    // `rest`: the pause after a piece, as a multiple of the piece's time.
    // `others_wrote`: whether another connection has committed since it was
    // last asked.
    DiskShare(double rest, std::function<bool()> others_wrote) : rest_(rest), others_wrote_(std::move(others_wrote)) {}

    // Paces the work: `bytes` still to come, to be done by `done_by` on
    // `clock` (the steady clock when empty). The pace is measured afresh
    // from the pieces that follow: reads go at a pace of their own.
    void pace(qint64 bytes, Clock::time_point done_by, std::function<Clock::time_point()> clock = {});

    // Runs one piece of `bytes`, then pauses if others are writing.
    template <typename F>
    decltype(auto) piece(qint64 bytes, F&& f) const
    {
        const auto from = Clock::now();
        struct Pause {
            const DiskShare& share;
            Clock::time_point from;
            qint64 bytes;
            ~Pause() { share.pause(share.rest_after(Clock::now() - from, bytes)); }
        } pause{*this, from, bytes};
        return f();
    }
    template <typename F>
    decltype(auto) piece(F&& f) const
    {
        return piece(0, std::forward<F>(f));
    }

    // The pause after a piece of `bytes` that took `took`: none unless
    // somebody else committed since the last piece; paced, no longer than
    // leaves the bytes still to come time to be done.
    Duration rest_after(Duration took, qint64 bytes = 0) const;

    // Whether somebody else committed during the last piece (false before
    // the first).
    bool others_writing() const { return others_writing_; }

private:
    static void pause(Duration rest);
    double rest_ = 0;
    std::function<bool()> others_wrote_;
    mutable bool others_writing_ = false;
    // Pacing: the bytes in all and done, and the time the pieces took.
    qint64 bytes_ = 0;
    Clock::time_point done_by_{};
    std::function<Clock::time_point()> clock_;
    mutable qint64 done_ = 0;
    mutable Duration busy_{};
};

class WrittenPages {
public:
    // Records every page written to `path` while it lives, by any handle that
    // opens the file with the VFS of VFS_NAME. Throws UserError when the VFS
    // cannot be set up.
    explicit WrittenPages(const QString& path);
    ~WrittenPages();
    WrittenPages(const WrittenPages&) = delete;
    WrittenPages& operator=(const WrittenPages&) = delete;

    static const char* const VFS_NAME;

    // Page 1 as last written; empty when it was not written.
    QByteArray first_page() const;
    // Page 1 as it must now read: its header was changed after the copy.
    void expect_first_page(const QByteArray& page);

    // Reads the file back from the disk itself (past the page cache, or with
    // its cached pages dropped first where the system cannot read past it)
    // and compares every page with the one written: an empty text when all
    // agree, else what differs. Nothing when the writes were not whole pages,
    // so they cannot be checked this way. Call once the file is synced.
    // The reads leave the disk to others between them as `share` says.
    std::optional<QString> verify_on_disk(const DiskShare& share = DiskShare()) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Lets the system drop the file's pages from its cache (a backup copy that
// nothing reads again need not crowd out the books).
void drop_cached_pages(const QString& path);

} // namespace backup
