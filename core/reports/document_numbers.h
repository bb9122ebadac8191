#pragma once
// The number of the document a customer holds for a sales voucher, where a
// layer above the books numbers its own documents: the society's members
// hold its tax invoices ("INV-9590"), not the books' voucher numbers. The
// returns list these numbers.

#include <QString>

#include <functional>
#include <span>
#include <vector>

class Database;

namespace document_numbers {

// The numbers of the company's live sales documents and credit notes `ids`
// (voucher ids, ascending, each once): sets `numbers[i]` to the number of
// `ids[i]` where the layer numbers it and leaves the others as they are.
// Asked by the documents a return already holds, a layer costs them, not
// every document of the period read again.
using Numbers = std::function<void(const Database& db, qint64 company_id, std::span<const qint64> ids,
                                   std::vector<QString>& numbers)>;

// Registers the numbers of one layer under `key`; a second registration
// replaces the first, an empty one removes it. Safe from any thread.
void set_numbers(const QString& key, Numbers numbers);

// Counts the registrations: a register kept with numbers of earlier layers
// is made again.
quint64 generation();

// Every registered layer's numbers of the documents `ids` (ascending, each
// once), in their order: empty for a document none numbers, which keeps its
// voucher number. A later layer's number stands over an earlier one's.
std::vector<QString> numbers(const Database& db, qint64 company_id, std::span<const qint64> ids);

} // namespace document_numbers
