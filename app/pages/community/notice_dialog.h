#pragma once
// Writes a new notice for the board or edits one: title, message, poster, pin
// and an optional auto-hide date. The service checks; the form shows its
// refusal and stays open.

#include "app/services/community/notices.h"
#include "ui/kit/record_dialog.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class OptionalDateEdit;

class NoticeDialog : public RecordDialog {
    Q_OBJECT
public:
    // No notice id (or 0) writes a new notice.
    NoticeDialog(const NoticesService& service, const RecordRules& rules, std::optional<qint64> notice_id = std::nullopt,
                 QWidget* parent = nullptr);

    std::optional<qint64> notice_id() const { return record_id(); }
    QString record_summary() const override;

    QLineEdit* title_edit() const { return title_; }
    QPlainTextEdit* body_edit() const { return body_; }
    QLineEdit* posted_by_edit() const { return posted_by_; }
    QCheckBox* pinned_box() const { return pinned_; }
    OptionalDateEdit* expires_edit() const { return expires_; }

protected:
    qint64 write_new() override;
    void write_edit(qint64 id) override;
    bool exists(qint64 id) const override;

private:
    NoticeFields current_values() const;

    NoticesService svc_;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QLineEdit* posted_by_ = nullptr;
    QCheckBox* pinned_ = nullptr;
    OptionalDateEdit* expires_ = nullptr;
};
