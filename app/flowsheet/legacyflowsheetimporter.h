#pragma once

#include "app_flowsheet_export.h"

#include "zel/serialize/jsonserializable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class FlowSheet;
class SheetSpace;

// Reads the oldest flowsheet document ("flowsheet.json" of old projects) into the engine's
// FlowSheet through the model's own operations, so that the next save writes it in the current
// form. Two shapes: one page without "allSheets", or pages under "allSheets". Writes nothing.
// QML singleton of app.flowsheet, owned by its engine and driven through the JSON context
// (JsonContext.fromJson(LegacyFlowsheetImporter, document)); GUI thread only.
class APP_FLOWSHEET_EXPORT LegacyFlowsheetImporter : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LegacyFlowsheetImporter(QObject *parent = nullptr);
    ~LegacyFlowsheetImporter() override;

    // Adds the pages of the document to flowSheet; the context resolves object ids (also those
    // of parameters registered before the import).
    void importDocument(FlowSheet *flowSheet, const QJsonValue &document,
                        zel::JsonContext *context);

    // The component class of a symbol whose old view file was `source`.
    static QString className(const QString &source);
    // The top-left corner at which a Source or Sink read at `location` keeps its drawing where
    // the old view drew it; any other class keeps its location.
    static QPoint relocated(const QString &className, QPoint location, double rotationDegrees,
                            double clearScale);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

private:
    void importSymbols(const QJsonValue &symbols, zel::JsonContext *context, SheetSpace *page);
    void importLines(const QJsonValue &lines, zel::JsonContext *context, SheetSpace *page);

    // The points attached to each old line number, in the order they were attached; shared by
    // the pages of one document. Guarded: an earlier page's clean-up may delete a line and the
    // points it owned.
    QHash<int, QList<QPointer<QObject>>> m_pointsByLineNumber;
};
