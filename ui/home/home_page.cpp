#include "ui/home/home_page.h"

#include "core/platform/branding.h"
#include "ui/kit/bento_widgets.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/theme.h"
#include "ui/kit/navigator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using home::dashboard_money;

namespace {


QLabel* plain_label(const QString& text, const QString& style)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    return l;
}

// A plain widget added to `parent` whose column of rows is returned.
QVBoxLayout* box_in(QVBoxLayout* parent, int spacing)
{
    auto* host = new QWidget;
    auto* box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    parent->addWidget(host);
    return box;
}

struct Tile {
    const char* label;
    const char* status_ok; // the status of an amount on the healthy side
    const char* status_else;
    QStringList target;
};

struct QuickAction {
    const char* title;
    const char* subtitle;
    const char* icon;
    QStringList target;
};

} // namespace

EngineHomePage::EngineHomePage(const CompanySession& session, HomeFigures::Clock today, QWidget* parent)
    : ScreenPage(parent), figures_(session, std::move(today))
{
    build_page();
}

QLabel* EngineHomePage::section_label(const QString& text) const
{
    QLabel* l = plain_label(text, QStringLiteral("font-size:10px; font-weight:bold; letter-spacing:1px; color:%1; "
                                                 "margin-top:8px;")
                                      .arg(theme::at("text_secondary")));
    l->setObjectName(QStringLiteral("nav_section"));
    return l;
}

void EngineHomePage::build_page()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    auto* root = new QVBoxLayout(content);
    root->setContentsMargins(28, 24, 28, 24);
    root->setSpacing(16);

    title_ = plain_label(QString(), QStringLiteral("font-size:22px; font-weight:800; color:%1;").arg(theme::at("text_primary")));
    title_->setObjectName(QStringLiteral("page_title"));
    root->addWidget(title_);
    sub_ = plain_label(QString(), QStringLiteral("font-size:12px; color:%1;").arg(theme::at("text_secondary")));
    root->addWidget(sub_);

    kpi_grid_ = new QGridLayout;
    kpi_grid_->setSpacing(14);
    root->addLayout(kpi_grid_);

    auto* panels = new QHBoxLayout;
    panels->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(section_label(QStringLiteral("INCOME & EXPENSE")));
    auto* cmp_frame = new QFrame;
    cmp_frame->setObjectName(QStringLiteral("bento_tile"));
    cmp_grid_ = new QGridLayout(cmp_frame);
    cmp_grid_->setContentsMargins(16, 12, 16, 12);
    cmp_grid_->setHorizontalSpacing(26);
    cmp_grid_->setVerticalSpacing(9);
    left->addWidget(cmp_frame);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(section_label(QStringLiteral("NEEDS ATTENTION")));
    risk_box_ = box_in(right, 6);
    right->addStretch();
    panels->addLayout(left, 1);
    panels->addLayout(right, 1);
    root->addLayout(panels);

    root->addWidget(section_label(QStringLiteral("RECENT ACTIVITY")));
    recent_box_ = box_in(root, 0);

    root->addWidget(section_label(QStringLiteral("QUICK ACTIONS")));
    qa_grid_ = new QGridLayout;
    qa_grid_->setSpacing(14);
    root->addLayout(qa_grid_);
    root->addStretch();

    scroll->setWidget(content);
    refresh();
}

