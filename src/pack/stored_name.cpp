#include "pack/stored_name.h"

#include "pack/folder_walk.h"
#include "util/path_safety.h"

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
