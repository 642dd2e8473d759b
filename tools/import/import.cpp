// zornikat-import: a dilatometer's export or a CSV file into a data file the viewer opens, in
// one command. The reading, cleaning and the import's options are the instrument room's; this
// file is the command line, the output file, and the lines on standard error.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "common/tool_cli.h"
#include "common/tool_text.h"
#include "instrument/instrument.h"
#include "output_file.h"

namespace {

namespace in = zk::instrument;

constexpr std::string_view kProgram = "zornikat-import";

void Line(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void Notice(std::string_view text) {
  zk::tools::WriteErrorLine(kProgram, "notice: " + std::string(text));
}

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  bool append = false;
  in::ImportOptions import;
  // The import's options as given, in the order of the room's table.
  std::vector<std::string> values;
  std::vector<CLI::Option*> given;
};

constexpr const char* kDescription =
    "Turns a dilatometer's export or a CSV file into a ZORNIKAT data file: the columns and units "
    "found from the titles, the change converted to units of 1E-6 of the sample length, "
    "isothermal holds taken out, the run cut into samples of at most 960 points, each point with "
    "its time when the file has one.";

constexpr const char* kFooter =
    "Examples:\n"
    "  zornikat-import run.csv -o run.znk\n"
    "      a file whose titles say which column is which and the unit of the change\n"
    "  zornikat-import cc1.csv cc10.csv -o steel.znk --unit um --length 10\n"
    "      headerless CSVs of time, temperature and change in um of a 10 mm sample\n"
    "  zornikat-import run.asc -o run.znk --time 2 --temperature 3 --change 4 --unit percent\n"
    "      columns by number, for a file whose titles say too little\n"
    "  zornikat-import quench.asc -o q.znk --branch 2 --keep 20:520\n"
    "      only the second branch, between 20 and 520 degrees\n"
    "  zornikat-import more.asc -o steel.znk --append --split branch\n"
    "      add each heating and each cooling of more.asc to steel.znk\n"
    "\n"
    "Standard error gets one line per sample written: name, points in, points out, temperature\n"
    "range, heating rate, its branches by number. Exit status: 0 done, 1 error (one line on\n"
    "standard error, nothing written), 2 wrong command line.";

void AddOptions(CLI::App& app, Options& o) {
  app.add_option("INPUT", o.inputs,
                 "instrument export or CSV file(s), or a pipe; each may give several samples, "
                 "e.g. run1.asc run2.csv")
      ->required()
      ->type_name("");
  app.add_option("-o,--output", o.output,
                 "the data file to write; it must not exist unless --append, e.g. -o run.znk")
      ->required()
      ->type_name("OUT.znk");
  app.add_flag("--append", o.append,
               "add the samples after the last line of OUT, which may exist, leaving its bytes "
               "as they are, e.g. -o all.znk --append");
  // The import's own options, from the room's table: one definition for every program.
  const std::span<const in::ImportOptionInfo> table = in::ImportOptionTable();
  o.values.resize(table.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    const in::ImportOptionInfo& info = table[k];
    const std::string name = "--" + std::string(info.name);
    CLI::Option* option = nullptr;
    if (info.value.empty()) {
      option = app.add_flag(name)->description(std::string(info.help));
    } else {
      option = app.add_option(name, o.values[k], std::string(info.help))
                   ->type_name(std::string(info.value));
      // An unknown unit is a fault of the data's description, not of the command line: it
      // ends with status 1, as it always has, when the options are applied.
      if (info.name == "unit") {
        o.given.push_back(option);
        continue;
      }
      option->check(CLI::Validator(
          [name](std::string& value) {
            in::ImportOptions scratch;
            return in::SetImportOption(scratch, name, value).value_or("");
          },
          ""));
    }
    o.given.push_back(option);
  }
}

int Run(Options& o) {
  const std::span<const in::ImportOptionInfo> table = in::ImportOptionTable();
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (o.given[k]->count() == 0) continue;
    if (const auto error = in::SetImportOption(o.import, table[k].name, o.values[k])) {
      throw zk::import::Failure{"--" + std::string(table[k].name) + ": " + *error};
    }
  }
  // Before anything is read: an output that is no file to write is refused now.
  zk::import::OutputFile out(o.output, o.append);

  std::vector<in::ImportResult> results;
  std::size_t total = 0;
  for (const std::string& input : o.inputs) {
    try {
      results.push_back(in::ImportInstrumentFile(input, o.import));
    } catch (const in::ImportError& e) {
      throw zk::import::Failure{e.what()};
    }
    total += results.back().samples.size();
  }
  // One name for several files: numbered through all their samples.
  const bool acrossFiles = !o.import.name.empty() && o.inputs.size() > 1;
  if (acrossFiles) {
    std::size_t k = 0;
    for (in::ImportResult& r : results) {
      for (in::ImportedSample& s : r.samples) {
        s.sample.name = in::SampleName(o.import.name, ++k, total);
      }
    }
  }

  std::vector<in::DataFileSample> samples;
  for (const in::ImportResult& r : results) {
    for (const in::ImportedSample& s : r.samples) samples.push_back(s.sample);
  }
  for (const zk::DataFileNotice& notice : out.Write(samples)) {
    Notice(zk::NoticeText(notice));
  }

  std::size_t k = 0;
  for (std::size_t f = 0; f < results.size(); ++f) {
    const in::ImportResult& r = results[f];
    for (const std::string& notice : r.notices) Notice(notice);
    const std::string base =
        o.import.name.empty() ? std::filesystem::path(o.inputs[f]).stem().string() : o.import.name;
    for (std::size_t j = 0; j < r.samples.size(); ++j) {
      const in::ImportedSample& s = r.samples[j];
      Line(in::SampleLine(s));
      // What the name would have been without the cut to its longest.
      const std::size_t count = acrossFiles ? total : r.samples.size();
      const std::size_t number = acrossFiles ? ++k : j + 1;
      const std::size_t whole =
          in::ToCp437Text(base).size() + (count > 1 ? 1 + std::to_string(number).size() : 0);
      if (const std::string notice = in::LongNameNotice(s, whole); !notice.empty()) {
        Notice(notice);
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kDescription, std::string(kProgram)};
  app.get_formatter()->column_width(24);
  app.footer(kFooter);
  Options options;
  AddOptions(app, options);
  return zk::tools::RunTool(app, argc, argv, [&] { return Run(options); });
}
