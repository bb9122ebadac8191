#pragma once
// What every store screen shares: the key chip of a toolbar, the read-only
// table cell, and the page base the store window drives.

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidgetItem;

namespace store {

// A compact button showing an action's key ("F2  New") or a symbol ("↻");
// clicked, it runs `slot` when one is given. Colours are taken from THEME now
// and kept. The key itself is bound by the page with a QShortcut.
QPushButton* chip_btn(const QString& label, const QString& tooltip = QString(),
                      const std::function<void()>& slot = {});

// A read-only cell showing text's plain form, left-aligned, or right-aligned
// for numbers. A right-aligned cell whose text reads as a number (thousands
// separators allowed) sorts by that number; the text shown is unchanged.
QTableWidgetItem* _item(const QVariant& text, bool right = false);

// What the opener lets the store window's user do, and where its audit
// entries go.
struct StoreAccess {
    // Empty: everything is allowed on screen (the back end still checks).
    std::function<bool(const QString& permission)> can;
    // Called after a change has committed. Empty: nothing is recorded.
    std::function<void(const QWidget* page, const QString& action, const QString& entity_type,
                       std::optional<qint64> entity_id, const QString& summary)>
        audit;
};

// A store page: built once by the store window, refreshed each time it is
// shown. A page that changes data checks permissions in its handlers and sets
// its controls in apply_permissions.
class StorePage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Reloads the page from the store; may throw.
    virtual void refresh() {}

    // The window hands its access over once the page is built.
    void set_access(const StoreAccess& access);
    bool can(const QString& permission) const;
    void audit(const QString& action, const QString& entity_type, std::optional<qint64> entity_id = std::nullopt,
               const QString& summary = QString()) const;

protected:
    // Enables or disables the controls that change data.
    virtual void apply_permissions() {}
    // The constructors' own first fill: a failure leaves the page built and
    // shows its sentence in status_line (when the page has one) and the log.
    void first_refresh();

    // The page's status line, set by _build.
    QLabel* status_line = nullptr;

private:
    StoreAccess access_;
};

} // namespace store
