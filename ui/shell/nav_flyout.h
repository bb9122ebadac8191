#pragma once
// The engine window's flyout rail: the sidebar's page list rebuilt into one
// header per menu-tree section, and a floating card over the content area
// that lists the hovered or clicked section's page buttons by group.
//
// The rail creates no page buttons: it moves the registry's own buttons into
// the card, so a click still selects its page through the window. GUI thread
// only; the card's hide timer is the one timer.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class MainWindow;
class QFrame;
class QLabel;
class QStackedWidget;
class QTimer;

namespace nav_flyout {

inline constexpr int HIDE_DELAY_MS = 220;
inline constexpr int PANEL_MIN_WIDTH = 232;

// A section header of the rail: "  " and the section name in upper case.
class RailHeader : public QPushButton {
    Q_OBJECT
public:
    explicit RailHeader(const QString& text, QWidget* parent = nullptr);

Q_SIGNALS:
    void hovered();
    void left();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The rail header's style text, from the live palette.
QString header_qss();
// A group sub-header's style text, from the live palette.
QString group_header_qss();

// The floating card: a child of the window's central widget placed by
// show_for, one section's panel at a time.
class SectionFlyout : public QWidget {
    Q_OBJECT
public:
    explicit SectionFlyout(MainWindow& window);

    void add_panel(const QString& section, QWidget* panel);
    // The rail header that opens `section`; restyled with the card.
    void add_header(QPushButton* header);
    // Shows the section's panel level with the header; a section without a
    // panel is ignored.
    void show_for(const QString& section, QWidget* header);
    void schedule_hide();
    // The card, the title, the group sub-headers and the rail headers from
    // the live palette (at construction and on every theme switch).
    void apply_theme();

    QFrame* card() const { return card_; }
    QLabel* title() const { return title_; }
    QStackedWidget* stack() const { return stack_; }
    QTimer* hide_timer() const { return hide_timer_; }
    // The panel of a section, or none.
    QWidget* panel(const QString& section) const;
    QString current_section() const;
    const QList<QPointer<QPushButton>>& headers() const { return headers_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MainWindow* window_;
    QTimer* hide_timer_ = nullptr;
    QFrame* card_ = nullptr;
    QLabel* title_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QHash<QString, int> panels_;
    QList<QPointer<QPushButton>> headers_;
};

// Rebuilds the window's page list into the rail and builds its flyout, once
// every page is registered. Returns the flyout (none when the window has no
// page list). Errors pass to the caller.
SectionFlyout* build_flyout_rail(MainWindow& window);

} // namespace nav_flyout
