/*
 * Reads arithmetic text, formats results and drives a small frameless calculator window around
 * both. Keypad clicks and the mapped keyboard keys reach on_btn as button labels, and on_btn edits
 * expr_ or evaluates it. That text is the calculator's real state; the labels are views of it, so
 * the read-out can be rounded and grouped while expr_ stays readable by the parser. paste reads
 * expr_ back as one number and emits result_ready, which connect_to aims at one AmountEdit at a
 * time. error_ tells the empty text left by a failed calculation from one that stands for zero.
 */
#include "ui/kit/calculator.h"

#include "core/platform/money.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace calc {
namespace {

// Compares against the ASCII range, so the answer depends neither on the locale nor on the sign of
// char.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Recursive-descent reader over ASCII text.
class Reader {
public:
    // Keeps only a view, so the text must outlive the reader. pos_ moves forward only, so one
    // reader serves one read.
    explicit Reader(std::string_view s) : s_(s) {}

    // Leftover text is a failure, not ignored: "2+3)" stops at the bracket and gives nothing.
    // Brackets and spaces are not part of the grammar.
    std::optional<Number> whole_expression()
    {
        std::optional<Number> n = expression();
        if (!n || pos_ != s_.size())
            return std::nullopt;
        return n;
    }

    // At most one sign, then a number, then the end.
    std::optional<double> signed_number()
    {
        bool negative = false;
        if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
            negative = s_[pos_++] == '-';
        // number() takes no sign itself, so "--5" fails here at the second minus. "2+3" fails in
        // the next test, because text remains after the 2.
        std::optional<Number> n = number();
        if (!n || pos_ != s_.size())
            return std::nullopt;
        const double v = n->as_double();
        return negative ? -v : v;
    }

private:
    // A sum is made of terms, which is what gives * and / their precedence: in "2+3*4" the operand
    // read after + is already 12, so the result is 14.
    std::optional<Number> expression() { return chain('+', '-', &Reader::term); }

    std::optional<Number> term() { return chain('*', '/', &Reader::factor); }

    // Operands read by `operand`, joined left to right by `op_a` or `op_b`.
    std::optional<Number> chain(char op_a, char op_b, std::optional<Number> (Reader::*operand)())
    {
        std::optional<Number> left = (this->*operand)();
        // Each result becomes the next left operand, so "8-3-2" is 5 and then 3. A failed combine
        // leaves left empty, which ends the loop and passes the failure on.
        while (left && pos_ < s_.size() && (s_[pos_] == op_a || s_[pos_] == op_b)) {
            const char op = s_[pos_++];
            const std::optional<Number> right = (this->*operand)();
            // An operator with nothing readable after it, as in "2+", fails the whole expression.
            if (!right)
                return std::nullopt;
            left = combine(*left, op, *right);
        }
        return left;
    }

