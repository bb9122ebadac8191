// The home page's two panels: "INCOME & EXPENSE" and "NEEDS ATTENTION".

#include "ui/home/home_panels.h"

#include "ui/kit/page_parts.h"
#include "ui/kit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

using home::dashboard_money;

namespace {

QString colour(const QString& key) { return theme::at(key); }

// Labels built here are right-aligned so that each heading sits over the right-aligned amounts
// that cell() puts in the same column.
QLabel* hdr(const QString& text)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:%1; font-size:10px; font-weight:700; letter-spacing:0.5px;")
                         .arg(colour(QStringLiteral("text_dim"))));
    l->setAlignment(Qt::AlignRight);
    return l;
}

QLabel* row_label(const QString& text)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:%1; font-size:12px; font-weight:600;")
                         .arg(colour(QStringLiteral("text_secondary"))));
    return l;
}

// How `now` differs from `base`, coloured by whether that is good news; no
// marker against a base of (almost) nothing.
QString delta_html(double now, double base, bool higher_is_good)
{
    // A base of 0 would divide by zero and a tiny one would give an absurd percentage, so below
    // one hundredth the cell shows its amount alone.
    if (std::fabs(base) < 0.01)
        return QString();
    // Over the base's size, so the sign follows the change also for a negative base.
    const double pct = (now - base) / std::fabs(base) * 100.0;
    const bool up = pct >= 0;
    // With expenses of 80 against a base of 100, pct is -20 and `up` is false; as higher_is_good
    // is false there, the fall is drawn in the "good" colour. With a net of 25 against -50, pct is
    // 75 / 50 * 100 = 150, a rise.
    const bool good = higher_is_good ? up : !up;
    // The arrow carries the direction, so the number is printed without its sign. The last % in
    // the pattern is a literal percent sign, since no digit follows it.
    return QStringLiteral(" <span style='color:%1; font-size:11px'>%2%3%</span>")
        .arg(colour(good ? QStringLiteral("good") : QStringLiteral("bad")),
             up ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"),
             QString::number(std::nearbyint(std::fabs(pct)), 'f', 0));
}

// The only rich text on the page: a formatted amount and a marker, nothing stored.
QLabel* cell(double value, std::optional<double> now = std::nullopt, bool higher_is_good = true)
{
    QString text = QStringLiteral("<span style='font-weight:700'>") + dashboard_money(value).toHtmlEscaped()
                   + QStringLiteral("</span>");
    // `value` is the amount printed and `now` is what it is measured against: last month's 100
    // with 120 now prints 100 and a marker of 20% up. This month's own column passes no `now` and
    // gets no marker.
    if (now)
        text += delta_html(*now, value, higher_is_good);
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::RichText);
    l->setStyleSheet(QStringLiteral("color:%1; font-size:13px;").arg(colour(QStringLiteral("text_primary"))));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

void HomeRiskRow::mousePressEvent(QMouseEvent* event)
{
    // A press with another button, or on a row without an action, goes on to QFrame as usual.
    if (on_left_press_ && event->button() == Qt::LeftButton) {
        // The action may rebuild the page that holds this row.
        const auto action = on_left_press_;
        action();
        // Nothing of this row may be touched after the action, since the row may have been deleted
        // by then; the local copy kept the running function alive.
        return;
    }
    QFrame::mousePressEvent(event);
}

namespace {

// A risk row in a given colour and icon; the check-failure row uses it too.
HomeRiskRow* risk_row_drawn(const QString& col, const QString& icon, const QString& text, const QStringList& target,
                            const home_panels::Opener& open)
{
    const bool linked = !target.isEmpty();
    auto* row = new HomeRiskRow;
    // The stylesheet selects by this name, which keeps the frame's border and background off the
    // child labels.
    row->setObjectName(QStringLiteral("risk_row"));
    // The hover rule has to repeat border-left, because the `border` shorthand before it would cut
    // the 3px edge to 1px and shift the content.
    const QString hover =
        linked ? QStringLiteral("#risk_row:hover { border:1px solid %1; border-left:3px solid %1; }").arg(col) : QString();
    row->setStyleSheet(QStringLiteral("#risk_row { background:%1; border:1px solid %2; border-left:3px solid %3; "
                                      "border-radius:8px; } ")
                           .arg(colour(QStringLiteral("bg_hover")), colour(QStringLiteral("border")), col)
                       + hover);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(12, 8, 12, 8);
    lay->setSpacing(10);

    auto* icon_label = new QLabel(icon);
    icon_label->setTextFormat(Qt::PlainText);
    icon_label->setFixedWidth(18);
    icon_label->setStyleSheet(
        QStringLiteral("color:%1; font-size:14px; font-weight:700; background:transparent; border:none;").arg(col));
    lay->addWidget(icon_label);
    // Ledger names come from the books: plain text.
    auto* text_label = new QLabel(text);
    text_label->setTextFormat(Qt::PlainText);
    text_label->setWordWrap(true);
    text_label->setStyleSheet(QStringLiteral("color:%1; font-size:12.5px; background:transparent; border:none;")
                                  .arg(colour(QStringLiteral("text_primary"))));
    lay->addWidget(text_label, 1);

    if (linked) {
        auto* chevron = new QLabel(QStringLiteral("\u203A"));
        chevron->setStyleSheet(QStringLiteral("color:%1; font-size:16px; font-weight:700; background:transparent; "
                                              "border:none;")
                                   .arg(colour(QStringLiteral("text_dim"))));
        lay->addWidget(chevron);
        row->setCursor(Qt::PointingHandCursor);
        // Both captures are copies. `open` and `target` are references to the caller's arguments,
        // which may be gone when the row is pressed.
        row->set_on_left_press([open, target] { open(target); });
    }
    return row;
}

} // namespace

