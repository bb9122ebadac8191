#pragma once
// The base of every record dialog (add one record or edit one): the heading,
// Cancel and Save (disabled for an actor without the permission), and the
// save rules: the permission checked in the handler, the form's own checks,
// an edit of a record deleted meanwhile refused with "This <thing> no longer
// exists.", a refusal shown with the form left open, the audit entry after
// the write, and after an add the form edits what it saved, so pressing Save
// again never adds a second record.

#include "ui/kit/record_rules.h"

#include <QDialog>
#include <QVector>

#include <optional>

class QFormLayout;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

// One row of a record form: its label and its field (a widget or a layout).
struct FormRow {
    FormRow(const QString& label, QWidget* field) : label(label), field(field) {}
    FormRow(const QString& label, QLayout* layout) : label(label), layout(layout) {}
    QString label;
    QWidget* field = nullptr;
    QLayout* layout = nullptr;
};

// Centres each row label of the form on its single-line field, which the form
// itself leaves at the top of a tall field; the label's horizontal alignment
// stays. Call once the rows are in.
void centre_form_labels(QFormLayout* form);

class RecordDialog : public QDialog {
    Q_OBJECT
public:
    // The record saved: the edited one, or the new one after an add.
    std::optional<qint64> record_id() const { return id_; }
    // Whether the last successful Save added the record.
    bool added() const { return added_; }
    // Whether the last successful Save changed the record's status.
    bool status_changed() const { return status_changed_; }
    const RecordRules& rules() const { return rules_; }

    QLabel* header_label() const { return header_; }
    QPushButton* save_button() const { return save_btn_; }

    // The record as the audit trail names it.
    virtual QString record_summary() const = 0;

public Q_SLOTS:
    void save();

Q_SIGNALS:
    void saved();

protected:
    // noun: "Notice" gives "New Notice" / "Edit Notice"; new_verb replaces "New".
    RecordDialog(RecordRules rules, std::optional<qint64> id, const QString& noun, QWidget* parent,
                 const QString& new_verb = QStringLiteral("New"));

    QVBoxLayout* root() const { return root_; }
    // The form under the heading, one row per entry, labels centred.
    QFormLayout* add_form(const QVector<FormRow>& rows);
    // Cancel and Save at the foot; call once the form is in.
    void add_buttons();
    // The form's own checks before any write: false once it has said why.
    virtual bool check_form() { return true; }
    // Writes a new record and gives its id.
    virtual qint64 write_new() = 0;
    // Writes the edit of an existing record.
    virtual void write_edit(qint64 id) = 0;
    virtual bool exists(qint64 id) const = 0;
    void set_status_changed(bool changed) { status_changed_ = changed; }
    // The title of the box that shows a refused save.
    void set_warn_title(const QString& title) { warn_title_ = title; }

    // The service acting for this dialog's user.
    template <class Service>
    Service acting(const Service& service) const
    {
        return service.acting_for(rules_.actor);
    }

private:
    void show_mode();

    RecordRules rules_;
    std::optional<qint64> id_;
    QString noun_;
    QString new_verb_;
    QString warn_title_ = QStringLiteral("Cannot save");
    bool added_ = false;
    bool status_changed_ = false;
    QVBoxLayout* root_ = nullptr;
    QLabel* header_ = nullptr;
    QPushButton* save_btn_ = nullptr;
};
