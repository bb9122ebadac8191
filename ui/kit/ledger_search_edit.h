#pragma once
// The fields in which a form picks one ledger by typing part of its name: a
// line edit with a pop-up of matching names and two chips, F2 to create a
// ledger and F3 to edit the chosen one through QuickAddLedgerDialog. The keys
// F2 and F3 answer only while the field has the focus, so several ledger
// fields can share a window.
//
// A choice is reported by `ledger_selected`; typing alone emits nothing, so
// owners read `selected_id` when they save.

#include "core/books/account_tree.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <optional>

class CalculatorWidget;
class LedgerCompletionModel;
class QCompleter;
class QLineEdit;
class QPushButton;
class QShortcut;

// The sheet of a small key chip in the current theme's colours (the ledger
// editors' F2/F3, the store's toolbar chips): `font_px` and the `box` rules
// (padding, height) are the chip's own.
QString key_chip_style(int font_px, const QString& box);

// What the plain and the filtered editor share: the row, the pop-up, the
// text-change rule, the dialogs and the refresh after a save.
class LedgerEditorBase : public QWidget {
    Q_OBJECT
public:
    // The id of the ledger the field names now, or none.
    virtual std::optional<qint64> selected_id() const = 0;

    // The loaded record whose name is exactly the trimmed text, or none.
    std::optional<LedgerRecord> selected_ledger() const;

    // Shows `name` as given; remembers its ledger when it is exactly a loaded
    // name. Emits nothing.
    void set_ledger(const QString& name);

    // Empties the field and forgets the chosen ledger. Emits nothing.
    void clear();

    // Whether the user may create or edit ledgers; when false F2 and F3 are
    // refused with a sentence. True by default.
    void set_can_edit_ledgers(bool allowed) { can_edit_ = allowed; }
    bool can_edit_ledgers() const { return can_edit_; }

    // The group F2's new-ledger dialog opens on (a party field's debtors or
    // creditors, a bank field's bank accounts); empty: the dialog's own.
    void set_new_ledger_group(const QString& group_name) { new_ledger_group_ = group_name; }
    const QString& new_ledger_group() const { return new_ledger_group_; }

    AccountTree& tree() const { return *tree_; }
    CalculatorWidget* calculator() const { return calculator_; }
    QLineEdit* search() const { return search_; }
    QCompleter* completer() const { return completer_; }
    QPushButton* add_button() const { return add_btn_; }
    QPushButton* edit_button() const { return edit_btn_; }
    // Loaded names in load order, and their records.
    const QStringList& names() const { return names_; }
    std::optional<LedgerRecord> record(const QString& name) const;
    // The names the pop-up offers from, in character-code order. Typed text
    // finds a ledger by its name or by its group's ("bank" lists the bank
    // accounts whatever they are called).
    QStringList completion_names() const;

    // A small F2/F3 chip, styled with the colours of the current mode.
    static QPushButton* make_chip_btn(const QString& label, const QString& tooltip);

public Q_SLOTS:
    void open_add_dialog();
    void open_edit_dialog();

Q_SIGNALS:
    void ledger_selected(qint64 id, const QString& name, const LedgerRecord& record);

protected:
    struct Texts {
        QString add_tooltip;
        QString edit_tooltip;
        QString nothing_to_edit; // the sentence of F3 with no ledger
        int visible_rows;
    };
    LedgerEditorBase(AccountTree& tree, CalculatorWidget* calculator, const QString& placeholder, const Texts& texts,
                     QWidget* parent);

    // Replaces the loaded ledgers; a later record of a name already seen
    // replaces its record and keeps its place. Text and choice stay.
    void load_records(const QVector<LedgerRecord>& records);
    // The id of the loaded ledger of exactly this (trimmed) text.
    std::optional<qint64> exact_id(const QString& text) const;
    // After this editor's dialog saved a ledger: bring the list up to date.
    // Failures are the editor's own to handle.
    virtual void refresh_after_save(qint64 lid) = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::optional<qint64> remembered_id_;
    QVector<qint64> dialog_group_ids_; // groups F2 may create in; empty: all

private Q_SLOTS:
    void on_text_changed(const QString& text);
    void on_completion(const QString& text);
    void on_ledger_saved(qint64 lid, const QString& name);

private:
    bool refuse_when_not_allowed();

    AccountTree* tree_;
    CalculatorWidget* calculator_;
    Texts texts_;
    bool can_edit_ = true;
    QString new_ledger_group_;
    QStringList names_;
    QHash<QString, LedgerRecord> records_;
    QLineEdit* search_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QPushButton* edit_btn_ = nullptr;
    LedgerCompletionModel* model_ = nullptr;
    QCompleter* completer_ = nullptr;
    QShortcut* f2_ = nullptr;
    QShortcut* f3_ = nullptr;
};

// Picks any active ledger of the company.
class LedgerSearchEdit : public LedgerEditorBase {
    Q_OBJECT
public:
    // `tree` is held, not owned; `calculator` is kept for the owner and may be
    // null. Loads the ledgers at once.
    explicit LedgerSearchEdit(AccountTree& tree, CalculatorWidget* calculator = nullptr,
                              const QString& placeholder = QStringLiteral("Type ledger name\u2026"),
                              QWidget* parent = nullptr);

    // The remembered ledger, else the exact trimmed name, else the first
    // loaded name equal to it ignoring case.
    std::optional<qint64> selected_id() const override;

    // Reloads the active ledgers; the text and the remembered id stay.
    void reload_ledgers();

    // Shows, remembers and announces the ledger of that trimmed name; false
    // and no change when it is not loaded.
    bool select_by_name(const QString& name);

protected:
    void refresh_after_save(qint64 lid) override;
};
