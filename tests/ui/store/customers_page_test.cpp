// The store's customer directory and its form, on a real store file and
// company books, offscreen.

#include "core/store/dashboard_reads.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "tests/ui/store/store_ui_fixture.h"
#include "ui/kit/theme.h"
#include "ui/store/customers_page.h"

#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using store::CustomerDialog;
using store::CustomersPage;

// These tests answer the boxes through a ModalDriver of their own.
class CustomerDialogTest : public StoreUiFixture {
protected:
    void SetUp() override
    {
        StoreUiFixture::SetUp();
        // Comes after the base SetUp, so that only the ModalDriver made in each test records and
        // closes the boxes its assertions count.
        StoreUiFixture::boxes.stop();
    }
};

TEST_F(CustomerDialogTest, ANewFormChecksTheNameAndHandsBackTrimmedEntries)
{
    CustomerDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("New customer"));
    EXPECT_EQ(d.accept_button->text(), QStringLiteral("Add"));
    EXPECT_EQ(d.accept_button->objectName(), QStringLiteral("btn_primary"));

    ModalDriver boxes(ModalDriver::MessagesOnly);
    d.name_edit->setText(QStringLiteral("   "));
    d.accept_button->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.messages().size() == 1; }, 60000));
    EXPECT_EQ(boxes.messages()[0].title, QStringLiteral("Customer"));
    EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("Name is required."));
    // Zero is both QDialog::Rejected and the result of a dialog that was never finished, so this
    // shows that the blank name did not get as far as accept().
    EXPECT_EQ(d.result(), 0);
    // The refused entry stays as typed. Trimming shows only in what values() hands back, never in
    // the field itself.
    EXPECT_EQ(d.name_edit->text(), QStringLiteral("   "));

    d.name_edit->setText(QStringLiteral("  Shree Traders "));
    d.city_edit->setText(QStringLiteral(" Pune "));
    // Blank lines inside the notes must survive while the ones at the end go: the text typed here
    // comes back as "first", an empty line and "second".
    d.notes_text->setPlainText(QStringLiteral("first\n\nsecond\n\n\n"));
    // Three decimals go in, but the box keeps two. The assertion below therefore compares with the
    // box's own value instead of the literal, which would not match.
    d.credit->setValue(1500.255);
    d.accept_button->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const store::CustomerEntry e = d.values();
    EXPECT_EQ(e.name, QStringLiteral("Shree Traders"));
    EXPECT_EQ(e.fields.city, QStringLiteral("Pune"));
    EXPECT_EQ(e.fields.notes, QStringLiteral("first\n\nsecond"));
    EXPECT_EQ(e.fields.phone, QString());
    EXPECT_EQ(e.fields.credit_limit.toDouble(), d.credit->value());
}

TEST_F(CustomerDialogTest, AnEditShowsTheStoredRowAndKeepsALimitItCouldNotShow)
{
    store::CustomerFields f;
    // The limit has one decimal more than the form can show. The field reads 1234.57, yet values()
    // must return 1234.567 while the box is untouched, or merely opening and saving the form would
    // change the stored limit. Once 2000 is set, that new value wins.
    f.credit_limit = 1234.567;
    ss->add_customer(QStringLiteral("Zed"), f);
    // Older rows may hold NULL in the optional columns.
    s->execute(QStringLiteral("UPDATE store_customers SET phone = NULL, notes = NULL, city = NULL"));
    // Read after the UPDATE, so the record carries the NULL columns into the form, where they must
    // appear as empty text.
    const store::CustomerRecord rec = *store::customer_named(*se, QStringLiteral("Zed"));

    CustomerDialog d(rec);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit customer"));
    EXPECT_EQ(d.accept_button->text(), QStringLiteral("Save"));
    EXPECT_EQ(d.name_edit->text(), QStringLiteral("Zed"));
    EXPECT_EQ(d.phone_edit->text(), QString());
    EXPECT_EQ(d.notes_text->toPlainText(), QString());
    EXPECT_EQ(d.credit->text(), QStringLiteral("1234.57"));
    EXPECT_EQ(d.values().fields.credit_limit.toDouble(), 1234.567);
    d.credit->setValue(2000);
    EXPECT_EQ(d.values().fields.credit_limit.toDouble(), 2000.0);

    store::CustomerRecord huge = rec;
    // A limit beyond the box's range is clamped to its maximum: 5e9 is held as 1e9.
    huge.credit_limit = 5e9;
    CustomerDialog h(huge);
    EXPECT_EQ(h.credit->value(), 1e9);
}

