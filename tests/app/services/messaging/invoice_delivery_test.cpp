// Invoice e-mails on a seeded society against the local SMTP stand-in: which
// documents go out, what they print, and what a run leaves behind.

#include "core/country/money_text.h"
#include "app/services/messaging/invoice_delivery.h"
#include "tests/app/services/billing_fixture.h"
#include "tests/support/smtp_standin.h"
#include "tests/app/acting_users.h"

namespace {

// Bills three seeded flats for January, asks the delivery service which invoices may go out, and
// mails them to a local SMTP server, then checks the counts, database rows and rendered text. The
// fixture's payers shape the outcomes: one address is accepted, one is refused by the server and
// one is missing. Each test starts with bill_january, because an invoice without a booked voucher
// is not offered. Selection yields documents, which are then either rendered or sent; a send
// writes its outcome to the invoice row, and that status decides what a later selection returns.
QString value_of(const InvoiceContext& ctx, const QString& key)
{
    for (const auto& [k, v] : ctx)
        if (k == key)
            return v;
    // A visible marker keeps a key that is missing from the context apart from one whose value is
    // empty.
    return QStringLiteral("<absent>");
}

// Holds the SMTP server, the settings that point at it and the service under test. The flats are
// created in the order A-1, A-2, B-1, which is why bill_january gives them INV-0001, INV-0002 and
// INV-0003.
class InvoiceDeliveryTest : public BillingFixture {
protected:
    void SetUp() override
    {
        // Has to run first: the service is built from the base fixture's db and cid, and the flats
        // go into that database.
        BillingFixture::SetUp();
        // Refusing this one recipient makes A-2's mail fail at the server while the rest of a
        // batch can still be delivered.
        smtp = std::make_unique<SmtpStandin>(SmtpStandinOptions{.refuse_rcpt = {QStringLiteral("bounce@example.com")}});
        SMTPSender::set_test_ca_file(smtp->ca_file());
        cfg.host = QStringLiteral("127.0.0.1");
        // The port is read from the running server, so the server must exist before the settings
        // are filled.
        cfg.port = smtp->port();
        cfg.user = QStringLiteral("mailer@example.org");
        cfg.password = QStringLiteral("s3cret pass");
        delivery = std::make_unique<InvoiceDeliveryService>(InvoiceDeliveryService(CompanySession(*db, cid, {}, {}, test_admin_actor())));
        a1 = flat_with_payer(QStringLiteral("A-1"), QStringLiteral("Asha Rao"), QStringLiteral("asha@example.com"));
        a2 = flat_with_payer(QStringLiteral("A-2"), QStringLiteral("Ravi Kumar"), QStringLiteral("bounce@example.com"));
        // Without an address B-1 is counted as skipped, not failed, and its invoice keeps the
        // status GENERATED.
        b1 = flat_with_payer(QStringLiteral("B-1"), QStringLiteral("Meera Iyer"), QString());
    }
    // The CA file is static state of SMTPSender, so it would outlive this fixture and reach later
    // tests if it were not reset.
    void TearDown() override { SMTPSender::set_test_ca_file(QString()); }

