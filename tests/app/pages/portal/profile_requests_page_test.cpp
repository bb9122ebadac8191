// The profile requests page offscreen: the table beside the register, the
// approve and reject questions, refusals, the filter and the tiles.

#include "app/pages/portal/profile_requests_page.h"
#include "app/services/users/auth.h"
#include "app/pages/common/theme.h"
#include "tests/app/pages/register_test_support.h"
#include "ui/kit/bento_widgets.h"
#include "tests/app/pages/page_actor.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// What a box said, and whether it was plain text.
struct Seen {
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

void answer(Seen* seen, QMessageBox::StandardButton button)
{
    when_modal<QMessageBox>([seen, button](QMessageBox* box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->format = box->textFormat();
        box->done(button);
    });
}

// Answers two boxes in a row: the question, then what followed it.
void answer_then(Seen* first, QMessageBox::StandardButton b1, Seen* second, QMessageBox::StandardButton b2)
{
    when_modal<QMessageBox>([=](QMessageBox* box) {
        first->shown = true;
        first->title = box->windowTitle();
        first->text = box->text();
        first->format = box->textFormat();
        answer(second, b2);
        box->done(b1);
    });
}

QString colour(const char* key) { return rwa_theme::THEME().value(QString::fromLatin1(key)); }

} // namespace

class ProfileRequestsPageTest : public RegisterPageTest {
protected:
    void TearDown() override { host.reset(); }
    qint64 request(std::optional<qint64> owner, const QString& name, const QString& phone, const QString& email,
                   const QVariant& requested_at = QVariant(), const QString& status = QStringLiteral("PENDING"))
    {
        Transaction tx(*db);
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO rwa_profile_change_requests (company_id, cloud_id, "
                                                    "owner_id, name, primary_phone, email, status, requested_at) "
                                                    "VALUES (?,?,?,?,?,?,?,?)"),
                                     {cid, ++cloud, owner ? QVariant(*owner) : QVariant(), name, phone, email, status,
                                      requested_at})
                              .lastrowid();
        tx.commit();
        return id;
    }
    ProfileRequestsPage* open(const QString& role = QString::fromLatin1(auth::ROLE_SECRETARY))
    {
        add_host_user(role);
        host = std::make_unique<TestHost>(*db, cid, role);
        auto* layout = new QVBoxLayout(host.get());
        page = new ProfileRequestsPage(test_session(*db, cid, acting_user_of(host.get())), host.get());
        layout->addWidget(page);
        show_and_wait(host.get());
        return page;
    }
    int row_of(qint64 id) const
    {
        for (int r = 0; r < shown_rows(page->table); ++r)
            if (cell_data(page->table, r, 0, Qt::UserRole).toLongLong() == id)
                return r;
        return -1;
    }
    void select(qint64 id) { page->table->setCurrentIndex(page->table->model()->index(row_of(id), 1)); }
    void exec_reject(qint64 id) const
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_profile_change_requests SET status='REJECTED' WHERE id=?"), {id});
        tx.commit();
    }
    QString status_of(qint64 id) const
    {
        return db->execute(QStringLiteral("SELECT status FROM rwa_profile_change_requests WHERE id=?"), {id})
            .scalar()
            .toString();
    }

    std::unique_ptr<TestHost> host;
    ProfileRequestsPage* page = nullptr;
    qint64 cloud = 100;
};

