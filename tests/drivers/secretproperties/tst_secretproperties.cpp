/*
 * Checks the table of secret properties in two ways. One test walks through its rows and looks up
 * the class and property through Qt's meta-object system; the other asks isSecretProperty() about
 * chosen pairs.
 */
#include "zel/drivers/db/dbconnection.h"
#include "zel/drivers/net/httpclient.h"
#include "zel/serialize/secretproperties.h"

#include <QMetaType>
#include <QTest>

using namespace zel;

class tst_SecretProperties : public QObject
{
    Q_OBJECT

private slots:
    void everyRowNamesARealProperty();
    void lookup_data();
    void lookup();
};

// A row that names a class or property that does not exist would keep nothing secret.
void tst_SecretProperties::everyRowNamesARealProperty()
{
    // The classes register their pointer types only once used.
    qRegisterMetaType<HttpAuthentication *>();
    // The loop finds a class by its name followed by an asterisk, which works only for pointer
    // types already registered. A row for a further class may need its own registration here.
    qRegisterMetaType<DbConnection *>();
    for (const SecretProperty &secret : secretProperties()) {
        const QMetaType type = QMetaType::fromName(QByteArray(secret.className) + '*');
        QVERIFY2(type.isValid(), secret.className);
        const QMetaObject *metaObject = type.metaObject();
        QVERIFY2(metaObject, secret.className);
        const int index = metaObject->indexOfProperty(secret.property);
        QVERIFY2(index >= 0, secret.property);
        // A property that cannot be written could not be restored from stored data.
        QVERIFY(metaObject->property(index).isWritable());
    }
}

void tst_SecretProperties::lookup_data()
{
    QTest::addColumn<const QMetaObject *>("metaObject");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<bool>("secret");

    QTest::newRow("http-password") << &HttpAuthentication::staticMetaObject
                                   << QByteArray("password") << true;
    // Being in a listed class is not enough; the property has to match as well.
    QTest::newRow("http-username") << &HttpAuthentication::staticMetaObject
                                   << QByteArray("username") << false;
    QTest::newRow("db-password") << &DbConnection::staticMetaObject << QByteArray("password")
                                 << true;
    // Nor is the name alone: password on a plain QObject is not secret.
    QTest::newRow("other-class") << &QObject::staticMetaObject << QByteArray("password") << false;
}

void tst_SecretProperties::lookup()
{
    QFETCH(const QMetaObject *, metaObject);
    QFETCH(QByteArray, property);
    QFETCH(bool, secret);
    QCOMPARE(isSecretProperty(metaObject, property), secret);
}

QTEST_GUILESS_MAIN(tst_SecretProperties)
#include "tst_secretproperties.moc"
