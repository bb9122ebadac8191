/*
 * Builds the voucher entry page and keeps its fields, tax, TDS and balance strip in step with the
 * chosen voucher type. select_type is the hub: it sets current_type_, shows the rows the type
 * needs, has replace_fields make new ledger fields and then renews the TDS offer, any create
 * prefill and the permissions. Changes to a party or amount run through suggest_tds into
 * update_balance, which picks the smart or the journal strip. Saving, editing and allocations are
 * handed to posting_, and document reading to ai_fill_; both reach back through callbacks, so they
 * must exist before the first select_type.
 */
#include "ui/vouchers/voucher_form.h"

#include "core/books/tax_rates.h"

#include "core/country/money_text.h"
#include "core/platform/config.h"
#include "core/country/country.h"
#include "core/platform/date_format.h"
#include "core/platform/money.h"
#include "core/platform/user_prefs.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/calculator.h"
#include "ui/kit/filtered_ledger_search_edit.h"
#include "ui/kit/ledger_search_edit.h"
#include "ui/kit/reload_on_change.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/navigator.h"
#include "ui/kit/smart_date_edit.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_follow.h"
#include "ui/vouchers/voucher_form_ai_fill.h"
#include "ui/vouchers/voucher_form_posting.h"
#include "ui/vouchers/voucher_form_text.h"
#include "ui/vouchers/voucher_journal_grid.h"
#include "ui/vouchers/voucher_line_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Reads the theme in force at the moment of the call. Style lambdas therefore call it inside their
// body; a colour fetched outside and captured would stay the old one after a theme switch.
QString th(const char* key) { return theme::at(QString::fromLatin1(key)); }

// Decides whether the tax row shows and whether the chosen rate counts at all, so a type added
// here also changes the totals.
bool is_taxed(const QString& t)
{
    return t == voucher_type::SALES || t == voucher_type::PURCHASE || t == voucher_type::DEBIT_NOTE
           || t == voucher_type::CREDIT_NOTE;
}

// These two types offer the multi-party dialog and the bill allocation.
bool is_settlement(const QString& t) { return t == voucher_type::PAYMENT || t == voucher_type::RECEIPT; }

using tax_rates::rate_text;

// A set gives land() its exact, case-sensitive lookup; ledgers of equal name collapse into one
// entry.
QSet<QString> names_of(const QVector<PickListEntry>& list)
{
    QSet<QString> out;
    for (const PickListEntry& e : list)
        out.insert(e.name);
    return out;
}

} // namespace

// The order of the steps matters: posting_ and the ledger lists come before build_ui, because
// build_ui ends by selecting a type, which resets allocations and fills the new fields from those
// lists. The session's tree is dereferenced here and must not be null; calculator and permission
// check may be absent.
VoucherEntryPage::VoucherEntryPage(const CompanySession& session, CalculatorWidget* calculator, PermissionCheck can,
                                   QWidget* parent)
    : VoucherFormPage(parent), engine_(session.engine), tree_(*session.tree), calculator_(calculator),
      can_(std::move(can)),
      choose_file_([](QWidget* w, const QString& title, const QString& filter) {
          // An empty path comes back when the user cancels the dialog.
          return QFileDialog::getOpenFileName(w, title, QString(), filter);
      })
{
    // The callbacks let the posting part act on the page without knowing its widgets. They capture
    // the page and look up ai_fill_ when run, which is why they can be set before build_ui has
    // made it.
    VoucherFormPosting::Form writing;
    writing.may_write = [this] { return allowed_to_write(); };
    writing.follow_permissions = [this] { apply_read_only(); };
    writing.update_balance = [this] { update_balance(); };
    writing.moved_on = [this] { ai_fill_->move_on(); };
    posting_ = new VoucherFormPosting(*this, engine_, tree_, std::move(writing));
    load_filtered_ledgers();
    build_ui();
    wire_shortcuts();
    apply_read_only();
    // A ledger made on another page, or with F2 in one field, is offered by
    // every field, also after a switch of voucher type.
    reload_while_visible(this, {RecordKind::Ledgers}, [this] { refresh(); });
}

// Deleting it in the destructor's body ends it while the page's members still exist. Its callbacks
// read current_type_, posting_ and the fields, so it must not outlive them.
VoucherEntryPage::~VoucherEntryPage()
{
    // A document still being read is not waited out, nor reported.
    delete ai_fill_;
}

void VoucherEntryPage::set_ai_fill_reader(AiFillReader reader) { ai_fill_->set_reader(std::move(reader)); }

void VoucherEntryPage::set_default_ai_fill_reader(AiFillReader reader)
{
    VoucherFormAiFill::set_default_reader(std::move(reader));
}

void VoucherEntryPage::ai_fill_from_document() { ai_fill_->start(); }

// ---------------------------------------------------------------------------
// Ledger lists

void VoucherEntryPage::load_filtered_ledgers()
{
    // A failing read leaves the lists it would renew as they were: the page
    // still works, with fewer ledgers offered. One read gives the five
    // ledger lists (a party list holds every flat).
    try {
        // The result is taken whole before any member changes, so a throw here leaves the five
        // lists untouched. If one of the group reads below throws instead, the new lists stay and
        // the group ids not yet read keep their old values.
        AccountTree::PickLists lists = tree_.get_pick_lists();
        income_ledgers_ = std::move(lists.income);
        expense_ledgers_ = std::move(lists.expense);
        party_ledgers_ = std::move(lists.party);
        bank_cash_ = std::move(lists.bank_cash);
        party_bank_cash_ = std::move(lists.party_bank_cash);
        income_group_ids_ = tree_.get_income_group_ids();
        expense_group_ids_ = tree_.get_expense_group_ids();
    } catch (...) {
    }
}

// Runs when ledgers change elsewhere. It swaps the lists under the existing fields instead of
// calling select_type, which would replace the fields and lose what the user has already picked.
void VoucherEntryPage::refresh()
{
    load_filtered_ledgers();
    // The fields keep their text and choice; only their lists are renewed.
    const auto reload = [this](LedgerEditorBase* field, int which) {
        // Plain fields offer every active ledger and can fetch that list themselves; filtered ones
        // must be handed theirs below.
        if (auto* plain = qobject_cast<LedgerSearchEdit*>(field)) {
            plain->reload_ledgers();
            return;
        }
        auto* filtered = qobject_cast<FilteredLedgerSearchEdit*>(field);
        if (!filtered)
            return;
        const QString t = current_type_;
        // This choice must agree with the one in replace_fields, or a field would change what it
        // offers after a refresh. For a purchase, field 1 gets the expense ledgers and field 2 the
        // parties, banks and cash. A type without a branch leaves the pointer null and the field
        // as it is.
        const QVector<PickListEntry>* list = nullptr;
        if (t == voucher_type::PAYMENT || t == voucher_type::RECEIPT)
            list = which == 1 ? &party_ledgers_ : &bank_cash_;
        else if (t == voucher_type::CONTRA)
            list = &bank_cash_;
        else if (t == voucher_type::SALES)
            list = which == 1 ? &income_ledgers_ : &party_bank_cash_;
        else if (t == voucher_type::PURCHASE)
            list = which == 1 ? &expense_ledgers_ : &party_bank_cash_;
        else if (t == voucher_type::DEBIT_NOTE)
            list = which == 1 ? &party_bank_cash_ : &expense_ledgers_;
        else if (t == voucher_type::CREDIT_NOTE)
            list = which == 1 ? &party_bank_cash_ : &income_ledgers_;
        // When there is no party, bank or cash ledger, replace_fields gives the party field of a
        // note every ledger. Loading the empty list here would take that fallback away, so the
        // field is left alone in that one case.
        if (list && !(list->isEmpty() && which == 1 && (t == voucher_type::DEBIT_NOTE || t == voucher_type::CREDIT_NOTE)))
            filtered->load_ledgers(*list);
    };
    try {
        reload(ui_.field1_ledger, 1);
        reload(ui_.field2_ledger, 2);
        for (VoucherLineRow* row : ui_.journal->rows())
            row->ledger_search()->reload_ledgers();
    } catch (...) {
        // The fields keep the lists they had.
    }
    // The permission is asked afresh at this point too, so a right granted or withdrawn meanwhile
    // shows after a refresh.
    apply_read_only();
}

