#pragma once
// The society's notice board: pinned notices first, expired ones hidden
// unless "Show expired" is on, count tiles, and add, edit and delete.

#include "app/services/community/notices.h"
#include "app/pages/common/record_list.h"
#include "ui/kit/page.h"

#include <QVector>

#include <optional>

class AccountTree;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class NoticeDialog;
namespace bento {
class KPITile;
}

// A message on one line: trimmed, each line break as two blanks, cut to 120
// characters with "…" when longer.
QString notice_preview(const QString& body);

class NoticeBoardPage : public Page {
    Q_OBJECT
public:
    enum Column { COL_TITLE, COL_MESSAGE, COL_POSTED_BY, COL_PINNED, COL_EXPIRES, COL_CREATED, COLUMN_COUNT };

    // The account tree is taken and not used.
    NoticeBoardPage(const Database& db, qint64 company_id, AccountTree* tree = nullptr, QWidget* parent = nullptr);

    void refresh() override;
    std::optional<qint64> selected_id() const;

    QLineEdit* filter_edit() const { return filter_edit_; }
    QPushButton* include_expired_button() const { return include_expired_; }
    QPushButton* add_button() const { return actions_.add; }
    QPushButton* edit_button() const { return actions_.edit; }
    QPushButton* delete_button() const { return actions_.remove; }
    QTableWidget* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }
    // Notices, Pinned, Live now, Expired; empty when the row could not be built.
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

    NoticesService svc_;
    QVector<bento::KPITile*> tiles_;
    QLineEdit* filter_edit_ = nullptr;
    QPushButton* include_expired_ = nullptr;
    record_list::Actions actions_;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
