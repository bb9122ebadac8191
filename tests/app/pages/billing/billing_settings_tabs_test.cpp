// The Billing page's settings tabs: the schedule, the late-fee rule, the
// per-flat rates, the named templates with their dialog, and the run history
// — their saves, refusals and audit entries.
#include "core/country/money_text.h"
#include "tests/app/pages/billing_page_support.h"

#include "app/pages/common/theme.h"
#include "tests/app/pages/page_actor.h"

#include <QDir>
#include <QStyleOptionSpinBox>
#include <QAbstractSpinBox>
#include <QImage>
#include <QListWidget>
#include <QUrl>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

using Box = QMessageBox::StandardButton;

// Returns the raw stored value, so a caller can tell SQL NULL from an empty string or a zero. The
// column name is pasted into the SQL because a placeholder can stand only for a value, so pass
// nothing but a literal column name here.
QVariant schedule_column(const Database& db, qint64 cid, const char* column)
{
    return db.execute(QStringLiteral("SELECT %1 FROM rwa_billing_schedules WHERE company_id = ?")
                          .arg(QLatin1String(column)),
                      {cid})
        .scalar();
}

// Gives the item texts from top to bottom, so comparing the result with a QStringList checks order
// as well as content.
QStringList list_texts(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Chooses entry `index` in the row's template picker as the user does (the
// delegate's editor, committed) and returns the entries it offered.
QStringList pick_template(QTableView* t, int row, int index)
{
    // `row` is the row as the view shows it now, so look it up again after any sort.
    const QModelIndex item = t->model()->index(row, PerFlatTab::C_TEMPLATE);
    // A persistent editor makes the delegate build its real combo box, which indexWidget can then
    // find. Without it there is no widget in the cell.
    t->openPersistentEditor(item);
    auto* combo = qobject_cast<QComboBox*>(t->indexWidget(item));
    if (!combo) {
        // The ASSERT_ macros need a function returning void, so the failure is recorded here and
        // an empty list goes back. The caller's own comparison then fails too.
        ADD_FAILURE() << "no picker";
        return {};
    }
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    combo->setCurrentIndex(index);
    // Closing a persistent editor does not commit it, so the choice is written to the model by
    // hand first.
    t->itemDelegateForColumn(PerFlatTab::C_TEMPLATE)->setModelData(combo, t->model(), item);
    t->closePersistentEditor(item);
    return entries;
}

} // namespace

class BillingSettingsTest : public BillingPageTest {};

// ---- Auto-schedule -----------------------------------------------------------------------------

TEST_F(BillingSettingsTest, ScheduleSavesItsOwnKeysWithAnAuditEntry)
{
    // The late-fee keys are planted in the same stored schedule, so the checks after the save can
    // show that this tab leaves them as they were.
    schedule({{QStringLiteral("late_fee_enabled"), true}, {QStringLiteral("late_fee_value"), 75.0}});
    ScheduleTab* tab = make_page()->schedule_tab();
    EXPECT_FALSE(tab->enabled->isChecked());
    EXPECT_EQ(tab->template_combo->currentText(), "(use society default)");
    EXPECT_EQ(tab->last_run_lbl->text(), "Last run: never");

    tab->enabled->setChecked(true);
    tab->frequency->setCurrentText(QStringLiteral("QUARTERLY"));
    tab->default_amount->setValue(1800);
    tab->rate->setValue(0);
    tab->billing_basis->setCurrentIndex(1);
    // The padding around the narration and the anchor is deliberate: the stored values below are
    // expected without it.
    tab->narration->setText(QStringLiteral("  Upkeep "));
    tab->anchor->setText(QStringLiteral(" 2026-04 "));
    BoxSeen seen;
    // The answer is arranged before on_save, because a modal message box holds the call until
    // somebody dismisses it. The later tests keep the same order.
    answer_box(&seen);
    tab->on_save();

    EXPECT_EQ(seen.title, "Saved");
    EXPECT_EQ(seen.text, "Billing schedule saved.");
    const BillingSchedule s = svc().get_schedule();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.frequency, "QUARTERLY");
    EXPECT_EQ(s.default_amount, 1800.0);
    EXPECT_EQ(s.rate_per_sqft, std::nullopt) << "a rate of 0 is no rate";
    EXPECT_EQ(s.billing_basis, "PROFORMA");
    EXPECT_EQ(s.default_narration, "Upkeep");
    EXPECT_EQ(s.anchor_period, "2026-04");
    EXPECT_TRUE(s.late_fee_enabled) << "the late-fee rule is not this tab's";
    EXPECT_EQ(s.late_fee_value, 75.0);
    // The combo was left on "(use society default)", which is stored as NULL and not as a template
    // id of 0.
    EXPECT_TRUE(schedule_column(*db, cid, "template_id").isNull());

    const std::optional<AuditEntry> audit = audit_of(QStringLiteral("save_billing_schedule"));
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->username, "tester");
    // These are substring checks on the JSON text, so they also fix its layout, with one space
    // after the colon. MONTHLY is the frequency the schedule had before this save.
    EXPECT_TRUE(audit->before_json->contains("\"frequency\": \"MONTHLY\""));
    EXPECT_TRUE(audit->after_json->contains("\"frequency\": \"QUARTERLY\""));
    // The audit entry lists only the keys this tab writes, so a late-fee key in it would mean the
    // tab had saved settings that belong to the other one.
    EXPECT_FALSE(audit->after_json->contains("late_fee"));
}

