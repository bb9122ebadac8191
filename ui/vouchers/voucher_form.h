#pragma once
// "Post Voucher": the accountant's voucher entry page. Every voucher type is
// entered here, in a guided two-ledger form or on the journal grid; posted
// vouchers are opened for edit or cancelled here; other pages hand over a
// prefilled voucher in create mode. Every write goes through VoucherEngine.
//
// The society product passes a permission check: without "edit_accounts"
// the page is read-only and every writing handler refuses with a sentence
// (the engine, built for the signed-in user, refuses too). GUI thread only.

#include "core/books/account_tree.h"
#include "core/books/company_session.h"
#include "core/books/voucher_engine.h"
#include "ui/kit/job_runner.h"
#include "ui/kit/page.h"
#include "ui/vouchers/voucher_ai_fill.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AmountEdit;
class QCheckBox;
class CalculatorWidget;
class LedgerEditorBase;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class SmartDateEdit;
class VoucherJournalGrid;
class VoucherFormAiFill;
class VoucherFormPosting;
class VoucherLineRow;

class VoucherEntryPage : public VoucherFormPage {
    Q_OBJECT
public:
    // Whether the user may do what a permission governs; empty: anything.
    using PermissionCheck = std::function<bool(const QString& permission)>;
    // Asks the user for a file to open; empty when they cancel.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;

    // Posts through the session's engine; its chart must outlive the page.
    VoucherEntryPage(const CompanySession& session, CalculatorWidget* calculator, PermissionCheck can = {},
                     QWidget* parent = nullptr);
    ~VoucherEntryPage() override;

    // ---- what the window calls
    bool load_voucher_for_edit(qint64 voucher_id) override;
    void prefill_for_create(const VoucherPrefill& prefill, PostCallback on_post_callback, const QString& banner_text,
                            PostFn post = {}) override;
    void focus_first_field() override;
    void apply_label_style() override;
    // The ledger lists are read again, so ledgers made on other pages
    // appear; the read-only state follows the permission.
    void refresh() override;
    // The constructor reads the ledger lists.
    bool loads_when_built() const override { return true; }
    // The lists are the file's ledgers (a township's thousands of flats): a
    // visit reads them again only after the file changed.
    bool reloads_on_change_only() const override { return true; }
    bool show_own_calculator() override;

    // ---- actions (buttons and shortcuts)
    void select_type(const QString& vtype);
    void post();
    void clear();
    void nudge_date(int days);
    void show_calculator();
    void add_journal_row();
    void cancel_edit();
    void delete_from_edit();
    void open_alloc_dialog();
    void open_multi_party_dialog();
    // Income and Expense: the user picks an invoice or bill, a worker reads
    // it, and the first voucher found fills the form for review.
    void ai_fill_from_document();

