#include "core/books/kept_sums.h"

const std::vector<const KeptSums*>& books_kept_sums()
{
    // The order they are made in: the register's days after the documents'
    // rows they are made from.
    static const std::vector<const KeptSums*> all = {
        &kept_sums::ledger_sums(),   &kept_sums::gst_day_sums(),    &kept_sums::gst_documents(),
        &kept_sums::gst_document_days(), &kept_sums::voucher_credits(), &kept_sums::charge_days(),
    };
    return all;
}

void set_aside_ledger_sums(Connection& conn) { set_aside_kept_sums(conn, books_kept_sums()); }

void restore_ledger_sums(Connection& conn, qint64 company_id)
{
    restore_kept_sums(conn, books_kept_sums(), company_id);
}
