// zornikat-export's command line on CLI11. The tool has always refused what CLI11 would let
// through (a value after "=" for any option but --range, a lone "--", short options run
// together), and names the first fault in the order of the arguments; the arguments are marked
// so that CLI11 takes them as the values or the strangers they have always been.
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "common/tool_text.h"
#include "views/views.h"

namespace exporttool {
namespace {

using zk::tools::UsageFailure;

// Goes out after the reason and "; " as part of one error line, so it must hold no line end.
constexpr std::string_view kUsageText =
    "usage: zornikat-export FILE --list | zornikat-export FILE --sample K [--corrected] "
    "[--curvature] [--range TMIN:TMAX] [--png OUT.png] [--csv OUT.csv] [--summary] [--events] "
    "[--cte T1:T2 [--ref T0]] [--fit-low T1:T2] [--fit-high T3:T4] "
    "[--heating-fit-low|--heating-fit-high|--cooling-fit-low|--cooling-fit-high T1:T2] "
    "[--levels L1:L2] [--offset S] [--baseline linear|quadratic] [--fraction OUT.csv] | "
    "zornikat-export FILE --sample all [--events] "
    "[--cte T1:T2] [--summary] ... | zornikat-export --help";

// Nothing ties this text to the options registered below or to the defaults and exit codes
// elsewhere: a change there has to be made here by hand.
constexpr std::string_view kHelp =
    "Writes what the ZORNIKAT viewer shows of a data file, without opening a window.\n"
    "\n"
    "  zornikat-export FILE --list\n"
    "      one line per sample: number, tab, header line number, tab, name\n"
    "  zornikat-export FILE --sample K [--corrected] [--curvature] [--range TMIN:TMAX]\n"
    "                  [--png OUT.png] [--csv OUT.csv] [--summary]\n"
    "      --corrected   baseline removed, as the viewer's Corrected mode (default: Original)\n"
    "      --range T:T   the temperature scale of the plot, as the viewer's --range: TMin and\n"
    "                    TMax of the picture and the summary (default -200:800, or from the\n"
    "                    lowest temperature below -200)\n"
    "      --png OUT     the 640x480 plot screen; with --curvature the second derivative too\n"
    "      --csv OUT     i,T,Y,TD,YC,D1,D2 for every point ('-' for standard output), and t,\n"
    "                    the point's time in s, when the file gives every point one\n"
    "      --summary     key=value lines: name rate note N IMax TMin TMax YMin YMax D2Min D2Max;\n"
    "                    with times, cooling.rate (mean degrees/s) and t8/5 (s) from 800 to\n"
    "                    500 degrees on cooling, when the cooling branch reaches both\n"
    "\n"
    "  Transformation temperatures and expansion coefficients, on the raw T and Y of each\n"
    "  branch (heating: points 1 to IMax; cooling: IMax to N), in double precision:\n"
    "      --events          key=value lines for each branch (BRANCH heating, cooling):\n"
    "                        BRANCH.status: ok (a transformation between two lines that\n"
    "                        passes every check), none (no transformation), incomplete\n"
    "                        (the branch ends inside it: offset start only), unclear\n"
    "                        (something bends, no pair of lines passes: no temperature);\n"
    "                        then where they hold: BRANCH.start, .finish, .mid (lever\n"
    "                        rule), .offset.start, .offset.finish (offset method),\n"
    "                        .fit.low, .fit.high (windows), .stages (1 or 2),\n"
    "                        .stage2.start, .start.spread, .mid.spread, .finish.spread\n"
    "                        (half the range over windows moved by 10 degrees and 20%\n"
    "                        longer or shorter); with --png, the lever rule's start and\n"
    "                        finish marked in yellow (heating at the top of the frame,\n"
    "                        cooling at the bottom)\n"
    "      --fit-low T1:T2   the window below the transformation, on each branch that\n"
    "                        holds 5 points in it\n"
    "      --fit-high T3:T4  and above it (default: found where the curve has settled\n"
    "                        onto each phase, 50 degrees)\n"
    "      --heating-fit-low, --heating-fit-high, --cooling-fit-low, --cooling-fit-high\n"
    "                        T1:T2, a window of one branch only; with both of a branch\n"
    "                        given, the lever rule runs on them whatever is found\n"
    "      --levels L1:L2    the fractions of start and finish (default 0.01:0.99)\n"
    "      --offset S        the offset method's strain in units of 1E-6 (default 100)\n"
    "      --baseline B      linear (default) or quadratic: the phases' lines as parabolas,\n"
    "                        for long windows (automatic ones then 100 degrees)\n"
    "      --cte T1:T2       heating.cte, cooling.cte: mean coefficient (1E-6/K) between T1\n"
    "                        and T2, and heating.cte.tech: technical coefficient at T2\n"
    "      --ref T0          its reference temperature (default 20)\n"
    "      --fraction OUT    i,T,branch,fraction,alpha for every point ('-' for standard\n"
    "                        output): transformed fraction (empty outside the span\n"
    "                        of the fit windows), dY/dT over 20 degrees\n"
    "  zornikat-export FILE --sample all [--events] [--cte T1:T2] [--summary] [...]\n"
    "      one CSV row per sample on standard output: number, name, one column per key\n"
    "  zornikat-export --help\n"
    "\n"
    "FILE gets \".ZNK\" when it holds no point; letter case is ignored when it is looked up.\n"
    "Text is written in UTF-8: names and notes in code page 437 are converted.\n"
    "Exit status: 0 done, 1 error (file, sample number, output, a value the run cannot use),\n"
    "2 wrong command line.\n";

// CLI11 sees a marked argument as neither an option nor a lone "--": a stranger, or a value
// that the option's callback unmarks. kAfterEquals marks a value given as --range=VALUE, which
// may start with "--".
constexpr char kMarked = '\x01';
constexpr char kAfterEquals = '\x02';

// Takes off one leading mark at most; an argument without a mark comes back unchanged, so callers
// need not know whether Parse marked it.
std::string Unmarked(std::string_view arg) {
  if (!arg.empty() && (arg[0] == kMarked || arg[0] == kAfterEquals)) arg.remove_prefix(1);
  return std::string(arg);
}

// UsageFailure is no CLI::ParseError, so one thrown in an option's callback passes both catch
// clauses in Parse and reaches main with its own reason.
[[noreturn]] void Wrong(const std::string& reason) {
  throw UsageFailure{reason};
}

// One run over the arguments: the constructor registers the options, Parse marks the arguments and
// lets CLI11 call back for each option as it reads it. The callbacks hold `this` and references
// into the Options, so both must stay where they are until Parse returns. The counts in given_ are
// not reset, so an object serves one Parse.
class CommandLine {
 public:
  explicit CommandLine(Options& options) : o_(options) {
    // Removes CLI11's built-in help flag, so that the names -h and --help are free for the
    // callback below.
    app_.set_help_flag();
    // No positional is declared, so FILE itself arrives as an extra. Without this CLI11 would end
    // the parse with an error of its own, and CheckSoFar could not name the stranger.
    app_.allow_extras();
    Flag("-h,--help", [this] {
      // Strangers before --help still win: "--bogus --help" reports the unknown option, while
      // "--help --bogus" prints the help, because the program ends before the rest is read.
      CheckSoFar();
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      // Leaves from inside the parse, so no later check runs. The flush is tested because a full
      // disk may show only here; the status is then 1.
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    });
    Flag("--list", o_.list);
    Value("--sample", o_.sample);
    Flag("--corrected", o_.corrected);
    Flag("--curvature", o_.curvature);
    Value("--range", o_.range);
    Flag("--summary", o_.summary);
    Value("--png", o_.png);
    Value("--csv", o_.csv);
    MethodsRequest& m = o_.methods;
    Flag("--events", m.events);
    Value("--cte", m.cte);
    Value("--ref", m.ref);
    // Handing over Value as the way to add an option gives the shared options the same rules as
    // those here: refused when given twice, marks removed, name entered in known_.
    zk::tools::AddMethodsOptions(app_, m.options,
                                 [this](const std::string& name, std::optional<std::string>& text) {
                                   return Value(name, text);
                                 });
    Value("--offset", m.options.offset);
    Value("--fraction", m.fraction);
  }

