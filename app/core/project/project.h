#pragma once

#include "app_core_export.h"

#include "zel/core/param/scriptable.h"
#include "zel/history/imagereference.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlPropertyMap;
QT_END_NAMESPACE

namespace zel {
class NameRegistry;
}

class ProjectImage;
class ProjectManager;
class ProjectStorage;

Q_MOC_INCLUDE(<QQmlPropertyMap>)
Q_MOC_INCLUDE("app/core/project/projectmanager.h")
Q_MOC_INCLUDE("app/core/project/projectstorage.h")

// The open project's metadata (description, version label, the file-format and program version
// that wrote it, four window switches), its pictures and its named colours. The metadata and
// the lists of colours and image names are the JSON document "project.json", which the main
// window reads and writes in the load and save passes; the pictures are one project entry each,
// read and written by this object's own slots on the project manager's signals, after the
// document (QML handlers run before them). Pictures are kept as file bytes, shown through the
// "images" image provider (ProjectImageProvider) and in reports through ImageRefProvider; the
// images lock guards them against the image-loader threads. Scripts see `$project` (SProject).
// QML singleton of app.core, owned by the engine's singleton stack; GUI thread except for
// imageData() and requestImage().
class APP_CORE_EXPORT Project : public QObject,
                                public zel::JsonSerializable,
                                public zel::ImageRefProvider,
                                public zel::Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::Scriptable)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY
                   descriptionChanged)
    Q_PROPERTY(bool isHighlightBound READ isHighlightBound WRITE setIsHighlightBound NOTIFY
                   isHighlightBoundChanged)
    Q_PROPERTY(QStringList colorKeys READ colorKeys NOTIFY colorKeysChanged)
    Q_PROPERTY(QQmlPropertyMap *colors READ colors CONSTANT)
    Q_PROPERTY(QList<QColor> colorHistory READ colorHistory WRITE setColorHistory NOTIFY
                   colorHistoryChanged)
    Q_PROPERTY(double colorSaturation READ colorSaturation WRITE setColorSaturation NOTIFY
                   colorSaturationChanged)
    Q_PROPERTY(zel::ObjectListModel *colorEntries READ colorEntries CONSTANT)
    Q_PROPERTY(QStringList imageNames READ imageNames NOTIFY imageNamesChanged)
    Q_PROPERTY(bool abortEnabled READ abortEnabled WRITE setAbortEnabled NOTIFY
                   abortEnabledChanged)
    Q_PROPERTY(bool stopEnabled READ stopEnabled WRITE setStopEnabled NOTIFY stopEnabledChanged)
    Q_PROPERTY(bool bigButtons READ bigButtons WRITE setBigButtons NOTIFY bigButtonsChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(QString projectVersion READ projectVersion WRITE setProjectVersion NOTIFY
                   projectVersionChanged)
    Q_PROPERTY(int fileFormatVersionNew READ fileFormatVersionNew CONSTANT)
    Q_PROPERTY(int fileFormatVersion READ fileFormatVersion WRITE setFileFormatVersion NOTIFY
                   fileFormatVersionChanged)
    Q_PROPERTY(QString programVersion READ programVersion WRITE setProgramVersion NOTIFY
                   programVersionChanged)

public:
    // The version of this program, written into every saved document.
    static const QString ProgramVersion;

    Project(QObject *parent, ProjectManager *projectManager, zel::NameRegistry *nameRegistry);
    ~Project() override;

    static Project *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // The default colour table in its order: (name, value).
    static const QList<QPair<QString, QString>> &defaultColors();
    // Project entries of other owners, which images may not be named after (in any case).
    static bool isReservedName(const QString &name);
    // "image://images/<name, percent-encoded>?<n>" with the next number of the process.
    static QUrl nextImageUrl(const QString &name);

    QString description() const { return m_description; }
    void setDescription(const QString &description);
    bool isHighlightBound() const { return m_isHighlightBound; }
    void setIsHighlightBound(bool bound);
    QStringList colorKeys() const;
    QQmlPropertyMap *colors() const { return m_colors; }
    QList<QColor> colorHistory() const { return m_colorHistory; }
    void setColorHistory(const QList<QColor> &history);
    double colorSaturation() const { return m_colorSaturation; }
    void setColorSaturation(double saturation);
    zel::ObjectListModel *colorEntries() { return &m_colorEntries; }
    QStringList imageNames() const;
    bool abortEnabled() const { return m_abortEnabled; }
    void setAbortEnabled(bool enabled);
    bool stopEnabled() const { return m_stopEnabled; }
    void setStopEnabled(bool enabled);
    bool bigButtons() const { return m_bigButtons; }
    void setBigButtons(bool big);
    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool fullScreen);
    QString projectVersion() const { return m_projectVersion; }
    void setProjectVersion(const QString &version);
    int fileFormatVersionNew() const;
    int fileFormatVersion() const { return m_fileFormatVersion; }
    void setFileFormatVersion(int version);
    QString programVersion() const { return m_programVersion; }
    void setProgramVersion(const QString &version);

    ProjectManager *projectManager() const { return m_projectManager; }
    // The image of that name, or null. GUI thread.
    ProjectImage *image(const QString &name) const;

    // Adds (or replaces) the picture of a file, given as a URL or a path; returns the image
    // name (the file name), or empty when that name or the file is refused (nothing changes).
    Q_INVOKABLE QString addImage(const QString &fileName);
    // Gives the named image (made when missing) the bytes of the file; false, with a warning
    // and nothing changed, when the name or the file is refused.
    Q_INVOKABLE bool replaceImage(const QString &name, const QString &fileName);
    // Why the file cannot become a picture (missing, a folder, unreadable, empty, over the
    // size limit); empty when it can.
    Q_INVOKABLE QString imageFileProblem(const QString &fileName) const;
    Q_INVOKABLE void removeImage(const QString &name);
    // A copy of the image's bytes, empty when there is none. Any thread.
    QByteArray imageData(const QString &name) const;

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    // Report path: the picture of an image URL of this project. Any thread.
    QImage requestImage(const QUrl &url, QSize *naturalSize, const QSize &requestedSize) override;

    QJSValue toScriptValue(zel::ScriptEngine *engine) override;
    QMetaType scriptType() const override;

