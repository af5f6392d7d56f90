#include "app/msgbox_win.h"

#include "win/win_text_win.h"

void winMsgBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  ::MessageBoxW(owner, widen(text).c_str(), widen(caption).c_str(), style);
}
