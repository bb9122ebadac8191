#pragma once
// The bank reconciliation page on a company with two bank ledgers, its
// boxes answered from a script and recorded, and "today" fixed.

#include "core/books/companies.h"
#include "tests/core/reconciliation/reconciliation_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/widget_test.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/reconciliation/bank_reconciliation_page.h"
#include "tests/ui/reconciliation/reco_page_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>

#include <deque>

struct AskedBox {
    QString title;
    QString text;
    QString informative;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // How the informative text is shown (Qt keeps its own label for it).
    Qt::TextFormat informative_format = Qt::AutoText;
};

class BankPageTest : public ReconciliationFixture {
protected:
    void SetUp() override
    {
        ReconciliationFixture::SetUp();
        theme::set_theme_mode(QStringLiteral("light"));
    }

    BankReconciliationPage::Seams seams()
    {
        BankReconciliationPage::Seams s;
        s.today = [this] { return today; };
        s.ask = [this](QMessageBox& box) -> QAbstractButton* {
            AskedBox seen{box.windowTitle(), box.text(), box.informativeText(), box.textFormat(), box.icon(),
                          box_button_texts(box)};
            if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
                seen.informative_format = label->textFormat();
            asked.append(seen);
            if (on_box)
                on_box(seen);
            return scripted_answer(box, answers);
        };
        s.input = [this](const QString& title, const QString& label) -> std::optional<QString> {
            inputs_asked.append(title + QStringLiteral(" | ") + label);
            if (inputs.empty())
                return std::nullopt; // cancelled
            const std::optional<QString> next = inputs.front();
            inputs.pop_front();
            return next;
        };
        s.run_dialog = [this](QDialog& d) -> int {
            dialogs_run.append(d.windowTitle());
            if (!dialog_script)
                return int(QDialog::Rejected);
            dialog_script(d);
            return d.result();
        };
        return s;
    }

    std::unique_ptr<BankReconciliationPage> make_page(const Actor& actor)
    {
        auto p = std::make_unique<BankReconciliationPage>(CompanySession(*db, company, {}, {}, actor), nullptr,
                                                          nullptr, seams());
        p->resize(1100, 800);
        return p;
    }
    std::unique_ptr<BankReconciliationPage> make_page() { return make_page(clerk); }

    // Drops `path` and waits for the run and every re-run the answers start.
    static void drop_and_settle(BankReconciliationPage& p, const QString& path)
    {
        p.on_file_dropped(path);
        settle(p);
    }
    static void settle(BankReconciliationPage& p) { ASSERT_EVENTUALLY(!p.busy()); }

    QStringList titles() const
    {
        QStringList out;
        for (const AskedBox& b : asked)
            out << b.title;
        return out;
    }
    qint64 statements() const { return count(QStringLiteral("SELECT COUNT(*) FROM bank_statements")); }
    static QDate day(const char* iso) { return reco_day(iso); }
    static void set_period(BankReconciliationPage& p, const char* from, const char* to) { reco_set_period(p, from, to); }
    // Picks HDFC with an April 2024 period.
    void pick_hdfc_april(BankReconciliationPage& p)
    {
        p.on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
        set_period(p, "2024-04-01", "2024-04-30");
    }
    QString april_file(const QByteArray& head = hdfc_head(), const QString& name = QStringLiteral("hdfc_april.csv"))
    {
        return write_statement(name, head,
                               "01/04/2024,Salary credit,S1,,1000.00\n"
                               "05/04/2024,Rent paid,R1,500.00,\n");
    }

    // A stored statement of HDFC under review on a fresh page.
    std::unique_ptr<BankReconciliationPage> review_of(qint64 statement, const Actor& actor)
    {
        auto p = make_page(actor);
        p->on_bank_picked(hdfc, QStringLiteral("HDFC Current A/c"));
        asked.clear();
        p->on_resume_statement(statement);
        return p;
    }
    std::unique_ptr<BankReconciliationPage> review_of(qint64 statement) { return review_of(statement, clerk); }
    void describe(qint64 line, const QString& narration, const QString& reference = {}) const
    {
        exec(QStringLiteral("UPDATE bank_statement_lines SET narration = ?, reference = ? WHERE id = ?"),
             {narration, reference, line});
    }
    QString status_of(qint64 line) const { return stmt_line(line).text(u"match_status"); }
    // Selects these shown rows of a review table, and only them.
    static void select_rows(RecordTable* t, const QList<int>& rows)
    {
        t->clearSelection();
        for (int r : rows)
            t->selectionModel()->select(t->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QDate today = QDate(2024, 5, 15);
    std::deque<QString> answers;
    QVector<AskedBox> asked;
    // Answers of the one-line text questions (none: cancelled) and what was asked.
    std::deque<std::optional<QString>> inputs;
    QStringList inputs_asked;
    // Works a review dialog as the user would; unset closes it at once.
    std::function<void(QDialog&)> dialog_script;
    // Looks at the page while a box is up.
    std::function<void(const AskedBox&)> on_box;
    QStringList dialogs_run;
};
