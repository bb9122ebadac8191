#pragma once
// Records a complaint ticket or edits one: flat, raiser, title, category,
// priority, description and, for an existing ticket, its status, assignee and
// resolution. An edit writes back only what the user changed, so a portal
// ticket's own codes and an inactive flat or person survive it.

#include "app/services/community/complaints.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class ComplaintDialog : public QDialog {
    Q_OBJECT
public:
    // No complaint id (or 0) records a new ticket; it starts OPEN, so the
    // status and resolution fields are not shown.
    ComplaintDialog(const ComplaintsService& complaints, const FlatsService& flats, const OwnersService& owners,
                    std::optional<qint64> complaint_id = std::nullopt, QWidget* parent = nullptr);

    std::optional<qint64> complaint_id() const { return id_; }
    bool added() const { return added_; }
    // Whether the last successful Save changed the ticket's status.
    bool status_changed() const { return status_changed_; }

    QLabel* header_label() const { return header_; }
    QComboBox* flat_combo() const { return flat_; }
    QComboBox* raised_by_combo() const { return raised_by_; }
    QLineEdit* title_edit() const { return title_; }
    QComboBox* category_combo() const { return category_; }
    QComboBox* priority_combo() const { return priority_; }
    QPlainTextEdit* description_edit() const { return description_; }
    QComboBox* status_combo() const { return status_; }
    QLineEdit* assigned_to_edit() const { return assigned_to_; }
    QPlainTextEdit* resolution_edit() const { return resolution_; }
    QPushButton* save_button() const { return save_btn_; }

public Q_SLOTS:
    void save();

Q_SIGNALS:
    void saved();

private:
    struct Values {
        QVariant flat_id;
        QVariant raised_by_owner;
        QString title;
        QString category;
        QString priority;
        QString description;
        QString status;
        QString assigned_to;
        QString resolution_notes;
    };
    Values current_values() const;
    void save_new(const Values& v);
    void save_edit(const Values& v);

    ComplaintsService svc_;
    std::optional<qint64> id_;
    Values loaded_;
    bool added_ = false;
    bool status_changed_ = false;

    QLabel* header_ = nullptr;
    QComboBox* flat_ = nullptr;
    QComboBox* raised_by_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* priority_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QComboBox* status_ = nullptr;
    QLineEdit* assigned_to_ = nullptr;
    QPlainTextEdit* resolution_ = nullptr;
    QPushButton* save_btn_ = nullptr;
};