public slots:
    void clear();
    void loadFromZip(ProjectStorage *zip);
    void saveToZip(ProjectStorage *zip);

signals:
    void descriptionChanged();
    void isHighlightBoundChanged();
    void colorKeysChanged();
    void colorHistoryChanged();
    void colorSaturationChanged();
    void imageNamesChanged();
    void abortEnabledChanged();
    void stopEnabledChanged();
    void bigButtonsChanged();
    void fullScreenChanged();
    void projectVersionChanged();
    void fileFormatVersionChanged();
    void programVersionChanged();

private:
    void resetDescription(const QString &description);
    ProjectImage *makeImage(const QString &name);
    void deleteImages(const QList<ProjectImage *> &images);
    void moveSettingsToHistoryManager(const QJsonObject &json);
    QJsonArray colorsToJson() const;
    void colorsFromJson(const QJsonArray &colors);
    void imagesFromJson(const QJsonArray &names);

    QString m_description;
    QString m_projectVersion = QStringLiteral("1");
    QQmlPropertyMap *m_colors;
    bool m_abortEnabled = true;
    bool m_stopEnabled = true;
    bool m_fullScreen = false;
    bool m_bigButtons = false;
    bool m_isHighlightBound = false;
    // Guards m_images and the bytes of its images; not recursive.
    mutable QMutex m_imagesLock;
    QMap<QString, ProjectImage *> m_images;
    QList<QColor> m_colorHistory;
    double m_colorSaturation = 50.0;
    zel::ObjectListModel m_colorEntries;
    int m_fileFormatVersion = 1;
    QString m_programVersion;
    ProjectManager *const m_projectManager;
    zel::NameRegistry *const m_nameRegistry;
    // The engine whose singleton stack holds this project, when it is a singleton.
    QPointer<QQmlEngine> m_engine;
};
