#pragma once

// Toasts through the Windows Runtime toast service. The runtime is looked up when it is first needed, so the program
// still starts where it is missing (Windows 7, Wine); there these calls only report failure.

#include <string>

#include "base/error.h"

// Makes the application identity known to the shell so that its toasts show: writes the string values DisplayName
// and IconUri under HKCU\Software\Classes\AppUserModelId\<appId>. Returns the registry failure, if any.
Error registerToastIdentity(const std::wstring& appId, const std::wstring& displayName, const std::wstring& iconPath);

// Loads `xml` into a Windows.Data.Xml.Dom.XmlDocument, makes a ToastNotification of it and shows it through the
// notifier for `appId`. Any thread may call. A failed step comes back as an error naming the step and its HRESULT;
// that includes a system without the runtime classes.
Error showWinRtToast(const std::wstring& appId, const std::wstring& xml);
