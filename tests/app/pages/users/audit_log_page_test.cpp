/*
 * Checks the audit log screen and its detail dialog by driving real widgets against a test
 * database. Entries go straight into the log table with chosen times, then a page is built inside
 * a session host and its table, combo boxes, labels and dialogs are compared with exact text.
 * Entries are written before the page is built, since the tests read the rows without asking for a
 * reload first. Filters, sorting, the row cap, local time, permission refusal and both themes are
 * exercised through that one fixture, while the JSON layout function is tested by itself.
 */
#include "app/pages/common/audit_hooks.h"
#include "app/pages/users/audit_log_page.h"
#include "app/pages/common/theme.h"
#include "tests/app/pages/permission_matrix.h"
#include "ui/kit/smart_date_edit.h"
#include "tests/app/pages/page_actor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"

namespace {

using namespace pagetest;

// Each test starts with three users and a host signed in as the auditor. The auditor never writes
// an entry, so a user list that contains "ca" would show that the page offers more than the users
// found in the log.
class AuditLogPageTest : public SocietyPageTest {
protected:
    void SetUp() override
    {
        // The base setup has to come first, because inserting users and building the host both
        // rely on the database and company.
        SocietyPageTest::SetUp();
        chair = insert_user(QStringLiteral("chair"), QLatin1String(auth::ROLE_ADMIN));
        sec = insert_user(QStringLiteral("sec"), QLatin1String(auth::ROLE_SECRETARY));
        viewer = insert_user(QStringLiteral("ca"), QLatin1String(auth::ROLE_AUDITOR));
        host = std::make_unique<TestSessionHost>(session_of_user(viewer), *db, company);
    }

    // An entry written the way a screen writes it, then dated.
    qint64 entry(std::optional<qint64> user, const QString& action, const QString& entity_type,
                 std::optional<qint64> entity_id, const QString& summary, const QString& at,
                 const std::optional<AuditSnapshot>& before = std::nullopt,
                 const std::optional<AuditSnapshot>& after = std::nullopt)
    {
        // Written as the program writes them; the user actions come from the
        // users service, which screens cannot call for the log.
        const std::optional<AuthSession> s = user ? std::optional(session_of_user(*user)) : std::nullopt;
        // Snapshots are redacted before they become JSON, so the stored text is what a screen
        // would have stored. An absent snapshot becomes a null value, which the dialog later shows
        // as "(none)".
        auto json = [](const std::optional<AuditSnapshot>& v) {
            return v ? AuditLogService::jsonify(AuditLogService::redact(*v)) : QVariant();
        };
        // A missing user gives a null user_id with an empty username, while a missing entity id
        // gives null. The id is tested for presence and not for being nonzero, so an id of 0 is
        // stored as 0.
        db->execute(QStringLiteral("INSERT INTO rwa_audit_log(company_id, user_id, username, action, entity_type, "
                                   "entity_id, summary, before_json, after_json) VALUES (?,?,?,?,?,?,?,?,?)"),
                    {company, s ? QVariant(s->user_id()) : QVariant(), s ? s->username() : QStringLiteral(""), action,
                     entity_type, entity_id ? QVariant(*entity_id) : QVariant(), summary, json(before), json(after)});
        // The highest id is taken to be the row just inserted, so nothing else may write to the
        // log between these two statements.
        const qint64 id = db->execute(QStringLiteral("SELECT MAX(id) FROM rwa_audit_log")).scalar().toLongLong();
        // The time is set afterwards, in UTC, so that tests can rely on fixed dates and ordering.
        db->execute(QStringLiteral("UPDATE rwa_audit_log SET at=? WHERE id=?"), {at, id});
        db->commit();
        return id;
    }

