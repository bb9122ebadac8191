#pragma once
// The per-user preference store: one JSON object in config/user_prefs.json,
// read once into memory and rewritten whole (atomically) on every change.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

inline constexpr const char* PREFS_FILE_NAME = "user_prefs.json";

// Path of the preference file (creates the configuration folder).
QString prefs_path();

class UserPrefs {
public:
    // Loads from prefs_path().
    UserPrefs();
    // Loads from an explicit file (tests, tools).
    explicit UserPrefs(const QString& file_path);

    QJsonValue get(const QString& key, const QJsonValue& fallback = QJsonValue()) const;
    void set(const QString& key, const QJsonValue& value);
    void remove(const QString& key);
    // A copy of every stored (key, value), in stored order.
    std::vector<std::pair<QString, QJsonValue>> all() const;
    bool contains(const QString& key) const;

    // Re-reads the file (after the configuration folder changed, in tests).
    void reload();
    void reload(const QString& file_path);
    QString file_path() const;
    // Moves on with every change of what get() answers (set, remove, reload),
    // so that a value derived from the preferences can be kept until then.
    quint64 change_count() const { return changes_.load(std::memory_order_acquire); }

private:
    struct Snapshot {
        QString path;
        QByteArray text;
        quint64 generation = 0;
    };
    void load_locked();
    Snapshot snapshot_locked();
    void write_snapshot(const Snapshot& snapshot);

    // Guards path_, entries_ and generation_. Never held during disk writes,
    // so readers on the GUI thread do not wait for the disk.
    mutable std::mutex mutex_;
    QString path_;
    bool default_path_ = false; // follow prefs_path() on reload()
    std::vector<std::pair<QString, QJsonValue>> entries_;
    quint64 generation_ = 0; // bumped on every change
    std::atomic<quint64> changes_{0}; // bumped under mutex_ after entries_ change

    // Serialises writes; guards written_generation_ and file_damaged_.
    std::mutex write_mutex_;
    quint64 written_generation_ = 0;
    bool file_damaged_ = false; // the file on disk could not be parsed
};

// The one shared store, created on first use.
UserPrefs& prefs();
