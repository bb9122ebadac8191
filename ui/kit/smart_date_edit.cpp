#include "ui/kit/smart_date_edit.h"

#include "core/platform/date_format.h"
#include "ui/kit/date_parser.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFontMetrics>
#include <QHash>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

QString date_edit_colour(const char* key) { return theme::THEME().value(QString::fromLatin1(key)); }

// How far a stepping key moves the date.
struct SmartDateStep {
    int days = 0;
    int months = 0;
    int years = 0;
};

// The step of a typed shortcut: + or = and - a day, ] and [ a month, } and {
// a year.
std::optional<SmartDateStep> smart_date_text_step(const QString& key_text)
{
    static const std::pair<char16_t, SmartDateStep> steps[] = {
        {u'+', {1, 0, 0}},  {u'=', {1, 0, 0}}, {u'-', {-1, 0, 0}}, {u']', {0, 1, 0}},
        {u'[', {0, -1, 0}}, {u'}', {0, 0, 1}}, {u'{', {0, 0, -1}},
    };
    if (key_text.size() == 1)
        for (const auto& [key, step] : steps)
            if (key_text.front() == QChar(key))
                return step;
    return std::nullopt;
}

// The step of an arrow or page key: up and down a day, page up and down a
// month.
std::optional<SmartDateStep> smart_date_key_step(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return SmartDateStep{1, 0, 0};
    case Qt::Key_Down:
        return SmartDateStep{-1, 0, 0};
    case Qt::Key_PageUp:
        return SmartDateStep{0, 1, 0};
    case Qt::Key_PageDown:
        return SmartDateStep{0, -1, 0};
    default:
        return std::nullopt;
    }
}

QDate smart_date_stepped(const QDate& date, const SmartDateStep& step)
{
    return date.addDays(step.days).addMonths(step.months).addYears(step.years);
}

// The width of the widest date of a format in a font, measured once for
// every field: a field is fitted again at each style or font event, and a
// page's date fields share their font and format.
int widest_date(const QFont& font, const QString& fmt)
{
    static QHash<QString, int> measured; // GUI thread only
    const QString key = font.key() + QChar(u'\x1f') + fmt;
    const auto known = measured.constFind(key);
    if (known != measured.constEnd())
        return *known;
    const QFontMetrics fm(font);
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, fm.horizontalAdvance(QDate(2028, month, 28).toString(fmt)));
    measured.insert(key, widest);
    return widest;
}

} // namespace

SmartDateEdit::SmartDateEdit(QWidget* parent) : SmartDateEdit(QDate(), parent) {}

SmartDateEdit::SmartDateEdit(const QDate& initial, QWidget* parent)
    : QWidget(parent),
      fmt_(date_format::qt_format()),
      date_(initial.isValid() ? initial : date_format::local_today())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    edit_ = new QLineEdit(this);
    edit_->setFixedHeight(34);
    edit_->setPlaceholderText(QStringLiteral("dd-mmm-yyyy or 12/5 or 'today'"));
    edit_->setToolTip(QStringLiteral("Type a date and press Enter.\n"
                                     "Shortcuts: T=today  Y=yesterday  +/- day  [ ] month  { } year\n"
                                     "Examples: 12   12/5   12/5/26   12 may   today"));
    layout->addWidget(edit_, 1);

    btn_ = new QPushButton(QStringLiteral("\U0001F4C5"), this);
    btn_->setFixedSize(30, 34);
    btn_->setToolTip(QStringLiteral("Open calendar"));
    // A tool of the field, reached by F4 or the mouse: Tab goes on to the
    // next field instead of stopping here (where Space would open it).
    btn_->setFocusPolicy(Qt::NoFocus);
    // Square on the left and unpadded, whatever the general button rule says,
    // so it reads as the right end of the field; in the colours of the theme
    // in force.
    theme_follow::follow_theme(btn_, [] {
        return QStringLiteral("QPushButton { border: 1px solid %1; border-left: none;"
                              " border-top-left-radius: 0; border-bottom-left-radius: 0;"
                              " border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
                              " background: %2; color: %1; font-size: 14px; padding: 0; min-height: 0; }"
                              "QPushButton:hover { background: %1; color: white; }"
                              "QPushButton:disabled { border-color: %3; background: %4; color: %5; }")
            .arg(date_edit_colour("accent"), date_edit_colour("accent_dim"), date_edit_colour("border"),
                 date_edit_colour("bg_main"), date_edit_colour("text_dim"));
    });
    layout->addWidget(btn_);
    connect(btn_, &QPushButton::clicked, this, &SmartDateEdit::show_popup);

    // The editor itself never takes focus; focusing it focuses the field.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);

    connect(edit_, &QLineEdit::editingFinished, this, &SmartDateEdit::commit_text);
    edit_->installEventFilter(this);
    render();
    fit_width();
}

SmartDateEdit::~SmartDateEdit()
{
    // The field outlives this object's own members: QWidget deletes it later,
    // and a focused field then loses focus and finishes editing. Nothing of
    // that may reach commit_text or the event filter any more.
    edit_->disconnect(this);
    edit_->removeEventFilter(this);
}

void SmartDateEdit::setDate(const QDate& qd)
{
    if (!qd.isValid())
        return;
    const QDate clamped = clamp(qd);
    if (clamped == date_) {
        render();
        return;
    }
    date_ = clamped;
    render();
    Q_EMIT dateChanged(date_);
}

void SmartDateEdit::setDisplayFormat(const QString& fmt)
{
    fmt_ = fmt;
    render();
    fit_width();
}

