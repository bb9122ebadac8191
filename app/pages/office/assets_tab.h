#pragma once
// The Assets tab of the Asset Register: the assets with the state of each
// one's current contract, a category filter and "Show inactive". Deleting an
// asset that has contracts on record deactivates it instead.

#include "app/pages/common/record_list.h"
#include "app/pages/common/widgets_fwd.h"

#include <optional>

class AssetDialog;
class AssetsPage;

class AssetsTab : public SocietyListPage {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_CATEGORY, COL_MAKE_MODEL, COL_LOCATION, COL_STATUS, COL_AMC, COL_COST, COL_ACTIVE,
                  COLUMN_COUNT };

    explicit AssetsTab(AssetsPage* page, QWidget* parent = nullptr);

    // Rebuilds the category filter from the categories in use, then the table.
    void reload_categories();

    QComboBox* category_filter() const { return category_filter_; }

protected:
    void reload() override;
    void open_editor(std::optional<qint64> id) override;
    void after_change() override;

private:
    AssetsPage* page_;
    QComboBox* category_filter_ = nullptr;
};
