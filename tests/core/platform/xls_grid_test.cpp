// The declared sheet sizes of .xls files written here, read before any
// library is let at them; and damaged files that must come back as nothing.

#include "core/platform/xls_grid.h"
#include "tests/support/xls_fixture.h"


#include <gtest/gtest.h>

namespace {

using xls_fixture::Cell;

// A workbook stream small enough to live in the compound file's mini stream,
// as some writers store it.
QByteArray in_mini_stream(const std::vector<xls_fixture::Sheet>& sheets)
{
    using namespace xls_fixture::detail;
    constexpr uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FATSECT = 0xFFFFFFFD;
    const std::string stream = workbook_stream(sheets);
    EXPECT_LT(stream.size(), 4096u);
    const uint32_t minis = uint32_t((stream.size() + 63) / 64);
    std::string container = stream;
    container.resize(((minis * 64 + 511) / 512) * 512, '\0');
    const uint32_t c = uint32_t(container.size() / 512); // sectors of the mini stream
    std::string mini_fat;
    for (uint32_t i = 0; i < 128; ++i)
        u32(mini_fat, i + 1 < minis ? i + 1 : i + 1 == minis ? END : FREE);
    std::string dir = dir_entry(u"Root Entry", 5, 1, 0, minis * 64) + dir_entry(u"Workbook", 2, FREE, 0, uint32_t(stream.size()));
    dir.resize(512, '\0');
    std::string fat;
    for (uint32_t i = 0; i < c; ++i)
        u32(fat, i + 1 < c ? i + 1 : END);
    u32(fat, END); // mini table
    u32(fat, END); // directory
    u32(fat, FATSECT);
    while (fat.size() < 512)
        u32(fat, FREE);
    std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');
    for (uint16_t v : {0x003E, 0x0003, 0xFFFE, 9, 6})
        u16(header, v);
    header.append(6, '\0');
    for (uint32_t v : {0u, 1u, c + 1, 0u, 4096u, c, 1u, END, 0u, c + 2})
        u32(header, v);
    for (int i = 1; i < 109; ++i)
        u32(header, FREE);
    const std::string file = header + container + mini_fat + dir + fat;
    return QByteArray(file.data(), qsizetype(file.size()));
}

} // namespace

TEST(XlsGrid, DeclaredRectanglesAreReadFromTheBytes)
{
    const std::vector<Cell> far = {{0, 0, std::string("GSTIN")}, {65535, 255, 1.0}};
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<std::pair<qint64, qint64>> grids;
    };
    const Case cases[] = {
        {"one far cell", xls_fixture::build({{"B2B", far}}), {{65536, 256}}},
        {"three sheets", xls_fixture::build({{"A", {{2, 3, 1.0}}}, {"B", far}, {"C", {{0, 0, 1.0}}}}),
         {{3, 4}, {65536, 256}, {1, 1}}},
        {"mini stream", in_mini_stream({{"B2B", {{9, 4, 1.0}}}}), {{10, 5}}},
    };
    for (const Case& c : cases) {
        const std::optional<QVector<XlsGrid>> got = xls_declared_grids(c.file);
        ASSERT_TRUE(got.has_value()) << c.name;
        ASSERT_EQ(got->size(), qsizetype(c.grids.size())) << c.name;
        for (size_t i = 0; i < c.grids.size(); ++i) {
            EXPECT_EQ((*got)[qsizetype(i)].rows, c.grids[i].first) << c.name;
            EXPECT_EQ((*got)[qsizetype(i)].columns, c.grids[i].second) << c.name;
        }
    }
}

TEST(XlsGrid, DamagedFilesAreNothingAndNeverLoop)
{
    const QByteArray good = xls_fixture::build({{"B2B", {{0, 0, 1.0}}}});
    const qsizetype fat_at = good.size() - 512; // the fixture's table is its last sector
    QByteArray looped = good;
    const qsizetype dir_link = fat_at + 4 * 8; // the directory's own sector, after the 8 of the stream
    looped[dir_link] = 8;                     // leads to itself
    looped[dir_link + 1] = looped[dir_link + 2] = looped[dir_link + 3] = 0;
    QByteArray no_workbook = good;
    no_workbook.replace(QByteArray("W\0o\0r\0k\0b\0o\0o\0k", 15), QByteArray("X\0o\0r\0k\0b\0o\0o\0k", 15));
    QByteArray huge_sector = good;
    huge_sector[0x1E] = 30;
    const std::pair<const char*, QByteArray> cases[] = {{"not a compound file", QByteArray("not a compound file")},
                                                        {"cut short", good.left(good.size() / 2)},
                                                        {"a looping directory chain", looped},
                                                        {"no workbook stream", no_workbook},
                                                        {"a sector size no file has", huge_sector},
                                                        {"empty", QByteArray()}};
    // A looping chain would never come back: each case returning at all is
    // the proof.
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(xls_declared_grids(bytes).has_value()) << name;
}
