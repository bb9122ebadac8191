#pragma once
// "Per-flat rates": every active flat with its billing overrides (fixed
// amount, named template, narration, exclusion), edited in place and saved
// together.

#include "app/services/billing/auto_billing.h"
#include "app/services/register/flats_service.h"
#include "app/pages/common/widgets_fwd.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <QWidget>

#include <optional>

class AutoBillingPage;
namespace record_table {
class RecordTable;
}

class PerFlatTab : public QWidget {
    Q_OBJECT
public:
    enum Column { C_FLAT = 0, C_AREA = 1, C_AMOUNT = 2, C_TEMPLATE = 3, C_NARRATION = 4, C_EXCLUDE = 5 };

    explicit PerFlatTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();
    void save_all();

    // The template choices a row's picker offers: "(default)" (no id), then
    // the named templates.
    struct TemplateChoice {
        QString name;
        std::optional<qint64> id;
    };
    QVector<TemplateChoice> templates;

    // A flat's row as edited on screen, saved together: the amount as typed
    // (read at the save), the template's id (0: the default).
    struct RowEdit {
        QString amount;
        qint64 template_id = 0;
        QString narration;
        bool exclude = false;
    };
private:
    QVector<FlatListRow> flats_;
    QHash<qint64, RowEdit> edits_;
public:

    AutoBillingPage* page;
    FlatsService flats;
    QLineEdit* filter_edit = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* save_btn = nullptr;
    record_table::RecordTable* table = nullptr;
};
