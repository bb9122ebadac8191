#pragma once
// The shared input widgets of the forms, in one include: the date parser and
// date editor, the amount editor with the form helpers, and the calculator.

#include "ui/kit/amount_edit.h"
#include "ui/kit/calculator.h"
#include "ui/kit/date_parser.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/ledgers/quick_add_ledger_dialog.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/vouchers/voucher_line_row.h"
