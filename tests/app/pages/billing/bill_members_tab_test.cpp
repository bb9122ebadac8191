// The Bill Members tab on a seeded society: its form, the member table with
// hidden rows and sorting, its refusals, and scoped runs on the worker.
#include "tests/app/pages/billing_page_support.h"

namespace {

using Box = QMessageBox::StandardButton;

QStringList amounts_by_flat(const QTableView* t)
{
    QStringList out;
    for (int r = 0; r < held_rows(t); ++r)
        out << held_text(t, r, BillMembersTab::C_FLAT) + QLatin1Char('=') + held_text(t, r, BillMembersTab::C_AMOUNT);
    out.sort();
    return out;
}

// Ticks a row as the user does.
void set_tick(QTableView* t, int row, bool on) { tick_cell(t, row, BillMembersTab::C_CHK, on); }

} // namespace

class BillMembersTest : public BillingPageTest {
protected:
    // Bills the ticked members, answering Yes to the question and OK to the
    // outcome; true once the run has ended.
    bool bill_confirmed(BillMembersTab* tab, const std::shared_ptr<QList<BoxSeen>>& seen)
    {
        answer_boxes(seen, {Box::Yes, Box::Ok});
        expect_run_end();
        tab->bill_btn->click();
        return wait_for_run();
    }
};

TEST_F(BillMembersTest, StartsFromTheStoredScheduleWithEveryMemberTicked)
{
    schedule({{QStringLiteral("default_amount"), 1500.0}});
    // Written as an older version left it.
    Transaction tx(*db);
    tx.execute(QStringLiteral("UPDATE rwa_billing_schedules SET billing_basis = 'proforma'"));
    tx.commit();
    BillMembersTab* tab = make_page()->bill_tab();

    EXPECT_EQ(tab->amount_edit->text(), "1500.00");
    EXPECT_TRUE(tab->rb_proforma->isChecked()) << "a lower-case basis still chooses Proforma";
    EXPECT_EQ(tab->hint->text(), "Proforma \u2014 a demand (PI) is raised now; the tax invoice + GST book only when "
                                 "the member pays.");
    tab->rb_invoice->setChecked(true);
    EXPECT_EQ(tab->hint->text(), "Tax Invoice \u2014 booked now; posts the accounting voucher for each member.");
    EXPECT_EQ(tab->desc_edit->text(), "Maintenance charges");
    EXPECT_EQ(column_texts(tab->table, BillMembersTab::C_PAYER),
              QStringList({"Asha Rao", "Ravi Kumar", "Meera Iyer"}));
    EXPECT_EQ(tab->count_lbl->text(), "3 of 3 selected");
    EXPECT_EQ(tab->bill_btn->text(), "\U0001F9FE  Bill 3 selected \u2192");
    EXPECT_EQ(column_texts(tab->table, BillMembersTab::C_AMOUNT),
              QStringList({in_currency("\u00A4 1,500.00"), in_currency("\u00A4 1,500.00"), in_currency("\u00A4 1,500.00")}));

    tab->date_edit->setDate(QDate(2025, 3, 31));
    EXPECT_EQ(tab->chosen_period(), "2025-03");
}

TEST_F(BillMembersTest, PayersFollowTenantPaysAndRowsShowOnlyWhatABillWouldCharge)
{
    schedule({{QStringLiteral("default_amount"), 2000.0}});
    const qint64 tenant = person(QStringLiteral("Tara Tenant"));
    FlatsService flats = FlatsService(test_session(*db, cid)).acting_for(test_admin_actor());
    flats.set_primary_tenant(a2, tenant);
    flats.set_bill_payer(a2, QStringLiteral("TENANT"));
    BillMembersTab* tab = make_page()->bill_tab();
    EXPECT_EQ(column_texts(tab->table, BillMembersTab::C_PAYER),
              QStringList({"Asha Rao", "Tara Tenant", "Meera Iyer"}));

    const QString none;
    const QString typed = in_currency("\u00A4 750.00");
    const QString scheduled = in_currency("\u00A4 2,000.00");
    const struct {
        const char* text;
        bool use_schedule;
        QString shown;
    } cases[] = {{"", false, none}, {"abc", false, none}, {"750", false, typed}, {"", true, scheduled}};
    for (const auto& c : cases) {
        tab->use_sched->setChecked(c.use_schedule);
        tab->amount_edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(column_texts(tab->table, BillMembersTab::C_AMOUNT), QStringList({c.shown, c.shown, c.shown}))
            << c.text << " scheduled=" << c.use_schedule;
    }
}

