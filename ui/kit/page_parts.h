#pragma once
// Pieces the screens share: the titled page column, cards, the filter bar
// with its buttons and date fields, the status line under a page, a
// scrolled list of rows, the emptying of a layout, the buttons that end a
// form dialog, and the questions before a voucher is cancelled.

#include "core/books/voucher_types.h"

#include <QDate>
#include <QMargins>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QMessageBox;
struct SameBill;

class QBoxLayout;
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class SmartDateEdit;

namespace page_parts {

// The page's layout (margins 24, 0, 24, 24) holding the title ("page_title")
// and, when not empty, the subtitle ("page_subtitle"), which is returned.
QVBoxLayout* titled_column(QWidget* page, const QString& title, const QString& subtitle, int spacing = 8,
                           QLabel** subtitle_label = nullptr);
// The same at other margins.
QVBoxLayout* titled_column(QWidget* page, const QString& title, const QString& subtitle, const QMargins& margins,
                           int spacing, QLabel** subtitle_label = nullptr);

// A "card" frame added to `into`, holding the returned row of filters.
QHBoxLayout* filter_bar(QVBoxLayout* into);

// A "card" frame added to `into` (with `stretch`), laid out as the returned
// column or row at `margins` with `spacing` between its parts.
QVBoxLayout* card_column(QVBoxLayout* into, const QMargins& margins, int spacing, int stretch = 0);
QHBoxLayout* card_row(QVBoxLayout* into, const QMargins& margins, int spacing, int stretch = 0);

// The plain-text status line added to the foot of `into`: secondary text,
// 11 px, in the colour of the theme at the time it is made.
QLabel* status_line(QVBoxLayout* into);

// The buttons that end a form dialog, at the end of `row`: a stretch,
// "Cancel" (rejects the dialog) and the confirming button (object name
// btn_primary, the dialog's default button), which is returned.
QPushButton* add_dialog_buttons(QDialog* dialog, QHBoxLayout* row, const QString& confirm);
// The same on a row of their own added to `into`.
QPushButton* dialog_buttons(QDialog* dialog, QBoxLayout* into, const QString& confirm);
QPushButton* dialog_buttons(QDialog* dialog, QFormLayout* into, const QString& confirm);

// Makes `scroll` a frameless, wheel-guarded area of rows: the returned
// column, `spacing` apart, ends in a stretch that keeps the rows at the top
// (insert rows before it).
QVBoxLayout* scrolled_rows(QScrollArea* scroll, int spacing);

// Empties `layout` for new content: its widgets are hidden and unparented at
// once and deleted when the event loop next runs, since the press that led
// here may still be running inside one of them.
void clear_layout(QLayout* layout);

// A button of a filter bar, 30 px high with its tooltip, added to `row`.
QPushButton* bar_button(QHBoxLayout* row, const QString& text, const QString& tip = QString());

// A date editor in the user's date display format; made under `parent` when
// given (a field put there once made is styled again, its parts with it).
SmartDateEdit* date_field(const QDate& start, int height = 30, QWidget* parent = nullptr);

// Asks "Cancel voucher <label>?" and then for the optional reason. The
// trimmed reason (possibly empty), or none when the user backed out.
std::optional<QString> ask_cancel_reason(QWidget* parent, const QString& voucher_label);

// What every posting road asks before it books (or pays) a supplier bill
// the books hold already: "Bill already in the books", the voucher named,
// and "Post anyway" or "Don't post" (the default). True when the user posts
// anyway. `ask` shows the built box and returns the button clicked (tests
// answer there); empty, the box runs modally.
inline constexpr const char* SAME_BILL_TITLE = "Bill already in the books";
inline constexpr const char* SAME_BILL_POST = "Post anyway";
inline constexpr const char* SAME_BILL_KEEP = "Don't post";
bool confirm_same_bill(QWidget* parent, const SameBill& same,
                       const std::function<QAbstractButton*(QMessageBox&)>& ask = {});

// Posts `draft` through `post` (the engine's post, or a road's call that
// makes it). When the engine refuses it as a supplier bill the books hold
// already, asks as confirm_same_bill does and, when the user posts anyway,
// posts it again with that answer. None when the user kept it out; every
// other refusal reaches the caller.
std::optional<PostedVoucher> post_asking_same_bill(QWidget* parent, VoucherDraft draft,
                                                   const std::function<PostedVoucher(const VoucherDraft&)>& post,
                                                   const std::function<QAbstractButton*(QMessageBox&)>& ask = {});

} // namespace page_parts