    // Takes any run of signs, each minus flipping the result. In "2--3" the first minus is the
    // operator read by chain and the second is read here, giving 5.
    std::optional<Number> factor()
    {
        bool negative = false;
        while (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-'))
            negative ^= s_[pos_++] == '-';
        std::optional<Number> n = number();
        if (n && negative) {
            // Whole numbers are read non-negative, so negating cannot overflow.
            if (n->whole)
                n->integer = -n->integer;
            else
                n->real = -n->real;
        }
        return n;
    }

    // A point or an exponent makes the number real, so "5" is whole and "5." is not. Digits are
    // counted on both sides of the point: "5." and ".5" pass, a lone "." fails.
    std::optional<Number> number()
    {
        const size_t start = pos_;
        size_t digits = 0;
        bool real = false;
        while (pos_ < s_.size() && is_digit(s_[pos_]))
            ++pos_, ++digits;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            real = true;
            ++pos_;
            while (pos_ < s_.size() && is_digit(s_[pos_]))
                ++pos_, ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        // The exponent must carry a sign, as in the "1e+16" that real_text writes into expr_;
        // "1e5" is refused.
        if (pos_ < s_.size() && s_[pos_] == 'e') {
            real = true;
            ++pos_;
            if (pos_ >= s_.size() || (s_[pos_] != '+' && s_[pos_] != '-'))
                return std::nullopt;
            ++pos_;
            const size_t exp_start = pos_;
            while (pos_ < s_.size() && is_digit(s_[pos_]))
                ++pos_;
            if (pos_ == exp_start)
                return std::nullopt;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        Number n;
        n.whole = !real;
        if (real) {
            // from_chars refuses a lone leading point; read "0.5" for ".5".
            std::string text(first, last);
            if (text.front() == '.')
                text.insert(text.begin(), '0');
            const auto res = std::from_chars(text.data(), text.data() + text.size(), n.real);
            if (res.ec == std::errc::result_out_of_range) {
                // Too small to hold is zero; too large is no number at all.
                const size_t e = text.find('e');
                // "1e-400" becomes 0.0 and "1e+400" is refused. Looking one past the e is in
                // range, since an exponent without a sign and a digit was turned away above.
                if (e == std::string::npos || text[e + 1] != '-')
                    return std::nullopt;
                n.real = 0.0;
            } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
                return std::nullopt;
            }
        } else {
            // A whole number too long for the integer type is refused rather than read as an
            // approximate real.
            const auto res = std::from_chars(first, last, n.integer);
            if (res.ec != std::errc() || res.ptr != last)
                return std::nullopt;
        }
        return n;
    }

    // Applies one operator. Whole operands stay exact through +, - and *; a zero divisor, an
    // integer overflow or a non-finite result yields nothing, and the expression fails with it.
    static std::optional<Number> combine(const Number& a, char op, const Number& b)
    {
        Number r;
        if (op == '/') {
            // Division gives a real even when it comes out even: 6/2 is 3.0. The zero test also
            // catches -0.0, which compares equal to 0.0.
            const double divisor = b.as_double();
            if (divisor == 0.0)
                return std::nullopt;
            r.whole = false;
            r.real = a.as_double() / divisor;
        } else if (a.whole && b.whole) {
            bool overflow = false;
            if (op == '+')
                overflow = __builtin_add_overflow(a.integer, b.integer, &r.integer);
            else if (op == '-')
                overflow = __builtin_sub_overflow(a.integer, b.integer, &r.integer);
            else
                overflow = __builtin_mul_overflow(a.integer, b.integer, &r.integer);
            // Overflow is a failure; carrying on in double could silently lose the low digits.
            if (overflow)
                return std::nullopt;
            return r;
        } else {
            r.whole = false;
            const double x = a.as_double();
            const double y = b.as_double();
            r.real = op == '+' ? x + y : op == '-' ? x - y : x * y;
        }
        // Finite operands can still overflow, as in "1e+308*10".
        if (!std::isfinite(r.real))
            return std::nullopt;
        return r;
    }

    std::string_view s_;
    // Index of the next unread character; equal to the size once everything is read.
    size_t pos_ = 0;
};

// The keypad's own symbols read as the operators they stand for; anything
// else outside ASCII makes the text unreadable.
std::optional<std::string> to_ascii(QStringView text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar c : text) {
        // Works on single UTF-16 units, so either half of a surrogate pair is refused. ASCII
        // letters pass here and are left for the reader to reject.
        const char16_t u = c.unicode();
        if (u == u'\u00D7')
            out += '*';
        else if (u == u'\u00F7')
            out += '/';
        else if (u == u'\u2212')
            out += '-';
        else if (u < 0x80)
            out += char(u);
        else
            return std::nullopt;
    }
    return out;
}

} // namespace

std::optional<Number> evaluate(QStringView text)
{
    const std::optional<std::string> ascii = to_ascii(text);
    if (!ascii || ascii->empty())
        return std::nullopt;
    // The reader views the converted string, which is why that string is a named local that lives
    // until the return.
    return Reader(*ascii).whole_expression();
}

// Reads without calculating: "-2.5" is accepted, "2+3" is not.
std::optional<double> read_number(QStringView text)
{
    const std::optional<std::string> ascii = to_ascii(text);
    if (!ascii || ascii->empty())
        return std::nullopt;
    return Reader(*ascii).signed_number();
}