// ---------------------------------------------------------------------------
// Building

void VoucherEntryPage::build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 0, 24, 24);
    root->setSpacing(0);

    // Header strip: title, key hints, subtitle.
    ui_.header_strip = new QWidget(this);
    auto* hv = new QVBoxLayout(ui_.header_strip);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(0);
    auto* title_row = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Post Voucher"), ui_.header_strip);
    title->setObjectName(QStringLiteral("page_title"));
    title_row->addWidget(title);
    title_row->addStretch();
    auto* hints = new QLabel(QStringLiteral("F2 = New ledger  |  Alt+C = Calculator  |  Ctrl+S = Post"), ui_.header_strip);
theme_follow::follow_theme(hints, [] { return QStringLiteral("color:%1; font-size:10px;").arg(th("text_dim")); });
    title_row->addWidget(hints);
    hv->addLayout(title_row);
    auto* subtitle = new QLabel(QStringLiteral("Select voucher type, fill details, post with Ctrl+S"), ui_.header_strip);
    subtitle->setObjectName(QStringLiteral("page_subtitle"));
    hv->addWidget(subtitle);
    root->addWidget(ui_.header_strip);

    // Banner of edit and create mode.
    ui_.edit_banner = new QFrame(this);
    // The style below selects QFrame#card, so the object name has to match for the banner to get
    // its colours.
    ui_.edit_banner->setObjectName(QStringLiteral("card"));
theme_follow::follow_theme(ui_.edit_banner, [] {
        return QStringLiteral("QFrame#card { background:%1; border:1px solid %2; }").arg(th("accent_dim"), th("accent"));
    });
    auto* bl = new QHBoxLayout(ui_.edit_banner);
    bl->setContentsMargins(14, 8, 14, 8);
    ui_.edit_banner_label = new QLabel(ui_.edit_banner);
    // Banner text is shown literally; by default a label guesses, and text that looks like markup
    // would be rendered as rich text.
    ui_.edit_banner_label->setTextFormat(Qt::PlainText);
theme_follow::follow_theme(ui_.edit_banner_label,
                                [] { return QStringLiteral("color:%1; font-weight:bold; font-size:12px;").arg(th("accent")); });
    bl->addWidget(ui_.edit_banner_label);
    bl->addStretch();
    ui_.delete_edit_button = new QPushButton(QStringLiteral("\U0001F5D1  Delete voucher"), ui_.edit_banner);
    ui_.delete_edit_button->setFixedHeight(28);
    ui_.delete_edit_button->setToolTip(QStringLiteral("Cancel this voucher (soft-delete, reversible via audit log)"));
