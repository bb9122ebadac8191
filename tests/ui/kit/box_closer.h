#pragma once
// Notes and closes every message box that opens while it lives, so a test
// can drive screens that ask or report in modal boxes.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVector>

struct SeenBox {
    QString text;
    QString title;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

class BoxCloser {
public:
    BoxCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == last_)
                return;
            last_ = box;
            seen.append({box->text(), box->windowTitle(), box->textFormat(), box->icon(), box->parentWidget()});
            QTimer::singleShot(0, box, [b = QPointer<QMessageBox>(box)] {
                if (b)
                    b->done(QMessageBox::Ok);
            });
        });
        timer_.start(5);
    }
    // For a test that answers the boxes itself: two pollers would race.
    void stop() { timer_.stop(); }

    QStringList texts() const
    {
        QStringList out;
        for (const SeenBox& b : seen)
            out << b.text;
        return out;
    }

    QVector<SeenBox> seen;

private:
    QTimer timer_;
    QPointer<QMessageBox> last_;
};
