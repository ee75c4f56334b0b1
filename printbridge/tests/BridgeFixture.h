// The print bridge registered into a test registry, with a host installation
// whose Instruments folder holds a report engine (the fake one by default).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "hostapi/HostInterfaces.h"
#include "platform/Com.h"
#include "platform/Text.h"
#include "platform/tests/ComLeakCheck.h"
#include "printbridge/tests/fakeengine/FakeReportEngine.h"
#include "testsupport/HostInstallationFixture.h"
#include "testsupport/TestSupport.h"

namespace bridgetest {

inline constexpr plat::CLSID kClsid = plat::MakeGuid("{84F3BB69-24C3-441E-BE9E-25D530377CDC}");
inline constexpr plat::IID kIidPrintReport = plat::MakeGuid("{3A553101-D211-41E0-B18F-97BC2459A0DA}");
inline constexpr plat::HRESULT kEngineUnavailable = plat::MakeHResult(0x8027025Bu);
inline constexpr plat::DWORD kDriverContext = 0x17;  // the class context the driver asks for

// Fn must match the export's real signature, because the cast is unchecked. A library that does
// not load records a test failure and gives nullptr, which the callers here call without a test of
// their own.
template <class Fn>
Fn ExportOf(const char* library, const char* name) {
    plat::InprocServer* server = nullptr;
    EXPECT_EQ(plat::LoadInprocServer(plat::FromUtf8(library), &server), plat::S_OK) << library;
    return server ? reinterpret_cast<Fn>(server->Export(name)) : nullptr;
}

class BridgeFixture : public svxtest::ComLeakCheck {
protected:
    void SetUp() override {
        ComLeakCheck::SetUp();
        m_installation.InstallReportEngine(SVX_FAKE_ENGINE_PATH);
        // The mode and the journal are globals of the engine library and outlast a test, so each
        // test starts from a cleared journal and kNormal.
        ResetEngine(fakeengine::kNormal);
        ASSERT_EQ(ExportOf<plat::DllRegisterServerFn>(SVX_PRINTBRIDGE_PATH, "DllRegisterServer")(), plat::S_OK);
    }
    void TearDown() override {
        // Pointers local to the test body are gone by now, so a gate still counted here was
        // leaked. The unload check then asks the same of the bridge library itself.
        EXPECT_EQ(LiveGates(), 0) << "report objects left alive";
        EXPECT_EQ(ExportOf<plat::DllCanUnloadNowFn>(SVX_PRINTBRIDGE_PATH, "DllCanUnloadNow")(), plat::S_OK);
        ComLeakCheck::TearDown();
    }

    static void ResetEngine(int mode) { ExportOf<fakeengine::ResetFn>(SVX_FAKE_ENGINE_PATH, fakeengine::kReset)(mode); }
    static std::string Journal() {
        // Converted to an own string at once, since the engine's pointer is valid only until the
        // journal is asked for again.
        return plat::ToUtf8(ExportOf<fakeengine::JournalFn>(SVX_FAKE_ENGINE_PATH, fakeengine::kJournal)());
    }
    static int LiveGates() { return ExportOf<fakeengine::CountFn>(SVX_FAKE_ENGINE_PATH, fakeengine::kLiveGates)(); }

    // The print-report object as the driver creates it.
    static plat::HRESULT Create(plat::ComPtr<hostapi::IInstrument>& out) {
        return plat::CoCreateInstance(kClsid, nullptr, kDriverContext, hostapi::IID_IInstrument, out.PutVoid());
    }
    // A failed creation is recorded but does not stop the test; the caller then holds an empty
    // pointer.
    static plat::ComPtr<hostapi::IInstrument> Create() {
        plat::ComPtr<hostapi::IInstrument> object;
        EXPECT_EQ(Create(object), plat::S_OK);
        return object;
    }

    // Declared before the installation, so it is constructed first and destroyed last.
    svxtest::ScopedMemoryRegistry m_registry;
    svxtest::ScopedHostInstallation m_installation;
};

// A BSTR that the caller frees.
struct Bstr {
    explicit Bstr(const wchar_t* text) : value(plat::SysAllocString(text)) {}
    ~Bstr() { plat::SysFreeString(value); }
    // A copy would free the same string twice.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    plat::BSTR value;
};

}  // namespace bridgetest
