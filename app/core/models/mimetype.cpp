/*
 * Hands out fixed format names: each getter returns a copy of its own file-scope constant, and
 * QString's implicit sharing makes that copy point at the same static text, with no allocation.
 * The header declares the properties CONSTANT, so a QML binding has no signal to follow, and a
 * getter must therefore keep returning one value.
 */
#include "app/core/models/mimetype.h"

namespace {
// Built before main and shared by every reader; QStringLiteral keeps them in static data.
const QString mimeStatement = QStringLiteral("application/x.zel.statement+json");
const QString mimeParameters = QStringLiteral("application/x.zel.parameters");
const QString mimeDeviceTreeObject = QStringLiteral("application/x.zel.device-tree-object");
const QString mimeFlowsheetSymbol = QStringLiteral("application/x.zel.flowsheet-symbol");
const QString mimeFlowsheetSelection = QStringLiteral("application/x.zel.flowsheet-selection");
const QString mimeFlowsheetPage = QStringLiteral("application/x.zel.flowsheet-page");
const QString mimeProgramReference = QStringLiteral("application/x.zel.program-reference");
const QString mimeDashboardTile = QStringLiteral("application/x.zel.dashboard-tile");
const QString mimeDashboardPage = QStringLiteral("application/x.zel.dashboard-page");
// Compare whole names, not beginnings: "application/x.zel.statement" begins both this name and the
// statement format's, which go on with "-sequence" and "+json".
const QString mimeStatementSequence = QStringLiteral("application/x.zel.statement-sequence");
} // namespace

MimeType::MimeType(QObject *parent)
    : QObject(parent)
{
}

QString MimeType::statement() const
{
    return mimeStatement;
}

QString MimeType::parameters() const
{
    return mimeParameters;
}

QString MimeType::deviceTreeObject() const
{
    return mimeDeviceTreeObject;
}

QString MimeType::flowsheetSymbol() const
{
    return mimeFlowsheetSymbol;
}

QString MimeType::flowsheetSelection() const
{
    return mimeFlowsheetSelection;
}

QString MimeType::flowsheetPage() const
{
    return mimeFlowsheetPage;
}

QString MimeType::programReference() const
{
    return mimeProgramReference;
}

QString MimeType::dashboardTile() const
{
    return mimeDashboardTile;
}

QString MimeType::dashboardPage() const
{
    return mimeDashboardPage;
}

QString MimeType::statementSequence() const
{
    return mimeStatementSequence;
}