// One audit call as the page made it. The object type is not kept because the callback in open()
// checks it on the spot.
struct CustomerAuditSeen {
    QString action;
    std::optional<qint64> id;
    QString summary;
};

class CustomersPageTest : public StoreUiFixture {
protected:
    void SetUp() override
    {
        StoreUiFixture::SetUp();
        StoreUiFixture::boxes.stop();
        theme::set_theme_mode(QStringLiteral("light"));
    }
    void TearDown() override
    {
        // The page was built on *ss and *se, so it is destroyed first, while the store objects
        // behind it still exist.
        page.reset();
        StoreUiFixture::TearDown();
    }
    // Builds and shows the page on the store as it stands, so rows a test wants in the first load
    // must be added before this call. With may_edit false only "edit_accounts" is refused; any
    // other permission asked for is still granted. The reference is good until the page is
    // replaced or torn down.
    CustomersPage& open(bool may_edit = true)
    {
        page = std::make_unique<CustomersPage>(*ss, *se);
        store::StoreAccess access;
        access.can = [may_edit](const QString& p) { return may_edit || p != QStringLiteral("edit_accounts"); };
        access.audit = [this](const QWidget*, const QString& action, const QString& type, std::optional<qint64> id,
                              const QString& summary) {
            EXPECT_EQ(type, QStringLiteral("store_customer"));
            audits.append({action, id, summary});
        };
        page->set_access(access);
        page->resize(900, 500);
        show_and_wait(page.get());
        return *page;
    }
    // Returns the id of the customer's ledger, not of the customer. Postings need the ledger id;
    // update_customer() and the audit entries work with the customer id, which id_named() gives.
    qint64 add(const QString& name, const QString& phone = {})
    {
        store::CustomerFields f;
        f.phone = phone;
        const qint64 ledger = ss->add_customer(name, f).ledger_id;
        return ledger;
    }
    // A key on the page, once its window is active again after any box.
    void press(Qt::Key key)
    {
        QApplication::setActiveWindow(page.get());
        // Activation arrives through the event loop, so the key is held back until the page really
        // is the active window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == page.get(); }, 60000));
        QTest::keyClick(page.get(), key);
    }
    // The result is dereferenced at once, so the name must belong to a stored customer.
    qint64 id_named(const QString& name) { return store::customer_named(*se, name)->id; }
    // Both ids are ledger ids. Debiting a customer raises the balance listed for them and
    // crediting lowers it, so a customer who is only credited 150 shows -150.00.
    void post(qint64 debit, qint64 credit, double amount)
    {
        books->post(books->build_journal(QStringLiteral("2026-04-15"), {dr(debit, amount), cr(credit, amount)}));
    }
    // Fills the form that opens next and presses its accept button.
    static void fill_form(ModalDriver& d, const QString& name, std::function<void()> after = {})
    {
        // This only queues the work; the form is filled when it opens. It must be called before
        // the key or click that opens the form, since that call may not return until the form is
        // closed. Name and callback are captured by value because they outlive this function.
        d.then([name, after](QWidget* w) {
            auto* dlg = qobject_cast<CustomerDialog*>(w);
            // ASSERT_TRUE leaves only this lambda, not the test that queued it.
            ASSERT_TRUE(dlg);
            dlg->name_edit->setText(name);
            // The blanks are deliberate: the tests expect "555" in the store, which shows that the
            // phone is trimmed on its way there.
            dlg->phone_edit->setText(QStringLiteral(" 555 "));
            // Runs just before the accept button, the last moment to queue an answer for a box
            // that accepting the form will raise.
            if (after)
                after();
            dlg->accept_button->click();
        });
    }
    // Looks a customer up by the name in column 0 and gives -1 when it is not listed, so a test
    // can wait for a name to appear by polling for a result of 0 or more.
    int row_of(const QString& name) const
    {
        for (int r = 0; r < held_rows(page->table_view); ++r)
            if (held_text(page->table_view, r, 0) == name)
                return r;
        return -1;
    }

