// svxhost: the stand-in of the data system. It registers the deliverables,
// runs a sample set on the driver as the data system does, and reads the
// driver's configuration, status, printable texts and control panel.
//
// Data (XML, printable texts) goes to stdout, narration to stderr.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/BuiltInSampler.h"
#include "host/DriverSession.h"
#include "host/HostBstr.h"
#include "host/HostSetup.h"
#include "host/PortCheck.h"
#include "host/PrintCheck.h"
#include "host/MethodEdit.h"
#include "host/Progress.h"
#include "host/SampleSetRun.h"
#include "host/StopRequest.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"

using namespace svxhost;

namespace {

// The ranges and defaults told here are repeated by hand from Parse and RunOptions, and the option
// lists from kCommandOptions, so a change to one needs the other. The edit command is the
// exception: main passes it on before Parse sees it.
const char kUsage[] =
    "Usage: svxhost COMMAND [options]\n"
    "The stand-in of the chromatography data system for the SVX headspace sampler\n"
    "driver. The registry is the file $SVX_REGISTRY, else\n"
    "$XDG_CONFIG_HOME/svx/registry.reg, else ~/.config/svx/registry.reg.\n"
    "\n"
    "Commands:\n"
    "  setup [--remove]      register every deliverable of this installation and\n"
    "                        write the host's registry values (--remove: undo it)\n"
    "  run [options]         run a sample set (below)\n"
    "  config                print the instrument's configuration XML\n"
    "  status [--watch]      print the status detail XML (--watch: every second\n"
    "                        until interrupted)\n"
    "  print method|config|report FILE\n"
    "                        print the printable text of an XML document\n"
    "  panel FILE            write the control-panel page to FILE and the status\n"
    "                        detail it reads to HS-StatusDetail-Current.xml beside it\n"
    "  edit [FILE] [--model NAME] [--config FILE] [--set FIELD=VALUE ...] [--out FILE]\n"
    "                        open the method FILE (else a new one) in the model's\n"
    "                        method editor, enter each value in its field (FIELD an\n"
    "                        element name, or Event=TIME,RELAY,ON|OFF), validate it\n"
    "                        and print its XML (or write it to --out FILE);\n"
    "                        --config: the configuration XML to edit for (as\n"
    "                        'config' prints it; default: the model's)\n"
    "  edit --fields [--model NAME]\n"
    "                        list the fields with their pages, units and ranges\n"
    "\n"
    "Instrument options (run, config, status, panel):\n"
    "  --port COMn           the sampler's port; without it a simulated sampler is\n"
    "                        started on a pseudo-terminal and registered as a port\n"
    "  --model NAME          \"HS Heron\" (the default) or \"HS Lark\"\n"
    "  --fault CMD=LIST      simulated sampler only: faults as svxsim's --fault\n"
    "  --error N             simulated sampler only: error state 16 with number N\n"
    "  --pace                simulated sampler only: answers at 9600 baud\n"
    "\n"
    "Run options:\n"
    "  --method FILE         the method XML to upload (default: the model's default\n"
    "                        method with the instrument's configuration)\n"
    "  --vials A-B           the vial range (default: the method's, 1-3 for the\n"
    "                        default method)\n"
    "  --injections N        injections per vial (default 1)\n"
    "  --runtime MIN         the sample's run time (default 600: no run-time check)\n"
    "  --poll MS             the status poll period (default 250)\n"
    "  --timeout S           longest time one sample may take (default 1800)\n"
    "  --transcript          simulated sampler only: print every line it received\n"
    "  --quiet               only errors on stderr\n"
    "  --json                one JSON object per event on stdout\n"
    "  -h, --help            this text\n"
    "\n"
    "Exit codes: 0 success; 1 a sample did not run or the instrument reported a\n"
    "failure; 2 usage error; 3 the driver cannot be created or set up (run\n"
    "'svxhost setup'); 4 the instrument cannot be reached; 128 + the signal when\n"
    "stopped: 130 SIGINT (Ctrl-C), 143 SIGTERM, 129 SIGHUP, 141 a closed pipe.\n"
    "A stop request waits for the driver call in progress, then stops what the\n"
    "instrument runs, releases it and ends; a second one ends svxhost at once.\n";

// Returns the exit code, so that a caller can report the error and leave in one statement.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "svxhost: %s\nTry 'svxhost --help'.\n", message.c_str());
    return kExitUsage;
}