// Ticks are check states, not a widget per row, so thousands of flats build
// at once.
TEST_F(BillMembersTest, TheMemberTableHoldsNoWidgetPerRow)
{
    BillMembersTab* tab = make_page()->bill_tab();
    ASSERT_EQ(shown_rows(tab->table), 3);
    for (int r = 0; r < shown_rows(tab->table); ++r)
        for (int c = 0; c < tab->table->model()->columnCount(); ++c)
            EXPECT_EQ(tab->table->indexWidget(tab->table->model()->index(r, c)), nullptr) << r << "," << c;
    EXPECT_TRUE(tab->table->findChildren<QCheckBox*>().isEmpty());
    PerFlatTab* rates = page->per_flat_tab();
    ASSERT_EQ(shown_rows(rates->table), 3);
    EXPECT_TRUE(rates->table->findChildren<QComboBox*>().isEmpty());
    for (int r = 0; r < shown_rows(rates->table); ++r)
        for (int c = 0; c < rates->table->model()->columnCount(); ++c)
            EXPECT_EQ(rates->table->indexWidget(rates->table->model()->index(r, c)), nullptr) << r << "," << c;
}

TEST_F(BillMembersTest, TypedAmountsAreReadLikeMoney)
{
    BillMembersTab* tab = make_page()->bill_tab();
    const struct {
        const char* text;
        std::optional<double> amount;
    } cases[] = {{"1,500", 1500.0}, {" 2,500.125 ", 2500.12}, {"abc", std::nullopt}, {"", std::nullopt},
                 {"0", 0.0},        {"-5", -5.0},           {"inf", std::nullopt}, {"nan", std::nullopt}};
    for (const auto& c : cases) {
        tab->amount_edit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(tab->custom_amount(), c.amount) << c.text;
    }
    tab->amount_edit->setText(QStringLiteral("100"));
    tab->use_sched->setChecked(true);
    EXPECT_FALSE(tab->amount_edit->isEnabled());
    EXPECT_EQ(tab->custom_amount(), std::nullopt);
}

TEST_F(BillMembersTest, HiddenRowsKeepTheirTicksAndSortingKeepsEachAmountOnItsFlat)
{
    schedule({{QStringLiteral("default_amount"), 1000.0}});
    svc().acting_for(manager()).save_flat_billing(a2, FlatBillingFields{2200.0});
    BillMembersTab* tab = make_page()->bill_tab();
    tab->use_sched->setChecked(true);
    const QStringList scheduled = {in_currency("A-1=\u00A4 1,000.00"), in_currency("A-2=\u00A4 2,200.00"), in_currency("B-1=\u00A4 1,000.00")};
    EXPECT_EQ(amounts_by_flat(tab->table), scheduled);

    // Sort by Flat, descending, then switch modes: amounts stay with their flats.
    tab->table->sortByColumn(BillMembersTab::C_FLAT, Qt::DescendingOrder);
    ASSERT_EQ(cell_text(tab->table, 0, BillMembersTab::C_FLAT), "B-1");
    tab->use_sched->setChecked(false);
    tab->amount_edit->setText(QStringLiteral("750"));
    tab->use_sched->setChecked(true);
    EXPECT_EQ(amounts_by_flat(tab->table), scheduled);

    // The filter hides rows; None and Select all reach them anyway.
    tab->filter->setText(QStringLiteral("ravi"));
    EXPECT_EQ(column_texts(tab->table, BillMembersTab::C_FLAT, true), QStringList({"A-2"}));
    tab->none_btn->click();
    EXPECT_EQ(tab->count_lbl->text(), "0 of 3 selected");
    EXPECT_EQ(tab->bill_btn->text(), "\U0001F9FE  Bill selected \u2192");
    tab->select_all_btn->click();
    EXPECT_EQ(tab->checked_ids().size(), 3);
    // The tick beside B-1 (sorted first) is B-1's; the filter let go so
    // its row is there to tick.
    tab->filter->clear();
    set_tick(tab->table, row_with(tab->table, BillMembersTab::C_FLAT, "B-1"), false);
    EXPECT_EQ(tab->checked_ids(), QVector<qint64>({a2, a1}));
    EXPECT_EQ(tab->count_lbl->text(), "2 of 3 selected");
}