    qint64 flat_with_payer(const QString& no, const QString& name, const QString& email)
    {
        const qint64 f = add_flat(no);
        exec(QStringLiteral("UPDATE rwa_flats SET primary_owner_id = ? WHERE id = ?"),
             {person(name, cid, QString(), email), f});
        return f;
    }
    // Bills the flats for January with the voucher engine (tax invoices).
    void bill_january(double amount, double gst)
    {
        // The charge must be set up before the run that bills it. With 1000 and 18 each invoice
        // comes to 1000 + 180 = 1180.
        monthly(amount, QStringLiteral("2026-01"), gst);
        svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster());
    }
    qint64 invoice_of(qint64 flat) const
    {
        // The lowest id wins, so a flat that later also gets a demand still yields its January
        // invoice.
        return scalar(QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ? ORDER BY id LIMIT 1"), {flat})
            .toLongLong();
    }
    // Sends the whole batch over one opened connection. Without a maker the HTML bytes themselves
    // serve as the attachment, so no PDF layout runs.
    InvoiceSendResult send(const QVector<InvoiceDocument>& docs, const InvoiceDeliveryService::PdfMaker& pdf = {})
    {
        SMTPSender sender(cfg);
        sender.open();
        const InvoiceSendResult r =
            delivery->send(docs, sender, pdf ? pdf : [](const QString& html) { return html.toUtf8(); });
        sender.close();
        return r;
    }
    // Every invoice row as "number status", in id order.
    QStringList rows() const
    {
        QStringList out;
        for (const Row& r : db->execute(QStringLiteral("SELECT * FROM rwa_invoices ORDER BY id")).rows())
            out << r.text(u"invoice_number") + QLatin1Char(' ') + r.text(u"status");
        return out;
    }

    std::unique_ptr<SmtpStandin> smtp;
    SmtpConfig cfg;
    std::unique_ptr<InvoiceDeliveryService> delivery;
    qint64 a1 = 0, a2 = 0, b1 = 0;
};

TEST_F(InvoiceDeliveryTest, SendsTheBookedInvoicesAsTheyAreAndMarksEachOne)
{
    bill_january(1000, 18);
    // Read after billing and before sending; comparing it again afterwards shows that a send
    // reuses the booked number and takes no new one.
    const QString next_before = BillingService(*db, cid).next_invoice_number();
    const qint64 invoices_before = invoices();
    const qint64 vouchers_before = vouchers();

    // Flats repeated in the selection are sent once.
    const QVector<InvoiceDocument> docs = delivery->documents_for_flats({a1, a2, a1, b1, a2});
    ASSERT_EQ(docs.size(), 3);
    const InvoiceSendResult r = send(docs);

    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.failed, 1);
    // B-1 has no address. A skip adds no entry to the errors, which is why only A-2's failure is
    // listed below.
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.numbers_sent, QStringList{QStringLiteral("INV-0001")});
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors.at(0).startsWith(QLatin1String("INV-0002: "))) << r.errors.at(0).toStdString();
    // Nothing new was numbered, recorded or booked; the failure burnt nothing.
    EXPECT_EQ(invoices(), invoices_before);
    EXPECT_EQ(vouchers(), vouchers_before);
    EXPECT_EQ(BillingService(*db, cid).next_invoice_number(), next_before);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("INV-0001 SENT"), QStringLiteral("INV-0002 FAILED"),
                                   QStringLiteral("INV-0003 GENERATED")}));
    EXPECT_FALSE(invoice(invoice_of(a2)).error.isEmpty());
    EXPECT_EQ(invoice(invoice_of(a1)).sent_to, QStringLiteral("asha@example.com"));

    // The refused recipient leaves no message behind, so A-1's mail is the only one the server
    // holds.
    ASSERT_EQ(smtp->messages().size(), 1);
    const QByteArray mail = smtp->messages().at(0).data;
    EXPECT_TRUE(mail.contains("INV-0001.pdf")) << mail.constData();
    EXPECT_TRUE(QString::fromUtf8(mail).contains(QStringLiteral("Maintenance invoice INV-0001")));
    EXPECT_TRUE(mail.contains("application/pdf"));

    // The failed one is still waiting to go; the sent one is not offered again.
    const QVector<InvoiceDocument> again = delivery->documents_for_flats({a1, a2});
    // FAILED stays eligible and SENT does not, so selecting the same flats again retries the
    // failures without mailing anyone twice.
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.at(0).number, QStringLiteral("INV-0002"));
}

// Five ids go in and one document comes out: the invoice without a voucher, the unpaid demand, the
// other society's row and the repeated id all drop away.
TEST_F(InvoiceDeliveryTest, OnlyBookedDocumentsOfTheSocietyAreOffered)
{
    bill_january(1000, 0);
    const qint64 booked = invoice_of(a1);
    InvoiceFields unbooked;
    unbooked.flat_id = a1;
    unbooked.invoice_date = QStringLiteral("2026-02-01");
    unbooked.amount = 500;
    const qint64 no_voucher = BillingService(*db, cid).record_invoice(unbooked, manager);
    const qint64 demand = raise_demand(a2, 800);
    // This row points at a flat and a voucher of this society and differs in its company_id, so it
    // tests that the company is checked on the invoice itself.
    const qint64 foreign = insert(QStringLiteral("INSERT INTO rwa_invoices (company_id, flat_id, invoice_number, "
                                                 "invoice_date, amount, voucher_id) VALUES (?, ?, 'X-1', "
                                                 "'2026-01-01', 10, ?)"),
                                  {other, a1, invoice(booked).voucher_id.value()});

    const QVector<InvoiceDocument> docs = delivery->documents({no_voucher, demand, foreign, booked, booked});
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs.at(0).invoice.id, booked);

    // Once the demand is paid, its tax invoice is the document, under its own number and date.
    svc->acting_for(manager).dues().record_payment(demand, 800, QStringLiteral("2026-02-10"), bank);
    const QVector<InvoiceDocument> paid = delivery->documents({demand});
    ASSERT_EQ(paid.size(), 1);
    EXPECT_EQ(paid.at(0).number, invoice(demand).tax_invoice_number);
    // The date is that of the payment which turned the demand into a tax invoice.
    EXPECT_EQ(paid.at(0).date, QStringLiteral("2026-02-10"));
}

