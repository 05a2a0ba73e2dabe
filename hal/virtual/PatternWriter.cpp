// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/PatternWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hal/virtual/ImageWriter.h"
#include "hal/virtual/TestPattern.h"

namespace camdev34::hal::virtualcamera {

namespace {

// Calls fill(left, right, colour) for the spans of row y that the box and the digits cover, in
// the order render paints them (box, panel, lit squares), each clipped to the picture.
template <typename Fill>
void paintRow(const PatternLayout& layout, uint32_t y, Fill fill) {
    if (layout.rowInBox(y) && layout.boxLeft < layout.boxRight) {
        fill(layout.boxLeft, layout.boxRight, kBoxColour);
    }
    if (y >= layout.panelBottom || layout.panelRight == 0) {
        return;
    }
    fill(0u, layout.panelRight, Rgb{0, 0, 0});
    if (y < layout.unit) {
        return;
    }
    const uint32_t glyphRow = y / layout.unit - 1;
    if (glyphRow >= 5) {
        return;
    }
    for (uint32_t d = 0; d < layout.digitCount; ++d) {
        for (uint32_t col = 0; col < 3; ++col) {
            if (!layout.squareLit(d, glyphRow, col)) {
                continue;
            }
            const uint32_t left = layout.unit + d * 4 * layout.unit + col * layout.unit;
            const uint32_t right = std::min(layout.panelRight, left + layout.unit);
            if (left < right) {
                fill(left, right, Rgb{255, 255, 255});
            }
        }
    }
}

// (sum + n / 2) / n for the 1, 2 or 4 pixels of a block, without a division.
uint8_t mean(int sum, int n) {
    switch (n) {
        case 4:
            return static_cast<uint8_t>((sum + 2) >> 2);
        case 2:
            return static_cast<uint8_t>((sum + 1) >> 1);
        default:
            return static_cast<uint8_t>(sum);
    }
}

// The mean colour of the block at chroma column cx of two pixel rows (bottom null at an odd
// bottom edge), as writeYcbcr420 averages it.
Rgb blockMean(uint32_t cx, const Rgb* top, const Rgb* bottom, uint32_t width) {
    const uint32_t x0 = cx * 2;
    if (bottom != nullptr && x0 + 2 <= width) {
        return Rgb{mean(top[x0].r + top[x0 + 1].r + bottom[x0].r + bottom[x0 + 1].r, 4),
                   mean(top[x0].g + top[x0 + 1].g + bottom[x0].g + bottom[x0 + 1].g, 4),
                   mean(top[x0].b + top[x0 + 1].b + bottom[x0].b + bottom[x0 + 1].b, 4)};
    }
    const uint32_t x1 = std::min(width, x0 + 2);
    int r = 0, g = 0, b = 0, n = 0;
    for (const Rgb* row : {top, bottom}) {
        if (row == nullptr) {
            continue;
        }
        for (uint32_t x = x0; x < x1; ++x) {
            r += row[x].r;
            g += row[x].g;
            b += row[x].b;
            ++n;
        }
    }
    return Rgb{mean(r, n), mean(g, n), mean(b, n)};
}

// Converts block means, remembering the last one: neighbouring blocks mostly share a colour.
class BlockConverter {
public:
    Ycbcr operator()(Rgb colour) {
        if (!valid || colour.r != last.r || colour.g != last.g || colour.b != last.b) {
            last = colour;
            lastYcbcr = ImageWriter::toYcbcr(colour);
            valid = true;
        }
        return lastYcbcr;
    }

private:
    bool valid = false;
    Rgb last{};
    Ycbcr lastYcbcr{};
};

// Fills columns [left, right) of a RAW16 row with colour's samples (rowParity 0 for R G rows).
void fillRawSpan(uint8_t* row, uint32_t rowParity, uint32_t left, uint32_t right, Rgb colour) {
    const uint8_t channels[2][2] = {{colour.r, colour.g}, {colour.g, colour.b}};
    const uint16_t samples[2] = {ImageWriter::rawSample(channels[rowParity][0]),
                                 ImageWriter::rawSample(channels[rowParity][1])};
    for (uint32_t x = left; x < right; ++x) {
        std::memcpy(row + size_t{x} * 2, &samples[x % 2], 2);
    }
}

// One row of the bars alone in every form the writers copy from. The bars depend on the width
// only, and a pipeline thread draws the same few sizes frame after frame: each thread keeps the
// rows of the last width it drew.
struct BarRows {
    uint32_t width = 0;
    std::vector<Rgb> rgb;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> cb;  // a block row of bars averages alike over one pixel row or two
    std::vector<uint8_t> cr;
    std::vector<uint8_t> raw;  // the R G row, then the G B row of the mosaic
};

const BarRows& barRows(const PatternLayout& layout) {
    thread_local BarRows rows;
    const uint32_t width = layout.width;
    if (rows.width == width && !rows.rgb.empty()) {
        return rows;
    }
    const uint32_t chromaWidth = (width + 1) / 2;
    rows.width = width;
    rows.rgb.resize(width);
    rows.luma.resize(width);
    rows.cb.resize(chromaWidth);
    rows.cr.resize(chromaWidth);
    rows.raw.resize(size_t{width} * 4);
    for (uint32_t x = 0; x < width; ++x) {
        rows.rgb[x] = layout.barColourAt(x);
        rows.luma[x] = ImageWriter::toYcbcr(rows.rgb[x]).y;
        fillRawSpan(rows.raw.data(), 0, x, x + 1, rows.rgb[x]);
        fillRawSpan(rows.raw.data() + size_t{width} * 2, 1, x, x + 1, rows.rgb[x]);
    }
    for (uint32_t cx = 0; cx < chromaWidth; ++cx) {
        const Ycbcr c = ImageWriter::toYcbcr(blockMean(cx, rows.rgb.data(), nullptr, width));
        rows.cb[cx] = c.cb;
        rows.cr[cx] = c.cr;
    }
    return rows;
}

}  // namespace

bool PatternWriter::drawYcbcr420(uint32_t frameNumber, uint32_t width, uint32_t height,
                                 uint8_t* dst, size_t size) {
    const size_t lumaSize = size_t{width} * height;
    const uint32_t chromaWidth = (width + 1) / 2;
    const uint32_t chromaHeight = (height + 1) / 2;
    const size_t chromaSize = size_t{chromaWidth} * chromaHeight;
    if (dst == nullptr || size < lumaSize + 2 * chromaSize) {
        return false;
    }
    if (width == 0 || height == 0) {
        return true;
    }
    const PatternLayout layout = TestPattern::layout(frameNumber, width, height);
    const BarRows& bars = barRows(layout);
    const std::vector<Rgb>& barRgb = bars.rgb;
    const auto paintLuma = [](uint8_t* row) {
        return [row](uint32_t left, uint32_t right, Rgb colour) {
            std::memset(row + left, ImageWriter::toYcbcr(colour).y, right - left);
        };
    };

    // Luma: a row of bars, and each row copied from the one above when their keys match.
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t{y} * width;
        if (y > 0 && layout.rowKey(y) == layout.rowKey(y - 1)) {
            std::memcpy(row, row - width, width);
            continue;
        }
        std::memcpy(row, bars.luma.data(), width);
        paintRow(layout, y, paintLuma(row));
    }

