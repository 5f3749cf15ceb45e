#include "members.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "input/workspace.hpp"
#include "options.hpp"

namespace qm::tools {

bool choose_members(const Workspace& workspace, bool all, const std::vector<std::string>& packages,
                    const std::vector<std::string>& excluded, std::vector<std::size_t>& chosen,
                    std::string& error) {
  chosen = workspace.selected;
  if (all) {
    chosen.clear();
    for (std::size_t k = 0; k < workspace.members.size(); ++k) chosen.push_back(k);
  }
  if (!packages.empty()) {
    chosen.clear();
    for (const std::string& name : packages) {
      bool matched = false;
      for (std::size_t k = 0; k < workspace.members.size(); ++k) {
        if (workspace.members[k].name == name) {
          chosen.push_back(k);
          matched = true;
        }
      }
      if (!matched) {
        error = "`-p " + name + "` names no package of this workspace";
        return false;
      }
    }
  }
  std::vector<std::size_t> kept;
  for (std::size_t k : chosen) {
    const std::string& name = workspace.members[k].name;
    if (std::find(excluded.begin(), excluded.end(), name) == excluded.end()) kept.push_back(k);
  }
  chosen = std::move(kept);
  return true;
}

bool hand_down_members(const Workspace& workspace, const std::vector<std::size_t>& chosen,
                       Options& options, std::string& error) {
  std::error_code ec;
  std::filesystem::current_path(workspace.root, ec);
  if (ec) {
    error = "cannot enter `" + workspace.root + "`: " + ec.message();
    return false;
  }
  for (std::size_t k : chosen) {
    const Manifest& member = workspace.members[k];
    std::vector<std::string> files = package_sources(workspace, member, options.walk_problems);
    const CargoPackage package = cargo_package(member, &workspace.root_manifest);
    for (std::string& file : files) {
      options.packages.emplace(file, package);
      options.paths.push_back(std::move(file));
    }
  }
  return true;
}

}  // namespace qm::tools
