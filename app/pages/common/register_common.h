#pragma once
// Small pieces shared by the register screens (flats and members): the
// optional date field, amount and count texts, and the error reporting of
// the register dialogs.

#include "app/pages/common/widgets_fwd.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct Actor;


class QDialog;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTableView;
class QTableWidget;
class QFormLayout;
class QPushButton;
class QVBoxLayout;
class SmartDateEdit;

// A date that may be left unset: a tick box in front of a date field. While
// the box is clear the field is disabled and shows nothing, and the value is
// empty; ticking it offers the field's date (today unless one was loaded).
class OptionalDateEdit : public QWidget {
    Q_OBJECT
public:
    explicit OptionalDateEdit(QWidget* parent = nullptr);

    // "yyyy-MM-dd" text; empty or unreadable text clears the box.
    void set_iso(const QString& iso);
    // "yyyy-MM-dd", or empty when unset or before 1990.
    QString iso() const;
    bool is_set() const;
    void set_checked(bool on);
    void set_date(const QDate& date);
    QDate date() const;

    // Sizes the date field (the tick box keeps its own size).
    void setFixedHeight(int h);

    QCheckBox* check_box() const { return check_; }
    SmartDateEdit* date_edit() const { return date_; }

Q_SIGNALS:
    void changed();

private:
    void sync();

    QCheckBox* check_ = nullptr;
    SmartDateEdit* date_ = nullptr;
};

namespace register_ui {

// The height of every input of the register dialogs.
inline constexpr int INPUT_HEIGHT = 32;

// Dates handed to the services: "yyyy-MM-dd", or empty for an invalid date or
// one before 1990.
QString iso_or_empty(const QDate& date);

// Each word's first letter in capitals, the rest in small letters.
QString title_case(const QString& text);
// A stored code as a label: "UNDER_REPAIR" reads "Under Repair".
QString code_label(const QString& code);

// The record id kept under Qt::UserRole in the first cell of the table's
// current row; none without a current row or an id.
std::optional<qint64> current_row_id(const QTableView* table);

// Each text once, trimmed, empty ones dropped, in code-point order (capitals
// first): the entries of a register's category filter.
QStringList distinct_trimmed(const QStringList& texts);
// Refills a filter combo with `all_text` (no item data) followed by one entry
// per value (text and data alike), keeping the entry chosen before when it is
// still offered, else the first; emits no signal while it does.
void refill_filter(QComboBox* combo, const QString& all_text, const QStringList& values);

// An edit of only what changed: out is set to now when it differs from what
// the form showed when it opened.
void set_if_changed(std::optional<QString>& out, const QString& now, const QString& was);
template <class T>
void set_if_changed(std::optional<T>& out, const T& now, const T& was)
{
    if (now != was)
        out = now;
}

// The Save of a register form: refused (in a box) without the permission;
// otherwise runs write, a UserError shown under warn_title with the form left
// open. True when the write went through.
bool save_form(QDialog* form, const Actor& actor, const QString& permission, const QString& warn_title,
               const std::function<void()>& write);
// The same for the user the form's window holds (nobody outside one).
bool save_form(QDialog* form, const QString& permission, const QString& warn_title, const std::function<void()>& write);
// An edit of a record that may have been deleted meanwhile: refused with
// `gone` when it is no more, before the edit or when the edit fails.
void edit_existing(const std::function<bool()>& exists, const QString& gone, const std::function<void()>& edit);

// The pieces of a register dialog: the heading in the accent colour, a
// small grey note, a one-line field and a rupee amount box (0 to 1,000,000,000,
// two decimals).
QLabel* dialog_heading(QWidget* parent, const QString& text);
QLabel* dialog_note(QWidget* parent, const QString& text);
QLineEdit* line_edit(QWidget* parent, const QString& text, const QString& placeholder = {});
QDoubleSpinBox* rupee_box(QWidget* parent, double value);
// One entry per code (labelled with code_label, the code as data), the
// stored code chosen, or fallback when none is stored; a stored code outside
// the list stays as an extra entry, so an edit that leaves it alone keeps it.
QComboBox* code_combo(QWidget* parent, const QStringList& codes, const QString& stored, const QString& fallback);
// An editable combo of suggestions after an empty entry, showing the stored
// text whether or not it is one of them.
QComboBox* suggestion_combo(QWidget* parent, const QStringList& suggestions, const QString& stored);

// Percentage of part in whole, rounded half to even; 0 for an empty whole.
int percent_of(int part, int whole);

// Centres each row label of the form on its field, which the form itself
// leaves at the top of a tall field; the form's horizontal label alignment
// stays. Call once the rows are in.
void centre_labels(QFormLayout* form);

// Cancel and the dialog's primary button at the foot of root; the primary
// button is the default one, and disabled with a tooltip for a role without
// the permission.
void add_dialog_buttons(QDialog* dialog, QVBoxLayout* root, QPushButton* primary, const Actor& actor,
                        const QString& permission);
// The same for the user the dialog's window holds (nobody outside one).
void add_dialog_buttons(QDialog* dialog, QVBoxLayout* root, QPushButton* primary, const QString& permission);

} // namespace register_ui
