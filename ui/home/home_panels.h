#pragma once
// The home page's two panels, "INCOME & EXPENSE" and "NEEDS ATTENTION", each
// emptied and rebuilt whole from the figures. A risk row that names pages
// opens them through the opener it is handed, so the panels know nothing of
// the page that holds them.

#include "core/home/home_figures.h"

#include <QFrame>
#include <QStringList>

#include <functional>

class QGridLayout;
class QMouseEvent;
class QVBoxLayout;

// One line of "NEEDS ATTENTION"; a left press anywhere on it runs its action.
class HomeRiskRow : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
    void set_on_left_press(std::function<void()> action) { on_left_press_ = std::move(action); }
    bool has_action() const { return bool(on_left_press_); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> on_left_press_;
};

namespace home_panels {

// Opens the first of the labels that can be opened.
using Opener = std::function<void(const QStringList& target)>;

inline constexpr const char* ALL_CLEAR = "Nothing needs attention \u2014 the books look healthy.";
inline constexpr const char* CHECK_FAILED = "Couldn't check the books: ";

// This month's income, expenses and net against the same month last year
// and last month.
void render_comparison(QGridLayout* grid, const HomeFigures& figures);
// The risk flags, the check's failure, or the all-clear line.
void render_risks(QVBoxLayout* box, const HomeFigures& figures, const Opener& open);
// One "NEEDS ATTENTION" row; an unknown severity is drawn as "warn", and only
// a row with a target reacts to the pointer.
HomeRiskRow* risk_row(const QString& severity, const QString& text, const QStringList& target, const Opener& open);

} // namespace home_panels
