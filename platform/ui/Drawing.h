// Drawing without a screen: a device context that records what is drawn.
//
// A window's WM_PAINT handler draws through a PaintDc; what it drew is kept as
// the window's latest paint (Window::lastPaint), which tests read. An ActiveX
// control's OnDraw receives a Dc over a Drawing that its container supplies.
// Not reproduced: pens, fonts, clipping, memory device contexts (a bitmap
// resource is drawn by its id and size), colours other than the stock brushes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace plat::ui {

// Stock brushes (GetStockObject).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int BLACK_BRUSH = 4;

struct DrawOp {
    enum Kind : uint8_t { FillRect, Bitmap, Text } kind;
    Rect rect;
    uint32_t resource = 0;  // the stock brush, or the bitmap resource id
    std::wstring text;
};

class Drawing {
public:
    std::vector<DrawOp> ops;
    // One line per operation: "fill 0,0 100x50 brush 0", "bitmap 225 at 12,40 436x364".
    std::wstring Describe() const;
};

class Dc {
public:
    explicit Dc(Drawing& drawing) : m_drawing(drawing) {}
    void FillRect(const Rect& rect, int stockBrush);
    // Copies bitmap resource `bitmapId` unchanged (SRCCOPY) at x, y.
    void DrawBitmap(uint32_t bitmapId, int x, int y, int width, int height);
    void TextOut(int x, int y, std::wstring_view text);
    Drawing& Recording() { return m_drawing; }

private:
    Drawing& m_drawing;
};

// The device context of a WM_PAINT handler (CPaintDC): what is drawn becomes the
// window's latest paint, and the window is valid again.
class PaintDc : public Dc {
public:
    explicit PaintDc(Wnd* wnd);
    ~PaintDc();
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;

private:
    HWND m_hwnd;
    Drawing m_own;
};

}  // namespace plat::ui
