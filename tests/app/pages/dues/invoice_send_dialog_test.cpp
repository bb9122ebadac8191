// The invoice e-mail dialog and the invoice template dialog on a seeded
// society: booked invoices sent to the SMTP stand-in, the PDF attachment
// checked, and the header and template editor.

#include "core/country/money_text.h"
#include "app/pages/dues/invoice_send_dialog.h"
#include "app/pages/dues/invoice_template_dialog.h"
#include "app/services/messaging/smtp_sender.h"
#include "tests/app/pages/billing_page_support.h"
#include "tests/support/smtp_standin.h"
#include "tests/app/pages/page_actor.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>


namespace {

namespace sk = settings_keys;

// The bytes of the attachment named `file_name` in a received message.
QByteArray attachment(const QByteArray& message, const QByteArray& file_name)
{
    // A mail writer may send the name quoted or bare. The bare form is searched together with its
    // line end, so that "INV-0001.pdf" cannot match the start of a longer name.
    const QByteArray quoted = "filename=\"" + file_name + '"';
    const QByteArray plain = "filename=" + file_name + "\r\n";
    // indexOf gives -1 for a form that is absent, so the larger value is the form that was found,
    // and -1 means that neither was there.
    const qsizetype at = std::max(message.indexOf(quoted), message.indexOf(plain));
    if (at < 0)
        return {};
    // The blank line after the part's headers opens its body; the 4 steps over the two line ends.
    const qsizetype start = message.indexOf("\r\n\r\n", at) + 4;
    // The body runs to the next boundary line. A dash is no base64 character, so the data itself
    // cannot end the search early.
    const qsizetype end = message.indexOf("\r\n--", start);
    return QByteArray::fromBase64(message.mid(start, end - start).replace("\r\n", ""));
}

class InvoiceSendDialogTest : public BillingPageTest {
protected:
    void SetUp() override
    {
        BillingPageTest::SetUp();
        // The refusal is for one recipient and not for the connection, so a run can fail for a2
        // and still deliver to a1.
        smtp = std::make_unique<SmtpStandin>(SmtpStandinOptions{.refuse_rcpt = {QStringLiteral("ravi@example.com")}});
        // This is set on the class and not on a sender object, so it outlives the test; TearDown
        // puts it back.
        SMTPSender::set_test_ca_file(smtp->ca_file());
        settings().set_many({{QLatin1String(sk::SMTP_HOST), QStringLiteral("127.0.0.1")},
                             {QLatin1String(sk::SMTP_PORT), QString::number(smtp->port())},
                             {QLatin1String(sk::SMTP_USER), QStringLiteral("mailer@example.org")},
                             {QLatin1String(sk::SMTP_PASSWORD), QStringLiteral("s3cret pass")}});
        set_email(a1, QStringLiteral("asha@example.com"));
        set_email(a2, QStringLiteral("ravi@example.com"));
        // January billed at 1000 + 18% GST (no housing-society exemption):
        // tax invoices INV-0001..0003 with their vouchers.
        schedule({{QStringLiteral("enabled"), true},
                  {QStringLiteral("default_amount"), 1000},
                  {QStringLiteral("anchor_period"), QStringLiteral("2026-01")},
                  {QStringLiteral("gst_rate"), 18},
                  {QStringLiteral("gst_exempt_enabled"), false}});
        // The engine and the poster act for the manager, and the run needs the schedule stored
        // above. It leaves one booked invoice for each of the flats used here, in the state
        // GENERATED.
        VoucherEngine engine(*db, cid, manager());
        svc().acting_for(manager()).run_period(QStringLiteral("2026-01"), make_voucher_poster(CompanySession::through(engine)));
        // The treasurer may send invoices; the permission test opens a second host for a role that
        // may not.
        owner = host(QStringLiteral("treasurer"));
    }
    void TearDown() override
    {
        SMTPSender::set_test_ca_file(QString());
        BillingPageTest::TearDown();
    }

