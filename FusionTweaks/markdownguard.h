#pragma once

#include "fusiontweaks_export.h"

#include <QObject>
#include <QtQml/qqml.h>

// Keeps Markdown that the program shows as rich text from reaching the network: images are
// loaded only from local schemes (qrc:, file: without a host, image: providers) or relative to
// the showing file. Tool tips take their text from projects, so a remote image there would
// otherwise be fetched whenever a tool tip shows. Stateless; any thread.
class FUSIONTWEAKS_EXPORT MarkdownGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MarkdownGuard(QObject *parent = nullptr);

    // True when an image at `url` is loaded without the network.
    static bool isLocalImage(const QString &url);

    // `markdown` unchanged when every image it holds is local; otherwise the same document
    // with each remote image replaced by its alternative text.
    Q_INVOKABLE static QString localImagesOnly(const QString &markdown);
};