    // ---- what the program wires
    // The document reader of the AI fill. Without one the button tells the
    // user that AI document reading is not available.
    void set_ai_fill_reader(AiFillReader reader);
    // The reader pages built from now on start with.
    static void set_default_ai_fill_reader(AiFillReader reader);
    void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }

    // ---- state
    const QString& current_type() const { return current_type_; }
    std::optional<qint64> edit_voucher_id() const;
    const QString& edit_voucher_number() const;
    bool locked() const;
    bool in_create_mode() const;
    bool read_only() const;
    QString get_date_str() const;
    const QVector<Allocation>& pending_allocations() const;
    std::optional<std::pair<qint64, double>> alloc_for() const;
    const QVector<PickListEntry>& party_ledgers() const { return party_ledgers_; }
    const QVector<PickListEntry>& bank_cash() const { return bank_cash_; }

    // ---- widgets
    struct Parts {
        QWidget* header_strip = nullptr;
        QFrame* edit_banner = nullptr;
        QLabel* edit_banner_label = nullptr;
        QPushButton* delete_edit_button = nullptr;
        QPushButton* cancel_edit_button = nullptr;
        QFrame* type_frame = nullptr;
        SmartDateEdit* date_edit = nullptr;
        QPushButton* date_prev_button = nullptr;
        QPushButton* date_next_button = nullptr;
        QLineEdit* narration_edit = nullptr;
        QLineEdit* reference_edit = nullptr;
        QStackedWidget* stack = nullptr;
        LedgerEditorBase* field1_ledger = nullptr;
        LedgerEditorBase* field2_ledger = nullptr;
        QLabel* field1_label = nullptr;
        QLabel* field2_label = nullptr;
        QLabel* amount_label = nullptr;
        AmountEdit* amount_edit = nullptr;
        QLabel* gst_label = nullptr;
        QComboBox* gst_combo = nullptr;
        QWidget* gst_combined_row = nullptr;
        QLabel* gst_amount_value = nullptr;
        QLabel* total_amount_value = nullptr;
        QWidget* tds_row = nullptr;
        QCheckBox* tds_check = nullptr;
        AmountEdit* tds_amount_edit = nullptr;
        QLabel* tds_note = nullptr;
        QPushButton* multi_party_button = nullptr;
        QPushButton* ai_fill_button = nullptr;
        QPushButton* alloc_button = nullptr;
        VoucherJournalGrid* journal = nullptr;
        QLabel* bal_dr = nullptr;
        QLabel* bal_cr = nullptr;
        QLabel* bal_diff = nullptr;
        QPushButton* post_button = nullptr;
        QPushButton* clear_button = nullptr;
        QPushButton* calc_button = nullptr;
    };
    const Parts& parts() const { return ui_; }
    QPushButton* type_button(const QString& code) const { return type_btns_.value(code); }
    const QVector<VoucherLineRow*>& journal_rows() const;
    CalculatorWidget* calculator() const { return calculator_; }

    // Which field takes the party of a create prefill: 1, 2 or 0 for none.
    static int party_field_for_type(const QString& vtype);
    // The tax rate in force: the selected rate on a taxed voucher type,
    // else 0, whether or not the page is on screen.
    double tax_rate_in_force() const;
    // The tax a post of `amount` would carry with the party now chosen.
    double tax_in_force(double amount) const;
    // The TDS a payment posted now would deduct: what the TDS line shows
    // while it is offered and ticked, else 0.
    double tds_in_force() const;

private:
    void load_filtered_ledgers();
    void build_ui();
    // Tab and Enter walk the form top to bottom (date, narration, reference,
    // the two ledgers, amount, tax, TDS, Post); set again whenever the
    // ledger fields are replaced, since new fields join the chain's end.
    void order_focus();
    QList<QWidget*> focus_chain() const;
    // Enter in a field moves on to the next one; posting is Ctrl+S.
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* build_smart_page();
    void wire_shortcuts();
    void update_balance_smart();
    void update_balance_journal();
    void update_balance();
    // Offers the TDS line for a payment to a ledger marked for TDS, filled
    // with the deduction the books call for; hides it otherwise.
    void suggest_tds();
    // The balance verdict's colour (a palette key) and the rest of its look;
    // kept so that a theme switch redraws it in the new palette.
    void set_bal_diff_look(const char* colour_key, const QString& look);
    void replace_fields();
    void apply_read_only();
    // Shows the refusal and answers false when the user may not write.
    bool allowed_to_write();
    // Fills the form from the first voucher the AI fill read; the sentence
    // why its amount was not filled, or empty.
    QString fill_from(const QList<QJsonObject>& vouchers);

    std::shared_ptr<VoucherEngine> engine_;
    AccountTree& tree_;
    CalculatorWidget* calculator_;
    PermissionCheck can_;
    FileChooser choose_file_;
    VoucherFormAiFill* ai_fill_ = nullptr;

    QVector<PickListEntry> income_ledgers_;
    QVector<PickListEntry> expense_ledgers_;
    QVector<PickListEntry> party_ledgers_;
    QVector<PickListEntry> bank_cash_;
    QVector<PickListEntry> party_bank_cash_;
    QVector<qint64> income_group_ids_;
    QVector<qint64> expense_group_ids_;

    QString current_type_;
    VoucherFormPosting* posting_ = nullptr;

    Parts ui_;
    QHash<QString, QPushButton*> type_btns_;
    QLabel* ai_fill_caption_ = nullptr;
    QFrame* smart_frame_ = nullptr;
    QWidget* field1_row_ = nullptr;
    QWidget* field2_row_ = nullptr;
    bool tds_offered_ = false;
    const char* bal_diff_colour_ = "success";
    QString bal_diff_look_; // empty until the first verdict
    QString tds_rule_text_;     // "u/s 194C @1%"
    double tds_already_taxed_ = 0.0;
};