TEST_F(BillMembersTest, RefusalsLeaveEverythingUnwritten)
{
    BillMembersTab* tab = make_page()->bill_tab();
    auto seen = std::make_shared<QList<BoxSeen>>();

    tab->none_btn->click();
    answer_boxes(seen, {Box::Ok});
    tab->bill_btn->click();
    tab->select_all_btn->click();
    for (const char* bad : {"abc", "", "0", "-5"}) {
        tab->amount_edit->setText(QString::fromUtf8(bad));
        answer_boxes(seen, {Box::Ok});
        tab->bill_btn->click();
    }
    // Scheduled rate of 0 for everyone: nothing to bill.
    tab->use_sched->setChecked(true);
    answer_boxes(seen, {Box::Ok});
    tab->bill_btn->click();
    // A No to the confirmation.
    tab->use_sched->setChecked(false);
    tab->amount_edit->setText(QStringLiteral("500"));
    answer_boxes(seen, {Box::No});
    tab->bill_btn->click();

    ASSERT_EQ(seen->size(), 7);
    EXPECT_EQ((*seen)[0].title, "No members");
    EXPECT_EQ((*seen)[0].text, "Tick at least one member to bill.");
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ((*seen)[i].title, "Check amount");
        EXPECT_EQ((*seen)[i].text, "Enter a positive amount, or tick 'Use each member's scheduled rate'.");
    }
    EXPECT_EQ((*seen)[5].title, "Nothing to bill");
    EXPECT_EQ((*seen)[6].title, "Confirm billing");
    EXPECT_EQ((*seen)[6].text, in_currency(QStringLiteral("Raise 3 Tax invoice(s) on %1?\nTotal: \u00A4 1,500.00\nFor: "
                                                          "Maintenance charges")
                                               .arg(QDate::currentDate().toString("yyyy-MM-dd"))));
    EXPECT_FALSE(page->is_running());
    EXPECT_EQ(invoices(), 0);
    EXPECT_EQ(tab->amount_edit->text(), "500") << "the form keeps what was typed";
}

