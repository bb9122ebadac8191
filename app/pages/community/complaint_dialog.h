#pragma once
// Records a complaint ticket or edits one: flat, raiser, title, category,
// priority, description and, for an existing ticket, its status, assignee and
// resolution. An edit writes back only what the user changed, so a portal
// ticket's own codes and an inactive flat or person survive it.

#include "app/services/community/complaints.h"
#include "app/services/register/flats_service.h"
#include "app/services/register/owners_service.h"
#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

// What the complaint form holds: the links as the combos carry them.
struct ComplaintValues {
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

class ComplaintDialog : public ServiceFormDialog<ComplaintsService, ComplaintRecord, ComplaintValues, ComplaintEdit> {
    Q_OBJECT
public:
    // No complaint id (or 0) records a new ticket; it starts OPEN, so the
    // status and resolution fields are not shown.
    ComplaintDialog(const ComplaintsService& complaints, const FlatsService& flats, const OwnersService& owners,
                    const RecordRules& rules, std::optional<qint64> complaint_id = std::nullopt,
                    QWidget* parent = nullptr);

protected:
    qint64 write_new() override;
    void write_edit(qint64 id) override;

private:
    Values current_values() const;

};