void EngineHomePage::refresh()
{
    title_->setText(figures_.company_name());
    sub_->setText(branding::product_name() + QStringLiteral("  \u00B7  ")
                  + QLocale(QLocale::English).toString(figures_.today(), QStringLiteral("dddd, dd MMMM yyyy")));

    page_parts::clear_layout(kpi_grid_);
    const double amounts[] = {figures_.cash_bank(),
                              figures_.group_total(QStringLiteral("Sundry Debtors"), QStringLiteral("Dr")),
                              figures_.group_total(QStringLiteral("Sundry Creditors"), QStringLiteral("Cr")),
                              figures_.net_this_month()};
    static const std::array<Tile, 4> TILES = {{
        {"Cash & Bank", "good", "bad", {QStringLiteral("Ledger Balances")}},
        {"Receivables", "good", "warn", {QStringLiteral("Receivables Aging")}},
        {"Payables", "good", "warn", {QStringLiteral("Payables Aging")}},
        {"Net this month", "good", "bad", {QStringLiteral("P & L"), QStringLiteral("Trial Balance")}},
    }};
    for (int i = 0; i < int(TILES.size()); ++i) {
        const Tile& t = TILES[size_t(i)];
        // Cash and net are healthy at zero or above; parties only at zero or below.
        const bool healthy = (i == 0 || i == 3) ? amounts[i] >= 0 : !(amounts[i] > 0);
        auto* tile = new bento::KPITile(QString::fromLatin1(t.label), dashboard_money(amounts[i]), QString(),
                                        QString::fromLatin1(healthy ? t.status_ok : t.status_else));
        if (!t.target.isEmpty()) {
            connect(tile, &bento::KPITile::clicked, this, [this, target = t.target] { go_to(target); });
            tile->setCursor(Qt::PointingHandCursor);
        }
        kpi_grid_->addWidget(tile, 0, i);
        kpi_grid_->setColumnStretch(i, 1);
    }

    render_comparison();
    render_risks();

    page_parts::clear_layout(recent_box_);
    const QVector<home::RecentVoucher> recent = figures_.recent_vouchers();
    if (recent.isEmpty())
        recent_box_->addWidget(plain_label(QString::fromUtf8(EMPTY_RECENT),
                                           QStringLiteral("color:%1; padding:10px 2px;").arg(theme::at("text_secondary"))));
    for (const home::RecentVoucher& v : recent)
        recent_box_->addWidget(activity_row(v));
    fit_activity_refs();

    page_parts::clear_layout(qa_grid_);
    static const std::array<QuickAction, 4> ACTIONS = {{
        {"Post Voucher", "Record a new entry", "\u270F", {QStringLiteral("Post Voucher")}},
        {"Day Book", "Browse all vouchers", "\U0001F4CB", {QStringLiteral("Day Book")}},
        {"Reports", "Trial balance, P&L and more", "\U0001F4CA", {QStringLiteral("P & L"), QStringLiteral("Trial Balance")}},
        {"Document Inbox", "AI-read incoming documents", "\U0001F4E5", {QStringLiteral("AI Documents Inbox")}},
    }};
    for (int i = 0; i < int(ACTIONS.size()); ++i) {
        const QuickAction& a = ACTIONS[size_t(i)];
        auto* card = new bento::ActionCard(QString::fromUtf8(a.title), QString::fromUtf8(a.subtitle),
                                           QString::fromUtf8(a.icon));
        connect(card, &bento::ActionCard::clicked, this, [this, target = a.target] { go_to(target); });
        qa_grid_->addWidget(card, 0, i);
        qa_grid_->setColumnStretch(i, 1);
    }
}

QWidget* EngineHomePage::activity_row(const home::RecentVoucher& v) const
{
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("home_activity_row"));
    row->setStyleSheet(QStringLiteral("QFrame#home_activity_row { border-bottom:1px solid %1; }").arg(theme::at("border")));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(2, 8, 2, 8);
    lay->setSpacing(10);

    const QString secondary = QStringLiteral("color:%1; font-size:12px;").arg(theme::at("text_secondary"));
    const QString strong = QStringLiteral("color:%1; font-size:12px; font-weight:600;").arg(theme::at("text_primary"));
    QLabel* date = plain_label(v.voucher_date, secondary);
    date->setFixedWidth(92);
    lay->addWidget(date);
    QLabel* ref = plain_label(v.voucher_type + QStringLiteral("  ") + v.voucher_number, strong);
    ref->setObjectName(QString::fromLatin1(ACTIVITY_REF));
    ref->setFixedWidth(150);
    lay->addWidget(ref);
    QLabel* narration = plain_label(v.narration.trimmed(), secondary);
    // Long text is cut off rather than widening the row.
    narration->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lay->addWidget(narration, 1);
    QLabel* amount = plain_label(dashboard_money(v.total_amount), strong);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(amount);
    return row;
}

void EngineHomePage::fit_activity_refs()
{
    // One width for every row, so the narrations line up: the widest
    // reference shown, kept whole unless it would crowd out the narration.
    QList<QLabel*> refs;
    int width = 150;
    for (int i = 0; i < recent_box_->count(); ++i) {
        QWidget* row = recent_box_->itemAt(i)->widget();
        if (auto* ref = row ? row->findChild<QLabel*>(QString::fromLatin1(ACTIVITY_REF)) : nullptr) {
            ref->ensurePolished();
            width = std::max(width, ref->sizeHint().width());
            refs << ref;
        }
    }
    width = std::min(width, 320);
    for (QLabel* ref : refs)
        ref->setFixedWidth(width);
}

void EngineHomePage::render_comparison() { home_panels::render_comparison(cmp_grid_, figures_); }

void EngineHomePage::render_risks()
{
    home_panels::render_risks(risk_box_, figures_, [this](const QStringList& target) { go_to(target); });
}

HomeRiskRow* EngineHomePage::risk_row(const QString& severity, const QString& text, const QStringList& target)
{
    return home_panels::risk_row(severity, text, target, [this](const QStringList& t) { go_to(t); });
}

void EngineHomePage::go_to(const QStringList& target)
{
    Navigator* window = navigator_of(this);
    if (!window)
        return;
    for (const QString& label : target) {
        try {
            if (window->select_page_by_label(label))
                return;
        } catch (const std::exception& e) {
            qInfo().noquote() << "Home: opening" << label << "failed:" << e.what();
        } catch (...) {
            qInfo().noquote() << "Home: opening" << label << "failed";
        }
    }
}