TEST_F(BillingSettingsTest, TheHousingSocietyGstExemptionIsOnForANewScheduleAndIsSavedAsEdited)
{
    // No schedule is planted here, so the tab shows what a company gets before its first save.
    ScheduleTab* tab = make_page()->schedule_tab();
    EXPECT_TRUE(tab->gst_exempt->isChecked()) << "a new Indian schedule starts exempt";
    EXPECT_DOUBLE_EQ(tab->gst_exempt_threshold->value(), auto_billing::RWA_GST_EXEMPT_THRESHOLD);
    EXPECT_TRUE(tab->gst_exempt_threshold->isEnabled());

    tab->gst_exempt_threshold->setValue(6000);
    BoxSeen seen;
    answer_box(&seen);
    tab->on_save();
    EXPECT_EQ(seen.title, "Saved");
    EXPECT_TRUE(svc().get_schedule().gst_exempt_enabled);
    EXPECT_DOUBLE_EQ(svc().get_schedule().gst_exempt_threshold, 6000);

    tab->gst_exempt->setChecked(false);
    EXPECT_FALSE(tab->gst_exempt_threshold->isEnabled());
    // Each answer serves one box, so the second save needs its own.
    answer_box(&seen);
    tab->on_save();
    EXPECT_FALSE(svc().get_schedule().gst_exempt_enabled);
    // Both saves write an entry under this action, and only the second one turned the exemption
    // off. The check therefore depends on audit_of returning the latest entry.
    const std::optional<AuditEntry> audit = audit_of(QStringLiteral("save_billing_schedule"));
    ASSERT_TRUE(audit);
    EXPECT_TRUE(audit->after_json->contains("\"gst_exempt_enabled\": false")) << audit->after_json->toStdString();
}

// On a short screen the schedule scrolls; its fields keep their height.
TEST_F(BillingSettingsTest, OnAShortScreenTheScheduleScrollsInsteadOfSqueezingItsFields)
{
    AutoBillingPage* p = make_page();
    ScheduleTab* tab = p->schedule_tab();
    p->tabs->setCurrentIndex(p->tabs->count() - 1); // Advanced
    // The page inside adv_tabs is the tab's parent, not the tab itself. It has to be the current
    // page, since a hidden page is not laid out and its heights would mean nothing.
    p->adv_tabs->setCurrentWidget(tab->parentWidget());
    p->window()->setFixedSize(1280, 560); // what a 1366×768 screen leaves the page
    // Delivers the pending resize and layout events. Measured before this, the fields could still
    // have their old geometry.
    QApplication::processEvents();
    // A layout short of room would push a field below its own minimum size hint, so that hint is
    // the limit to compare with. The list type is spelled out because the fields are of different
    // widget classes.
    for (QWidget* field : std::initializer_list<QWidget*>{tab->frequency, tab->gst_exempt_threshold, tab->anchor})
        EXPECT_GE(field->height(), field->minimumSizeHint().height()) << field->metaObject()->className();
}

