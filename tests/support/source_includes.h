#pragma once
// The program's sources read as text, for the tests that keep its layers:
// the quoted includes of a text, and every include below some folders that
// a rule refuses.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace source_includes {

// The quoted include paths of a source text; commented-out lines are left out.
inline QStringList quoted(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                       QRegularExpression::MultilineOption);
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

struct Scan {
    QStringList files;  // every source read, relative to the source root
    QStringList faults; // "file: why (header)"
};

// Reads every .h and .cpp below `roots` (folders relative to the source root)
// and asks `fault(file, header)` of each quoted include: a non-empty answer
// is why the file may not include it.
template <class Fault>
Scan scan(const QStringList& roots, Fault&& fault)
{
    const QDir root(QStringLiteral(ACCT_SOURCE_DIR));
    Scan out;
    for (const QString& top : roots) {
        QDirIterator it(root.filePath(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                out.faults << path + QStringLiteral(": cannot be read");
                continue;
            }
            const QString rel = root.relativeFilePath(path);
            out.files << rel;
            for (const QString& header : quoted(QString::fromUtf8(f.readAll())))
                if (const QString why = fault(rel, header); !why.isEmpty())
                    out.faults << rel + QStringLiteral(": ") + why + QStringLiteral(" (") + header + QStringLiteral(")");
        }
    }
    return out;
}

} // namespace source_includes