theme_follow::follow_theme(ui_.delete_edit_button, [] {
        return QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; border-radius: 5px; "
                              "color: %1; padding: 0 12px; font-weight: bold; }\nQPushButton:hover { background: %2; }")
            .arg(th("danger"), theme::tint(th("danger"), QStringLiteral("22")));
    });
    connect(ui_.delete_edit_button, &QPushButton::clicked, this, &VoucherEntryPage::delete_from_edit);
    bl->addWidget(ui_.delete_edit_button);
    ui_.cancel_edit_button = new QPushButton(QStringLiteral("Cancel edit"), ui_.edit_banner);
    ui_.cancel_edit_button->setFixedHeight(28);
    connect(ui_.cancel_edit_button, &QPushButton::clicked, this, &VoucherEntryPage::cancel_edit);
    bl->addWidget(ui_.cancel_edit_button);
    ui_.edit_banner->hide();
    root->addWidget(ui_.edit_banner);

    // Type bar.
    ui_.type_frame = new QFrame(this);
    ui_.type_frame->setObjectName(QStringLiteral("card"));
    auto* tl = new QHBoxLayout(ui_.type_frame);
    tl->setContentsMargins(12, 10, 12, 10);
    tl->setSpacing(6);
    for (const voucher_form_text::TypeEntry& t : voucher_form_text::VOUCHER_TYPES()) {
        auto* btn = new QPushButton(t.icon + QStringLiteral("  ") + t.caption, ui_.type_frame);
        btn->setCheckable(true);
        btn->setFixedHeight(38);
        // The code is copied because the style function runs again on later theme changes, long
        // after the loop's reference is gone.
        const QString code_of_type = t.code;
        theme_follow::follow_theme(btn, [code_of_type] {
            const QString colour = theme::VOUCHER_COLOURS.get(code_of_type, th("accent"));
            return QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; border-radius: 6px; "
                                  "padding: 4px 12px; font-size: 14px; color: %2; min-height: 0; }\n"
                                  "QPushButton:hover { border-color: %3; color: %3; }\n"
                                  "QPushButton:checked { background: %4; border: 1px solid %3; color: %3; "
                                  "font-weight: bold; }")
                .arg(th("border"), th("text_secondary"), colour, theme::tint(colour, QStringLiteral("22")));
        });
        // The checked type is drawn bold, but its size hint is taken from the regular face: reserve
        // the bold caption's extra width so that a squeezed bar never clips it.
        btn->ensurePolished();
        QFont bold = btn->font();
        bold.setBold(true);
        // If the caption measures 90 pixels in regular and 97 in bold, 7 pixels are added to the
        // size hint. A bold face that happens to be narrower gives a negative difference, which
        // the qMax below turns into 0.
        const int bold_extra = QFontMetrics(bold).horizontalAdvance(btn->text()) -
                               QFontMetrics(btn->font()).horizontalAdvance(btn->text());
        btn->setMinimumWidth(btn->sizeHint().width() + qMax(0, bold_extra));
        const QString code = t.code;
        // The clicked signal comes from the user alone, whereas select_type calls setChecked on
        // these buttons; listening to toggled would make it call itself. A click on the type
        // already chosen unchecks its button, and select_type checks it again.
        connect(btn, &QPushButton::clicked, this, [this, code] { select_type(code); });
        tl->addWidget(btn);
        // select_type walks this map to keep exactly the button of the current type checked.
        type_btns_.insert(code, btn);
    }
    root->addWidget(ui_.type_frame);

    // Date, narration, reference.
    auto* meta = new QFrame(this);
    meta->setObjectName(QStringLiteral("card"));
    auto* ml = new QHBoxLayout(meta);
    ml->setContentsMargins(16, 12, 16, 12);
    ml->setSpacing(16);
    // Puts the caption on top and returns the column so that the caller adds the input beneath.
    // The stretches used below are 0, 3, 1 and 0: date and button keep their natural width, while
    // narration gets three quarters of the spare width and reference one quarter.
    const auto column = [ml](QLabel* label, int stretch) {
        auto* col = new QVBoxLayout();
        col->setSpacing(3);
        col->addWidget(label);
        ml->addLayout(col, stretch);
        return col;
    };
    QVBoxLayout* date_col = column(widgets::make_label(QStringLiteral("Voucher Date"), true), 0);
    auto* date_row = new QHBoxLayout();
    date_row->setContentsMargins(0, 0, 0, 0);
    date_row->setSpacing(2);
    const auto arrow_qss = [] {
        return QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; border-radius: 5px; "
                              "color: %2; padding: 0; font-size: 18px; font-weight: bold; min-width: 36px; "
                              "max-width: 36px; }\n"
                              "QPushButton:hover { background: %3; border-color: %4; color: %4; }\n"
                              "QPushButton:pressed { background: %5; }")
            .arg(th("border"), th("text_secondary"), th("bg_input"), th("accent"), th("accent_dim"));
    };
    const auto arrow = [&](const QString& text, const QString& tip, int days) {
        auto* b = new QPushButton(text, meta);
        b->setFixedSize(36, 34);
        b->setCursor(Qt::PointingHandCursor);
        // A tool beside the date (Alt+, and Alt+. do the same): Tab passes it by.
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(tip);
theme_follow::follow_theme(b, arrow_qss);
        // The day step is captured by value, since the click comes long after this lambda's
        // arguments have gone.
        connect(b, &QPushButton::clicked, this, [this, days] { nudge_date(days); });
        return b;
    };
    ui_.date_prev_button = arrow(QStringLiteral("\u2039"), QStringLiteral("Previous day  (Alt+,)"), -1);
    ui_.date_edit = new SmartDateEdit(date_format::local_today(), meta);
    ui_.date_edit->setFixedHeight(34);
    ui_.date_edit->setDisplayFormat(date_format::qt_format());
    ui_.date_next_button = arrow(QStringLiteral("\u203A"), QStringLiteral("Next day  (Alt+.)"), 1);
    date_row->addWidget(ui_.date_prev_button);
    date_row->addWidget(ui_.date_edit, 1);
    date_row->addWidget(ui_.date_next_button);
    date_col->addLayout(date_row);

    ui_.narration_edit = new QLineEdit(meta);
    ui_.narration_edit->setPlaceholderText(QStringLiteral("e.g. Rent for May 2025"));
    ui_.narration_edit->setFixedHeight(34);
    column(widgets::make_label(QStringLiteral("Narration")), 3)->addWidget(ui_.narration_edit);
    ui_.reference_edit = new QLineEdit(meta);
    ui_.reference_edit->setPlaceholderText(QStringLiteral("Optional"));
    ui_.reference_edit->setFixedHeight(34);
    column(widgets::make_label(QStringLiteral("Reference / Cheque No.")), 1)->addWidget(ui_.reference_edit);
    // A blank caption sets the button on the line of the fields.
    ui_.ai_fill_button = new QPushButton(QString::fromUtf8(voucher_ai_fill::IDLE_CAPTION), meta);
    ui_.ai_fill_button->setFixedHeight(34);
    ui_.ai_fill_button->setToolTip(QString::fromUtf8(voucher_ai_fill::TOOLTIP));
    // The fill gets functions, not values, because type, permission and date can change while a
    // document is being read; it asks for them again when it needs them.
    VoucherFormAiFill::Form fill_form;
    fill_form.type = [this] { return current_type_; };
    fill_form.may_write = [this] { return allowed_to_write(); };
    fill_form.read_only = [this] { return read_only(); };
    // True for a fresh voucher of the page's own: neither an existing voucher under edit nor one
    // being created on behalf of another page.
    fill_form.own_new_voucher = [this] { return !posting_->edit_voucher_id() && !posting_->in_create_mode(); };
    fill_form.choose_file = [this](QWidget* parent, const QString& title, const QString& filter) {
        return choose_file_(parent, title, filter);
    };
    fill_form.fill = [this](const QList<QJsonObject>& vouchers) { return fill_from(vouchers); };
    fill_form.date = [this] { return ui_.date_edit->date(); };
    // Must be made before the select_type call at the end of build_ui, which tells it to move on
    // when the type changes.
    ai_fill_ = new VoucherFormAiFill(this, ui_.ai_fill_button, tree_, engine_->db, engine_->company_id,
                                     std::move(fill_form));
    guarded_connect(ui_.ai_fill_button, &QPushButton::clicked, this, &VoucherEntryPage::ai_fill_from_document);
    // Kept as a member because select_type hides it together with the button; left visible, the
    // blank caption would still take up its place in the row.
    ai_fill_caption_ = widgets::make_label(QStringLiteral(" "));
    column(ai_fill_caption_, 0)->addWidget(ui_.ai_fill_button);
    root->addWidget(meta);

    ui_.stack = new QStackedWidget(this);
    // Added first, the smart page is index 0 and the journal grid index 1; select_type switches by
    // these numbers.
    ui_.stack->addWidget(build_smart_page());
    ui_.journal = new VoucherJournalGrid(tree_, calculator_, ui_.stack);
    // The journal strip is recomputed from the grid's own totals, whichever row changed.
    connect(ui_.journal, &VoucherJournalGrid::totals_changed, this, &VoucherEntryPage::update_balance_journal);
    ui_.stack->addWidget(ui_.journal);
    root->addWidget(ui_.stack, 1);

    // Balance strip and the buttons.
    auto* footer = new QHBoxLayout();
    footer->setSpacing(16);
    footer->addStretch();
    const auto bal_qss = [] { return QStringLiteral("font-size:11px; color:%1;").arg(th("text_secondary")); };
    ui_.bal_dr = new QLabel(QStringLiteral("Dr  ") + fmt_money(0), this);
    theme_follow::follow_theme(ui_.bal_dr, bal_qss);
    footer->addWidget(ui_.bal_dr);
    auto* bar = new QLabel(QStringLiteral("|"), this);
    theme_follow::follow_theme(bar, [] { return QStringLiteral("color:%1;").arg(th("text_dim")); });
    footer->addWidget(bar);
    ui_.bal_cr = new QLabel(QStringLiteral("Cr  ") + fmt_money(0), this);
    theme_follow::follow_theme(ui_.bal_cr, bal_qss);
    footer->addWidget(ui_.bal_cr);
    ui_.bal_diff = new QLabel(this);
    // Its colour and size follow what it says (set_bal_diff_look).
    theme_follow::follow_theme(ui_.bal_diff, [this] {
        return bal_diff_look_.isEmpty() ? QStringLiteral("font-size:11px; color:%1;").arg(th("text_secondary"))
                                        : QStringLiteral("color:%1; %2").arg(th(bal_diff_colour_), bal_diff_look_);
    });
    footer->addWidget(ui_.bal_diff);
    ui_.calc_button = new QPushButton(QStringLiteral("\U0001F9EE  Calc"), this);
    ui_.calc_button->setFixedSize(90, 36);
    ui_.calc_button->setToolTip(QStringLiteral("Open calculator (Alt+C / F9)"));
    connect(ui_.calc_button, &QPushButton::clicked, this, &VoucherEntryPage::show_calculator);
    footer->addWidget(ui_.calc_button);
    ui_.clear_button = new QPushButton(QStringLiteral("Clear"), this);
    ui_.clear_button->setFixedHeight(36);
    connect(ui_.clear_button, &QPushButton::clicked, this, &VoucherEntryPage::clear);
    footer->addWidget(ui_.clear_button);
    ui_.post_button = new QPushButton(QStringLiteral("Post Voucher  (Ctrl+S)"), this);
    ui_.post_button->setObjectName(QStringLiteral("btn_primary"));
    ui_.post_button->setFixedHeight(36);
    ui_.post_button->setMinimumWidth(180);
    connect(ui_.post_button, &QPushButton::clicked, this, &VoucherEntryPage::post);
    footer->addWidget(ui_.post_button);
    root->addLayout(footer);

    // The ledger fields are watched as they are made (replace_fields).
    const QList<QWidget*> fields{ui_.date_edit->line_edit(), ui_.narration_edit, ui_.reference_edit, ui_.amount_edit,
                                 ui_.gst_combo, ui_.tds_check, ui_.tds_amount_edit};
    // The post button ends the focus chain but is not watched, so Enter on it is not turned into a
    // Tab.
    for (QWidget* field : fields)
        field->installEventFilter(this);

    select_type(voucher_type::PAYMENT);
}

// The one list behind both the tab order and focus_first_field. It is built on each call, since
// replace_fields swaps the ledger fields and a stored copy would point at deleted widgets. Hidden
// and disabled widgets are included; Tab passes them by and focus_first_field tests for them.
QList<QWidget*> VoucherEntryPage::focus_chain() const
{
    return {ui_.date_edit->line_edit(), ui_.narration_edit, ui_.reference_edit, ui_.field1_ledger->search(),
            ui_.field2_ledger->search(), ui_.amount_edit, ui_.gst_combo, ui_.tds_check, ui_.tds_amount_edit,
            ui_.post_button};
}