// In the program's look, in either theme, every number field of the schedule keeps at least the width
// and height it needs to show its value, in a 1366×768 window and in what such a screen leaves the page.
TEST_F(BillingSettingsTest, EverySpinBoxOfTheScheduleKeepsTheSizeItsValueNeeds)
{
    for (const char* mode : {"light", "dark"}) {
        // The mode is set before the stylesheet is fetched, because get_stylesheet takes no
        // argument and has to go by the current theme. A new page is then built for each theme.
        theme::set_theme_mode(QString::fromLatin1(mode));
        qApp->setStyleSheet(rwa_theme::get_stylesheet());
        AutoBillingPage* p = make_page();
        ScheduleTab* tab = p->schedule_tab();
        tab->gst_exempt_threshold->setValue(7500);
        // Long values are the hard case: a field may look right with a short number and cut off a
        // seven-digit one.
        tab->waiver_cap->setValue(1250000);
        p->tabs->setCurrentIndex(p->tabs->count() - 1); // Advanced
        p->adv_tabs->setCurrentWidget(tab->parentWidget());
        const auto spins = tab->findChildren<QAbstractSpinBox*>();
        // Guards the loops below, which would pass without checking anything if no field were
        // found. Adding or removing a number field on the schedule means changing this count.
        ASSERT_EQ(spins.size(), 6);
        // The second size is 1146×560, the page area left on the small screen; the third is
        // narrower still.
        for (const QSize window : {QSize(1366, 768), QSize(1366 - 220, 560), QSize(1024, 600)}) {
            p->window()->setFixedSize(window);
            QApplication::processEvents();
            for (QAbstractSpinBox* spin : spins) {
                SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4")
                                 .arg(QString::fromLatin1(mode))
                                 .arg(window.width())
                                 .arg(window.height())
                                 .arg(spin->text())
                                 .toStdString());
                EXPECT_GE(spin->width(), spin->minimumSizeHint().width());
                EXPECT_GE(spin->height(), spin->minimumSizeHint().height());
                // The value itself fits the editor part.
                QStyleOptionSpinBox opt;
                // Asks the style for the rectangle left for the text once buttons, frame and
                // padding are taken off. A field can satisfy its size hint and still clip its
                // number, so the width of the shown text is compared with this inner part.
                opt.initFrom(spin);
                opt.subControls = QStyle::SC_SpinBoxEditField;
                const QRect field =
                    spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin);
                EXPECT_GE(field.width(), spin->fontMetrics().horizontalAdvance(spin->text()));
            }
        }
    }
    // The theme and the application stylesheet are global to the process, so they are put back for
    // the tests that run afterwards.
    theme::set_theme_mode(QStringLiteral("light"));
    qApp->setStyleSheet(QString());
}

TEST_F(BillingSettingsTest, AMalformedAnchorIsRefusedAndNothingIsWritten)
{
    ScheduleTab* tab = make_page()->schedule_tab();
    const QString stored = svc().get_schedule().anchor_period;
    // Each entry breaks the format in its own way: a month above 12, month zero, a one-digit
    // month, no month, a day added, and a month name. A check of the digit pattern alone would let
    // the first two through.
    for (const char* bad : {"2026-13", "2026-00", "2026-4", "2026", "2026-04-01", "April-2026"}) {
        tab->anchor->setText(QString::fromUtf8(bad));
        // A valid change goes along with the bad anchor. The frequency still being MONTHLY at the
        // end shows that the whole save is refused, not just the one field.
        tab->frequency->setCurrentText(QStringLiteral("QUARTERLY"));
        BoxSeen seen;
        answer_box(&seen);
        tab->on_save();
        EXPECT_EQ(seen.title, "Bad anchor period") << bad;
        EXPECT_EQ(seen.text, "Anchor period must be YYYY-MM, e.g. 2026-04.");
        EXPECT_EQ(tab->anchor->text(), QString::fromUtf8(bad)) << "the editor keeps the input";
    }
    EXPECT_EQ(svc().get_schedule().anchor_period, stored);
    EXPECT_EQ(svc().get_schedule().frequency, "MONTHLY");
    EXPECT_FALSE(audit_of(QStringLiteral("save_billing_schedule")));
}

