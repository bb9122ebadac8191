#pragma once
// One open company as the program works on it: the company file, the
// company, its chart of accounts, its posting engine and the user acting.
// It is made once when a company is opened and handed whole to the services
// and screens that work on it, so none of them is handed a mismatched chart
// or engine.
//
// Copies share the chart and the engine. `acting_for` gives the same books
// acting for another user: the engine then checks that user's permissions.
// `for_worker` is how a session goes to another thread.

#include "core/books/account_tree.h"
#include "core/books/voucher_engine.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"

#include <memory>

struct CompanySession {
    // A missing chart or engine is made on db and company_id; a made engine
    // acts for `actor`.
    CompanySession(Database db, qint64 company_id, std::shared_ptr<AccountTree> tree = {},
                   std::shared_ptr<VoucherEngine> engine = {}, Actor actor = Actor::books_owner());

    // The same books acting for `actor`: the books' owner shares an owner's
    // engine, anyone else gets an engine of their own that checks their
    // permissions.
    CompanySession acting_for(const Actor& actor) const;
    // The same books for a worker thread: the same file, company and user,
    // with a chart and an engine of its own (neither is shared across
    // threads), each statement on the calling thread's own connection.
    CompanySession for_worker() const;
    // The books `engine` posts to, for its user, posted to through it (it is
    // not owned and must outlive them): what follows a voucher it wrote is
    // posted by the same user in the same transaction.
    static CompanySession through(VoucherEngine& engine);

    Database db;
    qint64 company_id;
    std::shared_ptr<AccountTree> tree;
    std::shared_ptr<VoucherEngine> engine;
    Actor actor;
};