    uint8_t* cbPlane = dst + lumaSize;
    uint8_t* crPlane = cbPlane + chromaSize;
    // Block columns the box or the panel can touch; the rest is bars.
    const uint32_t boxFirst = layout.boxLeft / 2;
    const uint32_t boxEnd = std::min(chromaWidth, (layout.boxRight + 1) / 2);
    const uint32_t panelEnd = std::min(chromaWidth, (layout.panelRight + 1) / 2);
    // The two pixel rows of a block row that the box or the panel crosses.
    std::vector<Rgb> topRgb(width);
    std::vector<Rgb> bottomRgb(width);
    const auto paintRgb = [](std::vector<Rgb>& row) {
        return [&row](uint32_t left, uint32_t right, Rgb colour) {
            std::fill(row.begin() + left, row.begin() + right, colour);
        };
    };
    int previousTop = -1;
    int previousBottom = -1;
    for (uint32_t cy = 0; cy < chromaHeight; ++cy) {
        const uint32_t y0 = cy * 2;
        const uint32_t y1 = std::min(height, y0 + 2);
        const int top = layout.rowKey(y0);
        const int bottom = y1 > y0 + 1 ? layout.rowKey(y0 + 1) : -1;
        uint8_t* cbRow = cbPlane + size_t{cy} * chromaWidth;
        uint8_t* crRow = crPlane + size_t{cy} * chromaWidth;
        if (cy > 0 && top == previousTop && bottom == previousBottom) {
            std::memcpy(cbRow, cbRow - chromaWidth, chromaWidth);
            std::memcpy(crRow, crRow - chromaWidth, chromaWidth);
            continue;
        }
        previousTop = top;
        previousBottom = bottom;
        std::memcpy(cbRow, bars.cb.data(), chromaWidth);
        std::memcpy(crRow, bars.cr.data(), chromaWidth);
        const bool twoRows = y1 > y0 + 1;
        const bool box = layout.rowInBox(y0) || (twoRows && layout.rowInBox(y0 + 1));
        const bool panel = y0 < layout.panelBottom;
        if (!box && !panel) {
            continue;
        }
        topRgb = barRgb;
        paintRow(layout, y0, paintRgb(topRgb));
        if (twoRows) {
            bottomRgb = barRgb;
            paintRow(layout, y0 + 1, paintRgb(bottomRgb));
        }
        BlockConverter convert;
        const auto repaint = [&](uint32_t first, uint32_t end) {
            for (uint32_t cx = first; cx < end; ++cx) {
                const Ycbcr c = convert(
                    blockMean(cx, topRgb.data(), twoRows ? bottomRgb.data() : nullptr, width));
                cbRow[cx] = c.cb;
                crRow[cx] = c.cr;
            }
        };
        if (box) {
            repaint(boxFirst, boxEnd);
        }
        if (panel) {
            repaint(0, panelEnd);
        }
    }
    return true;
}

bool PatternWriter::drawRaw16(uint32_t frameNumber, uint32_t width, uint32_t height, uint8_t* dst,
                              size_t size) {
    const size_t rowBytes = size_t{width} * 2;
    if (dst == nullptr || size < rowBytes * height) {
        return false;
    }
    if (width == 0 || height == 0) {
        return true;
    }
    const PatternLayout layout = TestPattern::layout(frameNumber, width, height);
    // The bars' two rows of the mosaic: R G R G ... and G B G B ...
    const BarRows& bars = barRows(layout);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = dst + rowBytes * y;
        // Two rows apart the filter pattern repeats.
        if (y > 1 && layout.rowKey(y) == layout.rowKey(y - 2)) {
            std::memcpy(row, row - 2 * rowBytes, rowBytes);
            continue;
        }
        const uint32_t parity = y % 2;
        std::memcpy(row, bars.raw.data() + rowBytes * parity, rowBytes);
        paintRow(layout, y, [row, parity](uint32_t left, uint32_t right, Rgb colour) {
            fillRawSpan(row, parity, left, right, colour);
        });
    }
    return true;
}

}  // namespace camdev34::hal::virtualcamera
