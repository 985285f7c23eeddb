#include <QLocale>
#include <QTemporaryDir>
#include <QtQuickTest>

// The view models as QML sees them. The account singletons may write the account's settings,
// so HOME and XDG_CONFIG_HOME point into a temporary folder; collation is fixed to English.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

private:
    QTemporaryDir m_home;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_viewmodels, Setup)

#include "tst_qml_viewmodels.moc"
