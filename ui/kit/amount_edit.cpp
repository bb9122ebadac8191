#include "ui/kit/amount_edit.h"

#include "core/country/money_text.h"
#include "ui/kit/theme.h"

#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

AmountEdit::AmountEdit(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(2);
    setMaximum(MAXIMUM);
    setMinimum(0.0);
    setGroupSeparatorShown(true);

    // The symbol is fixed when the field is built.
    setPrefix(money_symbol() + QLatin1Char(' '));

    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setFixedHeight(36);
    setAlignment(Qt::AlignRight);
}

void AmountEdit::paste_amount(double value)
{
    if (std::isfinite(value))
        setValue(value);
}

void AmountEdit::focusInEvent(QFocusEvent* event)
{
    QDoubleSpinBox::focusInEvent(event);
    Q_EMIT focused(this);
    // After the focus event and any mouse press that brought it, so a click
    // also ends with the number selected.
    QTimer::singleShot(0, this, &QAbstractSpinBox::selectAll);
}

bool AmountEdit::shows_zero() const
{
    return value() == 0.0 && text() == prefix() + textFromValue(0.0) + suffix();
}

void AmountEdit::keyPressEvent(QKeyEvent* event)
{
    // A digit typed on a zero amount replaces it wherever the cursor stands.
    // Only while the zero is still shown: an unfinished entry such as "." must
    // keep its point when the next digit comes.
    const QString key_text = event->text();
    const bool digits = !key_text.isEmpty() &&
                        std::all_of(key_text.begin(), key_text.end(), [](QChar c) { return c.isDigit(); });
    if (digits && shows_zero()) {
        setValue(0.0);
        selectAll();
    }
    QDoubleSpinBox::keyPressEvent(event);
}

ColourBadge::ColourBadge(const QString& text, const QString& colour, QWidget* parent) : QLabel(text, parent)
{
    setStyleSheet(QStringLiteral("background-color: %1;\n"
                                 "color: %2;\n"
                                 "border: 1px solid %3;\n"
                                 "border-radius: 4px;\n"
                                 "padding: 2px 8px;\n"
                                 "font-size: 10px;\n"
                                 "font-weight: bold;")
                      .arg(theme::tint(colour, QStringLiteral("22")), colour, theme::tint(colour, QStringLiteral("55"))));
    setFixedHeight(20);
}

namespace widgets {

QLabel* make_label(const QString& text, bool required, bool dim)
{
    auto* label = new QLabel(required ? text + QStringLiteral(" *") : text);
    label->setObjectName(QStringLiteral("field_label"));
    if (dim)
        label->setStyleSheet(QStringLiteral("color: ") + theme::at(QStringLiteral("text_dim")) + QLatin1Char(';'));
    return label;
}

QFrame* make_separator()
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::HLine);
    return frame;
}

} // namespace widgets
