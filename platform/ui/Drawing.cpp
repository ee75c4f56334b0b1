/*
 * Records drawing calls as a list of operations instead of producing pixels. Dc methods append to
 * the list, PaintDc hands it to its window when it goes out of scope, and Describe turns it into
 * text, one line per operation in drawing order.
 */
#include "platform/ui/Drawing.h"

namespace plat::ui {

namespace {
// Position, then size: edges 10, 20, 110, 50 give "10,20 100x30".
std::wstring Box(const Rect& r) {
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " + std::to_wstring(r.Width()) +
           L"x" + std::to_wstring(r.Height());
}
}  // namespace

std::wstring Drawing::Describe() const {
    std::wstring out;
    for (const DrawOp& op : ops) {
        switch (op.kind) {
        case DrawOp::FillRect: out += L"fill " + Box(op.rect) + L" brush " + std::to_wstring(op.resource); break;
        case DrawOp::Bitmap: out += L"bitmap " + std::to_wstring(op.resource) + L" at " + Box(op.rect); break;
        case DrawOp::Text: out += L"text " + Box(op.rect) + L" \"" + op.text + L"\""; break;
        }
        out += L"\n";
    }
    return out;
}

void Dc::FillRect(const Rect& rect, int stockBrush) {
    m_drawing.ops.push_back({DrawOp::FillRect, rect, uint32_t(stockBrush), {}});
}
void Dc::DrawBitmap(uint32_t bitmapId, int x, int y, int width, int height) {
    m_drawing.ops.push_back({DrawOp::Bitmap, {x, y, x + width, y + height}, bitmapId, {}});
}
void Dc::TextOut(int x, int y, std::wstring_view text) {
    // Text is not measured, so its rectangle is just the start point with zero size.
    m_drawing.ops.push_back({DrawOp::Text, {x, y, x, y}, 0, std::wstring(text)});
}

PaintDc::PaintDc(Wnd* wnd) : Dc(m_own), m_hwnd(wnd ? wnd->m_hWnd : nullptr) {}
PaintDc::~PaintDc() {
    // The window may be gone by the end of painting; the record is then dropped. Otherwise it
    // replaces the previous paint and marks the window as up to date.
    if (!IsWindow(m_hwnd)) return;
    m_hwnd->lastPaint = std::make_unique<Drawing>(std::move(m_own));
    m_hwnd->invalid = false;
}

}  // namespace plat::ui
