/*
 * Builds sessions that keep database, company, chart, engine and acting user together, filling in
 * a missing chart or engine.
 */
#include "core/books/company_session.h"

CompanySession::CompanySession(Database db_, qint64 company_id_, std::shared_ptr<AccountTree> tree_,
                               std::shared_ptr<VoucherEngine> engine_, Actor actor_)
    : db(std::move(db_)), company_id(company_id_), tree(std::move(tree_)), engine(std::move(engine_)),
      actor(std::move(actor_))
{
    if (!tree)
        tree = std::make_shared<AccountTree>(db, company_id);
    if (!engine)
        engine = std::make_shared<VoucherEngine>(db, company_id, actor);
}

CompanySession CompanySession::acting_for(const Actor& who) const
{
    CompanySession copy = *this;
    copy.actor = who;
    // An engine carries its own actor, so changing copy.actor alone would leave postings under the
    // former user.
    if (!(who.is_owner && engine->actor.is_owner))
        copy.engine = std::make_shared<VoucherEngine>(db, company_id, who);
    return copy;
}

CompanySession CompanySession::for_worker() const
{
    return CompanySession(db, company_id, {}, {}, actor);
}

CompanySession CompanySession::through(VoucherEngine& engine)
{
    // The pointer shares ownership of nothing, so it never deletes the engine, yet it tests as
    // non-null and the constructor keeps it.
    return CompanySession(engine.db, engine.company_id, {},
                          std::shared_ptr<VoucherEngine>(std::shared_ptr<VoucherEngine>(), &engine), engine.actor);
}
