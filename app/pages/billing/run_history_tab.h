#pragma once
// "Run history": the society's billing and late-fee runs, newest first, with
// a free-text filter. Times are shown in local time.

#include "app/pages/common/widgets_fwd.h"

#include <QWidget>

class AutoBillingPage;
namespace record_table {
class RecordTable;
}

class RunHistoryTab : public QWidget {
    Q_OBJECT
public:
    explicit RunHistoryTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();

    AutoBillingPage* page;
    QLineEdit* filter_edit = nullptr;
    QPushButton* refresh_btn = nullptr;
    record_table::RecordTable* table = nullptr;
};