// Decision: saving billing settings needs the billing permission.
TEST_F(BillingSettingsTest, ARoleWithoutTheBillingPermissionSavesNothing)
{
    AutoBillingPage* p = make_page(QStringLiteral("secretary"));
    EXPECT_FALSE(p->schedule_tab()->save_btn->isEnabled());
    EXPECT_FALSE(p->schedule_tab()->run_now->isEnabled());
    EXPECT_FALSE(p->late_fees_tab()->save_btn->isEnabled());
    EXPECT_FALSE(p->per_flat_tab()->save_btn->isEnabled());
    EXPECT_FALSE(p->templates_tab()->add_btn->isEnabled());
    // The handlers are called directly below, past the disabled buttons, so this checks the
    // permission test inside each one. The two ticks give a wrongly accepted save something
    // visible to store.
    p->schedule_tab()->enabled->setChecked(true);
    p->late_fees_tab()->enabled->setChecked(true);
    auto seen = std::make_shared<QList<BoxSeen>>();
    // One answer for each of the four calls. on_add must refuse with a message box as well, before
    // any template dialog opens.
    answer_boxes(seen, {Box::Ok, Box::Ok, Box::Ok, Box::Ok});
    p->schedule_tab()->on_save();
    p->late_fees_tab()->on_save();
    p->per_flat_tab()->save_all();
    p->templates_tab()->on_add();
    // Checked before the loop, which would pass on an empty list.
    ASSERT_EQ(seen->size(), 4);
    for (const BoxSeen& b : *seen)
        EXPECT_EQ(b.text, "You do not have permission to manage billing.");
    EXPECT_FALSE(svc().get_schedule().enabled);
    EXPECT_FALSE(svc().get_schedule().late_fee_enabled);
    // A save from the per-flat tab writes a row for every flat, edited or not, so even an unedited
    // table would leave rows here if it got through.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_billing")), 0);
}

// ---- Late fees ---------------------------------------------------------------------------------

TEST_F(BillingSettingsTest, LateFeeRuleSavesItsSixKeys)
{
    // The mirror of the schedule tab's test: these two keys belong to the other tab and must come
    // through a late-fee save unchanged.
    schedule({{QStringLiteral("enabled"), true}, {QStringLiteral("default_amount"), 900.0}});
    LateFeesTab* tab = make_page()->late_fees_tab();
    EXPECT_EQ(tab->fee_value->prefix(), in_currency("\u00A4 "));
    tab->enabled->setChecked(true);
    tab->fee_value->setValue(100);
    // The type is switched after the value is entered, so a switch that reset or clamped the
    // number would show up as something other than 100.
    tab->fee_type->setCurrentText(QStringLiteral("PERCENT"));
    EXPECT_EQ(tab->fee_value->suffix(), " %");
    EXPECT_EQ(tab->fee_value->prefix(), "");
    EXPECT_EQ(tab->fee_value->value(), 100) << "only the decoration changes";
    tab->grace_days->setValue(10);
    tab->narration->setText(QStringLiteral("   "));
    BoxSeen seen;
    answer_box(&seen);
    tab->on_save();

    EXPECT_EQ(seen.title, "Saved");
    EXPECT_EQ(seen.text, "Late-fee rule saved.");
    const BillingSchedule s = svc().get_schedule();
    EXPECT_TRUE(s.late_fee_enabled);
    EXPECT_EQ(s.late_fee_type, "PERCENT");
    EXPECT_EQ(s.late_fee_value, 100.0);
    EXPECT_EQ(s.late_fee_grace_days, 10);
    // Read from the column itself, to show that spaces alone become NULL and not an empty string.
    EXPECT_TRUE(schedule_column(*db, cid, "late_fee_narration").isNull()) << "a blank narration is none";
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.default_amount, 900.0);
    const std::optional<AuditEntry> audit = audit_of(QStringLiteral("save_late_fee_rule"));
    ASSERT_TRUE(audit);
    EXPECT_TRUE(audit->before_json->contains("\"late_fee_enabled\": false"));
    EXPECT_TRUE(audit->after_json->contains("\"late_fee_type\": \"PERCENT\""));
}

// ---- Per-flat rates ----------------------------------------------------------------------------

