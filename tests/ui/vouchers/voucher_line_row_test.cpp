/*
 * Tests a voucher line row through the child widgets it exposes: a test sets the side toggle,
 * ledger field, amount or note, then reads the outcome from the row's accessors or to_dict. Rows
 * take the fixture's ledger tree and one shared calculator, so the multi-row tests can show that
 * input reaches the intended row. Label style, theme and application style sheet are process-wide,
 * so a test sets the one it needs before building or refreshing widgets. Colours are checked on
 * rendered pixels and polished palettes, against the theme's own values.
 */
#include "core/platform/config.h"
#include "tests/ui/kit/ledger_widget_support.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/calculator.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "ui/vouchers/voucher_journal_grid.h"
#include "ui/vouchers/voucher_line_row.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Fixes the default locale to US English while a test runs, so that number text does not depend on
// the machine.
class VoucherLineRowTest : public LedgerWidgetTest {
protected:
    void SetUp() override
    {
        LedgerWidgetTest::SetUp();
        // A default-constructed QLocale copies the current default, so this has to be read before
        // setDefault replaces it.
        saved_locale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp: the locale goes back before the base fixture cleans
        // up.
        QLocale::setDefault(saved_locale_);
        LedgerWidgetTest::TearDown();
    }

    // Flattens each entry to "text/data", so one list comparison covers wording, stored side and
    // order. An entry "Dr" holding "dr" becomes "Dr/dr".
    static QStringList toggle_items(const VoucherLineRow& row)
    {
        QStringList out;
        for (int i = 0; i < row.type_toggle()->count(); ++i)
            out.append(row.type_toggle()->itemText(i) + QLatin1Char('/') + row.type_toggle()->itemData(i).toString());
        return out;
    }

    // Rows keep a pointer to this calculator. As a fixture member it outlives the rows that are
    // locals of a test body.
    CalculatorWidget calculator;

private:
    QLocale saved_locale_;
};

TEST_F(VoucherLineRowTest, ANewRowStandsOnTheDebitSideAndIsEmpty)
{
    VoucherLineRow row(*tree, &calculator, 1);
    EXPECT_EQ(row.row_num(), 1);
    EXPECT_EQ(row.number_label()->text(), QStringLiteral("1"));
    // These are the words the label test expects for "natural", so the check needs that style in
    // effect when the row is built.
    EXPECT_EQ(toggle_items(row), QStringList({"Paid To/dr", "Recd From/cr"}));
    EXPECT_EQ(row.type_toggle()->currentIndex(), 0);
    EXPECT_EQ(row.ledger_search()->search()->placeholderText(), QStringLiteral("Search ledger..."));
    EXPECT_EQ(row.ledger_search()->calculator(), &calculator);
    EXPECT_EQ(row.narration()->placeholderText(), QStringLiteral("Line note..."));
    EXPECT_EQ(row.delete_button()->text(), QStringLiteral("\u2715"));
    EXPECT_EQ(row.delete_button()->objectName(), QStringLiteral("btn_icon"));
    EXPECT_FALSE(row.line_id().has_value());
    EXPECT_FALSE(row.orig_ledger_id().has_value());
    EXPECT_FALSE(row.cleared());

    // An empty row still gives a complete record: the ledger id is absent rather than zero, and
    // both amounts are 0.0.
    const VoucherLineValues v = row.to_dict();
    EXPECT_FALSE(v.ledger_id.has_value());
    EXPECT_TRUE(v.ledger_name.isEmpty());
    EXPECT_EQ(v.dr_amount, 0.0);
    EXPECT_EQ(v.cr_amount, 0.0);
    EXPECT_TRUE(v.line_narration.isEmpty());
}

TEST_F(VoucherLineRowTest, TheSideDecidesWhetherTheAmountIsDebitOrCredit)
{
    VoucherLineRow row(*tree, &calculator, 1);
    // One row is reused for the whole table, so leftovers would show. After {0, 250.5} the step to
    // side 1 must give debit 0.0 and credit 250.5.
    const struct {
        int side;
        double amount;
        double dr;
        double cr;
    } cases[] = {
        {0, 250.5, 250.5, 0.0},
        {1, 250.5, 0.0, 250.5},
        {0, 1200.0, 1200.0, 0.0},
        {1, 0.0, 0.0, 0.0},
        {0, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.amount);
        row.type_toggle()->setCurrentIndex(c.side);
        row.amount_edit()->setValue(c.amount);
        // Exact comparison works here because 250.5 and 1200.0 have exact binary forms.
        EXPECT_EQ(row.dr_amount(), c.dr);
        EXPECT_EQ(row.cr_amount(), c.cr);
    }
}

