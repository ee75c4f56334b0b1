// ActiveX controls: the framework side (dispatch table, drawing, module state,
// registration) and the container side (creation through COM, calls by DISPID,
// events into an event sink map), with the strict grid stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/ui/ControlContainer.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/SpreadGrid.h"
#include "platform/ui/UserDriver.h"
#include "testsupport/TestSupport.h"

namespace ui = plat::ui;
using plat::HRESULT;
using ui::HWND;

namespace {

using Texts = std::vector<std::wstring>;
// Exercises ActiveX hosting from both ends. Several tests load the grid's library, register it and
// host it in a GridPage or ControlHostWindow, then call it as a container or act as its user, and
// compare results with the grid's transcript and the events the page saw. Two others use
// CTestCtrl, a small control defined here, for module state, drawing and registry keys.
// Registration has to come before creation, and a page built from a template needs its ControlWnd
// attached before use. This id ties template, creation call and event map together.
constexpr int kGridId = 303;

// ---- a control of the test's own: two dispatch members, a white area ----
constexpr plat::StringEntry kStrings[] = {{1, L"Test Control"}, {2, L"Test Property Page"}, {7, L"from the control's module"}};
plat::ResourceModule g_resources(L"uitest-control", kStrings);
ui::ControlModuleApp g_app(g_resources, L"uitest-control");
constexpr plat::StringEntry kOtherStrings[] = {{7, L"from another module"}};
// String 7 exists in both modules with different texts, so loading it tells which module is
// current.
plat::ResourceModule g_other(L"uitest-other", kOtherStrings);

class CTestCtrl : public ui::OleControlImpl<CTestCtrl> {
public:
    static constexpr plat::CLSID kClsid = plat::MakeGuid("{0B7C1E52-3D4A-4F6B-8C9D-1E2F3A4B5C6D}");
    static constexpr plat::InterfaceEntry kInterfaces[] = {
        plat::InterfaceEntryOf<CTestCtrl, plat::IDispatch>(),
        plat::InterfaceEntryOf<CTestCtrl, ui::IHostedControl>(),
    };
    static plat::ComModule& Module();
    static ui::ControlModuleApp& App() { return g_app; }
    static std::span<const plat::DispatchMember> DispatchMembers();
    CTestCtrl() : m_pApp(ui::AfxGetApp()) {}
    plat::DWORD MiscStatus() const override { return 0x20191; }
    ui::ControlModuleApp* m_pApp;  // the module's application object, taken when constructed
    void OnDraw(ui::Dc* dc, const ui::Rect& bounds, const ui::Rect&) override {
        dc->FillRect(bounds, ui::WHITE_BRUSH);
    }
};

constexpr plat::DispatchMember kMembers[] = {
    {1, L"EditMethod", plat::DISPATCH_METHOD, 1, {plat::VT_BSTR}, plat::VT_I4,
     [](void*, plat::VARIANT* a, plat::VARIANT* r) {
         // Counts characters, not bytes: "<Method/>" gives 9.
         r->lVal = int32_t(plat::SysStringLen(a[0].bstrVal));
         return plat::S_OK;
     }},
    // What the module state makes current while the control is called.
    {2, L"ModuleText", plat::DISPATCH_PROPERTYGET, 0, {}, plat::VT_BSTR,
     [](void*, plat::VARIANT*, plat::VARIANT* r) {
         r->bstrVal = plat::SysAllocString(std::wstring_view(plat::LoadString(7)));
         return plat::S_OK;
     }},
};
std::span<const plat::DispatchMember> CTestCtrl::DispatchMembers() { return kMembers; }
const plat::ClassEntry kClasses[] = {plat::ClassEntryOf<CTestCtrl>()};
plat::ComModule g_module(kClasses);
plat::ComModule& CTestCtrl::Module() { return g_module; }

// ---- a page that hosts the grid, as the Times page does ----
class GridPage : public ui::Dialog {
public:
    Texts seen;
    std::wstring appAtChange;
    bool cancelLeave = false;
    void OnChange(int32_t col, int32_t row) {
        seen.push_back(L"change " + std::to_wstring(col) + L"," + std::to_wstring(row));
        appAtChange = ui::AfxGetApp() ? ui::AfxGetApp()->AppName() : L"(none)";
    }
    // Writes cancel on each call, so the answer follows cancelLeave as it stands at that moment.
    // The grid reads it back to decide whether its active cell moves.
    void OnLeave(int32_t col, int32_t row, int32_t newCol, int32_t newRow, bool* cancel) {
        seen.push_back(L"leave " + std::to_wstring(col) + L"," + std::to_wstring(row) + L" to " +
                       std::to_wstring(newCol) + L"," + std::to_wstring(newRow));
        *cancel = cancelLeave;
    }
    // Changes the code only after noting it, so seen keeps what the grid sent while the grid gets
    // 0 back.
    void OnKey(int16_t* key, int16_t shift) {
        seen.push_back(L"key " + std::to_wstring(*key));
        *key = 0;
    }
    static const ui::EventSinkEntry kEvents[];
    std::span<const ui::EventSinkEntry> GetEventSinkMap() const override;
    ui::ControlWnd m_grid;
};
// Handler parameters follow the argument list of each event. The click event has no row here, and
// the test of user edits depends on that: a row for it would change the result code expected
// there.
constexpr ui::EventSinkEntry GridPage::kEvents[] = {
    ui::OnEvent<&GridPage::OnChange>(kGridId, ui::grid::kEventChange),
    ui::OnEvent<&GridPage::OnLeave>(kGridId, ui::grid::kEventLeaveCell),
    ui::OnEvent<&GridPage::OnKey>(kGridId, ui::grid::kEventKeyDown),
};
std::span<const ui::EventSinkEntry> GridPage::GetEventSinkMap() const { return kEvents; }

// The item's text is the grid's class id, from which the dialog creates the control, so the grid
// must be registered before the page is made.
constexpr ui::DialogItem kGridItems[] = {
    {kGridId, ui::WindowClass::ControlSite, ui::WS_VISIBLE | ui::WS_TABSTOP, ui::Place(10, 100, 200, 120),
     L"{DE52502E-F837-492B-AE14-A182531AFAF4}"},
};
constexpr ui::DialogTemplate kGridPage{202, ui::WS_CHILD | ui::WS_VISIBLE, 367, 236, L"MS Shell Dlg", L"", kGridItems};

class ActiveXTest : public ::testing::Test {
protected:
    // A failed ASSERT returns from this helper alone; the test goes on, and then fails where it
    // creates the control.
    void RegisterGrid() {
        plat::InprocServer* server = nullptr;
        ASSERT_EQ(plat::LoadInprocServer(L"" SVX_SPREADGRID_PATH, &server), plat::S_OK);
        auto reg = reinterpret_cast<plat::DllRegisterServerFn>(server->Export("DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), plat::S_OK);
    }
    // An empty name reads the key's default value. A read that does not succeed becomes
    // "(missing)", which a failed comparison then shows instead of an empty string.
    std::wstring Reg(const std::wstring& key, const std::wstring& name = L"") {
        std::wstring out;
        if (plat::reg::QueryText(plat::reg::Root::ClassesRoot, key, name, out, 4096) != plat::reg::Status::Ok)
            return L"(missing)";
        return out;
    }
    void TearDown() override { ui::SetFocus(nullptr); }
    // Holds the registrations of one test. The test with an unregistered control depends on
    // nothing being left over from the others.
    svxtest::ScopedMemoryRegistry registry;
};

TEST_F(ActiveXTest, ContainerCreatesAControlByProgIdAndCallsItByDispid) {
    RegisterGrid();
    GridPage page;
    ASSERT_TRUE(page.CreateIndirect({202, ui::WS_CHILD | ui::WS_VISIBLE, 300, 200}));
    ASSERT_TRUE(page.m_grid.CreateControl(ui::grid::kProgId, L"", ui::WS_VISIBLE, ui::Rect{0, 0, 300, 180},
                                          &page, kGridId));
    // The column is not set, so the text goes to the starting column 1, row 3. Clearing columns 1
    // to 3, rows 1 to 16 covers that cell, which is why it ends up empty.
    EXPECT_EQ(page.m_grid.SetProperty(ui::grid::kRow, plat::VT_I4, 3), plat::S_OK);
    EXPECT_EQ(page.m_grid.SetProperty(ui::grid::kText, plat::VT_BSTR, L"1.00"), plat::S_OK);
    std::wstring text;
    int32_t maxRows = 0;
    EXPECT_EQ(page.m_grid.GetProperty(ui::grid::kText, plat::VT_BSTR, &text), plat::S_OK);
    EXPECT_EQ(page.m_grid.GetProperty(ui::grid::kMaxRows, plat::VT_I4, &maxRows), plat::S_OK);
    EXPECT_EQ(page.m_grid.CallMethod(ui::grid::kClearRange, 1, 1, 3, 16, true), plat::S_OK);
    EXPECT_EQ(text, L"1.00");
    EXPECT_EQ(maxRows, 500);
    ui::grid::IGridUser* grid = ui::UserDriver::Grid(page.m_grid.m_hWnd);
    ASSERT_NE(grid, nullptr);
    // The whole list is compared, so creating the control must not add a line of its own.
    EXPECT_EQ(grid->Transcript(), (Texts{L"put 102 3", L"put -517 \"1.00\"", L"get -517 -> \"1.00\"",
                                         L"get 68 -> 500", L"call 464(1, 1, 3, 16, true)"}));
    EXPECT_EQ(grid->CellText(1, 3), L"");
    EXPECT_TRUE(grid->Failures().empty());
}

TEST_F(ActiveXTest, HostWindowSitesAControlAndOwnsTheBoxesOfTheActiveWindow) {
    RegisterGrid();
    {
        ui::ControlHostWindow host({0, 0, 400, 300});
        EXPECT_EQ(host.CreateControl(L"{DE52502E-F837-492B-AE14-A182531AFAF4}"), plat::S_OK);
        EXPECT_EQ(ui::GetActiveWindow(), host.m_hWnd);
        EXPECT_EQ(host.Control().m_hWnd->WindowRect(), (ui::Rect{0, 0, 400, 300}));
        EXPECT_EQ(host.Control().CallMethod(ui::grid::kRefresh), plat::S_OK);
        // The program id is a valid one, so the refusal comes from the control already in place.
        // The end of this scope destroys the host, after which no window may be active.
        EXPECT_EQ(host.CreateControl(ui::grid::kProgId), plat::E_UNEXPECTED) << "one control per host";
    }
    EXPECT_EQ(ui::GetActiveWindow(), nullptr);
    ui::ControlHostWindow host;
    EXPECT_EQ(host.CreateControl(L"No.Such.Control.1"), plat::CO_E_CLASSSTRING);
}

TEST_F(ActiveXTest, GridAnswersOnlyItsListedMembersAndRecordsEveryOtherCall) {
    RegisterGrid();
    GridPage page;
    ASSERT_TRUE(page.CreateIndirect(kGridPage)) << "the template's ActiveX item is created by its class id";
    ASSERT_TRUE(page.m_grid.Attach(ui::GetDlgItem(page.m_hWnd, kGridId)));
    ui::grid::IGridUser* grid = ui::UserDriver::Grid(page.m_grid.m_hWnd);
    ASSERT_NE(grid, nullptr);
    struct Case {
        const char* name;
        HRESULT expected;
        HRESULT (*call)(const ui::ControlWnd&);
    };
    // The ids 999 and 470 are in no row. Refresh is listed only as a method, so a put fails
    // although its id exists, and ClearRange needs five arguments but gets four.
    const Case cases[] = {
        {"unlisted property", plat::DISP_E_MEMBERNOTFOUND,
         [](const ui::ControlWnd& g) { return g.SetProperty(999, plat::VT_I4, 1); }},
        {"unlisted method", plat::DISP_E_MEMBERNOTFOUND,
         [](const ui::ControlWnd& g) { return g.CallMethod(470, 1, 1); }},
        {"method called as a property", plat::DISP_E_MEMBERNOTFOUND,
         [](const ui::ControlWnd& g) { return g.SetProperty(ui::grid::kRefresh, plat::VT_I4, 1); }},
        {"too few arguments", plat::DISP_E_BADPARAMCOUNT,
         [](const ui::ControlWnd& g) { return g.CallMethod(ui::grid::kClearRange, 1, 1, 3, 16); }},
        {"text for a number", plat::DISP_E_TYPEMISMATCH,
         [](const ui::ControlWnd& g) { return g.SetProperty(ui::grid::kBlockMode, plat::VT_BSTR, L"yes"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the failure list too, so the single failure counted below belongs to this case.
        grid->ClearTranscript();
        EXPECT_EQ(c.call(page.m_grid), c.expected);
        ASSERT_EQ(grid->Failures().size(), 1u);
        EXPECT_EQ(grid->Failures()[0].rfind(L"FAIL ", 0), 0u);
    }
}

TEST_F(ActiveXTest, BlockSettingsReachEveryCellOfTheBlock) {
    RegisterGrid();
    GridPage page;
    ASSERT_TRUE(page.CreateIndirect(kGridPage));
    ASSERT_TRUE(page.m_grid.Attach(ui::GetDlgItem(page.m_hWnd, kGridId)));
    const ui::ControlWnd& g = page.m_grid;
    // The order matters: a setting is applied at the moment of its put, so block mode and all four
    // bounds have to be in place before CellType and the list. Turning block mode off afterwards
    // undoes nothing.
    g.SetProperty(ui::grid::kBlockMode, plat::VT_BOOL, true);
    g.SetProperty(ui::grid::kCol, plat::VT_I4, 2);
    g.SetProperty(ui::grid::kCol2, plat::VT_I4, 2);
    g.SetProperty(ui::grid::kRow, plat::VT_I4, 1);
    g.SetProperty(ui::grid::kRow2, plat::VT_I4, 16);
    g.SetProperty(ui::grid::kCellType, plat::VT_I4, 8);
    g.SetProperty(ui::grid::kTypeComboBoxList, plat::VT_BSTR, L"1\t2\t3\t4\t5\t6");
    g.SetProperty(ui::grid::kBlockMode, plat::VT_BOOL, false);
    ui::grid::IGridUser* grid = ui::UserDriver::Grid(g.m_hWnd);
    EXPECT_EQ(grid->Cell(2, 1).type, 8);
    EXPECT_EQ(grid->Cell(2, 16).list, L"1\t2\t3\t4\t5\t6");
    // Row 17 and column 1 lie just outside the block of column 2, rows 1 to 16, and so keep the
    // default type.
    EXPECT_EQ(grid->Cell(2, 17).type, 0);
    EXPECT_EQ(grid->Cell(1, 1).type, 0);
    // A list cell takes only its items from the user.
    ui::UserDriver user;
    EXPECT_FALSE(user.EditCell(g.m_hWnd, 2, 3, L"7"));
    EXPECT_TRUE(user.EditCell(g.m_hWnd, 2, 3, L"6"));
    EXPECT_EQ(grid->CellText(2, 3), L"6");
}

TEST_F(ActiveXTest, UserEditsReachTheEventSinkMapAndACancelledLeaveKeepsTheCell) {
    RegisterGrid();
    GridPage page;
    {
        // This state is current only while the page is created. The events come after the scope
        // has ended, so the application name that OnChange sees cannot come from this guard.
        ui::ManageState state(g_app);  // the page belongs to the control's module
        ASSERT_TRUE(page.CreateIndirect(kGridPage));
    }
    ASSERT_TRUE(page.m_grid.Attach(ui::GetDlgItem(page.m_hWnd, kGridId)));
    ui::UserDriver user;
    HWND site = page.m_grid.m_hWnd;
    ui::grid::IGridUser* grid = ui::UserDriver::Grid(site);
    // The active cell starts at 1,1, so editing 1,2 first leaves that cell and then reports the
    // change. The click in between is not seen, as the page has no handler for it.
    EXPECT_TRUE(user.EditCell(site, 1, 2, L"2.5"));
    EXPECT_EQ(page.seen, (Texts{L"leave 1,1 to 1,2", L"change 1,2"}));
    EXPECT_EQ(page.appAtChange, L"uitest-control") << "the handler runs under the page's module state";
    page.seen.clear();
    page.cancelLeave = true;
    // Leaving the grid asks with -1,-1 as the target. The page refuses, so 1,2 stays active, and
    // the click that follows is refused in the same way.
    EXPECT_FALSE(user.LeaveGrid(site, nullptr));
    EXPECT_EQ(page.seen, (Texts{L"leave 1,2 to -1,-1"}));
    EXPECT_FALSE(user.ClickCell(site, 3, 5));
    EXPECT_EQ(grid->ActiveRow(), 2);
    // The click event has no row in the page's map: the grid is told so.
    page.cancelLeave = false;
    grid->ClearTranscript();
    // With the move allowed, the leave event comes first and the click is the last line. Its code
    // 0x80020003 is DISP_E_MEMBERNOTFOUND.
    EXPECT_TRUE(user.ClickCell(site, 3, 5));
    EXPECT_EQ(grid->Transcript().back(), L"event 5(3, 5) -> 0x80020003");
    // A key: the handler may change the key code it is given by reference.
    page.seen.clear();
    user.PressKeyInGrid(site, ui::VK_F1);
    EXPECT_EQ(page.seen, (Texts{L"key 112"}));
    // OnKey has set the code to 0, yet 112, the value of VK_F1, is shown, because the grid formats
    // arguments before it fires the event.
    EXPECT_EQ(grid->Transcript().back(), L"event -602(&112, 0) -> 0x00000000");
}

// RegisterGrid is left out, so the class id in the template leads to no class. One item that
// cannot be created must stop the whole dialog and leave no window handle.
TEST_F(ActiveXTest, DialogWithAnUnregisteredControlIsNotCreated) {
    GridPage page;
    EXPECT_FALSE(page.CreateIndirect(kGridPage));
    EXPECT_EQ(page.m_hWnd, nullptr);
}

TEST_F(ActiveXTest, ControlAnswersOnlyItsTableUnderItsModuleStateAndDrawsWhite) {
    plat::ComPtr<plat::IUnknown> control;
    ASSERT_EQ(plat::CreateComInstance<CTestCtrl>(nullptr, plat::IID_IUnknown, control.PutVoid()), plat::S_OK);
    // The cast goes through IDispatch, which holds only if the IUnknown handed out is the one
    // inside that base.
    EXPECT_EQ(static_cast<CTestCtrl*>(static_cast<plat::IDispatch*>(control.Get()))->m_pApp, &g_app)
        << "the class factory builds the control under its module's state";
    ui::Dialog host;
    ASSERT_TRUE(host.CreateIndirect({900, ui::WS_VISIBLE, 200, 200}));
    ui::ControlWnd site;
    ASSERT_TRUE(site.Attach(ui::CreateControlSite(host.m_hWnd, 1, ui::WS_VISIBLE, {10, 10, 110, 60}, control.Get())));

    // From here string 7 comes from g_other outside the control. During a call the control must
    // still find its own text, and afterwards g_other must be current again.
    plat::ScopedResourceModule other(g_other);  // the host's own module is current
    int32_t length = 0;
    EXPECT_EQ(site.InvokeHelper(1, plat::DISPATCH_METHOD, plat::VT_I4, &length, ui::DispArg(L"<Method/>")),
              plat::S_OK);
    EXPECT_EQ(length, 9);
    std::wstring text;
    EXPECT_EQ(site.GetProperty(2, plat::VT_BSTR, &text), plat::S_OK);
    EXPECT_EQ(text, L"from the control's module");
    EXPECT_EQ(plat::LoadString(7), L"from another module") << "the state is restored after the call";
    for (plat::DISPID undeclared : {3, 4, 5}) {
        SCOPED_TRACE(undeclared);
        EXPECT_EQ(site.CallMethod(undeclared), plat::DISP_E_MEMBERNOTFOUND);
    }

    // The control's window fills its site; its drawing is a white area.
    HWND own = nullptr;
    plat::ComPtr<ui::IHostedControl> hosted;
    ASSERT_EQ(control.As(hosted), plat::S_OK);
    ASSERT_EQ(hosted->GetControlWindow(&own), plat::S_OK);
    EXPECT_EQ(own->Parent(), site.m_hWnd);
    // The site spans 10,10 to 110,60, so the child measures 100 by 50, with its corner at 0,0
    // relative to the site.
    EXPECT_EQ(own->WindowRect(), (ui::Rect{0, 0, 100, 50}));
    // Paints at once, so that lastPaint is filled before it is read. Brush 0 in the description is
    // WHITE_BRUSH.
    ui::UpdateWindow(own, false);
    ASSERT_NE(own->lastPaint, nullptr);
    EXPECT_EQ(own->lastPaint->Describe(), L"fill 0,0 100x50 brush 0\n");
    plat::DWORD misc = 0;
    EXPECT_EQ(hosted->GetMiscStatus(&misc), plat::S_OK);
    EXPECT_EQ(misc, 0x20191u);
}

TEST_F(ActiveXTest, ControlRegistrationWritesTheFrameworksKeysAndRemovesThem) {
    // The class names are looked up in the current module's strings, so this guard has to cover
    // the registration calls.
    plat::ScopedResourceModule resources(g_resources);
    // These fields come back in the checks below: 1 and 0 form the version "1.0", and the final
    // true adds the Insertable keys.
    const ui::ControlClassInfo info{CTestCtrl::kClsid, L"Test.TestCtrl.1", 1, 1, 0x20191,
                                    plat::MakeGuid("{E8A45B88-F276-47EE-BA87-8CF3A7692CF9}"), 1, 0, true};
    ASSERT_EQ(ui::RegisterControlClass(g_module, info, true), plat::S_OK);
    const std::wstring key = L"CLSID\\" + plat::GuidToString(CTestCtrl::kClsid);
    EXPECT_EQ(Reg(key), L"Test Control");
    EXPECT_EQ(Reg(key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(Reg(key + L"\\InprocServer32"), g_module.ModulePath());
    EXPECT_EQ(Reg(key + L"\\ToolboxBitmap32"), g_module.ModulePath() + L", 1");
    EXPECT_EQ(Reg(key + L"\\MiscStatus"), L"0");
    // The flags are written in decimal under subkey 1, so 0x20191 becomes 131473, while the parent
    // key holds 0.
    EXPECT_EQ(Reg(key + L"\\MiscStatus\\1"), L"131473");
    EXPECT_EQ(Reg(key + L"\\ProgID"), L"Test.TestCtrl.1");
    EXPECT_EQ(Reg(key + L"\\TypeLib"), L"{E8A45B88-F276-47EE-BA87-8CF3A7692CF9}");
    EXPECT_EQ(Reg(key + L"\\Version"), L"1.0");
    EXPECT_TRUE(plat::reg::KeyExists(plat::reg::Root::ClassesRoot, key + L"\\Insertable"));
    EXPECT_TRUE(plat::reg::KeyExists(plat::reg::Root::ClassesRoot, key + L"\\Control"));
    EXPECT_EQ(Reg(L"Test.TestCtrl.1\\CLSID"), plat::GuidToString(CTestCtrl::kClsid));
    EXPECT_TRUE(plat::reg::KeyExists(plat::reg::Root::ClassesRoot, L"Test.TestCtrl.1\\Insertable"));

    const plat::CLSID page = plat::MakeGuid("{CB222F2B-3CB9-4607-9289-A1FFE1219A49}");
    // The 2 picks the second string of the module, "Test Property Page", as the class name.
    ASSERT_EQ(ui::RegisterPropertyPageClass(g_module, page, 2, true), plat::S_OK);
    EXPECT_EQ(Reg(L"CLSID\\" + plat::GuidToString(page)), L"Test Property Page");

    ASSERT_EQ(ui::RegisterControlClass(g_module, info, false), plat::S_OK);
    ASSERT_EQ(ui::RegisterPropertyPageClass(g_module, page, 2, false), plat::S_OK);
    EXPECT_FALSE(plat::reg::KeyExists(plat::reg::Root::ClassesRoot, key));
    EXPECT_FALSE(plat::reg::KeyExists(plat::reg::Root::ClassesRoot, L"Test.TestCtrl.1"));
    EXPECT_FALSE(plat::reg::KeyExists(plat::reg::Root::ClassesRoot, L"CLSID\\" + plat::GuidToString(page)));
    // The shared parent key has to survive the removal, since other classes keep their keys under
    // it.
    EXPECT_TRUE(plat::reg::KeyExists(plat::reg::Root::ClassesRoot, L"CLSID"));
}

}  // namespace
