#pragma once
// Shared by the society screen tests: a company file with the society schema,
// a stand-in society window holding a signed-in user (SessionHost), a driver
// that answers modal dialogs and message boxes without blocking, and the
// permission matrix: rows of (screen factory, action, what must stay
// unwritten) run under a role that may not perform the action.
//
// A screen adds its rows like this:
//   using namespace pagetest;
//   std::vector<PermissionCase> flats_cases() {
//       return { {"add_flat", QLatin1String(auth::EDIT_FLATS), QLatin1String(auth::ROLE_AUDITOR), make_flats,
//                 click_add, flats_controls}, … }; }
//   class FlatsPermissions : public PermissionMatrixTest {};
//   TEST_P(FlatsPermissions, RefusedWithASentenceAndNothingWritten) { run_case(GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(ReadOnlyRoles, FlatsPermissions, ::testing::ValuesIn(flats_cases()), permission_case_name);

#include "app/services/society/society_books.h"
#include "app/pages/common/session_host.h"
#include "app/services/users/auth.h"
#include "core/books/account_tree.h"
#include "core/platform/database.h"
#include "tests/app/acting_users.h"
#include "tests/support/db_fingerprint.h"
#include "tests/support/widget_test.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Everything here lives in its own namespace so that a screen test's own
// helpers of the same names cannot clash with these in one test program.
namespace pagetest {

// A society window as the screens see it: the signed-in user and the company.
class TestSessionHost : public QWidget, public SessionHost {
public:
    TestSessionHost(std::optional<AuthSession> session, std::optional<Database> db, qint64 company_id)
        : session_(std::move(session)), db_(std::move(db)), company_id_(company_id)
    {
        resize(1100, 720);
    }
    const AuthSession* auth_session() const override { return session_ ? &*session_ : nullptr; }
    std::optional<Database> host_database() const override { return db_; }
    qint64 host_company_id() const override { return company_id_; }

private:
    std::optional<AuthSession> session_;
    std::optional<Database> db_;
    qint64 company_id_;
};

// The signed-in user of a stand-in window as a page takes it explicitly:
// nobody outside a window or without a signed-in user.
inline Actor host_actor(const QWidget* host)
{
    const auto* h = dynamic_cast<const SessionHost*>(host);
    return h && h->auth_session() ? h->auth_session()->actor() : Actor{};
}

// A modal window the driver met.
struct SeenModal {
    QString kind; // "message" or "dialog"
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Polls for modal windows. Each new dialog goes to the next queued dialog
// handler and each new message box to the next queued message handler (run
// from the event loop, so a handler may open nested modals); without one, the
// window is recorded and rejected (a question box so answers No).
class ModalScript : public QObject {
public:
    using Handler = std::function<void(QWidget*)>;

    ModalScript()
    {
        connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
        timer_.start(5);
    }
    ~ModalScript() override { timer_.stop(); }

    void on_dialog(Handler h) { dialogs_.push_back(std::move(h)); }
    void on_message(Handler h) { messages_.push_back(std::move(h)); }
    // Answers the next message box with one of its standard buttons.
    void answer(QMessageBox::StandardButton b)
    {
        on_message([b](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->button(b))
                box->button(b)->click();
        });
    }

    const QVector<SeenModal>& seen() const { return seen_; }
    QVector<SeenModal> messages() const { return of_kind(QStringLiteral("message")); }
    QVector<SeenModal> dialogs() const { return of_kind(QStringLiteral("dialog")); }

private:
    QVector<SeenModal> of_kind(const QString& kind) const
    {
        QVector<SeenModal> out;
        for (const SeenModal& s : seen_)
            if (s.kind == kind)
                out.append(s);
        return out;
    }

    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || handled_.contains(w))
            return;
        handled_.append(w);
        SeenModal s;
        s.title = w->windowTitle();
        auto* box = qobject_cast<QMessageBox*>(w);
        s.kind = box ? QStringLiteral("message") : QStringLiteral("dialog");
        if (box) {
            s.text = box->text();
            s.icon = box->icon();
        }
        seen_.append(s);
        std::deque<Handler>& queue = box ? messages_ : dialogs_;
        Handler h;
        if (!queue.empty()) {
            h = std::move(queue.front());
            queue.pop_front();
        } else {
            h = [](QWidget* widget) {
                if (auto* d = qobject_cast<QDialog*>(widget))
                    d->reject();
            };
        }
        QPointer<QWidget> target(w);
        // Queued: this timer cannot fire again while its own slot runs.
        QTimer::singleShot(0, this, [target, h] {
            if (target)
                h(target);
        });
    }

    QTimer timer_;
    std::deque<Handler> dialogs_;
    std::deque<Handler> messages_;
    QVector<QPointer<QWidget>> handled_;
    QVector<SeenModal> seen_;
};

