// Invoice PDFs of a seeded society, e-mailed to the SMTP stand-in and read
// back with Poppler: what they print, and that nothing a name or a template
// points at is loaded into them.

#include "core/country/money_text.h"
#include "app/services/messaging/invoice_delivery.h"
#include "core/exporters/invoice_pdf.h"
#include "tests/app/services/billing_fixture.h"
#include "tests/core/exporters/file_readers.h"
#include "tests/support/smtp_standin.h"
#include "tests/app/acting_users.h"

#include <QBuffer>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>

namespace {

// A PDF image is a stream object, and its dictionary stays uncompressed in the file, so a plain
// byte search finds it. The two spellings cover writers with and without the space.
bool has_image(const QByteArray& pdf) { return pdf.contains("/Subtype /Image") || pdf.contains("/Subtype/Image"); }

// Gives each test a flat A-1 owned by Asha Rao and already billed for January 2026: 1000 plus 18%
// GST, so 180 tax and 1180 in all. The tests expect that invoice as INV-0001.
class InvoicePdfTest : public BillingFixture {
protected:
    void SetUp() override
    {
        BillingFixture::SetUp();
        a1 = add_flat(QStringLiteral("A-1"));
        payer = person(QStringLiteral("Asha Rao"), cid, QString(), QStringLiteral("asha@example.com"));
        exec(QStringLiteral("UPDATE rwa_flats SET primary_owner_id = ? WHERE id = ?"), {payer, a1});
        monthly(1000, QStringLiteral("2026-01"), 18);
        svc->acting_for(manager).run_period(QStringLiteral("2026-01"), poster());
        delivery = std::make_unique<InvoiceDeliveryService>(InvoiceDeliveryService(CompanySession(*db, cid, {}, {}, test_admin_actor())));
    }

    // read_pdf needs a path, so the bytes go to disk first. The counter gives each call its own
    // file, and a test can read several PDFs without overwriting one.
    PdfRead read(const QByteArray& pdf)
    {
        const QString path = env.path(QStringLiteral("read-%1.pdf").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        f.close();
        return read_pdf(path);
    }

    qint64 a1 = 0;
    qint64 payer = 0;
    int files = 0;
    std::unique_ptr<InvoiceDeliveryService> delivery;
};

// Follows the PDF through the real mail path: build the documents, send them, cut the attachment
// out of the received message and read it back. The company has no GSTIN set here, and the tax is
// expected as one "GST @ 18%" line.
TEST_F(InvoicePdfTest, TheEmailedInvoiceIsAnA4PdfWithItsNumberFlatAndTotal)
{
    SmtpStandin smtp;
    SMTPSender::set_test_ca_file(smtp.ca_file());
    SmtpConfig cfg;
    cfg.host = QStringLiteral("127.0.0.1");
    cfg.port = smtp.port();
    cfg.user = QStringLiteral("mailer@example.org");
    cfg.password = QStringLiteral("s3cret pass");
    SMTPSender sender(cfg);
    const InvoiceSendResult r = delivery->send(delivery->documents_for_flats({a1}), sender, html_to_pdf_bytes);
    sender.close();
    // The CA file is static state shared by all senders, so it is cleared before the first ASSERT,
    // which could leave the test early.
    SMTPSender::set_test_ca_file(QString());
    ASSERT_EQ(r.sent, 1);

    const QByteArray mail = smtp.messages().at(0).data;
    const qsizetype at = mail.indexOf("filename=INV-0001.pdf");
    ASSERT_GE(at, 0) << mail.left(1500).constData();
    // The attachment's body starts after the blank line that ends its part headers, hence the + 4
    // for the two line ends, and stops at the line end before the next boundary. fromBase64 skips
    // the line breaks inside the encoded text.
    const qsizetype start = mail.indexOf("\r\n\r\n", at) + 4;
    const QByteArray pdf = QByteArray::fromBase64(mail.mid(start, mail.indexOf("\r\n--", start) - start));
    const PdfRead read_back = read(pdf);
    EXPECT_EQ(read_back.pages, 1);
    // A4 is 210 by 297 mm, which at 72 points to the inch is about 595 by 842 points.
    EXPECT_NEAR(read_back.first_page_size.width(), 595, 1);
    EXPECT_NEAR(read_back.first_page_size.height(), 842, 1);
    const QString text = read_back.text();
    for (const QString& expected : {QStringLiteral("MAINTENANCE INVOICE"), QStringLiteral("INV-0001"),
                                    QStringLiteral("Flat A-1"), QStringLiteral("Asha Rao"), fmt_money(1000),
                                    QStringLiteral("GST @ 18%"), fmt_money(180), fmt_money(1180)})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
}

// Works in three steps: a control document proves that has_image notices a loaded picture, then
// the same picture is named in an owner's name, then in a template. Without the control, the two
// negative checks could pass for the wrong reason.
TEST_F(InvoicePdfTest, NothingANameOrTheTemplatePointsAtIsLoaded)
{
    const QString picture = env.path(QStringLiteral("pixel.png"));
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(picture));