  void Parse(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      // "--range=-50:300" becomes two arguments, "--range" and the marked "-50:300". The 8 is the
      // length of "--range=". With nothing after the "=", the mark alone is still passed, so CLI11
      // does not take the next argument as the value.
      if (arg.starts_with("--range=")) {
        args.emplace_back("--range");
        args.push_back(kAfterEquals + std::string(arg.substr(8)));
      } else if (arg.starts_with("-") && !known_.contains(std::string(arg))) {
        args.push_back(kMarked + std::string(arg));
      } else {
        args.emplace_back(arg);
      }
    }
    // CLI11 takes the arguments from the back.
    std::reverse(args.begin(), args.end());
    // ArgumentMismatch is itself a ParseError, so its clause has to come first.
    try {
      app_.parse(args);
    } catch (const CLI::ArgumentMismatch&) {
      // Only the last argument can lack its value; given before, it is given twice first.
      const std::string name = argv[argc - 1];
      // Also names any stranger before it: Once runs CheckSoFar ahead of the count.
      Once(name);
      Wrong(name + " needs a value");
    } catch (const CLI::ParseError& e) {
      // A stranger that came before the argument CLI11 stumbled on is the earlier fault and is
      // named instead.
      CheckSoFar();
      Wrong(e.what());
    }
    // Arguments after the last option have met no callback yet: in "--list a b" the second FILE is
    // found only here.
    CheckSoFar();
    if (!files_.empty()) o_.file = files_.front();
  }

