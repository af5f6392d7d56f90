#include "console/activity_api.h"

#include "context/activity.h"
#include "context/app_context.h"
#include "data/json_writer.h"

HttpReply getActivity(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  reply.body = json::encode(ActivityList{ctx.activity.newestFirst()});
  return reply;
}
