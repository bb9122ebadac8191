#pragma once
// The AI reader of statements that the program installs at start-up (the AI
// layer supplies it; the back end cannot link it). A reconciler without a
// reader of its own takes this one; with neither, an AI import is refused.

#include "core/reconciliation/bank_reconciliation.h"

#include <memory>

namespace bank_reco {

// Replaces the installed reader (nullptr removes it). Any thread.
void install_statement_ai_reader(std::shared_ptr<StatementAiReader> reader);
// The installed reader, or nullptr.
std::shared_ptr<StatementAiReader> installed_statement_ai_reader();

} // namespace bank_reco
