/*
 * Answers the page's request to open a site. openSite does the work for the given name, and its
 * tally, notice, address and the shell's answer are encoded as one JSON object.
 */
#include "console/site_opening_api.h"

#include <string>

#include "console/action_reply.h"
#include "context/app_context.h"
#include "control/site_opening.h"
#include "data/json_writer.h"

namespace {

// The start's reply with the address and whether the shell took it.
struct OpeningReply {
  ActionReply action;
  std::string Url;
  bool Opened = false;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    ActionReply::fields(r.action, v);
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
  // A refused site answers an empty body, as an empty name does.
  if (!opening.refusal.empty()) return reply;
  reply.body =
      json::encode(OpeningReply{actionReplyOf("open", {opening.site}, opening.start.tally, std::move(opening.notice)),
                                std::move(opening.url), opening.opened});
  return reply;
}
