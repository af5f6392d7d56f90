// Every program that the tests start, ended when the test program ends: the
// tests' process joins a job, which its descendants join too, and at the
// end every member of the job that is not the system's own is ended. A
// stand-in that a failing assertion leaves running would otherwise live
// on, holding the output pipe that Wine hands every child (its Unix
// standard output), and the run would never end. The system's programs
// (Wine starts its explorer.exe for the first window, as a child of the
// process that makes it) are left alone: ended abruptly, they would leave
// their COM registrations behind for the next run.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

bool inTheWindowsFolder(DWORD processId) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return true;  // not to be judged: left alone
  wchar_t image[MAX_PATH * 2];
  DWORD size = static_cast<DWORD>(std::size(image));
  const bool named = ::QueryFullProcessImageNameW(process, 0, image, &size);
  ::CloseHandle(process);
  if (!named) return true;
  wchar_t windows[MAX_PATH];
  const UINT n = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return true;
  std::wstring folder(windows, n);
  if (folder.back() != L'\\') folder += L'\\';
  return size > folder.size() && ::CompareStringOrdinal(image, static_cast<int>(folder.size()), folder.c_str(),
                                                        static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

class EndChildrenWithTheTests {
 public:
  EndChildrenWithTheTests() {
    job_ = ::CreateJobObjectW(nullptr, nullptr);
    if (!job_ || !::AssignProcessToJobObject(job_, ::GetCurrentProcess())) {
      std::fprintf(stderr, "[job] the tests run outside a job (%lu): programs they start may outlive them\n",
                   ::GetLastError());
    }
  }
  EndChildrenWithTheTests(const EndChildrenWithTheTests&) = delete;
  EndChildrenWithTheTests& operator=(const EndChildrenWithTheTests&) = delete;

  ~EndChildrenWithTheTests() {
    if (!job_) return;
    std::vector<unsigned char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 1024 * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    if (::QueryInformationJobObject(job_, JobObjectBasicProcessIdList, list, static_cast<DWORD>(buffer.size()),
                                    nullptr)) {
      const DWORD self = ::GetCurrentProcessId();
      int ended = 0;
      for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        const auto id = static_cast<DWORD>(list->ProcessIdList[i]);
        if (id == self || inTheWindowsFolder(id)) continue;
        if (HANDLE p = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
          if (::TerminateProcess(p, 1)) ++ended;
          ::WaitForSingleObject(p, 5000);
          ::CloseHandle(p);
        }
      }
      if (ended) std::printf("[job] ended %d program(s) that the tests left running\n", ended);
    }
    ::CloseHandle(job_);
  }

 private:
  HANDLE job_ = nullptr;
};

// Destroyed when the test program returns from main, after every test.
const EndChildrenWithTheTests endChildren;

}  // namespace