    // Writes seven entries in rising date order, so the list is expected to show them reversed.
    // The tests depend on the edge cases among them: an entry with no user or id, an id of 0, a
    // time at exact midnight and one at the last second of a day. Changing a row here changes the
    // expected lists in many tests.
    void seed()
    {
        entry(chair, QStringLiteral("add_flat"), QStringLiteral("flat"), 1, QStringLiteral("A-101"),
              QStringLiteral("2024-03-01 10:00:00"));
        // The second snapshot has a changed area, an extra key and Hindi text, so the dialog test
        // can check number format, key order and non-ASCII letters together.
        flat_update = entry(chair, QStringLiteral("update_flat"), QStringLiteral("flat"), 1, QStringLiteral("A-101"),
                            QStringLiteral("2024-03-05 11:00:00"),
                            AuditSnapshot{{QStringLiteral("flat_no"), QStringLiteral("A-101")},
                                          {QStringLiteral("area"), 1200.0}},
                            AuditSnapshot{{QStringLiteral("flat_no"), QStringLiteral("A-101")},
                                          {QStringLiteral("area"), 1250.5},
                                          {QStringLiteral("note"), QStringLiteral("कोने वाला")}});
        entry(sec, QStringLiteral("add_owner"), QStringLiteral("owner"), 5, QStringLiteral("R. Iyer"),
              QStringLiteral("2024-03-10 09:00:00"));
        entry(chair, QStringLiteral("add_user"), QStringLiteral("user"), 7, QStringLiteral("accounts2 (treasurer)"),
              QStringLiteral("2024-04-01 08:00:00"));
        billing = entry(std::nullopt, QStringLiteral("auto_billing_run"), QStringLiteral("billing"), std::nullopt,
                        QStringLiteral("1 billing + 0 late-fee run(s)"), QStringLiteral("2024-04-15 00:00:00"));
        entry(sec, QStringLiteral("delete_vendor"), QStringLiteral("vendor"), 0, QStringLiteral("Old Vendor"),
              QStringLiteral("2024-04-20 12:00:00"));
        entry(chair, QStringLiteral("disable_user"), QStringLiteral("user"), 7, QStringLiteral("accounts2"),
              QStringLiteral("2024-04-30 23:59:59"));
    }

    // The page acts as whichever user the current host holds, so a test that needs another role
    // must replace the host before calling this. Showing the host gives the widgets real geometry,
    // which the mouse and rendering tests need.
    AuditLogPage* make_page()
    {
        auto* page = new AuditLogPage(test_session(*db, company, acting_user_of(host.get())), host.get());
        page->resize(host->size());
        show_and_wait(host.get());
        return page;
    }

