#pragma once
// Rounding and comparing amounts. Every amount is rounded by round2 before it
// is stored or compared.

#include <QString>
#include <QtGlobal>

// The multiple of 0.01 nearest to the exact binary value of x, an exact tie
// going to the even hundredth (0.125 -> 0.12, 2.675 -> 2.67, 1.005 -> 1.0).
// Infinities and NaN come back unchanged.
double round2(double x);

// round2 by way of exact decimal conversion only; round2 gives the same
// answer faster. Kept public so the two can be checked against each other.
double round2_exact(double x);

// x rounded to `places` decimals (0 to 15) by the rule of round2: nearest
// to the exact binary value, exact ties to the even neighbour.
double round_dp(double x, int places);

// A compensated (Neumaier) sum: the rounding error of each addition is
// carried along, so many amounts add up as if summed exactly.
class NeumaierSum {
public:
    void add(double x);
    double value() const { return sum_ + carry_; }

private:
    double sum_ = 0.0;
    double carry_ = 0.0;
};

// The amount in whole cents (paise), after rounding to 2 places.
qint64 to_cents(double x);

// True when both amounts round to the same number of cents.
bool amounts_equal(double a, double b);

// What is wrong with an amount that is NaN or infinite, as a sentence naming
// the field ("Opening balance must be a finite number, not infinity."); empty
// for a finite amount. Such a value must never reach the books: round2 passes
// it through and infinity equals infinity, so it would even balance.
QString non_finite_sentence(double x, const QString& field);

// Throws UserError with non_finite_sentence when x is NaN or infinite.
void require_finite(double x, const QString& field);

// The largest amount in size that the books take: ten lakh crore less a
// paisa (13 digits before the point). Well below 2^53 paise, so every
// hundredth up to it is exact and sums of many such amounts still are.
inline constexpr double MAX_AMOUNT = 9999999999999.99;

// What is wrong with an amount that the books cannot hold, as a sentence
// naming the field: NaN or infinite (non_finite_sentence), or larger in
// size than MAX_AMOUNT; empty for an amount they can.
QString amount_range_sentence(double x, const QString& field);

// Throws UserError with amount_range_sentence when the books cannot hold x.
void require_amount(double x, const QString& field);
