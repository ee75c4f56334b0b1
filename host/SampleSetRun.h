// SampleSetRun: `svxhost run`: one sample set on the driver, in the order the
// data system calls it.
//
//   Identify, GetConfiguration (reads the instrument), RequestExclusive,
//   GetConfiguration (now the stored document), SetupMethod,
//   then per injection SampleQueueChanged, AtMethodConditions, EnableRun,
//   DrawSample, TriggerMethod and GetStatus / GetStatusDetail polls until the
//   run is back at Ready, GetErrorInfo whenever messages are pending;
//   at the end GetPostRunReport, PrintPostRunReport, GetStatusDetail (which
//   hands on the run log's lines as messages), ReleaseExclusive and Terminate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/CallWatch.h"
#include "host/DriverSession.h"
#include "host/Progress.h"
#include "simulator/Faults.h"
#include "simulator/Sampler.h"

namespace svxsim {
class Simulator;
}

namespace svxhost {

// Exit codes of svxhost (documented in its usage).
enum ExitCode : int {
    kExitOk = 0,
    kExitSampleFailed = 1,   // a sample did not run, or the instrument reported a failure
    kExitUsage = 2,
    kExitNoDriver = 3,       // the driver cannot be created or set up
    kExitNoInstrument = 4,   // the instrument cannot be reached or its port opened
    kExitInterrupted = 130,  // a stop request: 128 + its signal (StopRequest.h)
};

struct RunOptions {
    std::wstring port;                  // "COM3"; empty: the built-in simulator
    svxsim::Model model = svxsim::Model::Heron;
    std::string methodFile;             // empty: the model's default method
    int firstVial = 1, lastVial = 3;
    bool vialsGiven = false;
    int injections = 1;                 // per vial
    float runTime = 600.0f;             // minutes; 600 switches the run-time check off
    uint32_t pollMs = 250;
    uint32_t sampleTimeoutS = 1800;
    // Built-in simulator only.
    std::vector<std::pair<std::string, svxsim::Fault>> faults;
    std::string errorNumber;            // error state 16 with this number
    bool pace = false;
    bool transcript = false;            // print the simulator's transcript at the end
};

// The built-in sampler's simulator as the options ask: their faults, error
// state and pacing.
void ApplySimulatorOptions(svxsim::Simulator& simulator, const RunOptions& options);

// "" when the vials `first` to `last` are in the model's tray, else what is
// wrong and the tray's range.
std::string VialRangeProblem(int first, int last, svxsim::Model model);

// Why the method file cannot be uploaded to the model's sampler ("" when it
// can): missing, a folder, unreadable, not XML, not a method, vials outside the
// model's tray.
std::string MethodFileProblem(const std::string& file, svxsim::Model model, bool checkVials);

class CSampleSetRun {
public:
    CSampleSetRun(const RunOptions& options, CProgress& progress);
    int Run();

private:
    int RunOn(const std::wstring& address);
    int Fail(int code, const std::string& reason);
    bool LoadMethod(std::wstring& method, const std::wstring& configuration, std::string* error);
    // One injection: true when it ran to the end without a failure message.
    int Inject(int vial, int injection, int count, const std::wstring& nextVial);
    int32_t PollStatus();
    void Finish();
    // A stop request: STOP where the instrument runs, release, Terminate.
    int Interrupted();
    // `call()`, the driver call `name`, watched.
    template <class F>
    plat::HRESULT Calling(const char* name, F&& call) {
        return m_watch.Calling(name, std::forward<F>(call));
    }

    RunOptions m_options;
    CProgress& m_progress;
    CDriverSession m_session;
    CCallWatch m_watch;
    int m_injections = 0;
    int m_failed = 0;
    bool m_identified = false;
    bool m_exclusive = false;
};

}  // namespace svxhost