    // Flats and owners are joined through a link table, so the address goes to each owner linked
    // to the flat.
    void set_email(qint64 flat, const QString& email) const
    {
        Transaction tx(*db);
        tx.execute(QStringLiteral("UPDATE rwa_owners SET email = ? WHERE id IN (SELECT owner_id FROM "
                                  "rwa_flat_owners WHERE flat_id = ?)"),
                   {email, flat});
        tx.commit();
    }
    // A flat has a single invoice after the one billing run in SetUp, so the flat alone picks the
    // row.
    QString status_of(qint64 flat) const
    {
        return db->execute(QStringLiteral("SELECT status FROM rwa_invoices WHERE flat_id = ?"), {flat})
            .scalar()
            .toString();
    }
    // Runs the dialog's send, answering every box with OK.
    QList<BoxSeen> send(InvoiceSendDialog& dlg, int boxes)
    {
        // The list is shared with the code that answers the boxes, which fills it while send_all
        // is running; it therefore has to be in place before the call.
        auto seen = std::make_shared<QList<BoxSeen>>();
        // The count and the value build a list of that many OK answers, one for each box the
        // caller expects.
        answer_boxes(seen, QList<QMessageBox::StandardButton>(boxes, QMessageBox::Ok));
        dlg.send_all();
        return *seen;
    }