// Accepts a decimal number only when it takes up the whole text and lies within low to high. "12x"
// fails because *end is 'x', and "" fails because end has not moved. On failure `out` keeps its
// value.
bool ParseInt(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno || end == text || *end || value < low || value > high) return false;
    out = value;
    return true;
}

// What Parse makes of the command line. The initial values stand for options that were not given.
struct Command {
    std::string name;
    std::vector<std::string> positional;
    // Names only, without their values. CheckOptions needs them because a field alone can't tell
    // an option that was given from its default.
    std::vector<std::string> options;  // every option given
    RunOptions run;
    Output output = Output::Text;
    bool remove = false;
    bool watch = false;
};

// The options each command uses; any other is a usage error.
struct CommandOptions {
    const char* command;
    const char* options;  // each followed by a space
};
// The trailing space matters twice: it separates this list from the literal joined to it, and it
// ends the last name for the search in CheckOptions.
#define SVX_INSTRUMENT_OPTIONS "--port --model --fault --error --pace --quiet --json "
constexpr CommandOptions kCommandOptions[] = {
    {"setup", "--remove --quiet "},
    {"run", SVX_INSTRUMENT_OPTIONS
     "--method --vials --injections --runtime --poll --timeout --transcript "},
    {"config", SVX_INSTRUMENT_OPTIONS},
    {"status", SVX_INSTRUMENT_OPTIONS "--watch "},
    {"panel", SVX_INSTRUMENT_OPTIONS},
    {"print", "--quiet --json "},
};
#undef SVX_INSTRUMENT_OPTIONS
// The options that only the built-in simulated sampler uses.
constexpr const char* kSimulatorOnly[] = {"--fault", "--error", "--pace", "--transcript"};

// "" or the usage error: an option the command does not use, a simulator's
// option with --port, vials outside the model's tray.
std::string CheckOptions(const Command& command) {
    // Stays null when no entry has the command's name.
    const char* uses = nullptr;
    for (const CommandOptions& entry : kCommandOptions)
        if (command.name == entry.command) uses = entry.options;
    if (!uses) return "";  // an unknown command, told as such
    const auto given = [&](const std::string& option) {
        return std::find(command.options.begin(), command.options.end(), option) != command.options.end();
    };
    // The appended space makes the match end where a listed name ends. For `print --error 5` the
    // search is for "--error " in "--quiet --json ", which finds nothing, so the option is
    // refused.
    for (const std::string& option : command.options)
        if (!std::strstr(uses, (option + " ").c_str())) return command.name + " does not take " + option;
    if (given("--port"))
        for (const char* option : kSimulatorOnly)
            if (given(option)) return std::string(option) + " is for the simulated sampler: not with --port";
    const RunOptions& run = command.run;
    // Possible only after the whole command line is read, since --model may follow --vials and
    // decides the tray. Default vials are not checked here.
    if (run.vialsGiven) return VialRangeProblem(run.firstVial, run.lastVial, run.model);
    return "";
}

