#pragma once
// The number of the document a customer holds for a sales voucher, where a
// layer above the books numbers its own documents: the society's members
// hold its tax invoices ("INV-9590"), not the books' voucher numbers. The
// returns list these numbers.

#include <QHash>
#include <QString>

#include <functional>

class Database;

namespace document_numbers {

// The numbers of the company's live sales and credit notes dated from..to
// (ISO, both ends included), by voucher id; a voucher left out keeps its
// voucher number.
using Numbers = std::function<QHash<qint64, QString>(const Database& db, qint64 company_id, const QString& from_date,
                                                      const QString& to_date)>;

// Registers the numbers of one layer under `key`; a second registration
// replaces the first, an empty one removes it. Safe from any thread.
void set_numbers(const QString& key, Numbers numbers);

// Every registered layer's numbers of the company's vouchers of the period.
QHash<qint64, QString> numbers(const Database& db, qint64 company_id, const QString& from_date,
                               const QString& to_date);

} // namespace document_numbers
