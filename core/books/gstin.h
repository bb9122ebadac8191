#pragma once
// GST state codes and the form of a GSTIN.

#include <QString>

namespace gstin {

// The state's name for a two-digit GST state code ("27" -> "Maharashtra");
// empty for a code that names no state.
QString state_name(const QString& code);
bool is_state_code(const QString& code);

// Empty when `gstin` has the form of a GSTIN (two-digit state code, the
// ten-character PAN, the entity number, "Z", a check character; letters in
// either case) and its state code is a real one; otherwise the sentence
// saying what is wrong.
QString gstin_problem(const QString& gstin);

} // namespace gstin