// Parses argv into `command`; "" or the usage error's message.
std::string Parse(int argc, char** argv, Command& command) {
    // Options may stand before or after the command name. A repeated option replaces the earlier
    // value, except --fault, which adds to a list. The first error ends the parsing, and `command`
    // is then only partly filled.
    RunOptions& run = command.run;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves `i` past it, so the loop does not read the value as an
        // option or a command. It returns null at the end of argv. An argument that starts with a
        // dash is taken as well: `--method --quiet` names a file "--quiet".
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        long number = 0;
        const char* v = nullptr;
        // Recorded before the name is known to be valid, as an unknown one ends in an error below.
        // A lone "-" is not an option and falls through to the positional arguments.
        if (arg.size() > 1 && arg[0] == '-') command.options.push_back(arg);
        if (arg == "--remove") command.remove = true;
        else if (arg == "--watch") command.watch = true;
        else if (arg == "--quiet") command.output = Output::Quiet;
        else if (arg == "--json") command.output = Output::Json;
        else if (arg == "--pace") run.pace = true;
        else if (arg == "--transcript") run.transcript = true;
        else if (arg == "--port") {
            if (!(v = value("--port"))) return "--port needs a port (COM1 to COM255)";
            long port = 0;
            // The prefix is compared with case, so "com3" is refused. For "COM12" the number
            // parsed is the "12" behind the three letters; WithInstrument relies on this form when
            // it cuts the prefix off.
            if (std::strncmp(v, "COM", 3) != 0 || !ParseInt(v + 3, 1, 255, port))
                return std::string("not a port: ") + v + " (COM1 to COM255)";
            run.port = plat::Widen(v);
        } else if (arg == "--model") {
            if (!(v = value("--model")) || !svxsim::ParseModel(v, run.model))
                return "--model takes \"HS Heron\" or \"HS Lark\"";
        } else if (arg == "--method") {
            if (!(v = value("--method"))) return "--method needs a file";
            run.methodFile = v;
        } else if (arg == "--vials") {
            if (!(v = value("--vials"))) return "--vials needs a range A-B";
            // Splits at the first dash: "2-5" gives "2" and "5". "-3" fails because the text
            // before the dash is empty, and "5-2" because the range runs backwards. The limit of
            // 9999 only bounds the number; the tray's own range is checked in CheckOptions.
            const char* dash = std::strchr(v, '-');
            long first = 0, last = 0;
            if (!dash || !ParseInt(std::string(v, dash).c_str(), 1, 9999, first) ||
                !ParseInt(dash + 1, 1, 9999, last) || last < first)
                return std::string("not a vial range: ") + v;
            run.firstVial = static_cast<int>(first);
            run.lastVial = static_cast<int>(last);
            run.vialsGiven = true;
        } else if (arg == "--injections") {
            if (!(v = value("--injections")) || !ParseInt(v, 1, 99, number))
                return "--injections takes 1 to 99";
            run.injections = static_cast<int>(number);
        } else if (arg == "--runtime") {
            if (!(v = value("--runtime"))) return "--runtime needs minutes";
            char* end = nullptr;
            const double minutes = std::strtod(v, &end);
            // Written as !(minutes > 0) so that NaN, for which each comparison is false, is
            // refused along with zero and negative values. Exactly 600 is accepted.
            if (end == v || *end || !(minutes > 0) || minutes > 600) return "--runtime takes 0 to 600 minutes";
            run.runTime = static_cast<float>(minutes);
        } else if (arg == "--poll") {
            if (!(v = value("--poll")) || !ParseInt(v, 10, 60000, number)) return "--poll takes 10 to 60000 ms";
            run.pollMs = static_cast<uint32_t>(number);
        } else if (arg == "--timeout") {
            if (!(v = value("--timeout")) || !ParseInt(v, 1, 86400, number)) return "--timeout takes 1 to 86400 s";
            run.sampleTimeoutS = static_cast<uint32_t>(number);
        } else if (arg == "--fault") {
            if (!(v = value("--fault"))) return "--fault needs CMD=LIST";
            // The first '=' separates the command from its fault list, so a later one stays in the
            // list. `eq == v` refuses an empty command name.
            const char* eq = std::strchr(v, '=');
            svxsim::Fault faults{};
            if (!eq || eq == v || !svxsim::ParseFaults(eq + 1, faults)) return std::string("not a fault: ") + v;
            run.faults.emplace_back(std::string(v, eq), faults);
        } else if (arg == "--error") {
            if (!(v = value("--error")) || !ParseInt(v, 0, 99, number)) return "--error takes 0 to 99";
            // Kept as text so that an empty string can mean "not given" while 0 remains a usable
            // number. Going through the parsed value also normalizes it: "05" becomes "5".
            run.errorNumber = std::to_string(number);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option: " + arg;
        } else if (command.name.empty()) {
            // The first bare word is the command and later ones are its arguments, which each
            // command counts for itself.
            command.name = arg;
        } else {
            command.positional.push_back(arg);
        }
    }
    if (command.name.empty()) return "no command given";
    // Last, because the checks compare options with each other and with the command, whatever
    // their order on the line.
    return CheckOptions(command);
}

