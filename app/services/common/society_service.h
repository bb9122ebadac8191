#pragma once
// What every service of one society holds: the society's session (company
// file, society, chart, engine) and the user it acts for, at first the
// session's. A session acting for nobody gives services whose writes that
// check a permission refuse them; acting_for gives the copy that acts for a
// signed-in user (or a named system actor).

#include "app/services/common/record_fields.h"
#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "core/platform/database.h"
#include "core/platform/errors.h"

#include <QString>

#include <optional>
#include <utility>

template <class Service>
class SocietyServiceBase {
public:
    explicit SocietyServiceBase(const CompanySession& session)
        : session_(session), db_(session.db), company_id_(session.company_id), actor_(session.actor)
    {
    }

    // The same service acting for `actor`: its writes then need that user's permissions.
    Service acting_for(const Actor& actor) const
    {
        Service copy = static_cast<const Service&>(*this);
        static_cast<SocietyServiceBase&>(copy).actor_ = actor;
        return copy;
    }
    const Actor& actor() const { return actor_; }
    // The books the service was built on (their actor is the one it was built
    // for; actor() is whom it acts for now).
    const CompanySession& session() const { return session_; }

    const Database& db() const { return db_; }
    qint64 company_id() const { return company_id_; }

protected:
    // The record the query finds for (id, this society), read by `read`; none
    // when no row matched. The query binds the id first, then the society.
    template <class Read>
    auto record_by_id(const QString& sql, qint64 id, Read&& read) const
    {
        return record_fields::record_or_none(db_.execute(sql, {id, company_id_}).fetchone(), std::forward<Read>(read));
    }

    // Throws `refusal` unless `table` holds a row of this society with that id;
    // no id has nothing to check. The table name comes from the caller's constants.
    void require_own_row(const char* table, const std::optional<qint64>& id, const QString& refusal) const
    {
        if (id
            && !db_.execute(QStringLiteral("SELECT 1 FROM %1 WHERE id=? AND company_id=?").arg(QLatin1String(table)),
                            {*id, company_id_})
                    .fetchone())
            throw UserError(refusal);
    }
    // "Flat not found." unless the flat (when one is given) is one of this society's.
    void require_own_flat(const std::optional<qint64>& flat_id) const
    {
        require_own_row("rwa_flats", flat_id, QStringLiteral("Flat not found."));
    }

    CompanySession session_;
    Database db_;
    qint64 company_id_;
    Actor actor_;
};
