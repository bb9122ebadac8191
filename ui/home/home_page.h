#pragma once
// The engine window's landing page: the company and today's date, four key
// figures, this month's income and expense against last month and the same
// month last year, what needs attention, the latest vouchers and four quick
// actions. Rebuilt whole on every visit from HomeFigures; it runs no SQL.
//
// Stored text (company name, voucher references and narrations, ledger
// names in risk rows) is shown as plain text; only the comparison cells are
// rich text, and they hold formatted numbers alone.

#include "core/home/home_figures.h"
#include "ui/kit/page.h"

#include <QFrame>
#include <QStringList>

#include <functional>

class QGridLayout;
class QLabel;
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

class EngineHomePage : public ScreenPage {
    Q_OBJECT
public:
    // Builds the page and fills it once; `today` gives the local date (tests
    // fix it).
    explicit EngineHomePage(const CompanySession& session, HomeFigures::Clock today = {}, QWidget* parent = nullptr);

    void refresh() override;

    // Opens the first of `target`'s labels the window accepts; nothing when
    // none does or the page is not in a window that opens pages by label.
    void _go(const QStringList& target);
    // The two panels (home_panels.cpp), each emptied and rebuilt whole.
    void _render_comparison();
    void _render_risks();
    // One "NEEDS ATTENTION" row; an unknown severity is drawn as "warn", and
    // only a row with a target reacts to the pointer.
    HomeRiskRow* _risk_row(const QString& severity, const QString& text, const QStringList& target = {});

    const HomeFigures& figures() const { return figures_; }
    QLabel* title_label() const { return _title; }
    QLabel* sub_label() const { return _sub; }
    QGridLayout* kpi_grid() const { return _kpi_grid; }
    QGridLayout* cmp_grid() const { return _cmp_grid; }
    QVBoxLayout* risk_box() const { return _risk_box; }
    QVBoxLayout* recent_box() const { return _recent_box; }
    QGridLayout* qa_grid() const { return _qa_grid; }

    static constexpr const char* EMPTY_RECENT = "No vouchers yet \u2014 post your first entry to get started.";
    static constexpr const char* ALL_CLEAR = "Nothing needs attention \u2014 the books look healthy.";
    static constexpr const char* CHECK_FAILED = "Couldn't check the books: ";

private:
    void _build();
    QLabel* _section_label(const QString& text) const;
    QWidget* _activity_row(const home::RecentVoucher& v) const;
    void _fit_activity_refs();
    static constexpr const char* ACTIVITY_REF = "home_activity_ref";
    // A risk row in a given colour and icon; the check-failure row uses it too.
    HomeRiskRow* risk_row_drawn(const QString& colour, const QString& icon, const QString& text,
                                const QStringList& target);

    HomeFigures figures_;
    QLabel* _title = nullptr;
    QLabel* _sub = nullptr;
    QGridLayout* _kpi_grid = nullptr;
    QGridLayout* _cmp_grid = nullptr;
    QVBoxLayout* _risk_box = nullptr;
    QVBoxLayout* _recent_box = nullptr;
    QGridLayout* _qa_grid = nullptr;
};
