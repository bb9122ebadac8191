// The review step's dialogs: the candidate picker in single and split mode,
// the voucher for one statement line and the vouchers for many, with the
// rows they leave in the company file.

#include "core/books/period_locks.h"
#include "core/country/country.h"
#include "core/country/money_text.h"
#include "core/platform/date_format.h"
#include "tests/support/qstring_print.h"
#include "tests/support/widget_test.h"
#include "tests/ui/reconciliation/bank_page_support.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "ui/reconciliation/bank_bulk_voucher_dialog.h"
#include "ui/reconciliation/bank_candidate_dialog.h"
#include "ui/reconciliation/bank_voucher_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The rows of the picker whose voucher line ids are given, selected.
void pick(FindCandidateDialog& d, const QVector<qint64>& ids)
{
    // Builds one selection out of every matching row and applies it in a single call, so the
    // dialog sees the finished pick rather than a series of partial ones. Rows are found by the id
    // in column 0's UserRole, which works in whatever order the view is sorted. An id that is not
    // in the table is passed over silently. The picker must hold candidates, since an empty one
    // has no table_view.
    QItemSelection sel;
    for (int r = 0; r < d.table_view->row_count(); ++r)
        if (ids.contains(cell_data(d.table_view, r, 0, Qt::UserRole).toLongLong()))
            sel.select(d.table_view->model()->index(r, 0), d.table_view->model()->index(r, 4));
    // ClearAndSelect replaces whatever was selected before, so calls do not add up, and an empty
    // id list leaves nothing selected.
    d.table_view->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// As save_theme_shots, for a dialog whose pop-up list is open: the list is a
// window of its own, so it is drawn over the dialog where it stands.
void save_shots_with_popup(QWidget& dialog, QCompleter& completer, const QString& name)
{
    // Without the variable the function returns before it touches the theme or the disk, so an
    // ordinary run neither writes pictures nor changes how later checks see the colours.
    const QString dir = qEnvironmentVariable("ACCTARSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        switch_theme(mode);
        completer.complete(); // sized again in the theme's rows
        // The resized list must be laid out before its geometry is read below, or the picture
        // would use the size from the previous theme.
        QApplication::processEvents();
        QWidget& popup = *completer.popup();
        // The list has its own window coordinates, so its corner goes through the screen's
        // coordinates into the dialog's. Both rectangles can then be compared and united.
        const QRect list(dialog.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.size());
        // The list may reach past the dialog's edges, even to negative coordinates, so everything
        // is drawn shifted by the united corner. With a 400x300 dialog and a 200x100 list at (-10,
        // 280), the union starts at (-10, 0) and is 410x380; the dialog lands at x = 10 and the
        // list at x = 0.
        const QRect all = dialog.rect().united(list);
        QPixmap shot(all.size());
        // A new QPixmap has undefined contents, and the union can include corners that neither the
        // dialog nor the list covers.
        shot.fill(Qt::black);
        QPainter painter(&shot);
        painter.drawPixmap(-all.topLeft(), dialog.grab());
        painter.drawPixmap(list.topLeft() - all.topLeft(), popup.grab());
        // The painter has to let go of the pixmap before it is saved; it would otherwise still be
        // active on it at that point.
        painter.end();
        shot.save(QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(name, mode)));
    }
    // Theme and application style sheet are process-wide, so they are put back here; the rest of
    // the test would otherwise run in the dark theme, the last one of the loop.
    theme::set_theme_mode(QStringLiteral("light"));
    qApp->setStyleSheet(QString());
    QApplication::processEvents();
}

// Collects labels at every depth below the widget, so comparing the whole list also proves that no
// further label exists. QLabel::text() gives the source text, which means tags and escapes appear
// as written and not as rendered.
QStringList label_texts(const QWidget& w)
{
    QStringList out;
    for (const QLabel* l : w.findChildren<QLabel*>())
        out << l->text();
    return out;
}

// A candidate record as the engine lists it.
OpenBookLine candidate(qint64 id, const char* date, double dr, double cr)
{
    // The voucher number is derived from the id, so id 3 becomes "V3". Debit and credit are passed
    // separately because the picker's side matters: callers fill one of them and leave the other
    // at 0. Members not named here keep their defaults.
    return {.id = id,
            .voucher_date = QString::fromLatin1(date),
            .voucher_number = QStringLiteral("V%1").arg(id),
            .voucher_type = QStringLiteral("RECEIPT"),
            .dr_amount = dr,
            .cr_amount = cr};
}

} // namespace

// Adds one-line statements to the bank page fixture. Most tests here store a statement, open its
// review page, set dialog_script and then run a page action; the script acts on the dialog while
// that action is running, and the checks on the database come after it returns.
class BankDialogsTest : public BankPageTest {
protected:
    // Stores a fresh April statement with a single line and returns that line's id. Each call
    // replaces `statement`, so a test that calls it twice must keep the earlier line id itself.
    // The reference is REF1 until a test describes the line again.
    qint64 one_line(double amount, const char* sign, const QString& narration = {}, const char* date = "2024-04-10")
    {
        // The counter gives every stored statement its own hash ("h1", "h2" and so on), because
        // some tests store several in one run.
        statement = stored_statement({{date, amount, sign}}, QStringLiteral("2024-04-01"),
                                     QStringLiteral("2024-04-30"), hdfc, QStringLiteral("h%1").arg(++hashes));
        const qint64 line = line_id(statement, 0);
        describe(line, narration, QStringLiteral("REF1"));
        return line;
    }
    // The statement stored last. Tests with several lines assign it directly instead of going
    // through one_line.
    qint64 statement = 0;
    int hashes = 0;
};