TEST_F(InvoiceDeliveryTest, TheInvoicePrintsTheTaxItsVoucherBooked)
{
    bill_january(1000, 18);
    // This context is built while A-1's invoice is unpaid; the checks at the end use it as the
    // counterpart to the paid one.
    const InvoiceContext tax_invoice = delivery->context_for(delivery->documents({invoice_of(a1)}).at(0));
    EXPECT_EQ(value_of(tax_invoice, QStringLiteral("amount")), fmt_money(1000));
    EXPECT_EQ(value_of(tax_invoice, QStringLiteral("gst_amount")), fmt_money(180));
    EXPECT_EQ(value_of(tax_invoice, QStringLiteral("grand_total")), fmt_money(1180));
    EXPECT_TRUE(value_of(tax_invoice, QStringLiteral("gst_line")).contains(QLatin1String("GST @ 18%")));
    // The billing period 2026-01 is printed as its first and last day.
    EXPECT_EQ(value_of(tax_invoice, QStringLiteral("period")), QStringLiteral("2026-01-01  to  2026-01-31"));

    // A demand of 500 + 18% GST (590), paid in full: base 500, GST 90.
    const qint64 demand = raise_demand(b1, 500, QStringLiteral("2026-02"));
    svc->acting_for(manager).dues().record_payment(demand, 590, QStringLiteral("2026-02-15"), bank);
    const InvoiceContext converted = delivery->context_for(delivery->documents({demand}).at(0));
    EXPECT_EQ(value_of(converted, QStringLiteral("invoice_number")), invoice(demand).tax_invoice_number);
    EXPECT_EQ(value_of(converted, QStringLiteral("amount")), fmt_money(500));
    EXPECT_EQ(value_of(converted, QStringLiteral("gst_amount")), fmt_money(90));
    EXPECT_EQ(value_of(converted, QStringLiteral("grand_total")), fmt_money(590));

    // Paid, it asks for nothing; the unpaid invoice still asks to be paid.
    EXPECT_EQ(value_of(converted, QStringLiteral("total_label")), QStringLiteral("Total (paid)"));
    EXPECT_EQ(value_of(converted, QStringLiteral("footer_note")), BillingService::PAID_FOOTER);
    // Checked on the finished HTML as well, since a template could carry its own payment request
    // whatever the context says.
    EXPECT_FALSE(delivery->html_for(delivery->documents({demand}).at(0)).contains(QLatin1String("Please pay")));
    EXPECT_EQ(value_of(tax_invoice, QStringLiteral("total_label")), QStringLiteral("Total Due"));
    EXPECT_EQ(value_of(tax_invoice, QStringLiteral("footer_note")), BillingService::DEFAULT_FOOTER);
}

