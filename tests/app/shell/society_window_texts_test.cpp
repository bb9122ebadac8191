// What a society user reads in the society window: the US edition's Society
// Settings, the treasurer's messaging settings, the backup reminder of a new
// society, and texts that keep their room at 1366×768 in both themes.

#include "app/pages/billing/catch_up_dialog.h"
#include "app/pages/messaging/broadcast_settings_dialog.h"
#include "app/pages/society/society_settings_page.h"
#include "app/services/users/settings.h"
#include "app/services/users/auth.h"
#include "core/books/companies.h"
#include "core/country/country.h"
#include "core/platform/errors.h"
#include "tests/app/pages/permission_matrix.h"
#include "tests/app/shell/society_window_support.h"
#include "tests/support/eventually.h"
#include "tests/support/main_window_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/reports/report_base.h"
#include "ui/vouchers/voucher_form.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

namespace sk = settings_keys;

// Saves a grab of `w` as <name>_<mode>.png when ACCTARSK_SHOTS_DIR is set.
void save_shot(QWidget* w, const QString& name, const QString& mode)
{
    const QString dir = qEnvironmentVariable("ACCTARSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(name, mode)));
}

void use_theme(RWAMainWindow* w, const QString& mode)
{
    w->set_theme(mode);
    QApplication::processEvents();
}

class SocietyWindowTextsTest : public SignedInWindowTest {
protected:
    void TearDown() override
    {
        theme::set_theme_mode(QStringLiteral("light"));
        qApp->setStyleSheet(QString());
        SignedInWindowTest::TearDown();
    }
    static QStringList label_texts(QWidget* root)
    {
        QStringList out;
        for (const QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisibleTo(root))
                out << l->text();
        return out;
    }
};

} // namespace

// The late-fee confirmation names its columns whole: each header fits its
// section, in both themes, at the window's size.
TEST_F(SocietyWindowTextsTest, TheLateFeeConfirmationsHeadersFitTheirColumns)
{
    RWAMainWindow* w = window_for(auth::ROLE_TREASURER);
    w->resize(1366, 768);
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        use_theme(w, mode);
        CatchUpConfirmDialog dialog({}, {{QStringLiteral("2026-11"), 117, 17550.0, {}}}, QStringLiteral("PROFORMA"),
                                    w);
        dialog.show();
        QApplication::processEvents();
        record_table::RecordTable* t = dialog.fee_table();
        ASSERT_NE(t, nullptr);
        QHeaderView* h = t->horizontalHeader();
        for (int c = 0; c < h->count(); ++c) {
            SCOPED_TRACE(t->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            // What the style needs to draw the caption whole, in its font and padding.
            EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c));
        }
        EXPECT_GE(h->height(), h->sizeHint().height());
        save_shot(&dialog, QStringLiteral("late_fee_confirmation"), mode);
        dialog.reject();
    }
}

// Bill-wise Outstanding's "As of" box shows its whole date at 1366×768.
TEST_F(SocietyWindowTextsTest, TheBillWiseAsOfBoxShowsItsWholeDate)
{
    // Beside the rail, as most users keep the window.
    prefs().set(QStringLiteral("nav_mode"), QStringLiteral("sidebar"));
    RWAMainWindow* w = window_for(auth::ROLE_TREASURER);
    w->resize(1366, 768);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Bill-wise Outstanding")));
    auto* page = qobject_cast<ReportBase*>(w->page_widget(QStringLiteral("Bill-wise Outstanding")));
    ASSERT_NE(page, nullptr);
    // Maximised, and a window left a little narrower: the filter gives way
    // first, and nothing of the row lies over another part of it.
    for (const auto& [mode, width] : {std::pair{QStringLiteral("light"), 1366}, std::pair{QStringLiteral("dark"), 1366},
                                      std::pair{QStringLiteral("light"), 1240}}) {
        SCOPED_TRACE(width);
        w->resize(width, 768);
        use_theme(w, mode);
        SmartDateEdit* as_of = page->as_of_edit();
        ASSERT_NE(as_of, nullptr);
        // The widest day of the month.
        as_of->setDate(QDate(2026, 12, 28));
        QApplication::processEvents();
        QLineEdit* e = as_of->line_edit();
        QStyleOptionFrame option;
        option.initFrom(e);
        option.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e);
        const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e);
        // Less the text margins and the field's own 2 px a side.
        const int room = contents.width() - e->textMargins().left() - e->textMargins().right() - 4;
        EXPECT_GE(room, QFontMetrics(e->font()).horizontalAdvance(e->text()))
            << mode.toStdString() << ": " << e->text().toStdString() << " in " << e->width();
        QList<QWidget*> row;
        for (QObject* o : as_of->parentWidget()->children())
            if (auto* part = qobject_cast<QWidget*>(o); part && part->isVisible())
                row << part;
        std::sort(row.begin(), row.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        for (int i = 1; i < row.size(); ++i)
            EXPECT_LT(row[i - 1]->geometry().right(), row[i]->x()) << row[i]->metaObject()->className();
        save_shot(w, QStringLiteral("bill_wise_%1").arg(width), mode);
    }
}

