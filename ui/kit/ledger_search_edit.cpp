#include "ui/kit/error_box.h"
#include "ui/kit/ledger_search_edit.h"

#include "core/platform/errors.h"
#include "ui/kit/quick_add_ledger_dialog.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QAbstractListModel>

#include <algorithm>

// The pop-up's rows: a ledger's name, found by what its name holds or by
// what a word of its group's name starts with ("bank", "sundry", never the
// "rent" inside "Current Assets").
class LedgerCompletionModel : public QAbstractListModel {
public:
    static constexpr int SEARCH_ROLE = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    void set_rows(QStringList names, QStringList groups)
    {
        beginResetModel();
        names_ = std::move(names);
        groups_ = std::move(groups);
        endResetModel();
    }
    const QStringList& names() const { return names_; }

    // The text the user is typing, read before the completer filters on it.
    void set_typed(const QString& text)
    {
        const QString typed = text.trimmed();
        if (typed == typed_)
            return;
        beginResetModel();
        typed_ = typed;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(names_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= names_.size())
            return {};
        const QString& name = names_.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return name;
        if (role != SEARCH_ROLE)
            return {};
        // A row its group finds carries the typed text after a separator no
        // one types, so the match never runs across the two.
        return group_finds(groups_.value(index.row())) ? name + QChar(0x1F) + typed_ : name;
    }

private:
    bool group_finds(const QString& group) const
    {
        if (typed_.isEmpty() || group.isEmpty())
            return false;
        if (group.startsWith(typed_, Qt::CaseInsensitive))
            return true;
        for (qsizetype i = 1; i < group.size(); ++i)
            if (!group.at(i - 1).isLetterOrNumber() && group.at(i).isLetterOrNumber()
                && QStringView(group).mid(i).startsWith(typed_, Qt::CaseInsensitive))
                return true;
        return false;
    }

    QStringList names_;
    QStringList groups_;
    QString typed_;
};

namespace {

// Matches on the searched text; a chosen row puts its name alone in the field.
class LedgerNameCompleter : public QCompleter {
public:
    using QCompleter::QCompleter;
    QString pathFromIndex(const QModelIndex& index) const override { return index.data(Qt::DisplayRole).toString(); }
};

} // namespace

LedgerEditorBase::LedgerEditorBase(AccountTree& tree, CalculatorWidget* calculator, const QString& placeholder,
                                   const Texts& texts, QWidget* parent)
    : QWidget(parent), tree_(&tree), calculator_(calculator), texts_(texts)
{
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(placeholder);
    search_->setFixedHeight(36);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    add_btn_ = make_chip_btn(QStringLiteral("F2"), texts_.add_tooltip);
    edit_btn_ = make_chip_btn(QStringLiteral("F3"), texts_.edit_tooltip);
    connect(add_btn_, &QPushButton::clicked, this, &LedgerEditorBase::open_add_dialog);
    connect(edit_btn_, &QPushButton::clicked, this, &LedgerEditorBase::open_edit_dialog);
    layout->addWidget(search_);
    layout->addWidget(add_btn_);
    layout->addWidget(edit_btn_);

    model_ = new LedgerCompletionModel(this);
    completer_ = new LedgerNameCompleter(model_, this);
    completer_->setCompletionRole(LedgerCompletionModel::SEARCH_ROLE);
    // Emitted before the field hands its text to the completer.
    connect(search_, &QLineEdit::textEdited, model_, &LedgerCompletionModel::set_typed);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setMaxVisibleItems(texts_.visible_rows);
    // Connected before the line edit's own handler, so the choice is
    // remembered before the completer writes the text.
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &LedgerEditorBase::on_completion);
    search_->setCompleter(completer_);
    // Watched after the completer's own filter, so this one runs first.
    completer_->popup()->installEventFilter(this);

    // Only while this field (or its chips) has the focus: another ledger
    // field in the same window has its own F2 and F3.
    f2_ = new QShortcut(QKeySequence(Qt::Key_F2), this);
    f2_->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f2_, &QShortcut::activated, this, &LedgerEditorBase::open_add_dialog);
    f3_ = new QShortcut(QKeySequence(Qt::Key_F3), this);
    f3_->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f3_, &QShortcut::activated, this, &LedgerEditorBase::open_edit_dialog);

    connect(search_, &QLineEdit::textChanged, this, &LedgerEditorBase::on_text_changed);
}

