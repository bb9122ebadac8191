#pragma once
// Fixture and helpers of the register screen tests: a society company file
// with the default chart, a signed-in test window (SessionHost) of a chosen
// role, helpers to add flats, persons, links and postings, and drivers for
// modal dialogs and message boxes that never block.

#include "app/services/society/society_books.h"
#include "app/pages/common/session_host.h"
#include "app/services/users/audit.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/services/users/settings.h"
#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "tests/support/widget_test.h"
#include "ui/kit/page.h"
#include "tests/app/acting_users.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "tests/support/qstring_print.h"

// The society window as the screens see it: a signed-in user of one role.
class TestHost : public QWidget, public SessionHost {
public:
    TestHost(const Database& db, qint64 company_id, const QString& role)
        : db_(db), company_id_(company_id), session_(1, QStringLiteral("tester"), role, QStringLiteral("Test User"))
    {
        resize(1280, 800);
    }
    const AuthSession* auth_session() const override { return &session_; }
    std::optional<Database> host_database() const override { return db_; }
    qint64 host_company_id() const override { return company_id_; }

private:
    Database db_;
    qint64 company_id_;
    AuthSession session_;
};

// What a message box said.
struct BoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs fn on the next modal widget of type T, polling the event loop, so a
// call that runs exec() can be driven from the test. After timeout_ms
// without one, the open modal widget (if any) is closed and the test fails.
template <class T>
void when_modal(std::function<void(T*)> fn, int timeout_ms = 5000)
{
    // Owned by the application: a watcher whose modal never came goes with it.
    auto* timer = new QTimer(qApp);
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + timeout_ms;
    QObject::connect(timer, &QTimer::timeout, [timer, fn, until] {
        QWidget* modal = QApplication::activeModalWidget();
        if (T* w = qobject_cast<T*>(modal)) {
            timer->stop();
            timer->deleteLater();
            fn(w);
            return;
        }
        if (QDateTime::currentMSecsSinceEpoch() > until) {
            timer->stop();
            timer->deleteLater();
            if (modal)
                modal->close();
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " appeared";
        }
    });
    timer->start(5);
}

// Answers the next message box with `button` and notes what it said.
inline void answer_box(BoxSeen* seen, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    when_modal<QMessageBox>([seen, button](QMessageBox* box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->done(button);
    });
}

class RegisterPageTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        db = std::make_unique<Database>(Database::at_path(env.path(QStringLiteral("society.db"))));
        Transaction tx(*db);
        cid = tx.execute(QStringLiteral("INSERT INTO companies (name) VALUES (?)"), {QStringLiteral("Green Park")})
                  .lastrowid();
        tx.commit();
        AccountTree(*db, cid).seed_defaults();
    }

    AccountTree tree() const { return AccountTree(*db, cid); }
    FlatsService flats() const { return FlatsService(test_session(*db, cid)).acting_for(test_admin_actor()); }
    OwnersService owners() const { return OwnersService(test_session(*db, cid)).acting_for(test_admin_actor()); }
    SettingsService settings() const { return SettingsService(test_session(*db, cid)).acting_for(test_admin_actor()); }

    qint64 add_flat(const QString& no, const FlatFields& f = {}) const { return flats().add_flat(no, f); }
    qint64 person(const QString& name, const QString& phone = {}) const
    {
        OwnerFields f;
        f.name = name;
        f.primary_phone = phone;
        return owners().add_owner(f);
    }
    qint64 link(qint64 flat_id, qint64 owner_id, const QString& role = QStringLiteral("OWNER"),
                bool primary = true) const
    {
        LinkFields f;
        f.role = role;
        f.is_primary = primary;
        return flats().assign_owner(flat_id, owner_id, f);
    }
    // A posting of `amount` to the flat's ledger: a debit (bill) or, with a
    // negative amount, a credit (advance), against Cash.
    void post_to_flat(qint64 flat_id, double amount)
    {
        const qint64 ledger = flats().get_flat(flat_id)->ledger_id.value();
        const qint64 cash =
            db->execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = 'Cash'"), {cid})
                .scalar()
                .toLongLong();
        Transaction tx(*db);
        const qint64 v = tx.execute(QStringLiteral("INSERT INTO vouchers (company_id, voucher_type, voucher_number, "
                                                   "voucher_date) VALUES (?, 'JOURNAL', ?, '2025-04-01')"),
                                    {cid, QString::number(++voucher_no)})
                             .lastrowid();
        const double dr = amount > 0 ? amount : 0.0;
        const double cr = amount > 0 ? 0.0 : -amount;
        tx.execute(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                  "VALUES (?,?,?,?)"),
                   {v, ledger, dr, cr});
        tx.execute(QStringLiteral("INSERT INTO voucher_lines (voucher_id, ledger_id, dr_amount, cr_amount) "
                                  "VALUES (?,?,?,?)"),
                   {v, cash, cr, dr});
        tx.commit();
    }
    QVariant flat_column(qint64 flat_id, const char* column) const
    {
        return db->execute(QStringLiteral("SELECT %1 FROM rwa_flats WHERE id = ?").arg(QLatin1String(column)),
                           {flat_id})
            .scalar();
    }
    QVariant owner_column(qint64 owner_id, const char* column) const
    {
        return db->execute(QStringLiteral("SELECT %1 FROM rwa_owners WHERE id = ?").arg(QLatin1String(column)),
                           {owner_id})
            .scalar();
    }
    qint64 count(const QString& sql, const QVariantList& params = {}) const
    {
        return db->execute(sql, params).scalar().toLongLong();
    }
    QList<AuditEntry> audit() const { return AuditLogService(test_session(*db, cid)).list(); }
    std::unique_ptr<TestHost> host(const QString& role) const
    {
        return std::make_unique<TestHost>(*db, cid, role);
    }
    // The users row of TestHost's signed-in user, for screens that write audit entries.
    void add_host_user(const QString& role) const
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("INSERT OR REPLACE INTO rwa_users(id, company_id, username, password_hash, role) "
                                  "VALUES (1, ?, 'tester', 'x', ?)"),
                   {cid, role});
        tx.commit();
    }

    std::unique_ptr<Database> db;
    qint64 cid = 0;
    int voucher_no = 0;
};

