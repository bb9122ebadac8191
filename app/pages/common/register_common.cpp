/*
 * Supplies the optional date field and the register_ui helpers that build inputs, fill combos,
 * turn dates and codes into text and guard writes. OptionalDateEdit takes its state from its two
 * child widgets: the tick box decides whether the date counts, and a toggle runs sync() to bring
 * the field into line. A form's save checks the permission first and only then runs the write
 * through run_reported. The overloads without an Actor look the user up with actor_of and pass on
 * to those that take one.
 */
#include "app/pages/common/register_common.h"

#include "app/pages/common/session_host.h"
#include "core/country/money_text.h"
#include "core/platform/errors.h"
#include "ui/kit/combo_select.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_dialog.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QTableWidget>

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    check_ = new QCheckBox(this);
    check_->setToolTip(QStringLiteral("Tick to set a date; leave clear for no date."));
    date_ = new SmartDateEdit(this);
    date_->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
    row->addWidget(check_);
    row->addWidget(date_, 1);
    // sync() runs before the signal so that listeners find the field already in its new state.
    // toggled also fires for setChecked() from code, so loading a value can emit changed() too.
    connect(check_, &QCheckBox::toggled, this, [this] {
        sync();
        Q_EMIT changed();
    });
    // While the box is clear a new date leaves iso() empty, so it is not announced.
    connect(date_, &SmartDateEdit::dateChanged, this, [this] {
        if (is_set())
            Q_EMIT changed();
    });
    // Focus goes to the tick box first; the date follows once it is ticked.
    setFocusProxy(check_);
    // The box starts clear without a toggled signal, so the first "Not set" state has to be
    // applied by hand.
    sync();
}

void OptionalDateEdit::sync()
{
    const bool on = check_->isChecked();
    date_->setEnabled(on);
    if (on) {
        date_->setDate(date_->date()); // re-renders the held date
        date_->line_edit()->setPlaceholderText(QStringLiteral("dd-mmm-yyyy or 12/5 or 'today'"));
    } else {
        // Only the text is blanked, no other date is set; the ticked branch reads date_->date() to
        // fill the text in again.
        date_->line_edit()->clear();
        date_->line_edit()->setPlaceholderText(QStringLiteral("Not set"));
    }
}

void OptionalDateEdit::set_iso(const QString& iso)
{
    const QDate d = QDate::fromString(iso.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        date_->setDate(d);
    // Ticked after the date is in, so a listener to changed() reads the loaded date. Unreadable
    // text such as "2024-02-30" leaves the field's date alone and only clears the box.
    set_checked(d.isValid());
}

// Can be empty although is_set() is true, namely for a ticked date before 1990; test the text, not
// the tick, before storing it.
QString OptionalDateEdit::iso() const { return is_set() ? register_ui::iso_or_empty(date_->date()) : QString(); }

bool OptionalDateEdit::is_set() const { return check_->isChecked(); }

void OptionalDateEdit::set_checked(bool on)
{
    // setChecked() with an unchanged state emits no toggled, so the field would not be brought
    // into line without this direct call.
    if (check_->isChecked() == on)
        sync();
    else
        check_->setChecked(on);
}

void OptionalDateEdit::set_date(const QDate& date)
{
    date_->setDate(date);
    set_checked(true);
}

// Gives the field's date even while the box is clear; ask is_set() first.
QDate OptionalDateEdit::date() const { return date_->date(); }

// QWidget::setFixedHeight is not virtual, so a call through a QWidget pointer bypasses this and
// leaves the date field's height alone.
void OptionalDateEdit::setFixedHeight(int h)
{
    date_->setFixedHeight(h);
    QWidget::setFixedHeight(h);
}

namespace register_ui {

QString iso_or_empty(const QDate& date)
{
    // 1989-12-31 gives an empty text, 1990-01-01 gives "1990-01-01".
    if (!date.isValid() || date.year() < 1990)
        return {};
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString title_case(const QString& text)
{
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (c.isLetter()) {
            if (start)
                c = c.toUpper();
            start = false;
        } else {
            // A digit does not start a new word but other non-letters do: "2nd floor" becomes "2nd
            // Floor" and "b-wing" becomes "B-Wing".
            start = !c.isDigit();
        }
    }
    return out;
}

QString code_label(const QString& code) { return title_case(QString(code).replace(QLatin1Char('_'), QLatin1Char(' '))); }

std::optional<qint64> current_row_id(const QTableView* table)
{
    const QModelIndex current = table->currentIndex();
    // Column 0 is read whichever cell of the row is current. toLongLong() gives 0 for missing or
    // non-numeric data, so 0 counts as no id.
    const qint64 id = current.isValid() ? current.sibling(current.row(), 0).data(Qt::UserRole).toLongLong() : 0;
    return id != 0 ? std::optional<qint64>(id) : std::nullopt;
}

QStringList distinct_trimmed(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts) {
        // Trimmed before the duplicate check, which heeds case: "Lift", " Lift" and "lift" leave
        // "Lift" and "lift".
        const QString v = t.trimmed();
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return out;
}

void refill_filter(QComboBox* combo, const QString& all_text, const QStringList& values)
{
    // Must be read before clear() drops the items. The all_text entry has no data, so choosing it
    // gives a null value and the refilled combo stays on its first entry.
    const QVariant chosen = combo->count() > 0 ? combo->currentData() : QVariant();
    // Also hides a fall back to the first entry when the old choice is gone, so the caller has to
    // reapply the filter itself.
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItem(all_text);
    for (const QString& v : values)
        combo->addItem(v, v);
    if (!chosen.isNull())
        select_combo_data(combo, chosen);
}

void set_if_changed(std::optional<QString>& out, const QString& now, const QString& was)
{
    // An unchanged field leaves out as it was, so it should come in empty for "no value" to mean
    // "not edited".
    if (now != was)
        out = now;
}

bool save_form(QDialog* form, const Actor& actor, const QString& permission, const QString& warn_title,
               const std::function<void()>& write)
{
    if (!require_permission(form, actor, permission))
        return false;
    return run_reported(form, warn_title, write);
}

bool save_form(QDialog* form, const QString& permission, const QString& warn_title, const std::function<void()>& write)
{
    return save_form(form, actor_of(form), permission, warn_title, write);
}

void edit_existing(const std::function<bool()>& exists, const QString& gone, const std::function<void()>& edit)
{
    if (!exists())
        throw UserError(gone);
    try {
        edit();
    } catch (const UserError&) {
        // The record can vanish between the first check and the edit; then the edit's own message
        // gives way to `gone`. Exceptions other than UserError pass through without this second
        // look.
        if (!exists())
            throw UserError(gone);
        throw;
    }
}

QLabel* dialog_heading(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    // The colour is read once, here, so a label already built keeps it when the theme changes.
    label->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:%1;")
                             .arg(theme::THEME().value(QStringLiteral("accent"))));
    return label;
}

QLabel* dialog_note(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:%1; font-size:10px;")
                             .arg(theme::THEME().value(QStringLiteral("text_secondary"))));
    return label;
}

