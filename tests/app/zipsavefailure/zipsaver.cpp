// Saves projects of the shape saversupport.h describes into the file of its second argument.
//   zipsaver once <file> <generation>  one save; exit 0 when close() committed, 3 when not
//   zipsaver loop <file> <generation>  saves generation, generation + 1, ... until killed
// Each save prints "saving <g>" before close() and "saved <g>" after it.

#include "app/core/project/zipstorage.h"
#include "saversupport.h"

#include <QCoreApplication>

#include <cstdio>

static bool save(const QString &file, int generation)
{
    Zip zip;
    if (!zip.open(file, Zip::WRITE)) {
        std::printf("open failed: %s\n", qPrintable(zip.errorString()));
        return false;
    }
    zip.write("generation.txt", QByteArray::number(generation));
    for (int part = 0; part < saver::partCount; ++part)
        zip.write(QString::fromLatin1(saver::partName(part)), saver::partData(generation, part));
    std::printf("saving %d\n", generation);
    std::fflush(stdout);
    const bool committed = zip.close();
    if (committed)
        std::printf("saved %d\n", generation);
    else
        std::printf("failed %d: %s\n", generation, qPrintable(zip.errorString()));
    std::fflush(stdout);
    return committed;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QString file = args.at(2);
    int generation = args.at(3).toInt();
    if (args.at(1) == QLatin1String("once"))
        return save(file, generation) ? 0 : 3;
    for (;;) {
        if (!save(file, generation++))
            return 3;
    }
}
