/*
 * Checks how the document reader's settings file is written and read, and how the reader's key
 * moves out of that file into protected storage. The helpers touch the raw bytes on disk, so a
 * test can set up content the settings code would not write itself and can compare what is left
 * without parsing it. The two areas share one file: loading or saving the key also rewrites the
 * settings file to drop a clear key. Failing writes are produced by a size cap that lasts for one
 * block.
 */
#include "core/platform/paths.h"
#include "core/platform/secret_box.h"
#include "tests/support/test_env.h"
#include "tests/ui/document_reader/file_size_cap.h"
#include "ui/document_reader/display_config.h"
#include "ui/document_reader/reader_key.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>


namespace {

QByteArray cfg_bytes()
{
    // A file that cannot be opened gives the same empty array as a file with no content, so a test
    // that cares about the difference has to check for existence itself.
    QFile f(display_config::cfg_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_cfg_bytes(const QByteArray& bytes)
{
    // The folder is created first because opening a file for writing does not create missing
    // parents. The QFile closes when the function returns, so the bytes are on disk before the
    // next read.
    QDir().mkpath(paths::config_dir());
    QFile f(display_config::cfg_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}


class DisplayConfigTest : public TempEnvTest {};

struct UnreadableCfgCase {
    const char* name;
    QByteArray bytes;
};

class DisplayConfigUnreadable : public TempEnvTest, public ::testing::WithParamInterface<UnreadableCfgCase> {};

TEST_P(DisplayConfigUnreadable, ReadsAsAnEmptyObjectAndLeavesTheFileAlone)
{
    write_cfg_bytes(GetParam().bytes);
    EXPECT_TRUE(display_config::load_cfg().isEmpty());
    // Comparing raw bytes shows that a failed parse did not lead to the content being replaced by
    // an empty object.
    EXPECT_EQ(cfg_bytes(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, DisplayConfigUnreadable,
                         ::testing::Values(UnreadableCfgCase{"cut_off", "{\n  \"api_key\": \"abc"},
                                           UnreadableCfgCase{"not_json", "api_key=abc"},
                                           UnreadableCfgCase{"empty", ""}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(DisplayConfigTest, MissingFileReadsEmpty)
{
    ASSERT_FALSE(QFile::exists(display_config::cfg_path()));
    EXPECT_TRUE(display_config::load_cfg().isEmpty());
}

TEST_F(DisplayConfigTest, WritesAsciiWithTwoSpaceIndentAndReadsBackUnchanged)
{
    // The rupee sign takes three bytes in UTF-8, all above 0x7F, so it would show up in the byte
    // loop below unless it is escaped.
    QJsonObject data{{"label", QString::fromUtf8("Rent \u20B9 5")}, {"zoom", 1.5}, {"nested", QJsonObject{{"a", 1}}}};
    display_config::save_cfg(data);
    const QByteArray text = cfg_bytes();
    // Plain char may be signed, and then a byte such as 0xE2 would be negative and pass the
    // comparison. The cast to unsigned char prevents that.
    for (char c : text)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "non-ASCII byte";
    EXPECT_TRUE(text.contains("\\u20b9") || text.contains("\\u20B9")) << text.constData();
    // QJsonDocument's own indented output uses four spaces and ends with a newline, so this check
    // and the next one fail if its text is written as it stands.
    EXPECT_TRUE(text.startsWith("{\n  \"")) << text.constData();
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_FALSE(text.contains(", \n"));
    EXPECT_EQ(display_config::load_cfg(), data);
}

TEST_F(DisplayConfigTest, ReadChangeWriteKeepsUnknownKeys)
{
    write_cfg_bytes(R"({"columns": [3, 1], "theme_hint": "wide"})");
    QJsonObject cfg = display_config::load_cfg();
    cfg.insert("font", 12);
    display_config::save_cfg(cfg);
    const QJsonObject back = display_config::load_cfg();
    EXPECT_EQ(back.value("theme_hint").toString(), "wide");
    EXPECT_EQ(back.value("columns").toArray().size(), 2);
    EXPECT_EQ(back.value("font").toInt(), 12);
}

TEST_F(DisplayConfigTest, WriteRecreatesADeletedConfigFolder)
{
    const QString folder = paths::config_dir();
    // Removing the folder after the fixture has run means the save has to create the folder as
    // well as the file.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    display_config::save_cfg(QJsonObject{{"k", "v"}});
    EXPECT_EQ(display_config::load_cfg().value("k").toString(), "v");
}

TEST_F(DisplayConfigTest, AFailedWriteIsReportedAndKeepsTheOldContent)
{
    display_config::save_cfg(QJsonObject{{"k", "old"}});
    const QByteArray before = cfg_bytes();
    QString error;
    {
        // The cap covers the failing save alone. It ends with the block, before the old bytes are
        // read back and compared.
        FileSizeCap cap(kCfgCap);
        error = user_error_of([] { display_config::save_cfg(QJsonObject{{"k", cfg_padding()}}); });
    }
    EXPECT_TRUE(error.contains("display_config.json")) << error.toStdString();
    EXPECT_EQ(cfg_bytes(), before);
}

class ReaderKeyTest : public TempEnvTest {};

TEST_F(ReaderKeyTest, AClearKeyMovesIntoProtectedStorageOnFirstReadAndLeavesTheFile)
{
    write_cfg_bytes(R"({"api_key": "sk-clear-123", "other": "kept"})");
    const reader_key::LoadedKey first = reader_key::load_key();
    EXPECT_EQ(first.key, "sk-clear-123");
    EXPECT_TRUE(first.removal_error.isEmpty());
    const QJsonObject cfg = display_config::load_cfg();
    EXPECT_FALSE(cfg.contains("api_key"));
    EXPECT_EQ(cfg.value("other").toString(), "kept");

    QFile stored(reader_key::key_path());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray stored_text = stored.readAll();
    EXPECT_FALSE(stored_text.contains("sk-clear-123"));
    EXPECT_TRUE(SecretBox::is_protected(QJsonDocument::fromJson(stored_text).object().value("api_key").toString()));

    // The settings file no longer holds the key, so this second read can only get it from
    // protected storage.
    EXPECT_EQ(reader_key::load_key().key, "sk-clear-123");
}

TEST_F(ReaderKeyTest, TheProtectedKeyWinsOverAClearOne)
{
    // The order matters: saving a key removes any clear copy, so the clear one has to be written
    // afterwards for both to exist at once.
    reader_key::save_key("sk-protected");
    write_cfg_bytes(R"({"api_key": "sk-old-clear"})");
    EXPECT_EQ(reader_key::load_key().key, "sk-protected");
}

TEST_F(ReaderKeyTest, SavingDropsTheClearKeyAndKeepsTheGivenTextUntrimmed)
{
    write_cfg_bytes(R"({"api_key": "sk-old", "zoom": 2})");
    reader_key::save_key(" sk-new ");
    EXPECT_EQ(reader_key::load_key().key, " sk-new ");
    const QJsonObject cfg = display_config::load_cfg();
    EXPECT_FALSE(cfg.contains("api_key"));
    EXPECT_EQ(cfg.value("zoom").toInt(), 2);
    // Searching the raw text for the shared prefix covers the old key and the new one under any
    // name, not just under api_key.
    EXPECT_FALSE(cfg_bytes().contains("sk-"));
}

TEST_F(ReaderKeyTest, NoKeyAnywhereIsEmpty)
{
    EXPECT_TRUE(reader_key::load_key().key.isEmpty());
    // A number under api_key counts as no key; it is not turned into the text 42.
    write_cfg_bytes(R"({"api_key": 42})");
    EXPECT_TRUE(reader_key::load_key().key.isEmpty());
}

TEST_F(ReaderKeyTest, AFailedRemovalIsReportedAndTheKeyIsStillUsedAndProtected)
{
    // The padding stays in the object when api_key is taken out, so the rewritten file is still
    // too big for the cap and the removal fails. The file itself is written before the cap starts.
    write_cfg_bytes(QJsonDocument(QJsonObject{{"api_key", "sk-stuck"}, {"pad", cfg_padding()}}).toJson());
    reader_key::LoadedKey loaded;
    {
        FileSizeCap cap(kCfgCap);
        loaded = reader_key::load_key();
    }
    EXPECT_EQ(loaded.key, "sk-stuck");
    EXPECT_TRUE(loaded.removal_error.contains("display_config.json")) << loaded.removal_error.toStdString();
    EXPECT_TRUE(display_config::load_cfg().contains("api_key"));
    // Protected all the same: the next read takes it from there.
    QFile stored(reader_key::key_path());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains("sk-stuck"));
}

} // namespace