    // Reads one column from top to bottom in the order displayed. With visible_only set, rows
    // hidden by the quick filter are left out; otherwise they are included.
    static QStringList column(const AuditLogPage* page, int col, bool visible_only = false)
    {
        QStringList out;
        for (int r = 0; r < held_rows(page->table()); ++r)
            if (!visible_only || held_row_shown(page->table(), r))
                out << held_text(page->table(), r, col);
        return out;
    }
    static QStringList combo_items(const QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // Selects by the item's data and not its label, so an empty string has to find the "All"
    // entry. The ASSERT needs a void function and leaves only this helper, so the calling test
    // carries on after a failure.
    static void choose(QComboBox* c, const QString& data)
    {
        const int i = c->findData(data);
        ASSERT_GE(i, 0) << data.toStdString();
        c->setCurrentIndex(i);
    }
    // Gives the topmost row with that action, or -1 if there is none. The number is valid only
    // until the next sort or reload.
    int row_of_action(const AuditLogPage* page, const QString& action) const
    {
        const QStringList actions = column(page, AuditLogPage::COL_ACTION);
        return int(actions.indexOf(action));
    }

    qint64 chair = 0, sec = 0, viewer = 0, flat_update = 0, billing = 0;
    std::unique_ptr<TestSessionHost> host;
};

// ------------------------------------------------------------------ the list

TEST_F(AuditLogPageTest, AnEmptyLogShowsNoRows)
{
    // Nothing is seeded, so this also shows that creating the fixture's users adds no log entries.
    AuditLogPage* page = make_page();
    EXPECT_EQ(held_rows(page->table()), 0);
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("0 entries shown"));
}

TEST_F(AuditLogPageTest, RowsAreNewestFirstWithTheirCells)
{
    seed();
    AuditLogPage* page = make_page();
    auto* t = page->table();
    QStringList headers;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        headers << t->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"When", "User", "Action", "Entity", "ID", "Summary"}));
    EXPECT_EQ(column(page, AuditLogPage::COL_ACTION),
              QStringList({"disable_user", "delete_vendor", "auto_billing_run", "add_user", "add_owner",
                           "update_flat", "add_flat"}));
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("7 entries shown"));

    const int b = row_of_action(page, QStringLiteral("auto_billing_run"));
    EXPECT_EQ(held_text(t, b, AuditLogPage::COL_WHEN), QStringLiteral("2024-04-15 00:00:00"));
    // The user role of a cell carries the id of the audit entry, which ties a displayed row to its
    // record.
    EXPECT_EQ(cell_data(t, b, AuditLogPage::COL_WHEN, Qt::UserRole).toLongLong(), billing);
    // A missing user is shown as a dash but a missing id as an empty cell. The vendor row below
    // has id 0 and must show "0", so zero is not treated as missing.
    EXPECT_EQ(held_text(t, b, AuditLogPage::COL_USER), QStringLiteral("\u2014"));
    EXPECT_EQ(held_text(t, b, AuditLogPage::COL_ID), QString());
    const int v = row_of_action(page, QStringLiteral("delete_vendor"));
    EXPECT_EQ(held_text(t, v, AuditLogPage::COL_ID), QStringLiteral("0"));
    EXPECT_EQ(held_text(t, v, AuditLogPage::COL_USER), QStringLiteral("sec"));
    EXPECT_EQ(held_text(t, v, AuditLogPage::COL_SUMMARY), QStringLiteral("Old Vendor"));

    // The user list holds just those who appear in the log. The entity list does not follow the
    // rows: it offers "demand", which was not seeded, and lacks "vendor", which was.
    EXPECT_EQ(combo_items(page->user_combo()), QStringList({"All users", "chair", "sec"}));
    EXPECT_EQ(combo_items(page->entity_combo()),
              QStringList({"All entities", "flat", "owner", "user", "demand", "voucher", "notice", "complaint",
                           "broadcast", "poll", "visitor"}));
}

// One page is used for the whole table of cases, and no reload button is pressed, so changing a
// control must itself refresh the rows.
TEST_F(AuditLogPageTest, FiltersNarrowTheRowsFromTheDatabase)
{
    seed();
    AuditLogPage* page = make_page();
    struct Case {
        const char* name;
        QString user;
        QString entity;
        QString action;
        QString from;
        QString to;
        QStringList actions;
    };
    // The keyword is matched anywhere in the action, as an SQL LIKE pattern. With "a_d_user" the
    // underscore stands for the middle "d" of "add_user", while "disable_user" has no such run of
    // letters. Both date limits are inclusive by day: from 2024-04-15 keeps the billing run at
    // 00:00:00, and to 2024-04-30 keeps the entry at 23:59:59.
    const Case cases[] = {
        {"everything", {}, {}, {}, {}, {}, {"disable_user", "delete_vendor", "auto_billing_run", "add_user",
                                              "add_owner", "update_flat", "add_flat"}},
        {"one user", "chair", {}, {}, {}, {}, {"disable_user", "add_user", "update_flat", "add_flat"}},
        {"flats", {}, "flat", {}, {}, {}, {"update_flat", "add_flat"}},
        {"owners", {}, "owner", {}, {}, {}, {"add_owner"}},
        {"nothing is a notice", {}, "notice", {}, {}, {}, {}},
        {"keyword trimmed", {}, {}, "  delete ", {}, {}, {"delete_vendor"}},
        {"keyword ignores case", {}, {}, "USER", {}, {}, {"disable_user", "add_user"}},
        {"underscore is any one character", {}, {}, "a_d_user", {}, {}, {"add_user"}},
        {"user and entity", "chair", "user", {}, {}, {}, {"disable_user", "add_user"}},
        {"from a day includes its midnight", {}, {}, {}, "2024-04-15", {}, {"disable_user", "delete_vendor",
                                                                            "auto_billing_run"}},
        {"to a day includes its whole day", {}, {}, {}, {}, "2024-03-10", {"add_owner", "update_flat", "add_flat"}},
        {"range", {}, {}, {}, "2024-03-05", "2024-03-31", {"add_owner", "update_flat"}},
        {"range to the last second", "chair", {}, {}, "2024-04-30", "2024-04-30", {"disable_user"}},
        {"range and entity", {}, "flat", {}, "2024-03-02", {}, {"update_flat"}},
    };
    // Every control is set again in each case, even to its empty state, because a filter left over
    // from the previous case would narrow the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(page->user_combo(), c.user);
        choose(page->entity_combo(), c.entity);
        page->action_edit()->setText(c.action);
        page->from_check()->setChecked(!c.from.isEmpty());
        // An empty date leaves the old one in the widget, with its box unticked. After the case
        // from 2024-04-15, the next case still expects March rows, so an unticked date must have
        // no effect.
        if (!c.from.isEmpty())
            page->from_date()->setDate(QDate::fromString(c.from, Qt::ISODate));
        page->to_check()->setChecked(!c.to.isEmpty());
        if (!c.to.isEmpty())
            page->to_date()->setDate(QDate::fromString(c.to, Qt::ISODate));
        EXPECT_EQ(column(page, AuditLogPage::COL_ACTION), c.actions);
        EXPECT_EQ(page->summary_label()->text(), QStringLiteral("%1 entries shown").arg(c.actions.size()));
    }
}

