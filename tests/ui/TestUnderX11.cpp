#include "MainWindowFixture.h"

#include "ui/X11Window.h"
#include "ui/frmConvert.h"

#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// What xprop reads of one property of a window: the window system's view, not Qt's.
QString xprop(const QWidget &window, const QString &property)
{
    QProcess process;
    process.start(u"xprop"_s, {u"-id"_s, QString::number(window.winId()), property});
    if (!process.waitForFinished() || process.exitCode() != 0)
        return u"<xprop failed: %1>"_s.arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool setRootProperty(const QStringList &arguments)
{
    return QProcess::execute(u"xprop"_s, QStringList{u"-root"_s} + arguments) == 0;
}

} // namespace

// The window system's side of the windows, on a real X server (Xvfb): CTest runs this on the xcb platform.
class TestUnderX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void progress_titleIsEmpty();
    void about_isNotOwnedByTheMainWindow();
    void frameExtents_lateAnswer_isAwaited();
};

void TestUnderX11::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server and the xcb platform");
    // Qt's fallback for an empty title is this name.
    QCoreApplication::setApplicationName(u"Frostwend"_s);
}

void TestUnderX11::progress_titleIsEmpty()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_COMPARE(xprop(*w, u"_NET_WM_NAME"_s), u"_NET_WM_NAME(UTF8_STRING) = \"Frostwend\""_s);

    // Two runs: every run loads the window afresh.
    for (int run = 0; run < 2; ++run) {
        w->setLblAction(u"Converting"_s);
        w->showProgress();
        frmConvert *progress = w->progressWindow();
        QVERIFY(QTest::qWaitForWindowExposed(progress));
        QTRY_COMPARE(xprop(*progress, u"_NET_WM_NAME"_s), u"_NET_WM_NAME(UTF8_STRING) ="_s);
        QCOMPARE(xprop(*progress, u"WM_NAME"_s), u"WM_NAME(STRING) ="_s);
        w->setLblAction(u"Writing file"_s);
        w->setLblText(u"raid-CNV.mis"_s);
        QCOMPARE(xprop(*progress, u"_NET_WM_NAME"_s), u"_NET_WM_NAME(UTF8_STRING) ="_s);
        w->unloadProgress();
    }
}

void TestUnderX11::about_isNotOwnedByTheMainWindow()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QString mainId = u"0x%1"_s.arg(w->winId(), 0, 16);

    QString transientFor;
    WhenModalOpens([&](QWidget *modal) {
        transientFor = xprop(*modal, u"WM_TRANSIENT_FOR"_s);
        modal->close();
    });
    child<QPushButton>(*w, "cmdAbout")->click();
    QVERIFY2(transientFor.startsWith(u"WM_TRANSIENT_FOR(WINDOW)"_s), qPrintable(transientFor));
    QVERIFY2(!transientFor.endsWith(mainId), qPrintable(transientFor));
}

void TestUnderX11::frameExtents_lateAnswer_isAwaited()
{
    // A window manager of the test's making: it claims the request and, a little later, answers by another
    // client, as a window manager that has only just started does.
    QVERIFY(setRootProperty(
        {u"-f"_s, u"_NET_SUPPORTED"_s, u"32a"_s, u"-set"_s, u"_NET_SUPPORTED"_s, u"_NET_REQUEST_FRAME_EXTENTS"_s}));
    const auto noManager = qScopeGuard([] { setRootProperty({u"-remove"_s, u"_NET_SUPPORTED"_s}); });
    QWidget window;
    window.winId();
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11 && x11->connection());
    QProcess answer;
    answer.start(u"sh"_s, {u"-c"_s, u"sleep 0.3; exec xprop -id %1 -f _NET_FRAME_EXTENTS 32c -set _NET_FRAME_EXTENTS "
                                    u"3,4,20,5"_s.arg(window.winId())});
    QVERIFY(answer.waitForStarted());

    const auto extents = X11FrameExtents(x11->connection(), quint32(window.winId()), 5000);
    QVERIFY(answer.waitForFinished());
    QCOMPARE(answer.exitCode(), 0);
    QVERIFY(extents);
    QCOMPARE(*extents, QMargins(3, 20, 4, 5)); // sent as left, right, top, bottom
}

QTEST_MAIN(TestUnderX11)
#include "TestUnderX11.moc"
