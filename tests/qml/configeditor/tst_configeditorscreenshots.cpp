/*
 * Shows the user and password editors in a real window, drives them with mouse and keys, and
 * checks the grabbed pictures. Each test gets a new view, engine and accounts fixture, with a
 * memory provider handed to the scene's root object. The tests reach the dialogs through functions
 * of that scene, which open them and look up their items. Since loading, layout and drawing take
 * time, states are polled before sizes and pixels are compared, and the pictures are saved along
 * the way.
 */
#include "accountsfixture.h"

#include "../../app/pixelsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace {

using ptest::sceneRect;

// Pixels of `area` that are clearly red.
int redPixels(const QImage &image, const QRect &area)
{
    int red = 0;
    // Clipping keeps the pixel reads inside the image; an area wholly outside it gives an empty
    // rectangle and a count of 0.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // A pixel of (200, 40, 40) counts; white does not, as its green and blue are 255, nor
            // does dark text, whose red is too low.
            red += qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90 ? 1 : 0;
        }
    }
    return red;
}

// The label is looked up by this exact text, so it must match what the dialogs show.
const char *const Warning = "Password requirements not met";

} // namespace

// The editors of users and passwords in a real window (screenshots/configeditor-*.png in the build
// folder), checked by their sizes and pixels.
class tst_ConfigEditorScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editDialogPages();
    void changePasswordDialog();
    void editUserDialogWarning();

private:
    QVariant call(const char *function, const QVariantList &arguments = {});
    QQuickItem *item(const char *type, const QString &text = QString());
    QObject *open(const char *function);
    void typeInto(QQuickItem *field, const QString &text);
    void typeText(const QString &text);
    bool save(const QImage &image, const char *name);
    QImage grab();

    QTemporaryDir m_home;
    // Owns the QML engine and, through it, the fixture.
    std::unique_ptr<QQuickView> m_view;
    // A child of the view's engine: it is gone after cleanup() and valid again after the next
    // init().
    ztest::Accounts *m_accounts = nullptr;
};

void tst_ConfigEditorScreenshots::initTestCase()
{
    // The variables are set once, before the first view and provider exist, so that no test reads
    // or writes the real user's files.
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(m_home.path()).filePath(QStringLiteral("config")).toUtf8());
}

void tst_ConfigEditorScreenshots::init()
{
    m_view = std::make_unique<QQuickView>();
    // Used directly from C++, so it is not registered as a QML singleton here.
    m_accounts = new ztest::Accounts(m_view->engine());
    AccountManager *manager = m_accounts->accountManager();
    // The policy is set before the reset, which suspends it while it makes users with empty
    // passwords and then restores it.
    manager->setPwMinimumLength(8);
    manager->setPwEntropyMode(AccountManager::EntropyHigh);
    LoginProvider *provider = m_accounts->reset(QStringLiteral("memory"));
    QVERIFY(provider);
    m_view->setSource(QUrl::fromLocalFile(QStringLiteral(ZEL_SCREENSHOT_SCENE)));
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(QDebug::toString(m_view->errors())));
    // The provider must be in place before a test opens a dialog that works on it.
    m_view->rootObject()->setProperty("provider", QVariant::fromValue<QObject *>(provider));
    m_view->show();
    // Clicks and grabs need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_ConfigEditorScreenshots::cleanup()
{
    // Deletes the engine and the fixture too, so nothing carries over to the next test.
    m_view.reset();
}

// Calls a function of the scene's root object. Untyped QML functions take and return QVariant, and
// the number of arguments must match the declaration, hence a case for each count; the last one
// passes two. An unknown function leaves a warning and an invalid result, which its callers turn
// into a null object or an empty list.
QVariant tst_ConfigEditorScreenshots::call(const char *function, const QVariantList &arguments)
{
    QVariant result;
    QObject *root = m_view->rootObject();
    bool called = false;
    switch (arguments.size()) {
    case 0:
        called = QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result));
        break;
    case 1:
        called = QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result),
                                           Q_ARG(QVariant, arguments[0]));
        break;
    default:
        called = QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result),
                                           Q_ARG(QVariant, arguments[0]),
                                           Q_ARG(QVariant, arguments[1]));
    }
    if (!called)
        qWarning() << "no scene function" << function;
    return result;
}

