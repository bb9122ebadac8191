#pragma once
// Records a complaint ticket or edits one: flat, raiser, title, category,
// priority, description and, for an existing ticket, its status, assignee and
// resolution. An edit writes back only what the user changed, so a portal
// ticket's own codes and an inactive flat or person survive it.

#include "app/services/community/complaints.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "ui/kit/record_dialog.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class ComplaintDialog : public RecordDialog {
    Q_OBJECT
public:
    // No complaint id (or 0) records a new ticket; it starts OPEN, so the
    // status and resolution fields are not shown.
    ComplaintDialog(const ComplaintsService& complaints, const FlatsService& flats, const OwnersService& owners,
                    const RecordRules& rules, std::optional<qint64> complaint_id = std::nullopt,
                    QWidget* parent = nullptr);

    std::optional<qint64> complaint_id() const { return record_id(); }
    QString record_summary() const override;

    QComboBox* flat_combo() const { return flat_; }
    QComboBox* raised_by_combo() const { return raised_by_; }
    QLineEdit* title_edit() const { return title_; }
    QComboBox* category_combo() const { return category_; }
    QComboBox* priority_combo() const { return priority_; }
    QPlainTextEdit* description_edit() const { return description_; }
    QComboBox* status_combo() const { return status_; }
    QLineEdit* assigned_to_edit() const { return assigned_to_; }
    QPlainTextEdit* resolution_edit() const { return resolution_; }

protected:
    qint64 write_new() override;
    void write_edit(qint64 id) override;
    bool exists(qint64 id) const override;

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

    ComplaintsService svc_;
    Values loaded_;

    QComboBox* flat_ = nullptr;
    QComboBox* raised_by_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* priority_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QComboBox* status_ = nullptr;
    QLineEdit* assigned_to_ = nullptr;
    QPlainTextEdit* resolution_ = nullptr;
};
