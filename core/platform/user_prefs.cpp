/*
 * Holds the preferences as an ordered list of pairs in memory and writes the whole list out after
 * each change. Loading goes through parse_store(), which restores the file's member order that
 * Qt's JSON object loses. set() and remove() change the list and take a numbered snapshot under
 * `mutex_`, release it, and then write under `write_mutex_`. The numbers keep a late writer from
 * putting older text over newer. A file that could not be read is moved aside before the first
 * write replaces it.
 */
#include "core/platform/user_prefs.h"

#include "core/platform/errors.h"
#include "core/platform/json_text.h"
#include "core/platform/paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace {

#ifdef Q_OS_WIN
constexpr QLatin1StringView kNewline("\r\n");
#else
constexpr QLatin1StringView kNewline("\n");
#endif

// The file's form: 2-space indent, members in stored order, numbers that are
// whole written without a fraction, and null for what JSON cannot hold.
QByteArray to_json_text(const std::vector<std::pair<QString, QJsonValue>>& entries)
{
    static const json_text::Options options = [] {
        json_text::Options o;
        o.indent = 2;
        o.item_separator = QStringLiteral(",");
        o.newline = kNewline;
        o.non_finite = json_text::NonFinite::Null;
        o.whole_floats_as_integers = true;
        return o;
    }();
    json_text::Members members;
    members.reserve(qsizetype(entries.size()));
    for (const auto& [key, value] : entries)
        members.append({key, QVariant(value)});
    return json_text::dumps(members, options).toUtf8();
}

// Member names of the top-level object in file order; the JSON parser hands
// them back sorted. `text` has already been validated as a JSON object.
QStringList top_level_keys(const QByteArray& text)
{
    QStringList keys;
    const qsizetype n = text.size();
    int depth = 0;
    bool expect_key = false;
    qsizetype i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            const qsizetype start = i++;
            while (i < n && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            ++i;
            if (depth == 1 && expect_key) {
                // Wrapped as a one-item array, the name has its escapes decoded by the JSON
                // parser, and so matches the parsed object's key.
                const QByteArray token = '[' + text.mid(start, i - start) + ']';
                keys << QJsonDocument::fromJson(token).array().at(0).toString();
                expect_key = false;
            }
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            expect_key = depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expect_key = true;
        }
        ++i;
    }
    return keys;
}

bool is_valid_utf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. The decoder converts only when its result is stored, hence the unused string.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder(bytes);
    return !decoder.hasError();
}

// The parsed store, or nullopt when the file is damaged.
std::optional<std::vector<std::pair<QString, QJsonValue>>> parse_store(QByteArray bytes)
{
    // Drops a UTF-8 byte order mark so that the later steps begin at the JSON itself.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (!is_valid_utf8(bytes))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject obj = doc.object();
    std::vector<std::pair<QString, QJsonValue>> entries;
    entries.reserve(obj.size());
    QSet<QString> seen;
    // A repeated name keeps its first place and its last value, as the parser does.
    for (const QString& key : top_level_keys(bytes)) {
        if (!seen.contains(key) && obj.contains(key)) {
            seen.insert(key);
            entries.emplace_back(key, obj.value(key));
        }
    }
    // Any name the scan did not produce is still kept, at the end, so that no parsed value is
    // lost.
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!seen.contains(it.key()))
            entries.emplace_back(it.key(), it.value());
    return entries;
}

} // namespace

QString prefs_path()
{
    return QDir(paths::config_dir()).filePath(QString::fromLatin1(PREFS_FILE_NAME));
}

UserPrefs::UserPrefs() : default_path_(true)
{
    std::lock_guard lock(mutex_);
    path_ = prefs_path();
    load_locked();
}

UserPrefs::UserPrefs(const QString& file_path)
{
    std::lock_guard lock(mutex_);
    path_ = file_path;
    load_locked();
}

// The caller holds `mutex_`. A missing file is simply an empty store, whereas one that exists but
// cannot be opened or parsed is marked damaged, with no entries in memory. The generation numbers
// are not restarted, so they stay comparable with the last one written.
void UserPrefs::load_locked()
{
    entries_.clear();
    bool damaged = false;
    if (QFileInfo::exists(path_)) {
        QFile file(path_);
        std::optional<std::vector<std::pair<QString, QJsonValue>>> parsed;
        if (file.open(QIODevice::ReadOnly))
            parsed = parse_store(file.readAll());
        if (parsed)
            entries_ = std::move(*parsed);
        else
            damaged = true;
    }
    changes_.fetch_add(1, std::memory_order_acq_rel);
    // Taken while `mutex_` is held; write_snapshot() does not take `mutex_`, so the two locks are
    // not acquired in opposite orders.
    std::lock_guard write_lock(write_mutex_);
    file_damaged_ = damaged;
}

