#pragma once

#include "zel_drivers_export.h"

#include <QtGlobal>

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkReply;
QT_END_NAMESPACE

namespace zel {

// Aborts the reply as soon as it announces or holds more than `cap` bytes, so a misbehaving
// server cannot fill the memory. The returned flag turns true when it did; the reply then
// finishes with an error. GUI thread (the reply's thread).
ZEL_DRIVERS_EXPORT std::shared_ptr<const bool> limitReplySize(QNetworkReply *reply, qint64 cap);

} // namespace zel
