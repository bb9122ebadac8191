#pragma once
// Issues a visitor pass, edits one, or stamps the visitor's entry and exit.
// A new pass is handed to the residents' portal on a worker thread (the
// resident of the visited flat gets a WhatsApp message) and its code is shown
// with the delivery outcome. Once a pass is stored the dialog edits it, so a
// second Save never issues a second pass; an edit writes back only what the
// user changed, so a portal pass's own purpose, an inactive flat and an unset
// time survive it.

#include "app/services/register/flats_service.h"
#include "app/services/portal/visitor_pass_send.h"
#include "app/services/facilities/visitors.h"
#include "ui/kit/job_runner.h"

#include "ui/kit/record_rules.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// A date-time that may be left unset: a tick box in front of the editor.
// While the box is clear the editor is disabled and the value is empty.
class PassDateTimeField : public QWidget {
public:
    PassDateTimeField(QWidget* parent, const QDateTime& shown, bool set);
    // Local time as "YYYY-MM-DDTHH:MM:SS", or empty when unset.
    QString iso() const;
    bool is_set() const;
    QCheckBox* check_box() const { return check_; }
    QDateTimeEdit* editor() const { return edit_; }

private:
    QCheckBox* check_ = nullptr;
    QDateTimeEdit* edit_ = nullptr;
};

class PassDialog : public QDialog {
    Q_OBJECT
public:
    // No pass id (or 0) issues a new pass.
    PassDialog(const VisitorPassesService& service, const FlatsService& flats, const RecordRules& rules,
               std::optional<qint64> pid = std::nullopt, QWidget* parent = nullptr);
    ~PassDialog() override;

    std::optional<qint64> pass_id() const { return pid_; }
    // The hand-over of a new pass is running.
    bool sending() const { return job_.running(); }
    // The outcome of the last hand-over, once it is back.
    const std::optional<visitor_pass_send::SendResult>& send_result() const { return send_result_; }
    // Tests shorten the portal's time limit.
    void set_send_timeout(int seconds) { send_timeout_s_ = seconds; }

    QLabel* header_label() const { return header_; }
    QComboBox* flat_combo() const { return flat_; }
    QLineEdit* visitor_name_edit() const { return visitor_name_; }
    QLineEdit* visitor_phone_edit() const { return visitor_phone_; }
    QLineEdit* vehicle_no_edit() const { return vehicle_no_; }
    QComboBox* purpose_combo() const { return purpose_; }
    PassDateTimeField* expected_at_field() const { return expected_at_; }
    PassDateTimeField* valid_until_field() const { return valid_until_; }
    QLineEdit* issued_by_edit() const { return issued_by_; }
    QLabel* code_label() const { return code_; }
    QLabel* status_label() const { return status_; }
    QPushButton* mark_entered_button() const { return mark_entered_; }
    QPushButton* mark_exited_button() const { return mark_exited_; }
    QLabel* entered_label() const { return entered_; }
    QLabel* exited_label() const { return exited_; }
    QPushButton* save_button() const { return save_btn_; }
    QPushButton* cancel_button() const { return cancel_btn_; }

    void reject() override;

public Q_SLOTS:
    void save();
    void mark_entered();
    void mark_exited();

Q_SIGNALS:
    void saved();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Values {
        QVariant flat_id;
        QString visitor_name;
        QString visitor_phone;
        QString vehicle_no;
        QString purpose;
        QString expected_at;
        QString valid_until;
        QString issued_by;
        bool operator==(const Values&) const = default;
    };
    Values current_values() const;
    // Writes what changed since the form was loaded; false (a box shown) when
    // it was refused.
    bool save_changes();
    void add_new(const Values& v);
    void stamp(bool entry);
    QString resident_phone(const QVariant& flat_id) const;
    void start_send(const VisitorPassRecord& created, const QString& flat_no, const QString& phone);
    void on_sent(const QVariant& result, const QString& error_text);
    void show_pass_created(const VisitorPassRecord& created, const visitor_pass_send::SendResult& result);
    void switch_to_edit(const VisitorPassRecord& stored);
    void set_busy(bool busy);
    void audit(const QString& action) const;

    VisitorPassesService acting() const { return svc_.acting_for(rules_.actor); }

    VisitorPassesService svc_;
    FlatsService flats_;
    RecordRules rules_;
    std::optional<qint64> pid_;
    std::optional<VisitorPassRecord> existing_;
    Values loaded_;
    std::optional<visitor_pass_send::SendResult> send_result_;
    Job job_;
    int send_timeout_s_ = visitor_pass_send::TIMEOUT_S;

    QFormLayout* form_ = nullptr;
    QLabel* header_ = nullptr;
    QComboBox* flat_ = nullptr;
    QLineEdit* visitor_name_ = nullptr;
    QLineEdit* visitor_phone_ = nullptr;
    QLineEdit* vehicle_no_ = nullptr;
    QComboBox* purpose_ = nullptr;
    PassDateTimeField* expected_at_ = nullptr;
    PassDateTimeField* valid_until_ = nullptr;
    QLineEdit* issued_by_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* mark_entered_ = nullptr;
    QPushButton* mark_exited_ = nullptr;
    QLabel* entered_ = nullptr;
    QLabel* exited_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
};
