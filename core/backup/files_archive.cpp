/*
 * Packs folders into a zip archive with libzip, checks such an archive by its list of entries, and
 * unpacks it. The writer states its count of files and bytes in the archive comment, and
 * check_files_archive holds the entries' declared sizes against that statement and the caps.
 * extract_files_archive tests no caps, so the check has to come before it; it does repeat the name
 * test and stops an entry that outgrows its declared size. Open archives are held in a ZipHandle,
 * so a throw on the way gives them up unwritten.
 */
#include "core/backup/files_archive.h"

#include "core/backup/sqlite_copy.h"
#include "core/platform/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace backup {
namespace {


// Discarding frees the handle without writing anything, so an exception while an archive is being
// built leaves no half-made file. After a successful zip_close the handle is already freed, and
// the owner must release it instead of letting this run.
struct ZipCloser {
    void operator()(zip_t* z) const
    {
        if (z)
            zip_discard(z);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// Every plain file below `dir`, with its path relative to it.
QVector<QPair<QString, QString>> files_below(const QString& dir)
{
    QVector<QPair<QString, QString>> out;
    // A missing folder gives an empty list, not an error, and a folder that is itself a link is
    // passed over whole.
    if (!QFileInfo(dir).isDir() || QFileInfo(dir).isSymLink())
        return out;
    const QDir root(dir);
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        if (fi.isSymLink() || !fi.isFile())
            continue;
        out.append({path, root.relativeFilePath(path)});
    }
    // The iterator promises no order; sorting by relative path gives the same files the same order
    // of entries each time.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

ZipHandle open_zip(const QString& path, int flags)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &err);
    // Without a handle there is nothing to ask for the error, so the text is built from the bare
    // code. It is copied into a QString before zip_error_fini frees it.
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        const QString why = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw UserError(QStringLiteral("The archive %1 could not be opened: %2").arg(QDir::toNativeSeparators(path), why));
    }
    return ZipHandle(z);
}

bool is_link(zip_t* z, zip_uint64_t i)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) != 0)
        return false;
    // Unix archivers keep the file mode in the upper 16 bits of the attributes. A link with mode
    // 0120777 is stored as 0xA1FF0000; shifted it is 0xA1FF, and masked with S_IFMT it is 0xA000,
    // which is S_IFLNK. On other systems these bits have other meanings, hence the test of opsys.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Empty when the entry name is one a restore may write; else why not.
QString name_problem(const QString& name, const QStringList& prefixes)
{
    // Backslash and colon are refused on every platform, since Windows reads them as a separator
    // and a drive mark.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return QStringLiteral("the entry \"%1\" has an absolute or foreign path").arg(name.left(120));
    QStringList parts = name.split(QLatin1Char('/'));
    // A folder entry such as "documents/a/" splits into "documents", "a" and an empty part. Only
    // that last part is forgiven; "documents//a" still fails below.
    if (name.endsWith(QLatin1Char('/')))
        parts.removeLast();
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("the entry \"%1\" leaves its folder").arg(name.left(120));
    // The first part is compared whole, so "documents2/x" does not pass for "documents". An entry
    // needs this test even when its path is otherwise well formed.
    if (!prefixes.contains(parts.first()))
        return QStringLiteral("the entry \"%1\" lies outside its folders").arg(name.left(120));
    return {};
}

// The archive's comment: what it holds, as it was written.
QByteArray archive_statement(const ArchiveContents& held)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("files"), held.files}, {QStringLiteral("bytes"), held.total}})
        .toJson(QJsonDocument::Compact);
}

std::optional<ArchiveContents> read_archive_statement(const QByteArray& comment)
{
    // A comment that is not JSON, or no comment at all, parses to an empty object, whose values
    // are not numbers. Foreign archives thus end at nullopt and not in an error.
    const QJsonObject o = QJsonDocument::fromJson(comment).object();
    const QJsonValue files = o.value(QStringLiteral("files"));
    const QJsonValue bytes = o.value(QStringLiteral("bytes"));
    if (!files.isDouble() || !bytes.isDouble() || files.toDouble() < 0 || bytes.toDouble() < 0)
        return std::nullopt;
    return ArchiveContents{files.toInteger(), bytes.toInteger()};
}

} // namespace

bool folders_hold_files(const QVector<ArchiveFolder>& folders)
{
    for (const ArchiveFolder& f : folders)
        if (!files_below(f.dir).isEmpty())
            return true;
    return false;
}

