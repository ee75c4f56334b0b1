/*
 * Collects the headings and rows of a plain text page and lays them out only when Text is called.
 * Heading opens a new block; Item, Field and Line all go through Row, which stores cleaned cells
 * under the current block. Text then runs over the entries twice, first for the column widths and
 * then for the output. It changes nothing, so entries may be added after it and Text called again.
 */
#include "reportengine/Printout.h"

#include <algorithm>
#include <map>

#include "platform/Numbers.h"
#include "platform/Text.h"

namespace {

constexpr wchar_t kLineEnd[] = L"\r\n";
constexpr wchar_t kIndent[] = L"  ";
constexpr size_t kGap = 2;  // blanks between columns

std::wstring Underline(const std::wstring& text, wchar_t c) { return std::wstring(text.size(), c); }

}  // namespace

CPrintout::CPrintout(std::wstring_view title) : m_title(Printable(title)) {}

std::wstring CPrintout::Printable(std::wstring_view value) {
    std::wstring text(value);
    // A line break or tab inside a value would tear its row apart, so each becomes one blank.
    for (wchar_t& c : text)
        if (c < 0x20 || c == 0x7F) c = L' ';
    return plat::Trim(text);
}

void CPrintout::Heading(std::wstring_view heading) {
    ++m_block;
    m_entries.push_back({m_block, true, {Printable(heading)}, {}});
}

void CPrintout::Item(std::wstring_view name, std::wstring_view value, std::wstring_view unit) {
    Row({name, value, unit}, {Align::Left, Align::Auto, Align::Left});
}

void CPrintout::Field(std::wstring_view name, std::wstring_view value) {
    Row({name, value}, {Align::Left, Align::Left});
}

void CPrintout::Row(std::initializer_list<std::wstring_view> cells, std::initializer_list<Align> align) {
    Entry entry{m_block, false, {}, std::vector<Align>(align)};
    for (std::wstring_view cell : cells) entry.cells.push_back(Printable(cell));
    // Missing alignments become Left and surplus ones are dropped, so Text can index align by
    // cell.
    entry.align.resize(entry.cells.size(), Align::Left);
    m_entries.push_back(std::move(entry));
}

void CPrintout::Line(std::wstring_view text) { Row({text}, {Align::Left}); }

std::wstring CPrintout::Text() const {
    // Column widths by block and by the number of cells of a row.
    std::map<std::pair<int, size_t>, std::vector<size_t>> widths;
    for (const Entry& e : m_entries) {
        // Headings and single lines have no columns; a long log line must not widen them.
        if (e.heading || e.cells.size() < 2) continue;
        std::vector<size_t>& w = widths[{e.block, e.cells.size()}];
        w.resize(e.cells.size(), 0);
        for (size_t i = 0; i < e.cells.size(); ++i) w[i] = std::max(w[i], e.cells[i].size());
    }

    std::wstring out = m_title + kLineEnd + Underline(m_title, L'=') + kLineEnd;
    for (const Entry& e : m_entries) {
        if (e.heading) {
            out += kLineEnd + e.cells[0] + kLineEnd + Underline(e.cells[0], L'-') + kLineEnd;
            continue;
        }
        std::wstring line = kIndent;
        if (e.cells.size() == 1) {
            line += e.cells[0];
        } else {
            const std::vector<size_t>& w = widths.at({e.block, e.cells.size()});
            for (size_t i = 0; i < e.cells.size(); ++i) {
                if (i) line.append(kGap, L' ');
                // The width is the column's maximum, so the subtraction cannot go below zero: in a
                // column five wide, "12" gets three blanks.
                const std::wstring pad(w[i] - e.cells[i].size(), L' ');
                const bool right = e.align[i] == Align::Right ||
                                   (e.align[i] == Align::Auto && plat::IsPlainDecimal(e.cells[i]));
                line += right ? pad + e.cells[i] : e.cells[i] + pad;
            }
        }
        // Removes the padding behind the last cell.
        out += plat::TrimRight(line) + kLineEnd;
    }
    return out;
}
