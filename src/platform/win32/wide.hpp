// Texts are UTF-8 inside the runtime; the wide-character Windows API takes UTF-16.
#pragma once

#include <string>

// UTF-16 form of a UTF-8 text (read in the ANSI code page when it is not UTF-8).
std::wstring qz_win_widen(const std::string& s);
// UTF-8 form of a UTF-16 text.
std::string qz_win_narrow(const std::wstring& w);
