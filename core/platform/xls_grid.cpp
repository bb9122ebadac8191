/*
 * Reads the sheet sizes an .xls workbook declares, without reading its cells, or tells why there
 * are none to read. CompoundFile treats the bytes as a small file system: open() loads its
 * allocation tables and directory, and must succeed before a stream is looked up. The workbook
 * stream found there is a run of records, each with an id, a length and a body, which the public
 * functions walk from the start. Damaged input ends in nullopt, a refusal or a shorter list, with
 * offsets and chains checked against the bytes present.
 */
#include "core/platform/xls_grid.h"

#include <QString>

#include <cstring>

namespace {

constexpr quint32 END_OF_CHAIN = 0xFFFFFFFE;
constexpr quint32 NO_SECTOR = 0xFFFFFFFF;

// Little-endian: the bytes 34 12 give 0x1234. The quint8 casts keep a byte above 0x7F from being
// sign-extended where char is signed. The caller makes sure that the bytes exist.
quint16 u16_at(const QByteArray& b, qint64 at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}
quint32 u32_at(const QByteArray& b, qint64 at) { return quint32(u16_at(b, at)) | (quint32(u16_at(b, at + 2)) << 16); }

// The compound file's sectors and tables, every read bounded by the bytes
// there are; a chain longer than the file has sectors is a loop.
class CompoundFile {
public:
    // Only a reference is kept, so the array must outlive this object.
    explicit CompoundFile(const QByteArray& bytes) : b_(bytes) {}

