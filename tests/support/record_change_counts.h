#pragma once
// Counts the record change signals as a receiver in the test's thread gets
// them, in the order flats, members, ledgers, vouchers.

#include "core/platform/record_changes.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>

// Delivers the change signals earlier writers posted and nobody has taken
// yet (an earlier test's workers), so they are not counted as this test's.
inline void deliver_earlier_change_signals()
{
    QCoreApplication::sendPostedEvents(&RecordChanges::instance(), QEvent::MetaCall);
}

class RecordChangeCounts {
public:
    RecordChangeCounts()
    {
        deliver_earlier_change_signals();
        const RecordKind kinds[] = {RecordKind::Flats, RecordKind::Members, RecordKind::Ledgers, RecordKind::Vouchers};
        for (int i = 0; i < 4; ++i)
            QObject::connect(&RecordChanges::instance(), record_change_signal(kinds[i]), &receiver_,
                             [this, i] { ++counts_[i]; });
    }
    // What has arrived once the event loop ran.
    QList<int> delivered() const
    {
        QCoreApplication::processEvents();
        return counts_;
    }

private:
    QObject receiver_;
    QList<int> counts_{0, 0, 0, 0};
};
