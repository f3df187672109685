#pragma once
// The vireon command comes as two programs. `vireon` itself holds every
// command that needs none of libSBML, MPI, Ceres Solver and NLopt, and
// starts without loading any of them (with the libraries they bring,
// loading them costs several times the rest of the start-up). The commands
// that read or write SBML (import, export, simulate of an SBML file), the
// fit and every run over MPI (run --mpi) are carried out by `vireon-full`,
// the same commands built with those libraries, which `vireon` replaces
// itself with (execv: the same process, arguments, environment and standard
// streams, so that an MPI launcher, a shell's signals and exit statuses see
// no difference).
//
// vireon-full sits next to vireon in the build folder and under
// <prefix>/libexec/vireon/ in an installation; either is found relative to
// the running executable, so a moved installation still finds it.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace vireon::cli {

// The name of the program that carries out every command.
inline constexpr const char* kFullProgramName = "vireon-full";

// Set in the environment of the full program that vireon started, so that
// a vireon found in its place does not start itself again and again.
inline constexpr const char* kHandedOverVariable = "VIREON_HANDED_OVER";

// Whether the command needs the full program: import, export, fit,
// simulate of a model whose name is taken for SBML, run --mpi. A command
// line that does not parse needs it not: vireon reports it.
bool NeedsFullProgram(const CommandLine& line);

// The full program that belongs to `executable` (a full path, symbolic
// links resolved): the one beside it (the build folder), else the installed
// one under `relativeFolder` from its folder; empty when neither exists.
std::filesystem::path FindFullProgram(const std::filesystem::path& executable,
                                      const std::filesystem::path& relativeFolder);

// Replaces the running program with `program` on the same arguments
// (arguments[0] aside), kHandedOverVariable set. Returns only when that
// fails: the exit status after the reason is written to `err`.
int ExecuteFullProgram(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments, std::ostream& err);

// main() of the program without the libraries: the command carried out,
// or handed to the full program found from `executable`.
int RunOrHandOver(const std::vector<std::string>& arguments,
                  const std::filesystem::path& executable,
                  const std::filesystem::path& relativeFolder, std::ostream& out,
                  std::ostream& err);

}  // namespace vireon::cli