// The register's screens, acting for the test's administrator: its users row
// exists, since the screens' audit entries name it.
class RegisterScreenTest : public RegisterPageTest {
protected:
    void SetUp() override
    {
        RegisterPageTest::SetUp();
        add_host_user(QLatin1String(auth::ROLE_ADMIN));
    }
};

// The texts of one table column in row order, rows the filter hides left
// out when asked.
inline QStringList column_texts(const QTableView* t, int col, bool visible_only = false)
{
    QStringList out;
    for (int r = 0; r < held_rows(t); ++r) {
        if (visible_only && !held_row_shown(t, r))
            continue;
        out << held_text(t, r, col);
    }
    return out;
}

// The shown row whose column-0 cell shows text, or -1.
inline int row_of(const QTableView* t, const QString& text)
{
    for (int r = 0; r < shown_rows(t); ++r)
        if (cell_text(t, r, 0) == text)
            return r;
    return -1;
}

// How long a shown page takes to reload, and to filter per key typed, each
// with the painting that follows; medians, so one slow turn of a busy
// machine does not decide.
struct PerfTimes {
    double refresh_ms = 0;
    double keystroke_ms = 0;
    double slowest_key_ms = 0;
    std::string text() const
    {
        return QStringLiteral("refresh %1 ms, filter keystroke %2 ms (slowest %3 ms)")
            .arg(refresh_ms, 0, 'f', 1)
            .arg(keystroke_ms, 0, 'f', 1)
            .arg(slowest_key_ms, 0, 'f', 1)
            .toStdString();
    }
};

inline double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline PerfTimes time_refresh_and_typing(ScreenPage* page, QLineEdit* filter, const QString& typed)
{
    PerfTimes out;
    std::vector<double> reloads;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        page->refresh();
        QCoreApplication::processEvents();
        reloads.push_back(timer.nsecsElapsed() / 1e6);
    }
    out.refresh_ms = median_of(reloads);
    filter->setFocus();
    std::vector<double> keys;
    for (const QChar c : typed) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClicks(filter, QString(c));
        QCoreApplication::processEvents();
        keys.push_back(timer.nsecsElapsed() / 1e6);
    }
    out.keystroke_ms = median_of(keys);
    out.slowest_key_ms = keys.empty() ? 0.0 : *std::max_element(keys.begin(), keys.end());
    return out;
}