// Links neighbours pair by pair. It must run again after a type switch, because newly made ledger
// fields start at the end of the window's tab order.
void VoucherEntryPage::order_focus()
{
    const QList<QWidget*> chain = focus_chain();
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

// Makes Enter move on to the next field. It applies to the widgets the page installed itself on:
// the fixed fields in build_ui and the ledger search boxes in replace_fields.
bool VoucherEntryPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad modifier is masked out so that the numeric pad's Enter counts as well. Enter
        // with Ctrl, Shift or Alt goes through untouched, which leaves Ctrl+Return to its
        // shortcut.
        if (enter && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // As a Tab would: the field left finishes its editing (a typed
            // date is read) and the next one in the chain takes the focus.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            // The made-up Tab passes through this filter too, but as it is not Enter it falls to
            // the base class and cannot loop. Returning true afterwards swallows the original
            // Enter, so the field does not act on it a second time.
            QCoreApplication::sendEvent(watched, &tab);
            return true;
        }
    }
    return VoucherFormPage::eventFilter(watched, event);
}

// Makes the rows for every non-journal type at once; select_type and suggest_tds later show or
// hide them. It runs before the footer exists, so nothing in here may trigger a balance update,
// which writes to the footer's labels.
QWidget* VoucherEntryPage::build_smart_page()
{
    auto* page = new QWidget(this);
    auto* smart_layout = new QVBoxLayout(page);
    smart_layout->setContentsMargins(0, 0, 0, 0);
    smart_layout->setSpacing(8);

    smart_frame_ = new QFrame(page);
    smart_frame_->setObjectName(QStringLiteral("card"));
    smart_frame_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* card = new QVBoxLayout(smart_frame_);
    card->setSpacing(0);
    card->setContentsMargins(22, 22, 22, 22);

    // The field captions are filled boxes: both colours follow the theme.
    const auto caption_qss = [] {
        return QStringLiteral("color:%1; font-size:12px; font-weight:bold; background:%2; border-radius:7px; "
                              "padding:0 10px;")
            .arg(th("text_primary"), th("bg_input"));
    };
    const auto caption = [&](const QString& text, bool wrap) {
        auto* l = new QLabel(text, smart_frame_);
        l->setFixedSize(160, 34);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setWordWrap(wrap);
theme_follow::follow_theme(l, caption_qss);
        return l;
    };
    // Callers pass either a single widget or a layout of several, with null for the other. The
    // ledger fields go in as single widgets, directly in the row's QHBoxLayout, because
    // replace_fields takes them out of that layout and puts new ones in.
    const auto make_row = [this](QLabel* label, QWidget* input, QHBoxLayout* input_layout, int min_height) {
        auto* row = new QWidget(smart_frame_);
        row->setMinimumHeight(min_height);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* hl = new QHBoxLayout(row);
        hl->setContentsMargins(0, 9, 0, 9);
        hl->setSpacing(14);
        hl->addWidget(label, 0);
        if (input_layout)
            hl->addLayout(input_layout, 1);
        else
            hl->addWidget(input, 1);
        return row;
    };

    ui_.field1_label = caption(QStringLiteral("Account"), true);
    // Stand-ins until the voucher type puts its own fields here: no list read.
    ui_.field1_ledger = new FilteredLedgerSearchEdit(tree_, calculator_, QVector<LedgerRecord>(), {},
                                                     QStringLiteral("Search account..."));
    field1_row_ = make_row(ui_.field1_label, ui_.field1_ledger, nullptr, 54);
    card->addWidget(field1_row_);
    ui_.field2_label = caption(QStringLiteral("Account"), true);
    ui_.field2_ledger = new FilteredLedgerSearchEdit(tree_, calculator_, QVector<LedgerRecord>(), {},
                                                     QStringLiteral("Search account..."));
    field2_row_ = make_row(ui_.field2_label, ui_.field2_ledger, nullptr, 54);
    card->addWidget(field2_row_);

    ui_.amount_label = caption(QStringLiteral("Amount (%1)").arg(voucher_form_text::currency_caption()), false);
    ui_.amount_edit = new AmountEdit(smart_frame_);
    ui_.amount_edit->setMinimumWidth(160);
    // Goes to suggest_tds and not straight to the strip, as the deduction depends on the amount;
    // suggest_tds ends by updating the strip.
    connect(ui_.amount_edit, &QDoubleSpinBox::valueChanged, this, &VoucherEntryPage::suggest_tds);
    // Tells the calculator which amount field it works with as the focus arrives; without a
    // calculator there is nothing to connect.
    if (calculator_)
        connect(ui_.amount_edit, &AmountEdit::focused, calculator_, &CalculatorWidget::connect_to);
    auto* amount_box = new QHBoxLayout();
    amount_box->setContentsMargins(0, 0, 0, 0);
    amount_box->addWidget(ui_.amount_edit);
    amount_box->addStretch();
    card->addWidget(make_row(ui_.amount_label, nullptr, amount_box, 54));

    ui_.gst_label = caption(QStringLiteral("GST"), false);
    ui_.gst_combo = new QComboBox(smart_frame_);
    ui_.gst_combo->setFixedSize(96, 36);
    {
        const tax_rates::Offer offer = tax_rates::offered(tree_);
        // The rate travels as item data beside its label, and tax_rate_in_force reads it from
        // there, so labels can be reworded freely. Filling and preselecting happen before the
        // signal is connected, since update_balance_smart needs footer labels that do not exist
        // yet.
        for (const tax_rates::Choice& c : offer.choices)
            ui_.gst_combo->addItem(c.label, c.rate);
        ui_.gst_combo->setCurrentIndex(offer.chosen);
    }
    try {
        // Only the caption depends on this; the rates offered come from the tree above.
        if (country::active_profile().tax_system == QLatin1String(country::TAX_US_SALES_TAX))
            ui_.gst_label->setText(QStringLiteral("Sales Tax"));
    } catch (...) {
        // The India caption stays.
    }
    connect(ui_.gst_combo, &QComboBox::currentIndexChanged, this, &VoucherEntryPage::update_balance_smart);
    ui_.gst_amount_value = new QLabel(QStringLiteral("Tax ") + fmt_money(0), smart_frame_);
    ui_.gst_amount_value->setMinimumHeight(36);
theme_follow::follow_theme(ui_.gst_amount_value, [] {
        return QStringLiteral("color:%1; font-size:12px; font-weight:bold; padding:0 6px;").arg(th("text_secondary"));
    });
    auto* arrow = new QLabel(QStringLiteral("\u2192  Total"), smart_frame_);
theme_follow::follow_theme(arrow, [] { return QStringLiteral("color:%1; font-size:11px; padding:0 4px;").arg(th("text_dim")); });
    ui_.total_amount_value = new QLabel(fmt_money(0), smart_frame_);
    ui_.total_amount_value->setMinimumHeight(46);
    ui_.total_amount_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
theme_follow::follow_theme(ui_.total_amount_value, [] {
        return QStringLiteral("color:%1; font-size:18px; font-weight:bold; background:%2; border:1.5px solid %1; "
                              "border-radius:8px; padding:8px 16px;")
            .arg(th("accent"), th("accent_dim"));
    });
    auto* hint = new QLabel(QStringLiteral("\u2190 post this"), smart_frame_);
theme_follow::follow_theme(hint, [] {
        return QStringLiteral("color:%1; font-size:10px; font-style:italic;").arg(th("text_secondary"));
    });
    // A row's inputs side by side, each with its stretch.
    const auto strip = [](std::initializer_list<std::pair<QWidget*, int>> parts) {
        auto* box = new QHBoxLayout();
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(10);
        for (const auto& [w, stretch] : parts)
            box->addWidget(w, stretch);
        return box;
    };
    // The total has the one non-zero stretch, so it takes the spare width of the row while the
    // other parts keep their size.
    QHBoxLayout* tax_box =
        strip({{ui_.gst_combo, 0}, {ui_.gst_amount_value, 0}, {arrow, 0}, {ui_.total_amount_value, 1}, {hint, 0}});
    ui_.gst_combined_row = make_row(ui_.gst_label, nullptr, tax_box, 64);
    card->addWidget(ui_.gst_combined_row);

    // TDS on a payment is never taken unseen: the line shows the deduction
    // before posting, and the user may change or drop it.
    ui_.tds_check = new QCheckBox(QStringLiteral("Deduct TDS"), smart_frame_);
    ui_.tds_amount_edit = new AmountEdit(smart_frame_);
    ui_.tds_amount_edit->setMinimumWidth(140);
    ui_.tds_note = new QLabel(smart_frame_);
    ui_.tds_note->setTextFormat(Qt::PlainText);
theme_follow::follow_theme(ui_.tds_note, [] { return QStringLiteral("color:%1; font-size:11px;").arg(th("text_secondary")); });
    ui_.tds_row = make_row(caption(QStringLiteral("TDS"), false), nullptr,
                        strip({{ui_.tds_check, 0}, {ui_.tds_amount_edit, 0}, {ui_.tds_note, 1}}), 54);
    // Hidden until suggest_tds finds a deduction for the chosen party and amount.
    ui_.tds_row->hide();
    card->addWidget(ui_.tds_row);
    // The user's own changes to the TDS line update the strip only. Sent to suggest_tds they would
    // be overwritten at once by the suggested values.
    connect(ui_.tds_check, &QCheckBox::toggled, this, &VoucherEntryPage::update_balance_smart);
    connect(ui_.tds_amount_edit, &QDoubleSpinBox::valueChanged, this, &VoucherEntryPage::update_balance_smart);

    const auto action_qss = [] {
        return QStringLiteral("QPushButton { color:%1; font-size:12px; font-weight:bold; background:%2; "
                              "border:1.5px dashed %1; border-radius:8px; padding:8px; }\n"
                              "QPushButton:hover { border-style: solid; background:%3; }")
            .arg(th("accent"), th("accent_dim"), theme::tint(th("accent"), QStringLiteral("22")));
    };
    ui_.multi_party_button = new QPushButton(QStringLiteral("+  Multi-party voucher  (one bank entry, several parties)"),
                                       smart_frame_);
    ui_.multi_party_button->setMinimumHeight(40);
    ui_.multi_party_button->setCursor(Qt::PointingHandCursor);
    ui_.multi_party_button->setToolTip(
        QStringLiteral("Open multi-party voucher: one bank entry, several parties.\nUse when a single bank transaction "
                       "settles many parties at once (e.g. a payment gateway settlement covering N customers)."));
theme_follow::follow_theme(ui_.multi_party_button, action_qss);
    connect(ui_.multi_party_button, &QPushButton::clicked, this, &VoucherEntryPage::open_multi_party_dialog);
    card->addWidget(ui_.multi_party_button);
    ui_.alloc_button = new QPushButton(QStringLiteral("\U0001F9FE  Allocate to bills\u2026  (Against Reference)"),
                                 smart_frame_);
    ui_.alloc_button->setMinimumHeight(40);
    ui_.alloc_button->setCursor(Qt::PointingHandCursor);
    ui_.alloc_button->setToolTip(QStringLiteral("Settle this receipt/payment against the party's specific open invoices "
                                          "(bill-by-bill). Anything not allocated posts on-account."));
theme_follow::follow_theme(ui_.alloc_button, action_qss);
    connect(ui_.alloc_button, &QPushButton::clicked, this, &VoucherEntryPage::open_alloc_dialog);
    ui_.alloc_button->hide();
    card->addWidget(ui_.alloc_button);

    smart_layout->addWidget(smart_frame_);
    // Takes up the spare height below, so the card stays at the top when rows are hidden.
    smart_layout->addStretch();
    return page;
}

