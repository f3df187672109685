// The vireon command without libSBML, MPI, Ceres and NLopt, and
// vireon-full, which it hands the commands that need them to.

#include "cli/full_program.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/command_line.h"

namespace vireon::cli {
namespace {

namespace fs = std::filesystem;
using test::CliFolder;
using test::ProgramResult;

fs::path BaseProgram() {
  return fs::path(VIREON_BINARY_DIR) / "vireon";
}
fs::path FullProgram() {
  return fs::path(VIREON_BINARY_DIR) / kFullProgramName;
}

struct NeedCase {
  std::vector<std::string> arguments;
  bool needed;
};

TEST(FullProgram, TheCommandsOfSbmlMpiAndTheFitNeedIt) {
  const NeedCase cases[] = {
      {{"--version"}, false},
      {{"--help"}, false},
      {{"run", "m.vrn"}, false},
      {{"run", "m.vrn", "--jobs", "2"}, false},
      {{"run", "m.vrn", "--mpi"}, true},
      {{"plot", "m.vrn"}, false},
      {{"simulate", "m.vrn"}, false},
      {{"simulate", "m.VRN"}, false},
      {{"simulate", "m.xml"}, true},
      {{"simulate", "m.sbml"}, true},
      {{"import", "m.xml"}, true},
      {{"export", "m.vrn"}, true},
      {{"fit", "m.vrn"}, true},
      {{"fit", "m.vrn", "--mpi"}, true},
  };
  for (const NeedCase& c : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    ASSERT_TRUE(parsed.commandLine) << c.arguments[0];
    EXPECT_EQ(NeedsFullProgram(*parsed.commandLine), c.needed) << c.arguments.back();
  }
}

void MakeProgram(const fs::path& path, bool executable) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

class FullProgramTest : public CliFolder {
 protected:
  ProgramResult Run(const fs::path& program, const std::vector<std::string>& arguments) const {
    return test::RunProgram(program, arguments, ConfigHome(), folder());
  }
};

TEST_F(FullProgramTest, IsFoundBesideTheProgramThenInTheInstallation) {
  const fs::path executable = folder() / "prefix" / "bin" / "vireon";
  const fs::path relative = "../libexec/vireon";
  EXPECT_TRUE(FindFullProgram(executable, relative).empty());
  const fs::path installed = folder() / "prefix" / "libexec" / "vireon" / kFullProgramName;
  MakeProgram(installed, /*executable=*/false);
  EXPECT_TRUE(FindFullProgram(executable, relative).empty()) << "a file that cannot run";
  MakeProgram(installed, /*executable=*/true);
  EXPECT_EQ(FindFullProgram(executable, relative), installed);
  const fs::path beside = folder() / "prefix" / "bin" / kFullProgramName;
  MakeProgram(beside, /*executable=*/true);
  EXPECT_EQ(FindFullProgram(executable, relative), beside);
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The libraries a program loads at start-up: the DT_NEEDED entries of its
// dynamic section.
std::vector<std::string> NeededLibraries(const fs::path& program) {
  std::vector<std::string> names;
  std::ifstream in(program, std::ios::binary);
  Elf64_Ehdr header{};
  in.read(reinterpret_cast<char*>(&header), sizeof header);
  if (!in || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr)) {
    ADD_FAILURE() << program << " is no 64-bit ELF file";
    return names;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  in.seekg(static_cast<std::streamoff>(header.e_shoff));
  in.read(reinterpret_cast<char*>(sections.data()),
          static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr)));
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNAMIC || section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    std::string table(strings.sh_size, '\0');
    in.seekg(static_cast<std::streamoff>(strings.sh_offset));
    in.read(table.data(), static_cast<std::streamsize>(table.size()));
    std::vector<Elf64_Dyn> entries(section.sh_size / sizeof(Elf64_Dyn));
    in.seekg(static_cast<std::streamoff>(section.sh_offset));
    in.read(reinterpret_cast<char*>(entries.data()),
            static_cast<std::streamsize>(entries.size() * sizeof(Elf64_Dyn)));
    for (const Elf64_Dyn& entry : entries) {
      if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < table.size()) {
        names.emplace_back(table.c_str() + entry.d_un.d_val);
      }
    }
  }
  return names;
}

bool Needs(const std::vector<std::string>& libraries, std::string_view prefix) {
  for (const std::string& library : libraries) {
    if (library.starts_with(prefix)) return true;
  }
  return false;
}

TEST(FullProgram, OnlyTheFullProgramLoadsTheLargeLibraries) {
  const std::vector<std::string> base = NeededLibraries(BaseProgram());
  const std::vector<std::string> full = NeededLibraries(FullProgram());
  ASSERT_FALSE(base.empty());
  for (const char* library : {"libsbml.so", "libglog.so", "libnlopt", "libmpi.so"}) {
    EXPECT_FALSE(Needs(base, library)) << library;
    EXPECT_TRUE(Needs(full, library)) << library;
  }
}

// The program alone in a folder of its own: a hard link where the file
// system allows one, else a copy.
fs::path ProgramAlone(const fs::path& folder) {
  const fs::path alone = folder / "alone" / "vireon";
  fs::create_directories(alone.parent_path());
  std::error_code error;
  fs::create_hard_link(BaseProgram(), alone, error);
  if (error) fs::copy_file(BaseProgram(), alone);
  return alone;
}