QString key_chip_style(int font_px, const QString& box)
{
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 7px; "
                          "color: %3; font-size: %6px; font-weight: bold; %7 }\n"
                          "QPushButton:hover { background: %4; color: %5; border-color: %5; }")
        .arg(theme::at(QStringLiteral("bg_hover")), theme::at(QStringLiteral("border")),
             theme::at(QStringLiteral("text_secondary")), theme::at(QStringLiteral("accent_dim")),
             theme::at(QStringLiteral("accent")), QString::number(font_px), box);
}

QPushButton* LedgerEditorBase::make_chip_btn(const QString& label, const QString& tooltip)
{
    auto* button = new QPushButton(label);
    button->setFixedSize(38, 36);
    button->setToolTip(tooltip);
    // The keys do the same; Tab should go on to the next field.
    button->setFocusPolicy(Qt::NoFocus);
    theme_follow::follow_theme(button, [] { return key_chip_style(10, QStringLiteral("min-height: 0; padding: 0;")); });
    return button;
}

void LedgerEditorBase::load_records(const QVector<LedgerRecord>& records)
{
    names_.clear();
    records_.clear();
    for (const LedgerRecord& r : records) {
        if (!records_.contains(r.name))
            names_.append(r.name);
        records_.insert(r.name, r);
    }
    QStringList sorted = names_;
    std::sort(sorted.begin(), sorted.end()); // by character code: "Zeta" before "alpha"
    QStringList groups;
    groups.reserve(sorted.size());
    for (const QString& name : sorted)
        groups.append(records_.value(name).group_name);
    model_->set_rows(std::move(sorted), std::move(groups));
}

QStringList LedgerEditorBase::completion_names() const { return model_->names(); }

std::optional<LedgerRecord> LedgerEditorBase::record(const QString& name) const
{
    const auto it = records_.constFind(name);
    return it == records_.constEnd() ? std::nullopt : std::optional<LedgerRecord>(*it);
}

std::optional<qint64> LedgerEditorBase::exact_id(const QString& text) const
{
    const auto it = records_.constFind(text.trimmed());
    return it == records_.constEnd() ? std::nullopt : std::optional<qint64>(it->id);
}

std::optional<LedgerRecord> LedgerEditorBase::selected_ledger() const { return record(search_->text().trimmed()); }