void home_panels::render_comparison(QGridLayout* grid, const HomeFigures& figures)
{
    // The cells go to fixed grid positions, so without this a second pass would lay new labels
    // over the old ones.
    page_parts::clear_layout(grid);
    const home::MonthRanges r = figures.month_ranges();
    const home::IncomeExpense cur = figures.income_expense(r.cur.start, r.cur.end);
    const home::IncomeExpense lm = figures.income_expense(r.lm.start, r.lm.end);
    const home::IncomeExpense ly = figures.income_expense(r.ly.start, r.ly.end);

    grid->addWidget(hdr(QString()), 0, 0);
    grid->addWidget(hdr(QStringLiteral("THIS MONTH")), 0, 1);
    grid->addWidget(hdr(QStringLiteral("SAME MONTH LAST YEAR")), 0, 2);
    grid->addWidget(hdr(QStringLiteral("LAST MONTH")), 0, 3);

    // The rows below fill this by position. The three amounts are all doubles, so swapping two of
    // them would still compile and put figures under the wrong heading.
    struct Line {
        const char* label;
        double now, last_year, last_month;
        bool higher_is_good;
    };
    // Net is worked out here. Income 500 less expenses 300 gives 200; against 400 - 350 = 50 last
    // month, that cell prints 50 with 300% up.
    const Line lines[] = {
        {"Income", cur.income, ly.income, lm.income, true},
        {"Expenses", cur.expense, ly.expense, lm.expense, false},
        {"Net", cur.income - cur.expense, ly.income - ly.expense, lm.income - lm.expense, true},
    };
    int row = 1;
    for (const Line& l : lines) {
        grid->addWidget(row_label(QString::fromLatin1(l.label)), row, 0);
        grid->addWidget(cell(l.now), row, 1);
        grid->addWidget(cell(l.last_year, l.now, l.higher_is_good), row, 2);
        grid->addWidget(cell(l.last_month, l.now, l.higher_is_good), row, 3);
        ++row;
    }
    grid->setColumnStretch(0, 0);
    for (int c = 1; c <= 3; ++c)
        grid->setColumnStretch(c, 1);
}

void home_panels::render_risks(QVBoxLayout* box, const HomeFigures& figures, const Opener& open)
{
    page_parts::clear_layout(box);
    const home::RiskCheck check = figures.risk_flags();
    // Flags and a failure can show together: what was found stays visible above the failure row.
    // The all-clear line needs both an empty error and no flags.
    for (const home::RiskFlag& f : check.flags)
        box->addWidget(risk_row(f.severity, f.text, f.target, open));
    if (!check.error.isEmpty())
        // A check that did not run must not read as healthy books.
        box->addWidget(risk_row_drawn(colour(QStringLiteral("text_secondary")), QStringLiteral("\u2139"),
                                            QString::fromUtf8(CHECK_FAILED) + check.error, {}, open));
    else if (check.flags.isEmpty())
        box->addWidget(risk_row(QStringLiteral("good"), QString::fromUtf8(ALL_CLEAR), {}, open));
}

HomeRiskRow* home_panels::risk_row(const QString& severity, const QString& text, const QStringList& target,
                                   const Opener& open)
{
    // The severity is also the theme key for the colour, so other strings are replaced before the
    // lookup. The match is case-sensitive: "Bad" is drawn as "warn".
    const bool known = severity == QLatin1String("good") || severity == QLatin1String("warn")
                       || severity == QLatin1String("bad");
    const QString sev = known ? severity : QStringLiteral("warn");
    // "warn" and "bad" share one icon and differ by colour alone.
    return risk_row_drawn(colour(sev), sev == QLatin1String("good") ? QStringLiteral("\u2713") : QStringLiteral("\u26A0"),
                          text, target, open);
}
