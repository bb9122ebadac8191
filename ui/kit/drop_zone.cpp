#include "ui/kit/drop_zone.h"

#include "core/statements/statement_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

const QString DropZone::DEFAULT_FILTER = statements::statement_file_filter();
const QString DropZone::DEFAULT_HINT = statements::statement_format_hint();
const QString DropZone::IDLE_TEXT = QStringLiteral("Drop any file here or click Browse");

namespace {

// The first URL of the drag that names a local file, or empty. A web link
// has no local form, so a drag of links alone offers nothing to take.
QString drop_zone_first_local_path(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return {};
}

} // namespace

DropZone::DropZone(QWidget* parent, const QString& file_filter, const QString& format_hint)
    : QFrame(parent),
      file_filter_(file_filter.isEmpty() ? DEFAULT_FILTER : file_filter),
      chooser_([](QWidget* w, const QString& caption, const QString& filter) {
          return QFileDialog::getOpenFileName(w, caption, QString(), filter);
      })
{
    setAcceptDrops(true);
    setMinimumHeight(140);
    // The dashed frame is the zone's own: a bare QFrame rule would reach its
    // labels too (QLabel is a QFrame).
    setObjectName(QStringLiteral("drop_zone"));
    // Its colours follow a theme switch made while it is on screen.
    theme_follow::follow_theme(this, [this] { return zone_sheet(); });

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(8);

    icon_ = new QLabel(QString::fromUtf8("\U0001F4C4"), this);
    icon_->setStyleSheet(QStringLiteral("font-size:36px;"));
    icon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_);

    lbl_ = new QLabel(IDLE_TEXT, this);
    lbl_->setAlignment(Qt::AlignCenter);
    theme_follow::follow_theme(lbl_, [] {
        return QStringLiteral("color:%1;font-size:13px;font-weight:500;").arg(theme::at("text_secondary"));
    });
    layout->addWidget(lbl_);

    auto* hint = new QLabel(format_hint.isEmpty() ? DEFAULT_HINT : format_hint, this);
    hint->setAlignment(Qt::AlignCenter);
    theme_follow::follow_theme(hint, [] { return QStringLiteral("color:%1;font-size:10px;").arg(theme::at("text_dim")); });
    layout->addWidget(hint);

    auto* row = new QHBoxLayout();
    row->setAlignment(Qt::AlignCenter);
    auto* button = new QPushButton(QStringLiteral("Browse File"), this);
    button->setObjectName(QStringLiteral("btn_primary"));
    button->setFixedSize(130, 34);
    connect(button, &QPushButton::clicked, this, [this] { browse(); });
    row->addWidget(button);
    layout->addLayout(row);
}

QString DropZone::zone_sheet() const
{
    return QStringLiteral("QFrame#drop_zone{background:%1;border:2px dashed %2;border-radius:12px;}")
        .arg(theme::at(hovering_ ? "accent_dim" : "bg_input"), theme::at("accent"));
}

void DropZone::default_style()
{
    hovering_ = false;
    setStyleSheet(zone_sheet());
}

void DropZone::hover_style()
{
    hovering_ = true;
    setStyleSheet(zone_sheet());
}

void DropZone::browse()
{
    const QString path = chooser_ ? chooser_(this, QStringLiteral("Open File"), file_filter_) : QString();
    if (!path.isEmpty())
        emit file_dropped(path);
}

void DropZone::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        browse();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (drop_zone_first_local_path(event->mimeData()).isEmpty())
        return;
    event->acceptProposedAction();
    hover_style();
    lbl_->setText(QStringLiteral("Drop to process"));
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    default_style();
    lbl_->setText(IDLE_TEXT);
}

void DropZone::dropEvent(QDropEvent* event)
{
    default_style();
    lbl_->setText(IDLE_TEXT);
    const QString path = drop_zone_first_local_path(event->mimeData());
    if (!path.isEmpty())
        emit file_dropped(path);
}
