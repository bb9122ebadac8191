// Polls and their votes on a real company file holding two societies.

#include "app/services/users/audit.h"
#include "app/services/community/polls.h"
#include "tests/app/services/register_fixture.h"
#include "tests/app/acting_users.h"

namespace {

// Checked word for word against the service, so the order of the codes matters as well. The vote
// unit's sentence says "must be", without "one of".
const char kTwo[] = "A poll needs at least two options.";
const char kVotePer[] = "one_vote_per must be ('FLAT', 'OWNER')";
const char kPollStatus[] = "status must be one of ('DRAFT', 'OPEN', 'CLOSED', 'ARCHIVED')";

class PollsServiceTest : public RegisterFixture {
protected:
    // A company of 0 selects the fixture's own society, and the service acts as the admin.
    PollsService svc(qint64 company = 0) const { return PollsService(test_session(*db, company ? company : cid)).acting_for(test_admin_actor()); }
    // Goes through add, so the options must pass its checks. OPEN is the default because votes are
    // accepted on open polls alone.
    qint64 poll(const QString& title, const QString& status = QStringLiteral("OPEN"),
                const QStringList& options = {QStringLiteral("Yes"), QStringLiteral("No")}, qint64 company = 0) const
    {
        PollFields f;
        f.title = title;
        f.options = options;
        f.status = status;
        return svc(company).add(f);
    }
    QVariant column(qint64 id, const char* name) const
    {
        // The column name goes into the text, since it can't be bound; the id is bound.
        return scalar(QStringLiteral("SELECT %1 FROM rwa_polls WHERE id=?").arg(QLatin1String(name)), {id});
    }
};

struct PollCase {
    const char* name;
    std::function<void(PollFields&, PollEdit&)> fill;
    // A single sentence, as both calls must give the same answer for the same bad value.
    const char* refusal; // "" when both add and update accept it
};

class PollChecks : public PollsServiceTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollChecks, AddAndUpdateShareTheirRules)
{
    const PollCase& c = GetParam();
    // No votes are cast on it, so the rule that freezes options after voting starts can't
    // interfere with the cases.
    const qint64 existing = poll(QStringLiteral("Paint colour"), QStringLiteral("DRAFT"));
    PollFields f;
    f.title = QStringLiteral("Gym timings");
    f.options = {QStringLiteral("6-9"), QStringLiteral("7-10")};
    // Starts with nothing set. A case fills in what it wants to change, and the rest of the poll
    // stays as stored.
    PollEdit e;
    c.fill(f, e);
    if (*c.refusal) {
        EXPECT_EQ(user_error_of([&] { svc().add(f); }), QString::fromLatin1(c.refusal));
        EXPECT_EQ(user_error_of([&] { svc().update(existing, e); }), QString::fromLatin1(c.refusal));
        // A refused add must leave just the "Paint colour" draft, and a refused update must leave
        // that draft as it was.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_polls")), 1);
        EXPECT_EQ(column(existing, "title").toString(), QStringLiteral("Paint colour"));
        EXPECT_EQ(column(existing, "status").toString(), QStringLiteral("DRAFT"));
    } else {
        EXPECT_GT(svc().add(f), 0);
        // Returns 1 as long as the case sets some field of the edit; an empty edit would return 0.
        EXPECT_EQ(svc().update(existing, e), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollChecks,
    ::testing::Values(
        // The title is checked first, even with bad options beside it.
        PollCase{"BlankTitle",
                 [](PollFields& f, PollEdit& e) {
                     e.title = f.title = QStringLiteral("  ");
                     // One option would be refused by itself, so the title's sentence shows which
                     // check comes first.
                     f.options = QStringList{QStringLiteral("Only")};
                     e.options = f.options;
                 },
                 "Title is required."},
        PollCase{"OneRealOption",
                 [](PollFields& f, PollEdit& e) {
                     // Two entries but one real option: blanks are dropped before counting, so the
                     // list is too short.
                     f.options = QStringList{QStringLiteral("Yes"), QStringLiteral("   ")};
                     e.options = f.options;
                     e.status = QStringLiteral("OPEN");
                 },
                 kTwo},
        PollCase{"NoOptions",
                 [](PollFields& f, PollEdit& e) {
                     f.options = {};
                     // A list that is set but empty. Left unset, the options would not be checked
                     // and the edit would not be refused for them.
                     e.options = QStringList{};
                 },
                 kTwo},
        PollCase{"BadVoteUnit",
                 [](PollFields& f, PollEdit& e) { e.one_vote_per = f.one_vote_per = QStringLiteral("TOWER"); },
                 kVotePer},
        PollCase{"BadStatus", [](PollFields& f, PollEdit& e) { e.status = f.status = QStringLiteral("LIVE"); },
                 kPollStatus},
        PollCase{"BadDate",
                 [](PollFields& f, PollEdit& e) { e.opens_at = f.opens_at = QStringLiteral("tomorrow"); },
                 "Opening date must be a date (YYYY-MM-DD)."},
        PollCase{"ClosesBeforeOpens",
                 [](PollFields& f, PollEdit& e) {
                     // Both dates are valid in themselves; it is their order, 10 May before 1 May,
                     // that is refused.
                     e.opens_at = f.opens_at = QStringLiteral("2030-05-10");
                     e.closes_at = f.closes_at = QStringLiteral("2030-05-01");
                 },
                 "The closing date can't be before the opening date."},
        PollCase{"LowerCaseCodes",
                 [](PollFields& f, PollEdit& e) {
                     // Vote unit and status are accepted in any case, as complaint codes are.
                     e.one_vote_per = f.one_vote_per = QStringLiteral("owner");
                     e.status = f.status = QStringLiteral("closed");
                 },
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollsServiceTest, AddCleansOptionsAndLeavesDatesUnset)
{
    PollFields f;
    f.title = QStringLiteral(" Lobby art ");
    // Three entries go in and two are kept: the blank one is dropped and the last one loses its
    // outer spaces. The characters outside ASCII must come back unchanged after being stored as
    // JSON.
    f.options = {QStringLiteral("€500 mural"), QStringLiteral(" "), QStringLiteral("  चित्र  ")};
    // Empty codes are not refused but fall back to the defaults checked below, FLAT and DRAFT.
    f.one_vote_per = QString("");
    f.status = QString("");
    const qint64 id = svc().add(f);
    const PollRecord p = *svc().get(id);
    EXPECT_EQ(p.title, QStringLiteral("Lobby art"));
    EXPECT_EQ(p.options, (QStringList{QStringLiteral("€500 mural"), QStringLiteral("चित्र")}));
    EXPECT_EQ(p.one_vote_per, QStringLiteral("FLAT"));
    EXPECT_EQ(p.status, QStringLiteral("DRAFT"));
    EXPECT_TRUE(column(id, "opens_at").isNull());
    EXPECT_TRUE(column(id, "closes_at").isNull());
    EXPECT_EQ(column(id, "description").toString(), QString(""));

    // Clearing a date on update stores NULL too.
    PollEdit e;
    e.opens_at = QStringLiteral("2030-01-01");
    svc().update(id, e);
    // An empty text clears the date, whereas an unset field would leave 2030-01-01 in place.
    e.opens_at = QString("");
    svc().update(id, e);
    EXPECT_TRUE(column(id, "opens_at").isNull());
    // With nothing set there is nothing to write, so 0 rows are reported.
    EXPECT_EQ(svc().update(id, PollEdit{}), 0);
}

// Options are stored in the program's JSON text form (", " between items,
// non-ASCII escaped), and a value stored compactly by an older build reads
// back the same.
TEST_F(PollsServiceTest, OptionsAreStoredAsJsonTextAndOldCompactValuesStillRead)
{
    // In this ordinary literal the escape stands for the character itself, so the option holds one
    // sign followed by digits.
    const QStringList options = {QStringLiteral("\u20b9100"), QStringLiteral("\u20b9200 \"each\"")};
    const qint64 id = poll(QStringLiteral("Fee"), QStringLiteral("DRAFT"), options);
    // In the raw literal the same escape remains six plain characters, which is the text expected
    // in the column. Quotes inside an option are stored with a backslash.
    EXPECT_EQ(column(id, "options_json").toString(), QStringLiteral(R"(["\u20b9100", "\u20b9200 \"each\""])"));
    PollEdit e;
    e.options = QStringList{QStringLiteral("\u20b9300"), QStringLiteral("None")};
    svc().update(id, e);
    // Update must write the same form as add, with the space after the comma and the escaped sign.
    EXPECT_EQ(column(id, "options_json").toString(), QStringLiteral(R"(["\u20b9300", "None"])"));

    // Written by SQL because the service would produce the spaced form. This value has no space
    // after the comma and holds the sign itself, unescaped.
    exec(QStringLiteral("UPDATE rwa_polls SET options_json = ? WHERE id = ?"),
         {QStringLiteral("[\"\u20b9100\",\"\u20b9200 \\\"each\\\"\"]"), id});
    EXPECT_EQ(svc().get(id)->options, options);
}

TEST_F(PollsServiceTest, ListOrdersByStatusGroupAndCountsVotes)
{
    // Polls are added in the reverse of the expected order, so a list sorted simply by age would
    // fail.
    poll(QStringLiteral("Archived"), QStringLiteral("ARCHIVED"));
    poll(QStringLiteral("Closed"), QStringLiteral("CLOSED"));
    poll(QStringLiteral("Draft"), QStringLiteral("DRAFT"));
    const qint64 open = poll(QStringLiteral("Open"));
    poll(QStringLiteral("Theirs"), QStringLiteral("OPEN"), {QStringLiteral("a"), QStringLiteral("b")}, other);
    // The one vote behind the vote_count of 1 checked below.
    svc().cast_vote(open, 1, add_flat(QStringLiteral("A-1")));
    // Inserted directly, as add always builds its JSON from a list and can't store text like this.
    exec(QStringLiteral("INSERT INTO rwa_polls (company_id, title, options_json, status) VALUES (?,?,?,?)"),
         {cid, QStringLiteral("Broken"), QStringLiteral("{not json"), QStringLiteral("DRAFT")});

    QStringList order;
    const QVector<PollRecord> rows = svc().list();
    for (const PollRecord& p : rows)
        order << p.title;
    // Open polls lead, then drafts, closed and archived ones. "Broken" and "Draft" share a status,
    // and the one added later comes first.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Open"), QStringLiteral("Broken"), QStringLiteral("Draft"),
                                  QStringLiteral("Closed"), QStringLiteral("Archived")}));
    EXPECT_EQ(rows[0].vote_count, 1);
    // Options that can't be parsed read as an empty list. One damaged row must not stop the whole
    // list from loading.
    EXPECT_TRUE(rows[1].options.isEmpty());
    // "Broken" and "Draft"; the filter ignores case.
    EXPECT_EQ(svc().list(QStringLiteral("draft")).size(), 2);
}

TEST_F(PollsServiceTest, TallyCountsVotesPerOptionInRange)
{
    const qint64 id = poll(QStringLiteral("Budget"), QStringLiteral("OPEN"),
                           {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    int flat = 0;
    // Votes are inserted by SQL because cast_vote refuses an index outside the options. Each has a
    // flat of its own, F-1 to F-5, so none is a repeated vote.
    for (int index : {0, 0, 2, 5, -1})
        exec(QStringLiteral("INSERT INTO rwa_poll_votes (poll_id, flat_id, option_index) VALUES (?,?,?)"),
             {id, add_flat(QStringLiteral("F-%1").arg(++flat)), index});
    const PollRecord p = *svc().get(id);
    // Index 0 was chosen twice, 1 never and 2 once. The votes for 5 and -1 match no option and are
    // left out instead of writing outside the vector.
    EXPECT_EQ(p.tally, (QVector<int>{2, 0, 1}));
    // Counts all five rows, including the two that the tally leaves out, so this total can be
    // larger than the tally's sum.
    EXPECT_EQ(svc().count_votes(id), 5);
    // With 0 options the tally has no entries, whatever votes are stored.
    EXPECT_TRUE(svc().tally_votes(id, 0).isEmpty());
}

TEST_F(PollsServiceTest, OptionsCanOnlyBeAppendedOnceVotingHasStarted)
{
    const qint64 id = poll(QStringLiteral("Pool"));
    PollEdit reorder;
    reorder.options = QStringList{QStringLiteral("No"), QStringLiteral("Yes")};
    EXPECT_EQ(svc().update(id, reorder), 1); // no votes yet: anything goes

    // Index 0 is now "No", since the options were swapped above. A vote stores the index and not
    // the text, so swapping them again would turn this vote into a "Yes".
    svc().cast_vote(id, 0, add_flat(QStringLiteral("A-1")));
    reorder.options = QStringList{QStringLiteral("Yes"), QStringLiteral("No")};
    EXPECT_EQ(user_error_of([&] { svc().update(id, reorder); }),
              QStringLiteral("Options can't be changed after voting has started."));
    PollEdit shorten;
    // Still two options, but the second is replaced. Comparing the counts would not be enough: the
    // old list must be the start of the new one.
    shorten.options = QStringList{QStringLiteral("No"), QStringLiteral("Maybe")};
    EXPECT_EQ(user_error_of([&] { svc().update(id, shorten); }),
              QStringLiteral("Options can't be changed after voting has started."));
    PollEdit append;
    // Starts with the stored "No" and "Yes" in the same order, so existing votes keep their
    // meaning and "Abstain" gets index 2.
    append.options = QStringList{QStringLiteral("No"), QStringLiteral("Yes"), QStringLiteral("Abstain")};
    svc().update(id, append);
    EXPECT_EQ(svc().get(id)->options.size(), 3);
    // The vote stays with "No", and the new option starts at 0.
    EXPECT_EQ(svc().get(id)->tally, (QVector<int>{1, 0, 0}));
    // Resaving the same options with other changes is fine.
    append.title = QStringLiteral("Pool hours");
    EXPECT_EQ(svc().update(id, append), 1);
}

TEST_F(PollsServiceTest, CastVoteAcceptsOneVotePerVoterOnOpenPollsOfThisSociety)
{
    const qint64 open = poll(QStringLiteral("Open"));
    const qint64 draft = poll(QStringLiteral("Draft"), QStringLiteral("DRAFT"));
    const qint64 theirs = poll(QStringLiteral("Theirs"), QStringLiteral("OPEN"),
                               {QStringLiteral("a"), QStringLiteral("b")}, other);
    const qint64 a = add_flat(QStringLiteral("A-1"));
    const qint64 b = add_flat(QStringLiteral("A-2"));

    EXPECT_GT(svc().cast_vote(open, 0, a), 0);
    // Choosing another option doesn't help: the limit is one vote per flat, not one per flat and
    // option.
    EXPECT_EQ(user_error_of([&] { svc().cast_vote(open, 1, a); }),
              QStringLiteral("That flat / owner has already voted on this poll."));
    EXPECT_GT(svc().cast_vote(open, 1, b), 0);
    // Two options allow the indexes 0 and 1, so 2 is the first one past the end. A new flat is
    // used so that a repeated vote can't be the reason for refusal.
    EXPECT_EQ(user_error_of([&] { svc().cast_vote(open, 2, add_flat(QStringLiteral("A-3"))); }),
              QStringLiteral("Option index out of range."));
    // Flat a hasn't voted on this poll, so the refusal comes from its DRAFT status.
    EXPECT_EQ(user_error_of([&] { svc().cast_vote(draft, 0, a); }), QStringLiteral("This poll is not open."));
    // An open poll of the other society gets the same answer as the id 999 below, which doesn't
    // exist.
    EXPECT_EQ(user_error_of([&] { svc().cast_vote(theirs, 0, a); }), QStringLiteral("Poll not found."));
    EXPECT_EQ(user_error_of([&] { svc().cast_vote(999, 0, a); }), QStringLiteral("Poll not found."));
    // A voter that does not exist is the database's refusal, passed through.
    EXPECT_THROW(svc().cast_vote(open, 0, 424242), SqliteError);

    // Per owner: two NULL flats do not make two votes of one owner.
    PollFields f;
    f.title = QStringLiteral("Per owner");
    f.options = {QStringLiteral("x"), QStringLiteral("y")};
    // The owner is now the voter, so a vote may come without a flat.
    f.one_vote_per = QStringLiteral("OWNER");
    f.status = QStringLiteral("OPEN");
    const qint64 per_owner = svc().add(f);
    const qint64 asha = person(QStringLiteral("Asha"));
    // SQL treats NULLs as distinct in a unique index, so uniqueness over the flat would not stop a
    // second vote; it has to rest on the owner.
    svc().cast_vote(per_owner, 0, std::nullopt, asha);
    EXPECT_EQ(user_error_of([&] { svc().cast_vote(per_owner, 1, std::nullopt, asha); }),
              QStringLiteral("That flat / owner has already voted on this poll."));
    // Flats a and b on the first poll and Asha on the last: the refused calls have added no rows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_poll_votes")), 3);

    EXPECT_EQ(svc().delete_poll(open), 1);
    // Deleting the poll takes its votes along, so no vote is left pointing at a missing poll.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_poll_votes WHERE poll_id=?"), {open}), 0);
}

TEST_F(PollsServiceTest, AnotherSocietysPollIsMissingAndWritesNeedThePermission)
{
    const qint64 theirs = poll(QStringLiteral("Theirs"), QStringLiteral("DRAFT"),
                               {QStringLiteral("a"), QStringLiteral("b")}, other);
    // A foreign poll can't be read, and below it can't be updated or deleted either: update throws
    // and delete returns 0.
    EXPECT_FALSE(svc().get(theirs));
    PollEdit e;
    e.status = QStringLiteral("OPEN");
    EXPECT_EQ(user_error_of([&] { svc().update(theirs, e); }), QStringLiteral("This poll no longer exists."));
    EXPECT_EQ(svc().delete_poll(theirs), 0);

    const Actor auditor{4, QStringLiteral("auditor"), {}};
    // The same call gave the admin "This poll no longer exists." Here the permission sentence
    // comes instead, so permission is checked before the poll is looked up.
    EXPECT_EQ(user_error_of([&] { svc().acting_for(auditor).update(theirs, e); }),
              QStringLiteral("You do not have permission to change polls."));
    // Changing the status has an audit action of its own but must require the same permission as
    // other poll changes.
    for (const char* action : {"add_poll", "update_poll", "update_poll_status", "delete_poll"})
        EXPECT_EQ(AuditLogService::action_permission(QLatin1String(action)), QLatin1String(auth::EDIT_POLLS));
}

} // namespace