// Writes the shortest digits that read back as the same double. Finite values keep a point or an
// exponent, so the reader takes them as real again. Decimal exponents from -4 to 15 give plain
// notation, others the e form.
QString real_text(double v)
{
    if (std::isnan(v))
        return QStringLiteral("nan");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Zero is handled apart because the v < 0 test further down would lose the sign of -0.0.
    if (v == 0.0)
        return std::signbit(v) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits and the decimal exponent.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string_view sci(buf, size_t(res.ptr - buf));
    const size_t e_at = sci.find('e');
    std::string digits;
    // 1234.5 arrives as "1.2345e+03"; dropping the point leaves digits "12345" and exponent 3.
    for (char c : sci.substr(0, e_at))
        if (c != '.')
            digits += c;
    int exponent = 0;
    const std::string_view exp_text = sci.substr(e_at + 1);
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0), exp_text.data() + exp_text.size(), exponent);

    std::string out = v < 0 ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0.";
            // 0.05 has digits "5" and exponent -2, so one zero goes between the point and the 5.
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        } else {
            const size_t int_len = size_t(exponent) + 1;
            // 100.0 has the single digit "1" and exponent 2: two zeros fill it to three places,
            // then ".0" follows.
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                // For 1234.5 the exponent 3 puts four digits before the point and "5" after it.
                out += digits.substr(0, int_len);
                out += '.';
                out += digits.substr(int_len);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exponent < 0 ? "e-" : "e+";
        const std::string mag = std::to_string(std::abs(exponent));
        // The exponent has at least two digits, as in "1e-05".
        if (mag.size() < 2)
            out += '0';
        out += mag;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// This text goes back into expr_, so a real result is continued or pasted as rounded by round2,
// while a whole one keeps all its digits.
QString result_text(const Number& n)
{
    return n.whole ? QString::number(n.integer) : real_text(round2(n.real));
}

// For display only: the reader does not accept the commas, so this text must not be put into
// expr_.
QString readout_text(double v)
{
    const double rounded = round2(v);
    if (!std::isfinite(rounded))
        return QStringLiteral("Error");
    // The largest double has 309 digits before the point, so the point and two decimals still fit.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(rounded), std::chars_format::fixed, 2);
    const std::string_view fixed(buf, size_t(res.ptr - buf));
    const size_t point = fixed.find('.');
    const std::string_view whole = fixed.substr(0, point);

    // The sign is kept apart so that it does not count as a digit in the grouping. A rounded -0.0
    // shows no minus.
    std::string out = rounded < 0 ? "-" : "";
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: "1234567" gets one before
        // the 2 and one before the 5. The i > 0 test keeps "123" from starting with a comma.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += ',';
        out += whole[i];
    }
    out += fixed.substr(point);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace calc

namespace {

// The label is both the face of the button and the command given to on_btn, so changing one means
// changing its match in on_btn or appended_char and in KEY_BUTTONS.
struct Key {
    const char16_t* label;
    const char* role; // THEME key, or nullptr for a plain key
};

// Five rows of four keys, one cell each.
const Key kKeypad[5][4] = {
    {{u"C", "danger"}, {u"\u232B", "warning"}, {u"%", "text_secondary"}, {u"\u00F7", "accent"}},
    {{u"7", nullptr}, {u"8", nullptr}, {u"9", nullptr}, {u"\u00D7", "accent"}},
    {{u"4", nullptr}, {u"5", nullptr}, {u"6", nullptr}, {u"\u2212", "accent"}},
    {{u"1", nullptr}, {u"2", nullptr}, {u"3", nullptr}, {u"+", "accent"}},
    {{u"\u00B1", nullptr}, {u"0", nullptr}, {u".", nullptr}, {u"=", "success"}},
};


// A key with a role takes text, border and background from that one colour; a plain key tints
// "bg_hover" and uses the normal text and border colours. They are read when the button is built.
QString key_style(const char* role)
{
    const QString c = theme::at(role ? role : "bg_hover");
    const QString base = role ? QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; font-weight: bold;")
                                    .arg(theme::tint(c, QStringLiteral("22")), c, theme::tint(c, QStringLiteral("44")))
                              : QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; font-weight: normal;")
                                    .arg(theme::tint(c, QStringLiteral("33")), theme::at("text_primary"), theme::at("border"));
    return QStringLiteral("QPushButton { %1 border-radius: 6px; font-size: 13px; padding: 0; min-height: 0; }"
                          "QPushButton:hover { background-color: %2; }"
                          "QPushButton:pressed { background-color: %3; }")
        .arg(base, theme::tint(c, QStringLiteral("44")), theme::tint(c, QStringLiteral("66")));
}

// The character a key appends to the expression, or none for other keys.
std::optional<QChar> appended_char(const QString& label)
{
    // Also guards front(), which must not be called on an empty string.
    if (label.size() != 1)
        return std::nullopt;
    const QChar c = label.front();
    // The typographic signs are stored as ASCII operators, so expr_ shows * where the key shows a
    // cross.
    if (c.unicode() == u'\u00D7')
        return QChar(u'*');
    if (c.unicode() == u'\u00F7')
        return QChar(u'/');
    if (c.unicode() == u'\u2212')
        return QChar(u'-');
    if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'+')
        return c;
    return std::nullopt;
}

} // namespace

CalculatorWidget::CalculatorWidget(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Calculator"));
    // Without this the window's square corners would show outside the rounded card.
    setAttribute(Qt::WA_TranslucentBackground);
    // Keys go to the calculator itself, never to a keypad button.
    setFocusPolicy(Qt::StrongFocus);
    build_ui();
    setFixedSize(252, 360);
}

