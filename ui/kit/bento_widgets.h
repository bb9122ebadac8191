#pragma once
// Dashboard tiles: KPI tiles, status pills, action cards and the footer strip
// of forms. They carry no colours of their own: each sets object names from
// its status word ("good", "warn", "bad", "info"; any case, not trimmed) and
// the application stylesheet colours those names. Texts are shown as given;
// callers pass finished strings such as formatted amounts.

#include <QFrame>
#include <QLabel>
#include <QString>

class QHBoxLayout;
class QMouseEvent;

namespace bento {

// A big-number summary card: upper-cased label, value, optional delta line.
// Emits clicked on a left-button press anywhere on it.
class KPITile : public QFrame {
    Q_OBJECT
public:
    explicit KPITile(const QString& label, const QString& value = QString(),
                     const QString& delta = QString(), const QString& status = QString(),
                     QWidget* parent = nullptr);

    void set_value(const QString& value);
    // Shows the delta line for non-empty text, hides it for empty text.
    void set_delta(const QString& delta);
    // Re-tints the tile and its value line; takes effect at once.
    void set_status(const QString& status);

    QString label_text() const;
    QString value_text() const;
    QString delta_text() const;
    bool delta_visible() const;
    QLabel* value_label() const { return val_; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* lbl_;
    QLabel* val_;
    QLabel* delta_;
};

// A compact centred status label; unknown or empty status words show as info.
// Not the colour badge of ui/widgets.h, which takes an explicit colour.
class StatusPill : public QLabel {
    Q_OBJECT
public:
    explicit StatusPill(const QString& text, const QString& status = QString(),
                        QWidget* parent = nullptr);
    // Changes the look only (the text stays); takes effect at once.
    void set_status(const QString& status);
};

// A clickable quick-action card: icon box, title and optional subtitle.
class ActionCard : public QFrame {
    Q_OBJECT
public:
    explicit ActionCard(const QString& title, const QString& subtitle = QString(),
                        const QString& icon = QStringLiteral("\u2022"), QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The strip along the foot of a form: small tiles, a stretch, then buttons,
// left to right in the order added. It only grows.
class BentoFooter : public QFrame {
    Q_OBJECT
public:
    explicit BentoFooter(QWidget* parent = nullptr);

    // A small tile (no delta line, 16px value) owned by the footer; keep the
    // pointer to update it with set_value / set_status.
    KPITile* add_tile(const QString& label, const QString& value, const QString& status = QString());
    void add_spacer();
    // The footer becomes the widget's parent.
    void add_button(QWidget* btn);

private:
    QHBoxLayout* lay_;
};

// A parentless row layout for tiles (spacing 14, no margins), to be added to
// the screen's own layout.
QHBoxLayout* kpi_row();

// Object-name suffix for a status word: "_good", "_warn", "_bad" or "".
QString status_suffix(const QString& status);

} // namespace bento
