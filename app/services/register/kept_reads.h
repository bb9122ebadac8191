#pragma once
// What a society list read last on this thread's connection, kept while the
// file's change stamp says nothing was written since: the register's lists
// and reports are every flat or person of a township, read again on each
// refresh and by the next screen that shows them. A write by any connection
// (this one's own rows, another's commit) moves the stamp and the next ask
// reads afresh; inside a transaction, whose writes may still roll back with
// the stamp where it was, nothing is kept or handed out.
//
// Each use declares its own keeper, thread_local, beside the read it keeps.

#include "core/platform/database.h"

#include <algorithm>
#include <array>

template <class Key, class Value, int SLOTS = 2>
class KeptReads {
public:
    // The value kept for `key` under the connection's stamp, else `read()`,
    // kept in place of the oldest.
    template <class Read>
    Value get(Connection& conn, const Key& key, Read read)
    {
        if (conn.in_transaction())
            return read();
        // The stamp from before the read: a commit landing while it reads
        // makes the next ask read again.
        const ChangeStamp stamp = conn.change_stamp();
        return get(stamp, key, read);
    }
    // The same under a stamp the caller took (before anything it read).
    template <class Read>
    Value get(const ChangeStamp& stamp, const Key& key, Read read)
    {
        for (const Slot& s : slots_)
            if (s.used && s.stamp == stamp && s.key == key)
                return s.value;
        Value value = read();
        std::rotate(slots_.rbegin(), slots_.rbegin() + 1, slots_.rend());
        slots_.front() = Slot{true, stamp, key, value};
        return value;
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