// Runs the steps of an installation or a removal and reports them one by one. A failed step does
// not hide the others: failures are counted, and a single one makes the exit code kExitNoDriver.
int Setup(const Command& command) {
    CHostSetup setup(plat::HostProgramFolder());
    const auto steps = command.remove ? setup.Remove() : setup.Install();
    int failed = 0;
    for (const SetupStep& step : steps) {
        if (!step.ok) ++failed;
        // Failed steps are printed even with --quiet.
        if (!step.ok || command.output != Output::Quiet)
            std::fprintf(stderr, "svxhost: %s%s: %s\n", step.ok ? "" : "error: ", step.what.c_str(),
                         step.detail.c_str());
    }
    // Failure is tested first, so one failed step among several successful removals still gives
    // "removal failed in".
    const char* outcome = failed          ? (command.remove ? "removal failed in" : "setup failed in")
                          : steps.empty() ? "nothing to remove in"
                                          : (command.remove ? "removed from" : "set up in");
    std::fprintf(stderr, "svxhost: %s the registry file %s\n", outcome, plat::reg::DefaultFilePath().c_str());
    return failed ? kExitNoDriver : kExitOk;
}

// Reads a file as UTF-8. `ok` is what tells an unreadable file from an empty one, since both give
// an empty string.
std::wstring ReadTextFile(const std::string& path, bool& ok) {
    const auto bytes = plat::ReadWholeFile(plat::FromUtf8(path));
    ok = bytes.has_value();
    return ok ? plat::FromUtf8(*bytes) : std::wstring();
}

// Needs the driver but no instrument: the session is created without Identify, so no port is
// opened here and no simulator started. Arguments and file are checked before the driver is
// created, so those errors show up even where no driver is registered.
int Print(const Command& command, CProgress& progress) {
    if (command.positional.size() != 2) return UsageError("print takes method|config|report and a FILE");
    const std::string& kind = command.positional[0];
    if (kind != "method" && kind != "config" && kind != "report")
        return UsageError("print takes method, config or report, not " + kind);
    bool ok = false;
    const std::wstring text = ReadTextFile(command.positional[1], ok);
    if (!ok) {
        progress.Error("cannot read " + command.positional[1]);
        return kExitUsage;
    }
    CDriverSession session(progress);
    std::string error;
    if (!session.Create(&error)) {
        progress.Error(error);
        return kExitNoDriver;
    }
    CHostBstr document(text), none, printable;
    const auto type = static_cast<hostapi::_InstrPrintType>(0);
    plat::HRESULT hr;
    if (kind == "method") hr = session.Instrument()->PrintMethod(document.Get(), none.Get(), type, printable.Put());
    else if (kind == "config") hr = session.Instrument()->PrintConfiguration(document.Get(), printable.Put());
    else hr = session.Instrument()->PrintPostRunReport(document.Get(), type, printable.Put());
    // Collected before the result is judged, so that a queued message can serve as the reason for
    // a failure below.
    const std::vector<OperatorMessage> queued = session.CollectMessages();
    // A call that succeeds but hands back no text counts as a failure too.
    if (plat::FAILED(hr) || !printable.Get()) {
        // Why, as the registry tells it, else as the driver's queue does.
        std::string why = PrintProblem();
        if (why.empty() && !queued.empty())
            why = "the driver queued message " + std::to_string(queued.front().id) + ": " +
                  plat::ToUtf8(queued.front().text);
        // Reached only when neither the registry check nor the queue gave a reason; the HRESULT is
        // then all there is to tell.
        if (why.empty()) why = "the print-report object handed none back (" + plat::ToUtf8(plat::FormatHResult(hr)) + ")";
        progress.Error("no printable text: " + why);
        return kExitSampleFailed;
    }
    // The flush that follows brings a closed pipe to light here, and main then returns the stop
    // code instead of kExitOk.
    std::fprintf(DataStream(), "%s\n", TextLines(printable.Text()).c_str());
    FlushOrStop(DataStream());
    return kExitOk;
}