// A credit on the bank's statement is money in, which the books hold as a debit on the bank
// ledger. Each entry that must be missing fails for one reason: the payment has the right date and
// amount but the wrong side, and the later receipt has the right side and amount but lies 15 days
// away, beyond the 7 allowed.
TEST_F(BankDialogsTest, TheSinglePickerOffersTheMatchingSideAndMatchesThePickedEntry)
{
    // Half a rupee off the line's 500 and two days after it, so it is offered through the
    // tolerances and not through an exact match.
    const qint64 debit = receipt(QStringLiteral("2024-04-12"), 500.5);
    const qint64 credit = payment(QStringLiteral("2024-04-12"), 500);
    receipt(QStringLiteral("2024-04-25"), 500); // outside the week
    const qint64 line = one_line(500, "CR");
    auto p = review_of(statement);
    QVector<qint64> offered;
    dialog_script = [&](QDialog& d) {
        auto& dlg = static_cast<FindCandidateDialog&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Find a matching ledger entry");
        for (int r = 0; r < dlg.table_view->row_count(); ++r)
            offered << cell_data(dlg.table_view, r, 0, Qt::UserRole).toLongLong();
        // On before anything is picked: unlike split mode, single mode has no total to wait for.
        // Pressing it without a pick brings a message instead, which a later test covers.
        EXPECT_TRUE(dlg.ok_btn->isEnabled());
        pick(dlg, {debit});
        dlg.on_ok();
    };
    p->actions().find_candidate(p->stmt_line(0));
    EXPECT_EQ(offered, QVector<qint64>{debit});
    EXPECT_EQ(status_of(line), "MANUAL_MATCHED");
    EXPECT_EQ(stmt_line(line).integer(u"matched_voucher_line_id"), debit);
    const Row b = book_line(debit);
    // The entry is cleared on the bank's date, 10 April, and not on its own voucher date, 12
    // April.
    EXPECT_EQ(b.text(u"cleared_date"), "2024-04-10");
    EXPECT_EQ(b.integer(u"bank_statement_line_id"), line);
    EXPECT_EQ(b.integer(u"cleared_by_user_id"), clerk_id);
    // The entry that was never offered must stay uncleared, which shows that the match touched the
    // picked voucher line alone.
    EXPECT_TRUE(book_line(credit).is_null(u"cleared_date"));
    // Refilled before the picker closed.
    EXPECT_EQ(p->matched_table->row_count(), 1);
}

TEST_F(BankDialogsTest, AnEmptyPickerSaysSoInTheProfilesMoneyAndOffersOnlyClose)
{
    // `split` chooses between two texts: the single picker names its day and money limits, the
    // split picker speaks of the matching side and the date window and so shows no currency.
    struct Case {
        const char* country;
        bool split;
        const char* text;
    };
    for (const Case& c : {Case{"IN", false, "No uncleared ledger entries within \u00B17 days and \u00B1\u20B91.00 of "
                                            "this statement line."},
                          Case{"US", false, "No uncleared ledger entries within \u00B17 days and \u00B1$1.00 of this "
                                            "statement line."},
                          Case{"IN", true, "No uncleared ledger entries on the matching side within the date window."}}) {
        SCOPED_TRACE(c.country);
        // The active country is global and must be set before the dialog is built, since the
        // currency sign goes into its text at construction. The last case sets IN again, so the
        // loop ends on the Indian profile.
        country::set_active(QString::fromLatin1(c.country));
        FindCandidateDialog d({}, QStringLiteral("DR"), 100, c.split);
        EXPECT_EQ(label_texts(d), QStringList{QString::fromUtf8(c.text)});
        // With no candidates the table and the OK button are never created and both pointers stay
        // null. Code that reaches into a picker has to know that it holds rows first.
        EXPECT_EQ(d.table_view, nullptr);
        EXPECT_EQ(d.ok_btn, nullptr);
        QStringList buttons;
        for (const QPushButton* b : d.findChildren<QPushButton*>())
            buttons << b->text();
        EXPECT_EQ(buttons, QStringList{"Close"});
    }
}

TEST_F(BankDialogsTest, TheSplitTotalMatchesWithinOneRupeeEitherWay)
{
    struct Case {
        double a, b;
        bool ok;
        QString status;
    };
    for (const Case& c : {Case{300, 199, true, QStringLiteral("matches \u2713")},
                          Case{300, 198.99, false, QStringLiteral("short by ") + fmt_money(1.01)},
                          Case{300, 201, true, QStringLiteral("matches \u2713")},
                          Case{300, 201.01, false, QStringLiteral("over by ") + fmt_money(1.01)}}) {
        SCOPED_TRACE(c.b);
        // For a bank debit the credits are what add up. The third candidate carries a debit of 7
        // and is left unpicked, so neither the count nor the sum may include it.
        FindCandidateDialog d({candidate(1, "2024-04-01", 0, c.a), candidate(2, "2024-04-02", 0, c.b),
                                candidate(3, "2024-04-03", 7, 0)},
                               QStringLiteral("DR"), 500, true);
        EXPECT_EQ(d.windowTitle(), "Pick ledger entries that sum to the bank amount");
        // Before any pick the label shows the target without a verdict, and the button is off, so
        // an untouched dialog cannot be confirmed.
        EXPECT_EQ(d.total_lbl->text(), QStringLiteral("Selected: 0 rows \u00B7 target ") + fmt_money(500));
        EXPECT_FALSE(d.ok_btn->isEnabled());
        pick(d, {1, 2});
        EXPECT_EQ(d.total_lbl->text(), QStringLiteral("Selected: 2 row(s) \u00B7 sum ") + fmt_money(c.a + c.b) +
                                            QStringLiteral(" vs target ") + fmt_money(500) +
                                            QStringLiteral(" \u2014 ") + c.status);
        EXPECT_EQ(d.ok_btn->isEnabled(), c.ok);
        // The colour is looked up by its theme key rather than written as a value, so the check
        // holds for whatever palette is active. It is tied to the same flag as the button: a green
        // total goes with an enabled OK.
        EXPECT_TRUE(d.total_lbl->styleSheet().contains(theme::at(c.ok ? QStringLiteral("success")
                                                                        : QStringLiteral("danger"))));
        // Nothing picked again: the zero text, the button off, the colour kept.
        d.table_view->clearSelection();
        EXPECT_FALSE(d.ok_btn->isEnabled());
        EXPECT_TRUE(d.total_lbl->text().startsWith("Selected: 0 rows"));
        EXPECT_TRUE(d.total_lbl->styleSheet().contains(theme::at(c.ok ? QStringLiteral("success")
                                                                        : QStringLiteral("danger"))));
    }
}

