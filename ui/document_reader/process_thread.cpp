#include "ui/document_reader/process_thread.h"

#include <exception>

ProcessThread::ProcessThread(QString filepath_, QString doc_type_, QString api_key_, QStringList ledger_names_,
                             QString company_name_)
    : filepath(std::move(filepath_)), doc_type(std::move(doc_type_)), api_key(std::move(api_key_)),
      ledger_names(std::move(ledger_names_)), company_name(std::move(company_name_))
{
}

void ProcessThread::run()
{
    try {
        emit progress(QString::fromUtf8("Reading file\u2026"));
        const ai::DocumentParser parser(api_key, QStringLiteral("document_recognition"), &token_);
        const ai::ExtractionResult result = parser.parse(filepath);
        if (!result.success()) {
            emit error(result.error.isEmpty() ? QStringLiteral("Could not extract text from document.")
                                              : result.error);
            emit over();
            return;
        }
        const QString method = result.pages.isEmpty() ? QStringLiteral("unknown") : result.pages.first().method;
        emit progress(QString::fromUtf8("Extracted %1 page(s) via %2 \u2014 sending to Claude AI\u2026")
                          .arg(result.total_pages)
                          .arg(method));
        const ai::VoucherAI extractor(api_key);
        const QList<ai::ExtractedVoucher> vouchers =
            extractor.extract_vouchers(result.full_text(), ledger_names, doc_type, company_name, &token_);
        emit progress(QString::fromUtf8("Found %1 transaction(s) \u2014 %2").arg(vouchers.size()).arg(result.cost_summary()));
        emit finished(vouchers, result);
    } catch (const std::exception& e) {
        emit error(QString::fromUtf8(e.what()));
    } catch (...) {
        emit error(QStringLiteral("Unknown error"));
    }
    emit over();
}
