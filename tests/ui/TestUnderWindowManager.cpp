#include "MainWindowFixture.h"

#include "ui/frmConvert.h"

#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Long enough for a loaded machine; a window manager normally frames a window within milliseconds.
constexpr int WaitMs = 10000;

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char *name)
{
    xcb_connection_t *x = connection();
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool windowManagerRuns()
{
    xcb_connection_t *x = connection();
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x, xcb_get_property(x, 0, root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    return reply && xcb_get_property_value_length(reply.get()) == 4;
}

// The outer frame of a top-level window as the X server has it, as xwininfo tells it of the window's
// parent: the window manager's window that holds it, just below the root. Empty until the window is framed.
std::optional<QRect> xFrame(const QWidget &window)
{
    xcb_connection_t *x = connection();
    xcb_window_t frame = xcb_window_t(window.winId());
    bool framed = false;
    while (true) {
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, frame), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root)
            break;
        frame = tree->parent;
        framed = true;
    }
    if (!framed)
        return std::nullopt;
    const Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(x, xcb_get_geometry(x, frame), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, frame, root(), 0, 0), nullptr));
    if (!size || !place)
        return std::nullopt;
    return QRect(place->dst_x, place->dst_y, size->width, size->height);
}

QString describe(const std::optional<QRect> &frame)
{
    if (!frame)
        return u"not framed"_s;
    return u"%1,%2 %3x%4"_s.arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height());
}

// Moves a window's frame the way a drag does: the window manager moves it and tells the program afterwards
// (a pager's _NET_MOVERESIZE_WINDOW, north-west gravity, so the point is the frame's corner).
void dragFrameTo(const QWidget &window, const QPoint &topLeft)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.winId());
    event.type = atom("_NET_MOVERESIZE_WINDOW");
    event.data.data32[0] = XCB_GRAVITY_NORTH_WEST | 1u << 8 | 1u << 9 | 2u << 12; // x and y given; from a pager
    event.data.data32[1] = uint32_t(topLeft.x());
    event.data.data32[2] = uint32_t(topLeft.y());
    xcb_send_event(connection(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection());
}

// Twice the distance between the centres, so that a frame of odd size, placed to the whole pixel, is off by
// at most one.
QPoint doubledOffCentre(const QRect &frame, const QRect &screen)
{
    return QPoint(2 * frame.x() + frame.width() - (2 * screen.x() + screen.width()),
                  2 * frame.y() + frame.height() - (2 * screen.y() + screen.height()));
}

} // namespace

// Where the windows stand as the user sees them: their outer frames, drawn by a real window manager (openbox,
// which CTest starts beside the virtual X server). Without one, frame and client area are the same thing.
class TestUnderWindowManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void main_frameIsCentred();
    void about_frameIsCentred();
    void progress_topIsTheMainWindowsTop_data();
    void progress_topIsTheMainWindowsTop();
};

void TestUnderWindowManager::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (QGuiApplication::platformName() != u"xcb"_s || !connection())
        QSKIP("needs an X server and the xcb platform");
    QTRY_VERIFY2_WITH_TIMEOUT(windowManagerRuns(), "no window manager took over the screen", WaitMs);
}

void TestUnderWindowManager::main_frameIsCentred()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(xFrame(*w), WaitMs);
    // As the user sees it: once the window manager has put the frame where it stays.
    QTRY_COMPARE_WITH_TIMEOUT(w->frameGeometry(), *xFrame(*w), WaitMs);
    const QRect frame = *xFrame(*w);
    QVERIFY2(frame.size() != w->size(), "the window manager draws a frame");
    const QPoint off = doubledOffCentre(frame, w->screen()->geometry());
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, qPrintable(describe(frame)));
}

void TestUnderWindowManager::about_frameIsCentred()
{
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(xFrame(*w), WaitMs);

    std::optional<QRect> frame;
    QRect screen;
    WhenModalOpens([&](QWidget *modal) {
        // Once the window manager has put the frame where it stays.
        if (QTest::qWaitFor([&] { return xFrame(*modal) && modal->frameGeometry() == *xFrame(*modal); }, WaitMs))
            frame = xFrame(*modal);
        screen = modal->screen()->geometry();
    });
    child<QPushButton>(*w, "cmdAbout")->click();
    QVERIFY2(frame, "the About window was framed");
    const QPoint off = doubledOffCentre(*frame, screen);
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, qPrintable(describe(frame)));
}

void TestUnderWindowManager::progress_topIsTheMainWindowsTop_data()
{
    QTest::addColumn<QPoint>("dragBy");
    QTest::newRow("where the main window opened") << QPoint(0, 0);
    QTest::newRow("main window dragged down") << QPoint(0, 142);
    QTest::newRow("main window dragged to the upper left") << QPoint(-250, -200);
}

void TestUnderWindowManager::progress_topIsTheMainWindowsTop()
{
    QFETCH(QPoint, dragBy);
    MainWindowFixture f;
    auto w = f.window();
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(xFrame(*w), WaitMs);
    if (!dragBy.isNull()) {
        const QPoint target = xFrame(*w)->topLeft() + dragBy;
        dragFrameTo(*w, target);
        QTRY_COMPARE_WITH_TIMEOUT(xFrame(*w)->topLeft(), target, WaitMs);
    }
    // The user reaches for Convert only after the window has come to rest.
    QTRY_COMPARE_WITH_TIMEOUT(w->frameGeometry(), *xFrame(*w), WaitMs);
    const QRect mainFrame = *xFrame(*w);

    w->setLblAction(u"Converting"_s);
    w->showProgress();
    frmConvert *progress = w->progressWindow();
    QTRY_VERIFY_WITH_TIMEOUT(xFrame(*progress), WaitMs);
    // On a busy machine the window manager may show the new frame at the corner before it places it.
    QTRY_COMPARE_WITH_TIMEOUT(xFrame(*progress)->top(), mainFrame.top(), WaitMs);
    const QRect frame = *xFrame(*progress);
    QVERIFY2(frame.size() != progress->size(), "the window manager draws a frame");
    const QRect screen = w->screen()->geometry();
    QVERIFY2(qAbs(doubledOffCentre(frame, screen).x()) <= 1, qPrintable(describe(frame)));
    w->unloadProgress();
}

QTEST_MAIN(TestUnderWindowManager)
#include "TestUnderWindowManager.moc"