 private:
  // The strangers CLI11 has passed over so far, in their order: the first that looks like an
  // option is unknown, a second FILE is one too many.
  void CheckSoFar() {
    // CLI11 returns all strangers since the start at each call, so files_ is rebuilt from nothing;
    // otherwise one FILE would count as a second one at the next option.
    const std::vector<std::string> extras = app_.remaining();
    files_.clear();
    for (const std::string& extra : extras) {
      const std::string arg = Unmarked(extra);
      if (arg.starts_with("-")) Wrong("unknown option " + arg);
      if (!files_.empty()) Wrong("more than one FILE");
      files_.push_back(arg);
    }
  }

  void Once(const std::string& name) {
    // Strangers come before the count, so that an unknown option ahead of a repeated one is named
    // first.
    CheckSoFar();
    if (++given_[name] > 1) Wrong(name + " given twice");
  }

  template <typename Action>
  void Flag(const std::string& names, Action action) {
    // trigger_on_parse runs the callback as soon as the flag is read. Run after the whole parse
    // instead, the callbacks could no longer report the first fault in the order of the arguments.
    app_.add_flag_callback(names, action)->trigger_on_parse();
    Know(names);
  }
  // For a bool field this overload and the template match equally well, and the plain function
  // wins; a lambda cannot bind to bool&, so it goes to the template.
  void Flag(const std::string& name, bool& field) {
    Flag(name, [this, name, &field] {
      Once(name);
      field = true;
    });
  }

  // The callback gets the value as CLI11 took it, mark included. The name is captured by copy
  // because the callback outlives this call; the field by reference, because it lies in the
  // Options.
  CLI::Option* Value(const std::string& name, std::optional<std::string>& field) {
    CLI::Option* option =
        app_.add_option_function<std::string>(name,
                                              [this, name, &field](const std::string& given) {
                                                Once(name);
                                                const std::string value = Unmarked(given);
                                                // In "--csv --summary" CLI11 hands over "--summary"
                                                // as the value, and this is where it is refused. A
                                                // single dash passes, for negative numbers and for
                                                // standard output, which a PNG cannot go to. A value
                                                // after "--range=" skips these tests.
                                                if (given.empty() || given[0] != kAfterEquals) {
                                                  if (value.starts_with("--"))
                                                    Wrong(name + " needs a value");
                                                  if (name == "--png" && value == "-")
                                                    Wrong("--png needs a file name");
                                                }
                                                field = value;
                                              })
            ->trigger_on_parse();
    Know(name);
    return option;
  }

  void Know(const std::string& names) {
    for (std::size_t at = 0; at <= names.size();) {
      // At the last name find gives npos, which min turns into the end of the text. "-h,--help" (9
      // characters) yields "-h" from 0 to 2 and "--help" from 3 to 9; then `at` is 10 and the loop
      // ends.
      const std::size_t comma = std::min(names.find(',', at), names.size());
      known_.insert(names.substr(at, comma - at));
      at = comma + 1;
    }
  }

  Options& o_;
  CLI::App app_{"", "zornikat-export"};
  // Every registered spelling. Parse marks by it, so an option added to app_ without Know would be
  // taken for a stranger.
  std::set<std::string> known_;
  std::map<std::string, int> given_;
  std::vector<std::string> files_;
};

}  // namespace

// The header declares it extern, which gives this const a linkage other files can use; kUsageText
// is visible in this file only.
const std::string_view kUsage = kUsageText;

Options ParseCommandLine(int argc, char** argv) {
  Options options;
  CommandLine(options).Parse(argc, argv);
  // The checks from here on see the finished options, so any fault in a single argument has been
  // named before a missing FILE or a wrong combination.
  if (options.file.empty()) Wrong("FILE missing");
  const bool sampleWork = options.corrected || options.curvature || options.summary ||
                          options.range.has_value() || options.png.has_value() ||
                          options.csv.has_value() || options.methods.Any();
  if (options.list) {
    // --curvature or --range with --list is refused, not ignored: each of them only has a meaning
    // for a sample.
    if (options.sample || sampleWork) Wrong("--list takes no other option");
  } else if (!options.sample) {
    Wrong("--list or --sample K needed");
  } else if (!options.summary && !options.png && !options.csv && !options.methods.Writes()) {
    // --corrected, --curvature and --range change what is written but write nothing themselves, so
    // "--sample 3 --corrected" alone is an error.
    Wrong("--sample needs --png, --csv, --summary, --events, --cte or --fraction");
  }
  // Without --list the chain above has thrown unless --sample was given, so *options.sample holds
  // a value here. This step may also throw a Failure (exit 1), as for a --ref not below T2. With
  // --list the settings keep their defaults.
  if (!options.list) {
    options.methodsSettings =
        CheckMethodsCommandLine(options.methods, *options.sample == "all", options.png.has_value(),
                                options.csv.has_value());
  }
  if (options.range) {
    const std::string reason = zk::ReadTemperatureRange(*options.range, zk::TemperatureRange);
    // An empty reason means the range was accepted. This comes after the methods' checks, so a bad
    // --cte is named before a bad --range.
    if (!reason.empty()) Wrong("--range " + *options.range + ": " + reason);
  }
  return options;
}

}  // namespace exporttool