bool LedgerEditorBase::eventFilter(QObject* watched, QEvent* event)
{
    // Return with no row highlighted takes the first one shown: a name
    // typed down to one match needs no Down before it.
    if (event->type() == QEvent::KeyPress && watched == completer_->popup()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QAbstractItemView* popup = completer_->popup();
        QAbstractItemModel* rows = popup->model();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && popup->isVisible() && !popup->currentIndex().isValid()
            && rows->rowCount() > 0) {
            // A whole name typed is that ledger, though "Office Rent" sorts before "Rent".
            int chosen = 0;
            const QString typed = search_->text().trimmed();
            for (int r = 0; r < rows->rowCount(); ++r)
                if (rows->index(r, 0).data().toString().compare(typed, Qt::CaseInsensitive) == 0) {
                    chosen = r;
                    break;
                }
            popup->setCurrentIndex(rows->index(chosen, 0));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LedgerEditorBase::on_text_changed(const QString& text)
{
    // The choice survives only while the text still names that same ledger.
    if (!remembered_id_)
        return;
    const auto it = records_.constFind(text);
    if (it == records_.constEnd() || it->id != *remembered_id_)
        remembered_id_.reset();
}

void LedgerEditorBase::on_completion(const QString& text)
{
    const auto it = records_.constFind(text);
    if (it == records_.constEnd())
        return;
    const LedgerRecord rec = *it;
    remembered_id_ = rec.id;
    search_->setText(text);
    Q_EMIT ledger_selected(rec.id, text, rec);
}

void LedgerEditorBase::set_ledger(const QString& name)
{
    search_->setText(name);
    const auto it = records_.constFind(name);
    if (it != records_.constEnd())
        remembered_id_ = it->id;
}

void LedgerEditorBase::clear()
{
    search_->clear();
    remembered_id_.reset();
}

bool LedgerEditorBase::refuse_when_not_allowed()
{
    if (can_edit_)
        return false;
    QMessageBox::information(this, QStringLiteral("Not allowed"), QuickAddLedgerDialog::permission_sentence());
    return true;
}

void LedgerEditorBase::open_add_dialog()
{
    if (refuse_when_not_allowed())
        return;
    run_or_report(this, [&] {
        QuickAddLedgerDialog dialog(*tree_, search_->text().trimmed(), this, dialog_group_ids_);
        dialog.set_can_edit_ledgers(can_edit_);
        if (!new_ledger_group_.isEmpty())
            dialog.prefer_group(new_ledger_group_);
        connect(&dialog, &QuickAddLedgerDialog::ledger_created, this, &LedgerEditorBase::on_ledger_saved);
        dialog.exec();
    });
}

void LedgerEditorBase::open_edit_dialog()
{
    if (refuse_when_not_allowed())
        return;
    const std::optional<qint64> id = selected_id();
    if (!id) {
        QMessageBox::information(this, QStringLiteral("No ledger selected"), texts_.nothing_to_edit);
        return;
    }
    run_or_report(this, [&] {
        QuickAddLedgerDialog dialog(*tree_, QString(), this, {}, *id);
        dialog.set_can_edit_ledgers(can_edit_);
        connect(&dialog, &QuickAddLedgerDialog::ledger_updated, this, &LedgerEditorBase::on_ledger_saved);
        // A ledger that has gone since it was chosen opens as a new one.
        connect(&dialog, &QuickAddLedgerDialog::ledger_created, this, &LedgerEditorBase::on_ledger_saved);
        dialog.exec();
    });
}

void LedgerEditorBase::on_ledger_saved(qint64 lid, const QString& name)
{
    refresh_after_save(lid);
    search_->setText(name);
    remembered_id_ = lid;
    LedgerRecord rec;
    if (const auto found = record(name)) {
        rec = *found;
    } else {
        rec.id = lid;
        rec.name = name;
    }
    Q_EMIT ledger_selected(lid, name, rec);
}

// ---------------------------------------------------------------------------

LedgerSearchEdit::LedgerSearchEdit(AccountTree& tree, CalculatorWidget* calculator, const QString& placeholder,
                                   QWidget* parent)
    : LedgerEditorBase(tree, calculator, placeholder,
                       Texts{QStringLiteral("F2 \u2014 Create new ledger on the fly"),
                             QStringLiteral("F3 \u2014 Edit the selected ledger"),
                             QStringLiteral("Pick a ledger from the list, then press F3 to edit it."), 10},
                       parent)
{
    reload_ledgers();
}

void LedgerSearchEdit::reload_ledgers() { load_records(tree().get_all_ledgers()); }

std::optional<qint64> LedgerSearchEdit::selected_id() const
{
    if (remembered_id_)
        return remembered_id_;
    const QString text = search()->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const auto id = exact_id(text))
        return id;
    const QString lower = text.toLower();
    for (const QString& n : names())
        if (n.toLower() == lower)
            return record(n)->id;
    return std::nullopt;
}

bool LedgerSearchEdit::select_by_name(const QString& name)
{
    const auto rec = record(name.trimmed());
    if (!rec)
        return false;
    search()->setText(rec->name);
    remembered_id_ = rec->id;
    Q_EMIT ledger_selected(rec->id, rec->name, *rec);
    return true;
}

void LedgerSearchEdit::refresh_after_save(qint64 lid)
{
    // The ledger is saved; a failed reload must not hide that from the user.
    try {
        reload_ledgers();
    } catch (const std::exception& e) {
        qWarning() << "Reloading ledgers after saving ledger" << lid << "failed:" << error_text(e);
    }
}
