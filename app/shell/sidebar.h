#pragma once
// The society sidebar: page buttons grouped into collapsible sections, one
// section open at a time. The sections and groups come from the menu tree
// (ui/menu_tree), which the launcher groups by too.

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QPushButton;
class QVBoxLayout;

// One sidebar group: a clickable header line (arrow and upper-cased title)
// over a body holding the group's page buttons, shown only while open.
class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    explicit CollapsibleSection(const QString& title, bool expanded = false, QWidget* parent = nullptr);

    // The body becomes the button's parent; its size, check state and click
    // connection stay as they are.
    void add_button(QWidget* button);
    // A group's name above its buttons, upper-cased.
    void add_heading(const QString& text);
    bool is_empty() const;
    bool is_expanded() const { return expanded_; }
    // Nothing happens when the state does not change; otherwise the body is
    // shown or hidden, the header redrawn and, with emit_signal,
    // expanded_changed sent.
    void set_expanded(bool value, bool emit_signal = true);
    void toggle();

    const QString& title() const { return title_; }
    QPushButton* header() const { return header_; }
    QWidget* body() const { return body_; }
    // The page buttons in the body, top to bottom (headings left out).
    QList<QWidget*> buttons() const;
    // The group headings, top to bottom.
    QStringList headings() const;

Q_SIGNALS:
    void expanded_changed(bool expanded);

protected:
    // The header's colours come from the live palette: taken again when the
    // application's stylesheet changes with the light/dark mode.
    bool event(QEvent* event) override;

private:
    void apply_state();

    QString title_;
    bool expanded_ = false;
    QPushButton* header_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* body_layout_ = nullptr;
};

namespace rwa_sidebar {

// Whether a page with this label gets no place in the sidebar ("Settings",
// trimmed, any case: the settings hub is reached in other ways).
bool hidden_from_sidebar(const QString& label);

// The accordion: when one section opens, every other open one closes without
// a signal of its own. Closing a section changes nothing else.
void link_accordion(const QList<CollapsibleSection*>& sections);

} // namespace rwa_sidebar
