// The browser window host's part of the page's Inspect, besides the Host
// table (host.h): what it does with a recorded frame's trace. The unit that
// serves Inspect (platform/page_frame_trace.cpp), above both the device and this
// host, hands the trace over to it.
#pragma once

#include <string>

namespace standin::win32 {

// Gives the page the trace of the frame just presented and suspends the
// program until the page resumes it (host_browser.js,
// standin_browser_inspect_hold). A plain function in this namespace, one of
// those the page's build lets suspend (cmake/web.cmake); its type is the
// recorder's FrameTraceReady.
void holdWhileInspected(const std::string& trace);

} // namespace standin::win32
