#pragma once
// Invoices as PDF: the rendered invoice HTML laid out by Qt's rich-text
// engine on A4 pages (18 mm margins) and written in memory.
//
// An invoice carries text the society does not control (names, addresses), so
// the rich-text document used here loads nothing from outside: no file, no
// network, no Qt resource. Images and style sheets the HTML names are dropped.

#include <QByteArray>
#include <QString>
#include <QTextDocument>

// A rich-text document that never fetches what its HTML refers to.
class ClosedTextDocument : public QTextDocument {
public:
    explicit ClosedTextDocument(QObject* parent = nullptr);
    // setHtml, then every image the HTML placed is taken out again.
    void set_html(const QString& html);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// The complete PDF file of one rendered invoice.
QByteArray html_to_pdf_bytes(const QString& html);
