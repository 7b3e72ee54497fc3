// SDL keys as Win32 virtual-key codes and scan codes (scan code set 1, the
// codes Win32 puts in bits 16-23 of a key message's lParam).
#include "internal.h"

namespace standin::win32 {

namespace {

struct KeyEntry {
    UINT virtualKey;
    BYTE scanCode;
    bool extended;
};

struct KeyTable {
    KeyEntry entries[SDL_NUM_SCANCODES] = {};
    // The keypad's digits and point with NumLock on; entries has them with
    // NumLock off, as the navigation keys they double as.
    KeyEntry numLocked[SDL_NUM_SCANCODES] = {};

    void set(SDL_Scancode scancode, UINT virtualKey, BYTE scanCode, bool extended = false) {
        entries[scancode] = KeyEntry{virtualKey, scanCode, extended};
    }

    // Letters by row of the US layout, each row's scan codes consecutive.
    void letters(const char* row, BYTE firstScanCode) {
        for (int i = 0; row[i] != 0; ++i) {
            set((SDL_Scancode)(SDL_SCANCODE_A + (row[i] - 'A')), (UINT)row[i],
                (BYTE)(firstScanCode + i));
        }
    }

    KeyTable() {
        set(SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01);
        for (int digit = 1; digit <= 9; ++digit) {
            set((SDL_Scancode)(SDL_SCANCODE_1 + digit - 1), (UINT)('0' + digit),
                (BYTE)(0x01 + digit));
        }
        set(SDL_SCANCODE_0, '0', 0x0B);
        set(SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E);
        set(SDL_SCANCODE_TAB, VK_TAB, 0x0F);
        letters("QWERTYUIOP", 0x10);
        letters("ASDFGHJKL", 0x1E);
        letters("ZXCVBNM", 0x2C);
        set(SDL_SCANCODE_RETURN, VK_RETURN, 0x1C);
        set(SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true);
        set(SDL_SCANCODE_SPACE, VK_SPACE, 0x39);
        // Win32 gives the generic modifier codes; the right-hand Ctrl and Alt
        // are extended keys, the right-hand Shift has its own scan code.
        set(SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A);
        set(SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36);
        set(SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D);
        set(SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true);
        set(SDL_SCANCODE_LALT, VK_MENU, 0x38);
        set(SDL_SCANCODE_RALT, VK_MENU, 0x38, true);
        for (int i = 0; i < 10; ++i) {
            set((SDL_Scancode)(SDL_SCANCODE_F1 + i), (UINT)(VK_F1 + i), (BYTE)(0x3B + i));
        }
        set(SDL_SCANCODE_F11, VK_F11, 0x57);
        set(SDL_SCANCODE_F12, VK_F12, 0x58);
        // The navigation block and arrows are extended keys.
        set(SDL_SCANCODE_HOME, VK_HOME, 0x47, true);
        set(SDL_SCANCODE_UP, VK_UP, 0x48, true);
        set(SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true);
        set(SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true);
        set(SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true);
        set(SDL_SCANCODE_END, VK_END, 0x4F, true);
        set(SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true);
        set(SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true);
        set(SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true);
        set(SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true);
        // The keypad: the same scan codes as the navigation block, not
        // extended; with NumLock on, digits and the decimal point. Keypad 5
        // is VK_CLEAR with NumLock off.
        const struct {
            SDL_Scancode key;
            UINT navigation, numLocked;
            BYTE scanCode;
        } keypad[] = {
            {SDL_SCANCODE_KP_7, VK_HOME, VK_NUMPAD7, 0x47},
            {SDL_SCANCODE_KP_8, VK_UP, VK_NUMPAD8, 0x48},
            {SDL_SCANCODE_KP_9, VK_PRIOR, VK_NUMPAD9, 0x49},
            {SDL_SCANCODE_KP_4, VK_LEFT, VK_NUMPAD4, 0x4B},
            {SDL_SCANCODE_KP_5, VK_CLEAR, VK_NUMPAD5, 0x4C},
            {SDL_SCANCODE_KP_6, VK_RIGHT, VK_NUMPAD6, 0x4D},
            {SDL_SCANCODE_KP_1, VK_END, VK_NUMPAD1, 0x4F},
            {SDL_SCANCODE_KP_2, VK_DOWN, VK_NUMPAD2, 0x50},
            {SDL_SCANCODE_KP_3, VK_NEXT, VK_NUMPAD3, 0x51},
            {SDL_SCANCODE_KP_0, VK_INSERT, VK_NUMPAD0, 0x52},
            {SDL_SCANCODE_KP_PERIOD, VK_DELETE, VK_DECIMAL, 0x53},
        };
        for (const auto& k : keypad) {
            set(k.key, k.navigation, k.scanCode);
            numLocked[k.key] = KeyEntry{k.numLocked, k.scanCode, false};
        }
        // The operators whatever NumLock says; the divide key and NumLock
        // itself are extended keys.
        set(SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37);
        set(SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A);
        set(SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E);
        set(SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true);
        set(SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true);
    }
};

const KeyTable keyTable;

} // namespace

bool translateKey(const SDL_Keysym& key, KeyCode* code) {
    KeyEntry entry{};
    if (key.scancode >= 0 && key.scancode < SDL_NUM_SCANCODES) {
        entry = keyTable.entries[key.scancode];
        if ((key.mod & KMOD_NUM) != 0 && keyTable.numLocked[key.scancode].virtualKey != 0) {
            entry = keyTable.numLocked[key.scancode];
        }
    }
    // Letters and digits follow the keyboard layout, as Win32's do; the scan
    // code stays the physical key's.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        entry.virtualKey = (UINT)('A' + (key.sym - SDLK_a));
    } else if (key.sym >= SDLK_0 && key.sym <= SDLK_9) {
        entry.virtualKey = (UINT)key.sym;
    }
    if (entry.virtualKey == 0) {
        return false;
    }
    code->virtualKey = entry.virtualKey;
    code->scanCode = entry.scanCode;
    code->extended = entry.extended;
    return true;
}

} // namespace standin::win32
