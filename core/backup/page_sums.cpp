/*
 * Keeps a sum of each page SQLite writes to a database copy and later compares the pages on the
 * disk with those sums. A VFS wrapped around SQLite's default one sees the writes: the
 * WrittenPages constructor enters its path in a map, wp_open ties the database file of that name
 * to its State, and wp_write and wp_truncate keep the State current. verify_on_disk then reads the
 * file back, with DiskShare spacing the reads while others write. A WrittenPages must exist before
 * the connection opens and outlive it, because the open file holds a plain pointer to its State.
 */
#include "core/backup/page_sums.h"

#include "core/platform/errors.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>

#include <QScopeGuard>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace backup {

const char* const WrittenPages::VFS_NAME = "acctarsk-written-pages";

// The record of one file. sums and written always have the same length, with page n of the file at
// index n - 1; page_size is 0 until the first write sets it.
struct WrittenPages::State {
    QString path;
    std::string vfs_path; // the name SQLite opens the file by
    int page_size = 0;
    std::vector<size_t> sums;
    // False marks a page that was skipped over by a write further on, and so has no sum yet.
    std::vector<bool> written;
    QByteArray first;
    bool irregular = false; // a write or truncation that was not of whole pages
    qint64 size = 0;

    void note_write(const void* data, int amount, qint64 offset);
    void note_truncate(qint64 to);
};

namespace {

// Writing and reading back must use the same seed, or equal pages would get different sums.
constexpr size_t WRITTEN_PAGE_SEED = 0x5bd1e9955bd1e995ULL;

size_t page_sum(const void* data, qsizetype size) { return qHashBits(data, size_t(size), WRITTEN_PAGE_SEED); }

// Guards the map of names below, not the State objects it points to.
std::mutex& written_pages_mutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, WrittenPages::State*>& written_pages_by_name()
{
    static std::map<std::string, WrittenPages::State*> m;
    return m;
}

sqlite3_vfs* written_pages_real_vfs = nullptr;

// SQLite allocates one block per open file and treats it as a sqlite3_file, so base must stay the
// first member. The default VFS's own file object lies directly behind this struct in the same
// block, which is where real() points.
struct WrittenPagesFile {
    sqlite3_file base;
    WrittenPages::State* state; // null for any file but a recorded one
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

WrittenPagesFile* as_written_pages_file(sqlite3_file* f) { return reinterpret_cast<WrittenPagesFile*>(f); }
sqlite3_file* real_of(sqlite3_file* f) { return as_written_pages_file(f)->real(); }
const sqlite3_io_methods* real_methods(sqlite3_file* f) { return real_of(f)->pMethods; }

int wp_close(sqlite3_file* f) { return real_methods(f)->xClose(real_of(f)); }
int wp_read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    return real_methods(f)->xRead(real_of(f), buf, amount, offset);
}
int wp_write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    // The real write goes first and is recorded only when it succeeds, so the sums never describe
    // data the file did not accept.
    const int rc = real_methods(f)->xWrite(real_of(f), buf, amount, offset);
    if (rc == SQLITE_OK)
        if (WrittenPages::State* s = as_written_pages_file(f)->state)
            s->note_write(buf, amount, offset);
    return rc;
}
int wp_truncate(sqlite3_file* f, sqlite3_int64 size)
{
    const int rc = real_methods(f)->xTruncate(real_of(f), size);
    if (rc == SQLITE_OK)
        if (WrittenPages::State* s = as_written_pages_file(f)->state)
            s->note_truncate(size);
    return rc;
}
int wp_sync(sqlite3_file* f, int flags) { return real_methods(f)->xSync(real_of(f), flags); }
int wp_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_methods(f)->xFileSize(real_of(f), size); }
int wp_lock(sqlite3_file* f, int level) { return real_methods(f)->xLock(real_of(f), level); }
int wp_unlock(sqlite3_file* f, int level) { return real_methods(f)->xUnlock(real_of(f), level); }
int wp_check_reserved(sqlite3_file* f, int* out) { return real_methods(f)->xCheckReservedLock(real_of(f), out); }
int wp_file_control(sqlite3_file* f, int op, void* arg) { return real_methods(f)->xFileControl(real_of(f), op, arg); }
int wp_sector_size(sqlite3_file* f) { return real_methods(f)->xSectorSize(real_of(f)); }
int wp_device(sqlite3_file* f) { return real_methods(f)->xDeviceCharacteristics(real_of(f)); }
int wp_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    // Our table announces version 3 for every file, so SQLite may call these methods even where
    // the wrapped file is of an older version and lacks them. The version is therefore tested
    // before each such call.
    return real_methods(f)->iVersion >= 2 ? real_methods(f)->xShmMap(real_of(f), page, size, extend, out)
                                          : SQLITE_IOERR_SHMMAP;
}
int wp_shm_lock(sqlite3_file* f, int offset, int n, int flags)
{
    return real_methods(f)->iVersion >= 2 ? real_methods(f)->xShmLock(real_of(f), offset, n, flags)
                                          : SQLITE_IOERR_SHMLOCK;
}
void wp_shm_barrier(sqlite3_file* f)
{
    if (real_methods(f)->iVersion >= 2)
        real_methods(f)->xShmBarrier(real_of(f));
}
int wp_shm_unmap(sqlite3_file* f, int drop)
{
    return real_methods(f)->iVersion >= 2 ? real_methods(f)->xShmUnmap(real_of(f), drop) : SQLITE_OK;
}
int wp_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    // OK with a null pointer tells SQLite that the page is not mapped, and it falls back to xRead.
    if (real_methods(f)->iVersion >= 3)
        return real_methods(f)->xFetch(real_of(f), offset, amount, out);
    *out = nullptr;
    return SQLITE_OK;
}
int wp_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return real_methods(f)->iVersion >= 3 ? real_methods(f)->xUnfetch(real_of(f), offset, p) : SQLITE_OK;
}

