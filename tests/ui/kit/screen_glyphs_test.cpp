// Every character the screens write (captions, icons, hints) is drawn by a
// font the program's set-up installs, so none shows as an empty box.

#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The characters of `text`: written as they are, and as \uXXXX or
// \UXXXXXXXX escapes of a C++ string.
std::set<char32_t> screen_glyph_characters(const QString& text)
{
    std::set<char32_t> out;
    for (char32_t c : text.toUcs4())
        if (c > 0x7E)
            out.insert(c);
    static const QRegularExpression escape(QStringLiteral(R"(\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8}))"));
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString hex = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        out.insert(char32_t(hex.toUInt(nullptr, 16)));
    }
    return out;
}

// Joiners and presentation selectors combine with the character before them.
bool screen_glyph_combines(char32_t c)
{
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

} // namespace

TEST(ScreenGlyphs, EveryCharacterOfTheScreensHasAnInstalledFont)
{
    std::vector<QFontMetrics> fonts;
    for (const QString& family : QFontDatabase::families())
        fonts.emplace_back(QFont(family));
    ASSERT_FALSE(fonts.empty());

    std::map<char32_t, QString> missing; // character -> first file using it
    for (const char* folder : {"ui", "app"}) {
        QDirIterator it(QStringLiteral(ACCT_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            for (char32_t c : screen_glyph_characters(QString::fromUtf8(file.readAll()))) {
                if (screen_glyph_combines(c) || missing.count(c))
                    continue;
                const bool drawn = std::any_of(fonts.begin(), fonts.end(),
                                               [c](const QFontMetrics& fm) { return fm.inFontUcs4(uint(c)); });
                if (!drawn)
                    missing.emplace(c, path.mid(int(qstrlen(ACCT_SOURCE_DIR)) + 1));
            }
        }
    }
    for (const auto& [c, where] : missing)
        ADD_FAILURE() << "U+" << QString::number(uint(c), 16).toUpper().toStdString() << " in "
                      << where.toStdString() << " has no installed font";
}