void CalculatorWidget::build_ui()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    card_ = new QFrame(this);
    // Scoped to the card by name: a bare QFrame rule would also frame every
    // label inside it.
    card_->setObjectName(QStringLiteral("calc_card"));
    card_->setStyleSheet(QStringLiteral("QFrame#calc_card { background-color: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(theme::at("bg_card"), theme::at("border_focus")));
    outer->addWidget(card_);

    auto* layout = new QVBoxLayout(card_);
    layout->setSpacing(6);
    layout->setContentsMargins(12, 12, 12, 12);

    auto* title_row = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("\u2328  Calculator"), card_);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-weight: bold;").arg(theme::at("text_secondary")));
    title_row->addWidget(title);
    title_row->addStretch();
    auto* close = new QPushButton(QStringLiteral("\u2715"), card_);
    close->setObjectName(QStringLiteral("btn_icon"));
    close->setFixedSize(20, 20);
    // The icon button's padding would leave no room for the cross at this size.
    close->setStyleSheet(QStringLiteral("padding: 0;"));
    close->setFocusPolicy(Qt::NoFocus);
    close->setAutoDefault(false);
    // Hiding keeps the dialog and its expression for the next time it is shown.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    title_row->addWidget(close);
    layout->addLayout(title_row);

    expr_label_ = new QLabel(QString(), card_);
    // The card is taller than its contents; the spare height goes above the
    // expression line so that it stays next to the read-out.
    expr_label_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    expr_label_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; padding-right: 4px;").arg(theme::at("text_dim")));
    layout->addWidget(expr_label_);

    display_ = new QLabel(QStringLiteral("0"), card_);
    display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display_->setFixedHeight(52);
    display_->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 6px 12px; font-size: 22px;"
                                           " font-weight: bold; color: %2;")
                                .arg(theme::at("bg_input"), theme::at("text_primary")));
    layout->addWidget(display_);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 4; ++col) {
            const Key& key = kKeypad[row][col];
            const QString label = QString::fromUtf16(key.label);
            auto* button = new QPushButton(label, card_);
            button->setFixedHeight(30);
            button->setStyleSheet(key_style(key.role));
            // A focused button would take Space as its own click, and the key would not reach
            // keyPressEvent.
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoDefault(false);
            // The label is captured by copy because the loop variable is gone by the time the
            // button is clicked.
            connect(button, &QPushButton::clicked, this, [this, label] { on_btn(label); });
            grid->addWidget(button, row, col);
        }
    }
    layout->addLayout(grid);

    auto* paste_button = new QPushButton(QStringLiteral("\u2B06  Paste to amount field"), card_);
    paste_button->setFixedHeight(32);
    paste_button->setFocusPolicy(Qt::NoFocus);
    paste_button->setAutoDefault(false);
    paste_button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 7px;"
                                               " font-size: 12px; font-weight: bold; padding: 0; min-height: 0; }"
                                               "QPushButton:hover { background-color: %3; }")
                                    .arg(theme::at("accent"), theme::at("btn_primary_text"), theme::at("accent_hover")));
    connect(paste_button, &QPushButton::clicked, this, &CalculatorWidget::paste);
    layout->addWidget(paste_button);

    drag_pos_.reset();
    // The window has no title bar, so it is dragged by the card. The card fills the dialog and
    // receives the presses, hence a filter on it.
    card_->installEventFilter(this);
}

void CalculatorWidget::connect_to(AmountEdit* widget)
{
    // Drops every receiver of result_ready, not just the last field; otherwise one paste would
    // fill several. A null widget leaves the calculator with no target.
    disconnect(this, &CalculatorWidget::result_ready, nullptr, nullptr);
    if (widget)
        connect(this, &CalculatorWidget::result_ready, widget, &AmountEdit::paste_amount);
}

// The "0" is only shown; expr_ stays empty, so the first digit typed does not follow a zero.
void CalculatorWidget::show_expression() { display_->setText(expr_.isEmpty() ? QStringLiteral("0") : expr_); }

