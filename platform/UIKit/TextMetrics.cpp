/*
 * Estimates text extents from fixed advance tables. width sums each character's advance, scaled by
 * the point size; size splits the text into words at spaces, wraps them greedily using width, caps
 * the line count and applies a fixed line height.
 */
#include "platform/UIKit/TextMetrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Advance widths in thousandths of an em of DejaVu Sans, characters 32 to 126.
constexpr std::array<short, 95> kRegular = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361,  318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635,  611, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352,  635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592,  525, 636, 337, 636, 838};
constexpr std::array<short, 95> kBold = {
    348,  456, 521, 838, 696, 1002, 872, 306,  457, 457, 523, 838, 380, 415,  380, 365,
    696,  696, 696, 696, 696, 696,  696, 696,  696, 696, 400, 400, 838, 838,  838, 580,
    1000, 774, 762, 734, 830, 683,  683, 821,  837, 372, 372, 775, 637, 995,  837, 850,
    733,  850, 770, 720, 682, 812,  774, 1103, 771, 724, 725, 457, 365, 457,  838, 500,
    500,  675, 716, 593, 716, 678,  435, 716,  712, 343, 343, 665, 343, 1042, 712, 687,
    716,  716, 493, 595, 478, 712,  652, 924,  645, 652, 582, 712, 365, 712,  838};
// Used for every character outside 32 to 126. For example, a two-byte UTF-8 character at 10 points
// counts 720 once, giving 7.2 points.
constexpr int kOtherCharacter = 720;

// Splits at each single space. Empty text gives one empty word, and repeated or trailing spaces
// give empty words, which in size still add a space's width within a line.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = std::min(text.find(' ', at), text.size());
        found.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

}  // namespace

CGFloat TextMetrics::width(std::string_view text, const UIFont& font) {
    const auto& table = font.weight == UIFont::Weight::bold ? kBold : kRegular;
    long units = 0;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127) {
            units += table[c - 32];
        } else if ((c & 0xC0) != 0x80) {  // one per UTF-8 sequence, not per byte
            units += kOtherCharacter;
        }
    }
    // Units are thousandths of an em, so 1500 units at 12 points give 18 points.
    return double(units) / 1000 * font.pointSize;
}

CGSize TextMetrics::size(std::string_view text, const UIFont& font, CGFloat maxWidth,
                         int numberOfLines) {
    double space = width(" ", font), widest = 0, line = 0;
    int lines = 1;
    bool lineEmpty = true;
    for (auto word : words(text)) {
        double wordWidth = width(word, font);
        double extended = lineEmpty ? wordWidth : line + space + wordWidth;
        // A line's first word is always placed, even when it is wider than maxWidth. For example,
        // with a space of 5, words of 60 and 50 and a maxWidth of 100, 60 + 5 + 50 = 115 exceeds
        // it, giving lines of 60 and 50.
        if (maxWidth > 0 && !lineEmpty && extended > maxWidth) {
            widest = std::max(widest, line);
            ++lines;
            line = wordWidth;
        } else {
            line = extended;
        }
        lineEmpty = false;
    }
    widest = std::max(widest, line);
    if (maxWidth > 0) widest = std::min(widest, maxWidth);
    // Lines beyond numberOfLines are cut from the height only; their widths still count in widest.
    if (numberOfLines > 0) lines = std::min(lines, numberOfLines);
    return {std::ceil(widest), std::ceil(lines * kLineHeight * font.pointSize)};
}

}  // namespace platform
