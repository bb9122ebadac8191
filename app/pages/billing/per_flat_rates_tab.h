#pragma once
// "Per-flat rates": every active flat with its billing overrides (fixed
// amount, named template, narration, exclusion), edited in place and saved
// together.

#include "app/services/billing/auto_billing.h"
#include "app/services/register/flats_service.h"
#include "app/pages/common/widgets_fwd.h"

#include <QString>
#include <QVector>
#include <QWidget>

#include <optional>

class AutoBillingPage;

class PerFlatTab : public QWidget {
    Q_OBJECT
public:
    enum Column { C_FLAT = 0, C_AREA = 1, C_AMOUNT = 2, C_TEMPLATE = 3, C_NARRATION = 4, C_EXCLUDE = 5 };

    explicit PerFlatTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();
    void _save_all();

    // The template choices a row's picker offers: "(default)" (no id), then
    // the named templates.
    struct TemplateChoice {
        QString name;
        std::optional<qint64> id;
    };
    QVector<TemplateChoice> _templates;

    AutoBillingPage* page;
    FlatsService flats;
    QLineEdit* _filter = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QTableWidget* table = nullptr;
};
