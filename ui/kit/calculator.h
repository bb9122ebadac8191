#pragma once
// The floating calculator of a main window: a keypad, "=", "%" and a paste
// into the amount field that took the focus last. Expressions are read by our
// own small arithmetic reader (numbers, + - * /, signs), never by any general
// evaluator.

#include <QDialog>
#include <QPoint>
#include <QString>

#include <optional>

class AmountEdit;
class QFrame;
class QLabel;
class QMouseEvent;

namespace calc {

// A whole number (exact, 64-bit) or a double.
struct Number {
    bool whole = true;
    qint64 integer = 0;
    double real = 0.0;
    double as_double() const { return whole ? double(integer) : real; }
};

// Reads an expression: terms joined by + and -, factors joined by * and /,
// each factor any number of signs and a number ("12", "12.", ".5", "1e-05").
// Whole + - * stay whole; division and any real operand give a real.
// None on any text outside that grammar, division by zero, whole overflow
// and results that are not finite.
std::optional<Number> evaluate(QStringView text);

// One signed number and nothing else, as a finite double; none otherwise.
std::optional<double> read_number(QStringView text);

// Shortest text that reads back as v: positional ("7.0", "0.0001") for
// decimal exponents -4..15, else exponent form ("1e-05", "1.5e+16").
QString real_text(double v);

// Text that "=" leaves in the expression: a whole result's digits, else the
// real rounded to two places.
QString result_text(const Number& n);

// The read-out: rounded to two places, thousands grouped: "1,234.50".
QString readout_text(double v);

} // namespace calc

class CalculatorWidget : public QDialog {
    Q_OBJECT
public:
    explicit CalculatorWidget(QWidget* parent = nullptr);

    // Results go to this field only from now on.
    void connect_to(AmountEdit* widget);

    // The action of one keypad key, by its caption ("7", "×", "=", "C", ...).
    // Captions that are not on the keypad do nothing.
    void on_btn(const QString& label);

    QString expression() const { return expr_; }
    QLabel* display() const { return display_; }
    QLabel* expr_label() const { return expr_label_; }

Q_SIGNALS:
    void result_ready(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_ui();
    void evaluate();
    void paste();
    void show_expression();
    void mouse_press(QMouseEvent* event);
    void mouse_move(QMouseEvent* event);
    void mouse_release(QMouseEvent* event);

    QString expr_;
    // The read-out shows "Error": nothing may be pasted until the next key.
    bool error_ = false;
    QLabel* display_ = nullptr;
    QLabel* expr_label_ = nullptr;
    QFrame* card_ = nullptr;
    std::optional<QPoint> drag_pos_;
};
