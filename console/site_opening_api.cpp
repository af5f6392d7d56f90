#include "console/site_opening_api.h"

#include <cstdint>

#include "context/app_context.h"
#include "control/site_opening.h"
#include "data/json_writer.h"

namespace {

struct OpeningReply {
  std::string Action = "open";
  std::vector<std::string> Sites;
  std::int64_t Done = 0;
  std::int64_t Failed = 0;
  std::int64_t NotInstalled = 0;
  std::string Title;
  std::string Message;
  std::string Url;
  bool Opened = false;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Action", r.Action);
    v("Sites", r.Sites);
    v("Done", r.Done);
    v("Failed", r.Failed);
    v("NotInstalled", r.NotInstalled);
    v("Title", r.Title);
    v("Message", r.Message);
    v("Url", r.Url);
    v("Opened", r.Opened);
  }
};

}  // namespace

HttpReply openSiteRoute(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string site = request.param("site");
  if (site.empty()) return reply;
  SiteOpening opening = openSite(ctx, site);
  if (!opening.refusal.empty()) return reply;
  const PlugInTally& tally = opening.start.tally;
  reply.body = json::encode(OpeningReply{"open",
                                         {opening.site},
                                         tally.done(),
                                         tally.failed,
                                         tally.notInstalled,
                                         std::move(opening.notice.title),
                                         std::move(opening.notice.message),
                                         std::move(opening.url),
                                         opening.opened});
  return reply;
}
