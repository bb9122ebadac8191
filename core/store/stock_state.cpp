/*
 * Values stock by weighted average, folding signed movements one at a time into a running
 * quantity, value and average. Reads compare a stored mark with the newest movement id: when they
 * match, the saved figures answer, otherwise the history is replayed. Writes first cover any
 * movements past the mark, then insert the new one and extend or replay its item, and finally move
 * the mark. Both paths go through the same fold in the same (move_date, id) order, which is what
 * keeps saved and replayed figures equal.
 */
#include "core/store/stock_state.h"

#include "core/platform/errors.h"
#include "core/platform/money.h"
#include "core/platform/sql_scan.h"

#include <QDebug>

#include <memory>
#include <optional>

namespace store {

// Receipts re-average, while issues leave at the current average, whatever cost they carry. From
// empty, 10 at 5 and 10 at 7 give value 120, quantity 20, average 6; issuing 5 then takes off 30,
// leaving 90 over 15, still 6.
void ValuationReplay::add(double m, double c)
{
    if (m > 0) {
        v_ += m * c;
        q_ += m;
        a_ = q_ > 1e-9 ? v_ / q_ : 0.0;
    } else {
        v_ += m * a_;
        q_ += m;
        // The tolerance treats floating-point residue as empty. Value drops to zero but the
        // average stays, so a further issue is still costed at the last known average.
        if (q_ <= 1e-9)
            v_ = 0.0;
        else
            a_ = v_ / q_;
    }
}

// Rounding happens only here, on the way out; rounding inside the fold would let errors build up
// from movement to movement.
Valuation ValuationReplay::result() const { return {round_dp(q_, 3), round_dp(a_, 4), round2(v_)}; }

namespace {

// Steps the movements straight off SQLite: a replay reads every movement of
// an item, and rows made of variants cost several times the replay itself.
// Each row is (item_id, qty, unit_cost, move_date); `each` is called per row.
template <typename F>
void for_each_stock_movement(Connection& conn, const char* sql, std::optional<qint64> item, F&& each)
{
    SqlScan rows(conn, sql);
    // Only the one-item query has a placeholder, so an item must be passed with that query and
    // left out with the other.
    if (item)
        rows.bind(1, *item);
    while (rows.next())
        each(rows.integer(0), rows.real(1), rows.real(2), rows.text(3));
}

const char* const ONE_ITEM_HISTORY = "SELECT item_id, qty, unit_cost, move_date FROM store_stock_movements "
                                     "WHERE item_id = ? ORDER BY move_date, id";
// Sorting by item first puts each item's movements in one unbroken run, which the callers rely on
// to notice where an item ends.
const char* const EVERY_HISTORY = "SELECT item_id, qty, unit_cost, move_date FROM store_stock_movements "
                                  "ORDER BY item_id, move_date, id";

struct ItemRunning {
    ValuationReplay replay;
    QByteArray last_date; // of the item's last movement in replay order
};

// Rows arrive in replay order, so the last date assigned is the latest. The date is copied because
// the view doesn't own its bytes. With no movements, the figures stay zero and the date empty.
ItemRunning replay_with_last_date(Connection& conn, qint64 item_id)
{
    ItemRunning out;
    for_each_stock_movement(conn, ONE_ITEM_HISTORY, item_id, [&](qint64, double qty, double cost, QByteArrayView date) {
        out.replay.add(qty, cost);
        out.last_date = date.toByteArray();
    });
    return out;
}

std::optional<ItemRunning> stored_running(Connection& conn, qint64 item_id)
{
    const auto row = conn.execute(QStringLiteral("SELECT qty, value, avg_cost, last_date FROM store_item_stock "
                                                 "WHERE item_id = ?"),
                                  {item_id})
                         .fetchone();
    if (!row)
        return std::nullopt;
    return ItemRunning{ValuationReplay(row->real(u"qty"), row->real(u"value"), row->real(u"avg_cost")),
                       row->text(u"last_date").toUtf8()};
}

// Saves the unrounded figures, so that continuing from the row gives what a full replay would.
void store_running(Connection& conn, qint64 item_id, const ItemRunning& r)
{
    conn.execute(QStringLiteral("INSERT OR REPLACE INTO store_item_stock (item_id, qty, value, avg_cost, last_date) "
                                "VALUES (?,?,?,?,?)"),
                 {item_id, r.replay.qty(), r.replay.value(), r.replay.average(), QString::fromUtf8(r.last_date)});
}

void set_stock_mark(Connection& conn, qint64 movement_id)
{
    conn.execute(QStringLiteral("INSERT OR REPLACE INTO store_stock_upto (id, movement_id) VALUES (1, ?)"),
                 {movement_id});
}

// Whether the item has movements besides `except` (a seek on the item's index).
bool has_movements_besides(Connection& conn, qint64 item_id, qint64 except)
{
    return conn
        .execute(QStringLiteral("SELECT 1 FROM store_stock_movements WHERE item_id = ? AND id <> ? LIMIT 1"),
                 {item_id, except})
        .fetchone()
        .has_value();
}

struct StockMark {
    std::optional<qint64> upto; // none: the running state was never built
    qint64 newest = 0;          // the newest movement's id, 0 with none
    bool current() const { return upto && *upto == newest; }
};

StockMark read_stock_mark(Connection& conn)
{
    // The outer SELECT has no FROM, so there is always one row to dereference, even with both
    // tables empty.
    const Row r = *conn.execute(QStringLiteral("SELECT (SELECT movement_id FROM store_stock_upto WHERE id = 1) AS upto, "
                                               "(SELECT MAX(id) FROM store_stock_movements) AS newest"))
                       .fetchone();
    StockMark m;
    // A null mark must stay distinct from 0: null means never built, while 0 is a built state
    // covering no movements.
    if (!r.is_null(u"upto"))
        m.upto = r.integer(u"upto");
    m.newest = r.integer(u"newest");
    return m;
}

// Inside the caller's transaction.
void catch_up_stock_state(Connection& conn, const StockMark& mark)
{
    if (!mark.upto || *mark.upto > mark.newest) {
        // Never built, or movements went missing: rebuild every item.
        conn.execute(QStringLiteral("DELETE FROM store_item_stock"));
        // No item seen yet; the check for >= 0 below keeps this placeholder from being saved.
        qint64 current = -1;
        ItemRunning r;
        for_each_stock_movement(conn, EVERY_HISTORY, std::nullopt,
                                [&](qint64 item, double qty, double cost, QByteArrayView date) {
                                    if (item != current) {
                                        if (current >= 0)
                                            store_running(conn, current, r);
                                        current = item;
                                        r = ItemRunning();
                                    }
                                    r.replay.add(qty, cost);
                                    r.last_date = date.toByteArray();
                                });
        // The loop saves an item only when the next one begins, so the last is saved here.
        if (current >= 0)
            store_running(conn, current, r);
    } else {
        // Only items with movements past the mark are redone, but each from its start, since a new
        // movement may be dated before older ones. With the mark at 40 and movements 41 and 43 on
        // item 7 and 42 on item 9, two items are replayed.
        QVector<qint64> items;
        for (const Row& row : conn.execute(QStringLiteral("SELECT DISTINCT item_id FROM store_stock_movements "
                                                          "WHERE id > ?"),
                                           {*mark.upto})
                                  .rows())
            items << row.integer(u"item_id");
        for (qint64 item : items)
            store_running(conn, item, replay_with_last_date(conn, item));
    }
    set_stock_mark(conn, mark.newest);
}

} // namespace

ValuationReplay replay_item_history(Connection& conn, qint64 item_id)
{
    return replay_with_last_date(conn, item_id).replay;
}

QHash<qint64, Valuation> replay_every_history(Connection& conn)
{
    QHash<qint64, Valuation> out;
    qint64 current = -1;
    ValuationReplay r;
    for_each_stock_movement(conn, EVERY_HISTORY, std::nullopt, [&](qint64 item, double qty, double cost, QByteArrayView) {
        if (item != current) {
            if (current >= 0)
                out.insert(current, r.result());
            current = item;
            r = ValuationReplay();
        }
        r.add(qty, cost);
    });
    if (current >= 0)
        out.insert(current, r.result());
    return out;
}

bool stock_state_current(Connection& conn) { return read_stock_mark(conn).current(); }

void bring_stock_state_up_to_date(Connection& conn)
{
    if (stock_state_current(conn))
        return;
    // The mark is read again inside the transaction, so the decision and the update rest on the
    // same state.
    Transaction tx(conn);
    // Another connection may have caught up meanwhile.
    const StockMark mark = read_stock_mark(conn);
    if (!mark.current())
        catch_up_stock_state(conn, mark);
    tx.commit();
}

Valuation current_valuation(Connection& conn, qint64 item_id)
{
    if (!stock_state_current(conn))
        return replay_item_history(conn, item_id).result();
    if (const auto r = stored_running(conn, item_id))
        return r->replay.result();
    // No running row: an item without movements, unless the row was lost.
    if (has_movements_besides(conn, item_id, 0))
        return replay_item_history(conn, item_id).result();
    return {};
}

QHash<qint64, Valuation> current_valuations(Connection& conn)
{
    if (!stock_state_current(conn))
        return replay_every_history(conn);
    QHash<qint64, Valuation> out;
    for (const Row& r : conn.execute(QStringLiteral("SELECT item_id, qty, value, avg_cost FROM store_item_stock")).rows())
        out.insert(r.integer(u"item_id"), ValuationReplay(r.real(u"qty"), r.real(u"value"), r.real(u"avg_cost")).result());
    return out;
}

qint64 write_movement(Connection& conn, const NewMovement& m)
{
    // The movement, its item's row and the mark have to be committed or rolled back together.
    if (!conn.in_transaction())
        throw std::logic_error("A stock movement is written inside a transaction.");
    // Catching up must come before the insert: the mark later jumps to the new id, and would
    // otherwise claim earlier movements that were never counted.
    const StockMark mark = read_stock_mark(conn);
    if (!mark.current())
        catch_up_stock_state(conn, mark);
    const std::optional<ItemRunning> before = stored_running(conn, m.item_id);
    const qint64 id = conn.execute(QStringLiteral("INSERT INTO store_stock_movements (item_id, move_date, qty, unit_cost, "
                                                  "move_type, ref, note) VALUES (?,?,?,?,?,?,?)"),
                                   {m.item_id, m.date, m.qty, m.unit_cost, m.type, m.ref, m.note})
                          .lastrowid();
    // Dates are compared as UTF-8 bytes, matching SQLite's default text ordering.
    const QByteArray date = m.date.toUtf8();
    ItemRunning after;
    if (before && date >= before->last_date) {
        // The newest id of a date at or after the last one replays last.
        after = *before;
        after.replay.add(m.qty, m.unit_cost);
        after.last_date = date;
    } else if (!before && !has_movements_besides(conn, m.item_id, id)) {
        after.replay.add(m.qty, m.unit_cost);
        after.last_date = date;
    } else {
        // Reached by a backdated movement, or when the item's row is absent despite older
        // movements. The new movement is already in the table, so the replay includes it and it
        // must not be added again.
        after = replay_with_last_date(conn, m.item_id);
    }
    store_running(conn, m.item_id, after);
    set_stock_mark(conn, id);
    return id;
}

} // namespace store
