#pragma once
// The red border of an input the user has to correct. It goes as soon as the
// text changes, so a corrected field never keeps looking wrong.

class QLineEdit;

namespace field_error {

// Marks the field (the stylesheet's error="true" rule, plus its own border so
// a dialog's stylesheet cannot hide it) until its text next changes.
void mark(QLineEdit* edit);
// Takes the mark away; nothing happens to a field without one.
void clear(QLineEdit* edit);
bool is_marked(const QLineEdit* edit);

} // namespace field_error
