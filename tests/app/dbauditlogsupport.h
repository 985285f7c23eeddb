#pragma once

// Shared by the SQL audit log tests: waiting for a read, and texts that put the shortening of
// entries to the test.

#include "zel/utils/logmodel.h"

#include <QFuture>
#include <QString>
#include <QtTest/QtTest>

#include <variant>

namespace ztest {

// 80 UTF-16 units: 49 'u', then surrogate pairs (U+1F600), the first of which straddles the
// 50-unit column width, so that a cut at a code-point boundary keeps 49 units.
inline QString userNameWithSurrogates()
{
    QString name(49, QLatin1Char('u'));
    while (name.size() < 79)
        name += QString::fromUcs4(U"\U0001F600");
    return name + QLatin1Char('v');
}

} // namespace ztest

// The rows of a read, after at most 30 s (a deadlock otherwise); fails on an error text.
#define ZTEST_ROWS(future, out)                                                                    \
    do {                                                                                           \
        QFuture<zel::LogReadResult> zRead_ = (future);                                             \
        QTRY_VERIFY_WITH_TIMEOUT(zRead_.isFinished(), 30000);                                      \
        const zel::LogReadResult zResult_ = zRead_.result();                                       \
        const QString *zError_ = std::get_if<QString>(&zResult_);                                  \
        QVERIFY2(!zError_, zError_ ? qPrintable(*zError_) : "");                                   \
        (out) = std::get<zel::LogRows>(zResult_);                                                  \
    } while (false)

// The error text of a read that must fail.
#define ZTEST_READ_ERROR(future, out)                                                              \
    do {                                                                                           \
        QFuture<zel::LogReadResult> zRead_ = (future);                                             \
        QTRY_VERIFY_WITH_TIMEOUT(zRead_.isFinished(), 30000);                                      \
        const zel::LogReadResult zResult_ = zRead_.result();                                       \
        QVERIFY(std::holds_alternative<QString>(zResult_));                                        \
        (out) = std::get<QString>(zResult_);                                                       \
    } while (false)
