// Packs files into a project archive through the program's own archive class, so that the demo
// project is a file the program itself could have written.
//
//     zel_demozip ARCHIVE FILE...
//
// Each file becomes the entry of its own name (the folders are left out).

#include "app/core/project/zipstorage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: zel_demozip ARCHIVE FILE...\n");
        return 2;
    }
    Zip zip;
    if (!zip.open(arguments.first(), Zip::WRITE)) {
        std::fprintf(stderr, "zel_demozip: %s: %s\n", qPrintable(arguments.first()),
                     qPrintable(zip.errorString()));
        return 1;
    }
    for (const QString &path : arguments.mid(1)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "zel_demozip: %s: %s\n", qPrintable(path),
                         qPrintable(file.errorString()));
            return 1;
        }
        zip.write(QFileInfo(path).fileName(), file.readAll());
    }
    if (!zip.close()) {
        std::fprintf(stderr, "zel_demozip: %s: %s\n", qPrintable(arguments.first()),
                     qPrintable(zip.errorString()));
        return 1;
    }
    return 0;
}
