// Our own definitions of the C library's calls stand in for the library's,
// which the checked variants of its headers would not allow.
#undef _FORTIFY_SOURCE

#include "tests/support/file_change_kill.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// 0 while unarmed; the number of the change to be killed before.
std::atomic<long> g_kill_at{0};
// Changes counted since the last reset. Atomic, since several threads of the work may change files
// at once.
std::atomic<long> g_changes{0};
// What the child is to be armed with.
long g_pending_at = 0;

// The next change is about to be made: counted, and the process killed when
// it is the chosen one.
void changing()
{
    // Unarmed, a call passes without being counted, so files touched while a test sets up do not
    // shift the numbers.
    if (g_kill_at.load(std::memory_order_relaxed) == 0)
        return;
    // fetch_add gives the old count, so adding 1 numbers this change from 1. With g_kill_at 3,
    // changes 1 and 2 go through; the third finds 2 + 1 >= 3 and dies before it is made. The >=
    // also stops a thread that draws a later number meanwhile.
    if (g_changes.fetch_add(1) + 1 >= g_kill_at.load()) {
        ::kill(::getpid(), SIGKILL);
        // Never returns, so the change cannot slip through before the signal takes effect.
        for (;;)
            ::pause();
    }
}

// Also true in a run that only counts, where g_kill_at is LONG_MAX.
bool armed() { return g_kill_at.load(std::memory_order_relaxed) != 0; }