// A US society's settings follow its country: a ZIP code where India has a
// PIN code, the EIN and the registration state where India has a GSTIN, a
// GST state code and a PAN, and no "07" for a company in California.
TEST_F(SocietyWindowTextsTest, AUsSocietysSettingsAskForAZipCodeAndItsEin)
{
    country::set_active(QStringLiteral("US"));
    RWAMainWindow* w = window_for(auth::ROLE_ADMIN, [](const CompanyContext& c) {
        companies::update_setup_fields(c.db, c.company_id, {{QStringLiteral("us_state"), QStringLiteral("CA")}});
    });
    w->resize(1366, 768);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Society Settings")));
    auto* page = qobject_cast<SocietySettingsPage*>(w->page_widget(QStringLiteral("Society Settings")));
    ASSERT_NE(page, nullptr);
    const QStringList labels = label_texts(page);
    EXPECT_TRUE(labels.contains(QStringLiteral("City / State / ZIP code"))) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("EIN")));
    EXPECT_FALSE(labels.contains(QStringLiteral("GSTIN / State code / PAN")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Payment UPI ID")));
    for (QLineEdit* gone : {page->gstin_edit(), page->state_code_edit(), page->pan_edit(), page->pay_upi_edit()})
        EXPECT_FALSE(gone->isVisibleTo(page));
    for (const QLineEdit* e : page->findChildren<QLineEdit*>())
        if (e->isVisibleTo(page))
            EXPECT_NE(e->text(), QStringLiteral("07"));
    EXPECT_EQ(page->state_edit()->text(), QStringLiteral("CA"));
    EXPECT_EQ(page->pincode_edit()->placeholderText(), QStringLiteral("5-digit ZIP code *"));

    pagetest::ModalScript boxes;
    page->pincode_edit()->setText(QStringLiteral("9410"));
    page->save();
    page->pincode_edit()->setText(QStringLiteral("94105-1234"));
    page->ein_edit()->setText(QStringLiteral("123456789"));
    page->state_edit()->setText(QStringLiteral("wa"));
    page->save();
    ASSERT_EVENTUALLY(boxes.messages().size() == 2);
    EXPECT_EQ(boxes.messages()[0].title, QStringLiteral("Invalid ZIP code"));
    EXPECT_EQ(boxes.messages()[1].title, QStringLiteral("Saved"));
    const QVariantMap row = companies::setup_fields(w->db(), w->company_id());
    EXPECT_EQ(row.value(QStringLiteral("ein")).toString(), QStringLiteral("12-3456789"));
    EXPECT_EQ(row.value(QStringLiteral("us_state")).toString(), QStringLiteral("WA"));
    EXPECT_EQ(row.value(QStringLiteral("state_code")).toString(), QStringLiteral("07")) << "kept, never shown";
    EXPECT_EQ(SettingsService(test_session(w->db(), w->company_id())).get(QLatin1String(sk::SOCIETY_PINCODE)),
              QStringLiteral("94105-1234"));
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        use_theme(w, mode);
        save_shot(w, QStringLiteral("society_settings_us"), mode);
    }
}

