/*
 * Turns a dropped document into vouchers the user reviews and posts. A drop records the path and
 * guesses the document type; process() hands both to a worker, whose progress, error and result
 * come back through the job to the on_ handlers. A result is adjusted from the vendor memory, kept
 * in vouchers_ and shown by fill_review_table(). The table's rows stand for places in vouchers_,
 * and ticked_ runs parallel to it, so the two must change together. post_selected() walks the
 * table's order, posts the ticked records and rebuilds both lists without the posted ones.
 */
#include "ui/document_reader/document_reader_page.h"

#include "ai/document_parser.h"
#include "core/books/account_tree.h"
#include "core/books/vendor_memory.h"
#include "core/books/voucher_engine.h"
#include "core/books/voucher_validator.h"
#include "core/country/money_text.h"
#include "core/platform/ai_routing.h"
#include "core/platform/errors.h"
#include "core/reports/reports_engine.h"
#include "ui/kit/drop_zone.h"
#include "ui/document_reader/process_thread.h"
#include "ui/document_reader/reader_key.h"
#include "ui/kit/amount_edit.h"
#include "ui/kit/page_parts.h"
#include "ui/kit/record_table.h"
#include "ui/kit/slot_guard.h"
#include "ui/kit/table_utils.h"
#include "ui/kit/theme.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The name under which process() asks the AI routing whether a reading may run at all.
const QString kReaderFeature = QStringLiteral("document_recognition");

// One guess from a file name: if the name contains one of the words, the type combo jumps to
// `index`. That index is a position in DOC_TYPES(), so reordering the types there means
// renumbering the guesses here.
struct ReaderTypeGuess {
    QStringList words;
    int index;
    const char* suffix;
};

// The order decides, as on_file_dropped() stops at the first word found: "account_invoice.pdf"
// contains "account" from the first entry and is taken for a bank statement, although "invoice"
// stands in the second. Words match anywhere in the name and must be lower case, because the name
// is lowered before the comparison.
const QList<ReaderTypeGuess>& reader_type_guesses()
{
    static const QList<ReaderTypeGuess> guesses{
        {{"statement", "bank", "account", "hdfc", "axis", "sbi", "icici", "union", "kotak", "yes", "indusind", "pnb",
          "boi", "canara", "federal"},
         0,
         "  (detected: bank statement)"},
        {{"invoice", "bill", "purchase", "vendor"}, 2, "  (detected: purchase invoice)"},
        {{"zerodha", "broker", "contract", "trade", "pnl", "profit"}, 3, "  (detected: broker statement)"},
    };
    return guesses;
}

// The field as text, whichever JSON type the reading gave it: a reference delivered as the number
// 1042 becomes "1042". A missing key, null, boolean, array or object gives an empty string, so
// callers need no check of their own.
QString reader_text(const ai::ExtractedVoucher& v, const char* key)
{
    const QJsonValue value = v.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    return {};
}

// The field as a number, accepting numeric text too: " 0.85 " gives 0.85. A missing field or text
// that does not parse gives 0.0, which as a confidence leaves the row unticked and shaded as
// doubtful.
double reader_number(const ai::ExtractedVoucher& v, const char* key)
{
    const QJsonValue value = v.value(QLatin1String(key));
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

// The ledger's name without the mark for a ledger the books lack: "Office Rent (NEW)" becomes
// "Office Rent". Posting looks up this bare name, so a marked row can be posted once a ledger of
// that name exists.
QString reader_ledger_name(const QString& text)
{
    QString out = text;
    out.remove(QStringLiteral(" (NEW)"));
    return out.trimmed();
}

} // namespace

