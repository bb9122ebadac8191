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
    QLabel* title_label() const { return title_; }
    QLabel* sub_label() const { return sub_; }
    QGridLayout* kpi_grid() const { return kpi_grid_; }
    QGridLayout* cmp_grid() const { return cmp_grid_; }
    QVBoxLayout* risk_box() const { return risk_box_; }
    QVBoxLayout* recent_box() const { return recent_box_; }
    QGridLayout* qa_grid() const { return qa_grid_; }

    static constexpr const char* EMPTY_RECENT = "No vouchers yet \u2014 post your first entry to get started.";
    static constexpr const char* ALL_CLEAR = home_panels::ALL_CLEAR;
    static constexpr const char* CHECK_FAILED = home_panels::CHECK_FAILED;

private:
    void build_page();
    QLabel* section_label(const QString& text) const;
    QWidget* activity_row(const home::RecentVoucher& v) const;
    void fit_activity_refs();
    static constexpr const char* ACTIVITY_REF = "home_activity_ref";

    HomeFigures figures_;
    QLabel* title_ = nullptr;
    QLabel* sub_ = nullptr;
    QGridLayout* kpi_grid_ = nullptr;
    QGridLayout* cmp_grid_ = nullptr;
    QVBoxLayout* risk_box_ = nullptr;
    QVBoxLayout* recent_box_ = nullptr;
    QGridLayout* qa_grid_ = nullptr;
};
