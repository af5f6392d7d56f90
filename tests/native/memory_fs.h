#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "data/file_system.h"

// Files in memory, with '/' paths relative to cwd, and writes that can be
// made to fail. Calls may come from many threads; a test that looks while
// another thread may still write (the activity log's writer, a task) looks
// through files(), or reads the maps once the writers are done.
class MemoryFileSystem final : public FileSystem {
 public:
  std::string cwd = "/";
  std::map<std::string, std::string> files;
  std::map<std::string, bool> executable;
  std::set<std::string> directories;
  std::set<std::string> failWrites;  // paths whose creation or replacement fails
  std::set<std::string> unreadable;
  std::set<std::string> links;        // files that stand for others, as a symbolic link does
  std::set<std::string> privateFiles;  // written by writePrivateFile, readable by their owner alone
  std::map<std::string, int> writes;  // by path: every creation, replacement, append, removal and rename tried

  // A copy of the files as they are now, taken under the lock.
  std::map<std::string, std::string> filesNow() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return files;
  }

  // The absolute path, with "." and ".." steps resolved as a real file
  // system resolves them, so that a step out of a folder reaches the files
  // outside it.
  std::string full(const std::string& path) const {
    const std::string absolute = !path.empty() && path[0] == '/' ? path : join(cwd, path);
    std::vector<std::string> steps;
    for (std::size_t start = 1; start <= absolute.size();) {
      const std::size_t end = std::min(absolute.find('/', start), absolute.size());
      const std::string step = absolute.substr(start, end - start);
      if (step == "..") {
        if (!steps.empty()) steps.pop_back();
      } else if (step != "." && !(step.empty() && end < absolute.size())) {
        steps.push_back(step);
      }
      start = end + 1;
    }
    std::string resolved;
    for (const std::string& step : steps) resolved += "/" + step;
    return resolved.empty() ? "/" : resolved;
  }

  std::optional<std::string> readFile(const std::string& relative) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path = full(relative);
    if (unreadable.count(path)) return std::nullopt;
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  Error replaceFile(const std::string& relative, std::string_view bytes, bool exe) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path = full(relative);
    ++writes[path];
    if (failWrites.count(path) || directories.count(path)) return Error::of("cannot write " + path);
    files[path] = std::string(bytes);
    executable[path] = exe;
    return Error::none();
  }
  Error createNewFile(const std::string& relative, std::string_view bytes, bool exe) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path = full(relative);
    if (isExistFile(path)) {
      ++writes[path];
      return Error::of(path + " exists");
    }
    return replaceFile(path, bytes, exe);
  }
  Error writePrivateFile(const std::string& relative, std::string_view bytes) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path = full(relative);
    ++writes[path];
    if (directories.count(path)) return Error::of(path + " is a folder");
    if (failWrites.count(path)) return Error::of("cannot write " + path);
    // The name itself goes, a link too: what it stood for is not touched.
    files.erase(path);
    links.erase(path);
    files[path] = std::string(bytes);
    executable[path] = false;
    privateFiles.insert(path);
    return Error::none();
  }
  bool isExistFile(const std::string& relative) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path = full(relative);
    return files.count(path) || directories.count(path);
  }
  bool isPlainFile(const std::string& relative) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path = full(relative);
    return files.count(path) && !links.count(path);
  }
  Error removeFile(const std::string& relative) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path = full(relative);
    ++writes[path];
    if (failWrites.count(path)) return Error::of("cannot remove " + path);
    return files.erase(path) ? Error::none() : Error::of(path + " not found");
  }
  Error appendFile(const std::string& relative, std::string_view bytes) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string path = full(relative);
    ++writes[path];
    if (failWrites.count(path) || directories.count(path)) return Error::of("cannot write " + path);
    files[path].append(bytes);
    return Error::none();
  }
  std::optional<std::uint64_t> fileSize(const std::string& relative) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = files.find(full(relative));
    if (it == files.end()) return std::nullopt;
    return it->second.size();
  }
  Error renameFile(const std::string& from, const std::string& to) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string source = full(from), target = full(to);
    ++writes[source];
    ++writes[target];
    const auto it = files.find(source);
    if (it == files.end() || failWrites.count(source) || failWrites.count(target)) {
      return Error::of("cannot rename " + source);
    }
    files[target] = std::move(it->second);
    files.erase(source);
    return Error::none();
  }
  std::string join(const std::string& dir, const std::string& name) const override {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
  }

 private:
  mutable std::recursive_mutex mutex_;
};