TEST_F(BillMembersTest, ATickedHiddenMemberIsBilledTheTypedAmountOnTheWorker)
{
    BillMembersTab* tab = make_page()->bill_tab();
    tab->date_edit->setDate(QDate(2025, 3, 31));
    tab->amount_edit->setText(QStringLiteral("1,500"));
    tab->desc_edit->setText(QStringLiteral("  Diwali fund "));
    tab->none_btn->click();
    set_tick(tab->table, row_with(tab->table, BillMembersTab::C_FLAT, "B-1"), true);
    tab->filter->setText(QStringLiteral("A-"));
    ASSERT_FALSE(column_texts(tab->table, BillMembersTab::C_FLAT, true).contains("B-1"));

    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_boxes(seen, {Box::Yes, Box::Ok});
    expect_run_end();
    tab->bill_btn->click();
    EXPECT_FALSE(tab->bill_btn->isEnabled()) << "no second bill while the first runs";
    ASSERT_TRUE(wait_for_run());

    ASSERT_EQ(seen->size(), 2);
    EXPECT_EQ((*seen)[0].text, in_currency("Raise 1 Tax invoice(s) on 2025-03-31?\nTotal: \u00A4 1,500.00\nFor: Diwali fund"));
    EXPECT_EQ((*seen)[1].title, "Billing complete");
    EXPECT_EQ((*seen)[1].text, "Billed 1 period(s): 2025-03\nInvoices generated: 1\nBilling vouchers:   1");
    const Row inv = *db->execute(QStringLiteral("SELECT * FROM rwa_invoices")).fetchone();
    EXPECT_EQ(inv.integer(u"flat_id"), b1);
    EXPECT_DOUBLE_EQ(inv.real(u"amount"), 1500.0);
    EXPECT_EQ(inv.text(u"invoice_date"), "2025-03-31");
    EXPECT_EQ(inv.text(u"narration"), "Diwali fund");
    EXPECT_EQ(vouchers(), 1);
    EXPECT_TRUE(tab->bill_btn->isEnabled());
    EXPECT_EQ(tab->count_lbl->text(), "3 of 3 selected") << "after a run every member is ticked again";
    EXPECT_EQ(tab->amount_edit->text(), "1,500");
    const std::optional<AuditEntry> audit = audit_of(QStringLiteral("auto_billing_run"));
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->summary, "1 billing + 0 late-fee run(s) \u2014 1 invoice(s), 0 late fee(s)");
    EXPECT_EQ(audit->username, "tester");
}

// Decision: a scoped run with failures is reported as done with issues.
TEST_F(BillMembersTest, AScopedRunWithAFailedFlatIsReportedWithItsFailures)
{
    drop_ledger(a2);
    BillMembersTab* tab = make_page()->bill_tab();
    tab->amount_edit->setText(QStringLiteral("800"));
    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_boxes(seen, {Box::Yes, Box::Ok});
    expect_run_end();
    tab->bill_btn->click();
    ASSERT_TRUE(wait_for_run());

    ASSERT_EQ(seen->size(), 2);
    EXPECT_EQ((*seen)[1].title, "Billing \u2014 done with issues");
    EXPECT_EQ((*seen)[1].icon, QMessageBox::Warning);
    EXPECT_TRUE((*seen)[1].text.contains(
        QStringLiteral("Issues:\n  \u2022 %1 (BILLING): Flat A-2: flat has no companion ledger")
            .arg(QDate::currentDate().toString("yyyy-MM"))))
        << (*seen)[1].text.toStdString();
    EXPECT_EQ(invoices(), 2);
}

// With the scheduled rate, members already billed are left out; a typed
// amount bills them again.
TEST_F(BillMembersTest, ScheduledRateSkipsTheBilledButATypedAmountDoesNot)
{
    schedule({{QStringLiteral("default_amount"), 1000.0}});
    BillMembersTab* tab = make_page()->bill_tab();
    tab->use_sched->setChecked(true);
    auto seen = std::make_shared<QList<BoxSeen>>();
    ASSERT_TRUE(bill_confirmed(tab, seen));
    ASSERT_EQ(invoices(), 3);

    answer_boxes(seen, {Box::Ok});
    tab->bill_btn->click();
    EXPECT_EQ(seen->last().title, "Nothing to bill");

    tab->use_sched->setChecked(false);
    tab->amount_edit->setText(QStringLiteral("250"));
    answer_boxes(seen, {Box::Yes, Box::Ok});
    expect_run_end();
    tab->bill_btn->click();
    ASSERT_TRUE(wait_for_run());
    EXPECT_EQ(invoices(), 6);
}

// Billing at the scheduled rate names the flats that lack the area it bills
// by; the Yes is the confirmation of the default amount for them.
TEST_F(BillMembersTest, TheScheduledRateNamesFlatsWithoutTheBillingArea)
{
    schedule({{QStringLiteral("rate_per_sqft"), 4.0}, {QStringLiteral("default_amount"), 2000.0}});
    set_built_up_area(a1, 1000);
    BillMembersTab* tab = make_page()->bill_tab();
    tab->use_sched->setChecked(true);
    auto seen = std::make_shared<QList<BoxSeen>>();
    ASSERT_TRUE(bill_confirmed(tab, seen));
    ASSERT_EQ(seen->size(), 2);
    EXPECT_TRUE((*seen)[0].text.endsWith(QLatin1String("No area to bill by, so billed the default amount: A-2, B-1")))
        << (*seen)[0].text.toStdString();
    EXPECT_EQ(invoices(), 3);
    EXPECT_EQ(invoices(QStringLiteral("amount = 2000")), 2);
}

