/*
 * Turns the window's flat list of page buttons into a rail of section headers and a card that pops
 * up beside the sidebar. build_flyout_rail() empties the list, groups the buttons through
 * menu_tree and puts them in one panel per section inside SectionFlyout. From then on signals
 * drive the card: entering or clicking a header calls show_for(), leaving the header or the card
 * starts the shared hide timer, and entering the card stops it. Styles are plain strings made from
 * the palette, so a theme switch needs apply_theme() to set them again.
 */
#include "ui/shell/nav_flyout.h"

#include "ui/shell/main_window.h"
#include "ui/shell/menu_tree.h"
#include "ui/kit/theme.h"

#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QLayoutItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace nav_flyout {

namespace {

QString colour(const char* name) { return theme::THEME().value(QString::fromLatin1(name)); }

// Trims as well as folding case, so " Home " counts while "Home Loans" does not.
bool is_home(const QString& label) { return label.trimmed().toLower() == QLatin1String("home"); }

// Ties the group labels made in build_flyout_rail to the search in apply_theme; both have to use
// this name or a theme switch misses the labels.
const char* const GROUP_HEADER_NAME = "flyout_group";

} // namespace

// ---------------------------------------------------------------------------
// RailHeader

RailHeader::RailHeader(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void RailHeader::enterEvent(QEnterEvent* event)
{
    Q_EMIT hovered();
    QPushButton::enterEvent(event);
}

void RailHeader::leaveEvent(QEvent* event)
{
    Q_EMIT left();
    QPushButton::leaveEvent(event);
}

QString header_qss()
{
    return QStringLiteral("QPushButton { background: transparent; border: none; color: %1; font-size: 11px;"
                          " font-weight: bold; letter-spacing: 0.8px; text-align: left; padding: 6px 14px; }"
                          " QPushButton:hover { background: %2; color: %3; }")
        .arg(colour("text_secondary"), colour("bg_hover"), colour("accent"));
}

QString group_header_qss()
{
    return QStringLiteral("color: %1; font-size: 9px; font-weight: bold; letter-spacing: 1px;"
                          " padding: 6px 12px 2px; background: transparent;")
        .arg(colour("text_dim"));
}

// ---------------------------------------------------------------------------
// SectionFlyout

SectionFlyout::SectionFlyout(MainWindow& window)
    : QWidget(window.centralWidget() ? window.centralWidget() : static_cast<QWidget*>(&window)), window_(&window)
{
    setObjectName(QStringLiteral("section_flyout"));
    hide();
    hide_timer_ = new QTimer(this);
    // Starting a running timer again restarts the full 220 ms, so a further leave event pushes the
    // hiding back.
    hide_timer_->setSingleShot(true);
    hide_timer_->setInterval(HIDE_DELAY_MS);
    connect(hide_timer_, &QTimer::timeout, this, &QWidget::hide);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("flyout_card"));
    outer->addWidget(card_);
    auto* inner = new QVBoxLayout(card_);
    inner->setContentsMargins(8, 8, 8, 10);
    inner->setSpacing(2);
    title_ = new QLabel(card_);
    inner->addWidget(title_);
    stack_ = new QStackedWidget(card_);
    // The panels show the card, not the page colour every widget gets.
    stack_->setStyleSheet(QStringLiteral("QStackedWidget, #flyout_panel { background: transparent; }"));
    inner->addWidget(stack_);
    // Last, because it styles card_, title_ and the stack's labels through pointers that have to
    // be set by now.
    apply_theme();
}

void SectionFlyout::add_panel(const QString& section, QWidget* panel)
{
    // addWidget makes the stack the panel's parent and returns its index. The stored index stays
    // right as long as no page is taken out of the stack.
    panels_.insert(section, stack_->addWidget(panel));
}

void SectionFlyout::add_header(QPushButton* header) { headers_ << header; }

QWidget* SectionFlyout::panel(const QString& section) const
{
    const auto it = panels_.constFind(section);
    return it == panels_.cend() ? nullptr : stack_->widget(*it);
}

QString SectionFlyout::current_section() const
{
    // Reverse lookup from the stack's index to the name. An empty stack has index -1, which
    // matches no entry, so the result is a null string. While the card is hidden this still names
    // the section shown last.
    for (auto it = panels_.cbegin(); it != panels_.cend(); ++it) {
        if (it.value() == stack_->currentIndex())
            return it.key();
    }
    return QString();
}

void SectionFlyout::show_for(const QString& section, QWidget* header)
{
    QWidget* p = panel(section);
    if (!p)
        return;
    // Crossing from one header to the next starts the timer on leaving the first; without this
    // stop the card would vanish shortly after opening for the second.
    hide_timer_->stop();
    stack_->setCurrentWidget(p);
    // As tall as this section's list, not as the longest one.
    stack_->setFixedHeight(p->sizeHint().height());
    title_->setText(section.toUpper());
    // Comes after the title and the stack height, since both feed the size hint.
    resize(sizeHint());
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const int x = window_->sidebar() ? window_->sidebar()->width() : 200;
    int top = 60;
    // mapTo needs an ancestor of the header; without one the card keeps the default top of 60.
    if (header && parent->isAncestorOf(header))
        top = header->mapTo(parent, QPoint(0, 0)).y();
    const int h = sizeHint().height();
    // Keeps 6 px free below the card where there is room, and at least 2 px above it. With a
    // parent 800 high and a card of 300, a header at 600 gives 494; with a card of 900 the result
    // is 2.
    const int y = std::max(2, std::min(top, parent->height() - h - 6));
    move(x, y);
    show();
    raise();
}