// The shortcuts act while the focus is in this page or one of its children, so they do not answer
// for other pages in the same window. They call the same methods as the buttons, and thus pass the
// same checks.
void VoucherEntryPage::wire_shortcuts()
{
    // Alt+C belongs to the window, which asks show_own_calculator first.
    const auto bind = [this](const QKeySequence& keys, std::function<void()> fn) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(fn));
    };
    bind(QKeySequence(QStringLiteral("Ctrl+S")), [this] { post(); });
    bind(QKeySequence(QStringLiteral("Ctrl+Return")), [this] { add_journal_row(); });
    bind(QKeySequence(QStringLiteral("Ctrl+K")), [this] { show_calculator(); });
    bind(QKeySequence(QStringLiteral("F9")), [this] { show_calculator(); });
    bind(QKeySequence(QStringLiteral("Alt+,")), [this] { nudge_date(-1); });
    bind(QKeySequence(QStringLiteral("Alt+.")), [this] { nudge_date(1); });
}

// ---------------------------------------------------------------------------
// Type switch

void VoucherEntryPage::select_type(const QString& vtype)
{
    // A document read for one type is not filled into another.
    if (vtype != current_type_)
        ai_fill_->move_on();
    // Set after the comparison above but before the calls below, since replace_fields, suggest_tds
    // and the prefill take the type from here and not from the argument. The whole method also
    // runs when the type is unchanged: the ledger fields are made anew, while amount, narration
    // and date stay.
    current_type_ = vtype;
    for (auto it = type_btns_.cbegin(); it != type_btns_.cend(); ++it)
        it.value()->setChecked(it.key() == vtype);
    const bool journal = vtype == voucher_type::JOURNAL;
    const bool taxed = is_taxed(vtype);
    ui_.stack->setCurrentIndex(journal ? 1 : 0);
    // The combo keeps its choice while hidden, and tax_rate_in_force ignores it for untaxed types;
    // going from sales to payment and back thus restores the rate.
    ui_.gst_combined_row->setVisible(taxed);
    const QString unit = voucher_form_text::currency_caption();
    ui_.amount_label->setText(taxed ? QStringLiteral("Base Amount (%1)").arg(unit) : QStringLiteral("Amount (%1)").arg(unit));
    // A multi-party post would bypass the create hand-over, so create mode has none.
    ui_.multi_party_button->setVisible(is_settlement(vtype) && !in_create_mode());
    ui_.ai_fill_button->setVisible(voucher_ai_fill::offered_for(vtype));
    ai_fill_caption_->setVisible(voucher_ai_fill::offered_for(vtype));
    // The allocation needs a settlement type and the bill-wise preference, which counts as on when
    // it was never set.
    ui_.alloc_button->setVisible(is_settlement(vtype) && prefs().get(QStringLiteral("bill_wise_enabled"), true).toBool());
    // The party fields are about to be replaced, so allocations picked for the earlier party must
    // not be carried over to the next post.
    posting_->reset_allocations();
    replace_fields();
    smart_frame_->adjustSize();
    // Two rows are the least a journal entry needs, a debit and a credit. Rows are added only to
    // an empty grid, so lines typed earlier survive a detour through another type.
    if (journal && ui_.journal->rows().isEmpty()) {
        ui_.journal->add_row();
        ui_.journal->add_row();
    }
    // Run again because the party fields are new: a deduction offered for the former party is
    // withdrawn here.
    suggest_tds();
    // The prefill has to follow replace_fields, or its ledgers would be put in fields that are
    // then thrown away.
    posting_->apply_create_prefill();
    // New fields know nothing of the permission yet, so this comes after everything that can make
    // one.
    apply_read_only();
}

