#pragma once
// The AMC contracts tab of the Asset Register: every maintenance contract
// coloured by its status, an asset filter, and the renewal banner with the
// company-wide count of contracts expiring soon and of assets whose cover has
// lapsed.

#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class AmcDialog;
class AssetsPage;

class AmcTab : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_ASSET, COL_VENDOR, COL_REF, COL_START, COL_END, COL_COVERAGE, COL_COST, COL_STATUS,
                  COLUMN_COUNT };

    explicit AmcTab(AssetsPage* page, QWidget* parent = nullptr);

    // Rebuilds the asset filter (keeping the chosen asset while it exists),
    // then the table.
    void reload_assets();

    QLabel* watch_label() const { return watch_; }
    QComboBox* asset_filter() const { return asset_filter_; }

public Q_SLOTS:
    void on_add() override;

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;
    void after_change() override;

private:
    AssetsPage* page_;
    QLabel* watch_ = nullptr;
    QComboBox* asset_filter_ = nullptr;
};
