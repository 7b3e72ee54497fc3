// Keys as Win32 sees them, independent of the window host: the physical key
// (its USB HID usage, keyboard page 0x07) and Num Lock give the virtual-key
// code, the scan code (set 1, the code Win32 puts in bits 16-23 of a key
// message's lParam) and the extended bit; letters and digits take their
// virtual-key code from the layout's character.
//
// Implements: the main block, function keys F1-F12, the navigation block and
// arrows, the modifiers (as Win32's generic VK_SHIFT, VK_CONTROL, VK_MENU) and
// the keypad with Num Lock on and off. Any other key has no virtual-key code
// here (the caller drops it).
#include "win32/internal.h"

namespace standin::win32 {

namespace {

// USB HID usages (HID Usage Tables, keyboard page) of the keys named here.
namespace hid {
constexpr uint16_t a = 0x04, one = 0x1E, zero = 0x27, enter = 0x28, escape = 0x29, backspace = 0x2A,
                   tab = 0x2B, space = 0x2C, f1 = 0x3A, f11 = 0x44, f12 = 0x45, insert = 0x49,
                   home = 0x4A, pageUp = 0x4B, deleteKey = 0x4C, end = 0x4D, pageDown = 0x4E,
                   right = 0x4F, left = 0x50, down = 0x51, up = 0x52, numLock = 0x53,
                   keypadDivide = 0x54, keypadMultiply = 0x55, keypadMinus = 0x56,
                   keypadPlus = 0x57, keypadEnter = 0x58, keypad1 = 0x59, keypad2 = 0x5A,
                   keypad3 = 0x5B, keypad4 = 0x5C, keypad5 = 0x5D, keypad6 = 0x5E, keypad7 = 0x5F,
                   keypad8 = 0x60, keypad9 = 0x61, keypad0 = 0x62, keypadPeriod = 0x63,
                   leftControl = 0xE0, leftShift = 0xE1, leftAlt = 0xE2, rightControl = 0xE4,
                   rightShift = 0xE5, rightAlt = 0xE6;
// Usages at and above this have no entry.
constexpr int count = 512;
} // namespace hid

struct KeyEntry {
    UINT virtualKey;
    BYTE scanCode;
    bool extended;
};

struct KeyTable {
    KeyEntry entries[hid::count] = {};
    // The keypad's digits and point with NumLock on; entries has them with
    // NumLock off, as the navigation keys they double as.
    KeyEntry numLocked[hid::count] = {};

    void set(uint16_t usage, UINT virtualKey, BYTE scanCode, bool extended = false) {
        entries[usage] = KeyEntry{virtualKey, scanCode, extended};
    }

    // Letters by row of the US layout, each row's scan codes consecutive.
    void letters(const char* row, BYTE firstScanCode) {
        for (int i = 0; row[i] != 0; ++i) {
            set((uint16_t)(hid::a + (row[i] - 'A')), (UINT)row[i], (BYTE)(firstScanCode + i));
        }
    }

