#pragma once

#include <windows.h>

#include <string>

// A standard message box; returns when the user closes it.
void winMsgBox(HWND owner, const std::string& text, const std::string& caption, UINT style);