void SmartDateEdit::fit_width()
{
    // However crowded its row, the field keeps room for the widest date of
    // its format: a date with a digit cut off reads as another date.
    const QFont font = edit_->font();
    const QFontMetrics fm(font);
    const int widest = widest_date(font, fmt_);
    const QMargins margins = edit_->textMargins() + edit_->contentsMargins();
    // The line edit's own inner margin (2 px a side) and its cursor.
    QSize text(widest + margins.left() + margins.right() + 2 * 2 + 2, fm.height());
    QStyleOptionFrame option;
    option.initFrom(edit_);
    option.lineWidth = edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit_) : 0;
    edit_->setMinimumWidth(edit_->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit_).width());
}

void SmartDateEdit::setMinimumDate(const QDate& qd)
{
    min_ = qd;
    setDate(clamp(date_));
}

void SmartDateEdit::setMaximumDate(const QDate& qd)
{
    max_ = qd;
    setDate(clamp(date_));
}

void SmartDateEdit::setFixedHeight(int h)
{
    QWidget::setFixedHeight(h);
    edit_->setFixedHeight(h);
    btn_->setFixedSize(30, h);
}

QString SmartDateEdit::rendered_text() const { return date_.toString(fmt_); }

void SmartDateEdit::render()
{
    const QSignalBlocker blocker(edit_);
    edit_->setText(rendered_text());
}

QDate SmartDateEdit::clamp(const QDate& qd) const
{
    if (min_.isValid() && qd < min_)
        return min_;
    if (max_.isValid() && qd > max_)
        return max_;
    return qd;
}

void SmartDateEdit::commit_text()
{
    const QString text = edit_->text().trimmed();
    // Leaving the field as it was shown is no edit, whatever the format (a
    // year-first rendering would not read back through the parser).
    if (text.isEmpty() || text == rendered_text().trimmed()) {
        render();
        return;
    }
    std::optional<QDate> parsed = widgets::parse_smart_date(text, date_);
    if (!parsed) {
        // A full date written in the field's own display format is accepted too.
        const QDate in_format = QDate::fromString(text, fmt_);
        if (in_format.isValid())
            parsed = in_format;
    }
    if (!parsed) {
        flash_error();
        render();
        return;
    }
    setDate(*parsed);
}

void SmartDateEdit::flash_error()
{
    edit_->setStyleSheet(QStringLiteral("border: 1px solid ") + date_edit_colour("danger") + QLatin1Char(';'));
    QTimer::singleShot(700, this, [this] { edit_->setStyleSheet(QString()); });
}

bool SmartDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The font and padding the style sheet gives the field decide its width.
    if (watched == edit_
        && (event->type() == QEvent::Polish || event->type() == QEvent::FontChange
            || event->type() == QEvent::StyleChange))
        fit_width();
    if (watched != edit_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);

    const auto* key_event = static_cast<QKeyEvent*>(event);
    const QString key_text = key_event->text().toLower();
    const QString current = edit_->text();

    // Single-character shortcuts only while nothing has been typed, so that
    // texts such as 12-5 or "12 may" can still be entered.
    if (current == rendered_text() || current.trimmed().isEmpty()) {
        std::optional<QDate> next;
        const QDate today = date_format::local_today();
        if (key_text == u"t" || key_text == u".")
            next = today;
        else if (key_text == u"y")
            next = today.addDays(-1);
        else if (const std::optional<SmartDateStep> step = smart_date_text_step(key_text))
            next = smart_date_stepped(date_, *step);
        if (next) {
            setDate(*next);
            return true;
        }
    }

    if (const std::optional<SmartDateStep> step = smart_date_key_step(key_event->key())) {
        setDate(smart_date_stepped(date_, *step));
        return true;
    }
    if (key_event->key() == Qt::Key_F4) {
        show_popup();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SmartDateEdit::show_popup()
{
    if (popup_)
        popup_->close();

    auto* dialog = new QDialog(this, Qt::Popup);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* calendar = new QCalendarWidget(dialog);
    calendar->setGridVisible(true);
    // The application's roomy item rule for lists and tables would squeeze the
    // day grid; days keep plain cells, the chosen one in the accent date_edit_colour.
    calendar->setStyleSheet(QStringLiteral("QAbstractItemView { selection-background-color: %1; selection-color: %2; }"
                                           "QAbstractItemView::item { padding: 0; margin: 0; min-height: 0;"
                                           " border: none; border-radius: 0; }")
                                .arg(date_edit_colour("accent"), date_edit_colour("btn_primary_text")));
    if (min_.isValid())
        calendar->setMinimumDate(min_);
    if (max_.isValid())
        calendar->setMaximumDate(max_);
    calendar->setSelectedDate(date_);
    // The calendar's own size hint ignores the stylesheet's fonts and paddings
    // and would clip the last weeks: room for a header, six weeks and the
    // navigation bar, eight columns wide with the week numbers.
    const QFontMetrics fm(calendar->font());
    const int row = fm.height() + 10;
    const int column = fm.horizontalAdvance(QStringLiteral("Wed")) + 16;
    calendar->setMinimumSize(std::max(300, 8 * column), std::max(230, 8 * row + 8));
    layout->addWidget(calendar);

    const auto pick = [this, dialog](const QDate& picked) {
        setDate(picked);
        dialog->accept();
    };
    connect(calendar, &QCalendarWidget::clicked, dialog, pick);
    // Enter on a day picks it as a click does.
    connect(calendar, &QCalendarWidget::activated, dialog, pick);

    dialog->move(mapToGlobal(QPoint(0, height())));
    popup_ = dialog;
    const QPointer<SmartDateEdit> alive(this);
    dialog->exec();
    if (alive)
        popup_ = nullptr;
}
