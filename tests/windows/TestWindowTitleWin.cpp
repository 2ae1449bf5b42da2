#include "ui/frmConvert.h"

#include <QTest>
#include <QWindow>

#include <windows.h>

// What the windows platform shows in a title bar, read back from the window itself.
class TestWindowTitleWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt would put the application's name into the empty title.
    void progress_titleBarIsEmpty()
    {
        QWidget mainWindow;
        mainWindow.show();
        if (!mainWindow.windowHandle() || !mainWindow.windowHandle()->handle())
            QSKIP("no window can be made: Wine needs a display when its prefix starts (scripts/windows/test.sh "
                  "gives it one)");
        frmConvert progress(mainWindow);
        progress.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        wchar_t text[64] = {};
        QCOMPARE(GetWindowTextW(reinterpret_cast<HWND>(progress.winId()), text, 64), 0);
        QCOMPARE(progress.windowTitle(), QString());
    }
};

QTEST_MAIN(TestWindowTitleWin)
#include "TestWindowTitleWin.moc"
