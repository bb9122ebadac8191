#pragma once
// Shared set-up of the ledger widget tests: a seeded company file, and a
// driver that answers modal dialogs and message boxes without blocking.

#include "core/books/account_tree.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "tests/support/widget_test.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

// A modal window the driver met: its kind, title and (for message boxes) text.
struct LedgerSeenModal {
    QString kind; // "message" or "dialog"
    QString title;
    QString text;
    QPointer<QWidget> parent;
};

// Polls for modal windows. Each new one is handed to the next queued handler
// (run from the event loop, so the handler may itself open nested modals),
// or, when none is queued, recorded and rejected.
class ModalDriver : public QObject {
public:
    using Handler = std::function<void(QWidget*)>;

    // Messages only: leaves dialogs alone (for tests that show the dialog
    // themselves, which makes it the active modal window).
    enum Scope { AllModals, MessagesOnly };

    explicit ModalDriver(Scope scope = AllModals) : scope_(scope)
    {
        connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
        timer_.start(5);
    }
    ~ModalDriver() override { timer_.stop(); }

    void then(Handler h) { handlers_.push_back(std::move(h)); }
    // For the next modal window of any kind, message boxes included; these
    // go before the dialog handlers.
    void then_any(Handler h) { any_handlers_.push_back(std::move(h)); }
    // Clicks the button captioned `caption` on the next message box and
    // keeps "<title> | <text>" of that box in `asked`.
    void click_on_box(const char* caption, QString& asked)
    {
        then_any([&asked, caption](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            asked = box->windowTitle() + QStringLiteral(" | ") + box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QLatin1String(caption))
                    b->click();
        });
    }

    const QVector<LedgerSeenModal>& seen() const { return seen_; }
    QVector<LedgerSeenModal> messages() const
    {
        QVector<LedgerSeenModal> out;
        for (const LedgerSeenModal& s : seen_)
            if (s.kind == QLatin1String("message"))
                out.append(s);
        return out;
    }
    int dialogs() const { return int(seen_.size() - messages().size()); }

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || handled_.contains(w))
            return;
        if (scope_ == MessagesOnly && !qobject_cast<QMessageBox*>(w))
            return;
        handled_.append(w);
        LedgerSeenModal s;
        s.title = w->windowTitle();
        s.parent = w->parentWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            s.kind = QStringLiteral("message");
            s.text = box->text();
        } else {
            s.kind = QStringLiteral("dialog");
        }
        seen_.append(s);
        QPointer<QWidget> target(w);
        Handler h;
        if (!any_handlers_.empty()) {
            h = std::move(any_handlers_.front());
            any_handlers_.pop_front();
        } else if (!handlers_.empty() && s.kind == QLatin1String("dialog")) {
            h = std::move(handlers_.front());
            handlers_.pop_front();
        } else {
            h = [](QWidget* widget) {
                if (auto* d = qobject_cast<QDialog*>(widget))
                    d->reject();
            };
        }
        // Queued: this timer cannot fire again while its own slot runs.
        QTimer::singleShot(0, this, [target, h] {
            if (target)
                h(target);
        });
    }

    Scope scope_;
    QTimer timer_;
    std::deque<Handler> handlers_;
    std::deque<Handler> any_handlers_;
    QVector<QPointer<QWidget>> handled_;
    QVector<LedgerSeenModal> seen_;
};

// A company file with the default chart, in light mode and the India profile.
class LedgerWidgetTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        theme::set_theme_mode(QStringLiteral("light"));
        country::set_active(QStringLiteral("IN"));
        Transaction tx(db);
        company = tx.execute(QStringLiteral("INSERT INTO companies(name) VALUES ('Green Park')")).lastrowid();
        tx.commit();
        tree.emplace(db, company);
        tree->seed_defaults();
    }
    void TearDown() override
    {
        theme::set_theme_mode(QStringLiteral("light"));
        country::reset_active();
    }

    qint64 ledger_id(const QString& name) const
    {
        return db.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id=? AND name=?"), {company, name})
            .scalar()
            .toLongLong();
    }
    qint64 group_id(const QString& name) const
    {
        return db.execute(QStringLiteral("SELECT id FROM account_groups WHERE company_id=? AND name=?"), {company, name})
            .scalar()
            .toLongLong();
    }
    int ledger_count() const
    {
        return db.execute(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE company_id=?"), {company})
            .scalar()
            .toInt();
    }
    qint64 add(const QString& name, const QString& group = QStringLiteral("Indirect Expenses"),
               const LedgerFields& f = {})
    {
        return tree->add_ledger(name, group, f);
    }

    Database db{QStringLiteral("green_park")};
    qint64 company = 0;
    std::optional<AccountTree> tree;
};
