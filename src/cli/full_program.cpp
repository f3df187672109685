#include "cli/full_program.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "cli/vireon_command.h"
#include "sbml/sbml_import.h"

namespace vireon::cli {

namespace fs = std::filesystem;

bool NeedsFullProgram(const CommandLine& line) {
  switch (line.command) {
    case Command::kImport:
    case Command::kExport:
    case Command::kFit:
      return true;
    case Command::kSimulate:
      return IsSbmlFileName(line.modelPath);
    case Command::kRun:
      return line.mpi;
    case Command::kHelp:
    case Command::kVersion:
    case Command::kPlot:
      return false;
  }
  return false;
}

fs::path FindFullProgram(const fs::path& executable, const fs::path& relativeFolder) {
  const fs::path folder = executable.parent_path();
  std::error_code error;
  const fs::path installed = (folder / relativeFolder / kFullProgramName).lexically_normal();
  for (const fs::path& candidate : {folder / kFullProgramName, installed}) {
    if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

int ExecuteFullProgram(const fs::path& program, const std::vector<std::string>& arguments,
                       std::ostream& err) {
  std::string name = program.string();
  std::vector<std::string> words = arguments;
  std::vector<char*> argv{name.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (::setenv(kHandedOverVariable, "1", 1) != 0) {
    err << "vireon: could not start " << name << ": " << std::strerror(errno) << "\n";
    return kExitFailure;
  }
  ::execv(name.c_str(), argv.data());
  const int error = errno;
  ::unsetenv(kHandedOverVariable);
  err << "vireon: could not start " << name << ": " << std::strerror(error) << "\n";
  return kExitFailure;
}

int RunOrHandOver(const std::vector<std::string>& arguments, const fs::path& executable,
                  const fs::path& relativeFolder, std::ostream& out, std::ostream& err) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.commandLine || !NeedsFullProgram(*parsed.commandLine)) {
    return RunVireonCommand(arguments, out, err);
  }
  if (::getenv(kHandedOverVariable) != nullptr) {
    err << "vireon: " << executable.string() << " was started in place of " << kFullProgramName
        << ": the installation is broken\n";
    return kExitFailure;
  }
  const fs::path program =
      executable.empty() ? fs::path{} : FindFullProgram(executable, relativeFolder);
  if (program.empty()) {
    err << "vireon: this command needs " << kFullProgramName << ", which is missing";
    if (!executable.empty()) {
      const fs::path folder = executable.parent_path();
      err << " beside " << executable.string() << " and at "
          << (folder / relativeFolder / kFullProgramName).lexically_normal().string();
    }
    err << "\n";
    return kExitFailure;
  }
  out.flush();
  return ExecuteFullProgram(program, arguments, err);
}

}  // namespace vireon::cli
