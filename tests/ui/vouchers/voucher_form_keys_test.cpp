// The voucher form from the keyboard: Tab and Enter walk it top to bottom,
// past the tools beside the date; and its ledger lists follow ledgers made
// anywhere, as does the Ledger Account page's picker.
#include "tests/ui/vouchers/voucher_form_support.h"

#include "core/books/voucher_types.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/new_built.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "ui/reports/reports_page_ledger_account.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The form's fields by name, so a failure reads as a list of names.
QString name_of(VoucherEntryPage* page, QWidget* w)
{
    // Matching is by pointer, so each entry is the widget that really takes the focus, such as the
    // date field's inner line edit. The calendar and day buttons are listed although no expected
    // order holds them: if the focus stops on one, the failure names it.
    const QList<std::pair<QWidget*, const char*>> known{
        {page->parts().date_edit->line_edit(), "date"},
        {page->parts().date_edit->calendar_button(), "calendar"},
        {page->parts().date_prev_button, "previous day"},
        {page->parts().date_next_button, "next day"},
        {page->parts().narration_edit, "narration"},
        {page->parts().reference_edit, "reference"},
        {page->parts().field1_ledger->search(), "field 1"},
        {page->parts().field2_ledger->search(), "field 2"},
        {page->parts().amount_edit, "amount"},
        {page->parts().gst_combo, "tax"},
        {page->parts().post_button, "post"},
    };
    for (const auto& [widget, name] : known)
        if (widget == w)
            return QString::fromLatin1(name);
    // A widget outside the list shows up as its class name and no focus at all as "nothing", so a
    // walk that leaves the form still gives a readable list.
    return w ? QString::fromLatin1(w->metaObject()->className()) : QStringLiteral("nothing");
}

// Where the focus goes from the date field, one key press at a time.
QStringList walk(VoucherEntryPage* page, Qt::Key key, int steps)
{
    // Every walk starts from the date field again, so a second walk on the same page does not
    // depend on where the first one ended.
    page->parts().date_edit->line_edit()->setFocus();
    // The starting field is recorded before any key is pressed, so n steps give n + 1 names.
    QStringList seen{name_of(page, QApplication::focusWidget())};
    for (int i = 0; i < steps; ++i) {
        // The key goes to whichever widget holds the focus now, not to a field chosen in advance,
        // so one wrong move shifts every later name.
        QTest::keyClick(QApplication::focusWidget(), key);
        seen << name_of(page, QApplication::focusWidget());
    }
    return seen;
}

// The order includes the date field where the walk begins.
struct FocusCase {
    QString type;
    QStringList order;
};

class VoucherFormKeyOrder : public VoucherFormTest, public ::testing::WithParamInterface<FocusCase> {};

const QStringList TWO_LEDGERS{"date", "narration", "reference", "field 1", "field 2", "amount", "post"};
// Differs from the list above only by the tax field between amount and post.
const QStringList TAXED{"date", "narration", "reference", "field 1", "field 2", "amount", "tax", "post"};

} // namespace

TEST_P(VoucherFormKeyOrder, TabAndEnterWalkTheFormTopToBottom)
{
    VoucherEntryPage* page = make_page();
    page->select_type(GetParam().type);
    QApplication::processEvents(); // the type's fields are shown
    const QString order = GetParam().order.join(QStringLiteral(" > "));
    // One key press fewer than there are names: seven names take six presses. The last press moves
    // onto the post button and does not press it.
    const int steps = int(GetParam().order.size()) - 1;
    // Both sides are joined into one string and compared as std::string, so a failure prints the
    // two whole paths as text.
    EXPECT_EQ(walk(page, Qt::Key_Tab, steps).join(QStringLiteral(" > ")).toStdString(), order.toStdString());
    EXPECT_EQ(walk(page, Qt::Key_Return, steps).join(QStringLiteral(" > ")).toStdString(), order.toStdString())
        << "Enter moves on as Tab does";
    // Neither walk may have opened the calendar on its way past the date field.
    EXPECT_EQ(page->parts().date_edit->popup(), nullptr);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0) << "Enter never posts";
}

// The voucher type becomes the end of each test's name, so it has to be unique here and hold only
// characters that GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Types, VoucherFormKeyOrder,
                         ::testing::Values(FocusCase{voucher_type::PAYMENT, TWO_LEDGERS},
                                           FocusCase{voucher_type::RECEIPT, TWO_LEDGERS},
                                           FocusCase{voucher_type::CONTRA, TWO_LEDGERS},
                                           FocusCase{voucher_type::SALES, TAXED},
                                           FocusCase{voucher_type::PURCHASE, TAXED}),
                         [](const auto& info) { return info.param.type.toStdString(); });

