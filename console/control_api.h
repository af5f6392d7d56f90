#pragma once

// Stopping and starting plug-ins from the page, the inventories that the
// page compares when it registers a new site.

#include "console/http_message.h"

struct AppContext;

// The stop and the start answer, once done, with what they did:
// {"Action":"stop"|"start","Sites":[...],"Done":N,"Failed":N,"NotInstalled":N,
// "Title":"...","Message":"..."}, the notice's title and text also when
// notifications are off. A request they refuse, or cannot read, answers
// with an empty body.
HttpReply allStopAndStart(const HttpRequest& request, AppContext& ctx);
HttpReply selectStop(const HttpRequest& request, AppContext& ctx);
HttpReply selectStart(const HttpRequest& request, AppContext& ctx);
// The inventory {"Process":[...],"Service":[...]} with "Protected": the
// names among it that the program never stops or starts, as
// {"Process":[...],"Service":[...]}, which the wizard never proposes.
HttpReply getProcess(const HttpRequest& request, AppContext& ctx);
HttpReply getOldProcess(const HttpRequest& request, AppContext& ctx);
// {"Process":[...],"Service":[...]}: every name that the program never
// stops or starts, for scripts; the page is told those of each entry and
// inventory instead.
HttpReply getProtected(const HttpRequest& request, AppContext& ctx);