// Describes both ledger fields of the type as a Spec, builds them, swaps them into their rows and
// wires them up again. The lists are those of the last load_filtered_ledgers, and refresh must
// choose the same ones for later renewals.
void VoucherEntryPage::replace_fields()
{
    const QString t = current_type_;
    // Members left out of the braces below take their defaults: an empty group means F2 lets the
    // dialog choose, and a null list means the field is not limited to one of the page's lists.
    struct Spec {
        QString caption;
        const QVector<PickListEntry>* list = nullptr; // none: every active ledger
        QVector<qint64> groups;
        QString placeholder;
        QString new_group; // where F2 opens the new ledger; empty: the dialog's choice
    };
    Spec f1, f2;
    const QString party = QStringLiteral("Search party...");
    const QString bank = QStringLiteral("Cash or Bank...");
    // F2 in a party field makes a party of the side the voucher deals with;
    // in a cash-or-bank field, a bank account.
    const QString debtors = QStringLiteral("Sundry Debtors");
    const QString creditors = QStringLiteral("Sundry Creditors");
    const QString banks = QStringLiteral("Bank Accounts");
    // A debit note debits the party and credits the purchase return; a credit
    // note debits the sales return and credits the party. The party stands in
    // field 1, where a create prefill puts it.
    const QVector<PickListEntry>* notes_party = party_bank_cash_.isEmpty() ? nullptr : &party_bank_cash_;
    // The party must stand in the field that party_field_for_type names for the type, as tax and
    // TDS read it from there: field 1 for settlements and notes, field 2 for sales and purchases.
    if (t == voucher_type::PAYMENT) {
        f1 = {QStringLiteral("Paid to (Party)"), &party_ledgers_, {}, party, creditors};
        f2 = {QStringLiteral("Paid from"), &bank_cash_, {}, bank, banks};
    } else if (t == voucher_type::RECEIPT) {
        f1 = {QStringLiteral("Received from"), &party_ledgers_, {}, party, debtors};
        f2 = {QStringLiteral("Deposited to"), &bank_cash_, {}, bank, banks};
    } else if (t == voucher_type::CONTRA) {
        f1 = {QStringLiteral("From Account"), &bank_cash_, {}, bank, banks};
        f2 = {QStringLiteral("To Account"), &bank_cash_, {}, bank, banks};
    } else if (t == voucher_type::SALES) {
        f1 = {QStringLiteral("Source of Income"), &income_ledgers_, income_group_ids_,
              QStringLiteral("Search income account...")};
        f2 = {QStringLiteral("Billed to / Received by"), &party_bank_cash_, {},
              QStringLiteral("Customer, Cash or Bank..."), debtors};
    } else if (t == voucher_type::PURCHASE) {
        f1 = {QStringLiteral("Expense Account"), &expense_ledgers_, expense_group_ids_,
              QStringLiteral("Search expense account...")};
        f2 = {QStringLiteral("Paid via / Payable to"), &party_bank_cash_, {}, QStringLiteral("Cash, Bank or Party..."),
              creditors};
    } else if (t == voucher_type::DEBIT_NOTE) {
        f1 = {QStringLiteral("Dr \u2014 Supplier / Party"), notes_party, {}, QStringLiteral("Supplier, Cash or Bank..."),
              creditors};
        f2 = {QStringLiteral("Cr \u2014 Purchase Return"), &expense_ledgers_, expense_group_ids_,
              QStringLiteral("Search purchase/expense account...")};
    } else if (t == voucher_type::CREDIT_NOTE) {
        f1 = {QStringLiteral("Cr \u2014 Customer / Party"), notes_party, {}, QStringLiteral("Customer, Cash or Bank..."),
              debtors};
        f2 = {QStringLiteral("Dr \u2014 Sales Return"), &income_ledgers_, income_group_ids_,
              QStringLiteral("Search sales/income account...")};
    }
    // True for a journal and for any type without a branch above. The journal does not show these
    // fields, yet they are still made, because code such as focus_chain and clear uses both
    // pointers without a null check.
    const bool plain = !(t == voucher_type::PAYMENT || t == voucher_type::RECEIPT || t == voucher_type::CONTRA
                         || t == voucher_type::SALES || t == voucher_type::PURCHASE || t == voucher_type::DEBIT_NOTE
                         || t == voucher_type::CREDIT_NOTE);
    if (plain) {
        f1 = {config::get_dr_label(true) + QStringLiteral(" Account"), nullptr, {}, QStringLiteral("Search account...")};
        f2 = {config::get_cr_label(true) + QStringLiteral(" Account"), nullptr, {}, QStringLiteral("Search account...")};
    }

    const auto make = [&](const Spec& s) -> LedgerEditorBase* {
        LedgerEditorBase* field = nullptr;
        // The plain test comes first because a plain Spec also has a null list; the last branch is
        // thus left to the notes.
        if (plain)
            field = new LedgerSearchEdit(tree_, calculator_, s.placeholder);
        else if (s.list)
            field = new FilteredLedgerSearchEdit(tree_, calculator_, *s.list, s.groups, s.placeholder);
        else // the note types offer every ledger when no party, bank or cash exists
            field = new FilteredLedgerSearchEdit(tree_, calculator_, tree_.get_all_ledgers(), s.groups, s.placeholder);
        field->set_new_ledger_group(s.new_group);
        return field;
    };
    // The field parameter is a reference to the pointer in ui_, so the rest of the page sees the
    // new widget at once. The cast relies on make_row having given the row a QHBoxLayout.
    const auto swap = [](QWidget* row, LedgerEditorBase*& field, LedgerEditorBase* fresh) {
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        if (field) {
            layout->removeWidget(field);
            field->hide();
            // Deferred deletion lets a signal or key event of the old field that led here finish
            // first. Until then the field is hidden and out of the layout, so it does not show
            // beside its successor.
            field->deleteLater();
        }
        field = fresh;
        layout->addWidget(fresh, 1);
    };
    ui_.field1_label->setText(f1.caption);
    ui_.field2_label->setText(f2.caption);
    swap(field1_row_, ui_.field1_ledger, make(f1));
    swap(field2_row_, ui_.field2_ledger, make(f2));
    // The party decides CGST + SGST or IGST, and whether TDS is offered.
    for (LedgerEditorBase* field : {ui_.field1_ledger, ui_.field2_ledger}) {
        // Both signals are needed: one reports a ledger picked from the list, the other typing,
        // which can alter the choice without a new pick. Either way suggest_tds asks selected_id
        // again and then updates the tax total.
        connect(field, &LedgerEditorBase::ledger_selected, this, &VoucherEntryPage::suggest_tds);
        connect(field->search(), &QLineEdit::textChanged, this, &VoucherEntryPage::suggest_tds);
        // The filter list in build_ui holds just the fixed fields, so each new search box has to
        // be watched from here for Enter to move on.
        field->search()->installEventFilter(this);
    }
    order_focus();
}

// Applies a changed debit and credit wording. The row toggles are relabelled in place; selecting
// the current type again rebuilds the plain field captions and rewrites the strip, with the side
// effect that the smart page's ledger fields are made anew.
void VoucherEntryPage::apply_label_style()
{
    for (VoucherLineRow* row : ui_.journal->rows())
        row->refresh_toggle_labels();
    select_type(current_type_);
}

