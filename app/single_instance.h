#pragma once

// The single instance. The running program holds the mutex
// `mtx_running_zobrin`, owned by the Administrators group; any program of
// the session can make a mutex of that name first, though, so the name
// alone does not say that 하로비 runs: its owner does.

#include <optional>
#include <string>

#include "context/activity_detail.h"

// Who owns the object that holds a name.
enum class ObjectOwner {
  administrators,
  system,
  other,       // a user, Everyone, or no owner at all
  unreadable,  // the object cannot be opened or asked
};

// What a start found under one of the instance's names.
enum class MutexFound {
  none,      // nobody had it: this process holds it now
  ours,      // an elevated 하로비 holds it
  squatter,  // something else has the name
};

// The owner rule: only an object that the Administrators group or SYSTEM
// owns can be an elevated 하로비's; a program without those rights cannot
// give its objects either owner.
MutexFound mutexFound(bool existed, ObjectOwner owner);

inline constexpr const char* kInstanceMutexName = "mtx_running_zobrin";

// The instance's names, one small facility of the process.
class InstanceNames {
 public:
  virtual ~InstanceNames() = default;
  // Makes the mutex `mtx_running_zobrin` (owner Administrators, open to
  // Administrators and SYSTEM only), or finds it there; kept for the life
  // of the process when this process made it.
  virtual MutexFound takeInstanceMutex() = 0;
  // The second name, which only elevated programs can make, kept likewise:
  // a second start beside a squatter of the first still finds the one that
  // runs.
  virtual MutexFound takeInstanceGuard() = 0;
};

struct InstanceCheck {
  bool goOn = true;
  // For the activity, when the program runs beside a squatter.
  std::optional<activity::InstanceNameTaken> squatter;
};

// The instance test of start-up: leaves only for a real running 하로비.
InstanceCheck checkInstance(InstanceNames& names);
