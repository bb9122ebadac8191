#pragma once
// The tile launcher of both products: an overlay over the whole main window
// with a search box, a pinned Dashboard tile, the pages most recently opened
// from it, and every page as a tile grouped by the menu tree; a search turns
// the body into one flat grid of matches.
//
// The window makes one on first use and opens it from the Menu button,
// Ctrl+Q and the Menu key. The body is rebuilt from the page registry at every
// opening and every change of the search text. GUI thread only.

#include "ui/kit/launcher_overlay.h"
#include "ui/shell/main_window.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace nav_launcher {

// User preference of the recent list: labels, newest first, no duplicates.
inline constexpr const char* RECENT_KEY = "nav_recent";
inline constexpr int RECENT_MAX = 6;
inline constexpr int COLS = 4;

// The stored list as stored; empty when missing, not a list or unreadable.
QStringList recent_labels();
// Puts the label in front of the stored list (once), keeps RECENT_MAX and
// writes the preferences. Never fails.
void record_recent(const QString& label);

// A section's dot colour; "#94a3b8" for a section not listed.
QString section_colour(const QString& section);

// Entries that are commands rather than pages: Quick Setup and the Store
// (its own window). Page entries carry their registry index.
inline constexpr int QUICK_SETUP_INDEX = -1;
inline constexpr int STORE_INDEX = -2;
inline constexpr const char* STORE_LABEL = "Store";

// What the launcher lists, searches and opens; a negative index is a command.
struct MenuEntry {
    int index = -1;
    QString label;
    QString icon;
};

} // namespace nav_launcher

class NavLauncher : public LauncherOverlay<NavLauncherBase> {
    Q_OBJECT
public:
    explicit NavLauncher(MainWindow& window);

    // Covers the window, sizes the panel, empties the search, builds the
    // full view, shows, raises and focuses the search box.
    void open_launcher() override;
    void close_launcher() override;
    // Restyles the frame from the live palette and, while open, rebuilds the body.
    void apply_theme() override;
    // Rebuilds the body for the current search text.
    void populate();
    // Enter: the first result, when there is one.
    void activate_first();
    // Records the label, closes, shows the page.
    void go(int index, const QString& label);

    // Every registered page but the Home pages, in registry order.
    std::vector<nav_launcher::MenuEntry> nav_items() const;
    // The first Home page as "Dashboard", or none.
    std::optional<nav_launcher::MenuEntry> home_entry() const;
    // The Store command, for a user who may open it; none otherwise.
    std::optional<nav_launcher::MenuEntry> store_entry() const;
    // The entries a search can match: Dashboard and the Store first, Quick
    // Setup last.
    std::vector<nav_launcher::MenuEntry> searchables(const std::vector<nav_launcher::MenuEntry>& items) const;

    const QString& query() const { return query_; }
    const std::optional<std::pair<int, QString>>& first_match() const { return first_match_; }
    QFrame* panel() const override { return panel_; }
    QLineEdit* search_box() const { return search_; }
    QPushButton* close_button() const { return close_btn_; }
    QWidget* body() const { return body_; }
    QVBoxLayout* body_layout() const { return body_layout_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_frame();
    void on_search(const QString& text);
    void clear_body();
    bool offers_setup() const;
    void run_setup();
    // A page tile, or the tile of a command entry.
    QPushButton* entry_tile(const nav_launcher::MenuEntry& e);

    void build_pinned();
    void build_recent(const std::vector<nav_launcher::MenuEntry>& items);
    void section_header(const QString& name);
    void group_header(const QString& name);
    void add_grid(const QList<QPushButton*>& tiles);
    QPushButton* make_tile(int index, const QString& label, const QString& icon);
    QPushButton* make_action_tile(const QString& label, const QString& icon, std::function<void()> on_click);
    void populate_results(const std::vector<nav_launcher::MenuEntry>& items, const QString& q);
    QLabel* caption(const QString& text, const QString& padding = QStringLiteral("4px 0 6px"));

    MainWindow* window_;
    QString query_;
    std::optional<std::pair<int, QString>> first_match_;
    QFrame* panel_ = nullptr;
    QFrame* header_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* close_btn_ = nullptr;
    QLineEdit* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* body_layout_ = nullptr;
};
