// A run of the program that draws the theme's images and is then killed:
// "theme_shot <light|dark> <folder>" applies the theme, shows a combo box,
// a spin box and a ticked check box, saves their pictures in the folder
// (combo.png, spin.png, tick.png: the check box's indicator alone), prints
// "drawn" and kills itself, so nothing is cleaned up on the way out.
#include "ui/kit/stylesheet.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: theme_shot <light|dark> <folder>\n");
        return 2;
    }
    theme::set_theme_mode(args[1]);
    app.setStyleSheet(theme::get_stylesheet());

    QWidget host;
    auto* lay = new QHBoxLayout(&host);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Sundry Debtors"), QStringLiteral("Bank Accounts")});
    auto* spin = new QSpinBox;
    auto* box = new QCheckBox(QStringLiteral("Primary billing contact"));
    box->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(combo), static_cast<QWidget*>(spin), static_cast<QWidget*>(box)})
        lay->addWidget(w);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host))
        return 3;

    QStyleOptionButton opt;
    opt.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    const QDir out(args[2]);
    if (!out.mkpath(QStringLiteral(".")) || !combo->grab().save(out.filePath(QStringLiteral("combo.png"))) ||
        !spin->grab().save(out.filePath(QStringLiteral("spin.png"))) ||
        !box->grab(indicator).save(out.filePath(QStringLiteral("tick.png"))))
        return 4;
    std::printf("drawn\n");
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 0;
}
