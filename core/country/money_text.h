#pragma once
// The program's one money text, on the active country profile: Indian
// grouping under India ("₹ 1,25,000.00"), thousands under the US
// ("$ 125,000.00"), the profile's currency symbol. Screens, exporters and
// services all show money through these; nobody formats an amount by hand.

#include <QString>

// The currency symbol of the display locale (the active country's unless the
// display preference names another).
QString money_symbol();

// The amount rounded to `decimals` places (0 or 2; the hundredth or unit
// nearest to the exact binary value, ties to even) and grouped, without a
// symbol: "1,25,000.00". Minus in front of a negative amount, never "-0.00".
// A NaN or infinite amount shows as "—".
QString fmt_amount(double amount, int decimals = 2);

// The symbol, one blank, then fmt_amount: "₹ 1,25,000.00", "₹ -500.00".
QString fmt_money(double amount, int decimals = 2);

// A balance with its side, debit positive: "₹ 1,034.50 Dr", "₹ 1,034.50 Cr",
// and "₹ 0.00" for one that rounds to nothing. A NaN or infinite balance
// shows as "—".
QString fmt_balance(double balance);
// The same without the symbol: "1,034.50 Dr".
QString fmt_balance_amount(double balance);

// The compact variant of the dashboard tiles: whole units; under Indian
// grouping "L" from a lakh and "Cr" from a crore ("₹ 1.50 L"), a minus sign
// before the symbol. A NaN or infinite amount shows as "—".
QString fmt_money_compact(double amount);

// The amounts of the invoice and reminder templates, which were written with
// "Rs." and groups of three whatever the profile: "1,234,567.50". A NaN or
// infinite amount reads 0.00.
QString template_amount(double amount);
