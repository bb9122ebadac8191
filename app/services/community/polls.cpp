/*
 * Keeps polls and their votes: the options of a poll are stored as one JSON array, and a vote
 * holds just a position in it. Reads go through read_poll, which decodes that array; list adds the
 * vote count, get adds the tally per option as well. Writes check the permission first and
 * normalise the given fields before they touch the table. The order of the options carries meaning
 * throughout, so nothing here sorts them.
 */
#include "app/services/community/polls.h"

#include "app/services/users/auth.h"
#include "app/services/common/record_fields.h"
#include "core/platform/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using record_fields::empty_if_null;

const QString POLL_GONE = QStringLiteral("This poll no longer exists.");
const QString POLL_NOT_FOUND = QStringLiteral("Poll not found.");
const QString NOT_OPEN = QStringLiteral("This poll is not open.");
const QString BAD_OPTION = QStringLiteral("Option index out of range.");
const QString ALREADY_VOTED = QStringLiteral("That flat / owner has already voted on this poll.");
const QString TWO_OPTIONS = QStringLiteral("A poll needs at least two options.");
const QString OPTIONS_FROZEN = QStringLiteral("Options can't be changed after voting has started.");
const QString BAD_OPENS = QStringLiteral("Opening date must be a date (YYYY-MM-DD).");
const QString BAD_CLOSES = QStringLiteral("Closing date must be a date (YYYY-MM-DD).");
const QString CLOSES_BEFORE_OPENS = QStringLiteral("The closing date can't be before the opening date.");

const QString POLL_COLUMNS = rwa_tables::polls().select_list();

// Derives options from options_json, so a record from list or get carries both in step. vote_count
// and tally need queries of their own and are left to the callers.
PollRecord read_poll(const Row& r)
{
    PollRecord p = rwa_tables::polls().read(r);
    p.options = PollsService::decode_options(p.options_json);
    return p;
}

// Blanks are dropped before the count: "Yes", " ", "No " becomes "Yes", "No" and passes, while
// "Yes", " " leaves one option and throws. The given order is kept because votes refer to it, and
// repeated texts are not merged.
QStringList cleaned_options(const QStringList& given)
{
    QStringList out;
    for (const QString& o : given)
        if (const QString t = o.trimmed(); !t.isEmpty())
            out << t;
    if (out.size() < 2)
        throw UserError(TWO_OPTIONS);
    return out;
}

QString options_text(const QStringList& options)
{
    json_text::Options form;
    form.ascii = true;
    return json_text::dumps(QVariant(options), form);
}

// A blank value means FLAT in an edit too: setting one_vote_per to "" writes FLAT, whereas leaving
// the member unset keeps the stored value.
QString checked_vote_per(const QString& given)
{
    return record_fields::checked_code(given.trimmed().isEmpty() ? QStringLiteral("FLAT") : given,
                                       PollsService::VALID_VOTE_PER, QStringLiteral("one_vote_per must be"));
}

// As with the vote unit, a blank status in an edit writes DRAFT; leave the member unset to keep
// the present status.
QString checked_poll_status(const QString& given)
{
    return record_fields::checked_code(given.trimmed().isEmpty() ? QStringLiteral("DRAFT") : given,
                                       PollsService::VALID_STATUS, QStringLiteral("status must be one of"));
}

// Compares the dates as text, which follows the calendar for YYYY-MM-DD. A null on either side
// means no limit there and passes, and so do two equal dates, giving a poll of one day.
void require_date_order(const QVariant& opens, const QVariant& closes)
{
    if (!opens.isNull() && !closes.isNull() && closes.toString() < opens.toString())
        throw UserError(CLOSES_BEFORE_OPENS);
}

} // namespace

void PollsService::require_can_edit() const
{
    require_permission(actor_, QLatin1String(auth::EDIT_POLLS), QStringLiteral("change polls"));
}

QStringList PollsService::decode_options(const QString& options_json)
{
    QStringList out;
    const QJsonDocument doc = QJsonDocument::fromJson(options_json.toUtf8());
    // Malformed or empty text parses to a null document, which is not an array, so the result is
    // an empty list. cast_vote then finds no valid position and refuses the vote.
    if (!doc.isArray())
        return out;
    // An element that is not a string, such as the number 3, goes through QVariant and becomes
    // "3"; toString() on the JSON value alone would give an empty text. No element is skipped, so
    // positions still match the stored votes.
    for (const QJsonValue& v : doc.array())
        out << (v.isString() ? v.toString() : v.toVariant().toString());
    return out;
}

