#pragma once
// The in-window preview of the document selected in the inbox, beside the
// voucher drafted from it: pictures and PDF pages as images under a Fit and
// zoom toolbar, every other file as its extracted text. Each file is
// rendered on a job of its own; only the latest show_file or clear speaks.

#include "ui/kit/job_runner.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QVBoxLayout;

class DocumentPreview : public QWidget {
    Q_OBJECT
public:
    explicit DocumentPreview(QWidget* parent = nullptr);
    // Stops the render on show, if any; it frees itself when it ends.
    ~DocumentPreview() override;

    void show_file(const QString& path);
    void clear();

    // The pane's widgets, for tests.
    struct Parts {
        QPushButton* fit_button = nullptr;
        QPushButton* zoom_out_button = nullptr;
        QPushButton* zoom_in_button = nullptr;
        QLabel* page_label = nullptr;
        QScrollArea* scroll_area = nullptr;
        QVBoxLayout* column = nullptr;
    };
    const Parts& parts() const { return ui_; }

    // For tests and the hosting page.
    const QList<QImage>& page_images() const { return images_; }
    double zoom() const { return zoom_; }
    bool fitting() const { return fit_; }
    // The render started by the latest show_file; empty after clear.
    const Job& render_job() const { return thread_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void on_images(const QList<QImage>& images);
    void on_text(const QString& text);
    void on_failed(const QString& reason);
    QPushButton* tool(const QString& caption, void (DocumentPreview::*slot)());
    void set_zoom_enabled(bool on);
    void do_fit();
    void zoom_by(double factor);
    void zoom_out() { zoom_by(0.8); }
    void zoom_in() { zoom_by(1.25); }
    void wipe();
    void show_message(const QString& message);
    void render_images();
    // Empties the pictures and the page label and disables the toolbar.
    void reset_pictures();
    // Stops the render on show: nothing it reports reaches the pane.
    void drop_render();

    QList<QImage> images_;
    double zoom_ = 1.0;
    bool fit_ = true;
    Job thread_;
    QHBoxLayout* bar_ = nullptr;
    Parts ui_;
    QWidget* host_ = nullptr;
};
