#pragma once
// Writes a new notice for the board or edits one: title, message, poster, pin
// and an optional auto-hide date. The service checks; the form shows its
// refusal and stays open.

#include "app/services/community/notices.h"
#include "app/pages/common/record_form.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class OptionalDateEdit;

class NoticeDialog : public ServiceFormDialog<NoticesService, NoticeRecord, NoticeFields, NoticeEdit> {
    Q_OBJECT
public:
    // No notice id (or 0) writes a new notice.
    NoticeDialog(const NoticesService& service, const RecordRules& rules, std::optional<qint64> notice_id = std::nullopt,
                 QWidget* parent = nullptr);

protected:
    Values current_values() const override;
    NoticeEdit edit_of(const Values& now) const override;
};
