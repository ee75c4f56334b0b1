/*
 * Answers message boxes at once, from the thread's innermost recorder or, without one, with the
 * style's default button. The AfxMessageBox overloads funnel into MessageBox, which builds the
 * call that Record completes and logs.
 */
#include "platform/ui/MessageBox.h"

#include "platform/Resources.h"
#include "platform/ui/App.h"

namespace plat::ui {

namespace {
thread_local MessageBoxRecorder* t_recorder = nullptr;

// The low four bits select the buttons: 0x24 (MB_YESNO with MB_ICONQUESTION) & 0xF is 4, which
// gives IDYES.
int FirstButton(UINT style) { return (style & 0xF) == MB_YESNO ? IDYES : IDOK; }
}  // namespace

MessageBoxRecorder::MessageBoxRecorder() : m_previous(t_recorder) { t_recorder = this; }
MessageBoxRecorder::~MessageBoxRecorder() { t_recorder = m_previous; }

std::vector<std::wstring> MessageBoxRecorder::TakeTexts() {
    std::vector<std::wstring> texts;
    for (const MessageBoxCall& c : Take()) texts.push_back(c.text);
    return texts;
}

int MessageBoxRecorder::Record(MessageBoxCall call) {
    call.answer = FirstButton(call.style);
    if (!m_answers.empty()) {
        // A scripted answer is used as given, without checking that the style has such a button.
        call.answer = m_answers.front();
        m_answers.pop_front();
    }
    m_calls.push_back(call);
    return call.answer;
}

int MessageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT style) {
    // IsWindow is asked before owner is dereferenced.
    MessageBoxCall call{owner, IsWindow(owner) ? owner->Id() : 0, std::wstring(text),
                        std::wstring(caption), style, 0};
    if (!t_recorder) return FirstButton(style);
    return t_recorder->Record(std::move(call));
}

int AfxMessageBox(std::wstring_view text, UINT style) {
    const ControlModuleApp* app = AfxGetApp();
    return MessageBox(GetActiveWindow(), text, app ? std::wstring_view(app->AppName()) : L"", style);
}

int AfxMessageBox(UINT stringId, UINT style) { return AfxMessageBox(plat::LoadString(stringId), style); }

}  // namespace plat::ui