TEST_F(ProfileRequestsPageTest, ApproveAsksWithTheChangesAndWritesTheMember)
{
    const qint64 m = person(QStringLiteral("Ravi"), QStringLiteral("9810000001"));
    const qint64 linked =
        request(m, QStringLiteral("Ravi Kumar"), QStringLiteral("9810000001"), QStringLiteral("ravi@new.in"),
                QStringLiteral("2025-03-04T10:20:30"));
    const qint64 unlinked = request(std::nullopt, QStringLiteral("Who"), QString(), QString(),
                                    QStringLiteral("2025-03-05 08:00:00"));
    open();
    ASSERT_EQ(held_rows(page->table), 2);
    EXPECT_EQ(column_texts(page->table, 0), QStringList({"2025-03-05", "2025-03-04"}));
    const int who = row_of(unlinked);
    EXPECT_EQ(cell_text(page->table, who, 1), QStringLiteral("(unmatched member)"));
    EXPECT_EQ(cell_colour(page->table, who, 1), QColor(colour("danger")));
    const int r = row_of(linked);
    EXPECT_EQ(cell_text(page->table, r, 1), QStringLiteral("Ravi"));
    EXPECT_EQ(cell_colour(page->table, r, 2), QColor(colour("accent")));
    EXPECT_EQ(cell_data(page->table, r, 2, Qt::ToolTipRole).toString(), QStringLiteral("Current: Ravi"));
    EXPECT_EQ(cell_data(page->table, r, 3, Qt::ToolTipRole).toString(), QString()); // unchanged phone
    EXPECT_EQ(cell_data(page->table, r, 4, Qt::ToolTipRole).toString(), QStringLiteral("Current: (blank)"));
    EXPECT_EQ(cell_text(page->table, r, 5), QStringLiteral("Pending"));
    EXPECT_EQ(page->counters->text(), QStringLiteral("<span style='color:%1;'><b>2</b> awaiting review</span>")
                                          .arg(colour("warning")));

    // Sorted by name the ids still travel with their rows.
    page->table->sortByColumn(2, Qt::DescendingOrder);
    select(linked);
    QSignalSpy counts(page, &ProfileRequestsPage::pending_count_changed);
    Seen seen;
    answer(&seen, QMessageBox::Yes);
    page->approve_btn->click();
    EXPECT_EQ(seen.title, QStringLiteral("Approve profile change"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, QStringLiteral("Apply this change to Ravi's record?\n\n"
                                        "  \u2022 Name:  Ravi  \u2192  Ravi Kumar\n"
                                        "  \u2022 Email: (blank)  \u2192  ravi@new.in\n\n"
                                        "Directory-sharing preferences are updated on the portal at the next sync."));
    EXPECT_EQ(owner_column(m, "name").toString(), QStringLiteral("Ravi Kumar"));
    EXPECT_EQ(owner_column(m, "email").toString(), QStringLiteral("ravi@new.in"));
    EXPECT_EQ(status_of(linked), QStringLiteral("APPLIED"));
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.first().first().toInt(), 1);
    EXPECT_EQ(held_rows(page->table), 1);
    ASSERT_FALSE(audit().isEmpty());
    EXPECT_EQ(audit().first().action, QStringLiteral("approve_profile_request"));
    EXPECT_EQ(audit().first().entity_id, linked);

    // The unlinked one: refused on the page, rejected fine.
    select(unlinked);
    answer(&seen, QMessageBox::Ok);
    page->approve_btn->click();
    EXPECT_EQ(seen.title, QStringLiteral("Member not linked"));
    EXPECT_EQ(status_of(unlinked), QStringLiteral("PENDING"));
    answer(&seen, QMessageBox::Yes);
    page->reject_btn->click();
    EXPECT_EQ(seen.text, QStringLiteral("Reject this resident's request? The member register stays unchanged."));
    EXPECT_EQ(status_of(unlinked), QStringLiteral("REJECTED"));
    ASSERT_EQ(audit().size(), 2);
    EXPECT_EQ(audit().first().action, QStringLiteral("reject_profile_request"));
    EXPECT_EQ(page->counters->text(), QStringLiteral("No requests awaiting review."));
}

