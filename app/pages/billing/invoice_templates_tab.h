#pragma once
// "Templates": the society's named invoice templates, the default marked,
// with New, Edit and Delete.

#include "app/pages/common/widgets_fwd.h"

#include <QWidget>

#include <optional>

class AutoBillingPage;

class TemplatesTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString DEFAULT_MARK = QStringLiteral("   \u2605 default");

    explicit TemplatesTab(AutoBillingPage* page, QWidget* parent = nullptr);

    void refresh();
private:
    std::optional<qint64> current_id() const;
public:
    void on_add();
    void on_edit();
    void on_delete();

    AutoBillingPage* page;
    QListWidget* list = nullptr;
    QPushButton* add_btn = nullptr;
    QPushButton* edit_btn = nullptr;
    QPushButton* delete_btn = nullptr;
};
