/*
 * Empties a window's title by replacing both the UTF-8 property _NET_WM_NAME and the older WM_NAME
 * with zero-length data.
 */
#include "X11Title.h"

#if defined(FROSTWEND_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so no atom comes back
    // only when the request fails.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The reply was allocated by xcb and belongs to the caller.
    std::free(reply);
    return atom;
}

} // namespace

void ClearX11Title(void *connection, quint32 window)
{
    auto *x = static_cast<xcb_connection_t *>(connection);
    const xcb_atom_t netWmName = internAtom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(x, "UTF8_STRING");
    if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, netWmName, utf8, 8, 0, nullptr);
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    // The changes are only queued until the connection is flushed.
    xcb_flush(x);
}

#else

void ClearX11Title(void *, quint32) {}

#endif
