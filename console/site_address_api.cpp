/*
 * Offers the page the address that the embedded default catalogue gives a site, and stores the
 * address that the user sets on a site. defaultUrls decodes the embedded catalogue on first use
 * and keeps only names and addresses. offerDefaultUrls fills the counts from it without touching
 * the catalogue. setSiteUrl checks the address before taking the catalogue lock, and records and
 * saves only when an entry actually changed.
 */
#include "console/site_address_api.h"

#include <mutex>
#include <optional>
#include <string>

#include "console/catalogue_save.h"
#include "console/edit_reply.h"
#include "context/activity.h"
#include "context/app_context.h"
#include "data/catalogue.h"
#include "data/site_url.h"
#include "embedded/embed_all.h"

namespace {

// Read once from the executable's own catalogue: only the names and the
// addresses are kept.
const std::vector<DefaultSiteUrl>& defaultUrls() {
  // A function-local static: built on the first call, then shared by every later call from any
  // thread.
  static const std::vector<DefaultSiteUrl> urls =
      defaultSiteUrls(catalogueEntries(decodeCatalogue(embedded::defaultCatalogue()).catalogue));
  return urls;
}

}  // namespace

void offerDefaultUrls(std::span<const oneTarget> entries, std::vector<oneTargetCnt>& counts) {
  const std::vector<DefaultSiteUrl>& defaults = defaultUrls();
  // Bounded by both sizes, so counts past the end of entries, or entries past the end of counts,
  // are left alone.
  for (std::size_t i = 0; i < entries.size() && i < counts.size(); ++i) {
    counts[i].DefaultUrl = offeredSiteUrl(entries[i], defaults);
  }
}

HttpReply setSiteUrl(const HttpRequest& request, AppContext& ctx) {
  HttpReply reply;
  const std::string site = request.param("site");
  // Trimmed before the check, so the text checked is the text stored.
  const std::string url(trimmedSiteUrl(request.param("url")));
  if (const std::optional<std::string> problem = siteUrlProblem(url)) {
    reply.body = notTaken(*problem);
    return reply;
  }

  std::lock_guard<std::mutex> lock(ctx.catalogueLock);
  bool found = false, changed = false;
  // A catalogue without Targets counts as having no such site.
  if (ctx.catalogue.Targets) {
    for (oneTarget& entry : *ctx.catalogue.Targets) {
      if (entry.SiteName != site) continue;
      found = true;
      // Duplicate names all take the address; changed stays false when each already had it.
      if (entry.SiteUrl != url) entry.SiteUrl = url, changed = true;
    }
  }
  if (!found) {
    reply.body = notTaken("사이트 목록에 없는 사이트입니다.");
    return reply;
  }
  // The same address again: no activity, no save, and the same empty answer as success.
  if (!changed) return reply;
  ctx.activity.record(activityEvent(cause::siteUrlChanged, {site}));
  // Recorded before saving, so a failed save still leaves the change in memory and in the
  // activity.
  if (Error e = saveCatalogue(ctx)) reply.body = takenNotSaved(e.text());
  return reply;
}
