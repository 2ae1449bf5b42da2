#include "MainWindowFixture.h"

#include "ui/frmConvert.h"

#include <QProcess>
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

} // namespace

// The window system's side of the windows, on a real X server (Xvfb): CTest runs this on the xcb platform.
class TestUnderX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void progress_titleIsEmpty();
    void about_isNotOwnedByTheMainWindow();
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

QTEST_MAIN(TestUnderX11)
#include "TestUnderX11.moc"
