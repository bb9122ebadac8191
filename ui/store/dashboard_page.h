#pragma once
// The store's "Dashboard & Reports" page: key-figure cards over five report
// tabs, all read afresh from the store and the books at each refresh.

#include "core/store/dashboard_reads.h"
#include "ui/store/store_widgets.h"

class QFrame;
class QHBoxLayout;
class QTabWidget;
namespace record_table {
class RecordTable;
}

namespace store {

class DashboardPage : public StoreSalesPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Dashboard & Reports");

    DashboardPage(StoreEngine& store_engine, StoreSales& store_sales, QWidget* parent = nullptr);

    void refresh() override;


    QHBoxLayout* cards_row = nullptr;
    QTabWidget* tabs_tabs = nullptr;
    record_table::RecordTable *t_val = nullptr, *t_low = nullptr, *t_sales = nullptr, *t_sup = nullptr,
                              *t_cust = nullptr;

    static record_table::RecordTable* mk_table(const QStringList& headers);
private:
    // The cards' money: the currency of the display locale.
    static QString fmt(double value);
public:
    static QFrame* make_card(const QString& label, const QString& value, bool accent = false);

private:
    void build_page() override;
};

} // namespace store
