// CPrintout: a printable page of plain text. A title, then blocks under
// headings; each block's rows are laid out in columns as wide as their widest
// cell, so names, values and units line up. Lines end with CR LF.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CPrintout {
public:
    // Auto: a number to the right of its column, any other text to the left.
    enum class Align : uint8_t { Left, Right, Auto };

    explicit CPrintout(std::wstring_view title);

    // A new block: a blank line, the heading and its underline.
    void Heading(std::wstring_view heading);
    // "name  value  unit": the name left, a number right-aligned and any other
    // value left-aligned, the unit left.
    void Item(std::wstring_view name, std::wstring_view value, std::wstring_view unit = {});
    // "name  value" with both left-aligned (the title block's facts).
    void Field(std::wstring_view name, std::wstring_view value);
    // A row of cells with their alignment; rows of one block with the same
    // number of cells share their column widths.
    void Row(std::initializer_list<std::wstring_view> cells, std::initializer_list<Align> align);
    // A line of text as it stands, indented like the rows.
    void Line(std::wstring_view text);

    std::wstring Text() const;

    // A value as one printable line: control characters become blanks, the ends
    // are trimmed.
    static std::wstring Printable(std::wstring_view value);

private:
    struct Entry {
        int block;
        bool heading;
        std::vector<std::wstring> cells;
        std::vector<Align> align;
    };
    std::wstring m_title;
    std::vector<Entry> m_entries;
    int m_block = 0;
};
