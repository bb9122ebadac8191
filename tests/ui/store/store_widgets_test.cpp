/*
 * Checks the small building blocks of the store screens without a store behind them: the chip
 * button, the read-only table cell, and the supplier, customer and item forms. Chips and cells are
 * made by the two factory functions and examined directly, or placed in a table to see how they
 * sort and react to a double click. The forms are shown and sent a real Return key. Theme mode is
 * shared by the whole process, so the test that changes it puts light back at the end.
 */
#include "ui/store/store_widgets.h"

#include "ui/store/customers_page.h"
#include "ui/store/inventory_page.h"
#include "ui/store/purchasing_page.h"

#include "tests/support/widget_test.h"
#include "ui/kit/theme.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <memory>

using store::read_only_cell;
using store::chip_btn;

TEST(StoreChip, ShowsKeyAndTooltipAndRunsItsActionOncePerClick)
{
    int runs = 0;
    // The chip comes back without a parent, so the caller owns it until a layout or parent takes
    // it.
    std::unique_ptr<QPushButton> chip(chip_btn(QStringLiteral("F2  New"), QStringLiteral("F2 — Add a new item"),
                                               [&] { ++runs; }));
    EXPECT_EQ(chip->text(), QStringLiteral("F2  New"));
    EXPECT_EQ(chip->toolTip(), QStringLiteral("F2 — Add a new item"));
    EXPECT_EQ(chip->height(), 30);
    // Equal minimum and maximum make the height fixed: no layout can stretch or squeeze the chip.
    EXPECT_EQ(chip->minimumHeight(), 30);
    EXPECT_EQ(chip->maximumHeight(), 30);
    EXPECT_EQ(chip->parent(), nullptr);
    chip->click();
    EXPECT_EQ(runs, 1);
}

TEST(StoreChip, WithoutSlotDoesNothingButCanBeConnectedLater)
{
    std::unique_ptr<QPushButton> chip(chip_btn(QStringLiteral("↻")));
    EXPECT_TRUE(chip->toolTip().isEmpty());
    chip->click(); // nothing connected: no crash, no effect
    int runs = 0;
    QObject::connect(chip.get(), &QPushButton::clicked, [&] { ++runs; });
    chip->click();
    EXPECT_EQ(runs, 1);
}

TEST(StoreChip, TakesThemeColoursWhenMadeAndKeepsThem)
{
    theme::set_theme_mode(QStringLiteral("light"));
    std::unique_ptr<QPushButton> chip(chip_btn(QStringLiteral("F3"), {}, {}));
    // The colours are written into the style sheet once, when the chip is made. A later theme
    // switch does not reach an existing chip; it has to be made again to follow.
    const QString style = chip->styleSheet();
    for (const char* key : {"bg_hover", "border", "text_secondary", "accent_dim", "accent"})
        EXPECT_TRUE(style.contains(theme::at(QString::fromLatin1(key)))) << key;
    EXPECT_TRUE(style.contains(QStringLiteral("QPushButton:hover")));
    theme::set_theme_mode(QStringLiteral("dark"));
    EXPECT_EQ(chip->styleSheet(), style);
    EXPECT_FALSE(chip->styleSheet().contains(theme::at(QStringLiteral("bg_hover"))));
    theme::set_theme_mode(QStringLiteral("light"));
}