// Looks at the name itself and not at a link's target: a dangling link counts as there, as it does
// for unlink and rename.
bool exists_at(int dirfd, const char* path)
{
    struct stat st {};
    return ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// An open that makes a file, or empties one, changes the disk.
void opening(int dirfd, const char* path, int flags)
{
    // O_TMPFILE is made of several bits, one shared with O_DIRECTORY, so all of them must match.
    // Such a file has no name, and opening it is not counted.
    if (!armed() || (flags & O_TMPFILE) == O_TMPFILE)
        return;
    // Without O_EXCL, O_CREAT makes a file only where none is. Opening an existing file with
    // O_CREAT | O_WRONLY neither creates nor empties, so it is not counted.
    const bool creates = (flags & O_CREAT) && ((flags & O_EXCL) || !exists_at(dirfd, path));
    // A missing file has nothing to empty; O_CREAT | O_TRUNC on it counts once, through creates.
    const bool empties = (flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY && exists_at(dirfd, path);
    if (creates || empties)
        changing();
}

// A removal of what is there, or a folder made where none is.
void removing(int dirfd, const char* path)
{
    // Removing a missing name leaves the disk as it was, so it takes no number.
    if (armed() && exists_at(dirfd, path))
        changing();
}

void making(int dirfd, const char* path)
{
    // Making a folder that exists already is not counted, so code that makes a whole path again
    // takes no numbers for the folders already there.
    if (armed() && !exists_at(dirfd, path))
        changing();
}

template <typename F>
F next_of(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The mode argument of an open that creates.
#define FILE_CHANGE_MODE(flags, last)                                                                                  \
    mode_t mode = 0;                                                                                                   \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                             \
        va_list ap;                                                                                                    \
        va_start(ap, last);                                                                                            \
        mode = mode_t(va_arg(ap, int));                                                                                \
        va_end(ap);                                                                                                    \
    }

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    // A macro, because va_start works only inside the variadic function itself. Without a creating
    // flag the mode stays 0, which the real open ignores.
    FILE_CHANGE_MODE(flags, flags)
    opening(AT_FDCWD, path, flags);
    static const auto real = next_of<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    FILE_CHANGE_MODE(flags, flags)
    opening(AT_FDCWD, path, flags);
    static const auto real = next_of<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    // A relative path is looked up against dirfd, in the existence check as in the real call.
    FILE_CHANGE_MODE(flags, flags)
    opening(dirfd, path, flags);
    static const auto real = next_of<int (*)(int, const char*, int, ...)>("openat");
    return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    FILE_CHANGE_MODE(flags, flags)
    opening(dirfd, path, flags);
    static const auto real = next_of<int (*)(int, const char*, int, ...)>("openat64");
    return real(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode)
{
    // creat is defined as an open with just these flags.
    opening(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC);
    static const auto real = next_of<int (*)(const char*, mode_t)>("creat");
    return real(path, mode);
}

int creat64(const char* path, mode_t mode)
{
    opening(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC);
    static const auto real = next_of<int (*)(const char*, mode_t)>("creat64");
    return real(path, mode);
}

FILE* fopen(const char* path, const char* how)
{
    // "w" makes or empties a file, "a" only makes a missing one, and the "r" modes do neither. A
    // null mode is not looked at here but still passed on.
    if (how && (how[0] == 'w' || how[0] == 'a'))
        opening(AT_FDCWD, path, how[0] == 'w' ? (O_CREAT | O_WRONLY | O_TRUNC) : (O_CREAT | O_WRONLY));
    static const auto real = next_of<FILE* (*)(const char*, const char*)>("fopen");
    return real(path, how);
}

FILE* fopen64(const char* path, const char* how)
{
    if (how && (how[0] == 'w' || how[0] == 'a'))
        opening(AT_FDCWD, path, how[0] == 'w' ? (O_CREAT | O_WRONLY | O_TRUNC) : (O_CREAT | O_WRONLY));
    static const auto real = next_of<FILE* (*)(const char*, const char*)>("fopen64");
    return real(path, how);
}

int mkstemp(char* tmpl)
{
    // Each success makes a new file under a fresh name, so there is nothing to look up first.
    if (armed())
        changing();
    static const auto real = next_of<int (*)(char*)>("mkstemp");
    return real(tmpl);
}

int mkostemp(char* tmpl, int flags)
{
    if (armed())
        changing();
    static const auto real = next_of<int (*)(char*, int)>("mkostemp");
    return real(tmpl, flags);
}

int truncate(const char* path, off_t length) noexcept
{
    // Counted whatever the length is now, even if the call would leave it the same; ftruncate does
    // likewise.
    if (armed())
        changing();
    static const auto real = next_of<int (*)(const char*, off_t)>("truncate");
    return real(path, length);
}

int ftruncate(int fd, off_t length) noexcept
{
    if (armed())
        changing();
    static const auto real = next_of<int (*)(int, off_t)>("ftruncate");
    return real(fd, length);
}

int ftruncate64(int fd, off_t length) noexcept
{
    if (armed())
        changing();
    static const auto real = next_of<int (*)(int, off_t)>("ftruncate64");
    return real(fd, length);
}

int rename(const char* from, const char* to) noexcept
{
    // Only the source is looked at: without it the call fails. Replacing an existing target is
    // still one change.
    if (armed() && exists_at(AT_FDCWD, from))
        changing();
    static const auto real = next_of<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept
{
    if (armed() && exists_at(from_dir, from))
        changing();
    static const auto real = next_of<int (*)(int, const char*, int, const char*)>("renameat");
    return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept
{
    if (armed() && exists_at(from_dir, from))
        changing();
    static const auto real = next_of<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) noexcept
{
    // link does not replace an existing name, so only a free target name counts.
    if (armed() && !exists_at(AT_FDCWD, to))
        changing();
    static const auto real = next_of<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) noexcept
{
    if (armed() && !exists_at(to_dir, to))
        changing();
    static const auto real = next_of<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) noexcept
{
    removing(AT_FDCWD, path);
    static const auto real = next_of<int (*)(const char*)>("unlink");
    return real(path);
}

int unlinkat(int dirfd, const char* path, int flags) noexcept
{
    // Covers folders too, when flags holds AT_REMOVEDIR.
    removing(dirfd, path);
    static const auto real = next_of<int (*)(int, const char*, int)>("unlinkat");
    return real(dirfd, path, flags);
}

int rmdir(const char* path) noexcept
{
    removing(AT_FDCWD, path);
    static const auto real = next_of<int (*)(const char*)>("rmdir");
    return real(path);
}

int remove(const char* path) noexcept
{
    removing(AT_FDCWD, path);
    static const auto real = next_of<int (*)(const char*)>("remove");
    return real(path);
}

int mkdir(const char* path, mode_t mode) noexcept
{
    making(AT_FDCWD, path);
    static const auto real = next_of<int (*)(const char*, mode_t)>("mkdir");
    return real(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) noexcept
{
    making(dirfd, path);
    static const auto real = next_of<int (*)(int, const char*, mode_t)>("mkdirat");
    return real(dirfd, path, mode);
}

} // extern "C"

namespace file_change_kill {

namespace {

// A write to a pipe may take only part of the data or be interrupted, so it goes on until all is
// sent.
bool write_all(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Ends when no write end of the pipe is open any more. The parent must therefore close its own
// copy first; the child's goes when it exits or is killed.
QByteArray read_all(int fd)
{
    QByteArray out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        out.append(buf, qsizetype(n));
    }
}

} // namespace

// The work has to call this itself: run_killed_before only notes the number, and changes made
// before this call are not counted.
void arm()
{
    // Reset before g_kill_at is set, as counting starts the moment that is non-zero.
    g_changes = 0;
    // Armed with no kill, the changes are still counted.
    g_kill_at = g_pending_at > 0 ? g_pending_at : LONG_MAX;
}

// Leaves the count as it stands, so the child can still report it.
void disarm() { g_kill_at = 0; }

// Runs the work in a forked child and reads back how it ended. With at 0 nothing is killed and the
// changes are counted; if that gives 5, the same work can be killed with at 1 to 5, and finishes
// with 6.
Run run_killed_before(long at, const std::function<QByteArray()>& work)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {};
    // Output still buffered would be copied by the fork and written by both processes.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        g_changes = 0;
        g_pending_at = at;
        int code = 0;
        QByteArray said;
        // No exception may leave the child's branch, or the child would go on running the caller's
        // code beside the parent.
        try {
            said = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the work failed in the child: %s\n", e.what());
            code = 1;
        } catch (...) {
            code = 1;
        }
        // Disarmed before the report, so nothing the reporting does is counted or killed.
        g_kill_at = 0;
        const long changes = g_changes;
        // The count goes first as the raw bytes of a long, then what the work returned. Both ends
        // are the same program, so the layout agrees.
        const bool sent = write_all(pipe_fds[1], &changes, sizeof changes) && write_all(pipe_fds[1], said.constData(), size_t(said.size()));
        if (code == 0 && !sent)
            code = 1;
        // _exit skips destructors and exit handlers, which belong to the parent, but also the
        // flushing of streams, so that is done here.
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(pipe_fds[1]);
    Run run;
    if (pid < 0) {
        ::close(pipe_fds[0]);
        return run;
    }
    // Read before waiting: a report larger than the pipe holds would block the child in write, and
    // both would wait for ever.
    const QByteArray reply = read_all(pipe_fds[0]);
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Only SIGKILL counts as killed. After another signal, a non-zero exit or a short reply, the
    // run keeps its default outcome.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        run.outcome = Outcome::killed;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && reply.size() >= qsizetype(sizeof(long))) {
        run.outcome = Outcome::finished;
        // Copied bytewise, as the buffer need not be aligned for a long. With an 8-byte long, a
        // reply of 13 bytes leaves 5 for said.
        std::memcpy(&run.changes, reply.constData(), sizeof(long));
        run.said = reply.mid(sizeof(long));
    }
    return run;
}

} // namespace file_change_kill
