#pragma once
// A company with its store file beside it and both store engines, for the
// store screens offscreen; message boxes are noted and closed.

#include "core/store/sales.h"
#include "ui/store/store_widgets.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/widget_test.h"
#include "tests/ui/kit/box_closer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <functional>

// Runs `act` on the next modal dialog of type T once it is up; `act` ends it.
template <class T>
void on_dialog(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

class StoreUiFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ss = std::make_unique<store::StoreSales>(*se);
        store::set_store_clock([] { return QDate(2025, 1, 28); });
    }
    void TearDown() override
    {
        store::set_store_clock({});
        ss.reset();
        StoreFixture::TearDown();
    }

    // The boxes seen so far with that title.
    QVector<SeenBox> boxes_titled(const QString& title) const
    {
        QVector<SeenBox> out;
        for (const SeenBox& b : boxes.seen)
            if (b.title == title)
                out << b;
        return out;
    }

    BoxCloser boxes;

    // The shown texts of a table's rows, column by column.
    static QStringList row_texts(const QTableView* t, int row)
    {
        QStringList out;
        for (int c = 0; c < t->model()->columnCount(); ++c)
            out << cell_text(t, row, c);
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