// Runs `body` on an identified driver (on the given port or a simulated one).
int WithInstrument(const Command& command, CProgress& progress,
                   const std::function<int(CDriverSession&, CCallWatch&)>& body) {
    // Creates the driver first, then picks the address, identifies, runs `body` and terminates.
    // Failures before Identify return directly, as there is nothing to terminate yet.
    CDriverSession session(progress);
    CCallWatch watch(progress);
    std::string error;
    if (!session.Create(&error)) {
        progress.Error(error);
        return kExitNoDriver;
    }
    const RunOptions& run = command.run;
    const std::wstring model = run.model == svxsim::Model::Lark ? L"HS Lark" : L"HS Heron";
    // Stays null when a port was given. Otherwise it lives until this function returns, so the
    // simulated sampler can still answer during `body` and Terminate.
    std::unique_ptr<CBuiltInSampler> sampler;
    std::wstring address;
    if (run.port.empty()) {
        sampler = std::make_unique<CBuiltInSampler>(run.model);
        if (!sampler->Start(&error)) {
            progress.Error("the simulator cannot start: " + error);
            return kExitNoInstrument;
        }
        // Applied before Identify, so that faults and the error state already hold for the
        // driver's first call to the instrument.
        ApplySimulatorOptions(sampler->Simulator(), run);
        address = model + L"@" + std::to_wstring(sampler->Port());
    } else {
        // Checked ahead of Identify to give the port's own problem as the reason, not just the
        // general message that the instrument cannot be reached.
        if (const std::string problem = PortProblem(run.port); !problem.empty()) {
            progress.Error(problem);
            return kExitNoInstrument;
        }
        // Drops "COM", since the address carries the bare number: port "COM3" on the default model
        // gives "HS Heron@3".
        address = model + L"@" + run.port.substr(3);
    }
    CHostBstr text(address);
    // Stands unless Identify succeeds; after that the result of `body` decides.
    int code = kExitNoInstrument;
    const plat::HRESULT hr = watch.Calling("Identify", [&] { return session.Instrument()->Identify(text.Get(), 0); });
    if (plat::SUCCEEDED(hr))
        code = body(session, watch);
    else
        progress.Error("the instrument at " + plat::ToUtf8(address) + " cannot be reached");
    // Both calls also follow a failed Identify. Messages are fetched while the driver has not yet
    // been terminated, and the result of Terminate does not change the exit code.
    session.CollectMessages();
    watch.Calling("Terminate", [&] { return session.Instrument()->Terminate(); });
    return code;
}

// Prints what the driver reads from the instrument, as one XML document on the data stream.
int Config(const Command& command, CProgress& progress) {
    return WithInstrument(command, progress, [&](CDriverSession& session, CCallWatch& watch) {
        CHostBstr configuration;
        const plat::HRESULT hr = watch.Calling(
            "GetConfiguration", [&] { return session.Instrument()->GetConfiguration(configuration.Put()); });
        // Tested before the result, because a call cut short by a stop should not be reported as
        // an instrument failure. The kExitOk returned here does not reach the shell: main puts the
        // stop code in its place.
        if (StopRequested()) return static_cast<int>(kExitOk);
        if (plat::FAILED(hr)) {
            progress.Error("the instrument's configuration cannot be read");
            return static_cast<int>(kExitNoInstrument);
        }
        std::fprintf(DataStream(), "%s\n", plat::ToUtf8(configuration.Text()).c_str());
        FlushOrStop(DataStream());
        return static_cast<int>(kExitOk);
    });
}

// The dispatch ids that Status and Panel pass to GetProperty. They have to agree with the driver's
// own numbering, as nothing here looks them up by name.
constexpr plat::DISPID kStatusDetailId = 1;
constexpr plat::DISPID kControlPanelId = 3;

// Makes one round, or with --watch repeats until a stop is requested. The session stays identified
// between rounds, so Identify and Terminate run once for the whole watch.
int Status(const Command& command, CProgress& progress) {
    return WithInstrument(command, progress, [&](CDriverSession& session, CCallWatch& watch) {
        do {
            std::wstring detail;
            // The HRESULT is not used here: an empty `detail` is what marks a failed read below.
            watch.Calling("GetStatusDetail", [&] { return session.GetProperty(kStatusDetailId, detail); });
            session.CollectMessages();
            // A stop that came during the call ends the loop before anything is printed or
            // reported as an error.
            if (StopRequested()) break;
            if (detail.empty()) {
                progress.Error("no status detail from the instrument");
                // A single query fails with exit code 4, whereas a watch reports the gap and tries
                // again in the next round.
                if (!command.watch) return static_cast<int>(kExitNoInstrument);
            } else {
                std::fprintf(DataStream(), "%s\n", plat::ToUtf8(detail).c_str());
                FlushOrStop(DataStream());
            }
            // The pause comes on top of the time the call takes, so rounds are somewhat more than
            // a second apart. A stop request cuts it short, and the loop condition then ends the
            // watch.
            if (command.watch) SleepUnlessStopped(1000);
        } while (command.watch && !StopRequested());
        return static_cast<int>(kExitOk);
    });
}

