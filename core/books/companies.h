#pragma once
// The company's own row (`companies`): its name, the fields the setup
// wizard edits, and a new company with its years and default chart. Every
// screen and service reads the company's name through company_name().

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class Database;

namespace companies {

// The stored name; nullopt when the company has no row. A failing read throws.
std::optional<QString> company_name(const Database& db, qint64 company_id);

// The day (UTC) the company's row was made; nullopt without a row or a
// readable stamp.
std::optional<QDate> created_on(const Database& db, qint64 company_id);

// The company of a company file: the first row's id; nullopt in a file
// without one.
std::optional<qint64> first_company_id(const Database& db);

// What a new company is stored with. The Indian fields or the US ones are
// filled, by the country profile; empty text leaves a column at its default.
struct NewCompany {
    QString name;
    QString gstin;
    QString state_code;
    QString ein;
    QString us_state;
    QVariant sales_tax_rate; // null: none
    QString fy_start;        // empty: default_fy_start()
};

// The books-year start of a new company under the active country profile:
// 1 January under US sales tax, else 1 April.
QString default_fy_start();

// Adds the company with its current (and, near its end, next) financial
// year and the default chart, in one transaction, then checkpoints the
// write-ahead log into the file. Returns the new id.
qint64 create_company(const Database& db, const NewCompany& company);

// The columns update_setup_fields may write, in the order setup_fields reads them.
const QStringList& setup_columns();

// The company's setup_columns() as a map; empty without a row.
QVariantMap setup_fields(const Database& db, qint64 company_id);

// Writes the columns in one transaction. When fy_start changes on a company
// without vouchers, its financial-year rows are made anew from the new
// start. A column outside setup_columns() is a programming error
// (std::invalid_argument, nothing written).
void update_setup_fields(const Database& db, qint64 company_id, const QList<QPair<QString, QVariant>>& fields);

// Whether the company has vouchers (cancelled ones count).
bool has_vouchers(const Database& db, qint64 company_id);

} // namespace companies