// The amounts are deliberately out of order with the ids, so that a row number taken as an index
// into the original list would give the wrong entry.
TEST_F(BankDialogsTest, ThePickerFollowsItsRowsThroughASortAndWarnsWithoutAPick)
{
    FindCandidateDialog d({candidate(1, "2024-04-03", 10, 0), candidate(2, "2024-04-01", 30, 0),
                            candidate(3, "2024-04-02", 20, 0)},
                           QStringLiteral("CR"), 20);
    // Stands in for the message box, so nothing waits for a click. The box is recorded in `asked`,
    // where titles() finds it, and the null answer means that no button was chosen.
    d.ask = [&](QMessageBox& box) -> QAbstractButton* {
        asked.append({box.windowTitle(), box.text(), {}, box.textFormat(), box.icon(), {}});
        return nullptr;
    };
    QVector<qint64> emitted;
    QObject::connect(&d, &FindCandidateDialog::picked, [&](qint64 id) { emitted << id; });
    d.on_ok();
    // Asserted rather than expected, because the next line reads asked[0] and needs it to exist.
    ASSERT_EQ(titles(), QStringList{"Pick one"});
    EXPECT_EQ(asked[0].text, "Select a candidate row first.");
    EXPECT_TRUE(emitted.isEmpty());
    d.table_view->sortByColumn(4, Qt::AscendingOrder);
    // Sorted ascending the amounts read 10, 20, 30, so row 1 is entry 3. In the order they were
    // passed in, row 1 would have been entry 2.
    d.table_view->selectRow(1); // 20 after sorting by amount
    d.on_ok();
    EXPECT_EQ(emitted, QVector<qint64>{3});
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// A busy account offers hundreds of entries: the picker is a view over
// them, no item table filled row by row, and a pick made after a sort names
// the entries shown in the picked rows.
TEST_F(BankDialogsTest, APickerOfManyEntriesIsAViewOverThemAndPicksThroughASort)
{
    QVector<OpenBookLine> many;
    // Each entry's credit equals its id, so the expected sums and ids can be read from one
    // another: the two largest, 300 and 299, make the target of 599.
    for (int i = 1; i <= 300; ++i)
        many.append(candidate(i, "2024-04-01", 0, i));
    FindCandidateDialog d(many, QStringLiteral("DR"), 599, true);
    EXPECT_TRUE(d.findChildren<QTableWidget*>().isEmpty());
    ASSERT_EQ(d.table_view->row_count(), 300);

    QVector<qint64> emitted;
    QObject::connect(&d, &FindCandidateDialog::picked_many, [&](const QVector<qint64>& ids) { emitted = ids; });
    d.table_view->sortByColumn(4, Qt::DescendingOrder);
    // Selects by position and not by id as pick() does, so the result depends on how the dialog
    // maps sorted rows back to entries. In descending order the top two rows are 300 and 299; an
    // unmapped lookup would give entries 1 and 2.
    d.table_view->selectionModel()->select(QItemSelection(d.table_view->model()->index(0, 0), d.table_view->model()->index(1, 4)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(d.total_lbl->text(), QStringLiteral("Selected: 2 row(s) \u00B7 sum ") + fmt_money(599) +
                                        QStringLiteral(" vs target ") + fmt_money(599) +
                                        QStringLiteral(" \u2014 matches \u2713"));
    d.on_ok();
    // The order in which the ids are emitted is not part of what is checked, so they are sorted
    // before the comparison.
    std::sort(emitted.begin(), emitted.end());
    EXPECT_EQ(emitted, (QVector<qint64>{299, 300}));
}

TEST_F(BankDialogsTest, ASplitMatchClearsEveryPickedEntryAndARefusalLeavesTheLineOpen)
{
    const qint64 a = payment(QStringLiteral("2024-04-02"), 200);
    // Ten days after the bank line, past the 7 days that the single picker states, yet both
    // entries are expected in the split list. Its date window is therefore wider.
    const qint64 b = payment(QStringLiteral("2024-04-20"), 300);
    const qint64 line = one_line(500, "DR");
    auto p = review_of(statement);
    // The engine checks the sum again: a forged pick of one entry is refused.
    dialog_script = [&](QDialog& d) {
        auto& dlg = static_cast<FindCandidateDialog&>(d);
        EXPECT_EQ(dlg.table_view->row_count(), 2);
        // Emitting the signal directly goes past the OK button, which would be off for 200 against
        // 500. The refusal checked below thus comes from behind the dialog and does not rest on
        // its button.
        Q_EMIT dlg.picked_many({a});
        dlg.reject();
    };
    p->actions().split_match(p->stmt_line(0));
    ASSERT_EQ(titles(), QStringList{"Match failed"});
    // In the one money text, as the balance refusal writes it.
    EXPECT_EQ(asked[0].text, in_currency("Selected entries total \u00A4 200.00, but the bank line is \u00A4 500.00. "
                                         "Pick entries whose total matches the bank amount (within \u00A4 1.00)."));
    // A refused match must leave no trace on either side: the statement line stays unmatched and
    // the entry it named stays uncleared.
    EXPECT_EQ(status_of(line), "UNMATCHED");
    EXPECT_TRUE(book_line(a).is_null(u"cleared_date"));

    dialog_script = [&](QDialog& d) {
        auto& dlg = static_cast<FindCandidateDialog&>(d);
        pick(dlg, {a, b});
        dlg.on_ok();
    };
    // The same page is used again without reopening it, so this also checks that the refusal left
    // the line in its list at row 0.
    p->actions().split_match(p->stmt_line(0));
    EXPECT_EQ(status_of(line), "MANUAL_MATCHED");
    for (qint64 id : {a, b}) {
        EXPECT_EQ(book_line(id).text(u"cleared_date"), "2024-04-10");
        EXPECT_EQ(book_line(id).integer(u"bank_statement_line_id"), line);
        EXPECT_EQ(book_line(id).integer(u"cleared_by_user_id"), clerk_id);
    }
    // One row, although two entries were cleared: the table counts statement lines and not the
    // ledger entries behind them.
    EXPECT_EQ(p->matched_table->row_count(), 1);
}

// The bank's sign decides the voucher and both captions. DR is money out, so it becomes a PAYMENT
// that debits the picked ledger and credits the bank; CR becomes a RECEIPT with the sides
// exchanged.
TEST_F(BankDialogsTest, ALineGetsAPaymentOrReceiptAgainstThePickedLedger)
{
    struct Case {
        const char* sign;
        const char* type;
        const char* counter_label;
        const char* bank_label;
    };
    for (const Case& c : {Case{"DR", "PAYMENT", "Expense / Paid to", "Paid from"},
                          Case{"CR", "RECEIPT", "Income / Received from", "Deposited to"}}) {
        SCOPED_TRACE(c.type);
        const qint64 line = one_line(500, c.sign, QStringLiteral("Plumber <b>visit</b>"));
        auto p = review_of(statement);
        dialog_script = [&](QDialog& d) {
            auto& dlg = static_cast<CreateVoucherDialog&>(d);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Create %1 voucher").arg(QString::fromLatin1(c.type)));
            EXPECT_TRUE(label_texts(dlg).contains(QString::fromLatin1(c.counter_label)));
            EXPECT_TRUE(label_texts(dlg).contains(QString::fromLatin1(c.bank_label)));
            // The statement's text is shown as it is, never as markup.
            EXPECT_TRUE(label_texts(dlg).contains("Plumber <b>visit</b>"));
            // Setting the exact ledger name is enough to select it; no list has to be opened and
            // no key pressed.
            dlg.counter_picker->search()->setText(QStringLiteral("Rent"));
            // The spaces around the narration and the reference are there to be trimmed: the
            // stored voucher is expected to hold "plumber" and "R9".
            dlg.narration_edit->setText(QStringLiteral("  plumber  "));
            dlg.reference_edit->setText(QStringLiteral(" R9 "));
            dlg.on_post();
        };
        p->actions().create_voucher(p->stmt_line(0));
        EXPECT_EQ(status_of(line), "VOUCHER_CREATED");
        // The statement line links to the voucher's line on the bank ledger, not to the voucher
        // itself, so the voucher has to be looked up from it.
        const qint64 linked = stmt_line(line).integer(u"matched_voucher_line_id");
        const qint64 voucher = voucher_of(linked);
        const Row v = *db->execute(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {voucher}).fetchone();
        EXPECT_EQ(v.text(u"voucher_type"), QString::fromLatin1(c.type));
        EXPECT_EQ(v.text(u"voucher_date"), "2024-04-10");
        EXPECT_EQ(v.text(u"narration"), "plumber");
        EXPECT_EQ(v.text(u"reference"), "R9");
        EXPECT_EQ(v.text(u"source"), "MANUAL");
        const bool pay = QString::fromLatin1(c.sign) == "DR";
        // The counter side. For a payment the rent ledger is debited 500; for a receipt its debit
        // is 0, because the 500 stands on the credit side.
        EXPECT_EQ(scalar(QStringLiteral("SELECT dr_amount FROM voucher_lines WHERE voucher_id = ? AND ledger_id = ?"),
                         {voucher, rent})
                      .toDouble(),
                  pay ? 500.0 : 0.0);
        const Row bank_line = book_line(linked);
        EXPECT_EQ(bank_line.integer(u"ledger_id"), hdfc);
        EXPECT_EQ(bank_line.real(u"dr_amount"), pay ? 0.0 : 500.0);
        EXPECT_EQ(bank_line.text(u"cleared_date"), "2024-04-10");
        EXPECT_EQ(bank_line.integer(u"cleared_by_user_id"), clerk_id);
        // The audit row must carry the clerk who worked in the dialog, the same user who is
        // recorded as having cleared the bank line.
        EXPECT_EQ(scalar(QStringLiteral("SELECT user_id FROM audit_log WHERE table_name = 'vouchers' AND record_id = ?"),
                         {voucher})
                      .toLongLong(),
                  clerk_id);
        // Still 1 on the second pass, because each pass stores its own statement and opens a page
        // on it.
        EXPECT_EQ(p->matched_table->row_count(), 1);
    }
}

// A statement line's "Create voucher" for a cheque the books pay already:
// the voucher that pays it is named, "Don't post" books nothing and keeps
// the dialog, "Post anyway" posts and links it.
TEST_F(BankDialogsTest, ALinesVoucherForABillPaidAlreadyIsPostedOnlyWhenAsked)
{
    auto e = engine(clerk_id);
    // Dated in March, before the statement's period, with the cheque number as its reference. The
    // ledger and that reference are what the later voucher has in common with it.
    const PostedVoucher cheque = e->post(e->build_payment(QStringLiteral("2024-03-28"), creditor, hdfc, 500, QString(),
                                                          QStringLiteral("100201"), false));
    const qint64 line = one_line(500, "DR");
    // Replaces the REF1 that one_line wrote, so that the dialog starts with the cheque's number as
    // its reference.
    describe(line, QStringLiteral("CHQ 100201"), QStringLiteral("100201"));
    auto p = review_of(statement);
    const qint64 vouchers_before = count(QStringLiteral("SELECT COUNT(*) FROM vouchers"));
    // Neither dialog result has the value -1, so the later check also fails if the script never
    // ran. The result is copied out because the dialog is used only inside the script.
    int accepted = -1;
    dialog_script = [&](QDialog& d) {
        auto& dlg = static_cast<CreateVoucherDialog&>(d);
        dlg.counter_picker->search()->setText(QStringLiteral("Power Co"));
        // The answer has to be in place before on_post, since the question is asked and answered
        // within that call.
        answers = {"Don't post"};
        dlg.on_post();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), vouchers_before);
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        answers = {"Post anyway"};
        dlg.on_post();
        accepted = dlg.result();
    };
    p->actions().create_voucher(p->stmt_line(0));
    // Asked on both attempts: turning the first one down is not remembered as a decision for the
    // second.
    ASSERT_EQ(titles(), (QStringList{"Bill already in the books", "Bill already in the books"}));
    EXPECT_TRUE(asked[0].text.startsWith(cheque.voucher_number)) << asked[0].text.toStdString();
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("already pays bill 100201 of Power Co")));
    EXPECT_EQ(accepted, int(QDialog::Accepted));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), vouchers_before + 1);
    EXPECT_EQ(status_of(line), "VOUCHER_CREATED");
}