TEST_F(VoucherFormTest, EnterInTheDateFieldTakesTheTypedDateAndMovesOn)
{
    VoucherEntryPage* page = make_page();
    page->select_type(voucher_type::CONTRA);
    QApplication::processEvents();
    QLineEdit* date = page->parts().date_edit->line_edit();
    date->setFocus();
    // With the whole text selected, the typed date replaces what the field held instead of being
    // added to it.
    date->selectAll();
    QTest::keyClicks(date, QStringLiteral("12/5/2025"));
    QTest::keyClick(date, Qt::Key_Return);
    // The day comes first: 12/5/2025 is read as 12 May, not 5 December.
    EXPECT_EQ(page->parts().date_edit->date(), QDate(2025, 5, 12));
    EXPECT_EQ(QApplication::focusWidget(), page->parts().narration_edit);

    // A whole voucher from the keyboard: Enter between fields, Ctrl+S posts.
    QTest::keyClicks(page->parts().narration_edit, QStringLiteral("Cash deposited"));
    QTest::keyClick(page->parts().narration_edit, Qt::Key_Return);
    QTest::keyClick(page->parts().reference_edit, Qt::Key_Return);
    for (LedgerEditorBase* field : {page->parts().field1_ledger, page->parts().field2_ledger}) {
        // Checked before typing, because it proves that Enter in the field before led here; typing
        // straight into the field would hide a wrong move.
        ASSERT_EQ(QApplication::focusWidget(), field->search());
        type_ledger(field, field == page->parts().field1_ledger ? QStringLiteral("Cash") : QStringLiteral("Bank OD Account"));
        QTest::keyClick(field->search(), Qt::Key_Return);
    }
    ASSERT_EQ(QApplication::focusWidget(), page->parts().amount_edit);
    QTest::keyClicks(page->parts().amount_edit, QStringLiteral("2500"));
    QTest::keyClick(page->parts().amount_edit, Qt::Key_Return);
    // Enter in the amount field has moved on, but nothing is written until Ctrl+S.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), 0);
    ModalScript modals;
    press_ctrl_s();
    // Each line reads ledger:debit:credit. In a Contra the first field is the side the money
    // leaves, so Cash is credited and the bank debited with 2500.
    EXPECT_EQ(lines_of(last_voucher()), QStringList({"Bank OD Account:2500.00:0.00", "Cash:0.00:2500.00"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT voucher_date FROM vouchers")).toString(), "2025-05-12");
}

// Part of a name and Return in each ledger field: the only match (or the
// first one shown) is chosen, so Ctrl+S posts instead of asking for it.
TEST_F(VoucherFormTest, ReturnOnAPartNameChoosesItsMatchAndTheReceiptPosts)
{
    VoucherEntryPage* page = make_page();
    page->select_type(voucher_type::RECEIPT);
    QApplication::processEvents();
    // The parts show two kinds of match: "B-20" sits inside "Flat B-202", and "cas" finds "Cash"
    // whatever the case.
    const std::pair<LedgerEditorBase*, const char*> typed[] = {{page->parts().field1_ledger, "B-20"},
                                                               {page->parts().field2_ledger, "cas"}};
    for (const auto& [field, part] : typed) {
        field->search()->setFocus();
        QTest::keyClicks(field->search(), QString::fromLatin1(part));
        // The Return below is sent to the completer's popup, so the popup has to be open first.
        ASSERT_TRUE(field->completer()->popup()->isVisible()) << part;
        QTest::keyClick(field->completer()->popup(), Qt::Key_Return);
    }
    EXPECT_EQ(page->parts().field1_ledger->search()->text(), QStringLiteral("Flat B-202"));
    EXPECT_EQ(page->parts().field2_ledger->search()->text(), QStringLiteral("Cash"));
    page->parts().amount_edit->setValue(900);
    ModalScript modals;
    page->parts().amount_edit->setFocus();
    press_ctrl_s();
    EXPECT_FALSE(modals.titles().contains(QStringLiteral("Missing")));
    // In a Receipt the first field is the party, credited with 900, and the second is the Cash
    // that is debited.
    EXPECT_EQ(lines_of(last_voucher()), QStringList({"Cash:900.00:0.00", "Flat B-202:0.00:900.00"}));
}

// A bank ledger made with F2 in the Payment form's bank field is offered by
// both Contra fields and by the Ledger Account page built before it.
TEST_F(VoucherFormTest, ALedgerMadeWithF2IsOfferedByContraAndTheLedgerAccountPicker)
{
    // Built before the ledger exists, so the new name can reach its picker only by a later
    // refresh.
    std::unique_ptr<LedgerAccountPage> account(new_built<LedgerAccountPage>(*session));
    account->resize(1000, 600);
    VoucherEntryPage* page = make_page();
    page->select_type(voucher_type::PAYMENT);
    QApplication::processEvents();

    ModalScript modals;
    // Queued before F2 is pressed, so the answer is ready when the dialog opens. For any other
    // window it returns without making a ledger, and the check after the key press fails.
    modals.then([](QWidget* w) {
        auto* d = qobject_cast<QuickAddLedgerDialog*>(w);
        if (!d)
            return;
        d->name_edit()->setText(QStringLiteral("HDFC Bank"));
        d->group_combo()->setCurrentIndex(d->group_combo()->findText(QStringLiteral("Bank Accounts")));
        d->save();
    });
    page->parts().field2_ledger->search()->setFocus();
    QTest::keyClick(page->parts().field2_ledger->search(), Qt::Key_F2);
    // Settles that the ledger was really saved, so a later failure points at the lists and not at
    // the dialog.
    ASSERT_TRUE(tree->get_ledger(id_of(QStringLiteral("HDFC Bank"))).has_value());

    page->select_type(voucher_type::CONTRA);
    // The list may be refreshed some time after the type changes, so this polls and goes on as
    // soon as the name appears; the minute is only an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->parts().field1_ledger->names().contains(QStringLiteral("HDFC Bank")); }, 60000));
    EXPECT_TRUE(page->parts().field2_ledger->names().contains(QStringLiteral("HDFC Bank")));

    // The page has not been shown until now, so this also covers a ledger made while it was out of
    // sight.
    show_and_wait(account.get());
    EXPECT_TRUE(account->ledger_picker()->names().contains(QStringLiteral("HDFC Bank")));
    EXPECT_TRUE(account->select_ledger_by_name(QStringLiteral("HDFC Bank")));
}
