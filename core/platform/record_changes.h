#pragma once
// One change signal per kind of record that several screens list: the
// services that write raise it, and every list or picker showing that kind
// reloads (ui/kit/reload_on_change). A write made on one page so reaches the
// lists of every other page, without pages knowing about each other.
//
// Raising is safe from any thread. A signal raised inside a transaction goes
// out once the outermost transaction of that connection commits (dropped on
// its rollback), so no one reloads before the write can be read. Signals are
// emitted from the application thread's event loop, never inside the write.
// The counters move at once, for caches that must not serve a stale entry
// inside the writing transaction.

#include <QObject>

class Database;

enum class RecordKind { Flats, Members, Ledgers, Vouchers };

class RecordChanges : public QObject {
    Q_OBJECT
public:
    // The one notifier of the process; never destroyed.
    static RecordChanges& instance();

    // Counts up on every raise of the kind, in any thread.
    static quint64 generation(RecordKind kind);

    // A write of `kind` on `db` by the calling thread: the counter moves now,
    // the signal follows the commit of the open transaction (or is posted
    // now, when none is open). One signal per kind per commit.
    static void raise(const Database& db, RecordKind kind);

Q_SIGNALS:
    void flats_changed();
    void members_changed();
    void ledgers_changed();
    void vouchers_changed();

private:
    RecordChanges() = default;
    static void bump(RecordKind kind);
};

// The signal of one kind, for connecting by kind.
using RecordChangeSignal = void (RecordChanges::*)();
RecordChangeSignal record_change_signal(RecordKind kind);