TEST_F(BillMembersTest, WithoutAnEngineOnlyAProformaRuns)
{
    BillMembersTab* tab = make_page(QStringLiteral("treasurer"), false)->bill_tab();
    tab->amount_edit->setText(QStringLiteral("900"));
    auto seen = std::make_shared<QList<BoxSeen>>();
    answer_boxes(seen, {Box::Yes, Box::Ok});
    tab->bill_btn->click();
    ASSERT_EQ(seen->size(), 2);
    EXPECT_EQ((*seen)[1].title, "Engine unavailable");
    EXPECT_EQ((*seen)[1].text, "The accounting engine isn't available \u2014 a tax invoice can't post its voucher. "
                               "Re-open the company, or raise a Proforma.");
    EXPECT_FALSE(page->is_running());

    tab->rb_proforma->setChecked(true);
    answer_boxes(seen, {Box::Yes, Box::Ok});
    expect_run_end();
    tab->bill_btn->click();
    ASSERT_TRUE(wait_for_run());
    EXPECT_EQ(seen->last().title, "Billing complete");
    EXPECT_EQ(invoices(QStringLiteral("doc_type = 'PROFORMA'")), 3);
    EXPECT_EQ(vouchers(), 0);
}

TEST_F(BillMembersTest, ARoleWithoutTheBillingPermissionCannotBill)
{
    BillMembersTab* tab = make_page(QStringLiteral("secretary"))->bill_tab();
    EXPECT_FALSE(tab->bill_btn->isEnabled());
    tab->amount_edit->setText(QStringLiteral("900"));
    BoxSeen seen;
    answer_box(&seen);
    tab->bill_selected();
    EXPECT_EQ(seen.title, "Not allowed");
    EXPECT_EQ(seen.text, "You do not have permission to manage billing.");
    EXPECT_EQ(invoices(), 0);
}

// Flats and members added on another page (here through the service the
// Flats and Members pages write with) are listed without a restart: at once
// while the tab is on screen, else when it is next shown.
TEST_F(BillMembersTest, FlatsAddedElsewhereAreListedWhenTheTabIsShownOrAtOnce)
{
    schedule({{QStringLiteral("default_amount"), 1500.0}});
    AutoBillingPage* p = make_page();
    BillMembersTab* tab = p->bill_tab();
    ASSERT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->count_lbl->text(), "3 of 3 selected");

    // Hidden behind another tab while two flats are added.
    p->tabs->setCurrentIndex(p->tabs->count() - 1);
    ASSERT_FALSE(tab->isVisible());
    link(add_flat(QStringLiteral("C-1")), person(QStringLiteral("Kiran Das")));
    add_flat(QStringLiteral("C-2"));
    QCoreApplication::processEvents();
    p->tabs->setCurrentWidget(tab->parentWidget());  // the tab's holder
    EXPECT_EQ(tab->count_lbl->text(), "5 of 5 selected");
    EXPECT_TRUE(column_texts(tab->table, BillMembersTab::C_FLAT).contains("C-1"));
    EXPECT_TRUE(column_texts(tab->table, BillMembersTab::C_PAYER).contains("Kiran Das"));

    // On screen: the next turn of the event loop shows the new member.
    link(add_flat(QStringLiteral("C-3")), person(QStringLiteral("Lata Sen")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->count_lbl->text() == QStringLiteral("6 of 6 selected"); }, 60000))
        << tab->count_lbl->text().toStdString();
    EXPECT_TRUE(column_texts(tab->table, BillMembersTab::C_PAYER).contains("Lata Sen"));
}
