#pragma once
// Writes legacy .xls workbooks for tests and benchmarks (Excel 97-2003's
// BIFF8, or Excel 5-95's BIFF5, in a compound file): named sheets of text
// and number cells, a number cell optionally styled as a date. Only what a
// reader needs to find sheets and cells is written. The compound file
// itself takes any named streams (what Excel writes for a workbook saved
// with a password is one).

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace xls_fixture {

struct Cell {
    int row = 0;
    int col = 0;
    std::variant<std::string, double> value;
    bool date = false; // a number shown with the built-in date format
};

struct Sheet {
    std::string name;
    std::vector<Cell> cells;
};

namespace detail {

inline void u16(std::string& b, uint16_t v)
{
    b.push_back(char(v & 0xFF));
    b.push_back(char(v >> 8));
}
inline void u32(std::string& b, uint32_t v)
{
    u16(b, uint16_t(v & 0xFFFF));
    u16(b, uint16_t(v >> 16));
}
inline void record(std::string& b, uint16_t id, const std::string& body)
{
    u16(b, id);
    u16(b, uint16_t(body.size()));
    b += body;
}
inline std::string bof(uint16_t type)
{
    std::string r;
    u16(r, 0x0600);
    u16(r, type);
    u16(r, 0x0DBB);
    u16(r, 0x07CC);
    u32(r, 0);
    u32(r, 6);
    return r;
}
inline std::string xf(uint16_t format, bool style)
{
    std::string r;
    u16(r, 0);      // font
    u16(r, format); // number format
    u16(r, style ? 0xFFF5 : 0x0001);
    r.append(14, '\0');
    return r;
}

// One 128-byte entry of the compound file's directory.
inline std::string dir_entry(const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size,
                             uint32_t right = 0xFFFFFFFF)
{
    std::string e;
    for (char16_t ch : name)
        u16(e, uint16_t(ch));
    e.resize(64, '\0');
    u16(e, uint16_t(name.empty() ? 0 : (name.size() + 1) * 2));
    e.push_back(char(type));
    e.push_back(char(1)); // black
    u32(e, 0xFFFFFFFF);
    u32(e, right);
    u32(e, child);
    e.append(16 + 4 + 16, '\0'); // class id, state bits, times
    u32(e, start);
    u32(e, size);
    u32(e, 0);
    return e;
}

// The workbook stream: globals (formats, shared strings, sheet list), then
// each sheet's cells. Excel 97-2003's (BIFF8) by default; Excel 5-95's
// (BIFF5) keeps its texts in the cells themselves, in the code page, with
// no shared strings.
inline std::string workbook_stream(const std::vector<Sheet>& sheets, uint16_t codepage = 1200, bool biff8 = true)
{
    const auto bof_of = [biff8](uint16_t type) {
        if (biff8)
            return bof(type);
        std::string r;
        u16(r, 0x0500);
        u16(r, type);
        u16(r, 0x0DBB);
        u16(r, 0x07CC);
        return r;
    };
    std::vector<std::string> strings;
    std::unordered_map<std::string, uint32_t> indexes;
    auto string_index = [&](const std::string& s) {
        const auto [at, added] = indexes.emplace(s, uint32_t(strings.size()));
        if (added)
            strings.push_back(s);
        return at->second;
    };
    std::vector<std::string> bodies;
    for (const Sheet& sh : sheets) {
        std::string s;
        record(s, 0x0809, bof_of(0x0010));
        uint32_t rows = 0;
        uint16_t cols = 0;
        for (const Cell& c : sh.cells) {
            rows = std::max<uint32_t>(rows, uint32_t(c.row + 1));
            cols = std::max<uint16_t>(cols, uint16_t(c.col + 1));
        }
        std::string dim;
        if (biff8) {
            u32(dim, 0);
            u32(dim, rows);
        } else {
            u16(dim, 0);
            u16(dim, uint16_t(rows));
        }
        u16(dim, 0);
        u16(dim, cols);
        u16(dim, 0);
        record(s, 0x0200, dim);
        for (const Cell& c : sh.cells) {
            std::string r;
            u16(r, uint16_t(c.row));
            u16(r, uint16_t(c.col));
            u16(r, c.date ? 16 : 15); // cell formats follow the 15 style formats
            if (const auto* text = std::get_if<std::string>(&c.value)) {
                if (biff8) {
                    u32(r, string_index(*text));
                    record(s, 0x00FD, r); // LABELSST
                } else {
                    u16(r, uint16_t(text->size()));
                    r += *text;
                    record(s, 0x0204, r); // LABEL
                }
            } else {
                const double d = std::get<double>(c.value);
                char raw[8];
                std::memcpy(raw, &d, 8);
                r.append(raw, 8);
                record(s, 0x0203, r); // NUMBER
            }
        }
        record(s, 0x000A, {});
        bodies.push_back(s);
    }

    auto globals = [&](const std::vector<uint32_t>& offsets) {
        std::string g;
        record(g, 0x0809, bof_of(0x0005));
        std::string cp;
        u16(cp, codepage);
        record(g, 0x0042, cp);
        // A BIFF5 format record is four bytes shorter.
        const auto format = [biff8](uint16_t number, bool style) { return xf(number, style).substr(0, biff8 ? 20 : 16); };
        for (int i = 0; i < 15; ++i)
            record(g, 0x00E0, format(0, true));
        record(g, 0x00E0, format(0, false));
        record(g, 0x00E0, format(14, false));
        for (size_t i = 0; i < sheets.size(); ++i) {
            std::string bs;
            u32(bs, offsets.empty() ? 0 : offsets[i]);
            bs.push_back('\0');
            bs.push_back('\0');
            bs.push_back(char(sheets[i].name.size()));
            if (biff8)
                bs.push_back('\0'); // 8-bit characters
            bs += sheets[i].name;
            record(g, 0x0085, bs);
        }
        if (biff8) {
            // The table goes on in CONTINUE records past a record's 8224 bytes,
            // each string whole in one of them.
            std::string sst;
            u32(sst, uint32_t(strings.size()));
            u32(sst, uint32_t(strings.size()));
            uint16_t id = 0x00FC;
            for (const std::string& s : strings) {
                if (sst.size() + 3 + s.size() > 8224) {
                    record(g, id, sst);
                    sst.clear();
                    id = 0x003C;
                }
                u16(sst, uint16_t(s.size()));
                sst.push_back('\0');
                sst += s;
            }
            record(g, id, sst);
        }
        record(g, 0x000A, {});
        return g;
    };
    const std::string first = globals({}); // sizes only, to place the sheets
    std::vector<uint32_t> offsets;
    uint32_t at = uint32_t(first.size());
    for (const std::string& b : bodies) {
        offsets.push_back(at);
        at += uint32_t(b.size());
    }
    std::string out = globals(offsets);
    for (const std::string& b : bodies)
        out += b;
    return out;
}

} // namespace detail

// A compound file of named streams, as a writer of Office files lays one
// out: the header, each stream in ordinary sectors (padded past the
// 4096-byte mini-stream cut-off), the directory, the allocation table, and
// past its first 109 sectors the list of the rest (DIFAT sectors). The
// directory links the streams as siblings under the root.
inline QByteArray compound(const std::vector<std::pair<std::u16string, std::string>>& streams)
{
    using namespace detail;
    constexpr uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FATSECT = 0xFFFFFFFD, DIFSECT = 0xFFFFFFFC;
    std::string body;
    std::vector<std::pair<uint32_t, uint32_t>> placed; // first sector, sectors
    std::string dir;
    for (const auto& [name, bytes] : streams) {
        std::string stream = bytes;
        if (stream.size() < 4096)
            stream.resize(4096, '\0');
        const uint32_t sectors = uint32_t((stream.size() + 511) / 512);
        stream.resize(size_t(sectors) * 512, '\0');
        placed.emplace_back(uint32_t(body.size() / 512), sectors);
        body += stream;
    }
    const uint32_t dir_sector = uint32_t(body.size() / 512);
    dir = dir_entry(u"Root Entry", 5, streams.empty() ? FREE : 1, END, 0);
    for (size_t i = 0; i < streams.size(); ++i)
        dir += dir_entry(streams[i].first, 2, FREE, placed[i].first,
                         uint32_t(std::max<size_t>(streams[i].second.size(), 4096)),
                         i + 1 < streams.size() ? uint32_t(i + 2) : FREE);
    while (dir.size() % 512 != 0)
        dir += dir_entry(u"", 0, FREE, 0, 0);
    const uint32_t dir_sectors = uint32_t(dir.size() / 512);
    uint32_t fats = 1, difats = 0;
    for (;;) {
        const uint32_t total = dir_sector + dir_sectors + fats + difats;
        const uint32_t need_fats = (total + 127) / 128;
        const uint32_t need_difats = need_fats > 109 ? (need_fats - 109 + 126) / 127 : 0;
        if (need_fats == fats && need_difats == difats)
            break;
        fats = need_fats;
        difats = need_difats;
    }
    const uint32_t fat_sector = dir_sector + dir_sectors, difat_sector = fat_sector + fats;
    std::string fat;
    for (const auto& [first, sectors] : placed)
        for (uint32_t i = 0; i < sectors; ++i)
            u32(fat, i + 1 < sectors ? first + i + 1 : END);
    for (uint32_t i = 0; i < dir_sectors; ++i)
        u32(fat, i + 1 < dir_sectors ? dir_sector + i + 1 : END);
    for (uint32_t i = 0; i < fats; ++i)
        u32(fat, FATSECT);
    for (uint32_t i = 0; i < difats; ++i)
        u32(fat, DIFSECT);
    while (fat.size() < size_t(fats) * 512)
        u32(fat, FREE);
    std::string difat;
    for (uint32_t i = 0; i < difats; ++i) {
        for (uint32_t k = 0; k < 127; ++k) {
            const uint32_t n = 109 + i * 127 + k;
            u32(difat, n < fats ? fat_sector + n : FREE);
        }
        u32(difat, i + 1 < difats ? difat_sector + i + 1 : END);
    }

    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');
    u16(header, 0x003E);
    u16(header, 0x0003);
    u16(header, 0xFFFE);
    u16(header, 9);
    u16(header, 6);
    header.append(6, '\0');
    u32(header, 0);          // directory sectors (version 3)
    u32(header, fats);       // allocation-table sectors
    u32(header, dir_sector); // first directory sector
    u32(header, 0);
    u32(header, 4096);
    u32(header, END); // no mini allocation table
    u32(header, 0);
    u32(header, difats ? difat_sector : END);
    u32(header, difats);
    for (uint32_t i = 0; i < 109; ++i)
        u32(header, i < fats ? fat_sector + i : FREE);

    const std::string file = header + body + dir + fat + difat;
    return QByteArray(file.data(), qsizetype(file.size()));
}

// An Excel 97-2003 workbook: the compound file of its one workbook stream.
// `codepage` is the workbook's CODEPAGE record (1200: UTF-16).
inline QByteArray build(const std::vector<Sheet>& sheets, uint16_t codepage = 1200)
{
    return compound({{u"Workbook", detail::workbook_stream(sheets, codepage)}});
}

// An Excel 5-95 workbook, its texts in `codepage` (1252: Windows Western).
inline QByteArray build_biff5(const std::vector<Sheet>& sheets, uint16_t codepage = 1252)
{
    return compound({{u"Book", detail::workbook_stream(sheets, codepage, false)}});
}

} // namespace xls_fixture
