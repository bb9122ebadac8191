#include "core/exporters/invoice_pdf.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

ClosedTextDocument::ClosedTextDocument(QObject* parent) : QTextDocument(parent)
{
    // Nothing reaches past loadResource: no provider of the document's own.
    setResourceProvider([](const QUrl&) { return QVariant(); });
}

QVariant ClosedTextDocument::loadResource(int, const QUrl&) { return QVariant(); }

void ClosedTextDocument::set_html(const QString& html)
{
    setHtml(html);
    // An image left in would be looked up by its name (a file path) when the
    // page is drawn; remove them before anything is laid out.
    QVector<int> images;
    for (QTextBlock b = begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    images << it.fragment().position() + i;
    std::sort(images.begin(), images.end(), std::greater<>());
    QTextCursor cursor(this);
    for (const int pos : images) {
        cursor.setPosition(pos);
        cursor.setPosition(pos + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

QByteArray html_to_pdf_bytes(const QString& html)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // The document is laid out on the writer's own device: sizes the HTML
        // gives in pixels (font-size:11px) are device pixels there, so the
        // writer takes the screen's 96 to the inch, and the PDF prints at the
        // size the preview shows instead of 11/1200 of an inch.
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        ClosedTextDocument doc;
        doc.set_html(html);
        doc.print(&writer);
    }
    buffer.close();
    return bytes;
}
