// The routing choice and the own key's file: what each preference gives,
// what each file reads as, the key kept protected, failed saves.

#include "core/platform/ai_routing.h"
#include "core/platform/errors.h"
#include "core/platform/paths.h"
#include "core/platform/secret_box.h"
#include "core/platform/user_prefs.h"
#include "tests/support/company_files.h"
#include "tests/support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <thread>

namespace {

class AiRouting : public TempEnvTest {
protected:
    QString file() const { return env.config_dir() + QStringLiteral("/ai_routing.json"); }
    void write(const QByteArray& text) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray bytes() const { return file_bytes(file()); }
    // The file's one member as stored.
    QJsonObject stored() const { return QJsonDocument::fromJson(bytes()).object(); }
};

TEST_F(AiRouting, FilePathIsInTheConfigurationFolder)
{
    EXPECT_EQ(routing_file_path(), file());
}

struct RouteCase {
    const char* name;
    std::optional<QJsonValue> mode; // none: the preference is absent
    const char* own_key;
    const char* expected;
};
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class AiRoutes : public AiRouting, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(AiRoutes, FollowTheModeAndTheStoredKeyOnly)
{
    const RouteCase& c = GetParam();
    if (c.mode)
        prefs().set(QStringLiteral("ai_mode"), *c.mode);
    // A key in the environment never counts as an own key.
    qputenv("ANTHROPIC_API_KEY", "sk-from-environment");
    RoutingConfig config;
    config.set_own_key(QString::fromUtf8(c.own_key));
    EXPECT_EQ(config.resolve(QStringLiteral("document_recognition")), QLatin1String(c.expected));
    // The feature plays no part.
    EXPECT_EQ(config.resolve(QStringLiteral("no_such_feature")), QLatin1String(c.expected));
    qunsetenv("ANTHROPIC_API_KEY");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AiRoutes,
    ::testing::Values(RouteCase{"ByokWithKey", QJsonValue(QStringLiteral("byok")), "sk-1", ROUTE_CUSTOMER},
                      RouteCase{"ByokCapitalsAndBlanks", QJsonValue(QStringLiteral("  BYOK \t")), "sk-1", ROUTE_CUSTOMER},
                      RouteCase{"ByokWithoutKey", QJsonValue(QStringLiteral("byok")), "", ROUTE_LOCKED},
                      RouteCase{"ByokWithBlankKey", QJsonValue(QStringLiteral("byok")), "   ", ROUTE_LOCKED},
                      RouteCase{"WalletWithKey", QJsonValue(QStringLiteral("wallet")), "sk-1", ROUTE_WALLET},
                      RouteCase{"Missing", std::nullopt, "sk-1", ROUTE_WALLET},
                      RouteCase{"MissingNoKey", std::nullopt, "", ROUTE_WALLET},
                      RouteCase{"Empty", QJsonValue(QStringLiteral("")), "sk-1", ROUTE_WALLET},
                      RouteCase{"OtherText", QJsonValue(QStringLiteral("byok please")), "sk-1", ROUTE_WALLET},
                      RouteCase{"Number", QJsonValue(1), "sk-1", ROUTE_WALLET},
                      RouteCase{"True", QJsonValue(true), "sk-1", ROUTE_WALLET}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(AiRouting, ModeIsReadAtEveryResolve)
{
    RoutingConfig config;
    config.set_own_key(QStringLiteral("sk-1"));
    EXPECT_EQ(config.resolve({}), QLatin1String(ROUTE_WALLET));
    prefs().set(QStringLiteral("ai_mode"), QStringLiteral("byok"));
    EXPECT_EQ(config.resolve({}), QLatin1String(ROUTE_CUSTOMER));
    config.clear_own_key();
    EXPECT_EQ(config.resolve({}), QLatin1String(ROUTE_LOCKED));
}

struct FileCase {
    const char* name;
    QByteArray text; // empty: no file
    const char* key;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class AiRoutingFiles : public AiRouting, public ::testing::WithParamInterface<FileCase> {};

TEST_P(AiRoutingFiles, ReadAsAKeyOrAsNoneWithoutComplaint)
{
    const FileCase& c = GetParam();
    if (!c.text.isEmpty())
        write(c.text);
    RoutingConfig config;
    EXPECT_EQ(config.get_own_key(), QString::fromUtf8(c.key));
    EXPECT_EQ(config.has_own_key(), *c.key != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AiRoutingFiles,
    ::testing::Values(FileCase{"Missing", {}, ""}, FileCase{"Array", R"(["sk-1"])", ""},
                      FileCase{"Text", R"("sk-1")", ""}, FileCase{"Broken", R"({"own_key": "sk-1")", ""},
                      FileCase{"Null", R"({"own_key": null})", ""}, FileCase{"Number", R"({"own_key": 7})", ""},
                      FileCase{"NoMember", R"({"key": "sk-1"})", ""}, FileCase{"Empty", R"({"own_key": ""})", ""},
                      FileCase{"Damaged", R"({"own_key": "sb1:AAAAbroken"})", ""},
                      FileCase{"InClear", R"({"own_key": "sk-clear"})", "sk-clear"},
                      FileCase{"InClearWithBlanksAndMore", R"({"own_key": "  sk-clear\n", "other": {"a": 1}})",
                               "sk-clear"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(AiRouting, KeyIsStoredTrimmedAndOnlyInProtectedForm)
{
    RoutingConfig config;
    config.set_own_key(QStringLiteral("  sk-ant-secret \n"));
    EXPECT_EQ(config.get_own_key(), QStringLiteral("sk-ant-secret"));
    EXPECT_FALSE(bytes().contains("sk-ant-secret"));
    const QString kept = stored().value(QStringLiteral("own_key")).toString();
    EXPECT_TRUE(SecretBox::is_protected(kept)) << kept.toStdString();
    EXPECT_EQ(SecretBox().unprotect(kept), QStringLiteral("sk-ant-secret"));
    // Two-space indentation, one member.
    EXPECT_TRUE(bytes().startsWith("{\n  \"own_key\": ")) << bytes().toStdString();
    EXPECT_EQ(stored().keys(), QStringList{QStringLiteral("own_key")});
    // As after a restart.
    EXPECT_EQ(RoutingConfig().get_own_key(), QStringLiteral("sk-ant-secret"));
}

TEST_F(AiRouting, ClearedOrBlankKeyNeverReturnsAtTheNextStart)
{
    for (const bool by_blank : {false, true}) {
        RoutingConfig config;
        config.set_own_key(QStringLiteral("sk-1"));
        if (by_blank)
            config.set_own_key(QStringLiteral("   "));
        else
            config.clear_own_key();
        EXPECT_FALSE(config.has_own_key());
        EXPECT_EQ(stored().value(QStringLiteral("own_key")), QJsonValue(QStringLiteral("")));
        EXPECT_FALSE(RoutingConfig().has_own_key()) << by_blank;
    }
}

TEST_F(AiRouting, KeyInClearFromAnOlderFileIsProtectedAndOtherMembersGo)
{
    write(R"({"own_key": "sk-old-clear", "model": "x", "extra": [1, 2]})");
    RoutingConfig config;
    EXPECT_EQ(config.get_own_key(), QStringLiteral("sk-old-clear"));
    EXPECT_FALSE(bytes().contains("sk-old-clear")) << bytes().toStdString();
    EXPECT_EQ(SecretBox().unprotect(stored().value(QStringLiteral("own_key")).toString()),
              QStringLiteral("sk-old-clear"));

    config.set_own_key(QStringLiteral("sk-new"));
    EXPECT_EQ(stored().keys(), QStringList{QStringLiteral("own_key")});
    EXPECT_EQ(SecretBox().unprotect(stored().value(QStringLiteral("own_key")).toString()), QStringLiteral("sk-new"));
}

TEST_F(AiRouting, ReloadReadsTheFileAgain)
{
    RoutingConfig config;
    RoutingConfig().set_own_key(QStringLiteral("sk-elsewhere"));
    EXPECT_FALSE(config.has_own_key());
    config.reload();
    EXPECT_EQ(config.get_own_key(), QStringLiteral("sk-elsewhere"));
}

struct FailedSave {
    const char* name;
    const char* new_key;
    const char* sentence; // %1: the file
};
void PrintTo(const FailedSave& c, std::ostream* os) { *os << c.name; }

class AiRoutingFailedSaves : public AiRouting, public ::testing::WithParamInterface<FailedSave> {};

TEST_P(AiRoutingFailedSaves, SaySoAndLeaveTheFileAndTheKeyAsTheyWere)
{
    const FailedSave& c = GetParam();
    RoutingConfig config;
    config.set_own_key(QStringLiteral("sk-before"));
    const QByteArray before = bytes();
    // Readable by the identity the failing save runs under.
    ASSERT_TRUE(QFile::setPermissions(SecretBox().key_file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ReadOther));
    QString why;
    {
        const ReadOnlyFile read_only(file());
        why = user_error_of([&] { config.set_own_key(QString::fromUtf8(c.new_key)); });
    }
    EXPECT_EQ(why, QString::fromUtf8(c.sentence).arg(QDir::toNativeSeparators(file())));
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(config.get_own_key(), QStringLiteral("sk-before"));
    EXPECT_EQ(RoutingConfig().get_own_key(), QStringLiteral("sk-before"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AiRoutingFailedSaves,
    ::testing::Values(FailedSave{"Set", "sk-after", "The Anthropic key could not be saved in %1."},
                      FailedSave{"Clear", "", "The Anthropic key could not be removed from %1."}),
    [](const ::testing::TestParamInfo<FailedSave>& info) { return std::string(info.param.name); });

TEST_F(AiRouting, ReadersSeeTheOldKeyOrTheNewOneWhileItIsReplaced)
{
    RoutingConfig config;
    const QString a = QStringLiteral("sk-a-") + QString(200, QLatin1Char('a'));
    const QString b = QStringLiteral("sk-b-") + QString(300, QLatin1Char('b'));
    config.set_own_key(a);
    std::atomic<bool> done{false};
    std::atomic<int> odd{0};
    std::thread reader([&] {
        while (!done) {
            const QString k = config.get_own_key();
            if (k != a && k != b)
                ++odd;
        }
    });
    for (int i = 0; i < 60; ++i)
        config.set_own_key(i % 2 ? a : b);
    done = true;
    reader.join();
    EXPECT_EQ(odd, 0);
}

TEST_F(AiRouting, AFolderThatCannotBeMadeReachesTheCallerAndTheNextUseTriesAgain)
{
    {
        QFile blocker(env.path(QStringLiteral("a-file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    qputenv(paths::CONFIG_DIR_ENV, env.path(QStringLiteral("a-file/config")).toUtf8());
    EXPECT_THROW(routing().reload(), UserError);
    qputenv(paths::CONFIG_DIR_ENV, env.config_dir().toUtf8());
    RoutingConfig().set_own_key(QStringLiteral("sk-1"));
    EXPECT_NO_THROW(routing().reload());
    EXPECT_EQ(routing().get_own_key(), QStringLiteral("sk-1"));
}

TEST(AiFeatures, ClassComesFromTheTableAndUnknownMayUseTheService)
{
    for (const AiFeature& f : AI_FEATURES)
        EXPECT_EQ(RoutingConfig::feature_class(QLatin1String(f.id)), QLatin1String(f.feature_class)) << f.id;
    for (const char* id : {"document_recognition", "sales_ai_fill", "purchase_ai_fill", "bank_statement_ai",
                           "document_inbox"})
        EXPECT_TRUE(std::any_of(std::begin(AI_FEATURES), std::end(AI_FEATURES),
                                [&](const AiFeature& f) { return QLatin1String(f.id) == QLatin1String(id); }))
            << id;
    EXPECT_EQ(RoutingConfig::feature_class(QStringLiteral("no_such_feature")), QStringLiteral("tk_key"));
    EXPECT_EQ(RoutingConfig::feature_class(QString()), QStringLiteral("tk_key"));
}

} // namespace
