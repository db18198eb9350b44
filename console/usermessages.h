// SPDX-License-Identifier: GPL-3.0-or-later
// The console's private window messages (WM_USER based, as every window of the console numbers
// them): the main frame turns kernel events into them for the main view, and wizards use them
// for their feedback. With Qt they travel as CMainView::SendMessage calls on the GUI thread.
#pragma once

namespace quorvix {

inline constexpr int WM_USER = 0x0400;

inline constexpr int UM_START_SCAN = WM_USER + 10001;          // the view to itself after its first layout
inline constexpr int UM_NAS_ADDED = WM_USER + 10003;           // kernel event 1, host id
inline constexpr int UM_NAS_UPDATED = WM_USER + 10004;         // kernel event 0, host id
inline constexpr int UM_NAS_REMOVED = WM_USER + 10005;         // kernel event 2, host id
inline constexpr int UM_NAS_STATUS_UPDATED = WM_USER + 10006;  // kernel event 3, host id
inline constexpr int UM_SCAN_DONE = WM_USER + 10008;           // kernel event 5
inline constexpr int UM_NAS_UPDATE_FAIL = WM_USER + 10010;     // kernel event 4, host id
inline constexpr int UM_IDENTIFY_INSTANCE = WM_USER + 10012;   // a second console; answered with itself
inline constexpr int UM_SERVICE_LOST = WM_USER + 10013;        // the discovery service went away

}  // namespace quorvix
