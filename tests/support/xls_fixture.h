#pragma once
// Writes small legacy .xls (BIFF8 in a compound file) workbooks for tests:
// named sheets of text and number cells, a number cell optionally styled as
// a date. Only what a reader needs to find sheets and cells is written.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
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

// The workbook stream: globals (formats, shared strings, sheet list), then
// each sheet's cells.
// One 128-byte entry of the compound file's directory.
inline std::string dir_entry(const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    std::string e;
    for (char16_t ch : name)
        u16(e, uint16_t(ch));
    e.resize(64, '\0');
    u16(e, uint16_t(name.empty() ? 0 : (name.size() + 1) * 2));
    e.push_back(char(type));
    e.push_back(char(1)); // black
    u32(e, 0xFFFFFFFF);
    u32(e, 0xFFFFFFFF);
    u32(e, child);
    e.append(16 + 4 + 16, '\0'); // class id, state bits, times
    u32(e, start);
    u32(e, size);
    u32(e, 0);
    return e;
}

inline std::string workbook_stream(const std::vector<Sheet>& sheets, uint16_t codepage = 1200)
{
    std::vector<std::string> strings;
    auto string_index = [&strings](const std::string& s) {
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == s)
                return uint32_t(i);
        strings.push_back(s);
        return uint32_t(strings.size() - 1);
    };
    std::vector<std::string> bodies;
    for (const Sheet& sh : sheets) {
        std::string s;
        record(s, 0x0809, bof(0x0010));
        uint32_t rows = 0;
        uint16_t cols = 0;
        for (const Cell& c : sh.cells) {
            rows = std::max<uint32_t>(rows, uint32_t(c.row + 1));
            cols = std::max<uint16_t>(cols, uint16_t(c.col + 1));
        }
        std::string dim;
        u32(dim, 0);
        u32(dim, rows);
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
                u32(r, string_index(*text));
                record(s, 0x00FD, r); // LABELSST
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
        record(g, 0x0809, bof(0x0005));
        std::string cp;
        u16(cp, codepage);
        record(g, 0x0042, cp);
        for (int i = 0; i < 15; ++i)
            record(g, 0x00E0, xf(0, true));
        record(g, 0x00E0, xf(0, false));
        record(g, 0x00E0, xf(14, false));
        for (size_t i = 0; i < sheets.size(); ++i) {
            std::string bs;
            u32(bs, offsets.empty() ? 0 : offsets[i]);
            bs.push_back('\0');
            bs.push_back('\0');
            bs.push_back(char(sheets[i].name.size()));
            bs.push_back('\0'); // 8-bit characters
            bs += sheets[i].name;
            record(g, 0x0085, bs);
        }
        std::string sst;
        u32(sst, uint32_t(strings.size()));
        u32(sst, uint32_t(strings.size()));
        for (const std::string& s : strings) {
            u16(sst, uint16_t(s.size()));
            sst.push_back('\0');
            sst += s;
        }
        record(g, 0x00FC, sst);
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

// The compound file: header, the workbook stream (padded past the 4096-byte
// mini-stream cut-off so it lives in ordinary sectors), one directory sector
// and one allocation-table sector. `codepage` is the workbook's CODEPAGE
// record (1200: UTF-16).
inline QByteArray build(const std::vector<Sheet>& sheets, uint16_t codepage = 1200)
{
    using namespace detail;
    std::string stream = workbook_stream(sheets, codepage);
    if (stream.size() < 4096)
        stream.resize(4096, '\0');
    const uint32_t stream_size = uint32_t(stream.size());
    const uint32_t stream_sectors = (stream_size + 511) / 512;
    stream.resize(size_t(stream_sectors) * 512, '\0');
    const uint32_t dir_sector = stream_sectors;
    const uint32_t fat_sector = stream_sectors + 1;
    constexpr uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FATSECT = 0xFFFFFFFD;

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
    u32(header, 1);          // allocation-table sectors
    u32(header, dir_sector); // first directory sector
    u32(header, 0);
    u32(header, 4096);
    u32(header, END); // no mini allocation table
    u32(header, 0);
    u32(header, END); // no extra allocation-table list
    u32(header, 0);
    u32(header, fat_sector);
    for (int i = 1; i < 109; ++i)
        u32(header, FREE);

    std::string dir = dir_entry(u"Root Entry", 5, 1, END, 0) + dir_entry(u"Workbook", 2, 0xFFFFFFFF, 0, stream_size);
    while (dir.size() < 512)
        dir += dir_entry(u"", 0, 0xFFFFFFFF, 0, 0);

    std::string fat;
    for (uint32_t i = 0; i < stream_sectors; ++i)
        u32(fat, i + 1 < stream_sectors ? i + 1 : END);
    u32(fat, END);     // directory
    u32(fat, FATSECT); // this table
    while (fat.size() < 512)
        u32(fat, FREE);

    const std::string file = header + stream + dir + fat;
    return QByteArray(file.data(), qsizetype(file.size()));
}

} // namespace xls_fixture
