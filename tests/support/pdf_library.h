#pragma once
// The PDF library's own reading of the PDFs a test writes, for what a reader
// of ours must give the same as: documents opened through Poppler's Qt
// frontend, drawn as the reader draws them.

#include <QString>

#include <poppler-qt6.h>

#include <memory>

namespace pdf_library {

// The document, its lines and glyphs drawn without smoothing; null when the
// library cannot open it.
inline std::unique_ptr<Poppler::Document> load_unsmoothed(const QString& path)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (doc) {
        doc->setRenderHint(Poppler::Document::Antialiasing, false);
        doc->setRenderHint(Poppler::Document::TextAntialiasing, false);
    }
    return doc;
}

} // namespace pdf_library
