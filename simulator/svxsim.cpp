// svxsim: plays an SVX headspace sampler on a pseudo-terminal.
//
// Prints the slave's path on the first line of its output, then one line per
// command received ("<opening> TAB <command>"), until SIGINT, SIGTERM or SIGHUP.
#include "platform/Registry.h"
#include "platform/Text.h"
#include "simulator/ComPortRegistration.h"
#include "simulator/Simulator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Turns the command line into settings, applies them to a simulator before its thread starts,
// optionally registers the device under a COM number, then parks the main thread until a signal
// comes. ParseOptions fills one Options value and its result decides whether main goes on. While
// main waits, the simulator's thread prints received lines through the observer. The order in main
// matters: signals are blocked before the thread exists, registration needs the path that Start
// provides, and the entry is removed after Stop. The exit code is 0 after help or a normal end, 1
// for a failure at run time and 2 for a usage error.
const char kUsage[] =
    "Usage: svxsim [options]\n"
    "Plays an SVX headspace sampler on a pseudo-terminal and prints the path of\n"
    "its slave device, which the driver opens as its serial port. Runs until\n"
    "interrupted (SIGINT, SIGTERM or SIGHUP).\n"
    "\n"
    "Options:\n"
    "  --model NAME     \"HS Heron\" (110 vials, the default) or \"HS Lark\" (40 vials);\n"
    "                   heron and lark are accepted too\n"
    "  --com N          register the device as COMN in the registry file, under\n"
    "                   HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM, and remove\n"
    "                   the entry again on exit; refused (exit 1) when an entry of\n"
    "                   another existing device holds COMN, taken over (with a\n"
    "                   note) when that device no longer exists or its simulator\n"
    "                   is no longer running; the entries of other simulators that\n"
    "                   are no longer running are removed (with a note)\n"
    "  --registry FILE  the registry file for --com, in a folder that exists\n"
    "                   (default: $SVX_REGISTRY, else $XDG_CONFIG_HOME/svx/registry.reg,\n"
    "                   else ~/.config/svx/registry.reg)\n"
    "  --pace           send answers at 9600 baud (about 1.04 ms per byte)\n"
    "  --fault CMD=LIST faults for the answers to command CMD (SR, CR, VIAL, ...;\n"
    "                   * for all); LIST joins names with +: silence, fields,\n"
    "                   cnerror, crlf, garbage, nul, oversize, delay\n"
    "  --delay MS       how late the delay fault answers (default 3000)\n"
    "  --error N        report error state 16 with error number N (0 to 99)\n"
    "  --quiet          do not print the commands received\n"
    "  -h, --help       this text\n";

// Returns 2 so that a caller can report and leave in one statement; the value must differ from 1,
// which ParseOptions uses for help.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "svxsim: %s\nTry 'svxsim --help'.\n", message.c_str());
    return 2;
}