TEST_F(BankDialogsTest, ARefusedVoucherBooksNothingAndTheDialogStaysForAnotherTry)
{
    const qint64 line = one_line(500, "DR");
    auto p = review_of(statement);
    // Refused by the posting core: April is locked.
    PeriodLocks(CompanySession(*db, company, {}, {}, Actor::books_owner()))
        .add_lock(QStringLiteral("2024-04-01"), QStringLiteral("2024-04-30"), QStringLiteral("audited"));
    const qint64 vouchers_before = count(QStringLiteral("SELECT COUNT(*) FROM vouchers"));
    // Counts how often the script got past its first refusal. A final value of 1 shows that the
    // action opened the dialog once and that the retries took place in that same dialog.
    int tries = 0;
    dialog_script = [&](QDialog& d) {
        auto& dlg = static_cast<CreateVoucherDialog&>(d);
        // Three attempts give the three titles checked below: without a ledger the dialog itself
        // answers "Missing", and the two with Rent picked reach the posting core and meet the
        // lock.
        dlg.on_post(); // nothing picked
        dlg.counter_picker->search()->setText(QStringLiteral("Rent"));
        dlg.on_post();
        ++tries;
        dlg.on_post();
        EXPECT_FALSE(dlg.result() == QDialog::Accepted);
        // What the dialog held before the refusals is still there, so the user does not have to
        // enter it again.
        EXPECT_EQ(dlg.reference_edit->text(), "REF1");
    };
    p->actions().create_voucher(p->stmt_line(0));
    ASSERT_EQ(titles(), (QStringList{"Missing", "Post failed", "Post failed"}));
    EXPECT_EQ(asked[0].text, "Please pick a counter-ledger.");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), vouchers_before);
    EXPECT_EQ(status_of(line), "UNMATCHED");
    EXPECT_EQ(tries, 1);
}