    // Plain rich text would fetch the file: the check below can see it.
    QByteArray control;
    {
        // The inner block ends the writer and the buffer before control is searched.
        QBuffer buffer(&control);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QTextDocument doc;
        doc.setHtml(QStringLiteral("<p>x</p><img src=\"%1\">").arg(picture));
        doc.print(&writer);
    }
    ASSERT_TRUE(has_image(control));

    const QString tag = QStringLiteral("<img src=\"file://%1\">").arg(picture);
    // The owner is renamed after the billing run, yet the new name is expected in the PDF: names
    // are looked up when the documents are built.
    exec(QStringLiteral("UPDATE rwa_owners SET name = ? WHERE id = ?"), {QString(QStringLiteral("Asha ") + tag), payer});
    const QByteArray pdf = html_to_pdf_bytes(delivery->html_for(delivery->documents_for_flats({a1}).at(0)));
    EXPECT_FALSE(has_image(pdf));
    // Poppler reads "fi" as its ligature and breaks the long line.
    const auto squeezed = [](QString t) {
        // NFKC turns the ligature back into separate letters, and dropping whitespace rejoins the
        // broken line. Both sides are squeezed, because the expected text has spaces too. Finding
        // the tag as text shows that it is printed literally and not dropped.
        return t.normalized(QString::NormalizationForm_KC).remove(QRegularExpression(QStringLiteral("\\s")));
    };
    const QString text = read(pdf).text();
    EXPECT_TRUE(squeezed(text).contains(squeezed(QStringLiteral("Asha ") + tag))) << text.toStdString();