    std::unique_ptr<CustomersPage> page;
    QVector<CustomerAuditSeen> audits;
};

TEST_F(CustomersPageTest, ListsTheActiveCustomersWithBalancesAndFilters)
{
    const qint64 zed = add(QStringLiteral("Zed"), QStringLiteral("98200"));
    const qint64 alpha = add(QStringLiteral("alpha"));
    add(QStringLiteral("No Contact"));
    add(QStringLiteral("Gone"));
    // A switched-off customer is left out of the list, which is why four are added and three rows
    // are expected.
    ss->update_customer(id_named(QStringLiteral("Gone")), {{QStringLiteral("active"), false}});
    ss->update_customer(id_named(QStringLiteral("alpha")), {{QStringLiteral("contact_person"), QStringLiteral("Asha")},
                                                            {QStringLiteral("email"), QStringLiteral("a@x.in")}});
    post(zed, sales, 1234.5);
    post(cash, alpha, 150.0);

    CustomersPage& p = open();
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("page_title"))->text(), QStringLiteral("Customers"));
    ASSERT_EQ(held_rows(p.table_view), 3);
    // Names are ordered by character code, capitals before small letters, so "alpha" comes after
    // "Zed". Empty contact, phone and email cells show a dash, but a customer without postings
    // still shows 0.00.
    EXPECT_EQ(row_texts(p.table_view, 0), (QStringList{"No Contact", "—", "—", "—", "0.00"}));
    EXPECT_EQ(row_texts(p.table_view, 1), (QStringList{"Zed", "—", "98200", "—", "1234.50"}));
    EXPECT_EQ(row_texts(p.table_view, 2), (QStringList{"alpha", "Asha", "—", "a@x.in", "-150.00"}));
    // row_ids holds customer ids in the order the rows were loaded, not ledger ids.
    EXPECT_EQ(p.row_ids, (QVector<qint64>{id_named("No Contact"), id_named("Zed"), id_named("alpha")}));
    EXPECT_EQ(p.status_note->text(), QStringLiteral("3 customers   ·   F2 new · F3 edit"));

    // The filter ignores surrounding blanks and case, so this text still finds "Zed".
    p.search_edit->setText(QStringLiteral("  ZED "));
    EXPECT_TRUE(held_row_shown(p.table_view, 1));
    EXPECT_FALSE(held_row_shown(p.table_view, 0));
    // The filter also looks at the balance as displayed: "-150" matches alpha's "-150.00" and
    // hides Zed, whose balance is 1234.50.
    p.search_edit->setText(QStringLiteral("-150"));
    EXPECT_TRUE(held_row_shown(p.table_view, 2));
    EXPECT_FALSE(held_row_shown(p.table_view, 1));
    // A reload keeps the typed filter over the new rows.
    add(QStringLiteral("Beta-150"));
    p.refresh();
    // The note counts the customers loaded, not the rows the filter leaves: it says 4 although Zed
    // is hidden at this point.
    EXPECT_EQ(p.status_note->text(), QStringLiteral("4 customers   ·   F2 new · F3 edit"));
    EXPECT_TRUE(held_row_shown(p.table_view, row_of(QStringLiteral("Beta-150"))));
    EXPECT_FALSE(held_row_shown(p.table_view, row_of(QStringLiteral("Zed"))));
    p.search_edit->setText(QStringLiteral(" "));
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(held_row_shown(p.table_view, r));
}

