#pragma once
// The committee's polls: status, vote count and dates of every poll, open
// ones first, a status filter, count tiles, and add, edit and delete. Votes
// are not entered here; a poll's tally shows in its editor.

#include "app/pages/common/record_list.h"
#include "app/services/community/polls.h"
#include "ui/kit/page.h"

#include <QVector>

#include <optional>

class AccountTree;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace bento {
class KPITile;
}

class PollsPage : public Page {
    Q_OBJECT
public:
    enum Column { COL_TITLE, COL_STATUS, COL_VOTES, COL_OPENS, COL_CLOSES, COL_CREATED, COLUMN_COUNT };

    // The account tree is taken and not used.
    PollsPage(const Database& db, qint64 company_id, AccountTree* tree = nullptr, QWidget* parent = nullptr);

    void refresh() override;
    std::optional<qint64> selected_id() const;

    QLineEdit* filter_edit() const { return filter_edit_; }
    QComboBox* status_filter() const { return status_filter_; }
    QPushButton* add_button() const { return actions_.add; }
    QPushButton* edit_button() const { return actions_.edit; }
    QPushButton* delete_button() const { return actions_.remove; }
    QTableWidget* table() const { return table_; }
    // Polls, Open, Closed, Total votes; empty when the row could not be built.
    const QVector<bento::KPITile*>& tiles() const { return tiles_; }

public Q_SLOTS:
    void on_add();
    void on_edit();
    void on_delete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void run_dialog(std::optional<qint64> id);

    PollsService svc_;
    QVector<bento::KPITile*> tiles_;
    QLineEdit* filter_edit_ = nullptr;
    QComboBox* status_filter_ = nullptr;
    record_list::Actions actions_;
    QTableWidget* table_ = nullptr;
};
