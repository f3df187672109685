// The commands that the vireon program hands to vireon-full
// (cli/full_program.h), as that program holds them: it has neither the
// SBML code nor the fit's, so each says which program carries it out.
// They are reached only when a command comes in through another way than
// the program's main(), which hands them over before.

#include <ostream>

#include "cli/fit_command.h"
#include "cli/full_program.h"
#include "cli/sbml_commands.h"
#include "cli/startup.h"
#include "sbml/sbml_import.h"

namespace vireon::cli {
namespace {

int CarriedOutByFullProgram(const char* command, std::ostream& err) {
  err << "vireon: " << command << " is carried out by " << kFullProgramName << "\n";
  return kExitFailure;
}

}  // namespace

bool LoadModelOrSbml(const std::string& modelPath, Startup& startup, Document& document,
                     MessageSink& sink, std::ostream& err, SbmlImportResult* imported) {
  if (imported != nullptr) *imported = SbmlImportResult{};
  if (!IsSbmlFileName(modelPath)) return LoadModel(modelPath, startup, document, sink, err);
  err << "vireon: " << modelPath << " is read as SBML, which " << kFullProgramName << " reads\n";
  return false;
}

int ImportCommand(const CommandLine&, std::ostream&, std::ostream& err) {
  return CarriedOutByFullProgram("import", err);
}

int ExportCommand(const CommandLine&, std::ostream&, std::ostream& err) {
  return CarriedOutByFullProgram("export", err);
}

int FitCommand(const CommandLine&, std::ostream&, std::ostream& err) {
  return CarriedOutByFullProgram("fit", err);
}

}  // namespace vireon::cli