// The treasurer runs the financial broadcasts: the e-mail and SMS settings
// they go out by are theirs to set up, while the society's profile stays the
// administrator's.
TEST_F(SocietyWindowTextsTest, TheTreasurerSetsUpTheBroadcastsEmail)
{
    RWAMainWindow* w = window_for(auth::ROLE_TREASURER);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Society Settings")));
    auto* page = qobject_cast<SocietySettingsPage*>(w->page_widget(QStringLiteral("Society Settings")));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->save_btn()->isEnabled());
    EXPECT_TRUE(page->notice_label()->text().contains(QStringLiteral("messaging settings below are yours")));
    ASSERT_TRUE(page->broadcast_settings_btn()->isEnabled());
    ASSERT_TRUE(page->whatsapp_settings_btn()->isEnabled());
    w->resize(1366, 768);
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        use_theme(w, mode);
        save_shot(w, QStringLiteral("society_settings_treasurer"), mode);
        // And where its messaging settings are.
        if (auto* scroll = page->findChild<QScrollArea*>()) {
            scroll->ensureWidgetVisible(page->broadcast_settings_btn());
            QApplication::processEvents();
            save_shot(w, QStringLiteral("society_settings_treasurer_messaging"), mode);
            scroll->ensureWidgetVisible(page->findChild<QLineEdit*>());
        }
    }
    use_theme(w, QStringLiteral("light"));

    pagetest::ModalScript modals;
    modals.on_dialog([](QWidget* d) {
        auto* settings = qobject_cast<BroadcastSettingsDialog*>(d);
        ASSERT_NE(settings, nullptr);
        settings->field(QString::fromLatin1(sk::SMTP_HOST))->setText(QStringLiteral("smtp.greenpark.in"));
        settings->field(QString::fromLatin1(sk::SMTP_USER))->setText(QStringLiteral("office@greenpark.in"));
        settings->save_smtp();
        settings->reject();
    });
    page->broadcast_settings_btn()->click();
    EXPECT_EQ(SettingsService(test_session(w->db(), w->company_id())).smtp_config().host, QStringLiteral("smtp.greenpark.in"));
    // The profile itself is still refused below the screen.
    EXPECT_THROW(SettingsService(test_session(w->db(), w->company_id()))
                     .acting_for(w->acting_user())
                     .set(QLatin1String(sk::SOCIETY_CITY), QStringLiteral("Pune")),
                 UserError);
}

// Switched to dark, the voucher form's field captions and its total box take
// the dark palette instead of staying light blocks.
TEST_F(SocietyWindowTextsTest, TheVoucherFormFollowsTheDarkTheme)
{
    RWAMainWindow* w = window_for(auth::ROLE_TREASURER);
    w->resize(1366, 768);
    ASSERT_TRUE(w->select_page_by_label(QStringLiteral("Post Voucher")));
    auto* page = qobject_cast<VoucherEntryPage*>(w->page_widget(QStringLiteral("Post Voucher")));
    ASSERT_NE(page, nullptr);
    page->type_button(QStringLiteral("SALES"))->click();
    page->parts().amount_edit->setValue(2500);
    for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
        use_theme(w, mode);
        SCOPED_TRACE(mode.toStdString());
        const QString input = theme::at(QStringLiteral("bg_input"));
        const QString dim = theme::at(QStringLiteral("accent_dim"));
        for (QLabel* caption : {page->parts().field1_label, page->parts().amount_label, page->parts().gst_label})
            EXPECT_TRUE(caption->styleSheet().contains(QStringLiteral("background:") + input, Qt::CaseInsensitive))
                << caption->styleSheet().toStdString();
        EXPECT_TRUE(page->parts().total_amount_value->styleSheet().contains(QStringLiteral("background:") + dim,
                                                                           Qt::CaseInsensitive))
            << page->parts().total_amount_value->styleSheet().toStdString();
        save_shot(w, QStringLiteral("voucher_form"), mode);
    }
}