// The entries are matched by position to sqlite3_io_methods, so their order must not change.
const sqlite3_io_methods written_pages_methods = {
    3,           wp_close,       wp_read,         wp_write,  wp_truncate,    wp_sync,
    wp_file_size, wp_lock,       wp_unlock,       wp_check_reserved, wp_file_control, wp_sector_size,
    wp_device,   wp_shm_map,     wp_shm_lock,     wp_shm_barrier, wp_shm_unmap, wp_fetch,
    wp_unfetch,
};

int wp_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags)
{
    WrittenPagesFile* file = as_written_pages_file(f);
    // SQLite calls xClose after a failed open when pMethods is set, so it stays null until the
    // real file turns out to need closing.
    file->base.pMethods = nullptr;
    file->state = nullptr;
    // Journals and temporary files pass through unrecorded. The lookup is by exact text, which is
    // why the constructor stores the full path in the form SQLite will pass here.
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        std::lock_guard lock(written_pages_mutex());
        const auto it = written_pages_by_name().find(name);
        if (it != written_pages_by_name().end())
            file->state = it->second;
    }
    // The default VFS gets itself as the first argument, not ours, together with the part of the
    // block set aside for its file.
    const int rc = written_pages_real_vfs->xOpen(written_pages_real_vfs, name, file->real(), flags, out_flags);
    // A real file that was set up must be closed through us, even on failure.
    if (file->real()->pMethods)
        file->base.pMethods = &written_pages_methods;
    return rc;
}

// Our VFS: the default one, whose files it wraps.
void register_written_pages_vfs()
{
    static std::once_flag once;
    // Starts as an error, so when there is no default VFS this call and every later one throws,
    // although the block below runs only once.
    static int rc = SQLITE_ERROR;
    std::call_once(once, [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real)
            return;
        written_pages_real_vfs = real;
        // The default one's own functions serve for everything but files: they
        // read nothing of the VFS they are called through but what is copied.
        static sqlite3_vfs ours = *real;
        ours.pNext = nullptr;
        ours.zName = WrittenPages::VFS_NAME;
        // Room for our struct and, behind it, the file object of the default VFS.
        ours.szOsFile = int(sizeof(WrittenPagesFile)) + real->szOsFile;
        ours.xOpen = wp_open;
        // The 0 keeps ours from becoming the default: only connections that name this VFS go
        // through it.
        rc = sqlite3_vfs_register(&ours, 0);
    });
    if (rc != SQLITE_OK)
        throw UserError(QStringLiteral("The copy could not be prepared: the database library refused our file layer."));
}

// The file's clean pages out of the page cache, as far as the system allows
// (one that cannot is read back from its cache).
void drop_cached_file_pages(int fd) { posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

} // namespace

// Starts a new stretch of work with its counters at zero. With bytes at 0 no deadline applies, and
// an empty clock means Clock::now.
void DiskShare::pace(qint64 bytes, Clock::time_point done_by, std::function<Clock::time_point()> clock)
{
    bytes_ = bytes;
    done_by_ = done_by;
    clock_ = std::move(clock);
    done_ = 0;
    busy_ = Duration::zero();
}