    // Tries three routes to the picture: a bare path, a file URL and a CSS background. The text
    // check below makes sure the page was rendered, since an empty PDF would have no image either.
    const QByteArray from_template = html_to_pdf_bytes(
        QStringLiteral("<p>Invoice</p><img src=\"%1\"><img src=\"file://%1\"><table><tr><td "
                       "style=\"background-image:url(%1)\">cell</td></tr></table>")
            .arg(picture));
    EXPECT_FALSE(has_image(from_template));
    EXPECT_TRUE(read(from_template).text().contains(QLatin1String("Invoice")));
}

// Every word of the PDF: no text smaller than print (the number, date and
// footer are set in pixel sizes), none absurdly tall.
void expect_print_sized(const PdfRead& r)
{
    // An empty word list would pass the loop without checking a thing. This ASSERT leaves only the
    // helper, so the calling test goes on. Boxes are collected for the first page alone.
    ASSERT_FALSE(r.first_page_words.isEmpty());
    for (const PdfWord& w : r.first_page_words) {
        EXPECT_GE(w.box.height(), 6.0) << w.text.toStdString();
        EXPECT_LE(w.box.height(), 30.0) << w.text.toStdString();
    }
}

// Setting the GSTIN after billing is enough to turn the January invoice into a tax invoice. The
// 18% is then shown as two halves: 9% of 1000 is 90, twice, for the same total of 1180.
TEST_F(InvoicePdfTest, ARegisteredSocietysTaxInvoiceCarriesWhatTheLawAsksAtPrintSize)
{
    exec(QStringLiteral("UPDATE companies SET gstin = ?, address = ? WHERE id = ?"),
         {QStringLiteral("27AAATG1234F1Z5"), QStringLiteral("12 Park Lane, Pune 411001"), cid});
    const InvoiceDocument doc = delivery->documents_for_flats({a1}).at(0);
    const PdfRead r = read(html_to_pdf_bytes(delivery->html_for(doc)));
    expect_print_sized(r);
    // word() returns an empty box when nothing matches, so this also fails if the number is
    // missing or joined to other text.
    EXPECT_GT(r.word(QStringLiteral("INV-0001")).box.height(), 6.0) << "the number is printed at reading size";
    const QString text = r.text();
    // Only the first 20 characters of the footer are compared, so a line break further on does not
    // matter.
    const QStringList wanted = {QStringLiteral("Green Park"), QStringLiteral("12 Park Lane, Pune 411001"),
          QStringLiteral("GSTIN: 27AAATG1234F1Z5"), QStringLiteral("Tax Invoice"), QStringLiteral("INV-0001"),
          QStringLiteral("Date: ") + doc.date, QStringLiteral("Flat A-1"), QStringLiteral("Asha Rao"),
          QStringLiteral("SAC ") + RWA_MAINTENANCE_SAC, QStringLiteral("Taxable value"), fmt_money(1000),
          QStringLiteral("CGST @ 9%"), QStringLiteral("SGST @ 9%"), fmt_money(90),
          fmt_money(1180), BillingService::DEFAULT_FOOTER.left(20)};
    for (const QString& expected : wanted)
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("IGST")));
}

// Even with a GSTIN set, a demand must not look like a tax invoice. The exemption is switched on
// before the demand is raised, and the document is filled in by hand from the stored invoice.
TEST_F(InvoicePdfTest, AProformaDemandSaysItIsNotATaxInvoiceAndAnExemptOneSaysSo)
{
    exec(QStringLiteral("UPDATE companies SET gstin = ? WHERE id = ?"), {QStringLiteral("27AAATG1234F1Z5"), cid});
    svc->acting_for(manager).save_schedule({{QStringLiteral("gst_exempt_enabled"), 1}});
    const qint64 demand = raise_demand(a1, 2000, QStringLiteral("2026-02"));
    InvoiceDocument doc;
    doc.invoice = invoice(demand);
    doc.number = doc.invoice.invoice_number;
    doc.date = doc.invoice.invoice_date;
    doc.flat_no = QStringLiteral("A-1");
    doc.owner_name = QStringLiteral("Asha Rao");
    const PdfRead r = read(html_to_pdf_bytes(delivery->html_for(doc)));
    expect_print_sized(r);
    const QString text = r.text();
    EXPECT_TRUE(text.contains(QLatin1String("not a tax invoice"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("GST exempt"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("CGST"))) << text.toStdString();
}

TEST_F(InvoicePdfTest, ALongInvoiceRunsOverAsManyPagesAsItNeeds)
{
    QString rows;
    for (int i = 0; i < 150; ++i)
        rows += QStringLiteral("<tr><td>Line %1</td><td align=\"right\">Rs. 10.00</td></tr>").arg(i);
    const PdfRead r = read(html_to_pdf_bytes(QStringLiteral("<table>%1</table>").arg(rows)));
    EXPECT_GT(r.pages, 1);
    EXPECT_TRUE(r.text().contains(QLatin1String("Line 149")));
}

} // namespace