TEST_F(CustomersPageTest, EditOpensTheCustomerShownAfterASortAndCancelWritesNothing)
{
    // The three balances are 500 for Aa, 0 for Bb and -20 for Cc, so sorting by balance turns the
    // load order round.
    post(add(QStringLiteral("Aa")), sales, 500.0);
    add(QStringLiteral("Bb"));
    post(cash, add(QStringLiteral("Cc")), 20.0);
    CustomersPage& p = open();

    ModalDriver d;
    press(Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.messages().size() == 1; }, 60000));
    EXPECT_EQ(d.messages()[0].title, QStringLiteral("Edit customer"));
    EXPECT_EQ(d.messages()[0].text, QStringLiteral("Select a customer, then press F3."));
    // The hint is counted under messages(), not dialogs(), so zero here means that no form was
    // opened.
    EXPECT_EQ(d.dialogs(), 0);

    // Ascending balances run -20, 0, 500, which puts Cc in the top row although it was loaded
    // last. Looking the customer up by load position would open Aa instead.
    p.table_view->sortByColumn(4, Qt::AscendingOrder);
    p.table_view->setCurrentIndex(p.table_view->model()->index(0, 1));
    QString shown;
    d.then([&](QWidget* w) {
        auto* dlg = qobject_cast<CustomerDialog*>(w);
        shown = dlg->windowTitle() + QStringLiteral(": ") + dlg->name_edit->text();
        // Something is changed before the form is rejected, so that a cancelled edit which still
        // wrote would show up in the stored phone.
        dlg->phone_edit->setText(QStringLiteral("111"));
        dlg->reject();
    });
    press(Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000));
    EXPECT_EQ(shown, QStringLiteral("Edit customer: Cc"));
    EXPECT_EQ(store::customer_named(*se, QStringLiteral("Cc"))->phone, QString());

    // A double-click edits the row clicked.
    shown.clear();
    d.then([&](QWidget* w) {
        shown = qobject_cast<CustomerDialog*>(w)->name_edit->text();
        qobject_cast<QDialog*>(w)->reject();
    });
    // visualRect() gives viewport coordinates, so the mouse events below go to the viewport and
    // not to the table itself.
    const QRect cell = p.table_view->visualRect(p.table_view->model()->index(row_of(QStringLiteral("Aa")), 2));
    // The view opens only a double-click on the cell last pressed.
    QTest::mousePress(p.table_view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(p.table_view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(p.table_view->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 60000));
    EXPECT_EQ(shown, QStringLiteral("Aa"));

    // A cancelled new form adds nothing.
    const int before = d.dialogs();
    // Nothing is queued for this form, so no name is ever typed into it; the higher dialog count
    // proves that it did open.
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dialogs() == before + 1; }, 60000));
    drain_events();
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_customers")), 3);
    EXPECT_TRUE(audits.isEmpty());
}

TEST_F(CustomersPageTest, AddAndRenameGoThroughTheBackEndAndAreAudited)
{
    const qint64 zed = add(QStringLiteral("Zed"));
    post(zed, sales, 70.0);
    CustomersPage& p = open();

    ModalDriver d;
    fill_form(d, QStringLiteral("  New Co "));
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held_rows(p.table_view) == 2; }, 60000));
    const auto added = store::customer_named(*se, QStringLiteral("New Co"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->phone, QStringLiteral("555"));
    // Adding a customer also creates a ledger of the same name, and the customer's row points to
    // it.
    EXPECT_EQ(added->ledger_id, id_of(QStringLiteral("New Co")));
    ASSERT_EQ(audits.size(), 1);
    EXPECT_EQ(audits[0].action, QStringLiteral("ADD"));
    EXPECT_EQ(audits[0].id, added->id);
    // After the reload the new customer is the picked row, so F3 straight after F2 would edit it.
    EXPECT_EQ(p.picked(), added->id);

    // Renamed in the store; the balance still comes from the same ledger.
    p.table_view->setCurrentIndex(p.table_view->model()->index(row_of(QStringLiteral("Zed")), 0));
    fill_form(d, QStringLiteral("Zed Stores"));
    p.edit_chip->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row_of(QStringLiteral("Zed Stores")) >= 0; }, 60000));
    EXPECT_EQ(cell_text(p.table_view, row_of(QStringLiteral("Zed Stores")), 4), QStringLiteral("70.00"));
    // The ledger keeps its old name after the rename. The customer is tied to it by id, which is
    // why the 70.00 still shows.
    EXPECT_EQ(id_of(QStringLiteral("Zed")), zed);
    ASSERT_EQ(audits.size(), 2);
    EXPECT_EQ(audits[1].action, QStringLiteral("EDIT"));
    // The summary lists the fields that changed. Phone is among them because fill_form() types 555
    // for a customer who had none.
    EXPECT_TRUE(audits[1].summary.contains(QStringLiteral("name, phone"))) << audits[1].summary.toStdString();

    // A rename onto another customer's name is refused.
    p.table_view->setCurrentIndex(p.table_view->model()->index(row_of(QStringLiteral("New Co")), 0));
    fill_form(d, QStringLiteral("Zed Stores"));
    p.edit_chip->click();
    // This is also the first message of the whole test, so the add and the rename before it raised
    // none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.messages().size() == 1; }, 60000));
    EXPECT_EQ(d.messages()[0].text, QStringLiteral("A customer named \u201cZed Stores\u201d already exists."));
    EXPECT_TRUE(store::customer_named(*se, QStringLiteral("New Co")));
    EXPECT_EQ(audits.size(), 2);
}

