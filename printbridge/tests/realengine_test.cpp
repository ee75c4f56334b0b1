// The print-report object with the real report engine in the Instruments
// folder: the printable texts of the XML model's own documents come back whole.
#include <gtest/gtest.h>

#include "printbridge/tests/BridgeFixture.h"
#include "reportengine/tests/ReportDocuments.h"

using namespace plat;
using namespace hostapi;
using namespace bridgetest;

namespace {

std::wstring Golden(const std::string& name) {
    const std::string text = svxtest::ReadFile(std::string(SVX_REPORTENGINE_GOLDEN_DIR) + "/" + name);
    // A missing or misnamed file is reported here by name, not just as a text that differs.
    EXPECT_FALSE(text.empty()) << name;
    // The stored files are expected to have bare "\n" line ends, while the engine's texts use
    // "\r\n". A file already holding "\r\n" would end up with "\r\r\n" and no longer match.
    return ReplaceAll(FromUtf8(text), L"\n", L"\r\n");
}

// Not built on BridgeFixture, whose SetUp and TearDown call exports that belong to the fake
// engine.
class RealEngine : public svxtest::ComLeakCheck {
protected:
    void SetUp() override {
        ComLeakCheck::SetUp();
        m_installation.InstallReportEngine(SVX_REPORTENGINE_PATH);
        ASSERT_EQ(ExportOf<DllRegisterServerFn>(SVX_PRINTBRIDGE_PATH, "DllRegisterServer")(), S_OK);
    }
    svxtest::ScopedMemoryRegistry m_registry;
    svxtest::ScopedHostInstallation m_installation;
    // Held by the fixture so that it lives through the whole test body; the test does not call it
    // directly.
    hsreporttest::FixedClock m_clock;
};

TEST_F(RealEngine, ThePrintOperationsReturnTheEnginesPrintableTexts) {
    ComPtr<IInstrument> object;
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, kDriverContext, IID_IInstrument, object.PutVoid()), S_OK);
    Bstr method(hsreporttest::FilledMethod().c_str()), report(hsreporttest::FilledReport().c_str()),
        config(hsreporttest::FilledConfiguration().c_str());
    BSTR out = nullptr;
    ASSERT_EQ(object->PrintMethod(method.value, nullptr, _InstrPrintType(0), &out), S_OK);
    EXPECT_EQ(hsreporttest::Take(out), Golden("method.txt"));
    ASSERT_EQ(object->PrintPostRunReport(report.value, _InstrPrintType(0), &out), S_OK);
    EXPECT_EQ(hsreporttest::Take(out), Golden("postrunreport.txt"));
    ASSERT_EQ(object->PrintConfiguration(config.value, &out), S_OK);
    EXPECT_EQ(hsreporttest::Take(out), Golden("configuration.txt"));
    // A null text is accepted here as well, but the real engine answers with a sentence saying so,
    // where the fake gives "configuration[]".
    ASSERT_EQ(object->PrintConfiguration(nullptr, &out), S_OK);
    EXPECT_NE(hsreporttest::Take(out).find(L"No instrument configuration was given."), std::wstring::npos);
}

}  // namespace