void write_files_archive(const QString& zip_path, const QVector<ArchiveFolder>& folders, const CancelToken& token)
{
    QFile::remove(zip_path);
    // ZIP_EXCL makes libzip refuse a path that exists, which is why an older file is removed just
    // before.
    ZipHandle z = open_zip(zip_path, ZIP_CREATE | ZIP_EXCL);
    ArchiveContents held;
    for (const ArchiveFolder& f : folders) {
        for (const auto& [path, relative] : files_below(f.dir)) {
            const QByteArray name = (f.prefix + QLatin1Char('/') + relative).toUtf8();
            // Taken at the size listed, so the archive holds what it says.
            const qint64 size = QFileInfo(path).size();
            held.files += 1;
            held.total += size;
            // (A length of 0 would mean "to the end".)
            zip_source_t* src = size > 0 ? zip_source_file(z.get(), QFile::encodeName(path).constData(), 0, size)
                                         : zip_source_buffer(z.get(), nullptr, 0, 0);
            // libzip takes over the source only when the add succeeds; after a failure it is still
            // ours to free. Nothing is read from the file here beyond opening it at most: the
            // content is packed in zip_close.
            if (!src || zip_file_add(z.get(), name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
                if (src)
                    zip_source_free(src);
                throw UserError(QStringLiteral("%1 could not be added to the backup: %2")
                                    .arg(QDir::toNativeSeparators(path), QString::fromUtf8(zip_strerror(z.get()))));
            }
        }
    }
    const QByteArray says = archive_statement(held);
    // The length parameter has 16 bits, and two numbers in compact JSON, such as
    // {"bytes":5000,"files":3}, stay far below that.
    zip_set_archive_comment(z.get(), says.constData(), zip_uint16_t(says.size()));
    // Registered before zip_close because the long work happens there. A return of 1 makes libzip
    // abandon the write, and zip_close then fails like any other error; the token tells the two
    // apart.
    zip_register_cancel_callback_with_state(
        z.get(), [](zip_t*, void* flag) -> int { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        nullptr, token.flag().get());
    // A failed close leaves the handle valid, so its error text can still be read and ZipCloser
    // discards it later. A successful one has freed it, so it is released below without a second
    // free.
    if (zip_close(z.get()) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(z.get()));
        QFile::remove(zip_path);
        if (token.cancelled())
            throw CopyCancelled();
        throw UserError(QStringLiteral("The documents could not be archived into %1: %2").arg(QDir::toNativeSeparators(zip_path), why));
    }
    (void)z.release();
    // libzip creates no file for an archive without entries, so folders that hold no files leave
    // nothing at zip_path.
    if (QFileInfo::exists(zip_path))
        keep_private_file(zip_path);
}

ArchiveContents check_files_archive(const QString& zip_path, const QStringList& prefixes, const QString& shown_name)
{
    // This always throws, so the code after each call may count on the tested condition being
    // false.
    const auto refuse = [&](const QString& why) {
        throw UserError(QStringLiteral("%1 cannot be restored: %2. Nothing was changed.").arg(shown_name, why));
    };
    ZipHandle z;
    try {
        // ZIP_CHECKCONS has libzip compare the directory at the archive's end with the header
        // before each entry, and fail to open when they disagree.
        z = open_zip(zip_path, ZIP_RDONLY | ZIP_CHECKCONS);
    } catch (const UserError&) {
        refuse(QStringLiteral("it is no sound zip archive"));
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count < 0 || count > MAX_ARCHIVE_ENTRIES)
        refuse(QStringLiteral("it holds more than %1 entries").arg(MAX_ARCHIVE_ENTRIES));
    ArchiveContents found;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE))
            refuse(QStringLiteral("an entry cannot be read"));
        const QString name = QString::fromUtf8(st.name);
        if (const QString why = name_problem(name, prefixes); !why.isEmpty())
            refuse(why);
        if (is_link(z.get(), zip_uint64_t(i)))
            refuse(QStringLiteral("the entry \"%1\" is a link").arg(name.left(120)));
        // Compared as unsigned, before the cast to qint64 further down, so a huge declared size
        // cannot turn negative. With each entry at 2 GB at most and the sum tested after each one,
        // found.total cannot overflow either.
        if (st.size > zip_uint64_t(MAX_ARCHIVE_ENTRY_BYTES))
            refuse(QStringLiteral("the entry \"%1\" is larger than %2 GB").arg(name.left(120)).arg(MAX_ARCHIVE_ENTRY_BYTES >> 30));
        // Folder entries are left out of the count, because the writer's statement counts files
        // alone.
        if (!name.endsWith(QLatin1Char('/')))
            found.files += 1;
        found.total += qint64(st.size);
        if (found.total > MAX_ARCHIVE_TOTAL_BYTES)
            refuse(QStringLiteral("its files come to more than %1 GB").arg(MAX_ARCHIVE_TOTAL_BYTES >> 30));
    }
    int said_length = 0;
    // The bytes are taken raw, with no guess at their encoding. The pointer belongs to the archive
    // and is null when there is no comment, so the length is then set to 0.
    const char* said = zip_get_archive_comment(z.get(), &said_length, ZIP_FL_ENC_RAW);
    if (const std::optional<ArchiveContents> stated = read_archive_statement(QByteArray(said, said ? said_length : 0))) {
        // Only an excess is refused; entries that come to less than the statement pass.
        if (found.total > stated->total || found.files > stated->files)
            refuse(QStringLiteral("its entries come to %1 files and %2 bytes, more than the %3 files and %4 bytes it says it "
                                  "holds")
                       .arg(found.files)
                       .arg(found.total)
                       .arg(stated->files)
                       .arg(stated->total));
    } else {
        // The floor keeps small archives of well-packed text from being refused. An archive of 2
        // MB may unpack to 64 MB, since 20 times its size is only 40 MB; one of 10 MB may unpack
        // to 200 MB.
        const qint64 allowed = std::max(UNSTATED_ARCHIVE_FLOOR_BYTES, MAX_UNSTATED_ARCHIVE_RATIO * QFileInfo(zip_path).size());
        if (found.total > allowed)
            refuse(QStringLiteral("it would unpack to %1 bytes from %2, more than an archive that does not say what it "
                                  "holds may (%3 times its size)")
                       .arg(found.total)
                       .arg(QFileInfo(zip_path).size())
                       .arg(MAX_UNSTATED_ARCHIVE_RATIO));
    }
    return found;
}

