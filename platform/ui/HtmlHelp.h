// Context help without a help viewer: calls are recorded.
//
// HtmlHelp records the caller window, the help file, the command and its data,
// and hands back the help window: a window of its own (one per thread) when the
// file exists, nullptr when it does not (as the viewer does for a missing file).
// A recorder can script the next result.
// Not reproduced: the viewer, its topics and navigation, HH_INITIALIZE and the
// other commands' structures (only the number is recorded).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace plat::ui {

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;

HWND HtmlHelp(HWND caller, std::wstring_view file, UINT command, uintptr_t data);

struct HelpCall {
    HWND caller = nullptr;
    std::wstring file;
    UINT command = 0;
    uintptr_t data = 0;
    bool opened = false;
    friend bool operator==(const HelpCall&, const HelpCall&) = default;
};

class HelpRecorder {
public:
    HelpRecorder();
    ~HelpRecorder();
    HelpRecorder(const HelpRecorder&) = delete;
    HelpRecorder& operator=(const HelpRecorder&) = delete;

    // Whether the next call opens a window, whatever the file.
    void ScriptNext(bool opens) { m_script.push_back(opens); }
    std::vector<HelpCall> Take() { return std::exchange(m_calls, {}); }

    HWND Record(HelpCall call, bool fileExists);

private:
    std::vector<HelpCall> m_calls;
    std::deque<bool> m_script;
    HelpRecorder* m_previous;
};

}  // namespace plat::ui
