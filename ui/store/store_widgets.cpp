#include "ui/store/store_widgets.h"

#include "core/platform/errors.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcStorePages, "ui.store")

namespace store {

QPushButton* chip_btn(const QString& label, const QString& tooltip, const std::function<void()>& slot)
{
    auto* b = new QPushButton(label);
    b->setFixedHeight(30);
    b->setToolTip(tooltip);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 7px; color: %3;"
                                    " font-size: 11px; font-weight: bold; padding: 2px 10px; }"
                                    "QPushButton:hover { background: %4; color: %5; border-color: %5; }")
                         .arg(theme::at(QStringLiteral("bg_hover")), theme::at(QStringLiteral("border")),
                              theme::at(QStringLiteral("text_secondary")), theme::at(QStringLiteral("accent_dim")),
                              theme::at(QStringLiteral("accent"))));
    if (slot)
        QObject::connect(b, &QPushButton::clicked, b, [slot] { slot(); });
    return b;
}

QTableWidgetItem* _item(const QVariant& text, bool right)
{
    const QString shown = text.toString();
    QTableWidgetItem* it = nullptr;
    if (right) {
        bool ok = false;
        QString digits = shown;
        const double n = QLocale::c().toDouble(digits.remove(QLatin1Char(',')).trimmed(), &ok);
        if (ok)
            it = new table_utils::NumericTableItem(shown, n);
    }
    if (!it)
        it = new QTableWidgetItem(shown);
    it->setTextAlignment(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    return it;
}

void StorePage::set_access(const StoreAccess& access)
{
    access_ = access;
    apply_permissions();
}

bool StorePage::can(const QString& permission) const { return !access_.can || access_.can(permission); }

void StorePage::audit(const QString& action, const QString& entity_type, std::optional<qint64> entity_id,
                      const QString& summary) const
{
    if (access_.audit)
        access_.audit(this, action, entity_type, entity_id, summary);
}

void StorePage::first_refresh()
{
    try {
        refresh();
    } catch (const std::exception& e) {
        qCWarning(lcStorePages, "%s could not be filled: %s", metaObject()->className(), e.what());
        if (status_line)
            status_line->setText(error_text(e));
    }
}

} // namespace store