// Pairs of the key given to the worker and the label shown in the combo. The positions matter as
// well: reader_type_guesses() refers to 0, 2 and 3.
const QList<QPair<QString, QString>>& DocumentReaderPage::DOC_TYPES()
{
    static const QList<QPair<QString, QString>> types{
        {QStringLiteral("bank_statement"), QStringLiteral("Bank Statement")},
        {QStringLiteral("sales_invoice"), QStringLiteral("Sales Invoice / Bill")},
        {QStringLiteral("purchase_invoice"), QStringLiteral("Purchase Invoice / Bill")},
        {QStringLiteral("broker_statement"), QStringLiteral("Broker / Trading Statement")},
        {QStringLiteral("expense_receipt"), QStringLiteral("Expense Receipt")},
        {QStringLiteral("other"), QStringLiteral("Other Document")},
    };
    return types;
}

// The key is loaded first, but a problem reported with it can only be shown after build(), which
// creates the status label.
DocumentReaderPage::DocumentReaderPage(const ReportsEngine& engine, const AccountTree& tree, const Actor& actor,
                                       QWidget* parent)
    : QWidget(parent), engine_(engine), tree_(tree), actor_(actor)
{
    const reader_key::LoadedKey loaded = reader_key::load_key();
    api_key_ = loaded.key;
    build();
    if (!loaded.removal_error.isEmpty())
        ui_.status_label->setText(loaded.removal_error);
}