DiskShare::Duration DiskShare::rest_after(Duration took, qint64 bytes) const
{
    // Pieces read while nobody else writes are counted as well, so the pace worked out below rests
    // on all the work so far.
    done_ += bytes;
    busy_ += took;
    others_writing_ = rest_ > 0 && others_wrote_ && others_wrote_();
    if (!others_writing_)
        return Duration::zero();
    double rest = rest_;
    if (bytes_ > 0 && done_ > 0) {
        const qint64 left = bytes_ - done_;
        const Duration time_left = done_by_ - (clock_ ? clock_() : Clock::now());
        // Once the work is done or the deadline has passed, resting would only make it later.
        if (left <= 0 || time_left <= Duration::zero())
            return Duration::zero();
        // The disk's time the bytes left need at the pace so far; each of
        // their pieces is followed by its rest.
        const double needed = std::chrono::duration<double>(busy_).count() * double(left) / double(done_);
        const double room = std::chrono::duration<double>(time_left).count();
        // Spreads the spare time over the reads left. With 25 MB of 100 read in 1 s, the other 75
        // MB need 3 s; if 6 s remain, the factor is 6 / 3 - 1 = 1, so each piece is followed by a
        // rest as long as itself. The factor never exceeds rest_ and falls to 0 when time is
        // short.
        rest = needed > 0 ? std::clamp(room / needed - 1, 0.0, rest_) : rest_;
    }
    return std::chrono::duration_cast<Duration>(took * rest);
}

void DiskShare::pause(Duration rest)
{
    if (rest > Duration::zero())
        std::this_thread::sleep_for(rest);
}

void WrittenPages::State::note_write(const void* data, int amount, qint64 offset)
{
    // The first write sets the page size for the whole record. A later write of another length or
    // off a page boundary sets irregular, which nothing resets, and verify_on_disk then gives no
    // verdict.
    if (page_size == 0)
        page_size = amount;
    if (amount != page_size || offset % page_size != 0) {
        irregular = true;
        return;
    }
    const size_t index = size_t(offset / page_size);
    // With pages of 4096 bytes, a write at offset 12288 has index 3. In an empty record it makes
    // four entries, of which the first three stay unwritten until their own writes arrive.
    if (sums.size() <= index) {
        sums.resize(index + 1);
        written.resize(index + 1);
    }
    sums[index] = page_sum(data, amount);
    written[index] = true;
    if (index == 0)
        first = QByteArray(static_cast<const char*>(data), amount);
    size = std::max(size, offset + amount);
}

void WrittenPages::State::note_truncate(qint64 to)
{
    // Emptying a file before its first write is harmless; any other cut that does not fall on a
    // known page boundary makes the record unusable.
    if (page_size == 0 || to % page_size != 0) {
        irregular = irregular || to != 0;
        return;
    }
    const size_t pages = size_t(to / page_size);
    // Pages cut off lose their sums, so if the file grows again they count as unwritten until they
    // are written anew.
    if (sums.size() > pages) {
        sums.resize(pages);
        written.resize(pages);
    }
    if (pages == 0)
        first.clear();
    size = std::min(size, to);
}

WrittenPages::WrittenPages(const QString& path) : state_(std::make_unique<State>())
{
    // Has to come first, as it sets the pointer to the default VFS used below.
    register_written_pages_vfs();
    state_->path = path;
    // The name SQLite will open the file by.
    std::vector<char> full(size_t(written_pages_real_vfs->mxPathname) + 1);
    const QByteArray encoded = QFile::encodeName(path);
    if (written_pages_real_vfs->xFullPathname(written_pages_real_vfs, encoded.constData(), int(full.size()), full.data())
        != SQLITE_OK)
        throw UserError(QStringLiteral("The copy %1 could not be prepared.").arg(QDir::toNativeSeparators(path)));
    state_->vfs_path = full.data();
    std::lock_guard lock(written_pages_mutex());
    // Entered last, when nothing can throw any more, so no pointer to a destroyed State stays in
    // the map. A second object for the same path takes over the entry, and for that reason the
    // destructor removes it only if it is still its own.
    written_pages_by_name()[state_->vfs_path] = state_.get();
}

WrittenPages::~WrittenPages()
{
    std::lock_guard lock(written_pages_mutex());
    const auto it = written_pages_by_name().find(state_->vfs_path);
    if (it != written_pages_by_name().end() && it->second == state_.get())
        written_pages_by_name().erase(it);
}

QByteArray WrittenPages::first_page() const { return state_->first; }

