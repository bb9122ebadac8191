#pragma once
// Functions a higher layer registers under a key at start-up, for a lower
// layer to call: the books know nothing of the society, yet ask it. Safe from
// any thread; the hooks are copied under the lock and called outside it,
// since a hook may read the database.

#include <QList>
#include <QMap>
#include <QString>

#include <mutex>
#include <utility>

template <class Fn>
class KeyedHooks {
public:
    // A second registration under the same key replaces the first; an empty
    // function removes it.
    void set(const QString& key, Fn fn)
    {
        const std::lock_guard lock(mutex_);
        if (fn)
            hooks_.insert(key, std::move(fn));
        else
            hooks_.remove(key);
    }
    Fn get(const QString& key) const
    {
        const std::lock_guard lock(mutex_);
        return hooks_.value(key);
    }
    QList<Fn> all() const
    {
        const std::lock_guard lock(mutex_);
        return hooks_.values();
    }
    // The hooks with their keys, in the keys' order.
    QList<std::pair<QString, Fn>> entries() const
    {
        const std::lock_guard lock(mutex_);
        QList<std::pair<QString, Fn>> out;
        for (auto it = hooks_.cbegin(); it != hooks_.cend(); ++it)
            out.append({it.key(), it.value()});
        return out;
    }

private:
    mutable std::mutex mutex_;
    QMap<QString, Fn> hooks_;
};
