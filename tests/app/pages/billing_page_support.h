#pragma once
// The Billing page on a seeded society: three flats with owners and
// companion ledgers, the voucher engine of the signed-in user, a page inside
// a stand-in society window of a chosen role, and helpers to wait for a run
// and to answer the boxes it shows.

#include "app/pages/billing/auto_billing_page.h"
#include "app/pages/billing/bill_members_tab.h"
#include "app/pages/billing/billing_schedule_tab.h"
#include "app/pages/billing/catch_up_dialog.h"
#include "app/pages/billing/invoice_templates_tab.h"
#include "app/pages/dues/late_fees_tab.h"
#include "app/pages/billing/named_template_dialog.h"
#include "app/pages/billing/per_flat_rates_tab.h"
#include "app/pages/billing/run_history_tab.h"
#include "app/services/dues/auto_billing_service.h"
#include "core/country/country.h"
#include "core/books/voucher_engine.h"
#include "tests/app/pages/register_test_support.h"
#include "tests/support/eventually.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include "ui/kit/smart_date_edit.h"
#include "tests/app/pages/page_actor.h"
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

class BillingPageTest : public RegisterPageTest {
protected:
    void SetUp() override
    {
        RegisterPageTest::SetUp();
        country::set_active(QStringLiteral("IN"));
        a1 = add_flat(QStringLiteral("A-1"));
        a2 = add_flat(QStringLiteral("A-2"));
        b1 = add_flat(QStringLiteral("B-1"));
        link(a1, person(QStringLiteral("Asha Rao")));
        link(a2, person(QStringLiteral("Ravi Kumar")));
        link(b1, person(QStringLiteral("Meera Iyer")));
        tree_ = std::make_unique<AccountTree>(*db, cid);
        // The stand-in window's user, so audit entries can name it.
        Transaction tx(*db);
        tx.execute(QStringLiteral("INSERT INTO rwa_users(id, company_id, username, password_hash, role) "
                                  "VALUES (1, ?, 'tester', 'x', 'treasurer')"),
                   {cid});
        tx.commit();
    }
    void TearDown() override
    {
        page = nullptr;
        hosts.clear();
        RegisterPageTest::TearDown();
    }

    AutoBillingService svc() const { return AutoBillingService({*db, cid}); }
    Actor manager() const
    {
        return Actor{1, QStringLiteral("manager"),
                     {QStringLiteral("edit_accounts"), QStringLiteral("manage_billing")}};
    }
    void schedule(const ScheduleItems& items) const { svc().acting_for(manager()).save_schedule(items); }
    // A monthly schedule of a fixed amount, on from `anchor`.
    void monthly(double amount, const QString& anchor, const QString& basis = QStringLiteral("ACCRUAL")) const
    {
        schedule({{QStringLiteral("enabled"), true},
                  {QStringLiteral("default_amount"), amount},
                  {QStringLiteral("anchor_period"), anchor},
                  {QStringLiteral("billing_basis"), basis}});
    }
    // The period `back` months before this month.
    static QString months_ago(int back) { return QDate::currentDate().addMonths(-back).toString("yyyy-MM"); }
    void drop_ledger(qint64 flat) const
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_flats SET ledger_id = NULL WHERE id = ?"), {flat});
        tx.commit();
    }
    void set_built_up_area(qint64 flat, double sqft) const
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_flats SET built_up_area_sqft = ? WHERE id = ?"), {sqft, flat});
        tx.commit();
    }

    // The page inside a signed-in window of that role, shown.
    AutoBillingPage* make_page(const QString& role = QStringLiteral("treasurer"), bool with_engine = true)
    {
        auto h = host(role);
        CompanySession session = test_session(*db, cid, acting_user_of(h.get()));
        if (!with_engine)
            session.engine.reset();
        auto* layout = new QVBoxLayout(h.get());
        page = new AutoBillingPage(session, h.get());
        layout->addWidget(page);
        show_and_wait(h.get());
        hosts.push_back(std::move(h));
        return page;
    }

    // Waits until the page's run has ended and its outcome was shown.
    bool wait_for_run(int timeout_ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (page->is_running() || !ended) {
            if (t.elapsed() > timeout_ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }
    // Waits until the page has read what is due and shown what follows.
    bool wait_for_scan(int timeout_ms = 30000)
    {
        return eventually_detail::wait_for([this] { return !page->scanning(); }, timeout_ms);
    }
    // Watches the page for the end of its next run.
    void expect_run_end()
    {
        ended = false;
        QObject::connect(page, &AutoBillingPage::run_state_changed, page, [this](bool running) {
            if (!running)
                ended = true;
        });
    }

    qint64 invoices(const QString& where = QStringLiteral("1=1")) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoices WHERE %1").arg(where));
    }
    qint64 vouchers() const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ?"), {cid});
    }
    // The newest audit entry of an action.
    std::optional<AuditEntry> audit_of(const QString& action) const
    {
        AuditLogService log(test_session(*db, cid));
        AuditFilter f;
        f.action_substr = action;
        const QList<AuditEntry> l = log.list(f);
        if (l.isEmpty())
            return std::nullopt;
        return log.detail(l.first().id);
    }

    qint64 a1 = 0, a2 = 0, b1 = 0;
    std::unique_ptr<AccountTree> tree_;
    std::vector<std::unique_ptr<TestHost>> hosts;
    AutoBillingPage* page = nullptr;
    bool ended = false;
};

// Answers the next message boxes in turn, one answer each, and notes what
// they said.
inline void answer_boxes(std::shared_ptr<QList<BoxSeen>> seen, QList<QMessageBox::StandardButton> answers)
{
    if (answers.isEmpty())
        return;
    const QMessageBox::StandardButton first = answers.takeFirst();
    when_modal<QMessageBox>([seen, first, answers](QMessageBox* box) {
        seen->append(BoxSeen{true, box->windowTitle(), box->text(), box->icon()});
        // The next box may open from inside this click.
        answer_boxes(seen, answers);
        if (QAbstractButton* b = box->button(first))
            b->click();
        else
            box->done(first);
    });
}

// The row of the table whose Flat cell (column `col`) shows `flat_no`.
inline int row_with(const QTableView* t, int col, const QString& flat_no)
{
    for (int r = 0; r < t->model()->rowCount(); ++r)
        if (t->model()->index(r, col).data().toString() == flat_no)
            return r;
    return -1;
}
