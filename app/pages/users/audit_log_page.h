#pragma once
// The society's audit log, newest first: narrowed by user, entity type, a
// keyword of the action and a date range, searched by any text, and one entry
// opened with its before and after snapshots. Read-only.

#include "core/books/company_session.h"
#include "core/platform/actor.h"
#include "app/services/users/audit.h"
#include "ui/kit/page.h"
#include "app/pages/common/widgets_fwd.h"

#include <QDialog>

namespace record_table {
class RecordTable;
}

#include <functional>
#include <optional>

class SmartDateEdit;

// A stored snapshot for reading: "(none)" for no snapshot, the JSON laid out
// two spaces per level with its keys in their stored order, or the text
// unchanged when it is not JSON.
QString pretty_snapshot(const std::optional<QString>& json_text);

// One entry: who did what, to which thing, and the state before and after.
class AuditDetailDialog : public QDialog {
    Q_OBJECT
public:
    explicit AuditDetailDialog(const AuditEntry& rec, QWidget* parent = nullptr);

    QLabel* header_label() const { return header_; }
    QLabel* entity_label() const { return entity_; }
    QPlainTextEdit* before_edit() const { return before_; }
    QPlainTextEdit* after_edit() const { return after_; }
    QPushButton* close_button() const { return close_btn_; }

private:
    QLabel* header_ = nullptr;
    QLabel* entity_ = nullptr;
    QPlainTextEdit* before_ = nullptr;
    QPlainTextEdit* after_ = nullptr;
    QPushButton* close_btn_ = nullptr;
};

class AuditLogPage : public ScreenPage {
    Q_OBJECT
public:
    enum Column { COL_WHEN, COL_USER, COL_ACTION, COL_ENTITY, COL_ID, COL_SUMMARY, COLUMN_COUNT };
    // Entries loaded at most; narrower filters reach older history.
    static constexpr int LOAD_LIMIT = 1000;

    explicit AuditLogPage(const CompanySession& session, QWidget* parent = nullptr);

    void refresh() override;

    QLabel* title_label() const { return title_; }
    QComboBox* user_combo() const { return user_combo_; }
    QComboBox* entity_combo() const { return entity_combo_; }
    QLineEdit* action_edit() const { return action_edit_; }
    QLineEdit* filter_edit() const { return filter_edit_; }
    QCheckBox* from_check() const { return from_check_; }
    SmartDateEdit* from_date() const { return from_date_; }
    QCheckBox* to_check() const { return to_check_; }
    SmartDateEdit* to_date() const { return to_date_; }
    QPushButton* reload_button() const { return reload_btn_; }
    QPushButton* details_button() const { return details_btn_; }
    record_table::RecordTable* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }

public Q_SLOTS:
    void on_details();

private:
    void build_ui();
    void reload();
    void show_details();
    void guarded(const std::function<void()>& action);

    Database db_;
    qint64 company_id_;
    AuditLogService svc_;

    QLabel* title_ = nullptr;
    QComboBox* user_combo_ = nullptr;
    QComboBox* entity_combo_ = nullptr;
    QLineEdit* action_edit_ = nullptr;
    QLineEdit* filter_edit_ = nullptr;
    QCheckBox* from_check_ = nullptr;
    SmartDateEdit* from_date_ = nullptr;
    QCheckBox* to_check_ = nullptr;
    SmartDateEdit* to_date_ = nullptr;
    QPushButton* reload_btn_ = nullptr;
    QPushButton* details_btn_ = nullptr;
    record_table::RecordTable* table_ = nullptr;
    QLabel* summary_ = nullptr;
    Actor actor_;
};
