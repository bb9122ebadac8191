// The society program's launcher. The engine is linked in, so there is
// nothing to locate: set the product code (a value already present wins, even
// an empty one) and hand over to the start-up, which reports its own failures.
#include "ai/bank_statement_ai_reader.h"
#include "app/shell/app_main.h"
#include "app/pages/common/version.h"
#include "core/platform/app_release.h"
#include "core/statements/pdf_statement_reader.h"

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet(app_release::PRODUCT_ENV))
        qputenv(app_release::PRODUCT_ENV, rwa_version::PRODUCT_CODE);
    // The back end reads PDF statements through the PDF library linked here.
    statements::use_pdf_statement_reader();
    // The bank reconciliation reads statements the local reader cannot
    // through the AI layer, which the back end does not link.
    ai::use_bank_statement_ai_reader();
    return run_society_app(argc, argv);
}
