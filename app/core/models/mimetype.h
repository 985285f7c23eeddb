#pragma once

#include "app_core_export.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The names of the data formats that views exchange by drag and drop and through the
// clipboard, offered to QML as the singleton MimeType. Every name is a process-wide constant;
// only the statement format carries the "+json" suffix. Stateless; the QML engine owns its
// one instance. GUI thread.
class APP_CORE_EXPORT MimeType : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString statement READ statement CONSTANT FINAL)
    Q_PROPERTY(QString parameters READ parameters CONSTANT FINAL)
    Q_PROPERTY(QString deviceTreeObject READ deviceTreeObject CONSTANT FINAL)
    Q_PROPERTY(QString flowsheetSymbol READ flowsheetSymbol CONSTANT FINAL)
    Q_PROPERTY(QString flowsheetSelection READ flowsheetSelection CONSTANT FINAL)
    Q_PROPERTY(QString flowsheetPage READ flowsheetPage CONSTANT FINAL)
    Q_PROPERTY(QString programReference READ programReference CONSTANT FINAL)
    Q_PROPERTY(QString dashboardTile READ dashboardTile CONSTANT FINAL)
    Q_PROPERTY(QString dashboardPage READ dashboardPage CONSTANT FINAL)
    Q_PROPERTY(QString statementSequence READ statementSequence CONSTANT FINAL)

public:
    explicit MimeType(QObject *parent = nullptr);

    QString statement() const;
    QString parameters() const;
    QString deviceTreeObject() const;
    QString flowsheetSymbol() const;
    QString flowsheetSelection() const;
    QString flowsheetPage() const;
    QString programReference() const;
    QString dashboardTile() const;
    QString dashboardPage() const;
    QString statementSequence() const;
};
