// Shared by the method editor's tests: the editor's strings made current, an
// application object of a chosen model with its message boxes recorded, and
// the parameter naming for suites that run for both models.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/ui/App.h"
#include "platform/ui/MessageBox.h"

#include "EditorStrings.h"
#include "ModelProfile.h"
#include "SVXMethodEditorApp.h"
#include "testsupport/TestSupport.h"

namespace editortest {

class ModelScope {
public:
    explicit ModelScope(const editor::ModelProfile& profile)
        : resources(profile.deliverable, editor::kEditorStrings, editor::kEditorStringCount),
          app(profile, resources),
          state(app) {}

    plat::ResourceModule resources;
    editor::CSVXMethodEditorApp app;
    plat::ui::ManageState state;
    plat::ui::MessageBoxRecorder messages;
};

// The Times page's grid control (the stand-in) registered in the test's
// registry: the page's template holds it.
inline void RegisterSpreadGrid() {
    plat::InprocServer* server = nullptr;
    ASSERT_EQ(plat::LoadInprocServer(plat::FromUtf8(SVX_SPREADGRID_PATH), &server), plat::S_OK);
    auto registerServer = reinterpret_cast<plat::DllRegisterServerFn>(server->Export("DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), plat::S_OK);
}

inline std::string ModelName(const testing::TestParamInfo<const editor::ModelProfile*>& info) {
    return info.param == &editor::kHeron ? "Heron" : "Lark";
}

// A host installation in `dir` as the editor finds it: the host program in
// Empower/Bin (made the host program for the test) and the model's folder with
// copies of the shipped default files. The caller resets the host program path.
struct InstalledModel {
    std::string configFile;
    std::string methodFile;
};

inline InstalledModel InstallModel(const svxtest::TempDir& dir, const editor::ModelProfile& profile) {
    namespace fs = std::filesystem;
    const std::wstring sub = profile.helpSubFolder;
    const std::string model = plat::ToUtf8(sub.substr(1, sub.size() - 2));
    const std::string shipped = std::string(SVX_INSTRUMENTS_DIR) + "/HTML/" + model;
    const std::string folder = dir.File("Empower/Instruments/HTML/" + model);
    fs::create_directories(folder);
    fs::create_directories(dir.File("Empower/Bin"));
    InstalledModel installed{folder + "/SVXHS-Default-Config.xml", folder + "/SVXHS-Default-Method.xml"};
    fs::copy_file(shipped + "/SVXHS-Default-Config.xml", installed.configFile);
    fs::copy_file(shipped + "/SVXHS-Default-Method.xml", installed.methodFile);
    plat::SetHostProgramPathForTest(dir.WFile("Empower/Bin/svxhost"));
    return installed;
}

// A BSTR that frees itself, as the host keeps the texts the editor hands out.
struct Text {
    plat::BSTR p = nullptr;
    ~Text() { plat::SysFreeString(p); }
    std::wstring str() const { return p ? std::wstring(p, plat::SysStringLen(p)) : L"<null>"; }
};

inline plat::BSTR Alloc(const std::wstring& text) { return plat::SysAllocString(std::wstring_view(text)); }

}  // namespace editortest

#define EDITOR_FOR_BOTH_MODELS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Both, Suite, testing::Values(&editor::kHeron, &editor::kLark), editortest::ModelName)
