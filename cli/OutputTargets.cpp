#include "OutputTargets.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace dbsf::cli {
namespace {

namespace fs = std::filesystem;

// What a path names, as far as replacing it goes: an existing file by its device and inode (so
// that every spelling and every link agree), a file yet to be made by its folder's identity and
// its name. Streams and devices have no identity here: writing them twice loses nothing.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // for a file yet to be made
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::string& path) {
  std::error_code ec;
  const std::string absolute = fs::absolute(fs::path(path), ec).lexically_normal().string();
  if (!ec && (absolute.rfind("/dev/", 0) == 0 || absolute.rfind("/proc/", 0) == 0)) return std::nullopt;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return Identity{info.st_dev, info.st_ino, ""};
  }
  const fs::path p(path);
  const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  if (::stat(folder.c_str(), &info) != 0) return Identity{0, 0, absolute};  // the write will say why
  return Identity{info.st_dev, info.st_ino, p.filename().string()};
}

}  // namespace

std::string CheckOutputTargets(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs) {
  std::vector<std::optional<Identity>> ids;
  for (const NamedFile& output : outputs) ids.push_back(IdentityOf(output.path));
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    if (!ids[a]) continue;
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      if (ids[b] && *ids[a] == *ids[b]) {
        return outputs[a].what + " \"" + outputs[a].path + "\" and " + outputs[b].what + " \"" + outputs[b].path +
               "\" are the same file; give each output a file of its own";
      }
    }
    for (const NamedFile& input : inputs) {
      const auto id = IdentityOf(input.path);
      if (id && id->name.empty() && *id == *ids[a]) {
        return outputs[a].what + " \"" + outputs[a].path + "\" is " + input.what + " \"" + input.path +
               "\" of this run; it would be overwritten";
      }
    }
  }
  return {};
}

}  // namespace dbsf::cli
