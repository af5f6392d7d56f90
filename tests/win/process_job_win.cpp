// Every program that the tests start, ended when the test program ends, as
// it ends: the tests' process joins a job that kills its members when its
// last handle closes. A stand-in that a failing assertion leaves running
// would otherwise live on, holding the output pipe that Wine hands every
// child (its Unix standard output), and the run would never end.
#include <windows.h>

#include <cstdio>

namespace {

struct EndChildrenWithTheTests {
  EndChildrenWithTheTests() {
    job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) {
      std::fprintf(stderr, "[job] no job object (%lu): started programs outlive a crash\n", ::GetLastError());
      return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !::AssignProcessToJobObject(job, ::GetCurrentProcess())) {
      std::fprintf(stderr, "[job] the tests run outside a job (%lu): started programs outlive a crash\n",
                   ::GetLastError());
    }
  }
  // The handle stays open for the life of the process: the system closes
  // it at the end, whichever way the process ends, and that ends the job.
  HANDLE job = nullptr;
};

const EndChildrenWithTheTests endChildren;

}  // namespace