// Changes the record, not the file: verify_on_disk will look for this page at the start of the
// file in place of the one SQLite wrote there. A page of the wrong size, or a record without
// pages, leaves the copy without a verdict.
void WrittenPages::expect_first_page(const QByteArray& page)
{
    if (state_->sums.empty() || page.size() != state_->page_size) {
        state_->irregular = true;
        return;
    }
    state_->first = page;
    state_->sums[0] = page_sum(page.constData(), page.size());
}

namespace {

// Compares pages [first, last) of the file with their sums, a piece at a
// time with the disk shared. `direct` reads past the page cache (-1 when the
// system cannot); `buffered` serves where it cannot. Empty text when all
// agree.
QString compare_written_pages(const WrittenPages::State& s, int direct, int buffered, size_t first, size_t last,
                              const DiskShare& share)
{
    constexpr size_t chunk = 1 << 20;
    // Reads with O_DIRECT need a buffer aligned to the device's blocks, which plain malloc does
    // not promise.
    void* raw = std::aligned_alloc(4096, chunk);
    if (!raw)
        return QStringLiteral("it cannot be read back: out of memory");
    const std::unique_ptr<void, void (*)(void*)> buffer(raw, std::free);
    auto* bytes = static_cast<char*>(raw);
    const size_t page = size_t(s.page_size);
    // While others write, a read is short, so a commit never waits long
    // behind one.
    constexpr size_t shared_chunk = 256 << 10;
    for (size_t at = first, n = 0; at < last; at += n) {
        // Worked out anew for each read, since others may start or stop writing meanwhile. With
        // pages of 4096 bytes this is 256 pages a read, or 64 while others write.
        const size_t pages_a_read = std::max<size_t>(1, (share.others_writing() ? shared_chunk : chunk) / page);
        n = std::min(pages_a_read, last - at);
        const size_t want = n * page;
        const off_t offset = off_t(at * page);
        int failure = 0;
        const ssize_t got = share.piece(qint64(want), [&] {
            ssize_t read = direct >= 0 ? ::pread(direct, bytes, want, offset) : -1;
            // A direct read that fails or comes up short is repeated in full through the buffered
            // descriptor, so only a failure of both is reported.
            if (read != ssize_t(want))
                read = ::pread(buffered, bytes, want, offset);
            // Kept inside the timed piece, before any later call can change errno.
            failure = errno;
            return read;
        });
        if (got != ssize_t(want))
            return QStringLiteral("it cannot be read back: %1").arg(QString::fromLocal8Bit(strerror(failure)));
        // Stops at the first page that differs and names it counted from 1, as SQLite numbers
        // pages.
        for (size_t i = 0; i < n; ++i)
            if (page_sum(bytes + i * page, qsizetype(page)) != s.sums[at + i])
                return QStringLiteral("page %1 on the disk is not the page written").arg(at + i + 1);
    }
    return QString();
}

} // namespace

// Has three outcomes: nullopt when the record is incomplete and nothing can be said, an empty text
// when every page agrees, and otherwise the reason for the failure. Callers must not take nullopt
// for success.
std::optional<QString> WrittenPages::verify_on_disk(const DiskShare& share) const
{
    const State& s = *state_;
    const bool whole = s.page_size > 0 && !s.irregular && !s.sums.empty()
                       && std::all_of(s.written.begin(), s.written.end(), [](bool w) { return w; });
    if (!whole)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(s.path);
    const int buffered = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (buffered < 0)
        return QStringLiteral("it cannot be read back: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    const auto close_buffered = qScopeGuard([&] { ::close(buffered); });
    struct stat st {};
    const qint64 expected = qint64(s.sums.size()) * s.page_size;
    // A wrong length is reported before any page is read, so the comparison can expect every read
    // to be full.
    if (::fstat(buffered, &st) != 0 || st.st_size != expected)
        return QStringLiteral("it holds %1 bytes where %2 were written").arg(qint64(st.st_size)).arg(expected);
    // Straight from the device where the system allows it, leaving the page
    // cache to whatever reads the copy meanwhile; elsewhere the cached pages
    // go first, so the reads reach the disk all the same.
    const int direct = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    const auto close_direct = qScopeGuard([&] {
        if (direct >= 0)
            ::close(direct);
    });
    if (direct < 0)
        drop_cached_file_pages(buffered);
    // One read at a time: the books' commits wait behind every read queued.
    if (QString problem = compare_written_pages(s, direct, buffered, 0, s.sums.size(), share); !problem.isEmpty())
        return problem;
    return QString();
}

void drop_cached_pages(const QString& path)
{
    // Best effort: a file that cannot be opened is passed over in silence, and pages not yet
    // written to the disk stay in the cache.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    drop_cached_file_pages(fd);
    ::close(fd);
}

} // namespace backup
