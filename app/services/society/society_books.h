#pragma once
// A society's books: the company files the society works in. The rules the
// books keep for a society (what a flat's ledger may not lose, what the
// receivables say of demands outside the books, what a restore keeps, what a
// cancelled receipt gives back, what a receipt on a flat's ledger pays, how
// the sales documents are numbered) belong to those files, not to a window:
// a worker, a tool, a test or the program's own window that opens a
// society's books gets them alike, and a company file that is not a
// society's gets none of them.

namespace society_books {

// The society's back end in this process, made by every entry that opens a
// society's books before it does (the program at start-up, its second
// copy, tools, tests, benchmarks): each company file opened from then on is
// set up as a society's books (its tables), and the books keep the
// society's rules on such files alone (is_society_file). Safe to call again.
void install();

} // namespace society_books