QVector<PollRecord> PollsService::list(const QString& status) const
{
    QString sql = QStringLiteral("SELECT %1 FROM rwa_polls WHERE company_id=? ").arg(POLL_COLUMNS);
    QVariantList params{company_id_};
    // A blank status means no filter; " open " is trimmed and upper-cased and matches OPEN.
    if (!status.trimmed().isEmpty()) {
        sql += QStringLiteral("AND status=? ");
        params << status.trimmed().toUpper();
    }
    sql += QStringLiteral("ORDER BY CASE status WHEN 'OPEN' THEN 0 WHEN 'DRAFT' THEN 1 WHEN 'CLOSED' THEN 2 ELSE 3 END, "
                          "created_at DESC, id DESC");
    // Runs one count query per poll on top of the list query. The tally is not filled here; get
    // does that.
    return record_fields::records_of(db_.execute(sql, params), [this](const Row& r) {
        PollRecord p = read_poll(r);
        p.vote_count = count_votes(p.id);
        return p;
    });
}

std::optional<PollRecord> PollsService::get(qint64 poll_id) const
{
    const auto r = db_.execute(QStringLiteral("SELECT %1 FROM rwa_polls WHERE id=? AND company_id=?").arg(POLL_COLUMNS),
                               {poll_id, company_id_})
                       .fetchone();
    if (!r)
        return std::nullopt;
    PollRecord p = read_poll(*r);
    // The tally has one entry per decoded option. A vote at a position beyond them is missing from
    // the tally but still part of vote_count, so the entries can add up to less than the count.
    p.tally = tally_votes(p.id, int(p.options.size()));
    p.vote_count = count_votes(p.id);
    return p;
}

qint64 PollsService::add(const PollFields& f) const
{
    require_can_edit();
    const QString title = record_fields::required_title(f.title);
    const QStringList options = cleaned_options(f.options);
    const QString vote_per = checked_vote_per(f.one_vote_per);
    const QString status = checked_poll_status(f.status);
    const QVariant opens = record_fields::optional_date(f.opens_at, BAD_OPENS);
    const QVariant closes = record_fields::optional_date(f.closes_at, BAD_CLOSES);
    require_date_order(opens, closes);
    return record_fields::insert_row(db_, "rwa_polls",
        {{"company_id", company_id_}, {"title", title}, {"description", empty_if_null(f.description)},
         {"options_json", options_text(options)}, {"opens_at", opens}, {"closes_at", closes},
         {"one_vote_per", vote_per}, {"status", status}});
}

int PollsService::update(qint64 poll_id, const PollEdit& e) const
{
    require_can_edit();
    // The stored poll serves three purposes: it proves the id belongs to this society, even for an
    // empty edit, and it supplies the dates and options that the edit is checked against.
    const std::optional<PollRecord> stored = get(poll_id);
    if (!stored)
        throw UserError(POLL_GONE);

    record_fields::ColumnSets c;
    if (e.title)
        c.set("title", record_fields::required_title(*e.title));
    if (e.description)
        c.set("description", empty_if_null(*e.description));
    // Starts from the stored dates so that an edit of one end is checked against the other: with
    // an opening on the 10th stored, a new closing on the 5th throws. Empty text becomes null
    // because require_date_order reads null as not set.
    QVariant opens = stored->opens_at.isEmpty() ? QVariant() : QVariant(stored->opens_at);
    QVariant closes = stored->closes_at.isEmpty() ? QVariant() : QVariant(stored->closes_at);
    if (e.opens_at) {
        opens = record_fields::optional_date(*e.opens_at, BAD_OPENS);
        c.set("opens_at", opens);
    }
    if (e.closes_at) {
        closes = record_fields::optional_date(*e.closes_at, BAD_CLOSES);
        c.set("closes_at", closes);
    }
    // The order is checked just when a date is edited, so a change of title or status never fails
    // on the dates already stored.
    if (e.opens_at || e.closes_at)
        require_date_order(opens, closes);
    if (e.one_vote_per)
        c.set("one_vote_per", checked_vote_per(*e.one_vote_per));
    if (e.status)
        c.set("status", checked_poll_status(*e.status));
    if (e.options) {
        // With A, B stored and votes cast, A, B, C passes because its first two match; B, A, a
        // reworded A, or A alone throws. An unchanged list skips the count query. The comparison
        // uses the cleaned texts, so added blanks do not count as a change.
        const QStringList options = cleaned_options(*e.options);
        // Votes point at options by position: once cast, the existing
        // options must stay where they are.
        if (options != stored->options && count_votes(poll_id) > 0 &&
            options.mid(0, stored->options.size()) != stored->options)
            throw UserError(OPTIONS_FROZEN);
        c.set("options_json", options_text(options));
    }
    return record_fields::update_row(db_, "rwa_polls", c, poll_id, company_id_, POLL_GONE);
}

