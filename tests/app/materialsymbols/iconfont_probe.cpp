#include "app/icons/iconfont.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>

// Registers the icon fonts as the programs do, from the folder this copy runs in, and prints
// for each family whether the font database now has it.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    IconFont::ensureRegistered();
    const QStringList families = QFontDatabase::families();
    for (const QString &family : { IconFont::family(), IconFont::filledFamily() }) {
        std::printf("%s: %s\n", qPrintable(family),
                    families.contains(family) ? "registered" : "absent");
    }
    return 0;
}