// A society company file: the society schema, a company with the default
// chart, light mode.
class SocietyPageTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        society_books::install();
        theme::set_theme_mode(QStringLiteral("light"));
        db.emplace(Database::at_path(env.path(QStringLiteral("society.db"))));
        company = add_company(*db, QStringLiteral("Green Park"));
        tree.emplace(*db, company);
        tree->seed_defaults();
    }
    void TearDown() override { theme::set_theme_mode(QStringLiteral("light")); }

    // A user row without a usable password (no key derivation in set-up);
    // sign-in is not what these tests are about.
    qint64 insert_user(const QString& username, const QString& role, bool active = true,
                       const QString& full_name = {}) const
    {
        Transaction tx(*db);
        const qint64 id = tx.execute(QStringLiteral("INSERT INTO rwa_users(company_id, username, password_hash, role, "
                                                    "full_name, active) VALUES (?,?,?,?,?,?)"),
                                     {company, username, QStringLiteral("pbkdf2:1:00:00"), role,
                                      full_name.isEmpty() ? QVariant() : QVariant(full_name), active ? 1 : 0})
                              .lastrowid();
        tx.commit();
        return id;
    }

    AuthSession session_of_user(qint64 user_id) const
    {
        const std::optional<Row> r =
            db->execute(QStringLiteral("SELECT username, role, full_name FROM rwa_users WHERE id=?"), {user_id})
                .fetchone();
        return AuthSession(user_id, r->text(u"username"), r->text(u"role"), r->text(u"full_name"));
    }

    // A window signed in as a new user of that role.
    std::unique_ptr<TestSessionHost> host_as(const QString& role)
    {
        const qint64 id = insert_user(role + QStringLiteral("_user"), role);
        return std::make_unique<TestSessionHost>(session_of_user(id), *db, company);
    }

    int audit_count() const
    {
        return db->execute(QStringLiteral("SELECT COUNT(*) FROM rwa_audit_log")).scalar().toInt();
    }

    // Equal before and after an action means the action wrote nothing.
    QString db_fingerprint() const { return ::db_fingerprint(*db); }

    std::optional<Database> db;
    qint64 company = 0;
    std::optional<AccountTree> tree;
};

// What a screen factory receives: the company and the window to build under.
struct PageEnv {
    Database db;
    qint64 company_id;
    AccountTree* tree;
    QWidget* host;
    // The host's signed-in user, for screens that take their user explicitly.
    Actor actor = {};
};

// One data-changing action of one screen, tried by a role that lacks its
// permission.
struct PermissionCase {
    std::string name;   // test name part: letters, digits and underscores
    QString permission; // the permission the action needs
    QString role = QLatin1String(auth::ROLE_AUDITOR);
    // Builds the screen as a child of env.host (and fills it with data first,
    // when the action needs a row to act on).
    std::function<QWidget*(const PageEnv& env)> make_page;
    // Runs the action's handler directly, as a click on an enabled control
    // would: the handler itself must refuse.
    std::function<void(QWidget* page)> trigger;
    // The controls that start the action: each must be disabled or hidden.
    std::function<QList<QWidget*>(QWidget* page)> controls = {};
    // Extra check that nothing was written, beyond the unchanged database.
    std::function<void(QWidget* page)> check_unchanged = {};
};

// Readable in test listings instead of a byte dump.
inline void PrintTo(const PermissionCase& c, std::ostream* os)
{
    *os << c.role.toStdString() << " / " << c.name;
}

inline std::string permission_case_name(const ::testing::TestParamInfo<PermissionCase>& info)
{
    return info.param.role.toStdString() + "_" + info.param.name;
}

class PermissionMatrixTest : public SocietyPageTest, public ::testing::WithParamInterface<PermissionCase> {
protected:
    void run_case(const PermissionCase& c)
    {
        ASSERT_FALSE(auth::role_permissions(c.role).contains(c.permission))
            << "the role " << c.role.toStdString() << " holds " << c.permission.toStdString();
        std::unique_ptr<TestSessionHost> host = host_as(c.role);
        QWidget* page = c.make_page(PageEnv{*db, company, &*tree, host.get(), host_actor(host.get())});
        ASSERT_NE(page, nullptr);
        show_and_wait(host.get());

        if (c.controls) {
            for (QWidget* w : c.controls(page)) {
                ASSERT_NE(w, nullptr);
                EXPECT_TRUE(!w->isEnabled() || !w->isVisibleTo(host.get()))
                    << w->metaObject()->className() << " '" << w->objectName().toStdString() << "' is usable";
            }
        }

        const QString before = db_fingerprint();
        ModalScript modals;
        c.trigger(page);
        QApplication::processEvents();

        EXPECT_TRUE(modals.dialogs().isEmpty()) << "a dialog opened: " << modals.dialogs().first().title.toStdString();
        const QVector<SeenModal> msgs = modals.messages();
        ASSERT_EQ(msgs.size(), 1);
        EXPECT_EQ(msgs.first().text, permission_refusal(c.permission));
        EXPECT_EQ(msgs.first().icon, QMessageBox::Warning);
        EXPECT_EQ(db_fingerprint(), before);
        if (c.check_unchanged)
            c.check_unchanged(page);
    }
};

} // namespace pagetest
