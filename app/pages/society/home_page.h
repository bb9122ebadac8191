#pragma once
// The society home dashboard: the society's header with its counts, four key
// figures, the actions waiting for the committee and three quick actions.
// Every figure is read afresh on each visit through SocietyDashboard; a
// figure that cannot be read shows "—".

#include "app/services/dashboards/society_dashboard.h"
#include "core/platform/database.h"
#include "core/platform/date_format.h"
#include "ui/kit/page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDate>
#include <QFrame>

#include <functional>

namespace bento {
class KPITile;
}

// One clickable line of the "ACTION REQUIRED" list; a left press runs the
// callback.
class DashboardActionRow : public QFrame {
    Q_OBJECT
public:
    DashboardActionRow(const QString& label, const QString& count, const QString& status,
                       std::function<void()> on_click, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> on_click_;
};

class HomePage : public ScreenPage {
    Q_OBJECT
public:
    explicit HomePage(const CompanySession& session, QWidget* parent = nullptr);

    void refresh() override;
    // Its figures are the books' and the day's (the logo follows the
    // settings page's own signal).
    bool reloads_on_change_only() const override { return true; }
    QString visit_inputs() const override { return today_().toString(Qt::ISODate); }
    // Jumps to a page label, optionally followed by "#" and a sub-tab key;
    // a label no page carries changes nothing.
    void go_to(const QString& target);
    // The local date the figures follow; tests fix it.
    void set_today(std::function<QDate()> today) { today_ = std::move(today); }

    QLabel* name_label() const { return name_; }
    QLabel* sub_label() const { return sub_; }
    QLabel* logo_label() const { return logo_; }
    bento::KPITile* overdue_tile() const { return overdue_; }
    bento::KPITile* collected_tile() const { return collected_; }
    bento::KPITile* complaints_tile() const { return complaints_; }
    bento::KPITile* visitors_tile() const { return visitors_; }
    // The action rows shown ("Open complaints · 5"), or the note when none.
    QStringList action_texts() const;
    QStringList quick_action_targets() const;

protected:
    bool event(QEvent* event) override;

private:
    void build_ui();
    void refresh_header();
    void refresh_figures();
    void refresh_actions();
    void apply_styles();

    SocietyDashboard dashboard_;
    // The last figures read: the pending list counts the flats owing from them.
    DashboardFigures figures_;
    Database db_;
    std::function<QDate()> today_ = [] { return date_format::local_today(); };
    QLabel* logo_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* sub_ = nullptr;
    QLabel* actions_title_ = nullptr;
    bento::KPITile* overdue_ = nullptr;
    bento::KPITile* collected_ = nullptr;
    bento::KPITile* complaints_ = nullptr;
    bento::KPITile* visitors_ = nullptr;
    QVBoxLayout* actions_ = nullptr;
    QStringList quick_targets_;
};
