#pragma once
// "Run history": the society's billing and late-fee runs, newest first, with
// a free-text filter. Times are shown in local time.

#include "app/pages/common/widgets_fwd.h"

#include <QWidget>

class AutoBillingPage;

class RunHistoryTab : public QWidget {
    Q_OBJECT
public:
    explicit RunHistoryTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();

    AutoBillingPage* page;
    QLineEdit* _filter = nullptr;
    QPushButton* refresh_btn = nullptr;
    QTableWidget* table = nullptr;
};
