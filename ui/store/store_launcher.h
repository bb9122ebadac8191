#pragma once
// The store window's tile launcher: a dimmed overlay over the whole window
// with one tile per page and greyed tiles for what is still to come.

#include "ui/kit/launcher_overlay.h"

#include <QMainWindow>
#include <QVector>
#include <QWidget>

class QFrame;
class QGridLayout;
class QPushButton;

namespace store {

// One sidebar entry of a launcher's window; its position is the page index.
struct StorePageEntry {
    QString label;
    QString icon;
    QWidget* page = nullptr;
};
struct ComingSoon {
    QString label;
    QString icon;
};

// What the launcher reads of its window.
class LauncherHost : public QMainWindow {
public:
    using QMainWindow::QMainWindow;
    virtual const QVector<StorePageEntry>& pages() const = 0;
    virtual QVector<ComingSoon> coming_soon() const = 0;
    virtual void select_page(int i) = 0;
};

inline constexpr int _COLS = 3;

class StoreLauncher : public LauncherOverlay<QWidget> {
public:
    explicit StoreLauncher(LauncherHost* window);

    void open_launcher();
    void close_launcher() override;
    void toggle();

    QFrame* panel() const override { return panel_; }
    QGridLayout* grid() const { return grid_; }

private:
    void populate();
    QPushButton* tile(int idx, const QString& label, const QString& icon, bool enabled = true);

    LauncherHost* window_;
    QFrame* panel_ = nullptr;
    QWidget* grid_host_ = nullptr;
    QGridLayout* grid_ = nullptr;
};

// THEME's side-panel colour, with the fallbacks of older palettes.
QString sidebar_colour();

} // namespace store
