#include "console/activity_api.h"

#include "context/activity.h"
#include "context/app_context.h"
#include "data/json_writer.h"

namespace {

// The outcome's text as the log writes it, and beside it its values, for
// the page to word: an exit's code; a skip's reason (the program's own
// word, "protected" say); "program not found" for an error whose program
// file is not there.
struct ShownCommand {
  std::string Command;
  std::string Outcome;
  bool Failed = false;
  std::string Kind;
  json::Omittable<std::uint32_t> ExitCode;
  json::Omittable<std::string> Reason;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Command", r.Command);
    v("Outcome", r.Outcome);
    v("Failed", r.Failed);
    v("Kind", r.Kind);
    v("ExitCode", r.ExitCode);
    v("Reason", r.Reason);
  }
};

// A changed setting by its key in the settings file, with its new value
// as the page words it; the page names it by its own label.
struct ShownSetting {
  std::string Name;
  std::string Value;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Name", r.Name);
    v("Value", r.Value);
  }
};

struct ShownEvent {
  std::string Time;
  std::string Cause;
  std::vector<std::string> Sites;
  std::vector<ShownCommand> Commands;
  std::string Text;
  json::Omittable<std::vector<ShownSetting>> Settings;  // of a settings change

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Time", r.Time);
    v("Cause", r.Cause);
    v("Sites", r.Sites);
    v("Commands", r.Commands);
    v("Text", r.Text);
    v("Settings", r.Settings);
  }
};

struct ShownList {
  std::vector<ShownEvent> Events;  // newest first

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Events", r.Events);
  }
};

ShownCommand shownCommand(const ActivityCommand& c) {
  ShownCommand out{c.Command, outcomeText(c.Outcome), c.Outcome.failed(), outcomeKindName(c.Outcome.kind), {}, {}};
  switch (c.Outcome.kind) {
    case CommandOutcome::Kind::exit:
      out.ExitCode = c.Outcome.exitCode;
      break;
    case CommandOutcome::Kind::skipped:
      out.Reason = c.Outcome.text;
      break;
    case CommandOutcome::Kind::error:
      if (c.Outcome.missingFile) out.Reason = kOutcomeProgramNotFound.text;
      break;
    case CommandOutcome::Kind::started:
      break;
  }
  return out;
}

ShownEvent shown(const ActivityEvent& event) {
  ShownEvent out{event.Time, event.Cause, event.Sites, {}, activityText(event), {}};
  for (const ActivityCommand& c : event.Commands) out.Commands.push_back(shownCommand(c));
  if (const auto* changed = std::get_if<activity::SettingsChanged>(&event.Detail)) {
    std::vector<ShownSetting> settings;
    for (const activity::SettingChange& s : changed->changes) settings.push_back({s.name, s.value});
    out.Settings = std::move(settings);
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