TEST_F(FullProgramTest, ACommandThatNeedsItSaysSoWhenItIsMissing) {
  const fs::path alone = ProgramAlone(folder());
  const ProgramResult version = Run(alone, {"--version"});
  EXPECT_EQ(version.exitStatus, kExitSuccess);
  EXPECT_EQ(version.out, Run(FullProgram(), {"--version"}).out);
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"import", (folder() / "m.xml").string()}, {"fit", (folder() / "m.vrn").string()}}) {
    const ProgramResult result = Run(alone, arguments);
    EXPECT_EQ(result.exitStatus, kExitFailure) << arguments[0];
    EXPECT_NE(result.err.find("this command needs vireon-full, which is missing"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // Bad arguments are its own to report, with or without vireon-full.
  const ProgramResult bad = Run(alone, {"import"});
  EXPECT_EQ(bad.exitStatus, kExitUsage);
  EXPECT_EQ(bad.err, Run(FullProgram(), {"import"}).err);
}

// A vireon found where vireon-full should be does not start itself again.
TEST_F(FullProgramTest, AProgramInPlaceOfTheFullOneIsRefused) {
  const fs::path alone = ProgramAlone(folder());
  std::error_code error;
  fs::create_hard_link(BaseProgram(), alone.parent_path() / kFullProgramName, error);
  if (error) fs::copy_file(BaseProgram(), alone.parent_path() / kFullProgramName);
  const ProgramResult result = Run(alone, {"import", (folder() / "m.xml").string()});
  EXPECT_EQ(result.exitStatus, kExitFailure);
  EXPECT_NE(result.err.find("the installation is broken"), std::string::npos) << result.err;
}

// Every command that vireon hands over gives what vireon-full gives: the
// exit status, both streams and every file written, byte for byte.
TEST_F(FullProgramTest, HandedCommandsGiveWhatTheFullProgramGives) {
  const fs::path model = CopyExample("linear_pathway.vrn");
  const std::string xml = (folder() / "linear.xml").string();
  const std::string vrn = (folder() / "imported.vrn").string();
  const std::string csv = (folder() / "course.csv").string();
  const std::string json = (folder() / "fit.json").string();
  struct Step {
    std::vector<std::string> arguments;
    std::string written;  // the file the command writes
  };
  const std::vector<Step> steps = {
      {{"export", model.string(), "-o", xml}, xml},
      {{"import", xml, "-o", vrn}, vrn},
      {{"simulate", xml, "--end", "5", "--points", "10", "--select", "S1,S3", "-o", csv}, csv},
      {{"fit", model.string(), "--data", csv, "--parameter", "E1(k1)=0.1:100", "--method", "global",
        "--starts", "3", "--seed", "4", "--jobs", "1", "-o", json},
       json},
      // A refused input and bad arguments the same way too.
      {{"import", (folder() / "missing.xml").string(), "-o", vrn}, ""},
      {{"fit", model.string(), "--starts", "0"}, ""},
  };
  // The first start writes the settings and says so; the steps come after.
  ASSERT_EQ(Run(FullProgram(), {"--version"}).exitStatus, kExitSuccess);
  ASSERT_EQ(Run(FullProgram(), {"export", model.string(), "-o", xml}).exitStatus, kExitSuccess);
  fs::remove(xml);
  for (const Step& step : steps) {
    const ProgramResult full = Run(FullProgram(), step.arguments);
    const std::string fullBytes = step.written.empty() ? "" : FileBytes(step.written);
    if (!step.written.empty()) {
      ASSERT_EQ(full.exitStatus, kExitSuccess) << step.arguments[0] << ": " << full.err;
      ASSERT_FALSE(fullBytes.empty()) << step.written;
      fs::remove(step.written);
    }
    const ProgramResult base = Run(BaseProgram(), step.arguments);
    EXPECT_EQ(base.exitStatus, full.exitStatus) << step.arguments[0];
    EXPECT_EQ(base.out, full.out) << step.arguments[0];
    EXPECT_EQ(base.err, full.err) << step.arguments[0];
    if (!step.written.empty()) {
      EXPECT_EQ(FileBytes(step.written), fullBytes) << step.written;
    }
  }
}

// Whether the process's main thread holds `signal` back (its status's
// SigBlk mask): a command listens for Ctrl-C on a thread of its own.
bool Blocks(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("SigBlk:")) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return ((mask >> (signal - 1)) & 1ULL) != 0;
  }
  return false;
}

// Ctrl-C reaches the program that carries the command out: a fit stopped
// through vireon ends as one stopped in vireon-full, with 130.
TEST_F(FullProgramTest, ASignalStopsAHandedCommand) {
  const fs::path model = CopyExample("linear_pathway.vrn");
  const std::string csv = (folder() / "course.csv").string();
  ASSERT_EQ(Run(BaseProgram(), {"simulate", model.string(), "--end", "5", "--points", "10",
                                "--select", "S1,S3", "-o", csv})
                .exitStatus,
            kExitSuccess);
  const test::StartedProgram started = test::StartProgram(
      BaseProgram(),
      {"fit", model.string(), "--data", csv, "--parameter", "E1(k1)=0.1:100", "--parameter",
       "E3(k1)=0.01:100", "--method", "global", "--starts", "100000", "--jobs", "1"},
      ConfigHome(), folder());
  ASSERT_GT(started.pid, 0);
  // The fit listens for Ctrl-C once it runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Blocks(started.pid, SIGINT) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(started.pid) + "/exe").filename(),
            kFullProgramName);
  ASSERT_EQ(kill(started.pid, SIGINT), 0);
  const ProgramResult result = test::FinishProgram(started);
  EXPECT_EQ(result.exitStatus, kExitStopped) << result.err;
  EXPECT_NE(result.err.find("stopping the run"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace vireon::cli
