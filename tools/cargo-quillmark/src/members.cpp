/*
 * Turns the `-p` and `--exclude` values of a command into a list of workspace members, then loads
 * those members' source files into the run's options. Each value is parsed into a spec that is
 * tested against a member's name and version. The choice is passed on as indexes into
 * `workspace.members`, so both steps must be given the same workspace. Both report failure by
 * returning false with `error` filled in.
 */
#include "members.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "input/glob.hpp"
#include "input/workspace.hpp"
#include "options.hpp"

namespace qm::tools {

namespace {

// A `-p` or `--exclude` value as cargo reads it: a pattern over the names
// when it holds a glob character, else a name with an optional `@version`,
// whose version may stop after its major or minor part.
class PackageSpec {
 public:
  static std::optional<PackageSpec> read(const std::string& spec, std::string& error) {
    PackageSpec out;
    out.spec_ = spec;
    if (spec.find_first_of("*?[]") != std::string::npos) {
      std::string why;
      out.pattern_ = GlobPattern::compile(spec, why);
      if (!out.pattern_) {
        error = "`" + spec + "` is not a package pattern: " + why;
        return std::nullopt;
      }
      return out;
    }
    // Without an `@`, `at` is `npos`, so `substr` takes the whole text as the name and the version
    // stays empty, which `matches` accepts for any version.
    const std::size_t at = spec.find('@');
    out.name_ = spec.substr(0, at);
    if (at != std::string::npos) out.version_ = spec.substr(at + 1);
    return out;
  }

  bool is_pattern() const { return pattern_.has_value(); }
  const std::string& text() const { return spec_; }

  bool matches(const std::string& name, const std::string& version) const {
    if (pattern_) return pattern_->matches(name);
    if (name != name_) return false;
    if (version_.empty() || version == version_) return true;
    // The dot check keeps a partial version on a part boundary: `1.2` matches `1.2.3` but not
    // `1.20.0`. The size test comes first so that the index stays in range.
    return version.size() > version_.size() && version.compare(0, version_.size(), version_) == 0 &&
           version[version_.size()] == '.';
  }

 private:
  std::string spec_;
  std::string name_;
  std::string version_;
  std::optional<GlobPattern> pattern_;
};

// Stops at the first malformed pattern, leaving the specs already read in `specs`.
bool read_specs(const std::vector<std::string>& texts, std::vector<PackageSpec>& specs,
                std::string& error) {
  for (const std::string& text : texts) {
    std::optional<PackageSpec> spec = PackageSpec::read(text, error);
    if (!spec) return false;
    specs.push_back(std::move(*spec));
  }
  return true;
}

}  // namespace

bool choose_members(const Workspace& workspace, bool all, const std::vector<std::string>& packages,
                    const std::vector<std::string>& excluded, std::vector<std::size_t>& chosen,
                    std::string& error) {
  std::vector<PackageSpec> wanted;
  std::vector<PackageSpec> unwanted;
  // Parsed before `chosen` is touched, so a malformed pattern leaves the caller's list as it was.
  if (!read_specs(packages, wanted, error) || !read_specs(excluded, unwanted, error)) return false;
  chosen = workspace.selected;
  if (all) {
    chosen.clear();
    for (std::size_t k = 0; k < workspace.members.size(); ++k) chosen.push_back(k);
  }
  const auto names = [&](const PackageSpec& spec, std::size_t k) {
    const Manifest& member = workspace.members[k];
    return spec.matches(member.name, package_version(member, &workspace.root_manifest));
  };
  // Named packages replace both the default selection and `all`. Walking the members on the
  // outside keeps `chosen` in member order and adds a member once, even if several specs match it.
  if (!wanted.empty()) {
    chosen.clear();
    std::vector<bool> used(wanted.size(), false);
    for (std::size_t k = 0; k < workspace.members.size(); ++k) {
      bool any = false;
      for (std::size_t s = 0; s < wanted.size(); ++s) {
        // No early exit on a match: with `-p a -p a*` and a single member `a`, both specs must be
        // marked used, or the second would be reported as matching nothing.
        if (names(wanted[s], k)) used[s] = any = true;
      }
      if (any) chosen.push_back(k);
    }
    for (std::size_t s = 0; s < wanted.size(); ++s) {
      if (used[s]) continue;
      error = "`-p " + wanted[s].text() + "` " + (wanted[s].is_pattern() ? "matches" : "names") +
              " no package of this workspace";
      return false;
    }
  }
  // An exclusion that matches nothing leaves the choice alone, as cargo
  // only warns of it.
  std::vector<std::size_t> kept;
  // Exclusions also apply to members named by `-p`, so the result may be empty and still count as
  // success.
  for (std::size_t k : chosen) {
    if (std::none_of(unwanted.begin(), unwanted.end(),
                     [&](const PackageSpec& spec) { return names(spec, k); })) {
      kept.push_back(k);
    }
  }
  chosen = std::move(kept);
  return true;
}

bool hand_down_members(const Workspace& workspace, const std::vector<std::size_t>& chosen,
                       Options& options, std::string& error) {
  std::error_code ec;
  // This changes the directory of the whole process, so relative paths used afterwards resolve
  // against the root.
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
      // The file name must be used as the key before the next line moves it away.
      options.packages.emplace(file, package);
      options.paths.push_back(std::move(file));
    }
  }
  return true;
}

}  // namespace qm::tools