TEST_F(BankDialogsTest, APostedLineCannotBeBookedASecondTime)
{
    const qint64 line = one_line(500, "DR");
    auto p = review_of(statement);
    // Copied before the first post. Afterwards the line has left the unmatched list, so reading
    // row 0 again would not give this record.
    const StatementLineRecord record = p->stmt_line(0);
    dialog_script = [&](QDialog& d) {
        auto& dlg = static_cast<CreateVoucherDialog&>(d);
        dlg.counter_picker->search()->setText(QStringLiteral("Rent"));
        dlg.on_post();
    };
    p->actions().create_voucher(record);
    // The baseline is taken after the first post, so the comparison isolates the second attempt.
    // That attempt opens the dialog as usual and is turned down at posting, not at opening.
    const qint64 after_first = count(QStringLiteral("SELECT COUNT(*) FROM vouchers"));
    // The same record again (a second window still showing it).
    p->actions().create_voucher(record);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vouchers")), after_first);
    EXPECT_EQ(titles().last(), "Post failed");
    EXPECT_EQ(status_of(line), "VOUCHER_CREATED");
}

TEST_F(BankDialogsTest, TheVoucherDialogsOfferEveryActiveLedgerButTheBankAndTakeTheSuggestion)
{
    // History: a JIO line resolved by a voucher to Rent.
    const qint64 earlier = one_line(99, "DR", QStringLiteral("JIO RECHARGE"));
    // Creates the history that the suggestion is drawn from: one earlier line whose narration
    // shares just the word JIO with the new one, booked to Rent.
    reco->bulk_create_simple_vouchers({earlier}, hdfc, rent);
    AccountTree tree(*db, company);
    const qint64 gone = tree.add_ledger(QStringLiteral("Old Expense"), QStringLiteral("Sundry Creditors"));
    exec(QStringLiteral("UPDATE ledgers SET active = 0 WHERE id = ?"), {gone});
    // This replaces `statement`, so the page and both dialogs below work on the new line alone.
    one_line(120, "DR", QStringLiteral("JIO POSTPAID"), "2024-04-11");
    auto p = review_of(statement);
    bank_reco::BankReconciler r(session_for(clerk));
    CreateVoucherDialog single(r, tree, hdfc, QStringLiteral("HDFC Current A/c"), p->stmt_line(0));
    BulkCreateVoucherDialog bulk(r, tree, hdfc, QStringLiteral("HDFC <i>&</i>"), {line_id(statement, 0)},
                                  {p->stmt_line(0)});
    // Both dialogs are held to the same rules through their shared picker type. The suggestion
    // must be selected before anything is typed.
    for (FilteredLedgerSearchEdit* picker : {single.counter_picker, bulk.counter_picker}) {
        EXPECT_EQ(picker->selected_id(), rent);
        EXPECT_EQ(picker->search()->text(), "Rent");
        // Typing a full, correct name is not enough for a ledger that is left out. The bank under
        // reconciliation and the inactive ledger both give no id, so neither can be posted to by
        // its name.
        picker->search()->setText(QStringLiteral("HDFC Current A/c"));
        EXPECT_FALSE(picker->selected_id());
        picker->search()->setText(QStringLiteral("Old Expense"));
        EXPECT_FALSE(picker->selected_id());
    }
    const QString hint = QStringLiteral("\U0001F4A1 Suggested from history: matched 'JIO' in 1 prior voucher. Change if "
                                        "not correct.");
    EXPECT_TRUE(label_texts(single).contains(hint));
    EXPECT_TRUE(label_texts(bulk).contains(hint));
    // The bulk dialog's counts and its escaped bank name.
    EXPECT_EQ(bulk.windowTitle(), "Create 1 vouchers");
    EXPECT_EQ(bulk.post_btn->text(), "Post 1 vouchers");
    EXPECT_TRUE(label_texts(bulk).contains("Bank ledger: <b>HDFC &lt;i&gt;&amp;&lt;/i&gt;</b>"));
}

