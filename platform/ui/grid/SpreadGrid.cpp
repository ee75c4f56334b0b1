// The spreadsheet-grid stand-in: one COM control class (see SpreadGrid.h).
#include "platform/ui/SpreadGrid.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>
#include <utility>

#include "platform/ui/OleControl.h"

namespace plat::ui::grid {

namespace {

// Implements a COM spreadsheet control that keeps cell texts and settings in maps but paints only
// a white area. A container's calls enter through Invoke, which has the base class run a handler
// from kMembers; user actions enter through IGridUser and go out as events through Fire. Both
// directions write to one transcript, in the order in which calls and events finish. Program calls
// address the cell at m_col, m_row, user actions the one at m_activeCol, m_activeRow, and neither
// pair moves the other.
constexpr StringEntry kStrings[] = {{1, L"Spreadsheet Grid Control"}};
ResourceModule g_resources(L"SVXSpreadGrid", kStrings);
ControlModuleApp g_app(g_resources, L"SVXSpreadGrid");

// The result is never empty, since a string shows at least its two quotes; Invoke and Fire rely on
// that when they place commas. By-reference types fall to the default case, and Fire replaces
// their text.
std::wstring Show(const VARIANT& v) {
    switch (v.vt) {
    case VT_I4: return std::to_wstring(v.lVal);
    case VT_I2: return std::to_wstring(v.iVal);
    case VT_BOOL: return v.boolVal != VARIANT_FALSE ? L"true" : L"false";
    case VT_R8: {
        wchar_t text[64];
        std::swprintf(text, 64, L"%g", v.dblVal);
        return text;
    }
    case VT_BSTR: return L"\"" + BstrText(v.bstrVal) + L"\"";
    case VT_EMPTY: return L"(empty)";
    default: return L"(vt " + std::to_wstring(v.vt) + L")";
    }
}

std::wstring KindName(uint16_t flags) {
    if (flags & DISPATCH_PROPERTYPUT) return L"put";
    if (flags & DISPATCH_METHOD) return L"call";
    if (flags & DISPATCH_PROPERTYGET) return L"get";
    return L"invoke";
}

// Takes an optional leading minus, digits and at most one point, with at least one digit
// somewhere. So "-.5" and "5." pass, while "-", ".", "1.2.3", "+1" and "1e3" do not.
bool IsNumberText(std::wstring_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == L'-') ++i;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= L'0' && text[i] <= L'9') digits = true;
        else if (text[i] == L'.' && !point) point = true;
        else return false;
    }
    return digits;
}

}  // namespace

class CSpreadGrid : public OleControlImpl<CSpreadGrid>, public IGridUser {
public:
    static constexpr CLSID kClsid = grid::kClsid;
    static constexpr InterfaceEntry kInterfaces[] = {
        InterfaceEntryOf<CSpreadGrid, IDispatch>(),
        InterfaceEntryOf<CSpreadGrid, IHostedControl>(),
        InterfaceEntryOf<CSpreadGrid, IGridUser>(),
    };
    static ComModule& Module();
    static ControlModuleApp& App() { return g_app; }
    static std::span<const DispatchMember> DispatchMembers();
    static HRESULT UpdateRegistry(bool registering);

