#include "modules/graphics/ResourcePath.h"

#include "platform/text.h"

#include <sys/stat.h>

namespace orvdx {
namespace {
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string ResolveResourcePath(const std::string& name) {
  if (name.empty() || name[0] != '/') return name;
  if (IsFile(name)) return name;
  const size_t first = name.find_first_not_of('/');
  if (first == std::string::npos) return name;
  const std::string relative = name.substr(first);
  return IsFile(relative) ? relative : name;
}

std::string Utf16ToUtf8(const char16_t* text) { return platform::WideToUtf8(text); }

}  // namespace orvdx