// "Bank" or "Cash" typed in the counter picker lists the company's bank and
// cash ledgers, whatever their names, as well as the names holding the word;
// the bank under reconciliation is never offered. A group is found by the
// start of one of its words.
TEST_F(BankDialogsTest, TheBulkCounterPickerFindsEveryBankAndCashLedgerByItsGroup)
{
    AccountTree tree(*db, company);
    // Each new ledger tests one path: Imprest Float can be found for "cash" through its group
    // alone, Bank Charges for "bank" through its name alone, and Security Deposit sits in Current
    // Assets, whose letters contain "rent" in mid-word and must not count.
    tree.add_ledger(QStringLiteral("Imprest Float"), QStringLiteral("Cash-in-Hand"));
    tree.add_ledger(QStringLiteral("Bank Charges"), QStringLiteral("Indirect Expenses"));
    tree.add_ledger(QStringLiteral("Security Deposit"), QStringLiteral("Current Assets"));
    const qint64 line = one_line(250, "DR", QStringLiteral("TRANSFER TO SBI"));
    auto p = review_of(statement);
    bank_reco::BankReconciler r(session_for(clerk));
    BulkCreateVoucherDialog bulk(r, tree, hdfc, QStringLiteral("HDFC Current A/c"), {line}, {p->stmt_line(0)});
    bulk.move(0, 0); // room below for the list, as on a screen
    show_and_wait(&bulk);
    // The expected names are in the order the list shows them, as the comparison is of whole
    // lists. "CASH" is typed in capitals to show that case does not matter.
    const struct {
        const char* typed;
        QStringList offered;
    } cases[] = {{"bank", {"Bank Charges", "Bank OD Account", "SBI Savings"}},
                 {"CASH", {"Cash", "Imprest Float"}},
                 {"rent", {"Rent"}}}; // a group is found by its words' starts, not "Cur-rent Assets"
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FilteredLedgerSearchEdit* picker = bulk.counter_picker;
        // The previous round left its chosen name in the field, so it is emptied first; typing
        // would otherwise add to it.
        picker->search()->clear();
        picker->search()->setFocus();
        // Real key presses are needed here. Setting the text in code does not count as an edit by
        // the user in Qt, and the completer opens its list on such edits.
        QTest::keyClicks(picker->search(), QString::fromLatin1(c.typed));
        ASSERT_TRUE(picker->completer()->popup()->isVisible());
        QStringList rows;
        for (int i = 0; i < picker->completer()->completionModel()->rowCount(); ++i)
            rows << picker->completer()->completionModel()->index(i, 0).data().toString();
        EXPECT_EQ(rows, c.offered);
        if (QString::fromLatin1(c.typed) == QStringLiteral("bank"))
            save_shots_with_popup(bulk, *picker->completer(), QStringLiteral("bank_bulk_counter_banks"));
        // Down to the last one, and Return: its name, not its group, is taken.
        for (int i = 0; i < rows.size(); ++i)
            QTest::keyClick(picker->completer()->popup(), Qt::Key_Down);
        // The list opens with no current row, so the first Down lands on row 0 and as many presses
        // as there are rows end on the last one: three for "bank", which is SBI Savings.
        QTest::keyClick(picker->completer()->popup(), Qt::Key_Return);
        EXPECT_EQ(picker->search()->text(), c.offered.last());
        ASSERT_TRUE(picker->selected_id());
        EXPECT_EQ(*picker->selected_id(), picker->record(c.offered.last())->id);
    }
}

