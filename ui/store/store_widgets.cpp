#include "ui/store/store_widgets.h"

#include "core/platform/date_format.h"
#include "core/platform/errors.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/record_table.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcStorePages, "ui.store")

namespace store {

namespace {
std::function<QDate()>& store_clock()
{
    static std::function<QDate()> clock;
    return clock;
}
} // namespace

QDate store_today() { return store_clock() ? store_clock()() : date_format::local_today(); }

void set_store_clock(std::function<QDate()> clock) { store_clock() = std::move(clock); }

QPushButton* chip_btn(const QString& label, const QString& tooltip, const std::function<void()>& slot)
{
    auto* b = new QPushButton(label);
    b->setFixedHeight(30);
    b->setToolTip(tooltip);
    // Chips have their own keys; inside a dialog Enter must not fire one.
    b->setAutoDefault(false);
    // A chip follows a theme switch made while its page is open.
    theme_follow::follow_theme(b, [] { return key_chip_style(11, QStringLiteral("padding: 2px 10px;")); });
    if (slot)
        QObject::connect(b, &QPushButton::clicked, b, [slot] { slot(); });
    return b;
}

QTableWidgetItem* read_only_cell(const QVariant& text, bool right)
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

QVBoxLayout* page_root(QWidget* page, int spacing, const QString& title)
{
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(24, 16, 24, 16);
    root->setSpacing(spacing);
    if (!title.isEmpty())
        root->addWidget(page_title(title));
    return root;
}

QLabel* page_title(const QString& text)
{
    auto* title = new QLabel(text);
    title->setObjectName(QStringLiteral("page_title"));
    return title;
}

std::optional<qint64> current_id(const record_table::RecordTable* table)
{
    const QVariant key = table->current_key();
    if (!key.isValid())
        return std::nullopt;
    return key.toLongLong();
}

QHBoxLayout* title_row(QVBoxLayout* root, const QString& title)
{
    auto* row = new QHBoxLayout;
    row->addWidget(page_title(title));
    row->addStretch();
    root->addLayout(row);
    return row;
}

record_table::RecordTable* fitted_table(const QStringList& headers)
{
    auto* t = new record_table::RecordTable(headers);
    t->setAlternatingRowColors(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Measuring every row of a long register costs more than showing it.
    t->horizontalHeader()->setResizeContentsPrecision(50);
    table_utils::make_sortable(t);
    return t;
}

QLabel* new_status_line()
{
    auto* status = new QLabel;
    status->setTextFormat(Qt::PlainText);
    theme_follow::follow_theme(status, [] {
        return QStringLiteral("color: %1; font-size: 11px; padding: 4px;").arg(theme::at(QStringLiteral("text_secondary")));
    });
    return status;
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

void StorePage::open_page()
{
    build_page();
    apply_permissions();
    first_refresh();
}

QLabel* StorePage::add_status_line(QVBoxLayout* root)
{
    status_line = new_status_line();
    root->addWidget(status_line);
    return status_line;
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

const StorePage* store_page_of(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<const StorePage*>(w))
            return page;
    }
    return nullptr;
}

bool allowed_or_say(QWidget* w, const QString& permission, const QString& title)
{
    const StorePage* page = store_page_of(w);
    if (!page || page->can(permission))
        return true;
    store_info(w, title, QStringLiteral("You do not have permission to do this."));
    return false;
}

std::optional<qint64> allowed_selection(QWidget* w, const QString& permission, const QString& title,
                                        const std::optional<qint64>& selected, const QString& pick_hint)
{
    if (!allowed_or_say(w, permission, title))
        return std::nullopt;
    if (!selected)
        store_info(w, title, pick_hint);
    return selected;
}

void store_message(QWidget* parent, int icon, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void store_info(QWidget* parent, const QString& title, const QString& text)
{
    store_message(parent, QMessageBox::Information, title, text);
}

void store_warning(QWidget* parent, const QString& title, const QString& text)
{
    store_message(parent, QMessageBox::Warning, title, text);
}

void store_critical(QWidget* parent, const QString& title, const QString& text)
{
    store_message(parent, QMessageBox::Critical, title, text);
}

bool store_try(QWidget* parent, const QString& title, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcStorePages, "%s failed: %s", qPrintable(title), e.what());
        store_critical(parent, title, error_text(e));
    }
    return false;
}

} // namespace store
