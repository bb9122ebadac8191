#pragma once
// Checksums of the pages SQLite writes into a new database file, taken from
// SQLite's own buffers on their way to the file (through a VFS of ours that
// hands everything else to the default one), and the check that the file on
// the disk reads back with them.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace backup {

// Shares the disk between a long run of a backup's reads or writes and the
// books' commits. Each commit syncs, and a sync waits for whatever the disk
// has queued: with a whole copy in the queue, posting all but stops. Done a
// piece at a time, with the disk left free after a piece for a multiple of
// what the piece took whenever somebody else has committed since the last
// one, the commits go through between the pieces, on a fast disk or a slow
// one alike; with nobody writing, the pieces follow one another at once.
class DiskShare {
public:
    using Duration = std::chrono::steady_clock::duration;

    // Never pauses.
    DiskShare() = default;
    // `rest`: the pause after a piece, as a multiple of the piece's time.
    // `others_wrote`: whether another connection has committed since it was
    // last asked.
    DiskShare(double rest, std::function<bool()> others_wrote) : rest_(rest), others_wrote_(std::move(others_wrote)) {}

    // Runs one piece, then pauses if others are writing.
    template <typename F>
    decltype(auto) piece(F&& f) const
    {
        const auto from = std::chrono::steady_clock::now();
        struct Pause {
            const DiskShare& share;
            std::chrono::steady_clock::time_point from;
            ~Pause() { share.pause(share.rest_after(std::chrono::steady_clock::now() - from)); }
        } pause{*this, from};
        return f();
    }

    // The pause after a piece that took `took`: none unless somebody else
    // committed since the last piece.
    Duration rest_after(Duration took) const;

    // Whether somebody else committed during the last piece (false before
    // the first).
    bool others_writing() const { return others_writing_; }

private:
    static void pause(Duration rest);
    double rest_ = 0;
    std::function<bool()> others_wrote_;
    mutable bool others_writing_ = false;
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
