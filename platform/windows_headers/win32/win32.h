// Windows: the stand-in's device names the stand-in's Win32 header
// ("win32/win32.h"); built for Windows it takes the platform's own. This
// folder comes first on the include path of the Windows builds only.
#pragma once

#include <windows.h>
