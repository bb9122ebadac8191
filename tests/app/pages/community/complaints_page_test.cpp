// The complaints screen and its form offscreen on a real company file,
// portal tickets with their own codes included.

#include "app/pages/community/complaint_dialog.h"
#include "app/pages/community/complaints_page.h"
#include "app/services/users/audit.h"
#include "app/pages/common/record_list.h"
#include "tests/app/pages/permission_matrix.h"
#include "ui/kit/bento_widgets.h"
#include "tests/app/acting_users.h"
#include "tests/support/widget_test.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace pagetest;

namespace {

// Drives the complaints page and ComplaintDialog, then reads the results back through the
// services. Records are seeded as a test admin, while the page works as the user of the host
// window, so a test can vary the page's role without losing its own right to write. Tickets are
// seeded before open_page so that the page has them on its first load. A form is either opened by
// the page and steered by a ModalScript handler queued beforehand, or built directly and saved
// without being shown.
class ComplaintsPageTest : public SocietyPageTest {
protected:
    // A new service on the shared database per call, so a read made after a page action sees what
    // was stored and not something held from before.
    ComplaintsService svc() const { return ComplaintsService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // A form opened outside the page, for a user who may change complaints.
    static RecordRules rules()
    {
        return society_rules(test_admin_actor(), auth::EDIT_COMPLAINTS, QStringLiteral("complaint"));
    }
    FlatsService flats() const { return FlatsService(test_session(*db, company)).acting_for(test_admin_actor()); }
    OwnersService owners() const { return OwnersService(test_session(*db, company)).acting_for(test_admin_actor()); }
    // Adds an open ticket and returns its id. Another status takes a second step through
    // set_status, because this helper sets only title and priority.
    qint64 ticket(const QString& title, const QString& priority = QStringLiteral("NORMAL")) const
    {
        ComplaintFields f;
        f.title = title;
        f.priority = priority;
        return svc().add(f);
    }
    // Fills in the status alone; the other fields of the edit stay unset and the ticket keeps its
    // title and priority.
    void set_status(qint64 id, const char* status) const
    {
        ComplaintEdit e;
        e.status = QLatin1String(status);
        svc().update(id, e);
    }
    // The host comes first because it supplies both the acting user and the page's parent. The
    // page belongs to the host, so the returned pointer is good only until host is replaced or
    // destroyed.
    ComplaintsPage* open_page(const QString& role = QLatin1String(auth::ROLE_SECRETARY))
    {
        host = host_as(role);
        auto* page = new ComplaintsPage(test_session(*db, company, host_actor(host.get())), host.get());
        page->resize(1100, 700);
        show_and_wait(host.get());
        return page;
    }
    QList<AuditEntry> audit() const { return AuditLogService(test_session(*db, company)).list(); }

    std::unique_ptr<TestSessionHost> host;
};

TEST_F(ComplaintsPageTest, OpenAndUrgentFirstTilesAndStatusFilter)
{
    // Seeded in nearly the reverse of the expected order, so insertion order can't pass for
    // sorting.
    const qint64 done = ticket(QStringLiteral("Fixed lift"), QStringLiteral("URGENT"));
    set_status(done, "RESOLVED");
    const qint64 busy = ticket(QStringLiteral("Busy urgent"), QStringLiteral("URGENT"));
    set_status(busy, "IN_PROGRESS");
    ticket(QStringLiteral("Open low"), QStringLiteral("LOW"));
    ticket(QStringLiteral("Open urgent"), QStringLiteral("URGENT"));
    ComplaintsPage* page = open_page();
    auto* t = page->table();
    ASSERT_EQ(held_rows(t), 4);
    QStringList order;
    for (int r = 0; r < held_rows(t); ++r)
        order << held_text(t, r, ComplaintsPage::COL_TITLE);
    // Status outranks priority: "Open low" comes before "Busy urgent", and the resolved ticket is
    // last although it is urgent. Priority only decides within one status.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Open urgent"), QStringLiteral("Open low"),
                                  QStringLiteral("Busy urgent"), QStringLiteral("Fixed lift")}));
    EXPECT_EQ(held_text(t, 2, ComplaintsPage::COL_STATUS), QStringLiteral("In Progress"));
    ASSERT_EQ(page->tiles().size(), 4);
    // Counts the two tickets still OPEN; the one in progress is not among them.
    EXPECT_EQ(page->tiles()[0]->value_text(), QStringLiteral("2"));
    EXPECT_EQ(page->tiles()[2]->value_text(), QStringLiteral("2")); // urgent open or in progress only
    EXPECT_EQ(page->tiles()[3]->value_text(), QStringLiteral("1"));
    EXPECT_TRUE(page->counters_label()->text().contains(QStringLiteral("2 URGENT")));

    page->status_filter()->setCurrentIndex(3); // Resolved
    EXPECT_EQ(held_rows(t), 1);
    // The filter leaves one resolved row in the table, yet this tile still counts the two open
    // tickets, so it isn't computed from the rows shown.
    EXPECT_EQ(page->tiles()[0]->value_text(), QStringLiteral("2"));
}

