#pragma once
// Shared set-up of the voucher form tests: a seeded company file with parties
// and trading ledgers, the page on it, and a driver that answers every modal
// window (message boxes included) without blocking.

#include "core/books/account_tree.h"
#include "core/country/country.h"
#include "core/platform/database.h"
#include "core/platform/user_prefs.h"
#include "core/books/voucher_engine.h"
#include "tests/support/widget_test.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/calculator.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/theme.h"
#include "ui/vouchers/voucher_form.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Types a ledger's name into the field and closes the pop-up of matches.
inline void type_ledger(LedgerEditorBase* field, const QString& name)
{
    field->search()->setFocus();
    QTest::keyClicks(field->search(), name);
    if (field->completer()->popup()->isVisible())
        QTest::keyClick(field->completer()->popup(), Qt::Key_Escape);
}

// Ctrl+S where the focus is.
inline void press_ctrl_s()
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
}

// The modal driver with answers for message boxes too.
class ModalScript : public ModalDriver {
public:
    // Answers the next modal window, a message box, with this button.
    void answer(QMessageBox::StandardButton button)
    {
        then_any([button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->button(button)->click();
        });
    }
    const QVector<LedgerSeenModal>& met() const { return seen(); }
    QStringList titles() const
    {
        QStringList out;
        for (const LedgerSeenModal& m : seen())
            out << m.title;
        return out;
    }
};

class VoucherFormTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        theme::set_theme_mode(QStringLiteral("light"));
        country::set_active(QStringLiteral("IN"));
        Transaction tx(db);
        company = tx.execute(QStringLiteral("INSERT INTO companies(name, state_code, fy_start) "
                                            "VALUES ('Green Park', '07', '04-01')"))
                      .lastrowid();
        tx.commit();
        tree.emplace(db, company);
        tree->seed_defaults();
        LedgerFields in_state;
        in_state.state_code = QStringLiteral("07");
        debtor = tree->add_ledger(QStringLiteral("Flat A-101"), QStringLiteral("Sundry Debtors"), in_state);
        debtor2 = tree->add_ledger(QStringLiteral("Flat B-202"), QStringLiteral("Sundry Debtors"), in_state);
        creditor = tree->add_ledger(QStringLiteral("Power Co"), QStringLiteral("Sundry Creditors"), in_state);
        creditor2 = tree->add_ledger(QStringLiteral("Lift Services"), QStringLiteral("Sundry Creditors"), in_state);
        sales = tree->add_ledger(QStringLiteral("Maintenance Charges"), QStringLiteral("Sales Accounts"));
        purchase = tree->add_ledger(QStringLiteral("Repairs Purchase"), QStringLiteral("Purchase Accounts"));
        cash = id_of(QStringLiteral("Cash"));
        bank = id_of(QStringLiteral("Bank OD Account"));
        engine = std::make_shared<VoucherEngine>(db, company, Actor::books_owner());
        session.emplace(db, company, nullptr, engine);
        calculator = new CalculatorWidget();
    }
    void TearDown() override
    {
        delete page;
        delete calculator;
        theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(QString());
        country::reset_active();
    }

    // The page, shown and exposed.
    VoucherEntryPage* make_page(VoucherEntryPage::PermissionCheck can = {})
    {
        page = new VoucherEntryPage(*session, calculator, std::move(can));
        page->resize(1200, 800);
        show_and_wait(page);
        return page;
    }

    // The page built afresh in the program's look of `mode` ("light" or "dark"); TearDown goes back to light.
    VoucherEntryPage* make_page_in(const char* mode)
    {
        theme::set_theme_mode(QString::fromLatin1(mode));
        qApp->setStyleSheet(theme::get_stylesheet());
        delete page;
        page = nullptr;
        return make_page();
    }

    qint64 id_of(const QString& ledger) const
    {
        return db.execute(QStringLiteral("SELECT id FROM ledgers WHERE company_id = ? AND name = ?"), {company, ledger})
            .scalar()
            .toLongLong();
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {}) const
    {
        return db.execute(sql, params).scalar();
    }
    qint64 count(const QString& sql, const QVariantList& params = {}) const { return scalar(sql, params).toLongLong(); }
    qint64 last_voucher() const { return count(QStringLiteral("SELECT MAX(id) FROM vouchers")); }
    // "ledger:dr:cr" per line of a voucher, in line order.
    QStringList lines_of(qint64 voucher_id) const
    {
        QStringList out;
        for (const Row& r : db.execute(QStringLiteral("SELECT l.name, vl.dr_amount, vl.cr_amount FROM voucher_lines vl "
                                                      "JOIN ledgers l ON l.id = vl.ledger_id WHERE vl.voucher_id = ? "
                                                      "ORDER BY vl.id"),
                                       {voucher_id})
                                 .rows())
            out << QStringLiteral("%1:%2:%3")
                       .arg(r.text(u"name"))
                       .arg(r.real(u"dr_amount"), 0, 'f', 2)
                       .arg(r.real(u"cr_amount"), 0, 'f', 2);
        return out;
    }

    Database db{QStringLiteral("green_park")};
    qint64 company = 0;
    std::optional<AccountTree> tree;
    std::shared_ptr<VoucherEngine> engine;
    // The pages' session: the same file, company and engine.
    std::optional<CompanySession> session;
    CalculatorWidget* calculator = nullptr;
    VoucherEntryPage* page = nullptr;
    qint64 debtor = 0, debtor2 = 0, creditor = 0, creditor2 = 0, sales = 0, purchase = 0, cash = 0, bank = 0;
};
