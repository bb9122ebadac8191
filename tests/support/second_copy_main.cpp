// A second running copy of the society program, for the tests of one running
// program per society: "second_copy open <slug>" opens the society as the
// program does (the picker, then its Open), prints "open" and keeps it until
// its standard input closes or it is killed; a refusal prints "refused: "
// and the sentence the picker showed, and ends with 3. The data and
// configuration folders are the environment's (ACCTARSK_DATA_DIR and
// ACCTARSK_CONFIG_DIR), as the test that starts it set them.
#include "app/services/society/society_books.h"
#include "app/pages/common/version.h"
#include "app/shell/company_dialog.h"
#include "core/platform/branding.h"

#include <QApplication>
#include <QComboBox>

#include <cstdio>

namespace {

class QuietPicker : public CompanyDialog {
public:
    QString refusal;

protected:
    void show_message(QMessageBox::Icon, const QString&, const QString& text) override { refusal = text; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args[1] != QLatin1String("open")) {
        std::fprintf(stderr, "usage: second_copy open <slug>\n");
        return 2;
    }
    branding::set_product_name(QString::fromUtf8(rwa_version::PRODUCT_NAME));
    society_books::install();
    QuietPicker picker;
    const int index = picker.company_combo() ? picker.company_combo()->findData(args[2]) : -1;
    if (index < 0) {
        std::printf("refused: no society %s in the picker\n", qPrintable(args[2]));
        return 3;
    }
    picker.company_combo()->setCurrentIndex(index);
    picker.open_existing();
    if (!picker.selected_db()) {
        std::printf("refused: %s\n", qPrintable(picker.refusal));
        std::fflush(stdout);
        return 3;
    }
    std::printf("open\n");
    std::fflush(stdout);
    // Held as the program holds it, until the test lets this copy go.
    while (std::getchar() != EOF) {
    }
    return 0;
}
