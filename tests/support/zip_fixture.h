#pragma once
// Writes zip packages (.xlsx, .docx parts) for tests, each part given whole.

#include <QString>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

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

} // namespace zip_fixture
