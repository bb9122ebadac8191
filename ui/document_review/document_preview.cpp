#include "ui/document_review/document_preview.h"

#include "ui/document_review/preview_thread.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

DocumentPreview::DocumentPreview(QWidget* parent)
    : QWidget(parent)
{
    setMinimumWidth(280);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    bar_ = new QHBoxLayout;
    bar_->setContentsMargins(0, 0, 0, 0);
    ui_.fit_button = tool(QStringLiteral("Fit"), &DocumentPreview::do_fit);
    ui_.zoom_out_button = tool(QStringLiteral("\u2212"), &DocumentPreview::zoom_out);
    ui_.zoom_in_button = tool(QStringLiteral("+"), &DocumentPreview::zoom_in);
    bar_->addWidget(ui_.fit_button);
    bar_->addWidget(ui_.zoom_out_button);
    bar_->addWidget(ui_.zoom_in_button);
    bar_->addStretch();
    ui_.page_label = new QLabel;
    theme_follow::follow_theme(ui_.page_label, [] {
        return QStringLiteral("color:%1;font-size:10px;").arg(theme::at(QStringLiteral("text_dim")));
    });
    bar_->addWidget(ui_.page_label);
    outer->addLayout(bar_);

    ui_.scroll_area = new QScrollArea;
    ui_.scroll_area->setWidgetResizable(true);
    theme_follow::follow_theme(ui_.scroll_area, [] {
        return QStringLiteral("QScrollArea { border:1px solid %1; border-radius:8px; background:%2; }")
            .arg(theme::at(QStringLiteral("border")), theme::at(QStringLiteral("bg_input")));
    });
    host_ = new QWidget;
    ui_.column = new QVBoxLayout(host_);
    ui_.column->setContentsMargins(8, 8, 8, 8);
    ui_.column->setSpacing(8);
    ui_.column->setAlignment(Qt::AlignTop);
    ui_.scroll_area->setWidget(host_);
    outer->addWidget(ui_.scroll_area, 1);

    set_zoom_enabled(false);
    show_message(QStringLiteral("No document selected."));
}

DocumentPreview::~DocumentPreview() { drop_render(); }

QPushButton* DocumentPreview::tool(const QString& caption, void (DocumentPreview::*slot)())
{
    auto* b = new QPushButton(caption);
    b->setFixedSize(34, 24);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
}

void DocumentPreview::set_zoom_enabled(bool on)
{
    for (QPushButton* b : {ui_.fit_button, ui_.zoom_out_button, ui_.zoom_in_button})
        b->setEnabled(on);
}

void DocumentPreview::reset_pictures()
{
    images_.clear();
    set_zoom_enabled(false);
    ui_.page_label->clear();
}

void DocumentPreview::drop_render()
{
    if (thread_)
        thread_.cancel();
    thread_ = Job();
}

void DocumentPreview::show_file(const QString& path)
{
    drop_render();
    reset_pictures();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        show_message(QStringLiteral("File not found."));
        return;
    }
    fit_ = true;
    zoom_ = 1.0;
    show_message(QStringLiteral("Loading preview\u2026"));

    auto* render = new PreviewThread(path);
    JobRunner* runner = JobRunner::of(this);
    thread_ = runner->place(render, QStringLiteral("the document preview"), &PreviewThread::run,
                            &PreviewThread::finished,
                            [stop = render->stop_flag()] { *stop = true; });
    JobRunner::deliver(thread_, render, &PreviewThread::images, this,
                       [this](const QList<QImage>& pages) { on_images(pages); });
    JobRunner::deliver(thread_, render, &PreviewThread::text, this, [this](const QString& t) { on_text(t); });
    JobRunner::deliver(thread_, render, &PreviewThread::failed, this,
                       [this](const QString& reason) { on_failed(reason); });
    thread_.start();
}

void DocumentPreview::clear()
{
    drop_render();
    reset_pictures();
    show_message(QStringLiteral("No document selected."));
}

void DocumentPreview::on_images(const QList<QImage>& images)
{
    images_ = images;
    set_zoom_enabled(true);
    ui_.page_label->setText(images_.size() == 1 ? QString() : QStringLiteral("%1 page(s)").arg(images_.size()));
    render_images();
}

void DocumentPreview::on_text(const QString& text)
{
    reset_pictures();
    wipe();
    auto* box = new QPlainTextEdit;
    box->setReadOnly(true);
    box->setPlainText(text);
    theme_follow::follow_theme(box, [] {
        return QStringLiteral("QPlainTextEdit { border:none; background:transparent; color:%1; "
                              "font-family:Consolas,monospace; font-size:11px; }")
            .arg(theme::at(QStringLiteral("text_primary")));
    });
    ui_.column->addWidget(box);
}

void DocumentPreview::on_failed(const QString& reason)
{
    show_message(QStringLiteral("Cannot preview this file.\n") + reason);
}

void DocumentPreview::do_fit()
{
    fit_ = true;
    zoom_ = 1.0;
    render_images();
}

void DocumentPreview::zoom_by(double factor)
{
    fit_ = false;
    zoom_ = std::clamp(zoom_ * factor, 0.25, 6.0);
    render_images();
}

void DocumentPreview::wipe()
{
    while (QLayoutItem* item = ui_.column->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

void DocumentPreview::show_message(const QString& message)
{
    wipe();
    auto* label = new QLabel(message);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    theme_follow::follow_theme(label, [] {
        return QStringLiteral("color:%1;font-size:12px;padding:24px;").arg(theme::at(QStringLiteral("text_dim")));
    });
    ui_.column->addWidget(label);
}

void DocumentPreview::render_images()
{
    if (images_.isEmpty())
        return;
    wipe();
    const int base = std::max(ui_.scroll_area->viewport()->width() - 24, 120);
    const int target = fit_ ? base : int(base * zoom_);
    for (const QImage& image : images_) {
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(image).scaledToWidth(target, Qt::SmoothTransformation));
        label->setAlignment(Qt::AlignHCenter);
        ui_.column->addWidget(label);
    }
}

void DocumentPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (fit_ && !images_.isEmpty())
        render_images();
}