    KeyTable() {
        set(hid::escape, VK_ESCAPE, 0x01);
        for (int digit = 1; digit <= 9; ++digit) {
            set((uint16_t)(hid::one + digit - 1), (UINT)('0' + digit), (BYTE)(0x01 + digit));
        }
        set(hid::zero, '0', 0x0B);
        set(hid::backspace, VK_BACK, 0x0E);
        set(hid::tab, VK_TAB, 0x0F);
        letters("QWERTYUIOP", 0x10);
        letters("ASDFGHJKL", 0x1E);
        letters("ZXCVBNM", 0x2C);
        set(hid::enter, VK_RETURN, 0x1C);
        set(hid::keypadEnter, VK_RETURN, 0x1C, true);
        set(hid::space, VK_SPACE, 0x39);
        // Win32 gives the generic modifier codes; the right-hand Ctrl and Alt
        // are extended keys, the right-hand Shift has its own scan code.
        set(hid::leftShift, VK_SHIFT, 0x2A);
        set(hid::rightShift, VK_SHIFT, 0x36);
        set(hid::leftControl, VK_CONTROL, 0x1D);
        set(hid::rightControl, VK_CONTROL, 0x1D, true);
        set(hid::leftAlt, VK_MENU, 0x38);
        set(hid::rightAlt, VK_MENU, 0x38, true);
        for (int i = 0; i < 10; ++i) {
            set((uint16_t)(hid::f1 + i), (UINT)(VK_F1 + i), (BYTE)(0x3B + i));
        }
        set(hid::f11, VK_F11, 0x57);
        set(hid::f12, VK_F12, 0x58);
        // The navigation block and arrows are extended keys.
        set(hid::home, VK_HOME, 0x47, true);
        set(hid::up, VK_UP, 0x48, true);
        set(hid::pageUp, VK_PRIOR, 0x49, true);
        set(hid::left, VK_LEFT, 0x4B, true);
        set(hid::right, VK_RIGHT, 0x4D, true);
        set(hid::end, VK_END, 0x4F, true);
        set(hid::down, VK_DOWN, 0x50, true);
        set(hid::pageDown, VK_NEXT, 0x51, true);
        set(hid::insert, VK_INSERT, 0x52, true);
        set(hid::deleteKey, VK_DELETE, 0x53, true);
        // The keypad: the same scan codes as the navigation block, not
        // extended; with NumLock on, digits and the decimal point. Keypad 5
        // is VK_CLEAR with NumLock off.
        const struct {
            uint16_t key;
            UINT navigation, numLocked;
            BYTE scanCode;
        } keypad[] = {
            {hid::keypad7, VK_HOME, VK_NUMPAD7, 0x47},
            {hid::keypad8, VK_UP, VK_NUMPAD8, 0x48},
            {hid::keypad9, VK_PRIOR, VK_NUMPAD9, 0x49},
            {hid::keypad4, VK_LEFT, VK_NUMPAD4, 0x4B},
            {hid::keypad5, VK_CLEAR, VK_NUMPAD5, 0x4C},
            {hid::keypad6, VK_RIGHT, VK_NUMPAD6, 0x4D},
            {hid::keypad1, VK_END, VK_NUMPAD1, 0x4F},
            {hid::keypad2, VK_DOWN, VK_NUMPAD2, 0x50},
            {hid::keypad3, VK_NEXT, VK_NUMPAD3, 0x51},
            {hid::keypad0, VK_INSERT, VK_NUMPAD0, 0x52},
            {hid::keypadPeriod, VK_DELETE, VK_DECIMAL, 0x53},
        };
        for (const auto& k : keypad) {
            set(k.key, k.navigation, k.scanCode);
            numLocked[k.key] = KeyEntry{k.numLocked, k.scanCode, false};
        }
        // The operators whatever NumLock says; the divide key and NumLock
        // itself are extended keys.
        set(hid::keypadMultiply, VK_MULTIPLY, 0x37);
        set(hid::keypadMinus, VK_SUBTRACT, 0x4A);
        set(hid::keypadPlus, VK_ADD, 0x4E);
        set(hid::keypadDivide, VK_DIVIDE, 0x35, true);
        set(hid::numLock, VK_NUMLOCK, 0x45, true);
    }
};

const KeyTable keyTable;

} // namespace

bool translateKey(uint16_t usage, uint32_t character, bool numLock, KeyCode* code) {
    KeyEntry entry{};
    if (usage < hid::count) {
        entry = keyTable.entries[usage];
        if (numLock && keyTable.numLocked[usage].virtualKey != 0) {
            entry = keyTable.numLocked[usage];
        }
    }
    // Letters and digits follow the keyboard layout, as Win32's do; the scan
    // code stays the physical key's.
    if (character >= 'a' && character <= 'z') {
        entry.virtualKey = (UINT)('A' + (character - 'a'));
    } else if (character >= '0' && character <= '9') {
        entry.virtualKey = (UINT)character;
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
