// Message boxes without a screen: every box is recorded and answered at once.
//
// A box records its owner, text, caption and style. Its answer is the next one
// scripted on the thread's recorder (Answer), else the box's first button (IDOK
// for MB_OK and MB_OKCANCEL, IDYES for MB_YESNO). The framework's box
// (AfxMessageBox) is owned by the active window and carries the current
// application's title as caption.
// Not reproduced: the box's own window and its taking of the focus while open
// (the focus does not move), beeps, help buttons, timeouts.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace plat::ui {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT style);
int AfxMessageBox(std::wstring_view text, UINT style = MB_OK);
int AfxMessageBox(UINT stringId, UINT style = MB_OK);  // the string of the current module

struct MessageBoxCall {
    HWND owner = nullptr;
    int ownerId = 0;  // the owner's window id (0 without owner)
    std::wstring text;
    std::wstring caption;
    UINT style = 0;
    int answer = 0;
};

// Records the calling thread's boxes for its scope (the innermost recorder).
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void Answer(int answer) { m_answers.push_back(answer); }
    std::vector<MessageBoxCall> Take() { return std::exchange(m_calls, {}); }
    const std::vector<MessageBoxCall>& Calls() const { return m_calls; }
    // The texts of the boxes since the last Take (and takes them).
    std::vector<std::wstring> TakeTexts();

    int Record(MessageBoxCall call);

private:
    std::vector<MessageBoxCall> m_calls;
    std::deque<int> m_answers;
    MessageBoxRecorder* m_previous;
};

}  // namespace plat::ui