    bool open()
    {
        // The header takes 512 bytes, and the 109 table entries read below end exactly there: 0x4C
        // + 4 * 109 = 512.
        if (b_.size() < 512 || std::memcmp(b_.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return false;
        const quint16 shift = u16_at(b_, 0x1E), mini_shift = u16_at(b_, 0x20);
        if ((shift != 9 && shift != 12) || mini_shift != 6)
            return false;
        // The size is stored as a power of two: shift 9 gives sectors of 512 bytes, 12 gives 4096.
        sector_ = qint64(1) << shift;
        // The bound for every chain: 10240 bytes in sectors of 512 give 20 + 1 = 21 steps, more
        // than a chain without a loop can need.
        max_steps_ = b_.size() / sector_ + 1;
        // The allocation table's sectors: 109 in the header, the rest in a chain of lists.
        QVector<quint32> fat_sectors;
        for (int i = 0; i < 109; ++i)
            fat_sectors.append(u32_at(b_, 0x4C + 4 * i));
        quint32 list = u32_at(b_, 0x44);
        for (qint64 steps = 0; list != END_OF_CHAIN && list != NO_SECTOR; ++steps) {
            if (steps > max_steps_ || !in_file(list))
                return false;
            const qint64 at = offset(list);
            // The last four bytes of a list sector link to the next list, so one of 512 bytes
            // holds 127 entries and not 128.
            for (qint64 i = 0; i + 1 < sector_ / 4; ++i)
                fat_sectors.append(u32_at(b_, at + 4 * i));
            list = u32_at(b_, at + sector_ - 4);
        }
        qint64 used = 0;
        for (const quint32 s : fat_sectors) {
            if (s == NO_SECTOR || s == END_OF_CHAIN)
                continue;
            if (!in_file(s) || ++used > max_steps_) // no table has more sectors than the file
                return false;
            // The tables are joined in order, so that `fat_[s]` is the sector that follows sector
            // `s` in its chain.
            for (qint64 i = 0; i < sector_ / 4; ++i)
                fat_.append(u32_at(b_, offset(s) + 4 * i));
        }
        // Both chains are followed through `fat_`, which must be complete by now. -1 takes them to
        // their end, as no size is asked for.
        std::optional<QByteArray> dir = chain(u32_at(b_, 0x30), -1);
        std::optional<QByteArray> mini_fat = chain(u32_at(b_, 0x3C), -1);
        if (!dir || !mini_fat)
            return false;
        dir_ = *dir;
        for (qint64 i = 0; i + 4 <= mini_fat->size(); i += 4)
            mini_fat_.append(u32_at(*mini_fat, i));
        cutoff_ = u32_at(b_, 0x38);
        if (dir_.size() < 128)
            return false;
        // The first directory entry describes the mini stream, the container that the small
        // streams are cut from.
        const std::optional<QByteArray> mini = chain(u32_at(dir_, 116), qint64(u32_at(dir_, 120)));
        if (!mini)
            return false;
        mini_stream_ = *mini;
        return true;
    }

    // The stream of that name in the directory, or nullopt.
    std::optional<QByteArray> stream(const QString& name) const
    {
        const qint64 at = entry_of(name);
        if (at < 0)
            return std::nullopt;
        const qint64 size = u32_at(dir_, at + 120);
        const quint32 start = u32_at(dir_, at + 116);
        // With a cutoff of 4096, a stream of 4095 bytes lies in 64-byte pieces of the mini stream,
        // and one of 4096 in sectors of its own.
        return size < qint64(cutoff_) ? mini_chain(start, size) : chain(start, size);
    }
    bool has_stream(const QString& name) const { return entry_of(name) >= 0; }

private:
    // Where the directory entry of the stream of that name starts; -1 when
    // there is none.
    qint64 entry_of(const QString& name) const
    {
        for (qint64 at = 0; at + 128 <= dir_.size(); at += 128) {
            const int bytes = u16_at(dir_, at + 64);
            if (dir_[at + 66] != 2 || bytes < 2 || bytes > 64)
                continue;
            // The stored length counts bytes including the closing null: "Workbook" has 18, and
            // (18 - 2) / 2 gives its 8 characters.
            const QString entry =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(dir_.constData() + at), (bytes - 2) / 2);
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return at;
        }
        return -1;
    }

    // The highest numbers are markers and not sectors, so they are turned away before the offset
    // is checked.
    bool in_file(quint32 s) const { return s < NO_SECTOR - 5 && offset(s) + sector_ <= b_.size(); }
    // The header takes up the first sector's room, so sector 0 starts at 512 and sector 3 at 2048
    // when sectors have 512 bytes. Computed in 64 bits, as a large number would overflow 32.
    qint64 offset(quint32 s) const { return (qint64(s) + 1) * sector_; }

    // The sectors of a chain joined, cut to `size` when it is not negative.
    std::optional<QByteArray> chain(quint32 s, qint64 size) const
    {
        QByteArray out;
        for (qint64 steps = 0; s != END_OF_CHAIN; ++steps) {
            // An unused start is accepted where no bytes are demanded, and gives an empty result.
            if (s == NO_SECTOR && size <= 0)
                break;
            if (steps > max_steps_ || !in_file(s) || s >= quint32(fat_.size()))
                return std::nullopt;
            out.append(b_.constData() + offset(s), sector_);
            // Stops once enough is read: 1000 bytes need two sectors of 512, and the 1024 bytes
            // are cut to 1000 below. A chain that ends sooner than `size` gives nullopt.
            if (size >= 0 && out.size() >= size)
                break;
            s = fat_[s];
        }
        if (size >= 0) {
            if (out.size() < size)
                return std::nullopt;
            out.truncate(size);
        }
        return out;
    }

    std::optional<QByteArray> mini_chain(quint32 s, qint64 size) const
    {
        constexpr qint64 mini = 64;
        QByteArray out;
        for (qint64 steps = 0; out.size() < size; ++steps) {
            // A sector holds at most 64 mini sectors (4096 / 64), hence the larger step limit. The
            // end marker is also past the table, so a chain that ends before `size` bytes fails
            // here.
            if (steps > max_steps_ * 64 || s >= quint32(mini_fat_.size()) || (qint64(s) + 1) * mini > mini_stream_.size())
                return std::nullopt;
            out.append(mini_stream_.constData() + qint64(s) * mini, mini);
            s = mini_fat_[s];
        }
        out.truncate(size);
        return out;
    }

    const QByteArray& b_;
    qint64 sector_ = 512;
    qint64 max_steps_ = 0;
    quint32 cutoff_ = 4096;
    QVector<quint32> fat_;
    QVector<quint32> mini_fat_;
    QByteArray dir_;
    QByteArray mini_stream_;
};

} // namespace

namespace {

constexpr quint16 XLS_FILEPASS = 0x002F;

std::optional<XlsStream> workbook_stream_of(const CompoundFile& cf)
{
    // "Workbook" wins when both streams exist, and the flag records which name matched, for the
    // record layout chosen in xls_declared_grids().
    if (std::optional<QByteArray> s = cf.stream(QStringLiteral("Workbook")))
        return XlsStream{std::move(*s), true};
    if (std::optional<QByteArray> s = cf.stream(QStringLiteral("Book")))
        return XlsStream{std::move(*s), false};
    return std::nullopt;
}

} // namespace

std::optional<XlsStream> xls_workbook_stream(const QByteArray& file)
{
    CompoundFile cf(file);
    if (!cf.open())
        return std::nullopt;
    return workbook_stream_of(cf);
}

XlsGridRefusal why_no_xls_grids(const QByteArray& file)
{
    CompoundFile cf(file);
    if (!cf.open())
        return XlsGridRefusal::not_a_workbook;
    // What Excel writes for a workbook saved with a password to open it.
    if (cf.has_stream(QStringLiteral("EncryptedPackage")) && cf.has_stream(QStringLiteral("EncryptionInfo")))
        return XlsGridRefusal::encrypted_package;
    const std::optional<XlsStream> stream = workbook_stream_of(cf);
    if (!stream)
        return XlsGridRefusal::not_a_workbook;
    const QByteArray& s = stream->bytes;
    // Each turn moves on by at least the 4 bytes of the record's head, so the walk ends even when
    // lengths are zero.
    for (qint64 at = 0; at + 4 <= s.size();) {
        const quint16 id = u16_at(s, at), len = u16_at(s, at + 2);
        if (id == XLS_FILEPASS)
            return XlsGridRefusal::protected_workbook;
        at += 4 + len;
    }
    return XlsGridRefusal::not_a_workbook;
}

std::optional<QVector<XlsGrid>> xls_declared_grids(const QByteArray& file)
{
    CompoundFile cf(file);
    if (!cf.open())
        return std::nullopt;
    const std::optional<XlsStream> stream = workbook_stream_of(cf);
    if (!stream)
        return std::nullopt;
    return xls_declared_grids(*stream);
}

std::optional<QVector<XlsGrid>> xls_declared_grids(const XlsStream& stream)
{
    const bool biff8 = stream.biff8;
    constexpr quint16 DIMENSIONS = 0x0200;
    QVector<XlsGrid> grids;
    const QByteArray& s = stream.bytes;
    for (qint64 at = 0; at + 4 <= s.size();) {
        const quint16 id = u16_at(s, at), len = u16_at(s, at + 2);
        const qint64 body = at + 4;
        // A body running past the end stops the walk, and the grids found before it are still
        // returned.
        if (body + len > s.size())
            break;
        if (id == XLS_FILEPASS)
            return std::nullopt; // the bodies are scrambled: nothing can be checked
        if (id == DIMENSIONS) {
            // BIFF8 keeps row numbers in 32 bits, which moves the column fields along; the older
            // layout has 16-bit fields throughout. The numbers read are the ends, one past the
            // last row and column, so a sheet filled from the first cell to row 100 and column 5
            // gives {100, 5}.
            if (biff8 && len >= 12)
                grids.append({qint64(u32_at(s, body + 4)), qint64(u16_at(s, body + 10))});
            else if (len >= 8)
                grids.append({qint64(u16_at(s, body + 2)), qint64(u16_at(s, body + 6))});
        }
        at = body + len;
    }
    // An empty list means that the stream was walked and declared no sizes, unlike nullopt, where
    // nothing could be checked.
    return grids;
}