// Creates the widgets from top to bottom and wires them to the page's methods. Both action buttons
// start disabled: a dropped file enables processing, and a reading with at least one record
// enables posting for a user who may post.
void DocumentReaderPage::build()
{
    QVBoxLayout* root = page_parts::titled_column(
        this, QStringLiteral("AI Document Reader"),
        QString::fromUtf8("Drop bank statements, invoices, receipts \u2014 AI extracts transactions for your review"));

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    ui_.drop_zone = new DropZone(this);
    guarded_connect(ui_.drop_zone, &DropZone::file_dropped, this, [this](const QString& p) { on_file_dropped(p); });
    top->addWidget(ui_.drop_zone, 2);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setSpacing(10);
    card_layout->setContentsMargins(14, 12, 14, 12);
    card_layout->addWidget(widgets::make_label(QStringLiteral("Document Type")));
    ui_.doc_type_combo = new QComboBox(card);
    ui_.doc_type_combo->setFixedHeight(32);
    // Items are added in DOC_TYPES() order, so a guess's index selects the right one, and each
    // carries its key as item data for process() to read.
    for (const auto& [key, label] : DOC_TYPES())
        ui_.doc_type_combo->addItem(label, key);
    card_layout->addWidget(ui_.doc_type_combo);
    card_layout->addStretch();
    ui_.process_button = new QPushButton(QStringLiteral("Process Document"), card);
    ui_.process_button->setObjectName(QStringLiteral("btn_primary"));
    ui_.process_button->setFixedHeight(36);
    ui_.process_button->setEnabled(false);
    guarded_connect(ui_.process_button, &QPushButton::clicked, this, [this] { process(); });
    card_layout->addWidget(ui_.process_button);
    top->addWidget(card, 1);
    root->addLayout(top);

    ui_.progress_bar = new QProgressBar(this);
    // A range from 0 to 0 makes Qt show a busy bar without a percentage, as the length of a
    // reading is not known ahead.
    ui_.progress_bar->setRange(0, 0);
    ui_.progress_bar->setFixedHeight(4);
    ui_.progress_bar->setTextVisible(false);
    ui_.progress_bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:2px;}"
                                            "QProgressBar::chunk{background:%2;border-radius:2px;}")
                                 .arg(theme::at("bg_input"), theme::at("accent")));
    ui_.progress_bar->hide();
    root->addWidget(ui_.progress_bar);

    ui_.status_label = new QLabel(this);
    ui_.status_label->setTextFormat(Qt::PlainText);
    ui_.status_label->setStyleSheet(
        QStringLiteral("color:%1;font-size:11px;padding:2px 0px;").arg(theme::at("text_secondary")));
    root->addWidget(ui_.status_label);

    auto* heading = new QLabel(QStringLiteral("Review Transactions"), this);
    heading->setStyleSheet(QStringLiteral("font-size:13px;font-weight:bold;color:%1;padding-top:8px;")
                               .arg(theme::at("text_primary")));
    root->addWidget(heading);

    ui_.filter_edit = new QLineEdit(this);
    ui_.filter_edit->setPlaceholderText(QString::fromUtf8("\U0001F50D Filter by ledger / narration / amount\u2026"));
    ui_.filter_edit->setClearButtonEnabled(true);
    ui_.filter_edit->setFixedHeight(28);
    guarded_connect(ui_.filter_edit, &QLineEdit::textChanged, this, [this](const QString& t) { on_filter_changed(t); });
    root->addWidget(ui_.filter_edit);

    ui_.table = new record_table::RecordTable({QString::fromUtf8("\u2713"), "Date", "Type", "Dr Ledger", "Cr Ledger",
                                            "Amount", "Narration", "Reference", "Conf%"},
                                           this);
    ui_.table->setAlternatingRowColors(true);
    ui_.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.table->verticalHeader()->hide();
    ui_.table->setShowGrid(false);
    QHeaderView* header = ui_.table->horizontalHeader();
    // One entry per column of the table above, in the same order. Zero marks a column that
    // stretches, here the two ledgers and the narration; the others keep a fixed width. A new
    // column needs an entry here and a higher loop bound.
    const int widths[9] = {30, 95, 90, 0, 0, 110, 0, 100, 60};
    for (int c = 0; c < 9; ++c) {
        if (widths[c] > 0) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            ui_.table->setColumnWidth(c, widths[c]);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    root->addWidget(ui_.table, 1);

    auto* footer = new QHBoxLayout();
    auto* all = new QPushButton(QStringLiteral("Select All"), this);
    all->setFixedHeight(32);
    guarded_connect(all, &QPushButton::clicked, this, [this] { select_all(true); });
    auto* none = new QPushButton(QStringLiteral("Deselect All"), this);
    none->setFixedHeight(32);
    guarded_connect(none, &QPushButton::clicked, this, [this] { select_all(false); });
    footer->addWidget(all);
    footer->addWidget(none);
    footer->addStretch();
    const QString small = QStringLiteral("color:%1;font-size:11px;").arg(theme::at("text_secondary"));
    ui_.total_label = new QLabel(this);
    ui_.total_label->setStyleSheet(small);
    ui_.count_label = new QLabel(this);
    ui_.count_label->setStyleSheet(small);
    footer->addWidget(ui_.total_label);
    footer->addWidget(ui_.count_label);
    ui_.post_button = new QPushButton(QStringLiteral("Post Selected Vouchers"), this);
    ui_.post_button->setObjectName(QStringLiteral("btn_primary"));
    ui_.post_button->setFixedHeight(36);
    ui_.post_button->setMinimumWidth(180);
    ui_.post_button->setEnabled(false);
    // The button also stays off while there is nothing to post, so the tooltip is set only where
    // the permission is the reason.
    if (!actor_.can(QStringLiteral("edit_accounts")))
        ui_.post_button->setToolTip(QStringLiteral("You do not have permission to post vouchers."));
    guarded_connect(ui_.post_button, &QPushButton::clicked, this, [this] { post_selected(); });
    footer->addWidget(ui_.post_button);
    root->addLayout(footer);
}

// Asked when a reading arrives, to enable the button, and again at the start of post_selected(),
// so posting does not rest on the button's state alone.
bool DocumentReaderPage::can_post() const { return actor_.can(QStringLiteral("edit_accounts")); }

