#include "app/single_instance.h"

#include <utility>

#include "context/activity.h"

MutexFound mutexFound(bool existed, ObjectOwner owner) {
  if (!existed) return MutexFound::none;
  if (owner == ObjectOwner::administrators || owner == ObjectOwner::system) return MutexFound::ours;
  return MutexFound::squatter;
}

InstanceCheck checkInstance(InstanceNames& names) {
  const MutexFound name = names.takeInstanceMutex();
  if (name == MutexFound::ours) return {false, {}};
  // Taken at every start, not only beside a squatter: a program that ran
  // beside one holds only the guard, and once the squatter is gone the
  // first name is free again while that program still runs.
  const MutexFound guard = names.takeInstanceGuard();
  if (guard == MutexFound::ours) return {false, {}};
  if (name == MutexFound::none) return {true, {}};
  return {true, activity::InstanceNameTaken{kInstanceMutexName, guard == MutexFound::squatter}};
}
