#pragma once
// Checksums of the pages SQLite writes into a new database file, taken from
// SQLite's own buffers on their way to the file (through a VFS of ours that
// hands everything else to the default one), and the check that the file on
// the disk reads back with them.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace backup {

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
    std::optional<QString> verify_on_disk() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Lets the system drop the file's pages from its cache (a backup copy that
// nothing reads again need not crowd out the books).
void drop_cached_pages(const QString& path);

} // namespace backup