TEST_F(ComplaintsPageTest, APortalTicketKeepsItsCodesAndInactiveLinksThroughAnEdit)
{
    const qint64 flat = flats().add_flat(QStringLiteral("C-7"), {});
    OwnerFields of;
    of.name = QStringLiteral("Ravi");
    const qint64 raiser = owners().add_owner(of);
    Transaction tx(*db);
    // Written by SQL to stand for a ticket that didn't come through this form, with its own
    // category, priority and status codes and a description padded with spaces.
    const qint64 id = tx.execute(QStringLiteral("INSERT INTO rwa_complaints (company_id, flat_id, raised_by_owner, "
                                                "category, title, description, priority, status, cloud_id) "
                                                "VALUES (?,?,?,'LIFT','Lift stuck','  stuck on 3  ','P1','ACK',77)"),
                                 {company, flat, raiser})
                          .lastrowid();
    tx.commit();
    // Deactivated after the insert, so the ticket points at a flat and an owner that are no longer
    // active.
    flats().deactivate_flat(flat);
    owners().deactivate_owner(raiser);

    ComplaintDialog d(svc(), flats(), owners(), rules(), id);
    // A stored code or link outside the usual choices has to appear in its combo. If the combo
    // fell back to another entry, saving would overwrite the ticket with it.
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("category"))->currentText(), QStringLiteral("LIFT"));
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("priority"))->currentText(), QStringLiteral("P1"));
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("status"))->currentText(), QStringLiteral("ACK"));
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("flat_id"))->currentText(), QStringLiteral("C-7  (inactive)"));
    EXPECT_EQ(d.field<QComboBox>(QStringLiteral("raised_by_owner"))->currentText(), QStringLiteral("Ravi  (inactive)"));
    // One unrelated field is changed, so the save is a real edit and the values below must survive
    // it.
    d.field<QLineEdit>(QStringLiteral("assigned_to"))->setText(QStringLiteral("Otis"));
    d.save();
    const ComplaintRecord r = *svc().get(id);
    EXPECT_EQ(r.category, QStringLiteral("LIFT"));
    EXPECT_EQ(r.priority, QStringLiteral("P1"));
    EXPECT_EQ(r.status, QStringLiteral("ACK"));
    EXPECT_EQ(r.flat_id, flat);
    EXPECT_EQ(r.raised_by_owner, raiser);
    // The padding is still there: an untouched description is not trimmed on save.
    EXPECT_EQ(r.description, QStringLiteral("  stuck on 3  "));
    EXPECT_EQ(r.assigned_to, QStringLiteral("Otis"));
}

TEST_F(ComplaintsPageTest, ANewTicketHidesStatusAndAuditsEachStep)
{
    ComplaintsPage* page = open_page();
    ModalScript modals;
    // Queued before on_add(), which doesn't return until the form is done.
    modals.on_dialog([](QWidget* w) {
        auto* d = qobject_cast<ComplaintDialog*>(w);
        // isVisibleTo(d) tells whether the field is hidden within the form, whatever the state of
        // the form itself. The second dialog below is never shown, where isVisible() would be
        // false for a field that isn't hidden.
        EXPECT_FALSE(d->field<QComboBox>(QStringLiteral("status"))->isVisibleTo(d));
        EXPECT_FALSE(d->field<QPlainTextEdit>(QStringLiteral("resolution_notes"))->isVisibleTo(d));
        d->field<QLineEdit>(QStringLiteral("title"))->setText(QStringLiteral(" Seepage "));
        d->save();
    });
    page->on_add();
    ASSERT_EQ(svc().list().size(), 1);
    const qint64 id = svc().list()[0].id;
    EXPECT_EQ(svc().list()[0].status, QStringLiteral("OPEN"));

    // Same form with an id: now it edits a stored ticket, and the status field appears.
    ComplaintDialog edit(svc(), flats(), owners(), page->rules(), id, page);
    EXPECT_TRUE(edit.field<QComboBox>(QStringLiteral("status"))->isVisibleTo(&edit));
    edit.field<QComboBox>(QStringLiteral("status"))->setCurrentIndex(2); // Resolved
    edit.save();
    EXPECT_EQ(svc().get(id)->status, QStringLiteral("RESOLVED"));

    // on_delete() works on the current row; the new ticket is the only one, so row 0 is it.
    page->table()->setCurrentIndex(page->table()->model()->index(0, 0));
    // The answer must be waiting before the question is asked.
    modals.answer(QMessageBox::Yes);
    page->on_delete();
    EXPECT_TRUE(svc().list().isEmpty());
    QStringList actions;
    for (const AuditEntry& e : audit())
        actions << e.action;
    // Looks for the two actions anywhere in the log, so the edit in between may add entries of its
    // own.
    EXPECT_TRUE(actions.contains(QStringLiteral("add_complaint")));
    EXPECT_TRUE(actions.contains(QStringLiteral("delete_complaint")));
}

} // namespace
