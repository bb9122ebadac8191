#include "core/platform/record_changes.h"

#include "core/platform/database.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <array>
#include <set>
#include <unordered_map>

namespace {

std::array<std::atomic<quint64>, 4> g_generations{};

// The kinds written inside each open transaction of this thread, by
// connection (connections are per thread, and so are their hooks' calls).
thread_local std::unordered_map<sqlite3*, std::set<RecordKind>> t_pending;

// Posted to the notifier's thread, so no receiver ever runs inside SQLite's
// commit (where a query on the same connection would fail).
void post_signal(RecordKind kind)
{
    RecordChanges& changes = RecordChanges::instance();
    QMetaObject::invokeMethod(
        &changes, [&changes, kind] { Q_EMIT(changes.*record_change_signal(kind))(); }, Qt::QueuedConnection);
}

int on_commit(void* handle)
{
    const auto it = t_pending.find(static_cast<sqlite3*>(handle));
    if (it != t_pending.end()) {
        const std::set<RecordKind> kinds = std::move(it->second);
        t_pending.erase(it);
        for (RecordKind kind : kinds)
            post_signal(kind);
    }
    return 0; // never vetoes the commit
}

void on_rollback(void* handle) { t_pending.erase(static_cast<sqlite3*>(handle)); }

} // namespace

RecordChanges& RecordChanges::instance()
{
    // Leaked on purpose: writers in worker threads may raise while the
    // program shuts down. It lives in the application's thread, whose event
    // loop delivers its signals.
    static RecordChanges* changes = [] {
        auto* c = new RecordChanges;
        if (QCoreApplication* app = QCoreApplication::instance())
            c->moveToThread(app->thread());
        return c;
    }();
    return *changes;
}

quint64 RecordChanges::generation(RecordKind kind)
{
    return g_generations[size_t(kind)].load(std::memory_order_acquire);
}

void RecordChanges::bump(RecordKind kind) { g_generations[size_t(kind)].fetch_add(1, std::memory_order_acq_rel); }

void RecordChanges::raise(const Database& db, RecordKind kind)
{
    bump(kind);
    Connection& conn = db.connect();
    if (!conn.in_transaction()) {
        post_signal(kind);
        return;
    }
    sqlite3* handle = conn.handle();
    std::set<RecordKind>& kinds = t_pending[handle];
    if (kinds.empty()) {
        sqlite3_commit_hook(handle, &on_commit, handle);
        sqlite3_rollback_hook(handle, &on_rollback, handle);
    }
    kinds.insert(kind);
}

RecordChangeSignal record_change_signal(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Flats:
        return &RecordChanges::flats_changed;
    case RecordKind::Members:
        return &RecordChanges::members_changed;
    case RecordKind::Ledgers:
        return &RecordChanges::ledgers_changed;
    case RecordKind::Vouchers:
        break;
    }
    return &RecordChanges::vouchers_changed;
}
