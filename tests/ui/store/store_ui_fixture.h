#pragma once
// A company with its store file beside it and both store engines, for the
// store screens offscreen; message boxes are noted and closed.

#include "core/store/sales.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/widget_test.h"
#include "tests/ui/kit/box_closer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTableWidget>

class StoreUiFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ss = std::make_unique<store::StoreSales>(*se);
    }
    void TearDown() override
    {
        ss.reset();
        StoreFixture::TearDown();
    }

    // The shown texts of a table's rows, column by column.
    static QStringList row_texts(const QTableWidget* t, int row)
    {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c)
            out << (t->item(row, c) ? t->item(row, c)->text() : QString());
        return out;
    }
    // The first button below `root` whose text is `text`.
    template <class Button = QAbstractButton>
    static Button* button(const QWidget* root, const QString& text)
    {
        for (Button* b : root->findChildren<Button*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    std::unique_ptr<store::StoreSales> ss;
};
