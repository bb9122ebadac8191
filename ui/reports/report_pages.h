#pragma once
// The report pages of the engine's window, one row each: where the page
// stands among the window's pages, its label, icon, sidebar section, for tax
// screens the country's tax key, and how it is built from the company
// session. A new report is a page in this folder and a row here; the shell
// merges these rows into its own table by position.

#include "core/books/company_session.h"

#include <functional>
#include <vector>

class QWidget;

namespace report_pages {

struct Entry {
    // Position among all the window's pages (the shell's slots leave gaps
    // of ten; tax rows sit 170..179 in their groups' fixed order).
    int slot = 0;
    const char* label = "";
    const char* icon = "";
    const char* section = "";
    // Shown only when the active country lists this tax screen key.
    const char* tax_key = "";
    // Built under `parent` (the window's page stack): a page put there once
    // built would have every widget of it styled again.
    std::function<QWidget*(const CompanySession&, QWidget* parent)> make;
};

std::vector<Entry> entries();

} // namespace report_pages
