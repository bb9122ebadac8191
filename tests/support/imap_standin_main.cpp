// The IMAP stand-in as a program of its own (scripts/imap-standin): a
// mailbox on 127.0.0.1 whose INBOX holds two mailed documents, so the
// document inbox's mailbox check can be tried by hand without a mail account.
//   imap_standin   (it takes a free port)
// Prints the port and the CA file on its first two lines, then each command
// as it arrives.

#include "tests/support/imap_standin.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// A one-page PDF that says `line`, with a correct cross-reference table.
QByteArray one_line_pdf(const QByteArray& line)
{
    const QByteArray stream = "BT /F1 14 Tf 72 720 Td (" + line + ") Tj ET";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

ImapStandinMessage canned(qint64 uid, const QString& from, const QString& subject, const StandinAttachment& a)
{
    ImapStandinMessage m;
    m.uid = uid;
    m.internal_date = QDate::currentDate();
    m.raw = standin_mail(from, subject, QDateTime::currentDateTime().toString(Qt::RFC2822Date), {a});
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Q_UNUSED(app);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: imap_standin\n");
        return 2;
    }
    StandinAttachment invoice;
    invoice.file_name = QStringLiteral("KT-114.pdf");
    invoice.content = one_line_pdf("Kestrel Traders - Invoice KT/114 - Cleaning supplies - Rs 4,720.00");
    StandinAttachment statement;
    statement.file_name = QStringLiteral("statement.csv");
    statement.content_type = QStringLiteral("text/csv");
    statement.content = "Date,Narration,Debit,Credit,Balance\n01-06-2026,NEFT KESTREL TRADERS,4720.00,,95280.00\n";
    ImapStandinOptions o;
    o.folders.first().messages = {
        canned(1, QStringLiteral("Kestrel Traders <accounts@kestrel.example>"), QStringLiteral("Invoice KT/114"), invoice),
        canned(2, QStringLiteral("HDFC Bank <alerts@bank.example>"), QStringLiteral("Your June statement"), statement),
    };
    ImapStandin standin(o);
    std::printf("%d\n%s\n", standin.port(), qPrintable(standin.ca_file()));
    std::fflush(stdout);
    for (qsizetype seen = 0;; std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
        const QStringList commands = standin.commands();
        for (; seen < commands.size(); ++seen)
            std::printf("%s\n", qPrintable(commands.at(seen)));
        std::fflush(stdout);
    }
}
