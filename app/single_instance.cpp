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
  std::string notice = std::string(cause::instanceNameTaken) + ": 관리자 권한이 없는 다른 프로그램이 " +
                       kInstanceMutexName +
                       " 을(를) 먼저 만들어 두었습니다. 실행 중인 하로비가 아니므로 무시하고 실행합니다.";
  if (guard == MutexFound::squatter) {
    notice += " 두 번째 실행 표시도 다른 프로그램이 가지고 있어, 하로비가 두 번 실행되는 것을 막지 못할 수 있습니다.";
  }
  return {true, std::move(notice)};
}