TEST_F(VoucherLineRowTest, LabelsFollowTheLabelStyleAndKeepTheSide)
{
    VoucherLineRow row(*tree, &calculator, 3);
    // The second side is chosen before the labels change. If a refresh fell back to index 0, the
    // 80 would move to debit and the checks in the loop would fail.
    row.type_toggle()->setCurrentIndex(1);
    row.amount_edit()->setValue(80);

    const struct {
        const char* style;
        QStringList items;
    } cases[] = {
        {"accounting", {"Dr/dr", "Cr/cr"}},
        {"traditional", {"By/dr", "To/cr"}},
        {"natural", {"Paid To/dr", "Recd From/cr"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        config::set_label_style(QString::fromLatin1(c.style));
        // A row that already exists is told to take up the new style. Only the visible words
        // differ between the cases; the data stays "dr" and "cr".
        row.refresh_toggle_labels();
        EXPECT_EQ(toggle_items(row), c.items);
        EXPECT_EQ(row.type_toggle()->currentIndex(), 1);
        EXPECT_EQ(row.cr_amount(), 80.0);
    }

    // A row built under a style starts with its labels.
    config::set_label_style(QStringLiteral("accounting"));
    VoucherLineRow fresh(*tree, &calculator, 4);
    EXPECT_EQ(toggle_items(fresh), QStringList({"Dr/dr", "Cr/cr"}));
}

TEST_F(VoucherLineRowTest, ToDictTrimsTextsAndResolvesTheLedger)
{
    VoucherLineRow row(*tree, &calculator, 2);
    // The padding is deliberate input: the name has to match the ledger "Salary" and come back
    // without its spaces.
    row.ledger_search()->set_ledger(QStringLiteral("  Salary  "));
    row.type_toggle()->setCurrentIndex(1);
    row.amount_edit()->setValue(15000);
    row.narration()->setText(QStringLiteral("  June salary "));
    VoucherLineValues v = row.to_dict();
    EXPECT_EQ(v.ledger_id, ledger_id(QStringLiteral("Salary")));
    EXPECT_EQ(row.ledger_id(), v.ledger_id);
    EXPECT_EQ(v.ledger_name, QStringLiteral("Salary"));
    EXPECT_EQ(v.dr_amount, 0.0);
    EXPECT_EQ(v.cr_amount, 15000.0);
    EXPECT_EQ(v.line_narration, QStringLiteral("June salary"));

    // An unknown name must drop the id found for "Salary", yet its trimmed text is still handed
    // out.
    row.ledger_search()->set_ledger(QStringLiteral(" Nobody Ledger "));
    v = row.to_dict();
    EXPECT_FALSE(v.ledger_id.has_value());
    EXPECT_EQ(v.ledger_name, QStringLiteral("Nobody Ledger"));
}

TEST_F(VoucherLineRowTest, DeleteOnlyAsksAndRenumberingUpdatesTheLabel)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The window is the parent and so deletes the row when it goes out of scope.
    auto* row = new VoucherLineRow(*tree, &calculator, 2, &window);
    layout->addWidget(row);
    // isVisible is true only once the window itself is shown, so the later visibility check needs
    // this.
    show_and_wait(&window);
    QSignalSpy asked(row, &VoucherLineRow::delete_requested);
    row->delete_button()->click();
    ASSERT_EQ(asked.count(), 1);
    // The signal carries the row itself, which lets a receiver of several rows tell which one
    // asked. The row stays visible, so removal is left to that receiver.
    EXPECT_EQ(asked[0][0].value<VoucherLineRow*>(), row);
    EXPECT_TRUE(row->isVisible());

    row->set_row_num(1);
    EXPECT_EQ(row->row_num(), 1);
    EXPECT_EQ(row->number_label()->text(), QStringLiteral("1"));

    row->set_line_id(41);
    row->set_orig_ledger_id(7);
    row->set_cleared(true);
    EXPECT_EQ(row->line_id(), 41);
    EXPECT_EQ(row->orig_ledger_id(), 7);
    EXPECT_TRUE(row->cleared());
}

TEST_F(VoucherLineRowTest, TheCalculatorPastesIntoTheAmountFocusedLast)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new VoucherLineRow(*tree, &calculator, 1, &window);
    auto* second = new VoucherLineRow(*tree, &calculator, 2, &window);
    layout->addWidget(first);
    layout->addWidget(second);
    show_and_wait(&window);

    QPushButton* paste = nullptr;
    // The button is looked up by its caption, and the assertion ends the test before a missing one
    // could be clicked.
    for (QPushButton* b : calculator.findChildren<QPushButton*>())
        if (b->text().contains(QStringLiteral("Paste")))
            paste = b;
    ASSERT_NE(paste, nullptr);
    // Enters a number one key at a time and pastes it. "C" comes first so that digits from the
    // previous call cannot run into the next number.
    const auto compute = [&](const char* digits) {
        calculator.on_btn(QStringLiteral("C"));
        for (const char* d = digits; *d; ++d)
            calculator.on_btn(QString(QLatin1Char(*d)));
        paste->click();
    };

    // Focus picks the target. QPushButton::click does not move focus, so the paste button cannot
    // take it from the amount field.
    first->amount_edit()->setFocus();
    compute("125");
    EXPECT_EQ(first->amount_edit()->value(), 125.0);
    EXPECT_EQ(second->amount_edit()->value(), 0.0);

    second->amount_edit()->setFocus();
    compute("40");
    EXPECT_EQ(second->amount_edit()->value(), 40.0);
    EXPECT_EQ(first->amount_edit()->value(), 125.0);
}

