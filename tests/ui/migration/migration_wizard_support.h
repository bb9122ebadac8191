/*
 * Drives the migration wizard without a person at the screen. The seams replace its message boxes,
 * clock and file dialog with fixture members: boxes are collected in `told`, while `today` and
 * `chosen_file` are read when the wizard asks, so a test may change them after building it. The
 * step helpers click the wizard's real buttons and wait until it is no longer busy, and step()
 * then tells how far it came. The file builders write small charts whose openings balance, so a
 * test can take them through preview and apply.
 */
#pragma once
// The migration wizard on a fresh company: scripted message boxes, clock and
// open-file dialog, one source file per reader, and helpers to walk the steps.

#include "tests/core/migration/migration_fixture.h"
#include "tests/support/db_fingerprint.h"
#include "tests/support/eventually.h"
#include "ui/migration/migration_wizard.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>

#include <xlsxwriter.h>

#include <memory>

// What a box would have said.
struct ToldBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    // Icon, title and text must all match for two boxes to be equal.
    bool operator==(const ToldBox&) const = default;
};

// Lets a failed check print the box, as in `<< told.first()`.
inline std::ostream& operator<<(std::ostream& out, const ToldBox& b)
{
    return out << int(b.icon) << " " << b.title.toStdString() << " / " << b.text.toStdString();
}

class MigrationWizardTest : public MigrationFixture {
protected:
    MigrationWizard::Seams seams()
    {
        MigrationWizard::Seams s;
        // Records the box and returns at once; a real modal box would block the test.
        s.message = [this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
            told.append({icon, title, text});
        };
        s.today = [this] { return today; };
        s.choose_file = [this](QWidget*, const QString&, const QString&) { return chosen_file; };
        return s;
    }

    std::unique_ptr<MigrationWizard> wizard(const Actor& actor = accountant())
    {
        auto w = std::make_unique<MigrationWizard>(CompanySession(*db, company, {}, {}, actor), nullptr, seams());
        w->resize(800, 640);
        return w;
    }

    // Clicks rather than checks the button, so the wizard reacts as it would to a user. A code
    // that matches no button clicks nothing and leaves the earlier choice standing.
    static void pick(MigrationWizard& w, const QString& code)
    {
        for (QAbstractButton* b : w.src_group->buttons())
            if (b->objectName() == code)
                b->click();
    }
    // Presses Next and waits for what it started.
    static void next(MigrationWizard& w)
    {
        w.next_btn->click();
        EXPECT_EVENTUALLY(!w.busy());
    }
    // 0 is the source, 1 the file, 2 the preview and 3 the result. A refused file leaves the
    // wizard at 1, so callers check this after preview_file().
    static int step(const MigrationWizard& w) { return w.stack_pages->currentIndex(); }

    // Source, file and Next twice: the preview of `path` read by `code`'s reader.
    void preview_file(MigrationWizard& w, const QString& code, const QString& path)
    {
        pick(w, code);
        next(w);
        chosen_file = path;
        w.drop_zone->findChild<QPushButton*>()->click();
        next(w);
    }

    // ---- one source file per reader

    QString excel_chart(const QString& name = QStringLiteral("chart.xlsx"))
    {
        const QString path = env.path(name);
        lxw_workbook* wb = workbook_new(path.toUtf8().constData());
        lxw_worksheet* groups = workbook_add_worksheet(wb, "Groups");
        lxw_worksheet* ledgers = workbook_add_worksheet(wb, "Ledgers");
        const char* g[][2] = {{"Name", "Parent"}, {"Flat Owners", "Sundry Debtors"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                worksheet_write_string(groups, r, c, g[r][c], nullptr);
        const char* head[] = {"Name", "Group", "Opening Balance", "Dr/Cr"};
        for (int c = 0; c < 4; ++c)
            worksheet_write_string(ledgers, 0, c, head[c], nullptr);
        // The openings balance: 1500 + 2500 Dr against 4000 Cr. Two ledgers sit under the group
        // the first sheet adds.
        struct L {
            const char* name;
            const char* group;
            double opening;
            const char* side;
        } rows[] = {{"A-101", "Flat Owners", 1500, "Dr"},
                    {"A-102", "Flat Owners", 2500, "Dr"},
                    {"Members Corpus", "Capital Account", 4000, "Cr"}};
        for (int r = 0; r < 3; ++r) {
            worksheet_write_string(ledgers, r + 1, 0, rows[r].name, nullptr);
            worksheet_write_string(ledgers, r + 1, 1, rows[r].group, nullptr);
            // Written as a number cell, unlike the text cells around it.
            worksheet_write_number(ledgers, r + 1, 2, rows[r].opening, nullptr);
            worksheet_write_string(ledgers, r + 1, 3, rows[r].side, nullptr);
        }
        // Closing writes the file and frees the workbook with its sheets, so the path is of use
        // only after this.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return path;
    }

    QString zoho_csv()
    {
        // The amounts are quoted because their thousands comma would otherwise split the field.
        // 10,000.00 debit meets 10,000.00 credit, and the rows at 0 leave the side empty.
        return env.write_file("accounts.csv", "Account Name,Account Type,Opening Balance,Opening Balance Type\n"
                                              "HDFC Current,Bank,\"10,000.00\",Debit\n"
                                              "Members Contribution,Equity,\"10,000.00\",Credit\n"
                                              "Acme Ltd,Accounts Receivable,0,\n"
                                              "Odd One,Crypto Wallet,0,\n");
    }

    QString tally_export()
    {
        // Tally writes debits as negative: -1,234.50 and -500 make 1,734.50 Dr, against 1,734.50
        // Cr. B-201 hangs under the group this same file adds.
        return env.write_file("Master.xml", R"(<ENVELOPE>
 <HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER>
 <BODY><IMPORTDATA><REQUESTDATA>
  <TALLYMESSAGE>
   <GROUP NAME="Maintenance Dues"><PARENT>Sundry Debtors</PARENT></GROUP>
  </TALLYMESSAGE>
  <TALLYMESSAGE>
   <LEDGER NAME="HDFC Bank"><PARENT>Bank Accounts</PARENT><OPENINGBALANCE>-1,234.50</OPENINGBALANCE></LEDGER>
   <LEDGER NAME="B-201"><PARENT>Maintenance Dues</PARENT><OPENINGBALANCE>-500</OPENINGBALANCE></LEDGER>
   <LEDGER NAME="Reserve Fund"><PARENT>Reserves &amp; Surplus</PARENT><OPENINGBALANCE>1,734.50</OPENINGBALANCE></LEDGER>
  </TALLYMESSAGE>
 </REQUESTDATA></IMPORTDATA></BODY>
</ENVELOPE>)");
    }

    qint64 voucher_count() const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE company_id = ?"), {company});
    }
    qint64 ledger_count() const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM ledgers WHERE company_id = ?"), {company});
    }

    // Gathers boxes over the whole test, in order; clear it before checking a second wizard on its
    // own.
    QVector<ToldBox> told;
    QDate today{2026, 3, 31};
    QString chosen_file;
};
