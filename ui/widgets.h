#pragma once
// The shared input widgets of the forms, in one include: the date parser and
// date editor, the amount editor with the form helpers, and the calculator.

#include "ui/amount_edit.h"
#include "ui/calculator.h"
#include "ui/date_parser.h"
#include "ui/filtered_ledger_search_edit.h"
#include "ui/ledger_search_edit.h"
#include "ui/quick_add_ledger_dialog.h"
#include "ui/smart_date_edit.h"
#include "ui/voucher_line_row.h"