TEST_F(BillingSettingsTest, PerFlatRatesSaveEveryRowFromItsOwnCells)
{
    const qint64 tmpl = BillingService(*db, cid).add_template(QStringLiteral("Plain"), QStringLiteral("<p/>"), manager());
    // Only A-2 starts with an override. Its amount and template are cleared below while its
    // narration is left alone, so the save has to tell the two apart.
    svc().acting_for(manager()).save_flat_billing(a2, FlatBillingFields{2000.0, tmpl, QStringLiteral("Old"), false});
    PerFlatTab* tab = make_page()->per_flat_tab();
    QTableView* t = tab->table;
    ASSERT_EQ(column_texts(t, PerFlatTab::C_FLAT), QStringList({"A-1", "A-2", "B-1"}));
    // A flat without an override shows an empty amount, not 0.00, because zero is a real amount
    // here.
    EXPECT_EQ(column_texts(t, PerFlatTab::C_AMOUNT), QStringList({"", "2,000.00", ""}));
    EXPECT_EQ(column_texts(t, PerFlatTab::C_AREA), QStringList({"\u2014", "\u2014", "\u2014"}));

    // Sort by flat descending: each row's combo and cells stay with its flat.
    t->sortByColumn(PerFlatTab::C_FLAT, Qt::DescendingOrder);
    // Rows are looked up after the sort: descending order gives B-1, A-2, A-1, so ra1 is 2, ra2 is
    // 1 and rb1 is 0. The edits below touch other columns than the sorted one, so these numbers
    // stay valid.
    const int ra1 = row_with(t, PerFlatTab::C_FLAT, "A-1");
    const int ra2 = row_with(t, PerFlatTab::C_FLAT, "A-2");
    const int rb1 = row_with(t, PerFlatTab::C_FLAT, "B-1");
    EXPECT_EQ(cell_text(t, ra2, PerFlatTab::C_TEMPLATE), "Plain");
    // Typed with a thousands separator, as the table itself shows amounts; it is stored as 1500.5.
    ASSERT_TRUE(edit_cell(t, ra1, PerFlatTab::C_AMOUNT, QStringLiteral("1,500.50")));
    // Zero and blank are different: this 0 is stored as 0.0, while the amount cleared for A-2
    // below is stored as no amount.
    ASSERT_TRUE(edit_cell(t, rb1, PerFlatTab::C_AMOUNT, QStringLiteral("0")));
    ASSERT_TRUE(edit_cell(t, rb1, PerFlatTab::C_NARRATION, QStringLiteral("   ")));
    tick_cell(t, rb1, PerFlatTab::C_EXCLUDE, true);
    // Entry 0 is "(default)", which is saved as no template id, so the flat no longer names a
    // template of its own.
    EXPECT_EQ(pick_template(t, ra2, 0), QStringList({"(default)", "Plain"}));
    EXPECT_EQ(cell_text(t, ra2, PerFlatTab::C_TEMPLATE), "(default)");
    ASSERT_TRUE(edit_cell(t, ra2, PerFlatTab::C_AMOUNT, QString()));
    // A hidden row is saved too.
    tab->filter_edit->setText(QStringLiteral("A-"));
    // Makes sure the filter really hides B-1; otherwise the save below would prove nothing about
    // hidden rows.
    ASSERT_FALSE(column_texts(t, PerFlatTab::C_FLAT, true).contains("B-1"));

    BoxSeen seen;
    answer_box(&seen);
    tab->save_all();
    EXPECT_EQ(seen.title, "Saved");
    EXPECT_EQ(seen.text, "Saved billing overrides for 3 flat(s).");
    const QHash<qint64, FlatBilling> o = svc().all_flat_billing();
    EXPECT_EQ(o.value(a1).amount, 1500.5);
    EXPECT_EQ(o.value(a2).amount, std::nullopt);
    EXPECT_EQ(o.value(a2).template_id, std::nullopt);
    // This cell was not edited, so the save has to write back the narration that was loaded.
    EXPECT_EQ(o.value(a2).narration, "Old");
    EXPECT_EQ(o.value(b1).amount, 0.0);
    EXPECT_TRUE(o.value(b1).exclude);
    EXPECT_TRUE(o.value(b1).narration.isEmpty());

    const std::optional<AuditEntry> audit = audit_of(QStringLiteral("save_flat_billing"));
    ASSERT_TRUE(audit);
    // The whole batch makes one audit entry, and its before and after texts hold the values of
    // several flats.
    EXPECT_EQ(audit->summary, "Billing overrides changed for 3 flat(s)");
    EXPECT_TRUE(audit->before_json->contains("\"amount\": 2000.0"));
    EXPECT_TRUE(audit->after_json->contains("\"amount\": 1500.5"));
}

TEST_F(BillingSettingsTest, ABadAmountStopsTheSaveBeforeAnythingIsWritten)
{
    PerFlatTab* tab = make_page()->per_flat_tab();
    // The good amount stands in the row above the bad one. A save that wrote each row as it went
    // would already have stored 700 when it reached the error.
    ASSERT_TRUE(edit_cell(tab->table, 0, PerFlatTab::C_AMOUNT, QStringLiteral("700")));
    ASSERT_TRUE(edit_cell(tab->table, 1, PerFlatTab::C_AMOUNT, QStringLiteral(" Rs 5 ")));
    BoxSeen seen;
    answer_box(&seen);
    tab->save_all();
    EXPECT_EQ(seen.title, "Bad amount");
    // The message counts rows from one, so model row 1 is "Row 2", and it quotes the input without
    // the surrounding spaces.
    EXPECT_EQ(seen.text, "Row 2: 'Rs 5' is not a number.");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_flat_billing")), 0);
    EXPECT_EQ(cell_text(tab->table, 0, PerFlatTab::C_AMOUNT), "700") << "edits stay on screen";
}

