#pragma once
// The base of every register list (notices, polls, complaints, assets,
// contracts, vendors, documents, facilities, bookings, visitor passes): a
// table whose columns come from a list and which opens in an explicit order,
// and the add / edit / delete actions with the rules they all share. Writes
// are enabled by the acting user's permission and checked again in each
// handler; Edit stays for everyone, since it also opens a record to read;
// the delete question is plain text, so a record's title is never read as
// markup; every write is followed by its audit entry. Every slot is guarded.

#include "ui/kit/page.h"
#include "ui/kit/record_rules.h"
#include "ui/kit/slot_guard.h"

#include <QList>
#include <QString>
#include <QVector>

#include <optional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class RecordDialog;
namespace record_table {
class RecordTable;
}
namespace bento {
class KPITile;
}

// One table column: its heading, a starting width (0: the table's own), and
// whether it shares the spare width.
struct RecordColumn {
    QString header;
    int width = 0;
    bool stretch = false;
};

class RecordListPage : public ScreenPage, public ActsForUser {
    Q_OBJECT
public:
    struct DeleteQuestion {
        QString title;
        QString text;
        QString summary; // the record in the audit entry
    };

    const RecordRules& rules() const { return rules_; }
    // A view over the page's records, cells worked out for the rows in view.
    record_table::RecordTable* table() const { return table_; }
    QPushButton* add_button() const { return add_btn_; }
    QPushButton* edit_button() const { return edit_btn_; }
    QPushButton* delete_button() const { return delete_btn_; }
    QLineEdit* filter_edit() const { return filter_; }
    QPushButton* show_all_button() const { return show_all_; }
    QLabel* summary_label() const { return summary_; }
    // The count tiles above the table; empty when the row could not be built.
    const QVector<bento::KPITile*>& tiles() const { return tiles_; }

    // The record of the current row (its id under Qt::UserRole in column 0).
    std::optional<qint64> selected_id() const;

    // Enables the writes, then reloads (a failure shown in a box).
    void refresh() override;
    void act_for(const Actor& actor) override;
    void apply_permissions() override { enable_writes(); }

public Q_SLOTS:
    virtual void on_add();
    virtual void on_edit();
    virtual void on_delete();

protected:
    RecordListPage(RecordRules rules, QWidget* parent);

    // The table, columns from the list; order_by: the column it opens sorted
    // on, ascending; none keeps the order the rows are filled in (the
    // service's). A double click runs on_row_activated.
    record_table::RecordTable* make_table(const QVector<RecordColumn>& columns, const QString& empty_hint,
                             std::optional<int> order_by = std::nullopt);
    // The add, edit and delete buttons (any may be null) and further write
    // buttons, all enabled by the permission.
    void set_actions(QPushButton* add, QPushButton* edit, QPushButton* remove, QList<QPushButton*> more_writes = {});
    void enable_writes();
    // The table shows only the rows holding the edit's text (the table keeps
    // it over reloads).
    void filter_table_by(QLineEdit* edit);
    // A checkable button ("Show inactive", "Show all history") that reloads
    // the page when toggled.
    void set_show_all(QPushButton* button);
    bool showing_all() const;
    // The line that counts what the table shows.
    void set_summary_label(QLabel* label) { summary_ = label; }
    // After a reload has filled the table: the filter hides what it leaves
    // out, and the summary line (where the page has one) shows the count.
    void show_rows(const QString& summary = {});
    void set_tiles(const QVector<bento::KPITile*>& tiles) { tiles_ = tiles; }
    // One tile's count and, when given, its note; nothing while the tiles
    // are not built.
    void show_tile(int tile, qsizetype count, const std::optional<QString>& note = std::nullopt);
    // Reloads the page when the control's signal fires (a filter choice, a toggle).
    template <class Control, class Signal>
    void refresh_on(Control* control, Signal signal)
    {
        guarded_connect(control, signal, this, [this] { refresh(); });
    }

    // Fills the table (and what goes with it) from the service.
    virtual void reload() = 0;
    // Builds the record's dialog (none: a new record) and runs it through run_editor.
    virtual void open_editor(std::optional<qint64> id) = 0;
    // Runs a record dialog; a save reloads through after_change.
    void run_editor(RecordDialog& dialog);
    // After any write: reloads the page.
    virtual void after_change() { refresh(); }
    // A double click on a row: opens it for editing.
    virtual void on_row_activated() { on_edit(); }

    // What to ask before deleting the record; none when it has gone.
    virtual std::optional<DeleteQuestion> delete_question(qint64 id) = 0;
    // The question about a record looked up by id, none when it has gone: the
    // title, the text with the record's name for %1, and the name for the audit.
    template <class Record>
    static std::optional<DeleteQuestion> question_about(const std::optional<Record>& record, QString Record::*name,
                                                        const QString& title, const QString& text)
    {
        if (!record)
            return std::nullopt;
        const QString& shown = (*record).*name;
        return DeleteQuestion{title, text.arg(shown), shown};
    }
    // Deletes it (as the acting user) and gives the audit verb ("delete", or
    // "deactivate" where a record with history is kept); empty when nothing
    // was deleted, so nothing is recorded.
    virtual QString delete_record(qint64 id) = 0;

    // A write of one selected record other than add, edit and delete (cancel,
    // toggle, stamp): none without a row, the refusal without the permission,
    // else act runs with a failure shown in a box.
    void act_on_selected(const std::function<void(qint64 id)>& act);

    // The service acting for this page's user.
    template <class Service>
    Service acting(const Service& service) const
    {
        return service.acting_for(rules_.actor);
    }

private:
    RecordRules rules_;
    record_table::RecordTable* table_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    QPushButton* delete_btn_ = nullptr;
    QList<QPushButton*> writes_;
    QLineEdit* filter_ = nullptr;
    QPushButton* show_all_ = nullptr;
    QLabel* summary_ = nullptr;
    QVector<bento::KPITile*> tiles_;
};

// The Yes/No question before a delete, its text shown as plain text. True on Yes.
bool confirm_plain(QWidget* parent, const QString& title, const QString& text);
// An information box whose text is shown as plain text.
void tell_plain(QWidget* parent, const QString& title, const QString& text);
// Sets the box's informative text, shown as plain text: Qt shows it as rich
// text when it looks like markup, whatever the box's own text format.
void set_plain_informative_text(QMessageBox& box, const QString& text);
