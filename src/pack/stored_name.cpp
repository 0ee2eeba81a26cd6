#include "pack/stored_name.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "names/path_safety.h"
#include "pack/folder_walk.h"

namespace {

int errno_of(const std::error_code& error) {
  return error.category() == std::generic_category() && error.value() != 0 ? error.value() : ENOENT;
}

// One folder of a real path against one of the current folder's. Windows
// folders are the same whatever the case of their letters.
bool same_component(const std::filesystem::path& a, const std::filesystem::path& b) {
#ifdef _WIN32
  const std::string x = a.string();
  const std::string y = b.string();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(x[i]) != lower(y[i]) &&
        !((x[i] == '/' || x[i] == '\\') && (y[i] == '/' || y[i] == '\\'))) {
      return false;
    }
  }
  return true;
#else
  return a == b;
#endif
}

// Whether the real path path is the real path here or below it, component
// by component (a folder whose name merely begins like here's is beside
// it); relative is then the rest, '/' between folders.
bool path_below(const std::filesystem::path& here, const std::filesystem::path& path,
                std::string* relative) {
  auto at = path.begin();
  for (const std::filesystem::path& component : here) {
    if (component.empty()) continue;
    while (at != path.end() && at->empty()) ++at;
    if (at == path.end() || !same_component(*at, component)) return false;
    ++at;
  }
  relative->clear();
  for (; at != path.end(); ++at) {
    if (at->empty()) continue;
    if (!relative->empty()) relative->push_back('/');
    relative->append(at->string());
  }
  return true;
}

}  // namespace

bool is_absolute_argument(std::string_view path) {
  if (!path.empty() && path[0] == '/') return true;
#ifdef _WIN32
  if (!path.empty() && path[0] == '\\') return true;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return true;
  }
#endif
  return false;
}

int relative_to_current_folder(std::string_view path, std::string* relative) {
  namespace fs = std::filesystem;
  std::string spelled(path);
  for (;;) {
    if (spelled.size() > 1 && spelled.back() == '/') {
      spelled.pop_back();
    } else if (spelled.size() > 2 && spelled.ends_with("/.")) {
      spelled.resize(spelled.size() - 2);
    } else {
      break;
    }
  }
  std::string last;
  const std::size_t slash = spelled.rfind('/');
  if (slash != std::string::npos && slash + 1 < spelled.size() &&
      spelled.compare(slash + 1, std::string::npos, "..") != 0) {
    last = spelled.substr(slash + 1);
    spelled.resize(slash + 1);
  }
  std::error_code error;
  const fs::path here = fs::canonical(fs::current_path(error), error);
  if (error) return errno_of(error);
  const fs::path folder = fs::canonical(fs::path(spelled), error);
  if (error) return errno_of(error);
  if (path_below(here, folder, relative)) {
    if (!last.empty()) {
      if (!relative->empty()) relative->push_back('/');
      relative->append(last);
    }
    return 0;
  }
  // A PATH outside whose last component is a link into the current folder
  // (to the folder itself, say) names what the link leads to.
  if (last.empty()) return -1;
  const fs::path whole = fs::canonical(folder / fs::path(last), error);
  if (error || !path_below(here, whole, relative)) return -1;
  return 0;
}

bool stored_name_of_argument(std::string_view path, std::string* name) {
  // The unpack's own judge: a name the packer accepts is one it writes.
  if (!path_stays_inside(path)) return false;
  name->clear();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      if (!name->empty()) name->push_back('/');
      name->append(component);
    }
    start = end + 1;
  }
  return true;
}

std::string stored_name_below(std::string_view folder, std::string_view name) {
  std::string result(folder);
  if (!result.empty()) result.push_back('/');
  result.append(name);
  return result;
}

std::string name_before_nul(const std::string& name) { return name.substr(0, name.find('\0')); }

std::string written_file(const std::string& name) {
  const std::string before_nul = name_before_nul(name);
  std::string file;
  if (!stored_name_of_argument(with_forward_slashes(before_nul), &file)) return before_nul;
  return file;
}