// The collection summary's period bounds what goes out: a flat's invoices of
// other months stay unsent.
TEST_F(InvoiceDeliveryTest, AFlatsDocumentsCanBeBoundToAPeriod)
{
    bill_january(1000, 0);
    const qint64 demand = raise_demand(a1, 500, QStringLiteral("2026-02"));
    svc->acting_for(manager).dues().record_payment(demand, 500, QStringLiteral("2026-03-05"), bank);
    // Both the January invoice and the one made from the paid demand are unsent, so an unbounded
    // selection finds two.
    EXPECT_EQ(delivery->documents_for_flats({a1}).size(), 2);
    // The demand is for February but was paid on 5 March. The filter goes by the tax invoice's
    // date, so March finds it.
    const QVector<InvoiceDocument> march =
        delivery->documents_for_flats({a1}, QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
    ASSERT_EQ(march.size(), 1) << "dated the day it became a tax invoice";
    EXPECT_EQ(march.at(0).invoice.id, demand);
    EXPECT_EQ(delivery->documents_for_flats({a1}, QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31")).size(), 1);
}

TEST_F(InvoiceDeliveryTest, NamedAndPerFlatTemplatesAndEscapedValues)
{
    bill_january(1000, 0);
    const BillingService billing(*db, cid);
    // The last argument makes this the default template, used for A-1, which has none of its own.
    billing.add_template(QStringLiteral("Plain"), QStringLiteral("<p>DEFAULT {{invoice_number}}</p>"), manager, true);
    const qint64 own = billing.add_template(QStringLiteral("A-2's"), QStringLiteral("<p>OWN {{owner_name}}</p>"),
                                            manager);
    FlatBillingFields f;
    f.template_id = own;
    svc->acting_for(manager).save_flat_billing(a2, f);
    // The name carries both markup and a token. Inserting it raw would put an image tag for a
    // local file into the page, and scanning the output again would replace the token with the
    // total.
    exec(QStringLiteral("UPDATE rwa_owners SET name = ? WHERE id = (SELECT primary_owner_id FROM rwa_flats "
                        "WHERE id = ?)"),
         {QStringLiteral("<img src=\"file:///etc/hostname\"> {{grand_total}}"), a2});

    EXPECT_EQ(delivery->html_for(delivery->documents({invoice_of(a1)}).at(0)),
              QStringLiteral("<p>DEFAULT INV-0001</p>"));
    // The name is text: escaped, and a token inside it is not filled in.
    EXPECT_EQ(delivery->html_for(delivery->documents({invoice_of(a2)}).at(0)),
              QStringLiteral("<p>OWN &lt;img src=&quot;file:///etc/hostname&quot;&gt; {{grand_total}}</p>"));
}

TEST_F(InvoiceDeliveryTest, AFailureWhileMakingThePdfFailsThatInvoiceOnly)
{
    bill_january(1000, 0);
    // B-1 needs an address here; otherwise it would be skipped and could not show that the run
    // goes on after a failure.
    exec(QStringLiteral("UPDATE rwa_owners SET email = 'meera@example.com' WHERE id = (SELECT primary_owner_id "
                         "FROM rwa_flats WHERE id = ?)"),
         {b1});
    const QVector<InvoiceDocument> fresh = delivery->documents({invoice_of(a1), invoice_of(b1)});
    int calls = 0;
    const InvoiceSendResult r = send(fresh, [&calls](const QString& html) {
        // Documents are made in the order requested, so the first call is A-1's and the second,
        // for B-1, succeeds.
        if (++calls == 1)
            throw std::runtime_error("layout failed");
        return html.toUtf8();
    });
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(invoice(invoice_of(a1)).status, QStringLiteral("FAILED"));
    // The exception's text is stored on the row unchanged.
    EXPECT_EQ(invoice(invoice_of(a1)).error, QStringLiteral("layout failed"));
    EXPECT_EQ(invoice(invoice_of(b1)).status, QStringLiteral("SENT"));
}

TEST_F(InvoiceDeliveryTest, ASendNeedsThePermissionToSendAndChangesNothingWithoutIt)
{
    bill_january(1000, 0);
    const QVector<InvoiceDocument> docs = delivery->documents_for_flats({a1});
    SMTPSender sender(cfg);
    const Actor clerk{7, QStringLiteral("clerk"), {QStringLiteral("edit_accounts")}};
    // The documents were selected by the admin service, so the refusal comes from send itself. No
    // SMTP session is opened before the permission check.
    EXPECT_THROW(delivery->acting_for(clerk).send(docs, sender, [](const QString& h) { return h.toUtf8(); }),
                 UserError);
    EXPECT_EQ(smtp->sessions(), 0);
    EXPECT_EQ(invoice(invoice_of(a1)).status, QStringLiteral("GENERATED"));
}

TEST_F(InvoiceDeliveryTest, StoppingBeforeTheNextDocumentLeavesTheRestUntouched)
{
    bill_january(1000, 0);
    const QVector<InvoiceDocument> docs = delivery->documents_for_flats({a1, a2, b1});
    SMTPSender sender(cfg);
    // The callback is asked before each document and gets the number done so far: 0 < 1 lets A-1
    // go, 1 < 1 stops the run.
    const InvoiceSendResult r = delivery->send(
        docs, sender, [](const QString& h) { return h.toUtf8(); }, [](int done, int) { return done < 1; });
    EXPECT_TRUE(r.stopped);
    // The total covers only the documents handled, not the two left over.
    EXPECT_EQ(r.total(), 1);
    // A-2 would have been refused by the server; still being GENERATED shows it was never tried.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("INV-0001 SENT"), QStringLiteral("INV-0002 GENERATED"),
                                   QStringLiteral("INV-0003 GENERATED")}));
}

} // namespace