// Only notes the path and preselects a type, which the user may still change; the document itself
// is not read until process(). Processing is enabled here even while an earlier reading runs,
// which is how a second run can come to replace the first.
void DocumentReaderPage::on_file_dropped(const QString& path)
{
    current_file_ = path;
    const QString name = QFileInfo(path).fileName();
    ui_.drop_zone->main_label()->setText(QString::fromUtf8("\U0001F4C4  ") + name);
    ui_.process_button->setEnabled(true);
    const QString lower = name.toLower();
    for (const ReaderTypeGuess& g : reader_type_guesses()) {
        for (const QString& w : g.words) {
            if (lower.contains(w)) {
                ui_.doc_type_combo->setCurrentIndex(g.index);
                ui_.status_label->setText(QStringLiteral("Ready: ") + name + QLatin1String(g.suffix));
                return;
            }
        }
    }
    ui_.status_label->setText(QStringLiteral("Ready to process: ") + name);
}

// The key takes effect in memory before it is stored, so when storing fails the page still holds
// the new key and the user is warned that it was not saved.
void DocumentReaderPage::save_api_key(const QString& key)
{
    api_key_ = key;
    try {
        reader_key::save_key(key);
    } catch (const UserError& e) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Key not saved"), e.message(), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// Explains why the reader is locked and offers the way to the settings. Cancel and closing the box
// both end here without leaving the page.
void DocumentReaderPage::show_locked_prompt()
{
    QMessageBox box(this);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Anthropic key needed"));
    box.setText(QString::fromUtf8(
        "The AI Document Reader needs your own Anthropic API key.\n\n"
        "The reader processes whole documents, so it runs on your own Anthropic account. "
        "Add your key in Settings \u2192 AI / Anthropic Key, then come back here."));
    QPushButton* open = box.addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != open)
        return;
    QWidget* top = window();
    // The window is reached by method name, so the page needs no knowledge of its class. The
    // lookup needs the exact signature in the window's meta-object; where it is absent, or the
    // page is itself the top window, nothing happens.
    if (top && top != this && top->metaObject()->indexOfMethod("navigate_to_settings()") >= 0)
        QMetaObject::invokeMethod(top, "navigate_to_settings");
}

// Starts one reading of the current file. The lock is checked before anything on the page changes,
// so a locked feature leaves the rows under review as they were.
void DocumentReaderPage::process()
{
    if (current_file_.isEmpty())
        return;
    if (routing().resolve(kReaderFeature) == QLatin1String(ROUTE_LOCKED)) {
        show_locked_prompt();
        return;
    }
    QStringList ledger_names;
    // The ledger names go along with the document, but the run does not depend on them: if the
    // tree cannot be read, a partly filled list is dropped and the reading starts with none. The
    // company name below is treated alike.
    try {
        for (const LedgerRecord& l : tree_.get_all_ledgers())
            ledger_names << l.name;
    } catch (...) {
        ledger_names.clear();
    }
    QString company_name;
    try {
        const QVariant name = engine_.get_company().value(QStringLiteral("name"));
        company_name = name.isNull() ? QString() : name.toString();
    } catch (...) {
        company_name.clear();
    }

    ui_.progress_bar->show();
    ui_.process_button->setEnabled(false);
    ui_.status_label->setText(QString::fromUtf8("Processing\u2026"));
    // vouchers_ keeps the previous reading until on_finished() replaces it, so posting is switched
    // off together with the emptied table. Otherwise the old records could be posted while no
    // longer visible. After an error the button stays off.
    ui_.table->clear();
    ui_.post_button->setEnabled(false);

    // Only the latest run speaks: the one it replaces is cancelled, so its
    // progress, result and error never reach the page.
    if (job_)
        job_.cancel();
    auto* worker = new ProcessThread(current_file_, ui_.doc_type_combo->currentData().toString(), QString(),
                                     ledger_names, company_name);
    job_ = JobRunner::of(this)->place(worker, QStringLiteral("the document reading"), &ProcessThread::run,
                                      &ProcessThread::over);
    // The token and the three deliveries are set up before start(), so the worker cannot report
    // anything before its handlers are in place.
    worker->set_cancel_token(job_.token());
    JobRunner::deliver(job_, worker, &ProcessThread::progress, this, [this](const QString& m) { on_progress(m); });
    JobRunner::deliver(job_, worker, &ProcessThread::error, this, [this](const QString& m) { on_error(m); });
    JobRunner::deliver(job_, worker, &ProcessThread::finished, this,
                       [this](const QList<ai::ExtractedVoucher>& v, const ai::ExtractionResult& r) {
                           on_finished(v, r);
                       });
    job_.start();
}