void UserPrefs::reload()
{
    std::lock_guard lock(mutex_);
    // The path is worked out again only for a store that follows the default; one given an
    // explicit file stays with it.
    if (default_path_)
        path_ = prefs_path();
    load_locked();
}

void UserPrefs::reload(const QString& file_path)
{
    std::lock_guard lock(mutex_);
    path_ = file_path;
    default_path_ = false;
    load_locked();
}

QString UserPrefs::file_path() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

// The fallback is for an absent key only: a key stored as null answers null.
QJsonValue UserPrefs::get(const QString& key, const QJsonValue& fallback) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : entries_)
        if (k == key)
            return v;
    return fallback;
}

bool UserPrefs::contains(const QString& key) const
{
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        if (entry.first == key)
            return true;
    return false;
}

std::vector<std::pair<QString, QJsonValue>> UserPrefs::all() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

void UserPrefs::set(const QString& key, const QJsonValue& value)
{
    // Undefined is not a JSON value and could not be written, so it is stored as null.
    const QJsonValue stored = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    Snapshot snapshot;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (it != entries_.end())
            it->second = stored;
        else
            entries_.emplace_back(key, stored);
        // Taken in the same locked block as the change, so the text and its number match this
        // state of the list. An existing key keeps its place.
        snapshot = snapshot_locked();
    }
    write_snapshot(snapshot);
}

void UserPrefs::remove(const QString& key)
{
    Snapshot snapshot;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        // Without the key nothing changes: no write, and change_count() stays put.
        if (it == entries_.end())
            return;
        entries_.erase(it);
        snapshot = snapshot_locked();
    }
    write_snapshot(snapshot);
}

// Call with `mutex_` held and after the entries changed. Numbers start at 1, above the initial
// written 0, so the first snapshot is written.
UserPrefs::Snapshot UserPrefs::snapshot_locked()
{
    changes_.fetch_add(1, std::memory_order_acq_rel);
    return Snapshot{path_, to_json_text(entries_), ++generation_};
}

void UserPrefs::write_snapshot(const Snapshot& snapshot)
{
    std::lock_guard lock(write_mutex_);
    // Snapshots are numbered in the order they were taken; one older than the
    // last written would undo a newer change.
    if (snapshot.generation <= written_generation_)
        return;
    written_generation_ = snapshot.generation;

    const QString dir = QFileInfo(snapshot.path).absolutePath();
    // Throws to the caller of set() or remove(); the change in memory stands.
    if (!QDir().mkpath(dir))
        throw UserError(QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(dir)));

    if (file_damaged_) {
        // Keep what could not be read instead of overwriting it.
        const QString backup = snapshot.path + QStringLiteral(".bak");
        // QFile::rename() does not replace an existing file, so an earlier backup has to go first.
        QFile::remove(backup);
        // A failed rename matters only while the unreadable file is still there. In that case
        // nothing is written and the damaged mark stays, so the next change tries again.
        if (!QFile::rename(snapshot.path, backup) && QFileInfo::exists(snapshot.path)) {
            qWarning().noquote() << "Preferences not saved: the unreadable file"
                                 << QDir::toNativeSeparators(snapshot.path) << "could not be kept as"
                                 << QDir::toNativeSeparators(backup);
            return;
        }
        file_damaged_ = false;
    }

    // QSaveFile writes to a temporary file and replaces the real one at commit(), so a failed
    // write leaves the previous preferences in place.
    QSaveFile out(snapshot.path);
    if (!out.open(QIODevice::WriteOnly) || out.write(snapshot.text) != snapshot.text.size() || !out.commit())
        qWarning().noquote() << "Preferences not saved to" << QDir::toNativeSeparators(snapshot.path) << ":"
                             << out.errorString();
}

UserPrefs& prefs()
{
    // A local static is initialised once even when several threads arrive together.
    static UserPrefs instance;
    return instance;
}