void extract_files_archive(const QString& zip_path, const QVector<ArchiveFolder>& targets)
{
    ZipHandle z = open_zip(zip_path, ZIP_RDONLY);
    // All target folders are made before the first entry is read, so a folder with no entries in
    // the archive still exists afterwards. A throw later on leaves what was unpacked so far in
    // place.
    for (const ArchiveFolder& t : targets) {
        if (QFileInfo::exists(t.dir))
            throw UserError(QStringLiteral("The folder %1 is in the way of the restore.").arg(QDir::toNativeSeparators(t.dir)));
        private_folder(t.dir);
    }
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0)
            throw UserError(QStringLiteral("The archive %1 could not be read.").arg(QDir::toNativeSeparators(zip_path)));
        const QString name = QString::fromUtf8(st.name);
        // Folders come from the paths of the files in them, so a folder that is empty in the
        // archive is not made.
        if (name.endsWith(QLatin1Char('/')))
            continue;
        // "documents/a/b.pdf" gives the prefix "documents" and the relative path "a/b.pdf", which
        // goes below the target with that prefix.
        const QString prefix = name.section(QLatin1Char('/'), 0, 0);
        const QString relative = name.section(QLatin1Char('/'), 1);
        const auto target = std::find_if(targets.begin(), targets.end(), [&](const ArchiveFolder& a) { return a.prefix == prefix; });
        if (target == targets.end() || !name_problem(name, {prefix}).isEmpty())
            throw UserError(QStringLiteral("The archive %1 holds an entry outside its folders.").arg(QDir::toNativeSeparators(zip_path)));
        const QString out_path = target->dir + QLatin1Char('/') + relative;
        private_folder(QFileInfo(out_path).absolutePath());
        QFile out(out_path);
        // NewOnly fails on an existing file, so a second entry with the same name ends the restore
        // and does not overwrite the first.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw UserError(QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(out_path), out.errorString()));
        // Called while the file is still empty, before any of its content is on the disk.
        keep_private_file(out_path);
        zip_file_t* in = zip_fopen_index(z.get(), zip_uint64_t(i), 0);
        if (!in)
            throw UserError(QStringLiteral("The archive %1 could not be read: %2").arg(QDir::toNativeSeparators(zip_path), QString::fromUtf8(zip_strerror(z.get()))));
        // Declared after the archive handle, so the entry is closed before the archive it belongs
        // to, also on a throw.
        const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(in, &zip_fclose);
        qint64 written = 0;
        while (true) {
            const zip_int64_t n = zip_fread(in, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0)
                throw UserError(QStringLiteral("The archive %1 is damaged: %2").arg(QDir::toNativeSeparators(zip_path), QString::fromUtf8(zip_file_strerror(in))));
            if (n == 0)
                break;
            written += n;
            // An entry that inflates beyond what it declares is refused.
            if (zip_uint64_t(written) > st.size)
                throw UserError(QStringLiteral("The archive %1 holds an entry larger than it declares.").arg(QDir::toNativeSeparators(zip_path)));
            if (out.write(buffer.constData(), n) != n)
                throw UserError(QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(out_path), out.errorString()));
        }
        // QFile buffers its writes, so a full disk may show only here. The destructor would flush
        // too, but could not report the failure.
        if (!out.flush())
            throw UserError(QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(out_path), out.errorString()));
    }
}

} // namespace backup
