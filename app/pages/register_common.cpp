/*
 * Provides a date field that can be left unset, and shared helpers for showing dates, amounts and
 * percentages and for laying out dialogs. In the date field the tick box alone decides whether a
 * date counts; sync() brings the editor in line with it, and iso() gives empty text while it is
 * clear. The register_ui helpers keep no state between calls beyond one fixed number locale.
 */
#include "app/pages/register_common.h"

#include "app/pages/session_host.h"
#include "core/errors.h"
#include "ui/smart_date_edit.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>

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
    connect(check_, &QCheckBox::toggled, this, [this] {
        sync();
        Q_EMIT changed();
    });
    // Date changes are reported only while ticked. Loading a date into a clear field therefore
    // announces itself through the tick alone.
    connect(date_, &SmartDateEdit::dateChanged, this, [this] {
        if (is_set())
            Q_EMIT changed();
    });
    // Focus goes to the tick box first; the date follows once it is ticked.
    setFocusProxy(check_);
    // The box starts clear and has sent no toggled signal, so the "not set" look must be applied
    // by hand.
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
        // Clears only the text shown; iso() and is_set() go by the tick box.
        date_->line_edit()->clear();
        date_->line_edit()->setPlaceholderText(QStringLiteral("not set"));
    }
}

void OptionalDateEdit::set_iso(const QString& iso)
{
    // Text that is no real date, such as 2024-02-30 or an empty string, clears the tick and leaves
    // the editor's own date alone.
    const QDate d = QDate::fromString(iso.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid())
        date_->setDate(d);
    set_checked(d.isValid());
}

QString OptionalDateEdit::iso() const { return is_set() ? register_ui::iso_or_empty(date_->date()) : QString(); }

bool OptionalDateEdit::is_set() const { return check_->isChecked(); }

void OptionalDateEdit::set_checked(bool on)
{
    // setChecked() sends no signal when the state stays the same, so sync() is called directly.
    // Without it, a date loaded into a clear field's editor could stay visible.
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

// Gives the editor's date even when the box is clear; ask is_set() first or use iso().
QDate OptionalDateEdit::date() const { return date_->date(); }

// Hides QWidget's method, which is not virtual: a call through a QWidget pointer sizes only the
// outer widget and not the editor.
void OptionalDateEdit::setFixedHeight(int h)
{
    date_->setFixedHeight(h);
    QWidget::setFixedHeight(h);
}

namespace register_ui {

QString iso_or_empty(const QDate& date)
{
    // Years before 1990 count as no date: 1989-12-31 gives empty text, 1990-01-01 is kept.
    if (!date.isValid() || date.year() < 1990)
        return {};
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString grouped(double value, int decimals)
{
    // A fixed locale groups by thousands whatever the machine's settings: 1234567.5 with two
    // decimals gives 1,234,567.50.
    static const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Whole numbers round half to even (1,250.5 shows 1,250; 1,251.5 shows 1,252).
    if (decimals == 0)
        value = std::nearbyint(value);
    return en.toString(value, 'f', decimals);
}

QString rupees(double value, int decimals) { return QStringLiteral("\u20B9 ") + grouped(value, decimals); }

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
            // A digit does not start a new word but other separators do: "2ND FLOOR" becomes "2nd
            // Floor", and "o'neil" becomes "O'Neil".
            start = !c.isDigit();
        }
    }
    return out;
}

int percent_of(int part, int whole)
{
    // Guards the division for an empty list. Otherwise 1 of 8 is 12.5 and gives 12, while 3 of 8
    // is 37.5 and gives 38.
    if (whole <= 0)
        return 0;
    // Half to even, as the tiles' figures are read against a calculator.
    return int(std::nearbyint(100.0 * part / whole));
}

// Call it after the rows are added and their heights fixed. A field fixed at 32 gives its label a
// minimum height of 32; a field with no minimum height, or with Qt's very large default maximum,
// is passed over.
void centre_labels(QFormLayout* form)
{
    for (int r = 0; r < form->rowCount(); ++r) {
        QLayoutItem* label_item = form->itemAt(r, QFormLayout::LabelRole);
        QLayoutItem* field_item = form->itemAt(r, QFormLayout::FieldRole);
        auto* label = label_item ? qobject_cast<QLabel*>(label_item->widget()) : nullptr;
        QWidget* field = field_item ? field_item->widget() : nullptr;
        if (!label || !field || field->minimumHeight() <= 0)
            continue;
        // Only single-line inputs: a label beside a tall editor stays on top.
        if (field->maximumHeight() > 40)
            continue;
        label->setMinimumHeight(field->maximumHeight());
        label->setAlignment((form->labelAlignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    }
}

// Connects Cancel only; the caller connects the primary button. Without the permission that button
// is disabled and its tooltip says why, while the dialog can still be read and cancelled.
void add_dialog_buttons(QDialog* dialog, QVBoxLayout* root, QPushButton* primary, const QString& permission)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    primary->setObjectName(QStringLiteral("btn_primary"));
    primary->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(primary);
    root->addLayout(buttons);
    if (!page_can(dialog, permission)) {
        primary->setEnabled(false);
        primary->setToolTip(QStringLiteral("Your role cannot make this change."));
    }
}

} // namespace register_ui
