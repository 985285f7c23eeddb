/*
 * Keeps a cached flag in step with the system clipboard for one MIME type. Clipboard changes and
 * setMimeType both lead to dataChangedHandler, which stores its result through setHasData, so
 * hasDataChanged is emitted only when the answer flips. The bytes themselves are not cached: data
 * reads the clipboard on each call.
 */
#include "zel/utils/clipboardwatcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ClipboardWatcher::ClipboardWatcher(QObject *parent)
    : QObject(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &ClipboardWatcher::dataChangedHandler);
}

void ClipboardWatcher::setMimeType(const QString &mimeType)
{
    if (m_mimeType == mimeType)
        return;
    m_mimeType = mimeType;
    emit mimeTypeChanged();
    dataChangedHandler();
}

// A value assigned from outside leaves the clipboard alone and lasts until the next re-evaluation
// overwrites it.
void ClipboardWatcher::setHasData(bool hasData)
{
    if (m_hasData == hasData)
        return;
    m_hasData = hasData;
    emit hasDataChanged();
}

void ClipboardWatcher::setData(const QByteArray &data)
{
    auto *mimeData = new QMimeData;
    mimeData->setData(m_mimeType, data);
    QGuiApplication::clipboard()->setMimeData(mimeData, QClipboard::Clipboard);
}

QByteArray ClipboardWatcher::data() const
{
    const QMimeData *mimeData = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return mimeData ? mimeData->data(m_mimeType) : QByteArray();
}

QString ClipboardWatcher::dataAsString() const
{
    return QString::fromUtf8(data());
}

void ClipboardWatcher::dataChangedHandler()
{
    const QMimeData *mimeData = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // A format that is present but has no bytes counts as no data.
    setHasData(mimeData && mimeData->hasFormat(m_mimeType) && !mimeData->data(m_mimeType).isEmpty());
}