// After a calculation expr_ holds the result, and the next key extends it: 2+3 = followed by * and
// 4 gives "5*4".
void CalculatorWidget::on_btn(const QString& label)
{
    if (label == u"=") {
        evaluate();
        return;
    }
    if (label == u"%") {
        // A failed read changes nothing, not even an "Error" on show.
        const std::optional<calc::Number> n = calc::evaluate(expr_);
        if (!n)
            return;
        // Takes a hundredth of the whole expression, not of its last number: "200+10" becomes
        // "2.1". The value is not rounded here, so "12.5" gives "0.125".
        expr_ = calc::real_text(n->as_double() / 100.0);
        error_ = false;
        display_->setText(expr_);
        return;
    }
    if (label == u"C") {
        expr_.clear();
        expr_label_->clear();
    } else if (label == u"\u232B") {
        expr_.chop(1);
    } else if (label == u"\u00B1") {
        // Toggles a minus at the front of the text, so it belongs to the first number: "2+3"
        // becomes "-2+3". On empty text it leaves a lone "-" that needs a digit to be readable.
        if (expr_.startsWith(u'-'))
            expr_.remove(0, 1);
        else
            expr_.prepend(u'-');
    } else if (const std::optional<QChar> c = appended_char(label)) {
        expr_.append(*c);
    } else {
        return;
    }
    // Reached only when the key was one that edits; an unknown label has returned already and
    // leaves an "Error" standing.
    error_ = false;
    show_expression();
}

void CalculatorWidget::evaluate()
{
    const std::optional<calc::Number> n = calc::evaluate(expr_);
    if (!n) {
        display_->setText(QStringLiteral("Error"));
        // Cleared so that the next key starts a new expression. Empty text would otherwise paste
        // as 0, which is why error_ is set with it.
        expr_.clear();
        error_ = true;
        return;
    }
    // Must come before expr_ is overwritten with the result. For "10/4" this line shows "10/4 =",
    // expr_ becomes "2.5" and the read-out "2.50".
    expr_label_->setText(expr_ + QStringLiteral(" ="));
    expr_ = calc::result_text(*n);
    display_->setText(calc::readout_text(n->as_double()));
    error_ = false;
}

void CalculatorWidget::paste()
{
    if (error_)
        return;
    // An expression not yet evaluated, such as "2+3", is no single number: nothing is sent and the
    // window stays open.
    const std::optional<double> value = calc::read_number(expr_.isEmpty() ? QStringLiteral("0") : expr_);
    if (!value)
        return;
    Q_EMIT result_ready(*value);
    hide();
}

void CalculatorWidget::keyPressEvent(QKeyEvent* event)
{
    // Every key is accepted and the base class is not called, so unmapped keys do not travel on to
    // the parent and the dialog's own Enter and Escape handling does not run.
    event->accept();
    const int key = event->key();
    // Qt's digit key codes are consecutive, so the offset from Key_0 gives the character.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        on_btn(QString(QChar(u'0' + (key - Qt::Key_0))));
        return;
    }
    if (key == Qt::Key_Escape) {
        hide();
        return;
    }
    // The keys that press a button, with that button's label.
    static const QHash<int, QString> KEY_BUTTONS = {
        {Qt::Key_Period, QStringLiteral(".")},       {Qt::Key_Plus, QStringLiteral("+")},
        {Qt::Key_Minus, QStringLiteral("\u2212")},   {Qt::Key_Asterisk, QStringLiteral("\u00D7")},
        {Qt::Key_Slash, QStringLiteral("\u00F7")},   {Qt::Key_Percent, QStringLiteral("%")},
        {Qt::Key_Return, QStringLiteral("=")},       {Qt::Key_Enter, QStringLiteral("=")},
        {Qt::Key_Backspace, QStringLiteral("\u232B")}};
    const auto button = KEY_BUTTONS.constFind(key);
    if (button != KEY_BUTTONS.cend())
        on_btn(*button);
}

// Returning true consumes the card's press, move and release events; other events go on to the
// base class. The casts hold because those event types are delivered as QMouseEvent.
bool CalculatorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == card_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mouse_press(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            mouse_move(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouse_release(static_cast<QMouseEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CalculatorWidget::mouse_press(QMouseEvent* event)
{
    // Stores where inside the window it was grabbed. With the window at (500, 300) and a press at
    // (510, 320) this is (10, 20); moving the mouse to (600, 400) then puts the window at (590,
    // 380).
    if (event->button() == Qt::LeftButton)
        drag_pos_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CalculatorWidget::mouse_move(QMouseEvent* event)
{
    // The window follows only while the left button alone is held; a second button pauses the
    // drag.
    if (drag_pos_ && event->buttons() == Qt::LeftButton)
        move(event->globalPosition().toPoint() - *drag_pos_);
}

// Releasing any button ends the drag, and moving again needs a new left press.
void CalculatorWidget::mouse_release(QMouseEvent*) { drag_pos_.reset(); }
