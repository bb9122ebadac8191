#include "core/platform/company_slug.h"

#include "core/platform/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

bool slug_char(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

bool is_reserved_device_name(const QString& s)
{
    static const QStringList plain = {"con", "prn", "aux", "nul"};
    if (plain.contains(s))
        return true;
    if (s.size() == 4 && (s.startsWith(QLatin1String("com")) || s.startsWith(QLatin1String("lpt"))))
        return s[3] >= QLatin1Char('1') && s[3] <= QLatin1Char('9');
    return false;
}

} // namespace

QString slug_from_name(const QString& name)
{
    QString lower = name.toLower();
    QString out;
    out.reserve(lower.size());
    for (QChar c : lower)
        out.append(slug_char(c) ? c : QLatin1Char('_'));
    out = out.left(kSlugMaxLength);
    int start = 0, end = int(out.size());
    while (start < end && out[start] == QLatin1Char('_'))
        ++start;
    while (end > start && out[end - 1] == QLatin1Char('_'))
        --end;
    return out.mid(start, end - start);
}

bool is_store_slug(const QString& slug) { return slug.endsWith(QLatin1String(kStoreSlugSuffix)); }

QString generated_slug(const QString& prefix, const QString& name)
{
    // Normalised first, so the same name typed on another keyboard (composed
    // or decomposed characters) gives the same file.
    const QByteArray key = name.trimmed().normalized(QString::NormalizationForm_C).toCaseFolded().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    return prefix + QString::fromLatin1(digest.left(4).toHex());
}

QString slug_problem(const QString& slug)
{
    if (slug.isEmpty())
        return QStringLiteral("The company name must contain at least one letter or digit.");
    if (slug.size() > kSlugMaxLength)
        return QStringLiteral("The company file name \"%1\" is longer than %2 characters.").arg(slug).arg(kSlugMaxLength);
    for (QChar c : slug)
        if (!slug_char(c))
            return QStringLiteral("The company file name \"%1\" may hold only a-z, 0-9, \"_\" and \"-\".").arg(slug);
    if (is_reserved_device_name(slug))
        return QStringLiteral("\"%1\" is a reserved device name and cannot name a company file.").arg(slug);
    return {};
}

bool is_valid_slug(const QString& slug) { return slug_problem(slug).isEmpty(); }

void require_valid_slug(const QString& slug)
{
    const QString problem = slug_problem(slug);
    if (!problem.isEmpty())
        throw UserError(problem);
}

QString path_inside(const QString& folder, const QString& file_name)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + file_name);
    if (file_name.isEmpty() || file_name.contains(QLatin1Char('/')) || file_name.contains(QLatin1Char('\\'))
        || QFileInfo(joined).absolutePath() != base)
        throw UserError(QStringLiteral("The file name \"%1\" is not allowed.").arg(file_name));
    return joined;
}