int PollsService::delete_poll(qint64 poll_id) const
{
    require_can_edit();
    return record_fields::delete_row(db_, "rwa_polls", poll_id, company_id_);
}

// Voting asks for the same permission as editing a poll. The status, position and repeat checks
// share one transaction with the INSERT, and each of them throws before that INSERT, so a refused
// vote adds no row. Returns the id of the new vote.
qint64 PollsService::cast_vote(qint64 poll_id, int option_index, std::optional<qint64> flat_id,
                               std::optional<qint64> owner_id) const
{
    require_can_edit();
    Transaction tx(db_);
    const auto poll = tx.execute(QStringLiteral("SELECT status, options_json FROM rwa_polls WHERE id=? AND company_id=?"),
                                 {poll_id, company_id_})
                          .fetchone();
    if (!poll)
        throw UserError(POLL_NOT_FOUND);
    if (poll->text(u"status") != QLatin1String("OPEN"))
        throw UserError(NOT_OPEN);
    // Three options accept positions 0 to 2.
    if (option_index < 0 || option_index >= decode_options(poll->text(u"options_json")).size())
        throw UserError(BAD_OPTION);
    // The unique key counts two NULLs as different, so the check is ours.
    const bool voted = tx.execute(QStringLiteral("SELECT 1 FROM rwa_poll_votes WHERE poll_id=? AND flat_id IS ? "
                                                 "AND owner_id IS ?"),
                                  {poll_id, record_fields::id_value(flat_id),
                                   record_fields::id_value(owner_id)})
                           .fetchone()
                           .has_value();
    // The query uses IS, which treats NULL as equal to NULL, so flat 12 without an owner matches
    // an earlier vote of flat 12 without an owner. The pair is compared as a whole: flat 12 with
    // owner 7 is a different voter from flat 12 alone.
    if (voted)
        throw UserError(ALREADY_VOTED);
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO rwa_poll_votes (poll_id, flat_id, owner_id, option_index) "
                                                "VALUES (?,?,?,?)"),
                                 {poll_id, record_fields::id_value(flat_id),
                                  record_fields::id_value(owner_id), option_index})
                          .lastrowid();
    tx.commit();
    return id;
}

int PollsService::count_votes(qint64 poll_id) const
{
    return int(db_.execute(QStringLiteral("SELECT COUNT(*) FROM rwa_poll_votes WHERE poll_id=?"), {poll_id})
                   .scalar()
                   .toLongLong());
}

QVector<int> PollsService::tally_votes(qint64 poll_id, int n_options) const
{
    // Starts at zero for each option, since the grouped query returns no row for an option without
    // votes. Votes at 0, 2, 2 on three options give 1, 0, 2. A negative n_options gives an empty
    // tally.
    QVector<int> out(qMax(0, n_options), 0);
    for (const Row& r : db_.execute(QStringLiteral("SELECT option_index, COUNT(*) AS n FROM rwa_poll_votes "
                                                   "WHERE poll_id=? GROUP BY option_index"),
                                    {poll_id})
                            .rows()) {
        const qint64 i = r.integer(u"option_index");
        if (i >= 0 && i < out.size())
            out[int(i)] = int(r.integer(u"n"));
    }
    return out;
}