// One attempt to add a name that is already stored, with the state expected afterwards. A null
// audit means that no entry may be written.
struct CustomerExistingCase {
    const char* name;
    bool active;
    QMessageBox::StandardButton answer; // to the offer, when one is made
    const char* message;
    bool active_after;
    const char* audit;
};

class CustomersExistingNameTest : public CustomersPageTest, public ::testing::WithParamInterface<CustomerExistingCase> {};

TEST_P(CustomersExistingNameTest, AStoredNameIsNeverAddedTwice)
{
    const CustomerExistingCase& c = GetParam();
    // Stored with phone "1" so that the 555 typed by fill_form() can be told apart if it ever
    // reached the row.
    add(QStringLiteral("Zed"), QStringLiteral("1"));
    const qint64 id = id_named(QStringLiteral("Zed"));
    if (!c.active)
        ss->update_customer(id, {{QStringLiteral("active"), false}});
    CustomersPage& p = open();

    ModalDriver d;
    fill_form(d, QStringLiteral("Zed"), [&] {
        // Only a switched-off customer leads to a question. Its answer is queued from inside the
        // form's handler, so it is in place before the accept button raises the box.
        if (!c.active)
            d.then_any([&](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(c.answer)->click(); });
    });
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.messages().size() == 1; }, 60000));
    EXPECT_EQ(d.messages()[0].title, QStringLiteral("Add customer"));
    EXPECT_EQ(d.messages()[0].text, QString::fromUtf8(c.message));
    // Lets whatever follows the answered box finish before the store is read.
    drain_events();
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_customers")), 1);
    const auto after = store::customer_record(*se, id);
    EXPECT_EQ(after->active, c.active_after);
    EXPECT_EQ(after->phone, QStringLiteral("1")); // what was typed is not applied
    // The list holds active customers only, so the row appears just in the case where the customer
    // is on at the end.
    EXPECT_EQ(held_rows(p.table_view), c.active_after ? 1 : 0);
    EXPECT_EQ(audits.size(), c.audit ? 1 : 0);
    if (c.audit) {
        EXPECT_EQ(audits[0].action, QString::fromLatin1(c.audit));
    }
}

// The cases cover a customer who is active, one whose switching back on is declined, and one where
// it is agreed to. The generator uses the name field as the test suffix, so names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CustomersExistingNameTest,
    ::testing::Values(
        CustomerExistingCase{"Active", true, QMessageBox::NoButton, "A customer named \u201cZed\u201d already exists.", true, nullptr},
        CustomerExistingCase{"OffKeptOff", false, QMessageBox::No,
                     "A customer named \u201cZed\u201d exists but is switched off. Switch it back on?", false, nullptr},
        CustomerExistingCase{"OffSwitchedOn", false, QMessageBox::Yes,
                     "A customer named \u201cZed\u201d exists but is switched off. Switch it back on?", true, "ACTIVATE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CustomersPageTest, WithoutTheRightNothingOpensAndTheChipsAreOff)
{
    add(QStringLiteral("Zed"));
    CustomersPage& p = open(false);
    EXPECT_FALSE(p.new_chip->isEnabled());
    EXPECT_FALSE(p.edit_chip->isEnabled());
    // A row is selected first, so that F3 is refused for the missing right and not for the missing
    // selection.
    p.table_view->setCurrentIndex(p.table_view->model()->index(0, 0));
    ModalDriver d;
    // The keys still respond while the chips are disabled, so the permission has to be checked on
    // the key's path as well.
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.messages().size() == 1; }, 60000));
    press(Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.messages().size() == 2; }, 60000));
    for (const auto& m : d.messages())
        EXPECT_EQ(m.text, QStringLiteral("You do not have permission to add or edit customers."));
    EXPECT_EQ(d.dialogs(), 0);
}

