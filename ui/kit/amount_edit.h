#pragma once
// The money field of the forms and the small form helpers: field captions,
// rules between groups of fields, and a badge tinted with a given colour.

#include <QDoubleSpinBox>
#include <QLabel>
#include <QString>

class QFrame;

// An amount of 0.00 to 999,999,999.99 with a currency prefix. Announces every
// focus-in through `focused`, so the one calculator of the window can send its
// result here through paste_amount.
class AmountEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    static constexpr double MAXIMUM = 999999999.99;

    explicit AmountEdit(QWidget* parent = nullptr);

public Q_SLOTS:
    // Sets the value; the spin box rounds it to 2 places and clamps it. NaN
    // and infinity are refused and the value stays as it was (the spin box
    // itself would clamp them to the maximum or zero).
    void paste_amount(double value);

Q_SIGNALS:
    void focused(AmountEdit* editor);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool shows_zero() const;
};

// A short word (Dr, Cr, a voucher type) on a tint of the given colour, which
// is a "#RRGGBB" text. Not the dashboard status pill, which takes a status word.
class ColourBadge : public QLabel {
    Q_OBJECT
public:
    ColourBadge(const QString& text, const QString& colour, QWidget* parent = nullptr);
};

namespace widgets {

// A form field caption (object name "field_label"); " *" marks a required
// field, dim takes the dim text colour of the current mode.
QLabel* make_label(const QString& text, bool required = false, bool dim = false);

// A horizontal rule between groups of fields.
QFrame* make_separator();

} // namespace widgets
