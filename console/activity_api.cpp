#include "console/activity_api.h"

#include "context/activity.h"
#include "context/app_context.h"
#include "data/json_writer.h"

namespace {

struct ShownCommand {
  std::string Command;
  std::string Outcome;
  bool Failed = false;
  std::string Kind;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Command", r.Command);
    v("Outcome", r.Outcome);
    v("Failed", r.Failed);
    v("Kind", r.Kind);
  }
};

struct ShownEvent {
  std::string Time;
  std::string Cause;
  std::vector<std::string> Sites;
  std::vector<ShownCommand> Commands;
  std::string Text;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Time", r.Time);
    v("Cause", r.Cause);
    v("Sites", r.Sites);
    v("Commands", r.Commands);
    v("Text", r.Text);
  }
};

struct ShownList {
  std::vector<ShownEvent> Events;  // newest first

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Events", r.Events);
  }
};

ShownEvent shown(const ActivityEvent& event) {
  ShownEvent out{event.Time, event.Cause, event.Sites, {}, activityText(event)};
  for (const ActivityCommand& c : event.Commands) {
    out.Commands.push_back({c.Command, outcomeText(c.Outcome), c.Outcome.failed(), outcomeKindName(c.Outcome.kind)});
  }
  return out;
}

}  // namespace

std::string encodeActivity(const std::vector<ActivityEvent>& events) {
  ShownList list;
  list.Events.reserve(events.size());
  for (const ActivityEvent& event : events) list.Events.push_back(shown(event));
  return json::encode(list);
}

HttpReply getActivity(const HttpRequest&, AppContext& ctx) {
  HttpReply reply;
  reply.body = encodeActivity(ctx.activity.newestFirst());
  return reply;
}
