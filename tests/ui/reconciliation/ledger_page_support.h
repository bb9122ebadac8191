#pragma once
// The ledger reconciliation page on a company whose customer "Flat A-101"
// has May 2024 entries in the books, with its boxes, prompts and matching
// dialogs answered from a script and recorded, and "today" fixed.

#include "core/platform/user_prefs.h"
#include "tests/core/reconciliation/party_reco_fixture.h"
#include "tests/support/eventually.h"
#include "ui/kit/drop_zone.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/record_table_actions.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/reconciliation/ledger_reconciliation_page.h"
#include "tests/ui/reconciliation/reco_page_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>

#include <deque>

struct LedgerPageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
};

class LedgerPageTest : public PartyRecoFixture {
protected:
    void SetUp() override
    {
        PartyRecoFixture::SetUp();
        theme::set_theme_mode(QStringLiteral("light"));
    }

    LedgerReconciliationPage::Seams seams()
    {
        LedgerReconciliationPage::Seams s;
        s.today = [this] { return today; };
        s.ask = [this](QMessageBox& box) -> QAbstractButton* {
            asked.append({box.windowTitle(), box.text(), box.icon(), box.textFormat(), box_button_texts(box)});
            return scripted_answer(box, answers);
        };
        s.input = [this](const QString& title, const QString& label) -> std::optional<QString> {
            prompts << title + QStringLiteral(" | ") + label;
            if (notes.empty())
                return std::nullopt; // cancelled
            const QString note = notes.front();
            notes.pop_front();
            return note;
        };
        s.run_dialog = [this](QDialog& d) -> int {
            ++dialogs;
            return dialog_script ? dialog_script(d) : int(QDialog::Rejected);
        };
        return s;
    }

    std::unique_ptr<LedgerReconciliationPage> make_page(const Actor& actor)
    {
        auto p = std::make_unique<LedgerReconciliationPage>(CompanySession(*db, company, {}, {}, actor), nullptr,
                                                            nullptr, seams());
        p->resize(1300, 900);
        return p;
    }
    std::unique_ptr<LedgerReconciliationPage> make_page() { return make_page(clerk); }

    static void settle(LedgerReconciliationPage& p) { ASSERT_EVENTUALLY(!p.busy()); }
    static QDate day(const char* iso) { return reco_day(iso); }
    static void set_period(LedgerReconciliationPage& p, const char* from, const char* to) { reco_set_period(p, from, to); }
    // Picks the customer with May 2024 and the file's point of view.
    void pick_may(LedgerReconciliationPage& p, const QString& mode = ledger_reco::MIRROR)
    {
        p.on_ledger_picked(debtor, QStringLiteral("Flat A-101"));
        set_period(p, "2024-05-01", "2024-05-31");
        (mode == ledger_reco::MIRROR ? p.mirror_radio : p.same_radio)->setChecked(true);
    }
    void drop_and_settle(LedgerReconciliationPage& p, const QString& path)
    {
        p.on_file_dropped(path);
        settle(p);
    }

    // The customer's May in the books: two invoices, three receipts.
    struct Books {
        qint64 invoice_17 = 0, receipt_500 = 0, receipt_200 = 0, receipt_300 = 0, invoice_18 = 0;
    };
    Books post_may()
    {
        Books b;
        b.invoice_17 = post_party(QStringLiteral("2024-05-02"), 1500, 0);
        b.receipt_500 = post_party(QStringLiteral("2024-05-10"), 0, 500);
        b.receipt_200 = post_party(QStringLiteral("2024-05-12"), 0, 200);
        b.receipt_300 = post_party(QStringLiteral("2024-05-13"), 0, 300);
        b.invoice_18 = post_party(QStringLiteral("2024-05-18"), 750, 0);
        return b;
    }

    // The customer's May as a CSV: under MIRROR the customer's own statement
    // (our invoices in their credit column, their payments in debit), under
    // SAME our ledger exported elsewhere (the other way round). Lines: the two
    // invoices (the second a day late), the two payments, and a late fee the
    // books lack.
    QString may_csv(const QString& mode, const QByteArray& preamble = {}, const QString& name = {})
    {
        const bool mirror = mode == ledger_reco::MIRROR;
        const auto row = [mirror](const char* date, const char* what, const char* ref, const char* amount,
                                  bool ours_debit) {
            const bool debit_col = mirror ? !ours_debit : ours_debit;
            return QStringLiteral("%1,%2,%3,%4,%5")
                .arg(QString::fromLatin1(date), QString::fromLatin1(what), QString::fromLatin1(ref),
                     debit_col ? QString::fromLatin1(amount) : QString(),
                     debit_col ? QString() : QString::fromLatin1(amount));
        };
        return csv(name.isEmpty() ? QStringLiteral("acme_may_%1.csv").arg(mode.toLower()) : name,
                   {row("02/05/2024", "Invoice 17", "INV-17", "1500.00", true),
                    row("10/05/2024", "Payment", "PAY-3", "500.00", false),
                    row("14/05/2024", "Payment", "PAY-4", "500.00", false),
                    row("19/05/2024", "Invoice 18", "INV-18", "750.00", true),
                    row("20/05/2024", "Late fee", "LF-1", "100.00", true)},
                   preamble);
    }

    // The Unmatched Statement row whose narration and reference read so.
    static int stmt_row(LedgerReconciliationPage& p, const QString& reference)
    {
        for (int r = 0; r < p.unmatched_stmt_table->row_count(); ++r)
            if (cell_text(p.unmatched_stmt_table, r, 4) == reference)
                return r;
        return -1;
    }
    // Presses the row button of that caption, as a click does; it must be there and enabled.
    static void press(RecordTable* t, int row, const QString& label)
    {
        ASSERT_TRUE(record_table::press_row_action(t, row, label)) << label.toStdString();
    }
    static bool row_enabled(RecordTable* t, int row, const QString& label)
    {
        record_table::RowActions* actions = record_table::row_actions(t);
        return actions && actions->enabled(row, label);
    }
    static QPushButton* dialog_button(QDialog& d, const QString& text)
    {
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // The statement line of the statement under review with that reference.
    qint64 line_with(const QString& reference) const
    {
        return scalar(QStringLiteral("SELECT id FROM ledger_statement_lines WHERE reference = ? ORDER BY id DESC"),
                      {reference})
            .toLongLong();
    }
    QStringList titles() const
    {
        QStringList out;
        for (const LedgerPageBox& b : asked)
            out << b.title;
        return out;
    }

    QDate today = QDate(2024, 6, 15);
    std::deque<QString> answers;
    QVector<LedgerPageBox> asked;
    std::deque<QString> notes;
    QStringList prompts;
    std::function<int(QDialog&)> dialog_script;
    int dialogs = 0;
};