TEST_F(AuditLogPageTest, TimesAndDayFiltersAreLocal)
{
    // POSIX zone strings count westward, so "-5:30" means five and a half hours ahead of UTC. The
    // zone must be in force before the page formats any time.
    const ScopedTimeZone india("IST-5:30");
    // 23:00 UTC on the 14th is 04:30 on the 15th in India.
    const qint64 late = entry(chair, QStringLiteral("add_flat"), QStringLiteral("flat"), 1, QStringLiteral("A-1"),
                              QStringLiteral("2024-04-14 23:00:00"));
    // This one is 15:30 on the 14th in India, so the two entries share a UTC day but fall on
    // different local days.
    entry(chair, QStringLiteral("update_flat"), QStringLiteral("flat"), 1, QStringLiteral("A-1"),
          QStringLiteral("2024-04-14 10:00:00"));
    AuditLogPage* page = make_page();
    const int row = row_of_action(page, QStringLiteral("add_flat"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(held_text(page->table(), row, AuditLogPage::COL_WHEN), QStringLiteral("2024-04-15 04:30:00"));
    // The dialog is built straight from the service record, to show that it converts times just as
    // the list does.
    AuditDetailDialog d(*AuditLogService(test_session(*db, company)).detail(late));
    EXPECT_TRUE(d.header_label()->text().endsWith(QStringLiteral("2024-04-15 04:30:00")));

    // The local 15th begins at 18:30 UTC on the 14th. The 23:00 entry lies after that and stays,
    // while the 10:00 entry lies before it and goes.
    page->from_check()->setChecked(true);
    page->from_date()->setDate(QDate(2024, 4, 15));
    EXPECT_EQ(column(page, AuditLogPage::COL_ACTION), QStringList({"add_flat"}));
    // The lower limit is removed first; a range from the 15th to the 14th would match nothing.
    page->from_check()->setChecked(false);
    page->to_check()->setChecked(true);
    page->to_date()->setDate(QDate(2024, 4, 14));
    EXPECT_EQ(column(page, AuditLogPage::COL_ACTION), QStringList({"update_flat"}));
}

// Unlike the filters above, this search hides rows already in the table and leaves the loaded set
// alone. "IYER" occurs only in a summary, as "R. Iyer", so the search ignores case and looks
// beyond the action column.
TEST_F(AuditLogPageTest, QuickFilterSearchesTheLoadedRowsAndHoldsAcrossReloads)
{
    seed();
    AuditLogPage* page = make_page();
    page->filter_edit()->setText(QStringLiteral("IYER"));
    EXPECT_EQ(column(page, AuditLogPage::COL_ACTION, true), QStringList({"add_owner"}));
    // The count is of loaded rows, hidden ones included.
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("7 entries shown"));
    // New rows arrive here while the search text stays in place, so the filter has to be applied
    // to them again.
    page->reload_button()->click();
    EXPECT_EQ(column(page, AuditLogPage::COL_ACTION, true), QStringList({"add_owner"}));
    page->filter_edit()->setText(QStringLiteral("accounts2"));
    EXPECT_EQ(column(page, AuditLogPage::COL_ACTION, true), QStringList({"disable_user", "add_user"}));
    page->filter_edit()->clear();
    EXPECT_EQ(column(page, AuditLogPage::COL_ACTION, true).size(), 7);
}

TEST_F(AuditLogPageTest, ASortByUserSurvivesAReload)
{
    seed();
    AuditLogPage* page = make_page();
    // Newest first, the users run chair, sec, dash, chair, sec, chair, chair. That is not in
    // sorted order, so losing the sort on reload would make the comparison fail.
    page->table()->horizontalHeader()->setSortIndicator(AuditLogPage::COL_USER, Qt::AscendingOrder);
    page->reload_button()->click();
    QStringList users = column(page, AuditLogPage::COL_USER);
    QStringList sorted = users;
    // Plain string comparison goes by character code, which puts the dash of the entry without a
    // user after "chair" and "sec".
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(users, sorted);
    EXPECT_EQ(users.size(), 7);
}

// The list is the kit's record table (cells worked out for the rows in
// view); every cell of a row carries its entry, whatever the sort.
TEST_F(AuditLogPageTest, TheListIsARecordTableWhoseRowsKeepTheirEntryWhenSorted)
{
    seed();
    AuditLogPage* page = make_page();
    // The cast checks the actual table class; the assertion stops the test before a null pointer
    // is used.
    const auto* records = qobject_cast<const record_table::RecordTable*>(page->table());
    ASSERT_NE(records, nullptr);
    // Sorting by action moves the billing run from row 2 to row 3, behind the three "add" actions.
    // The row is therefore looked up after the sort, and its first and last columns must both
    // still carry the billing id.
    page->table()->sortByColumn(AuditLogPage::COL_ACTION, Qt::AscendingOrder);
    const int b = row_of_action(page, QStringLiteral("auto_billing_run"));
    ASSERT_GE(b, 0);
    for (const int col : {int(AuditLogPage::COL_WHEN), int(AuditLogPage::COL_SUMMARY)})
        EXPECT_EQ(cell_data(records, b, col, Qt::UserRole).toLongLong(), billing) << col;
}

TEST_F(AuditLogPageTest, TheLoadIsCappedAtAThousand)
{
    // With 999 entries all are shown and no notice appears. For 1000, five extra are written, so
    // 1005 exist, 1000 are loaded and the label gains the notice.
    for (const int n : {999, 1000}) {
        SCOPED_TRACE(n);
        // Both rounds share one database, so the first round's entries must go before the second
        // is counted.
        db->execute(QStringLiteral("DELETE FROM rwa_audit_log"));
        QVector<QVariantList> rows;
        for (int i = 0; i < n + (n == 1000 ? 5 : 0); ++i)
            rows.append({company, QStringLiteral("add_flat")});
        db->executemany(QStringLiteral("INSERT INTO rwa_audit_log(company_id, action) VALUES (?, ?)"), rows);
        db->commit();
        AuditLogPage* page = make_page();
        EXPECT_EQ(held_rows(page->table()), n);
        const QString notice = QStringLiteral("  (capped at 1000 \u2014 narrow filters for older history)");
        EXPECT_EQ(page->summary_label()->text(),
                  QStringLiteral("%1 entries shown").arg(n) + (n == 1000 ? notice : QString()));
        // The host outlives the loop, so the page is removed before another is built in it.
        delete page;
    }
}

// ------------------------------------------------------------------- details

TEST_F(AuditLogPageTest, DoubleClickOpensTheEntryWithItsSnapshots)
{
    seed();
    AuditLogPage* page = make_page();
    const int r = row_of_action(page, QStringLiteral("update_flat"));
    ASSERT_GE(r, 0);
    // The script is installed before the click because the dialog is modal and the click does not
    // return until it closes. The handler copies the texts out while the dialog exists and then
    // presses Close to let the test continue.
    ModalScript modals;
    QString header, entity, before, after, title;
    modals.on_dialog([&](QWidget* w) {
        auto* d = qobject_cast<AuditDetailDialog*>(w);
        // Inside the lambda this leaves only the handler, not the test.
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        header = d->header_label()->text();
        entity = d->entity_label()->text();
        before = d->before_edit()->toPlainText();
        after = d->after_edit()->toPlainText();
        d->close_button()->click();
    });
    // The cell's rectangle is in viewport coordinates, so the mouse events go to the viewport and
    // not to the table itself.
    const QRect cell = page->table()->visualRect(page->table()->model()->index(r, AuditLogPage::COL_SUMMARY));
    QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(page->table()->viewport(), Qt::LeftButton, {}, cell.center());

    EXPECT_EQ(title, QStringLiteral("Audit log \u2014 details"));
    EXPECT_EQ(header, QStringLiteral("<b>update_flat</b>  \u00B7  chair  \u00B7  2024-03-05 11:00:00"));
    EXPECT_EQ(entity, QStringLiteral("Entity: <b>flat</b>  \u00B7  ID: <b>1</b>  \u00B7  Summary: A-101"));
    // Keys keep the order in which they were stored, "flat_no" before "area", and 1200.0 keeps its
    // decimal part. The Hindi note must appear as letters and not as escape codes.
    EXPECT_EQ(before, QStringLiteral("{\n  \"flat_no\": \"A-101\",\n  \"area\": 1200.0\n}"));
    EXPECT_EQ(after, QStringLiteral("{\n  \"flat_no\": \"A-101\",\n  \"area\": 1250.5,\n  \"note\": \"कोने वाला\"\n}"));
}

TEST_F(AuditLogPageTest, AnEntryWithoutUserIdOrSnapshots)
{
    seed();
    const AuditEntry rec = *AuditLogService(test_session(*db, company)).detail(billing);
    AuditDetailDialog d(rec);
    // With no user, the dialog leaves a gap between the two dots where the list shows a dash. A
    // missing id is treated the other way round: a dash here, an empty cell in the list.
    EXPECT_EQ(d.header_label()->text(), QStringLiteral("<b>auto_billing_run</b>  \u00B7    \u00B7  2024-04-15 00:00:00"));
    EXPECT_TRUE(d.entity_label()->text().contains(QStringLiteral("ID: <b>\u2014</b>")));
    EXPECT_EQ(d.before_edit()->toPlainText(), QStringLiteral("(none)"));
    EXPECT_EQ(d.after_edit()->toPlainText(), QStringLiteral("(none)"));
    EXPECT_TRUE(d.before_edit()->isReadOnly());
}

TEST_F(AuditLogPageTest, DetailsWithoutARowAsksForOne)
{
    seed();
    AuditLogPage* page = make_page();
    // An index of -1, -1 is invalid, and setting it clears the current row, so the button has
    // nothing to open.
    page->table()->setCurrentIndex(page->table()->model()->index(-1, -1));
    ModalScript modals;
    page->details_button()->click();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().title, QStringLiteral("Pick a row"));
    EXPECT_EQ(modals.messages().first().text, QStringLiteral("Select a row, then click Details."));
    EXPECT_TRUE(modals.dialogs().isEmpty());
}