QQuickItem *tst_ConfigEditorScreenshots::item(const char *type, const QString &text)
{
    // A null text, the default, is sent as an invalid variant, so the scene sees undefined and not
    // an empty string. The result is null when nothing was found, which lets callers poll for
    // items that don't exist yet.
    return qobject_cast<QQuickItem *>(
            call("item", { QString::fromLatin1(type), text.isNull() ? QVariant() : text })
                    .value<QObject *>());
}

QObject *tst_ConfigEditorScreenshots::open(const char *function)
{
    return call(function).value<QObject *>();
}

void tst_ConfigEditorScreenshots::typeInto(QQuickItem *field, const QString &text)
{
    // The click gives the field the focus; the keys go to the window and would otherwise land in
    // another item.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, sceneRect(field).center());
    QVERIFY(field->hasActiveFocus());
    typeText(text);
}

void tst_ConfigEditorScreenshots::typeText(const QString &text)
{
    // Types into whatever has the focus, at its cursor, so a second call continues the text. Only
    // Latin-1 characters can be sent this way.
    for (const QChar c : text)
        QTest::keyClick(m_view.get(), c.toLatin1());
}

bool tst_ConfigEditorScreenshots::save(const QImage &image, const char *name)
{
    // Creates the folder when needed and succeeds if it is there already. The page name "users"
    // ends up in configeditor-users.png.
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    return image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/configeditor-%1.png")
                              .arg(QLatin1String(name)));
}

QImage tst_ConfigEditorScreenshots::grab()
{
    // What was just changed reaches the picture with the next frame.
    QQuickItem *root = m_view->rootObject();
    root->update();
    return m_view->grabWindow();
}

// Both pages, 500 pixels wide: the panel's colour ends at the dialog's right edge.
void tst_ConfigEditorScreenshots::editDialogPages()
{
    QObject *dialog = open("openEditDialog");
    QVERIFY(dialog);
    // A popup counts as opened only when its enter transition is over, so the geometry read below
    // is final.
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The user is loaded through a future, so the fields may fill in after the dialog has opened.
    QTRY_COMPARE(call("loadedUser").toString(), QStringLiteral("alice"));
    QCOMPARE(dialog->property("width").toInt(), 500);
    auto *background = dialog->property("background").value<QQuickItem *>();
    QVERIFY(background);
    const QRect frame = sceneRect(background);
    QCOMPARE(frame.width(), 500);

    for (const char *page : { "users", "roles" }) {
        const bool roles = QByteArray(page) == "roles";
        // The users page is the one shown at first; only the second round has to switch.
        if (roles)
            dialog->setProperty("currentIndex", 1);
        QQuickItem *editor = nullptr;
        // The lookup is repeated on each try, because the page's editor may be created, enabled
        // and laid out only after the switch.
        QTRY_VERIFY((editor = item(roles ? "PropertyEditor" : "UserEditor")) && editor->isEnabled()
                    && editor->height() > 0);
        // The page's labels and the user editor's share one column.
        if (!roles) {
            // Polled, as the layout may still be settling; once these two agree, the third label
            // can be compared directly.
            QTRY_COMPARE(item("Label", QStringLiteral("User"))->width(),
                         item("Label", QStringLiteral("Password"))->width());
            QCOMPARE(item("Label", QStringLiteral("Role"))->width(),
                     item("Label", QStringLiteral("Password"))->width());
        }
        const QImage image = grab();
        QVERIFY(save(image, page));
        // Along the middle, the panel runs from edge to edge (inside the frame's padding).
        const int y = frame.center().y();
        // A QRect's right edge is left + width - 1. With the frame at 100 and 500 wide, right is
        // 599: the samples at 101 and 598 must be equal, while those at 602 and 97 lie outside and
        // must differ clearly.
        const QRgb panel = image.pixel(frame.left() + 1, y);
        QCOMPARE(image.pixel(frame.right() - 1, y), panel);
        QVERIFY(ptest::distance(image.pixel(frame.right() + 3, y), panel) > 20);
        QVERIFY(ptest::distance(image.pixel(frame.left() - 3, y), panel) > 20);
        // The page's editor drew its fields or check boxes.
        QVERIFY(ptest::inkPixels(image, sceneRect(editor), panel) > 200);
    }
}