TEST_F(ProfileRequestsPageTest, RefusalsKeepTheTableAndTheRows)
{
    const qint64 m = person(QStringLiteral("<b>Asha</b>"), QStringLiteral("9810000002"));
    const qint64 blank = request(m, QStringLiteral("   "), QStringLiteral("9810000002"), QString());
    const qint64 same = request(m, QStringLiteral("<b>Asha</b>"), QStringLiteral("9810000002"), QString());
    open();

    Seen seen;
    answer(&seen, QMessageBox::Ok);
    page->approve_btn->click(); // nothing selected
    EXPECT_EQ(seen.title, QStringLiteral("No request selected"));
    EXPECT_EQ(seen.text, QStringLiteral("Pick a pending request first, then click Approve."));

    select(blank);
    Seen question;
    answer_then(&question, QMessageBox::Yes, &seen, QMessageBox::Ok);
    page->approve_btn->click();
    EXPECT_EQ(question.title, QStringLiteral("Approve profile change"));
    EXPECT_EQ(seen.title, QStringLiteral("Cannot approve"));
    EXPECT_EQ(seen.text, QStringLiteral("The requested name is empty."));
    EXPECT_EQ(owner_column(m, "name").toString(), QStringLiteral("<b>Asha</b>"));
    EXPECT_EQ(status_of(blank), QStringLiteral("PENDING"));

    select(same);
    answer(&seen, QMessageBox::No);
    page->approve_btn->click();
    EXPECT_TRUE(seen.text.contains(QStringLiteral("\n  \u2022 (no field differs)\n")));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Apply this change to <b>Asha</b>'s record?")));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(status_of(same), QStringLiteral("PENDING"));

    // Decided elsewhere after the table was filled.
    exec_reject(same);
    answer(&seen, QMessageBox::Ok);
    page->reject_btn->click();
    EXPECT_EQ(seen.title, QStringLiteral("No request selected"));
    EXPECT_EQ(seen.text, QStringLiteral("Pick a pending request first, then click Reject."));
    EXPECT_EQ(held_rows(page->table), 2);
}

TEST_F(ProfileRequestsPageTest, StatusFilterTilesAndTextFilter)
{
    const qint64 m = person(QStringLiteral("Asha"));
    request(m, QStringLiteral("Asha Rao"), QString(), QString(), QStringLiteral("2025-01-01"));
    request(m, QStringLiteral("Asha R"), QString(), QString(), QStringLiteral("2025-01-02"), QStringLiteral("APPLIED"));
    request(m, QStringLiteral("A Rao"), QString(), QString(), QStringLiteral("2025-01-03"), QStringLiteral("APPLIED"));
    open();
    EXPECT_EQ(page->kpi_pending->value_text(), QStringLiteral("1"));
    EXPECT_EQ(page->kpi_total->delta_text(), QStringLiteral("filter: PENDING"));
    EXPECT_TRUE(page->approve_btn->isEnabled());

    page->filter_edit->setText(QStringLiteral("asha r"));
    page->status_filter->setCurrentIndex(1);
    EXPECT_FALSE(page->approve_btn->isEnabled());
    EXPECT_FALSE(page->reject_btn->isEnabled());
    EXPECT_EQ(page->kpi_approved->value_text(), QStringLiteral("2"));
    EXPECT_EQ(page->kpi_total->value_text(), QStringLiteral("2"));
    EXPECT_EQ(page->kpi_rejected->value_text(), QStringLiteral("0"));
    EXPECT_EQ(page->kpi_pending->value_text(), QStringLiteral("1"));
    EXPECT_EQ(page->kpi_total->delta_text(), QStringLiteral("filter: APPLIED"));
    // The typed filter stays in force after the reload.
    EXPECT_EQ(column_texts(page->table, 2, true), QStringList({"Asha R"}));
    EXPECT_EQ(cell_colour(page->table, 0, 5), QColor(colour("success")));

    page->status_filter->setCurrentIndex(2);
    EXPECT_EQ(held_rows(page->table), 0);
    EXPECT_EQ(page->kpi_total->value_text(), QStringLiteral("0"));
}

TEST_F(ProfileRequestsPageTest, WithoutEditMembersTheDecisionsAreOff)
{
    request(person(QStringLiteral("Asha")), QStringLiteral("Asha Rao"), QString(), QString());
    open(QString::fromLatin1(auth::ROLE_AUDITOR));
    EXPECT_FALSE(page->approve_btn->isEnabled());
    EXPECT_FALSE(page->reject_btn->isEnabled());
    EXPECT_EQ(held_rows(page->table), 1);
}
