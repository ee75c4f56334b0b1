// Identify, AtMethodConditions and Terminate: the driver object's life with one
// instrument, from the system object's creation to its destruction, and the
// conditions check in between.
#include "HostFrame.h"
#include "NQSVXInstr.h"
#include "instrument/link/LinkTimings.h"
#include "instrument/link/SystemBase.h"
#include "instrument/link/TraceLog.h"
#include "platform/Format.h"
#include "platform/Time.h"

using namespace plat;

namespace {

// Identify writes no diagnosis line and its own start line with the address.
constexpr HostOp kIdentify{L"Identify", kSwitch | kEnd, svxmsg::kUnableToConnect, Mark::No};
constexpr HostOp kAtMethodConditions{L"AtMethodConditions", kFull, svxmsg::kUnableToConnect, Mark::No};
// Terminate does not read the trace switch again.
constexpr HostOp kTerminate{L"Terminate", kDiag | kStart | kEnd};

constexpr int kStandbyState = 1;

constexpr wchar_t kCheckStep[] =
    L"CNQSVXInstr::Check if the system is able to communicate with the instrument and get the current status of it";

}  // namespace

HRESULT CNQSVXInstr::Identify(BSTR address, int32_t)
{
    return InFrame(kIdentify, [&]() -> FrameResult {
        const std::wstring text = BstrText(address);
        SetLogPrefix(MakeLogPrefix(text));
        WriteExecutionTrace(FormatText(L"Start Of: CNQSVXInstr::Identify(%s)", {text}));
        ReadTraceLogSwitch();
        // A second Identify keeps the system object, its name and its port.
        if (!m_pSystem)
            m_pSystem = CreateSystem(text);
        if (!m_pSystem)
            return Leave{E_FAIL};

        WriteExecutionTrace(L"Start Of: CNQSVXInstr::Identify the instrument");
        if (!m_pSystem->Initialize()) {
            // What was created stays; the next Identify tries again on it.
            m_pSystem->SetRunState(svxrun::kNotFound);
            Diagnose(L"Setting Notfound", FunctionName(kIdentify));
            Report(svxmsg::kUnableToConnect, Mark::No);
            Sleep(OperationSleepMs(50));
            return Leave{E_FAIL};
        }
        WriteExecutionTrace(L"End Of: CNQSVXInstr::Identify the instrument");
        m_pSystem->SetLogPrefix(LogPrefix());
        m_pSystem->SetRunState(svxrun::kReady);
        return S_OK;
    });
}

HRESULT CNQSVXInstr::AtMethodConditions(char* ready)
{
    return InFrame(kAtMethodConditions, [&]() -> FrameResult {
        if (!ready) {
            Report(svxmsg::kInvalidParameters, Mark::Yes);
            m_nStatusCalls = 0;
            return Leave{S_OK};
        }
        if (!m_pSystem)
            return Leave{E_FAIL};
        {
            ScopedLock status(m_statusMutex);
            m_pSystem->SetBusy(true);
            WriteExecutionTrace(std::wstring(L"Start Of: ") + kCheckStep);
            if (!m_pSystem->GetSystemProcessStatus()) {
                m_pSystem->SetRunState(svxrun::kNotFound);
                Diagnose(L"Setting Notfound", FunctionName(kAtMethodConditions));
                Report(svxmsg::kUnableToConnect, Mark::No);
                Sleep(OperationSleepMs(20));
                m_pSystem->SetBusy(false);
                m_nStatusCalls = 0;
                // Not ready: a host that did not preset the flag must not read "ready".
                *ready = 0;
                return Leave{S_OK};
            }
            WriteExecutionTrace(std::wstring(L"End Of: ") + kCheckStep);
            if (m_pSystem->GetInstrumentState() == kStandbyState)
                m_nInjectionCount = 0;
            m_pSystem->SetBusy(false);
        }
        const bool atSetPoints = m_pSystem->CheckSetPointStatus() != 0;
        *ready = atSetPoints ? 1 : 0;
        m_pSystem->SetRunState(atSetPoints ? svxrun::kReady : svxrun::kNotReady);
        m_nStatusCalls = 0;
        return S_OK;
    });
}

HRESULT CNQSVXInstr::Terminate()
{
    return InFrame(kTerminate, [&]() -> FrameResult {
        if (m_pSystem) {
            m_pSystem->DisconnectAll();
            m_pSystem->Disconnect();
            m_pSystem->SetRunState(svxrun::kTerminated);
        }
        WriteExecutionTrace(L"CNQSVXInstr::Terminate() disconnected");
        m_errorQueue.Clear();
        m_reportQueue.clear();
        WriteExecutionTrace(L"CNQSVXInstr::Terminate() errorlisted");
        m_pSystem.reset();
        WriteExecutionTrace(L"CNQSVXInstr::Terminate() destructed system");
        return S_OK;
    });
}