    // Every call is written to the transcript, failures marked.
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, uint32_t* argError) override {
        // A caller may pass no result pointer; this local lets the value of a property get be
        // shown all the same, and it is cleared at the end.
        VARIANT local;
        VARIANT* out = result ? result : &local;
        const HRESULT hr = OleControlImpl::Invoke(id, iid, lcid, flags, params, out, exception, argError);
        std::wstring line = KindName(flags) + L" " + std::to_wstring(id);
        std::wstring args;
        // DISPPARAMS holds arguments last first, so the loop runs from the end to list them as the
        // caller wrote them.
        if (params)
            for (uint32_t i = params->cArgs; i > 0; --i)
                args += (args.empty() ? L"" : L", ") + Show(params->rgvarg[i - 1]);
        if (flags & DISPATCH_PROPERTYPUT) line += L" " + args;
        else if (flags & DISPATCH_METHOD) line += L"(" + args + L")";
        else if (!args.empty()) line += L"(" + args + L")";
        if (FAILED(hr)) {
            // A failed call goes into both lists, so the transcript stays complete and failures
            // can be read on their own.
            line = L"FAIL " + line + L" " + FormatHResult(hr);
            m_failures.push_back(line);
        } else if ((flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD)) {
            line += L" -> " + Show(*out);
        }
        m_transcript.push_back(line);
        if (out == &local) VariantClear(&local);
        return hr;
    }

    void OnDraw(Dc* dc, const Rect& bounds, const Rect&) override { dc->FillRect(bounds, WHITE_BRUSH); }
    // A key pressed while the grid has the focus.
    bool OnKeyDown(UINT key, bool shift) override {
        KeyDown(int16_t(key), shift ? 1 : 0);
        return true;
    }

    // ---- IGridUser ----
    std::vector<std::wstring> Transcript() override { return m_transcript; }
    void ClearTranscript() override {
        m_transcript.clear();
        m_failures.clear();
    }
    std::vector<std::wstring> Failures() override { return m_failures; }
    // Uses find, as operator[] would add an entry for each cell asked about. A cell never written
    // and one holding an empty string give the same answer.
    std::wstring CellText(int32_t col, int32_t row) override {
        auto it = m_cells.find({col, row});
        return it == m_cells.end() ? L"" : it->second;
    }
    CellSettings Cell(int32_t col, int32_t row) override {
        auto it = m_settings.find({col, row});
        return it == m_settings.end() ? CellSettings{} : it->second;
    }
    int32_t MaxRows() override { return m_maxRows; }
    int32_t ActiveCol() override { return m_activeCol; }
    int32_t ActiveRow() override { return m_activeRow; }
    bool Setting(DISPID dispid, std::wstring* value) override {
        auto it = m_kept.find(dispid);
        if (it == m_kept.end()) return false;
        if (value) *value = it->second;
        return true;
    }

    // Clicking the active cell fires the click event alone. Another cell needs a leave event
    // first, and a handler that cancels it stops the click.
    bool Click(int32_t col, int32_t row) override {
        if (col != m_activeCol || row != m_activeRow) {
            if (Leave(col, row)) return false;
        }
        Fire(kEventClick, {Long(col), Long(row)});
        return true;
    }
    // Begins with Click, so a handler can stop the edit by refusing the move. If the text itself
    // is then refused, the active cell has already moved, but nothing is stored and no change
    // event is fired.
    bool Type(int32_t col, int32_t row, std::wstring_view text) override {
        if (!Click(col, row)) return false;
        const CellSettings s = Cell(col, row);
        if (!text.empty()) {
            if (s.type == kCellTypeFloat && !IsNumberText(text)) return false;
            if (s.type == kCellTypeComboBox && !ListHolds(s.list, text)) return false;
        }
        // Stored before the event, so a handler that reads the cell sees the new text.
        m_cells[{col, row}] = std::wstring(text);
        Fire(kEventChange, {Long(col), Long(row)});
        return true;
    }
    // True when the handler cancelled the move.
    bool Leave(int32_t newCol, int32_t newRow) override {
        // The handler answers by writing to this local through the pointer, so it has meaning only
        // after Fire returns.
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT pcancel;
        pcancel.vt = VT_BYREF | VT_BOOL;
        pcancel.pboolVal = &cancel;
        Fire(kEventLeaveCell, {Long(m_activeCol), Long(m_activeRow), Long(newCol), Long(newRow), pcancel});
        if (cancel != VARIANT_FALSE) return true;
        // A negative target, such as -1,-1 when the user leaves the grid, fires the event but
        // keeps the active cell.
        if (newCol >= 0 && newRow >= 0) {
            m_activeCol = newCol;
            m_activeRow = newRow;
        }
        return false;
    }
    void RightClick(int32_t col, int32_t row, int32_t x, int32_t y) override {
        VARIANT type;
        type.vt = VT_I2;
        type.iVal = 1;
        Fire(kEventRightClick, {type, Long(col), Long(row), Long(x), Long(y)});
    }
    // Returns the code as the handler leaves it: the event carries a pointer to it, while the
    // shift state goes by value.
    int16_t KeyDown(int16_t key, int16_t shift) override {
        int16_t code = key;
        VARIANT pkey;
        pkey.vt = VT_BYREF | VT_I2;
        pkey.piVal = &code;
        VARIANT vshift;
        vshift.vt = VT_I2;
        vshift.iVal = shift;
        Fire(kEventKeyDown, {pkey, vshift});
        return code;
    }

    // ---- the dispatch members ----
    using Cells = std::map<std::pair<int32_t, int32_t>, std::wstring>;
    // Calls f for the cells a settings put addresses: in block mode the whole rectangle with both
    // ends included, otherwise one cell. Columns 2 to 2 and rows 1 to 16 give 16 calls; an end
    // before its start gives none. Missing entries are created.
    template <class F>
    void ForTarget(F f) {
        if (m_blockMode) {
            for (int32_t c = m_col; c <= m_col2; ++c)
                for (int32_t r = m_row; r <= m_row2; ++r) f(m_settings[{c, r}]);
        } else {
            f(m_settings[{m_col, m_row}]);
        }
    }
    static CSpreadGrid* Self(void* object) { return static_cast<CSpreadGrid*>(object); }

    // Set by the container through Col, Col2, Row and Row2. The second column and row count only
    // in block mode.
    int32_t m_col = 1, m_col2 = 1, m_row = 1, m_row2 = 1;
    bool m_blockMode = false;
    int32_t m_maxRows = 500;
    // Keyed by column, then row. Texts and settings are kept apart, so clearing a range or
    // deleting rows leaves the cell types where they are.
    Cells m_cells;
    std::map<std::pair<int32_t, int32_t>, CellSettings> m_settings;
    std::map<DISPID, std::wstring> m_kept;
    int32_t m_activeCol = 1, m_activeRow = 1;
    int m_refreshes = 0;

