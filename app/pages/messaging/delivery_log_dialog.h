#pragma once
// The read-only delivery log of one broadcast: one line per recipient attempt
// of its last send, and a count of the attempts per outcome.

#include "app/services/messaging/broadcasts.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>

namespace record_table {
class RecordTable;
}

class DeliveryLogDialog : public QDialog {
    Q_OBJECT
public:
    enum Column { COL_RECIPIENT, COL_ADDRESS, COL_STATUS, COL_ERROR, COL_ATTEMPTED, COLUMN_COUNT };

    // Reads the broadcast and its log once, here.
    DeliveryLogDialog(const BroadcastsService& service, qint64 broadcast_id, QWidget* parent = nullptr);

    QLabel* heading() const { return heading_; }
    record_table::RecordTable* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }

    // "SENT: 3  ·  SKIPPED: 1" in the order each outcome first occurs;
    // "No attempts recorded yet." without attempts.
    static QString summary_text(const QVector<DeliveryLogEntry>& entries);

private:
    QLabel* heading_ = nullptr;
    record_table::RecordTable* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