// ---- Templates and the template dialog ---------------------------------------------------------

TEST_F(BillingSettingsTest, TemplatesAreAddedEditedAndDeletedThroughTheDialog)
{
    AutoBillingPage* p = make_page();
    TemplatesTab* tab = p->templates_tab();
    // Built before the templates change, so their reload is what is checked.
    p->schedule_tab();
    p->per_flat_tab();
    EXPECT_EQ(tab->list->count(), 0);
    BoxSeen pick;
    answer_box(&pick);
    tab->on_edit();
    EXPECT_EQ(pick.title, "Pick a template");
    EXPECT_EQ(pick.text, "Select a template to edit.");
    // No answer is arranged for this call, so a confirmation box would have nobody to close it.
    tab->on_delete(); // nothing selected: nothing happens

    // New template: empty name refused, then saved as default.
    when_modal<NamedTemplateDialog>([](NamedTemplateDialog* d) {
        // This runs while on_add waits inside the dialog, which is why it is registered before
        // on_add is called. Each registration serves one dialog.
        EXPECT_EQ(d->name->text(), "");
        EXPECT_FALSE(d->is_default->isChecked());
        EXPECT_EQ(d->editor->toPlainText(), BillingService::DEFAULT_TEMPLATE);
        EXPECT_TRUE(d->preview->toPlainText().contains("Green Meadows Society"));
        auto seen = std::make_shared<QList<BoxSeen>>();
        answer_boxes(seen, {Box::Ok});
        d->name->setText(QStringLiteral("   "));
        d->on_save();
        ASSERT_EQ(seen->size(), 1);
        EXPECT_EQ(seen->first().title, "Name required");
        EXPECT_EQ(seen->first().text, "Give the template a name.");
        // The refusal must leave the dialog open, so the user can correct the name without losing
        // the template text.
        EXPECT_TRUE(d->isVisible());
        d->name->setText(QStringLiteral("  Festive  "));
        d->is_default->setChecked(true);
        // The accepted save closes the dialog, and on_add can then return.
        d->on_save();
    });
    tab->on_add();
    when_modal<NamedTemplateDialog>([](NamedTemplateDialog* d) {
        d->name->setText(QStringLiteral("Basic"));
        d->on_save();
    });
    tab->on_add();
    // The default comes first, ahead of alphabetical order, as Festive stands before Basic. The
    // edit below moves the default and the order turns round with it.
    EXPECT_EQ(list_texts(tab->list), QStringList({"Festive   \u2605 default", "Basic"}));
    // Entry 0 is the society default, so the templates start at 1. This picker puts two spaces
    // before the star where the list above has three.
    EXPECT_EQ(p->schedule_tab()->template_combo->itemText(1), "Festive  \u2605") << "the schedule's picker reloaded";
    // Three entries: "(default)" and the two templates.
    EXPECT_EQ(pick_template(p->per_flat_tab()->table, 0, 0).size(), 3);

    // Edit: renaming to another template's name is refused and the dialog stays.
    tab->list->setCurrentRow(1);
    when_modal<NamedTemplateDialog>([](NamedTemplateDialog* d) {
        EXPECT_EQ(d->name->text(), "Basic");
        auto seen = std::make_shared<QList<BoxSeen>>();
        answer_boxes(seen, {Box::Ok});
        d->name->setText(QStringLiteral("Festive"));
        d->on_save();
        ASSERT_EQ(seen->size(), 1);
        EXPECT_EQ(seen->first().title, "Cannot save");
        EXPECT_EQ(seen->first().text, "A template named 'Festive' already exists.");
        // The name goes back to the template's own, which must not count as a duplicate of itself.
        d->name->setText(QStringLiteral("Basic"));
        d->is_default->setChecked(true);
        d->on_save();
    });
    tab->on_edit();
    // Making Basic the default took the mark away from Festive, so one template at a time holds
    // it.
    EXPECT_EQ(list_texts(tab->list), QStringList({"Basic   \u2605 default", "Festive"}));
    const std::optional<AuditEntry> edit = audit_of(QStringLiteral("update_invoice_template"));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->before_json->contains("\"is_default\": false"));
    EXPECT_TRUE(edit->after_json->contains("\"is_default\": true"));
    ASSERT_TRUE(audit_of(QStringLiteral("add_invoice_template")));

    // Deleting the default leaves no marker.
    tab->list->setCurrentRow(0);
    BoxSeen ask;
    answer_box(&ask, Box::Yes);
    tab->on_delete();
    EXPECT_EQ(ask.title, "Delete template");
    EXPECT_EQ(ask.text, "Delete this template? Flats / schedule using it fall back to the default.");
    // Festive is not promoted: after the default is deleted no template is marked.
    EXPECT_EQ(list_texts(tab->list), QStringList({"Festive"}));
    ASSERT_TRUE(audit_of(QStringLiteral("delete_invoice_template")));
}