private:
    static VARIANT Long(int32_t v) {
        VARIANT x;
        x.vt = VT_I4;
        x.lVal = v;
        return x;
    }
    // Compares whole items of a tab-separated list, so "2" is found in "1\t2\t3" but not in
    // "12\t3". The inclusive loop bound lets an empty last item be looked at too; after the last
    // item, start passes the size and the loop ends.
    static bool ListHolds(std::wstring_view list, std::wstring_view item) {
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(L'\t', start);
            if (end == std::wstring_view::npos) end = list.size();
            if (list.substr(start, end - start) == item) return true;
            start = end + 1;
        }
        return false;
    }
    // Takes arguments in the event's declared order. The copies still point at the sender's
    // variables, so by-reference answers arrive there. The event's result goes only into the
    // transcript.
    void Fire(DISPID dispid, std::initializer_list<VARIANT> args) {
        std::vector<VARIANT> reversed(args.begin(), args.end());
        std::wstring shown;
        for (const VARIANT& v : reversed) {
            std::wstring one = Show(v);
            // Formatted before the event is fired, so the text shows the value handed in, not the
            // one the handler leaves.
            if (v.vt == (VT_BYREF | VT_BOOL)) one = *v.pboolVal ? L"&true" : L"&false";
            if (v.vt == (VT_BYREF | VT_I2)) one = L"&" + std::to_wstring(*v.piVal);
            shown += (shown.empty() ? L"" : L", ") + one;
        }
        // Arguments travel last first: a click on column 3, row 5 is sent as 5, 3.
        std::reverse(reversed.begin(), reversed.end());
        const HRESULT hr = FireEventParams(dispid, reversed.data(), uint32_t(reversed.size()));
        // Written once the handlers have returned, so calls they make to the grid stand above this
        // line.
        m_transcript.push_back(L"event " + std::to_wstring(dispid) + L"(" + shown + L") -> " +
                               FormatHResult(hr));
    }

    std::vector<std::wstring> m_transcript;
    std::vector<std::wstring> m_failures;
};

