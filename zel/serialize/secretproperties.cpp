/*
 * Checks properties against a fixed table of class and property names, and masks remembered secret
 * texts in strings. The two halves share no data. addSecretText() keeps the text list sorted and
 * withoutSecretTexts() relies on that order, both under one mutex; a text is masked only in calls
 * made after it was added.
 */
#include "zel/serialize/secretproperties.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace zel {

QList<SecretProperty> secretProperties()
{
    return {
        {"zel::HttpAuthentication", "password"},
        {"zel::DbConnection", "password"},
    };
}

bool isSecretProperty(const QMetaObject *metaObject, QByteArrayView property)
{
    static const QList<SecretProperty> list = secretProperties();
    for (const QMetaObject *mo = metaObject; mo; mo = mo->superClass()) {
        for (const SecretProperty &secret : list) {
            if (std::strcmp(mo->className(), secret.className) == 0
                && property == QByteArrayView(secret.property))
                return true;
        }
    }
    return false;
}

namespace {

QMutex s_secretMutex;
// Each secret with its spellings inside a JavaScript string literal, the longest first.
QStringList s_secretTexts;

} // namespace

void addSecretText(const QString &text)
{
    // Replacing an empty string would insert "***" between all characters of a line.
    if (text.isEmpty())
        return;
    QString escaped = text;
    // Backslashes go first; after the quotes, this would double the backslashes that escape them.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    QString single = escaped;
    single.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    QString twice = escaped;
    twice.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QMutexLocker lock(&s_secretMutex);
    bool added = false;
    for (const QString &spelling : { text, escaped, single, twice }) {
        if (!s_secretTexts.contains(spelling)) {
            s_secretTexts.append(spelling);
            added = true;
        }
    }
    // With "abc" ahead of "abcdef", masking would leave "***def" and show the longer secret's
    // tail.
    if (added) {
        std::stable_sort(s_secretTexts.begin(), s_secretTexts.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
    }
}

QString withoutSecretTexts(QString text)
{
    QMutexLocker lock(&s_secretMutex);
    for (const QString &secret : std::as_const(s_secretTexts))
        text.replace(secret, QStringLiteral("***"));
    return text;
}

} // namespace zel