// Accepts text only if all of it is one decimal number within the inclusive range: "12x" is
// refused because parsing stops at the x. `out` is written on success only.
bool ParseNumber(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an earlier error would otherwise make
    // a valid number fail.
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Control bytes of a received line shown as \xNN.
std::string Printable(const std::string& text)
{
    std::string out;
    // Unsigned, so that bytes from 0x80 up do not compare as negative and count as control bytes;
    // they pass through unchanged.
    for (unsigned char c : text) {
        // The backslash is escaped as well, so a received backslash cannot be mistaken for the
        // start of an escape. A tab becomes \x09, which keeps the tab after the opening number the
        // only one in an output line.
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The defaults double as "not given": com 0 means no registration, since valid ports start at 1.
struct Options {
    svxsim::Model model = svxsim::Model::Heron;
    long com = 0;
    std::string registry;
    bool pace = false;
    std::vector<std::pair<std::string, svxsim::Fault>> faults;
    // Negative means not given, because 0 is a valid delay; main then leaves the simulator's own
    // setting alone.
    long delay = -1;
    std::string error;
    bool hasError = false;
    bool quiet = false;
};

// 0 to go on, 1 after --help, otherwise the exit code of a usage error.
int ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the following argument and moves the loop's index past it, so it is not parsed as
        // an option itself. Returns false at the end of the arguments.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 1;
        } else if (arg == "--pace") {
            o.pace = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--model") {
            if (!value(v) || !svxsim::ParseModel(v, o.model))
                return UsageError("--model needs \"HS Heron\" or \"HS Lark\"");
        } else if (arg == "--com") {
            if (!value(v) || !ParseNumber(v, 1, 255, o.com))
                return UsageError("--com needs a port number from 1 to 255");
        } else if (arg == "--registry") {
            if (!value(v) || !*v)
                return UsageError("--registry needs a file");
            o.registry = v;
        } else if (arg == "--delay") {
            if (!value(v) || !ParseNumber(v, 0, 600000, o.delay))
                return UsageError("--delay needs milliseconds from 0 to 600000");
        } else if (arg == "--error") {
            long number = 0;
            if (!value(v) || !ParseNumber(v, 0, 99, number))
                return UsageError("--error takes 0 to 99");
            // Formatting the parsed number again drops leading zeros and signs: "07" becomes "7".
            o.error = std::to_string(number);
            o.hasError = true;
        } else if (arg == "--fault") {
            if (!value(v))
                return UsageError("--fault needs CMD=LIST");
            std::string spec = v;
            size_t eq = spec.find('=');
            svxsim::Fault faults = svxsim::Fault::None;
            // Splits at the first '=': "SR=silence+crlf" gives the command "SR" and the list
            // "silence+crlf". The npos test must come first, as npos + 1 wraps to 0 and the whole
            // text would be parsed as the list.
            if (eq == std::string::npos || eq == 0 || !svxsim::ParseFaults(spec.substr(eq + 1), faults))
                return UsageError("bad --fault '" + spec + "'");
            o.faults.emplace_back(spec.substr(0, eq), faults);
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (!o.registry.empty() && o.com == 0)
        return UsageError("--registry goes with --com");
    if (!o.registry.empty()) {
        // The file may be new; its folder must be there already.
        const std::string folder = std::filesystem::path(o.registry).parent_path().string();
        struct stat st;
        // A bare file name has an empty parent path, which stat would refuse, so the current
        // folder is checked instead.
        if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return UsageError("--registry: the folder of " + o.registry + " does not exist");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    // Help is a success for the caller of the program, so its 1 becomes exit code 0; a usage
    // error's 2 passes through.
    if (int rc = ParseOptions(argc, argv, o))
        return rc == 1 ? 0 : rc;

    // The signals are taken by sigwait below; the simulator's thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // From here a signal stays pending until sigwait takes it, so one that arrives during start-up
    // cannot end the process with the COM entry left behind.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a reader of the output that went away is no reason to stop

    svxsim::Simulator sim(o.model);
    sim.SetPacing(o.pace);
    for (const auto& [command, faults] : o.faults)
        sim.SetFault(command, faults);
    if (o.delay >= 0)
        sim.SetReplyDelay(static_cast<uint32_t>(o.delay));
    if (o.hasError)
        sim.SetErrorState(o.error);
    if (!o.quiet) {
        // Must be set before Start. The lambda runs on the simulator's thread and captures
        // nothing, so it shares no local state with main.
        sim.SetLineObserver([](const svxsim::TranscriptLine& line) {
            std::printf("%d\t%s%s\n", line.opening, Printable(line.text).c_str(), line.terminated ? "" : " (cut)");
            // Output to a pipe or file is fully buffered, so without the flush a reader would see
            // commands late.
            std::fflush(stdout);
        });
    }
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "svxsim: cannot open a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    if (o.com != 0) {
        // The file has to be chosen before the check and the registration below, which work on the
        // registry in use.
        if (!o.registry.empty())
            plat::reg::UseFile(o.registry);
        const std::string file = o.registry.empty() ? plat::reg::DefaultFilePath() : o.registry;
        svxsim::ComPortClaim claim;
        if (plat::reg::CheckFile(true) != plat::reg::Status::Ok) {
            std::fprintf(stderr, "svxsim: cannot register COM%ld: %s\n", o.com,
                         plat::ToUtf8(plat::reg::LastError()).c_str());
            return 1;
        }
        if (!svxsim::RegisterComPort(sim.SlavePath(), static_cast<int>(o.com), &claim)) {
            // A holder means another device keeps the port; an empty one means the registration
            // failed for another reason, so the registry's last error is shown.
            if (!claim.holder.empty())
                std::fprintf(stderr,
                             "svxsim: COM%ld is already held by %s (registry %s); choose another --com, or stop "
                             "what holds it\n",
                             o.com, claim.holder.c_str(), file.c_str());
            else
                std::fprintf(stderr, "svxsim: cannot register COM%ld in %s: %s\n", o.com, file.c_str(),
                             plat::ToUtf8(plat::reg::LastError()).c_str());
            return 1;
        }
        for (const std::string& device : claim.stale)
            std::fprintf(stderr, "svxsim: COM%ld was left registered to %s, %s; taken over\n", o.com, device.c_str(),
                         access(device.c_str(), F_OK) != 0 ? "which no longer exists"
                                                           : "by a simulator that is no longer running");
        for (const std::string& entry : claim.gone)
            std::fprintf(stderr, "svxsim: removed the entry of %s, whose simulator is no longer running\n",
                         entry.c_str());
    }
    // Printed only after any registration succeeded, so whoever waits for this path can already
    // use the COM name.
    std::printf("%s\n", sim.SlavePath().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&signals, &signal);
    // Joins the thread, so no more commands are printed. The terminal stays open, which keeps
    // SlavePath usable for removing the entry.
    sim.Stop();
    if (o.com != 0 && !svxsim::UnregisterComPort(sim.SlavePath())) {
        std::fprintf(stderr, "svxsim: cannot remove the COM%ld entry\n", o.com);
        return 1;
    }
    return 0;
}
