#pragma once
// What a read found, kept while the file's change stamp (ChangeStamp) says
// nothing was written since: the reports, the books' sums held in memory and
// the society's lists read again on each refresh and by the next screen
// that shows them. A write by any connection (this one's own rows, another's
// commit, a table made or dropped) or a connection opened anew moves the
// stamp, and the next ask reads afresh; inside a transaction, whose writes
// may still roll back with the stamp where it was, nothing is kept or handed
// out.
//
// Each use declares its own keeper, thread_local, beside the read it keeps
// (a connection is one thread's), keyed by what the read was asked for.

#include "core/platform/database.h"

#include <algorithm>
#include <array>
#include <optional>

// The stamp a read is kept under, taken before it reads; none inside a
// transaction, where nothing is kept.
inline std::optional<ChangeStamp> keeping_stamp(Connection& conn)
{
    if (conn.in_transaction())
        return std::nullopt;
    return conn.change_stamp();
}

template <class Key, class Value, int SLOTS = 2>
class Kept {
public:
    // The value kept for `key` under the connection's stamp, else `read()`,
    // kept in place of the oldest.
    template <class Read>
    Value get(Connection& conn, const Key& key, Read read)
    {
        // The stamp from before the read: a commit landing while it reads
        // makes the next ask read again.
        const std::optional<ChangeStamp> stamp = keeping_stamp(conn);
        if (!stamp)
            return read();
        return get(*stamp, key, read);
    }
    // The same under a stamp the caller took (outside a transaction, before
    // anything it read).
    template <class Read>
    Value get(const ChangeStamp& stamp, const Key& key, Read read)
    {
        if (const Value* kept = find(stamp, key))
            return *kept;
        Value value = read();
        keep(stamp, key, value);
        return value;
    }
    // The value kept for `key` under `stamp`; null when there is none.
    const Value* find(const ChangeStamp& stamp, const Key& key) const
    {
        for (const Slot& s : slots_)
            if (s.used && s.stamp == stamp && s.key == key)
                return &s.value;
        return nullptr;
    }
    // Keeps `value`, read for `key` from the file as `stamp` saw it, in place
    // of the oldest.
    void keep(const ChangeStamp& stamp, const Key& key, Value value)
    {
        std::rotate(slots_.rbegin(), slots_.rbegin() + 1, slots_.rend());
        slots_.front() = Slot{true, stamp, key, std::move(value)};
    }

private:
    struct Slot {
        bool used = false;
        ChangeStamp stamp;
        Key key;
        Value value;
    };
    std::array<Slot, SLOTS> slots_;
};