TEST_F(VoucherLineRowTest, EachRowsLedgerFieldAnswersF2ForItself)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new VoucherLineRow(*tree, &calculator, 1, &window);
    auto* second = new VoucherLineRow(*tree, &calculator, 2, &window);
    layout->addWidget(first);
    layout->addWidget(second);
    show_and_wait(&window);
    ModalDriver driver;
    QWidget* parent = nullptr;
    // Queued before the key press, because F2 opens the dialog from within that press. Once
    // keyClick returns, save has run and the field is expected to hold the new ledger.
    driver.then([&](QWidget* w) {
        parent = w->parentWidget();
        auto* d = qobject_cast<QuickAddLedgerDialog*>(w);
        d->save();
    });
    first->ledger_search()->search()->setFocus();
    QTest::keyClicks(first->ledger_search()->search(), QStringLiteral("Generator Diesel"));
    QTest::keyClick(first->ledger_search()->search(), Qt::Key_F2);
    // The dialog's parent identifies the field that opened it; the second row must remain without
    // a ledger.
    EXPECT_EQ(parent, first->ledger_search());
    EXPECT_EQ(first->ledger_id(), ledger_id(QStringLiteral("Generator Diesel")));
    EXPECT_FALSE(second->ledger_id().has_value());

    // From the amount field F2 is not a ledger key.
    QApplication::setActiveWindow(&window);
    // Focus is effective only in an active window, which is why the window is activated first once
    // the dialog has closed.
    first->amount_edit()->setFocus();
    QTest::keyClick(first->amount_edit(), Qt::Key_F2);
    // Lets a dialog that opens late appear before counting. The expected 1 is the dialog from the
    // ledger field.
    drain_events();
    EXPECT_EQ(driver.seen().size(), 1);
}

