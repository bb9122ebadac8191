#pragma once
// The office's register of gate passes: count tiles (expected today, on site,
// exited today, all listed), a filter, the pass table and a summary line;
// issuing, editing, stamping and deleting need "edit_visitors".

#include "app/services/register/flats_service.h"
#include "app/services/facilities/visitors.h"
#include "ui/kit/page.h"

#include <QVector>

#include <optional>

class AccountTree;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace bento {
class KPITile;
}

class VisitorPassPage : public Page {
    Q_OBJECT
public:
    enum Column { COL_CODE, COL_VISITOR, COL_FLAT, COL_PHONE, COL_VEHICLE, COL_PURPOSE, COL_EXPECTED, COL_ENTERED,
                  COL_EXITED, COLUMN_COUNT };
    enum Tile { TILE_TODAY, TILE_ONSITE, TILE_EXITED, TILE_TOTAL };

    VisitorPassPage(const Database& db, qint64 company_id, AccountTree* tree = nullptr, QWidget* parent = nullptr);

    void refresh() override;
    std::optional<qint64> selected_id() const;

    QLineEdit* filter_edit() const { return filter_edit_; }
    QPushButton* show_all_button() const { return show_all_; }
    QPushButton* add_button() const { return add_btn_; }
    QPushButton* edit_button() const { return edit_btn_; }
    QPushButton* delete_button() const { return delete_btn_; }
    QTableWidget* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }
    // Expected today, On-site now, Exited today, All passes; empty when not built.
    const QVector<bento::KPITile*>& tiles() const { return tiles_; }

public Q_SLOTS:
    void on_add();
    void on_edit();
    void on_delete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void update_permissions();
    void run_dialog(std::optional<qint64> id);

    VisitorPassesService svc_;
    FlatsService flats_;
    QVector<bento::KPITile*> tiles_;
    QLineEdit* filter_edit_ = nullptr;
    QPushButton* show_all_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};
