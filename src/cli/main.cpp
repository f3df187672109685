// The vireon command: runs and plots models from the command line.
//
// Built twice: as `vireon`, without libSBML, MPI, Ceres and NLopt, which
// hands the commands that need them to `vireon-full` (cli/full_program.h);
// and as `vireon-full` (VIREON_FULL_PROGRAM), which carries out every
// command.

#include <stdlib.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/full_program.h"
#include "cli/vireon_command.h"
#include "settings/installed_files.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifdef VIREON_FULL_PROGRAM
  // What it starts needs not know how it was started.
  ::unsetenv(vireon::cli::kHandedOverVariable);
  const int status = vireon::cli::RunVireonCommand(arguments, std::cout, std::cerr);
#else
  const int status = vireon::cli::RunOrHandOver(arguments, vireon::ExecutablePath(),
                                                VIREON_FULL_PROGRAM_FOLDER, std::cout, std::cerr);
#endif
  std::cout.flush();
  return status;
}
