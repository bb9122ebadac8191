#pragma once
// What the wizard tests of both products share: finding and reaching pages,
// and reading and writing the company row beside the wizard.

#include "core/platform/database.h"

#include <QString>
#include <QVariant>
#include <QWizard>
#include <QWizardPage>

// The wizard's page of type P, or null.
template <class P>
P* wizard_page(QWizard& w)
{
    for (int id : w.pageIds()) {
        if (auto* p = qobject_cast<P*>(w.page(id)))
            return p;
    }
    return nullptr;
}

// Next until the wizard shows a page of type P (or stops moving); that page
// or null.
template <class P>
P* wizard_next_to(QWizard& w)
{
    while (!qobject_cast<P*>(w.currentPage())) {
        QWizardPage* before = w.currentPage();
        w.next();
        if (w.currentPage() == before)
            break;
    }
    return qobject_cast<P*>(w.currentPage());
}

inline void set_company_column(const Database& db, qint64 cid, const QString& column, const QVariant& value)
{
    db.execute(QStringLiteral("UPDATE companies SET %1=? WHERE id=?").arg(column), {value, cid});
    db.commit();
}

inline QVariant company_column(const Database& db, qint64 cid, const QString& column)
{
    return db.execute(QStringLiteral("SELECT %1 FROM companies WHERE id=?").arg(column), {cid}).scalar();
}

// A journal voucher of the company, cancelled or not.
inline void add_wizard_test_voucher(const Database& db, qint64 cid, bool cancelled)
{
    db.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, voucher_date, "
                              "is_cancelled) VALUES (?, 'JOURNAL', 'J-1', '2025-05-01', ?)"),
               {cid, cancelled ? 1 : 0});
    db.commit();
}
