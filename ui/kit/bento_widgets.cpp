#include "ui/kit/bento_widgets.h"

#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace bento {
namespace {

// Object names are read when a widget is polished; after a change the style
// has to be applied again for the new look to show.
void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

QString status_suffix(const QString& status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("good") || s == QLatin1String("warn") || s == QLatin1String("bad"))
        return QLatin1Char('_') + s;
    return QString();
}

KPITile::KPITile(const QString& label, const QString& value, const QString& delta,
                 const QString& status, QWidget* parent)
    : QFrame(parent)
{
    const QString suffix = status_suffix(status);
    setObjectName(QStringLiteral("bento_tile") + suffix);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The padding around the lines comes from the stylesheet.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);

    lbl_ = new QLabel(label.toUpper(), this);
    lbl_->setObjectName(QStringLiteral("bento_label"));
    lay->addWidget(lbl_);

    val_ = new QLabel(value, this);
    val_->setObjectName(QStringLiteral("bento_value") + suffix);
    lay->addWidget(val_);

    delta_ = new QLabel(delta, this);
    delta_->setObjectName(QStringLiteral("bento_delta"));
    delta_->setVisible(!delta.isEmpty());
    lay->addWidget(delta_);
    // When a row makes the tile taller than its lines need (a neighbour with
    // a delta line), the lines stay together at the top. Not a stretch: that
    // would make the tile itself grow with the page.
    lay->setAlignment(Qt::AlignTop);
}

void KPITile::set_value(const QString& value) { val_->setText(value); }

void KPITile::set_delta(const QString& delta)
{
    delta_->setText(delta);
    delta_->setVisible(!delta.isEmpty());
}

void KPITile::set_status(const QString& status)
{
    const QString suffix = status_suffix(status);
    setObjectName(QStringLiteral("bento_tile") + suffix);
    val_->setObjectName(QStringLiteral("bento_value") + suffix);
    repolish(this);
    repolish(val_);
}

QString KPITile::label_text() const { return lbl_->text(); }
QString KPITile::value_text() const { return val_->text(); }
QString KPITile::delta_text() const { return delta_->text(); }
bool KPITile::delta_visible() const { return !delta_->isHidden(); }

void KPITile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QFrame::mousePressEvent(event);
}

StatusPill::StatusPill(const QString& text, const QString& status, QWidget* parent)
    : QLabel(text, parent)
{
    set_status(status);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(20);
    setMaximumHeight(22);
}

void StatusPill::set_status(const QString& status)
{
    const QString suffix = status_suffix(status);
    setObjectName(QStringLiteral("status_pill") + (suffix.isEmpty() ? QStringLiteral("_info") : suffix));
    repolish(this);
}

ActionCard::ActionCard(const QString& title, const QString& subtitle, const QString& icon,
                       QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("action_card"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);

    // Colours copied from THEME now: they stay until the card is built again.
    auto* icon_box = new QLabel(icon, this);
    icon_box->setFixedSize(36, 36);
    icon_box->setAlignment(Qt::AlignCenter);
    icon_box->setStyleSheet(QStringLiteral("background-color: ") + theme::at(QStringLiteral("accent_soft"))
                            + QStringLiteral("; color: ") + theme::at(QStringLiteral("accent"))
                            + QStringLiteral("; border-radius: 10px; font-size: 16px;"));
    lay->addWidget(icon_box);

    auto* text_col = new QVBoxLayout();
    text_col->setContentsMargins(0, 0, 0, 0);
    text_col->setSpacing(0);
    auto* title_lbl = new QLabel(title, this);
    title_lbl->setObjectName(QStringLiteral("action_card_title"));
    text_col->addWidget(title_lbl);
    if (!subtitle.isEmpty()) {
        auto* sub_lbl = new QLabel(subtitle, this);
        sub_lbl->setObjectName(QStringLiteral("action_card_subtitle"));
        text_col->addWidget(sub_lbl);
    }
    lay->addLayout(text_col, 1);
}

void ActionCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QFrame::mousePressEvent(event);
}

BentoFooter::BentoFooter(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("bento_footer"));
    // Scoped to the strip by name so the tiles and buttons inside keep theirs.
    setStyleSheet(QStringLiteral("#bento_footer { background-color: ") + theme::at(QStringLiteral("bg_card_2"))
                  + QStringLiteral("; border-top: 1px solid ") + theme::at(QStringLiteral("border"))
                  + QStringLiteral("; }"));
    lay_ = new QHBoxLayout(this);
    lay_->setContentsMargins(18, 14, 18, 14);
    lay_->setSpacing(12);
}

KPITile* BentoFooter::add_tile(const QString& label, const QString& value, const QString& status)
{
    auto* tile = new KPITile(label, value, QString(), status, this);
    // Smaller value in every status; weight and colour still come from the
    // application stylesheet.
    tile->setStyleSheet(QStringLiteral(
        "#bento_value { font-size: 16px; } #bento_value_good { font-size: 16px; } "
        "#bento_value_warn { font-size: 16px; } #bento_value_bad  { font-size: 16px; }"));
    tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lay_->addWidget(tile);
    return tile;
}

void BentoFooter::add_spacer() { lay_->addStretch(1); }

void BentoFooter::add_button(QWidget* btn) { lay_->addWidget(btn); }

QHBoxLayout* kpi_row()
{
    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace bento