namespace {

using G = CSpreadGrid;

// Builds the get or put row for one member. The lambdas must become plain function pointers and so
// capture nothing; the member comes in as a template argument.
template <int32_t G::*Field>
constexpr DispatchMember LongProperty(DISPID id, const wchar_t* name, uint16_t kind) {
    if (kind == DISPATCH_PROPERTYGET)
        return {id, name, kind, 0, {}, VT_I4, [](void* o, VARIANT*, VARIANT* r) {
                    r->lVal = G::Self(o)->*Field;
                    return S_OK;
                }};
    return {id, name, kind, 1, {VT_I4}, VT_EMPTY, [](void* o, VARIANT* a, VARIANT*) {
                G::Self(o)->*Field = a[0].lVal;
                return S_OK;
            }};
}

// Writes one cell even in block mode, and fires no change event; that belongs to edits made
// through Type.
HRESULT PutText(void* o, VARIANT* a, VARIANT*) {
    G* g = G::Self(o);
    g->m_cells[{g->m_col, g->m_row}] = BstrText(a[0].bstrVal);
    return S_OK;
}
HRESULT GetText(void* o, VARIANT*, VARIANT* r) {
    G* g = G::Self(o);
    r->bstrVal = SysAllocString(std::wstring_view(g->CellText(g->m_col, g->m_row)));
    // A null string is an error only if there was text to copy; for an empty cell it stands for
    // the empty string.
    return r->bstrVal || g->CellText(g->m_col, g->m_row).empty() ? S_OK : E_OUTOFMEMORY;
}
// Keeps the value as text for Setting to read back. The id is passed in because a handler is not
// told which row led to it.
HRESULT KeepLong(DISPID id, void* o, VARIANT* a) {
    G::Self(o)->m_kept[id] = std::to_wstring(a[0].lVal);
    return S_OK;
}
HRESULT KeepBool(DISPID id, void* o, VARIANT* a) {
    G::Self(o)->m_kept[id] = a[0].boolVal != VARIANT_FALSE ? L"true" : L"false";
    return S_OK;
}

// A row stands for an id and a kind together, so a property that can be read and written has two.
// The handlers read lVal, dblVal, boolVal or bstrVal unchecked, so a row's declared types must fit
// its handler.
constexpr DispatchMember kMembers[] = {
    LongProperty<&G::m_col>(kCol, L"Col", DISPATCH_PROPERTYGET),
    LongProperty<&G::m_col>(kCol, L"Col", DISPATCH_PROPERTYPUT),
    LongProperty<&G::m_col2>(kCol2, L"Col2", DISPATCH_PROPERTYGET),
    LongProperty<&G::m_col2>(kCol2, L"Col2", DISPATCH_PROPERTYPUT),
    LongProperty<&G::m_row>(kRow, L"Row", DISPATCH_PROPERTYGET),
    LongProperty<&G::m_row>(kRow, L"Row", DISPATCH_PROPERTYPUT),
    LongProperty<&G::m_row2>(kRow2, L"Row2", DISPATCH_PROPERTYGET),
    LongProperty<&G::m_row2>(kRow2, L"Row2", DISPATCH_PROPERTYPUT),
    LongProperty<&G::m_maxRows>(kMaxRows, L"MaxRows", DISPATCH_PROPERTYGET),
    LongProperty<&G::m_maxRows>(kMaxRows, L"MaxRows", DISPATCH_PROPERTYPUT),
    {kText, L"Text", DISPATCH_PROPERTYGET, 0, {}, VT_BSTR, &GetText},
    {kText, L"Text", DISPATCH_PROPERTYPUT, 1, {VT_BSTR}, VT_EMPTY, &PutText},
    {kBlockMode, L"BlockMode", DISPATCH_PROPERTYGET, 0, {}, VT_BOOL,
     [](void* o, VARIANT*, VARIANT* r) {
         r->boolVal = G::Self(o)->m_blockMode ? VARIANT_TRUE : VARIANT_FALSE;
         return S_OK;
     }},
    {kBlockMode, L"BlockMode", DISPATCH_PROPERTYPUT, 1, {VT_BOOL}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) {
         G::Self(o)->m_blockMode = a[0].boolVal != VARIANT_FALSE;
         return S_OK;
     }},
    {kCellType, L"CellType", DISPATCH_PROPERTYPUT, 1, {VT_I4}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) {
         const int32_t type = a[0].lVal;
         G::Self(o)->ForTarget([type](CellSettings& s) { s.type = type; });
         return S_OK;
     }},
    {kTypeFloatMax, L"TypeFloatMax", DISPATCH_PROPERTYPUT, 1, {VT_R8}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) {
         const double v = a[0].dblVal;
         G::Self(o)->ForTarget([v](CellSettings& s) { s.max = v; });
         return S_OK;
     }},
    {kTypeFloatMin, L"TypeFloatMin", DISPATCH_PROPERTYPUT, 1, {VT_R8}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) {
         const double v = a[0].dblVal;
         G::Self(o)->ForTarget([v](CellSettings& s) { s.min = v; });
         return S_OK;
     }},
    {kTypeComboBoxList, L"TypeComboBoxList", DISPATCH_PROPERTYPUT, 1, {VT_BSTR}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) {
         const std::wstring list = BstrText(a[0].bstrVal);
         G::Self(o)->ForTarget([&list](CellSettings& s) { s.list = list; });
         return S_OK;
     }},
    {kSetting46, L"Setting46", DISPATCH_PROPERTYPUT, 1, {VT_I4}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) { return KeepLong(kSetting46, o, a); }},
    {kSetting13, L"Setting13", DISPATCH_PROPERTYPUT, 1, {VT_I4}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) { return KeepLong(kSetting13, o, a); }},
    {kSetting96, L"Setting96", DISPATCH_PROPERTYPUT, 1, {VT_BOOL}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) { return KeepBool(kSetting96, o, a); }},
    {kSetting49, L"Setting49", DISPATCH_PROPERTYPUT, 1, {VT_BOOL}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) { return KeepBool(kSetting49, o, a); }},
    {kClearRange, L"ClearRange", DISPATCH_METHOD, 5, {VT_I4, VT_I4, VT_I4, VT_I4, VT_BOOL}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) {
         G* g = G::Self(o);
         // The order is first column, first row, last column, last row, both ends included: 1, 1,
         // 3, 16 covers 48 cells.
         for (int32_t c = a[0].lVal; c <= a[2].lVal; ++c)
             for (int32_t r = a[1].lVal; r <= a[3].lVal; ++r) g->m_cells.erase({c, r});
         return S_OK;
     }},
    {kDeleteRows, L"DeleteRows", DISPATCH_METHOD, 2, {VT_I4, VT_I4}, VT_EMPTY,
     [](void* o, VARIANT* a, VARIANT*) {
         G* g = G::Self(o);
         const int32_t first = a[0].lVal, count = a[1].lVal;
         // Checked before anything moves, so a refused call leaves the cells as they were.
         if (first < 1 || count < 0) return E_INVALIDARG;
         // Map keys cannot be changed in place, hence a new map. With first 3 and count 2, rows 1
         // and 2 stay, 3 and 4 are dropped and row 5 becomes row 3.
         G::Cells moved;
         for (auto& [key, text] : g->m_cells) {
             if (key.second < first) moved[key] = text;
             else if (key.second >= first + count) moved[{key.first, key.second - count}] = text;
         }
         g->m_cells = std::move(moved);
         return S_OK;
     }},
    {kRefresh, L"Refresh", DISPATCH_METHOD, 0, {}, VT_EMPTY,
     [](void* o, VARIANT*, VARIANT*) {
         G* g = G::Self(o);
         ++g->m_refreshes;
         g->Invalidate();
         return S_OK;
     }},
};

