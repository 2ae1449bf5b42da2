/*
 * Talks to the X server through raw xcb to blank a window's title and to learn how wide its frame
 * is. Both entry points take the application's connection as a plain pointer and look up their
 * atoms by name on each call. The frame query tries the cheapest source first: the property
 * already on the window, then a request to the window manager whose answer arrives as a property
 * change on a second, private connection. An empty result makes FrameMargins fall back to Qt's own
 * margins.
 */
#include "ui/X11Window.h"

#if defined(FROSTWEND_HAVE_XCB)
#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies, events and errors as malloc'ed blocks that the caller owns, so they are
// released with free, not delete.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// The 0 lets the server create a missing name, so XCB_ATOM_NONE comes back only when the request
// itself failed.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// longs counts 32-bit units, not bytes: 4 asks for up to 16 bytes.
Reply<xcb_get_property_reply_t> property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name,
                                         xcb_atom_t type, uint32_t longs)
{
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, longs), nullptr));
}

std::optional<QMargins> frameExtents(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t extents)
{
    const auto reply = property(connection, window, extents, XCB_ATOM_CARDINAL, 4);
    // A property that is not set still gives a reply, with format 0, so a non-null reply alone
    // proves nothing.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // left, right, top, bottom
    const auto *value = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, hence the swapped middle indices: values 1, 2, 24,
    // 3 become left 1, top 24, right 2, bottom 3.
    return QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
}

bool supports(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t feature)
{
    const auto reply = property(connection, root, internAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four: 240 bytes are 60 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, feature) != atoms + count;
}

// Waits until the deadline for the PropertyNotify of the window's frame extents. Every event of the
// connection is ours, so none is taken from anyone.
bool waitForExtents(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t extents, QDeadlineTimer deadline)
{
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (true) {
        // Queued events are drained before poll, because one that xcb has already read no longer
        // makes the descriptor readable.
        while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == window &&
                notify->atom == extents)
                return true;
        }
        if (xcb_connection_has_error(connection) || deadline.hasExpired())
            return false;
        // Only the time left is waited, so unrelated events cannot stretch the deadline; an
        // interrupted poll just goes round again.
        if (poll(&readable, 1, int(deadline.remainingTime())) < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

void ClearX11Title(void *connection, quint32 window)
{
    auto *x = static_cast<xcb_connection_t *>(connection);
    const xcb_atom_t netWmName = internAtom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(x, "UTF8_STRING");
    if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, netWmName, utf8, 8, 0, nullptr);
    // WM_NAME is the older title property, written as well for window managers that read it; its
    // atom is predefined and needs no lookup.
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    // No reply is awaited here, so without the flush the changes could stay in xcb's output
    // buffer.
    xcb_flush(x);
}

std::optional<QMargins> X11FrameExtents(void *connection, quint32 window, int timeoutMs)
{
    auto *x = static_cast<xcb_connection_t *>(connection);
    const xcb_atom_t extents = internAtom(x, "_NET_FRAME_EXTENTS");
    const xcb_atom_t request = internAtom(x, "_NET_REQUEST_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE || request == XCB_ATOM_NONE)
        return std::nullopt;
    if (const auto known = frameExtents(x, window, extents))
        return known;

    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr));
    // Without a window manager that takes the request, no answer would come.
    if (!tree || !supports(x, tree->root, request))
        return std::nullopt;
    // Qt's event thread reads every event of the application's connection, so the answer is awaited on a
    // connection of our own to the same display ($DISPLAY, as Qt's), which selects the window's property
    // changes. The window may have been framed before they were selected: it is looked at once more after.
    const Connection own(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(own.get()))
        return std::nullopt;
    const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Event masks are kept per client, so this leaves Qt's own selection on the window untouched.
    const Reply<xcb_generic_error_t> error(xcb_request_check(
        own.get(), xcb_change_window_attributes_checked(own.get(), window, XCB_CW_EVENT_MASK, &propertyChanges)));
    if (error)
        return std::nullopt;
    if (const auto known = frameExtents(own.get(), window, extents))
        return known;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = request;
    // The request goes to the root window, where the window manager listens with these masks.
    xcb_send_event(own.get(), 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(own.get());
    if (!waitForExtents(own.get(), window, extents, QDeadlineTimer(timeoutMs)))
        return std::nullopt;
    // The notification carries no values and also reports a deletion, so the property is read
    // afresh.
    return frameExtents(own.get(), window, extents);
}

#else

void ClearX11Title(void *, quint32) {}

std::optional<QMargins> X11FrameExtents(void *, quint32, int)
{
    return std::nullopt;
}

#endif