TEST_F(VoucherLineRowTest, ColoursComeFromTheModeTheRowWasBuiltIn)
{
    // Pixels of the side toggle's fill, and optional pictures for a person to
    // look at when ACCTARSK_SHOTS_DIR is set.
    const QString shots = qEnvironmentVariable("ACCTARSK_SHOTS_DIR");
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme::set_theme_mode(QString::fromLatin1(mode));
        // Fetched after the mode is set, so that the sheet and the widgets built below use the
        // same colours.
        qApp->setStyleSheet(theme::get_stylesheet());
        QWidget window;
        window.setObjectName(QStringLiteral("page"));
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        auto* one = new VoucherLineRow(*tree, &calculator, 1, &window);
        auto* two = new VoucherLineRow(*tree, &calculator, 2, &window);
        two->type_toggle()->setCurrentIndex(1);
        one->ledger_search()->set_ledger(QStringLiteral("Salary"));
        one->amount_edit()->setValue(15000);
        one->narration()->setText(QStringLiteral("June salary"));
        two->ledger_search()->set_ledger(QStringLiteral("Cash"));
        two->amount_edit()->setValue(15000);
        layout->addWidget(one);
        layout->addWidget(two);
        window.resize(900, 110);
        show_and_wait(&window);

        const QImage toggle = one->type_toggle()->grab().toImage();
        // Samples 6 pixels in from the left and bottom edges; in a toggle 30 pixels high that is
        // (6, 24). Both colours are compared as #rrggbb, which leaves out alpha.
        EXPECT_EQ(toggle.pixelColor(6, toggle.height() - 6).name(QColor::HexRgb),
                  QColor(theme::at(QStringLiteral("accent_dim"))).name(QColor::HexRgb));

        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            // The mode is part of the name, so the two passes write separate files, such as
            // voucher_rows_light.png and voucher_rows_dark.png.
            window.grab().save(shots + QStringLiteral("/voucher_rows_%1.png").arg(QString::fromLatin1(mode)));
            QuickAddLedgerDialog dialog(*tree, QStringLiteral("HDFC Current"));
            dialog.group_combo()->setCurrentText(QStringLiteral("Bank Accounts"));
            show_and_wait(&dialog);
            dialog.grab().save(shots + QStringLiteral("/ledger_dialog_%1.png").arg(QString::fromLatin1(mode)));
            QuickAddLedgerDialog edit(*tree, QString(), nullptr, {}, ledger_id(QStringLiteral("Rent")));
            show_and_wait(&edit);
            edit.grab().save(shots + QStringLiteral("/ledger_dialog_edit_%1.png").arg(QString::fromLatin1(mode)));
        }
    }
    // The sheet belongs to the application, so it would otherwise carry over into later tests.
    qApp->setStyleSheet(QString());
}

// The theme switched after the rows were built (the Settings page's theme
// choice): the side toggle takes the new mode's colours, as the kit's own
// boxes do, whichever way the switch goes; so do the grid's headings, the
// rows' numbers and remove buttons and the add-line button.
TEST_F(VoucherLineRowTest, TheSideToggleFollowsASwitchOfTheme)
{
    const struct {
        const char* built;
        const char* shown;
    } switches[] = {{"light", "dark"}, {"dark", "light"}};
    for (const auto& s : switches) {
        SCOPED_TRACE(std::string(s.built) + " to " + s.shown);
        // This first switch only sets the mode the grid is built in. The second one, after the
        // window is shown, is the change being checked.
        switch_theme(QString::fromLatin1(s.built));
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* grid = new VoucherJournalGrid(*tree, &calculator, &window);
        layout->addWidget(grid);
        VoucherLineRow* row = grid->add_row();
        window.resize(900, 300);
        show_and_wait(&window);
        switch_theme(QString::fromLatin1(s.shown));
        const QImage toggle = row->type_toggle()->grab().toImage();
        EXPECT_EQ(toggle.pixelColor(6, toggle.height() - 6).name(QColor::HexRgb),
                  QColor(theme::at(QStringLiteral("accent_dim"))).name(QColor::HexRgb));
        QLabel* heading = nullptr;
        for (QLabel* l : grid->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Ledger Account"))
                heading = l;
        ASSERT_NE(heading, nullptr);
        // Pairs each widget with the theme key its text colour must come from.
        const std::pair<QWidget*, const char*> inks[] = {{heading, "text_secondary"},
                                                         {row->number_label(), "text_dim"},
                                                         {row->delete_button(), "danger"},
                                                         {grid->add_line_button(), "text_secondary"}};
        for (const auto& [w, colour] : inks) {
            SCOPED_TRACE(colour);
            // Applies pending style rules, so the palette read next holds the new colour.
            // foregroundRole is used because labels and buttons draw their text with different
            // palette roles.
            w->ensurePolished();
            EXPECT_EQ(w->palette().color(w->foregroundRole()).name(QColor::HexRgb),
                      QColor(theme::at(QString::fromLatin1(colour))).name(QColor::HexRgb));
        }
    }
    switch_theme(QStringLiteral("light"));
    qApp->setStyleSheet(QString());
}

} // namespace