QComboBox* code_combo(QWidget* parent, const QStringList& codes, const QString& stored, const QString& fallback)
{
    auto* c = new QComboBox(parent);
    c->setFixedHeight(INPUT_HEIGHT);
    for (const QString& code : codes)
        c->addItem(code_label(code), code);
    const QString wanted = stored.isEmpty() ? fallback : stored;
    // Both texts passed are the raw code, so an entry added for an unlisted code does not get a
    // code_label text.
    select_combo_data_or_add(c, wanted, wanted);
    return c;
}

QLineEdit* line_edit(QWidget* parent, const QString& text, const QString& placeholder)
{
    auto* e = new QLineEdit(text, parent);
    if (!placeholder.isEmpty())
        e->setPlaceholderText(placeholder);
    e->setFixedHeight(INPUT_HEIGHT);
    return e;
}

QDoubleSpinBox* rupee_box(QWidget* parent, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    // Has to precede setValue(), which clamps to the range: under Qt's default maximum of 99.99,
    // 2500 would become 99.99. A negative value becomes 0.
    box->setRange(0, 1000000000);
    box->setDecimals(2);
    box->setPrefix(money_symbol() + QLatin1Char(' '));
    // Fixes the grouping whatever the system locale: 1234567.5 shows as 1,234,567.50.
    box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    box->setGroupSeparatorShown(true);
    box->setValue(value);
    box->setFixedHeight(INPUT_HEIGHT);
    return box;
}

QComboBox* suggestion_combo(QWidget* parent, const QStringList& suggestions, const QString& stored)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setFixedHeight(INPUT_HEIGHT);
    // Becomes the current entry, so the field starts blank when nothing is stored.
    combo->addItem(QString());
    combo->addItems(suggestions);
    // On an editable combo this sets the text without adding an item, so read the result from
    // currentText(), not from the index.
    if (!stored.isEmpty())
        combo->setCurrentText(stored);
    return combo;
}

// 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. The result is not capped, so 3 of 2
// gives 150.
int percent_of(int part, int whole)
{
    if (whole <= 0)
        return 0;
    // Half to even, as the tiles' figures are read against a calculator.
    return int(std::nearbyint(100.0 * part / whole));
}

void centre_labels(QFormLayout* form) { centre_form_labels(form); }

void add_dialog_buttons(QDialog* dialog, QVBoxLayout* root, QPushButton* primary, const QString& permission)
{
    // The dialog needs its parent by now: with no host above it, actor_of returns an actor without
    // rights and the button is disabled.
    add_dialog_buttons(dialog, root, primary, actor_of(dialog), permission);
}

void add_dialog_buttons(QDialog* dialog, QVBoxLayout* root, QPushButton* primary, const Actor& actor,
                        const QString& permission)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    // Only Cancel is connected here; the caller connects the primary button's click.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    primary->setObjectName(QStringLiteral("btn_primary"));
    primary->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(primary);
    root->addLayout(buttons);
    // Checked once, while the dialog is built; the save itself has to check again, as save_form
    // and SaveDialog::save do.
    if (!actor.can(permission)) {
        primary->setEnabled(false);
        primary->setToolTip(QStringLiteral("Your role cannot make this change."));
    }
}

} // namespace register_ui