TEST_F(BillingSettingsTest, TheTemplatePreviewShowsSampleDataOnRequestOnly)
{
    // The dialog is built directly and never shown; nullopt means a new template.
    NamedTemplateDialog d(BillingService(*db, cid), std::nullopt, test_admin_actor());
    EXPECT_EQ(d.windowTitle(), "Invoice template");
    EXPECT_GE(d.minimumWidth(), 820);
    // Four cases in one line: a sample value, a placeholder that comes out empty, a zero amount
    // formatted as money, and a name the renderer does not know. The unknown one stays as typed,
    // so a misspelt placeholder can be seen in the preview.
    d.editor->setPlainText(QStringLiteral("<p>{{flat_no}}|{{gst_line}}|{{gst_amount}}|{{flat_number}}</p>"));
    EXPECT_FALSE(d.preview->toPlainText().contains("{{flat_number}}")) << "typing does not re-render";
    d.refresh_view();
    EXPECT_EQ(d.preview->toPlainText(), QStringLiteral("A-101||") + fmt_money(0) + QStringLiteral("|{{flat_number}}"));

    // A template deleted meanwhile is not silently re-created by an edit.
    InvoiceTemplate gone;
    // The table is empty, so this id matches no row and the update has nothing to change.
    gone.id = 9999;
    gone.name = QStringLiteral("Gone");
    NamedTemplateDialog edit(BillingService(*db, cid), gone, test_admin_actor());
    BoxSeen seen;
    answer_box(&seen);
    edit.on_save();
    EXPECT_EQ(seen.title, "Cannot save");
    EXPECT_EQ(seen.text, "This template no longer exists.");
    // The count rules out a save that falls back to inserting when the update finds no row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rwa_invoice_templates")), 0);
}

// A template may name any image; the preview draws none that the program did
// not put there, from a file path or a file URL alike.
TEST_F(BillingSettingsTest, TheTemplatePreviewLoadsNoLocalImage)
{
    // The process id in the name keeps test programs running at the same time from using one
    // another's file.
    const QString png = QDir(QDir::tempPath()).filePath(QStringLiteral("named_template_preview_%1.png")
                                                            .arg(QCoreApplication::applicationPid()));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The file must be a real, readable image, or the preview would show nothing for the wrong
    // reason.
    ASSERT_TRUE(image.save(png));
    const QString url = QUrl::fromLocalFile(png).toString();
    for (const QString& src : {png, url}) {
        SCOPED_TRACE(src.toStdString());
        NamedTemplateDialog d(BillingService(*db, cid), std::nullopt, test_admin_actor());
        d.resize(900, 600);
        d.editor->setPlainText(QStringLiteral("<p>{{flat_no}}<img src=\"%1\" width=\"8\" height=\"8\"></p>").arg(src));
        d.refresh_view();
        show_and_wait(&d);
        // A text document may ask for an image only when it is laid out or painted, so the dialog
        // is shown and repainted before the checks.
        d.preview->viewport()->repaint();
        QTextDocument* doc = d.preview->document();
        // Shows that the template was rendered at all; an empty preview would pass the next two
        // checks.
        EXPECT_TRUE(doc->toHtml().contains(QStringLiteral("A-101")));
        EXPECT_FALSE(doc->toHtml().contains(QStringLiteral("<img"))) << "the image stays in the preview";
        // resource() tries to load what it does not yet hold, so a null result means that even a
        // direct request for this source yields no image.
        EXPECT_TRUE(doc->resource(QTextDocument::ImageResource, QUrl(src)).isNull()) << "the file was read";
    }
    QFile::remove(png);
}

// ---- Run history -------------------------------------------------------------------------------

