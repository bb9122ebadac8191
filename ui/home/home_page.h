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
#include "ui/home/home_panels.h"
#include "ui/kit/page.h"

#include <QStringList>

class QGridLayout;
class QLabel;
class QVBoxLayout;

class EngineHomePage : public ScreenPage {
    Q_OBJECT
public:
    // Builds the page and fills it once; `today` gives the local date (tests
    // fix it).
    explicit EngineHomePage(const CompanySession& session, HomeFigures::Clock today = {}, QWidget* parent = nullptr);

    void refresh() override;

    // Opens the first of `target`'s labels the window accepts; nothing when
    // none does or the page is not in a window that opens pages by label.
    void go_to(const QStringList& target);
    // The two panels (home_panels.h), each emptied and rebuilt whole.
    void render_comparison();
    void render_risks();
    // One "NEEDS ATTENTION" row that opens its target from this page.
    HomeRiskRow* risk_row(const QString& severity, const QString& text, const QStringList& target = {});

    const HomeFigures& figures() const { return figures_; }
    QLabel* title_label() const { return _title; }
    QLabel* sub_label() const { return _sub; }
    QGridLayout* kpi_grid() const { return _kpi_grid; }
    QGridLayout* cmp_grid() const { return _cmp_grid; }
    QVBoxLayout* risk_box() const { return _risk_box; }
    QVBoxLayout* recent_box() const { return _recent_box; }
    QGridLayout* qa_grid() const { return _qa_grid; }

    static constexpr const char* EMPTY_RECENT = "No vouchers yet \u2014 post your first entry to get started.";
    static constexpr const char* ALL_CLEAR = home_panels::ALL_CLEAR;
    static constexpr const char* CHECK_FAILED = home_panels::CHECK_FAILED;

private:
    void _build();
    QLabel* _section_label(const QString& text) const;
    QWidget* _activity_row(const home::RecentVoucher& v) const;
    void _fit_activity_refs();
    static constexpr const char* ACTIVITY_REF = "home_activity_ref";

    HomeFigures figures_;
    QLabel* _title = nullptr;
    QLabel* _sub = nullptr;
    QGridLayout* _kpi_grid = nullptr;
    QGridLayout* _cmp_grid = nullptr;
    QVBoxLayout* _risk_box = nullptr;
    QVBoxLayout* _recent_box = nullptr;
    QGridLayout* _qa_grid = nullptr;
};
