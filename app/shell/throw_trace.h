#pragma once
// Call stacks for the error logs: where an exception was thrown (recorded
// when it is thrown, since by the time the error hook catches it the stack
// has already unwound) and where the caller is now, as demangled text.

#include <QString>

#include <exception>

namespace throw_trace {

// The stack recorded when the exception behind `e` was thrown on this
// thread, outermost call first, one "  at <function> (<module>)" line each;
// empty when none was recorded (thrown by a library that bypasses the
// recorder, or too many throws ago).
QString thrown_at(const std::exception_ptr& e);

// The calling thread's current stack in the same form, skipping `skip`
// innermost frames besides this function's own.
QString current_stack(int skip = 0);

// The demangled type name of the exception behind `e` ("" for none).
QString exception_type(const std::exception_ptr& e);

// Whether throws are being recorded in this program (false on platforms
// without the recorder).
bool recording();

} // namespace throw_trace
