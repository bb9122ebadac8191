#pragma once
// What the bank and ledger page fixtures share beside the scripted boxes:
// the period set on a page.

#include "tests/support/scripted_box.h"
#include "ui/kit/smart_date_edit.h"

#include <QDate>

inline QDate reco_day(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

template <typename Page>
void reco_set_period(Page& p, const char* from, const char* to)
{
    p.period_from_edit->setDate(reco_day(from));
    p.period_to_edit->setDate(reco_day(to));
}