TEST(StoreCell, AlignsReadOnlyAndKeepsText)
{
    struct Case {
        QVariant value;
        bool right;
        QString shown;
        Qt::Alignment align;
    };
    // The flag alone decides the alignment: "Rice" goes right when asked although it is no number,
    // and 42 stays left without it. A null string gives an empty cell, still read-only.
    const Case cases[] = {
        {42, false, QStringLiteral("42"), Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("1,234.50"), true, QStringLiteral("1,234.50"), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("Rice"), true, QStringLiteral("Rice"), Qt::AlignRight | Qt::AlignVCenter},
        {QString(), false, QString(), Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QTableWidgetItem> it(read_only_cell(c.value, c.right));
        EXPECT_EQ(it->text(), c.shown);
        EXPECT_EQ(Qt::Alignment(it->textAlignment()), c.align) << c.shown.toStdString();
        EXPECT_FALSE(it->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(it->flags() & Qt::ItemIsSelectable);
        EXPECT_TRUE(it->flags() & Qt::ItemIsEnabled);
    }
}

TEST(StoreCell, NumberCellsSortByValueTextCellsByText)
{
    // The amounts tell the two orders apart: as text they would sort -3.00, 1,200.00, 10,000.00,
    // 95.50, while by value 95.50 comes second. The names go by character code, so "B" precedes
    // "a", and "b10" precedes "b9" because '1' is below '9'.
    QTableWidget t(4, 2);
    const QStringList amounts{QStringLiteral("1,200.00"), QStringLiteral("95.50"), QStringLiteral("10,000.00"),
                              QStringLiteral("-3.00")};
    const QStringList names{QStringLiteral("b10"), QStringLiteral("b9"), QStringLiteral("a"), QStringLiteral("B")};
    for (int r = 0; r < 4; ++r) {
        // The table takes ownership of each item, and sorting moves the items between rows, so the
        // results are read back by row.
        t.setItem(r, 0, read_only_cell(amounts[r], true));
        t.setItem(r, 1, read_only_cell(names[r]));
    }
    t.sortItems(0, Qt::AscendingOrder);
    QStringList got;
    for (int r = 0; r < 4; ++r)
        got << t.item(r, 0)->text();
    EXPECT_EQ(got, (QStringList{QStringLiteral("-3.00"), QStringLiteral("95.50"), QStringLiteral("1,200.00"),
                                QStringLiteral("10,000.00")}));
    t.sortItems(1, Qt::AscendingOrder);
    got.clear();
    for (int r = 0; r < 4; ++r)
        got << t.item(r, 1)->text();
    EXPECT_EQ(got, (QStringList{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b10"), QStringLiteral("b9")}));
}

TEST(StoreCell, DoubleClickOpensNoEditor)
{
    QTableWidget t(1, 1);
    t.setItem(0, 0, read_only_cell(QStringLiteral("Rice")));
    show_and_wait(&t);
    const QRect r = t.visualItemRect(t.item(0, 0));
    // Mouse events of an item view go to its viewport, which is also the parent of any editor it
    // opens.
    QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    EXPECT_TRUE(t.viewport()->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(t.item(0, 0)->text(), QStringLiteral("Rice"));
}

// QDialog answers Return by clicking its default button, so these forms depend on the confirming
// button being that one and not Cancel.
TEST(StoreForm, EnterInAFilledFieldConfirmsTheFormInsteadOfCancellingIt)
{
    struct Case {
        const char* form;
        std::function<std::pair<std::unique_ptr<QDialog>, QLineEdit*>()> make;
    };
    const Case cases[] = {
        {"supplier",
         [] {
             auto d = std::make_unique<store::SupplierDialog>();
             d->name_edit->setText(QStringLiteral("Sharma Traders"));
             // Taken before the move below, which leaves `d` null; the line edit itself lives on
             // inside the dialog.
             QLineEdit* field = d->name_edit;
             return std::make_pair(std::unique_ptr<QDialog>(std::move(d)), field);
         }},
        {"customer",
         [] {
             auto d = std::make_unique<store::CustomerDialog>();
             d->name_edit->setText(QStringLiteral("Flat 4B"));
             // Return is pressed in the phone field here, while the name is what was filled:
             // confirming does not depend on which field has the focus.
             QLineEdit* field = d->phone_edit;
             return std::make_pair(std::unique_ptr<QDialog>(std::move(d)), field);
         }},
        {"item",
         [] {
             auto d = std::make_unique<store::ItemDialog>(QStringList{});
             d->sku_edit->setText(QStringLiteral("RICE-5"));
             d->name_edit->setText(QStringLiteral("Rice 5 kg"));
             QLineEdit* field = d->name_edit;
             return std::make_pair(std::unique_ptr<QDialog>(std::move(d)), field);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        auto [dialog, field] = c.make();
        show_and_wait(dialog.get());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        // A dialog's result starts as Rejected, so a Return that did nothing fails here just as a
        // cancel would.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->isVisible());
    }
}