TEST_F(CustomersPageTest, TheBackEndsRefusalIsShownAsPlainText)
{
    open();
    ModalDriver d;
    // Starts at a value other than the expected one, so the final check passes only if the handler
    // saw a box set to plain text.
    Qt::TextFormat format = Qt::AutoText;
    // "Cash" is a ledger of the chart outside the debtors.
    fill_form(d, QStringLiteral("Cash"), [&] {
        d.then_any([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Read inside the handler, while the box is still open.
            format = box->textFormat();
            box->accept();
        });
    });
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.messages().size() == 1; }, 60000));
    EXPECT_EQ(d.messages()[0].title, QStringLiteral("Add customer"));
    EXPECT_TRUE(d.messages()[0].text.startsWith(QStringLiteral("A ledger named \"Cash\" already exists")))
        << d.messages()[0].text.toStdString();
    // With plain text, markup characters in a typed name are displayed as they are and not
    // rendered.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(store_count(QStringLiteral("SELECT COUNT(*) FROM store_customers")), 0);
    EXPECT_TRUE(audits.isEmpty());
}

TEST_F(CustomersPageTest, AReloadThatFailsAfterTheAddSaysTheAddWasStored)
{
    // The page must be opened before the table is renamed, since its first load reads the balances
    // too.
    CustomersPage& p = open();
    // The balances cannot be read any more; adding the customer still works.
    db->execute(QStringLiteral("ALTER TABLE voucher_lines RENAME TO voucher_lines_gone"));
    ModalDriver d;
    fill_form(d, QStringLiteral("New Co"));
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.messages().size() == 1; }, 60000));
    EXPECT_EQ(d.messages()[0].title, QStringLiteral("Add customer"));
    EXPECT_TRUE(d.messages()[0].text.startsWith(QStringLiteral("The change was saved, but the list could not be reloaded: ")))
        << d.messages()[0].text.toStdString();
    EXPECT_TRUE(store::customer_named(*se, QStringLiteral("New Co")));
    // The entry is written even though the reload failed, because the customer really was added.
    EXPECT_EQ(audits.size(), 1);
    EXPECT_EQ(held_rows(p.table_view), 0);
}

TEST_F(CustomersPageTest, TheBackEndRefusesAUserWithoutTheRightEvenWhenTheScreenLetsThrough)
{
    Actor viewer;
    viewer.user_id = 4;
    // The actor holds one unrelated permission, so any write that needs the right to edit must be
    // refused by the store itself.
    viewer.permissions = {QStringLiteral("view_reports")};
    se = std::make_unique<store::StoreEngine>(*s, CompanySession(*db, company, {}, books, viewer));
    // Built again on the new engine, since the earlier object belonged to the engine just
    // replaced. Both must be in place before open() hands them to the page.
    ss = std::make_unique<store::StoreSales>(*se);
    open(); // the screen's own check lets everything through
    ModalDriver d;
    fill_form(d, QStringLiteral("New Co"));
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.messages().size() == 1; }, 60000));
    EXPECT_EQ(d.messages()[0].title, QStringLiteral("Add customer"));
    EXPECT_TRUE(d.messages()[0].text.contains(QStringLiteral("permission"))) << d.messages()[0].text.toStdString();
    EXPECT_FALSE(store::customer_named(*se, QStringLiteral("New Co")));
    EXPECT_TRUE(audits.isEmpty());
}