// Under an 8-character, high-entropy policy the requirements are listed; a weak new password is
// refused in red before the provider is asked.
void tst_ConfigEditorScreenshots::changePasswordDialog()
{
    QObject *dialog = open("openChangePassword");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem *button = nullptr;
    // A width above 0 means that the button has been laid out and can be hit by the click.
    QTRY_VERIFY((button = item("Button", QStringLiteral("Change Password"))) && button->width() > 0);
    const QVariantList fields = call("items", { QStringLiteral("TextField") }).toList();
    QCOMPARE(fields.size(), 3);
    // The fields are filled in order: first the password that the fixture gave alice, then the new
    // one twice. Both entries are the same, so only the policy is left to refuse it: "weak" has 4
    // characters where 8 are required.
    typeInto(qobject_cast<QQuickItem *>(fields[0].value<QObject *>()), QStringLiteral("Secret1!"));
    typeInto(qobject_cast<QQuickItem *>(fields[1].value<QObject *>()), QStringLiteral("weak"));
    typeInto(qobject_cast<QQuickItem *>(fields[2].value<QObject *>()), QStringLiteral("weak"));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, sceneRect(button).center());
    QQuickItem *warning = nullptr;
    // The label turns up only after the click, so it is looked up until it is there.
    QTRY_VERIFY((warning = item("Label", QString::fromLatin1(Warning))) != nullptr);
    QImage image;
    // The comma takes a new picture on each try, and the last one, which passed, is kept for
    // saving and for the checks below.
    QTRY_VERIFY((image = grab(), redPixels(image, sceneRect(warning)) > 50));
    QVERIFY(save(image, "changepassword"));
    QQuickItem *requirements = nullptr;
    for (const QVariant &label : call("items", { QStringLiteral("Label") }).toList()) {
        auto *candidate = qobject_cast<QQuickItem *>(label.value<QObject *>());
        // Found by how it begins, so the test does not depend on the wording of the listed rules.
        if (candidate->property("text").toString().startsWith(QLatin1String("Password requirements:")))
            requirements = candidate;
    }
    QVERIFY(requirements);
    QVERIFY(requirements->width() <= 300);
    // Three lines of text, none of them red.
    QVERIFY(requirements->height() > 2 * warning->height());
    // Taken from the same picture in which the warning is red, so the colour is shown to be
    // limited to the warning.
    QCOMPARE(redPixels(image, sceneRect(requirements)), 0);
    // The label's top left corner serves as the background colour that its text must stand out
    // from.
    QVERIFY(ptest::inkPixels(image, sceneRect(requirements), image.pixel(sceneRect(requirements)
                                                                              .topLeft()))
            > 200);
}

// The new user's warning is red while the password is weak and gone once it is strong.
void tst_ConfigEditorScreenshots::editUserDialogWarning()
{
    QObject *dialog = open("openEditUser");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem *warning = nullptr;
    // The warning is already there before anything is typed, unlike in the password dialog, where
    // it follows the click.
    QTRY_VERIFY((warning = item("Label", QString::fromLatin1(Warning))) && warning->width() > 0);
    const QVariantList fields = call("items", { QStringLiteral("TextField") }).toList();
    QCOMPARE(fields.size(), 2);
    auto *password = qobject_cast<QQuickItem *>(fields[1].value<QObject *>());
    // Eight characters satisfy the minimum length, so it is the entropy rule that keeps the
    // warning.
    typeInto(password, QStringLiteral("weakpass"));
    // Kept from while the warning shows, so the same spot can be examined after it has gone.
    const QRect area = sceneRect(warning);
    QImage image;
    QTRY_VERIFY((image = grab(), redPixels(image, area) > 50));
    QVERIFY(save(image, "edituser-weak"));
    // Appended in the field that still has the focus, giving "weakpassA1!": 11 characters with
    // lower and upper case, a digit and a sign.
    typeText(QStringLiteral("A1!"));
    // Polled until the spot has no red pixel left, as the change reaches the picture with a later
    // frame.
    QTRY_VERIFY((image = grab(), redPixels(image, area) == 0));
    QVERIFY(save(image, "edituser-strong"));
    QVERIFY(item("Button", QStringLiteral("Save"))->isEnabled());
}

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(tst_ConfigEditorScreenshots)
#include "tst_configeditorscreenshots.moc"
