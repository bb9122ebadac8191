#pragma once
// Each item's stock and weighted-average valuation, kept current as its
// movements are written, so that valuing an item (and so every sale) reads
// one row instead of replaying the item's whole history.
//
// `store_item_stock` holds, per item, the replay's state after the item's
// last movement in (move_date, id) order; it changes in the transaction that
// writes the movement. `store_stock_upto` names the last movement the state
// covers. Movements written by anything but `write_movement` (a file from
// before the running state, a direct insert) leave that mark behind the
// newest movement: reads then replay the history, and the next open or write
// brings the state up to date first.

#include "core/platform/database.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace store {

struct Valuation {
    double on_hand = 0.0;
    double avg_cost = 0.0;
    double value = 0.0;
};

// Replays signed movements (qty, unit_cost) in order into a valuation.
class ValuationReplay {
public:
    ValuationReplay() = default;
    ValuationReplay(double qty, double value, double average) : q_(qty), v_(value), a_(average) {}
    void add(double qty, double unit_cost);
    Valuation result() const;

    // Unrounded, as the next movement continues from them.
    double qty() const { return q_; }
    double value() const { return v_; }
    double average() const { return a_; }

private:
    double q_ = 0.0, v_ = 0.0, a_ = 0.0;
};

struct NewMovement {
    qint64 item_id = 0;
    QString date;
    double qty = 0.0;
    double unit_cost = 0.0;
    QString type;
    QString ref;
    QString note;
};

// The full replay of one item's history, the reference the running state equals.
ValuationReplay replay_item_history(Connection& conn, qint64 item_id);
// The full replay of every item with movements, in one pass.
QHash<qint64, Valuation> replay_every_history(Connection& conn);

// Whether the running state covers every movement in the file.
bool stock_state_current(Connection& conn);
// Brings the running state up to date when movements were written past it,
// in a transaction of its own unless one is open. Run when the file opens.
void bring_stock_state_up_to_date(Connection& conn);

// One item's valuation, and every item's that has movements: from the running
// state when it is current, else by replay.
Valuation current_valuation(Connection& conn, qint64 item_id);
QHash<qint64, Valuation> current_valuations(Connection& conn);

// Inserts the movement and carries its item's running state past it, inside
// the caller's transaction; returns the movement's id. A movement dated
// before the item's last one replays that item's history once.
qint64 write_movement(Connection& conn, const NewMovement& m);

} // namespace store