TEST_F(BillingSettingsTest, RunHistoryNamesKindsMarksFailuresAndKeepsItsFilter)
{
    Transaction tx(*db);
    // Inserts one run with chosen values; `made` fills both the invoice and the voucher count.
    const auto run = [&](const char* at, const char* period, const char* kind, int made, const char* status) {
        tx.execute(QStringLiteral("INSERT INTO rwa_billing_runs (company_id, period, ran_at, invoices_created, "
                                  "vouchers_posted, status, message, kind) VALUES (?,?,?,?,?,?,?,?)"),
                   {cid, QString::fromUtf8(period), QString::fromUtf8(at), made, made, QString::fromUtf8(status),
                    QString(), kind ? QVariant(QString::fromUtf8(kind)) : QVariant(QString())});
    };
    run("2026-01-05 04:00:00", "2026-01", "BILLING", 12, "OK");
    // The empty kind is deliberate: the table is expected to name such a run "Billing".
    run("2026-02-05 04:00:00", "2026-02", "", 3, "FAILED");
    // The latest run is for the earliest period, so the order expected below can come only from
    // the time of the run, newest first, and not from the period.
    run("2026-03-05 04:00:00", "2026-01", "LATE_FEE", 2, "PARTIAL");
    tx.commit();
    RunHistoryTab* tab = make_page()->history_tab();
    auto* t = tab->table;
    EXPECT_EQ(column_texts(t, 1), QStringList({"Late fee", "Billing", "Billing"}));
    EXPECT_EQ(column_texts(t, 5), QStringList({"PARTIAL", "FAILED", "OK"}));
    // Row 0 is the PARTIAL run, so the comparison also shows that a partial run does not get the
    // failure colour.
    const QColor normal = cell_colour(t, 0, 5);
    EXPECT_NE(cell_colour(t, 1, 5), normal);
    EXPECT_EQ(cell_colour(t, 1, 5), QColor(rwa_theme::THEME().value(QStringLiteral("danger"))));

    t->sortByColumn(3, Qt::AscendingOrder);
    // Sorted as text, "12" would come before "2" and "3".
    EXPECT_EQ(column_texts(t, 3), QStringList({"2", "3", "12"})) << "counts sort as numbers";

    // Typed in lower case against a stored "FAILED", so the filter has to ignore case.
    tab->filter_edit->setText(QStringLiteral("failed"));
    tab->refresh_btn->click();
    EXPECT_EQ(column_texts(t, 2, true), QStringList({"2026-02"})) << "the filter survives a refresh";
}

// The history is the kit's record table: every cell of a row carries its
// run's id, whatever the sort.
TEST_F(BillingSettingsTest, RunHistoryRowsKeepTheirRunWhenSorted)
{
    Transaction tx(*db);
    // The counts are inserted out of order, so the ids follow neither ascending nor descending
    // count. Each count also gives a two-digit month and day: 3 becomes period 2026-03, run on the
    // 3rd.
    for (const int made : {12, 3, 7})
        tx.execute(QStringLiteral("INSERT INTO rwa_billing_runs (company_id, period, ran_at, invoices_created, "
                                  "vouchers_posted, status, message, kind) VALUES (?,?,?,?,?,'OK','','BILLING')"),
                   {cid, QStringLiteral("2026-%1").arg(made, 2, 10, QLatin1Char('0')),
                    QStringLiteral("2026-01-%1 04:00:00").arg(made, 2, 10, QLatin1Char('0')), made, made});
    tx.commit();
    AutoBillingPage* page = make_page();
    // Fails with a null pointer if the history is built on some other table class, and the ASSERT
    // stops the test before it is used.
    const auto* records = qobject_cast<const record_table::RecordTable*>(page->history_tab()->table);
    ASSERT_NE(records, nullptr);
    QVector<BillingRunRecord> runs = page->svc.list_runs();
    ASSERT_EQ(runs.size(), 3);
    // Puts the records in the order the table should have after its sort, with counts 3, 7 and 12,
    // so runs[r] is the run expected in row r. The counts differ, so there are no ties to settle.
    std::sort(runs.begin(), runs.end(),
              [](const BillingRunRecord& a, const BillingRunRecord& b) { return a.invoices_created < b.invoices_created; });
    page->history_tab()->table->sortByColumn(3, Qt::AscendingOrder);
    // Every column is checked, not just the sorted one, because code may take the run's id from
    // whichever cell was clicked.
    for (int r = 0; r < runs.size(); ++r)
        for (int c = 0; c < records->column_count(); ++c)
            EXPECT_EQ(cell_data(records, r, c, Qt::UserRole).toLongLong(), runs[r].id) << r << "," << c;
}
