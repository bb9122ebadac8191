#pragma once
// The uncleared book lines a reconciliation review lists, as typed records:
// a year of a busy bank ledger runs to about a hundred thousand of them.

#include "core/platform/database.h"

#include <QString>
#include <QTypeInfo>
#include <QVector>

// One line of the ledger on a live voucher. A null narration or reference is
// a null string; an empty one is empty but not null.
struct OpenBookLine {
    qint64 id = 0; // the voucher line
    QString voucher_date;
    QString voucher_number;
    QString voucher_type;
    QString narration;
    QString reference;
    double dr_amount = 0.0;
    double cr_amount = 0.0;
};
Q_DECLARE_TYPEINFO(OpenBookLine, Q_RELOCATABLE_TYPE);

// By date, in voucher order within a day. A caller that reads its records
// by column name takes them as rows (id, voucher_date, voucher_number,
// voucher_type, narration, reference, dr_amount, cr_amount).
class OpenBookLines : public QVector<OpenBookLine> {
public:
    operator QVector<Row>() const;
};
