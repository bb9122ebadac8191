#pragma once
// Writes zip packages (.xlsx, .docx, .ods parts) for tests, each part given whole.

#include <QString>

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zip_fixture {

using Parts = std::map<std::string, std::string>;

inline QString write(const QString& path, const Parts& parts)
{
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [part, body] : parts) {
        zip_source_t* s = zip_source_buffer(z, body.data(), body.size(), 0);
        zip_file_add(z, part.c_str(), s, ZIP_FL_OVERWRITE);
    }
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

// One entry in the order it is written, stored as it is or deflated.
struct Entry {
    std::string name;
    std::string body;
    bool stored = false;
};

// The entries in their order, as a writer that places some part first and
// uncompressed writes them (an OpenDocument file's "mimetype").
inline QString write_in_order(const QString& path, const std::vector<Entry>& entries)
{
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const Entry& e : entries) {
        zip_source_t* s = zip_source_buffer(z, e.body.data(), e.body.size(), 0);
        const zip_int64_t at = zip_file_add(z, e.name.c_str(), s, ZIP_FL_OVERWRITE);
        EXPECT_GE(at, 0);
        if (e.stored)
            zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

// An entry of `bytes` zeros, deflated as it is written: a small archive that
// unpacks to far more than its size, without the bytes ever being in memory.
struct ZeroEntry {
    zip_uint64_t size;
    zip_uint64_t at;
};

inline zip_int64_t zip_fixture_zeros(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* z = static_cast<ZeroEntry*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        z->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min(len, z->size - z->at);
        std::memset(data, 0, n);
        z->at += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = z->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_FREE:
        delete z;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        return -1;
    }
}

inline QString write_zeros(const QString& path, const std::string& entry, zip_uint64_t bytes)
{
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    zip_source_t* s = zip_source_function(z, zip_fixture_zeros, new ZeroEntry{bytes, 0});
    zip_file_add(z, entry.c_str(), s, ZIP_FL_OVERWRITE);
    EXPECT_EQ(zip_close(z), 0) << zip_strerror(z);
    return path;
}

} // namespace zip_fixture