void DocumentReaderPage::on_progress(const QString& msg) { ui_.status_label->setText(msg); }

// Processing is enabled again before the box opens, so the same file can be tried once more. The
// message is shown as plain text, since it may contain characters that Qt would otherwise read as
// markup.
void DocumentReaderPage::on_error(const QString& msg)
{
    ui_.progress_bar->hide();
    ui_.process_button->setEnabled(true);
    ui_.status_label->setText(QStringLiteral("Error: ") + msg);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Processing Error"), msg, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Takes over a reading: first the ledgers remembered for each known party replace the ones read,
// then the table is filled. The order matters, because ticks, colours and totals are computed from
// the adjusted records.
void DocumentReaderPage::on_finished(const QList<ai::ExtractedVoucher>& vouchers, const ai::ExtractionResult& result)
{
    ui_.progress_bar->hide();
    ui_.process_button->setEnabled(true);
    vouchers_ = vouchers;
    try {
        for (ai::ExtractedVoucher& v : vouchers_) {
            const QString party = reader_text(v, "party").trimmed();
            if (party.isEmpty())
                continue;
            const auto mapping = vendor_memory::recall(engine_.db(), engine_.company_id(), party);
            if (!mapping)
                continue;
            v.insert(QStringLiteral("dr_ledger"), mapping->dr_ledger);
            v.insert(QStringLiteral("cr_ledger"), mapping->cr_ledger);
            // A mapping without a type leaves the type that was read, while both ledgers are
            // replaced in any case.
            if (!mapping->voucher_type.isEmpty())
                v.insert(QStringLiteral("voucher_type"), mapping->voucher_type);
            // A remembered party lifts the confidence to at least 0.9: a record read at 0.55
            // becomes 0.9 and so arrives ticked and unshaded, while one at 0.95 keeps its value.
            v.insert(QStringLiteral("confidence"), std::max(0.9, reader_number(v, "confidence")));
        }
    } catch (...) {
        // The memory only helps; the records stay as far as it got.
    }
    // process() has already emptied the table and disabled posting, so only the message is left to
    // set.
    if (vouchers_.isEmpty()) {
        ui_.status_label->setText(QStringLiteral("No transactions found. Try a different document type."));
        return;
    }
    fill_review_table(vouchers_);
    ui_.status_label->setText(QStringLiteral("Found %1 transaction(s). Review and post selected.  %2")
                         .arg(vouchers_.size())
                         .arg(result.cost_summary()));
    ui_.post_button->setEnabled(can_post());
}

// Shows the records and resets ticked_ from their confidence, so ticks the user has made are lost
// on each call; a caller that wants to keep them must put them back afterwards, as post_selected()
// does. The totals cover all records, ticked or not.
void DocumentReaderPage::fill_review_table(const QList<ai::ExtractedVoucher>& vouchers)
{
    using record_table::Look;
    // The rows are the vouchers' places in the list; the ticks are kept by
    // place, most of them on from a confident reading.
    QVector<int> places(vouchers.size());
    ticked_.resize(vouchers.size());
    double payments = 0.0;
    double receipts = 0.0;
    for (int r = 0; r < vouchers.size(); ++r) {
        places[r] = r;
        const ai::ExtractedVoucher& v = vouchers.at(r);
        ticked_[r] = reader_number(v, "confidence") >= 0.7;
        const QString type = reader_text(v, "voucher_type");
        const double amount = reader_number(v, "amount");
        // Three types count as payments and each other type, journals included, as receipts. The
        // net is shown without a sign: payments of 500 and receipts of 800 give 300.
        if (type == QLatin1String("PAYMENT") || type == QLatin1String("PURCHASE") ||
            type == QLatin1String("DEBIT_NOTE"))
            payments += amount;
        else
            receipts += amount;
    }
    // The list is captured by value, so the table's callbacks read their own snapshot and stay
    // valid when vouchers_ is replaced later. The copy is cheap, as QList shares its data until
    // one side changes it.
    const auto at = [vouchers](int i) -> const ai::ExtractedVoucher& { return vouchers.at(i); };
    const auto text = [at](const char* key) { return [at, key](int i) { return reader_text(at(i), key); }; };
    // A doubtful reading shades its whole row.
    const auto row_look = [at](int i) {
        const double conf = reader_number(at(i), "confidence");
        Look look;
        if (conf < 0.6)
            look.background = theme::at("danger_dim");
        else if (conf < 0.8)
            look.background = QStringLiteral("#2A1A00");
        return look;
    };
    const QString warning = theme::at("warning");
    const auto new_ledger = [at, warning](const char* key) {
        return [at, warning, key](int i) {
            return Look{reader_text(at(i), key).contains(QStringLiteral("(NEW)")) ? warning : QString()};
        };
    };
    const auto type_look = [at](int i) {
        const QString type = reader_text(at(i), "voucher_type");
        return Look{theme::VOUCHER_COLOURS.get(type, theme::at("text_secondary")), {}, true};
    };
    // These limits differ from those for the tick (0.7) and the row's shade (0.6 and 0.8). A
    // confidence of 0.75 gives a ticked row with the milder shade and a warning colour here; 0.65
    // has the same shade but is unticked and shown in the danger colour.
    const auto conf_look = [at](int i) {
        const double conf = reader_number(at(i), "confidence");
        return Look{conf < 0.7 ? theme::at("danger") : (conf < 0.9 ? theme::at("warning") : theme::at("success"))};
    };
    // Amount and confidence give a number beside their display text. The narration is cut to 60
    // characters for display only; posting reads the full text from vouchers_. The ticks are read
    // live from ticked_, unlike the other cells, and both callbacks check the bounds because that
    // list can change apart from the rows.
    ui_.table->show_rows(
        record_table::RowsOf<int>(places)
            .tick([this](int i) { return i < ticked_.size() && ticked_[i]; },
                  [this](int i, bool on) {
                      if (i < ticked_.size())
                          ticked_[i] = on;
                      update_count();
                  })
            .text(text("date"))
            .text(text("voucher_type"), type_look)
            .text(text("dr_ledger"), new_ledger("dr_ledger"))
            .text(text("cr_ledger"), new_ledger("cr_ledger"))
            .number([at](int i) { return reader_number(at(i), "amount"); },
                    [at](int i) { return fmt_money(reader_number(at(i), "amount")); })
            .text([at](int i) { return reader_text(at(i), "narration").left(60); })
            .text(text("reference"))
            .number([at](int i) { return reader_number(at(i), "confidence"); },
                    [at](int i) { return QStringLiteral("%1%").arg(std::lround(reader_number(at(i), "confidence") * 100)); },
                    conf_look)
            .row_look(row_look)
            .key([](int i) { return i; }));
    table_utils::make_sortable(ui_.table);
    // The filter box keeps its text across readings, so it is applied to the new rows at once;
    // otherwise they would all show beside a filled filter box.
    if (!ui_.filter_edit->text().isEmpty())
        on_filter_changed(ui_.filter_edit->text());
    update_count();
    ui_.total_label->setText(QStringLiteral("Payments: %1  |  Receipts: %2  |  Net: %3")
                              .arg(fmt_money(payments), fmt_money(receipts), fmt_money(std::abs(payments - receipts))));
}

void DocumentReaderPage::on_filter_changed(const QString& text) { table_utils::apply_text_filter(ui_.table, text); }

void DocumentReaderPage::update_count()
{
    // Rows the filter hides count too.
    const int ticked = int(std::count(ticked_.cbegin(), ticked_.cend(), true));
    ui_.count_label->setText(QStringLiteral("%1 of %2 selected").arg(ticked).arg(ui_.table->records()->source_count()));
}

// Sets the ticks of all records, including those the filter hides. It writes to ticked_ directly
// and so bypasses the table's tick callback, which is why the repaint and the count are requested
// here.
void DocumentReaderPage::select_all(bool checked)
{
    ticked_.fill(checked);
    ui_.table->records()->cells_changed();
    update_count();
}

// The place in vouchers_ and ticked_ behind a row of the table, which differs from the row's
// number once the table is sorted or filtered.
int DocumentReaderPage::voucher_index_of_row(int row) const { return ui_.table->records()->source_row(row); }

// Posts the ticked records one by one, each on its own: a row that fails is noted and skipped, and
// those posted before it stay posted. Afterwards the posted records leave the review.
void DocumentReaderPage::post_selected()
{
    if (!can_post()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Not allowed"),
                        QStringLiteral("You do not have permission to post vouchers."), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // Read afresh at each posting, so a ledger created since the reading is found.
    QHash<QString, qint64> ledger_ids;
    for (const LedgerRecord& l : tree_.get_all_ledgers())
        ledger_ids.insert(l.name, l.id);
    VoucherEngine engine(engine_.db(), engine_.company_id(), actor_);
    int posted = 0;
    int skipped = 0;
    QStringList issues;
    // Places of the posted records. They are removed only after the loop, since taking one out
    // earlier would shift the places that the table and ticked_ still refer to.
    QSet<int> gone;
    // In the table's order, the rows the filter hides included.
    const record_table::RecordTableModel* held = ui_.table->records();
    for (int row = 0; row < held->source_count(); ++row) {
        const int index = held->sorted_source_row(row);
        if (index < 0 || index >= vouchers_.size() || index >= ticked_.size() || !ticked_[index])
            continue;
        const ai::ExtractedVoucher& v = vouchers_.at(index);
        // Issues are numbered by the table's sorted order, counting unticked and hidden rows: if
        // sorting puts the record at place 4 first, its message says "Row 1".
        const int n = row + 1;
        QString type = reader_text(v, "voucher_type");
        // Only a missing type becomes a journal here. A type that is present but not handled below
        // keeps its name for the vendor memory, though it is posted through the journal branch.
        if (!v.contains(QStringLiteral("voucher_type")))
            type = QStringLiteral("JOURNAL");
        const QString dr_name = reader_ledger_name(reader_text(v, "dr_ledger"));
        const QString cr_name = reader_ledger_name(reader_text(v, "cr_ledger"));
        // Both ledgers must exist already, by exact name; posting creates none, so a row still
        // marked as new is reported and stays for a later try.
        if (!ledger_ids.contains(dr_name) || !ledger_ids.contains(cr_name)) {
            issues << QString::fromUtf8("Row %1: ledger not found \u2014 '%2' / '%3'").arg(n).arg(dr_name, cr_name);
            ++skipped;
            continue;
        }
        const qint64 dr_id = ledger_ids.value(dr_name);
        const qint64 cr_id = ledger_ids.value(cr_name);
        try {
            const double amount = reader_number(v, "amount");
            const QString date = reader_text(v, "date");
            const QString narration = reader_text(v, "narration");
            const QString reference = reader_text(v, "reference");
            VoucherDraft draft;
            // The payment builder is given the debit ledger first, the receipt and contra builders
            // the credit ledger first, so the argument orders must not be aligned.
            if (type == QLatin1String("PAYMENT")) {
                draft = engine.build_payment(date, dr_id, cr_id, amount, narration, reference);
            } else if (type == QLatin1String("RECEIPT")) {
                draft = engine.build_receipt(date, cr_id, dr_id, amount, narration, reference);
            } else if (type == QLatin1String("CONTRA")) {
                draft = engine.build_contra(date, cr_id, dr_id, amount, narration);
            } else {
                // Whatever is not a payment, receipt or contra, a purchase for example, is posted
                // as a two-line journal. The same amount goes on both sides, so it balances: 500
                // debited to one ledger and 500 credited to the other.
                draft.voucher_type = QStringLiteral("JOURNAL");
                draft.voucher_date = date;
                draft.narration = narration;
                draft.reference = reference;
                VoucherLine debit;
                debit.ledger_id = dr_id;
                debit.dr_amount = amount;
                VoucherLine credit;
                credit.ledger_id = cr_id;
                credit.cr_amount = amount;
                draft.lines = {debit, credit};
            }
            // The extraction's confidence is not kept with the voucher.
            draft.source = voucher_source::AI_DOC;
            // A supplier bill the books hold already is asked about, row by row.
            if (!page_parts::post_asking_same_bill(this, draft,
                                                   [&engine](const VoucherDraft& d) { return engine.post(d); })) {
                issues << QStringLiteral("Row %1: kept out, its bill is in the books already").arg(n);
                ++skipped;
                continue;
            }
            // From here the voucher is in the books, so the row counts as posted whatever happens
            // next.
            ++posted;
            gone.insert(index);
            const QString party = reader_text(v, "party").trimmed();
            if (!party.isEmpty()) {
                // A failure to remember the party is swallowed here. If it reached the outer
                // handlers, a posted row would be counted as skipped too.
                try {
                    // Stores the type as it was read and the names without the new-ledger mark,
                    // ready for on_finished() to apply to the party's next document.
                    vendor_memory::remember(engine_.db(), engine_.company_id(), party,
                                            {.voucher_type = type, .dr_ledger = dr_name, .cr_ledger = cr_name});
                } catch (...) {
                }
            }
        } catch (const VoucherValidationError& e) {
            issues << QStringLiteral("Row %1: %2").arg(n).arg(e.errors().join(QStringLiteral("; ")));
            ++skipped;
        } catch (const std::exception& e) {
            issues << QStringLiteral("Row %1: %2").arg(n).arg(QString::fromUtf8(e.what()));
            ++skipped;
        }
    }

    QString summary = QStringLiteral("Posted: %1 voucher(s)\nSkipped: %2 voucher(s)").arg(posted).arg(skipped);
    // Only the first ten issues are listed, to keep the box readable; the skipped count above
    // still covers them all.
    if (!issues.isEmpty())
        summary += QStringLiteral("\n\nIssues:\n") + issues.mid(0, 10).join(QLatin1Char('\n'));

    // With nothing posted the review is left exactly as it was, so the user can correct the cause
    // and try again.
    if (posted == 0) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Nothing Posted"), summary, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Done"), summary, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();

    // Only what was posted leaves the review: skipped and unticked rows stay
    // with their ticks, and each row's link follows its record.
    QList<ai::ExtractedVoucher> kept;
    QVector<bool> kept_ticks;
    // Records and ticks are copied in step, so each kept record has its tick at the same new
    // place.
    for (int i = 0; i < vouchers_.size(); ++i) {
        if (gone.contains(i))
            continue;
        kept << vouchers_.at(i);
        kept_ticks << (i < ticked_.size() && ticked_[i]);
    }
    vouchers_ = kept;
    fill_review_table(vouchers_);
    // This must follow fill_review_table(), which sets ticks from the confidence: a record at 0.95
    // that the user had unticked would otherwise come back ticked. The cells and the count are
    // then refreshed, as both still show the reset ticks.
    ticked_ = kept_ticks;
    ui_.table->records()->cells_changed();
    update_count();
    // The permission was checked on entry, so only the remaining records decide here.
    ui_.post_button->setEnabled(!vouchers_.isEmpty());
    ui_.status_label->setText(QStringLiteral("Posted %1 voucher(s) to ledger.").arg(posted));
}