TEST_F(BankDialogsTest, BulkVouchersPostEachSelectedLineAndReportTheFailures)
{
    receipt(QStringLiteral("2024-04-01"), 1); // keeps the statement's period open
    // Four lines of both signs, of which the first three are chosen. The fourth stays out, to show
    // that the action keeps to the selection.
    statement = stored_statement({{"2024-04-03", 100, "CR"}, {"2024-04-04", 40, "DR"}, {"2024-04-05", 7, "DR"},
                                  {"2024-04-06", 9, "CR"}});
    for (int i = 0; i < 4; ++i)
        describe(line_id(statement, i), QStringLiteral("Line %1").arg(i), QStringLiteral("R%1").arg(i));
    auto p = review_of(statement);
    // One of the chosen lines was resolved meanwhile in another window.
    reco->mark_ignored(line_id(statement, 2));
    // The page was opened before the line was ignored and still shows it, so all three rows can be
    // selected and the conflict first appears when posting.
    select_rows(p->unmatched_stmt_table, {0, 1, 2});
    QString report;
    // Keeps the final report by its title, so it is found whatever other boxes are shown before
    // it.
    on_box = [&](const AskedBox& b) {
        if (b.title == "Bulk post")
            report = b.text;
    };
    dialog_script = [&](QDialog& d) {
        auto& dlg = static_cast<BulkCreateVoucherDialog&>(d);
        EXPECT_EQ(dlg.windowTitle(), "Create 3 vouchers");
        dlg.on_post();
        dlg.counter_picker->search()->setText(QStringLiteral("Rent"));
        dlg.narration_edit->setText(QStringLiteral("  Maintenance "));
        dlg.on_post();
    };
    p->actions().bulk_create_voucher();
    EXPECT_EQ(titles(), (QStringList{"Missing", "Bulk post"}));
    EXPECT_EQ(asked[0].text, "Please pick a counter ledger.");
    // One failing line does not stop or undo the others. The report names it by its database id
    // and date, and two vouchers are still posted.
    EXPECT_EQ(report, "Posted 2 voucher(s).\n\n1 line(s) failed:\n  \u2022 Line " +
                          QString::number(line_id(statement, 2)) + " (2024-04-05): already resolved.");
    for (int i : {0, 1}) {
        const qint64 line = line_id(statement, i);
        EXPECT_EQ(status_of(line), "VOUCHER_CREATED");
        const qint64 v = voucher_of(stmt_line(line).integer(u"matched_voucher_line_id"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT narration FROM vouchers WHERE id = ?"), {v}).toString(),
                  QStringLiteral("Maintenance \u2014 Line %1").arg(i));
        EXPECT_EQ(scalar(QStringLiteral("SELECT voucher_type FROM vouchers WHERE id = ?"), {v}).toString(),
                  i == 0 ? "RECEIPT" : "PAYMENT");
        EXPECT_EQ(book_line(stmt_line(line).integer(u"matched_voucher_line_id")).integer(u"cleared_by_user_id"),
                  clerk_id);
    }
    EXPECT_EQ(status_of(line_id(statement, 3)), "UNMATCHED");
    EXPECT_EQ(p->matched_table->row_count(), 2);
}

// Three cheques to Patel Suppliers typed in March, then April's statement,
// "Select all visible" and "Create vouchers for selected →" against Patel
// Suppliers: the dialog lists the lines whose bill the books pay already,
// each with the voucher that pays it, and the user chooses line by line. One
// is matched to its cheque, one posted anyway, one left open; the report
// says so.
TEST_F(BankDialogsTest, BulkVouchersListTheLinesWhoseBillIsPaidAndTheUserChoosesLineByLine)
{
    const qint64 patel =
        AccountTree(*db, company).add_ledger(QStringLiteral("Patel Suppliers"), QStringLiteral("Sundry Creditors"));
    QVector<PostedVoucher> cheques;
    QVector<qint64> cheque_lines;
    // The references 100201 to 100203 return on the statement lines below, where they are built
    // from the index: i = 0 gives 100201. Amounts match pair by pair as well.
    for (const auto& [ref, amount] : {std::pair{"100201", 25000.0}, {"100202", 21000.0}, {"100203", 30000.0}}) {
        auto e = engine(clerk_id);
        cheques << e->post(e->build_payment(QStringLiteral("2024-03-28"), patel, hdfc, amount, QString(),
                                            QString::fromLatin1(ref), false));
        cheque_lines << bank_line_of(cheques.last(), hdfc);
    }
    statement = stored_statement({{"2024-04-03", 25000, "DR"}, {"2024-04-06", 21000, "DR"}, {"2024-04-08", 30000, "DR"}});
    for (int i = 0; i < 3; ++i)
        describe(line_id(statement, i), QStringLiteral("CHQ PAID PATEL SUPPLIERS"), QStringLiteral("10020%1").arg(i + 1));
    // Counts the debits to Patel on vouchers that are not cancelled, that is, the payments in
    // force. It is 3 from the cheques and may rise by one alone, for the line posted anyway.
    const auto patel_payments = [&] {
        return count(QStringLiteral("SELECT COUNT(*) FROM voucher_lines vl JOIN vouchers v ON v.id = vl.voucher_id "
                                    "WHERE vl.ledger_id = ? AND vl.dr_amount > 0 AND v.is_cancelled = 0"),
                     {patel});
    };
    auto p = review_of(statement);
    p->select_all_btn->click();
    QString report;
    on_box = [&](const AskedBox& b) {
        if (b.title == "Bulk post")
            report = b.text;
    };
    QStringList held_texts, choices;
    dialog_script = [&](QDialog& d) {
        auto& dlg = static_cast<BulkCreateVoucherDialog&>(d);
        dlg.counter_picker->search()->setText(QStringLiteral("Patel Suppliers"));
        dlg.on_post();
        // Nothing paid twice yet, and nothing reported: the choice comes first.
        EXPECT_TRUE(report.isEmpty());
        EXPECT_EQ(patel_payments(), 3);
        // An ASSERT inside a lambda leaves the lambda and not the test. That is enough here, since
        // the code it guards is the indexing into held_choices further down in the script.
        ASSERT_EQ(dlg.steps->currentWidget(), dlg.held_page);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Bill already in the books"));
        ASSERT_EQ(dlg.held_choices.size(), 3);
        for (const QLabel* l : dlg.held_page->findChildren<QLabel*>())
            held_texts << l->text();
        for (int i = 0; i < 3; ++i) {
            QStringList items;
            for (int k = 0; k < dlg.held_choices[i]->count(); ++k)
                items << dlg.held_choices[i]->itemText(k);
            choices << items.join(QStringLiteral(" / ")) + QStringLiteral(" = ") + dlg.held_choices[i]->currentText();
        }
        // The first choice is left alone on purpose, so that the default, matching to the existing
        // voucher, is exercised too.
        dlg.held_choices[1]->setCurrentText(QStringLiteral("Post anyway"));
        dlg.held_choices[2]->setCurrentText(QStringLiteral("Leave open"));
        dlg.apply_held();
    };
    p->bulk_voucher_btn->click();

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Asks the engine for the voucher it finds for each reference, so the expected sentence is
        // not spelled out here. The draft has an amount of 1 and an April date and still finds the
        // March cheque: what identifies the bill is the ledger and the reference.
        const SameBill same = *engine()->same_bill_booked([&] {
            VoucherDraft d = engine()->build_payment(QStringLiteral("2024-04-10"), patel, hdfc, 1, {},
                                                     QStringLiteral("10020%1").arg(i + 1), false);
            return d;
        }());
        EXPECT_EQ(same.voucher_id, cheques[i].voucher_id);
        EXPECT_TRUE(held_texts.contains(same.sentence())) << held_texts.join(u'\n').toStdString();
        EXPECT_EQ(choices[i], QStringLiteral("Match to %1 / Post anyway / Leave open = Match to %1")
                                  .arg(cheques[i].voucher_number));
    }
    EXPECT_TRUE(held_texts.contains(date_format::format_iso(QStringLiteral("2024-04-03")) + QStringLiteral("  \u00B7  ")
                                    + fmt_money(25000) + QStringLiteral("  \u00B7  Ref 100201")));
    EXPECT_EQ(report, QStringLiteral("Posted 1 voucher(s).\nMatched 1 line(s) to the vouchers already in the books for "
                                     "their bills.\nLeft 1 line(s) open: their bills are in the books already."));
    EXPECT_EQ(status_of(line_id(statement, 0)), "MANUAL_MATCHED");
    // The matched line must point to the bank side of the March cheque, which shows that the
    // existing entry was linked and no new one was made for it.
    EXPECT_EQ(stmt_line(line_id(statement, 0)).integer(u"matched_voucher_line_id"), cheque_lines[0]);
    EXPECT_EQ(status_of(line_id(statement, 1)), "VOUCHER_CREATED");
    EXPECT_EQ(status_of(line_id(statement, 2)), "UNMATCHED");
    EXPECT_EQ(patel_payments(), 4); // the one the user posted anyway
    // The matched line and the newly posted one; the line left open does not appear here.
    EXPECT_EQ(p->matched_table->row_count(), 2);
}