const ClassEntry kClasses[] = {ClassEntryOf<CSpreadGrid>()};
ComModule g_module(kClasses);

}  // namespace

ComModule& CSpreadGrid::Module() { return g_module; }
std::span<const DispatchMember> CSpreadGrid::DispatchMembers() { return kMembers; }

HRESULT CSpreadGrid::UpdateRegistry(bool registering) {
    // Makes the grid's own strings current during registration, because the class name is read
    // from string 1 of the current module.
    ScopedResourceModule resources(g_resources);
    constexpr ControlClassInfo info{kClsid, kProgId, 1, 1, OLEMISC_ACTIVATEWHENVISIBLE |
                                    OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT,
                                    GUID_NULL, 1, 0, false};
    return RegisterControlClass(g_module, info, registering);
}

}  // namespace plat::ui::grid

using plat::HRESULT;
// The exports stand at global scope to be found by name, and reach g_module in the unnamed
// namespace because they share its source file.
SVX_COM_EXPORT HRESULT DllGetClassObject(const plat::CLSID& clsid, const plat::IID& iid, void** object) {
    return plat::ui::grid::g_module.GetClassObject(clsid, iid, object);
}
SVX_COM_EXPORT HRESULT DllCanUnloadNow() { return plat::ui::grid::g_module.CanUnloadNow(); }
SVX_COM_EXPORT HRESULT DllRegisterServer() { return plat::ui::grid::g_module.RegisterServer(false); }
SVX_COM_EXPORT HRESULT DllUnregisterServer() { return plat::ui::grid::g_module.UnregisterServer(false); }
