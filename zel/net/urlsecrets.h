#pragma once

#include "zel_net_export.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace zel {

// An address as the log may show it: scheme, host, port and path. User info, query and
// fragment may carry credentials (a password before the host, a token in the query) and show
// as "…".
ZEL_NET_EXPORT QString loggableUrl(const QUrl &url);

// `text` (Qt's network error texts quote the whole address) with every spelling of each of
// `urls` turned into its loggable form, and what is left of their secrets in any other
// spelling turned into "…".
ZEL_NET_EXPORT QString withoutUrlSecrets(QString text, const QList<QUrl> &urls);

} // namespace zel