// Needs no database or page, as the function turns stored text straight into display text.
TEST(PrettySnapshot, LaysOutStoredJsonInItsOwnOrder)
{
    struct Case {
        std::optional<QString> in;
        QString out;
    };
    // No value and an empty string both give "(none)", and text that is not JSON comes back
    // unchanged. Keys stay in stored order, "z" before "a", and empty objects and arrays stay on
    // one line. Braces, commas and colons inside a string must not cause line breaks. Unicode
    // escapes turn into letters, but escaped quotes and newlines stay escaped.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("(none)")},
        {QString(), QStringLiteral("(none)")},
        {QStringLiteral("not json {"), QStringLiteral("not json {")},
        {QStringLiteral("{\"_unserialisable\": true}"), QStringLiteral("{\n  \"_unserialisable\": true\n}")},
        {QStringLiteral("{\"z\": 1, \"a\": [1, {\"k\": null}], \"e\": {}, \"l\": []}"),
         QStringLiteral("{\n  \"z\": 1,\n  \"a\": [\n    1,\n    {\n      \"k\": null\n    }\n  ],\n  \"e\": {},\n"
                        "  \"l\": []\n}")},
        {QStringLiteral("{\"s\": \"a, b: {c}\", \"q\": \"say \\\"hi\\\"\\n\"}"),
         QStringLiteral("{\n  \"s\": \"a, b: {c}\",\n  \"q\": \"say \\\"hi\\\"\\n\"\n}")},
        {QStringLiteral("{\"name\": \"\\u00e9t\\u00e9 \\u0915\"}"), QStringLiteral("{\n  \"name\": \"été क\"\n}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(pretty_snapshot(c.in), c.out);
    }
}

// --------------------------------------------------------------- permissions

TEST_F(AuditLogPageTest, AUserWithoutViewAuditSeesNoEntries)
{
    // Entries are seeded first, so an empty table can only come from the refusal and not from an
    // empty log.
    seed();
    // The page takes its acting user from the host, so the swap has to happen before the page is
    // made.
    host = host_as(QLatin1String(auth::ROLE_TREASURER));
    AuditLogPage* page = make_page();
    EXPECT_EQ(held_rows(page->table()), 0);
    EXPECT_EQ(page->summary_label()->text(), QStringLiteral("You do not have permission to view the audit log."));
    ModalScript modals;
    // No row is selected here, yet the expected message is about permission, so that check must
    // come before the one that asks for a row.
    page->on_details();
    ASSERT_EQ(modals.messages().size(), 1);
    EXPECT_EQ(modals.messages().first().text, QStringLiteral("You do not have permission to view the audit log."));
}

// ----------------------------------------------------------------- rendering

TEST_F(AuditLogPageTest, RendersInLightAndDark)
{
    seed();
    // Pictures are saved only when this variable names a folder. Otherwise the test still draws
    // everything, but checks only that the page image is not null.
    const QString shots = qEnvironmentVariable("ACCTARSK_SHOTS_DIR");
    for (const char* mode : {"light", "dark"}) {
        // The mode is set before the stylesheet is fetched, so that the sheet matches the theme
        // being drawn.
        rwa_theme::set_theme_mode(QLatin1String(mode));
        qApp->setStyleSheet(rwa_theme::get_stylesheet());
        AuditLogPage* page = make_page();
        page->show();
        // Lets pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        const QImage img = page->grab().toImage();
        EXPECT_FALSE(img.isNull());
        if (!shots.isEmpty())
            img.save(shots + QStringLiteral("/audit_log_page_%1.png").arg(QLatin1String(mode)));

        {
            // The dialog lives on the stack but has the page as its parent. The inner block
            // destroys it before the page is deleted; otherwise the page would try to delete a
            // stack object.
            AuditDetailDialog d(*AuditLogService(test_session(*db, company)).detail(flat_update), page);
            d.show();
            QApplication::processEvents();
            if (!shots.isEmpty())
                d.grab().save(shots + QStringLiteral("/audit_detail_%1.png").arg(QLatin1String(mode)));
        }
        delete page;
    }
    // The stylesheet belongs to the whole application, so it is cleared to keep it out of tests
    // that run later in the same process.
    qApp->setStyleSheet(QString());
}

} // namespace