namespace {

// The society window whose backup question is noted instead of asked.
class ReminderSocietyWindow : public RWAMainWindow {
public:
    using RWAMainWindow::RWAMainWindow;
    QStringList questions;

protected:
    bool ask_yes_no(const QString& title, const QString& text) override
    {
        questions << title + QStringLiteral(" | ") + text;
        return false;
    }
};

} // namespace

// A society made today is not asked about backups at its first sign-in,
// which follows its set-up; a month on, those who may back up are asked,
// and roles that cannot act on it never are.
TEST_F(SocietyWindowTextsTest, TheBackupReminderWaitsForASocietyToHaveSomethingToLose)
{
    prefs().set(QString::fromLatin1(startup_prompts::BACKUP_REMINDER_DAYS_KEY), 7);
    const struct {
        const char* role;
        int age_days;
        bool asked;
    } cases[] = {
        {auth::ROLE_ADMIN, 0, false},     {auth::ROLE_TREASURER, 0, false}, {auth::ROLE_ADMIN, 30, true},
        {auth::ROLE_TREASURER, 30, true}, {auth::ROLE_SECRETARY, 30, false}, {auth::ROLE_AUDITOR, 30, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.age_days));
        CompanyContext company = new_company_context(QStringLiteral("Society %1").arg(++n), true);
        if (c.age_days)
            age_company(company.db, company.company_id, c.age_days);
        Transaction tx(company.db);
        const qint64 uid = tx.execute(QStringLiteral("INSERT INTO rwa_users (company_id, username, password_hash, role) "
                                                     "VALUES (?, 'asha', 'x', ?)"),
                                      {company.company_id, QString::fromLatin1(c.role)})
                               .lastrowid();
        tx.commit();
        const AuthSession session(uid, QStringLiteral("asha"), QString::fromLatin1(c.role), QStringLiteral("Asha"));
        auto* w = MainWindow::create<ReminderSocietyWindow>(
            CompanyContext(company.db, company.company_id, company.tree,
                           std::make_shared<VoucherEngine>(company.db, company.company_id, session.actor())),
            session);
        w->check_backup_reminder();
        EXPECT_EQ(w->questions.size(), c.asked ? 1 : 0) << w->questions.join('\n').toStdString();
        if (c.asked)
            EXPECT_TRUE(w->questions.front().startsWith(
                QStringLiteral("Backup Reminder | You have never backed up this company.")));
        delete w;
    }
}

// The pages whose texts changed, as the society window shows them at
// 1366×768 in both themes (saved for a look when ACCTARSK_SHOTS_DIR is set).
TEST_F(SocietyWindowTextsTest, ThePagesWhoseTextsChangedRenderInBothThemes)
{
    RWAMainWindow* w = window_for(auth::ROLE_ADMIN, [](const CompanyContext& c) {
        AccountTree tree(c.db, c.company_id);
        LedgerFields bank;
        bank.is_bank = true;
        tree.add_ledger(QStringLiteral("HDFC Current A/c"), QStringLiteral("Bank Accounts"), bank);
    });
    w->resize(1366, 768);
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        use_theme(w, mode);
        for (const char* label : {"Flats", "Users", "Cloud Sync", "Bank Reconciliation", "User Manual"}) {
            SCOPED_TRACE(label);
            ASSERT_TRUE(w->select_page_by_label(QString::fromLatin1(label)));
            QApplication::processEvents();
            if (QLatin1String(label) == QLatin1String("Flats")) {
                // The billed area's caption is read whole.
                auto* table = w->page_widget(QStringLiteral("Flats"))->findChild<QTableView*>();
                ASSERT_NE(table, nullptr);
                const int area = 3;
                EXPECT_EQ(table->model()->headerData(area, Qt::Horizontal).toString(),
                          QStringLiteral("Built-up area (sq ft)"));
                EXPECT_GE(table->horizontalHeader()->sectionSize(area), table->horizontalHeader()->sectionSizeHint(area));
            }
            const QImage shot = w->grab().toImage();
            EXPECT_FALSE(shot.isNull());
            save_shot(w, QString::fromLatin1(label).toLower().replace(QLatin1Char(' '), QLatin1Char('_')), mode);
        }
    }
}

