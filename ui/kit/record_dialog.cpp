#include "ui/kit/record_dialog.h"

#include "core/platform/errors.h"
#include "ui/kit/error_box.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

bool RecordRules::require_write(QWidget* w) const
{
    if (can_write())
        return true;
    QMessageBox::warning(w, QStringLiteral("Not allowed"), refusal);
    return false;
}

void RecordRules::record(const QWidget* where, const QString& action, qint64 id, const QString& summary) const
{
    if (audit)
        audit(where, action, audit_type(), id, summary);
}

void centre_form_labels(QFormLayout* form)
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

RecordDialog::RecordDialog(RecordRules rules, std::optional<qint64> id, const QString& noun, QWidget* parent,
                           const QString& new_verb)
    : QDialog(parent), rules_(std::move(rules)), id_(id && *id != 0 ? id : std::nullopt), noun_(noun),
      new_verb_(new_verb)
{
    setMinimumWidth(520);
    setModal(true);
    root_ = new QVBoxLayout(this);
    root_->setSpacing(10);
    root_->setContentsMargins(20, 20, 20, 20);
    header_ = new QLabel(this);
    header_->setTextFormat(Qt::PlainText);
    header_->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:%1;")
                               .arg(theme::THEME().value(QStringLiteral("accent"))));
    root_->addWidget(header_);
    show_mode();
}

void RecordDialog::show_mode()
{
    const QString verb = id_ ? QStringLiteral("Edit") : new_verb_;
    setWindowTitle(verb + QLatin1Char(' ') + noun_);
    header_->setText((id_ ? QStringLiteral("\u270E ") : QStringLiteral("+ ")) + verb + QLatin1Char(' ') + noun_);
}

QFormLayout* RecordDialog::add_form(const QVector<FormRow>& rows)
{
    auto* form = new QFormLayout;
    form->setSpacing(8);
    for (const FormRow& row : rows) {
        if (row.layout)
            form->addRow(row.label, row.layout);
        else
            form->addRow(row.label, row.field);
    }
    centre_form_labels(form);
    root_->addLayout(form);
    return form;
}

void RecordDialog::add_buttons()
{
    save_btn_ = page_parts::dialog_buttons(this, root_, QStringLiteral("Save"));
    guarded_connect(save_btn_, &QPushButton::clicked, this, &RecordDialog::save);
    if (!rules_.can_write()) {
        save_btn_->setEnabled(false);
        save_btn_->setToolTip(QStringLiteral("Your role cannot make this change."));
    }
}

void RecordDialog::save()
{
    if (!rules_.require_write(this) || !check_form())
        return;
    const bool ok = run_reported(this, warn_title_, [this] {
        if (!id_) {
            const qint64 id = write_new();
            // From here on the form edits what it saved.
            id_ = id;
            added_ = true;
            status_changed_ = false;
            show_mode();
            return;
        }
        added_ = false;
        const qint64 id = *id_;
        if (!exists(id))
            throw UserError(rules_.gone());
        try {
            write_edit(id);
        } catch (const UserError&) {
            if (!exists(id))
                throw UserError(rules_.gone());
            throw;
        }
    });
    if (!ok)
        return;
    QString action = rules_.action(added_ ? QStringLiteral("add") : QStringLiteral("update"));
    if (!added_ && status_changed_)
        action += QStringLiteral("_status");
    rules_.record(this, action, *id_, record_summary());
    Q_EMIT saved();
    accept();
}
