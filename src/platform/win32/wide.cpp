// UTF-8 <-> UTF-16 conversion at the boundary to the wide-character Windows API.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/win32/wide.hpp"

// Converts text by calling the Windows converter twice, first without a buffer to learn the
// length, then to fill a string of exactly that size; source lengths are passed explicitly, so no
// terminator is counted.
std::wstring qz_win_widen(const std::string& s) {
    // The API fails on a source length of zero, so empty text returns early.
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) {
        // Not UTF-8: fall back to the ANSI code page.
        n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
        std::wstring w(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
        return w;
    }
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string qz_win_narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    // n counts bytes: U+00E9 is one unit in, two bytes out. CP_UTF8 requires the last two
    // arguments to be null.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}
