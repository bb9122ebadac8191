/*
 * Checks where the data, config and inbox folders resolve, and how an older data folder is merged
 * into the current one. Each test creates a TempEnv first and then changes environment variables
 * or the packaged flag, since the paths functions take their answers from that shared process
 * state. The merge tests lay out a legacy tree, run the merge and read the result back; a marker
 * file in the data folder decides whether a later run copies anything.
 */
#include "core/platform/paths.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The flag is process-wide, so the destructor drops the override with nullopt instead of setting
// false. Being a destructor, it also runs when an assertion leaves the test early.
struct PackagedBuild {
    PackagedBuild() { paths::set_packaged_for_tests(true); }
    ~PackagedBuild() { paths::set_packaged_for_tests(std::nullopt); }
};

// A failed ASSERT_TRUE returns from this helper only: the failure is recorded, but the calling
// test goes on. The QFile closes on return, so the content is on disk before the next step.
void write_file(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A missing file and an empty one both give an empty array, so absence has to be checked with
// QFileInfo::exists.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Paths, DataFolderFollowsTheOverridesOfAnInstalledBuild)
{
    TempEnv env;
    PackagedBuild packaged;
    qputenv("APPDATA", env.path("roaming").toUtf8());
    qputenv(paths::DATA_DIR_ENV, "");
    EXPECT_EQ(paths::user_data_dir(), env.path("roaming/AccTarsk")) << "an empty override is ignored";
    qputenv("APPDATA", "");
    qputenv("USERPROFILE", env.path("home").toUtf8());
    EXPECT_EQ(paths::user_data_dir(), env.path("home/AccTarsk"));
    // With both base variables gone, only the explicit override can supply the folder.
    qunsetenv("USERPROFILE");
    qunsetenv("APPDATA");
    qputenv(paths::DATA_DIR_ENV, env.data_dir().toUtf8());
    EXPECT_EQ(paths::user_data_dir(), env.data_dir());
    EXPECT_EQ(paths::config_dir(), env.config_dir()) << "the config override holds in every build";
    qunsetenv(paths::CONFIG_DIR_ENV);
    EXPECT_EQ(paths::config_dir(), env.data_dir() + "/config");
}

TEST(Paths, InboxFolderIsMadeWithItsSubfoldersAndRefusesBadSlugs)
{
    TempEnv env;
    const QString dir = paths::inbox_dir(QStringLiteral("green_park"));
    EXPECT_EQ(dir, env.data_dir() + "/inbox/green_park");
    EXPECT_TRUE(QFileInfo(dir + "/incoming").isDir());
    EXPECT_TRUE(QFileInfo(dir + "/store").isDir());
    // Joined to the inbox path, ".." would lead out of the inbox folder.
    EXPECT_ANY_THROW(paths::inbox_dir(QStringLiteral("..")));
}

TEST(Paths, LegacyDataIsMergedOnceWithoutOverwritingOrFollowingLinks)
{
    TempEnv env;
    PackagedBuild packaged;
    const QString legacy = env.path("program/data");
    write_file(legacy + "/companies/old.db", "legacy old");
    write_file(legacy + "/companies/both.db", "legacy both");
    write_file(legacy + "/config/user_prefs.json", "{}");
    write_file(legacy + "/config/unknown.json", "{}");
    write_file(legacy + "/stray.txt", "x");
    write_file(env.path("secret.db"), "outside");
    QFile::link(env.path("secret.db"), legacy + "/companies/link.db");
    write_file(env.data_dir() + "/companies/both.db", "current both");

    paths::migrate_legacy_from(legacy);
    const QString companies = env.data_dir() + "/companies";
    EXPECT_EQ(read_file(companies + "/old.db"), "legacy old");
    EXPECT_EQ(read_file(companies + "/both.db"), "current both") << "nothing is overwritten";
    EXPECT_FALSE(QFileInfo::exists(companies + "/link.db")) << "links are not followed";
    EXPECT_TRUE(QFileInfo::exists(env.data_dir() + "/config/user_prefs.json"));
    EXPECT_FALSE(QFileInfo::exists(env.data_dir() + "/config/unknown.json"));
    EXPECT_FALSE(QFileInfo::exists(env.data_dir() + "/stray.txt"));
    EXPECT_EQ(read_file(env.data_dir() + "/.migrated_from_exedir"), "migrated");

    // Once the marker exists nothing more is copied.
    write_file(legacy + "/companies/later.db", "later");
    paths::migrate_legacy_from(legacy);
    EXPECT_FALSE(QFileInfo::exists(companies + "/later.db"));
}

TEST(Paths, LegacyFolderWithoutCompanyFilesIsNotMergedButMarked)
{
    TempEnv env;
    PackagedBuild packaged;
    const QString legacy = env.path("program/data");
    // The same preferences file is copied in the test above, where company files lie beside it.
    write_file(legacy + "/config/user_prefs.json", "{}");
    paths::migrate_legacy_from(legacy);
    EXPECT_FALSE(QFileInfo::exists(env.data_dir() + "/config/user_prefs.json"));
    EXPECT_TRUE(QFileInfo::exists(env.data_dir() + "/.migrated_from_exedir"));
}