// Returns the number of the field that holds the party, or 0 where there is none, as for a contra
// or a journal. It has to follow the order in which replace_fields lays out the fields.
int VoucherEntryPage::party_field_for_type(const QString& vtype)
{
    if (vtype == voucher_type::SALES || vtype == voucher_type::PURCHASE)
        return 2;
    if (vtype == voucher_type::PAYMENT || vtype == voucher_type::RECEIPT || vtype == voucher_type::DEBIT_NOTE
        || vtype == voucher_type::CREDIT_NOTE)
        return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Balance strip

double VoucherEntryPage::tax_rate_in_force() const
{
    // The rate chosen in the combo counts for taxed types alone; a rate left over from a sales
    // voucher gives 0 on a payment.
    return is_taxed(current_type_) ? ui_.gst_combo->currentData().toDouble() : 0.0;
}

// Gives the tax on a base amount for the current type, rate and party. It may throw when the
// party's details cannot be read, and update_balance_smart catches that.
double VoucherEntryPage::tax_in_force(double amount) const
{
    const double rate = tax_rate_in_force();
    // Without a rate the party is not looked up at all, which keeps untaxed types clear of any
    // fault in the party's data.
    if (rate == 0.0)
        return 0.0;
    const int field = party_field_for_type(current_type_);
    LedgerEditorBase* party_field = field == 1 ? ui_.field1_ledger : field == 2 ? ui_.field2_ledger : nullptr;
    // With no party chosen yet, id 0 is passed on, so a total can be shown before the form is
    // complete.
    const std::optional<qint64> party = party_field ? party_field->selected_id() : std::nullopt;
    // A credit note reverses a sale and so belongs to the sales side; a debit note goes with
    // purchases.
    const bool sales_side = current_type_ == voucher_type::SALES || current_type_ == voucher_type::CREDIT_NOTE;
    // The posting core's own tax lines, so the total shown is the total posted.
    double tax = 0.0;
    // A tax line carries its amount on the debit or the credit side, so adding both sides gives
    // the amount whichever it is. Two lines of 90 and one line of 180 both come to 180.
    for (const VoucherLine& l : engine_->gst.tax_shares(amount, rate, party.value_or(0), sales_side))
        tax += l.dr_amount + l.cr_amount;
    return round2(tax);
}

double VoucherEntryPage::tds_in_force() const
{
    // The offer is tested too, so the amount counts only while the line is shown to the user and
    // ticked.
    return tds_offered_ && ui_.tds_check->isChecked() ? ui_.tds_amount_edit->value() : 0.0;
}

// Works out afresh whether TDS applies, fills the TDS line and updates the strip. It runs on each
// change of amount, party or type, so an amount the user typed into the line is replaced by the
// suggestion once one of those changes.
void VoucherEntryPage::suggest_tds()
{
    std::optional<TdsDeduction> d;
    const double amount = ui_.amount_edit->value();
    // Only a payment can have a deduction; for other types the party stays empty, no rule is
    // looked up and the line is hidden below.
    const std::optional<qint64> party =
        current_type_ == voucher_type::PAYMENT && ui_.field1_ledger ? ui_.field1_ledger->selected_id() : std::nullopt;
    // Compared in cents, so an amount that comes to zero cents asks for no deduction.
    if (party && to_cents(amount) > 0) {
        try {
            d = engine_->tds.deduction_on_payment(*party, amount);
        } catch (const std::exception&) {
            // Unreadable books offer no line; the post names the fault.
        }
    }
    // Offered means that a rule was found, even if it yields nothing to deduct this time.
    // tds_in_force and the strip rely on this flag and not on the visibility of the row.
    tds_offered_ = d.has_value();
    tds_rule_text_ = d ? QStringLiteral("u/s %1 @%2%").arg(d->section, rate_text(d->rate)) : QString();
    tds_already_taxed_ = d ? d->already_taxed : 0.0;
    {
        const QSignalBlocker check_block(ui_.tds_check);
        // Both widgets report to update_balance_smart. Unblocked, the first change would redraw
        // the strip from a new tick and an old amount; blocked, the single update at the end sees
        // both new values.
        const QSignalBlocker amount_block(ui_.tds_amount_edit);
        // A rule with a zero amount shows the line unticked, so that the user still sees it and
        // can tick it and enter an amount.
        ui_.tds_check->setChecked(d && to_cents(d->tds_amount) > 0);
        ui_.tds_amount_edit->setValue(d ? d->tds_amount : 0.0);
    }
    ui_.tds_row->setVisible(tds_offered_);
    update_balance();
}

// Signals that do not depend on the type come through here, so that the hidden page's figures do
// not overwrite the strip of the visible one.
void VoucherEntryPage::update_balance()
{
    if (current_type_ == voucher_type::JOURNAL)
        update_balance_journal();
    else
        update_balance_smart();
}

// Shows tax, total and both sides for the smart page. One amount is booked on each side, so debit
// and credit are the same figure by construction and no difference has to be computed.
void VoucherEntryPage::update_balance_smart()
{
    const double amount = ui_.amount_edit->value();
    double tax = 0.0;
    try {
        tax = tax_in_force(amount);
    } catch (const std::exception&) {
        // An unreadable party state leaves the strip at no tax; the post
        // itself reports the fault.
    }
    // A base of 1000.00 with tax of 180.00 shows 1180.00 as the total and on both sides of the
    // strip.
    const double total = round2(amount + tax);
    if (ui_.gst_amount_value) {
        ui_.gst_amount_value->setText(QStringLiteral("Tax ") + fmt_money(tax));
        ui_.total_amount_value->setText(fmt_money(total));
    }
    ui_.bal_dr->setText(config::get_dr_label(true) + QStringLiteral("  ") + fmt_money(total));
    ui_.bal_cr->setText(config::get_cr_label(true) + QStringLiteral("  ") + fmt_money(total));
    // At zero there is nothing to confirm, so the tick is left out.
    ui_.bal_diff->setText(to_cents(total) > 0 ? QStringLiteral("\u2713 Balanced") : QString());
    set_bal_diff_look("success", QStringLiteral("font-size:11px;"));
    if (tds_offered_) {
        // TDS changes what the bank pays, not the voucher's total: on 50000 with 5000 deducted,
        // both sides still show 50000 and the note says that the bank pays 45000.
        const double tds = tds_in_force();
        // Unticking disables the amount but keeps its value, so ticking again brings the same
        // deduction back.
        ui_.tds_amount_edit->setEnabled(ui_.tds_check->isChecked());
        QStringList note;
        note << (ui_.tds_check->isChecked() ? tds_rule_text_ : QStringLiteral("Not deducted"));
        note << QStringLiteral("bank pays ") + fmt_money(round2(amount - tds));
        if (to_cents(tds_already_taxed_) > 0)
            note << fmt_money(tds_already_taxed_) + QStringLiteral(" settles bills whose TDS is booked");
        ui_.tds_note->setText(note.join(QStringLiteral("  \u00B7  ")));
    }
}

// Here the two sides are typed independently and can differ, so the strip compares the grid's
// totals.
void VoucherEntryPage::update_balance_journal()
{
    const double dr = ui_.journal->debit_total();
    const double cr = ui_.journal->credit_total();
    // Rounding removes binary residue: 0.1 + 0.2 against 0.3 leaves a tiny fraction that would
    // otherwise be carried into the comparison and the text. An empty grid has a difference of 0
    // and reads as balanced.
    const double diff = round2(dr - cr);
    ui_.bal_dr->setText(config::get_dr_label(true) + QStringLiteral("  ") + fmt_money(round2(dr)));
    ui_.bal_cr->setText(config::get_cr_label(true) + QStringLiteral("  ") + fmt_money(round2(cr)));
    if (to_cents(diff) == 0) {
        ui_.bal_diff->setText(QStringLiteral("Balanced \u2713"));
        set_bal_diff_look("success", QStringLiteral("font-size:12px; font-weight:bold;"));
    } else {
        // A plus sign marks too much debit: 500 against 450 shows a difference of +50, which a
        // further credit would close.
        ui_.bal_diff->setText(QStringLiteral("Diff ") + (diff > 0 ? QStringLiteral("+") : QString())
                           + fmt_money(diff));
        set_bal_diff_look("danger", QStringLiteral("font-size:12px; font-weight:bold;"));
    }
}

// The colour key and font part are stored before they are applied, because the theme handler set
// up in build_ui rebuilds the style from them. Setting the style sheet alone would hold just until
// the next theme switch.
void VoucherEntryPage::set_bal_diff_look(const char* colour_key, const QString& look)
{
    bal_diff_colour_ = colour_key;
    bal_diff_look_ = look;
    ui_.bal_diff->setStyleSheet(QStringLiteral("color:%1; %2").arg(th(bal_diff_colour_), bal_diff_look_));
}

const QVector<VoucherLineRow*>& VoucherEntryPage::journal_rows() const { return ui_.journal->rows(); }

// ---------------------------------------------------------------------------
// Date, calculator, rows

QString VoucherEntryPage::get_date_str() const { return ui_.date_edit->date().toString(QStringLiteral("yyyy-MM-dd")); }

void VoucherEntryPage::nudge_date(int days)
{
    // The shortcuts still arrive when the date is locked, and setDate works on a disabled widget,
    // so the lock has to be tested here. Stepping back from 1 March 2025 gives 28 February.
    if (!ui_.date_edit->isEnabled())
        return;
    ui_.date_edit->setDate(ui_.date_edit->date().addDays(days));
}

void VoucherEntryPage::show_calculator()
{
    if (!calculator_)
        return;
    // The place is taken in screen coordinates, 270 pixels left of and 360 above the post button's
    // corner, so the calculator follows the window when it has been moved. The raise below brings
    // forward one that is already open behind it.
    const QPoint at = ui_.post_button->mapToGlobal(ui_.post_button->rect().topLeft());
    calculator_->move(at.x() - 270, at.y() - 360);
    calculator_->show();
    calculator_->raise();
}

// The result tells the window whether the page dealt with the key; false means that the page has
// no calculator.
bool VoucherEntryPage::show_own_calculator()
{
    if (!calculator_)
        return false;
    show_calculator();
    return true;
}

void VoucherEntryPage::add_journal_row()
{
    // A locked voucher takes no further lines, and Ctrl+Return reaches this method without passing
    // any disabled button.
    if (posting_->locked())
        return;
    ui_.journal->add_row();
    // The new row starts without the restriction, so a user without the right must have it applied
    // again.
    if (read_only())
        apply_read_only();
}

// ---------------------------------------------------------------------------
// Permission

bool VoucherEntryPage::read_only() const
{
    // Without a permission check the page is writable. The answer is asked for on each call and
    // not stored, so a change of rights takes effect at the next action.
    return can_ && !can_(QString::fromLatin1(permissions::EDIT_ACCOUNTS));
}

// The gate before a write, handed to posting_ and ai_fill_ as a callback. It tells the user why
// nothing happens, so callers can simply stop on false; use read_only where no message is wanted.
bool VoucherEntryPage::allowed_to_write()
{
    if (!read_only())
        return true;
    QMessageBox::warning(this, QStringLiteral("Not allowed"),
                         QStringLiteral("You do not have permission to change the accounts."));
    return false;
}

// Brings the buttons and the ledger fields in line with the permission. The input fields
// themselves stay usable; what is withheld is posting, filling, allocating, deleting and editing
// ledgers. Call it after making a field or a journal row, as those start without the setting.
void VoucherEntryPage::apply_read_only()
{
    const bool ro = read_only();
    ui_.post_button->setEnabled(!ro);
    ui_.multi_party_button->setEnabled(!ro);
    // This button has a second reason to be off: a reading under way. Without that test, a refresh
    // in the meantime would enable it and allow a second start.
    ui_.ai_fill_button->setEnabled(!ro && !ai_fill_->running());
    ui_.alloc_button->setEnabled(!ro);
    ui_.delete_edit_button->setEnabled(!ro);
    for (LedgerEditorBase* f : {ui_.field1_ledger, ui_.field2_ledger}) {
        if (f)
            f->set_can_edit_ledgers(!ro);
    }
    for (VoucherLineRow* row : ui_.journal->rows())
        row->ledger_search()->set_can_edit_ledgers(!ro);
}

// ---------------------------------------------------------------------------
// AI fill

QString VoucherEntryPage::fill_from(const QList<QJsonObject>& vouchers)
{
    // The caller must pass at least one voucher, as the first is taken without a test. Just sales
    // and purchases offer the fill, so anything but a sale means the expense ledgers, in line with
    // field 1 of replace_fields.
    const QSet<QString> accounts =
        names_of(current_type_ == voucher_type::SALES ? income_ledgers_ : expense_ledgers_);
    const voucher_ai_fill::Landing l = voucher_ai_fill::land(vouchers.first(), accounts, names_of(party_bank_cash_));
    // A name the field does not offer shows as text; the user picks or makes it.
    if (!l.field1.isEmpty())
        ui_.field1_ledger->set_ledger(l.field1);
    // Naming the parties sets off suggest_tds through the field's signals; the final update below
    // covers the case where no field changed.
    if (!l.field2.isEmpty())
        ui_.field2_ledger->set_ledger(l.field2);
    if (l.date.isValid())
        ui_.date_edit->setDate(l.date);
    if (!l.narration.isEmpty())
        ui_.narration_edit->setText(l.narration);
    if (!l.reference.isEmpty())
        ui_.reference_edit->setText(l.reference);
    // The document's total includes the tax; the form takes the base. A
    // total the field cannot hold is refused, never clamped to its maximum.
    const double base = tax_rates::base_from_total(l.total, tax_rate_in_force());
    // At 18% GST a document total of 1180 gives a base of 1000, which goes into the field, and the
    // strip adds the tax back to 1180. The rate is the one selected in the combo at this moment,
    // not one read from the document.
    const QString refused = voucher_ai_fill::amount_refusal(l.total, base, ui_.amount_edit->maximum());
    // A total of zero means that the document gave no usable amount, and what the user had typed
    // is kept.
    if (refused.isEmpty() && to_cents(l.total) > 0)
        ui_.amount_edit->setValue(base);
    update_balance_smart();
    // An empty sentence means that no amount was refused. The other fields have been filled by
    // then in either case, so a refusal concerns the amount alone.
    return refused;
}

// ---------------------------------------------------------------------------
// Writing: the voucher the form works on

bool VoucherEntryPage::load_voucher_for_edit(qint64 voucher_id) { return posting_->load_for_edit(voucher_id); }

// Visibility depends on the page's parents as well, so call this once the page is shown; on a
// hidden page no field qualifies and the focus stays where it was.
void VoucherEntryPage::focus_first_field()
{
    // A locked date (bank-reconciled) passes the focus on to the narration.
    for (QWidget* field : focus_chain())
        if (field->isVisible() && field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// The prefill stays with posting_ and is not used up here: select_type applies it again after each
// change of fields, for as long as create mode lasts.
void VoucherEntryPage::prefill_for_create(const VoucherPrefill& prefill, PostCallback on_post_callback,
                                          const QString& banner_text, PostFn post)
{
    posting_->prefill_for_create(prefill, std::move(on_post_callback), banner_text, std::move(post));
}

// This and the methods below pass straight on to posting_, which holds the edit, create and
// allocation state. The page keeps no copy of it, so ask posting_ for the present state and do not
// cache the answers.
void VoucherEntryPage::post() { posting_->post(); }

void VoucherEntryPage::cancel_edit() { posting_->cancel_edit(); }

void VoucherEntryPage::delete_from_edit() { posting_->delete_from_edit(); }

void VoucherEntryPage::open_alloc_dialog() { posting_->open_alloc_dialog(); }

void VoucherEntryPage::open_multi_party_dialog() { posting_->open_multi_party_dialog(); }

bool VoucherEntryPage::in_create_mode() const { return posting_->in_create_mode(); }

std::optional<qint64> VoucherEntryPage::edit_voucher_id() const { return posting_->edit_voucher_id(); }

const QString& VoucherEntryPage::edit_voucher_number() const { return posting_->edit_voucher_number(); }

bool VoucherEntryPage::locked() const { return posting_->locked(); }

const QVector<Allocation>& VoucherEntryPage::pending_allocations() const { return posting_->pending_allocations(); }

std::optional<std::pair<qint64, double>> VoucherEntryPage::alloc_for() const { return posting_->alloc_for(); }

// Empties the entry but keeps the voucher type and the tax rate, ready for another voucher of the
// same kind.
void VoucherEntryPage::clear()
{
    ui_.narration_edit->clear();
    ui_.reference_edit->clear();
    ui_.amount_edit->setValue(0.0);
    // Allocations belong to the party and amount being wiped and must not reach the next voucher.
    posting_->reset_allocations();
    try {
        ui_.field1_ledger->clear();
        ui_.field2_ledger->clear();
    } catch (...) {
    }
    // With any setting other than "today" the date stays, which suits entering a run of vouchers
    // for one past day.
    if (prefs().get(QStringLiteral("default_voucher_date"), QStringLiteral("today")).toString()
        == QLatin1String("today"))
        ui_.date_edit->setDate(date_format::local_today());
    ui_.journal->clear_rows();
    // Other types leave the grid empty; select_type adds the two starting rows when the user turns
    // to the journal.
    if (current_type_ == voucher_type::JOURNAL) {
        ui_.journal->add_row();
        ui_.journal->add_row();
    }
    // The rows just added need the permission applied, as in add_journal_row.
    apply_read_only();
    // Called outright because an amount that was already zero sends no change signal, and the
    // strip could otherwise keep old figures.
    update_balance();
}