// The argument is checked before WithInstrument, so a usage error neither starts a simulator nor
// touches the port.
int Panel(const Command& command, CProgress& progress) {
    if (command.positional.size() != 1) return UsageError("panel takes a FILE");
    const std::string& file = command.positional[0];
    return WithInstrument(command, progress, [&](CDriverSession& session, CCallWatch& watch) {
        std::wstring page, detail;
        watch.Calling("controlPanelHTML", [&] { return session.GetProperty(kControlPanelId, page); });
        watch.Calling("GetStatusDetail", [&] { return session.GetProperty(kStatusDetailId, detail); });
        // Leaves before either file is written, so a stop does not replace an earlier page with a
        // partial result.
        if (StopRequested()) return static_cast<int>(kExitOk);
        const std::wstring path = plat::FromUtf8(file);
        // The name is fixed, so a second page written to the same folder replaces the status
        // detail of the first.
        const std::wstring data = plat::FolderOf(path) + L"HS-StatusDetail-Current.xml";
        // The order matters: with an empty page nothing is written, and when the page cannot be
        // written the detail is not attempted.
        if (page.empty() || !plat::WriteFileAtomic(path, plat::ToUtf8(page)) ||
            !plat::WriteFileAtomic(data, plat::ToUtf8(detail))) {
            progress.Error("the control panel cannot be written to " + file);
            return static_cast<int>(kExitSampleFailed);
        }
        progress.Info("control panel written to " + file + " and " + plat::ToUtf8(data));
        return static_cast<int>(kExitOk);
    });
}

}  // namespace

// Parses first and sets up signals and COM only for a command line that passed, then runs one
// command and turns its result, or a stop request, into the exit code.
int main(int argc, char** argv) {
    // Searched for in all arguments before any parsing, so help is printed even when the rest of
    // the line is wrong or the word stands where an option's value would.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
    // This command parses its own arguments, those after the word "edit". It is recognized only in
    // first place: `svxhost --quiet edit` goes through Parse and ends as an unknown command.
    if (argc > 1 && !std::strcmp(argv[1], "edit")) return EditCommand(argc - 2, argv + 2);
    Command command;
    const std::string error = Parse(argc, argv, command);
    if (!error.empty()) return UsageError(error);

    InstallStopHandling();
    SeparateDataStream();
    plat::CoInitialize(nullptr);
    CProgress progress(command.output);
    // Overwritten by whichever branch runs below.
    int code = kExitUsage;
    // Parse leaves extra words in `positional` without judging them, so commands that take none
    // refuse them here.
    if (command.name == "setup") code = command.positional.empty() ? Setup(command) : UsageError("setup takes no arguments");
    else if (command.name == "run") code = command.positional.empty() ? CSampleSetRun(command.run, progress).Run() : UsageError("run takes no arguments");
    else if (command.name == "config") code = Config(command, progress);
    else if (command.name == "status") code = Status(command, progress);
    else if (command.name == "print") code = Print(command, progress);
    else if (command.name == "panel") code = Panel(command, progress);
    else code = UsageError("unknown command: " + command.name);
    // The driver sessions belong to the command functions or to the temporary CSampleSetRun, so
    // they are gone by now; a session in main's own scope would outlive COM.
    plat::CoUninitialize();
    // Has to come before the return below, because this last flush can itself find the pipe closed
    // and raise a stop request.
    FlushOrStop(DataStream());
    // A stop outranks the command's own result: after Ctrl-C the code is 128 + 2 = 130, whether
    // the command returned 0 or 4.
    return StopRequested() ? StopExitCode() : code;
}