void SectionFlyout::schedule_hide() { hide_timer_->start(); }

void SectionFlyout::apply_theme()
{
    card_->setStyleSheet(QStringLiteral("#flyout_card { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(colour("bg_sidebar"), colour("border")));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-weight: bold; letter-spacing: 1.2px;"
                                         " padding: 4px 8px 6px; background: transparent;")
                              .arg(colour("text_dim")));
    const QString group_qss = group_header_qss();
    for (QLabel* l : stack_->findChildren<QLabel*>(QString::fromLatin1(GROUP_HEADER_NAME)))
        l->setStyleSheet(group_qss);
    const QString rail_qss = header_qss();
    for (const QPointer<QPushButton>& h : headers_) {
        // A header that has been destroyed leaves a null QPointer in the list and is passed over.
        if (h)
            h->setStyleSheet(rail_qss);
    }
}

void SectionFlyout::enterEvent(QEnterEvent* event)
{
    // Coming over from a header, the pointer has set off that header's left signal and so the
    // timer; the delay is the time it has for the crossing.
    hide_timer_->stop();
    QWidget::enterEvent(event);
}

void SectionFlyout::leaveEvent(QEvent* event)
{
    hide_timer_->start();
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------
// Building the rail

SectionFlyout* build_flyout_rail(MainWindow& window)
{
    QVBoxLayout* list = window.nav_container();
    if (!list)
        return nullptr;

    struct Kept {
        QString label;
        NavButton* button;
    };
    std::vector<Kept> kept;
    QList<QWidget*> moved;
    for (const PageEntry& e : window.pages()) {
        if (is_home(e.label)) {
            // Shown nowhere from now on, still owned by the window.
            e.button->hide();
            e.button->setParent(&window);
            continue;
        }
        kept.push_back({e.label, e.button});
        moved << e.button;
    }

    // The registration's section labels go for good; the page buttons wait
    // for their panels.
    while (list->count() > 0) {
        QLayoutItem* item = list->takeAt(0);
        QWidget* w = item->widget();
        // The cast spares a NavButton that is not in moved, such as Home's, from being deleted
        // along with the labels.
        if (w && !moved.contains(w) && !qobject_cast<NavButton*>(w)) {
            w->hide();
            w->deleteLater();
        }
        // takeAt made the caller owner of the item; deleting it leaves the widget alive.
        delete item;
    }

    auto* flyout = new SectionFlyout(window);
    QWidget* host = window.nav_host();
    const auto tree = menu_tree::build_tree(kept, [](const Kept& k) { return k.label; });
    const QString rail_qss = header_qss();
    const QString group_qss = group_header_qss();
    for (const auto& section : tree) {
        auto* header = new RailHeader(QStringLiteral("  ") + section.name.toUpper(), host);
        header->setStyleSheet(rail_qss);

        auto* panel = new QWidget();
        panel->setObjectName(QStringLiteral("flyout_panel"));
        panel->setMinimumWidth(PANEL_MIN_WIDTH);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const auto& group : section.groups) {
            if (!group.name.isEmpty()) {
                auto* sub = new QLabel(group.name.toUpper(), panel);
                sub->setObjectName(QString::fromLatin1(GROUP_HEADER_NAME));
                sub->setStyleSheet(group_qss);
                column->addWidget(sub);
            }
            for (const Kept& k : group.items) {
                // A new parent hides a widget: keep what it showed before.
                const bool was_hidden = k.button->isHidden();
                k.button->setParent(panel);
                k.button->setHidden(was_hidden);
                column->addWidget(k.button);
                // Registration connected the page selection first, so it runs first.
                QObject::connect(k.button, &QPushButton::clicked, flyout, &QWidget::hide);
            }
        }
        column->addStretch(1);
        flyout->add_panel(section.name, panel);
        flyout->add_header(header);

        // Copied because section refers into the local tree, which is gone by the time the signals
        // fire.
        const QString name = section.name;
        // flyout is the context object, so these connections end with it; header is the sender and
        // thus alive when the lambda is called.
        QObject::connect(header, &RailHeader::hovered, flyout, [flyout, name, header] { flyout->show_for(name, header); });
        QObject::connect(header, &QPushButton::clicked, flyout, [flyout, name, header] { flyout->show_for(name, header); });
        QObject::connect(header, &RailHeader::left, flyout, &SectionFlyout::schedule_hide);
        list->addWidget(header);
    }
    list->addStretch(0);
    return flyout;
}

} // namespace nav_flyout
