/*
 * Keeps a form's fields twice: as rows in display order, and by key for finding and reading them.
 * A dialog adds its fields first, then finish_form lays out the rows. On reading back,
 * commit_typed_numbers settles the number boxes and text gives the value of the other fields. A
 * widget inside a layout row is reached by either only if it was passed to keep.
 */
#include "app/pages/common/record_form.h"

#include "app/pages/common/register_common.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>

void FormFields::add(const QString& key, const QString& label, QWidget* widget)
{
    rows_.append(FormRow(label, widget));
    keep(key, widget);
}

void FormFields::add(const QString& label, QLayout* row) { rows_.append(FormRow(label, row)); }

// A key used twice finds the later widget, though both rows stay in the form.
void FormFields::keep(const QString& key, QWidget* widget) { by_key_.insert(key, widget); }

QWidget* FormFields::widget(const QString& key) const { return by_key_.value(key); }

QString FormFields::text(const QString& key) const
{
    QWidget* w = widget(key);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text().trimmed();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w))
        return box->toPlainText().trimmed();
    // An editable combo can hold text that matches no entry, so its text is read; a fixed one
    // gives the entry's data, not its label.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->isEditable() ? combo->currentText().trimmed() : combo->currentData().toString();
    if (auto* date = qobject_cast<OptionalDateEdit*>(w))
        return date->iso();
    if (auto* day = qobject_cast<QCalendarWidget*>(w))
        return day->selectedDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (auto* time = qobject_cast<QTimeEdit*>(w))
        return time->time().toString(QStringLiteral("HH:mm"));
    // An unknown key gives a null widget, which fails each cast above and ends here, as number
    // boxes do.
    return {};
}

QVector<FormRow> FormFields::rows() const { return rows_; }

void FormFields::commit_typed_numbers() const
{
    for (QWidget* w : by_key_) {
        if (auto* whole = qobject_cast<QSpinBox*>(w))
            whole->interpretText();
        else if (auto* amount = qobject_cast<QDoubleSpinBox*>(w))
            amount->interpretText();
    }
}

QFormLayout* FormDialog::finish_form(const QString& note)
{
    // The form gets a copy of the rows, so a field added after this call does not appear in it.
    QFormLayout* form = add_form(fields_.rows());
    if (!note.isEmpty())
        root()->addWidget(register_ui::dialog_note(this, note));
    add_buttons();
    return form;
}

QWidget* FormFields::make(QWidget* parent, FieldKind kind, const QString& stored, const QString& placeholder,
                          const QStringList& choices, const QString& fallback, int height)
{
    switch (kind) {
    case FieldKind::Multiline: {
        auto* box = new QPlainTextEdit(stored, parent);
        box->setPlaceholderText(placeholder);
        box->setFixedHeight(height);
        return box;
    }
    // The two combo kinds leave the placeholder unused, and only Code takes the fallback.
    case FieldKind::Suggest:
        return register_ui::suggestion_combo(parent, choices, stored);
    case FieldKind::Code:
        return register_ui::code_combo(parent, choices, stored, fallback);
    case FieldKind::Line:
        break;
    }
    return register_ui::line_edit(parent, stored, placeholder);
}
