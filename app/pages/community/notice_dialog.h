#pragma once
// Writes a new notice for the board or edits one: title, message, poster, pin
// and an optional auto-hide date. The service checks; the form shows its
// refusal and stays open.

#include "app/services/community/notices.h"

#include <QDialog>

#include <optional>

class OptionalDateEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class NoticeDialog : public QDialog {
    Q_OBJECT
public:
    // No notice id (or 0) writes a new notice.
    explicit NoticeDialog(const NoticesService& service, std::optional<qint64> notice_id = std::nullopt,
                          QWidget* parent = nullptr);

    // The notice saved: the edited one, or the new one after an add.
    std::optional<qint64> notice_id() const { return id_; }
    bool added() const { return added_; }

    QLabel* header_label() const { return header_; }
    QLineEdit* title_edit() const { return title_; }
    QPlainTextEdit* body_edit() const { return body_; }
    QLineEdit* posted_by_edit() const { return posted_by_; }
    QCheckBox* pinned_box() const { return pinned_; }
    OptionalDateEdit* expires_edit() const { return expires_; }
    QPushButton* save_button() const { return save_btn_; }

public Q_SLOTS:
    void save();

Q_SIGNALS:
    void saved();

private:
    NoticeFields current_values() const;

    NoticesService svc_;
    std::optional<qint64> id_;
    bool added_ = false;

    QLabel* header_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QLineEdit* posted_by_ = nullptr;
    QCheckBox* pinned_ = nullptr;
    OptionalDateEdit* expires_ = nullptr;
    QPushButton* save_btn_ = nullptr;
};