// Eight is the most that is listed. With exactly 8 failures all are shown and no tail is added;
// with 12, the first 8 are followed by "and 4 more", from 12 - 8.
TEST_F(BankDialogsTest, TheBulkReportListsEightFailuresAndCountsTheRest)
{
    struct Case {
        int posted, failed;
        int listed;
        const char* tail;
    };
    for (const Case& c : {Case{8, 2, 2, nullptr}, Case{0, 8, 8, nullptr}, Case{1, 12, 8, "\n  \u2026 and 4 more"},
                          Case{3, 0, 0, nullptr}}) {
        SCOPED_TRACE(c.failed);
        QStringList errors;
        for (int i = 0; i < c.failed; ++i)
            errors << QStringLiteral("Line %1: not found.").arg(i);
        const QString text = BulkCreateVoucherDialog::report_text(c.posted, errors);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Posted %1 voucher(s).").arg(c.posted)));
        // Each listed failure has one bullet, so counting bullets counts the listed lines without
        // depending on their wording.
        EXPECT_EQ(text.count(QStringLiteral("\u2022")), c.listed);
        if (c.failed) {
            EXPECT_TRUE(text.contains(QStringLiteral("\n\n%1 line(s) failed:\n").arg(c.failed)));
        }
        EXPECT_EQ(text.contains(QStringLiteral("more")), c.tail != nullptr);
        if (c.tail) {
            EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.tail)));
        }
    }
}

// F2 in the counter picker makes the ledger the lines call for: money in
// from a customer ("Sundry Debtors") when every chosen line is a receipt,
// never "Indirect Expenses"; other choices keep the dialog's own default.
TEST_F(BankDialogsTest, F2InTheCounterPickerOpensOnTheDebtorsWhenEveryLineIsMoneyIn)
{
    receipt(QStringLiteral("2024-04-01"), 1); // keeps the statement's period open
    // The signs alternate, so rows 0 and 2 make a selection of receipts with a payment lying
    // between them that must not influence the result.
    statement = stored_statement({{"2024-04-03", 100, "CR"}, {"2024-04-04", 40, "DR"}, {"2024-04-06", 9, "CR"}});
    auto p = review_of(statement);
    ModalDriver driver;
    QString group;
    // Opens the picker's add dialog, reads the group it starts on and closes it again. The group
    // is cleared first, so that a dialog that never appears gives an empty text and not the value
    // of the case before.
    const auto group_of_f2 = [&](LedgerEditorBase* picker) {
        group.clear();
        // Queued before the dialog is opened, because the answer has to be ready while
        // open_add_dialog is still running; the group is returned directly after that call.
        driver.then([&group](QWidget* w) {
            if (auto* d = qobject_cast<QuickAddLedgerDialog*>(w)) {
                group = d->group_combo()->currentText();
                // Rejected so that no ledger is created, which would change the company for the
                // cases that follow.
                d->reject();
            }
        });
        picker->open_add_dialog();
        return group;
    };
    const struct {
        const char* name;
        QList<int> rows;
        const char* group;
    } cases[] = {
        {"receipts only", {0, 2}, "Sundry Debtors"},
        {"a receipt and a payment", {0, 1}, "Indirect Expenses"},
        {"a payment", {1}, "Indirect Expenses"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One payment among the rows is enough to drop the Debtors group: rows 0 and 1 hold a
        // credit and a debit and give Indirect Expenses, just as the payment alone does.
        select_rows(p->unmatched_stmt_table, c.rows);
        QString seen;
        // The script returns without posting, so all three lines stay unmatched and the next case
        // can select them by the same row numbers.
        dialog_script = [&](QDialog& d) { seen = group_of_f2(static_cast<BulkCreateVoucherDialog&>(d).counter_picker); };
        p->actions().bulk_create_voucher();
        EXPECT_EQ(seen, QString::fromLatin1(c.group));
    }
    // The one-line dialog follows the same rule.
    AccountTree tree(*db, company);
    bank_reco::BankReconciler r(session_for(clerk));
    // Row 0 is a credit and row 1 a debit, so the pair covers both outcomes for a dialog that
    // holds a single line.
    for (const auto& [row, expected] : {std::pair{0, "Sundry Debtors"}, std::pair{1, "Indirect Expenses"}}) {
        CreateVoucherDialog single(r, tree, hdfc, QStringLiteral("HDFC Current A/c"), p->stmt_line(row));
        EXPECT_EQ(group_of_f2(single.counter_picker), QString::fromLatin1(expected)) << row;
    }
}
