#pragma once

// What the page's edits answer when they are not done: an empty text means
// done and saved.

#include <string>
#include <utility>

#include "data/json_writer.h"

// {"Added":false,"Reason":...} when the change was not taken, with why;
// {"Added":true,"Saved":false,"Error":...} when it was taken but not saved.
struct EditReply {
  bool Added = false;
  json::Omittable<std::string> Reason;
  json::Omittable<bool> Saved;
  json::Omittable<std::string> Error;

  template <class Self, class Visitor>
  static void fields(Self& r, Visitor&& v) {
    v("Added", r.Added);
    v("Reason", r.Reason);
    v("Saved", r.Saved);
    v("Error", r.Error);
  }
};

inline std::string notTaken(std::string reason) {
  EditReply answer;
  answer.Reason = std::move(reason);
  return json::encode(answer);
}

inline std::string takenNotSaved(std::string error) {
  EditReply answer;
  answer.Added = true;
  answer.Saved = false;
  answer.Error = std::move(error);
  return json::encode(answer);
}
