#include "ui/kit/record_list_page.h"

#include "ui/kit/bento_widgets.h"
#include "ui/kit/error_box.h"
#include "ui/kit/record_dialog.h"
#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

bool confirm_plain(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox ask(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    ask.setTextFormat(Qt::PlainText);
    return ask.exec() == QMessageBox::Yes;
}

void tell_plain(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void set_plain_informative_text(QMessageBox& box, const QString& text)
{
    box.setInformativeText(text);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

RecordListPage::RecordListPage(RecordRules rules, QWidget* parent) : ScreenPage(parent), rules_(std::move(rules)) {}

record_table::RecordTable* RecordListPage::make_table(const QVector<RecordColumn>& columns, const QString& empty_hint,
                                                       std::optional<int> order_by)
{
    QStringList headers;
    QList<int> stretch;
    for (int c = 0; c < columns.size(); ++c) {
        headers << columns[c].header;
        if (columns[c].stretch)
            stretch << c;
    }
    table_ = new record_table::RecordTable(headers, this);
    table_utils::style_table(table_, stretch);
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].width > 0)
            table_->setColumnWidth(c, columns[c].width);
    }
    if (order_by)
        table_->horizontalHeader()->setSortIndicator(*order_by, Qt::AscendingOrder);
    table_utils::set_empty_hint(table_, empty_hint);
    guarded_connect(table_, &QTableView::doubleClicked, this, [this] { on_row_activated(); });
    return table_;
}

void RecordListPage::set_actions(QPushButton* add, QPushButton* edit, QPushButton* remove,
                                 QList<QPushButton*> more_writes)
{
    add_btn_ = add;
    edit_btn_ = edit;
    delete_btn_ = remove;
    writes_ = std::move(more_writes);
    if (add) {
        add->setObjectName(QStringLiteral("btn_primary"));
        guarded_connect(add, &QPushButton::clicked, this, [this] { on_add(); });
        writes_ << add;
    }
    if (edit)
        guarded_connect(edit, &QPushButton::clicked, this, &RecordListPage::on_edit);
    if (remove) {
        guarded_connect(remove, &QPushButton::clicked, this, &RecordListPage::on_delete);
        writes_ << remove;
    }
    enable_writes();
}

void RecordListPage::filter_table_by(QLineEdit* edit)
{
    filter_ = edit;
    guarded_connect(edit, &QLineEdit::textChanged, this,
                    [this](const QString& text) { table_utils::apply_text_filter(table_, text); });
}

void RecordListPage::set_show_all(QPushButton* button)
{
    show_all_ = button;
    button->setCheckable(true);
    refresh_on(button, &QPushButton::toggled);
}

bool RecordListPage::showing_all() const { return show_all_ && show_all_->isChecked(); }

void RecordListPage::show_tile(int tile, qsizetype count, const std::optional<QString>& note)
{
    if (tile < 0 || tile >= tiles_.size())
        return;
    tiles_[tile]->set_value(QString::number(count));
    if (note)
        tiles_[tile]->set_delta(*note);
}

void RecordListPage::show_rows(const QString& summary)
{
    if (filter_)
        table_utils::apply_text_filter(table_, filter_->text());
    if (summary_)
        summary_->setText(summary);
}

void RecordListPage::enable_writes()
{
    const bool can = rules_.can_write();
    for (QPushButton* b : writes_)
        b->setEnabled(can);
}

void RecordListPage::act_for(const Actor& actor)
{
    rules_.actor = actor;
    enable_writes();
}

void RecordListPage::refresh()
{
    enable_writes();
    run_or_report(this, [this] { reload(); });
}

std::optional<qint64> RecordListPage::selected_id() const
{
    const qint64 id = table_ ? table_->current_key().toLongLong() : 0;
    return id != 0 ? std::optional<qint64>(id) : std::nullopt;
}

void RecordListPage::on_add()
{
    if (!rules_.require_write(this))
        return;
    run_or_report(this, [this] { open_editor(std::nullopt); });
}

void RecordListPage::on_edit()
{
    const std::optional<qint64> id = selected_id();
    if (!id) {
        tell_plain(this, QStringLiteral("No %1 selected").arg(rules_.thing),
                   QStringLiteral("Pick a row first, then click Edit."));
        return;
    }
    // Every role may open the record; the form checks the permission on Save.
    run_or_report(this, [this, id] { open_editor(id); });
}

void RecordListPage::run_editor(RecordDialog& dialog)
{
    guarded_connect(&dialog, &RecordDialog::saved, this, [this] { after_change(); });
    dialog.exec();
}

void RecordListPage::on_delete()
{
    act_on_selected([this](qint64 id) {
        const std::optional<DeleteQuestion> q = delete_question(id);
        if (!q || !confirm_plain(this, q->title, q->text))
            return;
        const QString verb = delete_record(id);
        if (!verb.isEmpty())
            rules_.record(this, rules_.action(verb), id, q->summary);
        after_change();
    });
}

void RecordListPage::act_on_selected(const std::function<void(qint64 id)>& act)
{
    const std::optional<qint64> id = selected_id();
    if (!id || !rules_.require_write(this))
        return;
    run_or_report(this, [&] { act(*id); });
}