    std::unique_ptr<SmtpStandin> smtp;
    // The dialogs are locals of the tests with this host as parent. They go out of scope before
    // the fixture drops the host, so the host never deletes a dialog that lives on the stack.
    std::unique_ptr<TestHost> owner;
};

TEST_F(InvoiceSendDialogTest, ARunEmailsTheBookedInvoicesAndReportsTheFailedAddress)
{
    // Both counts are taken after the billing run, so any later difference would come from
    // sending.
    const qint64 before = invoices();
    const qint64 vouchers_before = vouchers();
    // Flat a1 is asked for twice, yet the dialog holds three rows: a repeated flat gives one
    // invoice and one e-mail.
    InvoiceSendDialog dlg(test_session(*db, cid, acting_user_of(owner.get())), QVector<qint64>{a1, a2, b1, a1}, owner.get());
    // The rows are read by index below, so a wrong count has to stop the test here.
    ASSERT_EQ(held_rows(dlg.table), 3);
    EXPECT_EQ(dlg.send_btn->text(), QStringLiteral("Send 3 invoice(s)"));
    EXPECT_EQ(column_texts(dlg.table, InvoiceSendDialog::C_EMAIL),
              (QStringList{QStringLiteral("asha@example.com"), QStringLiteral("ravi@example.com"),
                           QStringLiteral("(no email)")}));
    // 1000 plus 18% is 1000 + 180 = 1180.
    EXPECT_EQ(cell_text(dlg.table, 0, InvoiceSendDialog::C_TOTAL), fmt_money(1180));
    // The first invoice is previewed before any row has been chosen.
    EXPECT_TRUE(dlg.preview->toPlainText().contains(QLatin1String("INV-0001")));

    // Two boxes are expected: the question about the flat without an address, where OK goes on
    // with the rest, and then the summary.
    const QList<BoxSeen> boxes = send(dlg, 2);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Missing email"));
    EXPECT_TRUE(boxes[0].text.endsWith(QLatin1String("B-1")));
    EXPECT_EQ(boxes[1].title, QStringLiteral("Invoices sent"));
    EXPECT_EQ(boxes[1].icon, QMessageBox::Warning); // one failed
    // The beginning alone is compared, because the reason for each failure follows the counts.
    EXPECT_TRUE(boxes[1].text.startsWith(QLatin1String("Sent: 1\nFailed: 1\nSkipped (no email): 1")))
        << boxes[1].text.toStdString();
    // INV-0002 is a2's invoice; the text after the colon is the reason and is left open.
    EXPECT_TRUE(boxes[1].text.contains(QLatin1String("INV-0002: "))) << boxes[1].text.toStdString();
    // One failed address does not keep the dialog open.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // The documents that existed were sent: no number taken, nothing recorded or posted.
    EXPECT_EQ(invoices(), before);
    EXPECT_EQ(vouchers(), vouchers_before);
    EXPECT_EQ(status_of(a1), QStringLiteral("SENT"));
    EXPECT_EQ(status_of(a2), QStringLiteral("FAILED"));
    // A skipped invoice keeps the state it was booked with, so it is told apart from one that was
    // tried and failed.
    EXPECT_EQ(status_of(b1), QStringLiteral("GENERATED"));

    // One e-mail, over one login, carrying the invoice as a PDF.
    ASSERT_EQ(smtp->messages().size(), 1);
    EXPECT_EQ(smtp->logins(), 1);
    const QByteArray pdf = attachment(smtp->messages().at(0).data, "INV-0001.pdf");
    // (Its pages are read back in the PDF writers' tests.)
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // A line end may follow the closing marker of a PDF, hence the trim.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));

    const std::optional<AuditEntry> entry = audit_of(QStringLiteral("send_invoices"));
    ASSERT_TRUE(entry.has_value());
    // The summary counts outcomes, and the three add up to the three rows of the table.
    EXPECT_EQ(entry->summary, QStringLiteral("1 sent / 1 failed / 1 skipped"));
    EXPECT_TRUE(entry->after_json.value_or(QString()).contains(QLatin1String("INV-0001")));
}

// The invoices are the kit's record table, every cell of a row keyed by its
// invoice; choosing a row previews that invoice.
TEST_F(InvoiceSendDialogTest, EachRowCarriesItsInvoiceAndChoosingItPreviewsIt)
{
    InvoiceSendDialog dlg(test_session(*db, cid, acting_user_of(owner.get())), QVector<qint64>{a1, a2, b1}, owner.get());
    // The cast gives null for another kind of table, which the next line turns into a clear
    // failure.
    const auto* records = qobject_cast<const record_table::RecordTable*>(dlg.table);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(held_rows(records), 3);
    // The rows have not been sorted, so row r still stands for docs[r]. All columns are checked
    // because code that reads the id may start from whichever cell was clicked.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < records->column_count(); ++c)
            EXPECT_EQ(cell_data(records, r, c, Qt::UserRole).toLongLong(), dlg.docs[r].invoice.id) << r << "," << c;
    dlg.table->selectRow(1);
    // The second number must appear and the first must be gone: the preview is replaced, not added
    // to.
    EXPECT_TRUE(dlg.preview->toPlainText().contains(dlg.docs[1].number));
    EXPECT_FALSE(dlg.preview->toPlainText().contains(dlg.docs[0].number));
}

TEST_F(InvoiceSendDialogTest, ChosenInvoicesThatAllGoOutAreReportedPlainly)
{
    // InvoiceIds names invoices, while the plain vector used in the other tests names flats. Both
    // hold the same integer type, so the wrapper is what tells the dialog which is meant.
    const qint64 id = db->execute(QStringLiteral("SELECT id FROM rwa_invoices WHERE flat_id = ?"), {a1})
                          .scalar()
                          .toLongLong();
    // The same invoice is passed twice and still gives one row and one e-mail.
    InvoiceSendDialog dlg(test_session(*db, cid, acting_user_of(owner.get())), InvoiceIds{{id, id}}, owner.get());
    ASSERT_EQ(held_rows(dlg.table), 1);
    // With an address for every row there is no question to answer first, so the summary is the
    // only box.
    const QList<BoxSeen> boxes = send(dlg, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Invoices sent"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(smtp->messages().size(), 1);
}

TEST_F(InvoiceSendDialogTest, WithoutThePermissionToSendNothingGoesOut)
{
    // The host decides who acts, so the dialog runs as the auditor although the invoices were
    // booked by the manager.
    auto auditor = host(QStringLiteral("auditor"));
    InvoiceSendDialog dlg(test_session(*db, cid, acting_user_of(auditor.get())), QVector<qint64>{a1}, auditor.get());
    const QList<BoxSeen> boxes = send(dlg, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(QLatin1String("You do not have permission"))) << boxes[0].text.toStdString();
    // No session at all means that the refusal comes before the connection is opened, not just
    // before the first message.
    EXPECT_EQ(smtp->sessions(), 0);
    EXPECT_EQ(status_of(a1), QStringLiteral("GENERATED"));
    EXPECT_FALSE(audit_of(QStringLiteral("send_invoices")).has_value());
}

// Without SMTP settings the box names where they are entered and offers to
// go there; nothing is sent either way.
TEST_F(InvoiceSendDialogTest, WithoutSmtpSettingsTheBoxNamesTheirPlace)
{
    // Blanking the password alone is enough; host, port and user stay filled in.
    settings().set(QLatin1String(sk::SMTP_PASSWORD), QString());
    InvoiceSendDialog dlg(test_session(*db, cid, acting_user_of(owner.get())), QVector<qint64>{a1}, owner.get());
    QStringList offered;
    BoxSeen seen;
    // The handler is registered first because send_all does not return until its box is answered.
    // It writes to locals by reference, which is sound as it runs within that call.
    when_modal<QMessageBox>([&offered, &seen](QMessageBox* box) {
        seen = BoxSeen{true, box->windowTitle(), box->text(), box->icon()};
        for (QAbstractButton* b : box->buttons())
            offered << b->text();
        // OK declines the offer to open the settings, the other button in the box.
        box->button(QMessageBox::Ok)->click();
    });
    dlg.send_all();
    EXPECT_EQ(dlg.result(), 0) << "OK leaves the dialog open";
    EXPECT_EQ(seen.title, QStringLiteral("SMTP not configured"));
    EXPECT_EQ(seen.text, QStringLiteral("Email isn't set up. Fill in Host, Username and Password under Society "
                                        "Settings \u203A Messaging \u203A Broadcast settings before sending invoices."));
    EXPECT_TRUE(offered.contains(QStringLiteral("Open Messaging settings"))) << offered.join(", ").toStdString();
    EXPECT_EQ(smtp->sessions(), 0);
    EXPECT_EQ(status_of(a1), QStringLiteral("GENERATED"));
}

TEST_F(InvoiceSendDialogTest, TemplateDialogPreviewsTypedHeaderAndSavesBoth)
{
    BillingService billing(*db, cid);
    InvoiceTemplateDialog dlg(billing, acting_user_of(owner.get()), owner.get());
    EXPECT_EQ(dlg.name->text(), QStringLiteral("Green Park")); // the company's name until one is stored
    dlg.name->setText(QStringLiteral("Green Park CHS"));
    // An emptied address is treated in two ways below: the preview fills in a sample so the layout
    // can be judged, while saving stores the empty text.
    dlg.address->clear();
    // Three placeholders are known and one is not, so one preview shows both treatments.
    dlg.editor->setPlainText(QStringLiteral("<h1>{{society_name}}</h1><p>{{society_address}} {{invoice_date}} "
                                            "{{misspelt}}</p>"));
    dlg.refresh_view();
    const QString shown = dlg.preview->toPlainText();
    EXPECT_TRUE(shown.contains(QLatin1String("Green Park CHS")));
    EXPECT_TRUE(shown.contains(QLatin1String("12 Park Lane, Pune 411001"))); // empty field: the sample
    EXPECT_TRUE(shown.contains(QDate::currentDate().toString(Qt::ISODate)));
    // An unknown placeholder stays as typed instead of vanishing, which lets the user spot the
    // slip.
    EXPECT_TRUE(shown.contains(QLatin1String("{{misspelt}}")));

    dlg.on_save();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The values are read back through the service, so they show what was stored and not what the
    // fields hold.
    EXPECT_EQ(billing.get_header().society_name, QStringLiteral("Green Park CHS"));
    EXPECT_EQ(billing.get_header().society_address, QString());
    // The stored template still has its placeholders; the preview's filled-in text is not what
    // gets saved.
    EXPECT_TRUE(billing.get_template().startsWith(QLatin1String("<h1>{{society_name}}")));

    // A second dialog starts from the stored template. Saving it empty restores the built-in one,
    // so an invoice is never left without a layout.
    InvoiceTemplateDialog again(billing, acting_user_of(owner.get()), owner.get());
    again.editor->clear();
    again.on_save();
    EXPECT_EQ(billing.get_template(), BillingService::DEFAULT_TEMPLATE);
}

TEST_F(InvoiceSendDialogTest, ImportedTemplatesMustBeUtf8)
{
    const QString good = env.path(QStringLiteral("good.html"));
    const QString legacy = env.path(QStringLiteral("legacy.htm"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The bytes c3 a9 are one accented letter in UTF-8, and the Windows line end is there to be
    // normalised.
    g.write("<p>Caf\xc3\xa9 {{flat_no}}</p>\r\n<p>two</p>");
    // Closing writes the buffered bytes to disk before the file is read below.
    g.close();
    QFile l(legacy);
    ASSERT_TRUE(l.open(QIODevice::WriteOnly));
    // A lone e9 is the same letter in Latin-1. In UTF-8 it would open a three-byte character, and
    // the "<" after it cannot continue one, so the file is not valid.
    l.write("<p>Caf\xe9</p>");
    l.close();

    QString error;
    // Both the letter and the line end are checked: the accent survives and the CR LF comes back
    // as a plain LF.
    EXPECT_EQ(InvoiceTemplateDialog::read_template_file(good, &error),
              QString::fromUtf8("<p>Caf\xc3\xa9 {{flat_no}}</p>\n<p>two</p>"));
    EXPECT_TRUE(error.isEmpty());
    InvoiceTemplateDialog::read_template_file(legacy, &error);
    EXPECT_TRUE(error.contains(QLatin1String("UTF-8"))) << error.toStdString();
    // Cleared so that the last check can only see the message of the next call.
    error.clear();
    InvoiceTemplateDialog::read_template_file(env.path(QStringLiteral("missing.html")), &error);
    EXPECT_TRUE(error.startsWith(QLatin1String("The file could not be opened"))) << error.toStdString();
}

} // namespace
