#pragma once
// PDF statements: every page's text and ruled tables, through the PDF
// library (Qt Gui, Poppler), which is why this lives beside the PDF readers
// and not in the back end. Call use_pdf_statement_reader once at start-up.

#include "core/statements/statement_readers.h"

namespace statements {

StatementContent read_pdf_statement_pages(const QString& path);

// Installs read_pdf_statement_pages as the back end's PDF statement reader.
void use_pdf_statement_reader();

} // namespace statements
